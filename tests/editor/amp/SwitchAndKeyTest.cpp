// The V-switch's presses and knob by pixels, and the latch key's parts, callbacks, tooltip
// and lit rim.

#include "editor/amp/LatchKey.h"
#include "editor/amp/VSwitch.h"

#include "AmpPictures.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using qmtest::leftButton;
using qmtest::rightButton;

const juce::Colour orange { 0xffff8a3d };

TEST (VSwitch, PressesChooseTheCellUnderThem)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VSwitch across;
    across.horizontal = true;
    across.showLabels = false;
    across.labels = { "A", "B", "C" };
    across.setSize (60, 24);
    std::vector<int> told;
    across.onChange = [&] (int k) { told.push_back (k); };

    struct Case
    {
        float x;
        juce::ModifierKeys button;
        int chosen;
    };
    // Any button counts; the cells are 20 wide; the chosen cell calls nothing.
    const Case cases[] { { 0.0f, leftButton, 0 }, { 19.9f, leftButton, 0 }, { 20.0f, rightButton, 1 }, { 39.0f, leftButton, 1 }, { 40.0f, leftButton, 2 }, { 59.0f, rightButton, 2 }, { 75.0f, leftButton, 2 }, { -4.0f, leftButton, 0 } };
    std::vector<int> expected;
    int shown = 0;
    for (const auto& c : cases)
    {
        across.mouseDown (qmtest::mouseAt (across, { c.x, 12.0f }, c.button));
        EXPECT_EQ (across.position, c.chosen) << c.x;
        if (c.chosen != shown)
            expected.push_back (c.chosen);
        shown = c.chosen;
    }
    EXPECT_EQ (told, expected);

    // Upright, the height is divided the same way.
    VSwitch upright;
    upright.labels = { "1", "2", "3", "4" };
    upright.setSize (60, 80);
    upright.mouseDown (qmtest::mouseAt (upright, { 5.0f, 45.0f }, leftButton));
    EXPECT_EQ (upright.position, 2);

    // No positions, or no length: nothing happens.
    VSwitch empty;
    empty.setSize (60, 24);
    empty.horizontal = true;
    empty.onChange = [&] (int k) { told.push_back (k); };
    const auto before = told.size();
    empty.mouseDown (qmtest::mouseAt (empty, { 30.0f, 12.0f }, leftButton));
    across.setSize (0, 24);
    across.mouseDown (qmtest::mouseAt (across, { 0.0f, 12.0f }, leftButton));
    EXPECT_EQ (told.size(), before);
    EXPECT_EQ (empty.position, 0);
}

TEST (VSwitch, KnobAndMarksByPixels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VSwitch across;
    across.horizontal = true;
    across.showLabels = false;
    across.labels = { "A", "B", "C" };
    across.position = 1;
    across.setSize (60, 24);
    const auto picture = amptest::onBackdrop (across, "across");
    // Position 1's knob: x (1.5 × 20 − 6) … +12 = 24 … 36, y 6 + 1.5 … +9.
    EXPECT_TRUE (qmtest::colourNear (picture, 30, 11, orange, 4));
    int left = 60, right = 0;
    for (int x = 0; x < 60; ++x)
        if (qmtest::near (picture.getPixelAt (x, 11), orange, 100))
        {
            left = std::min (left, x);
            right = std::max (right, x + 1);
        }
    EXPECT_EQ (left, 24);
    EXPECT_EQ (right, 36);
    // The other positions show only their marks, not the knob.
    EXPECT_FALSE (qmtest::near (picture.getPixelAt (10, 11), orange, 100));

    VSwitch empty;
    empty.setSize (60, 24);
    empty.horizontal = true;
    EXPECT_EQ (qmtest::peakAlpha (qmtest::snapshot (empty, "empty")), 0);

    VSwitch upright;
    upright.labels = { "Low", "Mid", "High" };
    upright.position = 2;
    upright.setSize (80, 72);
    const auto named = amptest::onBackdrop (upright, "upright");
    // The chosen name is drawn in the switch's colour, the others not.
    EXPECT_GT (amptest::pixelsNear (named, { 20, 48, 60, 24 }, orange, 60), 3);
    EXPECT_EQ (amptest::pixelsNear (named, { 20, 0, 60, 24 }, orange, 60), 0);
}

struct KeyFixture
{
    LatchKey key { "Boost" };
    std::vector<juce::String> calls;
    KeyFixture()
    {
        key.setSize (120, 30);
        key.onPress = [this] { calls.push_back ("press"); };
        key.onValueClick = [this] { calls.push_back ("value"); };
        key.onRightClick = [this] { calls.push_back ("right"); };
    }
    void press (float x, juce::ModifierKeys button = leftButton)
    {
        key.mouseDown (qmtest::mouseAt (key, { x, 15.0f }, button));
    }
};

TEST (LatchKey, PartsAndCallbacks)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        // Without a value text the whole key is the main part.
        KeyFixture f;
        f.key.caption = "X"; // a short caption, clear of where a divider and arrow would be
        EXPECT_EQ (f.key.valueStart(), 120);
        for (float x : { 2.0f, 60.0f, 119.0f })
            f.press (x);
        f.press (100.0f, rightButton);
        EXPECT_EQ (f.calls, (std::vector<juce::String> { "press", "press", "press", "right" }));
        f.key.mouseMove (qmtest::mouseAt (f.key, { 110.0f, 15.0f }));
        EXPECT_FALSE (f.key.isOverValue());
        const auto picture = amptest::onBackdrop (f.key, "no-value");
        // No divider and no arrow: the right half holds nothing but the pill's rim.
        EXPECT_TRUE (qmtest::inkBounds (picture, juce::Colour (0xff0f0f16), 12, { 75, 6, 38, 18 }).isEmpty());
    }
    {
        // With a value part of 20: 20 + 29 = 49 wide, from x 71.
        KeyFixture f;
        f.key.valueText = "+6 dB";
        f.key.valueWidth = 20.0f;
        f.key.valueTip = "Boost level";
        f.key.setTooltip ("Boost on or off");
        EXPECT_EQ (f.key.valueStart(), 71);
        for (float x : { 70.9f, 71.0f, 119.0f, 5.0f })
            f.press (x);
        f.press (100.0f, rightButton);
        EXPECT_EQ (f.calls, (std::vector<juce::String> { "press", "value", "value", "press", "right" }));

        f.key.mouseMove (qmtest::mouseAt (f.key, { 80.0f, 15.0f }));
        EXPECT_TRUE (f.key.overValue);
        EXPECT_EQ (f.key.getTooltip(), "Boost level");
        f.key.mouseMove (qmtest::mouseAt (f.key, { 40.0f, 15.0f }));
        EXPECT_FALSE (f.key.overValue);
        EXPECT_EQ (f.key.getTooltip(), "Boost on or off");
        f.key.valueTip = {};
        f.key.mouseMove (qmtest::mouseAt (f.key, { 80.0f, 15.0f }));
        EXPECT_EQ (f.key.getTooltip(), "Boost on or off");
        f.key.mouseExit (qmtest::mouseAt (f.key, { 200.0f, 15.0f }));
        EXPECT_FALSE (f.key.isOverValue());

        // A key narrower than its value part: the part takes the whole key.
        f.key.setSize (40, 30);
        EXPECT_EQ (f.key.valueStart(), -9);
        f.calls.clear();
        f.press (0.0f);
        EXPECT_EQ (f.calls, std::vector<juce::String> { "value" });
        // Callbacks left empty are skipped.
        LatchKey bare ("X");
        bare.setSize (50, 30);
        bare.mouseDown (qmtest::mouseAt (bare, { 10.0f, 15.0f }, leftButton));
        bare.mouseDown (qmtest::mouseAt (bare, { 10.0f, 15.0f }, rightButton));
    }
}

TEST (LatchKey, LitAndHoveredKeepsTheOrangeRim)
{
    juce::ScopedJuceInitialiser_GUI gui;
    KeyFixture f;
    f.key.valueText = "+6";
    f.key.valueWidth = 20.0f;
    // The rim's top edge: y0 = (30 − 24) / 2 + 0.5 = 3.5, the 1.2 line covers row 3 fully.
    const auto rimAt = [&] (const juce::Image& image) { return image.getPixelAt (60, 3); };
    // The main part is 119 − 49 = 70 wide: the lamp at (13.5, 12), the caption centred in
    // (22.5, 3.5, 38, 23).
    const juce::Rectangle<int> captionArea { 22, 5, 45, 20 };

    const auto rest = amptest::onBackdrop (f.key, "rest");
    f.key.mouseEnter (qmtest::mouseAt (f.key, { 40.0f, 15.0f }));
    const auto hovered = amptest::onBackdrop (f.key, "hovered");
    f.key.on = true;
    const auto lit = amptest::onBackdrop (f.key, "lit-hovered");

    EXPECT_LT (rimAt (rest).getRed(), rimAt (rest).getBlue());
    EXPECT_GT (rimAt (hovered).getBlue(), rimAt (rest).getBlue() + 40); // violet at 0x99
    EXPECT_TRUE (qmtest::colourNear (lit, 60, 3, orange, 30));
    // The caption: dim at rest, tx while hovered, orange when lit, hovered or not.
    EXPECT_EQ (amptest::pixelsNear (rest, captionArea, orange, 50), 0);
    EXPECT_GT (amptest::pixelsNear (hovered, captionArea, juce::Colour (0xffece9f6), 40), 3);
    EXPECT_GT (amptest::pixelsNear (lit, captionArea, orange, 50), 3);
    EXPECT_EQ (amptest::pixelsNear (lit, captionArea, juce::Colour (0xffece9f6), 40), 0);
    // The lit lamp is a filled orange dot.
    EXPECT_TRUE (qmtest::colourNear (lit, 16, 14, orange, 10));
}
} // namespace
