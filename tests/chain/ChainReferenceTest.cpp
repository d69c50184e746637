// The whole flagship chain held to a render of its own earlier form (tests/chain/reference):
// every guitar block on (gate, compressor, drive, phaser, delay, reverb, cabinet, limiter)
// over the first note of the DI recording, so that a faster block cannot change the chain's
// sound unnoticed. The amp holds no capture here; the blocks around it are what is held.

#include "chain/ChainCore.h"
#include "support/Fixtures.h"
#include "support/Reference.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<float> recording (int from, int length)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileInputStream> (juce::File (qmtest::fixture ("audio/di_guitar_lead.wav").string()));
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->lengthInSamples < from + length)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
    reader->read (&buffer, 0, length, from, true, true);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + length };
}

chain::Layout flagship()
{
    chain::Layout layout;
    layout.hasComp = layout.hasDrive = layout.hasPhaser = true;
    layout.compParameters = layout.driveParameters = layout.phaserParameters = true;
    return layout;
}

chain::Controls everyBlockOn()
{
    chain::Controls c;
    for (int n = 0; n < blocks::count; ++n)
        c.runs[(size_t) n] = c.enabled[(size_t) n] = flagship().offers (n);
    c.gateSwitch = true;
    c.gateThresholdDb = -70.0f;
    c.compAmount = 0.6f;
    c.drive = { 7.0f, 6.0f, -3.0f };
    c.phaser = { 40.0, 0.8, 0.7, 0.3, true };
    c.delay.sync = false;
    c.delay.timeMs = 90.0;
    c.delay.mixPercent = 30.0f;
    c.reverb.mixPercent = 25.0f;
    c.limiterCeilingDb = -6.0f;
    c.stereoMode = 1.0f;
    c.stereoInput = true;
    c.inputChannels = c.outputChannels = 2;
    return c;
}
} // namespace

TEST (ChainReference, TheFlagshipChainStaysWithItsReferenceRender)
{
    // From 0.75 s: the recording's first note starts at about 0.8 s.
    const auto di = recording (36000, 24000);
    ASSERT_FALSE (di.empty());

    chain::ChainCore chain (flagship());
    const auto controls = everyBlockOn();
    chain.prepare ({ 48000.0, 64, 2 }, controls);
    juce::MemoryBlock ir;
    juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string()).loadFileAsData (ir);
    ASSERT_TRUE (chain.cabinet().loadFromMemory (ir.getData(), ir.getSize()));

    std::vector<float> left = di, right = di;
    for (auto& v : right)
        v *= -0.7f;
    for (size_t pos = 0; pos < di.size(); pos += 64)
    {
        float* channels[2] = { left.data() + pos, right.data() + pos };
        juce::AudioBuffer<float> view (channels, 2, 64);
        chain.process (view, controls);
    }
    std::vector<float> out;
    for (size_t i = 0; i < di.size(); ++i)
    {
        out.push_back (left[i]);
        out.push_back (right[i]);
    }
    // The drive's diode solutions are approximated (see the block references): -100 dB.
    qmtest::expectMatchesReference ("chain", "flagship.f32", out, qmtest::ReferenceTolerance::withinDb (-100.0));
}
