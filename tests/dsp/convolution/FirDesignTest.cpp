#include "dsp/core/Biquad.h"
#include "dsp/convolution/FirDesign.h"
#include "dsp/convolution/MixedPhase.h"

#include "support/Measure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using dsp::MixedPhase;
using testing::DoubleEq;
using testing::ElementsAre;
using testing::FloatNear;
using testing::Pointwise;

// Magnitudes (bins 0 .. n/2) of a short impulse response, by direct DFT.
std::vector<float> magnitudesOf (const std::vector<double>& ir, int n)
{
    std::vector<float> m ((size_t) n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (size_t i = 0; i < ir.size(); ++i)
            sum += ir[i] * std::polar (1.0, -2.0 * M_PI * (double) k * (double) i / n);
        m[(size_t) k] = (float) std::abs (sum);
    }
    return m;
}

// The time response of the spectrum mixed from a magnitude.
std::vector<float> impulseOf (MixedPhase& mp, const std::vector<float>& magnitude, float mix)
{
    return mp.impulseFromMagnitude (magnitude.data(), mix);
}

TEST (MixedPhase, MinimumPhaseRebuildsAMinimumPhaseResponseFromItsMagnitude)
{
    constexpr int n = 4096;
    MixedPhase mp;
    ASSERT_TRUE (mp.prepare (n));
    // A two-tap response with its zero inside the circle, and its mirror (same magnitude,
    // maximum phase): both come back as the minimum-phase one.
    for (const std::vector<double>& given : { std::vector<double> { 1.0, -0.5 }, std::vector<double> { -0.5, 1.0 } })
    {
        const auto h = impulseOf (mp, magnitudesOf (given, n), 1.0f);
        EXPECT_NEAR (h[0], 1.0f, 1e-4f);
        EXPECT_NEAR (h[1], -0.5f, 1e-4f);
        for (int i = 2; i < n; ++i)
            ASSERT_NEAR (h[(size_t) i], 0.0f, 1e-4f) << i;
    }
    // A double zero near DC: magnitude 1e-4 there, still above the floor of the logarithm.
    {
        const std::vector<double> given { 1.0, -1.98, 0.9801 };
        const auto h = impulseOf (mp, magnitudesOf (given, n), 1.0f);
        for (int i = 0; i < 40; ++i)
            ASSERT_NEAR (h[(size_t) i], i < 3 ? given[(size_t) i] : 0.0, 2e-3) << i;
    }
    // A resonant bell (minimum phase: zeros and poles inside) against its own recursion.
    const auto bell = dsp::Biquad::cookbook (dsp::Biquad::bell, 2000, 9, 2, 48000, 0);
    std::vector<double> reference (600);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        const double y = bell.b0 * x + bell.b1 * x1 + bell.b2 * x2 - bell.a1 * y1 - bell.a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        reference[i] = y;
    }
    const auto h = impulseOf (mp, magnitudesOf (reference, n), 1.0f);
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR (h[i], reference[i], 2e-4) << i;
}

TEST (MixedPhase, MixSetsTheShareOfTheMinimumPhase)
{
    constexpr int n = 1024;
    MixedPhase mp;
    ASSERT_TRUE (mp.prepare (n));
    const auto magnitude = magnitudesOf ({ 1.0, -0.5, 0.2 }, n);
    auto spectrumFor = [&] (float mix) {
        mp.fromMagnitude (magnitude.data(), mix);
        return mp.spectrum();
    };
    const auto zero = spectrumFor (0.0f), half = spectrumFor (0.5f), full = spectrumFor (1.0f);
    // Mix 0: zero phase, so the spectrum is the magnitudes themselves.
    EXPECT_FLOAT_EQ (zero[0], magnitude[0]);
    EXPECT_FLOAT_EQ (zero[1], magnitude[n / 2]);
    for (int k = 1; k < n / 2; ++k)
    {
        ASSERT_NEAR (zero[2 * (size_t) k], magnitude[(size_t) k], 1e-5f) << k;
        ASSERT_NEAR (zero[2 * (size_t) k + 1], 0.0f, 1e-5f) << k;
        // Every mix keeps the magnitude; half the mix is half the minimum phase.
        const std::complex<float> h (half[2 * (size_t) k], half[2 * (size_t) k + 1]), f (full[2 * (size_t) k], full[2 * (size_t) k + 1]);
        ASSERT_NEAR (std::abs (h), magnitude[(size_t) k], 1e-5f) << k;
        ASSERT_NEAR (std::abs (f), magnitude[(size_t) k], 1e-5f) << k;
        ASSERT_NEAR (2.0f * std::arg (h), std::arg (f), 1e-4f) << k;
    }
    // The mix is clamped to 0..1.
    EXPECT_EQ (spectrumFor (1.5f), full);
    EXPECT_EQ (spectrumFor (-0.2f), zero);
}

TEST (MixedPhase, ZeroMagnitudesAndSizes)
{
    MixedPhase mp;
    // Zero and negative magnitudes give a deep notch, not infinities.
    ASSERT_TRUE (mp.prepare (256));
    std::vector<float> magnitude (129, 1.0f);
    for (int k = 40; k < 60; ++k)
        magnitude[(size_t) k] = k % 2 == 0 ? 0.0f : -1.0f;
    const auto h = impulseOf (mp, magnitude, 1.0f);
    for (float v : h)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_EQ (mp.spectrum()[80], 0.0f); // bin 40 keeps its magnitude of 0

    // Two points: just the two real bins.
    ASSERT_TRUE (mp.prepare (2));
    const std::vector<float> two { 2.0f, 0.5f };
    mp.fromMagnitude (two.data(), 1.0f);
    EXPECT_THAT (mp.spectrum(), ElementsAre (2.0f, 0.5f));
    const auto twoPoint = impulseOf (mp, two, 1.0f);

    // Sizes the transform cannot take leave it unprepared, and then it does nothing.
    EXPECT_FALSE (mp.prepare (1000));
    mp.fromMagnitude (magnitude.data(), 1.0f);
    EXPECT_THAT (mp.spectrum(), ElementsAre (2.0f, 0.5f));
    EXPECT_EQ (impulseOf (mp, magnitude, 1.0f), twoPoint);
    EXPECT_FALSE (mp.prepare (1));
    EXPECT_EQ (impulseOf (mp, magnitude, 0.5f), twoPoint);
}

TEST (FirDesign, LogGrid)
{
    EXPECT_THAT (dsp::logGrid (20, 20000, 4), Pointwise (DoubleEq(), std::vector<double> { 20, 200, 2000, 20000 }));
    for (int count : { -3, 0, 1, 2 })
        EXPECT_THAT (dsp::logGrid (50, 5000, count), Pointwise (DoubleEq(), std::vector<double> { 50, 5000 })) << count;
    const auto grid = dsp::logGrid (20, 20000, 121);
    ASSERT_EQ (grid.size(), 121u);
    for (size_t i = 1; i < grid.size(); ++i)
        ASSERT_NEAR (grid[i] / grid[i - 1], std::pow (1000.0, 1.0 / 120), 1e-12) << i;
}

TEST (FirDesign, HoldOutside)
{
    const std::vector<double> grid { 20, 50, 100, 1000, 5000, 20000 }, curve { 1, 2, 3, 4, 5, 6 };
    struct Case
    {
        const char* what;
        std::vector<double> grid;
        double low, high;
        std::vector<double> held;
    };
    const Case cases[] = {
        { "held on both sides", grid, 60, 4000, { 3, 3, 3, 4, 4, 4 } },
        { "edges on grid points", grid, 50, 5000, { 2, 2, 3, 4, 5, 5 } },
        { "band covers the grid", grid, 10, 30000, curve },
        { "band below the grid", grid, 1, 10, curve },
        { "band above the grid", grid, 25000, 30000, curve },
        { "low not below high", grid, 1000, 1000, { 0, 0, 0, 0, 0, 0 } },
        { "upside down", grid, 5000, 100, { 0, 0, 0, 0, 0, 0 } },
        { "no positive band", grid, 0, 0, curve },
        { "high below a zero low", grid, 0, -5, curve },
        { "lengths differ", { 20, 50 }, 60, 4000, curve },
    };
    for (const auto& c : cases)
        EXPECT_EQ (dsp::holdOutside (curve, c.grid, c.low, c.high), c.held) << c.what;
}

TEST (FirDesign, NoFilterWhenNoneIsNeededOrPossible)
{
    struct Case
    {
        const char* what;
        std::vector<double> curve, grid;
        double fs;
        bool taps;
    };
    const Case cases[] = {
        { "flatter than 0.05 dB", { 0, 0.04 }, { 100, 1000 }, 48000, false },
        { "-0.049 dB", { -0.049, 0 }, { 100, 1000 }, 48000, false },
        { "0.05 dB", { 0, 0.05 }, { 100, 1000 }, 48000, true },
        { "one point", { 6 }, { 1000 }, 48000, false },
        { "lengths differ", { 0, 6, 0 }, { 100, 1000 }, 48000, false },
        { "rate 0", { 0, 6 }, { 100, 1000 }, 0, false },
        { "negative rate", { 0, 6 }, { 100, 1000 }, -48000, false },
    };
    for (const auto& c : cases)
    {
        const auto taps = dsp::firFromCurve (c.curve, c.grid, c.fs);
        EXPECT_EQ (taps.size(), c.taps ? 1024u : 0u) << c.what;
    }
}

TEST (FirDesign, TapsFollowTheCurveWithMinimumPhase)
{
    const double fs = 48000;
    // Two points: -6 dB below 1 kHz, +6 dB above 2 kHz, a straight line in log frequency between.
    const auto taps = dsp::firFromCurve ({ -6, 6 }, { 1000, 2000 }, fs);
    ASSERT_EQ (taps.size(), 1024u);
    struct Point
    {
        double hz, db;
    };
    for (const Point p : { Point { 300, -6 }, Point { 700, -6 }, Point { 1189.2, -3 }, Point { 1414.2, 0 },
                           Point { 1681.8, 3 }, Point { 3000, 6 }, Point { 10000, 6 }, Point { 20000, 6 } })
        EXPECT_NEAR (qmtest::magnitudeDbAt (taps, p.hz, fs), p.db, 0.3) << p.hz;
    // Minimum phase: the energy sits at the start, none is left for the faded tail.
    double head = 0, all = 0, tail = 0;
    for (size_t i = 0; i < taps.size(); ++i)
    {
        const double e = (double) taps[i] * taps[i];
        all += e;
        head += i < 64 ? e : 0.0;
        tail += i >= 768 ? e : 0.0;
    }
    EXPECT_GT (head / all, 0.99);
    EXPECT_LT (tail / all, 1e-6);

    // A dense curve: an analog bell on the 121-point master grid, at another rate.
    const auto grid = dsp::logGrid (20, 20000, 121);
    std::vector<double> curve;
    auto bellDb = [] (double f) {
        const std::complex<double> s (0.0, f / 3000.0);
        const double g = std::pow (10.0, 9.0 / 20.0), q = 1.0;
        return 20 * std::log10 (std::abs ((s * s + s * g / q + 1.0) / (s * s + s / q + 1.0)));
    };
    for (double f : grid)
        curve.push_back (bellDb (f));
    const auto bellTaps = dsp::firFromCurve (curve, grid, 44100);
    ASSERT_EQ (bellTaps.size(), 1024u);
    for (double f : { 200.0, 1000.0, 2000.0, 3000.0, 4500.0, 8000.0, 16000.0 })
        EXPECT_NEAR (qmtest::magnitudeDbAt (bellTaps, f, 44100), bellDb (f), 0.1) << f;
}

TEST (FirDesign, LongResponsesAreCutAt1024TapsWithAFade)
{
    // A narrow +20 dB resonance rings past the 1024 taps. Its digital magnitude on a dense
    // grid gives back its own (minimum-phase) impulse response, faded over the last 256 taps.
    const double fs = 48000;
    const auto peak = dsp::Biquad::cookbook (dsp::Biquad::bell, 1000, 20, 30, fs, 0);
    const auto grid = dsp::logGrid (20, 24000, 6000);
    std::vector<double> curve;
    for (double f : grid)
    {
        const std::complex<double> z1 = std::polar (1.0, -2 * M_PI * f / fs);
        curve.push_back (20 * std::log10 (std::abs ((peak.b0 + peak.b1 * z1 + peak.b2 * z1 * z1) / (1.0 + peak.a1 * z1 + peak.a2 * z1 * z1))));
    }
    const auto taps = dsp::firFromCurve (curve, grid, fs);
    ASSERT_EQ (taps.size(), 1024u);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, ringing = 0, worst = 0;
    for (int i = 0; i < 1024; ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        const double y = peak.b0 * x + peak.b1 * x1 + peak.b2 * x2 - peak.a1 * y1 - peak.a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        const double fade = i < 768 ? 1.0 : (1 + std::cos (M_PI * (i - 768) / 256.0)) / 2;
        worst = std::max (worst, std::fabs (taps[(size_t) i] - y * fade));
        if (i >= 768)
            ringing = std::max (ringing, std::fabs (y));
    }
    EXPECT_GT (ringing, 0.003); // the fade has something to work on
    EXPECT_LT (worst, 0.005 * ringing);
}
} // namespace
