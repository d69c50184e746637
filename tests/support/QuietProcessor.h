#pragma once

// A processor with nothing to say: no audio work, no MIDI, one program, no state. Test
// processors derive from it and override only what they are about.

#include <juce_audio_processors/juce_audio_processors.h>

namespace qmtest
{
/** Every processor hook answers nothing or does nothing. */
struct QuietProcessor : juce::AudioProcessor
{
    using juce::AudioProcessor::AudioProcessor;

    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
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
