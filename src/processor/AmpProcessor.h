#pragma once

#include "processor/PluginState.h"
#include "processor/Product.h"
#include "processor/Workspace.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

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

    /** Fills the block with the state; off the message thread, or while a restore waits,
        with the last cached state. Any thread. */
    void getStateInformation (juce::MemoryBlock&) override;
    /** Restores a state block; refused blocks change nothing. The tree is applied at once on
        the message thread, else through a call posted to it. Any thread. */
    void setStateInformation (const void*, int) override;

    /** Writes the state cache when forced, or when due (every tenth call at the earliest, and
        only after a change of the registers or of state outside the parameters). Message thread. */
    void refreshStateCache (bool force);
    /** Serialises the current state into the block as a state block. Message thread. */
    void writeState (juce::MemoryBlock& destination);
    /** The message-thread half of a restore, given an accepted state tree. */
    void applyRestoredTree (juce::ValueTree tree);
    /** Marks a state or preset tree with this product's name and chain. */
    void stampState (juce::ValueTree& tree) const;
    /** Whether a tree's chain agrees with this product ("bass" exactly for a bass product). */
    bool stateIsBass (const juce::ValueTree& tree) const;
    /** Removes the product and chain marks where present. */
    void unstampState (juce::ValueTree& tree) const;
    /** Moves every embedded user impulse response into the store and removes the
        "EmbeddedIRs" children. */
    void takeEmbeddedIrs (juce::ValueTree& tree);
    /** The user impulse responses of this processor's states and presets. */
    EmbeddedIrStore& embeddedIrs() noexcept { return embeddedIrStore; }

    /** Chooses the input channel: 0 left, 1 right, 2 both. Any thread. */
    void setInputChoice (int choice);
    /** The current input choice. */
    int inputChoice() const noexcept { return inputChoice_.load(); }
    /** Set when state outside the parameter values changed since the state cache was written. */
    std::atomic<bool>& stateDirty() noexcept { return stateDirty_; }
    /** Whether a host has handed a state block in, whatever it held. */
    bool stateWasRestored() const noexcept { return stateRestored.load(); }

private:
    const Product& product_;
    juce::AudioProcessorValueTreeState state;
    Workspace workspace_;
    /** Owned by the processor's parameter list, outside the parameter tree. */
    juce::AudioParameterBool* bypass = nullptr;

    std::atomic<int> inputChoice_ { 0 };
    std::atomic<bool> stateDirty_ { true };
    std::atomic<bool> stateRestored { false };

    // The state cache: what a host gets when it asks off the message thread.
    juce::CriticalSection stateCacheLock;
    juce::MemoryBlock cachedState;
    int lastActiveRegister = -1;
    std::atomic<int> restoresPending { 0 };
    std::vector<juce::ValueTree> cachedRegisterTrees;
    int stateRefreshCounter = 0;

    EmbeddedIrStore embeddedIrStore;
    /** Lets a restore posted to the message thread tell whether the processor still exists. */
    std::shared_ptr<const bool> alive = std::make_shared<const bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmpProcessor)
};
