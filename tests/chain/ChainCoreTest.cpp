#include "chain/ChainCore.h"
#include "support/AllocationGuard.h"
#include "support/Fixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using chain::ChainCore;
using chain::Controls;
using chain::Layout;

// The first second of the DI recording, read by JUCE's own WAV reader.
std::vector<float> diRecording()
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileInputStream> (juce::File (qmtest::fixture ("audio/di_guitar_lead.wav").string()));
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return {};
    const int n = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) reader->sampleRate);
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, n);
    reader->read (&buffer, 0, n, 0, true, true);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + n };
}

Layout flagshipLayout()
{
    Layout layout;
    layout.hasComp = layout.hasDrive = layout.hasPhaser = true;
    layout.compParameters = layout.driveParameters = layout.phaserParameters = true;
    return layout;
}

// Two host channels: the DI on the left, the DI reversed in sign and halved on the right.
Controls stereoHost (float stereoMode, int inputChoice)
{
    Controls c;
    for (int n = 0; n < blocks::count; ++n)
        c.runs[(size_t) n] = c.enabled[(size_t) n] = flagshipLayout().offers (n);
    c.stereoMode = stereoMode;
    c.stereoInput = stereoMode != 1.0f;
    c.inputChoice = inputChoice;
    c.inputChannels = 2;
    c.outputChannels = 2;
    return c;
}

// Renders the two host channels through the chain in chunks of the given size.
std::array<std::vector<float>, 2> render (ChainCore& chain, const Controls& controls, const std::vector<float>& di, int chunk)
{
    std::array<std::vector<float>, 2> out { di, di };
    for (auto& v : out[1])
        v *= -0.5f;
    for (size_t pos = 0; pos < di.size(); pos += (size_t) chunk)
    {
        const int n = (int) std::min<size_t> ((size_t) chunk, di.size() - pos);
        float* channels[2] = { out[0].data() + pos, out[1].data() + pos };
        juce::AudioBuffer<float> view (channels, 2, n);
        chain.process (view, controls);
    }
    return out;
}
} // namespace

// The chain renders without the plug-in client: the input fold, the one-channel front and
// the unfed outputs, on a real recording, against values computed here from the input.
TEST (ChainCore, RendersTheInputFrameOfARecording)
{
    const auto di = diRecording();
    ASSERT_GT (di.size(), 40000u);
    const double rate = 48000.0;

    struct Case { const char* what; float stereoMode; int choice; float left, right; bool copied; };
    const Case cases[] = {
        { "mono, left input", 0.0f, 0, 1.0f, 0.0f, true },
        { "mono, right input", 0.0f, 1, 0.0f, 1.0f, true },
        { "mono, both inputs", 0.0f, 2, 0.5f, 0.5f, true },
        { "stereo keeps the channels apart", 1.0f, 2, 1.0f, 0.0f, false },
        { "stereo space, both inputs", 2.0f, 2, 0.5f, 0.5f, true },
    };
    for (const auto& c : cases)
    {
        ChainCore chain (flagshipLayout());
        const auto controls = stereoHost (c.stereoMode, c.choice);
        chain.prepare ({ rate, 256, 2 }, controls);
        const auto out = render (chain, controls, di, 100);
        double worst = 0.0;
        for (size_t i = 0; i < di.size(); ++i)
        {
            const double folded = c.left * di[i] + c.right * (-0.5 * di[i]);
            const double second = c.copied ? folded : -0.5 * di[i];
            worst = std::max ({ worst, std::abs (out[0][i] - folded), std::abs (out[1][i] - second) });
        }
        EXPECT_LT (worst, 1e-6) << c.what;
    }

    // An output that no input feeds starts silent.
    ChainCore chain (flagshipLayout());
    auto controls = stereoHost (1.0f, 0);
    controls.inputChannels = 1;
    chain.prepare ({ rate, 256, 2 }, controls);
    const auto out = render (chain, controls, di, 256);
    EXPECT_EQ (*std::max_element (out[1].begin(), out[1].end()), 0.0f);
    EXPECT_EQ (*std::min_element (out[1].begin(), out[1].end()), 0.0f);
}

// A change of input choice crossfades over 20 ms at any rate, however the chunks fall.
TEST (ChainCore, InputChoiceCrossfadesOverTwentyMilliseconds)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        for (int chunk : { 1, 37, 512 })
        {
            ChainCore chain (flagshipLayout());
            auto controls = stereoHost (0.0f, 0);
            chain.prepare ({ rate, 512, 2 }, controls);
            controls.inputChoice = 1;
            const std::vector<float> ones ((size_t) (0.05 * rate), 1.0f);
            const auto out = render (chain, controls, ones, chunk);
            // Left 1 and right -0.5: the fold moves from 1 to -0.5 in steps of 1/(0.02 fs).
            const double step = 1.0 / (0.02 * rate);
            const size_t fade = (size_t) std::ceil (0.02 * rate);
            for (size_t i : { (size_t) 0, fade / 2, fade - 2, fade + 10 })
            {
                const double g = std::min ((double) (i + 1) * step, 1.0);
                const double expected = (1.0 - g) * 1.0 + g * -0.5;
                EXPECT_NEAR (out[0][i], expected, 1e-4) << rate << " " << chunk << " " << i;
            }
        }
    }
}

TEST (ChainCoreRealTime, ProcessNeitherAllocatesNorLocks)
{
    ChainCore chain (flagshipLayout());
    const auto controls = stereoHost (2.0f, 2);
    chain.prepare ({ 48000.0, 256, 2 }, controls);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    qmtest::AllocationGuard guard;
    for (int i = 0; i < 50; ++i)
        chain.process (buffer, controls);
    EXPECT_EQ (guard.allocations(), 0u);
    EXPECT_EQ (guard.locks(), 0u);
}
