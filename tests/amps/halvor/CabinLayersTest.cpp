// The cabin layers on the CPU: the sockets' label widths from the knobs' spacing, names and
// signs, labels squeezed and never cut, the label glow by the shown light, the middle band
// left alone, the sky check leaving out only the cabin art, sockets and plates by pixels
// against their gradients and arcs worked out here, and the whole CPU picture of the built
// test art for both channels.

#include "amps/halvor/CabinLayers.h"

#include "CabinSources.h"
#include "CorvaneArtFiles.h"

#include "amps/halvor/CorvaneArt.h"
#include "amps/halvor/LightSets.h"
#include "amps/halvor/Signs.h"
#include "amps/halvor/sky/Cockpit.h"
#include "appkit/Folders.h"
#include "face/Fonts.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace
{
using corvanetest::SetsSource;
using corvanetest::Source;

// Knobs of the given centres on the tone row, each 63 wide, at the knob scale.
face::ToneModel knobsAt (const std::vector<std::pair<const char*, float>>& knobs, float scale = 1.0f)
{
    face::ToneModel model;
    model.knobScale = scale;
    int i = 0;
    for (const auto& [name, cx] : knobs)
        model.knobRows.push_back ({ { cx - 31.5f, 811.5f, 63.0f, 63.0f }, {}, name, i++, {}, {} });
    return model;
}

juce::Image blank (int w = 1672, int h = 941) { return juce::Image (juce::Image::ARGB, w, h, true); }

juce::Image paintOf (halvor::CabinLayers& layers)
{
    auto image = blank();
    juce::Graphics g (image);
    layers.paint (g);
    return image;
}

// src over dst, both straight ARGB as doubles (alpha 0..1, colour 0..255); straight result.
struct Straight
{
    double a, r, g, b;
};
Straight over (Straight src, Straight dst)
{
    const double a = src.a + dst.a * (1 - src.a);
    if (a <= 0)
        return { 0, 0, 0, 0 };
    const auto mix = [&] (double s, double d) { return (s * src.a + d * dst.a * (1 - src.a)) / a; };
    return { a, mix (src.r, dst.r), mix (src.g, dst.g), mix (src.b, dst.b) };
}
Straight straight (juce::uint32 argb)
{
    const juce::Colour c (argb);
    return { c.getFloatAlpha(), (double) c.getRed(), (double) c.getGreen(), (double) c.getBlue() };
}
// The colour of a gradient of stops (position, colour) at t.
Straight along (const std::vector<std::pair<double, juce::uint32>>& stops, double t)
{
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].first)
        {
            const double f = (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first);
            const auto a = straight (stops[i - 1].second), b = straight (stops[i].second);
            return { a.a + (b.a - a.a) * f, a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f };
        }
    return straight (stops.back().second);
}

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, Straight want, double tolerance)
{
    const auto c = image.getPixelAt (x, y);
    const double got[] = { c.getFloatAlpha() * 255.0, (double) c.getRed(), (double) c.getGreen(), (double) c.getBlue() };
    const double expected[] = { want.a * 255.0, want.r, want.g, want.b };
    // A nearly transparent pixel's colour says little; its alpha alone is compared then.
    const int channels = want.a < 0.05 ? 1 : 4;
    for (int k = 0; k < channels; ++k)
        if (std::abs (got[k] - expected[k]) > tolerance)
            return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << c.toDisplayString (true) << ", wanted argb " << expected[0]
                                                 << " " << expected[1] << " " << expected[2] << " " << expected[3];
    return ::testing::AssertionSuccess();
}

// The runs of columns holding ink in the image's rows.
int inkRuns (const juce::Image& image)
{
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        bool ink = false;
        for (int y = 0; y < image.getHeight() && ! ink; ++y)
            ink = image.getPixelAt (x, y).getAlpha() > 100;
        runs += ink && ! inRun ? 1 : 0;
        inRun = ink;
    }
    return runs;
}

// The bounds of the area's pixels in the opaque dark ink, leaving out the glow under it.
juce::Rectangle<int> darkInk (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Rectangle<int> found;
    bool any = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() < 160 || c.getBrightness() > 0.35f)
                continue;
            const juce::Rectangle<int> p (x, y, 1, 1);
            found = any ? found.getUnion (p) : p;
            any = true;
        }
    return found;
}

// The highest alpha among the pixels of the area whose colour is the glow's.
int glowAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getAlpha() > 20 && qmtest::near (c.withAlpha ((juce::uint8) 255), juce::Colour (0xffffc08a), 6))
                best = std::max (best, (int) c.getAlpha());
        }
    return best;
}
} // namespace

TEST (CabinLayers, SocketsTakeTheirLabelWidthFromTheKnobsSpacing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Source source;
    halvor::CabinState state;
    halvor::CabinLayers layers (&state, source, {});
    struct Case
    {
        face::ToneModel model;
        float width;
    };
    for (const auto& c : { Case { knobsAt ({ { "BASS", 600 } }), 96 }, Case { knobsAt ({ { "BASS", 600 }, { "TREBLE", 700 } }), 92 },
                           Case { knobsAt ({ { "BASS", 600 }, { "TREBLE", 660 }, { "LEVEL", 720 } }, 0.8f), 52 },
                           Case { knobsAt ({ { "BASS", 600 }, { "TREBLE", 1000 } }), 96 } })
    {
        layers.setSockets (c.model);
        ASSERT_EQ (layers.sockets().size(), c.model.knobRows.size());
        const auto areas = layers.labelAreas();
        for (std::size_t i = 0; i < areas.size(); ++i)
        {
            const auto& s = layers.sockets()[i];
            const auto cx = c.model.knobRows[i].knob.getCentreX();
            EXPECT_FLOAT_EQ (s.labelWidth, c.width) << i;
            EXPECT_FLOAT_EQ (s.diameter, 76 * c.model.knobScale);
            EXPECT_EQ (s.centre, c.model.knobRows[i].knob.getCentre());
            EXPECT_EQ (areas[i].first, halvor::socketName (c.model.knobRows[i].name));
            EXPECT_EQ (areas[i].second, juce::Rectangle<float> (cx - c.width / 2, 763, c.width, 20));
        }
    }
    layers.setSockets ({});
    EXPECT_TRUE (layers.sockets().empty());

    for (const auto& [text, name] : { std::pair { "GAIN", "Gain" }, std::pair { "gain", "Gain" }, std::pair { "  TREBLE ", "Treble" },
                                      std::pair { "bass CUT", "Bass cut" }, std::pair { "", "" }, std::pair { "   ", "" }, std::pair { "x", "X" } })
        EXPECT_EQ (halvor::socketName (text), juce::String (name)) << text;
}

TEST (CabinLayers, ASocketNameWithASignDrawsTheSignAndOtherNamesTheirText)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Source source;
    halvor::CabinState state;
    halvor::CabinLayers layers (&state, source, {});
    layers.setSockets (knobsAt ({ { "TREBLE", 700 }, { "Level", 800 } }));
    ASSERT_EQ (layers.sockets()[0].name, "Treble");
    ASSERT_TRUE (halvor::signs::kindOf ("Treble").has_value());
    ASSERT_FALSE (halvor::signs::kindOf ("Level").has_value());
    const auto image = paintOf (layers);
    // The treble sign: its bounds at the area's fitting scale, centred on the label's centre.
    const juce::Rectangle<float> trebleArea (700 - 46, 763, 92, 20);
    const float s = halvor::signs::fitScale (halvor::signs::Kind::treble, trebleArea);
    const auto b = halvor::signs::boundsOf (halvor::signs::Kind::treble);
    const auto signInk = darkInk (image, trebleArea.toNearestInt().expanded (2, 4));
    EXPECT_NEAR (signInk.getWidth(), b.getWidth() * s, 3);
    EXPECT_NEAR (signInk.getCentreX(), 700, 2);
    // "Level" as text in the face font at the layers' height, unsqueezed (it fits 86).
    const float textWidth = face::font (halvor::layerFontHeight).getStringWidthFloat ("Level");
    ASSERT_LT (textWidth, 86);
    const auto textInk = darkInk (image, { 800 - 50, 755, 100, 34 });
    EXPECT_NEAR (textInk.getWidth(), textWidth, 4);
    EXPECT_NEAR (textInk.getCentreX(), 800, 2);
}

TEST (CabinLayers, ATooWideLabelIsSqueezedToItsLimitNeverCut)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::String text ("I I I I I I I I");
    const float f = halvor::layerFontHeight;
    const float m = face::font (f).getStringWidthFloat (text);
    const auto drawn = [&] (float limit) {
        auto image = blank (240, 40);
        juce::Graphics g (image);
        halvor::drawLabel (g, text, { 120, 20 }, limit, f, juce::Colour (0xff120a05), false, {});
        return image;
    };
    const auto wide = drawn (m + 40), squeezed = drawn (m / 2);
    const auto wideInk = qmtest::inkBounds (wide, juce::Colours::transparentBlack, 60);
    const auto squeezedInk = qmtest::inkBounds (squeezed, juce::Colours::transparentBlack, 60);
    // Every stroke is still there, none replaced by an ellipsis; the ink is half as wide.
    EXPECT_EQ (inkRuns (wide), 8);
    EXPECT_EQ (inkRuns (squeezed), 8);
    EXPECT_NEAR (squeezedInk.getWidth(), wideInk.getWidth() / 2.0, 2);
    EXPECT_NEAR (squeezedInk.getCentreX(), 120, 2);
    EXPECT_EQ (squeezedInk.getHeight(), wideInk.getHeight());
}

TEST (CabinLayers, TheLabelGlowFollowsTheShownLightAndTheMiddleBandDrawsNoLabel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Source source;
    halvor::CabinState state;
    halvor::CabinLayers layers (&state, source, {});
    // The "In" band's sign: dark ink over the glow one unit lower.
    const juce::Rectangle<int> in (52, 760, 72, 28);
    for (const auto& [light, alpha] : { std::pair { 0.0f, 0x59 }, std::pair { 0.5f, 0x93 }, std::pair { 1.0f, 0xcc }, std::pair { 1.4f, 0xcc },
                                        std::pair { 0.51f, 0x93 } })
    {
        state.shownLight = light;
        EXPECT_NEAR (glowAlpha (paintOf (layers), in), alpha, 3) << light;
    }

    // Over the middle band only the three fader signs are drawn, as the signs draw them alone.
    state.shownLight = 1.0f;
    layers.phaserAlpha = 0.4f;
    const auto image = paintOf (layers);
    auto signsOnly = blank();
    {
        juce::Graphics g (signsOnly);
        const auto ink = juce::Colour (halvor::layerColours::ink);
        const auto glow = juce::Colour (0xccffc08a);
        for (const auto& [kind, cx, a] : { std::tuple { halvor::signs::Kind::delay, 1082.0f, 255 }, std::tuple { halvor::signs::Kind::phaser, 1122.0f, 102 },
                                           std::tuple { halvor::signs::Kind::reverb, 1162.0f, 255 } })
        {
            const juce::Rectangle<float> area (cx - 37.3333f / 2, 763, 37.3333f, 20);
            halvor::signs::draw (g, kind, area.getCentre(), halvor::signs::fitScale (kind, area), ink.withAlpha ((juce::uint8) a), glow);
        }
    }
    const juce::Rectangle<int> band (1066, 755, 112, 31); // above the fader plates' shadows
    EXPECT_TRUE (qmtest::sameWithin (image.getClippedImage (band), signsOnly.getClippedImage (band), { 0, 0.0 }));
    EXPECT_GT (qmtest::peakAlpha (signsOnly.getClippedImage (band)), 200);
}

TEST (CabinLayers, TheSkyCheckLeavesOutOnlyTheCabinArt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR);
    qmtest::ScopedEnv none (halvor::artDirVariable, std::nullopt);
    const auto light = halvor::makeCabinLight (halvor::cleanLight, 1.0f);
    ASSERT_TRUE (light->wheel.image.isValid());
    Source source, noLight;
    source.light = light.get();
    halvor::CabinState state;
    bool sky = true;
    halvor::CabinLayers layers (&state, source, [&] { return sky; });
    halvor::CabinLayers bare (&state, noLight, {});
    for (auto* l : { &layers, &bare })
        l->setSockets (knobsAt ({ { "BASS", 640 }, { "TREBLE", 757 }, { "Level", 874 } }));
    const auto withSky = paintOf (layers), alone = paintOf (bare);
    EXPECT_TRUE (qmtest::sameWithin (withSky, alone, { 0, 0.0 })) << "sockets, plates, labels and signs, and nothing else";
    EXPECT_GT (qmtest::peakAlpha (alone.getClippedImage ({ 300, 760, 1300, 160 })), 200);

    // Without the sky the cabin art lies under them: the layers equal the art, then the rest.
    sky = false;
    auto art = blank();
    {
        juce::Graphics g (art);
        halvor::drawCabinArt (g, state, *light, { 0, 0, 1672, 941 });
        bare.paint (g);
    }
    EXPECT_TRUE (qmtest::sameWithin (paintOf (layers), art, { 1, 0.0 }));
    EXPECT_FALSE (qmtest::sameWithin (paintOf (layers), alone, { 8, 0.01 }));
}

TEST (CabinLayers, SocketsFollowTheirGradientsAndRimArcs)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // A socket of diameter 76 (r 38) centred on (100, 100).
    auto image = blank (200, 200);
    {
        juce::Graphics g (image);
        halvor::drawSocket (g, { 100, 100 }, 76);
    }
    const double r = 38;
    const std::vector<std::pair<double, juce::uint32>> body { { 0, 0xff040302 }, { 0.6, 0xff0a0705 }, { 1, 0xff22150d } };
    const auto bodyAt = [&] (double y) { return along (body, (y - (100 - 0.55 * r)) / (1.55 * r)); };
    // Radial shadow: 0x8c out to r, to nothing at r + 6, about the centre.
    const auto shadowAt = [&] (double d) { return along ({ { 0, 0x8c000000 }, { r / (r + 6), 0x8c000000 }, { 1, 0x00000000 } }, d / (r + 6)); };
    for (const double y : { 110.5, 125.5, 133.5 })
        EXPECT_TRUE (pixelIs (image, 100, (int) y, bodyAt (y), 2)) << "body at " << y;
    EXPECT_TRUE (pixelIs (image, 100 - 42, 100, shadowAt (41.5), 6)) << "the shadow ring at 9 o'clock";
    EXPECT_TRUE (pixelIs (image, 100 - 47, 99, { 0, 0, 0, 0 }, 1)) << "beyond the shadow";
    // The lower rim (110° … 250°): warm over the shadow at 6 o'clock, none at 3 o'clock.
    const auto warm = over (straight (0x66ffd2a0), shadowAt (38.5));
    EXPECT_TRUE (pixelIs (image, 100, 138, warm, 8)) << "rim at 6 o'clock";
    EXPECT_TRUE (pixelIs (image, 138, 100, shadowAt (38.5), 6)) << "no rim at 3 o'clock";
    // The upper inner shade (−70° … 70°) darkens the body's top more than its sides.
    EXPECT_LT (image.getPixelAt (100, 63).getRed() + 0, image.getPixelAt (63, 100).getRed() - 2);
}

TEST (CabinLayers, PlatesFollowTheirGradientsLipsAndArcs)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // A lying plate 220 × 12 at (20, 20), r 6; a standing one 16 × 116 at (260, 20), r 8.
    auto image = blank (300, 160);
    {
        juce::Graphics g (image);
        halvor::drawPlate (g, { 20, 20, 220, 12 });
        halvor::drawPlate (g, { 260, 20, 16, 116 });
    }
    const auto shadow = straight (0x59000000);
    const std::vector<std::pair<double, juce::uint32>> lying { { 0, 0xff040302 }, { 1, 0xff1a110b } };
    EXPECT_TRUE (pixelIs (image, 130, 26, along (lying, 6.5 / 12), 2)) << "lying body";
    EXPECT_TRUE (pixelIs (image, 130, 18, shadow, 2)) << "lying shadow";
    EXPECT_TRUE (pixelIs (image, 130, 32, over (straight (0x66ffd2a0), shadow), 6)) << "lower lip at round (y + h)";
    EXPECT_TRUE (pixelIs (image, 130, 33, shadow, 2)) << "below the lip";
    EXPECT_TRUE (pixelIs (image, 130, 21, over (straight (0x99000000), along (lying, 1.5 / 12)), 2)) << "upper edge at round (y + 1)";
    EXPECT_TRUE (pixelIs (image, 130, 22, along (lying, 2.5 / 12), 2)) << "under the upper edge";

    const std::vector<std::pair<double, juce::uint32>> standing { { 0, 0xff040302 }, { 0.7, 0xff0a0705 }, { 1, 0xff1a110b } };
    EXPECT_TRUE (pixelIs (image, 268, 120, along (standing, 100.5 / 116), 2)) << "standing body";
    EXPECT_TRUE (pixelIs (image, 268, 70, along (standing, 50.5 / 116), 2)) << "standing body";
    // The lower arc (100° … 260°) about (268, 128), radius 8.6: warm at the bottom, not at 3 o'clock.
    EXPECT_TRUE (pixelIs (image, 268, 136, over (straight (0x66ffd2a0), shadow), 8)) << "lower rim";
    EXPECT_NEAR (image.getPixelAt (276, 128).getAlpha(), 89, 4) << "the shadow at 3 o'clock";
    EXPECT_LT (image.getPixelAt (276, 128).getRed(), 30) << "no rim at 3 o'clock";
}

TEST (CabinLayersProduct, TheWholeCpuPictureOfEachChannelOverThePaintedSky)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR);
    qmtest::ScopedEnv none (halvor::artDirVariable, std::nullopt);
    for (const auto& c : corvanetest::channels)
    {
        const auto name = "layers-" + std::string (c.name);
        SetsSource source;
        source.sets.setScale (1.0f);
        source.light = c.light;
        auto state = corvanetest::stateOf (c);
        halvor::Cabin cabin (state, source);
        cabin.setBounds (0, 0, 1672, 941);
        halvor::CabinLayers layers (&state, source, {});
        layers.setBounds (0, 0, 1672, 941);
        layers.setSockets (knobsAt ({ { "BASS", 630 }, { "MIDDLE", 747 }, { "TREBLE", 864 }, { "Level", 981 } }));
        // As the editor stacks them: the painted sky, the cabin picture, the layers.
        auto whole = blank();
        {
            juce::Graphics g (whole);
            halvor::paintStandInSky (g, halvor::toSixtyFourths (state.shownLight));
            cabin.paint (g);
            layers.paint (g);
        }
        corvanetest::saveNoteShot (whole, name, "163");
        // The cabin's own render under the layers without the art (it draws the art itself).
        auto expected = cabin.render (1.0f);
        {
            halvor::CabinLayers noArt (&state, source, [] { return true; });
            noArt.setSockets (knobsAt ({ { "BASS", 630 }, { "MIDDLE", 747 }, { "TREBLE", 864 }, { "Level", 981 } }));
            juce::Graphics g (expected);
            noArt.paint (g);
        }
        EXPECT_TRUE (qmtest::sameWithin (whole, expected, { 2, 0.0005 })) << name;
        // The gain socket's body below its centre, a label's glow in the shown light.
        EXPECT_TRUE (pixelIs (whole, 485, 880, along ({ { 0, 0xff040302 }, { 0.6, 0xff0a0705 }, { 1, 0xff22150d } }, (880.5 - (843 - 0.55 * 56)) / (1.55 * 56)), 2));
        expectMatchesGolden (whole.rescaled (418, 235, juce::Graphics::highResamplingQuality), "amps/halvor", name);
    }
}
