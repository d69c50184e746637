/*
 * Turns the bass controls into filter settings and computes the curve those settings give.
 * envelopeSettings fills the struct; restHz and responseDb then work from that struct and their
 * arguments alone, with no state kept between calls. responseDb limits the stored values again
 * where it uses them.
 */
#include "chain/FilterSettings.h"

#include <cmath>
#include <complex>

double FilterSettings::restHz() const noexcept { return juce::jlimit (20.0, 12000.0, down != 0 ? highHz : lowHz); }

double FilterSettings::responseDb (double a, double f, double fs) const noexcept
{
    using C = std::complex<double>;
    const double pi = juce::MathConstants<double>::pi;
    if (fs <= 0.0)
        fs = 48000.0;
    const double q = juce::jlimit (0.5, 12.0, resonance);
    // Lowers the filtered level as resonance grows: at q 4 the factor is 0.5, so the level at w =
    // 1 is 4 * 0.5 = 2, not 4.
    const double gq = q > 1.0 ? 1.0 / std::sqrt (q) : 1.0;
    // The tangent runs away at half the sample rate, so f stops just short of it.
    const double u = std::tan (pi * std::min (f, 0.499 * fs) / fs);
    const double w = u / std::tan (pi * juce::jlimit (20.0, 0.45 * fs, a) / fs);
    const C d (1.0 - w * w, w / q);
    const double v = u / std::tan (pi * std::min (juce::jlimit (80.0, 300.0, keepHz), 0.45 * fs) / fs);
    const double km = juce::jlimit (0.0, 1.0, keepLows), k = juce::jlimit (0.0, 1.0, wet);
    C out;
    if (bandPass == 0)
    {
        // Two coinciding poles at the keep frequency split the lows off the low-pass.
        const C hp = -v * v / C (1.0 - v * v, 2.0 * v);
        const C z = km * (1.0 - hp);
        const C t = z + (1.0 - z) * gq / d;
        out = 1.0 + (t - 1.0) * k;
    }
    else
    {
        // A fourth-order crossover at the keep frequency around the band-pass.
        const C b (1.0 - v * v, std::sqrt (2.0) * v);
        const C l4 = 1.0 / (b * b), h4 = v * v * v * v / (b * b);
        const C p = C (0.0, w) / d;
        // The two halves sum to an all-pass of magnitude 1, so wet 0 draws a flat 0 dB line.
        const C dry = h4 + l4;
        const C wetPart = km * l4 + (h4 + (1.0 - km) * l4) * gq * p;
        out = dry + (wetPart - dry) * k;
    }
    return 20.0 * std::log10 (std::max (std::abs (out), 1e-9));
}

namespace chain
{
FilterSettings envelopeSettings (const BassControls& b, bool runs, const FilterSettings& defaults) noexcept
{
    static constexpr double ranges[3][2] = { { 100.0, 1500.0 }, { 150.0, 3000.0 }, { 300.0, 6000.0 } };
    auto s = defaults;
    s.attackMs = 3.0;
    s.releaseMs = b.filterReleaseMs;
    // The finite test comes first because casting a NaN to int is undefined; such a range takes
    // the middle row.
    const int range = std::isfinite (b.filterRange) ? juce::jlimit (0, 2, (int) std::nearbyint (b.filterRange)) : 1;
    s.lowHz = ranges[range][0];
    s.highHz = ranges[range][1];
    s.down = std::nearbyint (b.filterDirection) == 1.0f ? 1 : 0;
    s.bandPass = std::nearbyint (b.filterMode) == 1.0f ? 1 : 0;
    s.resonance = b.filterResonance;
    s.keepLows = b.filterKeepLows > 0.5f ? 1.0 : 0.0;
    s.keepHz = b.filterKeepHz;
    const float amount = runs ? b.filter : 0.0f;
    if (std::isfinite (amount))
    {
        const double a = juce::jlimit (0.0, 1.0, (double) amount);
        s.sensitivityDb = 24.0 * a - 6.0;
        // The lower half of the control fades the filter in: 0.25 gives 0 dB and wet 0.5, 0.5
        // gives 6 dB and wet 1.
        s.wet = a >= 0.5 ? 1.0 : 2.0 * a;
    }
    return s;
}
} // namespace chain
