#pragma once

// A prepared CorvaneAmp with its own home and the built test factory folder, and its editor
// on a clock the test steps: the rig the editor's tests share.

#include "amps/halvor/HalvorEditor.h"
#include "processor/AmpProcessor.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"

#include <cmath>
#include <memory>

namespace qmtest
{
struct CorvaneRig
{
    /** The CorvaneAmp, or another product (a variant of it) made by the maker given. */
    explicit CorvaneRig (const Product& product = products::corvane(), const PlayingAmp::Maker& make = {})
        : played (product, 48000.0, 256, QM_TEST_FACTORY_DIR, make)
    {
    }

    halvor::HalvorEditor& open()
    {
        editor = std::make_unique<halvor::HalvorEditor> (*played.processor);
        editor->now = [this] { return clock; };
        return *editor;
    }

    AmpProcessor& processor() { return *played.processor; }
    /** A parameter by id; "bypass" is the processor's own, outside the tree. */
    juce::RangedAudioParameter& parameter (const char* id)
    {
        if (juce::String (id) == "bypass")
            return *static_cast<juce::RangedAudioParameter*> (processor().getBypassParameter());
        return *processor().parameters().getParameter (id);
    }
    int channel() { return editor->channels()->currentChannel(); }
    size_t undoSteps()
    {
        auto& w = processor().workspace();
        w.commit();
        return w.activeSlot().history.size();
    }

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
