// The look-ahead output limiter and the delay that matches it when it is off.

#include "dsp/effects/Dynamics.h"
#include "support/AllocationGuard.h"
#include "support/Chunks.h"
#include "dsp/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

using qmtest::sine;

// Largest magnitude of the signal reconstructed at four times its rate: an ideal
// band-limited interpolation (Blackman-windowed sinc, 64 taps per side) in double.
double truePeak4x (const std::vector<float>& x)
{
    const int half = 64;
    std::vector<double> kernel (4 * 2 * half);
    for (int phase = 0; phase < 4; ++phase)
        for (int k = -half + 1; k <= half; ++k)
        {
            const double u = phase / 4.0 - k;
            const double sinc = std::abs (u) < 1e-12 ? 1.0 : std::sin (pi * u) / (pi * u);
            const double w = 0.42 + 0.5 * std::cos (pi * u / half) + 0.08 * std::cos (2.0 * pi * u / half);
            kernel[(size_t) (phase * 2 * half + k + half - 1)] = sinc * w;
        }

    double peak = 0.0;
    for (size_t i = 0; i + half < x.size(); ++i)
        for (int phase = 0; phase < 4; ++phase)
        {
            double sum = 0.0;
            for (int k = -half + 1; k <= half; ++k)
                if ((long) i + k >= 0)
                    sum += x[(size_t) ((long) i + k)] * kernel[(size_t) (phase * 2 * half + k + half - 1)];
            peak = std::max (peak, std::abs (sum));
        }
    return peak;
}

dsp::Dynamics::Settings ceiling (double ceilingDb)
{
    dsp::Dynamics::Settings s;
    s.thresholdDb = ceilingDb - 1.0;
    s.releaseMs = 60.0;
    return s;
}

void runStereo (dsp::Dynamics& lim, std::vector<float>& l, std::vector<float>& r, int block)
{
    for (int k = 0; k < (int) l.size(); k += block)
    {
        const int n = std::min (block, (int) l.size() - k);
        float* io[] = { l.data() + k, r.data() + k };
        ASSERT_TRUE (lim.process ({ io, 2, n }));
    }
}

TEST (Limiter, LatencyIsFifteenPlusOneMillisecond)
{
    struct Case
    {
        double rate;
        int channels;
        int latency;
    };
    const Case cases[] = { { 48000.0, 2, 63 }, { 96000.0, 2, 111 }, { 44100.0, 2, 59 }, { 192000.0, 8, 207 }, { 100.0, 1, 16 }, // too slow for a 1 ms look-ahead: one sample
                           { 0.0, 2, 0 },
                           { -48000.0, 2, 0 },
                           { std::numeric_limits<double>::quiet_NaN(), 2, 0 },
                           { 3000001.0, 2, 0 },
                           { 48000.0, 17, 0 },
                           { 48000.0, 0, 0 },
                           { 50.0, 2, 0 } };
    for (const auto& c : cases)
    {
        dsp::Dynamics lim;
        const bool ok = lim.prepare ({ c.rate, 512, c.channels });
        EXPECT_EQ (ok, c.latency > 0) << c.rate << " Hz, " << c.channels << " channels";
        EXPECT_EQ (lim.latencySamples(), c.latency) << c.rate << " Hz";
        std::vector<float> x (16, 0.5f);
        float* io[] = { x.data() };
        EXPECT_EQ (lim.process ({ io, 1, 16 }), ok);
    }
}

TEST (Limiter, OutputNeverExceedsTheCeilingEvenBetweenSamples)
{
    const double fs = 48000.0;
    const int n = 6000;
    std::mt19937 rng (9);
    std::normal_distribution<float> noise (0.0f, 1.0f);

    struct Signal
    {
        const char* what;
        std::vector<float> l, r;
    };
    std::vector<Signal> signals;
    signals.push_back ({ "full-scale sine", sine (n, 997.0, fs, 1.0), sine (n, 997.0, fs, 1.0) });
    signals.push_back ({ "sine 12 dB over", sine (n, 220.0, fs, 4.0), sine (n, 330.0, fs, 2.0) });
    // A quarter of the rate, sampled at 45 degrees: every sample is 3 dB below the true peak.
    signals.push_back ({ "inter-sample peaks", sine (n, fs / 4.0, fs, 1.0, pi / 4.0), sine (n, 11000.0, fs, 1.4, 0.3) });
    {
        Signal s { "loud noise", std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        for (int i = 0; i < n; ++i)
        {
            s.l[(size_t) i] = 3.0f * noise (rng);
            s.r[(size_t) i] = (i % 1500 < 5) ? 8.0f : 0.2f * noise (rng); // clicks
        }
        signals.push_back (std::move (s));
    }

    for (double ceilingDb : { -0.3, -6.0 })
        for (auto s : signals)
        {
            dsp::Dynamics lim;
            ASSERT_TRUE (lim.prepare ({ fs, 256, 2 }));
            lim.setSettings (ceiling (ceilingDb));
            runStereo (lim, s.l, s.r, 256);
            const double limit = std::pow (10.0, ceilingDb / 20.0);
            double loudest = 0.0;
            for (auto* y : { &s.l, &s.r })
            {
                const double samplePeak = std::abs (*std::max_element (y->begin(), y->end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
                const double truePeak = truePeak4x (*y);
                EXPECT_LE (samplePeak, limit) << s.what << " at " << ceilingDb << " dB";
                EXPECT_LE (truePeak, limit) << s.what << " at " << ceilingDb << " dB";
                loudest = std::max (loudest, truePeak);
            }
            // Both channels share one gain: the louder one is held just under the ceiling.
            EXPECT_GT (loudest, limit * std::pow (10.0, -1.5 / 20.0)) << s.what << " at " << ceilingDb << " dB";
        }
}

TEST (Limiter, QuietSignalsPassUnchangedButLate)
{
    // Below the threshold the limiter is its oversampler's round trip (15 samples) plus the
    // look-ahead (48 at 48 kHz): exactly the latency it reports, at gain 1.
    const double fs = 48000.0, f = 1000.0;
    dsp::Dynamics lim;
    ASSERT_TRUE (lim.prepare ({ fs, 512, 2 }));
    lim.setSettings (ceiling (0.0));
    auto l = sine (9600, f, fs, 0.5), r = l;
    const auto x = l;
    runStereo (lim, l, r, 512);
    EXPECT_EQ (lim.gainReductionDb(), 0.0f);

    const double delay = lim.latencySamples();
    double worst = 0.0;
    for (int i = 2000; i < 9600; ++i)
        worst = std::max (worst, std::abs (l[(size_t) i] - 0.5 * std::sin (2.0 * pi * f * (i - delay) / fs)));
    EXPECT_LT (worst, 1e-4);
    EXPECT_EQ (l, r);
}

TEST (Limiter, ThresholdFallsWithA2msGlideAndRisesAtOnce)
{
    const double fs = 48000.0;
    dsp::Dynamics lim;
    ASSERT_TRUE (lim.prepare ({ fs, 512, 1 }));
    lim.setSettings (ceiling (0.0));
    EXPECT_DOUBLE_EQ (lim.thresholdInUseDb(), -1.0);

    // Lowering by 12 dB glides with a 2 ms time constant, also while no channel is processed.
    lim.setSettings (ceiling (-12.0));
    EXPECT_TRUE (lim.process ({ nullptr, 0, 96 }));
    EXPECT_NEAR (lim.thresholdInUseDb() - -13.0, 12.0 * std::exp (-1.0), 0.01);
    std::vector<float> x (96, 0.0f); // 2 ms
    float* io[] = { x.data() };
    lim.process ({ io, 1, 96 });
    EXPECT_NEAR (lim.thresholdInUseDb() - -13.0, 12.0 * std::exp (-2.0), 0.01);
    for (int i = 0; i < 40; ++i)
        lim.process ({ io, 1, 96 });
    EXPECT_DOUBLE_EQ (lim.thresholdInUseDb(), -13.0) << "the glide lands on the target";

    lim.setSettings (ceiling (-3.0));
    EXPECT_DOUBLE_EQ (lim.thresholdInUseDb(), -4.0) << "raising is immediate";
}

TEST (Limiter, ReductionReleasesWithTheAskedTimeConstant)
{
    struct Case
    {
        double rate, releaseMs, expectedMs;
    };
    // At least 8 base samples of release.
    const Case cases[] = { { 48000.0, 60.0, 60.0 }, { 96000.0, 60.0, 60.0 }, { 48000.0, 0.01, 8.0 / 48.0 }, { 48000.0, std::numeric_limits<double>::quiet_NaN(), 100.0 } };
    for (const auto& c : cases)
    {
        dsp::Dynamics lim;
        ASSERT_TRUE (lim.prepare ({ c.rate, 4096, 1 }));
        auto s = ceiling (0.0);
        s.releaseMs = c.releaseMs;
        lim.setSettings (s);
        // The float coefficient gives the asked time within a small rounding.
        EXPECT_NEAR (lim.releaseInUseMs(), c.expectedMs, c.expectedMs * 1e-3) << c.releaseMs;

        // A loud burst, then silence one sample at a time: once the look-ahead window has
        // emptied the reduction in dB decays as exp(-t / release).
        auto x = sine ((int) (0.05 * c.rate), 500.0, c.rate, 4.0);
        float* io[] = { x.data() };
        lim.process ({ io, 1, (int) x.size() });
        std::vector<double> reduction;
        for (int i = 0; i < (int) (0.5 * c.rate); ++i)
        {
            float silence = 0.0f;
            float* q[] = { &silence };
            lim.process ({ q, 1, 1 });
            reduction.push_back (lim.gainReductionDb());
        }
        // By then the look-ahead window holds only the silence.
        const size_t t0 = (size_t) lim.latencySamples() + 50;
        const size_t oneTau = (size_t) std::lround (c.expectedMs * 0.001 * c.rate);
        ASSERT_LT (reduction[t0], 0.0) << c.releaseMs;
        EXPECT_NEAR (reduction[t0 + oneTau] / reduction[t0], std::exp (-1.0), 0.01) << c.releaseMs;
    }
}

TEST (Limiter, NaNInOneChannelIsSilenceAndLeavesTheOtherAlone)
{
    const double fs = 48000.0;
    auto run = [&] (float bad) {
        dsp::Dynamics lim;
        lim.prepare ({ fs, 256, 2 });
        lim.setSettings (ceiling (-0.3));
        auto l = sine (4800, 440.0, fs, 0.6), r = std::vector<float> (4800, 0.0f);
        r[1000] = bad;
        runStereo (lim, l, r, 256);
        return std::make_pair (l, r);
    };
    const auto clean = run (0.0f);
    const auto nan = run (std::numeric_limits<float>::quiet_NaN());
    const auto inf = run (-std::numeric_limits<float>::infinity());
    EXPECT_EQ (nan.first, clean.first);
    EXPECT_EQ (nan.second, clean.second);
    EXPECT_EQ (inf.first, clean.first);
}

TEST (Limiter, UnevenBlocksMatchAndAChannelChangeResets)
{
    const double fs = 48000.0;
    auto l = sine (12000, 150.0, fs, 3.0), r = sine (12000, 1300.0, fs, 0.8);

    dsp::Dynamics a;
    a.prepare ({ fs, 100, 2 }); // pieces of at most 100 inside one call
    a.setSettings (ceiling (-1.0));
    auto al = l, ar = r;
    float* io[] = { al.data(), ar.data() };
    a.process ({ io, 2, 12000 });

    dsp::Dynamics b;
    b.prepare ({ fs, 100, 2 });
    b.setSettings (ceiling (-1.0));
    std::vector<float> mono (500, 0.9f);
    float* m[] = { mono.data() };
    b.process ({ m, 1, 500 }); // one channel first: the change to two starts afresh
    auto bl = l, br = r;
    for (int k = 0, step = 1; k < 12000; k += step, step = step % 97 + 3)
    {
        const int n = std::min (step, 12000 - k);
        float* p[] = { bl.data() + k, br.data() + k };
        ASSERT_TRUE (b.process ({ p, 2, n }));
    }
    EXPECT_EQ (al, bl);
    EXPECT_EQ (ar, br);
}

TEST (Limiter, LookaheadDelayCopiesBitsExactly)
{
    dsp::LookaheadDelay delay;
    delay.prepare (2, 63);
    std::mt19937 rng (2);
    std::vector<std::uint32_t> bits (5000);
    for (auto& b : bits)
        b = rng();
    bits[10] = std::bit_cast<std::uint32_t> (std::numeric_limits<float>::quiet_NaN()) | 0x1234u;
    bits[11] = 0x80000000u; // -0
    bits[12] = 1u;          // the smallest denormal

    std::vector<float> x (bits.size()), other (bits.size(), 0.5f), extra (bits.size(), 0.25f);
    for (size_t i = 0; i < bits.size(); ++i)
        x[i] = std::bit_cast<float> (bits[i]);
    auto y = x;
    auto third = extra;
    for (int k = 0, step = 1; k < (int) y.size(); k += step, step = step % 70 + 1)
    {
        const int n = std::min (step, (int) y.size() - k);
        float* io[] = { y.data() + k, other.data() + k, third.data() + k };
        delay.process (io, io, 3, n);
    }
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_EQ (std::bit_cast<std::uint32_t> (y[i]), i >= 63 ? bits[i - 63] : 0u) << "sample " << i;
    EXPECT_EQ (other[62], 0.0f);
    EXPECT_EQ (other[63], 0.5f);
    EXPECT_EQ (third, extra) << "a channel without a ring passes through";

    // Feeding only: the next read shows what was fed.
    dsp::LookaheadDelay feedOnly;
    feedOnly.prepare (1, 3);
    std::vector<float> in { 1, 2, 3 }, out (3, 0.0f);
    const float* i1[] = { in.data() };
    feedOnly.process (i1, nullptr, 1, 3);
    float* o1[] = { out.data() };
    feedOnly.process (i1, o1, 1, 3);
    EXPECT_EQ (out, in);
}

TEST (LimiterRealTime, ProcessNeitherAllocatesNorLocks)
{
    dsp::Dynamics lim;
    ASSERT_TRUE (lim.prepare ({ 48000.0, 512, 2 }));
    dsp::LookaheadDelay delay;
    delay.prepare (2, lim.latencySamples());
    auto l = sine (512, 440.0, 48000.0, 2.0), r = l;
    float* io[] = { l.data(), r.data() };

    qmtest::AllocationGuard guard;
    for (int i = 0; i < 50; ++i)
    {
        lim.setSettings (ceiling (i % 2 ? -0.3 : -6.0));
        lim.process ({ io, 2, 512 });
        lim.process ({ io, 1, 256 }); // a channel change resets without allocating
        delay.process (io, io, 2, 512);
    }
    lim.reset();
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.frees(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
} // namespace

// The sliding maximum against the plain maximum of the newest window + 1 values, from empty,
// for windows of one value, a few and the limiter's own at 48 kHz, on noise with runs of
// equal values and after a clear part-way through.
TEST (LimiterRing, TheSlidingMaximumIsThePlainMaximumOfItsWindow)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> x (3000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = i % 97 < 20 ? 0.25f : d (rng);
    // One value at a time, and in runs of uneven lengths (pushAll).
    for (bool inRuns : { false, true })
        for (int window : { 1, 2, 7, 192 })
        {
            dsp::Ring ring;
            ring.resize (200);
            ring.setWindow (window);
            size_t from = 0;
            std::vector<float> got = x;
            for (size_t i = 0, k = 0; i < x.size();)
            {
                if (i == 1234)
                {
                    ring.clear();
                    from = i;
                }
                // Runs end at the clear, so it falls between two of them.
                const size_t run = inRuns ? std::min ({ (size_t) qmtest::chunkPattern[k++ % 7], x.size() - i, i < 1234 ? 1234 - i : x.size() }) : 1;
                if (inRuns)
                    ring.pushAll (got.data() + i, (int) run);
                else
                    got[i] = ring.push (x[i]);
                for (size_t j = i; j < i + run; ++j)
                {
                    const size_t first = j - std::min (j - from, (size_t) window);
                    const float want = *std::max_element (x.begin() + (long) first, x.begin() + (long) j + 1);
                    ASSERT_EQ (got[j], want) << "window " << window << " at " << j << (inRuns ? " in runs" : "");
                }
                i += run;
            }
        }
}
