#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dsp/core/BlockView.h"
#include "dsp/core/DelayLine.h"
#include "dsp/core/Spec.h"
#include "dsp/effects/Oversampler.h"

#include <vector>

namespace dsp
{
/** A time in ms as whole samples (at least one) at a rate, times an oversampling factor. */
int samplesForMs (double ms, double sampleRate, int factor) noexcept;

/** Sliding maximum over the value just pushed and the `window` before it (window + 1
    values): constant time per value and no branch on the data. The values run in blocks of
    window + 1; the maximum is that of the current block so far and, of the block before, the
    part the window still covers (its maxima from each position to its end, formed when it
    filled).

    Audio thread: safe (push, clear, setWindow); resize sizes it while audio is stopped. */
class Ring
{
public:
    /** Capacity and window become max(n, 1); empty. */
    void resize (int n);
    /** Window length in values, at most the capacity; empties the window. */
    void setWindow (int n) noexcept;
    /** Empties the window. */
    void clear() noexcept;
    /** Adds a value and returns the largest of the window that ends with it. */
    float push (float value) noexcept;
    /** Pushes n values in turn, each replaced by what push would return for it. */
    void pushAll (float* values, int n) noexcept;
    /** Values the window covers besides the newest. */
    int getWindow() const noexcept { return window; }

private:
    int capacity = 1, window = 1;
    std::vector<float> block;  // the current block, capacity + 1
    std::vector<float> suffix; // the block before: maxima from each position to its end, capacity + 2
    int position = 0;          // of the next value in its block
    float running = 0.0f;      // maximum of the current block so far
};

/** The limiter's sizes, worked out before anything is allocated. */
struct LimiterSettings
{
    int channels = 0;              ///< channels prepared for
    int maxBlock = 0;              ///< longest piece, base samples
    int wideLength = 0;            ///< oversampled samples per channel of one piece
    int delayCapacity = 0;         ///< oversampled look-ahead capacity per channel
    int windowCapacity = 0;        ///< sliding-maximum capacity
    int lookahead = 0;             ///< look-ahead, base samples
    int latency = 0;               ///< base samples the limiter delays by
    Oversampler::Plan oversampler; ///< the 4x oversampler's buffers
};

/** The output limiter: a look-ahead peak limiter working at four times the sample rate, so
    that peaks between samples are caught. Attack is instant over a 1 ms look-ahead; the
    reduction releases exponentially; the threshold rises at once and falls with a 2 ms glide.

    Audio thread: safe (process, reset, setSettings); prepare runs while audio is stopped. */
class Dynamics
{
public:
    /** What the owner hands over; only the threshold and the release shape the sound. */
    struct Settings
    {
        double thresholdDb = -1.0;    ///< the oversampled peak ceiling, -200..60 dB
        double releaseMs = 100.0;     ///< release time constant
        bool hold = false;            ///< hold path (not used by the chain)
        double holdReleaseMs = 200.0; ///< release of the hold path
        bool softClip = false;        ///< soft clip (not used by the chain)
        double clipOffsetDb = 1.0;    ///< soft clip offset, 0..12 dB
        double clipSoftness = 0.0;    ///< soft clip softness, 0..1
    };

    static constexpr int factor = 4;              ///< oversampling factor
    static constexpr int tapsPerPhase = 16;       ///< oversampler taps per branch
    static constexpr int maxBlockLimit = 1048576; ///< longest piece ever processed at once

    /** Works out the sizes for a rate, channel count and block; false when the limiter
        cannot run (rate not in (0, 3 MHz], channels outside 1..16, rate too low for a look-ahead). */
    static bool plan (LimiterSettings& sizes, double sampleRate, int channels, int maxBlockSize) noexcept;

    /** Sizes everything, applies the stored settings and resets; false leaves it unprepared
        with latency 0. */
    bool prepare (const Spec& spec);

    /** Takes the threshold and release times. Raising the threshold is immediate, lowering glides. */
    void setSettings (const Settings& settings) noexcept;

    /** Clears the oversampler, delay lines, sliding maximum and gain state. */
    void reset() noexcept;

    /** Limits the channels in place; false when unprepared, when a count is negative or when
        there are more channels than prepared. A change of channel count resets first. */
    bool process (const BlockView& block) noexcept;

    /** One-pole coefficient per oversampled sample for a time constant in ms (at least 8 base
        samples), and the time constant that coefficient really gives. */
    void timeCoefficient (double ms, float& coefficient, double& realMs) const noexcept;

    /** Latency in base samples: 15 + round(1 ms); 0 when unprepared. Any thread. */
    int latencySamples() const noexcept { return latency.load (std::memory_order_acquire); }
    /** The gain reduction now, dB (0 or negative). */
    float gainReductionDb() const noexcept { return gainDb; }
    /** The threshold in use, dB. */
    double thresholdInUseDb() const noexcept { return threshold; }
    /** The release time constant really in use, ms. */
    double releaseInUseMs() const noexcept { return releaseTimeMs; }
    /** Whether prepare succeeded. */
    bool isPrepared() const noexcept { return prepared; }
    /** Sizes of the last successful preparation. */
    const LimiterSettings& sizes() const noexcept { return layout; }

private:
    void limitPiece (float* const* channels, int numChannels, int n) noexcept;

    double sampleRate = 48000.0;
    int maxChannels = 0;
    int maxBlock = 0;
    LimiterSettings layout;
    Oversampler oversampler;
    std::vector<std::vector<float>> wide;
    std::vector<float*> widePointers;
    std::vector<DelayLine> delays;
    int delaySamples = 0;
    Ring peakWindow;
    int lookahead = 0;
    double thresholdTarget = -1.0, threshold = -1.0;
    double thresholdGlide = 0.0;
    float releaseCoefficient = 0.0f, holdCoefficient = 0.0f;
    double releaseTimeMs = 100.0, holdTimeMs = 200.0;
    float gainDb = 0.0f, holdGainDb = 0.0f;
    int channelsSeen = 0;
    bool prepared = false;
    bool first = true;
    Settings stored;
    std::atomic<int> latency { 0 };
};

/** Delays the chain by the limiter's latency whether the limiter is on or off, so that
    switching it never shifts the signal in time. Copies bits exactly.

    Audio thread: safe (process); prepare runs while audio is stopped. */
class LookaheadDelay
{
public:
    /** Rings of max(1, latency) samples per channel; delays by max(0, latency). */
    void prepare (int numChannels, int latencySamples);

    /** Delays by the prepared length into `output` (which may be `input`); with no output
        only feeds the rings. Channels beyond the prepared ones are copied through. */
    void process (const float* const* input, float* const* output, int numChannels, int n) noexcept;

private:
    std::vector<std::vector<std::uint32_t>> rings;
    int length = 0;
    int position = 0;
};
} // namespace dsp
