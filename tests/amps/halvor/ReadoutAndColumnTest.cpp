// The Corvane read-out and gain-reduction column: a long name squeezed into the read-out, a
// short one centred or from the left, the shadow override; the column's bar by its share of
// 24 dB in both styles, and the repaints it asks for, counted; then the column on a real
// CorvaneAmp whose compressor presses a loud tone.

#include "amps/halvor/GrColumn.h"
#include "amps/halvor/Readout.h"

#include "face/Fonts.h"
#include "support/PlayingAmp.h"
#include "support/ui/RepaintLog.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const face::Ink darkInk { juce::Colour (0xff120a05), juce::Colour (0xff120a05), juce::Colour (0xffff8a3d), {}, 0.0f, 0.0f };
// The expected colours are written out here, not read from the column, so a changed bar or accent
// colour shows up as a failure.
const juce::Colour bar { 0xff8b6cff }, accent { 0xffff8a3d };
// The same height goes to the read-out and to the font that measures the name, which keeps the
// measured width comparable with the drawn one.
constexpr float nameHeight = 21.2265625f;

juce::Rectangle<int> inkOf (const juce::Image& image)
{
    return qmtest::inkBounds (image, juce::Colours::transparentBlack, 16);
}

// Reuses the caller's read-out: each call leaves its width and text behind, so shots are taken in
// turn and only the images are compared.
juce::Image shotOf (solvey::Readout& readout, const juce::String& text, int width)
{
    readout.setSize (width, 20);
    readout.setText (text);
    return qmtest::snapshot (readout, "readout-" + juce::String (width));
}
} // namespace

TEST (HalvorReadout, ALongTextIsSqueezedIntoTheWidthAShortOneSitsCentredOrLeft)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::String name = "4X12 CLOSED VINTAGE BACK";
    // The width the name wants before any squeezing. Were it 240, a read-out 120 wide would have
    // to show ink half as wide as the 1000-wide one does.
    const float tw = face::font (nameHeight).withExtraKerningFactor (0.04f).getStringWidthFloat (name) + 4.0f;
    // Without this the narrow read-out would have nothing to squeeze, and the ratio below would
    // ask for ink wider than the natural one.
    ASSERT_GT (tw, 120.0f);
    for (const bool left : { false, true })
    {
        SCOPED_TRACE (left ? "left" : "centred");
        solvey::Readout readout (darkInk, nameHeight);
        readout.alignLeft = left;
        // The reference shot: the proportion checked below holds only while 1000 leaves the name
        // at its natural width.
        const auto wide = inkOf (shotOf (readout, name, 1000));
        const auto narrow = inkOf (shotOf (readout, name, 120));
        EXPECT_NEAR ((float) narrow.getWidth(), (float) wide.getWidth() * 120.0f / tw, 1.5f);
        // Squeezed about the centre, or about x 0 from a box that starts there: either way the
        // squeezed box is the read-out's width.
        EXPECT_NEAR (narrow.toFloat().getCentreX(), 60.0f, 1.0f);
        const auto shortText = inkOf (shotOf (readout, "OFF", 240));
        if (left)
        {
            // Accepts a left edge from 0 to 4; centred text would start far to the right of that.
            EXPECT_NEAR (shortText.getX(), 2, 2);
        }
        else
        {
            EXPECT_NEAR (shortText.toFloat().getCentreX(), 120.0f, 1.0f);
        }
    }
}

TEST (HalvorReadout, TheShadowOverrideTakesThePlaceOfTheInksShadow)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto ink = darkInk;
    // The ink gets a black shadow of its own, so red under the letter can only come from the
    // override.
    ink.shadow = juce::Colour (0x99000000);
    solvey::Readout readout (ink, nameHeight);
    readout.textColour = juce::Colours::white;
    readout.shadowOverride = juce::Colour (0xffff0000);
    const auto shot = shotOf (readout, "I", 40);
    // A one-stroke letter: its shadow shows as a red row under it.
    const auto white = qmtest::inkBounds (shot, juce::Colours::transparentBlack, 16);
    // The bounds take in the shadow as well as the letter, so their last row belongs to the shadow
    // that falls below it.
    int reds = 0;
    for (int x = white.getX(); x < white.getRight(); ++x)
        reds += qmtest::near (shot.getPixelAt (x, white.getBottom() - 1), juce::Colour (0xffff0000), 40) ? 1 : 0;
    EXPECT_GT (reds, 0);
    // The override must leave the letter itself in textColour, so the middle of the stroke is
    // still white.
    EXPECT_TRUE (qmtest::near (shot.getPixelAt (white.getCentreX(), white.getCentreY()), juce::Colours::white, 8));
}

TEST (HalvorGrColumn, TheBarGrowsByItsShareOfTwentyFourDecibels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    float level = 0.0f;
    // The column reads through a reference to level, so a case sets the variable and then steps
    // the timer by hand instead of waiting out the 33 ms interval.
    solvey::GrColumn column ([&level] { return level; });
    EXPECT_TRUE (column.isTimerRunning());
    EXPECT_EQ (column.getTimerInterval(), 33);
    column.setSize (6, 80);
    const struct
    {
        float db;
        int barRows; // rows of the bar: 80 × share of 24 dB, drawn when 0.5 or more
    } cases[] = { { -30.0f, 80 }, { -24.0f, 80 }, { -12.0f, 40 }, { -3.0f, 10 }, { -0.1f, 0 }, { 5.0f, 0 } };
    // For -3 dB the bar is 80 × 3 / 24 = 10 rows; for -0.1 dB it would be a third of a row, under
    // the half row that gets drawn. Readings that clamp to different values lie at least 0.1 dB
    // apart, more than the change the column ignores.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        level = c.db;
        column.timerCallback();
        EXPECT_FLOAT_EQ (column.reduction(), std::clamp (c.db, -24.0f, 0.0f));
        const auto shot = qmtest::snapshot (column, "column");
        // With no bar the accent line must be gone too, so the whole shot is empty.
        if (c.barRows == 0)
        {
            EXPECT_EQ (qmtest::peakAlpha (shot), 0);
            continue;
        }
        // The bar from the top, the accent line across its end.
        EXPECT_TRUE (qmtest::colourNear (shot, 3, c.barRows / 2, bar, 4));
        EXPECT_TRUE (qmtest::colourNear (shot, 3, c.barRows - 1, accent, 4));
        // The accent line reaches one row past the bar's end: 12 dB gives ink down to row 41 for a
        // bar of 40. A full bar has no row left below it, hence the limit of 80.
        EXPECT_EQ (inkOf (shot), juce::Rectangle<int> (0, 0, 6, std::min (c.barRows + 1, 80)));
        if (c.db == -12.0f)
            qmtest::saveShot (shot.rescaled (24, 320, juce::Graphics::lowResamplingQuality), "gain-reduction");
    }
    // Framed: a capsule whose bar grows to the right.
    column.framed = true;
    // Two units at each end leave 76 for the bar, and 12 of 24 dB fills 38 of them. So x 20 lies
    // in the bar, 40 at its end and 60 on the bare ground.
    column.setSize (80, 8);
    level = -12.0f;
    column.timerCallback();
    const auto framed = qmtest::snapshot (column, "framed");
    EXPECT_TRUE (qmtest::colourNear (framed, 40, 4, accent, 30)) << "the end of a bar of 76 / 2 from x 2";
    EXPECT_TRUE (qmtest::colourNear (framed, 20, 4, bar, 4));
    EXPECT_TRUE (qmtest::colourNear (framed, 60, 4, juce::Colour (0xff020205), 4));
}

TEST (HalvorGrColumn, AChangeOfOneTwentiethOfADecibelOrLessAsksNoRepaint)
{
    juce::ScopedJuceInitialiser_GUI gui;
    float level = -10.0f;
    solvey::GrColumn column ([&level] { return level; });
    column.setSize (6, 80);
    column.setVisible (true);
    // The log is attached after the size and visibility are set, so that the repaints those cause
    // are not counted.
    auto& log = qmtest::RepaintLog::on (column);
    column.timerCallback();
    EXPECT_EQ (log.count(), 1);
    // Each reading is compared with the last one that asked for a repaint, not with the one before
    // it: -10.05 to -9.95 is a step of 0.1, yet both lie within 0.05 of -10. After -10.06 has been
    // shown, -10.02 is too close and -10.12 is far enough.
    const struct
    {
        float db;
        bool repaints;
    } steps[] = { { -10.05f, false }, { -9.95f, false }, { -10.0f, false }, { -10.06f, true }, { -10.06f, false }, { -10.02f, false }, { -10.12f, true }, { NAN, true }, { 0.0f, false } };
    int expected = 1;
    for (const auto& s : steps)
    {
        level = s.db;
        column.timerCallback();
        expected += s.repaints ? 1 : 0;
        EXPECT_EQ (log.count(), expected) << s.db;
    }
    // NAN counts as 0 dB, which is far from -10.12 and so repaints; the real 0 that follows
    // changes nothing.
    EXPECT_EQ (column.reduction(), 0.0f) << "a reading that is no number shows none";
}

TEST (HalvorGrColumn, ItShowsTheCompressorOfAPlayingCorvaneAmp)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp (products::corvane(), 48000.0, 256, QM_TEST_FACTORY_DIR);
    amp.set ("comp_present", 1.0f);
    amp.set ("comp_on", 1.0f);
    amp.set ("comp_threshold", -40.0f);
    amp.set ("comp_ratio", 8.0f);
    auto& meters = amp.processor->chain().meters();
    // The reader keeps a reference into the amp's processor, so the amp is declared first and
    // outlives the column.
    solvey::GrColumn column ([&meters] { return meters.compReductionDb.load(); });
    column.setSize (6, 80);

    // The 48000 here has to match the rate the amp was opened with, or the tone would not be 220
    // Hz.
    const auto loud = [] (int i) { return 0.7f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / 48000.0f); };
    amp.play (190, loud);
    column.timerCallback();
    const float pressed = meters.compReductionDb.load();
    EXPECT_LT (pressed, -3.0f) << "the compressor presses the tone";
    // The column may lag the meter by up to the 0.05 dB it ignores; the tolerance is just above
    // that.
    EXPECT_NEAR (column.reduction(), std::max (pressed, -24.0f), 0.051f);
    const auto shot = qmtest::snapshot (column, "playing");
    // Rows follow the column's own reduction, not the meter: at -12 dB that is 40, plus one for
    // the accent line.
    const float rows = 80.0f * std::min (-column.reduction(), 24.0f) / 24.0f;
    EXPECT_NEAR ((float) inkOf (shot).getBottom(), rows + 1.0f, 1.0f);

    // Pressing less, at a gentler ratio, the column follows it up.
    amp.set ("comp_ratio", 1.5f);
    amp.play (190, loud);
    column.timerCallback();
    const float gentle = meters.compReductionDb.load();
    // The gap of 2 dB makes sure that the reading has moved well past the ignored step, so the
    // column has to follow.
    EXPECT_GT (gentle, pressed + 2.0f);
    EXPECT_NEAR (column.reduction(), std::max (gentle, -24.0f), 0.051f);
    const auto less = qmtest::snapshot (column, "gentle");
    EXPECT_NEAR ((float) inkOf (less).getBottom(), 80.0f * std::min (-column.reduction(), 24.0f) / 24.0f + 1.0f, 1.0f);
}
