// The amp block's tags and its scope theater: the smooth switch's track and knob from the
// tag's size, the expand icon's corners by ink, what each press does, and the theater's
// margin, ground, keys and tap.

#include "editor/amp/CapturedBlockPanel.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
// The two track colours are the pill's off and on fill; orange is the label's lit ink. Tests
// compare against them with a tolerance, since edges blend with the ground.
const juce::Colour track { 0xff26262f };
const juce::Colour litTrack { 0xff9d5d36 };
const juce::Colour orange { 0xffff8a3d };

// Placing the component at the origin makes picture pixels equal its local coordinates, so the
// tests' numbers can be read straight from the tag's layout. The same tag can be shot again at
// another size with its state kept.
juce::Image shot (juce::Component& c, int w, int h, const juce::String& name)
{
    c.setBounds (0, 0, w, h);
    return qmtest::snapshot (c, name);
}

// Accepts blended edge pixels too: full orange has red 255 and blue 61, and a half blend with
// black (about 127 and 30) still passes. Greys and white fail because red and blue lie close
// together. The lit track (157 and 54) passes as well, so callers must keep clear of it.
bool orangeInk (const juce::Image& image, int x, int y)
{
    const auto p = image.getPixelAt (x, y);
    return p.getRed() > 120 && p.getRed() > p.getBlue() + 60;
}

TEST (BlockTags, SmoothTagTrackKnobAndTextFollowItsSize)
{
    // Declared before any component so that it is destroyed after them; JUCE's GUI must be up for
    // as long as they live.
    juce::ScopedJuceInitialiser_GUI gui;
    CapturedBlockPanel::SmoothTag tag;

    // 6 px wide: no track at all, only the ground.
    tag.on = false;
    auto image = shot (tag, 6, 20, "narrow");
    for (int x = 0; x < 6; ++x)
        EXPECT_FALSE (qmtest::near (image.getPixelAt (x, 10), track, 8)) << x;

    // 60 x 24: a 26 px track from x 3 (to 29), 17 high from 3.5, a 14 px knob from y 5;
    // off the knob sits at 4.5, on at 26 + 1.5 - 14 = 13.5. The text starts at 35.
    image = shot (tag, 60, 24, "off");
    // Columns 28 and 30 straddle the track's end at 29. Column 11 lies in the middle of the off
    // knob (4.5 to 18.5) and column 24 is bare track to its right.
    EXPECT_TRUE (qmtest::colourNear (image, 28, 12, track, 6));
    EXPECT_FALSE (qmtest::near (image.getPixelAt (30, 12), track, 8));
    EXPECT_TRUE (qmtest::colourNear (image, 11, 12, juce::Colour (0xff8a8a96u), 4));
    EXPECT_TRUE (qmtest::colourNear (image, 24, 12, track, 2));
    // Row 4 is the first one the track covers whole, as it starts at 3.5, and it lies above the
    // knob's top at 5.
    EXPECT_TRUE (qmtest::colourNear (image, 15, 4, track, 2)) << "the track's top";
    // The ground colour is read from the picture itself, in the gap between the track's end and
    // the text.
    EXPECT_GE (qmtest::inkBounds (image, image.getPixelAt (32, 2), 40, { 30, 0, 30, 24 }).getX(), 35);

    tag.on = true;
    image = shot (tag, 60, 24, "on");
    EXPECT_TRUE (qmtest::colourNear (image, 28, 12, litTrack, 8));
    EXPECT_TRUE (qmtest::colourNear (image, 20, 12, juce::Colours::white, 4));
    // Column 8 was under the off knob, so finding track there shows that the knob left and was not
    // merely drawn a second time.
    EXPECT_TRUE (qmtest::colourNear (image, 8, 12, litTrack, 2)) << "the knob has moved right";
    EXPECT_GT (qmtest::shareNear (image, { 35, 0, 25, 24 }, orange, 40), 0.0);

    // Wider: the track stays 26, the text area takes the rest. 12 px high: a 5 px track
    // (rows 3.5 to 8.5) and a 2 px knob at y 5.
    image = shot (tag, 120, 12, "wide-low");
    EXPECT_TRUE (qmtest::colourNear (image, 15, 6, litTrack, 2));
    // Rows 3 and 8 are only half covered by the track, so the checks use rows 2 and 9, just
    // outside it.
    EXPECT_FALSE (qmtest::near (image.getPixelAt (15, 2), litTrack, 30));
    EXPECT_FALSE (qmtest::near (image.getPixelAt (15, 9), litTrack, 30));
    EXPECT_FALSE (qmtest::near (image.getPixelAt (31, 6), litTrack, 30));
    // A 2 px round knob does not fill a whole pixel, so it is only compared as brighter than the
    // track.
    EXPECT_GT (image.getPixelAt (26, 6).getBrightness(), image.getPixelAt (15, 6).getBrightness()) << "knob at 25.5";

    // At the width it asks for, the whole label fits inside the pill.
    const int wanted = CapturedBlockPanel::smoothTagWidth();
    image = shot (tag, wanted, 22, "wanted");
    // The scan below begins at column 33, past the track's end at 29, because the lit track would
    // count as orange ink.
    int left = wanted, right = -1;
    for (int y = 0; y < 22; ++y)
        for (int x = 33; x < wanted; ++x)
            if (orangeInk (image, x, y))
            {
                left = std::min (left, x);
                right = std::max (right, x);
            }
    EXPECT_GE (left, 35);
    EXPECT_LT (right, wanted - 3);
    // The 42 px are the 35 before the text and 7 after it.
    EXPECT_EQ (CapturedBlockPanel::smoothTagWidth(),
               (int) std::lround (face::trackedTextWidth ("SMOOTH", ui::font (13.0f), 0.06f) + 42.0f));
}

TEST (BlockTags, ExpandIconCornersInBothStates)
{
    juce::ScopedJuceInitialiser_GUI gui;
    CapturedBlockPanel::ExpandTag tag;
    // A 40 x 20 tag: the icon's box runs from (14.5, 5.5) to (25.5, 14.5).
    struct Probe
    {
        int x, y;
        bool collapsed, expanded;
    };
    // The box is 11 x 9, centred: (40 - 11) / 2 = 14.5 and (20 - 9) / 2 = 5.5. The first four
    // probes change their answer with the state, so drawing the same icon for both fails.
    const Probe probes[] = {
        { 14, 5, true, false },   // the box's corner: a bracket's corner only when collapsed
        { 25, 14, true, false },  // the opposite corner
        { 17, 8, false, true },   // the shrink sign's arm by its corner, 3.5 and 3 in
        { 23, 11, false, true },  // and its opposite
        { 20, 10, false, false }, // the middle stays clear
        { 20, 5, false, false },  // between the arms on the top edge
    };
    for (bool expanded : { false, true })
    {
        tag.on = expanded;
        const auto image = shot (tag, 40, 20, expanded ? "expanded" : "collapsed");
        for (const auto& p : probes)
            EXPECT_EQ (orangeInk (image, p.x, p.y), expanded ? p.expanded : p.collapsed)
                << (expanded ? "expanded " : "collapsed ") << p.x << "," << p.y;
    }
}

// Smooth and half tags flip their own state and call back, the expand tag only calls back, and the
// page tag passes on a point. Handlers are called directly, so no window is needed.
TEST (BlockTags, PressesFlipCallBackOrHandOverThePoint)
{
    juce::ScopedJuceInitialiser_GUI gui;
    int calls = 0;
    CapturedBlockPanel::SmoothTag smooth;
    CapturedBlockPanel::HalfTag half;
    CapturedBlockPanel::ExpandTag expand;
    smooth.onClick = half.onClick = expand.onClick = [&calls] { ++calls; };
    for (auto* c : std::initializer_list<juce::Component*> { &smooth, &half, &expand })
        c->setBounds (0, 0, 40, 20);

    smooth.mouseDown (qmtest::mouseAt (smooth, { 5, 5 }));
    EXPECT_FALSE (smooth.on);
    half.mouseDown (qmtest::mouseAt (half, { 5, 5 }));
    EXPECT_FALSE (half.on);
    expand.mouseDown (qmtest::mouseAt (expand, { 5, 5 }));
    EXPECT_FALSE (expand.on) << "the panel sets it";
    EXPECT_EQ (calls, 3);

    // Without callbacks: flip only, or nothing.
    CapturedBlockPanel::SmoothTag lone;
    // With no callback set, a press must still flip the tag and must not call the empty function.
    lone.mouseDown (qmtest::mouseAt (lone, { 1, 1 }));
    EXPECT_FALSE (lone.on);
    CapturedBlockPanel::PageTag quiet;
    quiet.mouseDown (qmtest::mouseAt (quiet, { 1, 1 }));

    juce::Component parent;
    parent.setBounds (0, 0, 300, 200);
    CapturedBlockPanel::PageTag page;
    page.text = "TONE";
    parent.addAndMakeVisible (page);
    page.setBounds (30, 40, 90, 22);
    juce::Point<int> at;
    page.onClick = [&at] (juce::Point<int> p) { at = p; };
    page.mouseDown (qmtest::mouseAt (page, { 50, 5 }));
    // The point is the tag's bottom left corner in its parent's coordinates, (30, 40 + 22),
    // wherever the press fell; here it was at (50, 5).
    EXPECT_EQ (at, juce::Point<int> (30, 62));

    const auto image = qmtest::snapshot (page, "page");
    EXPECT_GT (qmtest::shareNear (image, { 4, 4, 60, 14 }, juce::Colour (0xffa6a2bdu), 40), 0.0) << "the text";
    EXPECT_GT (image.getPixelAt (77, 12).getBrightness(), 0.4f) << "the chevron's point at (76.5, 13)";
}

TEST (ScopeTheater, MarginGroundKeysAndTheKeptTap)
{
    juce::ScopedJuceInitialiser_GUI gui;
    core::CapturedBlock block;
    // The theaters keep a pointer to this tap, so it is declared before them and outlives them.
    chain::SampleTap tap;
    int closes = 0;
    const auto make = [&] (int view, std::function<void()> onClose) {
        return std::make_unique<CapturedBlockPanel::ScopeTheater> (
            block, [] (double) { return 0.0; }, view, true, 0.0, &tap, 14,
            scope::parseCircuit ("tube:2"), juce::StringArray { "VARNEL" },
            juce::StringArray {}, juce::Image {}, std::move (onClose));
    };
    // The same tap is offered to every view, but only TONE may keep it.
    for (int view = 0; view < 7; ++view)
    {
        auto theater = make (view, {});
        EXPECT_EQ (theater->tap() != nullptr, view == DeviceScope::tone) << view;
        EXPECT_EQ (theater->view().tap() != nullptr, view == DeviceScope::tone) << view;
        EXPECT_EQ (theater->view().viewNumber(), view);
    }

    auto theater = make (DeviceScope::tone, [&closes] { ++closes; });
    EXPECT_EQ (theater->view().order(), 14);
    EXPECT_TRUE (theater->view().half);
    // An opaque component promises JUCE to paint its whole area, which is why the margin's ground
    // is checked below.
    EXPECT_TRUE (theater->isOpaque());
    EXPECT_TRUE (theater->getWantsKeyboardFocus());
    struct Size
    {
        int w, h;
        juce::Rectangle<int> view;
    };
    // The margin is 24 px a side: 400 - 48 = 352 and 300 - 48 = 252. Sizes that would turn
    // negative, such as 30 - 48, stop at 0.
    for (auto s : { Size { 400, 300, { 24, 24, 352, 252 } }, Size { 48, 100, { 24, 24, 0, 52 } }, Size { 30, 20, { 24, 24, 0, 0 } } })
    {
        theater->setBounds (0, 0, s.w, s.h);
        EXPECT_EQ (theater->view().getBounds(), s.view) << s.w << " x " << s.h;
    }
    theater->setBounds (0, 0, 400, 300);
    const auto image = qmtest::snapshot (*theater, "theater");
    EXPECT_TRUE (qmtest::colourNear (image, 10, 150, juce::Colour (0xff060609u), 1));
    EXPECT_TRUE (qmtest::colourNear (image, 390, 290, juce::Colour (0xff060609u), 1));

    // The callback only counts, so the theater outlives this press and can be used for the keys.
    theater->mouseDown (qmtest::mouseAt (*theater, { 10, 10 }));
    EXPECT_EQ (closes, 1);

    using K = juce::ModifierKeys;
    struct Key
    {
        juce::KeyPress key;
        bool used;
    };
    // Escape counts only without modifiers; other keys are reported as unused, so JUCE can offer
    // them elsewhere.
    for (const auto& k : { Key { juce::KeyPress (juce::KeyPress::escapeKey), true },
                           Key { juce::KeyPress (juce::KeyPress::escapeKey, K::ctrlModifier, 0), false },
                           Key { juce::KeyPress (juce::KeyPress::escapeKey, K::shiftModifier, 0), false },
                           Key { juce::KeyPress (juce::KeyPress::escapeKey, K::altModifier, 0), false },
                           Key { juce::KeyPress ('a'), false }, Key { juce::KeyPress (juce::KeyPress::returnKey), false } })
    {
        // Reset for each key, since the margin press and earlier keys have already counted.
        closes = 0;
        EXPECT_EQ (theater->keyPressed (k.key), k.used) << k.key.getTextDescription();
        EXPECT_EQ (closes, k.used ? 1 : 0) << k.key.getTextDescription();
    }

    auto silent = make (DeviceScope::wave, {});
    EXPECT_FALSE (silent->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "no callback: not used";
    silent->mouseDown (qmtest::mouseAt (*silent, { 1, 1 }));
}
} // namespace
