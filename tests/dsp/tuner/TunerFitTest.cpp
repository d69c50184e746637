// The poly tuner's model fits: damped sinusoids against analytic signals, their bounds, label
// swaps, singular systems, and the string model fit.

#include "dsp/tuner/TunerEngine.h"

#include "dsp/tuner/AnalysisRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double rate = 2400.0; // the decimated rate at 48 kHz

struct Tone
{
    double hz, amplitude, decayPerSecond, phase;
};

// An engine whose history holds n decimated samples of the given damped tones plus a trace
// of noise, with the segment's spectrum built (its own partial list is then cleared).
TunerEngine& engineWith (TunerEngine& engine, const std::vector<Tone>& tones, int n)
{
    AnalysisRing ring;
    engine.analyse (ring, 48000.0, -60.0);
    std::vector<float> y ((size_t) n);
    unsigned state = 1;
    for (int t = 0; t < n; ++t)
    {
        double v = 0.0;
        for (const auto& tone : tones)
            v += tone.amplitude * std::exp (-tone.decayPerSecond * t / rate) * std::cos (2.0 * pi * tone.hz * t / rate + tone.phase);
        state = state * 1664525u + 1013904223u;
        v += 1e-6 * ((double) (state >> 8) / (1 << 24) - 0.5);
        y[(size_t) t] = (float) v;
    }
    engine.pushDecimatedSamples (y.data(), n);
    EXPECT_TRUE (engine.buildSpectrum (0, n));
    engine.clearPartials();
    return engine;
}

TunerEngine::Partial partialAt (double hz, int string = 0, int harmonic = 1)
{
    TunerEngine::Partial p;
    p.string = string;
    p.harmonic = harmonic;
    p.omega = 2.0 * pi * hz / rate;
    p.decay = 1.0 / (1.5 * rate);
    return p;
}

TEST (TunerFit, ADampedSinusoidIsRecoveredFromItsSpectrum)
{
    // Each case a single partial started a little off; the fit must land on the analytic truth.
    // The 12 Hz case lies below 40 natural bins, where the mirror image at -12 Hz matters.
    struct Case
    {
        Tone tone;
        double startOffsetHz;
    };
    const Case cases[] = {
        { { 110.0, 0.05, 1.0, 0.3 }, 0.2 },
        { { 329.63, 0.02, 3.0, -1.2 }, -0.25 },
        { { 12.0, 0.05, 0.5, 0.9 }, 0.15 },
        { { 700.0, 0.01, 0.2, 2.0 }, 0.1 },
    };
    for (const auto& c : cases)
    {
        TunerEngine engine;
        const int n = 3600;
        engineWith (engine, { c.tone }, n);
        engine.addPartial (partialAt (c.tone.hz + c.startOffsetHz));
        engine.groupBands();
        ASSERT_EQ (engine.bandCount(), 1);
        engine.fitBand (0, 40, false);
        const auto& p = engine.partial (0);
        const double hz = p.omega * rate / (2.0 * pi);
        EXPECT_NEAR (1200.0 * std::log2 (hz / c.tone.hz), 0.0, 0.01) << c.tone.hz;
        EXPECT_NEAR (p.decay * rate, c.tone.decayPerSecond, 0.01) << c.tone.hz;
        // 2|A| cos (omega t + arg A) carries the tone's amplitude and phase.
        EXPECT_NEAR (2.0 * std::abs (p.amplitude), c.tone.amplitude, 1e-4 * c.tone.amplitude + 1e-6) << c.tone.hz;
        EXPECT_NEAR (std::remainder (std::arg (p.amplitude) - c.tone.phase, 2.0 * pi), 0.0, 1e-3) << c.tone.hz;
        EXPECT_TRUE (std::isfinite (p.omegaVariance) && p.omegaVariance > 0.0) << c.tone.hz;
    }
}

TEST (TunerFit, FitsStayInsideTheirBounds)
{
    // A tone that grows (decay -5/n, beyond the -1/n bound) and a partial started at the
    // band's edge: omega and decay end inside their bounds, whatever the data want.
    TunerEngine engine;
    const int n = 2400;
    engineWith (engine, { { 200.0, 0.05, -5.0 * rate / n, 0.0 } }, n);
    engine.addPartial (partialAt (200.6));
    engine.groupBands();
    const auto p0 = engine.partial (0);
    engine.fitBand (0, 40, false);
    const auto& p = engine.partial (0);
    EXPECT_GE (p.omega, p0.omegaLo);
    EXPECT_LE (p.omega, p0.omegaHi);
    EXPECT_GE (p.decay, -1.0 / n - 1e-15);
    EXPECT_LE (p.decay, 40.0 / n + 1e-15);
    EXPECT_NEAR (p.decay, -1.0 / n, 1e-9) << "held at the bound";
}

TEST (TunerFit, LabelsSwapWhenEachSitsWhereTheOtherIsExpected)
{
    // Two strings' partials 0.6 Hz apart in one band, each started at the other's place; their
    // priors (from their strings' models) say which is which.
    TunerEngine engine;
    const int n = 4096;
    engineWith (engine, { { 330.0, 0.03, 0.5, 0.2 }, { 330.6, 0.02, 0.8, 1.4 } }, n);
    auto a = partialAt (330.6, 0, 4), b = partialAt (330.0, 1, 3);
    const double sigma = 2.0 * pi * 0.05 / rate;
    a.omegaPrior = { 2.0 * pi * 330.0 / rate, sigma };
    b.omegaPrior = { 2.0 * pi * 330.6 / rate, sigma };
    engine.addPartial (a);
    engine.addPartial (b);
    engine.groupBands();
    ASSERT_EQ (engine.bandCount(), 1);
    engine.fitBand (0, 40, false);
    for (int i = 0; i < 2; ++i)
    {
        const auto& p = engine.partial (i);
        const double expected = p.string == 0 ? 330.0 : 330.6;
        EXPECT_NEAR (p.omega * rate / (2.0 * pi), expected, 0.01) << "string " << p.string;
    }
}

TEST (TunerFit, ASingularSystemLeavesFiniteParameters)
{
    // Two identical partials: their Jacobian columns coincide. The fit must neither fail nor
    // produce NaN; together they explain the tone.
    TunerEngine engine;
    const int n = 2400;
    engineWith (engine, { { 150.0, 0.05, 1.0, 0.0 } }, n);
    engine.addPartial (partialAt (150.1));
    engine.addPartial (partialAt (150.1, 1));
    engine.groupBands();
    const double cost = engine.fitBand (0, 40, false);
    EXPECT_TRUE (std::isfinite (cost));
    for (int i = 0; i < 2; ++i)
    {
        const auto& p = engine.partial (i);
        EXPECT_TRUE (std::isfinite (p.omega) && std::isfinite (p.decay) && std::isfinite (std::abs (p.amplitude)));
        EXPECT_FALSE (std::isnan (p.omegaVariance));
        EXPECT_TRUE (p.omegaVariance > 0.0);
    }
    EXPECT_LT (engine.band (0).residualCost, 1e-3 * engine.band (0).residualEnergy);

    // A band whose partials are all inactive costs its whole energy.
    engine.partial (0).active = false;
    engine.partial (1).active = false;
    engine.fitBand (0, 40, false);
    EXPECT_EQ (engine.band (0).residualCost, engine.band (0).residualEnergy);
}

TEST (TunerFit, TheStringModelRecoversFundamentalAndInharmonicity)
{
    // Points from f_h = h F0 sqrt (1 + B h^2), F0 = 100 Hz.
    auto pointsFor = [] (double B, double variance, int harmonics) {
        std::vector<TunerEngine::ModelPoint> points;
        for (int h = 1; h <= harmonics; ++h)
            points.push_back ({ (double) h * h, std::log (100.0 * std::sqrt (1.0 + B * h * h)), variance, true, false });
        return points;
    };
    auto points = pointsFor (2.5e-4, 1e-12, 10);
    auto m = TunerEngine::fitStringModel (points.data(), (int) points.size());
    ASSERT_TRUE (m.valid);
    EXPECT_NEAR (std::exp (m.logF0), 100.0, 1e-4);
    EXPECT_NEAR (m.inharmonicity, 2.5e-4, 1e-7);
    EXPECT_GT (m.varLogF0, 0.0);
    EXPECT_GT (m.varInharmonicity, 0.0);

    // Beyond 0.003 B is clamped, and the variance is that of the mean.
    points = pointsFor (0.01, 1e-10, 6);
    m = TunerEngine::fitStringModel (points.data(), (int) points.size());
    ASSERT_TRUE (m.valid);
    EXPECT_DOUBLE_EQ (m.inharmonicity, 0.003);
    EXPECT_NEAR (m.varLogF0, 1e-10 / 6.0, 1e-16);
    EXPECT_EQ (m.covariance, 0.0);

    // One point: the prior on B keeps the system solvable; none: no model.
    points = pointsFor (1e-4, 1e-10, 1);
    EXPECT_TRUE (TunerEngine::fitStringModel (points.data(), 1).valid);
    EXPECT_FALSE (TunerEngine::fitStringModel (points.data(), 0).valid);
    points[0].active = false;
    EXPECT_FALSE (TunerEngine::fitStringModel (points.data(), 1).valid);

    // A string with no fitted partials has no model.
    TunerEngine engine;
    engineWith (engine, { { 110.0, 0.05, 1.0, 0.0 } }, 2400);
    EXPECT_FALSE (engine.stringModel (0, -1).valid);
}

TEST (TunerFit, AStrumsPartialsEndInsideTheirBands)
{
    // The whole engine on a strum: after the last analysis every partial lies within its
    // band and its decay within [-1/n, 40/n].
    AnalysisRing ring;
    TunerEngine engine;
    engine.analyse (ring, 48000.0, -60.0);
    std::vector<float> y (4096);
    // No fundamental within 2 Hz of another string's harmonic.
    const double hz[6] = { 82.0, 110.5, 146.0, 197.0, 249.0, 326.5 };
    for (size_t t = 0; t < y.size(); ++t)
    {
        double v = 0.0;
        for (int s = 0; s < 6; ++s)
            for (int h = 1; h <= 6; ++h)
                v += 0.02 / h * std::exp (-(0.5 + 0.2 * h) * t / rate)
                     * std::sin (2.0 * pi * h * hz[s] * std::sqrt (1.0 + 1e-4 * h * h) * t / rate + s + h);
        y[t] = (float) v;
    }
    engine.pushDecimatedSamples (y.data(), (int) y.size());
    ASSERT_TRUE (engine.buildSpectrum (0, 4096));
    for (int sweep = 0; sweep < 3; ++sweep)
    {
        engine.groupBands();
        for (int b = 0; b < engine.bandCount(); ++b)
            engine.refitBand (b, sweep);
    }
    ASSERT_GT (engine.partialCount(), 20);
    for (int i = 0; i < engine.partialCount(); ++i)
    {
        const auto& p = engine.partial (i);
        EXPECT_GE (p.omega, p.omegaLo) << i;
        EXPECT_LE (p.omega, p.omegaHi) << i;
        EXPECT_GE (p.decay, -1.0 / 4096 - 1e-15) << i;
        EXPECT_LE (p.decay, 40.0 / 4096 + 1e-15) << i;
    }
    // Each fundamental is found to a hundredth of a cent.
    for (int s = 0; s < 6; ++s)
        for (int i = 0; i < engine.partialCount(); ++i)
        {
            if (engine.partial (i).string != s || engine.partial (i).harmonic != 1)
                continue;
            const double fitted = engine.partial (i).omega * rate / (2.0 * pi);
            EXPECT_NEAR (1200.0 * std::log2 (fitted / (hz[s] * std::sqrt (1.0001))), 0.0, 0.01) << s;
        }
}
} // namespace
