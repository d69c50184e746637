// The two-line brand: its geometry at height 40 by hit tests and pixels, hovering, the bass
// ring and the link, which goes to a launcher put in the browser's place.

#include "Widgets.h"
#include "appkit/ui/Brand.h"
#include "appkit/ui/Chrome.h"
#include "face/Theme.h"
#include "face/Fonts.h"

#include <gtest/gtest.h>

namespace
{
using mirelka::appkit::TwoLineBrand;
using namespace chrometest;

// Every test starts with the same texts, link and size. The mouse handlers are called directly, so
// no window or real pointer takes part.
class Brand : public ::testing::Test
{
protected:
    // Declared first so that JUCE is running before the brand is constructed and shuts down after
    // it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    TwoLineBrand brand;
    std::vector<juce::String> opened;

    void SetUp() override
    {
        // The launcher lives outside the fixture and holds this, so TearDown has to replace it
        // before the fixture goes. toString (true) keeps the query, so the link test compares the
        // whole address, ?from=chrome included.
        mirelka::appkit::setLinkLauncherForTests ([this] (const juce::URL& url) { opened.push_back (url.toString (true)); });
        brand.typeface = face::typeface();
        brand.name = "VarnelAmp";
        brand.byline = "by Quillmoor";
        brand.link = "https://quillmoor.example/varnelamp?from=chrome";
        brand.setSize (420, 40);
    }

    void TearDown() override { mirelka::appkit::setLinkLauncherForTests ({}); }

    void moveTo (float x, float y) { brand.mouseMove (mouseAt (brand, { x, y })); }
};

// Mark size 34.4 and text start 94.4: the mark area ends at 86.4 and the text band starts at
// 88.4, so x = 88 lies between them.
TEST_F (Brand, HitTestAtHeightForty)
{
    // The right edge depends on the measured texts, so the probes near it are relative to it. The
    // cast to int truncates: with a width of 200.6 they land on columns 199 and 201.
    const float right = brand.preferredWidth();
    struct Case
    {
        float x, y;
        bool inside;
        const char* what;
    };
    const Case cases[] = {
        { 0, 0, true, "logo corner" },
        { 86, 39, true, "mark area, bottom row" },
        { 87, 10, false, "past the mark area" },
        { 88, 10, false, "between the areas" },
        { 89, 10, true, "text band start" },
        { right - 1, 33, true, "text band, last row and column" },
        { right + 1, 10, false, "past the texts" },
        { 120, 34, false, "below the text band" },
        { 120, 39, false, "below the text band, bottom row" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (brand.hitTest ((int) c.x, (int) c.y), c.inside) << c.what;
    // This also shows that x = 120 lies across the texts, so the misses in rows 34 and 39 come
    // from the row and not the column.
    EXPECT_GT (right, 94.4f + 60.0f);
}

TEST_F (Brand, MarkAndTextsSitWhereTheGeometrySays)
{
    brand.setSize (juce::roundToInt (brand.preferredWidth()), 40);
    const auto picture = onBackdrop (brand, "rest");
    // The mark's dark disc: diameter 34.4 around (63.2, 20).
    const juce::Colour disc (0xff0b0b11);
    // The disc reaches 17.2 px from its centre, from x = 46 to 80.4. Row 5 is 15 px above the
    // centre and still on it, column 44 is just off it, and the text search from x = 88 cannot
    // pick it up.
    EXPECT_TRUE (qmtest::colourNear (picture, 63, 5, disc, 2)) << "between the outer ring and the inner one";
    EXPECT_TRUE (qmtest::colourNear (picture, 44, 20, backdrop, 2)) << "left of the disc";
    EXPECT_TRUE (qmtest::colourNear (picture, 63, 20, juce::Colour (0xffff8a3d), 2)) << "the centre dot";
    // The texts start at 94.4 and end 8 px before the preferred width.
    const auto texts = qmtest::inkBounds (picture, backdrop, 40, { 88, 0, picture.getWidth() - 88, 40 });
    EXPECT_NEAR (texts.getX(), 95, 2);
    // The right edge is exclusive: in a picture 200 px wide it has to fall between 188 and 193.
    EXPECT_LE (texts.getRight(), picture.getWidth() - 8 + 1);
    EXPECT_GE (texts.getRight(), picture.getWidth() - 8 - 4);
    EXPECT_LE (texts.getBottom(), 34) << "the texts keep to the band";
    // Name bright, byline violet.
    EXPECT_GT (qmtest::shareNear (picture, texts, juce::Colour (0xffeef0f6), 12), 0.01);
    EXPECT_GT (qmtest::shareNear (picture, texts, ui::theme::accent, 12), 0.01);
}

TEST_F (Brand, HoverWashOnlyWhileHovered)
{
    brand.setSize (juce::roundToInt (brand.preferredWidth()), 40);
    const auto wash = over (ui::theme::accent.withAlpha ((juce::uint8) 0x24));
    // x = 88 is inside the component's bounds but in neither area, so hovering has to follow the
    // hit areas rather than the bounds.
    moveTo (88, 10);
    EXPECT_FALSE (brand.hovered) << "x = 88 is no hover";
    const auto rest = onBackdrop (brand, "not-hovered");
    EXPECT_TRUE (qmtest::colourNear (rest, 20, 20, backdrop, 0));
    EXPECT_TRUE (qmtest::colourNear (rest, 96, 31, backdrop, 0));

    moveTo (50, 10);
    EXPECT_TRUE (brand.hovered);
    const auto lit = onBackdrop (brand, "hovered");
    EXPECT_TRUE (qmtest::colourNear (lit, 20, 20, wash, 2)) << "logo area washed";
    EXPECT_TRUE (qmtest::colourNear (lit, 96, 31, wash, 2)) << "text band washed";
    EXPECT_TRUE (qmtest::colourNear (lit, 120, 38, backdrop, 0)) << "below the band stays clear";
    EXPECT_GT (qmtest::shareNear (lit, { 94, 0, lit.getWidth() - 94, 34 }, juce::Colours::white, 12), 0.005) << "white name";

    // Moving below the text band has to clear the hover without any mouseExit, since the pointer
    // is still within the component.
    moveTo (200, 38);
    EXPECT_FALSE (brand.hovered);
    moveTo (50, 10);
    // The point is still in the logo area: the exit itself ends the hover, whatever the position
    // says.
    brand.mouseExit (mouseAt (brand, { 50, 10 }));
    EXPECT_FALSE (brand.hovered);
    EXPECT_TRUE (qmtest::colourNear (onBackdrop (brand, "left"), 20, 20, backdrop, 0));
}

TEST_F (Brand, BassRingAroundTheMark)
{
    // Both pictures come from one brand and differ in the bass flag alone. The ring's stroke runs
    // from x = 69.73 to 71.11, so it covers pixel 70 completely.
    const auto plain = onBackdrop (brand, "guitar");
    brand.bass = true;
    const auto bass = onBackdrop (brand, "bass");
    // Ring radius 8.4 k = 7.22 around x 63.2, 1.38 wide: it covers pixel 70 of the middle row.
    EXPECT_TRUE (qmtest::colourNear (bass, 70, 20, juce::Colour (0xffb9a6ff), 2));
    EXPECT_FALSE (qmtest::colourNear (plain, 70, 20, juce::Colour (0xffb9a6ff), 40)) << "no ring on a guitar amp";
}

TEST_F (Brand, AReleaseInsideOpensTheLinkOnce)
{
    // No press precedes these releases, so the release point alone decides. The first lies between
    // the areas, the second below the text band.
    brand.mouseUp (mouseAt (brand, { 88, 10 }));
    brand.mouseUp (mouseAt (brand, { 150, 38 }));
    EXPECT_TRUE (opened.empty());
    brand.mouseUp (mouseAt (brand, { 30, 20 }));
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], brand.link);
}

TEST (OpenLink, OnlyWebAddressesReachTheLauncher)
{
    std::vector<juce::String> opened;
    mirelka::appkit::setLinkLauncherForTests ([&] (const juce::URL& url) { opened.push_back (url.toString (true)); });
    struct Case
    {
        const char* address;
        bool opens;
    };
    // The capital HTTP shows that the scheme's case does not matter. A scheme without a host and
    // an address with a space are refused although they begin like web addresses.
    const Case cases[] = {
        { "https://quillmoor.example/amp", true },
        { "HTTP://quillmoor.example/", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "/usr/bin/xterm", false },
        { "https://", false },
        { "https://a.example/x y", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mirelka::appkit::openLink (c.address), c.opens) << c.address;
    EXPECT_EQ (opened.size(), 2u);
    // The launcher refers to a local vector, so it must be replaced before the test returns. The
    // checks above are EXPECTs, so a failed one still reaches this line.
    mirelka::appkit::setLinkLauncherForTests ({});
}

TEST (BrandTypeface, TheEmbeddedFontLoadsAndDrawsLikeNoOther)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto typeface = mirelka::appkit::chrome::brandTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface.get(), mirelka::appkit::chrome::brandTypeface().get()) << "built once";
    EXPECT_TRUE (typeface->getName().containsIgnoreCase ("Spartan")) << typeface->getName();
    // Its letters differ from the fallback's.
    mirelka::appkit::chrome::FlatItem branded ("QUILLMOOR"), fallback ("QUILLMOOR");
    // Text, size, font height and colour are equal, which leaves the typeface as the one thing
    // that can make the pictures differ.
    for (auto* item : { &branded, &fallback })
    {
        item->setSize (220, 40);
        item->fontHeight = 24.0f;
        item->mutedText = juce::Colours::white;
    }
    branded.typeface = typeface;
    EXPECT_FALSE (qmtest::sameWithin (onBackdrop (branded, "brand"), onBackdrop (fallback, "fallback"), {}));
}
} // namespace
