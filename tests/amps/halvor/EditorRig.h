#pragma once

// A prepared CorvaneAmp with its own home and the built test factory folder, and its editor
// on a clock the test steps: for the tests of the editor's instruments and medallion.

#include "amps/halvor/HalvorEditor.h"
#include "processor/AmpProcessor.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"

#include <memory>

namespace qmtest
{
struct CorvaneRig
{
    CorvaneRig() : played (products::corvane(), 48000.0, 256, QM_TEST_FACTORY_DIR) {}

    halvor::HalvorEditor& open()
    {
        editor = std::make_unique<halvor::HalvorEditor> (*played.processor);
        editor->now = [this] { return clock; };
        return *editor;
    }

    AmpProcessor& processor() { return *played.processor; }
    juce::RangedAudioParameter& parameter (const char* id) { return *processor().parameters().getParameter (id); }

    /** Steps the editor's blanks by dt for the seconds given. */
    void run (double seconds, double dt = 1.0 / 60.0)
    {
        const int n = (int) std::lround (seconds / dt);
        for (int i = 0; i < n; ++i)
        {
            clock += dt;
            editor->onVBlank();
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ScopedHome home;
    PlayingAmp played;
    double clock = 100.0;
    std::unique_ptr<halvor::HalvorEditor> editor;
};
} // namespace qmtest
