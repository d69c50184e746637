#pragma once

// The flagship's editor as a host opens it, for the suites that check it and the panels in it:
// a private X server, JUCE's GUI, a prepared amp of the product on the factory data installed
// in the test's own folder, and the editor from the processor's createEditor.

#include "editor/AmpEditor.h"

#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"

#include "support/JuceFixtures.h"
#include "support/PlayingAmp.h"
#include "support/ui/DisplayTest.h"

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
        QM_SKIP_WITHOUT_DISPLAY (screen);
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

    /** The editor in a window of its own, on screen at scale 1 and the width the blocks
        present need. */
    AmpEditor& openInAWindow()
    {
        auto& e = open();
        e.setSize (e.minimumWidth() + 4, e.designHeight());
        e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        e.setVisible (true);
        EXPECT_TRUE (qmtest::runMessageLoopUntil ([&e] { return e.getPeer() != nullptr && e.isShowing(); }));
        return e;
    }

    /** A press and release at a point of the component, sent through the editor's window as
        the pointer would send them: whatever covers the point gets them. */
    void click (juce::Component& target, juce::Point<int> at, bool right = false)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inPeer = editor->getLocalPoint (&target, at).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        const auto button = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys (button),
                                0.0f, 0.0f, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys(), 0.0f, 0.0f,
                                time + 5);
        // Move away so that the next press is not taken for a double click.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 1.0f, 1.0f }, juce::ModifierKeys(),
                                0.0f, 0.0f, time + 600);
    }

    /** A left-button drag by (dx, dy) pixels from a point of the component, through the window. */
    void drag (juce::Component& target, juce::Point<int> from, int dy, int dx = 0)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto start = editor->getLocalPoint (&target, from).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
        const auto send = [&] (juce::Point<float> at, juce::ModifierKeys mods, juce::int64 t) {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, 0.0f, 0.0f, t);
        };
        send (start, held, time);
        for (int step = 1; step <= 4; ++step)
            send (start + juce::Point<float> ((float) (dx * step) / 4.0f, (float) (dy * step) / 4.0f), held, time + 20 * step);
        send (start + juce::Point<float> ((float) dx, (float) dy), juce::ModifierKeys(), time + 100);
        send ({ 1.0f, 1.0f }, juce::ModifierKeys(), time + 700);
    }

    void clickCentre (juce::Component& target, bool right = false)
    {
        click (target, target.getLocalBounds().getCentre(), right);
    }

    /** The main display's user area, when it is the private server's whole screen. */
    bool screenIs1280By1024() const
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        return display != nullptr && display->userArea == juce::Rectangle<int> (0, 0, 1280, 1024);
    }
};
} // namespace qmtest
