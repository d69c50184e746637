// The strobe tracker: wheel drift against exact reference oscillators.

#include "dsp/tuner/StrobeTracker.h"

#include "dsp/tuner/AnalysisRing.h"
#include "TunerSignals.h"
#include "../Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double fs = 48000.0;

struct StrobeRun
{
    AnalysisRing ring;
    StrobeTracker strobe;
    uint32_t now = 1000;

    explicit StrobeRun (double rate = fs) { strobe.configure (rate); }

    // Ticks over x as the timer does, the pitch tracker's median given as medianHz.
    void feed (const std::vector<float>& x, double medianHz, double rate = fs, double referenceHz = 440.0)
    {
        tunertest::feedByTicks (ring, x, rate, now, [&] (uint32_t) { strobe.update (ring, medianHz, referenceHz, -60.0); });
    }
};

// A tone with harmonics 1, 2 and 4 at f.
std::vector<float> harmonicTone (int n, double f, double rate = fs)
{
    auto x = qmtest::sine (n, f, rate, 0.2);
    const auto h2 = qmtest::sine (n, 2 * f, rate, 0.1, 0.4), h4 = qmtest::sine (n, 4 * f, rate, 0.05, 1.1);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += h2[i] + h4[i];
    return x;
}

TEST (StrobeTracker, AnInTuneNoteStandsStillAndOneHertzSharpTurnsOncePerSecond)
{
    struct Case
    {
        double toneHz, targetHz;
        double driftRate; // expected, turns per second scaled to A4
    };
    const Case cases[] = {
        { 440.0, 440.0, 0.0 },
        { 441.0, 440.0, 1.0 },
        { 439.0, 440.0, -1.0 },
        { 110.0, 110.0, 0.0 },
        // At 110 Hz, +0.25 Hz is the same 3.9 cents as +1 Hz at 440: the wheel turns the same.
        { 110.25, 110.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        StrobeRun run;
        run.feed (harmonicTone ((int) (fs * 0.6), c.toneHz), c.toneHz);
        // Measure over the next two seconds, once every partial has locked.
        std::array<double, 3> startWheel {};
        for (size_t k = 0; k < 3; ++k)
        {
            ASSERT_TRUE (run.strobe.partials()[k].locked) << c.toneHz << " partial " << k;
            startWheel[k] = run.strobe.partials()[k].cycles;
        }
        const auto tone = harmonicTone ((int) (fs * 2.6), c.toneHz);
        run.feed (std::vector<float> (tone.begin() + (long) (fs * 0.6), tone.end()), c.toneHz);
        EXPECT_NEAR (run.strobe.targetHz(), c.targetHz, 1e-9);
        for (size_t k = 0; k < 3; ++k)
        {
            const auto& p = run.strobe.partials()[k];
            const double turnsPerSecond = (p.cycles - startWheel[k]) * 440.0 / c.targetHz / 2.0;
            EXPECT_NEAR (turnsPerSecond, c.driftRate, c.driftRate == 0.0 ? 0.01 : 0.05) << c.toneHz << " partial " << k;
            EXPECT_NEAR (p.driftRate, c.driftRate, c.driftRate == 0.0 ? 0.01 : 0.05) << c.toneHz << " partial " << k;
            EXPECT_GT (p.relativeMagnitude, 0.0f);
        }
        EXPECT_FLOAT_EQ (run.strobe.partials()[0].relativeMagnitude, 1.0f) << "the fundamental is the strongest";
    }
}

TEST (StrobeTracker, SettleTimesFollowTheBandwidth)
{
    struct Case
    {
        double hz;
        int settleSamples;
    };
    // K = clamp (f / 8, 2, 12) Hz, settle = ceil (12 / (2 pi K) fs).
    const Case cases[] = { { 82.40689, 8900 }, { 440.0, 7640 }, { 12.0, 45837 }, { 200.0, 7640 } };
    for (const auto& c : cases)
    {
        StrobeRun run;
        run.feed (qmtest::sine ((int) (fs * 0.033), c.hz, fs, 0.2), c.hz);
        EXPECT_EQ (run.strobe.settleSamples(), c.settleSamples) << c.hz;
    }

    // The fundamental locks only after its settle time: fed in 1 ms steps, it is unlocked at
    // 8900 samples less 1 ms after the gate opens and locked 2 ms after.
    AnalysisRing ring;
    StrobeTracker strobe;
    strobe.configure (fs);
    const auto tone = qmtest::sine ((int) fs, 82.40689, fs, 0.2);
    int lockedAt = -1;
    strobe.update (ring, 82.40689, 440.0, -60.0);
    for (int pos = 0; pos + 48 <= (int) tone.size() && lockedAt < 0; pos += 48)
    {
        ring.push (tone.data() + pos, 48);
        strobe.update (ring, 82.40689, 440.0, -60.0);
        if (strobe.partials()[0].locked)
            lockedAt = pos + 48;
    }
    // The gate opens once the 20 ms mean square crosses the floor, a few ms in.
    EXPECT_GE (lockedAt, 8900);
    EXPECT_LE (lockedAt, 8900 + 48 * 8);
}

TEST (StrobeTracker, TheNoteSticksWithin65CentsAndSwitchesBeyond)
{
    StrobeRun run;
    run.feed (harmonicTone ((int) (fs * 0.2), 440.0), 440.0);
    EXPECT_EQ (run.strobe.note(), 69);
    run.feed (harmonicTone ((int) (fs * 0.1), 440.0 * std::exp2 (60.0 / 1200.0)), 440.0 * std::exp2 (60.0 / 1200.0));
    EXPECT_EQ (run.strobe.note(), 69) << "60 cents keeps the note";
    run.feed (harmonicTone ((int) (fs * 0.1), 440.0 * std::exp2 (70.0 / 1200.0)), 440.0 * std::exp2 (70.0 / 1200.0));
    EXPECT_EQ (run.strobe.note(), 70) << "70 cents switches";

    // No note: the loop stops.
    run.feed (harmonicTone ((int) (fs * 0.1), 440.0), 0.0);
    EXPECT_FALSE (run.strobe.active());
    // A reference change retunes the same note.
    run.feed (harmonicTone ((int) (fs * 0.1), 432.0), 432.0, fs, 432.0);
    EXPECT_EQ (run.strobe.note(), 69);
    EXPECT_NEAR (run.strobe.targetHz(), 432.0, 1e-9);
}

TEST (StrobeTracker, PartialsAboveNearlyHalfTheRateStayOff)
{
    // At 8000 Hz the 4th harmonic of 1000 Hz (4000 Hz) lies above 0.45 fs = 3600 Hz.
    StrobeRun run (8000.0);
    run.feed (qmtest::sine (4000, 1000.0, 8000.0, 0.2), 1000.0, 8000.0);
    EXPECT_EQ (run.strobe.note(), 83);
    const double target = run.strobe.targetHz();
    EXPECT_TRUE (run.strobe.partials()[0].active);
    EXPECT_EQ (run.strobe.partials()[1].active, 2 * target < 3600.0);
    EXPECT_FALSE (run.strobe.partials()[2].active);
}

TEST (StrobeTracker, ADyingNoteUnlocksAndANewPluckRelocks)
{
    StrobeRun run;
    run.feed (harmonicTone ((int) (fs * 0.6), 220.0), 220.0);
    ASSERT_TRUE (run.strobe.partials()[0].locked);
    // 40 dB down: the note has died away.
    auto quiet = harmonicTone ((int) (fs * 0.2), 220.0);
    for (auto& v : quiet)
        v *= 0.01f;
    run.feed (quiet, 220.0);
    EXPECT_FALSE (run.strobe.partials()[0].locked);
    run.feed (harmonicTone ((int) (fs * 0.6), 220.0), 220.0);
    EXPECT_TRUE (run.strobe.partials()[0].locked);

    // Leaving the strobe display restarts from the newest samples next time.
    run.strobe.leaveStrobe();
    EXPECT_FALSE (run.strobe.strobeMode());
    run.feed (harmonicTone ((int) (fs * 0.033), 220.0), 220.0);
    EXPECT_TRUE (run.strobe.strobeMode());
    EXPECT_FALSE (run.strobe.partials()[0].locked);
}
} // namespace
