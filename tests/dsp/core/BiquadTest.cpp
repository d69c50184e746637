/*
 * Checks digital filter designs by evaluating the resulting coefficients numerically and comparing
 * the gains with closed-form analog prototypes. Small helpers turn a section into a complex
 * response, a linear gain or a dB value, and find the radius of its poles or zeros; the tests
 * sweep rates, corner frequencies, q and gain through them. A pole radius below 1 is the stability
 * criterion throughout. Later tests cover shelf assembly, the repair of out-of-range inputs, and a
 * real-time condition that designing neither allocates, frees nor locks.
 */
#include "dsp/core/Biquad.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using dsp::Biquad;
using cd = std::complex<double>;

// The section's response at a frequency, straight from H(z).
cd response (const Biquad& s, double hz, double fs)
{
    // This is z^-1 on the unit circle: 1 at 0 Hz and, up to rounding, -1 at fs / 2, so DC and
    // Nyquist need no special case.
    const cd z1 = std::polar (1.0, -2.0 * M_PI * hz / fs);
    // The leading denominator coefficient is taken as 1, and a1 and a2 are added, so a recursion
    // using them has to subtract its feedback terms.
    return (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
}

double gainAt (const Biquad& s, double hz, double fs)
{
    return std::abs (response (s, hz, fs));
}

// A gain of 0 becomes minus infinity, which is why the high-pass at DC is checked as a linear gain
// instead.
double db (double gain)
{
    return 20.0 * std::log10 (gain);
}

// The larger root magnitude of z^2 + c1 z + c2 (the poles for (a1, a2), the zeros for (b1, b2) / b0).
double largestRoot (double c1, double c2)
{
    // The complex root keeps a negative discriminant valid: the result is then a conjugate pair,
    // both of magnitude sqrt(c2). With c1 = 0 and c2 = 0.25 the roots are +-0.5i, and the function
    // returns 0.5.
    const cd d = std::sqrt (cd (c1 * c1 - 4.0 * c2));
    return std::max (std::abs ((-c1 + d) / 2.0), std::abs ((-c1 - d) / 2.0));
}

// Log-spaced design frequencies from 20 Hz to 0.49 of the rate.
std::vector<double> designFrequencies (double fs, int count = 40)
{
    // The exponent runs from 0 to 1, so both end frequencies are included. This needs a count of
    // at least 2, since a count of 1 would divide 0 by 0.
    std::vector<double> f;
    for (int i = 0; i < count; ++i)
        f.push_back (20.0 * std::pow (0.49 * fs / 20.0, i / (count - 1.0)));
    return f;
}

const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
// Over-damped, critically damped, the edge-filter cascades' values, resonant.
const double qs[] = { 0.3, 0.5, 0.50979558, 0.5411961, 0.70710678, 1.0, 1.30656296, 2.56291545, 10.0 };

TEST (Biquad, MatchedPolesAreTheAnalogPolesSampled)
{
    // The analog prototype's poles s = w0 (-zeta +- sqrt(zeta^2 - 1)) map to z = e^s.
    for (double q : { 0.1, 0.3, 0.5, 0.7071, 1.0, 5.0, 20.0 })
        for (double w0 : { 1e-3, 0.05, 0.5, 1.5, 3.0 })
        {
            // q = 0.5 gives zeta = 1, the double pole; a smaller q gives two real poles and a
            // larger one a conjugate pair. The complex square root below covers all three.
            const double zeta = 1.0 / (2.0 * q);
            const cd root = std::sqrt (cd (zeta * zeta - 1.0));
            const cd p1 = std::exp (w0 * (-zeta + root)), p2 = std::exp (w0 * (-zeta - root));
            double a1 = 0.0, a2 = 0.0;
            const double returned = Biquad::matchedPoles (w0, q, a1, a2);
            // Expanding (z - p1)(z - p2) gives a1 = -(p1 + p2) and a2 = p1 p2 = exp(-w0 / q). For
            // q = 0.5 and w0 = 0.5 that is a1 = -1.213 and a2 = 0.368. The imaginary parts cancel,
            // so the real part is enough.
            EXPECT_NEAR (a1, -(p1 + p2).real(), 1e-12) << "q " << q << " w0 " << w0;
            EXPECT_NEAR (a2, (p1 * p2).real(), 1e-12) << "q " << q << " w0 " << w0;
            EXPECT_EQ (returned, a2);
            EXPECT_LT (largestRoot (a1, a2), 1.0) << "q " << q << " w0 " << w0;
        }
}

TEST (Biquad, MatchedLowAndHighPassMeetTheAnalogGainAtDcAndTheCorner)
{
    // The prototypes 1 / (s^2 + s/q + 1) and s^2 / (s^2 + s/q + 1) have gain q at the corner.
    for (double fs : rates)
        for (double q : qs)
            for (double f : designFrequencies (fs))
            {
                const auto lp = Biquad::matchedLowpass (f, fs, q);
                const auto hp = Biquad::matchedHighpass (f, fs, q);
                // Dividing by q makes the tolerance relative, so it is equally strict for q = 0.3
                // and q = 10.
                EXPECT_NEAR (gainAt (lp, f, fs) / q, 1.0, 1e-6) << fs << " Hz rate, q " << q << ", " << f << " Hz";
                EXPECT_NEAR (gainAt (lp, 0.0, fs), 1.0, 1e-9) << fs << " " << q << " " << f;
                // Exactly zero, not merely small: the low-pass numerator has only the b0 and b1
                // terms.
                EXPECT_EQ (lp.b2, 0.0);
                EXPECT_NEAR (gainAt (hp, f, fs) / q, 1.0, 1e-6) << fs << " " << q << " " << f;
                EXPECT_NEAR (gainAt (hp, 0.0, fs), 0.0, 1e-12) << fs << " " << q << " " << f;
                EXPECT_LT (largestRoot (lp.a1, lp.a2), 1.0);
                EXPECT_LT (largestRoot (hp.a1, hp.a2), 1.0);
            }
}

TEST (Biquad, MatchedSectionsFollowTheAnalogPrototypeWellBelowNyquist)
{
    // Away from the matched points the magnitude still follows the prototype where the
    // sampling has little effect (a sign slip in a zero shows up here first).
    const double fs = 48000.0, f0 = 500.0;
    for (double q : { 0.5, 0.70710678, 2.56291545 })
    {
        const auto lp = Biquad::matchedLowpass (f0, fs, q), hp = Biquad::matchedHighpass (f0, fs, q);
        for (double f : { 50.0, 200.0, 400.0, 700.0, 1000.0, 2000.0 })
        {
            // The frequency is normalised to the corner, so f = f0 would give s = i, a denominator
            // of i / q and hence a gain of q. The probes leave that point out, because the
            // previous test covers it.
            const cd s (0.0, f / f0);
            const cd den = s * s + s / q + 1.0;
            EXPECT_NEAR (db (gainAt (lp, f, fs)), db (std::abs (1.0 / den)), 0.05) << q << " " << f;
            EXPECT_NEAR (db (gainAt (hp, f, fs)), db (std::abs (s * s / den)), 0.05) << q << " " << f;
        }
    }
}

TEST (Biquad, MatchedPeakHasUnityAtDcAndItsGainAtTheCentre)
{
    for (double fs : rates)
        for (double q : qs)
            for (double g : { 0.05, 0.5, 0.9, 1.0, 1.5, 4.0, 16.0 })
                for (double f : designFrequencies (fs, 25))
                {
                    // The gain g is linear: values below 1 are cuts, 1 is flat and values above 1
                    // are boosts.
                    const auto s = Biquad::matchedPeak (f, fs, q, g);
                    EXPECT_NEAR (gainAt (s, f, fs) / g, 1.0, 1e-6) << fs << " " << q << " " << g << " " << f;
                    EXPECT_NEAR (gainAt (s, 0.0, fs), 1.0, 1e-6) << fs << " " << q << " " << g << " " << f;
                    EXPECT_LT (largestRoot (s.a1, s.a2), 1.0) << fs << " " << q << " " << g << " " << f;
                    // Zeros inside too: the section's inverse (the equal cut) is stable as well.
                    EXPECT_LT (largestRoot (s.b1 / s.b0, s.b2 / s.b0), 1.0) << fs << " " << q << " " << g << " " << f;
                }
}

TEST (Biquad, MatchedCutIsTheExactInverseOfTheEqualBoost)
{
    const double fs = 48000.0;
    for (double f : { 60.0, 1000.0, 9000.0, 20000.0 })
        for (double q : { 0.4, 1.0, 6.0 })
        {
            // Gains 2 and 0.5 are reciprocal, so the two sections in series must have unity gain
            // at every probe, not only at DC and the centre.
            const auto boost = Biquad::matchedPeak (f, fs, q, 2.0), cut = Biquad::matchedPeak (f, fs, q, 0.5);
            for (double probe = 0.0; probe < fs / 2; probe += 731.0)
                EXPECT_NEAR (std::abs (response (boost, probe, fs) * response (cut, probe, fs)), 1.0, 1e-9)
                    << f << " " << q << " " << probe;
        }
}

TEST (Biquad, MatchedOnePoleLowpass)
{
    struct Case
    {
        double cutoffHz, fs;
    };
    // The cutoffs run from far below Nyquist, where the expected gain there is about 0.0004 (10 Hz
    // at 48 kHz), up to 20 kHz at 48 kHz, where it is still about 0.64.
    for (const Case c : { Case { 10, 48000 }, Case { 100, 44100 }, Case { 1000, 48000 }, Case { 7000, 48000 },
                          Case { 15000, 44100 }, Case { 20000, 48000 }, Case { 40000, 96000 } })
    {
        const auto s = Biquad::matchedOnePoleLowpass (c.cutoffHz, c.fs);
        // The prototype 1 / (1 + s/wc): 1 at DC, -3 dB at the cutoff, 1/sqrt(1 + (fs/2/fc)^2) at Nyquist.
        const double nyquist = 1.0 / std::sqrt (1.0 + std::pow (c.fs / 2.0 / c.cutoffHz, 2.0));
        EXPECT_NEAR (gainAt (s, 0.0, c.fs), 1.0, 1e-9) << c.cutoffHz;
        EXPECT_NEAR (gainAt (s, c.cutoffHz, c.fs), std::sqrt (0.5), 1e-9) << c.cutoffHz;
        EXPECT_NEAR (gainAt (s, c.fs / 2.0, c.fs), nyquist, 1e-9) << c.cutoffHz;
        // With a2 = 0 the only pole away from the origin is at -a1, so its magnitude alone decides
        // stability.
        EXPECT_LT (std::fabs (s.a1), 1.0) << c.cutoffHz;
        EXPECT_EQ (s.b2, 0.0);
        EXPECT_EQ (s.a2, 0.0);
    }
    // Above 0.495 of the rate the design is made at 0.495 of the rate.
    const auto limit = Biquad::matchedOnePoleLowpass (0.495 * 48000.0, 48000.0);
    // 30000 Hz exceeds 0.495 * 48000 = 23760 Hz, so both calls must design at the same frequency
    // and agree bit for bit.
    const auto above = Biquad::matchedOnePoleLowpass (30000.0, 48000.0);
    EXPECT_EQ (above.b0, limit.b0);
    EXPECT_EQ (above.b1, limit.b1);
    EXPECT_EQ (above.a1, limit.a1);
}

// The shelf the EQ assembles from the gain-section quantities.
Biquad assembleShelf (const Biquad& u)
{
    // The argument is not a filter here; its fields only carry intermediate quantities. A is the
    // larger root of A^2 - b1 A - a2 / 4 = 0, and the clamp keeps a radicand below zero from
    // producing NaN.
    const double A = (u.b1 + std::sqrt (std::max (u.b1 * u.b1 + u.a2, 0.0))) / 2.0;
    // Dividing by u.b2 normalises the leading denominator coefficient to 1. Unless the clamp
    // acted, -a2 / (4A) is the other root, so the two outer numerator terms add up to u.b1 before
    // the division, and all three add up to 1.
    return { A / u.b2, (1.0 - u.b1) / u.b2, -u.a2 / (4.0 * A * u.b2), (1.0 - u.b0) / u.b2, -u.a1 / (4.0 * u.b2 * u.b2) };
}

TEST (Biquad, MatchedGainSectionMeetsTheAnalogShelfAtDcNyquistAndTwoMoreFrequencies)
{
    const double fs = 48000.0;
    for (double x : { 0.005, 0.02, 0.1, 0.3, 0.6, 0.9 })
        for (double g : { 0.1, 0.5, 0.99, 1.00001, 1.5, 4.0, 10.0 })
        {
            // The prototype's squared magnitude at y = frequency / Nyquist.
            auto P = [&] (double y) { return (g * std::pow (y, 4) + std::pow (x, 4)) / (std::pow (y, 4) / g + std::pow (x, 4)); };
            // The corner x is a fraction of Nyquist, not of the sample rate, hence the fs / 2
            // factors below. P(0) = 1 and P(x) = g, so the corner gain is sqrt(g): for g = 4 it is
            // 2, about 6 dB of the shelf's 12 dB.
            const auto shelf = assembleShelf (Biquad::matchedGainSection (x, g));
            // Both probe points move with the corner and stay below Nyquist however large x gets.
            // For x = 0.1 they are about 0.239 and 0.101.
            const double y1 = x / std::sqrt (1.543 * x * x + 0.16), y2 = x / std::sqrt (3.806 * x * x + 0.947);
            EXPECT_NEAR (gainAt (shelf, 0.0, fs), 1.0, 1e-6) << x << " " << g;
            EXPECT_NEAR (db (gainAt (shelf, fs / 2, fs)), db (std::sqrt (P (1.0))), 1e-4) << x << " " << g;
            EXPECT_NEAR (db (gainAt (shelf, y1 * fs / 2, fs)), db (std::sqrt (P (y1))), 1e-4) << x << " " << g;
            EXPECT_NEAR (db (gainAt (shelf, y2 * fs / 2, fs)), db (std::sqrt (P (y2))), 1e-4) << x << " " << g;
            // Half the shelf's dB at the corner, within what the two match points leave open.
            EXPECT_NEAR (db (gainAt (shelf, x * fs / 2, fs)), db (std::sqrt (P (x))), 0.05 * std::fabs (db (g)) + 1e-4) << x << " " << g;
            EXPECT_LT (largestRoot (shelf.a1, shelf.a2), 1.0) << x << " " << g;
        }
}

// The cookbook sections are the bilinear transforms of their analog prototypes with the
// frequency prewarped, so the digital gain at f is the analog gain at tan(pi f/fs) / tan(pi f0/fs).
double analogCookbookGain (int kind, double f0, double gainDb, double q, double fs, double f)
{
    // A is the square root of the linear gain. At the centre, s = i, the bell formula reduces to
    // A^2, the full gain: 6 dB gives A = 1.413 and A^2 = 1.995.
    const double A = std::pow (10.0, gainDb / 40.0);
    const cd s (0.0, std::tan (M_PI * f / fs) / std::tan (M_PI * f0 / fs));
    const double r = std::sqrt (A) / q;
    switch (kind)
    {
        case Biquad::bell: return std::abs ((s * s + s * (A / q) + 1.0) / (s * s + s / (A * q) + 1.0));
        // At s = 0 this is A^2 and for large s it tends to 1; the high shelf below swaps the two
        // ends.
        case Biquad::lowShelf: return std::abs (A * (s * s + r * s + A) / (A * s * s + r * s + 1.0));
        default: return std::abs (A * (A * s * s + r * s + 1.0) / (s * s + r * s + A));
    }
}

TEST (Biquad, CookbookSectionsMatchTheirAnalogPrototypes)
{
    const double fs = 48000.0;
    for (int kind : { Biquad::lowShelf, Biquad::bell, Biquad::highShelf })
        for (double f0 : { 40.0, 800.0, 12000.0 })
            for (double gainDb : { -18.0, -3.0, 6.0, 15.0 })
                for (double q : { 0.3, 0.7071, 4.0 })
                {
                    const auto s = Biquad::cookbook (kind, f0, gainDb, q, fs, 0.0);
                    // The probes stop short of 24 kHz, because the tangent in the analog reference
                    // diverges at Nyquist.
                    for (double f : { 10.0, 100.0, 500.0, 1000.0, 3000.0, 10000.0, 16000.0, 23000.0 })
                        EXPECT_NEAR (db (gainAt (s, f, fs)), db (analogCookbookGain (kind, f0, gainDb, q, fs, f)), 1e-6)
                            << "kind " << kind << " f0 " << f0 << " gain " << gainDb << " q " << q << " at " << f;
                    EXPECT_LT (largestRoot (s.a1, s.a2), 1.0);
                }
    // The ends: a bell is flat at DC and Nyquist, the shelves carry their gain at one end.
    EXPECT_NEAR (db (gainAt (Biquad::cookbook (Biquad::bell, 1000, 9, 1, fs, 0), 1000, fs)), 9.0, 1e-9);
    EXPECT_NEAR (db (gainAt (Biquad::cookbook (Biquad::lowShelf, 1000, 9, 1, fs, 0), 0, fs)), 9.0, 1e-9);
    EXPECT_NEAR (db (gainAt (Biquad::cookbook (Biquad::lowShelf, 1000, 9, 1, fs, 0), fs / 2, fs)), 0.0, 1e-9);
    EXPECT_NEAR (db (gainAt (Biquad::cookbook (Biquad::highShelf, 1000, 9, 1, fs, 0), fs / 2, fs)), 9.0, 1e-9);
    EXPECT_NEAR (db (gainAt (Biquad::cookbook (7, 1000, 9, 1, fs, 0), fs / 2, fs)), 9.0, 1e-9); // unknown kind: high shelf
}

TEST (Biquad, CookbookTiltPivotsAboutItsShare)
{
    const double fs = 48000.0;
    struct Case
    {
        double gainDb, pivot, lowDb, highDb;
    };
    // The expected ends are -pivot * gain and (1 - pivot) * gain, with the pivot limited to 0..1.
    // For -12 dB and 0.25 that is +3 and -9 dB; a pivot of 1.7 acts as 1, and -0.3 acts as 0.
    for (const Case c : { Case { 6, 0.5, -3, 3 }, Case { 6, 0, 0, 6 }, Case { 6, 1, -6, 0 }, Case { -12, 0.25, 3, -9 },
                          Case { 6, 1.7, -6, 0 }, Case { 6, -0.3, 0, 6 } })
    {
        const auto s = Biquad::cookbook (Biquad::tilt, 1000, c.gainDb, 0.7071, fs, c.pivot);
        EXPECT_NEAR (db (gainAt (s, 0, fs)), c.lowDb, 1e-9) << c.gainDb << " " << c.pivot;
        EXPECT_NEAR (db (gainAt (s, fs / 2, fs)), c.highDb, 1e-9) << c.gainDb << " " << c.pivot;
    }
}

TEST (Biquad, CookbookRepairsItsInputs)
{
    // Exact comparison is right here: a repaired input has to reach the same arithmetic as the
    // valid one. A NaN coefficient makes the result false, so two equally broken designs do not
    // pass as the same.
    auto same = [] (const Biquad& a, const Biquad& b) {
        return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
    };
    struct Case
    {
        const char* what;
        Biquad given, meant;
    };
    // Each row pairs an out-of-range call with the in-range call it must equal; 30000 Hz at 48
    // kHz, for instance, becomes 23520 Hz.
    const Case cases[] = {
        { "rate 0 is 48 kHz", Biquad::cookbook (1, 1000, 6, 1, 0, 0), Biquad::cookbook (1, 1000, 6, 1, 48000, 0) },
        { "negative rate is 48 kHz", Biquad::cookbook (0, 1000, 6, 1, -5, 0), Biquad::cookbook (0, 1000, 6, 1, 48000, 0) },
        { "5 Hz is 10 Hz", Biquad::cookbook (0, 5, 6, 1, 48000, 0), Biquad::cookbook (0, 10, 6, 1, 48000, 0) },
        { "above 0.49 fs", Biquad::cookbook (2, 30000, 6, 1, 48000, 0), Biquad::cookbook (2, 0.49 * 48000, 6, 1, 48000, 0) },
        { "q 100 is 20", Biquad::cookbook (1, 1000, 6, 100, 48000, 0), Biquad::cookbook (1, 1000, 6, 20, 48000, 0) },
        { "q 0.01 is 0.05", Biquad::cookbook (1, 1000, 6, 0.01, 48000, 0), Biquad::cookbook (1, 1000, 6, 0.05, 48000, 0) },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (same (c.given, c.meant)) << c.what;
    // A repaired design is a proper one, not the untouched input.
    EXPECT_NEAR (db (gainAt (cases[0].given, 1000, 48000)), 6.0, 1e-9);
}

TEST (BiquadRealTime, DesignsNeitherAllocateNorLock)
{
    double sum = 0.0, a1 = 0.0, a2 = 0.0;
    // Created after the locals and right before the loop, so that its counts cover the design
    // calls.
    qmtest::AllocationGuard guard;
    for (int i = 1; i < 200; ++i)
    {
        const double f = 20.0 * i;
        // The peak is designed as a boost and as a cut, and i % 4 cycles through the cookbook
        // kinds 0 to 3, so different design branches run under the guard.
        sum += Biquad::matchedPoles (0.01 * i, 0.7, a1, a2) + Biquad::matchedPeak (f, 48000, 1, 2).b0
               + Biquad::matchedPeak (f, 48000, 1, 0.5).b0 + Biquad::matchedLowpass (f, 48000, 0.7).b0
               + Biquad::matchedHighpass (f, 48000, 0.7).b0 + Biquad::matchedOnePoleLowpass (f, 48000).b0
               + Biquad::matchedGainSection (0.001 * i, 2).b0 + Biquad::cookbook (i % 4, f, 3, 1, 48000, 0.5).b0;
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.frees(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
    // Using the sum keeps the designs' results needed, and a NaN or infinity from a single call
    // would carry through to this check.
    EXPECT_TRUE (std::isfinite (sum));
}
} // namespace
