// The processor around its captured block: the capture pool, the timer's pump and the latency
// update after every accepted load.

#include "processor/AmpProcessor.h"
#include "processor/ParameterIds.h"
#include "products/Products.h"
#include "support/Fixtures.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include <filesystem>
#include <fstream>

namespace
{
// A pack folder whose gain rests between two captured steps, so both play slots play. The
// upper step (play slot 1's) holds `upper`, cut to its first half with `cutUpper`.
juce::Array<device::DeviceLibrary::Pack> blendPack (const std::filesystem::path& root, const char* upper = "lstm.nam",
                                                    bool cutUpper = false)
{
    const auto folder = root / "Blend";
    std::filesystem::create_directories (folder);
    std::filesystem::copy_file (qmtest::fixture ("nam/ac10.nam"), folder / "lower.nam");
    std::filesystem::copy_file (qmtest::fixture (std::string ("nam/") + upper), folder / "upper.nam");
    if (cutUpper)
        std::filesystem::resize_file (folder / "upper.nam", std::filesystem::file_size (folder / "upper.nam") / 2);
    std::ofstream (folder / "rig.json") << R"({"format":"varnelrig","rig_id":"blend","chain":[{"kind":"nam",
      "controls":[{"name":"Gain","role":"gain","sweep":10,"values":["0","1","2","3","4","5","6","7","8","9","10"]}],
      "files":[{"file":"lower.nam","settings":{"Gain":"0"}},{"file":"upper.nam","settings":{"Gain":"10"}}]}]})";
    juce::Array<device::DeviceLibrary::Pack> packs;
    device::DeviceLibrary::scanFolder (juce::File (root.string()), false, packs, {}, 0, nullptr);
    return packs;
}

// Plays silence through the amp stage on a simulated audio thread's behalf while the timer
// pumps, until `updates` latency updates have come or 2000 ticks have passed.
void playUntilLoaded (AmpProcessor& processor, const int& updates, int wanted)
{
    auto& block = processor.capturedBlock();
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    for (int tick = 0; tick < 2000 && updates < wanted; ++tick)
    {
        float* io[2] { l.data(), r.data() };
        block.process (io, 2, 64);
        processor.timerCallback();
        const auto until = juce::Time::getMillisecondCounter() + 20000;
        while (block.player().isLoadPending() && juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

TEST (ProcessorCapture, LatencyFollowsAcceptedLoadsAtAHostRateOf44100)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::TempDir dir;
    AmpProcessor processor (products::varnel());
    auto& block = processor.capturedBlock();
    block.setPacks (blendPack (dir.path()));
    ASSERT_EQ (block.packs().size(), 1);
    block.select (0);
    processor.prepareToPlay (44100.0, 64);
    const int withoutCapture = processor.chain().limiterLatency() + processor.driveLatency();
    EXPECT_EQ (processor.getLatencySamples(), withoutCapture);

    ASSERT_TRUE (block.onLoaded) << "preparing installs the latency update";
    int updates = 0;
    std::vector<int> reported;
    block.onLoaded = [&, update = block.onLoaded] {
        ++updates;
        update();
        reported.push_back (processor.getLatencySamples());
    };
    playUntilLoaded (processor, updates, 2);
    ASSERT_EQ (updates, 2) << "one update per accepted load, one load per play slot";

    const int a = namz::latencyOf (*block.player().playingStage (0));
    const int b = namz::latencyOf (*block.player().playingStage (1));
    EXPECT_GT (std::max (a, b), 0) << "48 kHz captures run behind converters";
    EXPECT_EQ (block.latencySamples(), std::max (a, b));
    EXPECT_EQ (processor.getLatencySamples(), withoutCapture + std::max (a, b));
    EXPECT_EQ (reported.back(), withoutCapture + std::max (a, b)) << "reported by the update itself";

    // Selecting the same pack again unloads it: the next prepare reports no capture latency.
    block.select (0);
    processor.prepareToPlay (44100.0, 64);
    EXPECT_EQ (processor.getLatencySamples(), withoutCapture);
}

// After the pump the processor reports the capture's, the limiter's and the drive's latency.
TEST (ProcessorCapture, ReportedLatencyAtEveryHostRate)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        qmtest::TempDir dir;
        AmpProcessor processor (products::varnel());
        auto& block = processor.capturedBlock();
        block.setPacks (blendPack (dir.path()));
        block.select (0);
        auto* drive = processor.parameters().getParameter ("drive_present");
        ASSERT_NE (drive, nullptr);
        drive->setValueNotifyingHost (1.0f);
        processor.prepareToPlay (rate, 64);
        int updates = 0;
        block.onLoaded = [&, update = block.onLoaded] { ++updates; update(); };
        playUntilLoaded (processor, updates, 2);
        ASSERT_EQ (updates, 2) << rate;
        processor.timerCallback();
        const int capture = block.latencySamples();
        EXPECT_EQ (capture > 0, rate != 48000.0) << rate << ": captures convert only away from their own rate";
        EXPECT_GT (processor.chain().limiterLatency(), 0);
        EXPECT_EQ (processor.driveLatency(), 63) << "the drive is in the chain";
        EXPECT_EQ (processor.getLatencySamples(), capture + processor.chain().limiterLatency() + processor.driveLatency()) << rate;
    }
}
// What a VarnelAmp playing a tone does with a blend pack, its gain smoothed to the middle so
// both play slots are wanted: the load results as they come (with the slots holding a capture
// after each) and the output's peak per 64-sample block. The delay and reverb are off, so a
// block the amp does not sound in is exactly silent.
struct BlendStart
{
    struct Result
    {
        int tick;
        bool slot0, slot1;
    };
    std::vector<Result> results;
    std::vector<float> peaks;
};

BlendStart startBlend (juce::Array<device::DeviceLibrary::Pack> packs, int ticks)
{
    BlendStart start;
    AmpProcessor processor (products::varnel());
    const auto smooth = params::smoothId (params::preampPrefix);
    for (const auto& [id, on] : { std::pair { juce::String ("delay_on"), 0.0f }, { juce::String ("reverb_on"), 0.0f }, { smooth, 1.0f } })
        processor.parameters().getParameter (id)->setValueNotifyingHost (on);
    auto& block = processor.capturedBlock();
    block.setPacks (packs);
    block.select (0);
    processor.prepareToPlay (48000.0, 64);
    const auto plays = [&block] (int slot) {
        const auto* stage = block.player().playingStage (slot);
        return stage != nullptr && stage->state().live.load() != nullptr;
    };
    int tick = 0;
    block.onLoaded = [&, update = block.onLoaded] {
        update();
        start.results.push_back ({ tick, plays (0), plays (1) });
    };
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (; tick < ticks; ++tick)
    {
        for (int i = 0; i < 64; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (tick * 64 + i) / 48000.0));
        processor.processBlock (buffer, midi);
        start.peaks.push_back (buffer.getMagnitude (0, 0, 64));
        processor.timerCallback();
        const auto until = juce::Time::getMillisecondCounter() + 20000;
        while (block.player().isLoadPending() && juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    EXPECT_FALSE (block.player().isLoadPending());
    EXPECT_NEAR (block.player().captureSelection().blend, 0.5, 1e-9) << "the gain rests between the two steps";
    return start;
}

// The upper capture cut short: it is asked for once and refused once, the lower capture is
// asked for in the next pump, and the amp starts sounding as soon as the same amp with a good
// capture in both steps does (a fresh capture plays nothing for its first ~4400 samples either
// way), then keeps playing the lower capture alone. Before, the lower capture was never asked
// for and the amp stayed silent.
TEST (ProcessorCapture, ACutCaptureInTheSilentSlotLeavesTheOtherPlaying)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr int ticks = 400;
    const auto silentBlocks = [] (const BlendStart& s) { return std::count (s.peaks.begin(), s.peaks.end(), 0.0f); };

    qmtest::TempDir goodDir;
    const auto good = startBlend (blendPack (goodDir.path(), "ac10.nam"), ticks);
    ASSERT_EQ (good.results.size(), 2u);
    ASSERT_TRUE (good.results[0].slot1) << "the silent slot is asked first";

    qmtest::TempDir cutDir;
    const auto cut = startBlend (blendPack (cutDir.path(), "ac10.nam", true), ticks);
    ASSERT_EQ (cut.results.size(), 2u) << "each capture asked for once";
    EXPECT_FALSE (cut.results[0].slot0 || cut.results[0].slot1) << "the cut capture plays nowhere";
    EXPECT_TRUE (cut.results[1].slot0 && ! cut.results[1].slot1) << "the lower capture plays in slot 0";
    EXPECT_LE (cut.results[1].tick, cut.results[0].tick + 1) << "asked for in the pump after the refusal";

    EXPECT_GT (silentBlocks (good), 0) << "a fresh capture's own start";
    EXPECT_LE (silentBlocks (cut), silentBlocks (good) + 1);
    EXPECT_GT (*std::min_element (cut.peaks.end() - 100, cut.peaks.end()), 0.05f) << "and it keeps playing";
}

// Switching captures (ac10 to deluxe and back) through the selector parameter while a
// simulated audio thread plays 64-sample blocks: the level never drops out and no sample steps
// further than the captures themselves move, and the audio thread neither allocates nor locks.
TEST (ProcessorCaptureConcurrency, SwitchingCapturesHasNoGapAndNoStep)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::TempDir dir;
    const auto folder = dir.path() / "Combo";
    std::filesystem::create_directories (folder);
    for (const char* name : { "ac10.nam", "deluxe.nam" })
        std::filesystem::copy_file (qmtest::fixture (std::string ("nam/") + name), folder / name);
    std::ofstream (folder / "rig.json") << R"({"format":"varnelrig","rig_id":"combo","chain":[{"kind":"nam",
      "controls":[{"name":"Amp","values":["A","B"]}],
      "files":[{"file":"ac10.nam","settings":{"Amp":"A"}},{"file":"deluxe.nam","settings":{"Amp":"B"}}]}]})";

    AmpProcessor processor (products::varnel());
    auto& block = processor.capturedBlock();
    juce::Array<device::DeviceLibrary::Pack> found;
    device::DeviceLibrary::scanFolder (juce::File (dir.path().string()), false, found, {}, 0, nullptr);
    block.setPacks (found);
    ASSERT_EQ (block.packs().size(), 1);
    block.select (0);
    auto* selector = processor.parameters().getParameter ("preamp_sel1");
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (selector);
    ASSERT_NE (ranged, nullptr);
    const auto choose = [ranged] (float position) { ranged->setValueNotifyingHost (ranged->convertTo0to1 (position)); };
    choose (0.0f);
    processor.prepareToPlay (48000.0, 64);
    int updates = 0;
    block.onLoaded = [&, update = block.onLoaded] { ++updates; update(); };
    playUntilLoaded (processor, updates, 2);
    ASSERT_EQ (updates, 2) << "capture A plays before the measured run";

    constexpr int rate = 48000, blockSize = 64, total = 11 * rate;
    const int switches[] { 2 * rate, 5 * rate, 8 * rate };
    std::vector<float> input ((size_t) total), output ((size_t) total);
    for (int i = 0; i < total; ++i)
        input[(size_t) i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / rate);

    std::atomic<int> position { 0 };
    std::atomic<std::size_t> heapCalls { 0 }, locks { 0 };
    std::thread audio ([&] {
        std::vector<float> l (blockSize), r (blockSize);
        qmtest::AllocationGuard guard;
        for (int pos = 0; pos < total; pos += blockSize)
        {
            std::copy_n (input.data() + pos, blockSize, l.data());
            std::copy_n (input.data() + pos, blockSize, r.data());
            float* io[2] { l.data(), r.data() };
            block.process (io, 2, blockSize);
            std::copy_n (l.data(), blockSize, output.data() + pos);
            position.store (pos + blockSize, std::memory_order_release);
            // About three times real time, so loads land as they would in a host.
            std::this_thread::sleep_for (std::chrono::microseconds (400));
        }
        heapCalls = guard.allocations() + guard.frees();
        locks = guard.locks();
    });
    int next = 0;
    while (position.load (std::memory_order_acquire) < total)
    {
        if (next < 3 && position.load (std::memory_order_acquire) >= switches[next])
            choose ((float) (++next % 2));
        processor.timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    audio.join();
    EXPECT_EQ (next, 3);
    EXPECT_EQ (heapCalls.load(), 0u);
    EXPECT_EQ (locks.load(), 0u);

    // What each capture does on its own, from the second before each switch.
    const auto stats = [&output] (int from, int to) {
        double squares = 0.0;
        float step = 0.0f;
        for (int i = from; i < to; ++i)
        {
            squares += (double) output[(size_t) i] * output[(size_t) i];
            step = std::max (step, std::abs (output[(size_t) i] - output[(size_t) i - 1]));
        }
        return std::pair { std::sqrt (squares / (to - from)), step };
    };
    const auto [rmsA, stepA] = stats (switches[0] - rate, switches[0]);
    const auto [rmsB, stepB] = stats (switches[1] - rate, switches[1]);
    ASSERT_GT (rmsA, 0.01);
    ASSERT_GT (rmsB, 0.01);
    EXPECT_GT (std::abs (rmsA - rmsB) + std::abs (stepA - stepB), 1e-3) << "the two captures sound different";

    float worstStep = 0.0f;
    double quietest = 1e9;
    const int window = rate / 100;
    for (int from = 1; from + window <= total; from += window)
        quietest = std::min (quietest, stats (from, from + window).first);
    for (int i = 1; i < total; ++i)
        worstStep = std::max (worstStep, std::abs (output[(size_t) i] - output[(size_t) i - 1]));
    EXPECT_GT (quietest, 0.25 * std::min (rmsA, rmsB)) << "no gap in any 10 ms";
    EXPECT_LT (worstStep, 1.5f * std::max (stepA, stepB)) << "no step beyond the captures' own";
    RecordProperty ("rmsA", std::to_string (rmsA));
    RecordProperty ("rmsB", std::to_string (rmsB));
    RecordProperty ("quietest", std::to_string (quietest));
    RecordProperty ("worstStep", std::to_string (worstStep));
    RecordProperty ("steadyStep", std::to_string (std::max (stepA, stepB)));
}
// A processor destroyed while its capture load runs: the completion finds it gone.
TEST (ProcessorCaptureConcurrency, DestroyedWhileALoadRuns)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::TempDir dir;
    auto processor = std::make_unique<AmpProcessor> (products::varnel());
    auto& block = processor->capturedBlock();
    block.setPacks (blendPack (dir.path()));
    block.select (0);
    processor->prepareToPlay (44100.0, 64);
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    float* io[2] { l.data(), r.data() };
    block.process (io, 2, 64);
    processor->timerCallback();
    ASSERT_TRUE (block.player().isLoadPending());
    processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}
// An offline render that starts on a host's render thread gets its loads through the message
// thread, and one that starts on the message thread does the same work itself: from the first
// sample both play the same settled sound, which a real-time start at once does not.
TEST (ProcessorCaptureConcurrency, AnOfflineStartOnTheRenderThreadMatchesOneOnTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::TempDir dir;
    const auto folder = dir.path() / "Combo";
    std::filesystem::create_directories (folder);
    std::filesystem::copy_file (qmtest::fixture ("nam/ac10.nam"), folder / "ac10.nam");
    std::ofstream (folder / "rig.json") << R"({"format":"varnelrig","rig_id":"combo","chain":[{"kind":"nam",
      "files":[{"file":"ac10.nam","settings":{}}]}]})";
    juce::Array<device::DeviceLibrary::Pack> found;
    device::DeviceLibrary::scanFolder (juce::File (dir.path().string()), false, found, {}, 0, nullptr);
    ASSERT_EQ (found.size(), 1);

    constexpr int blockSize = 256, blocks = 40;
    enum class Start
    {
        renderThread,
        messageThread,
        realTime
    };
    const auto render = [&] (Start start) {
        AmpProcessor processor (products::varnel());
        processor.capturedBlock().setPacks (found);
        processor.capturedBlock().select (0);
        // Without a factory folder the cabinet is drawn on the cabinet pool, which a render on
        // the message thread does not wait for; the capture is what is compared.
        auto* cabinet = processor.parameters().getParameter ("cab_on");
        cabinet->setValueNotifyingHost (0.0f);
        processor.setNonRealtime (start != Start::realTime);
        processor.prepareToPlay (48000.0, blockSize);
        std::vector<float> heard;
        const auto play = [&] {
            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        audio.setSample (ch, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (b * blockSize + i) / 48000.0));
                processor.processBlock (audio, midi);
                heard.insert (heard.end(), audio.getReadPointer (0), audio.getReadPointer (0) + blockSize);
            }
        };
        if (start == Start::renderThread)
        {
            std::atomic<bool> done { false };
            std::thread host ([&] {
                play();
                done.store (true);
            });
            while (! done.load())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            host.join();
        }
        else
            play();
        EXPECT_EQ (processor.offlineProblem(), "");
        return heard;
    };
    const auto largest = [] (const std::vector<float>& a, const std::vector<float>& b) {
        float d = a.size() == b.size() ? 0.0f : 1e9f;
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            d = std::max (d, std::abs (a[i] - b[i]));
        return d;
    };
    const auto onMessageThread = render (Start::messageThread);
    const float peak = largest (onMessageThread, std::vector<float> (onMessageThread.size(), 0.0f));
    EXPECT_GT (peak, 1e-2f) << "the amp is heard";
    EXPECT_LT (largest (render (Start::renderThread), onMessageThread), 1e-5f);
    EXPECT_GT (largest (render (Start::realTime), onMessageThread), 0.1f * peak) << "a real-time start waits for nothing";
}
} // namespace
