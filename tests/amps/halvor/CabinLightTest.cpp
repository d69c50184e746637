// The cabin light pictures: trimming checked against a naive per-pixel area average of
// libwebp's own full decode, the placement in stage units, the blends against their formulas,
// the mix cache by counting its blends, and bad files that leave only their own layer empty.

#include "amps/halvor/CabinLight.h"

#include "CorvaneArtFiles.h"

#include "amps/halvor/CorvaneArt.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <webp/decode.h>

#include <cmath>
#include <cstring>

namespace
{
struct ArtDir
{
    qmtest::TempDir dir;
    juce::File root { juce::String (dir.path().string()) };
    juce::File art = root.getChildFile ("art");
    qmtest::ScopedEnv factoryEnv { mirelka::appkit::factoryFolderVariable, root.getChildFile ("none").getFullPathName().toStdString() };
    qmtest::ScopedEnv artEnv { halvor::artDirVariable, art.getFullPathName().toStdString() };

    ArtDir() { art.createDirectory(); }
};

using corvanetest::pattern;
using corvanetest::Rgba;
using corvanetest::writeLossless;

// Opaque and half-transparent cells inside the box, clear outside it.
Rgba boxed (int w, int h, int x0, int y0, int x1, int y1)
{
    return pattern (w, h, [=] (int x, int y) -> juce::uint32 {
        if (x < x0 || x > x1 || y < y0 || y > y1)
            return 0;
        const juce::uint32 alpha = (x + y) % 3 == 0 ? 0x80 : 0xff;
        return (juce::uint32) ((x * 37) & 0xff) << 24 | (juce::uint32) ((y * 53) & 0xff) << 16 | (juce::uint32) (((x ^ y) * 11) & 0xff) << 8 | alpha;
    });
}

/** libwebp's whole picture, premultiplied, in the framework's byte order: the reference's source. */
std::vector<std::uint8_t> referenceDecode (const juce::File& file, int& w, int& h)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    WebPGetInfo ((const std::uint8_t*) bytes.getData(), bytes.getSize(), &w, &h);
    std::vector<std::uint8_t> out ((size_t) w * (size_t) h * 4);
    EXPECT_NE (WebPDecodeBGRAInto ((const std::uint8_t*) bytes.getData(), bytes.getSize(), out.data(), out.size(), w * 4), nullptr);
    WebPDecoderConfig config;
    WebPInitDecoderConfig (&config);
    config.output.colorspace = MODE_bgrA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.data();
    config.output.u.RGBA.stride = w * 4;
    config.output.u.RGBA.size = out.size();
    EXPECT_EQ (WebPDecode ((const std::uint8_t*) bytes.getData(), bytes.getSize(), &config), VP8_STATUS_OK);
    return out;
}

/** Output pixel (i, j)'s byte k as the area average of the source box it covers, from the
    overlap of each source pixel's square with the output pixel's square, computed here. */
double naiveAverage (const std::vector<std::uint8_t>& src, int srcW, int bx, int by, int bw, int bh, int ow, int oh, int i, int j, int k)
{
    const double sx = (double) bw / ow, sy = (double) bh / oh; // source pixels per output pixel
    const double left = i * sx, right = (i + 1) * sx, top = j * sy, bottom = (j + 1) * sy;
    double sum = 0;
    for (int y = (int) std::floor (top); y < (int) std::ceil (bottom) && y < bh; ++y)
        for (int x = (int) std::floor (left); x < (int) std::ceil (right) && x < bw; ++x)
        {
            const double ox = std::min<double> (x + 1, right) - std::max<double> (x, left);
            const double oy = std::min<double> (y + 1, bottom) - std::max<double> (y, top);
            sum += ox * oy * src[((size_t) (by + y) * (size_t) srcW + (size_t) (bx + x)) * 4 + (size_t) k];
        }
    return sum / (sx * sy);
}

std::uint8_t byteAt (const juce::Image& image, int x, int y, int k)
{
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
    return d.getPixelPointer (x, y)[k];
}

juce::Image solid (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}

TEST (CabinLightTrim, AreaWeightsAreTheOverlapsOfTheCells)
{
    const struct
    {
        int source, output;
        std::vector<std::vector<halvor::AreaWeight>> weights;
    } cases[] = {
        { 3, 2, { { { 0, 2.0 / 3 }, { 1, 1.0 / 3 } }, { { 1, 1.0 / 3 }, { 2, 2.0 / 3 } } } },
        { 5, 2, { { { 0, 0.4 }, { 1, 0.4 }, { 2, 0.2 } }, { { 2, 0.2 }, { 3, 0.4 }, { 4, 0.4 } } } },
        { 2, 2, { { { 0, 1.0 } }, { { 1, 1.0 } } } },
        { 4, 1, { { { 0, 0.25 }, { 1, 0.25 }, { 2, 0.25 }, { 3, 0.25 } } } },
    };
    for (const auto& c : cases)
    {
        const auto w = halvor::areaWeights (c.source, c.output);
        ASSERT_EQ (w.size(), c.weights.size()) << c.source << " -> " << c.output;
        for (size_t i = 0; i < w.size(); ++i)
        {
            ASSERT_EQ (w[i].size(), c.weights[i].size()) << c.source << " -> " << c.output << " at " << i;
            for (size_t j = 0; j < w[i].size(); ++j)
            {
                EXPECT_EQ (w[i][j].source, c.weights[i][j].source);
                EXPECT_NEAR (w[i][j].weight, c.weights[i][j].weight, 1e-12);
            }
        }
    }
    EXPECT_TRUE (halvor::areaWeights (0, 2)[0].empty());
}

TEST (CabinLightTrim, KeepsItsPixelsAtScaleTwoAndAveragesThemBelow)
{
    ArtDir d;
    // 120 × 90 pixels for a design 80 units wide: 1.5 pixels a unit; the opaque box starts odd.
    const int x0 = 31, y0 = 21, x1 = 89, y1 = 69;
    const auto file = d.art.getChildFile ("part_clean.webp");
    writeLossless (file, boxed (120, 90, x0, y0, x1, y1));
    int W = 0, H = 0;
    const auto reference = referenceDecode (file, W, H);
    const juce::Rectangle<float> design (100, 200, 80, 60);
    const int O = x1 - x0 + 1, R = y1 - y0 + 1;

    // Scale 2 asks for 2 pixels a unit, more than the file has: never enlarged, copied as it is.
    const auto kept = halvor::loadTrimmed ("part_clean.webp", design, 2.0f);
    ASSERT_FALSE (kept.isEmpty());
    EXPECT_EQ (kept.image.getWidth(), O);
    EXPECT_EQ (kept.image.getHeight(), R);
    EXPECT_EQ (kept.image.getFormat(), juce::Image::ARGB);
    for (int y = 0; y < R; ++y)
        for (int x = 0; x < O; ++x)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ (byteAt (kept.image, x, y, k), reference[((size_t) (y0 + y) * (size_t) W + (size_t) (x0 + x)) * 4 + (size_t) k])
                    << x << "," << y << " byte " << k;
    // The rectangle covers the opaque pixels in stage units.
    EXPECT_FLOAT_EQ (kept.area.getX(), 100.0f + (float) x0 / 1.5f);
    EXPECT_FLOAT_EQ (kept.area.getY(), 200.0f + (float) y0 / 1.5f);
    EXPECT_FLOAT_EQ (kept.area.getWidth(), (float) O / 1.5f);
    EXPECT_FLOAT_EQ (kept.area.getHeight(), (float) R / 1.5f);

    // At 0.25 the pixels shrink by 0.25 / 1.5; the rectangle stays where the opaque pixels are.
    for (const float scale : { 0.25f, 1.0f })
    {
        const auto shrunk = halvor::loadTrimmed ("part_clean.webp", design, scale);
        const double n = scale / 1.5;
        const int ow = (int) std::lround (O * n), oh = (int) std::lround (R * n);
        ASSERT_EQ (shrunk.image.getWidth(), ow) << scale;
        ASSERT_EQ (shrunk.image.getHeight(), oh) << scale;
        EXPECT_EQ (shrunk.area, kept.area) << scale;
        int worst = 0;
        for (int j = 0; j < oh; ++j)
            for (int i = 0; i < ow; ++i)
                for (int k = 0; k < 4; ++k)
                {
                    const double expected = naiveAverage (reference, W, x0, y0, O, R, ow, oh, i, j, k);
                    worst = std::max (worst, std::abs ((int) byteAt (shrunk.image, i, j, k) - (int) std::lround (expected)));
                }
        EXPECT_LE (worst, 1) << scale;
    }
}

TEST (CabinLightTrim, AnOpaqueCornerCropsFromZeroAndCropsAreEven)
{
    ArtDir d;
    // Opaque from the top-left pixel: the crop starts at 0, the rectangle at the design's corner.
    writeLossless (d.art.getChildFile ("corner_clean.webp"), boxed (64, 48, 0, 0, 20, 9));
    const juce::Rectangle<float> design (10, 20, 32, 24);
    const auto corner = halvor::loadTrimmed ("corner_clean.webp", design, 2.0f);
    ASSERT_FALSE (corner.isEmpty());
    EXPECT_EQ (corner.area.getPosition(), design.getPosition());
    EXPECT_EQ (corner.image.getBounds(), juce::Rectangle<int> (0, 0, 21, 10));

    // The crop's left and top are even; its sides follow the rough box (found at an eighth of
    // the size) with 16 full-size pixels round it, within the picture.
    const struct
    {
        int W, H, x0, y0, x1, y1;
        juce::Rectangle<int> crop;
    } cases[] = {
        { 100, 100, 3, 3, 5, 5, juce::Rectangle<int>::leftTopRightBottom (8, 8, 66, 66) },     // 25 − 16 = 9, down to 8
        { 100, 100, 0, 0, 11, 11, juce::Rectangle<int>::leftTopRightBottom (0, 0, 100, 100) }, // the whole picture
        { 90, 70, 6, 3, 6, 4, juce::Rectangle<int>::leftTopRightBottom (32, 10, 74, 60) },     // 49 − 16 = 33, down to 32
        { 3344, 1882, 10, 14, 20, 30, juce::Rectangle<int>::leftTopRightBottom (64, 96, 184, 265) },
    };
    for (const auto& c : cases)
    {
        const auto crop = halvor::trimCrop (c.W, c.H, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ (crop, c.crop) << c.W << " " << c.x0;
        EXPECT_EQ (crop.getX() % 2, 0);
        EXPECT_EQ (crop.getY() % 2, 0);
    }
}

TEST (CabinLightBlend, EndsReturnTheInputsThemselvesAndHalfIsTheRoundedMean)
{
    const auto a = solid (6, 4, juce::Colour (0xff204080)), b = solid (6, 4, juce::Colour (0x80ff0011));
    EXPECT_TRUE (halvor::blendImages (a, b, 0.0f) == a);
    EXPECT_TRUE (halvor::blendImages (a, b, -1.0f) == a);
    EXPECT_TRUE (halvor::blendImages (a, b, 1.0f) == b);
    EXPECT_TRUE (halvor::blendImages (a, {}, 0.5f) == a);
    EXPECT_TRUE (halvor::blendImages ({}, b, 0.5f) == b);
    EXPECT_TRUE (halvor::blendImages (a, solid (5, 4, juce::Colours::red), 0.5f) == a);

    const auto half = halvor::blendImages (a, b, 0.5f);
    EXPECT_FALSE (half == a);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (byteAt (half, 3, 2, k), (byteAt (a, 3, 2, k) + byteAt (b, 3, 2, k) + 1) / 2) << k;
    // A quarter step on the premultiplied bytes: (a·(256 − w) + b·w + 128) >> 8 with w = 16.
    const auto step = halvor::blendImages (a, b, 1.0f / 16.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (byteAt (step, 0, 0, k), (byteAt (a, 0, 0, k) * 240 + byteAt (b, 0, 0, k) * 16 + 128) >> 8) << k;

    const halvor::Placed pa { a, { 10, 10, 6, 4 } }, pb { b, { 10, 10, 6, 4 } };
    EXPECT_TRUE (halvor::blendPlaced (pa, pb, 0.0f, 1.0f).image == a);
    EXPECT_TRUE (halvor::blendPlaced (pa, pb, 64.0f / 64.0f, 1.0f).image == b);
    EXPECT_TRUE (halvor::blendPlaced (pa, {}, 0.5f, 1.0f).image == a);
    EXPECT_TRUE (halvor::blendPlaced ({}, pb, 0.25f, 1.0f).image == b);
    const auto same = halvor::blendPlaced (pa, pb, 0.5f, 1.0f);
    EXPECT_EQ (same.area, pa.area);
    EXPECT_EQ (byteAt (same.image, 1, 1, 2), byteAt (half, 1, 1, 2));
}

TEST (CabinLightBlend, UnequalRectanglesBlendOnTheirUnion)
{
    const halvor::Placed a { solid (10, 10, juce::Colour (0xffc00000)), { 0, 0, 10, 10 } };
    const halvor::Placed b { solid (5, 5, juce::Colour (0xff0000c0)), { 5, 5, 10, 10 } }; // stretched twice
    const float s = 2.0f;
    const auto blended = halvor::blendPlaced (a, b, 0.5f, s);
    EXPECT_EQ (blended.area, juce::Rectangle<float> (0, 0, 15, 15));
    ASSERT_EQ (blended.image.getBounds(), juce::Rectangle<int> (0, 0, 30, 30));

    // Each canvas holds its picture only over its own rectangle, at the canvas scale.
    const auto ca = halvor::renderPlaced (a, blended.area, s), cb = halvor::renderPlaced (b, blended.area, s);
    const struct
    {
        int x, y;
        juce::uint32 a, b;
    } points[] = { { 4, 4, 0xffc00000, 0 }, { 15, 15, 0xffc00000, 0xff0000c0 }, { 25, 25, 0, 0xff0000c0 }, { 26, 3, 0, 0 } };
    for (const auto& p : points)
    {
        EXPECT_EQ (ca.getPixelAt (p.x, p.y).getARGB(), p.a) << p.x << "," << p.y;
        EXPECT_EQ (cb.getPixelAt (p.x, p.y).getARGB(), p.b) << p.x << "," << p.y;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (byteAt (blended.image, p.x, p.y, k), (byteAt (ca, p.x, p.y, k) + byteAt (cb, p.x, p.y, k) + 1) / 2);
    }
}

halvor::CabinLight lightOf (juce::Colour colour)
{
    halvor::CabinLight l;
    l.dashboard = { solid (8, 4, colour), { 0, 0, 1672, 941 } };
    l.needles[2] = { solid (4, 4, colour), { 661, 676, 62, 62 } };
    l.scale = 0.5f;
    return l;
}

TEST (CabinLightMix, AnUnchangedMixComesFromTheCache)
{
    const auto clean = lightOf (juce::Colour (0xffff0000)), dirty = lightOf (juce::Colour (0xff0000ff)),
               flash = lightOf (juce::Colour (0xffffffff));
    halvor::LightMix mix;

    // The ends are the records' own pictures, without a blend.
    EXPECT_TRUE (mix.mix (0, -1, &clean, &dirty, nullptr).dashboard.image == clean.dashboard.image);
    EXPECT_TRUE (mix.mix (64, -1, &clean, &dirty, nullptr).needles[2].image == dirty.needles[2].image);
    EXPECT_TRUE (mix.mix (90, -1, &clean, &dirty, nullptr).dashboard.image == dirty.dashboard.image);
    EXPECT_EQ (mix.blendCount(), 0);

    const auto& half = mix.mix (32, -1, &clean, &dirty, nullptr);
    EXPECT_EQ (mix.blendCount(), 1);
    EXPECT_FLOAT_EQ (half.scale, 0.5f);
    const auto shown = half.dashboard.image;
    EXPECT_EQ (half.dashboard.image.getPixelAt (1, 1).getARGB(), 0xff800080u);
    EXPECT_TRUE (mix.mix (32, -1, &clean, &dirty, nullptr).dashboard.image == shown);
    EXPECT_EQ (mix.blendCount(), 1);

    // A flash mix of −1, or no flash record, gives the base blend itself.
    EXPECT_TRUE (mix.mix (32, -1, &clean, &dirty, &flash).dashboard.image == shown);
    EXPECT_TRUE (mix.mix (32, 40, &clean, &dirty, nullptr).dashboard.image == shown);
    EXPECT_EQ (mix.blendCount(), 1);

    // A flash over it: one blend, then the cache again.
    const auto lit = mix.mix (32, 32, &clean, &dirty, &flash).dashboard.image;
    EXPECT_EQ (mix.blendCount(), 2);
    EXPECT_EQ (lit.getPixelAt (0, 0).getARGB(), 0xffc080c0u);
    EXPECT_TRUE (mix.mix (32, 32, &clean, &dirty, &flash).dashboard.image == lit);
    EXPECT_EQ (mix.blendCount(), 2);

    // Another record, a reset: blended anew.
    const auto other = lightOf (juce::Colour (0xff00ff00));
    mix.mix (32, 32, &clean, &other, &flash);
    EXPECT_EQ (mix.blendCount(), 4);
    mix.reset();
    mix.mix (32, 32, &clean, &other, &flash);
    EXPECT_EQ (mix.blendCount(), 6);
}

/** Every layer of the clean light as a small picture of its own width in the art folder. */
void writeCleanLayers (const juce::File& folder)
{
    for (int i = 0; i < halvor::cabinLayerCount; ++i)
    {
        const auto& layer = halvor::cabinLayers[(size_t) i];
        const int w = (int) layer.design.w / 4, h = (int) layer.design.h / 4;
        writeLossless (folder.getChildFile (halvor::lightFileName (layer.name, 0)), boxed (w, h, 2, 2, w - 3, h - 3));
    }
}

TEST (CabinLightBadInput, ABadFileLeavesOnlyItsLayerEmpty)
{
    ArtDir d;
    writeCleanLayers (d.art);
    const auto all = halvor::makeCabinLight (halvor::cleanLight, 0.5f);
    ASSERT_NE (all, nullptr);
    for (int i = 0; i < halvor::cabinLayerCount; ++i)
    {
        EXPECT_FALSE (all->layer (i).isEmpty()) << halvor::cabinLayers[(size_t) i].name;
        const auto& design = halvor::cabinLayers[(size_t) i].design;
        // Opaque from two pixels in on each side of a picture of a quarter of the design's units.
        const double u = (int) design.w / 4 / design.w;
        EXPECT_NEAR (all->layer (i).area.getX(), design.x + 2 / u, 1e-3) << halvor::cabinLayers[(size_t) i].name;
        EXPECT_NEAR (all->layer (i).area.getWidth(), ((int) design.w / 4 - 4) / u, 1e-3) << halvor::cabinLayers[(size_t) i].name;
    }
    EXPECT_FLOAT_EQ (halvor::makeCabinLight (0, 7.0f)->scale, 2.0f);
    EXPECT_FLOAT_EQ (halvor::makeCabinLight (0, 0.0f)->scale, 0.25f);

    // One fault per layer; an empty place for it alone, and the record still arrives.
    const auto file = [&d] (int layer) { return d.art.getChildFile (halvor::lightFileName (halvor::cabinLayers[(size_t) layer].name, 0)); };
    writeLossless (file (3), pattern (40, 30, [] (int, int) { return 0x80808000u; })); // transparent glass
    ASSERT_TRUE (file (1).replaceWithData ("", 0));                                    // zero-length wheel
    juce::MemoryBlock needle;
    ASSERT_TRUE (file (5).loadFileAsData (needle));
    ASSERT_TRUE (file (5).replaceWithData (needle.getData(), needle.getSize() / 2)); // cut incline needle
    const auto huge = corvanetest::claimedHeader (16383, 16383);
    ASSERT_TRUE (file (0).replaceWithData (huge.getData(), huge.getSize())); // a dashboard claiming 16383 × 16383
    ASSERT_TRUE (file (12).deleteFile());                                    // no sharp drum

    const auto some = halvor::makeCabinLight (halvor::cleanLight, 0.5f);
    ASSERT_NE (some, nullptr);
    for (int i = 0; i < halvor::cabinLayerCount; ++i)
    {
        const bool bad = i == 0 || i == 1 || i == 3 || i == 5 || i == 12;
        EXPECT_EQ (some->layer (i).isEmpty(), bad) << halvor::cabinLayers[(size_t) i].name;
        if (bad)
        {
            EXPECT_EQ (some->layer (i).area, juce::Rectangle<float>()) << halvor::cabinLayers[(size_t) i].name;
        }
    }
    EXPECT_GT (halvor::heldBytes (*all), halvor::heldBytes (*some));
}
} // namespace

namespace
{
// The drawn cabin on a plain sky: drums, dashboard, wheel, front, needles at sample readings
// and glass, each placed picture stretched into its rectangle: for a look by eye.
juce::Image composed (const halvor::CabinLight& light, float scale)
{
    juce::Image out (juce::Image::ARGB, juce::roundToInt (1672 * scale), juce::roundToInt (941 * scale), true);
    juce::Graphics g (out);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a6ea8), 0, 0, juce::Colour (0xffe8b080), 0, 640, false));
    g.fillRect (0, 0, 1672, 941);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto stretched = [&g] (const halvor::Placed& p, juce::Rectangle<float> into) {
        if (! p.isEmpty())
            g.drawImage (p.image, into, juce::RectanglePlacement::stretchToFit);
    };
    const auto turned = [&g] (const halvor::Placed& p, double degrees, float px, float py) {
        if (p.isEmpty())
            return;
        g.drawImageTransformed (p.image, juce::AffineTransform::scale (p.area.getWidth() / (float) p.image.getWidth(),
                                                                       p.area.getHeight() / (float) p.image.getHeight())
                                             .translated (p.area.getX(), p.area.getY())
                                             .rotated ((float) (degrees * juce::MathConstants<double>::pi / 180.0), px, py));
    };
    // Face 1 of each strip (C, and the sharp) in its window.
    for (size_t d = 0; d < 2; ++d)
    {
        const auto& strip = d == 0 ? light.drumNote : light.drumSharp;
        const auto& drum = halvor::drums[d];
        if (strip.isEmpty())
            continue;
        const int k = strip.image.getHeight() / 256;
        const auto face = strip.image.getClippedImage ({ 0, 32 * k - 1 * k, strip.image.getWidth(), 34 * k });
        g.drawImage (face, { (float) (drum.centreX - drum.width / 2), (float) (drum.centreY - 17), (float) drum.width, 34.0f });
    }
    stretched (light.dashboard, light.dashboard.area);
    turned (light.wheel, -12.0, 836, 577);
    stretched (light.front, light.front.area);
    const double readings[] = { 30, 6, 0.4, 3.2, 0.32, 0.7, 12 };
    for (int i = 0; i < 7; ++i)
        turned (light.needles[(size_t) i], halvor::dialAngle (i, readings[i]), (float) halvor::instruments[(size_t) i].centreX,
                (float) halvor::instruments[(size_t) i].centreY);
    stretched (light.glass, light.glass.area);
    return out;
}

} // namespace

TEST (CabinLightProduct, TheBuiltSetLoadsTrimmedAndPlacedOnItsTables)
{
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR);
    qmtest::ScopedEnv none (halvor::artDirVariable, std::nullopt);
    std::shared_ptr<halvor::CabinLight> lights[3];
    const char* const names[] = { "clean", "dirty", "flash" };
    for (int light = 0; light < 3; ++light)
        for (const float scale : { 2.0f, 1.0f })
        {
            const auto made = halvor::makeCabinLight (light, scale);
            ASSERT_NE (made, nullptr);
            for (int i = 0; i < halvor::cabinLayerCount; ++i)
            {
                const auto& table = halvor::cabinLayers[(size_t) i];
                const auto& p = made->layer (i);
                ASSERT_FALSE (p.isEmpty()) << table.name << " " << light;
                // Trimmed within the design, at the scale's pixels per unit.
                const juce::Rectangle<float> design ((float) table.design.x, (float) table.design.y, (float) table.design.w,
                                                     (float) table.design.h);
                EXPECT_TRUE (design.expanded (0.01f).contains (p.area)) << table.name;
                EXPECT_NEAR (p.image.getWidth(), p.area.getWidth() * scale, 1.0) << table.name;
                EXPECT_NEAR (p.image.getHeight(), p.area.getHeight() * scale, 1.0) << table.name;
            }
            // Turned parts centred where they turn; the panel and the strips whole.
            EXPECT_EQ (made->dashboard.area, juce::Rectangle<float> (0, 0, 1672, 941));
            EXPECT_EQ (made->drumNote.area, juce::Rectangle<float> (0, 0, 32, 256));
            EXPECT_EQ (made->drumSharp.area, juce::Rectangle<float> (0, 0, 22, 256));
            EXPECT_NEAR (made->wheel.area.getCentreX(), halvor::wheelPivot.x, 0.5);
            EXPECT_NEAR (made->wheel.area.getCentreY(), halvor::wheelPivot.y, 0.5);
            for (size_t n = 0; n < 7; ++n)
            {
                EXPECT_NEAR (made->needles[n].area.getCentreX(), halvor::instruments[n].centreX, 0.5) << n;
                EXPECT_NEAR (made->needles[n].area.getCentreY(), halvor::instruments[n].centreY, 0.5) << n;
            }
            if (scale == 1.0f)
                lights[light] = made;
        }
    for (int light = 0; light < 3; ++light)
        corvanetest::saveNoteShot (composed (*lights[light], 1.0f), juce::String ("cabin-") + names[light], "159");
    halvor::LightMix mix;
    corvanetest::saveNoteShot (composed (mix.mix (32, 24, lights[0].get(), lights[1].get(), lights[2].get()), 1.0f), "cabin-half-dirty-flash",
                               "159");

    halvor::HalvorGl::Picture picture;
    ASSERT_TRUE (halvor::shippedArt().loadPicture ("dashboard", 0, picture));
    EXPECT_EQ (picture.width, 3344);
    EXPECT_EQ (picture.height, 1882);
}
