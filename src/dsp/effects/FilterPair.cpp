/*
 * Runs a block through a high-pass and then a low-pass, in place, on at most two channels. prepare
 * derives the glide and fade constants from the rate and marks the sections as not set up; the
 * next block with samples starts both at the asked corners without a fade. From there each section
 * carries its own fade level, corner and grid position from block to block, so the way the host
 * slices the audio does not move the points at which a gliding corner changes.
 */
#include "dsp/effects/FilterPair.h"

#include "dsp/core/BlockPrimitives.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// A corner the sections can use: inside 1 Hz .. 0.45 of the rate; a non-finite ask keeps
// the current corner (a corner of 0 would otherwise turn the log glide into NaN).
double usableCorner (double askedHz, double currentHz, double sampleRateHz) noexcept
{
    if (! std::isfinite (askedHz))
        return currentHz;
    return std::clamp (askedHz, 1.0, 0.45 * sampleRateHz);
}
} // namespace

void FilterPair::Section::design (double sampleRateHz) noexcept
{
    const double f = std::clamp (frequency, 1.0, 0.45 * sampleRateHz);
    const double w = 2.0 * pi * f / sampleRateHz;
    const double cw = std::cos (w);
    // alpha is sin(w) / (2Q), and the Butterworth Q of 1/sqrt(2) gives the divisor sqrt(2). At a
    // quarter of the rate cw is 0, so alpha is 0.7071 and the low-pass gets b0 = 0.2929, b1 =
    // 0.5858 and a2 = 0.1716, which is a gain of 1 at 0 Hz.
    const double alpha = std::sin (w) / std::sqrt (2.0);
    const double norm = 1.0 / (1.0 + alpha);
    const double b0 = (highPass ? (1.0 + cw) : (1.0 - cw)) / 2.0 * norm;
    const double b1 = (highPass ? -(1.0 + cw) : (1.0 - cw)) * norm;
    for (auto& filter : filters)
    {
        filter.b0 = b0;
        filter.b1 = b1;
        filter.b2 = b0;
        filter.a1 = -2.0 * cw * norm;
        filter.a2 = (1.0 - alpha) * norm;
    }
}

void FilterPair::Section::setup (bool isHighPass, bool on, double frequencyHz, double sampleRateHz) noexcept
{
    highPass = isHighPass;
    level = on ? 1.0f : 0.0f;
    frequency = usableCorner (frequencyHz, highPass ? 22.0 : 4500.0, sampleRateHz);
    phase = 0;
    design (sampleRateHz);
    for (auto& filter : filters)
        filter.s1 = filter.s2 = 0.0;
}

void FilterPair::Section::process (float* const* channelData, int numChannels, int numSamples, bool on,
                                   double targetHz, double sampleRateHz, float step, double glideFactor) noexcept
{
    const int channels = std::clamp (numChannels, 0, 2);
    const double target = usableCorner (targetHz, frequency, sampleRateHz);

    if (! on && level == 0.0f)
    {
        // Off and faded out: follow the corner so a later fade-in starts where it belongs.
        if (target != frequency)
        {
            frequency = target;
            design (sampleRateHz);
        }
        // The grid keeps counting while the section is off: from phase 20, a block of 500 samples
        // leaves 520 % 32 = 8. The sum is taken in long long so a huge block cannot overflow int.
        phase = (int) ((phase + (long long) numSamples) % gridSamples);
        return;
    }

    const float goal = on ? 1.0f : 0.0f;
    int done = 0;
    while (done < numSamples)
    {
        // A piece ends at the next grid point at the latest, so a gliding corner moves at phase 0:
        // a block of 64 entered at phase 20 runs as 12, 32 and 20 samples.
        const int piece = std::min (numSamples - done, gridSamples - phase);
        if (phase == 0)
        {
            // Within about 0.1 % of the target the corner jumps the rest; the exponential approach
            // alone would go on redesigning for a long while.
            if (std::abs (std::log (target / frequency)) > 0.001)
            {
                // Shrinks the log distance by glideFactor: at 48000 Hz a glide from 1000 to 2000
                // Hz reaches about 1070 Hz after its first step.
                frequency = std::exp ((std::log (frequency) - std::log (target)) * glideFactor + std::log (target));
                design (sampleRateHz);
            }
            else if (frequency != target)
            {
                frequency = target;
                design (sampleRateHz);
            }
        }

        // Each channel fades from the same starting level, so the result is kept aside until both
        // have run; writing level inside the loop would put the second channel ahead of the first.
        float reached = level;
        for (int c = 0; c < channels; ++c)
        {
            Biquad& f = filters[c];
            float* x = channelData[c] + done;
            float channelLevel = level;
            const bool fading = level != goal;
            double s1 = f.s1, s2 = f.s2;
            for (int i = 0; i < piece; ++i)
            {
                const float in = x[i];
                // A non-finite sample passes as it is; the filter hears silence instead.
                const double u = std::isfinite (in) ? (double) in : 0.0;
                const double y = f.b0 * u + s1;
                s1 = f.b1 * u - f.a1 * y + s2;
                s2 = f.b2 * u - f.a2 * y;
                if (fading)
                    channelLevel = std::clamp (channelLevel + (goal > channelLevel ? step : -step), 0.0f, 1.0f);
                if (! std::isfinite (in))
                    continue;
                x[i] = fading ? (float) (u + (y - u) * (double) channelLevel) : (float) y;
            }
            if (! std::isfinite (s1) || ! std::isfinite (s2))
                s1 = s2 = 0.0;
            f.s1 = s1;
            f.s2 = s2;
            reached = channelLevel;
        }
        level = reached;
        phase = (phase + piece) % gridSamples;
        done += piece;

        if (! on && level == 0.0f)
        {
            // Faded out: the rest of the buffer is handled as an off section's (untouched, the
            // corner followed at once), so where the chunk ends does not matter; the next
            // fade-in starts clean.
            for (auto& filter : filters)
                filter.s1 = filter.s2 = 0.0;
            if (target != frequency)
            {
                frequency = target;
                design (sampleRateHz);
            }
            phase = (int) ((phase + (long long) (numSamples - done)) % gridSamples);
            return;
        }
    }
}

void FilterPair::prepare (const Spec& spec) noexcept
{
    const double sampleRateHz = spec.sampleRateHz;
    sampleRate = sampleRateHz > 0.0 && std::isfinite (sampleRateHz) ? sampleRateHz : 48000.0;
    // The share kept per 32 samples, chosen so that exp(-4.6), about 1 %, is left after 30 ms. At
    // 48000 Hz that is about 0.903 per step over 45 steps.
    glide = std::exp (-32.0 / (0.03 * sampleRate / 4.6));
    fadeStep = (float) (1000.0 / (15.0 * sampleRate));
    set = false;
}

void FilterPair::process (const BlockView& block) noexcept
{
    float* const* channelData = block.channels();
    const int numChannels = block.numChannels();
    const int numSamples = block.numSamples();
    const Settings& settings = asked;
    if (numChannels < 1 || numSamples < 1)
        return;
    if (! channelsPresent (channelData, std::min (numChannels, 2)))
        return;
    if (! set)
    {
        highPass.setup (true, settings.highPassOn, settings.highPassHz, sampleRate);
        lowPass.setup (false, settings.lowPassOn, settings.lowPassHz, sampleRate);
        set = true;
    }
    highPass.process (channelData, numChannels, numSamples, settings.highPassOn, settings.highPassHz, sampleRate, fadeStep, glide);
    lowPass.process (channelData, numChannels, numSamples, settings.lowPassOn, settings.lowPassHz, sampleRate, fadeStep, glide);
}
} // namespace dsp
