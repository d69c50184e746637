// The drawing surface over a juce::Graphics: each operation drawn into a small image and read
// back at points the geometry decides, and text through the host look.

#include "Looks.h"
#include "face/Text.h"
#include "panel/ui/CabPicker.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using cabtest::clearImage;
using pallon::CabPicker;
using namespace pallon::ui;

// Packed as alpha, red, green, blue. Both are opaque, so a fully covered pixel reads alpha 255 and
// an untouched one 0.
constexpr std::uint32_t red = 0xffff0000;
constexpr std::uint32_t blue = 0xff0000ff;

// Keep the point inside the image: getPixelAt gives transparent black beyond the edges, so a
// "clear" point placed outside would pass without testing anything.
int alphaAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}

TEST (CabDrawn, FillsAndOutlinesCoverWhatTheirGeometrySays)
{
    struct Case
    {
        const char* what;
        std::function<void (CabPicker::Drawn&)> draw;
        // Points are pixel indices, and pixel (x, y) covers x … x + 1. A box from 5 with a width
        // of 10 therefore inks 5 … 14 and leaves 4 and 15 clear.
        std::vector<juce::Point<int>> inked;
        std::vector<juce::Point<int>> clear;
    };
    // The ellipse has its centre at (20, 15) and radii 10 and 5. The corner of pixel (11, 11)
    // nearest to the centre is (12, 12), where 0.8² + 0.6² = 1: just on the rim, so the pixel gets
    // no ink.
    const std::vector<Case> cases {
        { "rectangle", [] (auto& d) { d.fillRect ({ 5, 5, 10, 10 }); }, { { 5, 5 }, { 14, 14 } }, { { 4, 10 }, { 15, 10 }, { 10, 15 } } },
        // A corner of 6: the box's corner pixel lies outside the arc, the middle of each side inside.
        { "rounded rectangle", [] (auto& d) { d.fillRoundedRect ({ 5, 5, 20, 20 }, 6.0f); }, { { 5, 15 }, { 15, 5 }, { 15, 15 } }, { { 5, 5 }, { 24, 24 } } },
        // A 3 px outline centred on x = 5.5 covers 4 … 7 and leaves the inside open.
        { "rounded outline", [] (auto& d) { d.drawRoundedRect ({ 5.5f, 5.5f, 20, 20 }, 2.0f, 3.0f); }, { { 4, 15 }, { 6, 15 }, { 15, 24 } }, { { 9, 15 }, { 15, 15 }, { 2, 15 } } },
        // Thickness 4 about y = 10: rows 8 … 11.
        { "line", [] (auto& d) { d.drawLine (2, 10, 30, 10, 4.0f); }, { { 15, 8 }, { 15, 11 } }, { { 15, 7 }, { 15, 12 } } },
        { "ellipse", [] (auto& d) { d.fillEllipse ({ 10, 10, 20, 10 }); }, { { 20, 15 }, { 11, 15 }, { 28, 15 } }, { { 11, 11 }, { 20, 9 }, { 20, 20 } } },
        // A ring of radius 10 and thickness 2: its rim at the top, nothing at its centre.
        { "ellipse outline", [] (auto& d) { d.drawEllipse ({ 10, 10, 20, 20 }, 2.0f); }, { { 20, 9 }, { 20, 10 }, { 29, 20 } }, { { 20, 20 }, { 20, 13 }, { 20, 7 } } },
    };
    for (const auto& c : cases)
    {
        auto image = clearImage (40, 40);
        {
            // The inner block ends the Graphics before the image is read, so anything a context
            // holds back until its destruction has reached the pixels.
            juce::Graphics g (image);
            CabPicker::Drawn d (g);
            d.setColour (red);
            c.draw (d);
        }
        qmtest::saveShot (image, juce::String ("drawn-") + c.what);
        for (auto p : c.inked)
            EXPECT_TRUE (qmtest::colourNear (image, p.x, p.y, juce::Colour (red), 24)) << c.what;
        // The alpha must be exactly 0, so choose pixels that the shape's antialiased edge does not
        // touch even partly.
        for (auto p : c.clear)
            EXPECT_EQ (alphaAt (image, p.x, p.y), 0) << c.what << " at " << p.x << "," << p.y;
    }
}

TEST (CabDrawn, GradientsRunFromTheFirstColourToTheSecond)
{
    // With 41 columns there is a pixel at both ends of the run, 0 and 40, and column 20 lies
    // exactly half-way.
    auto image = clearImage (41, 41);
    {
        juce::Graphics g (image);
        CabPicker::Drawn d (g);
        d.setGradient ({ red, 0.0f, 0.0f, blue, 40.0f, 0.0f, false });
        d.fillRect ({ 0, 0, 41, 20 });
        // Radial: red at the centre (20, 30), blue at radius 10 and beyond.
        d.setGradient ({ red, 20.0f, 30.0f, blue, 30.0f, 30.0f, true });
        // Starts at row 20, where the first fill stops, so neither gradient covers the other's
        // sample points.
        d.fillRect ({ 0, 20, 41, 21 });
    }
    const juce::Colour half (0xff800080);
    EXPECT_TRUE (qmtest::colourNear (image, 0, 5, juce::Colour (red), 8));
    EXPECT_TRUE (qmtest::colourNear (image, 20, 5, half, 10));
    EXPECT_TRUE (qmtest::colourNear (image, 40, 5, juce::Colour (blue), 8));
    // The radial run takes 10 px instead of 40, so one pixel is about 25 levels of colour rather
    // than 6. Half a pixel's offset matters far more here, hence the wider tolerances.
    EXPECT_TRUE (qmtest::colourNear (image, 20, 30, juce::Colour (red), 24));
    EXPECT_TRUE (qmtest::colourNear (image, 25, 30, half, 16));
    // Straight above the centre: a linear gradient between the same two points would still be red
    // here.
    EXPECT_TRUE (qmtest::colourNear (image, 20, 25, half, 16));
    EXPECT_TRUE (qmtest::colourNear (image, 35, 30, juce::Colour (blue), 8));
    EXPECT_TRUE (qmtest::colourNear (image, 20, 40, juce::Colour (blue), 8));
}

TEST (CabDrawn, ClipAndSaveRestoreBringBackColourClipAndTransform)
{
    auto image = clearImage (40, 40);
    {
        juce::Graphics g (image);
        CabPicker::Drawn d (g);
        d.setColour (red);
        d.save();
        d.setColour (blue);
        // The clip is set before the translation, so it stays at 0 … 19 in image pixels while the
        // fills after it move.
        d.clipTo ({ 0, 0, 20, 20 });
        // Applied to the juce::Graphics directly: Drawn works on the same context, so its save and
        // restore must cover this change too.
        g.addTransform (juce::AffineTransform::translation (10.0f, 0.0f));
        d.fillRect ({ 0, 0, 5, 5 });   // blue at x 10 … 14
        d.fillRect ({ 15, 0, 10, 5 }); // shifted to 25 … 34, outside the clip
        d.restore();
        d.fillRect ({ 0, 25, 5, 5 });  // red again, unshifted
        d.fillRect ({ 30, 30, 5, 5 }); // and unclipped
    }
    EXPECT_TRUE (qmtest::colourNear (image, 12, 2, juce::Colour (blue), 4));
    // An unshifted blue square would cover this point.
    EXPECT_EQ (alphaAt (image, 2, 2), 0);
    EXPECT_EQ (alphaAt (image, 27, 2), 0);
    EXPECT_TRUE (qmtest::colourNear (image, 2, 27, juce::Colour (red), 4));
    // Had the translation outlived restore(), the red square would lie at x 10 … 14 and cover this
    // point.
    EXPECT_EQ (alphaAt (image, 12, 27), 0);
    EXPECT_TRUE (qmtest::colourNear (image, 32, 32, juce::Colour (red), 4));
}

PathSegment move (float x, float y)
{
    return { 0, x, y };
}
PathSegment line (float x, float y)
{
    return { 1, x, y };
}
// Angles are in radians, 0 at the top and growing clockwise. About (20, 20) with r = 10, a run
// from 0 to a quarter turn goes from (20, 10) through (27.07, 12.93) to (30, 20).
PathSegment arc (float cx, float cy, float r, float from, float to, bool newSubPath)
{
    return { 2, cx, cy, r, r, 0.0f, from, to, newSubPath };
}

TEST (CabDrawn, StrokedPathsFollowTheirSteps)
{
    constexpr float quarter = juce::MathConstants<float>::halfPi;
    // A right-angle corner at (30, 10) stroked 6 wide: the pixel centred (32.5, 7.5) lies 3.54
    // from the corner, so only a mitred join reaches it. A line ending at x 30 stroked 6 wide:
    // the pixel centred (32.5, 20.5) lies 2.5 past the end, so a butt cap leaves it clear.
    const Path corner { move (10, 10), line (30, 10), line (30, 30) };
    const Path ending { move (10, 20), line (30, 20) };
    struct Case
    {
        const char* what;
        Path path;
        Stroke stroke;
        std::vector<juce::Point<int>> inked;
        std::vector<juce::Point<int>> clear;
    };
    // A Stroke gives width, join and cap. The rounded join reaches 3 from (30, 10): 3.54 is
    // outside, while pixel (31, 8), 2.12 away at its middle, is inside. The bevel cuts from (30,
    // 7) to (33, 10), nearer still to the corner. The round cap likewise misses (32, 22), which
    // the square cap covers.
    const std::vector<Case> cases {
        { "moves only", { move (5, 5), move (30, 30) }, { 4.0f }, {}, {} },
        { "opening line from the origin", { line (20, 20) }, { 2.0f }, { { 1, 1 }, { 10, 10 } }, { { 10, 2 } } },
        // The flag starts the arc afresh: nothing joins (5, 5) to the arc's start at (20, 10).
        { "arc as new sub-path", { line (5, 5), arc (20, 20, 10, 0.0f, quarter, true) }, { 2.0f }, { { 20, 10 }, { 27, 13 } }, { { 12, 7 } } },
        { "arc joined", { line (5, 5), arc (20, 20, 10, 0.0f, quarter, false) }, { 2.0f }, { { 12, 7 }, { 27, 13 } }, {} },
        { "mitred join", corner, { 6.0f, 0, 0 }, { { 32, 7 } }, {} },
        { "rounded join", corner, { 6.0f, 1, 0 }, { { 31, 8 } }, { { 32, 7 } } },
        { "bevelled join", corner, { 6.0f, 2, 0 }, {}, { { 32, 7 } } },
        { "join 7 counts as mitred", corner, { 6.0f, 7, 0 }, { { 32, 7 } }, {} },
        { "butt cap", ending, { 6.0f, 0, 0 }, {}, { { 32, 20 } } },
        { "square cap", ending, { 6.0f, 0, 1 }, { { 32, 20 }, { 32, 22 } }, {} },
        { "round cap", ending, { 6.0f, 0, 2 }, { { 32, 20 } }, { { 32, 22 } } },
        { "cap 5 counts as butt", ending, { 6.0f, 0, 5 }, {}, { { 32, 20 } } },
    };
    for (const auto& c : cases)
    {
        auto image = clearImage (40, 40);
        {
            juce::Graphics g (image);
            CabPicker::Drawn d (g);
            d.setColour (red);
            d.strokePath (c.path, c.stroke);
        }
        qmtest::saveShot (image, juce::String ("path-") + c.what);
        // A case with both lists empty claims that nothing is drawn at all, so the whole image is
        // checked.
        if (c.inked.empty() && c.clear.empty())
        {
            EXPECT_EQ (qmtest::peakAlpha (image), 0) << c.what;
        }
        // Not 255, because edges are antialiased: the round cap's pixel (32, 20) has its far
        // corner 3.16 from the line's end, just beyond the radius of 3.
        for (auto p : c.inked)
            EXPECT_GT (alphaAt (image, p.x, p.y), 200) << c.what << " at " << p.x << "," << p.y;
        // Not 0 either: the near corner of pixel (32, 7) is 2.83 from (30, 10), so the rounded
        // join touches it slightly.
        for (auto p : c.clear)
            EXPECT_LT (alphaAt (image, p.x, p.y), 40) << c.what << " at " << p.x << "," << p.y;
    }
}

TEST (CabDrawn, AnEmptyClipStrokesNothing)
{
    auto image = clearImage (40, 40);
    {
        juce::Graphics g (image);
        CabPicker::Drawn d (g);
        d.setColour (red);
        // The clip has no area but lies on the diagonal stroked below. Treating an empty clip as
        // no clip would ink the image, by the stroke or by the fill.
        d.clipTo ({ 10, 10, 0, 0 });
        d.strokePath ({ move (0, 0), line (40, 40) }, { 8.0f });
        d.fillRect ({ 0, 0, 40, 40 });
    }
    EXPECT_EQ (qmtest::peakAlpha (image), 0);
}

class CabDrawnText : public cabtest::KeptLooks
{
};

TEST_F (CabDrawnText, GoesThroughTheHostLooksFontAndPainter)
{
    const juce::Rectangle<float> area { 4, 4, 120, 30 };
    auto drawn = clearImage (128, 40);
    {
        juce::Graphics g (drawn);
        g.setColour (juce::Colours::white);
        CabPicker::Drawn d (g);
        d.drawText ("CAB 4x12", { area.getX(), area.getY(), area.getWidth(), area.getHeight() }, { 18.0f }, 0.1f,
                    juce::Justification::centred);
    }
    auto reference = clearImage (128, 40);
    {
        juce::Graphics g (reference);
        g.setColour (juce::Colours::white);
        // The same text drawn without Drawn, with the host's font, so any change Drawn made to
        // area, size or tracking would show as a difference.
        face::drawTrackedText (g, "CAB 4x12", area, pallon::hostLook().font (18.0f), 0.1f, juce::Justification::centred);
    }
    qmtest::saveShot (drawn, "text");
    // Guards the comparison below, which two blank images would also pass.
    EXPECT_GT (qmtest::peakAlpha (drawn), 200);
    EXPECT_TRUE (qmtest::sameWithin (drawn, reference, { 0, 0.0 }));

    // What reaches the host's painter: the text, the area, the host's font at the size, the
    // tracking and the justification.
    struct Seen
    {
        juce::String text;
        juce::Rectangle<float> area;
        float height = 0;
        float tracking = 0;
        int justification = 0;
    } seen;
    // Doubling the height tells the host's font from one made directly at the asked size: 7 must
    // arrive as 14.
    pallon::hostLook().font = [] (float h) { return juce::Font (h * 2.0f); };
    // The painter writes to a local through a reference but sits in the process-wide look, so
    // nothing may draw text through it between the end of this body and TearDown.
    pallon::hostLook().drawText = [&seen] (juce::Graphics&, const juce::String& text, juce::Rectangle<float> a,
                                           const juce::Font& font, float tracking, int justification) { seen = { text, a, font.getHeight(), tracking, justification }; };
    auto image = clearImage (10, 10);
    juce::Graphics g (image);
    CabPicker::Drawn d (g);
    d.drawText ("Brünn", { 1, 2, 3, 4 }, { 7.0f }, 0.25f, juce::Justification::right);
    // The ü is two bytes in UTF-8; text decoded byte by byte would have six characters and differ.
    EXPECT_EQ (seen.text, juce::String::fromUTF8 ("Brünn"));
    EXPECT_EQ (seen.area, juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_FLOAT_EQ (seen.height, 14.0f);
    EXPECT_FLOAT_EQ (seen.tracking, 0.25f);
    EXPECT_EQ (seen.justification, juce::Justification::right);
}
} // namespace
