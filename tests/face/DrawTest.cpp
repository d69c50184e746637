// The shared drawing functions, by the pixels they ink.

#include "face/Draw.h"
#include "face/Fonts.h"
#include "face/PushButton.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
const juce::Colour none = juce::Colours::transparentBlack;

// The last argument clears the pixels, so every image starts fully transparent and any alpha found
// later was drawn.
juce::Image canvas (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true); }

template <typename Draw>
juce::Image drawn (int w, int h, Draw&& draw)
{
    // An Image is a counted handle to its pixels, so what g draws is in the image that is
    // returned.
    auto image = canvas (w, h);
    juce::Graphics g (image);
    draw (g);
    return image;
}

/** A picture of the size, transparent but for an opaque white block. */
juce::Image pictureWithBlock (int w, int h, juce::Rectangle<int> block)
{
    auto image = canvas (w, h);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.fillRect (block);
    return image;
}

// Compares the four edges and not the size, so a rectangle of the right size in the wrong place
// fails too.
void expectRectNear (juce::Rectangle<int> actual, juce::Rectangle<int> expected, int within)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), within) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getY(), expected.getY(), within) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getRight(), expected.getRight(), within) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getBottom(), expected.getBottom(), within) << actual.toString() << " vs " << expected.toString();
}

TEST (FaceAlpha, FractionsRoundAndClamp)
{
    // 0.3 of 255 is 76.5 and gives 77; 0.5 is 127.5 and gives 128. Fractions outside 0 to 1 stop
    // at the ends, and NaN has to give 0, since converting it straight to an integer is undefined.
    const struct
    {
        float fraction;
        int alpha;
    } cases[] = { { -0.5f, 0 }, { 0.0f, 0 }, { 0.3f, 77 }, { 0.5f, 128 }, { 0.9f, 230 }, { 1.0f, 255 }, { 7.0f, 255 }, { std::nanf (""), 0 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ ((int) face::alphaOf (c.fraction), c.alpha) << c.fraction;
        // Only the alpha byte may change: at 0.5 the colour becomes 0x809778ff, and at 0 the red,
        // green and blue are still there.
        EXPECT_EQ (face::withAlphaOf (juce::Colour (0xff9778ff), c.fraction).getARGB(),
                   ((juce::uint32) c.alpha << 24) | 0x9778ffu);
    }
}

TEST (OpaqueBounds, CountPixelsAboveHalfAlpha)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto half = canvas (20, 20);
    // 0x80 is 128, the highest alpha that does not count. One step more, 0x81 or 129, counts.
    half.clear (half.getBounds(), juce::Colour (0x80ffffff));
    // A real copy with pixels of its own; a plain Image copy would share them, and the change
    // below would show in half as well.
    auto onePixel = half.createCopy();
    onePixel.setPixelAt (5, 7, juce::Colour (0x81000000));
    // Written premultiplied: the colour channels are scaled down, the alpha is what counts.
    auto premultiplied = canvas (20, 20);
    {
        // The block ends this write access before the image is measured.
        const juce::Image::BitmapData data (premultiplied, juce::Image::BitmapData::writeOnly);
        auto* pixel = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (12, 3));
        // Writes the stored bytes as they are, alpha first. Alpha 130 counts although green is 0;
        // the second pixel has 128 in every channel and does not count, so the bounds hold the
        // first alone.
        pixel->setARGB (130, 130, 0, 130);
        pixel = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (2, 15));
        pixel->setARGB (128, 128, 128, 128);
    }
    // A format without alpha counts as opaque everywhere, so even a cleared image gives its full
    // size.
    juce::Image rgb (juce::Image::RGB, 30, 10, true);
    juce::Image single (juce::Image::SingleChannel, 16, 16, true);
    // The bounds must include both pixels: columns 3 to 9 are 7 wide, and rows 4 to 11 are 8 high.
    single.setPixelAt (3, 4, juce::Colour (0xc8000000));
    single.setPixelAt (9, 11, juce::Colour (0xc8000000));

    const struct
    {
        const char* name;
        juce::Image image;
        juce::Rectangle<float> bounds;
    } cases[] = {
        { "every alpha 128", half, {} },
        { "one pixel of 129", onePixel, { 5, 7, 1, 1 } },
        { "premultiplied", premultiplied, { 12, 3, 1, 1 } },
        { "RGB", rgb, { 0, 0, 30, 10 } },
        { "single channel", single, { 3, 4, 7, 8 } },
        { "null", juce::Image(), {} },
    };
    for (const auto& c : cases)
    {
        // The plain and the cached measurement must agree for every format, the null image
        // included.
        EXPECT_EQ (face::imageBounds (c.image), c.bounds) << c.name;
        EXPECT_EQ (face::cachedImageBounds (c.image), c.bounds) << c.name;
    }
}

TEST (OpaqueBounds, TheCacheMeasuresOncePerPixelData)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto image = pictureWithBlock (50, 50, { 10, 10, 5, 5 });
    EXPECT_EQ (face::cachedImageBounds (image), juce::Rectangle<float> (10, 10, 5, 5));
    // Changed in place: a second call is served from the cache, by the same pixel data, and a
    // copy of the image shares it.
    image.clear ({ 0, 0, 50, 50 }, juce::Colours::white);
    // Measured afresh, this proves that the pixels did change. Without it the old bounds on the
    // next line would show nothing about the cache.
    EXPECT_EQ (face::imageBounds (image), juce::Rectangle<float> (0, 0, 50, 50));
    EXPECT_EQ (face::cachedImageBounds (image), juce::Rectangle<float> (10, 10, 5, 5));
    const juce::Image copy = image;
    EXPECT_EQ (face::cachedImageBounds (copy), juce::Rectangle<float> (10, 10, 5, 5));
    EXPECT_EQ (face::cachedImageBounds (image.createCopy()), juce::Rectangle<float> (0, 0, 50, 50)) << "new pixels";
}

/** Counts the pixel data that has gone. */
struct Farewells : juce::ImagePixelData::Listener
{
    // Raised from the listener call that the pixel data makes as it is deleted, so it counts
    // pixels really freed and not handles dropped. The object has to outlive all the data it
    // listens to.
    int gone = 0;
    void imageDataChanged (juce::ImagePixelData*) override {}
    void imageDataBeingDeleted (juce::ImagePixelData*) override { ++gone; }
};

TEST (OpaqueBounds, PicturesDrawnAndDroppedAreNotKeptAliveByTheCache)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::PNGImageFormat png;
    juce::MemoryOutputStream bytes;
    // Encoded once and decoded at every opening, so each opening has new pixel data, as art loaded
    // from a file would.
    ASSERT_TRUE (png.writeImageToStream (pictureWithBlock (64, 64, { 8, 8, 40, 20 }), bytes));
    Farewells farewells;
    auto target = canvas (100, 100);
    for (int opening = 0; opening < 20; ++opening)
    {
        // As an editor that loads its art at every opening.
        auto art = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getDataSize());
        ASSERT_TRUE (art.isValid());
        art.getPixelData()->listeners.add (&farewells);
        juce::Graphics g (target);
        // art goes out of scope after this, so its pixels live on only if the measuring still
        // holds them.
        face::drawArt (g, art, { 0, 0, 100, 100 }, 1.0f);
    }
    // The next picture measured lets the last one go too.
    const auto kept = pictureWithBlock (10, 10, { 1, 1, 2, 2 });
    face::cachedImageBounds (kept);
    // The count must be all twenty. kept has no listener and is still alive, so it adds nothing.
    EXPECT_EQ (farewells.gone, 20);
    EXPECT_EQ (face::cachedImageBounds (kept), juce::Rectangle<float> (1, 1, 2, 2)) << "one still held stays";
}

TEST (DrawArt, TheOpaquePartFillsTheAreaCentredWithItsAspectKept)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The opaque block is 40 × 20 in a transparent 100 × 100. In an area of 200 × 50 the scale is
    // the smaller of 200 / 40 and 50 / 20, so 2.5: the block becomes 100 × 50 and is centred from
    // x 50. Fitting the whole picture instead would leave it far smaller.
    const auto picture = pictureWithBlock (100, 100, { 30, 40, 40, 20 });
    const juce::Rectangle<float> area (0, 0, 200, 50);
    const auto image = drawn (200, 50, [&] (juce::Graphics& g) { face::drawArt (g, picture, area, 1.0f); });
    expectRectNear (qmtest::inkBounds (image, none, 128), { 50, 0, 100, 50 }, 1);
    EXPECT_EQ (face::fitArtBounds (picture, area), juce::Rectangle<float> (50, 0, 100, 50));
    // With no picture to measure, the whole area comes back, whereas drawing no picture, below,
    // leaves no ink.
    EXPECT_EQ (face::fitArtBounds (juce::Image(), area), area);

    EXPECT_EQ (qmtest::peakAlpha (drawn (200, 50, [&] (juce::Graphics& g) { face::drawArt (g, picture, area, 0.0f); })), 0);
    EXPECT_EQ (qmtest::peakAlpha (drawn (200, 50, [&] (juce::Graphics& g) { face::drawArt (g, juce::Image(), area, 1.0f); })), 0);
    // Half opacity over an opaque white block gives about 128; the tolerance leaves room for
    // rounding.
    EXPECT_NEAR (qmtest::peakAlpha (drawn (200, 50, [&] (juce::Graphics& g) { face::drawArt (g, picture, area, 0.5f); })), 128, 2);
    // The caller's colour comes back as it was.
    const auto after = drawn (10, 10, [&] (juce::Graphics& g) {
        // Opaque red over the whole canvas hides the art. If drawArt left its opacity of 0.4
        // behind, the fill would come out translucent and miss the exact match.
        g.setColour (juce::Colours::red);
        face::drawArt (g, picture, area, 0.4f);
        g.fillAll();
    });
    EXPECT_TRUE (qmtest::colourNear (after, 5, 5, juce::Colours::red, 0));
}

TEST (DrawArt, RotatedArtTurnsAndStretchesAboutItsCentre)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto picture = pictureWithBlock (100, 100, { 30, 40, 40, 20 });
    // The 80 is the width of the opaque part, so the 40 × 20 block is drawn at 80 × 40 about (100,
    // 100), from 60 to 140 across and 80 to 120 down. A quarter turn swaps the sides, and a
    // stretch of 2 doubles the height alone.
    const auto rotated = [&] (float angle, float stretch) {
        return qmtest::inkBounds (drawn (200, 200, [&] (juce::Graphics& g) {
                                      face::drawArtRotated (g, picture, { 100, 100 }, 80.0f, angle, stretch);
                                  }),
                                  none, 128);
    };
    expectRectNear (rotated (0.0f, 1.0f), { 60, 80, 80, 40 }, 1);
    expectRectNear (rotated (juce::MathConstants<float>::halfPi, 1.0f), { 80, 60, 40, 80 }, 1);
    expectRectNear (rotated (0.0f, 2.0f), { 60, 60, 80, 80 }, 2);

    const auto placeholder = drawn (200, 200, [&] (juce::Graphics& g) {
        // A missing picture is replaced by a grey box of 60 × 24 about the point. Its upright
        // bounds show that neither the angle of 1 nor the stretch of 3 is applied.
        face::drawArtRotated (g, juce::Image(), { 100, 100 }, 60.0f, 1.0f, 3.0f);
    });
    expectRectNear (qmtest::inkBounds (placeholder, none, 128), { 70, 88, 60, 24 }, 1);
    EXPECT_TRUE (qmtest::colourNear (placeholder, 100, 100, juce::Colour (0xff808080), 0));

    const auto outline = [&] (juce::Colour colour) {
        return drawn (200, 200, [&] (juce::Graphics& g) {
            face::glowArtOutline (g, picture, { 100, 100 }, 80.0f, 0.0f, colour, 1.0f);
        });
    };
    // A colour with no alpha leaves no ink, although its red, green and blue are set.
    EXPECT_EQ (qmtest::peakAlpha (outline (juce::Colour (0x009778ff))), 0);
    // Round the 80 × 40 the art covers: wider than tall by 40, centred on the point.
    const auto glow = qmtest::inkBounds (outline (juce::Colour (0xff9778ff)), none, 20);
    // A glow reaches equally far on all sides, so width less height stays at 80 - 40 however wide
    // it is. The reach itself is limited below, to about 8 px a side.
    EXPECT_NEAR (glow.getWidth() - glow.getHeight(), 40, 2);
    EXPECT_NEAR (glow.getCentreX(), 100, 1);
    EXPECT_NEAR (glow.getCentreY(), 100, 1);
    EXPECT_NEAR (glow.getWidth(), 80, 16) << "the outline and its glow";
    // Looks at a 50 × 10 box in the middle of the art, where at least 95 % must be clear: the
    // outline is drawn, not the filled shape.
    EXPECT_GT (qmtest::shareNear (outline (juce::Colour (0xff9778ff)), { 75, 95, 50, 10 }, none, 4), 0.95) << "the inside stays clear";
}

/** The ink's vertical centre in one column, weighted by alpha; NaN for an empty column. */
float inkCentreY (const juce::Image& image, int x)
{
    double sum = 0.0, weighted = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const double a = image.getPixelAt (x, y).getAlpha();
        sum += a;
        // A row's centre is half a pixel below its top. A line that inks rows 19 and 20 equally
        // gives 20.0, the height it was drawn at.
        weighted += a * (y + 0.5);
    }
    // NaN fails every comparison, so a column without ink fails the test instead of passing as
    // some height.
    return sum > 0.0 ? (float) (weighted / sum) : std::nanf ("");
}

TEST (FaceGlyphs, CurveIconsAndKneesByTheirInk)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto white = juce::Colours::white;
    // One value is too few for a curve, and so is none; both must give the same flat line.
    for (const auto& values : { std::vector<float> { 0.9f }, std::vector<float> {} })
    {
        const auto icon = drawn (100, 40, [&] (juce::Graphics& g) { face::drawCurveIcon (g, { 0, 0, 100, 40 }, values, white, 20.0f); });
        const auto ink = qmtest::inkBounds (icon, none, 20);
        EXPECT_NEAR (ink.getWidth(), 52, 2);
        EXPECT_NEAR (ink.getCentreX(), 50, 1);
        EXPECT_LE (ink.getHeight(), 3) << "flat";
        EXPECT_NEAR (inkCentreY (icon, 50), 20.0f, 0.3f) << "through the middle";
    }
    // drawCurve has no such flat line to fall back on: below two values it draws nothing.
    for (const auto& values : { std::vector<float> {}, std::vector<float> { 0.5f } })
        EXPECT_EQ (qmtest::peakAlpha (drawn (100, 40, [&] (juce::Graphics& g) { face::drawCurve (g, { 0, 0, 100, 40 }, values, 2.0f, white); })), 0);
    // Two values: a straight line from the bottom left to the top right.
    const auto line = drawn (100, 40, [&] (juce::Graphics& g) { face::drawCurve (g, { 0, 0, 100, 40 }, { 0.0f, 1.0f }, 2.0f, white); });
    // The middle of column 50 is x 50.5, where the line is at about 19.8, well within the
    // tolerance.
    EXPECT_NEAR (inkCentreY (line, 50), 20.0f, 0.5f);

    // 400 × 400: the glyph is 208 × 100 centred, from x 96 to 304 and y 150 to 250.
    const auto knee = [&] (bool rising) {
        return drawn (400, 400, [&] (juce::Graphics& g) { face::drawKneeIcon (g, { 0, 0, 400, 400 }, rising, white); });
    };
    const auto rising = knee (true), falling = knee (false);
    // The column for a share of the glyph's width: 0.36 is 96 + 74.88, so column 170.
    const auto xAt = [] (float share) { return (int) std::floor (96.0f + share * 208.0f); };
    // From the bottom left, rising 1 / 0.42 of the height per width.
    EXPECT_NEAR (inkCentreY (rising, 100), 250.0f - 100.0f * (100.5f - 96.0f) / 208.0f / 0.42f, 1.0f);
    // 0.36 / 0.42 is 0.857, so at this point the line has climbed 85.7 of the 100 px and is still
    // straight.
    EXPECT_NEAR (inkCentreY (rising, xAt (0.36f)), 250.0f - 0.857f * 100.0f, 1.0f);
    for (float share : { 0.49f, 0.6f, 0.8f, 0.99f })
        EXPECT_NEAR (inkCentreY (rising, xAt (share)), 150.0f, 0.5f) << "flat from 48 %, at " << share;
    // A sharp corner at 42 % would already be flat here, at 150. Being lower shows that the knee
    // is rounded.
    EXPECT_GT (inkCentreY (rising, xAt (0.44f)), 150.5f) << "still bending at 44 %";
    // On a canvas 400 wide, column x mirrors to 399 - x, so 100 is compared with 299.
    for (int x = 100; x < 300; x += 7)
        EXPECT_NEAR (inkCentreY (falling, x), inkCentreY (rising, 399 - x), 0.6f) << "mirrored at " << x;
}

TEST (FaceText, LabelsUpperCaseBoldAddsInkAndShadesSitAPixelAway)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Rectangle<float> area (0, 0, 160, 40);
    const auto label = [&] (const juce::String& text, float boldness) {
        return drawn (160, 40, [&] (juce::Graphics& g) { face::drawLabel (g, text, area, 22.0f, juce::Colours::white, 0.06f, boldness); });
    };
    const auto lower = label ("gain", 0.0f), upper = label ("GAIN", 0.0f);
    // No difference at all is allowed, so the lower-case text must give the very same pixels as
    // the upper-case one.
    EXPECT_TRUE (qmtest::sameWithin (lower, upper, { 0, 0.0 }));
    EXPECT_FALSE (qmtest::sameWithin (lower, label ("GAIM", 0.0f), { 0, 0.0 })) << "the check can fail";

    // Adds up alpha over the whole image, which measures the weight of the strokes even when their
    // bounds hardly grow.
    const auto inkSum = [] (const juce::Image& image) {
        double sum = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt (x, y).getAlpha();
        return sum;
    };
    const auto plain = label ("GAIN", 0.0f), bold = label ("GAIN", 0.5f);
    EXPECT_GT (inkSum (bold), inkSum (plain) * 1.05);
    const auto plainInk = qmtest::inkBounds (plain, none, 60), boldInk = qmtest::inkBounds (bold, none, 60);
    // Bold ink has to grow evenly to both sides; drawn heavier on one side only, the label would
    // look shifted.
    EXPECT_NEAR (boldInk.getCentreX(), plainInk.getCentreX(), 1);
    EXPECT_NEAR (boldInk.getCentreY(), plainInk.getCentreY(), 1);

    // Pure blue and pure red, so that each shade can be recognised by its row: the red one lies
    // above the text and the blue one below.
    const face::TextShade shade { juce::Colour (0xff0000ff), juce::Colour (0xffff0000), 0.0f };
    const auto shaded = drawn (160, 40, [&] (juce::Graphics& g) {
        face::drawShadedText (shade, g, "GAIN", area, 22.0f, juce::Colours::white, 0.06f);
    });
    const auto ink = qmtest::inkBounds (shaded, none, 60);
    // One row more than the plain text at the top and one at the bottom, so the shades sit exactly
    // 1 px away.
    EXPECT_EQ (ink.getY(), plainInk.getY() - 1);
    EXPECT_EQ (ink.getBottom(), plainInk.getBottom() + 1);
    // The top row is the upper shade's, the bottom row the lower shade's.
    const auto rowTint = [&] (int y) {
        // White text adds as much red as blue and cancels out in the difference. What is left is
        // the shade: above zero for red, below zero for blue.
        int red = 0, blue = 0;
        for (int x = 0; x < 160; ++x)
        {
            const auto c = shaded.getPixelAt (x, y);
            red += c.getRed();
            blue += c.getBlue();
        }
        return red - blue;
    };
    EXPECT_GT (rowTint (ink.getY()), 0);
    EXPECT_LT (rowTint (ink.getBottom() - 1), 0);

    // The shades take the text's own alpha: invisible text leaves no shade either.
    const auto hidden = drawn (160, 40, [&] (juce::Graphics& g) {
        face::drawShadedText (shade, g, "GAIN", area, 22.0f, juce::Colours::transparentWhite, 0.06f);
    });
    EXPECT_EQ (qmtest::peakAlpha (hidden), 0);
}

TEST (FaceCapsule, TallIsTheRoundButtonWideIsTwoHalvesAndAStretchedMiddle)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Tried both at rest and fully pressed, and compared pixel for pixel with the round button in
    // the same area.
    for (float press : { 0.0f, 1.0f })
    {
        const auto capsule = drawn (20, 40, [&] (juce::Graphics& g) { face::drawCapsule (g, { 0, 0, 20, 40 }, press, 0.7f); });
        const auto button = drawn (20, 40, [&] (juce::Graphics& g) { face::drawPushButton (g, { 0, 0, 20, 40 }, press, 0.7f); });
        EXPECT_TRUE (qmtest::sameWithin (capsule, button, { 0, 0.0 }));
    }

    const auto wide = drawn (80, 20, [&] (juce::Graphics& g) { face::drawCapsule (g, { 0, 0, 80, 20 }, 0.0f, 1.0f); });
    // As wide as the capsule is high, so its two halves are the capsule's ends.
    const auto round = drawn (20, 20, [&] (juce::Graphics& g) { face::drawPushButton (g, { 0, 0, 20, 20 }, 0.0f, 1.0f); });
    qmtest::saveShot (wide, "capsule");
    // The left and right halves are the round button's own, the middle is its middle column.
    EXPECT_TRUE (qmtest::sameWithin (wide.getClippedImage ({ 0, 0, 9, 20 }), round.getClippedImage ({ 0, 0, 9, 20 }), { 2, 0.0 }));
    // The capsule's last 9 columns start at 71, the round button's at 11.
    EXPECT_TRUE (qmtest::sameWithin (wide.getClippedImage ({ 71, 0, 9, 20 }), round.getClippedImage ({ 11, 0, 9, 20 }), { 2, 0.0 }));
    // Every column tried must look like the button's column 10. The few columns next to the joins
    // are left out here; the check of row 10 below covers them.
    for (int x = 12; x < 68; x += 5)
        EXPECT_TRUE (qmtest::sameWithin (wide.getClippedImage ({ x, 0, 1, 20 }), round.getClippedImage ({ 10, 0, 1, 20 }), { 2, 0.0 })) << x;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            EXPECT_NEAR (wide.getPixelAt (x, y).getAlpha(), wide.getPixelAt (79 - x, y).getAlpha(), 3) << x << ", " << y;
    for (int x = 2; x < 78; ++x)
        EXPECT_EQ (wide.getPixelAt (x, 10).getAlpha(), 255) << "no gap at column " << x;
}

TEST (FaceHelpers, PolygonsAndDarkening)
{
    EXPECT_TRUE (face::pathFromPoints ({}).isEmpty());
    EXPECT_TRUE (face::pathFromPoints ({}).isUsingNonZeroWinding());
    const auto triangle = face::pathFromPoints ({ { 0, 0 }, { 10, 0 }, { 0, 10 } });
    EXPECT_EQ (triangle.getBounds(), juce::Rectangle<float> (0, 0, 10, 10));
    EXPECT_TRUE (triangle.contains (2, 2));
    // (8, 8) is within the bounds but beyond the slanted side, where x + y is more than 10.
    EXPECT_FALSE (triangle.contains (8, 8));
    juce::Path::Iterator it (triangle);
    int closes = 0;
    while (it.next())
        closes += it.elementType == juce::Path::Iterator::closePath ? 1 : 0;
    // The outline must be closed, and just once; the fill tests above cannot show this, as a fill
    // closes an open path itself.
    EXPECT_EQ (closes, 1);

    // 0.62 of the way to 0xff05090b, channel by channel.
    const auto dark = face::darken (juce::Colour (0xffff8a3d));
    // Red goes from 255 to 100, green from 138 to 58 and blue from 61 to 30, while the alpha stays
    // at 255.
    EXPECT_NEAR (dark.getRed(), 0xff + 0.62 * (0x05 - 0xff), 1);
    EXPECT_NEAR (dark.getGreen(), 0x8a + 0.62 * (0x09 - 0x8a), 1);
    EXPECT_NEAR (dark.getBlue(), 0x3d + 0.62 * (0x0b - 0x3d), 1);
    EXPECT_EQ (dark.getAlpha(), 0xff);
}
} // namespace
