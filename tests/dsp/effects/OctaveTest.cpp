// The sub-octave generator: the pitch of what it adds (a naive DFT and zero-crossing periods
// of the generated signal), its fade-in, how long it keeps the pitch through a pause, its
// wind-down after the playing stops, the detector's edge cases and the refusals.

#include "dsp/effects/Octave.h"

#include "dsp/Signals.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr double pi = std::numbers::pi;

dsp::Octave::Settings settings (float level1 = 1.0f, float level2 = 0.0f, float lowCutHz = 10.0f)
{
    dsp::Octave::Settings s;
    s.level1 = level1;
    s.level2 = level2;
    s.lowCutHz = lowCutHz;
    return s;
}

// Runs x through a prepared generator in uneven chunks and returns what it added.
std::vector<float> generated (dsp::Octave& o, const std::vector<float>& x)
{
    std::vector<float> y = x;
    size_t i = 0;
    for (int k = 0; i < y.size(); ++k)
    {
        const auto n = std::min<size_t> ((size_t) qmtest::chunkPattern[k % 7], y.size() - i);
        float* ch[] = { y.data() + i };
        EXPECT_TRUE (o.process ({ ch, 1, (int) n }));
        i += n;
    }
    for (size_t j = 0; j < y.size(); ++j)
        y[j] -= x[j];
    return y;
}

void setUp (dsp::Octave& o, const dsp::Octave::Settings& s = settings())
{
    EXPECT_TRUE (o.prepare ({ fs, 512, 1 }));
    o.setSettings (s);
}

// The frequency of the largest DFT bin of x (Hann window) between lowHz and highHz.
double peakFrequency (const std::vector<float>& x, double lowHz, double highHz)
{
    const auto n = x.size();
    const double binHz = fs / (double) n;
    double bestHz = 0.0, best = -1.0;
    for (auto k = (size_t) std::ceil (lowHz / binHz); (double) k * binHz <= highHz; ++k)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) n);
            const double a = -2.0 * pi * (double) k * (double) i / (double) n;
            re += w * x[i] * std::cos (a);
            im += w * x[i] * std::sin (a);
        }
        const double m = re * re + im * im;
        if (m > best)
        {
            best = m;
            bestHz = (double) k * binHz;
        }
    }
    return bestHz;
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (to - from, 1));
}

// A bass-like note: fundamental with a second and third harmonic.
std::vector<float> note (double f, double seconds, double amplitude = 0.4)
{
    const int n = (int) (seconds * fs);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double p = 2.0 * pi * f * i / fs;
        x[(size_t) i] = (float) (amplitude * (std::sin (p) + 0.35 * std::sin (2.0 * p) + 0.15 * std::sin (3.0 * p)));
    }
    return x;
}

// What the generator added to x, fed one sample at a time, and the first sample after
// which it was locked (-1 when it never was).
struct Lock
{
    std::vector<float> added;
    int at = -1;
};

Lock firstLock (dsp::Octave& o, const std::vector<float>& x)
{
    Lock r { std::vector<float> (x.size()), -1 };
    for (size_t i = 0; i < x.size(); ++i)
    {
        float v = x[i];
        float* ch[] = { &v };
        EXPECT_TRUE (o.process ({ ch, 1, 1 }));
        r.added[i] = v - x[i];
        if (r.at < 0 && o.isLocked())
            r.at = (int) i;
    }
    return r;
}
} // namespace

TEST (Octave, SteadyNoteGivesItsSubOctaveWithinOneBin)
{
    struct Case
    {
        double inputHz;
        float level1, level2;
        double expectedHz;
    };
    for (const auto& c : { Case { 110.0, 1.0f, 0.0f, 55.0 }, Case { 82.4, 1.0f, 0.0f, 41.2 },
                           Case { 110.0, 0.0f, 1.0f, 27.5 } })
    {
        SCOPED_TRACE (c.inputHz);
        dsp::Octave o;
        setUp (o, settings (c.level1, c.level2));
        const auto y = generated (o, note (c.inputHz, 1.5));
        const std::vector<float> tail (y.end() - 32768, y.end());
        const double binHz = fs / 32768.0;
        EXPECT_NEAR (peakFrequency (tail, 15.0, 400.0), c.expectedHz, binHz);
        EXPECT_GT (rms (tail, 0, tail.size()), 0.05);
        EXPECT_TRUE (o.isLocked());
    }
}

TEST (Octave, FollowsAGlideFrom82To41Hz)
{
    dsp::Octave o;
    setUp (o);
    // An exponential glide over two seconds after half a second of steady 82 Hz.
    const int steady = (int) (0.5 * fs), glide = (int) (2.0 * fs), n = steady + glide + (int) (0.5 * fs);
    std::vector<float> x ((size_t) n);
    std::vector<double> hz ((size_t) n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = std::clamp ((double) (i - steady) / glide, 0.0, 1.0);
        hz[(size_t) i] = 82.0 * std::pow (0.5, t);
        phase += 2.0 * pi * hz[(size_t) i] / fs;
        x[(size_t) i] = (float) (0.4 * (std::sin (phase) + 0.3 * std::sin (2.0 * phase)));
    }
    const auto y = generated (o, x);

    // Each period of the generated signal (between rising zero crossings) against two input
    // periods at its middle.
    int last = -1, checked = 0;
    for (int i = (int) (0.2 * fs); i < n; ++i)
    {
        if (! (y[(size_t) i - 1] < 0.0f && y[(size_t) i] >= 0.0f))
            continue;
        if (last >= 0)
        {
            const double expected = 2.0 * fs / hz[(size_t) ((last + i) / 2)];
            EXPECT_NEAR ((double) (i - last), expected, 0.06 * expected) << "at sample " << i;
            ++checked;
        }
        last = i;
    }
    EXPECT_GT (checked, 60);
}

TEST (Octave, SilentWithinTheHoldAndFadeAfterThePlayingStops)
{
    for (const double hzIn : { 41.0, 110.0, 220.0 })
    {
        SCOPED_TRACE (hzIn);
        dsp::Octave o;
        setUp (o);
        auto x = note (hzIn, 1.0);
        const size_t stop = x.size();
        x.resize (x.size() + (size_t) (1.0 * fs), 0.0f);
        const auto y = generated (o, x);
        ASSERT_GT (rms (y, stop - 4800, stop), 0.05);
        // The gate holds 50 ms past the last loud sample and the output then fades over 4 ms.
        const auto quietFrom = stop + (size_t) (0.055 * fs);
        for (size_t i = quietFrom; i < y.size(); ++i)
            ASSERT_EQ (y[i], 0.0f) << "at " << (double) (i - stop) / fs << " s after the stop";
        EXPECT_FALSE (o.isLocked());
    }
}

TEST (Octave, EdgeCases)
{
    // Silence: nothing added, never locked.
    {
        dsp::Octave o;
        setUp (o);
        const auto y = generated (o, std::vector<float> ((size_t) fs, 0.0f));
        EXPECT_EQ (rms (y, 0, y.size()), 0.0);
        EXPECT_FALSE (o.isLocked());
        // The silence leaves no trace: a note then sounds as on a generator that heard only
        // a tenth of a second of it.
        dsp::Octave brief;
        setUp (brief);
        generated (brief, std::vector<float> ((size_t) (0.1 * fs), 0.0f));
        EXPECT_EQ (generated (o, note (82.0, 0.5)), generated (brief, note (82.0, 0.5)));
    }
    // A steady 55 Hz note: nothing is added before the lock, then the octave fades in over
    // 4 ms (192 samples): never above the fade's share of its settled peak, and near that
    // peak just after. Settled, the octave below repeats every two input cycles (1745.5
    // samples).
    {
        dsp::Octave o;
        setUp (o);
        const auto x = qmtest::sine ((int) fs, 55.0, fs, 0.5);
        const auto lock = firstLock (o, x);
        const int at = lock.at;
        ASSERT_GE (at, 0);
        const auto& y = lock.added;
        for (int i = 0; i < at; ++i)
            ASSERT_EQ (y[(size_t) i], 0.0f) << i;
        double settled = 0.0, afterFade = 0.0;
        for (int i = at; i < at + 24000; ++i)
            settled = std::max (settled, (double) std::fabs (y[(size_t) i]));
        for (int j = 0; j < 192; ++j)
            ASSERT_LE (std::fabs (y[(size_t) (at + j)]), (j + 1) / 192.0 * settled) << j;
        for (int j = 192; j < 288; ++j)
            afterFade = std::max (afterFade, (double) std::fabs (y[(size_t) (at + j)]));
        EXPECT_GT (afterFade, 0.9 * settled);
        int last = -1, periods = 0;
        for (int i = at + 10000; i < (int) y.size(); ++i)
        {
            if (! (y[(size_t) i - 1] < 0.0f && y[(size_t) i] >= 0.0f))
                continue;
            if (last >= 0)
            {
                EXPECT_NEAR (i - last, 1745.5, 1.0) << i;
                ++periods;
            }
            last = i;
        }
        EXPECT_GT (periods, 10);
    }
    // Notes above 480 Hz are not taken as cycles: the detector's onset adds at most a short
    // burst (under 15 ms), and once the input's 10 ms fade-in and that onset have passed,
    // nothing locks and nothing is added.
    for (const double hz : { 600.0, 1000.0, 2000.0 })
    {
        dsp::Octave o;
        setUp (o);
        const auto x = qmtest::sine ((int) fs, hz, fs, 0.8);
        const std::vector<float> onset (x.begin(), x.begin() + 4800), rest (x.begin() + 4800, x.end());
        const auto burst = generated (o, onset);
        EXPECT_LT (std::count_if (burst.begin(), burst.end(), [] (float v) { return v != 0.0f; }), 720) << hz;
        const auto y = firstLock (o, rest);
        EXPECT_EQ (y.at, -1) << hz;
        EXPECT_EQ (rms (y.added, 0, y.added.size()), 0.0) << hz;
    }
    // Below 22 Hz tracking never settles: nothing locks and nothing is added, and a note
    // after it still locks within 50 ms.
    {
        dsp::Octave o;
        setUp (o);
        const auto x = qmtest::sine ((int) (3 * fs), 15.0, fs, 0.8);
        std::vector<float> added;
        for (size_t i = 0; i < x.size(); i += 32)
        {
            std::vector<float> piece (x.begin() + (long) i, x.begin() + (long) std::min (i + 32, x.size()));
            const auto y = generated (o, piece);
            added.insert (added.end(), y.begin(), y.end());
            ASSERT_FALSE (o.isLocked());
        }
        EXPECT_EQ (rms (added, 0, added.size()), 0.0);
        const auto after = firstLock (o, note (82.0, 0.5));
        ASSERT_GE (after.at, 0);
        EXPECT_LT (after.at, (int) (0.05 * fs));
    }
    // Both levels at 0: idle at the next housekeeping, the audio passes untouched, and the
    // state is cleared: raised again, the levels sound as on a generator that never played.
    {
        dsp::Octave o;
        setUp (o);
        generated (o, note (110.0, 0.5));
        o.setSettings (settings (0.0f, 0.0f));
        generated (o, note (110.0, 0.05));
        const auto x = note (110.0, 0.5);
        const auto y = generated (o, x);
        EXPECT_EQ (rms (y, 0, y.size()), 0.0);
        dsp::Octave fresh;
        setUp (fresh, settings (0.0f, 0.0f));
        generated (fresh, note (110.0, 0.05));
        o.setSettings (settings());
        fresh.setSettings (settings());
        EXPECT_EQ (generated (o, note (82.0, 0.5)), generated (fresh, note (82.0, 0.5)));
    }
}

// The bounds follow the period once two periods agree. When the note stops, the lock ends
// within 1.25 periods of its last cycle (which came before the stop), not at the 22 Hz limit.
// After a pause the octave comes back within half a period when the next cycle arrives
// inside two periods of the last (the tracking held), and takes more than a period to lock
// anew after a longer pause; at 41 Hz two periods pass the longest period, which bounds them.
TEST (Octave, KeepsThePitchThroughPausesShorterThanTwoPeriods)
{
    struct Case
    {
        double hz;
        int shortPause, longPause;
    };
    for (const Case c : { Case { 55.0, 600, 1100 }, Case { 110.0, 350, 700 }, Case { 41.0, 700, 1010 } })
    {
        SCOPED_TRACE (c.hz);
        const double period = fs / c.hz;
        const int stop = (int) std::lround (std::floor (0.5 * c.hz) * period);
        for (const int pause : { 0, c.shortPause, c.longPause })
        {
            SCOPED_TRACE (pause);
            std::vector<float> x ((size_t) (stop + pause) + (size_t) (0.3 * fs), 0.0f);
            for (int i = 0; i < stop; ++i)
                x[(size_t) i] = (float) (0.5 * std::sin (2.0 * pi * c.hz * i / fs));
            if (pause > 0)
                for (size_t i = (size_t) (stop + pause); i < x.size(); ++i)
                    x[i] = (float) (0.5 * std::sin (2.0 * pi * c.hz * (double) (i - (size_t) (stop + pause)) / fs));
            dsp::Octave o;
            setUp (o);
            int lost = -1, back = -1;
            for (size_t i = 0; i < x.size(); ++i)
            {
                float* ch[] = { &x[i] };
                ASSERT_TRUE (o.process ({ ch, 1, 1 }));
                if (lost < 0 && i >= (size_t) stop && ! o.isLocked())
                    lost = (int) i - stop;
                if (pause > 0 && back < 0 && i >= (size_t) (stop + pause) && o.isLocked())
                    back = (int) i - stop - pause;
            }
            ASSERT_GE (lost, 0);
            EXPECT_GT (lost, period / 4.0);
            EXPECT_LE (lost, 1.25 * period + 1.0);
            if (pause == 0)
                continue;
            ASSERT_GE (back, 0);
            EXPECT_LT (lost, pause);
            if (pause == c.shortPause)
                EXPECT_LT (back, period / 2.0);
            else
                EXPECT_GT (back, period);
        }
    }
}

// Non-finite fields keep the old values and the rest are clamped: each case sounds exactly
// as the settings it should become, on a loud note and on a quiet one that only the
// threshold it should become lets through (or holds back).
TEST (Octave, SettingsKeepNonFiniteFieldsAndClampTheRest)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        dsp::Octave::Settings given, becomes;
        double quietDb;
        bool quietSounds;
    };
    const Case cases[] = {
        { { 1.25f, 0.0f, inf, 0.0f, nan, -inf, nan }, { 1.25f, 0.0f, 1.25f, 0.0f, 120.0f, 25.0f, -50.0f }, -45.0, true },
        { { 1.25f, 0.0f, 5.0f, 0.5f, 10.0f, 200.0f, -120.0f }, { 1.25f, 0.0f, 2.0f, 0.5f, 30.0f, 80.0f, -90.0f }, -100.0, false },
        { { 1.25f, 0.0f, -1.0f, 1.0f, 5000.0f, 1.0f, 0.0f }, { 1.25f, 0.0f, 0.0f, 1.0f, 2000.0f, 10.0f, -20.0f }, -10.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.quietDb);
        auto x = note (82.0, 0.5);
        const auto quiet = note (82.0, 0.5, std::pow (10.0, c.quietDb / 20.0));
        x.resize (x.size() + (size_t) (0.2 * fs), 0.0f);
        x.insert (x.end(), quiet.begin(), quiet.end());
        dsp::Octave given, becomes;
        ASSERT_TRUE (given.prepare ({ fs, 256, 1 }));
        ASSERT_TRUE (becomes.prepare ({ fs, 256, 1 }));
        given.setSettings (c.given);
        becomes.setSettings (c.becomes);
        const auto y = generated (given, x);
        EXPECT_EQ (y, generated (becomes, x));
        const size_t quietFrom = x.size() - quiet.size();
        EXPECT_GT (rms (y, 0, quietFrom), 0.01);
        EXPECT_EQ (rms (y, quietFrom + 4800, y.size()) > 0.0, c.quietSounds);
    }
}

TEST (Octave, RefusesWhatItCannotTake)
{
    dsp::Octave unprepared;
    std::vector<float> a (64, 0.25f), b (64, 0.25f);
    float* two[] = { a.data(), b.data() };
    EXPECT_FALSE (unprepared.process ({ two, 1, 64 }));

    for (const double rate : { 7000.0, 800000.0, 0.0, std::numeric_limits<double>::quiet_NaN() })
    {
        dsp::Octave o;
        EXPECT_FALSE (o.prepare ({ rate, 64, 1 })) << rate;
        EXPECT_FALSE (o.process ({ two, 1, 64 })) << rate;
    }

    dsp::Octave o;
    setUp (o);
    EXPECT_FALSE (o.process ({ two, 2, 64 })); // prepared for one channel
    EXPECT_FALSE (o.process ({ two, -1, 64 }));
    EXPECT_FALSE (o.process ({ two, 1, -1 }));
    EXPECT_FALSE (o.process ({ nullptr, 1, 64 }));
    float* missing[] = { nullptr };
    EXPECT_FALSE (o.process ({ missing, 1, 64 }));
    EXPECT_TRUE (o.process ({ two, 1, 0 }));
    EXPECT_EQ (a, std::vector<float> (64, 0.25f));
    EXPECT_EQ (b, std::vector<float> (64, 0.25f));

    // Non-finite and huge samples reach the detector as 0 and +-4; the output stays finite.
    auto x = note (110.0, 0.5);
    for (size_t i = 0; i < x.size(); i += 97)
        x[i] = (i / 97) % 2 ? std::numeric_limits<float>::quiet_NaN() : 1e30f;
    const auto y = generated (o, x);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_TRUE (! std::isfinite (x[i]) || std::fabs (x[i]) > 1e20f || std::isfinite (y[i])) << i;
}

TEST (Octave, NoChannelsWindsTheStateDown)
{
    dsp::Octave o;
    setUp (o);
    generated (o, note (110.0, 0.5));
    ASSERT_TRUE (o.isLocked());
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (o.process ({ nullptr, 0, 512 }));
    EXPECT_FALSE (o.isLocked());
    // Nothing is left to fade out or to track: playing again sounds exactly as on a
    // generator that heard only silence, and it locks again.
    dsp::Octave quiet;
    setUp (quiet);
    generated (quiet, std::vector<float> ((size_t) (0.1 * fs), 0.0f));
    const auto y = generated (o, note (110.0, 0.5));
    EXPECT_EQ (y, generated (quiet, note (110.0, 0.5)));
    EXPECT_GT (rms (y, y.size() - 4800, y.size()), 0.05);
}

TEST (OctaveRealTime, ProcessNeitherAllocatesNorLocks)
{
    dsp::Octave o;
    ASSERT_TRUE (o.prepare ({ fs, 512, 2 }));
    const auto x = note (82.0, 1.0);
    std::vector<float> l (512), r (512);
    qmtest::AllocationGuard guard;
    for (size_t i = 0; i + 512 <= x.size(); i += 512)
    {
        std::copy (x.begin() + (long) i, x.begin() + (long) i + 512, l.begin());
        std::copy (l.begin(), l.end(), r.begin());
        float* ch[] = { l.data(), r.data() };
        o.setSettings (settings (i % 4096 == 0 ? 1.5f : 1.0f, 0.5f, 20.0f));
        o.process ({ ch, 2, 512 });
        o.process ({ nullptr, 0, 512 });
    }
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
