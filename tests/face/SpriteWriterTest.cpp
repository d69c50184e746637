// The WebP writer, its files read back with libwebp itself rather than through our decoder.

#include "face/SpriteWriter.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <webp/decode.h>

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
