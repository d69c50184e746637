// The demo riff player that stands in for the live input.

#include "dsp/core/DemoPlayer.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <utility>

namespace
{
// A riff whose samples are their own index, so the output tells which sample was read.
juce::AudioBuffer<float> rampRiff (int channels, int length, float channelOffset = 0.0f)
{
    juce::AudioBuffer<float> riff (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            riff.setSample (c, i, (float) i + channelOffset * (float) c);
    return riff;
}

juce::AudioBuffer<float> liveInput (int channels, int n, float value)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value + (float) c, n);
    return b;
}

// Prepares player for the host rate and starts it on riff, recorded at riffRate.
void startPlaying (DemoPlayer& player, juce::AudioBuffer<float> riff, double riffRate, double hostRate = 48000.0)
{
    player.prepare ({ hostRate, 512, 2 });
    player.install (std::move (riff), riffRate);
    player.setPlaying (true);
}

TEST (DemoPlayer, A44kRiffAt48kReadsAtTheRateRatioAndLoopsWithoutASeam)
{
    // 441 samples of riff; at 48 kHz each output sample advances 44100/48000 = 147/160 riff
    // samples, so output sample i reads riff sample floor(i * 147 / 160) mod 441, exactly.
    const int length = 441;
    DemoPlayer player;
    startPlaying (player, rampRiff (1, length), 44100.0);

    const int total = 5000; // several loops of the riff
    long i = 0;
    int mismatches = 0;
    for (int n : { 480, 1, 333, 512, 17, 1024, 64, 2569 })
    {
        auto chunk = liveInput (2, n, 100.0f);
        player.render (chunk);
        for (int j = 0; j < n; ++j, ++i)
        {
            const long numerator = (i * 147) % (160L * length);
            const long want = numerator / 160;
            const long got = std::lround (chunk.getSample (0, j));
            EXPECT_EQ (chunk.getSample (1, j), chunk.getSample (0, j)) << "a mono riff feeds every channel";
            // Where the exact position is a whole number, rounding in the running position may
            // land one sample lower; anywhere else the read must be exact.
            if (got != want)
            {
                ++mismatches;
                ASSERT_TRUE (numerator % 160 == 0 && got == (want + length - 1) % length)
                    << "output " << i << " read " << got << ", expected " << want;
            }
        }
    }
    EXPECT_EQ (i, total);
    EXPECT_LT (mismatches, total / 160 + 1);
}

TEST (DemoPlayer, LoopPointIsSeamlessForAPeriodicRiff)
{
    // Exactly ten cycles of a sine over the riff: played at 48 kHz the steps between output
    // samples across the loop point are no larger than anywhere else.
    const int length = 4410;
    juce::AudioBuffer<float> riff (1, length);
    for (int i = 0; i < length; ++i)
        riff.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 10.0 * i / length));

    DemoPlayer player;
    startPlaying (player, std::move (riff), 44100.0);

    auto chunk = liveInput (1, 20000, 0.0f);
    player.render (chunk);
    const float* y = chunk.getReadPointer (0);
    // Largest step of a 100 Hz sine at 48 kHz, with the nearest-lower reading on top.
    const double limit = 2.0 * juce::MathConstants<double>::pi * 100.0 / 44100.0 * 2.0;
    for (int i = 1; i < 20000; ++i)
        ASSERT_LT (std::abs (y[i] - y[i - 1]), limit) << "jump at output sample " << i;
}

TEST (DemoPlayer, HeldLockEmptyRiffOrStoppedLeaveTheInputAlone)
{
    DemoPlayer player;
    startPlaying (player, rampRiff (2, 100), 48000.0);

    auto first = liveInput (2, 10, 0.0f);
    player.render (first);
    EXPECT_EQ (first.getSample (0, 9), 9.0f);
    const double before = player.playPosition();

    {
        const juce::SpinLock::ScopedLockType swapping (player.lock());
        auto chunk = liveInput (2, 64, 0.25f);
        player.render (chunk);
        EXPECT_EQ (chunk.getSample (0, 0), 0.25f);
        EXPECT_EQ (chunk.getSample (1, 63), 1.25f);
    }
    EXPECT_EQ (player.playPosition(), before) << "the position does not move while the lock is held";

    player.setPlaying (false);
    auto stopped = liveInput (2, 8, 0.5f);
    player.render (stopped);
    EXPECT_EQ (stopped.getSample (0, 3), 0.5f);

    player.setPlaying (true);
    player.install (juce::AudioBuffer<float> (2, 0), 48000.0);
    auto empty = liveInput (2, 8, 0.75f);
    player.render (empty);
    EXPECT_EQ (empty.getSample (1, 7), 1.75f);
}

TEST (DemoPlayer, ChannelsMapToTheRiffsOrItsLastChannel)
{
    struct Case
    {
        int riffChannels, chainChannels;
        std::vector<int> riffChannelFor; // per chain channel
    };
    const Case cases[] = { { 2, 1, { 0 } }, { 1, 2, { 0, 0 } }, { 2, 2, { 0, 1 } }, { 2, 3, { 0, 1, 1 } } };

    for (const auto& c : cases)
    {
        DemoPlayer player;
        startPlaying (player, rampRiff (c.riffChannels, 50, 1000.0f), 48000.0);
        auto chunk = liveInput (c.chainChannels, 60, -1.0f);
        player.render (chunk);
        for (int ch = 0; ch < c.chainChannels; ++ch)
            for (int i = 0; i < 60; ++i)
                ASSERT_EQ (chunk.getSample (ch, i), (float) (i % 50) + 1000.0f * (float) c.riffChannelFor[(size_t) ch])
                    << c.riffChannels << " riff channels into " << c.chainChannels << ", channel " << ch;
    }
}

TEST (DemoPlayer, RatesThatAreNotPositiveStepOneSampleAtATime)
{
    DemoPlayer player;
    startPlaying (player, rampRiff (1, 30), 96000.0, 0.0);
    auto chunk = liveInput (1, 40, 0.0f);
    player.render (chunk);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ (chunk.getSample (0, i), (float) (i % 30));

    // A file that reports no rate keeps the one before.
    player.prepare ({ 48000.0, 512, 2 });
    player.install (rampRiff (1, 30), 0.0);
    auto again = liveInput (1, 3, 0.0f);
    player.render (again);
    EXPECT_EQ (again.getSample (0, 2), 4.0f) << "96 kHz riff at 48 kHz: two riff samples per output sample";
}

TEST (DemoPlayer, RewindIsTakenAtTheNextChunkPlayed)
{
    DemoPlayer player;
    startPlaying (player, rampRiff (1, 1000), 48000.0);
    auto chunk = liveInput (1, 100, -1.0f);
    player.render (chunk);
    player.render (chunk);
    EXPECT_EQ (chunk.getSample (0, 0), 100.0f);

    // Playing: the next chunk starts at the riff's first sample.
    player.rewind();
    player.render (chunk);
    EXPECT_EQ (chunk.getSample (0, 0), 0.0f);
    EXPECT_EQ (chunk.getSample (0, 99), 99.0f);

    // Stopped, as the demo strip stops: the request waits for the next start.
    player.render (chunk);
    player.rewind();
    player.setPlaying (false);
    auto quiet = liveInput (1, 100, -1.0f);
    player.render (quiet);
    EXPECT_EQ (quiet.getSample (0, 0), -1.0f);
    player.setPlaying (true);
    player.render (chunk);
    EXPECT_EQ (chunk.getSample (0, 0), 0.0f);

    // Taken once: the chunk after goes on from there.
    player.render (chunk);
    EXPECT_EQ (chunk.getSample (0, 0), 100.0f);

    // A rewind while the lock is held waits for the chunk that gets it.
    player.rewind();
    {
        const juce::SpinLock::ScopedLockType hold (player.lock());
        auto skipped = liveInput (1, 100, -1.0f);
        player.render (skipped);
        EXPECT_EQ (skipped.getSample (0, 0), -1.0f);
    }
    player.render (chunk);
    EXPECT_EQ (chunk.getSample (0, 0), 0.0f);
}

TEST (DemoPlayer, StopAndRewindLeavesThePositionAtTheStartAtOnce)
{
    DemoPlayer player;
    startPlaying (player, rampRiff (1, 1000), 48000.0);
    auto chunk = liveInput (1, 100, -1.0f);
    player.render (chunk);
    player.render (chunk);
    ASSERT_EQ (player.playPosition(), 200.0);

    player.stopAndRewind();
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (player.playPosition(), 0.0) << "no chunk needed to take it";
    auto quiet = liveInput (1, 100, -1.0f);
    player.render (quiet);
    EXPECT_EQ (quiet.getSample (0, 0), -1.0f) << "the live input plays while stopped";
    EXPECT_EQ (player.playPosition(), 0.0);
    player.setPlaying (true);
    player.render (chunk);
    EXPECT_EQ (chunk.getSample (0, 0), 0.0f);
    EXPECT_EQ (chunk.getSample (0, 99), 99.0f);
}

TEST (DemoPlayerRealTime, RenderNeitherAllocatesNorLocks)
{
    DemoPlayer player;
    startPlaying (player, rampRiff (2, 44100), 44100.0);
    auto chunk = liveInput (2, 512, 0.0f);

    qmtest::AllocationGuard guard;
    for (int i = 0; i < 200; ++i)
        player.render (chunk);
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.frees(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}

TEST (DemoPlayerConcurrency, RiffsSwappedWhilePlayingGiveWholeChunksOfOneSource)
{
    // Each installed riff holds one constant value; the live input holds another. Every chunk
    // must come wholly from one of them, never a mix or a torn buffer.
    DemoPlayer player;
    startPlaying (player, juce::AudioBuffer<float> (1, 0), 48000.0);
    std::atomic<bool> done { false };

    std::thread message ([&] {
        for (int k = 1; ! done.load(); ++k)
        {
            juce::AudioBuffer<float> riff (1, 256 + (k % 7) * 100);
            juce::FloatVectorOperations::fill (riff.getWritePointer (0), (float) k, riff.getNumSamples());
            player.install (std::move (riff), 44100.0);
        }
    });

    bool whole = true;
    for (int i = 0; i < 20000 && whole; ++i)
    {
        auto chunk = liveInput (2, 64, -1.0f);
        player.render (chunk);
        const float v = chunk.getSample (0, 0);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < 64; ++j)
            {
                const float want = (v == -1.0f && c == 1) ? 0.0f : v; // live input: channel 1 holds value + 1
                if (chunk.getSample (c, j) != want)
                    whole = false;
            }
    }
    done.store (true);
    message.join();
    EXPECT_TRUE (whole);
}
TEST (DemoPlayerConcurrency, StopsRewindsAndStartsWhileRendering)
{
    // The editor stops (rewinding) and starts the riff while the audio thread plays it: every
    // chunk is the live input or one unbroken stretch of the ramp, and a chunk after a rewind
    // that was taken starts at the riff's first sample.
    DemoPlayer player;
    constexpr int length = 4096;
    startPlaying (player, rampRiff (1, length), 48000.0);
    std::atomic<bool> done { false };
    std::atomic<int> toggles { 0 };

    std::thread editor ([&] {
        while (! done.load())
        {
            player.rewind();
            player.setPlaying (false);
            player.setPlaying (true);
            toggles.fetch_add (1);
            std::this_thread::yield();
        }
    });

    bool unbroken = true, sawStart = false;
    for (int i = 0; i < 20000 && unbroken; ++i)
    {
        auto chunk = liveInput (1, 64, -1.0f);
        player.render (chunk);
        const float first = chunk.getSample (0, 0);
        if (first == -1.0f)
            continue;
        sawStart = sawStart || first == 0.0f;
        for (int j = 1; j < 64; ++j)
            if (chunk.getSample (0, j) != std::fmod (first + (float) j, (float) length))
                unbroken = false;
    }
    done.store (true);
    editor.join();
    EXPECT_TRUE (unbroken);
    EXPECT_GT (toggles.load(), 0);
    EXPECT_TRUE (sawStart);
}
} // namespace
