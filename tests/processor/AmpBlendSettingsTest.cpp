// The processor's amp blend settings: amp_blend_wet and amp_blend_hz reach the rig player's
// amp blend path at preparation and on every pump, clamped as the path expects, and the first
// update on the message thread starts the clean-match fits.

#include "processor/AmpProcessor.h"
#include "products/Products.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
void addBlendParameters (const Product&, juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amp_blend_wet", 1 }, "Amp Blend",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.75f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amp_blend_hz", 1 }, "Blend Crossover",
                                                             juce::NormalisableRange<float> (0.0f, 30000.0f), 150.0f));
}

const Product& blendProduct (bool fixedCutoff)
{
    static const auto make = [] (bool fixed)
    {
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
    auto& path = processor.capturedBlock().player.ampBlend;
    EXPECT_FALSE (processor.capturedBlock().fitsEnabled());
    processor.prepareToPlay (48000.0, 256);
    EXPECT_FLOAT_EQ (path.dryShare.load(), 0.25f) << "written at preparation";
    EXPECT_TRUE (processor.capturedBlock().fitsEnabled()) << "the first update plans the fits";

    auto* wet = processor.parameters().getRawParameterValue ("amp_blend_wet");
    auto* hz = processor.parameters().getRawParameterValue ("amp_blend_hz");
    struct Case { float wet, hz, dryShare, crossoverHz; };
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
        EXPECT_NEAR (path.dryShare.load(), c.dryShare, 1e-6f) << c.wet;
        EXPECT_EQ (path.crossoverHz.load(), c.crossoverHz) << c.hz;
    }

    // A product that keeps the cutoff at 20 kHz ignores the crossover parameter.
    AmpProcessor fixed (blendProduct (true));
    fixed.prepareToPlay (48000.0, 256);
    fixed.parameters().getRawParameterValue ("amp_blend_hz")->store (300.0f);
    fixed.timerCallback();
    EXPECT_EQ (fixed.capturedBlock().player.ampBlend.crossoverHz.load(), 20000.0f);

    // A product without the amp blend leaves the path off and plans no fits.
    AmpProcessor plain (products::varnel());
    plain.prepareToPlay (48000.0, 256);
    plain.timerCallback();
    EXPECT_EQ (plain.capturedBlock().player.ampBlend.dryShare.load(), 0.0f);
    EXPECT_FALSE (plain.capturedBlock().fitsEnabled());
}

TEST (AmpBlendSettings, APreparationOffTheMessageThreadLeavesTheFitsToThePump)
{
    juce::ScopedJuceInitialiser_GUI juce;
    AmpProcessor processor (blendProduct (false));
    std::thread host ([&] { processor.prepareToPlay (44100.0, 128); });
    host.join();
    EXPECT_FLOAT_EQ (processor.capturedBlock().player.ampBlend.dryShare.load(), 0.25f);
    EXPECT_FALSE (processor.capturedBlock().fitsEnabled());
    processor.timerCallback();
    EXPECT_TRUE (processor.capturedBlock().fitsEnabled());
}
} // namespace
