// The cabin picture on the CPU: the sky check, the cached dashboard over live drums against the
// drums-then-dashboard order, the drums' rows from the cylinder's geometry, the wheel's clip edge,
// the painted sky's colours, the cache key, a null dashboard, and the built set rendered whole.

#include "amps/halvor/Cabin.h"

#include "CabinSources.h"
#include "CorvaneArtFiles.h"

#include "amps/halvor/CorvaneArt.h"
#include "amps/halvor/LightSets.h"
#include "amps/halvor/sky/Cockpit.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using corvanetest::SetsSource;
using corvanetest::Source;

juce::Image solid (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// A dashboard over the stage, opaque but for a clear window round the drums; strips of eight
// faces each in its own red; an opaque front strip and wheel.
halvor::CabinLight madeUp()
{
    halvor::CabinLight light;
    auto panel = solid (1672, 941, juce::Colour (0xff204060));
    panel.clear ({ 220, 680, 90, 60 });
    light.dashboard = { panel, { 0, 0, 1672, 941 } };
    auto strip = [] (int w) {
        juce::Image s (juce::Image::ARGB, w, 256, false);
        for (int face = 0; face < 8; ++face)
            s.clear ({ 0, face * 32, w, 32 }, juce::Colour ((juce::uint8) (30 * face + 10), 200, 40));
        return s;
    };
    light.drumNote = { strip (32), { 0, 0, 32, 256 } };
    light.drumSharp = { strip (22), { 0, 0, 22, 256 } };
    light.front = { solid (100, 20, juce::Colour (0xffe0e0e0)), { 700, 900, 100, 20 } };
    light.wheel = { solid (600, 600, juce::Colour (0xff10ff10)), { 536, 277, 600, 600 } };
    return light;
}

juce::Image blank() { return juce::Image (juce::Image::ARGB, 1672, 941, true); }

bool allClear (const juce::Image& image) { return qmtest::peakAlpha (image) == 0; }

// The face a drum row shows, by the cylinder seen from the front: the row's height on the
// window is an arc of asin(y / r) · r texture units from the face under the centre.
int faceAt (int row, int rows, double position)
{
    const double y = (row + 0.5) / rows * 34.0 - 17.0;
    const double r = 128.0 / juce::MathConstants<double>::pi;
    const double units = position * 32.0 + 16.0 + std::asin (y / r) * r;
    return ((int) std::floor (units / 32.0) % 8 + 8) % 8;
}
} // namespace

TEST (Cabin, TheSkyCheckEmptiesTheLivePictureButNotTheWholeRender)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto light = madeUp();
    Source source;
    source.light = &light;
    halvor::CabinState state;
    halvor::Cabin cabin (state, source);
    cabin.setBounds (0, 0, 1672, 941);
    cabin.skyCheck = [] { return true; };

    auto live = blank();
    {
        juce::Graphics g (live);
        cabin.paint (g);
    }
    EXPECT_TRUE (allClear (live));
    EXPECT_FLOAT_EQ (source.scale, 1.0f);

    const auto whole = cabin.render (1.0f);
    EXPECT_EQ (whole.getPixelAt (400, 300), juce::Colour (0xff204060));                     // dashboard
    EXPECT_EQ (whole.getPixelAt (836, 300), juce::Colour (0xff10ff10));                     // wheel
    EXPECT_EQ (whole.getPixelAt (750, 910), juce::Colour (0xffe0e0e0));                     // front
    EXPECT_TRUE (qmtest::near (whole.getPixelAt (230, 690), juce::Colour (0xff8a4a22), 2)); // sky in the window
    EXPECT_EQ (whole.getPixelAt (253, 709).getAlpha(), 255);                                // a drum
}

TEST (Cabin, TheCachedDashboardOverLiveDrumsEqualsDrumsThenDashboard)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR);
    qmtest::ScopedEnv none (halvor::artDirVariable, std::nullopt);
    for (const auto& made : { halvor::makeCabinLight (halvor::cleanLight, 1.0f), std::make_shared<halvor::CabinLight> (madeUp()) })
    {
        ASSERT_FALSE (made->dashboard.isEmpty());
        Source source;
        source.light = made.get();
        halvor::CabinState state;
        state.notePosition = 2.25f;
        state.sharpPosition = 5.5f;
        halvor::Cabin cabin (state, source);
        cabin.setBounds (0, 0, 1672, 941);
        auto live = blank();
        {
            juce::Graphics g (live);
            cabin.paint (g);
        }
        auto order = blank();
        {
            juce::Graphics g (order);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            halvor::drawDrums (g, state, *made);
            halvor::drawStretched (g, made->dashboard);
        }
        int differing = 0;
        for (int y = 0; y < 941; ++y)
            for (int x = 0; x < 1672; ++x)
                differing += live.getPixelAt (x, y) != order.getPixelAt (x, y);
        EXPECT_EQ (differing, 0);
        EXPECT_NE (live.getPixelAt (253, 709), juce::Colour());
    }
}

TEST (Cabin, DrumRowsFollowTheCylinder)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto light = madeUp();
    const auto& strip = light.drumNote.image;
    for (const double position : { 0.0, 7.5, 3.25 })
    {
        const auto drum = halvor::drumImage (strip, (float) position);
        ASSERT_EQ (drum.getWidth(), 32);
        ASSERT_EQ (drum.getHeight(), 34);
        for (int row = 0; row < 34; ++row)
        {
            // Rows that fall near a face's edge blend two faces; the rest show one, shaded.
            const double y = (row + 0.5) - 17.0;
            const double v = std::cos (std::asin (y / (128.0 / juce::MathConstants<double>::pi)));
            const double shade = 0.7 * v * v * v + 0.3;
            const auto px = drum.getPixelAt (5, row);
            EXPECT_EQ (px.getAlpha(), 255);
            const int face = faceAt (row, 34, position);
            const double red = px.getRed() / shade;
            if (faceAt (std::max (0, row - 1), 34, position) == face && faceAt (std::min (33, row + 1), 34, position) == face)
            {
                EXPECT_NEAR (red, 30 * face + 10, 1.5) << position << " row " << row;
            }
        }
    }
    // Position 0 centres face 0: the two middle rows show it, unshaded but for the curve.
    const auto centred = halvor::drumImage (strip, 0.0f);
    EXPECT_NEAR (centred.getPixelAt (0, 16).getRed(), 10, 1);
    EXPECT_NEAR (centred.getPixelAt (0, 17).getRed(), 10, 1);
    // 7.5 puts the strip's ends in the middle: face 7 above, face 0 below, no row between.
    const auto wrapped = halvor::drumImage (strip, 7.5f);
    EXPECT_NEAR (wrapped.getPixelAt (0, 15).getRed(), 220, 2);
    EXPECT_NEAR (wrapped.getPixelAt (0, 18).getRed(), 10, 1);
    // A strip twice as tall gives twice the rows.
    juce::Image tall (juce::Image::ARGB, 4, 512, true);
    EXPECT_EQ (halvor::drumImage (tall, 0.0f).getHeight(), 68);
}

TEST (Cabin, TransparentStripPixelsGiveOpaqueStraightShadedColour)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Image strip (juce::Image::ARGB, 8, 256, true);
    strip.clear (strip.getBounds(), juce::Colour ((juce::uint8) 200, (juce::uint8) 100, (juce::uint8) 50, (juce::uint8) 64));
    const auto drum = halvor::drumImage (strip, 0.0f);
    for (const int row : { 0, 17, 33 })
    {
        const double y = (row + 0.5) - 17.0;
        const double v = std::cos (std::asin (y / (128.0 / juce::MathConstants<double>::pi)));
        const double shade = 0.7 * v * v * v + 0.3;
        const auto px = drum.getPixelAt (3, row);
        EXPECT_EQ (px.getAlpha(), 255);
        // Un-premultiplying 64-alpha bytes loses at most a few steps of the colour.
        EXPECT_NEAR (px.getRed(), 200 * shade, 4) << row;
        EXPECT_NEAR (px.getGreen(), 100 * shade, 4) << row;
        EXPECT_NEAR (px.getBlue(), 50 * shade, 4) << row;
    }
}

TEST (Cabin, AClipEndingAtTheWheelSquaresEdgeDrawsNoWheel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto light = madeUp();
    halvor::CabinState state;
    const auto wheelPixels = [&] (float right) {
        auto image = blank();
        juce::Graphics g (image);
        halvor::drawCabinArt (g, state, light, { 0, 0, right, 941 });
        return image.getPixelAt (836, 300) == juce::Colour (0xff10ff10);
    };
    EXPECT_FALSE (wheelPixels (534.0f));
    EXPECT_TRUE (wheelPixels (534.5f));
}

TEST (Cabin, ThePaintedSkyRunsFromItsTopToItsHorizon)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        float level;
        juce::uint32 top, horizon;
    };
    for (const auto& c : { Case { 0.0f, 0xff3a1d10, 0xff8a4a22 }, Case { 1.0f, 0xff1c0f0b, 0xff4a2618 } })
    {
        const auto sky = halvor::standInSkyImage (c.level, 1.0f);
        ASSERT_EQ (sky.getWidth(), 1672);
        ASSERT_EQ (sky.getHeight(), 941);
        EXPECT_TRUE (qmtest::near (sky.getPixelAt (10, 0), juce::Colour (c.top), 1)) << sky.getPixelAt (10, 0).toString();
        for (const int y : { 584, 700, 940 })
            EXPECT_EQ (sky.getPixelAt (900, y), juce::Colour (c.horizon)) << y;
    }
    EXPECT_EQ (halvor::standInSkyImage (0.0f, 2.0f).getWidth(), 3344);
    EXPECT_EQ (halvor::standInSkyImage (0.0f, 2.0f).getHeight(), 1882);
}

TEST (Cabin, TheCacheKeyFollowsRevisionLightsAndSkyCheck)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Source source;
    halvor::CabinState state;
    halvor::Cabin cabin (state, source);
    bool sky = true;
    cabin.skyCheck = [&] { return sky; };
    source.revision = 3;
    state.glowLight = 0.5f;
    state.shownLight = 1.0f;
    EXPECT_EQ (cabin.cacheKey(), 409729); // ((3·256 + 32)·256 + 64)·2 + 1
    const int before = cabin.artRevision();
    EXPECT_EQ (cabin.artRevision(), before);
    sky = false;
    EXPECT_EQ (cabin.cacheKey(), 409728);
    EXPECT_NE (cabin.artRevision(), before);
    // 1/128 rounds to even in 64ths; a large revision passes 32 bits unmasked.
    state.shownLight = 1.0f / 128.0f;
    state.glowLight = 3.0f / 128.0f;
    source.revision = 1 << 24;
    EXPECT_EQ (cabin.cacheKey(), ((std::int64_t) 1 << 41) + (2 << 9) + 0);
    EXPECT_EQ (cabin.historyArea(), juce::Rectangle<int> (1188, 685, 434, 44));
}

TEST (Cabin, ANullDashboardEmptiesTheLivePictureButNotTheWholeRender)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto light = madeUp();
    light.dashboard = {};
    Source source;
    source.light = &light;
    halvor::CabinState state;
    halvor::Cabin cabin (state, source);
    cabin.setBounds (0, 0, 1672, 941);
    auto live = blank();
    {
        juce::Graphics g (live);
        cabin.paint (g);
    }
    EXPECT_TRUE (allClear (live));
    const auto whole = cabin.render (1.0f);
    EXPECT_TRUE (qmtest::near (whole.getPixelAt (400, 700), juce::Colour (0xff8a4a22), 1));
    EXPECT_EQ (whole.getPixelAt (750, 910), juce::Colour (0xffe0e0e0));
    // No light set at all: the whole render is the sky alone.
    source.light = nullptr;
    EXPECT_TRUE (qmtest::near (cabin.render (1.0f).getPixelAt (750, 910), juce::Colour (0xff8a4a22), 1));
}

TEST (CabinProduct, TheBuiltSetRendersWholeForEachChannelWithoutReadingFiles)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR);
    qmtest::ScopedEnv none (halvor::artDirVariable, std::nullopt);
    for (const auto& c : corvanetest::channels)
    {
        const auto name = "cabin-" + std::string (c.name);
        SetsSource source;
        source.sets.setScale (1.0f);
        source.light = c.light;
        auto state = corvanetest::stateOf (c);
        halvor::Cabin cabin (state, source);
        cabin.setBounds (0, 0, 1672, 941);
        const auto whole = cabin.render (1.0f);
        ASSERT_EQ (whole.getWidth(), 1672);
        ASSERT_EQ (whole.getHeight(), 941);
        corvanetest::saveNoteShot (whole, name, "163");
        // Sky above the panel's window, the panel's edge below it, the wheel's rim at its pivot's height.
        EXPECT_TRUE (qmtest::near (whole.getPixelAt (836, 30), halvor::standInSkyImage (c.shown, 1.0f).getPixelAt (836, 30), 40));
        EXPECT_EQ (whole.getPixelAt (836, 935).getAlpha(), 255);

        // Painting reads no file: with the art gone the pictures are those already made.
        const auto live = [&] {
            auto image = blank();
            juce::Graphics g (image);
            cabin.paint (g);
            return image;
        };
        const auto before = live();
        {
            qmtest::TempDir empty;
            qmtest::ScopedEnv gone (halvor::artDirVariable, empty.path().string());
            qmtest::ScopedEnv noFactory (mirelka::appkit::factoryFolderVariable, empty.path().string());
            const auto after = live();
            EXPECT_TRUE (qmtest::sameWithin (before, after, { 0, 0.0 }));
            EXPECT_TRUE (qmtest::sameWithin (whole, cabin.render (1.0f), { 0, 0.0 }));
        }
        expectMatchesGolden (whole.rescaled (418, 235, juce::Graphics::highResamplingQuality), "amps/halvor", name);
    }
}
