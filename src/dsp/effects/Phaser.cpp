#include "dsp/effects/Phaser.h"

#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/DspMath.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

double finiteClamp (float v, double low, double high, double otherwise) noexcept
{
    return std::isfinite (v) ? std::clamp ((double) v, low, high) : otherwise;
}

void glide (double& v, double target, double coefficient) noexcept
{
    v = target + coefficient * (v - target);
    if (std::abs (v - target) < 1e-9)
        v = target;
}
} // namespace

Phaser::Derived Phaser::derive (const Settings& s) noexcept
{
    Derived d;
    d.mix = finiteClamp (s.mix, 0.0, 1.0, 0.0);
    d.depth = finiteClamp (s.depth, 0.0, 1.0, 0.0);
    d.feedback = finiteClamp (s.feedback, 0.0, 0.5, 0.0);
    d.stageBlend = s.stages == 6 ? 1.0 : 0.0;
    d.rateHz = finiteClamp (s.rateHz, 0.0, 8.0, 0.05);
    return d;
}

void Phaser::prepare (const Spec& spec) noexcept
{
    const double sampleRateHz = spec.sampleRateHz;
    sampleRate = sampleRateHz > 0.0 && std::isfinite (sampleRateHz) ? sampleRateHz : 48000.0;
    smooth = std::exp (-1.0 / (0.02 * sampleRate));
    rateSmooth = std::exp (-1.0 / (0.05 * sampleRate));
}

void Phaser::configure (const Settings& settings) noexcept
{
    for (auto& channel : states)
        for (auto& s : channel)
            s = 0.0;
    channels = 0;
    phase = 0.0;
    const Derived d = derive (settings);
    mix = d.mix;
    depth = d.depth;
    feedback = d.feedback;
    stageBlend = d.stageBlend;
    rateHz = d.rateHz;
}

void Phaser::process (float* const* channelData, int numChannels, int numSamples, const Settings& settings) noexcept
{
    if (channelData == nullptr || numChannels <= 0 || numSamples < 1)
        return;
    const int count = std::min (numChannels, 2);
    if (! channelsPresent (channelData, count))
        return;

    // A channel that joins starts from silence.
    for (int c = channels; c < count; ++c)
        for (auto& s : states[c])
            s = 0.0;
    channels = count;

    const Derived t = derive (settings);
    const double octaves = std::log2 (12.5) / 2.0; // 200 .. 2500 Hz around the centre at full depth
    const double topHz = 0.45 * sampleRate;

    for (int i = 0; i < numSamples; ++i)
    {
        glide (mix, t.mix, smooth);
        glide (depth, t.depth, smooth);
        glide (feedback, t.feedback, smooth);
        glide (stageBlend, t.stageBlend, smooth);
        glide (rateHz, t.rateHz, rateSmooth);

        const double g = mix > 0.5 ? std::min (feedback, 1.0 / (2.0 * mix + 1.0)) : feedback;
        const double b = stageBlend;
        const double d = std::clamp (depth, 0.0, 1.0);

        for (int c = 0; c < count; ++c)
        {
            double p = phase + (c == 1 ? 0.25 : 0.0);
            p -= std::floor (p);
            const double lfo = std::clamp (dsp::sin (2.0 * pi * p), -1.0, 1.0);
            const double f = centreHz * dsp::exp2 (d * lfo * octaves);
            const double T = dsp::tan (pi * std::min (f, topHz) / sampleRate);
            const double V = T / (1.0 + T);
            const double X = 2.0 * V - 1.0;
            const double Y = 2.0 * (1.0 - V);

            float& sample = channelData[c][i];
            const bool finite = std::isfinite (sample);
            const double x = finite ? (double) sample : 0.0;
            double* s = states[c];

            // The ladder is linear in its input u: solve the feedback loop for u directly.
            const double e4 = Y * s[3] + X * (Y * s[2] + X * (Y * s[1] + X * Y * s[0]));
            const double X2 = X * X, X4 = X2 * X2, X6 = X4 * X2;
            const double u = (x + g * ((1.0 - b) * e4 + b * (Y * s[5] + X * (X * e4 + Y * s[4]))))
                             / (1.0 - g * ((1.0 - b) * X4 + b * X6));

            double in = u, y4 = 0.0;
            for (int k = 0; k < stageCount; ++k)
            {
                const double dk = V * (in - s[k]);
                const double l = s[k] + dk;
                s[k] = l + dk;
                in = 2.0 * l - in;
                if (k == 3)
                    y4 = in;
            }
            const double y = (1.0 - b) * y4 + b * in;
            if (finite)
                sample = (float) (x + ((1.0 + g) * y - x) * mix);
        }
        phase += rateHz / sampleRate;
        phase -= std::floor (phase);
    }

    for (auto& channel : states)
        for (auto& s : channel)
            if (! std::isfinite (s) || std::abs (s) < 1e-15)
                s = 0.0;
}
} // namespace dsp
