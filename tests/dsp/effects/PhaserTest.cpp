// The phaser against the analytic response of its all-pass ladder: notch places, the LFO's
// sweep and rate, the feedback limit, the channel quadrature and its edge handling.

#include "dsp/effects/Phaser.h"

#include "dsp/Signals.h"
#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <complex>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{
using Settings = dsp::Phaser::Settings;
constexpr double pi = std::numbers::pi;

// One stage X u + Y s with s' = s + 2 V (u - s) is the first-order all-pass (X + z^-1) / (1 + X z^-1).
std::complex<double> stageAt (double cornerHz, double f, double fs)
{
    const double T = std::tan (pi * std::min (cornerHz, 0.45 * fs) / fs);
    const double X = 2.0 * T / (1.0 + T) - 1.0;
    const auto z1 = std::polar (1.0, -2.0 * pi * f / fs);
    return (X + z1) / (1.0 + X * z1);
}

// The whole block at a fixed corner: out = x + ((1 + g) A / (1 - g A) - 1) mix.
std::complex<double> phaserAt (double cornerHz, int stages, double g, double mix, double f, double fs)
{
    const auto a = std::pow (stageAt (cornerHz, f, fs), stages);
    return 1.0 + ((1.0 + g) * a / (1.0 - g * a) - 1.0) * mix;
}

dsp::Phaser make (const Settings& s, double fs = 48000.0)
{
    dsp::Phaser p;
    p.prepare ({ fs, 512, 2 });
    p.setSettings (s);
    p.reset();
    return p;
}

void runStereo (dsp::Phaser& p, std::vector<float>& l, std::vector<float>& r, const Settings& s, int chunk = 64)
{
    for (size_t i = 0; i < l.size(); i += (size_t) chunk)
    {
        float* ch[] = { l.data() + i, r.data() + i };
        p.setSettings (s);
        p.process ({ ch, 2, (int) std::min<size_t> ((size_t) chunk, l.size() - i) });
    }
}

TEST (Phaser, AtDepthZeroTheNotchesSitWhereTheLadderPutsThem)
{
    const double fs = 48000.0;
    struct Case
    {
        int stages;
        std::vector<double> notchesHz;
    };
    const Case cases[] = {
        { 4, { 293.1, 1701.3 } },
        { 6, { 189.6, 707.1, 2615.0 } },
    };
    for (const auto& c : cases)
    {
        const Settings s { 0.5f, 0.5f, 0.0f, 0.0f, c.stages };
        auto p = make (s, fs);
        // Noise played twice: the second pass is the steady response to a periodic input,
        // so output over input per bin is the transfer function without leakage.
        const auto x = qmtest::noise (1 << 18, 11);
        auto y = x;
        y.insert (y.end(), x.begin(), x.end());
        std::vector<float> right (y.size());
        runStereo (p, y, right, s);
        y.erase (y.begin(), y.begin() + (long) x.size());
        const auto X = qmtest::spectrum (x), Y = qmtest::spectrum (y);
        const double binHz = fs / (double) ((X.size() - 1) * 2);
        for (double notch : c.notchesHz)
        {
            // The deepest bin within 10 % of the expected place.
            size_t best = 0;
            double deepest = 1e9;
            for (size_t k = (size_t) (0.9 * notch / binHz); k <= (size_t) (1.1 * notch / binHz); ++k)
            {
                const double m = std::abs (Y[k] / X[k]);
                if (m < deepest)
                    deepest = m, best = k;
            }
            EXPECT_NEAR ((double) best * binHz, notch, 1.0) << c.stages << " stages";
            EXPECT_LT (20.0 * std::log10 (deepest), -40.0) << c.stages << " stages at " << notch;
        }
        // Everywhere the measured response is the analytic one of the ladder at 707.1 Hz.
        for (double f : { 100.0, 500.0, 1000.0, 4000.0, 12000.0 })
        {
            const size_t k = (size_t) std::lround (f / binHz);
            EXPECT_NEAR (std::abs (Y[k] / X[k]), std::abs (phaserAt (dsp::Phaser::centreHz, c.stages, 0.0, 0.5, k * binHz, fs)),
                         2e-3)
                << c.stages << " stages at " << f;
        }
    }
}

TEST (Phaser, FeedbackInUseAndTheWetGainFollowTheLadderSolution)
{
    const double fs = 48000.0;
    struct Case
    {
        float mix, feedback;
        int stages;
        double used;
    };
    const Case cases[] = {
        { 1.0f, 0.5f, 4, 1.0 / 3.0 }, // limited by 1 / (2 mix + 1)
        { 0.75f, 0.5f, 6, 0.4 },
        { 0.75f, 0.3f, 4, 0.3 }, // below the limit
        { 0.5f, 0.5f, 6, 0.5 },  // mix not above 0.5: no limit
        { 0.3f, 0.9f, 4, 0.5 },  // clamped to 0.5
    };
    for (const auto& c : cases)
    {
        const Settings s { c.mix, 1.0f, 0.0f, c.feedback, c.stages };
        auto p = make (s, fs);
        p.setSettings (s);
        auto run = [&] (float* x, int n) { float* ch[] = { x }; p.process ({ ch, 1, n }); };
        const auto ir = qmtest::impulseResponse (run, 16384);
        for (double f : { 150.0, 293.1, 707.1, 1701.3, 5000.0 })
        {
            const auto expected = phaserAt (dsp::Phaser::centreHz, c.stages, c.used, c.mix, f, fs);
            const auto measured = qmtest::responseAt (ir, f, fs);
            EXPECT_NEAR (std::abs (measured), std::abs (expected), 1e-4) << c.mix << " " << c.feedback << " at " << f;
            EXPECT_NEAR (std::remainder (std::arg (measured) - std::arg (expected), 2 * pi), 0.0, 5e-3) << c.mix << " at " << f;
        }
    }
}

// The level of a steady 1 kHz tone at mix 0.5 is |1 + A| / 2, A the ladder's response at the
// corner the LFO gives at that moment: follow it in 5 ms windows.
std::vector<double> toneEnvelope (const std::vector<float>& y, int window)
{
    std::vector<double> e;
    for (size_t i = 0; i + (size_t) window <= y.size(); i += (size_t) window)
    {
        double sum = 0.0;
        for (int k = 0; k < window; ++k)
            sum += (double) y[i + (size_t) k] * y[i + (size_t) k];
        e.push_back (std::sqrt (2.0 * sum / window));
    }
    return e;
}

TEST (Phaser, TheSweepFollowsTheRateAndTheRightChannelLeadsByAQuarterPeriod)
{
    const double fs = 48000.0, toneHz = 1000.0;
    const int window = 240; // 5 ms, five periods of the tone
    for (float rate : { 0.5f, 2.0f })
    {
        const Settings s { 0.5f, rate, 1.0f, 0.0f, 4 };
        auto p = make (s, fs);
        auto l = qmtest::sine ((int) (2.0 * fs), toneHz, fs), r = l;
        runStereo (p, l, r, s);
        const auto el = toneEnvelope (l, window), er = toneEnvelope (r, window);
        for (size_t w = 2; w < el.size(); ++w) // past the tone's start-up in the ladder
        {
            const double t = ((double) w + 0.5) * window / fs;
            for (int c = 0; c < 2; ++c)
            {
                const double lfo = std::sin (2.0 * pi * (rate * t + (c == 1 ? 0.25 : 0.0)));
                const double corner = dsp::Phaser::centreHz * std::pow (12.5, lfo / 2.0);
                const double expected = std::abs (phaserAt (corner, 4, 0.0, 0.5, toneHz, fs));
                EXPECT_NEAR ((c == 0 ? el : er)[w], expected, 0.03) << "rate " << rate << " channel " << c << " at " << t;
            }
        }
    }
}

TEST (Phaser, DerivedTargetsClampAndRepairTheSettings)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        Settings s;
        dsp::Phaser::Derived d;
    };
    const Case cases[] = {
        { "in range", { 0.4f, 2.0f, 0.5f, 0.25f, 6 }, { 0.4f, 0.5, 0.25, 1.0, 2.0 } },
        { "above", { 1.5f, 20.0f, 3.0f, 0.9f, 4 }, { 1.0, 1.0, 0.5, 0.0, 8.0 } },
        { "below", { -1.0f, -3.0f, -0.5f, -0.1f, 0 }, { 0.0, 0.0, 0.0, 0.0, 0.0 } },
        { "not finite", { nan, nan, inf, -inf, 5 }, { 0.0, 0.0, 0.0, 0.0, 0.05 } },
        { "infinite rate", { 0.5f, inf, 0.5f, 0.1f, 6 }, { 0.5, 0.5, 0.1f, 1.0, 0.05 } },
    };
    for (const auto& c : cases)
    {
        const auto d = dsp::Phaser::derive (c.s);
        EXPECT_DOUBLE_EQ (d.mix, c.d.mix) << c.what;
        EXPECT_DOUBLE_EQ (d.depth, c.d.depth) << c.what;
        EXPECT_DOUBLE_EQ (d.feedback, c.d.feedback) << c.what;
        EXPECT_DOUBLE_EQ (d.stageBlend, c.d.stageBlend) << c.what;
        EXPECT_DOUBLE_EQ (d.rateHz, c.d.rateHz) << c.what;
    }

    // A rate of 20 Hz runs the LFO at 8 Hz: after 1/16 s it is back at phase 0.5.
    auto p = make ({ 0.5f, 20.0f, 0.5f, 0.0f, 4 });
    std::vector<float> x (3000, 0.0f);
    float* ch[] = { x.data() };
    p.setSettings ({ 0.5f, 20.0f, 0.5f, 0.0f, 4 });
    p.process ({ ch, 1, 3000 });
    EXPECT_NEAR (p.lfoPhase(), 0.5, 1e-9);

    for (double rate : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
    {
        dsp::Phaser q;
        q.prepare ({ rate, 512, 2 });
        EXPECT_EQ (q.sampleRateHz(), 48000.0) << rate;
    }
}

TEST (Phaser, MixZeroIsTheInputAndResetRestartsTheLfo)
{
    const Settings dry { 0.0f, 3.0f, 1.0f, 0.5f, 6 };
    auto p = make (dry);
    auto l = qmtest::noise (4096, 3), r = qmtest::noise (4096, 4);
    const auto l0 = l, r0 = r;
    runStereo (p, l, r, dry, 100);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);

    // A phaser reset after playing starts as a fresh one: silent states, phase 0 and every
    // glide at the settings in force, also when it played other settings before.
    const Settings wet { 0.7f, 3.0f, 1.0f, 0.4f, 6 };
    for (const Settings& before : { wet, Settings { 0.2f, 7.0f, 0.3f, 0.1f, 4 } })
    {
        auto used = make (before), fresh = make (wet);
        auto a = qmtest::noise (5000, 5), b = a;
        runStereo (used, a, b, before);
        used.setSettings (wet);
        used.reset();
        auto x = qmtest::noise (2000, 6), y = x, u = x, v = x;
        runStereo (used, x, y, wet);
        runStereo (fresh, u, v, wet);
        EXPECT_EQ (x, u);
        EXPECT_EQ (y, v);
    }
}

TEST (Phaser, SwitchingStagesBlendsOverTwentyMilliseconds)
{
    Settings s { 0.5f, 0.5f, 0.0f, 0.0f, 4 };
    auto p = make (s);
    std::vector<float> x (48, 0.0f);
    float* ch[] = { x.data() };
    s.stages = 6;
    p.setSettings (s);
    p.process ({ ch, 1, 48 });
    // After 1 ms the blend has moved 1 - e^-0.05 of the way.
    EXPECT_NEAR (p.glidedStageBlend(), 1.0 - std::exp (-48.0 / 960.0), 1e-9);
    std::vector<float> more (48000, 0.0f);
    ch[0] = more.data();
    p.setSettings (s);
    p.process ({ ch, 1, 48000 });
    EXPECT_EQ (p.glidedStageBlend(), 1.0);
}

TEST (Phaser, WholeBlocksSingleSamplesAndUnevenChunksAgree)
{
    const auto input = qmtest::noise (6000, 8);
    const auto render = [&] (auto nextChunk) {
        auto p = make ({ 0.6f, 1.5f, 0.8f, 0.3f, 4 });
        auto l = input, r = input;
        qmtest::inChunks (l.size(), nextChunk,
                          [&] (size_t i, size_t n) {
                              // A settings change at 3000 glides from wherever it lands.
                              const Settings s = i < 3000 ? Settings { 0.6f, 1.5f, 0.8f, 0.3f, 4 } : Settings { 0.9f, 4.0f, 0.3f, 0.5f, 6 };
                              float* ch[] = { l.data() + i, r.data() + i };
                              p.setSettings (s);
                              p.process ({ ch, 2, (int) n });
                          });
        l.insert (l.end(), r.begin(), r.end());
        return l;
    };
    // Uneven chunks that still break at 3000, where the settings change.
    const auto uneven = [] (size_t k) { return k < 2 ? 1500 : qmtest::chunkPattern[k % 7]; };
    qmtest::expectCutsAgree (qmtest::renderThreeWays (render, 3000, uneven), 1e-6f);
}

TEST (Phaser, NonFiniteInputPassesAndLeavesTheLadderClean)
{
    const Settings s { 0.7f, 1.0f, 0.9f, 0.5f, 6 };
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto p = make (s), reference = make (s);
        auto l = qmtest::noise (2048, 2), r = l;
        auto lr = l, rr = l;
        l[300] = bad;
        lr[300] = 0.0f;
        runStereo (p, l, r, s);
        runStereo (reference, lr, rr, s);
        EXPECT_FALSE (std::isfinite (l[300]));
        l[300] = lr[300];
        EXPECT_EQ (l, lr);
        EXPECT_EQ (r, rr);
    }
}

TEST (Phaser, ChannelsBeyondTwoAreLeftAndAJoiningChannelStartsSilent)
{
    const Settings s { 0.5f, 1.0f, 0.5f, 0.2f, 4 };
    auto p = make (s);
    std::vector<std::vector<float>> ch { qmtest::noise (512, 1), qmtest::noise (512, 1), qmtest::noise (512, 1) };
    float* ptr[] = { ch[0].data(), ch[1].data(), ch[2].data() };
    p.setSettings (s);
    p.process ({ ptr, 3, 512 });
    EXPECT_EQ (p.activeChannels(), 2);
    EXPECT_EQ (ch[2], qmtest::noise (512, 1));
    EXPECT_NE (ch[0], ch[2]);

    // Stereo, then mono for a while, then stereo again: the right ladder starts from silence
    // rather than from what it held before.
    auto leftover = make (s);
    auto a = qmtest::noise (256, 2), b = qmtest::noise (256, 3);
    float* both[] = { a.data(), b.data() };
    leftover.setSettings (s);
    leftover.process ({ both, 2, 256 });
    ASSERT_NE (b, qmtest::noise (256, 3)); // the right ladder ran and holds state
    float* one[] = { a.data() };
    leftover.setSettings (s);
    leftover.process ({ one, 1, 256 });
    // The reference never saw a right channel; the left ladder, the LFO and the glides do
    // not depend on it (checked by the left output).
    auto clean = make (s);
    auto left = qmtest::noise (256, 2);
    float* mono[] = { left.data() };
    clean.setSettings (s);
    clean.process ({ mono, 1, 256 });
    clean.setSettings (s);
    clean.process ({ mono, 1, 256 });
    ASSERT_EQ (left, a);
    auto l1 = qmtest::noise (128, 4), r1 = qmtest::noise (128, 5), l2 = l1, r2 = r1;
    float* s1[] = { l1.data(), r1.data() };
    float* s2[] = { l2.data(), r2.data() };
    leftover.setSettings (s);
    leftover.process ({ s1, 2, 128 });
    clean.setSettings (s);
    clean.process ({ s2, 2, 128 });
    EXPECT_EQ (r1, r2);
    EXPECT_EQ (l1, l2);
}

TEST (PhaserRealTime, ProcessNeitherAllocatesNorLocks)
{
    auto p = make ({});
    std::vector<float> l (256), r (256);
    float* ch[] = { l.data(), r.data() };
    qmtest::AllocationGuard guard;
    for (int k = 0; k < 20; ++k)
    {
        p.setSettings ({ 0.05f * k, 0.4f * k, 0.05f * k, 0.03f * k, k % 2 ? 6 : 4 });
        p.process ({ ch, 2, 256 });
        if (k % 7 == 6)
            p.reset();
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
} // namespace
