#pragma once

// A bare processor that owns nothing but a parameter tree, so a layout can be looked at the
// way a host sees it without building a whole amp.

#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace qmtest
{
/** Holds a layout in a value tree state; every processor hook does nothing. */
struct LayoutHost : juce::AudioProcessor
{
    /** The parameters made from the layout. */
    juce::AudioProcessorValueTreeState tree;

    /** Builds the tree from layout (a JUCE initialiser must be alive). */
    explicit LayoutHost (params::Layout layout) : tree (*this, nullptr, "state", std::move (layout)) {}

    /** Plain default value of a parameter; -1 when there is no such parameter. */
    float plain (const char* id)
    {
        auto* r = tree.getParameter (id);
        return r == nullptr ? -1.0f : r->convertFrom0to1 (r->getDefaultValue());
    }

    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace qmtest
