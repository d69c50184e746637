#pragma once

// The flagship's editor as a host opens it, for the suites that check it and the panels in it:
// a private X server, JUCE's GUI, a prepared amp of the product on the factory data installed
// in the test's own folder, and the editor from the processor's createEditor.

#include "editor/AmpEditor.h"

#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"

#include "support/PlayingAmp.h"
#include "support/ui/ScopedDisplay.h"

#include <gtest/gtest.h>

#include <memory>

namespace qmtest
{
/** A riff file where the demo list looks for it (its content does not matter for whether the
    strip is offered). */
inline void offerDemoTrack (const Product& product)
{
    const auto folder = demo::trackFile (product.kind == ProductKind::bass);
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile (demo::trackTitles (product.kind == ProductKind::bass).files[0]).replaceWithText ("RIFF"));
}

/** A display, JUCE's GUI and a prepared amp of the product on the installed factory data. */
class EditorOnAnAmp : public ::testing::Test
{
protected:
    qmtest::ScopedDisplay screen;
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<qmtest::PlayingAmp> amp;
    std::unique_ptr<AmpEditor> editor;

    void SetUp() override
    {
        if (! screen.available)
            GTEST_SKIP() << "no X display and no Xvfb";
        amp = std::make_unique<qmtest::PlayingAmp> (product());
    }

    void TearDown() override
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        editor.reset();
        amp.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    virtual const Product& product() const { return products::varnel(); }

    AmpProcessor& processor() { return *amp->processor; }

    /** The editor as a host asks for it; a product row without an editor factory gets one
        made directly. */
    AmpEditor& open()
    {
        if (product().makeEditor != nullptr)
        {
            auto* made = processor().createEditorIfNeeded();
            editor.reset (dynamic_cast<AmpEditor*> (made));
            if (editor == nullptr)
                delete made;
        }
        else
            editor = std::make_unique<AmpEditor> (processor());
        EXPECT_NE (editor, nullptr);
        return *editor;
    }

    /** The main display's user area, when it is the private server's whole screen. */
    bool screenIs1280By1024() const
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        return display != nullptr && display->userArea == juce::Rectangle<int> (0, 0, 1280, 1024);
    }
};
} // namespace qmtest
