// Metal plates: the wear as numbers against a reference of its generator, its drawing, and the
// engraved logo by sampled pixels.

#include "face/Emblem.h"
#include "face/Plates.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
// The style shared by the tests, at full wear; they copy it or rebuild it with wear 0 where a
// plate without marks is needed.
const face::PlateStyle cockpit { juce::Colour (0xff24222b), juce::Colour (0xff111016), { juce::Colour (0xff867c98), juce::Colour (0xff564e66), 0.9f, 0.4f, juce::Colour (0xffd8d2ee) }, juce::Colour (0xff9a7aff), 1.0f };

/** The generator written out again: java.util.Random's step on an unscrambled seed. */
struct Reference
{
    std::uint64_t state;
    // The cast and the remainder keep the low 48 bits of the seed, for a negative one too.
    explicit Reference (std::int64_t seed) : state ((std::uint64_t) seed % (1ULL << 48)) {}
    double next()
    {
        // The product may overflow 64 bits, which does no harm: unsigned arithmetic wraps at a
        // multiple of 2^48, so the low 48 bits stay exact.
        state = (state * 25214903917ULL + 11ULL) % (1ULL << 48);
        // The upper 32 of the 48 bits, divided by 2^32, give a number from 0 up to the cap just
        // below 1.
        return std::min (0.9999999, (double) (std::uint32_t) (state >> 16) / 4294967296.0);
    }
};

TEST (PlateWear, AsManyMarksAsTheAreaAsksAndTheFirstFromTheGenerator)
{
    const juce::Rectangle<float> bounds (30, 20, 220, 100);
    const auto marks = face::plateWear (bounds, cockpit);
    int scratches = 0, specks = 0;
    for (const auto& m : marks)
        (m.speck ? specks : scratches)++;
    EXPECT_EQ (scratches, 100);
    EXPECT_GE (specks, 12 * 4);
    EXPECT_LE (specks, 12 * 7);

    // The first two scratches, drawn by hand from the reference.
    Reference r ((std::int64_t) (20.0 * 7919 + 30.0 * 131 + 220.0 * 31));
    // One sequence runs through both scratches, ten draws for each, so the second begins at the
    // eleventh. The order of the calls below is part of what is tested: swapping two of them, such
    // as y0 and x0, shifts the values.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        const double base = r.next() < 0.75 ? -0.35 : 1.1;
        const double angle = base + (r.next() - 0.5) * 0.5;
        const double r3 = r.next(), r4 = r.next();
        // The product of two draws favours short scratches; the length runs from 0.04 * 220 = 8.8
        // up to just under 0.22 * 220 = 48.4.
        const double length = (0.18 * r3 * r4 + 0.04) * 220.0;
        const double y0 = 20.0 + 100.0 * r.next();
        const double x0 = 30.0 + 220.0 * r.next();
        const double bend = length * 0.06 * (r.next() - 0.5);
        const bool dark = r.next() >= 0.7;
        const double r9 = r.next();
        const double alpha = dark ? 0.12 + 0.12 * r9 : 0.09 + 0.11 * r9;
        const double thickness = 0.3 + 0.4 * r.next();
        const auto& m = marks[(size_t) i];
        EXPECT_FALSE (m.speck);
        EXPECT_NEAR (m.start.x, x0, 1e-3);
        EXPECT_NEAR (m.start.y, y0, 1e-3);
        EXPECT_NEAR (m.end.x, x0 + std::cos (angle) * length, 1e-3);
        EXPECT_NEAR (m.end.y, y0 + std::sin (angle) * length, 1e-3);
        // The control point sits beside the middle of the scratch, moved at right angles to it by
        // at most 3 % of its length.
        EXPECT_NEAR (m.control.x, (x0 + m.end.x) / 2.0 - std::sin (angle) * bend, 1e-3);
        EXPECT_NEAR (m.thickness, thickness, 1e-5);
        EXPECT_NEAR (m.colour.getAlpha(), std::round (alpha * 255.0), 1.0);
        const auto expected = dark ? cockpit.bottom.darker (0.6f) : cockpit.top.brighter (0.9f);
        // Alpha was compared above with a tolerance, so both sides are made opaque to compare the
        // colour alone.
        EXPECT_EQ (m.colour.withAlpha ((juce::uint8) 255), expected.withAlpha ((juce::uint8) 255));
    }
    EXPECT_TRUE (face::plateWear (bounds, { cockpit.top, cockpit.bottom, cockpit.engraving, cockpit.accent, 0.0f }).empty());
    EXPECT_EQ (face::plateWear (bounds, cockpit).size(), marks.size()) << "the same plate, the same wear";
    // The position feeds the seed: one unit in x changes it by 131.
    EXPECT_NE (face::plateWear (bounds.translated (1, 0), cockpit)[0].start, marks[0].start) << "another plate, another wear";
}

juce::Path plateShape()
{
    juce::Path p;
    p.addRoundedRectangle (10.0f, 10.0f, 220.0f, 100.0f, 6.0f);
    return p;
}

TEST (PlateWear, NoWearDrawsNothingAndLeavesTheContextAsItWas)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Image image (juce::Image::ARGB, 240, 120, true);
    juce::Graphics g (image);
    // Clip, transform and colour are all set to unusual values, so a drawing call that resets one
    // of them is noticed.
    g.reduceClipRegion (5, 5, 200, 100);
    g.addTransform (juce::AffineTransform::translation (1.0f, 2.0f));
    g.setColour (juce::Colours::red.withAlpha (0.5f));
    const auto clip = g.getClipBounds();
    face::PlateStyle none = cockpit;
    none.wear = 0.0f;
    face::drawPlateWear (g, plateShape(), none);
    EXPECT_EQ (g.getClipBounds(), clip);
    EXPECT_EQ (qmtest::peakAlpha (image), 0);
    face::drawPlateWear (g, plateShape(), cockpit);
    EXPECT_EQ (g.getClipBounds(), clip) << "with wear too, the clip comes back";
    g.fillRect (4, 3, 3, 3); // lands at (5, 5) through the translation
    // With the translation the plate begins at (11, 12), so no wear lies under this pixel and its
    // colour comes from the rectangle alone.
    EXPECT_TRUE (qmtest::colourNear (image, 5, 5, juce::Colours::red.withAlpha (0.5f), 2)) << "transform and colour as they were";
}

juce::Image plate (float pixelScale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, 240, 120, true);
    juce::Graphics g (image);
    face::drawScrewPlate (g, plateShape(), { { 22, 22 }, { 218, 22 }, { 22, 98 }, { 218, 98 } }, 9.0f, { 95, 25, 50, 70 }, pixelScale,
                          cockpit);
    return image;
}

TEST (ScrewPlate, DrawnTwiceTheSameWithScrewsAndItsLogo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto once = plate(), again = plate();
    qmtest::saveShot (once, "plate");
    // Zero tolerance: the wear has to repeat exactly from one drawing to the next.
    EXPECT_TRUE (qmtest::sameWithin (once, again, { 0, 0.0 }));
    EXPECT_TRUE (qmtest::colourNear (once, 22, 22, juce::Colour (0xff09080c), 40)) << "a screw's slot";
    EXPECT_EQ (once.getPixelAt (5, 5).getAlpha(), 0) << "outside the plate";
    EXPECT_EQ (once.getPixelAt (120, 60).getAlpha(), 255);
    expectMatchesGolden (once, "face", "screw-plate");
}

TEST (EngravedLogo, DarkAboveLeftAndLitBelowRightOfTheMasksEdge)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Rectangle<float> area (20, 20, 85, 86.5f);
    const juce::Colour ground (0xff24222b);
    juce::Image image (juce::Image::ARGB, 130, 130, false);
    {
        juce::Graphics g (image);
        g.fillAll (ground);
        face::drawEngravedLogo (g, area, 1.0f, cockpit.engraving);
    }
    qmtest::saveShot (image, "engraved");
    // The mask uses the same area and scale as the drawing, so mask pixel (x, y) lies at image
    // pixel (x + 20, y + 20).
    const auto mask = face::logoMask (1.0f, area);
    ASSERT_TRUE (mask.isValid());
    // Where the mask's solid part begins going down, the pixel above is the shadow; where it
    // ends, the pixel below is the highlight.
    int darker = 0, lighter = 0, tops = 0, bottoms = 0;
    // The margin of 2 keeps the neighbours above and below inside the mask.
    for (int x = 2; x < mask.getWidth() - 2; ++x)
        for (int y = 2; y < mask.getHeight() - 2; ++y)
        {
            const auto alpha = [&] (int dy) { return mask.getPixelAt (x, y + dy).getAlpha(); };
            const auto seen = [&] (int dy) { return image.getPixelAt (x + 20, y + 20 + dy).getBrightness(); };
            // Only hard edges count, solid next to nearly clear; soft, anti-aliased ones would
            // blur the comparison.
            if (alpha (0) > 200 && alpha (-1) < 20)
            {
                ++tops;
                darker += seen (-1) < ground.getBrightness() - 0.01f ? 1 : 0;
            }
            if (alpha (0) > 200 && alpha (1) < 20)
            {
                ++bottoms;
                lighter += seen (1) > ground.getBrightness() + 0.01f ? 1 : 0;
            }
        }
    const int edges = std::min (tops, bottoms);
    // Enough edges must be found for the majorities below to mean something.
    ASSERT_GT (edges, 5);
    // Most top edges have the shadow over them, most bottom edges the highlight under them.
    EXPECT_GT (darker, tops / 2);
    EXPECT_GT (lighter, bottoms / 2);
}
} // namespace
