// The toggle switch in both styles: shown names and captions, widths in the style's font,
// presses and drags as a table of gestures, and the pill's colours by pixels.

#include "editor/amp/ToggleSwitch.h"

#include "AmpPictures.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using qmtest::leftButton;
using qmtest::rightButton;

// The expected widths are measured here, apart from the switch, so this must stay equal to the
// font the sliding style draws with. JUCE takes the kerning factor as a share of the font's
// height: 0.04 of 12 adds 0.48 px per character.
juce::Font slidingFont()
{
    return ui::font (12.0f).withExtraKerningFactor (0.04f);
}

TEST (ToggleSwitch, ShownNamesCaptionsAndWidths)
{
    // Declared first in the test so that it is destroyed last: JUCE's GUI must be up while
    // components and fonts are in use.
    juce::ScopedJuceInitialiser_GUI gui;
    // Case and surrounding spaces don't matter, and a lone zero counts as off. "00", the letter O
    // and an empty name do not.
    for (auto [label, off] : { std::pair { "OFF", true }, { " off ", true }, { "0", true }, { "Off", true }, { "ON", false }, { "00", false }, { "O", false }, { "", false } })
        EXPECT_EQ (ToggleSwitch::isOffLabel (label), off) << label;

    ToggleSwitch s;
    s.sliding = true;
    // Two words shorten to the first initial, a hyphen and the second word, even across a double
    // space. One word, three words and the one-letter pair "A B" stay as they are.
    for (auto [caption, shown] : { std::pair { "Mid Boost", "M-Boost" }, { "Hi Cut", "H-Cut" }, { "Drive", "Drive" }, { "A B", "A B" }, { "Bright  Cap", "B-Cap" }, { "Low Mid Cut", "Low Mid Cut" }, { "", "" } })
    {
        s.caption = caption;
        EXPECT_EQ (s.shownCaption(), juce::String (shown)) << caption;
    }
    // The pill style shows its caption whole.
    s.sliding = false;
    s.caption = "Mid Boost";
    EXPECT_EQ (s.shownCaption(), "Mid Boost");

    // Widths in the 12-high font with kerning 0.04; an off name is measured as "0".
    const auto font = slidingFont();
    s.sliding = true;
    // The left width belongs to the first name and the right width to the last, whichever position
    // is current; "Mid" adds to neither. On the left come the shortened caption, a 4 px gap, the
    // name and 3 px.
    s.setContent ("Mid Boost", { "Off", "Mid", "High" }, 1);
    EXPECT_FLOAT_EQ (s.leftWidth(), font.getStringWidthFloat ("M-Boost") + 4.0f + font.getStringWidthFloat ("0") + 3.0f);
    EXPECT_FLOAT_EQ (s.rightWidth(), font.getStringWidthFloat ("High") + 3.0f);
    // An empty caption takes its 4 px gap away with it, leaving the name and 3 px.
    s.setContent ({}, { "Low", "Deep" }, 0);
    EXPECT_FLOAT_EQ (s.leftWidth(), font.getStringWidthFloat ("Low") + 3.0f);
    EXPECT_GT (font.getStringWidthFloat ("Low"), ui::font (12.0f).getStringWidthFloat ("Low")); // the kerning counts

    // The pill style's names in its 13-high font; outside the positions 0.
    s.setContent ("Tone", { "OFF", "ON" }, 0);
    // The switch is still in the sliding style here, so labelWidth keeps to the 13-high font
    // without asking for the style.
    EXPECT_FLOAT_EQ (s.labelWidth (0), ui::font (13.0f).getStringWidthFloat ("0"));
    EXPECT_FLOAT_EQ (s.labelWidth (1), ui::font (13.0f).getStringWidthFloat ("ON"));
    EXPECT_FLOAT_EQ (s.labelWidth (2), 0.0f);
    EXPECT_FLOAT_EQ (s.labelWidth (-1), 0.0f);

    // The sliding knob at cw + 10 and cw + 30, cw from leftWidth or set.
    s.setContent ("Hi Cut", { "Off", "On" }, 0);
    // Read before captionWidth is set below, while the width still follows from the caption and
    // the first name.
    const float cw = s.leftWidth();
    EXPECT_FLOAT_EQ (s.knobCentre(), cw + 10.0f);
    s.setPosition (1, false);
    EXPECT_FLOAT_EQ (s.knobCentre(), cw + 30.0f);
    // A set captionWidth replaces the computed one: 50 + 30 = 80 at the last position.
    s.captionWidth = 50.0f;
    EXPECT_FLOAT_EQ (s.knobCentre(), 80.0f);
    // New content keeps the set captionWidth. The knob's 20 px of travel is shared among the
    // positions, so the middle of three stands at 50 + 10 + 10 = 70.
    s.setContent ("Hi Cut", { "A", "B", "C" }, 1);
    EXPECT_FLOAT_EQ (s.knobCentre(), 70.0f);

    // The switch area: beside the caption, or the bottom strip.
    s.setSize (120, 30);
    // The strip is 16 high at the bottom of the 30 px, so it starts at 14. With the caption beside
    // it, it is centred instead: (30 - 16) / 2 = 7.
    s.setContent ("Tone", { "OFF", "ON" }, 0);
    EXPECT_EQ (s.switchArea(), juce::Rectangle<float> (0.0f, 14.0f, 120.0f, 16.0f));
    s.captionBeside = true;
    const float d = ui::font (13.0f).getStringWidthFloat ("Tone") + 6.0f;
    EXPECT_EQ (s.switchArea(), juce::Rectangle<float> (d, 7.0f, 120.0f - d, 16.0f));
    // Too small for the caption: the left edge stops at the component's width and the width at 0,
    // while centring still gives (10 - 16) / 2 = -3. The bottom strip shrinks to the 10 px there
    // are.
    s.setSize (10, 10);
    EXPECT_EQ (s.switchArea(), juce::Rectangle<float> (10.0f, -3.0f, 0.0f, 16.0f));
    s.captionBeside = false;
    EXPECT_EQ (s.switchArea(), juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f));
}

TEST (ToggleSwitch, SettingPositionsClampsAndNotifiesOnlyWhenAsked)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ToggleSwitch s;
    std::vector<int> told;
    // Set before the first setContent, so the single entry expected in the list also proves that
    // setting content tells nothing.
    s.onChange = [&] (int k) { told.push_back (k); };
    s.setContent ("X", { "A", "B", "C" }, 7);
    EXPECT_EQ (s.position, 2);
    s.setContent ("X", { "A", "B", "C" }, -3);
    EXPECT_EQ (s.position, 0);
    // Clamped to 2 and told. The next call finds the switch already there and stays silent, the
    // third moves to 0 unasked for a notice, and the fourth clamps to the 0 it already has.
    s.setPosition (9, true);
    s.setPosition (2, true);
    s.setPosition (-1, false);
    s.setPosition (-1, true);
    EXPECT_EQ (told, std::vector<int> { 2 });
    EXPECT_EQ (s.position, 0);
    s.setContent ("X", {}, 4);
    EXPECT_EQ (s.position, 0);
}

/** One gesture on a switch: a press, drags by dx from it, and the release where it ended. */
struct Gesture
{
    const char* what;
    int positions, start;
    float pressX; // relative to the knob's centre
    // Offsets from the press, not from the previous drag.
    std::vector<float> drags;
    bool right, withRightCallback;
    // Positions reported through onChange, in order; empty means that the switch must stay at its
    // start.
    std::vector<int> told;
    int rightCalls;
};

TEST (ToggleSwitch, PressesAndDrags)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // With two positions a press on either side moves to the other one. With three it steps
    // towards the pressed side. A drag that has stepped uses up the gesture: later drags and the
    // release change nothing.
    const std::vector<Gesture> gestures {
        { "two positions, left of the knob at 0 bounces to 1", 2, 0, -10.0f, {}, false, false, { 1 }, 0 },
        { "two positions, right of the knob at 1 bounces to 0", 2, 1, 10.0f, {}, false, false, { 0 }, 0 },
        { "two positions, right at 0", 2, 0, 10.0f, {}, false, false, { 1 }, 0 },
        { "two positions, left at 1", 2, 1, -10.0f, {}, false, false, { 0 }, 0 },
        { "three at 1, left", 3, 1, -10.0f, {}, false, false, { 0 }, 0 },
        { "three at 1, right", 3, 1, 10.0f, {}, false, false, { 2 }, 0 },
        { "a 5 px drag steps nothing; its release is a press", 3, 1, -2.0f, { 3.0f, 5.0f, -5.0f }, false, false, { 0 }, 0 },
        { "a 6 px drag steps once, then nothing", 3, 1, -2.0f, { 6.0f, 20.0f, -30.0f }, false, false, { 2 }, 0 },
        { "a 6 px drag to the left", 3, 1, 2.0f, { -6.0f }, false, false, { 0 }, 0 },
        { "5.5 rounds to 6 (halves to even): a step", 3, 1, 0.0f, { 5.5f }, false, false, { 2 }, 0 },
        { "4.5 rounds to 4: no step, the release is a press", 3, 1, 1.0f, { 4.5f }, false, false, { 2 }, 0 },
        { "a right press with its callback never moves it", 3, 1, -10.0f, { 8.0f }, true, true, {}, 1 },
        { "a right press without a callback acts as a left one", 3, 1, -10.0f, {}, true, false, { 0 }, 0 },
        { "one position ignores presses", 1, 0, 10.0f, {}, false, false, {}, 0 },
        { "one position ignores drags", 1, 0, 0.0f, { 10.0f }, false, false, {}, 0 },
    };
    const juce::StringArray names { "Low", "Mid", "High" };
    for (bool sliding : { false, true })
        for (const auto& g : gestures)
        {
            // A new switch for every gesture, so no drag state or position carries over.
            ToggleSwitch s;
            s.sliding = sliding;
            s.setSize (160, 30);
            juce::StringArray labels;
            for (int i = 0; i < g.positions; ++i)
                labels.add (names[i]);
            s.setContent ("Shape", labels, g.start);
            std::vector<int> told;
            int rightCalls = 0;
            s.onChange = [&] (int k) { told.push_back (k); };
            // The callback stays unset otherwise, because its presence decides whether a right
            // press is taken as a left one.
            if (g.withRightCallback)
                s.onRightClick = [&] { ++rightCalls; };

            // The knob's centre by the style's formula, for presses either side of it.
            float kc = 0.0f;
            if (sliding)
                kc = s.knobCentre();
            else
            {
                const auto font = ui::font (13.0f);
                const float lw = font.getStringWidthFloat (labels[0]), rw = font.getStringWidthFloat (labels[labels.size() - 1]);
                // The left name, 4 px, a 30 px pill, 4 px and the right name are centred as one
                // group on 80, half the width; px is where the pill's 30 px begin.
                const float px = 80.0f - (lw + 38.0f + rw) / 2.0f + lw + 4.0f;
                const float ph = 15.0f, d = ph - 4.0f;
                // The knob is 11 across and travels 25 - 11 = 14 px: px + 8 at the first position,
                // px + 22 at the last, px + 15 midway. A lone position uses the pill's middle.
                kc = g.positions >= 2 ? px + 0.5f + 2.0f + d / 2.0f + (float) g.start * (25.0f - d) / (float) (g.positions - 1)
                                      : px + 15.0f;
            }
            // 22 is the middle of the bottom strip, which runs from 14 to 30.
            const juce::Point<float> down { kc + g.pressX, 22.0f };
            const auto button = g.right ? rightButton : leftButton;
            s.mouseDown (qmtest::mouseAt (s, down, button, down));
            // Stays at the press point when there are no drags, so the release then lands where
            // the press did.
            auto at = down;
            for (float dx : g.drags)
            {
                at = down.translated (dx, 0.0f);
                s.mouseDrag (qmtest::mouseAt (s, at, button, down));
            }
            s.mouseUp (qmtest::mouseAt (s, at, button, down));
            EXPECT_EQ (told, g.told) << g.what << (sliding ? " (sliding)" : " (pill)");
            EXPECT_EQ (rightCalls, g.rightCalls) << g.what;
            // The stored position must agree with the last one told.
            EXPECT_EQ (s.position, g.told.empty() ? g.start : g.told.back()) << g.what;
        }
}

TEST (ToggleSwitch, PillColoursByPixels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ToggleSwitch s;
    s.setSize (120, 30);
    s.setContent ("Tone", { "OFF", "ON" }, 0);
    const auto font = ui::font (13.0f);
    // The bottom strip (0, 14, 120, 16): the pill (px + 0.5, 14.5, 29, 15), its knob 11 across.
    const float px = 60.0f - (font.getStringWidthFloat ("0") + 38.0f + font.getStringWidthFloat ("ON")) / 2.0f
                     + font.getStringWidthFloat ("0") + 4.0f;
    const int y = 21;
    // The knob's centre is px + 8 or px + 22; the half pixel taken off turns that coordinate into
    // a pixel index.
    const auto knobAt = [&] (int position) { return juce::roundToInt (px + 8.0f + 14.0f * (float) position - 0.5f); };

    const auto atZero = amptest::onBackdrop (s, "off");
    // Where the knob is not, the same row shows the pill's own fill, so each state is checked at
    // both places.
    EXPECT_TRUE (qmtest::colourNear (atZero, knobAt (1), y, juce::Colour (0xff26262f), 3));
    EXPECT_TRUE (qmtest::colourNear (atZero, knobAt (0), y, juce::Colour (0xff8a8a96), 3));
    // The left name shows "0" in the lit colour; "ON" is dim.
    EXPECT_GT (amptest::pixelsNear (atZero, { 0, 14, (int) px - 3, 16 }, juce::Colour (0xffff8a3d), 60), 2);
    // The right name starts after the 30 px pill and its 4 px gap, hence px + 34.
    EXPECT_EQ (amptest::pixelsNear (atZero, { (int) px + 34, 14, 40, 16 }, juce::Colour (0xffff8a3d), 60), 0);

    s.setPosition (1, false);
    const auto atOne = amptest::onBackdrop (s, "on");
    EXPECT_TRUE (qmtest::colourNear (atOne, knobAt (0), y, juce::Colour (0xff935836), 3));
    EXPECT_TRUE (qmtest::colourNear (atOne, knobAt (1), y, juce::Colours::white, 3));
    EXPECT_GT (amptest::pixelsNear (atOne, { (int) px + 34, 14, 40, 16 }, juce::Colour (0xffff8a3d), 60), 2);

    // The sliding style and a one-position switch both draw; no positions draws nothing.
    s.sliding = true;
    s.setContent ("Mid Boost", { "Off", "On" }, 1);
    const auto slid = amptest::onBackdrop (s, "sliding");
    const float kx = s.knobCentre();
    // The knob's orange mark stands at its centre, whatever colour the switch has.
    s.colour = juce::Colours::green;
    // The earlier picture was taken before the colour changed, so the two checks compare the mark
    // under both colours.
    EXPECT_TRUE (qmtest::colourNear (amptest::onBackdrop (s, "sliding-green"), (int) kx, 14, juce::Colour (0xffff8a3d), 40));
    EXPECT_TRUE (qmtest::colourNear (slid, (int) kx, 14, juce::Colour (0xffff8a3d), 40));
    s.setContent ("Solo", { "Only" }, 0);
    EXPECT_GT (qmtest::peakAlpha (qmtest::snapshot (s, "one")), 200);
    s.setContent ("Solo", {}, 0);
    // A peak alpha of 0 means that no pixel was painted, the caption "Solo" included.
    EXPECT_EQ (qmtest::peakAlpha (qmtest::snapshot (s, "none")), 0);
}
} // namespace
