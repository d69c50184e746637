#include "dsp/effects/Oversampler.h"

#include "dsp/core/DspMath.h"
#include "dsp/convolution/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsp
{
namespace
{
constexpr double pi = 3.141592653589793;

int roundUp4 (int n) noexcept { return (n + 3) & ~3; }

float dot (const float* a, const float* b, int n) noexcept
{
    // n is a multiple of 4; four partial sums let the compiler vectorise without -ffast-math.
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    for (int i = 0; i < n; i += 4)
    {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    return (s0 + s1) + (s2 + s3);
}
} // namespace

bool Oversampler::plan (Plan& p, double sampleRate, int factor, int channels, int tapsPerPhase) noexcept
{
    if (factor < 2 || factor > 64 || tapsPerPhase < 4 || tapsPerPhase > 1024)
        return false;
    p.factor = factor;
    p.channels = std::clamp (channels, 1, 16);
    p.tapsPerPhase = tapsPerPhase;
    p.totalTaps = factor * tapsPerPhase;
    p.paddedTaps = roundUp4 (tapsPerPhase);
    p.paddedTotal = roundUp4 (p.totalTaps);
    p.upHistorySamples = 2 * (std::size_t) p.paddedTaps;
    p.downHistorySamples = 2 * (std::size_t) p.paddedTotal;
    p.oversampledRate = sampleRate * factor;
    return true;
}

bool Oversampler::prepare (const Spec& spec, int factor, int tapsPerPhase)
{
    const int channels = spec.numChannels;
    Plan p;
    if (! plan (p, spec.sampleRateHz, factor, channels, tapsPerPhase))
    {
        prepared = false;
        return false;
    }
    shape = p;

    // Windowed-sinc prototype: cutoff at 0.9 of the base Nyquist, in cycles per oversampled sample.
    const int n = p.totalTaps;
    const double a = 0.9 * 0.5 / factor;
    const double i0Beta = besselI0 (9.0);
    std::vector<double> taps ((std::size_t) n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double b = i - (n - 1) * 0.5;
        const double sinc = std::abs (b) < 1e-9 ? 2.0 * a : dsp::sin (2.0 * pi * a * b) / (pi * b);
        const double x = (2.0 * i - n + 1) / (double) (n - 1);
        const double w = besselI0 (9.0 * std::sqrt (std::max (0.0, 1.0 - x * x))) / i0Beta;
        taps[(std::size_t) i] = sinc * w;
        sum += taps[(std::size_t) i];
    }

    filter.assign ((std::size_t) p.paddedTotal, 0.0f);
    for (int i = 0; i < n; ++i)
        filter[(std::size_t) i] = (float) (taps[(std::size_t) i] / sum);

    bank.assign ((std::size_t) factor * (std::size_t) p.paddedTaps, 0.0f);
    for (int phase = 0; phase < factor; ++phase)
        for (int m = 0; m < p.tapsPerPhase; ++m)
            bank[(std::size_t) phase * (std::size_t) p.paddedTaps + (std::size_t) m] = filter[(std::size_t) (phase + m * factor)];

    upHistory.assign (p.upHistorySamples * (std::size_t) p.channels, 0.0f);
    downHistory.assign (p.downHistorySamples * (std::size_t) p.channels, 0.0f);
    upPosition.assign ((std::size_t) p.channels, 0);
    downPosition.assign ((std::size_t) p.channels, 0);
    prepared = true;
    return true;
}

void Oversampler::clear() noexcept
{
    std::fill (upHistory.begin(), upHistory.end(), 0.0f);
    std::fill (downHistory.begin(), downHistory.end(), 0.0f);
    std::fill (upPosition.begin(), upPosition.end(), 0);
    std::fill (downPosition.begin(), downPosition.end(), 0);
}

void Oversampler::up (const float* const* input, int numChannels, int n, float* const* output) noexcept
{
    if (! prepared)
        return;
    const int channels = std::min (numChannels, shape.channels);
    const int taps = shape.paddedTaps;
    const int factor = shape.factor;
    const float gain = (float) factor;

    for (int c = 0; c < channels; ++c)
    {
        float* history = upHistory.data() + (std::size_t) c * shape.upHistorySamples;
        int pos = upPosition[(std::size_t) c];
        const float* in = input[c];
        float* out = output[c];

        for (int k = 0; k < n; ++k)
        {
            // Newest first: the ring is written twice so every window is contiguous.
            pos = pos == 0 ? taps - 1 : pos - 1;
            history[pos] = history[pos + taps] = in[k];
            const float* window = history + pos;
            for (int phase = 0; phase < factor; ++phase)
                out[k * factor + phase] = gain * dot (bank.data() + (std::size_t) phase * (std::size_t) taps, window, taps);
        }
        upPosition[(std::size_t) c] = pos;
    }
}

int Oversampler::down (const float* const* input, int numChannels, int n, float* const* output) noexcept
{
    if (! prepared)
        return 0;
    const int channels = std::min (numChannels, shape.channels);
    const int taps = shape.paddedTotal;
    const int factor = shape.factor;

    for (int c = 0; c < channels; ++c)
    {
        float* history = downHistory.data() + (std::size_t) c * shape.downHistorySamples;
        int pos = downPosition[(std::size_t) c];
        const float* in = input[c];
        float* out = output[c];

        for (int k = 0; k < n; ++k)
        {
            for (int j = 0; j < factor; ++j)
            {
                pos = pos == 0 ? taps - 1 : pos - 1;
                history[pos] = history[pos + taps] = in[k * factor + j];
            }
            out[k] = dot (filter.data(), history + pos, taps);
        }
        downPosition[(std::size_t) c] = pos;
    }
    return std::max (channels, 0);
}
} // namespace dsp
