/*
 * Computes the state-variable filter's coefficients and maintains its states. A design turns the
 * frequency into g through prewarp, picks k and the output mix for the response, then gets from
 * integrators the state-update terms that processSample reads. The sample rate feeds prewarp, so
 * prepare comes before design or setCutoff. The crossover fills its four sections through the same
 * two helpers.
 */
#include "dsp/core/Filters.h"

#include "dsp/core/DspMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace dsp
{
namespace
{
struct Integrators
{
    double a1, a2, a3;
};

// The common tail of every design: g = tan(pi f / fs) with f clamped, then a1..a3.
double prewarp (double frequencyHz, double sampleRate) noexcept
{
    // The tangent grows without bound towards half the sample rate, so f stops short of it: at
    // 48000 Hz, 30000 Hz becomes 23520 Hz.
    const double f = std::min (std::max (frequencyHz, 1.0), 0.49 * sampleRate);
    return dsp::tan (f * 3.141592653589793 / sampleRate);
}

Integrators integrators (double k, double g) noexcept
{
    const double a1 = 1.0 / ((k + g) * g + 1.0);
    const double a2 = a1 * g;
    return { a1, a2, a2 * g };
}
} // namespace

// Coefficients stay as they were, so a new rate takes effect at the next design.
void Svf::prepare (double sampleRateHz, int channels) noexcept
{
    sampleRate = sampleRateHz;
    channelCount = channels < 1 ? 1 : std::min (channels, maxChannels);
    reset();
}

void Svf::reset() noexcept
{
    ic1.fill (0.0f);
    ic2.fill (0.0f);
}

void Svf::design (Type type, double frequencyHz, double q, double gainDb) noexcept
{
    // a is the square root of the linear gain: +12 dB gives a = 1.995 and a * a = 3.98, the bell's
    // gain at its centre.
    const double a = dsp::exp10 (std::clamp (gainDb, -60.0, 60.0) / 40.0);
    double g = prewarp (frequencyHz, sampleRate);
    const double qc = std::max (q, 0.001);
    double k = 1.0 / qc;
    constexpr double sqrt2 = 1.4142135623730951;

    switch (type)
    {
        case Type::Bell:
            k = 1.0 / (a * qc);
            m0 = 1.0;
            m1 = (a * a - 1.0) * k;
            m2 = 0.0;
            break;
        // Both shelves ignore q. At 0 Hz the low state equals the input, so the gain here is m0 +
        // m2 = a * a; far above the cutoff m0 leaves 1.
        case Type::LowShelf:
            k = sqrt2;
            g = g / std::sqrt (a);
            m0 = 1.0;
            m1 = (a - 1.0) * sqrt2;
            m2 = a * a - 1.0;
            break;
        case Type::HighShelf:
            k = sqrt2;
            g = g * std::sqrt (a);
            m0 = a * a;
            m1 = (1.0 - a) * sqrt2 * a;
            m2 = 1.0 - a * a;
            break;
        case Type::Highpass:
            m0 = 1.0;
            m1 = -k;
            m2 = -1.0;
            break;
        case Type::Lowpass:
            m0 = 0.0;
            m1 = 0.0;
            m2 = 1.0;
            break;
        case Type::Bandpass:
            m0 = 0.0;
            m1 = k;
            m2 = 0.0;
            break;
        case Type::Notch:
            m0 = 1.0;
            m1 = -k;
            m2 = 0.0;
            break;
        case Type::Allpass:
            m0 = 1.0;
            m1 = -2.0 * k;
            m2 = 0.0;
            break;
        case Type::Flat:
            m0 = 1.0;
            m1 = 0.0;
            m2 = 0.0;
            break;
        default: break; // an unknown type keeps the mix
    }
    const auto c = integrators (k, g);
    a1 = c.a1;
    a2 = c.a2;
    a3 = c.a3;
}

// Each state feeds the other's update, so one bad value clears both.
void Svf::flushNonFinite() noexcept
{
    for (int c = 0; c < channelCount; ++c)
        if (! std::isfinite (ic1[(size_t) c]) || ! std::isfinite (ic2[(size_t) c]))
            ic1[(size_t) c] = ic2[(size_t) c] = 0.0f;
}

void Svf::flushTiny() noexcept
{
    for (int c = 0; c < channelCount; ++c)
    {
        auto& s = ic1[(size_t) c];
        auto& t = ic2[(size_t) c];
        if (! std::isfinite (s) || ! std::isfinite (t))
        {
            s = t = 0.0f;
            continue;
        }
        if (std::fabs (s) < 1e-15f)
            s = 0.0f;
        if (std::fabs (t) < 1e-15f)
            t = 0.0f;
    }
}

// Comparing bits makes -0 count as signal; flushTiny turns it into +0.
bool Svf::isAtRest() const noexcept
{
    for (int c = 0; c < channelCount; ++c)
        if (std::bit_cast<std::uint32_t> (ic1[(size_t) c]) != 0 || std::bit_cast<std::uint32_t> (ic2[(size_t) c]) != 0)
            return false;
    return true;
}

// The mixes equal design's Lowpass and Highpass with k = 1/Q. Each section is 3 dB down at the
// cutoff, so a cascaded pair is 6 dB down.
void LinkwitzRiley4::setCutoff (float cutoff) noexcept
{
    cutoffHz = cutoff;
    constexpr double k = 1.414213562373095;
    auto designSection = [&] (Svf& s, bool low) {
        const auto c = integrators (k, prewarp (cutoff, s.sampleRate));
        s.a1 = c.a1;
        s.a2 = c.a2;
        s.a3 = c.a3;
        s.m0 = low ? 0.0 : 1.0;
        s.m1 = low ? 0.0 : -k;
        s.m2 = low ? 1.0 : -1.0;
    };
    designSection (low1, true);
    designSection (low2, true);
    designSection (high1, false);
    designSection (high2, false);
}

float gainToDb (float gain, float floorDb) noexcept
{
    // The negated test also sends NaN to the floor.
    if (! (gain > 0.0f))
        return floorDb;
    return std::max (20.0f * std::log10 (gain), floorDb);
}
} // namespace dsp
