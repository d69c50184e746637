#pragma once

#include "dsp/core/BlockView.h"
#include "dsp/core/Filters.h"
#include "dsp/core/Spec.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace dsp
{
/** A value that moves linearly to its target over a fixed number of samples.
    Audio thread: safe. */
struct LinearSmoother
{
    float current = 0.0f; ///< the value now
    float target = 0.0f;  ///< where it is heading
    float step = 0.0f;    ///< change per sample while moving
    int steps = 0;        ///< samples a move takes (0: jumps)
    int countdown = 0;    ///< samples of the move left

    /** Starts a move to a new target (nothing when it equals the target). */
    void setTarget (float newTarget) noexcept;
    /** Jumps to the target. */
    void level() noexcept;
    /** The value after one more sample. */
    float next() noexcept;
    /** Advances n samples at once. */
    void skip (int n) noexcept;
};

/** The reverberator core: per channel eight damped feedback combs in parallel and four
    all-passes in series, fed the sum of both inputs, its outputs mixed by width. It outputs
    only the wet signal. Audio thread: safe (process, clearChannel). */
struct CombReverb
{
    static constexpr int combCount = 8, allpassCount = 4;
    static constexpr float inputGain = 0.015f;

    /** A feedback comb with a one-pole low-pass in its loop. */
    struct Comb
    {
        std::vector<float> buffer; ///< one loop of samples
        int position = 0;          ///< read/write index
        float store = 0.0f;        ///< low-pass state
    };
    /** A Schroeder all-pass with gain 0.5. */
    struct Allpass
    {
        std::vector<float> buffer; ///< one loop of samples
        int position = 0;          ///< read/write index
    };

    std::array<std::array<Comb, combCount>, 2> combs;           ///< per channel
    std::array<std::array<Allpass, allpassCount>, 2> allpasses; ///< per channel
    LinearSmoother damping, feedback, wet1, wet2;               ///< gliding parameters
    double sampleRate = 48000.0;                                ///< Hz
    bool prepared = false;                                      ///< setSampleRate succeeded

    /** Sizes every comb and all-pass for the rate (lengths scaled from 44.1 kHz, the right
        channel 23 samples longer), zeroed; false outside 1000..768000 Hz. */
    bool setSampleRate (double sampleRateHz);
    /** New targets for room size, damping and width; they glide over 10 ms. */
    void setParameters (float roomSize, float dampingAmount, float width) noexcept;
    /** Zeroes one channel's combs and all-passes (0 or 1; others ignored). */
    void clearChannel (int channel) noexcept;
    /** Replaces the samples with the wet signal: one channel, or two with cross-mixed width. */
    void process (float* left, float* right, int numSamples) noexcept;
    /** Re-levels every smoother at its target with the 10 ms step count. */
    void levelSmoothers() noexcept;
};

/** The REVERB block: a click-free input ramp, the comb reverberator, a chorus for the
    "Modulated" type, a pre-delay, a high-pass and the wet level, added to the untouched dry
    signal. Six types set room size, damping and width; the decay scales the room size. The
    chain sets the whole record (setSettings); the setters take one field of it at a time.
    Audio thread: safe (process, reset and the setters); prepare runs while audio is stopped. */
class ReverbEngine
{
public:
    static constexpr int typeCount = 6;
    static constexpr int maxBlock = 8192;

    /** What the chain sets with every block. A field that is not finite keeps the value in
        force. */
    struct Settings
    {
        float type = 1.0f;         ///< reverb type, rounded (ties to even) and clamped to 0..5
        float mixPercent = 20.0f;  ///< wet level, 0..100 %
        float decay = 1.0f;        ///< 0.5..2, scales the room size
        float preDelayMs = 0.0f;   ///< 0..100 ms
        float highpassHz = 120.0f; ///< output high-pass cutoff
        bool feed = true;          ///< the input feeds the reverb; false lets the tail ring out
    };

    ReverbEngine();

    /** Sizes the buffers and lines and designs the filters; false (unprepared) unless
        1000 <= rate <= 768000 Hz, the block size is positive and there are 1 or 2 channels. */
    bool prepare (const Spec& spec);
    /** Levels the smoothers and clears the state (once; again only after processing). */
    void reset() noexcept;
    /** The reverb type from a parameter value: rounded (ties to even) and clamped to 0..5. */
    void setType (float value) noexcept;
    /** The wet level from a percentage, clamped to 0..100. */
    void setMixPercent (float percent) noexcept;
    /** Decay (clamped to 0.5..2); the room size follows. */
    void setDecay (float value) noexcept;
    /** Pre-delay in ms (clamped to 0..100). */
    void setPreDelayMs (float ms) noexcept;
    /** Output high-pass cutoff; redesigns when it changed. */
    void setHighpassHz (float hz) noexcept;
    /** Every field of the record, in the order of the setters above. */
    void setSettings (const Settings& settings) noexcept;
    /** Whether the input feeds the reverb. */
    void setFeed (bool feeds) noexcept { feed = feeds; }
    /** Adds the reverb to the channels in place; while not fed the tail rings out. False when
        unprepared or the call does not fit. */
    bool process (const BlockView& block) noexcept;

    /** How long the reverb rings, s, for the host's tail length: the longest comb's fall by
        60 dB plus the pre-delay. */
    float ringOutSeconds() const noexcept { return tailSeconds; }
    /** Channel 0's or 1's wet signal of the last sub-block processed (empty after a call
        without channels), for the reverb's output view. */
    std::span<const float> lastWet (int channel) const noexcept;
    /** True when the last prepare accepted its arguments. */
    bool isPrepared() const noexcept { return prepared; }

    /** The block size limit (at most 8192): longer calls run as sub-blocks of this. */
    int blockLimit() const noexcept { return limit; }
    /** Samples of the input's fade in and out. */
    int inputRampLength() const noexcept { return rampLength; }
    /** Samples in each pre-delay line. */
    int preDelayLineLength() const noexcept { return (int) preDelayLines[0].size(); }
    /** Samples in each modulation line. */
    int modulationLineLength() const noexcept { return (int) modulationLines[0].size(); }

private:
    CombReverb core;      ///< the reverberator
    Svf highpass;         ///< output high-pass, two channels
    int flushCounter = 0; ///< samples since the last state clean-up (0..63)

    int type = 1;                ///< 0 "Ambience" .. 5 "Modulated"
    float wetLevel = 0.2f;       ///< 0..1
    float decay = 1.0f;          ///< 0.5..2, scales the room size
    float tailSeconds = 0.0f;    ///< how long the reverb rings, for the host's tail length
    float preDelayMs = 0.0f;     ///< 0..100
    float highpassHz = 120.0f;   ///< output high-pass cutoff
    bool feed = true;            ///< the input feeds the reverb
    double sampleRate = 48000.0; ///< Hz

    std::array<std::vector<float>, 2> work; ///< input copies of the sub-block
    std::array<std::vector<float>, 2> wet;  ///< wet outputs of the last sub-block
    int lastLength = 0;                     ///< samples of wet held from the last call
    bool prepared = false;                  ///< the last prepare accepted its arguments

    std::array<std::vector<float>, 2> preDelayLines, modulationLines;
    std::array<std::uint8_t, 2> used {};
    int rampLength = 1, rampPosition = 0;
    float rampStep = 1.0f;
    bool started = false, cleared = true;
    int preDelayWrite = 0, modulationWrite = 0, limit = 0, channelCount = 0;
    float phase = 0.0f;

    void clearChannel (int channel) noexcept;
    // Sends the type's room size, damping and width to the core and recomputes the tail.
    void applyType() noexcept;
    // The type's room size scaled by the decay: base + 0.25 log2(decay), in 0.05..0.98.
    float roomSize() const noexcept;
    // Recomputes the tail: the longest comb's fall by 60 dB plus the pre-delay.
    void updateTail() noexcept;
    // Designs the high-pass at the stored cutoff.
    void updateFilter() noexcept;
    void runSubBlock (float* const* channels, int numChannels, int offset, int m, bool feed) noexcept;
};
} // namespace dsp
