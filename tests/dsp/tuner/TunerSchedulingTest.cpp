// The poly tuner's feeding and scheduling: decimation, onsets, when analyses start and how
// much work one tick may take.

#include "dsp/tuner/TunerEngine.h"

#include "dsp/tuner/AnalysisRing.h"
#include "dsp/tuner/Notes.h"
#include "TunerSignals.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
constexpr double fs = 48000.0;

// Builds the six strings of the first tuning at A = 440 Hz, each off by a known number of cents so
// that no string sits on its target. The time constants of the fundamentals run from 3.0 s for
// string 0 down to 1.25 s for string 5. `at` moves the whole pluck, which lets a test put silence
// before it or lay two strums over each other.
std::vector<tunertest::SynthString> plainStrum (double at = 0.0)
{
    std::vector<tunertest::SynthString> strings;
    const double detune[6] = { -20.0, 10.0, -4.0, 16.0, -25.0, 7.0 };
    for (int s = 0; s < 6; ++s)
    {
        tunertest::SynthString str;
        // Cents become a frequency ratio as 2^(cents / 1200): -20 cents multiplies the note by
        // about 0.9885.
        str.f0Hz = noteFrequencyHz (tunerTunings[0].notes[(size_t) s], 440.0) * std::exp2 (detune[s] / 1200.0);
        str.amplitude = 0.08;
        str.decaySeconds = 3.0 - 0.35 * s;
        str.startSeconds = at;
        strings.push_back (str);
    }
    return strings;
}

TEST (TunerScheduling, DecimationFollowsTheRate)
{
    struct Case
    {
        double rate;
        int decimation;
        double decimatedRate;
    };
    // 4000 Hz expects the same figures as 8000 Hz, so the decimated rate there is not the input
    // rate divided by 3; the sample count below still follows the real input, 4000 / 3 = 1333.
    const Case cases[] = { { 48000.0, 20, 2400.0 }, { 44100.0, 18, 2450.0 }, { 96000.0, 40, 2400.0 }, { 8000.0, 3, 8000.0 / 3.0 }, { 4000.0, 3, 8000.0 / 3.0 } };
    for (const auto& c : cases)
    {
        AnalysisRing ring;
        TunerEngine engine;
        // The first call on an empty ring prepares the engine for the rate, so the factor can be
        // read before any sample arrives.
        engine.analyse (ring, c.rate, -60.0);
        EXPECT_EQ (engine.decimation(), c.decimation) << c.rate;
        EXPECT_DOUBLE_EQ (engine.decimatedRate(), c.decimatedRate) << c.rate;
        // One second of input becomes one second of decimated samples.
        const std::vector<float> quarter ((size_t) c.rate / 4, 0.0f);
        const auto before = engine.decimatedCount();
        // Four pushes show that the decimator carries its remainder from read to read. At 44100 Hz
        // a quarter holds 11025 samples, or 612.5 decimated ones; dropping the half each time
        // would give 2448 instead of 2450.
        for (int i = 0; i < 4; ++i)
        {
            ring.push (quarter.data(), (int) quarter.size());
            engine.analyse (ring, c.rate, -60.0);
        }
        EXPECT_EQ (engine.decimatedCount() - before, (uint64_t) ((int) c.rate / c.decimation)) << c.rate;
    }
}

TEST (TunerScheduling, APluckIsAnalysedFirstAfterOneAndAQuarterSecondsThenEvery200MsAtMost)
{
    const auto x = tunertest::strum (plainStrum (0.5), 3.5, fs, 1e-5);
    AnalysisRing ring;
    TunerEngine engine;
    uint32_t now = 0;
    std::vector<uint64_t> starts;
    uint64_t lastStart = 0;
    bool firstJob = true;
    double worstTick = 0.0;
    int ticksRunning = 0;
    tunertest::feedByTicks (ring, x, fs, now, [&] (uint32_t) {
        engine.analyse (ring, fs, -60.0);
        // The budget bounds the work done before the last unit of a tick, so the total recorded in
        // the next line may pass it by that one unit.
        EXPECT_LT (engine.workBeforeFinalUnit(), TunerEngine::workBudget);
        worstTick = std::max (worstTick, engine.work());
        ticksRunning += engine.running() ? 1 : 0;
        // A changed start count is how the test notices a new analysis; the value is a position in
        // decimated samples, on the same scale as onsetTime().
        if (engine.lastAnalysisStartCount() != lastStart)
        {
            lastStart = engine.lastAnalysisStartCount();
            // Analyses started in the noise before the pluck are left out, since the timing rules
            // checked here count from the onset.
            if (engine.onsetCount() == 1)
            {
                starts.push_back (lastStart);
                if (firstJob)
                {
                    // 250 ms of settling and one second of window after the pluck.
                    EXPECT_EQ (engine.jobStart(), engine.onsetTime() + 600u);
                    // At 2400 samples a second, 3000 is 1.25 s: 600 of settling plus 2400 of
                    // window. One 33 ms tick brings 1584 input samples, about 79 decimated ones,
                    // hence the margin of 80.
                    EXPECT_GE (lastStart - engine.onsetTime(), 3000u);
                    EXPECT_LT (lastStart - engine.onsetTime(), 3000u + 80u) << "within one tick";
                    firstJob = false;
                }
            }
        }
    });
    EXPECT_EQ (engine.onsetCount(), 1);
    // The pluck at 0.5 s: onset within 20 ms of it.
    EXPECT_NEAR ((double) engine.onsetTime() / 2400.0, 0.5, 0.02);
    // The first start falls near 1.75 s of a 3.5 s signal, which leaves ample room for two more at
    // 200 ms (480 samples) or somewhat wider spacing.
    ASSERT_GE (starts.size(), 3u);
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE (starts[i] - starts[i - 1], 480u);
    EXPECT_GT (ticksRunning, 0) << "an analysis spread over several ticks";
    std::printf ("largest tick: %.0f work units\n", worstTick);
}

TEST (TunerScheduling, TwoTriggersWithin150MsAreOnePluck)
{
    struct Case
    {
        double gapSeconds;
        int onsets;
    };
    for (const auto& c : { Case { 0.1, 1 }, Case { 0.2, 2 } })
    {
        // Short plucks that die away within 100 ms.
        auto strings = plainStrum (0.5);
        auto second = plainStrum (0.5 + c.gapSeconds);
        // With a time constant of 20 ms a fundamental is down to e^-5, under 1 percent, after 100
        // ms. The second pluck therefore rises out of near silence, and in the 0.1 s case the time
        // between the two is what keeps it from counting.
        for (auto* group : { &strings, &second })
            for (auto& str : *group)
                str.decaySeconds = 0.02;
        strings.insert (strings.end(), second.begin(), second.end());
        const auto x = tunertest::strum (strings, 1.5, fs, 1e-5);
        AnalysisRing ring;
        TunerEngine engine;
        uint32_t now = 0;
        tunertest::feedByTicks (ring, x, fs, now, [&] (uint32_t) { engine.analyse (ring, fs, -60.0); });
        EXPECT_EQ (engine.onsetCount(), c.onsets) << c.gapSeconds;
    }
}

TEST (TunerScheduling, SilenceGivesNoOnsetAndEmptyAnalyses)
{
    const std::vector<float> silence ((size_t) (fs * 2.0), 0.0f);
    AnalysisRing ring;
    TunerEngine engine;
    uint32_t now = 0;
    std::set<uint64_t> starts;
    tunertest::feedByTicks (ring, silence, fs, now, [&] (uint32_t) {
        engine.analyse (ring, fs, -60.0);
        EXPECT_FALSE (engine.running()) << "a silent window ends at once";
        // Zero means that no analysis has started yet. The same count is seen on several ticks in
        // a row, and the set keeps it once.
        if (engine.lastAnalysisStartCount() > 0)
            starts.insert (engine.lastAnalysisStartCount());
    });
    EXPECT_EQ (engine.onsetCount(), 0);
    // Starts can happen only on ticks, so 200 ms can stretch to seven ticks or 231 ms; about five
    // fit into the second half of the signal, and four are asked for.
    EXPECT_GE (starts.size(), 4u) << "one attempt every 200 ms once a second exists";
    const auto& r = engine.published();
    EXPECT_EQ (r.windowMs, 0.0f);
    for (int s = 0; s < 6; ++s)
    {
        EXPECT_EQ (r.strings[(size_t) s].state, 0);
        EXPECT_EQ (r.strings[(size_t) s].levelDb, -200.0f);
        EXPECT_NEAR (r.strings[(size_t) s].targetHz, noteFrequencyHz (tunerTunings[0].notes[(size_t) s], 440.0), 1e-3);
    }
}

TEST (TunerScheduling, AGapInTheInputCountsAsAPluckAndCancelsTheJob)
{
    const auto x = tunertest::strum (plainStrum (0.0), 2.0, fs, 1e-5);
    AnalysisRing ring;
    TunerEngine engine;
    uint32_t now = 0;
    tunertest::feedByTicks (ring, std::vector<float> (x.begin(), x.begin() + (long) (fs * 1.4)), fs, now,
                            [&] (uint32_t) { engine.analyse (ring, fs, -60.0); });
    const int onsets = engine.onsetCount();
    // The timer stalls for a second: the ring overwrites what it had not read.
    ring.push (x.data() + (long) (fs * 1.4), (int) (fs * 0.6));
    engine.analyse (ring, fs, -60.0);
    EXPECT_EQ (engine.onsetCount(), onsets) << "not counted";
    // The onset is placed where the samples still readable after the gap begin: maxRead input
    // samples back from the newest, divided by the decimation of 20.
    EXPECT_EQ (engine.onsetTime(), engine.decimatedCount() - (uint64_t) (AnalysisRing::maxRead / 20));
}

TEST (TunerScheduling, DisplayModesRunOrResetTheEngine)
{
    const auto x = tunertest::strum (plainStrum (0.0), 2.0, fs, 1e-5);
    AnalysisRing ring;
    TunerEngine engine;
    uint32_t now = 0;
    // The second argument is the display mode (0 Needle, 2 Poly, 3 Auto) and the third whether the
    // tuner is on.
    tunertest::feedByTicks (ring, x, fs, now, [&] (uint32_t) { engine.tick (ring, 3, true, fs, -60.0); });
    EXPECT_GT (engine.published().windowMs, 0.0f);
    EXPECT_TRUE (engine.polyView()) << "Auto: a strum of several strings shows the poly view";
    // Needle: the engine resets once and the poly view goes.
    engine.tick (ring, 0, true, fs, -60.0);
    EXPECT_FALSE (engine.polyView());
    EXPECT_EQ (engine.published().windowMs, 0.0f);
    // A count back at zero shows that the history went too, not just the published result.
    EXPECT_EQ (engine.decimatedCount(), 0u);
    // Tuner off with the Poly display: the view stays poly, nothing runs.
    engine.tick (ring, 2, false, fs, -60.0);
    EXPECT_TRUE (engine.polyView());
    EXPECT_EQ (engine.decimatedCount(), 0u);
}

TEST (TunerScheduling, AnalysingAllocatesNothingAfterPrepare)
{
    const auto x = tunertest::strum (plainStrum (0.2), 2.5, fs, 1e-5);
    AnalysisRing ring;
    TunerEngine engine;
    engine.analyse (ring, fs, -60.0); // prepares
    uint32_t now = 0;
    size_t allocations = 0;
    tunertest::feedByTicks (ring, x, fs, now, [&] (uint32_t) {
        // The guard lives inside the callback, so allocations made by the feeding itself are not
        // counted against the engine.
        qmtest::AllocationGuard guard;
        engine.analyse (ring, fs, -60.0);
        allocations += guard.allocations();
    });
    // Without a published analysis the zero below would prove nothing.
    EXPECT_GT (engine.published().windowMs, 0.0f);
    EXPECT_EQ (allocations, 0u);
}
} // namespace
