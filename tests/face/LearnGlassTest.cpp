// The learn glass over real gate and hum learners on a real TamselAmp's parameters, with a
// level the test holds and every timer stepped by hand; its picture checked at points from
// its layout rules.

#include "face/sources/GateLearner.h"
#include "face/sources/HumLearner.h"
#include "face/Fonts.h"
#include "face/LearnGlass.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using namespace qmtest;

// A glass of 600 x 300 with the Vintry editor's inset: left 18, top 10, W 564, H 280.
constexpr float left = 18.0f, top = 10.0f, W = 564.0f, bottom = 290.0f;
constexpr float y0 = top + face::LearnGlass::titleHeight + 4.0f;
constexpr float graphHeight = bottom - y0;
float yOf (float db) { return bottom - (juce::jlimit (-90.0f, -10.0f, db) + 90.0f) * graphHeight / 80.0f; }

struct Rig
{
    Rig()
        : gate (amp.processor->parameters(), level),
          hum (products::tamsel(), amp.processor->humLearnExchange(), level, quietWidth),
          glass (std::make_unique<face::LearnGlass> (gate, hum))
    {
        glass->setSize (600, 300);
        glass->inset = { 18.0f, 10.0f };
        glass->onShown = [this] (bool up) { shownCalls.push_back (up); };
    }

    // Runs the gate learner tick by tick over the levels (one per tick), then -90 dB.
    void runGate (const std::vector<float>& levels, int ticks)
    {
        gate.start();
        for (int t = 0; t < ticks && gate.active(); ++t)
        {
            glass->timerCallback();
            level.store (t < (int) levels.size() ? levels[(size_t) t] : -90.0f);
            gate.timerCallback();
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    PlayingAmp amp { products::tamsel() };
    std::atomic<float> level { -90.0f };
    std::atomic<float> quietWidth { 3.0f };
    GateLearner gate;
    HumLearner hum;
    std::unique_ptr<face::LearnGlass> glass;
    std::vector<bool> shownCalls;
};

int alphaNear (const juce::Image& image, float x, float y, int reach = 2)
{
    int most = 0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
        {
            const int px = juce::roundToInt (x) + dx, py = juce::roundToInt (y) + dy;
            if (px >= 0 && py >= 0 && px < image.getWidth() && py < image.getHeight())
                most = juce::jmax (most, (int) image.getPixelAt (px, py).getAlpha());
        }
    return most;
}

TEST (LearnGlass, DbTextRoundsHalvesToEven)
{
    struct Case
    {
        float level;
        const char* text;
    };
    for (auto c : { Case { -43.4f, "-43 dB" }, Case { -43.5f, "-44 dB" }, Case { -42.5f, "-42 dB" }, Case { 0.0f, "0 dB" },
                    Case { -0.4f, "0 dB" }, Case { 12.6f, "13 dB" } })
        EXPECT_EQ (face::dbText (c.level), c.text) << c.level;
}

TEST (LearnGlass, GateRunDrawsItsLevelsAndTheSuggestedThreshold)
{
    Rig rig;
    EXPECT_FALSE (rig.glass->hitTest (300, 150)) << "hidden, clicks pass";
    EXPECT_EQ (peakAlpha (snapshot (*rig.glass, "hidden")), 0);

    // Levels falling from -20 to -80 dB over the first forty ticks.
    std::vector<float> levels;
    for (int i = 0; i < 40; ++i)
        levels.push_back (-20.0f - 1.5f * (float) i);
    rig.runGate (levels, 40);
    ASSERT_TRUE (rig.glass->isShown());
    EXPECT_EQ (rig.shownCalls, std::vector<bool> { true });
    EXPECT_FALSE (rig.glass->inHumMode());
    EXPECT_TRUE (rig.glass->hitTest (300, 150));
    ASSERT_EQ (rig.gate.history().size(), 40u);

    const auto image = snapshot (*rig.glass, "listening");
    const float step = W / 89.0f;
    for (int i : { 3, 20, 37 })
    {
        const float x = left + (float) i * step, y = yOf (levels[(size_t) i]);
        EXPECT_GT (alphaNear (image, x, y), 200) << "line at reading " << i;
        EXPECT_NEAR ((int) image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y) + 12).getAlpha(), 46, 8)
            << "the faint fill below it";
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y) - 12).getAlpha(), 0) << "nothing above it";
    }
    // Nothing right of the last reading but the threshold line.
    const float suggested = rig.gate.suggestedThreshold();
    ASSERT_GT (suggested, -999.0f);
    const float ty = yOf (suggested);
    EXPECT_TRUE (inkBounds (image, juce::Colours::transparentBlack, 20,
                            { juce::roundToInt (left + 41.0f * step), juce::roundToInt (ty) + 6, 200, 20 })
                     .isEmpty());
    // The dashed line: dashes of 8 with gaps of 6 from the left.
    EXPECT_GT (alphaNear (image, left + 36.0f * 14.0f + 4.0f, ty, 1), 200);
    EXPECT_LT (alphaNear (image, left + 36.0f * 14.0f + 11.0f, ty, 0), 40);
    // Its label, right-aligned above the line.
    const auto label = inkBounds (image, juce::Colours::transparentBlack, 60,
                                  juce::Rectangle<float> (left + W - 160.0f, ty - 2.0f - 25.471876f, 160.0f, 25.471876f)
                                      .getSmallestIntegerContainer());
    EXPECT_FALSE (label.isEmpty());
    EXPECT_NEAR (label.getRight(), left + W, 3.0f);

    expectMatchesGolden (image, "face", "learn-glass-listening");
}

TEST (LearnGlass, ThresholdLabelGoesBelowTheLineNearTheTopAndNeverInHumMode)
{
    Rig rig;
    // A loud start: the suggestion meets the -10 dB ceiling, the graph's top edge.
    std::vector<float> levels (30, -90.0f);
    levels[20] = -5.0f;
    rig.runGate (levels, 30);
    ASSERT_FLOAT_EQ (rig.gate.suggestedThreshold(), -10.0f);
    const auto image = snapshot (*rig.glass, "label-below");
    const float ty = yOf (-10.0f);
    EXPECT_FALSE (inkBounds (image, juce::Colours::transparentBlack, 60,
                             juce::Rectangle<float> (left + W - 160.0f, ty + 2.0f, 160.0f, 25.471876f).getSmallestIntegerContainer())
                      .isEmpty());

    // Nothing heard yet: no line at all.
    Rig quiet;
    quiet.gate.start();
    EXPECT_FLOAT_EQ (quiet.gate.suggestedThreshold(), -999.0f);
    const auto none = snapshot (*quiet.glass, "no-threshold");
    EXPECT_TRUE (inkBounds (none, juce::Colours::transparentBlack, 20, { 0, juce::roundToInt (y0) + 2, 600, 280 }).isEmpty());

    // The hum learner's run: titled for the hum, its graph but never a threshold line.
    Rig humRig;
    humRig.hum.start();
    EXPECT_TRUE (humRig.glass->isShown());
    EXPECT_TRUE (humRig.glass->inHumMode());
    for (int t = 0; t < 10; ++t)
    {
        humRig.level.store (-50.0f);
        humRig.hum.timerCallback();
    }
    const auto humImage = snapshot (*humRig.glass, "hum");
    const float humStep = W / (float) (humRig.hum.framesNeeded() - 1);
    EXPECT_GT (alphaNear (humImage, left + 5.0f * humStep, yOf (-50.0f)), 200);
    EXPECT_TRUE (inkBounds (humImage, juce::Colours::transparentBlack, 20,
                            { juce::roundToInt (left + 12.0f * humStep), juce::roundToInt (y0) + 2, 300, 200 })
                     .isEmpty());
}

TEST (LearnGlass, ResultsShowForThreeHundredTicksAndClicks)
{
    struct Case
    {
        float loudest;
        const char* message;
    };
    for (auto c : { Case { -49.4f, "-43 dB" }, Case { -49.5f, "-44 dB" }, Case { -48.5f, "-42 dB" } })
    {
        SCOPED_TRACE (c.message);
        Rig rig;
        std::vector<float> levels (90, -90.0f);
        levels[30] = c.loudest;
        rig.runGate (levels, GateLearner::runTicks);
        ASSERT_FALSE (rig.gate.active());
        EXPECT_EQ (rig.glass->message(), c.message);
        EXPECT_TRUE (rig.glass->succeeded());
        EXPECT_EQ (rig.glass->ticksLeft(), 300);
        const auto image = snapshot (*rig.glass, "result");
        // Large light letters centred in the graph area.
        const auto ink = inkBounds (image, juce::Colours::transparentBlack, 120,
                                    juce::Rectangle<float> (left, y0, W, graphHeight).getSmallestIntegerContainer());
        EXPECT_NEAR (ink.toFloat().getCentreX(), left + W / 2.0f, 3.0f);
        EXPECT_GT (ink.getHeight(), 22);
        if (std::string (c.message) == "-43 dB")
        {
            expectMatchesGolden (image, "face", "learn-glass-result");
        }
        for (int t = 0; t < 299; ++t)
            rig.glass->timerCallback();
        EXPECT_TRUE (rig.glass->isShown());
        rig.glass->timerCallback();
        EXPECT_FALSE (rig.glass->isShown());
        EXPECT_EQ (rig.shownCalls, (std::vector<bool> { true, false }));
    }

    // A click while listening cancels; a click on the result dismisses it at once.
    Rig rig;
    rig.runGate ({}, 10);
    rig.glass->mouseDown (mouseAt (*rig.glass, { 300, 150 }, leftButton));
    EXPECT_FALSE (rig.gate.active());
    EXPECT_EQ (rig.glass->message(), "CANCELLED");
    EXPECT_FALSE (rig.glass->succeeded());
    EXPECT_TRUE (rig.glass->isShown());
    rig.glass->mouseDown (mouseAt (*rig.glass, { 300, 150 }, leftButton));
    EXPECT_FALSE (rig.glass->isShown());
    EXPECT_FALSE (rig.glass->hitTest (300, 150));
    EXPECT_EQ (rig.shownCalls, (std::vector<bool> { true, false }));

    // The hum learner cancelled by a click reads its own verdict line.
    rig.hum.start();
    ASSERT_TRUE (rig.glass->inHumMode());
    rig.glass->mouseDown (mouseAt (*rig.glass, { 300, 150 }, leftButton));
    EXPECT_FALSE (rig.hum.active());
    EXPECT_FALSE (rig.glass->succeeded());
    EXPECT_FALSE (rig.glass->message().isEmpty());
}

TEST (LearnGlass, LongMessagesShrinkToAFloorAndLowGlassesClip)
{
    // The glass shows a hum verdict line, the longest texts it gets.
    Rig rig;
    rig.hum.start();
    rig.hum.cancel();
    const auto message = rig.glass->message();
    ASSERT_TRUE (message.isNotEmpty());
    const auto inkHeight = [&] (int width, int height) {
        rig.glass->setSize (width, height);
        const auto image = snapshot (*rig.glass, "message-" + juce::String (width) + "x" + juce::String (height));
        const float g0 = 10.0f + juce::jmin ((float) height - 20.0f, face::LearnGlass::titleHeight);
        return inkBounds (image, juce::Colours::transparentBlack, 120,
                          juce::Rectangle<float> (18.0f, g0, (float) width - 36.0f, (float) height - 10.0f - g0).getSmallestIntegerContainer())
            .getHeight();
    };
    // The same text set in the glass's font at a height, measured alike.
    const auto setHeight = [&] (float px) {
        juce::Image image (juce::Image::ARGB, 2000, 200, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (face::font (px).withExtraKerningFactor (0.06f));
        g.drawText (message, juce::Rectangle<float> (0, 0, 2000, 200), juce::Justification::centred, false);
        return inkBounds (image, juce::Colours::transparentBlack, 120).getHeight();
    };
    const float fullWidth = face::font (39.1875f).withExtraKerningFactor (0.06f).getStringWidthFloat (message);
    const int roomy = juce::roundToInt (fullWidth) + 100;
    EXPECT_NEAR (inkHeight (roomy + 36, 300), setHeight (39.1875f), 1);
    const float narrow = fullWidth * 0.8f;
    EXPECT_NEAR (inkHeight (juce::roundToInt (narrow) + 36, 300), setHeight (39.1875f * std::round (narrow) / fullWidth), 2);
    EXPECT_NEAR (inkHeight (120, 300), setHeight (26.125002f), 1) << "never below the floor";
    // A glass whose graph is 12 px high: the text keeps the floor height and is cut to the graph.
    EXPECT_LE (inkHeight (roomy + 36, 10 + 29 + 4 + 12 + 10), 13);
}

// The glass goes while a learner listens: the learners are left calling nothing.
TEST (LearnGlass, DestroyedWhileALearnerRunsLeavesItSilent)
{
    Rig rig;
    rig.gate.start();
    rig.hum.start();
    rig.glass.reset();
    EXPECT_FALSE ((bool) rig.gate.onDone);
    EXPECT_FALSE ((bool) rig.gate.onStarted);
    EXPECT_FALSE ((bool) rig.hum.onDone);
    EXPECT_FALSE ((bool) rig.hum.onStarted);
    for (int t = 0; t < GateLearner::runTicks; ++t)
        rig.gate.timerCallback();
    rig.hum.cancel();
    EXPECT_FALSE (rig.gate.active());
}
} // namespace
