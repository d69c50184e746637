#pragma once

// A dashboard amp's editor as a host opens it: createEditor on a prepared amp of the built test
// factory folder that plays, shown in a window of the test's display.

#include "amps/ostrel/OstrelEditor.h"
#include "support/Fixtures.h"
#include "support/PlayingAmp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace dashhost
{
struct OpenedDashboard
{
    /** Made, not shown yet; console is null when the product's editor is no dashboard. */
    explicit OpenedDashboard (const Product& product)
        : played (product, 48000.0, 256, QM_TEST_FACTORY_DIR),
          editor (played.processor->createEditor()),
          console (dynamic_cast<ostrel::OstrelEditor*> (editor.get()))
    {
    }

    ~OpenedDashboard()
    {
        if (window != nullptr)
        {
            window->setVisible (false);
            window->clearContentComponent();
        }
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    /** Puts the editor in a window of its own and shows it. */
    void show()
    {
        window = std::make_unique<juce::DocumentWindow> (juce::String (played.processor->product().name), juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (true);
        window->setContentNonOwned (editor.get(), true);
        window->setVisible (true);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp played;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    ostrel::OstrelEditor* const console;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace dashhost
