/*
 * Turns a level curve in dB over a frequency grid into the taps of an FIR filter. logGrid supplies
 * a suitable grid and holdOutside can flatten the curve beyond a band; firFromCurve then reads it
 * through curveLevelAt at evenly spaced bins and has MixedPhase make the impulse. The functions
 * share no state, and the grid must rise.
 */
#include "dsp/convolution/FirDesign.h"

#include "dsp/convolution/MixedPhase.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
std::vector<double> logGrid (double lowHz, double highHz, int count)
{
    // At least two points, so the division by n - 1 is valid. From 20 to 20000 Hz, four points
    // give 20, 200, 2000 and 20000.
    const int n = std::max (count, 2);
    std::vector<double> grid ((size_t) n);
    for (int i = 0; i < n; ++i)
        grid[(size_t) i] = lowHz * std::pow (highHz / lowHz, (double) i / (double) (n - 1));
    return grid;
}

std::vector<double> holdOutside (const std::vector<double>& curveDb, const std::vector<double>& gridHz, double lowHz,
                                 double highHz)
{
    if (curveDb.size() != gridHz.size())
        return curveDb;
    // Two positive edges that leave no band between them give a flat 0 dB curve; an edge at or
    // below zero in the wrong order leaves the curve unchanged.
    if (lowHz > 0.0 && highHz > 0.0 && lowHz >= highHz)
        return std::vector<double> (curveDb.size(), 0.0);
    if (highHz <= lowHz)
        return curveDb;
    // Grid 10, 100, 1000, 10000 with levels 1, 2, 3, 4 and a band of 50 to 2000 Hz becomes 2, 2,
    // 3, 3.
    std::vector<double> held = curveDb;
    const auto first = std::find_if (gridHz.begin(), gridHz.end(), [&] (double f) { return f >= lowHz; });
    if (first != gridHz.end() && first != gridHz.begin())
    {
        const auto i = (size_t) (first - gridHz.begin());
        std::fill (held.begin(), held.begin() + (long) i, curveDb[i]);
    }
    const auto last = std::find_if (gridHz.rbegin(), gridHz.rend(), [&] (double f) { return f <= highHz; });
    if (last != gridHz.rend())
    {
        const auto j = (size_t) (gridHz.rend() - last) - 1;
        std::fill (held.begin() + (long) j + 1, held.end(), curveDb[j]);
    }
    return held;
}

// Interpolates linearly in dB over the logarithm of frequency: between 0 dB at 100 Hz and 6 dB at
// 1000 Hz, 316.2 Hz reads 3 dB. The vectors must not be empty.
double curveLevelAt (const std::vector<double>& curveDb, const std::vector<double>& gridHz, double f)
{
    if (f <= gridHz.front())
        return curveDb.front();
    if (f >= gridHz.back())
        return curveDb.back();
    const size_t k = (size_t) (std::lower_bound (gridHz.begin(), gridHz.end(), f) - gridHz.begin());
    if (! (gridHz[k - 1] < gridHz[k]))
        return curveDb[k - 1];
    return curveDb[k - 1] + (curveDb[k] - curveDb[k - 1]) * std::log (f / gridHz[k - 1]) / std::log (gridHz[k] / gridHz[k - 1]);
}

namespace
{
constexpr int designSize = 8192;
constexpr int tapCount = 1024;
// The fade divides by 256, which is tapCount - fadeStart; all three must change together.
constexpr int fadeStart = 768;
} // namespace

std::vector<float> firFromCurve (const std::vector<double>& curveDb, const std::vector<double>& gridHz, double sampleRateHz)
{
    if (curveDb.size() < 2 || curveDb.size() != gridHz.size() || ! (sampleRateHz > 0.0))
        return {};
    double largest = 0.0;
    for (double v : curveDb)
        largest = std::max (largest, std::fabs (v));
    // A curve within 0.05 dB of flat gives no taps, just as unusable input does.
    if (largest < 0.05)
        return {};

    MixedPhase design;
    if (! design.prepare (designSize))
        return {};
    std::vector<float> magnitude (designSize / 2 + 1);
    for (int i = 0; i <= designSize / 2; ++i)
    {
        // Bins run from 0 to half the rate, about 5.86 Hz apart at 48 kHz.
        const double f = i * sampleRateHz / designSize;
        magnitude[(size_t) i] = (float) std::pow (10.0, curveLevelAt (curveDb, gridHz, f) / 20.0);
    }
    const auto& impulse = design.impulseFromMagnitude (magnitude.data(), 1.0f);

    // The first 1024 samples of the minimum-phase response, the last quarter faded out.
    std::vector<float> taps (impulse.begin(), impulse.begin() + tapCount);
    // The factor is 1 at tap 768, 0.5 at 896 and nearly 0 at 1023, so cutting the impulse leaves
    // no step.
    for (int n = fadeStart; n < tapCount; ++n)
        taps[(size_t) n] *= (1.0f + std::cos (3.14159265f * (float) (n - fadeStart) / 256.0f)) / 2.0f;
    return taps;
}
} // namespace dsp
