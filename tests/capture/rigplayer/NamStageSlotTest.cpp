#include "capture/CaptureTestUtil.h"

#include "capture/rigplayer/NamStage.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

namespace
{
using mirelka::nam::NamStage;
using nlohmann::json;

/** A one-tap Linear capture that scales by gain, with an optional loudness. */
NamStage::Built scaler (float gain, double rate = 48000.0, int block = 64, int channels = 2,
                        std::optional<double> loudness = std::nullopt)
{
    json extra = json::object();
    if (loudness)
        extra["metadata"] = { { "loudness", *loudness } };
    const auto text = capturetest::linearDocument ({ gain }, extra).dump();
    auto bytes = std::make_shared<const std::vector<std::uint8_t>> (text.begin(), text.end());
    return NamStage::build (bytes, rate, block, 0.0, channels, 1);
}

float playOne (NamStage& stage, float x = 1.0f)
{
    float l = x, r = x;
    float* ch[] = { &l, &r };
    EXPECT_TRUE (stage.process (ch, 2, 1, false));
    return l;
}

NamStage preparedStage()
{
    NamStage stage;
    stage.prepare (48000.0, 64, 2);
    return stage;
}
} // namespace

// A commit makes the pending instance live; the replaced one waits in the ring and is
// freed only by a reclaim after the audio thread has started another block.
TEST (NamStageSlot, ReplacedInstancesWaitForTheAudioThread)
{
    auto stage = preparedStage();
    auto& s = stage.state();

    ASSERT_TRUE (stage.install (scaler (0.5f, 48000.0, 64, 2, -20.0)));
    EXPECT_NE (s.live.load(), nullptr);
    EXPECT_EQ (s.committed, s.live.load());
    EXPECT_EQ (s.retiredCount, 0);
    EXPECT_EQ (s.replacedAlive, 0);
    EXPECT_TRUE (namz::hasLoudness (stage));
    EXPECT_EQ (namz::loudnessOf (stage), -20.0);
    EXPECT_EQ (namz::modelRateOf (stage), -1.0); // the document states no rate
    EXPECT_EQ (playOne (stage), 0.5f);

    ASSERT_TRUE (stage.install (scaler (0.25f)));
    EXPECT_EQ (s.retiredCount, 1);
    EXPECT_EQ (s.replacedAlive, 1);
    EXPECT_FALSE (namz::hasLoudness (stage));

    // No block has started since the replacement: the old instance must stay.
    EXPECT_FALSE (namz::commitPending (stage));
    EXPECT_EQ (s.retiredCount, 1);
    EXPECT_EQ (s.replacedAlive, 1);

    EXPECT_EQ (playOne (stage), 0.25f);
    EXPECT_FALSE (namz::commitPending (stage)); // nothing wanted, but it reclaims
    EXPECT_EQ (s.retiredCount, 0);
    EXPECT_EQ (s.replacedAlive, 0);
}

// With 64 replaced instances waiting (the audio thread stopped) nothing more can be
// replaced: the commit keeps its pending instance and clearing is refused too.
TEST (NamStageSlot, FullRingRefusesReplacement)
{
    auto stage = preparedStage();
    auto& s = stage.state();
    for (int i = 0; i <= namz::kMaxRetired; ++i)
        ASSERT_TRUE (stage.install (scaler (1.0f + (float) i)));
    EXPECT_EQ (s.retiredCount, 64);
    EXPECT_EQ (s.replacedAlive, 64);
    const auto* lastLive = s.live.load();

    EXPECT_TRUE (stage.install (scaler (100.0f))); // accepted as pending, not committed
    EXPECT_NE (s.pending, nullptr);
    EXPECT_TRUE (s.commitWanted);
    EXPECT_EQ (s.live.load(), lastLive);
    EXPECT_FALSE (namz::commitPending (stage));
    EXPECT_NE (s.pending, nullptr);

    EXPECT_FALSE (namz::clearStage (stage));
    EXPECT_EQ (s.live.load(), lastLive);
    EXPECT_EQ (s.pending, nullptr);

    // Once a block has started the ring empties and the clearing that waited goes through.
    EXPECT_EQ (playOne (stage), 65.0f);
    EXPECT_TRUE (namz::commitPending (stage));
    EXPECT_EQ (s.live.load(), nullptr);
    EXPECT_EQ (s.committed, nullptr);
    EXPECT_EQ (s.retiredCount, 1);
    EXPECT_EQ (s.replacedAlive, 1);
    EXPECT_EQ (namz::latencyOf (stage), 0);
    EXPECT_EQ (playOne (stage, 3.0f), 3.0f); // nothing live: untouched
    EXPECT_FALSE (namz::commitPending (stage));
    EXPECT_EQ (s.retiredCount, 0);
    EXPECT_EQ (s.replacedAlive, 0);
}

TEST (NamStageSlot, CommitNeedsToBeWanted)
{
    auto stage = preparedStage();
    auto& s = stage.state();
    auto built = scaler (2.0f);
    s.pending = std::move (built->instance);
    EXPECT_FALSE (namz::commitPending (stage));
    EXPECT_NE (s.pending, nullptr);
    EXPECT_EQ (s.live.load(), nullptr);
}

TEST (NamStageSlot, Clearing)
{
    auto stage = preparedStage();
    auto& s = stage.state();
    EXPECT_TRUE (namz::clearStage (stage)); // an empty stage stays empty
    EXPECT_EQ (s.live.load(), nullptr);
    EXPECT_EQ (s.retiredCount, 0);
    EXPECT_EQ (s.replacedAlive, 0);

    stage.prepare (44100.0, 64, 2);
    ASSERT_TRUE (stage.install (scaler (2.0f, 44100.0, 64, 2, -12.0)));
    EXPECT_EQ (namz::latencyOf (stage), 61);
    EXPECT_NE (stage.state().signature, 0);
    EXPECT_TRUE (namz::clearStage (stage));
    EXPECT_EQ (s.live.load(), nullptr);
    EXPECT_EQ (s.retiredCount, 1);
    EXPECT_EQ (s.replacedAlive, 1);
    EXPECT_EQ (namz::latencyOf (stage), 0);
    EXPECT_EQ (namz::receptiveFieldOf (stage), 0);
    EXPECT_EQ (s.signature, 0);
    EXPECT_FALSE (namz::hasLoudness (stage));
    EXPECT_EQ (namz::loudnessOf (stage), 0.0);
}

// An instance that cannot be prepared for the stage is refused and freed; the stage keeps
// what it plays.
TEST (NamStageSlot, InstallRefusals)
{
    auto stage = preparedStage();
    ASSERT_TRUE (stage.install (scaler (0.5f)));
    const auto* live = stage.state().live.load();

    EXPECT_FALSE (stage.install (nullptr));
    EXPECT_FALSE (stage.install (std::make_unique<NamStage::Box>()));
    stage.prepare (0.0, 64, 2); // no rate can be converted from 0 Hz
    EXPECT_FALSE (stage.install (scaler (0.25f)));
    EXPECT_EQ (stage.state().live.load(), live);
    EXPECT_EQ (stage.state().pending, nullptr);
}

// Instances built for another rate or block size are prepared for the stage on install.
TEST (NamStageSlot, InstallPreparesForTheStage)
{
    NamStage stage;
    stage.prepare (96000.0, 128, 1);
    ASSERT_TRUE (stage.install (scaler (1.0f, 48000.0, 64, 1)));
    const auto* inst = stage.state().live.load();
    EXPECT_EQ (inst->hostRate(), 96000.0);
    EXPECT_EQ (inst->maxBlock(), 128);
    EXPECT_EQ (namz::latencyOf (stage), 96);
}

// The stage's destructor frees the pending, the live and every retired instance (the
// sanitizer build's leak check sees what is left).
TEST (NamStageSlot, DestructionFreesEverything)
{
    auto stage = std::make_unique<NamStage>();
    stage->prepare (48000.0, 64, 2);
    for (int i = 0; i < 70; ++i)
        stage->install (scaler ((float) i));
    ASSERT_NE (stage->state().pending, nullptr);
    ASSERT_EQ (stage->state().retiredCount, 64);
    NamStage moved (std::move (*stage));
    stage.reset();
    EXPECT_EQ (moved.state().retiredCount, 64);
}

//==============================================================================
// The audio thread's part neither allocates nor locks: playing, cutting long blocks,
// draining tails, converting rates and an empty stage.
TEST (NamStageRealTime, ProcessNeitherAllocatesNorLocks)
{
    struct Case
    {
        const char* file;
        double rate;
    };
    const Case cases[] = { { "nam/wavenet.nam", 48000.0 }, { "nam/wavenet.nam", 44100.0 }, { "nam/wavenet.nam", 96000.0 }, { "nam/lstm.nam", 44100.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.file) + " " + std::to_string (c.rate));
        NamStage stage, empty;
        ASSERT_TRUE (capturetest::loadStage (stage, capturetest::fixtureBytes (c.file), c.rate, 256, 2));
        empty.prepare (c.rate, 256, 2);
        auto l = capturetest::testSignal (1024, c.rate), r = l;
        float* ch[] = { l.data(), r.data() };
        {
            qmtest::AllocationGuard guard;
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE (stage.process (ch, 2, 256, i % 2 == 0));
            EXPECT_TRUE (stage.process (ch, 2, 1024, true)); // cut into chunks
            for (int i = 0; i < 40; ++i)
                EXPECT_TRUE (stage.process (ch, 1, 256, true)); // channel 1 drains
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE (stage.process (nullptr, 0, 256, true));
            EXPECT_TRUE (empty.process (ch, 2, 256, true));
            EXPECT_EQ (guard.allocations(), 0u);
            EXPECT_EQ (guard.frees(), 0u);
            EXPECT_EQ (guard.locks(), 0u);
        }
        EXPECT_GT (namz::tailFrames (stage), 0u);
    }
}

//==============================================================================
// An audio thread plays without pause while the message thread commits thousands of
// instances and clears the stage now and then. Every block must come from one whole
// instance: its output is the input scaled by one of the committed gains.
TEST (NamStageConcurrency, AudioThreadPlaysWhileInstancesAreCommitted)
{
    constexpr int commits = 3000;
    auto stage = preparedStage();
    std::atomic<bool> stop { false };
    std::atomic<int> badBlocks { 0 }, blocks { 0 };

    std::thread audio ([&] {
        std::vector<float> l (64), r (64);
        float* ch[] = { l.data(), r.data() };
        while (! stop.load (std::memory_order_relaxed))
        {
            std::fill (l.begin(), l.end(), 1.0f);
            std::fill (r.begin(), r.end(), 1.0f);
            if (! stage.process (ch, 2, 64, false))
                badBlocks.fetch_add (1);
            // Gains are whole numbers 1 .. 8, or 1 with nothing live; both channels agree.
            const float g = l[0];
            for (int i = 0; i < 64; ++i)
                if (l[i] != g || r[i] != g || g != std::floor (g) || g < 1.0f || g > 8.0f)
                {
                    badBlocks.fetch_add (1);
                    break;
                }
            blocks.fetch_add (1, std::memory_order_relaxed);
        }
    });

    int worstAlive = 0;
    for (int i = 0; i < commits; ++i)
    {
        if (i % 97 == 96)
            namz::clearStage (stage);
        else
            stage.install (scaler ((float) (1 + i % 8)));
        namz::commitPending (stage);
        worstAlive = std::max (worstAlive, stage.state().replacedAlive);
        EXPECT_LE (stage.state().retiredCount, namz::kMaxRetired);
    }
    while (blocks.load() < 10)
        std::this_thread::yield();
    stop = true;
    audio.join();

    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_LE (worstAlive, namz::kMaxRetired);
    // With the audio thread gone: a commit that waited for room goes through after one
    // block, and everything retired is freed after the next.
    for (int i = 0; i < 2; ++i)
    {
        playOne (stage);
        namz::commitPending (stage);
    }
    EXPECT_FALSE (stage.state().commitWanted);
    EXPECT_EQ (stage.state().retiredCount, 0);
    EXPECT_EQ (stage.state().replacedAlive, 0);
}
