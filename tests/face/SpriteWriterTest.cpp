// The WebP writer, its files read back with libwebp itself rather than through our decoder.

#include "face/SpriteWriter.h"
#include "support/Fixtures.h"
#include "support/WebpRead.h"

#include <gtest/gtest.h>

#include <webp/decode.h>

#include <algorithm>
#include <vector>

namespace
{
struct Decoded
{
    bool hasAlpha = false;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

Decoded decode (const juce::MemoryBlock& bytes)
{
    Decoded d;
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    WebPBitstreamFeatures features;
    if (WebPGetFeatures (data, bytes.getSize(), &features) != VP8_STATUS_OK)
        return d;
    d.hasAlpha = features.has_alpha != 0;
    std::uint8_t* pixels = WebPDecodeRGBA (data, bytes.getSize(), &d.width, &d.height);
    if (pixels != nullptr)
        d.rgba.assign (pixels, pixels + (size_t) d.width * (size_t) d.height * 4);
    WebPFree (pixels);
    return d;
}

juce::Image filled (int w, int h, juce::PixelARGB premultiplied)
{
    juce::Image image (juce::Image::ARGB, w, h, false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y)) = premultiplied;
    return image;
}

TEST (WebpWriter, StraightColourAndAlphaOnlyWhenNeeded)
{
    // Premultiplied red 64 at alpha 128 is straight red 64 × 255 / 128 = 127.
    const auto half = decode (face::encodeWebp (filled (16, 16, juce::PixelARGB (128, 64, 0, 0)), 100.0f));
    ASSERT_EQ (half.width, 16);
    EXPECT_TRUE (half.hasAlpha);
    EXPECT_NEAR (half.rgba[(8 * 16 + 8) * 4 + 0], 127, 1);
    EXPECT_EQ (half.rgba[(8 * 16 + 8) * 4 + 3], 128);

    // Nothing shows through alpha 0, whatever colour the pixel held.
    const auto clear = decode (face::encodeWebp (filled (8, 8, juce::PixelARGB (0, 200, 30, 90)), 100.0f));
    ASSERT_EQ (clear.width, 8);
    for (auto v : clear.rgba)
        ASSERT_EQ (v, 0);

    auto opaque = filled (20, 10, juce::PixelARGB (255, 10, 200, 30));
    EXPECT_FALSE (decode (face::encodeWebp (opaque, 80.0f)).hasAlpha);
    opaque.setPixelAt (19, 9, juce::Colour ((juce::uint8) 10, 200, 30, (juce::uint8) 254));
    EXPECT_TRUE (decode (face::encodeWebp (opaque, 80.0f)).hasAlpha);

    // An RGB image is taken as it is, opaque.
    juce::Image rgb (juce::Image::RGB, 6, 6, true);
    const auto fromRgb = decode (face::encodeWebp (rgb, 80.0f));
    EXPECT_EQ (fromRgb.width, 6);
    EXPECT_FALSE (fromRgb.hasAlpha);
    EXPECT_TRUE (face::encodeWebp ({}, 80.0f).isEmpty());
}

TEST (WebpWriter, SidesUpToTheFormatsLimitAndTheFileWrittenWhole)
{
    qmtest::TempDir dir;
    const juce::File folder (juce::String (dir.path().string()));
    const auto widest = folder.getChildFile ("new/sub/widest.webp");
    ASSERT_TRUE (face::saveWebp (widest, filled (16383, 1, juce::PixelARGB (255, 1, 2, 3)), 70.0f));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (widest.loadFileAsData (bytes));
    EXPECT_EQ (decode (bytes).width, 16383);

    EXPECT_TRUE (face::encodeWebp (filled (16384, 1, juce::PixelARGB (255, 1, 2, 3)), 70.0f).isEmpty());
    EXPECT_TRUE (face::encodeWebp (filled (1, 16384, juce::PixelARGB (255, 1, 2, 3)), 70.0f).isEmpty());
    const auto refused = folder.getChildFile ("refused.webp");
    EXPECT_FALSE (face::saveWebp (refused, filled (16384, 1, juce::PixelARGB (255, 1, 2, 3)), 70.0f));
    EXPECT_FALSE (refused.exists());

    // Nothing encoded leaves an existing file as it was.
    ASSERT_TRUE (widest.replaceWithText ("kept"));
    EXPECT_FALSE (face::saveWebp (widest, {}, 70.0f));
    EXPECT_EQ (widest.loadFileAsString(), "kept");
    // The replacement is whole: a new picture over it reads back at its own size.
    ASSERT_TRUE (face::saveWebp (widest, filled (3, 2, juce::PixelARGB (255, 9, 9, 9)), 70.0f));
    juce::MemoryBlock replaced;
    ASSERT_TRUE (widest.loadFileAsData (replaced));
    EXPECT_EQ (decode (replaced).width, 3);
}

TEST (WebpWriter, QualityIsClampedAndChangesTheBytes)
{
    juce::Image noisy (juce::Image::ARGB, 64, 64, false);
    juce::Random random (5);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noisy.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    const auto low = face::encodeWebp (noisy, 5.0f), high = face::encodeWebp (noisy, 95.0f);
    EXPECT_LT (low.getSize(), high.getSize());
    EXPECT_EQ (face::encodeWebp (noisy, -20.0f), face::encodeWebp (noisy, 0.0f));
    EXPECT_EQ (face::encodeWebp (noisy, 400.0f), face::encodeWebp (noisy, 100.0f));
}
} // namespace

namespace
{
using qmtest::webpSize;

TEST (SpriteSets, ThreeSizesFromTheWholePictureDownToAQuarter)
{
    qmtest::TempDir dir;
    const juce::File folder (juce::String (dir.path().string()));
    struct Case
    {
        int w, h;
        juce::Point<int> full, oneX, half;
    };
    // Integer halves and quarters, never below one pixel.
    const Case cases[] = {
        { 3344, 1882, { 3344, 1882 }, { 1672, 941 }, { 836, 470 } },
        { 3, 3, { 3, 3 }, { 1, 1 }, { 1, 1 } },
        { 9, 2, { 9, 2 }, { 4, 1 }, { 2, 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const juce::String base ("set-" + juce::String (c.w));
        const auto entry = face::writeSpriteSet (folder, base, filled (c.w, c.h, juce::PixelARGB (255, 90, 120, 30)),
                                                 "cabin", 80.0f);
        EXPECT_EQ (webpSize (folder.getChildFile (base + ".webp")), c.full);
        EXPECT_EQ (webpSize (folder.getChildFile (base + "@1x.webp")), c.oneX);
        EXPECT_EQ (webpSize (folder.getChildFile (base + "@half.webp")), c.half);
        EXPECT_EQ (juce::JSON::toString (entry, true),
                   "{\"cabin\": \"" + base + ".webp\", \"cabin1x\": \"" + base + "@1x.webp\", \"cabinHalf\": \"" + base
                       + "@half.webp\"}");
    }

    // A null picture writes nothing and names nothing.
    EXPECT_TRUE (face::writeSpriteSet (folder, "none", {}, "poster", 70.0f).isVoid());
    EXPECT_FALSE (folder.getChildFile ("none.webp").exists());

    // Files that cannot be written still leave their names in the entry.
    const auto blocked = folder.getChildFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("a file where a folder should be"));
    const auto entry = face::writeSpriteSet (blocked, "poster", filled (8, 8, juce::PixelARGB (255, 1, 2, 3)), "poster", 70.0f);
    EXPECT_EQ (entry["posterHalf"].toString(), "poster@half.webp");
    EXPECT_FALSE (blocked.getChildFile ("poster.webp").exists());
}

TEST (SpriteSets, DownscaleHalvesUntilNearThenLandsOnTheTargetWithoutAliasing)
{
    // One-pixel black and white columns: at a quarter of the width every pixel must be the
    // average grey; a single coarse resample would keep stripes.
    juce::Image stripes (juce::Image::ARGB, 3344, 40, false);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 3344; ++x)
            stripes.setPixelAt (x, y, (x % 2) == 0 ? juce::Colours::black : juce::Colours::white);
    const auto quarter = face::downscale (stripes, 836, 10);
    ASSERT_EQ (quarter.getWidth(), 836);
    ASSERT_EQ (quarter.getHeight(), 10);
    for (int x = 2; x < 834; x += 7)
        ASSERT_NEAR (quarter.getPixelAt (x, 5).getRed(), 127, 12) << "at x " << x;

    // Noise at a quarter size against a naive mean over each 4 x 4 block: two halvings make
    // that mean; a single large step samples only a few of the sixteen pixels.
    juce::Image noise (juce::Image::ARGB, 400, 200, false);
    juce::Random random (11);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x)
        {
            const auto v = (juce::uint8) random.nextInt (256);
            noise.setPixelAt (x, y, juce::Colour (v, v, v));
        }
    const auto small = face::downscale (noise, 100, 50);
    ASSERT_EQ (small.getWidth(), 100);
    int worst = 0;
    for (int y = 1; y < 49; ++y)
        for (int x = 1; x < 99; ++x)
        {
            int sum = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                    sum += noise.getPixelAt (4 * x + i, 4 * y + j).getRed();
            worst = std::max (worst, std::abs (small.getPixelAt (x, y).getRed() - sum / 16));
        }
    EXPECT_LE (worst, 24) << "the largest distance from the block means";

    struct Case
    {
        int fromW, fromH, toW, toH, w, h;
    };
    const Case sizes[] = {
        { 100, 50, 30, 20, 30, 20 }, // halved once to 50 x 25, then onto the target
        { 100, 50, 0, -4, 1, 1 },    // a side below 1 is 1
        { 10, 10, 40, 40, 40, 40 },  // upward in one step
        { 5000, 3, 7, 3, 7, 3 },     // halved on one side only
    };
    for (const auto& c : sizes)
    {
        const auto out = face::downscale (filled (c.fromW, c.fromH, juce::PixelARGB (255, 200, 40, 40)), c.toW, c.toH);
        EXPECT_EQ (out.getWidth(), c.w);
        EXPECT_EQ (out.getHeight(), c.h);
        EXPECT_NEAR (out.getPixelAt (out.getWidth() / 2, out.getHeight() / 2).getRed(), 200, 2);
    }

    // A picture of the target size is the same picture.
    const auto same = filled (12, 6, juce::PixelARGB (255, 1, 2, 3));
    EXPECT_EQ (face::downscale (same, 12, 6).getPixelData(), same.getPixelData());
}

TEST (SingleSprites, WrittenUnderSpritesWithTheirOpaqueBoxOnlyWhenTheFileIsThere)
{
    qmtest::TempDir dir;
    const juce::File folder (juce::String (dir.path().string()));
    std::vector<face::SpriteBound> log;
    EXPECT_EQ (face::spritePath ("knob-drive"), "sprites/knob-drive.webp");

    // An opaque block at (3, 2), 4 x 5, in a clear 10 x 10 picture.
    juce::Image dot (juce::Image::ARGB, 10, 10, true);
    juce::Graphics (dot).fillRect (juce::Rectangle<int> (3, 2, 4, 5).toFloat());
    EXPECT_EQ (face::writeSprite (folder, "dot", dot, log).toString(), "sprites/dot.webp");
    EXPECT_EQ (webpSize (folder.getChildFile ("sprites/dot.webp")), juce::Point<int> (10, 10));

    // Alpha 128 everywhere is not opaque enough to count: written, with an empty box.
    EXPECT_EQ (face::writeSprite (folder, "faint", filled (6, 6, juce::PixelARGB (128, 60, 60, 60)), log).toString(),
               "sprites/faint.webp");
    EXPECT_TRUE (folder.getChildFile ("sprites/faint.webp").existsAsFile());

    // Refused pictures give void and leave no record.
    EXPECT_TRUE (face::writeSprite (folder, "wide", filled (16384, 1, juce::PixelARGB (255, 1, 1, 1)), log).isVoid());
    EXPECT_TRUE (face::writeSprite (folder, "null", {}, log).isVoid());
    EXPECT_FALSE (folder.getChildFile ("sprites/wide.webp").exists());

    // The same name twice: two records, one path.
    EXPECT_EQ (face::writeSprite (folder, "dot", dot, log).toString(), "sprites/dot.webp");

    ASSERT_EQ (log.size(), 3u);
    EXPECT_EQ (log[0].name, "dot");
    EXPECT_EQ (log[0].bounds, juce::Rectangle<float> (3, 2, 4, 5));
    EXPECT_EQ (log[1].name, "faint");
    EXPECT_EQ (log[1].bounds, juce::Rectangle<float> (0, 0, 0, 0));
    EXPECT_EQ (log[2].name, "dot");

    EXPECT_EQ (face::webEntryFor (log, "dot").toString(), "sprites/dot.webp");
    EXPECT_EQ (face::webEntryFor (log, "faint").toString(), "sprites/faint.webp");
    EXPECT_TRUE (face::webEntryFor (log, "wide").isVoid());
    EXPECT_TRUE (face::webEntryFor (log, "Dot").isVoid());
    EXPECT_TRUE (face::webEntryFor (log, "do").isVoid());
}
} // namespace
