// The rail, grip, fader and fitted-text drawing against colours and positions worked out
// from their ramps and geometry by hand.

#include "face/Theme.h"
#include "editor/widgets/RailPaint.h"
#include "face/Text.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One stop of a ramp: its place from 0 to 1 and its colour with the alpha not yet multiplied in.
struct Stop
{
    double at;
    juce::uint32 argb;
};

// The ramp's colour at t (0 at the rail's bottom, 1 at its top) drawn over black: the stops'
// premultiplied colours mixed linearly.
juce::Colour overBlack (const std::vector<Stop>& stops, double t)
{
    // Finds the pair of stops around t. It needs at least two, in rising order. For t = 0.5 in
    // hotRamp, i ends at 2: the pair 0.4 and 0.52, with k = 0.83.
    size_t i = 1;
    while (i + 1 < stops.size() && stops[i].at < t)
        ++i;
    const auto a = juce::Colour (stops[i - 1].argb), b = juce::Colour (stops[i].argb);
    const double k = juce::jlimit (0.0, 1.0, (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
    // Each colour is weighted by its own alpha before mixing. Black adds nothing to the sum, so
    // the result is already the finished opaque colour: normalRamp's red at t = 0 is 151 *
    // 128/255, about 76.
    const auto mix = [&] (float ca, float cb, float aa, float ab) { return (juce::uint8) juce::roundToInt ((1.0 - k) * ca * aa + k * cb * ab); };
    const float aa = a.getFloatAlpha(), ab = b.getFloatAlpha();
    return juce::Colour (mix (a.getRed(), b.getRed(), aa, ab), mix (a.getGreen(), b.getGreen(), aa, ab),
                         mix (a.getBlue(), b.getBlue(), aa, ab), (juce::uint8) 255);
}

const std::vector<Stop> normalRamp { { 0.0, 0x809778ff }, { 0.58, 0x999778ff }, { 1.0, 0xffff8a3d } };
const std::vector<Stop> hotRamp { { 0.0, 0x8c443a7d }, { 0.4, 0x999778ff }, { 0.52, 0xbf5fc97a }, { 0.7, 0xc75fc97a }, { 0.8, 0xd9e9c94c }, { 0.88, 0xffff8a3d }, { 1.0, 0xffff4646 } };

juce::Image blackImage (int w, int h)
{
    // The false skips JUCE's own clearing, as the next line fills every pixel anyway.
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), juce::Colours::black);
    return image;
}

TEST (RailPaint, LevelFollowsTheRampBelowTheTopOnly)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Rectangle<float> rail (10.0f, 20.0f, 16.0f, 200.0f);
    const float topY = 60.0f;
    for (bool hot : { false, true })
    {
        SCOPED_TRACE (hot ? "hot" : "normal");
        auto image = blackImage (40, 240);
        {
            // The Graphics lives in a block of its own, so drawing is over before any pixel is
            // read.
            juce::Graphics g (image);
            // The return value is the rail's bottom less 1, here 219, and not the top that was
            // passed in.
            EXPECT_FLOAT_EQ (meterrail::paintLevel (g, rail, topY, 0.0f, hot), rail.getBottom() - 1.0f);
        }
        for (int y : { 61, 90, 120, 150, 180, 210 })
        {
            // Taken at the pixel's centre and over the whole rail, not just the lit part: y 120
            // gives (220 - 120.5) / 200 = 0.4975. The level's top at y 60 is t = 0.8, so the
            // ramp's last colours are not reached.
            const double t = (rail.getBottom() - ((float) y + 0.5f)) / rail.getHeight();
            EXPECT_TRUE (qmtest::colourNear (image, 18, y, overBlack (hot ? hotRamp : normalRamp, t), 3)) << "y " << y;
        }
        for (int y : { 20, 40, 59 })
            EXPECT_TRUE (qmtest::colourNear (image, 18, y, juce::Colours::black, 0)) << "no ink above the top, y " << y;
    }

    // Fully dimmed: grey all the way down.
    auto grey = blackImage (40, 240);
    {
        juce::Graphics g (grey);
        // The level reaches the rail's top and the hot ramp is used, so all its colours have to
        // turn grey.
        meterrail::paintLevel (g, rail, 20.0f, 1.0f, true);
    }
    for (int y : { 30, 80, 120, 200 })
    {
        const auto c = grey.getPixelAt (18, y);
        // Untouched black would pass the grey check too; this makes sure that something was drawn.
        EXPECT_GT (c.getBrightness(), 0.1f) << y;
        EXPECT_LE (std::max ({ std::abs (c.getRed() - c.getGreen()), std::abs (c.getGreen() - c.getBlue()),
                               std::abs (c.getRed() - c.getBlue()) }),
                   2)
            << "grey at y " << y << ": " << c.toDisplayString (true);
    }
}

TEST (RailPaint, LevelAtTheBottomDrawsNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Rectangle<float> rail (4.0f, 4.0f, 10.0f, 50.0f);
    // The rail's bottom is 54. The tops lie 1 px above it, right on it and far below it, and each
    // gives 53 back.
    for (float topY : { 53.0f, 54.0f, 80.0f })
    {
        auto image = blackImage (20, 60);
        // A juce::Image shares its pixels when assigned, so only a real copy keeps the state from
        // before the drawing.
        const auto before = image.createCopy();
        {
            juce::Graphics g (image);
            EXPECT_FLOAT_EQ (meterrail::paintLevel (g, rail, topY, 0.0f, false), 53.0f);
        }
        EXPECT_TRUE (qmtest::sameWithin (image, before, { 0, 0.0 })) << "top " << topY;
    }
}

TEST (RailPaint, GripFramesTheValueAndDrawsItsText)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Rectangle<float> rail (10.0f, 10.0f, 40.0f, 100.0f);
    auto image = blackImage (60, 120);
    {
        juce::Graphics g (image);
        meterrail::paintGrip (g, rail, 60.0f, "-12", juce::Colour (0xff9778ff), false, 11.0f);
    }
    // The frame spans y 49..71 at x 10.75..49.25, ticks at both ends of the centre line.
    // The 1.4 px line covers 0.7 of row 49; the 1.5 px ticks 0.75 of row 60.
    const auto share = [] (float coverage) { return juce::Colours::black.overlaidWith (juce::Colour (0xff9778ff).withAlpha (coverage)); };
    EXPECT_TRUE (qmtest::colourNear (image, 30, 49, share (0.7f), 3));
    EXPECT_TRUE (qmtest::colourNear (image, 12, 60, share (0.75f), 3));
    EXPECT_TRUE (qmtest::colourNear (image, 46, 60, share (0.75f), 3));
    EXPECT_TRUE (qmtest::colourNear (image, 30, 40, juce::Colours::black, 0));
    // This area lies inside the frame and between the ticks, so the ink found in it is the text's
    // alone.
    const auto text = qmtest::inkBounds (image, juce::Colours::black, 40, { 16, 52, 28, 16 });
    EXPECT_FALSE (text.isEmpty());
    // The rail runs from x 10 to 50, so its middle is 30.
    EXPECT_NEAR (text.toFloat().getCentreX(), 30.0f, 1.5f);
}

// Where the thumb's body starts in the column right of the ticks: its top, 6 above the centre.
int thumbTop (const juce::Image& image, int column)
{
    // The alpha limit passes over the faint shadow above the thumb. It works only on an image that
    // starts out transparent; on an opaque one row 0 would match.
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (column, y).getAlpha() > 100)
            return y;
    return -1;
}

TEST (RailPaint, FaderThumbTravelsTheHeightLessTwelve)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // At 112 px the travel is 100, so p = 0.5 puts the centre at 10 + 6 + 100 - 50 = 66. A p of 2
    // stops where 1 does, and at 10 or 11 px the thumb stays at 16 whatever p is.
    struct Case
    {
        float h, p, centre;
    };
    // Travel T = h − 12, centre y + 6 + T − T·p; under 12 px there is no travel.
    for (const auto& c : { Case { 112.0f, 0.0f, 116.0f }, Case { 112.0f, 0.5f, 66.0f }, Case { 112.0f, 1.0f, 16.0f },
                           Case { 112.0f, 2.0f, 16.0f }, Case { 10.0f, 0.0f, 16.0f }, Case { 10.0f, 1.0f, 16.0f },
                           Case { 11.0f, 0.7f, 16.0f } })
    {
        SCOPED_TRACE (juce::String (c.h) + " px at " + juce::String (c.p));
        juce::Image image (juce::Image::ARGB, 60, 150, true);
        {
            juce::Graphics g (image);
            ui::drawFader (g, { 0.0f, 10.0f, 40.0f, c.h }, c.p, juce::Colour (0xffff8a3d), true);
        }
        // cx 20, thumb 30 wide: column 30 is clear of the slot and ticks.
        EXPECT_EQ (thumbTop (image, 30) + 6, (int) c.centre);
    }

    // The expected thumb widths follow the fader's width less 4, up to 30: 14 gives 10, 20 gives
    // 16, and both 40 and 80 give 30.
    for (const auto& [w, grip] : std::vector<std::pair<float, int>> { { 40.0f, 30 }, { 20.0f, 16 }, { 80.0f, 30 }, { 14.0f, 10 } })
    {
        SCOPED_TRACE (juce::String (w) + " px wide");
        juce::Image image (juce::Image::ARGB, 100, 80, true);
        {
            juce::Graphics g (image);
            ui::drawFader (g, { 0.0f, 0.0f, w, 72.0f }, 0.3f, juce::Colour (0xffff8a3d), false);
        }
        // Around the thumb's centre row (66 − 0.3 × 60 = 48, clear of the ticks) the shadow
        // reaches one pixel beyond the body on each side.
        const auto ink = qmtest::inkBounds (image, juce::Colours::transparentBlack, 30, { 0, 47, 100, 3 });
        // The 2 taken off are the shadow's pixels, one on each side.
        EXPECT_NEAR (ink.getWidth() - 2, grip, 1);
        EXPECT_NEAR (ink.toFloat().getCentreX(), w / 2.0f, 1.0f);
    }
}

TEST (RailPaint, FittedTextSpreadsWithinItsLimits)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::String text ("ABCD");
    // Measures the text's ink at a given tracking with ample room around it. The 13 px font has to
    // match the one drawFittedText draws with, or the limits below would not apply to it.
    const auto natural = [&] (float tracking) {
        juce::Image image (juce::Image::ARGB, 400, 40, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        face::drawTrackedText (g, text, { 0.0f, 0.0f, 400.0f, 40.0f }, ui::font (13.0f), tracking, juce::Justification::centred);
        return qmtest::inkBounds (image, juce::Colours::transparentBlack, 60).getWidth();
    };
    const int plain = natural (0.0f), widest = natural (0.3f);
    // If the two limits were nearly equal, the range checks below would say nothing about
    // spreading, so the test stops here.
    ASSERT_GT (widest, plain + 6);
    for (float width : { 10.0f, 40.0f, 60.0f, 80.0f, 120.0f, 390.0f })
    {
        SCOPED_TRACE (width);
        juce::Image image (juce::Image::ARGB, 400, 40, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            // Each box is centred on x 200, so the ink's centre can be checked against the same
            // number at every width.
            ui::drawFittedText (g, text, { 200.0f - width / 2.0f, 0.0f, width, 40.0f }, 0.3f);
        }
        const auto ink = qmtest::inkBounds (image, juce::Colours::transparentBlack, 60);
        // However narrow the box, the letters are not pushed closer than their natural spacing.
        EXPECT_GE (ink.getWidth(), plain - 1);
        EXPECT_LE (ink.getWidth(), widest + 1);
        EXPECT_NEAR (ink.toFloat().getCentreX(), 200.0f, 2.0f);
    }
}

TEST (RailPaint, AccentCurveStrokesOnlyWhatThereIs)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Path line;
    // y 10.5 is the centre of pixel row 10, so the stroke covers that row evenly and its colour
    // can be compared closely.
    line.startNewSubPath (2.0f, 10.5f);
    line.lineTo (38.0f, 10.5f);
    auto image = blackImage (40, 20);
    {
        juce::Graphics g (image);
        ui::strokeAccentCurve (g, line);
        // An empty path must be accepted and leave the picture as it is.
        ui::strokeAccentCurve (g, {});
    }
    // Orange at alpha 217 over black.
    const juce::Colour expected = juce::Colours::black.overlaidWith (juce::Colour (0xffff8a3d).withAlpha ((juce::uint8) 217));
    EXPECT_TRUE (qmtest::colourNear (image, 20, 10, expected, 3));
    EXPECT_TRUE (qmtest::colourNear (image, 20, 5, juce::Colours::black, 0));
}
} // namespace
