// The measurement kit that every DSP test leans on, checked against signals whose answers
// are known in closed form.

#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/Filters.h"

#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
TEST (MeasureKit, LatencyByCrossCorrelation)
{
    std::mt19937 rng (2);
    std::normal_distribution<float> noise;
    std::vector<float> x (4000);
    for (auto& v : x)
        v = noise (rng);
    for (int delay : { 0, 1, 63, 500 })
    {
        std::vector<float> y (x.size() + (size_t) delay, 0.0f);
        // After the negation below, y holds 0.5 of x at the delay and -0.1 of it one sample later,
        // so the best positive match stays at the delay itself.
        for (size_t i = 0; i < x.size(); ++i)
            y[i + (size_t) delay] = -0.5f * x[i] + (i > 0 ? 0.1f * x[i - 1] : 0.0f);
        // A polarity-inverted copy correlates negatively: the kit finds the largest positive match.
        for (auto& v : y)
            v = -v;
        EXPECT_EQ (qmtest::latencyByCrossCorrelation (x, y, 1000), delay);
    }
}

TEST (MeasureKit, Rt60OfExponentialDecay)
{
    const double fs = 48000.0;
    for (double t60 : { 0.3, 1.2, 2.5 })
    {
        std::mt19937 rng (3);
        std::normal_distribution<float> noise;
        // The noise falls by 60 dB over t60, and the extra half carries it on to -90 dB. For 0.3 s
        // that is 14400 samples to -60 dB, in about 21600.
        std::vector<float> ir ((size_t) (fs * t60 * 1.5));
        for (size_t i = 0; i < ir.size(); ++i)
            ir[i] = noise (rng) * (float) std::pow (10.0, -3.0 * (double) i / (fs * t60));
        EXPECT_NEAR (qmtest::rt60 (ir, fs), t60, 0.02 * t60) << t60;
    }
    // Silence has no decay to measure, which the kit reports as a negative time.
    EXPECT_LT (qmtest::rt60 (std::vector<float> (100, 0.0f), fs), 0.0);
}

TEST (MeasureKit, ThdOfKnownHarmonics)
{
    const double fs = 48000.0, f0 = 1000.0;
    // Holds 200 whole periods of 48 samples, so the harmonics complete whole cycles too and do not
    // leak into one another.
    std::vector<float> x (9600);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double w = 2.0 * M_PI * f0 * (double) i / fs;
        x[i] = (float) (0.8 * std::sin (w) + 0.008 * std::sin (2 * w) + 0.006 * std::sin (3 * w + 1.0));
    }
    EXPECT_NEAR (qmtest::thd (x, f0, fs), 0.0125, 1e-4); // sqrt(0.008^2 + 0.006^2) / 0.8
}

TEST (MeasureKit, SweepAgreesWithImpulseResponse)
{
    dsp::Svf s;
    s.prepare (48000, 1);
    s.design (dsp::Svf::Type::Bell, 2000, 2.0, 6.0);
    // Captures the filter by reference, so its states carry over from one measurement to the next.
    // The reset between the two keeps the impulse's ringing out of the sweep.
    auto run = [&] (float* x, int n) {
        for (int i = 0; i < n; ++i)
            x[i] = s.processSample (0, x[i]);
    };
    const auto ir = qmtest::impulseResponse (run, 8192);
    s.reset();
    const auto sweep = qmtest::sweepResponse (run, 48000, 20, 20000, 2.0);
    for (double f : { 100.0, 1000.0, 2000.0, 5000.0, 15000.0 })
    {
        EXPECT_NEAR (sweep.magnitudeDb (f), qmtest::magnitudeDbAt (ir, f, 48000), 0.05) << f;
        // The remainder removes whole turns: phases of 3.13 and -3.14 differ by 6.27 but are only
        // about 0.013 apart.
        EXPECT_NEAR (std::remainder (sweep.phase (f) - std::arg (qmtest::responseAt (ir, f, 48000)), 2 * M_PI), 0.0, 0.02) << f;
    }
    EXPECT_NEAR (sweep.magnitudeDb (2000.0), 6.0, 0.05);
}

// The blocks of this library on the audio thread: no allocation, no lock.
TEST (DspBlocksRealTime, FiltersRampsAndFollowersNeitherAllocateNorLock)
{
    dsp::Svf s;
    s.prepare (48000, 2);
    dsp::LinkwitzRiley4 x;
    for (auto* f : { &x.low1, &x.low2, &x.high1, &x.high2 })
        f->prepare (48000, 2);
    dsp::GainRamp ramp { 0.0f, dsp::GainRamp::stepFor (48000) };
    dsp::EnvelopeFollower follower;
    follower.sampleRate = 48000;
    follower.requestedMode = 1;
    follower.rmsWindowMs = 5;
    std::vector<float> a (256, 0.25f), b (256, 0.5f);
    float* p[] = { a.data(), b.data() };
    const float* d[] = { b.data(), a.data() };

    // Everything that allocates is built above this line, and the counts are read before the
    // vectors are destroyed.
    qmtest::AllocationGuard guard;
    for (int block = 0; block < 20; ++block)
    {
        // Redesigning in each block, from 500 up to 1450 Hz, puts the coefficient updates under
        // the guard as well as the sample processing.
        s.design (dsp::Svf::Type::Bell, 500 + 50 * block, 1.0, 3.0);
        x.setCutoff (800.0f + (float) block);
        follower.applyMode();
        for (int i = 0; i < 256; ++i)
        {
            a[(size_t) i] = s.processSample (0, a[(size_t) i]);
            b[(size_t) i] = x.low2.processSample (1, x.low1.processSample (1, b[(size_t) i]));
            follower.detect (a[(size_t) i]);
        }
        s.flushTiny();
        follower.flush();
        // The target is on for ten blocks and then off, so the ramp runs in both directions.
        const auto span = ramp.setTarget (256, block < 10);
        dsp::GainRamp::apply (p, d, 2, 256, span);
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.frees(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
} // namespace
