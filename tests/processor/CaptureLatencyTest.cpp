// The processor around its captured block: the capture pool, the timer's pump and the latency
// update after every accepted load.

#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
// A pack folder whose gain rests between two captured steps, so both play slots play.
juce::Array<device::DeviceLibrary::Pack> blendPack (const std::filesystem::path& root)
{
    const auto folder = root / "Blend";
    std::filesystem::create_directories (folder);
    for (const char* name : { "ac10.nam", "lstm.nam" })
        std::filesystem::copy_file (qmtest::fixture (std::string ("nam/") + name), folder / name);
    std::ofstream (folder / "rig.json") << R"({"format":"varnelrig","rig_id":"blend","chain":[{"kind":"nam",
      "controls":[{"name":"Gain","role":"gain","sweep":10,"values":["0","1","2","3","4","5","6","7","8","9","10"]}],
      "files":[{"file":"ac10.nam","settings":{"Gain":"0"}},{"file":"lstm.nam","settings":{"Gain":"10"}}]}]})";
    juce::Array<device::DeviceLibrary::Pack> packs;
    device::DeviceLibrary::scanFolder (juce::File (root.string()), false, packs, {}, 0, nullptr);
    return packs;
}

TEST (ProcessorCapture, LatencyFollowsAcceptedLoadsAtAHostRateOf44100)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::TempDir dir;
    AmpProcessor processor (products::varnel());
    auto& block = processor.capturedBlock();
    block.packs = blendPack (dir.path());
    ASSERT_EQ (block.packs.size(), 1);
    block.select (0);
    processor.prepareToPlay (44100.0, 64);
    const int withoutCapture = processor.chain().limiterLatency() + processor.driveLatency();
    EXPECT_EQ (processor.getLatencySamples(), withoutCapture);

    ASSERT_TRUE (block.onLoaded) << "preparing installs the latency update";
    int updates = 0;
    std::vector<int> reported;
    block.onLoaded = [&, update = block.onLoaded]
    {
        ++updates;
        update();
        reported.push_back (processor.getLatencySamples());
    };

    // The amp stage plays on a simulated audio thread's behalf; the timer pumps.
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    for (int tick = 0; tick < 2000 && updates < 2; ++tick)
    {
        float* io[2] { l.data(), r.data() };
        block.process (io, 2, 64);
        processor.timerCallback();
        const auto until = juce::Time::getMillisecondCounter() + 20000;
        while (block.player.loadPending && juce::Time::getMillisecondCounter() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    ASSERT_EQ (updates, 2) << "one update per accepted load, one load per play slot";

    const int a = namz::latencyOf (*block.player.playing[0].load());
    const int b = namz::latencyOf (*block.player.playing[1].load());
    EXPECT_GT (std::max (a, b), 0) << "48 kHz captures run behind converters";
    EXPECT_EQ (block.latencySamples(), std::max (a, b));
    EXPECT_EQ (processor.getLatencySamples(), withoutCapture + std::max (a, b));
    EXPECT_EQ (reported.back(), withoutCapture + std::max (a, b)) << "reported by the update itself";

    // Selecting the same pack again unloads it: the next prepare reports no capture latency.
    block.select (0);
    processor.prepareToPlay (44100.0, 64);
    EXPECT_EQ (processor.getLatencySamples(), withoutCapture);
}
} // namespace
