// The growable dry delay that keeps a block's dry signal aligned with its output.

#include "dsp/core/DryDelay.h"
#include "support/AllocationGuard.h"
#include "dsp/Signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
using qmtest::chunkPattern;
using qmtest::delayed;
using qmtest::noise;

//==============================================================================
struct DryCase
{
    const char* name;
    // Passed to reserve as it stands, so it may be negative; the test then expects a line that
    // carries nothing.
    int carried;
    int delay;
    bool inPlace;
    int fixedBlock; // 0: the uneven pattern
};

class DryDelayPaths : public ::testing::TestWithParam<DryCase>
{
};

// Streams two different noise signals through the line block by block and compares every output
// sample with the source shifted by the expected delay. Separate noise per channel exposes
// channels that are swapped or share a history.
TEST_P (DryDelayPaths, DelaysBothChannelsByTheCarriedAmountAtMost)
{
    const auto c = GetParam();
    dsp::DryDelay line;
    line.reserve (c.carried);

    // The delay is limited to what the line carries: 150 asked of 100 gives 100, -4 gives 0, and 5
    // asked of a line reserved with -5 gives 0.
    const int expected = std::min (std::max (c.delay, 0), std::max (c.carried, 0));
    const int total = 2500;
    const auto left = noise (total, 11);
    const auto right = noise (total, 12);
    std::vector<float> bufL, bufR, outL, outR;

    int t = 0;
    for (int k = 0; t < total; ++k)
    {
        const int n = std::min (c.fixedBlock > 0 ? c.fixedBlock : chunkPattern[k % 7], total - t);
        // The input is copied afresh for each block because the in-place cases overwrite it, while
        // the expected values come from the untouched noise.
        bufL.assign (left.begin() + t, left.begin() + t + n);
        bufR.assign (right.begin() + t, right.begin() + t + n);
        // The marker value keeps output left over from the previous block from hiding a sample
        // that process did not write.
        outL.assign ((size_t) n, -7.0f);
        outR.assign ((size_t) n, -7.0f);
        const float* in[] = { bufL.data(), bufR.data() };
        float* ioPlace[] = { bufL.data(), bufR.data() };
        float* ioApart[] = { outL.data(), outR.data() };
        line.process (in, c.inPlace ? ioPlace : ioApart, 2, n, c.delay);

        const auto& gotL = c.inPlace ? bufL : outL;
        const auto& gotR = c.inPlace ? bufR : outR;
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (gotL[(size_t) i], delayed (left, t + i, expected)) << "sample " << t + i;
            ASSERT_EQ (gotR[(size_t) i], delayed (right, t + i, expected)) << "sample " << t + i;
        }
        t += n;
    }
    // Being limited from above counts as a shortfall, but a negative delay raised to 0 does not.
    EXPECT_EQ (line.hadShortfall(), c.delay > std::max (c.carried, 0));
}

// The cases cover delays below, at and above the carried length. Blocks of 2 with a delay of 3
// take each output from earlier blocks, and in place this also shows that input is saved before it
// is overwritten. Blocks of 64 are longer than the whole history of 10.
INSTANTIATE_TEST_SUITE_P (Cases, DryDelayPaths,
                          ::testing::Values (DryCase { "NoDelay", 63, 0, false, 0 },
                                             DryCase { "NoDelayInPlace", 63, 0, true, 0 },
                                             DryCase { "Drive63", 63, 63, false, 0 },
                                             DryCase { "Drive63InPlace", 63, 63, true, 0 },
                                             DryCase { "BlocksShorterThanDelayInPlace", 3, 3, true, 2 },
                                             DryCase { "BlocksLongerThanHistory", 10, 7, false, 64 },
                                             DryCase { "FullHistoryInPlace", 100, 100, true, 0 },
                                             DryCase { "Shortfall", 100, 150, false, 0 },
                                             DryCase { "ShortfallInPlace", 100, 150, true, 0 },
                                             DryCase { "NegativeDelay", 50, -4, true, 0 },
                                             DryCase { "NothingCarried", -5, 5, false, 0 }),
                          [] (const auto& tested) { return std::string (tested.param.name); });

TEST (DryDelay, ReserveClampsToTheLargestLine)
{
    dsp::DryDelay line;
    line.reserve (1000000);
    EXPECT_EQ (line.carriedSamples(), dsp::DryDelay::maxCarried);
    line.reserve (-10);
    EXPECT_EQ (line.carriedSamples(), 0);
}

TEST (DryDelay, GrowingKeepsTheHistoryInPlace)
{
    dsp::DryDelay line;
    line.reserve (100);
    const int total = 1200;
    const auto x = noise (total, 21);
    std::vector<float> buf;

    long grownAt = -1; // first sample of the block that took the growth over
    int t = 0;
    for (int k = 0; t < total; ++k)
    {
        const int n = std::min (chunkPattern[k % 7], total - t);
        // By sample 400 the line of 100 has long been full and has been asked for 150 in every
        // block. The grownAt check makes the growth happen once.
        if (t >= 400 && grownAt < 0 && line.pendingSamples() == 0)
        {
            // The owner's message thread notices the shortfall and prepares a larger store.
            EXPECT_TRUE (line.hadShortfall());
            EXPECT_TRUE (line.ensure (150));
            EXPECT_FALSE (line.ensure (170)) << "only one growth may be pending";
            EXPECT_EQ (line.carriedSamples(), 100) << "the audio thread takes it over";
        }
        // ensure has just left a larger store pending, so this records the start of the very block
        // whose process call takes it over.
        if (line.pendingSamples() > 0)
            grownAt = t;

        buf.assign (x.begin() + t, x.begin() + t + n);
        float* io[] = { buf.data() };
        line.process (io, io, 1, n, 150);

        for (int i = 0; i < n; ++i)
        {
            const long s = t + i;
            // With growth at sample g, output g would need sample g - 150, but the old line
            // reaches back only to g - 100. The first 50 outputs are therefore silent, and output
            // g + 50 is the first to read real history again.
            float want;
            if (grownAt < 0 || s < grownAt)
                want = delayed (x, s, 100);
            else
                // After growth the delay is 150; what was older than the 100 samples
                // carried at the moment of growth never existed and is silence.
                want = (s - 150 >= grownAt - 100) ? delayed (x, s, 150) : 0.0f;
            ASSERT_EQ (buf[(size_t) i], want) << "sample " << s;
        }
        t += n;
    }
    EXPECT_EQ (line.carriedSamples(), 150);
    // ensure returns true only when it prepares something larger, so a size already carried or a
    // negative one changes nothing.
    EXPECT_FALSE (line.ensure (150)) << "already carried";
    EXPECT_FALSE (line.ensure (-3));
}

TEST (DryDelay, EnsureClampsToTheLargestLine)
{
    dsp::DryDelay line;
    line.reserve (10);
    EXPECT_TRUE (line.ensure (5000000));
    EXPECT_EQ (line.pendingSamples(), dsp::DryDelay::maxCarried);
    // With no channels the null pointer is not read, yet the call still counts as a block and
    // takes the pending store over.
    line.push (nullptr, 0, 1);
    EXPECT_EQ (line.carriedSamples(), dsp::DryDelay::maxCarried);
    // The request is clamped before it is compared, so one sample above the limit equals what is
    // already carried.
    EXPECT_FALSE (line.ensure (dsp::DryDelay::maxCarried + 1));
}

TEST (DryDelay, ChannelsNotGivenAdvanceWithSilenceAndExtraChannelsPassThrough)
{
    dsp::DryDelay line;
    line.reserve (8);
    std::vector<float> a { 1, 2, 3, 4 }, b { 5, 6, 7, 8 };

    // Only channel 0 this time: channel 1's history moves on with silence.
    float* one[] = { a.data() };
    // Channel 0 now holds 1, 2, 3, 4 and channel 1 holds four zeros, so both histories stay at the
    // same position.
    line.process (one, one, 1, 4, 2);
    EXPECT_THAT (a, ::testing::ElementsAre (0, 0, 1, 2));

    // push feeds the history only.
    std::vector<float> p0 { 10, 11 }, p1 { 20, 21 };
    const float* pushed[] = { p0.data(), p1.data() };
    // The histories become 1, 2, 3, 4, 10, 11 and 0, 0, 0, 0, 20, 21, with no output produced.
    line.push (pushed, 2, 2);

    std::vector<float> c0 { 0, 0, 0 }, c1 { 0, 0, 0 }, c2 { 31, 32, 33 }, o2 { 0, 0, 0 };
    std::vector<float> o0 (3), o1 (3);
    const float* in[] = { c0.data(), c1.data(), c2.data() };
    float* out[] = { o0.data(), o1.data(), o2.data() };
    // The new block starts at position 6, so a delay of 4 reads positions 2 to 4: 3, 4, 10 on
    // channel 0 and 0, 0, 20 on channel 1. The third channel has no history and is copied
    // undelayed.
    line.process (in, out, 3, 3, 4);
    EXPECT_THAT (o0, ::testing::ElementsAre (3, 4, 10));
    EXPECT_THAT (o1, ::testing::ElementsAre (0, 0, 20));
    EXPECT_THAT (o2, ::testing::ElementsAre (31, 32, 33));
}

TEST (DryDelay, ShortfallMessageNamesTheLineAndWhetherItCaughtUp)
{
    // The wording depends on the last two arguments: carrying less than was asked for is a
    // standing shortfall, and carrying as much means it has caught up. The escaped bytes are a
    // dash in UTF-8, matching what toStdString returns.
    EXPECT_EQ (dsp::DryDelay::shortfallMessage (0, 48000.0, 150, 100).toStdString(),
               "VarnelAmp: bypass wire 0 was asked for more delay than it carried, at 48000 Hz. "
               "It was asked for 150 and now carries 100 \xe2\x80\x94 it has NOT caught up, so the shortfall is standing.");
    EXPECT_EQ (dsp::DryDelay::shortfallMessage (0, 44100.0, 2048, 2048).toStdString(),
               "VarnelAmp: bypass wire 0 was asked for more delay than it carried, at 44100 Hz. "
               "It was asked for 2048 and now carries 2048 \xe2\x80\x94 it has caught up, so the shortfall was "
               "the blocks between a model landing and this pump.");
}

TEST (DryDelay, ShortfallIsReportedOnceWithTheStateAtReportTime)
{
    dsp::DryDelay line;
    line.reserve (64);
    EXPECT_TRUE (line.takeShortfallReport (0, 48000.0, 64).isEmpty()) << "nothing to report yet";

    std::vector<float> x (32, 0.5f);
    float* io[] = { x.data() };
    // Asking a line of 64 for a delay of 200 raises the shortfall.
    line.process (io, io, 1, 32, 200);
    ASSERT_TRUE (line.hadShortfall());
    line.ensure (200);
    // This block takes the larger store over before the report is read, so the message below says
    // 200 carried, not the 64 of the moment it fell short.
    line.process (io, io, 1, 32, 200);

    EXPECT_EQ (line.takeShortfallReport (0, 48000.0, 200), dsp::DryDelay::shortfallMessage (0, 48000.0, 200, 200));
    EXPECT_TRUE (line.takeShortfallReport (0, 48000.0, 200).isEmpty());
    // Going back to 64 brings the same shortfall about again, but the line has already made its
    // one report.
    line.reserve (64);
    line.process (io, io, 1, 32, 200);
    EXPECT_TRUE (line.takeShortfallReport (0, 48000.0, 200).isEmpty()) << "once per line, also after a new prepare";
}

TEST (DryDelayRealTime, ProcessAndGrowthNeitherAllocateNorLock)
{
    dsp::DryDelay line;
    line.reserve (512);
    auto x = noise (512, 5);
    auto y = x;
    float* io[] = { x.data(), y.data() };

    // The sizes rise so that every ensure has a real growth to prepare; a size already carried
    // would return false and stop the test.
    for (int size : { 1024, 48000, dsp::DryDelay::maxCarried })
    {
        ASSERT_TRUE (line.ensure (size));
        // The guard starts after ensure, which may allocate because it belongs to the message
        // thread. The first process call, which takes the new store over, falls inside the guard.
        qmtest::AllocationGuard guard;
        for (int i = 0; i < 20; ++i)
            line.process (io, io, 2, 512, size);
        line.push (io, 2, 512);
        EXPECT_EQ (guard.allocations(), 0u);
        EXPECT_EQ (guard.frees(), 0u);
        EXPECT_EQ (guard.locks(), 0u);
        EXPECT_EQ (line.carriedSamples(), size);
    }
}

TEST (DryDelayConcurrency, GrowthFromTheMessageThreadNeverDisturbsTheDelayedSignal)
{
    // The audio thread delays a counting signal by 64 while the message thread grows the
    // line step by step; every output sample must still be exactly 64 samples old.
    dsp::DryDelay line;
    line.reserve (64);
    std::atomic<bool> done { false };

    std::thread message ([&] {
        // The size doubles from 128 to 65536, ten growths in all, and moves on only after ensure
        // accepts it. While an earlier growth is pending, ensure refuses and the thread yields and
        // tries again.
        for (int size = 128; size <= 65536 && ! done.load();)
        {
            if (line.ensure (size))
                size *= 2;
            else
                std::this_thread::yield();
        }
    });

    const int block = 32;
    std::vector<float> buf ((size_t) block);
    long t = 0;
    bool ok = true;
    // The limit ends the test even if the growths never finish. It also keeps the count at 640000
    // or below, where a float still holds every whole number exactly.
    for (int k = 0; k < 20000 && ok; ++k)
    {
        // Counting from 1 keeps 0 free to mean the silence before the first sample.
        for (int i = 0; i < block; ++i)
            buf[(size_t) i] = (float) (t + i + 1);
        float* io[] = { buf.data() };
        line.process (io, io, 1, block, 64);
        for (int i = 0; i < block; ++i)
        {
            const long s = t + i - 64;
            const float want = s >= 0 ? (float) (s + 1) : 0.0f;
            if (buf[(size_t) i] != want)
                ok = false;
        }
        t += block;
        if (line.carriedSamples() >= 65536)
            break;
    }
    // The message thread may still be waiting for a growth to be taken over, which cannot happen
    // once blocks stop, so it has to be told to finish before the join.
    done.store (true);
    message.join();
    EXPECT_TRUE (ok);
    // The delay of 64 was carried from the first block, so no growth along the way may raise the
    // flag.
    EXPECT_FALSE (line.hadShortfall());
}
} // namespace
