// The live shot's riff player on a processor that records what it is given: the riff in
// every slot and every input channel, looped without a gap; the blocks kept to a schedule of
// 256000 / rate ms measured by their timestamps, caught up back to back after slow blocks;
// a stop that wakes the player's wait.

#include "editor/RiffPlayer.h"

#include "support/QuietProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
/** Keeps the channels of every block and the counter's time at its entry and exit; a block may
    be made slow on purpose. */
class Recorder final : public qmtest::QuietProcessor
{
public:
    explicit Recorder (int inputs, int outputs = 2)
        : QuietProcessor (BusesProperties()
                              .withInput ("In", juce::AudioChannelSet::discreteChannels (inputs))
                              .withOutput ("Out", juce::AudioChannelSet::discreteChannels (outputs)))
    {
    }

    struct Block
    {
        std::vector<std::vector<float>> channels;
        double entry = 0.0, exit = 0.0;
    };

    /** The milliseconds block n takes. */
    std::function<int (int)> costMs = [] (int) { return 0; };

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        Block b;
        b.entry = juce::Time::getMillisecondCounterHiRes();
        {
            const std::lock_guard<std::mutex> hold (lock);
            ++entries;
            arrived.notify_all();
        }
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            b.channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
        const int n = count();
        if (const int ms = costMs (n); ms > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));
        b.exit = juce::Time::getMillisecondCounterHiRes();
        const std::lock_guard<std::mutex> hold (lock);
        blocks.push_back (std::move (b));
        arrived.notify_all();
    }

    int count()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return (int) blocks.size();
    }

    /** Waits, at most the time given, for n blocks; false when they did not come. */
    bool waitFor (int n, int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> hold (lock);
        return arrived.wait_for (hold, std::chrono::milliseconds (timeoutMs), [&] { return (int) blocks.size() >= n; });
    }

    /** Waits, at most the time given, until n blocks have begun. */
    bool waitForEntries (int n, int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> hold (lock);
        return arrived.wait_for (hold, std::chrono::milliseconds (timeoutMs), [&] { return entries >= n; });
    }

    std::mutex lock;
    std::condition_variable arrived;
    int entries = 0;
    std::vector<Block> blocks;
};

juce::AudioBuffer<float> riffOf (const std::vector<float>& samples)
{
    juce::AudioBuffer<float> riff (1, (int) samples.size());
    for (int i = 0; i < (int) samples.size(); ++i)
        riff.setSample (0, i, samples[(size_t) i]);
    return riff;
}

/** Fast enough that no block waits: 0.1 ms a block. */
constexpr double quickRate = 2560000.0;
} // namespace

TEST (RiffPlayerRealTime, TheRiffFillsEverySlotOfEveryInputChannelAndLoopsWithoutAGap)
{
    struct Case
    {
        const char* label;
        std::vector<float> riff;
        int inputs, outputs;
    };
    std::vector<float> ramp;
    for (int i = 0; i < 300; ++i)
        ramp.push_back ((float) (i + 1) / 512.0f);
    const Case cases[] = { { "one sample", { 0.625f }, 1, 2 },
                           { "300 samples over three inputs", ramp, 3, 2 },
                           { "a riff shorter than a block over four inputs and one output", { 0.1f, -0.2f, 0.3f }, 4, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        Recorder recorder (c.inputs, c.outputs);
        RiffPlayer player (recorder, riffOf (c.riff), quickRate);
        EXPECT_EQ (player.getThreadName(), juce::String ("live still riff"));
        ASSERT_TRUE (player.startThread (juce::Thread::Priority::highest));
        ASSERT_TRUE (recorder.waitFor (6));
        EXPECT_TRUE (player.stop());

        const int width = std::max ({ c.inputs, c.outputs, 1 });
        size_t slot = 0;
        for (const auto& block : recorder.blocks)
        {
            ASSERT_EQ ((int) block.channels.size(), width);
            for (int i = 0; i < RiffPlayer::blockSize; ++i, ++slot)
            {
                const float expected = c.riff[slot % c.riff.size()];
                for (int ch = 0; ch < width; ++ch)
                {
                    ASSERT_EQ ((int) block.channels[(size_t) ch].size(), RiffPlayer::blockSize);
                    // The inputs carry the riff, an output-only channel starts clear.
                    ASSERT_EQ (block.channels[(size_t) ch][(size_t) i], ch < c.inputs ? expected : 0.0f)
                        << "slot " << slot << " channel " << ch;
                }
            }
        }
    }
}

TEST (RiffPlayerRealTime, BlocksKeepToTheScheduleSoTheirCostDoesNotAddUp)
{
    // 5120 Hz: 50 ms a block; each block costs 20 ms, which a fixed sleep would add on.
    constexpr double rate = 5120.0;
    const double step = RiffPlayer::blockMs (rate);
    EXPECT_DOUBLE_EQ (step, 50.0);
    Recorder recorder (1);
    recorder.costMs = [] (int) { return 20; };
    RiffPlayer player (recorder, riffOf ({ 0.5f, 0.25f }), rate);
    ASSERT_TRUE (player.startThread (juce::Thread::Priority::highest));
    ASSERT_TRUE (recorder.waitFor (11));
    EXPECT_TRUE (player.stop());

    const auto& b = recorder.blocks;
    const double first = b[0].entry;
    for (size_t k = 1; k < b.size(); ++k)
        // Never before its time (the wait drops the fraction of a millisecond).
        EXPECT_GE (b[k].entry - first, (double) k * step - 1.5) << "block " << k;
    // Ten blocks in ten steps, not ten steps plus ten costs (700 ms).
    EXPECT_LT (b[10].entry - first, 10.0 * step + 150.0);
}

TEST (RiffPlayerRealTime, APlayerBehindItsScheduleRunsBlocksBackToBackUntilItIsAheadAgain)
{
    constexpr double rate = 5120.0; // 50 ms a block
    const double step = RiffPlayer::blockMs (rate);
    Recorder recorder (1);
    // The first three blocks are slowed on purpose: 120 ms each puts the player 210 ms behind.
    recorder.costMs = [] (int n) { return n < 3 ? 120 : 0; };
    RiffPlayer player (recorder, riffOf ({ 0.5f }), rate);
    ASSERT_TRUE (player.startThread (juce::Thread::Priority::highest));
    ASSERT_TRUE (recorder.waitFor (14));
    EXPECT_TRUE (player.stop());

    const auto& b = recorder.blocks;
    const double first = b[0].entry;
    int caughtUp = 0;
    for (size_t k = 1; k < b.size(); ++k)
    {
        const double due = first + (double) k * step;
        EXPECT_GE (b[k].entry, due - 1.5) << "block " << k << " came before its time";
        if (due < b[k - 1].exit - 5.0)
        {
            // Behind: the next block follows at once rather than after a block's wait.
            EXPECT_LT (b[k].entry - b[k - 1].exit, 0.5 * step) << "block " << k;
            ++caughtUp;
        }
    }
    EXPECT_GE (caughtUp, 3) << "the 210 ms behind take four blocks to win back";
    // Once ahead again it waits: the last blocks are a step apart.
    EXPECT_GT (b.back().entry - b[b.size() - 2].exit, 0.5 * step);
}

TEST (RiffPlayerRealTime, StopWakesAPlayerWaitingForItsNextBlockWellWithinTwoSeconds)
{
    // 1 Hz: the player waits 256 s for its second block.
    Recorder recorder (1);
    RiffPlayer player (recorder, riffOf ({ 0.5f }), 1.0);
    ASSERT_TRUE (player.startThread (juce::Thread::Priority::highest));
    ASSERT_TRUE (recorder.waitFor (1));
    const auto asked = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (player.stop());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - asked, (double) RiffPlayer::stopPatienceMs);
    EXPECT_FALSE (player.isThreadRunning());
    EXPECT_EQ (recorder.count(), 1);

    // A player slower than the patience to end is waited for, not killed: its block finishes.
    Recorder slow (1);
    slow.costMs = [] (int) { return 2600; };
    RiffPlayer late (slow, riffOf ({ 0.5f }), quickRate);
    ASSERT_TRUE (late.startThread());
    ASSERT_TRUE (slow.waitForEntries (1));
    EXPECT_FALSE (late.stop());
    EXPECT_FALSE (late.isThreadRunning());
    EXPECT_EQ (slow.count(), 1) << "the block in progress ended normally";
}
