// The chorus: modulation depth and rate read from the instantaneous frequency of a
// chorused sine, the crossover, the ramps and restarts, and its edge handling.

#include "dsp/effects/Chorus.h"

#include "dsp/Signals.h"
#include "support/AllocationGuard.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{
using Settings = dsp::Chorus::Settings;
constexpr double pi = std::numbers::pi;
constexpr double fs = 48000.0;

dsp::Chorus make (const Settings& s, int channels = 2)
{
    dsp::Chorus c;
    EXPECT_TRUE (c.prepare ({ fs, 512, channels }));
    c.setSettings (s);
    c.reset();
    return c;
}

// The settings the processor gives for the knob a: mix a, depth 3 a ms.
Settings knob (float a, float rateHz = 1.0f, float crossoverHz = 400.0f)
{
    return { a, 3.0f * a, rateHz, crossoverHz };
}

void run (dsp::Chorus& c, std::vector<float>& l, std::vector<float>& r, int chunk = 64)
{
    for (size_t i = 0; i < l.size(); i += (size_t) chunk)
    {
        float* ch[] = { l.data() + i, r.data() + i };
        ASSERT_TRUE (c.process ({ ch, 2, (int) std::min<size_t> ((size_t) chunk, l.size() - i) }));
    }
}

// The LFO as documented, sample by sample: the rate glides to its target by one pole of 50 ms
// (landing on it within 1e-12 Hz), the phase adds rate / fs before each sample. From sample
// switchAt on the target is toHz. Returns the phase at each sample.
std::vector<double> lfoPhases (size_t n, double fromHz, double toHz, size_t switchAt)
{
    const double c = std::exp (-1.0 / (0.05 * fs));
    std::vector<double> phases (n);
    double rate = fromHz, phase = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double target = i < switchAt ? fromHz : toHz;
        rate = target + (rate - target) * c;
        if (std::abs (rate - target) < 1e-12)
            rate = target;
        phase += rate / fs;
        phase -= std::floor (phase);
        phases[i] = phase;
    }
    return phases;
}

// Instantaneous frequency from upward zero crossings (linearly interpolated): {time, Hz}.
std::vector<std::pair<double, double>> instantaneousFrequency (const std::vector<float>& y, size_t from)
{
    std::vector<std::pair<double, double>> f;
    double last = -1.0;
    for (size_t i = from + 1; i < y.size(); ++i)
        if (y[i - 1] < 0.0f && y[i] >= 0.0f)
        {
            const double t = ((double) i - 1.0 + y[i - 1] / (y[i - 1] - y[i])) / fs;
            if (last >= 0.0)
                f.push_back ({ 0.5 * (t + last), 1.0 / (t - last) });
            last = t;
        }
    return f;
}

TEST (Chorus, DepthAndRateMeasuredOnTheInstantaneousFrequencyOfASine)
{
    // A delay D(t) = base + d sin(2 pi phi(t)), phi' = r(t), turns f0 into
    // f0 (1 - 2 pi r d cos(2 pi phi)), the right channel's cosine into f0 (1 + 2 pi r d sin(2 pi phi)).
    const double f0 = 3000.0;
    struct Case
    {
        Settings s;
        double level, depthMs, glideToHz = 0.0;
    };
    const Case cases[] = {
        { knob (1.0f, 1.0f), 1.0, 3.0 },
        { knob (0.5f, 2.0f), 0.5, 1.5 },
        { { 1.0f, 7.5f, 0.5f, 400.0f }, 1.0, 7.0 - 0.0625 }, // the smooth limit: 7 ms less e^2/4 ms, e = 0.5
        { knob (1.0f, 1.0f), 1.0, 3.0, 6.0 },                // the rate glides to 6 Hz from 0.5 s on
    };
    const size_t switchAt = (size_t) (0.5 * fs);
    for (const auto& c : cases)
    {
        auto chorus = make (c.s);
        const auto x = qmtest::sine ((int) (2.5 * fs), f0, fs, 0.5);
        auto l = x, r = x;
        const bool glides = c.glideToHz > 0.0;
        const auto phases = lfoPhases (x.size(), c.s.rateHz, glides ? c.glideToHz : c.s.rateHz, switchAt);
        for (size_t i = 0; i < x.size(); i += 64)
        {
            if (glides && i == switchAt)
                chorus.setSettings (knob (1.0f, (float) c.glideToHz));
            float* ch[] = { l.data() + i, r.data() + i };
            ASSERT_TRUE (chorus.process ({ ch, 2, (int) std::min<size_t> (64, x.size() - i) }));
        }
        // The rate at a time, from the phase's steps.
        const auto rateAt = [&] (size_t i) {
            const double step = phases[i] - (i > 0 ? phases[i - 1] : 0.0);
            return (step < 0.0 ? step + 1.0 : step) * fs;
        };
        // The chorus path alone: output less input, scaled back by the mix.
        for (size_t i = 0; i < x.size(); ++i)
        {
            l[i] = (float) ((l[i] - x[i]) / c.level);
            r[i] = (float) ((r[i] - x[i]) / c.level);
        }
        const size_t settle = (size_t) (0.1 * fs);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto f = instantaneousFrequency (ch == 0 ? l : r, settle);
            double worst = 0.0;
            for (const auto& [t, hz] : f)
            {
                // Linear between the samples around t, across a wrap of the phase.
                const size_t i = std::min ((size_t) (t * fs), x.size() - 2);
                double next = phases[i + 1];
                if (next < phases[i])
                    next += 1.0;
                const double w = 2.0 * pi * (phases[i] + (t * fs - (double) i) * (next - phases[i]));
                const double swing = 2.0 * pi * rateAt (i) * c.depthMs / 1000.0;
                const double expected = f0 * (ch == 0 ? 1.0 - swing * std::cos (w) : 1.0 + swing * std::sin (w));
                worst = std::max (worst, std::abs (hz - expected));
            }
            EXPECT_LT (worst, 0.6) << "depth " << c.depthMs << " glide " << c.glideToHz << " channel " << ch;
        }
        // The chorused highs come in at the mix's level: the path's amplitude is the input's.
        double sum = 0.0;
        for (size_t i = settle; i < l.size(); ++i)
            sum += (double) l[i] * l[i];
        EXPECT_NEAR (std::sqrt (2.0 * sum / (double) (l.size() - settle)), 0.5, 0.01) << c.depthMs;
    }
}

TEST (Chorus, SettingsAreClampedAndNonFiniteOnesIgnored)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Settings asked;
        Settings kept;
    };
    const Case cases[] = {
        { { 0.5f, 1.5f, 2.0f, 300.0f }, { 0.5f, 1.5f, 2.0f, 300.0f } },
        { { 2.0f, 30.0f, 20.0f, 5000.0f }, { 1.0f, 10.0f, 10.0f, 1000.0f } },
        { { -1.0f, -1.0f, 0.01f, 10.0f }, { 0.0f, 0.0f, 0.05f, 100.0f } },
        { { 0.5f, -1.0f, 0.01f, 10.0f }, { 0.5f, 0.0f, 0.05f, 100.0f } },
    };
    // Each sounds as the settings it is kept at: the same output, sample for sample, on noise
    // (and a sine at the lower crossover) through a glide from another setting.
    const auto heard = [] (const std::vector<Settings>& sequence) {
        dsp::Chorus c;
        EXPECT_TRUE (c.prepare ({ fs, 64, 2 }));
        c.setSettings (knob (0.3f, 4.0f, 700.0f));
        c.reset();
        auto l = qmtest::noise (24000, 7), r = qmtest::sine (24000, 150.0, fs, 0.5);
        for (size_t i = 0; i < l.size(); i += 64)
        {
            if (i == 2048)
                for (const auto& s : sequence)
                    c.setSettings (s);
            float* ch[] = { l.data() + i, r.data() + i };
            EXPECT_TRUE (c.process ({ ch, 2, 64 }));
        }
        l.insert (l.end(), r.begin(), r.end());
        return l;
    };
    for (const auto& k : cases)
        EXPECT_TRUE (heard ({ k.asked }) == heard ({ k.kept })) << k.asked.mix << " " << k.asked.rateHz;
    // Non-finite values keep the ones in force.
    const Settings bad { nan, nan, nan, std::numeric_limits<float>::infinity() };
    EXPECT_TRUE (heard ({ cases[0].asked, bad }) == heard ({ cases[0].kept }));
    EXPECT_FALSE (heard ({ cases[0].asked }) == heard ({ cases[1].kept })) << "the comparison hears a change";

    // Rates and channel counts outside the ranges leave it unprepared, and process refuses.
    struct Refused
    {
        double rate;
        int channels;
    };
    for (const auto& refused : { Refused { 7999.0, 2 }, Refused { 768001.0, 1 }, Refused { 48000.0, 3 }, Refused { 48000.0, 0 },
                                 Refused { std::numeric_limits<double>::quiet_NaN(), 2 } })
    {
        dsp::Chorus u;
        EXPECT_FALSE (u.prepare ({ refused.rate, 64, refused.channels })) << refused.rate << " " << refused.channels;
        std::vector<float> x (64, 0.25f);
        float* ch[] = { x.data() };
        EXPECT_FALSE (u.process ({ ch, 1, 64 }));
        EXPECT_EQ (x, std::vector<float> (64, 0.25f));
    }
    EXPECT_TRUE (dsp::Chorus().prepare ({ 8000.0, 64, 1 }));
    EXPECT_TRUE (dsp::Chorus().prepare ({ 768000.0, 64, 2 }));

    // More channels than prepared, or negative counts: refused.
    auto mono = make (knob (1.0f), 1);
    std::vector<float> a (64), b (64);
    float* two[] = { a.data(), b.data() };
    EXPECT_FALSE (mono.process ({ two, 2, 64 }));
    EXPECT_FALSE (mono.process ({ two, 1, -1 }));
    EXPECT_FALSE (mono.process ({ nullptr, 1, 64 }));
}

TEST (Chorus, BelowTheCrossoverTheOutputIsTheInput)
{
    for (float crossover : { 100.0f, 400.0f, 1000.0f })
    {
        auto c = make (knob (1.0f, 1.0f, crossover));
        const auto x = qmtest::sine ((int) fs, crossover / 16.0, fs, 0.8);
        auto l = x, r = x;
        run (c, l, r);
        float worst = 0.0f;
        for (size_t i = x.size() / 2; i < x.size(); ++i) // past the tone's start, which has highs
            worst = std::max ({ worst, std::abs (l[i] - x[i]), std::abs (r[i] - x[i]) });
        // Four octaves below a 24 dB per octave high-pass: about -96 dB.
        EXPECT_LT (worst, 0.8f * 3e-5f) << crossover;
    }
}

TEST (Chorus, SwitchingOffRampsOutAndStopsAndSwitchingOnRestartsClean)
{
    auto c = make (knob (1.0f));
    auto l = qmtest::noise (4800, 1), r = qmtest::noise (4800, 2);
    run (c, l, r);

    // Off: the mix ramps to 0 over 20 ms (960 samples), then the chorus stops.
    c.setSettings (knob (0.0f));
    const auto x = qmtest::noise (4800, 3);
    l = x, r = x;
    run (c, l, r);
    EXPECT_NE (l[900], x[900]);
    for (size_t i = 960; i < x.size(); ++i)
        ASSERT_EQ (l[i], x[i]) << i;
    EXPECT_TRUE (c.isStopped());

    // On again: cleared lines and a 10 ms input fade, so the first outputs add almost nothing.
    c.setSettings (knob (1.0f));
    const auto y = qmtest::sine (4800, 5000.0, fs, 0.9);
    l = y, r = y;
    run (c, l, r);
    EXPECT_FALSE (c.isStopped());
    // The LFO restarts at phase 0, where the delay is the base 8 ms (384 samples): nothing of
    // the new input before that, then its faded start (0.9 x 50 / 480 after 50 samples).
    for (size_t i = 0; i < 380; ++i)
        ASSERT_EQ (l[i], y[i]) << i;
    float rise = 0.0f;
    for (size_t i = 384; i < 434; ++i)
        rise = std::max (rise, std::abs (l[i] - y[i]));
    EXPECT_LT (rise, 0.12f);
    EXPECT_GT (rise, 0.0f);
}

TEST (Chorus, WholeBlocksSingleSamplesAndUnevenChunksAgree)
{
    const auto input = qmtest::noise (9600, 4);
    const auto render = [&] (auto nextChunk) {
        auto c = make (knob (0.8f, 3.0f, 250.0f));
        auto l = input, r = input;
        qmtest::inChunks (
            l.size(), nextChunk,
            [&] (size_t i, size_t n) {
                if (i == 3000)
                    c.setSettings ({ 0.5f, 6.0f, 0.3f, 900.0f }); // glides cross chunk edges
                if (i == 6000)
                    c.setSettings (knob (0.0f));
                float* ch[] = { l.data() + i, r.data() + i };
                EXPECT_TRUE (c.process ({ ch, 2, (int) n }));
            },
            { 3000, 6000 });
        l.insert (l.end(), r.begin(), r.end());
        return l;
    };
    qmtest::expectCutsAgree (qmtest::renderThreeWays (render, 3000), 1e-6f);
}

TEST (Chorus, NonFiniteInputStaysAndTheChorusPathHearsSilence)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto c = make (knob (1.0f)), reference = make (knob (1.0f));
        auto l = qmtest::noise (4096, 5), r = l, lr = l, rr = l;
        l[1000] = bad;
        lr[1000] = 0.0f;
        run (c, l, r);
        run (reference, lr, rr);
        EXPECT_FALSE (std::isfinite (l[1000]));
        l[1000] = lr[1000];
        EXPECT_EQ (l, lr);
        EXPECT_EQ (r, rr);
    }
}

TEST (ChorusTrace, FollowsTheChorusPhaseThroughARateGlide)
{
    auto c = make (knob (1.0f, 1.0f));
    dsp::ChorusTrace trace;
    trace.prepare (fs, c);
    std::vector<float> l (4800, 0.1f), r = l;
    advanceModulation (trace, c, true, 0, true);
    const auto phases = lfoPhases (40 * l.size(), 1.0, 6.0, 10 * l.size());
    for (int k = 0; k < 40; ++k)
    {
        if (k == 10)
            c.setSettings (knob (1.0f, 6.0f)); // the rate glides from 1 to 6 Hz
        for (size_t i = 0; i < l.size(); i += 100)
        {
            float* ch[] = { l.data() + i, r.data() + i };
            ASSERT_TRUE (c.process ({ ch, 2, 100 }));
            advanceModulation (trace, c, false, 100, true);
        }
        // The picture's phase is the chorus LFO's, however the rate glides.
        const double lfo = phases[(size_t) (k + 1) * l.size() - 1];
        EXPECT_NEAR (std::remainder (trace.displayPhase - lfo, 1.0), 0.0, 1e-6) << k;
    }
    // One entry per 5 ms, each following the last.
    EXPECT_EQ (trace.count.load(), 40 * 4800 / 240);
    const auto& last = trace.entries[(size_t) ((trace.count.load() - 1) % dsp::ChorusTrace::ringSize)];
    EXPECT_EQ (last.sequence.load(), trace.count.load());
    EXPECT_EQ (last.continues.load(), 1);

    // Not recording: nothing is written and the next entry starts a new run.
    const int before = trace.count.load();
    advanceModulation (trace, c, false, 480, false);
    EXPECT_EQ (trace.count.load(), before);
    EXPECT_FALSE (trace.continues);

    // A restart while the mix is 0 does nothing; with a mix it starts at phase 0.
    c.setSettings (knob (0.0f));
    trace.displayPhase = 0.3;
    advanceModulation (trace, c, true, 0, true);
    EXPECT_EQ (trace.displayPhase, 0.3);
    c.setSettings (knob (0.5f, 2.0f));
    advanceModulation (trace, c, true, 0, true);
    EXPECT_EQ (trace.displayPhase, 0.0);
    EXPECT_EQ (trace.displayRate, 2.0);
}

TEST (ChorusRealTime, ProcessNeitherAllocatesNorLocks)
{
    auto c = make (knob (1.0f));
    std::vector<float> l (512), r (512);
    float* ch[] = { l.data(), r.data() };
    qmtest::AllocationGuard guard;
    for (int k = 0; k < 30; ++k)
    {
        c.setSettings (knob (k % 10 == 9 ? 0.0f : 0.1f * (float) (k % 10), 0.5f * k, 100.0f + 30.0f * k));
        c.process ({ ch, 2, 512 });
        c.process ({ ch, 1, 100 });
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
} // namespace
