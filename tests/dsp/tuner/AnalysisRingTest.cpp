// The tuner's lock-free ring: counts, skips, the 2^32 wrap and a racing writer.

#include "dsp/tuner/AnalysisRing.h"

#include "support/AllocationGuard.h"
#include "support/RunTogether.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace
{
// Sample value for stream position p: exact in a float and unique within a ring's span.
float mark (uint32_t p)
{
    return (float) (p & 0xffffffu);
}

std::vector<float> marks (uint32_t from, int n)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = mark (from + (uint32_t) i);
    return v;
}

TEST (AnalysisRing, ReadsWhatArrivedSinceTheCursorAndCountsWhatItMissed)
{
    struct Case
    {
        const char* what;
        uint32_t startTotal;
        int pushed;  // samples pushed (in chunks of 1000) after the reader's cursor
        int maximum; // what the reader asks for
        int expectRead;
        uint32_t expectSkipped;
    };
    const Case cases[] = {
        { "a short read", 0, 3000, 24576, 3000, 0 },
        { "limited by the caller", 0, 3000, 1000, 1000, 2000 },
        { "behind by more than one read", 0, 30000, 24576, 24576, 30000 - 24576 },
        { "behind by more than the ring", 0, 100000, 24576, 24576, 100000 - 24576 },
        { "asking for more than one read", 0, 30000, 40000, 24576, 30000 - 24576 },
        { "negative maximum", 0, 500, -3, 0, 500 },
        { "across the 2^32 wrap", 0xffffffffu - 5000u, 12000, 24576, 12000, 0 },
        { "behind across the wrap", 0xffffffffu - 5000u, 60000, 24576, 24576, 60000 - 24576 },
    };
    for (const auto& c : cases)
    {
        AnalysisRing ring (c.startTotal);
        uint32_t cursor = ring.total();
        for (int done = 0; done < c.pushed; done += 1000)
        {
            const int n = std::min (1000, c.pushed - done);
            const auto chunk = marks (c.startTotal + (uint32_t) done, n);
            ring.push (chunk.data(), n);
        }
        std::vector<float> out (AnalysisRing::maxRead + 10, -1.0f);
        uint32_t skipped = 99;
        const int n = ring.readLatest (cursor, out.data(), c.maximum, skipped);
        EXPECT_EQ (n, c.expectRead) << c.what;
        EXPECT_EQ (skipped, c.expectSkipped) << c.what;
        EXPECT_EQ (cursor, c.startTotal + (uint32_t) c.pushed) << c.what;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (out[(size_t) i], mark (c.startTotal + c.expectSkipped + (uint32_t) i)) << c.what << " at " << i;
        EXPECT_EQ (out[(size_t) n], -1.0f) << c.what << ": wrote past the count";

        // Nothing new: an empty read.
        EXPECT_EQ (ring.readLatest (cursor, out.data(), 24576, skipped), 0) << c.what;
        EXPECT_EQ (skipped, 0u) << c.what;
    }
}

TEST (AnalysisRing, CopiesTheWholeRingOldestFirstAndKnowsWhetherAnythingArrived)
{
    AnalysisRing ring (0xffffffffu - 100u);
    EXPECT_FALSE (ring.everWritten());
    uint32_t cursor = 0;
    uint32_t skipped = 0;
    std::vector<float> out (AnalysisRing::capacity);
    // A cursor at the (zero) total of a fresh ring reads nothing.
    AnalysisRing fresh;
    EXPECT_EQ (fresh.readLatest (cursor, out.data(), 24576, skipped), 0);
    EXPECT_FALSE (fresh.everWritten());

    const auto data = marks (0xffffffffu - 100u, 40000);
    ring.push (data.data(), 20000);
    ring.push (data.data() + 20000, 20000);
    EXPECT_TRUE (ring.everWritten());
    ring.copyAll (out.data());
    for (int i = 0; i < AnalysisRing::capacity; ++i)
        ASSERT_EQ (out[(size_t) i], data[(size_t) (40000 - AnalysisRing::capacity + i)]) << i;
    // The newest few, oldest first; none, or more than the ring holds, clamp.
    for (const int n : { 0, 1, 4800, AnalysisRing::capacity, AnalysisRing::capacity + 5 })
    {
        std::vector<float> newest ((size_t) AnalysisRing::capacity + 8, -1.0f);
        ring.copyNewest (newest.data(), n);
        const int kept = std::min (n, AnalysisRing::capacity);
        for (int i = 0; i < kept; ++i)
            ASSERT_EQ (newest[(size_t) i], data[(size_t) (40000 - kept + i)]) << n << ": " << i;
        EXPECT_EQ (newest[(size_t) kept], -1.0f) << n << ": nothing written past the newest";
    }

    // One push longer than the ring keeps its newest samples.
    AnalysisRing big;
    big.push (data.data(), 40000);
    big.copyAll (out.data());
    EXPECT_EQ (big.total(), 40000u);
    EXPECT_EQ (out.front(), data[40000 - AnalysisRing::capacity]);
    EXPECT_EQ (out.back(), data.back());
}

TEST (AnalysisRingRealTime, PushNeitherAllocatesNorLocks)
{
    AnalysisRing ring;
    const auto data = marks (0, 4096);
    qmtest::AllocationGuard guard;
    for (int i = 0; i < 100; ++i)
        ring.push (data.data(), 1 + (i * 37) % 4096);
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.frees(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}

TEST (AnalysisRingConcurrency, ARacingReaderGetsOnlyTrueSamplesAndCountsEverySkip)
{
    // The writer pushes numbered samples as fast as it can while a reader with a small
    // buffer falls behind now and then: every sample it returns must be the one at its
    // position, and returned plus skipped must add up to everything pushed.
    AnalysisRing ring (0xffffffffu - 200000u); // the run crosses the 2^32 wrap
    const uint32_t first = ring.total();
    constexpr uint32_t toPush = 3000000;
    std::atomic<bool> done { false };
    std::atomic<uint64_t> badSamples { 0 };
    uint64_t readTotal = 0, skippedTotal = 0;
    uint32_t finalCursor = 0;

    qmtest::runTogether (2, [&] (int t) {
        if (t == 0)
        {
            std::vector<float> chunk (1100);
            uint32_t p = first;
            int size = 1;
            while (p - first < toPush)
            {
                const int n = (int) std::min<uint32_t> ((uint32_t) size, toPush - (p - first));
                for (int i = 0; i < n; ++i)
                    chunk[(size_t) i] = mark (p + (uint32_t) i);
                ring.push (chunk.data(), n);
                p += (uint32_t) n;
                size = size % 1000 + 97;
            }
            done.store (true);
            return;
        }
        std::vector<float> out (AnalysisRing::maxRead);
        uint32_t cursor = first;
        int maximum = 50;
        for (;;)
        {
            const bool last = done.load();
            const uint32_t before = cursor;
            uint32_t skipped = 0;
            const int n = ring.readLatest (cursor, out.data(), maximum, skipped);
            for (int i = 0; i < n; ++i)
                if (out[(size_t) i] != mark (before + skipped + (uint32_t) i))
                    badSamples.fetch_add (1);
            readTotal += (uint64_t) n;
            skippedTotal += skipped;
            maximum = maximum % 24576 + 4099;
            if (last)
                break;
        }
        finalCursor = cursor;
    });

    EXPECT_EQ (badSamples.load(), 0u);
    EXPECT_EQ (finalCursor, first + toPush);
    EXPECT_EQ (readTotal + skippedTotal, (uint64_t) toPush);
    EXPECT_GT (readTotal, 0u);
}
} // namespace
