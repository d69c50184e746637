// A bounded soak of the capture engine: a simulated audio thread plays block sizes from 1 to
// 2048 through the captured block while the message thread switches packs, controls, tones,
// levels, the amp blend and the scope's columns every tick and pumps loads and clean-match
// fits through a real one-thread pool.

#include "CoreTestUtil.h"

#include "capture/CaptureTestUtil.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <random>
#include <thread>

namespace
{
using core::CapturedBlock;

const std::string gainValues = R"("values":["0","1","2","3","4","5","6","7","8","9","10"])";

TEST (CapturedBlockConcurrency, SoakWhileTheMessageThreadSwitchesEverything)
{
    juce::ScopedJuceInitialiser_GUI juce;
    coretest::PackFolder folder;
    folder.add ("Ladder", coretest::namRig ("ladder", R"("controls":[{"name":"Gain","role":"gain","sweep":10,)" + gainValues + R"(},
        {"name":"Amp","values":["A","B"]}],
      "tone":[{"name":"Bright","reference":"off","positions":[{"value":"off","sections":[]},
        {"value":"on","sections":[{"type":"high_shelf","hz":3000,"q":0.7,"gain_db":6}]}]}],
      "files":[{"file":"ac10.nam","settings":{"Gain":"0","Amp":"A"},"clean_match":{"lag_samples":3,"polarity":1,"allpass_hz":[80]}},
        {"file":"deluxe.nam","settings":{"Gain":"5","Amp":"A"},"clean_match":{"lag_samples":2,"polarity":-1}},
        {"file":"lstm.nam","settings":{"Gain":"10","Amp":"A"},"clean_match":{"lag_samples":0,"polarity":1}},
        {"file":"deluxe.nam","settings":{"Gain":"0","Amp":"B"}},
        {"file":"ac10.nam","settings":{"Gain":"10","Amp":"B"}}])"),
                { "ac10.nam", "deluxe.nam", "lstm.nam" });
    folder.add ("Lstm", coretest::namRig ("lstm", R"("files":[{"file":"lstm.nam","clean_match":{"lag_samples":1,"polarity":1}}])"), { "lstm.nam" });
    // Pure delays without a stated match: these are the ones fitted.
    folder.add ("Delays", coretest::namRig ("delays", R"("controls":[{"name":"Amp","values":["A","B"]}],
      "files":[{"file":"d7.nam","settings":{"Amp":"A"}},{"file":"d19.nam","settings":{"Amp":"B"}}])"),
                {});
    for (const int lag : { 7, 19 })
    {
        std::vector<float> taps ((size_t) lag + 1, 0.0f);
        taps.back() = 0.8f;
        std::ofstream (folder.dir.path() / "Delays" / ("d" + std::to_string (lag) + ".nam")) << capturetest::linearDocument (taps).dump();
    }
    folder.add ("Missing", coretest::namRig ("missing", R"("files":[{"file":"gone.nam"}])"), {});
    folder.add ("Cabinet", R"({"format":"varnelrig","rig_id":"cab","chain":[{"kind":"ir"}]})", {});

    juce::ThreadPool pool (1);
    CapturedBlock block;
    block.setPacks (folder.scan());
    ASSERT_EQ (block.packs().size(), 5);
    std::atomic<int> loads { 0 };
    block.onLoaded = [&loads] { loads.fetch_add (1); };
    ASSERT_TRUE (block.prepare ({ 48000.0, 2048, 2 }));
    // Clean-match fits run on the pool between the loads (the neural captures state their
    // match, so the fits stay short and loads keep landing), and the amp blend path engages,
    // releases and moves its crossover.
    block.enableFits();
    block.select (0);

    std::atomic<bool> stop { false };
    std::atomic<std::size_t> audioHeapCalls { 0 }, badSamples { 0 }, blocks { 0 };
    std::thread audio ([&] {
        std::mt19937 random (11);
        std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
        std::vector<float> l (2048), r (2048);
        const int sizes[] { 1, 2048, 17, 64, 333, 1, 512, 1024, 7, 128, 2047, 2 };
        qmtest::AllocationGuard guard;
        for (std::size_t k = 0; ! stop.load (std::memory_order_relaxed); ++k)
        {
            const int n = sizes[k % std::size (sizes)];
            for (int i = 0; i < n; ++i)
            {
                l[(size_t) i] = noise (random);
                r[(size_t) i] = 0.5f * l[(size_t) i];
            }
            float* io[2] { l.data(), r.data() };
            block.process (io, 2, n);
            (void) block.latencySamples();
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (l[(size_t) i]) || ! std::isfinite (r[(size_t) i]))
                    badSamples.fetch_add (1);
            blocks.fetch_add (1, std::memory_order_relaxed);
        }
        audioHeapCalls = guard.allocations() + guard.frees();
    });

    std::mt19937 random (5);
    const auto pick = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };
    int mostRetired = 0, ticks = 0;
    float scopeSum = 0.0f;
    // About 20 s, longer (at most 3 minutes) until enough loads have landed: a sanitizer on a
    // busy machine can make each load take seconds, and the soak is about loads landing.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds (20), cap = start + std::chrono::seconds (180);
    for (auto now = start; now < end || (loads.load() <= 10 && now < cap); now = std::chrono::steady_clock::now())
    {
        switch (pick (0, 11))
        {
            case 0: block.select (pick (-1, 5)); break;
            case 1: block.player().setControlText ("Amp", pick (0, 1) ? "A" : "B"); break;
            case 2: block.player().setControlText ("Bright", pick (0, 1) ? "on" : "off"); break;
            case 3: block.setLevelOffsetDb ((float) pick (-110, 12)); break;
            case 4: block.setPlainGain ((float) pick (0, 40) / 10.0f); break;
            case 5: block.requestScopeColumns (pick (64, 4096)); break;
            case 6: block.setSmooth (pick (0, 1) == 1); break;
            case 7: block.reapplyControls(); break;
            case 8: block.player().setAmpBlendDryShare (pick (0, 1) == 1 ? 0.0f : (float) pick (1, 10) / 10.0f); break;
            case 9: block.player().setAmpBlendCrossoverHz (pick (0, 3) == 0 ? 20000.0f : (float) pick (20, 2000)); break;
            default: block.player().setControl ("Gain", block.nearestStep (pick (0, 100) / 10.0)); break;
        }
        block.pump (&pool);
        for (int slot = 0; slot < 2; ++slot)
            mostRetired = std::max (mostRetired, (int) block.player().playingStage (slot)->state().retiredCount);
        // What the panel reads of the scope.
        const auto& scope = block.deviceScope();
        const int at = (scope.scopeWrite.load() + CapturedBlock::scopeSize - 1) % CapturedBlock::scopeSize;
        scopeSum += scope.scopeIn[(size_t) at].load (std::memory_order_relaxed) + scope.scopeOut[(size_t) at].load (std::memory_order_relaxed)
                    + scope.scopeTap.firstMax[(size_t) scope.scopeTap.writeColumn.load()].load (std::memory_order_relaxed);
        (void) block.selectors();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        ++ticks;
    }
    stop.store (true);
    audio.join();
    pool.removeAllJobs (false, 20000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_EQ (audioHeapCalls.load(), 0u) << "the audio thread used the heap";
    EXPECT_EQ (badSamples.load(), 0u);
    EXPECT_LE (mostRetired, namz::kMaxRetired);
    EXPECT_GT (loads.load(), 10) << "loads kept landing";
    EXPECT_GT (blocks.load(), 1000u);
    EXPECT_TRUE (std::isfinite (scopeSum));
    RecordProperty ("ticks", ticks);
    RecordProperty ("loads", loads.load());
    RecordProperty ("cleanMatches", (int) block.player().lags().cleanMatches.size());
}
} // namespace
