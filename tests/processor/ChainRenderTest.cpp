// The whole chain of every product on a real recording, a real capture and a real cabinet:
// with every block off but the amp and the cabinet, what comes out is the capture's own render
// (the model layer, fed the guitar input's 50 Hz high-pass) convolved with the cabinet's
// response by direct convolution, late by the reported latency.

#include "capture/CaptureTestUtil.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/Measure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
void setPlain (AmpProcessor& processor, const char* id, float plain)
{
    if (auto* parameter = processor.parameters().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Plays the mono signal on both channels in blocks; channel 0 of the output.
std::vector<float> play (AmpProcessor& processor, const std::vector<float>& signal, int blockSize)
{
    std::vector<float> out (signal.size());
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < signal.size(); pos += (size_t) blockSize)
    {
        const int n = (int) std::min<size_t> ((size_t) blockSize, signal.size() - pos);
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal.data() + pos, n);
        processor.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), n, out.begin() + (long) pos);
    }
    return out;
}

} // namespace

TEST (ChainRender, AmpAndCabinetAloneAreTheCaptureConvolvedWithTheCabinet)
{
    juce::ScopedJuceInitialiser_GUI juce;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    // From 0.6 s of the recording: quiet at first, the first note from 0.8 s.
    const auto di = qmtest::readWavFixture ("audio/di_guitar_lead.wav", 24000, 28800);
    const auto raw = qmtest::readWavFixture ("ir/cab_celestion_48k.wav", 48000);
    ASSERT_EQ (di.size(), 24000u);

    // The capture as a pack of its own.
    qmtest::TempDir packs;
    std::filesystem::create_directories (packs.path() / "AC");
    std::ofstream (packs.path() / "AC" / "rig.json")
        << R"({"format":"varnelrig","rig_id":"ac","chain":[{"kind":"nam","files":[{"file":"ac10.nam"}]}]})";
    std::filesystem::copy_file (qmtest::fixture ("nam/ac10.nam"), packs.path() / "AC" / "ac10.nam");

    for (const Product* product : { &products::varnel(), &products::corvane(), &products::tamsel(),
                                    &products::ostrel(), &products::kelbry(), &products::vintry() })
    {
        SCOPED_TRACE (product->name);
        AmpProcessor processor (*product);
        for (const char* off : { "gate_on", "comp_on", "phaser_on", "delay_on", "reverb_on", "limiter_on", "drive_present",
                                 "tuner_mute", "preamp_boost" })
            setPlain (processor, off, 0.0f);
        for (const char* on : { "preamp_on", "cab_on" })
            setPlain (processor, on, 1.0f);
        setPlain (processor, "stereo_mode", 0.0f);
        processor.prepareToPlay (rate, blockSize);

        auto& block = processor.capturedBlock();
        device::DeviceLibrary::scanFolder (juce::File (packs.path().string()), false, block.packs, {}, 0, nullptr);
        ASSERT_EQ (block.packs.size(), 1);
        block.select (0);
        // Silence runs, the block is pumped and its loads come back, until the capture plays
        // in both slots and every fade is over.
        std::vector<float> silence (blockSize, 0.0f);
        for (int i = 0; i < 400; ++i)
        {
            play (processor, silence, blockSize);
            block.pump (&processor.capturePool());
            ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return ! block.player.loadPending; }));
        }
        // The cabinet as the user's impulse response, installed by the processor's own pump.
        juce::String why;
        ASSERT_TRUE (processor.loadUserIr (juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string()), &why)) << why;
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&]
        {
            processor.pumpCabinet();
            return processor.chain().cabinet().heldResponse().size() == raw.size();
        }));
        const auto shaping = processor.chain().cabinet().shaping();
        ASSERT_FALSE (shaping.trimOn || shaping.hpfOn || shaping.lpfOn || shaping.invert) << "the response is played as it is";
        play (processor, std::vector<float> (24000, 0.0f), blockSize);
        processor.checkBypassWire();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        const auto out = play (processor, di, blockSize);
        const int late = processor.getLatencySamples();
        EXPECT_EQ (late, processor.chain().limiterLatency() + block.latencySamples());

        // The model layer's own render of the high-passed input after as long a silence as the
        // chain heard before it (what a capture gives for silence rings through the cabinet too),
        // then the delay.
        constexpr size_t lead = 32768;
        std::vector<double> input (lead, 0.0);
        input.insert (input.end(), di.begin(), di.end());
        input = qmtest::butterworthHighPass (input, 50.0, rate);
        mirelka::nam::NamStage stage;
        ASSERT_TRUE (capturetest::loadStage (stage, capturetest::fixtureBytes ("nam/ac10.nam"), rate, blockSize, 1));
        const auto amp = capturetest::renderStage (stage, std::vector<float> (input.begin(), input.end()), blockSize, true);
        std::vector<double> x (amp.size(), (double) amp.front());
        for (size_t i = (size_t) late; i < x.size(); ++i)
            x[i] = amp[i - (size_t) late];

        // The cabinet: the file's response at the loudness gain fitted here, its silent edges
        // cut as the convolver cuts them.
        const auto expected = qmtest::cabinetReference (x, raw, out, lead);
        double worst = 0.0, peak = 0.0;
        bool finite = true;
        for (size_t i = 0; i < out.size(); ++i)
        {
            finite = finite && std::isfinite (out[i]);
            worst = std::max (worst, std::abs (out[i] - expected[i]));
            peak = std::max (peak, std::abs (expected[i]));
        }
        EXPECT_TRUE (finite);
        ASSERT_GT (peak, 0.01) << "not silent";
        EXPECT_LT (20.0 * std::log10 (worst / peak), -90.0);
    }
}
