// The frame-time governor fed scripted frame and GPU times (it reads no clock), and through the
// view that owns it.

#include "amps/halvor/sky/FrameStats.h"
#include "amps/halvor/sky/HalvorView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using halvor::FrameStats;

struct Governor
{
    FrameStats stats { false, 4, { 1.0, 0.9, 0.56, 0.3 } };
    std::vector<std::pair<double, int>> changes; ///< (clock, level)

    explicit Governor (bool gpuGate = false, bool exact = false)
    {
        stats.gpuGate = gpuGate;
        stats.gpuExact = exact;
        stats.levelCallback = [this] (int level) { changes.push_back ({ stats.clock, level }); };
    }

    // Frames of ms milliseconds (with GPU ms) for seconds of time.
    void run (double ms, double seconds, double gpuMs = 0, bool fixed = false)
    {
        for (double t = 0; t < seconds - 1e-9; t += ms / 1000)
            stats.note (ms / 1000, gpuMs, fixed);
    }
};

TEST (SkyFrameStats, MedianAndPercentile)
{
    EXPECT_EQ (FrameStats::median ({}), 0);
    EXPECT_EQ (FrameStats::percentile ({}), 0);
    EXPECT_EQ (FrameStats::median ({ 7 }), 7);
    EXPECT_EQ (FrameStats::percentile ({ 7 }), 7);
    std::vector<double> twenty;
    for (int i = 20; i >= 1; --i)
        twenty.push_back (i);
    EXPECT_EQ (FrameStats::median (twenty), 11);    // index 10 of 1 … 20
    EXPECT_EQ (FrameStats::percentile (twenty), 2); // index 1
    EXPECT_EQ (FrameStats::median ({ 3, 1 }), 3);
}

TEST (SkyFrameStats, SlowFramesStepDownAndProbe)
{
    Governor g;
    g.run (30, 3.0);
    ASSERT_GE (g.changes.size(), 1u);
    // Nothing in the first second; then the eighth frame over 1.2 × 16.67 steps down once.
    EXPECT_NEAR (g.changes[0].first, 1.0 + 7 * 0.03, 0.031);
    EXPECT_EQ (g.changes[0].second, 1);
    // The probe waits its second: 30 ms stays 30 ms, so it goes on down.
    ASSERT_GE (g.changes.size(), 2u);
    EXPECT_NEAR (g.changes[1].first - g.changes[0].first, 1.0, 0.031);
    EXPECT_EQ (g.changes[1].second, 2);
    // At the coarsest level the time is the display's: back to where the probe began.
    g.run (30, 3.0);
    ASSERT_EQ (g.changes.size(), 4u);
    EXPECT_EQ (g.changes[2].second, 3);
    EXPECT_EQ (g.changes[3].second, 0);
    EXPECT_NEAR (g.stats.refresh, 30, 1e-9);
    EXPECT_FALSE (g.stats.probing);
}

TEST (SkyFrameStats, AProbeThatHelpsEnds)
{
    Governor g;
    g.run (30, 1.5);
    ASSERT_EQ (g.changes.size(), 1u);
    g.run (16.67, 2.0); // the coarser level is fast enough
    EXPECT_EQ (g.changes.size(), 1u);
    EXPECT_FALSE (g.stats.probing);
    EXPECT_EQ (g.stats.level, 1);
}

TEST (SkyFrameStats, VerySlowFramesSkipALevel)
{
    Governor g;
    g.run (100, 2.0);
    ASSERT_GE (g.changes.size(), 1u);
    EXPECT_EQ (g.changes[0].second, 2);
}

TEST (SkyFrameStats, AnIdleGpuKeepsTheLevel)
{
    Governor g (true);
    g.run (30, 5.0, 5.0); // the GPU works 5 ms of each 30 ms frame: it waits for something else
    EXPECT_TRUE (g.changes.empty());
    // A busy GPU does step down.
    Governor busy (true);
    for (int i = 0; i < 200; ++i)
        busy.stats.note (0.03, 25 + (i % 2) * 0.01, false);
    ASSERT_FALSE (busy.changes.empty());
    EXPECT_EQ (busy.changes[0].second, 1);
}

TEST (SkyFrameStats, QuietAfterAStepAndEdgesOfTheLevels)
{
    Governor g;
    g.run (30, 1.3);
    ASSERT_EQ (g.changes.size(), 1u);
    const double at = g.changes[0].first;
    // Within 0.6 s nothing else is decided, even for much slower frames.
    while (g.stats.clock < at + 0.59)
        g.stats.note (0.1, 0, false);
    EXPECT_EQ (g.changes.size(), 1u);

    // Level 3 never steps further down.
    Governor coarse;
    coarse.stats.level = 3;
    coarse.run (16.67, 1.0);
    coarse.stats.refresh = FrameStats::sixtyHz;
    for (int i = 0; i < 100; ++i)
        coarse.stats.note (0.05, 0, false);
    for (const auto& c : coarse.changes)
        EXPECT_LE (c.second, 3);
    EXPECT_TRUE (coarse.changes.empty() || coarse.changes.back().second <= 3);
    // Level 0 never steps up.
    Governor fine;
    fine.run (16.67, 60);
    EXPECT_TRUE (fine.changes.empty());
    EXPECT_EQ (fine.stats.goodTime, 0);
}

TEST (SkyFrameStats, TheFirstSecondNeverDecides)
{
    Governor g;
    g.run (200, 0.99);
    EXPECT_TRUE (g.changes.empty());
    EXPECT_GT (g.stats.overCount + g.stats.meanFrame, 0);
}

TEST (SkyFrameStats, HoldsLearnFromStepsUp)
{
    Governor g;
    g.stats.level = 1;
    g.run (16.67, 1.0); // past the first second
    // Good frames for the hold (18 s) step up to level 0.
    g.run (16.67, 19.0);
    ASSERT_EQ (g.changes.size(), 1u);
    EXPECT_EQ (g.changes[0].second, 0);
    EXPECT_EQ (g.stats.upTo, 0);
    // Slow again within 6 s: the step up failed, level 0's hold doubles.
    g.run (30, 1.0);
    EXPECT_EQ (g.stats.level, 1);
    EXPECT_EQ (g.stats.hold[0], 36);
    g.run (16.67, 40.0); // the probe ends, the refresh settles, then 36 s of good frames
    EXPECT_EQ (g.stats.level, 0);
    g.run (30, 1.0);
    EXPECT_EQ (g.stats.hold[0], 72);
    // A step up that lasts 20 s halves it, not below 18.
    g.run (16.67, 120.0);
    ASSERT_EQ (g.stats.level, 0);
    EXPECT_EQ (g.stats.hold[0], 36);

    // Doubling stops at 600 s.
    FrameStats h (false, 4, { 1.0, 0.9, 0.56, 0.3 });
    h.hold[0] = 400;
    h.level = 1;
    h.upTo = 0;
    h.clock = 10;
    h.lastUpAt = 9;
    h.recent.clear();
    for (int i = 0; i < 20; ++i)
        h.note (0.03, 0, false);
    EXPECT_EQ (h.hold[0], 600);
}

TEST (SkyFrameStats, AFast120HzDisplayKeepsTheSixtyHertzFloor)
{
    Governor g (true);
    for (int i = 0; i < 600; ++i)
        g.stats.note (1.0 / 120, 2 + 0.001 * (i % 7), false);
    EXPECT_EQ (g.stats.refresh, FrameStats::sixtyHz);
    EXPECT_TRUE (g.changes.empty());
}

TEST (SkyFrameStats, AFixedQualityOnlyKeepsStatistics)
{
    Governor g;
    g.run (100, 10.0, 0, true);
    EXPECT_TRUE (g.changes.empty());
    EXPECT_NEAR (g.stats.meanFrame, 100, 1e-3);
    EXPECT_EQ (g.stats.window.size(), FrameStats::windowSize);
    EXPECT_EQ (g.stats.windowWorst, 100);
    EXPECT_NEAR (g.stats.clock, 10, 1e-9);
}

TEST (SkyFrameStats, BadTimesAreIgnored)
{
    Governor g (true, true);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan ("");
    for (int i = 0; i < 300; ++i)
    {
        const double gpu[] { nan, 0, -4, inf, -inf };
        g.stats.note (0.016, gpu[i % 5], false);
        const double dt[] { nan, inf, -0.01, 0, -inf };
        g.stats.note (dt[i % 5], 3, false);
    }
    // Neither the bad GPU times nor the frames with bad steps counted.
    EXPECT_EQ (g.stats.lastGpu, 0);
    EXPECT_EQ (g.stats.meanGpu, 0);
    EXPECT_NEAR (g.stats.clock, 300 * 0.016, 1e-9);
    EXPECT_EQ (g.stats.recent.size(), 125u); // two seconds of 16 ms frames
    g.stats.note (0.016, 3, false);
    EXPECT_EQ (g.stats.lastGpu, 3);
    for (const double v : { g.stats.meanFrame, g.stats.meanGpu, g.stats.refresh, g.stats.overTime, g.stats.goodTime,
                            g.stats.cooldown, g.stats.windowMedian, g.stats.windowWorst })
        EXPECT_TRUE (std::isfinite (v));
}

TEST (SkyFrameStats, ThroughTheView)
{
    halvor::HalvorView v;
    std::vector<int> heard;
    v.levelChanged = [&heard] (int level) { heard.push_back (level); };
    EXPECT_TRUE (v.frameStats.gpuGate);
    EXPECT_FALSE (v.frameStats.gpuExact);
    for (int i = 0; i < 60; ++i)
        v.frameStats.note (0.03, 0, v.qualityFixed);
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0], 1);
    EXPECT_EQ (v.quality, 1);
    // The callback clamps what it is handed, and calls only on a change.
    v.frameStats.levelCallback (7);
    EXPECT_EQ (v.quality, 3);
    v.frameStats.levelCallback (3);
    EXPECT_EQ (heard.size(), 2u);

    halvor::HalvorView::Options drive;
    drive.gpuTimesFromDrive = true;
    drive.gpuGate = false;
    halvor::HalvorView timed (drive);
    EXPECT_TRUE (timed.frameStats.gpuGate);
    EXPECT_TRUE (timed.frameStats.gpuExact);

    halvor::HalvorView::Options fixed;
    fixed.quality = 5;
    halvor::HalvorView held (fixed);
    EXPECT_EQ (held.quality, 3);
    int calls = 0;
    held.levelChanged = [&calls] (int) { ++calls; };
    for (int i = 0; i < 300; ++i)
        held.frameStats.note (0.1, 0, held.qualityFixed);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (held.quality, 3);
}
} // namespace
