/*
 * Computes filter coefficients in closed form. The second-order matched designs take poles and
 * squared-magnitude terms from MatchedTerms, solve for the numerator's squared magnitude, and take
 * square roots to get back to coefficients. The one-pole low-pass and the gain section solve their
 * own equations, and cookbook uses bilinear formulas with repaired inputs. No design keeps state
 * between calls.
 */
#include "dsp/core/Biquad.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// What every matched second-order design starts from: the poles, and the terms of the
// squared magnitude written in phi1 = sin^2(w/2), phi0 = 1 - phi1, phi2 = 4 phi0 phi1:
// |H|^2 = (B0 phi0 + B1 phi1 + B2 phi2) / (A0 phi0 + A1 phi1 + A2 phi2).
struct MatchedTerms
{
    double a1 = 0.0, a2 = 0.0;
    double phi0 = 1.0, phi1 = 0.0, phi2 = 0.0;
    double A0 = 0.0, A1 = 0.0, A2 = 0.0;

    MatchedTerms (double frequencyHz, double sampleRateHz, double q) noexcept
    {
        const double w0 = 2.0 * pi * frequencyHz / sampleRateHz;
        Biquad::matchedPoles (w0, q, a1, a2);
        const double s = std::sin (w0 / 2.0);
        phi1 = s * s;
        phi0 = 1.0 - phi1;
        phi2 = 4.0 * phi0 * phi1;
        // A0 and A1 are the squared denominator at DC and at Nyquist, where z^-1 is 1 and -1.
        A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
        A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
        A2 = -4.0 * a2;
    }

    // The denominator of |H|^2 at the design frequency.
    double poleTerm() const noexcept { return A0 * phi0 + A1 * phi1 + A2 * phi2; }
};

// Rounding or an unreachable match can leave a slightly negative radicand; zero is then the
// nearest real answer, where sqrt would give NaN.
double rootOrZero (double x) noexcept
{
    return std::sqrt (std::max (x, 0.0));
}
} // namespace

double Biquad::matchedPoles (double w0, double q, double& a1Out, double& a2Out) noexcept
{
    const double zeta = 1.0 / (2.0 * q);
    // Up to zeta = 1 the poles are a conjugate pair of radius r; above it they are real and cosh
    // takes over from cos. The two forms meet at q = 0.5, where a1 = -2 r.
    const double r = std::exp (-zeta * w0);
    a1Out = zeta <= 1.0 ? -2.0 * r * std::cos (std::sqrt (1.0 - zeta * zeta) * w0)
                        : -2.0 * r * std::cosh (std::sqrt (zeta * zeta - 1.0) * w0);
    a2Out = std::exp (-2.0 * zeta * w0);
    return a2Out;
}

Biquad Biquad::matchedPeak (double frequencyHz, double sampleRateHz, double q, double gain) noexcept
{
    if (gain > 0.0 && gain < 1.0)
    {
        // A cut is the equal boost turned upside down: zeros and poles swap.
        const Biquad boost = matchedPeak (frequencyHz, sampleRateHz, q, 1.0 / gain);
        return { 1.0 / boost.b0, boost.a1 / boost.b0, boost.a2 / boost.b0, boost.b1 / boost.b0, boost.b2 / boost.b0 };
    }
    const MatchedTerms m (frequencyHz, sampleRateHz, q);
    const double g2 = gain * gain;
    // R1 is the numerator needed at the centre for a squared gain of g2, and R2 is its slope along
    // phi1. Matching the scaled slope of the denominator makes the response flat there, so the
    // extremum falls on the design frequency. B0 = A0 fixes the gain at DC to 1.
    const double R1 = m.poleTerm() * g2;
    const double R2 = (m.A1 - m.A0 + 4.0 * (m.phi0 - m.phi1) * m.A2) * g2;
    const double B0 = m.A0;
    const double B2 = (R1 - R2 * m.phi1 - B0) / (4.0 * m.phi1 * m.phi1);
    const double B1 = R2 + B0 + 4.0 * (m.phi1 - m.phi0) * B2;
    // The roots of B0 and B1 are b0 + b1 + b2 and b0 - b1 + b2, so W is b0 + b2 and half their
    // difference is b1. B2 equals -4 b0 b2, which leaves a quadratic for b0; the larger root is
    // taken.
    const double W = (rootOrZero (B0) + rootOrZero (B1)) / 2.0;
    Biquad s;
    s.b0 = (W + rootOrZero (W * W + B2)) / 2.0;
    s.b1 = (rootOrZero (B0) - rootOrZero (B1)) / 2.0;
    s.b2 = s.b0 != 0.0 ? -B2 / (4.0 * s.b0) : 0.0;
    s.a1 = m.a1;
    s.a2 = m.a2;
    return s;
}

Biquad Biquad::matchedLowpass (double frequencyHz, double sampleRateHz, double q) noexcept
{
    const MatchedTerms m (frequencyHz, sampleRateHz, q);
    // R1 is the numerator that gives a gain of q at the design frequency. With b2 = 0 there is no
    // B2 term, so B1, the squared numerator at Nyquist, follows directly.
    const double R1 = m.poleTerm() * q * q;
    const double B1 = (R1 - m.A0 * m.phi0) / m.phi1;
    // A numerator sum equal to the denominator sum gives a gain of 1 at DC, so b1 is whatever b0
    // leaves of it.
    const double dc = 1.0 + m.a1 + m.a2;
    Biquad s;
    s.b0 = (dc + rootOrZero (B1)) / 2.0;
    s.b1 = dc - s.b0;
    s.b2 = 0.0;
    s.a1 = m.a1;
    s.a2 = m.a2;
    return s;
}

Biquad Biquad::matchedHighpass (double frequencyHz, double sampleRateHz, double q) noexcept
{
    const MatchedTerms m (frequencyHz, sampleRateHz, q);
    // The numerator (1 - z^-1)^2 has magnitude 4 sin^2(w/2), or 4 phi1, so dividing by that leaves
    // a gain of q at the design frequency.
    const double b = q * rootOrZero (m.poleTerm()) / (4.0 * m.phi1);
    return { b, -2.0 * b, b, m.a1, m.a2 };
}

Biquad Biquad::matchedOnePoleLowpass (double cutoffHz, double sampleRateHz) noexcept
{
    const double fc = std::min (cutoffHz, 0.495 * sampleRateHz);
    const double ratio = sampleRateHz / (2.0 * fc);
    const double k = 1.0 / std::sqrt (1.0 + ratio * ratio); // the analog gain at Nyquist
    const double c = std::cos (2.0 * pi * fc / sampleRateHz);
    const double g = k * k * (1.0 - c) / 2.0;
    const double h = (1.0 + c) / 2.0;
    const double F = 2.0 * (g - h) + c;
    const double M = g + h - 0.5;
    const double D = rootOrZero (F * F - 4.0 * M * M);
    // Pole that puts the squared gain at the cutoff at one half; a vanishing divisor falls back to
    // no pole. At 12000 Hz and a rate of 48000, k is 0.447, M is 0.1, F is -0.8 and p comes to
    // about 0.127.
    const double p = D - F > 1e-12 ? 2.0 * M / (D - F) : 0.0;
    Biquad s;
    // Chosen so that b0 + b1 = 1 - p and b0 - b1 = (1 + p) k, which gives gains of exactly 1 at DC
    // and k at Nyquist.
    s.b0 = ((1.0 + p) * k + (1.0 - p)) / 2.0;
    s.b1 = ((1.0 - p) - (1.0 + p) * k) / 2.0;
    s.b2 = 0.0;
    s.a1 = -p;
    s.a2 = 0.0;
    return s;
}

Biquad Biquad::matchedGainSection (double cornerX, double gainRatio) noexcept
{
    const double G = gainRatio;
    const double x4 = std::pow (cornerX, 4.0);
    // The analog shelf's squared magnitude at y = frequency / Nyquist.
    auto P = [&] (double y) { const double y4 = std::pow (y, 4.0); return (G * y4 + x4) / (y4 / G + x4); };
    const double x2 = cornerX * cornerX;
    const double m0 = (x4 + G) / (x4 + 1.0 / G);
    // The two extra matching points move with the corner yet stay below Nyquist: y1 is under 0.81
    // and y2 under 0.52 for any corner.
    const double y1 = cornerX / std::sqrt (1.543 * x2 + 0.16);
    const double y2 = cornerX / std::sqrt (3.806 * x2 + 0.947);
    const double m1 = P (y1), m2 = P (y2);
    const double s1 = std::pow (std::sin (pi * y1 / 2.0), 2.0);
    const double s2 = std::pow (std::sin (pi * y2 / 2.0), 2.0);
    // A ratio of 1 makes P equal 1 everywhere, so both parts of this quotient become zero; hence
    // the caller must handle that case itself.
    const double r = (s2 * s2 * (m0 - m2) * (1.0 - s1) * (m1 - 1.0) - s1 * s1 * (m0 - m1) * (1.0 - s2) * (m2 - 1.0))
                     / (s1 * s1 * (m0 - m1) * s2 * (1.0 - s2) * (m2 - 1.0) - s2 * s2 * (m0 - m2) * s1 * (1.0 - s1) * (m1 - 1.0));
    const double t = (1.0 - s1) * (m1 - 1.0) * (1.0 + r * s1) / (s1 * s1 * (m0 - m1));
    const double p = (r - t) / 4.0;
    const double q = (r - t * m0) / 4.0;
    const double u0 = (1.0 + rootOrZero (t)) / 2.0;
    const double u1 = (1.0 + rootOrZero (t * m0)) / 2.0;
    const double u2 = (u0 + rootOrZero (u0 * u0 + p)) / 2.0;
    return { u0, u1, u2, p, q };
}

Biquad Biquad::cookbook (int kind, double frequencyHz, double gainDb, double q, double sampleRateHz, double pivot) noexcept
{
    const double fs = sampleRateHz > 0.0 ? sampleRateHz : 48000.0;
    const double f = std::clamp (frequencyHz, 10.0, 0.49 * fs);
    const double Q = std::clamp (q, 0.05, 20.0);
    const double w0 = 2.0 * pi * f / fs;
    const double c = std::cos (w0), s = std::sin (w0);
    // Square root of the linear gain, as the formulas apply A twice. For a 6 dB bell A is 1.413,
    // and the centre gain is A * A, about 1.995.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = s / (2.0 * Q);
    const double beta = 2.0 * std::sqrt (A) * alpha;
    double b0, b1, b2, a0, a1, a2;
    if (kind == bell)
    {
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * c;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha / A;
    }
    else if (kind == lowShelf)
    {
        b0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
        b2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
        a0 = (A + 1.0) + (A - 1.0) * c + beta;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
        a2 = (A + 1.0) + (A - 1.0) * c - beta;
    }
    else
    {
        b0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
        b2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
        a0 = (A + 1.0) - (A - 1.0) * c + beta;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
        a2 = (A + 1.0) - (A - 1.0) * c - beta;
    }
    Biquad r { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    if (kind == tilt)
    {
        // Lowers the whole shelf by scaling the feed-forward terms, which leaves the poles alone.
        // A 6 dB tilt with pivot 0.5 ends at -3 dB in the lows and +3 dB in the highs.
        const double lower = std::pow (10.0, -gainDb * std::clamp (pivot, 0.0, 1.0) / 20.0);
        r.b0 *= lower;
        r.b1 *= lower;
        r.b2 *= lower;
    }
    return r;
}
} // namespace dsp
