/*
 * Holds the block-level arithmetic of a bypass fade, an envelope follower and a pair of stereo
 * buffers. GainRamp works in two stages: setTarget advances the fade by one block and returns a
 * Span, which apply then uses to mix processed and dry samples. EnvelopeFollower converts its
 * stored state when the detector mode changes, so the state must be read according to the current
 * mode.
 */
#include "dsp/core/BlockPrimitives.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace dsp
{
float GainRamp::stepFor (double sampleRateHz) noexcept
{
    if (! (sampleRateHz > 0.0))
        return 1.0f;
    // A full fade takes 15 ms: at 48000 Hz the step is 1 / 720. Without a usable rate the step of
    // 1 completes the fade in one sample.
    return static_cast<float> (1000.0 / (15.0 * sampleRateHz));
}

GainRamp::Span GainRamp::setTarget (int n, bool on) noexcept
{
    const float target = on ? 1.0f : 0.0f;
    const float d = value;
    if (juce::approximatelyEqual (d, target))
        return { d, d, false, 0 };
    if (n <= 0)
        return { d, d, true, 0 };
    // The value is placed a whole number of steps from the target instead of accumulating
    // steps, so float rounding cannot add a sample to the fade; the small allowance absorbs
    // the single rounding of that placement.
    const double steps = std::fabs ((double) target - d) / std::max ((double) step, 1e-9) - 1e-3;
    const double f = std::ceil (steps);
    const int g = f <= 0.0 ? 1 : (int) std::min ((double) n, f);
    if (step < 1e-9f)
        return { d, d, true, g }; // a zero step never moves
    // Steps still to go after this block. Fading in from 0 at 48000 Hz with n = 256 leaves 720 -
    // 256 = 464, so the value becomes 1 - 464 / 720, about 0.356. The max and min below stop
    // rounding from moving the fade backwards.
    const double remaining = std::max (0.0, f - g);
    value = on ? std::max (d, (float) (target - remaining * step)) : std::min (d, (float) (target + remaining * step));
    return { d, value, true, g };
}

void GainRamp::apply (float* const* processed, const float* const* dry, int channels, int n, const Span& span) noexcept
{
    if (n <= 0)
        return;
    const int g = span.count <= 0 ? 1 : std::min (n, span.count);
    const float e = (span.end - span.start) / static_cast<float> (g);
    for (int c = 0; c < channels; ++c)
    {
        float* p = processed[c];
        const float* d = dry[c];
        for (int j = 0; j < n; ++j)
        {
            // The first sample uses the start gain and the end gain is reached at sample g, where
            // the next block's span carries on without a repeated jump.
            const float w = j < g ? span.start + static_cast<float> (j) * e : span.end;
            p[j] = d[j] + (p[j] - d[j]) * w;
        }
    }
}

float EnvelopeFollower::coefficientFor (double ms) const noexcept
{
    const double t = ms * 0.001;
    if (! (t > 0.0) || ! std::isfinite (t))
        return 0.0f;
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0.0f;
    const auto c = static_cast<float> (std::exp (-1.0 / (sampleRate * t)));
    if (c < 1e-15f)
        return 0.0f;
    // A very long time rounds to 1 in float, which would hold the state forever, so the largest
    // float below 1 is returned.
    if (c >= 1.0f)
        return 0.99999994f;
    return c;
}

void EnvelopeFollower::setDetector (int newMode) noexcept
{
    if (newMode == mode)
        return;
    if (newMode == 1)
    {
        // Mode 1 keeps the state squared, so switching converts the level instead of letting it
        // jump; an overflowing square restarts from zero.
        const float sq = state * state;
        state = std::isfinite (sq) ? sq : 0.0f;
    }
    else if (mode == 1)
    {
        state = state > 0.0f ? std::sqrt (state) : 0.0f;
    }
    mode = newMode;
}

void EnvelopeFollower::applyMode() noexcept
{
    setDetector (requestedMode);
    const double a = requestedMode == 1 ? rmsWindowMs : 0.0;
    riseMs = fallMs = a;
    riseCoefficient = fallCoefficient = coefficientFor (a);
}

void EnvelopeFollower::flush() noexcept
{
    // The mode 1 threshold is the square of the other one, so both modes drop to zero at the same
    // level.
    if (! std::isfinite (state) || (mode == 1 ? state < 1e-30f : std::fabs (state) < 1e-15f))
        state = 0.0f;
}

// Zeroes both channels of both buffers and resets the positions, so earlier contents are lost even
// when the length is unchanged. Growing may allocate.
void BufferStore::reserve (int n)
{
    n = std::clamp (n, 0, maxLength);
    for (auto* set : { ring, work })
        for (int c = 0; c < 2; ++c)
            set[c].assign ((size_t) n, 0.0f);
    length = n;
    pendingLength = 0;
    readWriteState = 0;
}
} // namespace dsp
