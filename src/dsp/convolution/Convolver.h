#pragma once

#include "dsp/convolution/BandFilter.h"
#include "dsp/core/Biquad.h"
#include "dsp/core/Spec.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace dsp
{
/** A reader over WAV or AIFF bytes (not copied: they must outlive the reader), or null when
    neither format accepts them, or the audio is empty, outside 8 kHz .. 768 kHz or longer
    than five seconds. */
std::unique_ptr<juce::AudioFormatReader> readAudioFromMemory (const void* data, size_t size);

/** Why readAudioFromMemory refuses the bytes, in words for the user; empty when it takes them. */
juce::String whyNotAudio (const void* data, size_t size);

/** The CAB IR stage: holds the decoded cabinet response, shapes it (trim with a fade, edge
    filters, polarity, loudness gain, rate conversion, silent edges cut) and convolves the
    chain with it through a crossfading zero-latency engine. Everything that changes the
    response runs under the stage's own lock on the message thread; the audio thread never
    takes it: a new response reaches it through the engine's atomic hand-over word.
    Audio thread: safe (process, feedSilence, the figures marked any thread). */
class Convolver
{
public:
    /** The nine response settings the processor's pump compares and stores. */
    struct Shaping
    {
        bool trimOn = false;
        float trim = 1.0f;
        bool hpfOn = false;
        float hpfHz = 80.0f;
        int hpfSlope = 12;
        bool lpfOn = false;
        float lpfHz = 7000.0f;
        int lpfSlope = 12;
        bool invert = false;
    };

    /** Host prepare (audio stopped): prepares the engine for 5 s at the rate, sizes the work
        channels and forgets the held response (the owner supplies it again). */
    void prepare (const Spec& spec, bool bass);

    /** Audio stopped: silences the engine's histories and the hold, keeping the responses. */
    void reset() noexcept;

    /** Decodes WAV or AIFF bytes and, when usable, makes their first channel the held
        response and rebuilds; unusable bytes change nothing. False with a reason then. */
    bool loadFromMemory (const void* data, size_t size, juce::String* whyNot = nullptr);

    /** Makes one silent sample at 48 kHz the held response, drops a pending one and rebuilds:
        what a product without any usable response plays. */
    void loadSilence();

    /** Stores new settings and rebuilds when any changed (floats compared approximately).
        True when it rebuilt. */
    bool setShaping (const Shaping& s);

    /** The settings now applied. */
    Shaping shaping() const;

    /** Message thread: hands a response the engine kept pending (a swap was running) over
        again; sets irCommitted when it went in. */
    void commitPending();

    /** Offline, before any audio since preparation or reset: the response handed over plays
        at once, without the swap's fade. Audio thread. */
    void takeWaitingAtOnce() noexcept { engine.takeWaitingAtOnce(); }
    /** Nothing waits to be handed over or for the audio thread to take it. Message thread. */
    bool handedOver();

    /** The held response, unshaped, at its own rate (a copy; empty before a load). */
    std::vector<float> heldResponse() const;
    /** The rate of the held response. */
    double heldRate() const;
    /** The held response converted to the running rate, unshaped; empty when the rates agree. */
    std::vector<float> convertedResponse() const;

    /** Shaped length of the held response at its own rate, in seconds. Any thread. */
    float irSeconds() const noexcept { return irSeconds_.load(); }
    /** 0 no swap, 1 a response waits for the audio thread, 2 the audio thread crossfades. Any thread. */
    int swapState() const noexcept { return engine.convolver().swapState(); }
    /** Enough silence was fed while the block is off. Audio thread. */
    bool isIdle() const noexcept { return idle; }
    /** Samples of silence still to play after a non-finite output. Audio thread. */
    int holdSamplesLeft() const noexcept { return holdLeft; }

    /** Trim with fade, edge filters and polarity, in place at the given rate. */
    static void shapeIr (std::vector<float>& ir, double rate, const Shaping& shaping);

    /** One edge-filter cascade (high-pass or low-pass, 6 to 48 dB per octave) over a response,
        the corner clamped to 10 Hz .. 0.49 x rate. */
    static void runEdgeFilter (std::vector<float>& ir, double rate, bool highpass, float cornerHz, int slope);

    /** Loudness gain that brings the response's weighted mean power to 1 (+-30 dB), with the
        bass products' weighting or the guitar products'. */
    static double loudnessGain (const std::vector<float>& ir, double rate, bool bass);

    /** Runs n samples of silence through the engine, discarding the output. */
    void feedSilence (int n) noexcept;

    /** Silence needed after a hand-over until the engine's swap has certainly finished. */
    int settleSamples() const noexcept;

    /** The chain side, once per chunk of n samples (n at most the prepared block): convolves
        the chain's channels in place while the block runs, else feeds silence until the
        tail has died out or a pending swap has finished. */
    void process (float* const* chain, int chainChannels, int n, bool running) noexcept;

private:
    /** Turns rawIr and the settings into the played response and hands it to the engine.
        The caller holds lock. */
    void rebuild();

    // The audio thread's own state; it never takes the lock: new responses reach it through
    // the engine's hand-over word and irCommitted.
    bool idle = true;                        // enough silence fed while the block is off
    int silenceLeft = 0;                     // silence still to feed while off
    int holdLeft = 0;                        // samples of silence after a non-finite output
    double sampleRate = 48000.0;             // running rate
    std::vector<float> workB;                // second silence channel, block long
    std::atomic<bool> irCommitted { false }; // a new response reached the engine; taken by the audio thread
    std::atomic<float> irSeconds_ { 0.0f };  // shaped length at its own rate

    mutable std::mutex lock;               // guards everything below against concurrent message-thread work
    mirelka::rigplayer::BandFilter engine; // the crossfading convolver
    int channels = 2;                      // engine channels, 1 or 2
    std::vector<float> workA;              // first silence channel; also the second channel of a mono chain
    juce::AudioBuffer<float> rawIr;        // the decoded response, one channel, at its own rate
    double rawRate = 48000.0;              // rate of rawIr
    std::vector<float> resampled;          // rawIr at sampleRate, unshaped (cache)
    Shaping shaping_;                      // trim, edge filters, polarity
    bool bassWeighting = false;            // loudness weighting of bass products
};
} // namespace dsp
