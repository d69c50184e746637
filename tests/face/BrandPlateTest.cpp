// The round brand mark measured on its picture: its disc, rings and dot at their diameters.

#include "face/BrandPlate.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
/** The mark on a clear picture, centred at (50, 50). */
juce::Image plate (float size, bool lit)
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    mirelka::appkit::drawBrandPlate (g, 50.0f, 50.0f, size, lit);
    return image;
}

/** Covered pixels along the middle row, left of the centre, from the centre outwards until the
    colour test fails. */
int runFromCentre (const juce::Image& image, int y, std::function<bool (juce::Colour)> holds)
{
    int n = 0;
    for (int x = 49; x >= 0 && holds (image.getPixelAt (x, y)); --x)
        ++n;
    return n;
}

TEST (BrandPlate, AtSizeFortyTheDiscIsFortyAndTheDotSeven)
{
    const auto image = plate (40.0f, false);
    // The disc: opaque from the centre out to radius 20, clear beyond.
    EXPECT_EQ (image.getPixelAt (31, 50).getAlpha(), 255);
    EXPECT_GT (image.getPixelAt (30, 50).getAlpha(), 200) << "the edge at 30 runs through this pixel's left side";
    EXPECT_EQ (image.getPixelAt (29, 50).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 31).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (50, 29).getAlpha(), 0);
    const auto orange = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 100 && c.getGreen() < 170 && c.getBlue() < 100; };
    // The dot reaches 3.5 from the centre: pixels 49, 48 and 47 fully, 46 half.
    EXPECT_EQ (runFromCentre (image, 50, orange), 3);
    EXPECT_EQ (image.getPixelAt (50, 50), juce::Colour (0xffff8a3d));
    // Outer ring (diameter 37, 2 wide) in violet, inner ring (diameter 24) in lilac.
    EXPECT_EQ (image.getPixelAt (31, 50), juce::Colour (0xff9778ff));
    EXPECT_EQ (image.getPixelAt (50, 31), juce::Colour (0xff9778ff));
    EXPECT_GT (image.getPixelAt (38, 50).getBlue(), 0xf0) << "the inner ring covers most of this pixel";
    EXPECT_EQ (image.getPixelAt (34, 50), juce::Colour (0xff0b0b11)) << "between the rings";
    EXPECT_EQ (image.getPixelAt (39, 50), juce::Colour (0xffb9a6ff)) << "on the left chevron, whose tip is at grid x 10";
}

TEST (BrandPlate, LitBrightensOnlyTheOuterRing)
{
    const auto rest = plate (40.0f, false), lit = plate (40.0f, true);
    // 0x97 0x78 0xff brightened by 0.2: each channel 255 - (255 - c) / 1.2, truncated.
    EXPECT_EQ (lit.getPixelAt (31, 50), juce::Colour (0xffa88eff));
    EXPECT_EQ (lit.getPixelAt (50, 50), rest.getPixelAt (50, 50));
    EXPECT_EQ (lit.getPixelAt (34, 50), rest.getPixelAt (34, 50));
}

TEST (BrandPlate, ScalesWithTheSize)
{
    const auto image = plate (80.0f, false);
    EXPECT_EQ (image.getPixelAt (11, 50).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (50, 88).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (9, 50).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 90).getAlpha(), 0);
    // Dot radius 7: seven pixels left of the centre.
    const auto orange = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 100 && c.getGreen() < 170 && c.getBlue() < 100; };
    EXPECT_EQ (runFromCentre (image, 50, orange), 7);
}
} // namespace
