#pragma once

#include "ClapTestHost.h"
#include "clap/ClapJuceWrapper.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"

#include <array>
#include <atomic>
#include <memory>

namespace clapHost
{
/** An amp with five more parameters of known kinds ("t_gain", "t_mode", "t_bright",
    "t_drive_db", "t_voices") and a state blob of its own, so that the wrapper's parameter,
    state and latency handling can be checked against values fixed here: the output is the
    input times "t_gain", and the state is every parameter value plus a 10 kB body that
    only a complete read brings back. */
class TestAmp : public AmpProcessor
{
public:
    /** Parameters in this order unless reversed. */
    explicit TestAmp (bool reversed = false);

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterChoice* mode = nullptr;
    juce::AudioParameterBool* bright = nullptr;
    juce::AudioParameterFloat* driveDb = nullptr;
    juce::AudioParameterInt* voices = nullptr;
    int stateLoads = 0;

    /** A MIDI message the amp received, at its frame in the stream of processed samples. */
    struct SeenMidi
    {
        int64_t frame;
        int size;
        uint8_t bytes[3];
    };
    /** The first messages received, kept without allocating. */
    std::array<SeenMidi, 32> midiSeen {};
    int midiCount = 0;
    int64_t framesProcessed = 0;
    /** When set, the next block moves "t_voices" to this normalised value itself. */
    std::atomic<float> moveVoicesTo { -1.0f };

protected:
    /** The amp's own chain stays out, so its latency and limiter leave the output known. */
    void processChain (juce::AudioBuffer<float>&) noexcept override {}
};

/** A wrapper around a TestAmp for a test host, destroyed with it. */
struct WrappedAmp
{
    explicit WrappedAmp (TestHost& host, bool reversed = false, std::unique_ptr<TestAmp> amp = {});
    ~WrappedAmp();
    WrappedAmp (const WrappedAmp&) = delete;
    WrappedAmp& operator= (const WrappedAmp&) = delete;

    TestAmp& amp() const;
    const clap_plugin_params& params() const;

    ClapJuceWrapper* wrapper = nullptr;
    const clap_plugin* plugin = nullptr;
};
} // namespace clapHost
