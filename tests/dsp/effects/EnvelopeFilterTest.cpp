// The envelope filter: the cutoff law on bursts at known levels, the swept filters against
// the bilinear state-variable prototypes, the mode sequence, the restart rules and edges.

#include "dsp/effects/EnvelopeFilter.h"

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
using Settings = dsp::EnvelopeFilter::Settings;
constexpr double fs = 48000.0;
constexpr double pi = std::numbers::pi;

// The settings the processor makes of the knob f and the other controls.
Settings fromKnob (double f, double lowHz = 150.0, double highHz = 3000.0, bool down = false, bool lowPass = true,
                   double q = 4.0, double keepLows = 0.0)
{
    Settings s;
    s.amount = std::min (1.0, 2.0 * f);
    s.sensitivityDb = 24.0 * f - 6.0;
    s.lowHz = lowHz;
    s.highHz = highHz;
    s.direction = down ? 1.0 : 0.0;
    s.lowPass = lowPass;
    s.q = q;
    s.keepLows = keepLows;
    return s;
}

dsp::EnvelopeFilter make (const Settings& s)
{
    dsp::EnvelopeFilter e;
    EXPECT_TRUE (e.prepare ({ fs, 512, 1 }));
    e.setSettings (s);
    return e;
}

bool run (dsp::EnvelopeFilter& e, std::vector<float>& x, int chunk = 64)
{
    bool ok = true;
    for (size_t i = 0; i < x.size(); i += (size_t) chunk)
    {
        float* ch[] = { x.data() + i };
        ok = e.process ({ ch, 1, (int) std::min<size_t> ((size_t) chunk, x.size() - i) }) && ok;
    }
    return ok;
}

// A burst whose magnitude is the level throughout (a square wave), so the peak follower
// settles on it exactly.
std::vector<float> burst (double levelDb, double seconds)
{
    const float a = (float) std::pow (10.0, levelDb / 20.0);
    std::vector<float> x ((size_t) (seconds * fs));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (i / 60) % 2 ? a : -a;
    return x;
}

TEST (EnvelopeFilter, TheCutoffFollowsThePlayingLevel)
{
    struct Case
    {
        const char* what;
        Settings s;
        double levelDb, expectedHz;
    };
    // Knob 0.5: amount 1, sensitivity 6 dB: the sweep runs from -36 dBFS to -6 dBFS, up or down,
    // in equal steps of log frequency per dB.
    const double lo = 150.0, hi = 3000.0;
    const auto between = [&] (double share) { return lo * std::pow (hi / lo, share); };
    const Case cases[] = {
        { "below the floor rests low", fromKnob (0.5), -50.0, lo },
        { "at the floor", fromKnob (0.5), -36.0, lo },
        { "a third of the way", fromKnob (0.5), -26.0, between (1.0 / 3.0) },
        { "half way", fromKnob (0.5), -21.0, between (0.5) },
        { "at the top", fromKnob (0.5), -6.0, hi },
        { "above the top", fromKnob (0.5), 0.0, hi },
        { "down rests high", fromKnob (0.5, 150.0, 3000.0, true), -60.0, hi },
        { "down falls with the level", fromKnob (0.5, 150.0, 3000.0, true), -21.0, between (0.5) },
        { "down at the top is low", fromKnob (0.5, 150.0, 3000.0, true), -3.0, lo },
        { "knob 0.25: sensitivity 0 dB", fromKnob (0.25, 100.0, 1500.0), -15.0, 100.0 * std::pow (15.0, 0.5) },
        { "knob 1: sensitivity 18 dB", fromKnob (1.0, 300.0, 6000.0), -33.0, 300.0 * std::pow (20.0, 0.5) },
    };
    for (const auto& c : cases)
    {
        auto e = make (c.s);
        auto x = burst (c.levelDb, 0.3);
        ASSERT_TRUE (run (e, x));
        EXPECT_NEAR (e.sweptFrequencyHz(), c.expectedHz, 0.01 * c.expectedHz) << c.what;
    }

    // Bursts one after another: the sweep follows each within its attack and release.
    auto e = make (fromKnob (0.5));
    for (double db : { -30.0, -12.0, -24.0, -36.0 })
    {
        auto x = burst (db, 2.0);
        ASSERT_TRUE (run (e, x));
        const double share = std::clamp ((db + 6.0) / 30.0 + 1.0, 0.0, 1.0);
        EXPECT_NEAR (e.sweptFrequencyHz(), between (share), 0.01 * between (share)) << db;
    }

    // No channels and a side chain: the sweep still follows the playing.
    auto side = make (fromKnob (0.5));
    auto s = burst (-21.0, 0.3);
    for (size_t i = 0; i < s.size(); i += 64)
    {
        float* sc[] = { s.data() + i };
        ASSERT_TRUE (side.process ({ nullptr, 0, 64 }, { sc, 1, 64 }));
    }
    EXPECT_NEAR (side.sweptFrequencyHz(), between (0.5), 0.01 * between (0.5));
}

// The trapezoidal state-variable filter is the bilinear transform of its analog prototype.
std::complex<double> analog (bool lowPass, double f, double fc, double q)
{
    const std::complex<double> s (0.0, std::tan (pi * f / fs) / std::tan (pi * fc / fs));
    const auto d = s * s + s / q + 1.0;
    return lowPass ? 1.0 / d : s / d;
}

TEST (EnvelopeFilter, TheSweptFiltersAreTheirPrototypesAtTheCutoffTheLevelSets)
{
    struct Case
    {
        bool lowPass;
        double q;
        double levelDb;
    };
    for (const Case c : { Case { true, 4.0, -21.0 }, Case { true, 0.7, -12.0 }, Case { false, 8.0, -21.0 }, Case { false, 1.0, -30.0 } })
    {
        auto e = make (fromKnob (0.5, 150.0, 3000.0, false, c.lowPass, c.q, 0.0));
        // Hold the cutoff with a steady side chain while a sweep runs through the channel.
        std::vector<float> level (1 << 20, (float) std::pow (10.0, c.levelDb / 20.0));
        size_t at = 0;
        const auto process = [&] (float* x, int n) {
            float* sc[] = { level.data() + at };
            float* ch[] = { x };
            e.process ({ ch, 1, n }, { sc, 1, n });
            at = (at + (size_t) n) % (level.size() - 4096);
        };
        std::vector<float> warm (24000, 0.0f);
        process (warm.data(), 24000);
        const double fc = e.sweptFrequencyHz();
        const double norm = c.q > 1.0 ? 1.0 / std::sqrt (c.q) : 1.0;
        const auto m = qmtest::sweepResponse (process, fs, 20.0, 20000.0, 4.0, 16384);
        for (double f : { 60.0, 200.0, 500.0, fc / 2.0, fc, 2.0 * fc, 5000.0 })
        {
            const double bin = std::round (f * m.fftSize / fs) * fs / m.fftSize;
            const double expected = 20.0 * std::log10 (norm * std::abs (analog (c.lowPass, bin, fc, c.q)));
            if (expected < -40.0)
                continue;
            EXPECT_NEAR (m.magnitudeDb (f), expected, 0.1) << (c.lowPass ? "LP" : "BP") << " q " << c.q << " at " << f;
        }
    }
}

TEST (EnvelopeFilter, KeptLowsPassAtFullLevelWhateverTheFilterDoes)
{
    for (bool lowPass : { true, false })
        for (double levelDb : { -40.0, -20.0, -6.0 })
        {
            Settings s = fromKnob (0.5, 150.0, 3000.0, false, lowPass, 8.0, 1.0);
            s.keepHz = 150.0;
            auto e = make (s);
            std::vector<float> level (96000, (float) std::pow (10.0, levelDb / 20.0));
            auto x = qmtest::sine (96000, 30.0, fs, 0.5);
            for (size_t i = 0; i < x.size(); i += 64)
            {
                float* sc[] = { level.data() + i };
                float* ch[] = { x.data() + i };
                ASSERT_TRUE (e.process ({ ch, 1, 64 }, { sc, 1, 64 }));
            }
            std::vector<float> tail (x.begin() + 48000, x.end());
            const double gain = std::abs (qmtest::toneAt (tail, 30.0, fs)) / 0.5;
            EXPECT_NEAR (20.0 * std::log10 (gain), 0.0, 0.5) << (lowPass ? "LP " : "BP ") << levelDb;
        }
}

TEST (EnvelopeFilter, LowPassToBandPassTakesAQuarterSecondAndTenMillisecondsWithoutAJump)
{
    // A tone through a low-pass that changes to band-pass, and through one that was always
    // band-pass (whose filters hear the same input, so only the path weights differ).
    Settings bp = fromKnob (0.5);
    bp.lowPass = false;
    auto e = make (fromKnob (0.5)), always = make (bp);
    auto x = qmtest::sine (48000, 220.0, fs, 0.3), xb = x;
    ASSERT_TRUE (run (e, x));
    ASSERT_TRUE (run (always, xb));
    double apart = 0.0;
    for (size_t i = 24000; i < x.size(); ++i)
        apart = std::max (apart, (double) std::abs (x[i] - xb[i]));
    ASSERT_GT (apart, 0.01) << "low-pass and band-pass sound apart";

    e.setSettings (bp);
    // The band-pass share comes in over the last 25 ms of 250 ms (200 ms of the all-pass's
    // glide after 25 ms of its own fade in); the 10 ms low-pass fade that ends the change
    // runs under the full band-pass and is not heard.
    const int total = 12480, heardUntil = 12000, bandFrom = 12000 - 1200;
    auto y = qmtest::sine (total + 2400, 220.0, fs, 0.3, 2.0 * pi * 220.0 * 48000.0 / fs);
    const auto dry = y;
    auto yb = y;
    ASSERT_TRUE (run (e, y));
    ASSERT_TRUE (run (always, yb));
    const auto worst = [&] (int from, int to) {
        double w = 0.0;
        for (int i = from; i < to; ++i)
            w = std::max (w, (double) std::abs (y[(size_t) i] - yb[(size_t) i]));
        return w;
    };
    EXPECT_GT (worst (0, bandFrom), 0.01) << "still the low-pass's sound";
    EXPECT_GT (worst (heardUntil - 60, heardUntil), 1e-5) << "the band-pass share is not full before 250 ms";
    EXPECT_LT (worst (heardUntil, total + 2400), 1e-6) << "the band-pass alone from 250 ms on";
    y.resize ((size_t) total);

    // No click: the output never moves between samples by much more than the tone itself does.
    const float toneStep = (float) (0.3 * 2.0 * pi * 220.0 / fs);
    for (size_t i = 1; i < y.size(); ++i)
        ASSERT_LT (std::abs (y[i] - y[i - 1]), 4.0f * toneStep) << i;
    EXPECT_NE (y, dry);
}

TEST (EnvelopeFilter, AtAmountZeroItFadesThenStopsAndRestartsFromSilence)
{
    auto e = make (fromKnob (0.5));
    auto x = qmtest::noise (24000, 1);
    ASSERT_TRUE (run (e, x));

    e.setSettings (fromKnob (0.0));
    const auto y0 = qmtest::noise (24000, 2);
    auto y = y0;
    ASSERT_TRUE (run (e, y));
    // 10 ms of fade, then the audio is left exactly as it is: the filter has stopped.
    for (size_t i = 480 + 64; i < y.size(); ++i)
        ASSERT_EQ (y[i], y0[i]) << i;
    EXPECT_NE (y[10], y0[10]);

    // Back up: a fresh start whose amount glides in from 0, so the first samples are nearly dry.
    e.setSettings (fromKnob (0.5));
    auto z0 = qmtest::noise (4800, 3);
    auto z = z0;
    ASSERT_TRUE (run (e, z));
    EXPECT_NEAR (z[0], z0[0], 1e-3f);
    EXPECT_NE (z[4000], z0[4000]);

    // Prepared with the amount already at 0: untouched from the first sample.
    auto off = make (fromKnob (0.0));
    auto w0 = qmtest::noise (1000, 4);
    auto w = w0;
    ASSERT_TRUE (run (off, w));
    EXPECT_EQ (w, w0);
}

TEST (EnvelopeFilter, SettingsAreClampedAndUnusableOnesKeepTheOld)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Settings heard as the ones they are kept at: the same output, sample for sample, on
    // bursts of noise at three levels followed on the channel.
    const auto heard = [] (const std::vector<Settings>& sequence) {
        dsp::EnvelopeFilter e;
        EXPECT_TRUE (e.prepare ({ fs, 512, 1 }));
        for (const auto& s : sequence)
            e.setSettings (s);
        std::vector<float> x;
        for (double db : { -30.0, -6.0, -18.0 })
        {
            auto part = qmtest::noise (9600, 8);
            for (auto& v : part)
                v *= (float) std::pow (10.0, db / 20.0);
            x.insert (x.end(), part.begin(), part.end());
        }
        EXPECT_TRUE (run (e, x));
        return x;
    };
    Settings wild;
    wild.amount = 3.0, wild.sensitivityDb = 90.0, wild.attackMs = 0.0, wild.releaseMs = 1e6;
    wild.lowHz = 30000.0, wild.highHz = 5.0, wild.q = 100.0, wild.keepLows = -1.0, wild.keepHz = 1000.0;
    Settings kept;
    kept.amount = 1.0, kept.sensitivityDb = 36.0, kept.attackMs = 0.1, kept.releaseMs = 2000.0;
    kept.lowHz = 20.0, kept.highHz = 12000.0; // ordered: the corners swap
    kept.q = 12.0, kept.keepLows = 0.0, kept.keepHz = 300.0;
    EXPECT_TRUE (heard ({ wild }) == heard ({ kept }));
    Settings low;
    low.amount = -1.0, low.sensitivityDb = -90.0, low.attackMs = 500.0, low.releaseMs = 1.0;
    low.lowHz = 1.0, low.highHz = 50000.0, low.q = 0.1, low.keepLows = 0.5, low.keepHz = 10.0;
    Settings lowKept = low;
    lowKept.amount = 0.0, lowKept.sensitivityDb = -24.0, lowKept.attackMs = 100.0, lowKept.releaseMs = 5.0;
    lowKept.lowHz = 20.0, lowKept.highHz = 12000.0, lowKept.q = 0.5, lowKept.keepHz = 80.0;
    // At amount 0 the filter is silent whatever else is set: hear the rest at amount 1.
    low.amount = lowKept.amount = 1.0;
    EXPECT_TRUE (heard ({ low }) == heard ({ lowKept }));
    EXPECT_FALSE (heard ({ wild }) == heard ({ lowKept })) << "the comparison hears a change";

    Settings bad;
    bad.amount = nan, bad.sensitivityDb = nan, bad.attackMs = nan, bad.releaseMs = nan, bad.lowHz = nan;
    bad.highHz = std::numeric_limits<double>::infinity(), bad.q = nan, bad.keepLows = nan, bad.keepHz = nan;
    bad.direction = nan;
    EXPECT_TRUE (heard ({ wild, bad }) == heard ({ kept }));
    Settings down = kept;
    down.direction = 1.0;
    EXPECT_FALSE (heard ({ down }) == heard ({ kept })) << "direction is heard";

    struct Refused
    {
        double rate;
        int channels;
    };
    for (const auto& r : { Refused { 7999.0, 1 }, Refused { 768001.0, 1 }, Refused { 48000.0, 0 }, Refused { 48000.0, 3 },
                           Refused { nan, 1 } })
    {
        dsp::EnvelopeFilter u;
        EXPECT_FALSE (u.prepare ({ r.rate, 512, r.channels })) << r.rate << " " << r.channels;
        std::vector<float> x (64, 0.5f);
        float* ch[] = { x.data() };
        EXPECT_FALSE (u.process ({ ch, 1, 64 }));
        EXPECT_EQ (x, std::vector<float> (64, 0.5f));
    }
    auto mono = make (fromKnob (0.5));
    std::vector<float> a (64), b (64);
    float* two[] = { a.data(), b.data() };
    EXPECT_FALSE (mono.process ({ two, 2, 64 }));
    EXPECT_FALSE (mono.process ({ two, 1, -1 }));
    EXPECT_FALSE (mono.process ({ nullptr, 1, 64 }));
}

TEST (EnvelopeFilter, WholeBlocksSingleSamplesAndUnevenChunksAgree)
{
    auto input = burst (-20.0, 0.1);
    const auto more = qmtest::noise (9600, 5);
    input.insert (input.end(), more.begin(), more.end());
    const size_t change = 6000;
    const auto render = [&] (auto nextChunk) {
        auto e = make (fromKnob (0.4, 100.0, 1500.0, false, true, 6.0, 1.0));
        auto x = input;
        qmtest::inChunks (
            x.size(), nextChunk,
            [&] (size_t i, size_t n) {
                if (i == change)
                    e.setSettings (fromKnob (0.7, 300.0, 6000.0, true, false, 2.0, 0.0));
                float* ch[] = { x.data() + i };
                EXPECT_TRUE (e.process ({ ch, 1, (int) n }));
            },
            { change });
        return x;
    };
    qmtest::expectCutsAgree (qmtest::renderThreeWays (render, 6000), 1e-5f);
}

TEST (EnvelopeFilter, NonFiniteInputPassesAndTheFiltersHearSilence)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto e = make (fromKnob (0.5)), reference = make (fromKnob (0.5));
        auto x = qmtest::noise (4096, 6), r = x;
        x[500] = bad;
        r[500] = 0.0f;
        ASSERT_TRUE (run (e, x));
        ASSERT_TRUE (run (reference, r));
        EXPECT_FALSE (std::isfinite (x[500]));
        x[500] = r[500];
        EXPECT_EQ (x, r);
    }
}

TEST (SweepTrace, ASteadyNoteIsRecordedFortyEightTimesThenOnlyWhenItMoves)
{
    dsp::SweepTrace trace;
    trace.period = 240;
    // 100 periods of a steady 400 Hz in uneven pushes.
    for (int i = 0; i < 100 * 240; i += 100)
        trace.push (400.0f, 100);
    EXPECT_EQ (trace.count.load(), 49u); // the first entry and 48 repeats
    float f = 0.0f;
    ASSERT_TRUE (trace.read (48, f));
    EXPECT_EQ (f, 400.0f);
    EXPECT_FALSE (trace.read (49, f));

    // A move below a thousandth of an octave stays silent; beyond it is recorded at once.
    trace.push (400.0f * std::pow (2.0f, 0.0009f), 240);
    EXPECT_EQ (trace.count.load(), 49u);
    trace.push (400.0f * std::pow (2.0f, 0.0011f), 240);
    EXPECT_EQ (trace.count.load(), 50u);

    // Unusable pushes are ignored.
    for (float bad : { 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        trace.push (bad, 10000);
    trace.push (500.0f, 0);
    trace.push (500.0f, -240);
    EXPECT_EQ (trace.count.load(), 50u);

    // The ring keeps the newest 256 entries.
    for (int i = 0; i < 300; ++i)
        trace.push (100.0f + (float) i, 240);
    EXPECT_EQ (trace.count.load(), 350u);
    EXPECT_FALSE (trace.read (10, f));
    ASSERT_TRUE (trace.read (349, f));
    EXPECT_EQ (f, 399.0f);
}

TEST (EnvelopeFilterRealTime, ProcessNeitherAllocatesNorLocks)
{
    auto e = make (fromKnob (0.5));
    std::vector<float> x (256, 0.1f);
    float* ch[] = { x.data() };
    float* sc[] = { x.data() };
    qmtest::AllocationGuard guard;
    for (int k = 0; k < 40; ++k)
    {
        e.setSettings (fromKnob ((k % 5) * 0.25, 100.0 + k, 3000.0, k % 2 == 0, k % 3 != 0, 1.0 + k * 0.2, k % 2));
        e.process ({ ch, 1, 256 });
        e.process ({ nullptr, 0, 256 }, { sc, 1, 256 });
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
} // namespace
