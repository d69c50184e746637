// The Corvane signs: their names, their bounds against the shapes' own geometry, the fit, the
// shadow rule, the dark accent, the P of the lever and the lever marks' opacities, and a sheet
// of all eighteen against its golden.

#include "amps/halvor/Signs.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
namespace signs = halvor::signs;
using signs::Kind;

constexpr float pi = 3.14159265358979f;

/** Bounds grown point by point: a stroke of width w with round ends and joints reaches w / 2
    round every point of its line, a fill no farther than its points. */
struct Reach
{
    // Empty until the first point arrives, so that the origin is not counted into the bounds of a
    // shape that lies away from it.
    std::optional<juce::Rectangle<float>> box;

    void point (float x, float y, float radius)
    {
        // A square of half side radius stands in for the round end. Its sides touch the circle's
        // extremes, which is all that a bounding box needs.
        const auto r = juce::Rectangle<float>::leftTopRightBottom (x - radius, y - radius, x + radius, y + radius);
        // Not getUnion: that passes over a rectangle of no size, and a fill's corner is one.
        box = box ? juce::Rectangle<float>::leftTopRightBottom (std::min (box->getX(), r.getX()), std::min (box->getY(), r.getY()),
                                                                std::max (box->getRight(), r.getRight()),
                                                                std::max (box->getBottom(), r.getBottom()))
                  : r;
    }
    void points (const std::vector<juce::Point<float>>& ps, float radius)
    {
        for (auto p : ps)
            point (p.x, p.y, radius);
    }
    template <typename F>
    void curve (F f, float x0, float x1, float radius)
    {
        // Over 28 units the samples lie 0.007 apart, so a crest that falls between two of them is
        // missed by far less than the 0.06 the test allows.
        for (int i = 0; i <= 4000; ++i)
        {
            const float x = x0 + (x1 - x0) * (float) i / 4000.0f;
            point (x, f (x), radius);
        }
    }
    // Angles start at the top and run clockwise with y downwards, so pi / 2 points right.
    void circle (float cx, float cy, float r, float radius, float from = 0.0f, float to = 2.0f * pi)
    {
        for (int i = 0; i <= 4000; ++i)
        {
            const float a = from + (to - from) * (float) i / 4000.0f;
            point (cx + r * std::sin (a), cy - r * std::cos (a), radius);
        }
    }
    void sine (int k, float a, float radius)
    {
        // Makes k whole waves between x -14 and 14. The minus sign sends the first half wave
        // upwards, since y grows downwards.
        curve ([=] (float x) { return -a * std::sin (2.0f * pi * (float) k * (x + 14.0f) / 28.0f); }, -14.0f, 14.0f, radius);
    }
};

// Five stroked circles round (-5, 0), the first straight above it, then two filled dots that add
// no stroke width. The top is -4.6 - 3.6 - 1 = -9.2.
void rosette (Reach& r)
{
    for (int i = 0; i < 5; ++i)
    {
        const float a = (float) i * 2.0f * pi / 5.0f - pi / 2.0f;
        r.circle (-5.0f + 4.6f * std::cos (a), 4.6f * std::sin (a), 3.6f, 1.0f);
    }
    r.circle (-5.0f, 0.0f, 2.2f, 0.0f);
    r.circle (8.0f, 0.0f, 2.3f, 0.0f);
}

/** Each kind's bounds from the table of shapes, worked out here without the sign code. */
juce::Rectangle<float> expectedBounds (Kind kind)
{
    Reach r;
    switch (kind)
    {
        case Kind::input:
            // Opposite corners are enough for a filled shape's box. Here they also set the sign's
            // height, -5 to 5, while the arrow tip at 13.5 sets its right edge.
            r.points ({ { -15.0f, -5.0f }, { -5.0f, 5.0f } }, 0.0f);
            r.points ({ { -5.0f, 0.0f }, { 7.0f, 0.0f } }, 1.6f);
            r.points ({ { 7.0f, 0.0f }, { 10.0f, 0.0f } }, 1.1f);
            r.points ({ { 10.0f, -2.6f }, { 13.5f, 0.0f }, { 10.0f, 2.6f } }, 0.0f);
            r.points ({ { 3.0f, -3.0f }, { 3.0f, 3.0f } }, 0.7f);
            break;
        case Kind::gain: r.points ({ { -13.0f, 6.5f }, { 13.0f, 6.5f }, { 13.0f, -7.0f } }, 0.0f); break;
        case Kind::bass: r.sine (1, 5.5f, 1.3f); break;
        // Two kinds with one curve: a change to either shape needs its own case here.
        case Kind::middle:
        case Kind::clean: r.sine (2, 4.5f, 1.3f); break;
        case Kind::treble: r.sine (4, 3.2f, 1.1f); break;
        case Kind::presence:
            r.curve (
                [] (float x) {
                    // Clamping t keeps the curve level outside -5 to 5: it stays at 4.5 on the
                    // left, climbs smoothly and stays at -4.5 on the right.
                    const float t = std::clamp ((x + 5.0f) / 10.0f, 0.0f, 1.0f);
                    return 4.5f - 9.0f * t * t * (3.0f - 2.0f * t);
                },
                -14.0f, 14.0f, 1.3f);
            break;
        case Kind::reverb:
            // Drawn through 121 points: the curve between them is the chords'.
            for (int i = 0; i <= 120; ++i)
            {
                const float x = -14.0f + 28.0f * (float) i / 120.0f;
                r.point (x, -6.5f * std::exp (-(x + 14.0f) / 8.0f) * std::sin (7.0f * pi * (x + 14.0f) / 28.0f), 1.1f);
            }
            break;
        case Kind::output:
            r.points ({ { -13.0f, -3.6f }, { -3.0f, -8.5f }, { -3.0f, 8.5f } }, 0.0f);
            // Each arc spans 0.8 radians either side of straight right. The largest rises 12.5 ×
            // sin 0.8 = 8.97 and, with its 1.1 of stroke, outreaches the triangle's 8.5.
            for (float radius : { 4.5f, 8.5f, 12.5f })
                r.circle (-1.0f, 0.0f, radius, 1.1f, pi / 2.0f - 0.8f, pi / 2.0f + 0.8f);
            break;
        case Kind::gate:
            for (int i = 0; i <= 40; ++i)
            {
                const float x = -14.0f + 14.0f * (float) i / 40.0f;
                r.point (x, -5.0f * std::sin (3.0f * pi * (x + 14.0f) / 14.0f), 1.3f);
            }
            r.points ({ { 0.0f, 0.0f }, { 14.0f, 0.0f } }, 1.3f);
            // The upright sets the height: 7.5 + 1.1 = 8.6, beyond the wave's 5 + 1.3.
            r.points ({ { 0.0f, -7.5f }, { 0.0f, 7.5f } }, 1.1f);
            break;
        case Kind::limiter:
            r.points ({ { -15.0f, -6.5f }, { 15.0f, -6.5f } }, 0.8f);
            // With y downwards, the maximum cuts the upper crests at -3.6 and leaves the lower
            // ones at 6.5. The top of the box therefore comes from the line above, -6.5 - 0.8 =
            // -7.3.
            r.curve ([] (float x) { return std::max (-6.5f * std::sin (4.0f * pi * (x + 14.0f) / 28.0f), -3.6f); }, -14.0f, 14.0f, 1.3f);
            break;
        // Four points settle the box: x reaches ±14 and y ±5, each widened by 1.3, which makes
        // 30.6 by 12.6.
        case Kind::dirty: r.points ({ { -14.0f, 0.0f }, { -12.5f, -5.0f }, { 11.5f, 5.0f }, { 14.0f, 5.0f } }, 1.3f); break;
        case Kind::delay: rosette (r); break;
        case Kind::phaser:
            rosette (r);
            // This dot alone moves the right edge, from the 10.3 of the delay sign to 16.3.
            r.circle (14.0f, 0.0f, 2.3f, 0.0f);
            break;
        case Kind::comp:
            r.points ({ { -15.0f, 0.0f }, { 15.0f, 0.0f }, { -8.0f, -4.0f }, { 8.0f, 4.0f } }, 1.3f);
            r.points ({ { 0.0f, -7.0f }, { 0.0f, 7.0f } }, 1.1f);
            break;
        case Kind::tone:
            r.points ({ { -14.0f, 5.0f }, { 14.0f, -5.0f } }, 1.3f);
            // The circle reaches 3.2 + 1 = 4.2 from the centre, inside the box the slanted line
            // already gives.
            r.circle (0.0f, 0.0f, 3.2f, 1.0f);
            break;
        case Kind::bassCut:
            // Starts at 5.5 on the left and settles towards 5.5 - 10 = -4.5, so the two ends of
            // the curve set the height.
            r.curve ([] (float x) { return 5.5f - 10.0f * (1.0f - std::exp (-(x + 14.0f) / 2.6f)); }, -14.0f, 14.0f, 1.3f);
            break;
        case Kind::bright: r.points ({ { 0.0f, -6.0f }, { 6.0f, 0.0f }, { 0.0f, 6.0f }, { -6.0f, 0.0f } }, 0.9f); break;
    }
    return r.box.value_or (juce::Rectangle<float>());
}

juce::Image blank (int w, int h, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    if (! background.isTransparent())
        juce::Graphics (image).fillAll (background);
    return image;
}

// Finds the most heavily inked pixel where blue is drawn on white, as blue ink takes red away. The
// area has to lie inside the image: JUCE gives transparent black for a pixel beyond it, which
// would read as 0. An empty area gives 255.
int minRed (const juce::Image& image, juce::Rectangle<int> area)
{
    int least = 255;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            least = std::min (least, (int) image.getPixelAt (x, y).getRed());
    return least;
}
} // namespace

TEST (HalvorSigns, NamesLookUpTheirKind)
{
    const struct
    {
        const char* text;
        // Case and surrounding white space are ignored, but inner spaces count: "bass cut" needs
        // exactly one. Having a kind does not mean having a name, as "clean" and "dirty" show.
        std::optional<Kind> kind;
    } cases[] = {
        { " Gain ", Kind::gain },
        { "Mid", Kind::middle },
        { "bass cut", Kind::bassCut },
        { "basscut", std::nullopt },
        { "", std::nullopt },
        { "IN", Kind::input },
        { "output", Kind::output },
        { "out", Kind::output },
        { "clean", std::nullopt },
        { "dirty", std::nullopt },
        { "bass  cut", std::nullopt },
        { "Phaser\n", Kind::phaser },
        { "limiter", Kind::limiter },
        { "bright", Kind::bright },
    };
    for (const auto& c : cases)
        EXPECT_EQ (signs::kindOf (c.text), c.kind) << "\"" << c.text << "\"";
}

TEST (HalvorSigns, BoundsFollowTheShapesAndTheFitNeverEnlarges)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EXPECT_EQ (signs::boundsOf (Kind::gain), juce::Rectangle<float> (-13.0f, -7.0f, 26.0f, 13.5f));
    for (int k = 0; k < signs::kindCount; ++k)
    {
        // The cast relies on the kinds being numbered from 0 without gaps up to kindCount.
        const auto kind = (Kind) k;
        const auto got = signs::boundsOf (kind), expected = expectedBounds (kind);
        SCOPED_TRACE (k);
        // The stroker draws round ends as polygons on the circle: a few hundredths inside it.
        EXPECT_NEAR (got.getX(), expected.getX(), 0.06f);
        EXPECT_NEAR (got.getY(), expected.getY(), 0.06f);
        EXPECT_NEAR (got.getRight(), expected.getRight(), 0.06f);
        EXPECT_NEAR (got.getBottom(), expected.getBottom(), 0.06f);

        EXPECT_EQ (signs::fitScale (kind, { 0.0f, 0.0f, 4000.0f, 4000.0f }), 1.0f);
        const float s = signs::fitScale (kind, { 10.0f, 10.0f, 30.0f, 20.0f });
        // The area loses 14 of its width and 6 of its height as margin, so 30 by 20 leaves 16 by
        // 14. The gain sign is 26 by 13.5 and gets 16 / 26 = 0.615.
        EXPECT_FLOAT_EQ (s, std::min ({ 16.0f / got.getWidth(), 14.0f / got.getHeight(), 1.0f }));
        // A width of 13 less the margin of 14 is negative; the scale must stop at 0, since a
        // negative one would flip the sign over.
        EXPECT_EQ (signs::fitScale (kind, { 0.0f, 0.0f, 13.0f, 400.0f }), 0.0f) << "no room: no mirrored sign";
    }
}

TEST (HalvorSigns, AKindOutsideTheTableAndTooSmallAnAreaDrawNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // One past the last kind, as they are numbered from 0 to 17.
    const auto none = (Kind) 18;
    const auto parts = signs::partsOf (none);
    EXPECT_TRUE (parts.fills.empty());
    EXPECT_TRUE (parts.strokes.empty());
    EXPECT_EQ (signs::boundsOf (none), juce::Rectangle<float>());
    auto image = blank (80, 40);
    {
        // The inner block ends the Graphics before the pixels are read.
        juce::Graphics g (image);
        signs::draw (g, none, { 40.0f, 20.0f }, 1.0f, juce::Colours::white, juce::Colours::black);
        // At 12 wide nothing is left after the margin, so fitScale gives 0 and draw is called with
        // that.
        const juce::Rectangle<float> narrow (30.0f, 0.0f, 12.0f, 40.0f);
        signs::draw (g, Kind::gain, narrow.getCentre(), signs::fitScale (Kind::gain, narrow), juce::Colours::white,
                     juce::Colours::black);
    }
    // Both draws went to the same image, so one look shows that neither left a mark.
    EXPECT_EQ (qmtest::peakAlpha (image), 0);
}

TEST (HalvorSigns, ALightSignAlwaysCastsABlackShadowADarkOneOnlyWhenAsked)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The gain wedge at scale 2 centred on (40, 30.5): its bottom edge at y 30.5 + 2 × 6.75.
    const auto wedge = [] (juce::Colour colour, juce::Colour shadow) {
        auto image = blank (80, 60);
        juce::Graphics g (image);
        signs::draw (g, Kind::gain, { 40.0f, 30.5f }, 2.0f, colour, shadow);
        // juce::Image shares its pixels by reference count, so the copy returned holds what was
        // drawn through g.
        return image;
    };
    const int below = 44; // the row under the edge at 44, inside the shadow a unit lower
    // With no shadow and with a red one the result must be the same black: a light sign ignores
    // the shadow it is given.
    for (const auto shadow : { juce::Colour(), juce::Colour (0x80ff0000) })
    {
        const auto white = wedge (juce::Colours::white, shadow);
        EXPECT_TRUE (qmtest::colourNear (white, 50, below, juce::Colour (0x99000000), 4));
        EXPECT_TRUE (qmtest::colourNear (white, 50, 40, juce::Colours::white, 2));
    }
    const auto darkAlone = wedge (juce::Colour (0xff303030), {});
    // Without a shadow of its own to cast, the dark sign leaves the row under its edge untouched.
    EXPECT_EQ (darkAlone.getPixelAt (50, below).getAlpha(), 0);
    const auto darkShaded = wedge (juce::Colour (0xff303030), juce::Colour (0xff0000ff));
    EXPECT_TRUE (qmtest::colourNear (darkShaded, 50, below, juce::Colour (0xff0000ff), 4));
    // A half-opaque light sign casts a shadow scaled with it.
    const auto faint = wedge (juce::Colours::white.withAlpha ((juce::uint8) 128), {});
    // The shadow's 0x99 is 153, and 153 × 128 / 255 comes to 76.
    EXPECT_NEAR (faint.getPixelAt (50, below).getAlpha(), 0x99 * 128 / 255, 3);
}

TEST (HalvorSigns, TheInputSignsAccentStaysNearBlack)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // At scale 4 centred on the bounds' centre, the accent at sign (3, -2.4) is free of the line.
    const auto b = signs::boundsOf (Kind::input);
    const juce::Point<float> centre (60.0f, 40.0f);
    // Turns a point of the sign into a pixel, given that draw puts the centre of the bounds at the
    // point passed. That centre is (-0.75, 0), so (3, -2.4) lands at 60 + 3.75 × 4 = 75 and 40 -
    // 9.6 = 30.4, pixel (75, 30).
    const auto at = [&] (float x, float y) {
        return juce::Point<float> (centre.x + (x - b.getCentreX()) * 4.0f, centre.y + (y - b.getCentreY()) * 4.0f).toInt();
    };
    for (const auto colour : { juce::Colours::white, juce::Colour (0xffff8a3d), juce::Colour (0x80efe4c9) })
    {
        auto image = blank (120, 80);
        {
            juce::Graphics g (image);
            signs::draw (g, Kind::input, centre, 4.0f, colour, {});
        }
        const auto accent = at (3.0f, -2.4f);
        const auto seen = image.getPixelAt (accent.x, accent.y);
        // The alpha is forced to full so that this compares the ink alone; the next check takes
        // the opacity.
        EXPECT_TRUE (qmtest::near (seen.withAlpha ((juce::uint8) 255), juce::Colour (signs::accentInk), 6)) << seen.toString();
        // An opaque sign must give an exactly opaque accent. A translucent one lets a shadow
        // beneath add to the alpha, hence the wide margin.
        EXPECT_NEAR (seen.getAlpha(), colour.getAlpha(), colour.getAlpha() == 255 ? 0 : 40);
        // This point lies on the horizontal line, well left of the accent at x 3, so it shows the
        // sign's own colour.
        const auto line = at (-2.0f, 0.0f);
        if (colour.isOpaque())
        {
            EXPECT_TRUE (qmtest::near (image.getPixelAt (line.x, line.y), colour, 6));
        }
    }
}

TEST (HalvorSigns, DelayAndPhaserDifferOnlyRoundTheSecondDot)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // One fixed transform for both signs. draw would centre each on its own bounds, and as the
    // phaser's reach further right, all the shared shapes would be shifted against each other.
    const auto transform = juce::AffineTransform::scale (3.0f).translated (60.0f, 30.0f);
    const auto drawn = [&] (Kind kind) {
        auto image = blank (120, 60);
        juce::Graphics g (image);
        signs::drawParts (g, signs::partsOf (kind), transform, 3.0f, juce::Colours::white);
        return image;
    };
    const auto delay = drawn (Kind::delay), phaser = drawn (Kind::phaser);
    const auto dot = juce::Point<float> (14.0f, 0.0f).transformedBy (transform);
    int differing = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            if (delay.getPixelAt (x, y) != phaser.getPixelAt (x, y))
            {
                ++differing;
                // Measured from the pixel's centre: the dot's radius is 2.3 × 3 = 6.9, and one
                // more pixel allows for the softened edge.
                EXPECT_LE (juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (dot), 2.3f * 3.0f + 1.0f)
                    << x << ", " << y;
            }
    // A dot of radius 6.9 covers about 150 pixels, so 100 leaves room for the edge but not for a
    // missing dot.
    EXPECT_GT (differing, 100) << "the dot itself";
}

TEST (HalvorSigns, TheParkLetterStandsFourteenHighLeaningRight)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& p = signs::parkLetter();
    // Compares addresses, not shapes: each call has to hand back the same path.
    EXPECT_EQ (&p, &signs::parkLetter()) << "made once";
    const auto b = p.getBounds();
    EXPECT_NEAR (b.getHeight(), 14.0f, 1e-3f);
    EXPECT_NEAR (b.getCentreY(), 0.0f, 1e-3f);
    EXPECT_NEAR (b.getX(), 0.0f, 1e-3f);
    // The stem's foot is at the left edge; its head is 0.2 × 13 further right.
    EXPECT_TRUE (p.contains (0.6f, 6.5f));
    EXPECT_FALSE (p.contains (0.6f, -6.5f));
    // The same point shifted by the lean of 2.6 is inside, which tells a letter leaning right from
    // one upright or leaning left.
    EXPECT_TRUE (p.contains (0.6f + 2.6f, -6.5f));

    // The letter's stroke adds 0.55 on each side, so 14 becomes 15.1 high. With the letter's top
    // at -7 the area starts at 796 - 7.55 = 788.45.
    EXPECT_EQ (signs::leverMarkArea (0), juce::Rectangle<float> (237.0f, 796.0f + b.getY() - 0.55f, b.getWidth() + 1.1f, 15.1f));
    const auto wave = signs::boundsOf (Kind::clean), steps = signs::boundsOf (Kind::dirty);
    // The sign is drawn at 1.2 times its size and centred on y 842, so half its height is 0.6 of
    // the unscaled one. Its left edge stays at 237 like the letter's.
    EXPECT_EQ (signs::leverMarkArea (1),
               juce::Rectangle<float> (237.0f, 842.0f - wave.getHeight() * 0.6f, wave.getWidth() * 1.2f, wave.getHeight() * 1.2f));
    EXPECT_EQ (signs::leverMarkArea (2),
               juce::Rectangle<float> (237.0f, 888.0f - steps.getHeight() * 0.6f, steps.getWidth() * 1.2f, steps.getHeight() * 1.2f));
    // A stop past the last one gets the area of the last.
    EXPECT_EQ (signs::leverMarkArea (7), signs::leverMarkArea (2));
}

TEST (HalvorSigns, LeverMarksShowTheChosenStopFullAndTheOthersAtFortyFivePercent)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Pure blue is dark: CLEAN and DIRTY cast no shadow; the P casts its black one a unit lower.
    // Drawn ten times larger over white, so that whole pixels lie inside each layer.
    const auto blue = juce::Colour (0xff0000ff);
    constexpr float zoom = 10.0f;
    // The part of the stage that holds the three marks; at ten times the size it makes an image of
    // 800 by 1400.
    const juce::Rectangle<int> stage (220, 770, 80, 140);
    const auto marks = [&] (int stop) {
        auto image = blank (stage.getWidth() * (int) zoom, stage.getHeight() * (int) zoom, juce::Colours::white);
        juce::Graphics g (image);
        // The shift comes first and the zoom second, so (237, 842) goes to (17, 72) and then to
        // (170, 720). The other way round, the shift would not be enlarged.
        g.addTransform (juce::AffineTransform::translation ((float) -stage.getX(), (float) -stage.getY()).scaled (zoom));
        signs::drawLeverMarks (g, stop, blue);
        return image;
    };
    // The same shift and zoom for a mark's area, widened to whole pixels; it has to stay in step
    // with the transform in marks.
    const auto inside = [&] (int stop) {
        return (signs::leverMarkArea (stop).translated ((float) -stage.getX(), (float) -stage.getY()) * zoom)
            .getSmallestIntegerContainer();
    };
    // Over white, blue at alpha a leaves red 255 (1 − a): 0 at full, 140 at 45 %.
    const int full = 0, faded = (int) std::lround (255.0f * (1.0f - 115.0f / 255.0f));
    const auto one = marks (1), zero = marks (0);
    qmtest::saveShot (one.rescaled (stage.getWidth() * 2, stage.getHeight() * 2), "lever-marks-clean");
    EXPECT_NEAR (minRed (one, inside (1)), full, 2);
    // The least red is that of the strongest ink, so a value near 140 also shows that no pixel of
    // the unchosen mark is drawn more heavily.
    EXPECT_NEAR (minRed (one, inside (2)), faded, 2);
    EXPECT_NEAR (minRed (zero, inside (0)), full, 2);
    EXPECT_NEAR (minRed (zero, inside (1)), faded, 2);
    EXPECT_NEAR (minRed (marks (2), inside (2)), full, 2);

    // The P, filled and stroked over its shadow: where it lies alone (its top, above the
    // shadow's reach) it shows the 45 %; nowhere is it drawn full.
    int palest = 0, darkest = 255;
    const auto p = inside (0);
    for (int y = p.getY(); y < p.getBottom(); ++y)
        for (int x = p.getX(); x < p.getRight(); ++x)
            if (zero.getPixelAt (x, y).getRed() < 3)
            {
                palest = std::max (palest, (int) one.getPixelAt (x, y).getRed());
                darkest = std::min (darkest, (int) one.getPixelAt (x, y).getRed());
            }
    EXPECT_NEAR (palest, faded, 3);
    // Shadow and overlapping layers may take the faded letter below 140, but a layer drawn at full
    // strength would bring it to 0.
    EXPECT_GT (darkest, 25);
}

TEST (HalvorSigns, TheSheetOfAllEighteen)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Six columns and three rows give exactly the eighteen cells; another kind would need another
    // row.
    constexpr int cellW = 64, cellH = 32, columns = 6;
    auto sheet = blank (cellW * columns, cellH * 3, juce::Colour (0xff2a2320));
    {
        juce::Graphics g (sheet);
        for (int k = 0; k < signs::kindCount; ++k)
        {
            // Filled row by row: sign 7 goes to column 1 of row 1, at (64, 32).
            const juce::Rectangle<float> cell ((float) (k % columns * cellW), (float) (k / columns * cellH), (float) cellW, (float) cellH);
            const auto colour = k % 2 == 0 ? juce::Colour (0xffefe4c9) : juce::Colour (0xffff8a3d);
            // Less the margins a cell leaves 50 by 26, more than any sign's bounds, so all of them
            // are drawn at scale 1 and the golden shows their true sizes.
            signs::draw (g, (Kind) k, cell.getCentre(), signs::fitScale ((Kind) k, cell), colour, {});
        }
    }
    qmtest::saveShot (sheet, "signs");
    expectMatchesGolden (sheet, "amps/halvor", "signs");
}
