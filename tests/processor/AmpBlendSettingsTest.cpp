// The processor's amp blend settings: amp_blend_wet and amp_blend_hz reach the rig player's
// amp blend path at preparation and on every pump, clamped as the path expects, and the first
// update on the message thread starts the clean-match fits. The settings are heard: a silent
// capture loaded into the processor's player leaves only the blended clean signal.

#include "processor/AmpProcessor.h"
#include "products/Products.h"

#include "capture/CaptureTestUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>

namespace
{
using mirelka::rigplayer::RigPlayer;

// The impulse response of the processor's player once a silent capture plays in it and the
// amp blend path has settled: the dry share of the clean signal below the crossover.
std::vector<float> blendHeard (AmpProcessor& processor)
{
    auto& player = processor.capturedBlock().player();
    bool valid = false;
    const auto rig = device::readRigJson (R"({"format":"varnelrig","chain":[{"kind":"nam","files":[{"file":"a.nam"}]}]})", &valid);
    EXPECT_TRUE (valid);
    const auto silent = capturetest::textBytes (capturetest::linearDocument ({ 0.0f }).dump());
    EXPECT_TRUE (player.loadStage (rig.chain.front(), [silent] (const std::string&) { return silent; }));
    std::vector<float> y (48128, 0.0f); // 188 blocks
    for (int i = 0; i < 200; ++i)
    {
        float* io[1] { y.data() };
        player.process (io, 1, 256);
        if (auto job = player.nextLoadJob())
            player.accept (RigPlayer::load (std::move (*job)));
    }
    std::fill (y.begin(), y.end(), 0.0f);
    y[0] = 1.0f;
    for (size_t pos = 0; pos < y.size(); pos += 256)
    {
        float* io[1] { y.data() + pos };
        player.process (io, 1, 256);
    }
    return y;
}

constexpr double pi = 3.14159265358979323846;

double levelDb (const std::vector<float>& h, double hz, double rateHz)
{
    std::complex<double> sum;
    for (size_t n = 0; n < h.size(); ++n)
        sum += (double) h[n] * std::polar (1.0, -2.0 * pi * hz * (double) n / rateHz);
    return 20.0 * std::log10 (std::abs (sum));
}

// No dry share is silence; a full-band blend plays the share flat; otherwise the share sounds
// below a fourth-order Linkwitz-Riley crossover: 1 / (1 + r^4) with r the frequency over the
// crossover, both warped as the bilinear transform does, so 6 dB down at the crossover.
void expectBlend (AmpProcessor& processor, float dryShare, float crossoverHz, const std::string& what, double rateHz = 48000.0)
{
    const auto h = blendHeard (processor);
    if (dryShare == 0.0f)
    {
        EXPECT_THAT (h, ::testing::Each (0.0f)) << what;
        return;
    }
    const double shareDb = 20.0 * std::log10 ((double) dryShare);
    if (crossoverHz >= 20000.0f)
    {
        for (const double hz : { 50.0, 1000.0, 10000.0 })
            EXPECT_NEAR (levelDb (h, hz, rateHz), shareDb, 0.05) << what << " at " << hz << " Hz";
        return;
    }
    for (const double ratio : { 0.125, 0.7, 1.0, 1.4, 4.0 })
    {
        const double hz = ratio * crossoverHz;
        const double r = std::tan (pi * hz / rateHz) / std::tan (pi * crossoverHz / rateHz);
        EXPECT_NEAR (levelDb (h, hz, rateHz), shareDb - 20.0 * std::log10 (1.0 + std::pow (r, 4.0)), 0.1) << what << " at " << hz << " Hz";
    }
}

void addBlendParameters (const Product&, juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amp_blend_wet", 1 }, "Amp Blend",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.75f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amp_blend_hz", 1 }, "Blend Crossover",
                                                             juce::NormalisableRange<float> (0.0f, 30000.0f), 150.0f));
}

const Product& blendProduct (bool fixedCutoff)
{
    static const auto make = [] (bool fixed) {
        Product p;
        p.name = fixed ? "TestBlendFixed" : "TestBlend";
        p.addParameters = addBlendParameters;
        p.fixedBlendCutoff = fixed;
        return p;
    };
    static const Product free = make (false), fixed = make (true);
    return fixedCutoff ? fixed : free;
}

TEST (AmpBlendSettings, ParametersReachThePathClamped)
{
    juce::ScopedJuceInitialiser_GUI juce;
    AmpProcessor processor (blendProduct (false));
    EXPECT_FALSE (processor.capturedBlock().fitsEnabled());
    processor.prepareToPlay (48000.0, 256);
    expectBlend (processor, 0.25f, 150.0f, "written at preparation");
    EXPECT_TRUE (processor.capturedBlock().fitsEnabled()) << "the first update plans the fits";

    auto* wet = processor.parameters().getRawParameterValue ("amp_blend_wet");
    auto* hz = processor.parameters().getRawParameterValue ("amp_blend_hz");
    struct Case
    {
        float wet, hz, dryShare, crossoverHz;
    };
    const Case cases[] = {
        { 0.0f, 150.0f, 1.0f, 150.0f },
        { 1.0f, 10.0f, 0.0f, 20.0f },
        { 0.4f, 5000.0f, 0.6f, 2000.0f },
        { 0.4f, 19999.0f, 0.6f, 2000.0f },
        { 0.4f, 20000.0f, 0.6f, 20000.0f },
        { 0.4f, 25000.0f, 0.6f, 20000.0f },
        { 0.9f, 80.0f, 0.1f, 80.0f },
    };
    for (const auto& c : cases)
    {
        wet->store (c.wet);
        hz->store (c.hz);
        processor.timerCallback();
        expectBlend (processor, c.dryShare, c.crossoverHz, "wet " + std::to_string (c.wet) + ", " + std::to_string (c.hz) + " Hz");
    }

    // A product that keeps the cutoff at 20 kHz ignores the crossover parameter.
    AmpProcessor fixed (blendProduct (true));
    fixed.prepareToPlay (48000.0, 256);
    fixed.parameters().getRawParameterValue ("amp_blend_hz")->store (300.0f);
    fixed.timerCallback();
    expectBlend (fixed, 0.25f, 20000.0f, "a fixed cutoff");

    // A product without the amp blend leaves the path off and plans no fits.
    AmpProcessor plain (products::varnel());
    plain.prepareToPlay (48000.0, 256);
    plain.timerCallback();
    expectBlend (plain, 0.0f, 150.0f, "no amp blend");
    EXPECT_FALSE (plain.capturedBlock().fitsEnabled());
}

TEST (AmpBlendSettings, APreparationOffTheMessageThreadLeavesTheFitsToThePump)
{
    juce::ScopedJuceInitialiser_GUI juce;
    AmpProcessor processor (blendProduct (false));
    std::thread host ([&] { processor.prepareToPlay (44100.0, 128); });
    host.join();
    expectBlend (processor, 0.25f, 150.0f, "prepared off the message thread", 44100.0);
    EXPECT_FALSE (processor.capturedBlock().fitsEnabled());
    processor.timerCallback();
    EXPECT_TRUE (processor.capturedBlock().fitsEnabled());
}
} // namespace
