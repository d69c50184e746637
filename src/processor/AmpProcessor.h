#pragma once

#include "processor/Product.h"
#include "processor/Workspace.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The one audio processor of every amp; what it is comes from its Product record.
    Audio thread: safe (processBlock neither allocates nor locks). */
class AmpProcessor : public juce::AudioProcessor,
                     private juce::Timer
{
public:
    explicit AmpProcessor (const Product& product);
    ~AmpProcessor() override;

    /** The product this processor plays. */
    const Product& product() const noexcept { return product_; }

    /** The parameter tree ("state") of the product's layout. */
    juce::AudioProcessorValueTreeState& parameters() noexcept { return state; }

    /** The registers and undo history of the sound. */
    Workspace& workspace() noexcept { return workspace_; }

    /** One 33 ms message-thread tick: settles changes into undo history. */
    void timerCallback() override;

    /** A parameter's default for a device, normalised: the device index for preamp_device and
        Mono with a 30 % Plate reverb and no delay whatever the product's own defaults say. */
    static float defaultForDevice (const juce::RangedAudioParameter& parameter, int deviceIndex);

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

private:
    const Product& product_;
    juce::AudioProcessorValueTreeState state;
    Workspace workspace_;
    /** Owned by the processor's parameter list, outside the parameter tree. */
    juce::AudioParameterBool* bypass = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpProcessor)
};
