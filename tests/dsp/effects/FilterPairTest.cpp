// The filter pair: its Butterworth corners against the bilinear-transformed analog
// prototype, its clamps, its glide and fade timing, and its block independence.

#include "dsp/effects/FilterPair.h"

#include "dsp/Signals.h"
#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{
using Settings = dsp::FilterPair::Settings;

// |H| of the second-order Butterworth high-pass or low-pass at corner fc after the bilinear
// transform warped at fc: the analog 1 / sqrt(1 + W^-4) or 1 / sqrt(1 + W^4) at W = tan(pi f / fs) / tan(pi fc / fs).
double butterworthDb (bool highPass, double f, double fc, double fs)
{
    const double w = std::tan (std::numbers::pi * f / fs) / std::tan (std::numbers::pi * fc / fs);
    const double w4 = highPass ? 1.0 / std::pow (w, 4.0) : std::pow (w, 4.0);
    return -10.0 * std::log10 (1.0 + w4);
}

void run (dsp::FilterPair& pair, std::vector<float>& x, const Settings& s, int chunk)
{
    for (size_t i = 0; i < x.size(); i += (size_t) chunk)
    {
        float* p = x.data() + i;
        pair.setSettings (s);
        pair.process ({ &p, 1, (int) std::min<size_t> ((size_t) chunk, x.size() - i) });
    }
}

TEST (FilterPair, CornersMatchTheButterworthPrototype)
{
    struct Case
    {
        double fs;
        Settings s;
    };
    const Case cases[] = {
        { 48000.0, { true, 50.0, false, 4500.0 } }, // the guitar input filter
        { 48000.0, { false, 22.0, true, 4500.0 } },
        { 44100.0, { true, 120.0, true, 2000.0 } },
        { 96000.0, { true, 35.0, true, 9000.0 } },
    };
    for (const auto& c : cases)
    {
        dsp::FilterPair pair;
        pair.prepare ({ c.fs, 512, 2 });
        const auto m = qmtest::sweepResponse ([&] (float* x, int n) { pair.setSettings (c.s); pair.process ({ &x, 1, n }); }, c.fs, 10.0,
                                              0.45 * c.fs, 4.0, 16384);
        for (double f : { 20.0, 40.0, 50.0, 100.0, 300.0, 1000.0, 2000.0, 4500.0, 9000.0, 15000.0 })
        {
            if (f > 0.4 * c.fs)
                continue;
            double expected = 0.0;
            if (c.s.highPassOn)
                expected += butterworthDb (true, f, c.s.highPassHz, c.fs);
            if (c.s.lowPassOn)
                expected += butterworthDb (false, f, c.s.lowPassHz, c.fs);
            if (expected < -40.0)
                continue;
            EXPECT_NEAR (m.magnitudeDb (f), expected, 0.05) << c.fs << " Hz rate, at " << f;
        }
    }
}

TEST (FilterPair, CornersAreClampedToOneHertzAndFortyFivePercentOfTheRate)
{
    struct Case
    {
        double askedHz, designedHz;
        bool highPass;
    };
    const Case cases[] = {
        { 30000.0, 21600.0, false },
        { 30000.0, 21600.0, true },
        { 0.0, 1.0, true },
        { -50.0, 1.0, false },
    };
    const auto input = qmtest::noise (2048, 5);
    for (const auto& c : cases)
    {
        const auto settings = [&] (double hz) {
            return c.highPass ? Settings { true, hz, false, 4500.0 } : Settings { false, 22.0, true, hz };
        };
        dsp::FilterPair asked, reference;
        asked.prepare ({ 48000.0, 512, 2 });
        reference.prepare ({ 48000.0, 512, 2 });
        auto a = input, r = input;
        run (asked, a, settings (c.askedHz), 64);
        run (reference, r, settings (c.designedHz), 64);
        EXPECT_EQ (a, r) << c.askedHz;
        EXPECT_EQ (c.highPass ? asked.highPassHz() : asked.lowPassHz(), c.designedHz) << c.askedHz;
    }
}

TEST (FilterPair, RetuningGlidesOverThirtyMillisecondsAndLandsExactly)
{
    dsp::FilterPair pair;
    pair.prepare ({ 48000.0, 512, 2 });
    std::vector<float> x (32, 0.0f);
    run (pair, x, { true, 80.0, false, 4500.0 }, 32);

    // 30 ms is 45 updates of 32 samples: 1 % of the log distance is left.
    for (int i = 0; i < 45; ++i)
        run (pair, x, { true, 160.0, false, 4500.0 }, 32);
    EXPECT_NEAR (pair.highPassHz(), 160.0 * std::exp (-0.01 * std::log (2.0)), 0.01);
    EXPECT_NEAR (pair.highPassHz(), 159.0, 0.2);

    for (int i = 0; i < 200 && pair.highPassHz() != 160.0; ++i)
        run (pair, x, { true, 160.0, false, 4500.0 }, 32);
    EXPECT_EQ (pair.highPassHz(), 160.0);
}

TEST (FilterPair, SwitchingOffFadesOutInFifteenMillisecondsThenPassesTheSignal)
{
    const double fs = 48000.0;
    dsp::FilterPair pair;
    pair.prepare ({ fs, 512, 2 });
    auto warm = qmtest::noise (4800, 1);
    run (pair, warm, { true, 200.0, false, 4500.0 }, 64);

    auto x = qmtest::noise (4800, 2);
    auto y = x;
    run (pair, y, { false, 200.0, false, 4500.0 }, 64);
    const int fade = (int) std::ceil (0.015 * fs); // 720 samples
    EXPECT_NE (y[(size_t) fade - 10], x[(size_t) fade - 10]);
    for (size_t i = (size_t) fade + 1; i < x.size(); ++i)
        ASSERT_EQ (y[i], x[i]) << i;

    // On again it starts from cleared states and fades in: the first sample is
    // x + (b0 x - x) / 720, with b0 = 1 / (1 + sqrt 2 K + K^2), K = tan (pi fc / fs), the
    // bilinear-transformed prototype's first tap, and 1 / 720 one sample of the 15 ms fade.
    std::vector<float> one { 0.5f };
    float* p = one.data();
    pair.setSettings ({ true, 200.0, false, 4500.0 });
    pair.process ({ &p, 1, 1 });
    const double k = std::tan (std::numbers::pi * 200.0 / fs);
    const double b0 = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
    EXPECT_FLOAT_EQ (one[0], (float) (0.5 + (b0 * 0.5 - 0.5) / 720.0));
}

TEST (FilterPair, OnlyTheFirstTwoChannelsAreFiltered)
{
    dsp::FilterPair pair;
    pair.prepare ({ 48000.0, 512, 2 });
    std::vector<std::vector<float>> ch { qmtest::noise (512, 1), qmtest::noise (512, 1), qmtest::noise (512, 3) };
    const auto third = ch[2];
    float* p[] = { ch[0].data(), ch[1].data(), ch[2].data() };
    pair.setSettings ({ true, 300.0, true, 3000.0 });
    pair.process ({ p, 3, 512 });
    EXPECT_EQ (ch[0], ch[1]);
    EXPECT_NE (ch[0], qmtest::noise (512, 1));
    EXPECT_EQ (ch[2], third);
}

TEST (FilterPair, WholeBlocksSingleSamplesAndUnevenChunksAgree)
{
    const auto input = qmtest::noise (9000, 4);
    // Settings that change mid-way so glides and fades cross chunk edges.
    const auto settingsAt = [] (size_t i) {
        return i < 3000 ? Settings { true, 60.0, true, 8000.0 } : i < 6000 ? Settings { false, 400.0, true, 1200.0 }
                                                                           : Settings { true, 30.0, false, 500.0 };
    };
    const auto render = [&] (auto nextChunk) {
        dsp::FilterPair pair;
        pair.prepare ({ 48000.0, 512, 2 });
        auto x = input;
        // Settings are handed over per chunk: split chunks at the change points.
        qmtest::inChunks (
            x.size(), nextChunk,
            [&] (size_t i, size_t n) {
                float* p = x.data() + i;
                pair.setSettings (settingsAt (i));
                pair.process ({ &p, 1, (int) n });
            },
            { 3000, 6000 });
        return x;
    };
    const auto cuts = qmtest::renderThreeWays (render, 3000);
    EXPECT_EQ (cuts.whole, cuts.single);
    EXPECT_EQ (cuts.whole, cuts.uneven);
}

TEST (FilterPair, NonFiniteInputPassesAndLeavesTheFiltersClean)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    // One section hears silence in place of the sample: the same as a 0 there.
    const Settings one[] = { { true, 80.0, false, 5000.0 }, { false, 80.0, true, 5000.0 } };
    for (float b : bad)
        for (const auto& s : one)
        {
            dsp::FilterPair pair, reference;
            pair.prepare ({ 48000.0, 512, 2 });
            reference.prepare ({ 48000.0, 512, 2 });
            auto x = qmtest::noise (1024, 6);
            auto r = x;
            x[100] = b;
            r[100] = 0.0f;
            run (pair, x, s, 64);
            run (reference, r, s, 64);
            EXPECT_FALSE (std::isfinite (x[100]));
            x[100] = r[100];
            EXPECT_EQ (x, r);
        }

    // Both sections: only the bad sample itself is not finite.
    dsp::FilterPair pair;
    pair.prepare ({ 48000.0, 512, 2 });
    auto x = qmtest::noise (1024, 7);
    x[100] = bad[0];
    x[101] = bad[1];
    run (pair, x, { true, 80.0, true, 5000.0 }, 64);
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ ((bool) std::isfinite (x[i]), i != 100 && i != 101) << i;
}

// A reset pair starts as a prepared one: the sections set up at the settings in force with
// no fade or glide, their states clear; a pair that played other settings, mid-glide and
// mid-fade, then renders what a fresh pair renders.
TEST (FilterPair, ResetStartsLikeAFreshPair)
{
    dsp::FilterPair used, fresh;
    used.prepare ({ 48000.0, 512, 2 });
    fresh.prepare ({ 48000.0, 512, 2 });
    auto before = qmtest::noise (3000, 4);
    run (used, before, { true, 40.0, false, 4500.0 }, 64);
    auto moving = qmtest::noise (700, 5);
    run (used, moving, { false, 300.0, true, 1200.0 }, 64); // fading and gliding when reset
    used.reset();
    const Settings now { true, 90.0, true, 6000.0 };
    auto x = qmtest::noise (4000, 6), y = x;
    run (used, x, now, 64);
    run (fresh, y, now, 64);
    EXPECT_EQ (x, y);
    EXPECT_EQ (used.highPassHz(), 90.0);
    EXPECT_EQ (used.lowPassHz(), 6000.0);
}

TEST (FilterPair, UnusableRatesBecomeFortyEightKilohertz)
{
    // The same corners, glide and fade as a pair prepared at 48 kHz: the settings switch a
    // section off and retune the other mid-way.
    const auto render = [] (double rate) {
        dsp::FilterPair pair;
        pair.prepare ({ rate, 512, 2 });
        auto x = qmtest::noise (4800, 8);
        std::vector<float> head (x.begin(), x.begin() + 2400), tail (x.begin() + 2400, x.end());
        run (pair, head, { true, 120.0, true, 3000.0 }, 64);
        run (pair, tail, { false, 120.0, true, 1500.0 }, 64);
        head.insert (head.end(), tail.begin(), tail.end());
        return head;
    };
    const auto reference = render (48000.0);
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (render (rate), reference) << rate;
    EXPECT_NE (render (44100.0), reference);
}

TEST (FilterPairRealTime, ProcessNeitherAllocatesNorLocks)
{
    dsp::FilterPair pair;
    pair.prepare ({ 48000.0, 512, 2 });
    std::vector<float> l (256), r (256);
    float* p[] = { l.data(), r.data() };
    qmtest::AllocationGuard guard;
    for (int k = 0; k < 40; ++k)
    {
        pair.setSettings ({ k % 2 == 0, 40.0 + k * 10.0, k % 3 == 0, 3000.0 - k * 20.0 });
        pair.process ({ p, 2, 256 });
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
} // namespace
