// The bypass wire: the fixed ring delay behind the bypass crossfade.

#include "capture/rigplayer/BypassWire.h"
#include "support/AllocationGuard.h"
#include "dsp/Signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using qmtest::chunkPattern;
using qmtest::delayed;
using qmtest::noise;

//==============================================================================
struct WireCase
{
    int length;
    int delay;
    // The requested delay is clamped to between 0 and the ring length minus one, and the ring
    // length is never below 2. A length of 600 turns 604 into 599, and a length of 1 turns 5 into
    // 1.
    int expectedDelay;
};

class BypassWireDelay : public ::testing::TestWithParam<WireCase>
{
};

TEST_P (BypassWireDelay, OutputIsTheInputDelayedByTheClampedAmount)
{
    const auto c = GetParam();
    BypassWire wire;
    // Blocks are prepared at 128 samples. Each chunk fed below has to fit in that, because feed
    // drops the excess and the output would then fall out of step with the input.
    wire.prepare ({ 48000.0, 128, 2 }, c.length);

    // 3000 samples go round a 600-sample ring five times, so reads and writes across the wrap are
    // covered too.
    const int total = 3000;
    const auto left = noise (total, 1);
    const auto right = noise (total, 2);

    int t = 0;
    for (int k = 0; t < total; ++k)
    {
        // Uneven chunks make the wrap fall at varying places within a block. The min trims the
        // last chunk so that t ends exactly at total.
        const int n = std::min (chunkPattern[k % 7], total - t);
        const float* in[] = { left.data() + t, right.data() + t };
        wire.feed (in, 2, n, c.delay);
        for (int i = 0; i < n; ++i)
        {
            // output holds just the latest block and is indexed from its start, while delayed
            // takes the absolute position t + i.
            ASSERT_EQ (wire.output (0)[i], delayed (left, t + i, c.expectedDelay)) << "sample " << t + i;
            ASSERT_EQ (wire.output (1)[i], delayed (right, t + i, c.expectedDelay)) << "sample " << t + i;
        }
        t += n;
    }
}

INSTANTIATE_TEST_SUITE_P (Delays, BypassWireDelay,
                          ::testing::Values (WireCase { 600, 0, 0 }, // the sample just written
                                             WireCase { 600, 1, 1 },
                                             WireCase { 600, 257, 257 },
                                             WireCase { 600, 599, 599 }, // the longest it holds
                                             WireCase { 600, 604, 599 }, // beyond: clamped
                                             WireCase { 600, -3, 0 },
                                             WireCase { 1, 5, 1 })); // the ring is at least 2 long

TEST (BypassWire, ChannelsAndSamplesBeyondThePreparedSizesAreNotWritten)
{
    BypassWire wire;
    // Prepared for one channel of four samples, then fed two channels of six, so both limits are
    // exceeded in one call.
    wire.prepare ({ 48000.0, 4, 1 }, 16);
    EXPECT_EQ (wire.outputStride(), 4);

    const std::vector<float> a { 1, 2, 3, 4, 5, 6 };
    const std::vector<float> b { 9, 9, 9, 9, 9, 9 };
    const float* in[] = { a.data(), b.data() };
    wire.feed (in, 2, 6, 0);
    EXPECT_THAT (std::vector<float> (wire.output (0), wire.output (0) + 4), ::testing::ElementsAre (1, 2, 3, 4));

    // Only four samples went in, so the ring continues after the 4, not after the 6.
    const std::vector<float> next { 7, 8 };
    const float* in2[] = { next.data() };
    // The ring now holds 1 2 3 4 7 8. Three samples behind the 7 is the 2, and three behind the 8
    // is the 3. Had the 5 and 6 been stored, the result would be 4 and 5.
    wire.feed (in2, 1, 2, 3);
    EXPECT_EQ (wire.output (0)[0], 2.0f);
    EXPECT_EQ (wire.output (0)[1], 3.0f);
}

TEST (BypassWireRealTime, FeedNeitherAllocatesNorLocks)
{
    BypassWire wire;
    // The ring is 24512 long, so the delay of 24020 used below is not clamped.
    wire.prepare ({ 48000.0, 512, 2 }, 512 + 24000);
    const auto x = noise (512, 3);
    const float* in[] = { x.data(), x.data() };

    // Constructed after prepare and the noise buffer, so that their allocations are not counted.
    // The 200 blocks make 102400 samples, enough to wrap the ring four times.
    qmtest::AllocationGuard guard;
    for (int i = 0; i < 200; ++i)
        wire.feed (in, 2, 512, 24000 + 20);
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.frees(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}

} // namespace
