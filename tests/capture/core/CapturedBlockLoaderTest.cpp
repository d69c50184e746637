// Capture loads through the captured block with a real one-thread pool and a running message
// loop: what plays after select and a few pumps, stale loads, and a block destroyed while a
// load is out.

#include "CoreTestUtil.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
using core::CapturedBlock;

// Each value of Amp names its own file, so turning the control is enough to make the player want
// the other capture.
const std::string comboRig = coretest::namRig ("combo", R"("controls":[{"name":"Amp","values":["A","B"]}],
  "files":[{"file":"ac10.nam","settings":{"Amp":"A"}},{"file":"deluxe.nam","settings":{"Amp":"B"}}])");

// With no controls the rig has one capture only, and the selection alone decides what loads.
std::string singleRig (const std::string& id, const std::string& file)
{
    return coretest::namRig (id, R"("files":[{"file":")" + file + R"("}])");
}

// Play slots holding a live capture.
int liveSlots (const CapturedBlock& block)
{
    int live = 0;
    for (int slot = 0; slot < 2; ++slot)
        if (const auto* stage = block.player().playingStage (slot); stage != nullptr && stage->state().live.load() != nullptr)
            ++live;
    return live;
}

bool nothingLive (const CapturedBlock& block) { return liveSlots (block) == 0; }

TEST (CapturedBlockLoader, SelectAndPumpPlayTheSelectedCapture)
{
    // Declared first and so destroyed last: the message loop outlives the pool and the block, and
    // the block goes before the pool.
    juce::ScopedJuceInitialiser_GUI juce;
    coretest::PackFolder folder;
    folder.add ("Combo", comboRig, { "ac10.nam", "deluxe.nam" });
    juce::ThreadPool pool (1);
    CapturedBlock block;
    block.setPacks (folder.scan());
    ASSERT_EQ (block.packs().size(), 1);
    // Every call follows a capture the player has just made live.
    int loads = 0;
    // There are two play slots, so from the second call on two live captures are the most that can
    // be expected, though four loads arrive in all.
    block.onLoaded = [&] { ++loads; EXPECT_GE (liveSlots (block), std::min (loads, 2)); };

    const int blockSize = 64;
    ASSERT_TRUE (block.prepare ({ 48000.0, blockSize, 1 }));
    block.select (0);
    EXPECT_EQ (block.selectedName(), "Combo");

    const auto signal = coretest::guitar (4.0);
    // Rounded down to a block start, because the callback compares positions for equality: 96001
    // would become 96000, while the unrounded value would never come up.
    const std::size_t switchAt = signal.size() / 2 / blockSize * blockSize;
    const auto out = coretest::play (block, &pool, signal, blockSize, [&] (std::size_t pos) {
        if (pos == switchAt)
        {
            EXPECT_TRUE (block.player().setControlText ("Amp", "B"));
        }
    });
    EXPECT_EQ (loads, 4) << "each capture into both play slots";

    const auto ac10 = coretest::directRender ("ac10.nam", signal, 48000.0, blockSize);
    const auto deluxe = coretest::directRender ("deluxe.nam", signal, 48000.0, blockSize);
    // The comparison starts halfway to the switch, leaving the first capture time to load and
    // settle; after the switch the second one gets 48000 samples.
    EXPECT_LT (coretest::worstDifference (out, ac10, switchAt / 2, switchAt), 1e-5f);
    EXPECT_LT (coretest::worstDifference (out, deluxe, switchAt + 48000, out.size()), 1e-5f);
    // Without a clear difference between the two references, the checks above could pass with the
    // wrong capture playing.
    EXPECT_GT (coretest::worstDifference (ac10, deluxe, switchAt + 48000, out.size()), 1e-2f) << "the captures differ";
}

TEST (CapturedBlockLoader, AnotherSelectionDropsTheStaleLoad)
{
    juce::ScopedJuceInitialiser_GUI juce;
    coretest::PackFolder folder;
    folder.add ("AC", singleRig ("ac", "ac10.nam"), { "ac10.nam" });
    folder.add ("Deluxe", singleRig ("dx", "deluxe.nam"), { "deluxe.nam" });
    juce::ThreadPool pool (1);
    CapturedBlock block;
    block.setPacks (folder.scan());
    ASSERT_EQ (block.packs().size(), 2);
    int loads = 0;
    block.onLoaded = [&loads] { ++loads; };
    const int blockSize = 64;
    ASSERT_TRUE (block.prepare ({ 48000.0, blockSize, 1 }));

    block.select (block.indexOf ("AC"));
    std::vector<float> silence (blockSize, 0.0f);
    float* io[1] { silence.data() };
    block.process (io, 1, blockSize);
    block.pump (&pool);
    ASSERT_TRUE (block.player().isLoadPending()) << "the AC load is out";
    // The wait that follows runs the message loop but neither plays nor pumps, so the Deluxe load
    // is not handed out yet. Zero loads and empty slots then show that the AC result came back and
    // was turned away.
    block.select (block.indexOf ("Deluxe"));
    ASSERT_TRUE (coretest::runUntil ([&] { return ! block.player().isLoadPending(); }));
    EXPECT_EQ (loads, 0) << "the stale load was refused";
    EXPECT_TRUE (nothingLive (block));

    const auto signal = coretest::guitar (2.0);
    const auto out = coretest::play (block, &pool, signal, blockSize);
    EXPECT_EQ (loads, 2) << "the capture into both play slots";
    const auto deluxe = coretest::directRender ("deluxe.nam", signal, 48000.0, blockSize);
    EXPECT_LT (coretest::worstDifference (out, deluxe, signal.size() / 2, signal.size()), 1e-5f);
}

TEST (CapturedBlockLoader, DestroyedWithALoadOut)
{
    juce::ScopedJuceInitialiser_GUI juce;
    coretest::PackFolder folder;
    folder.add ("AC", singleRig ("ac", "ac10.nam"), { "ac10.nam" });
    const auto packs = folder.scan();
    juce::ThreadPool pool (1);
    int loads = 0;
    // Queued behind a held job, and running when the block goes.
    for (const bool queued : { true, false })
    {
        // When queued, the holding job spins on the pool's only thread and the load waits behind
        // it. In the other pass it ends at once, so the load can start while the block still
        // exists.
        std::atomic<bool> release { ! queued };
        pool.addJob ([&release] { while (! release.load()) std::this_thread::sleep_for (std::chrono::milliseconds (1)); });
        auto block = std::make_unique<CapturedBlock>();
        block->setPacks (packs);
        block->onLoaded = [&loads] { ++loads; };
        ASSERT_TRUE (block->prepare ({ 44100.0, 128, 2 }));
        block->select (0);
        std::vector<float> l (128, 0.0f), r (128, 0.0f);
        float* io[2] { l.data(), r.data() };
        block->process (io, 2, 128);
        block->pump (&pool);
        ASSERT_TRUE (block->player().isLoadPending());
        // The block goes before the release, so in the queued pass its load cannot start until the
        // block is gone.
        block.reset();
        release.store (true);
        // The holding job refers to release, a local of this pass, so the pool has to be empty
        // before the pass ends.
        ASSERT_TRUE (coretest::runUntil ([&] { return pool.getNumJobs() == 0; }));
        // An empty pool only says the jobs have ended. Dispatching for 50 ms lets messages they
        // posted arrive; otherwise loads could stay 0 merely because no completion had its turn.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    EXPECT_EQ (loads, 0) << "no completion touched a destroyed block";
}

TEST (CapturedBlockLoader, LatencyIsTheLargerOfThePlayingStages)
{
    juce::ScopedJuceInitialiser_GUI juce;
    coretest::PackFolder folder;
    // A gain between two captured steps plays both, one per play slot.
    folder.add ("Blend", coretest::namRig ("blend", R"("controls":[{"name":"Gain","role":"gain","sweep":10,
        "values":["0","1","2","3","4","5","6","7","8","9","10"]}],
      "files":[{"file":"ac10.nam","settings":{"Gain":"0"}},{"file":"lstm.nam","settings":{"Gain":"10"}}])"),
                { "ac10.nam", "lstm.nam" });
    juce::ThreadPool pool (1);
    CapturedBlock block;
    block.setPacks (folder.scan());
    int loads = 0;
    block.onLoaded = [&loads] { ++loads; };
    // The rate differs from the captures' 48 kHz on purpose: the converters this calls for are
    // where the latency comes from.
    ASSERT_TRUE (block.prepare ({ 44100.0, 64, 1 }));
    block.select (0);
    EXPECT_EQ (block.latencySamples(), 0) << "nothing plays yet";
    coretest::play (block, &pool, std::vector<float> (44100, 0.0f), 64);
    ASSERT_EQ (loads, 2) << "one capture per play slot";
    const int a = namz::latencyOf (*block.player().playingStage (0));
    const int b = namz::latencyOf (*block.player().playingStage (1));
    EXPECT_GT (std::max (a, b), 0) << "48 kHz captures behind converters at 44.1 kHz";
    // The two stages play side by side, so their latencies don't add up: 10 and 14 samples would
    // give 14, not 24.
    EXPECT_EQ (block.latencySamples(), std::max (a, b));
}
} // namespace
