#pragma once

#include "dsp/core/Spec.h"

#include <cstddef>
#include <vector>

namespace dsp
{
/** Polyphase up/down sampler with a Kaiser-windowed sinc low-pass (beta 9, cutoff at 90 %
    of the base Nyquist frequency). Up and down each delay by (factor * taps - 1) / 2
    oversampled samples and the way down keeps the newest sample of each group of `factor`,
    so a round trip is a pure delay of taps - 1 base samples, whatever the factor. Its dot
    products run four at a time, eight terms wide with fused multiply-adds on processors that
    have AVX2 (chosen at run time), four terms wide otherwise; with AVX2 a factor of 8 goes up
    eight phases at a time, two channels together.

    Audio thread: safe (up, down, clear); prepare sizes everything while audio is stopped. */
class Oversampler
{
public:
    /** The buffer sizes an oversampler of a given shape needs. */
    struct Plan
    {
        int factor = 1;                     ///< oversampling factor
        int channels = 1;                   ///< channels, 1..16
        int tapsPerPhase = 0;               ///< filter taps per polyphase branch
        int totalTaps = 0;                  ///< factor * tapsPerPhase: the prototype length
        int paddedTaps = 0;                 ///< tapsPerPhase rounded up to a multiple of 4
        int paddedTotal = 0;                ///< totalTaps rounded up to a multiple of 4
        std::size_t upHistorySamples = 0;   ///< per channel: a doubled ring of base samples
        std::size_t downHistorySamples = 0; ///< per channel: a doubled ring of oversampled samples, the filter and 16 base samples long
        double oversampledRate = 0.0;       ///< sampleRate * factor
    };

    /** Fills `plan` for the shape; false for a factor outside 2..64 or taps outside 4..1024.
        Channels above 16 count as 16, below 1 as 1. */
    static bool plan (Plan& plan, double sampleRate, int factor, int channels, int tapsPerPhase) noexcept;

    /** Designs the filter and sizes and zeroes every buffer for the spec's channels; false
        (and unprepared) for a factor outside 2..64 or taps outside 4..1024. Any block size
        works: up and down take the count they are given. */
    bool prepare (const Spec& spec, int factor, int tapsPerPhase);

    /** Zeroes both histories and their positions. */
    void clear() noexcept;

    /** Upsamples n base samples of each channel into n * factor samples. */
    void up (const float* const* input, int numChannels, int n, float* const* output) noexcept;

    /** Downsamples n * factor oversampled samples of each channel into n; returns the
        channel count used. */
    int down (const float* const* input, int numChannels, int n, float* const* output) noexcept;

    /** Whether prepare succeeded. */
    bool isPrepared() const noexcept { return prepared; }
    /** The factor in use (1 before prepare). */
    int getFactor() const noexcept { return shape.factor; }
    /** Taps per polyphase branch. */
    int getTapsPerPhase() const noexcept { return shape.tapsPerPhase; }
    /** Channels prepared for. */
    int getChannels() const noexcept { return shape.channels; }
    /** The prototype low-pass (unit DC gain), totalTaps long. */
    const float* prototype() const noexcept { return filter.data(); }

private:
    Plan shape;
    bool prepared = false;
    std::vector<float> filter;                 // paddedTotal, zero beyond totalTaps
    std::vector<float> bank;                   // factor rows of paddedTaps
    std::vector<float> phaseRows;              // the bank times the factor, four phases to a tap, for the way up
    std::vector<float> phaseRows8;             // the same, eight phases to a tap, where the factor is a multiple of 8
    std::vector<float> upHistory, downHistory; // per channel, doubled rings
    std::vector<int> upPosition, downPosition;
};
} // namespace dsp
