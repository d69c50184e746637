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

/** The CAB IR stage: holds the decoded cabinet response, shapes it (trim with a fade, edge
    filters, polarity, loudness gain, rate conversion, silent edges cut) and convolves the
    chain with it through a crossfading zero-latency engine. Everything that changes the
    response runs under lock on the message thread; process runs on the audio thread.
    Audio thread: safe (process, feedSilence). */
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

    bool idle = true;            ///< enough silence fed while the block is off
    int silenceLeft = 0;         ///< silence still to feed while off
    int holdLeft = 0;            ///< samples of silence after a non-finite output
    double sampleRate = 48000.0; ///< running rate
    std::vector<float> workB;    ///< second silence channel, block long
    std::atomic<bool> irCommitted { false }; ///< a new response reached the engine; taken by the audio thread
    std::atomic<float> irSeconds { 0.0f };   ///< shaped length at its own rate

    std::mutex lock;             ///< guards everything below against concurrent message-thread work
    mirelka::rigplayer::BandFilter engine;   ///< the crossfading convolver
    int channels = 2;            ///< engine channels, 1 or 2
    std::vector<float> workA;    ///< first silence channel; also the second channel of a mono chain
    juce::AudioBuffer<float> rawIr;   ///< the decoded response, one channel, at its own rate
    double rawRate = 48000.0;    ///< rate of rawIr
    std::vector<float> resampled; ///< rawIr at sampleRate, unshaped (cache)
    Shaping shaping;             ///< trim, edge filters, polarity
    bool bassWeighting = false;  ///< loudness weighting of bass products

    /** Host prepare (audio stopped): prepares the engine for 5 s at the rate, sizes the work
        channels and forgets the held response (the owner supplies it again). */
    void prepare (const Spec& spec, bool bass);

    /** Decodes WAV or AIFF bytes and, when usable, makes their first channel the held
        response and rebuilds; unusable bytes change nothing. False with a reason then. */
    bool loadFromMemory (const void* data, size_t size, juce::String* whyNot = nullptr);

    /** Stores new settings and rebuilds when any changed (floats compared approximately).
        True when it rebuilt. */
    bool setShaping (const Shaping& s);

    /** Message thread: hands a response the engine kept pending (a swap was running) over
        again; sets irCommitted when it went in. */
    void commitPending();

    /** Turns rawIr and the settings into the played response and hands it to the engine.
        The caller holds lock. */
    void rebuild();

    /** Trim with fade, edge filters and polarity, in place at the given rate. */
    void shapeIr (std::vector<float>& ir, double rate) const;

    /** One edge-filter cascade (high-pass or low-pass, 6 to 48 dB per octave) over a response,
        the corner clamped to 10 Hz .. 0.49 x rate. */
    void runEdgeFilter (std::vector<float>& ir, double rate, bool highpass, float cornerHz, int slope) const;

    /** Loudness gain that brings the response's weighted mean power to 1 (+-30 dB). */
    double loudnessGain (const std::vector<float>& ir, double rate) const;

    /** Runs n samples of silence through the engine, discarding the output. */
    void feedSilence (int n) noexcept;

    /** Silence needed after a hand-over until the engine's swap has certainly finished. */
    int settleSamples() const noexcept;

    /** The chain side, once per chunk of n samples (n at most the prepared block): convolves
        the chain's channels in place while the block runs, else feeds silence until the
        tail has died out or a pending swap has finished. */
    void process (float* const* chain, int chainChannels, int n, bool running) noexcept;
};
} // namespace dsp
