#pragma once

// WebP files read back with libwebp itself, not through the product's own decoder: the
// independent reader of the tests that check written pictures.

#include <juce_graphics/juce_graphics.h>

#include <webp/decode.h>

#include <cstdint>
#include <vector>

namespace qmtest
{
/** A decoded picture, straight RGBA rows; empty for a missing or broken file. */
struct WebpPixels
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    juce::Colour at (int x, int y) const
    {
        const auto* p = &rgba[((size_t) y * (size_t) width + (size_t) x) * 4];
        return juce::Colour (p[0], p[1], p[2], p[3]);
    }
};

inline WebpPixels readWebp (const juce::File& file)
{
    WebpPixels d;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return d;
    auto* pixels = WebPDecodeRGBA (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize(), &d.width, &d.height);
    if (pixels != nullptr)
        d.rgba.assign (pixels, pixels + (size_t) d.width * (size_t) d.height * 4);
    else
        d.width = d.height = 0;
    WebPFree (pixels);
    return d;
}

/** The size libwebp reads from the file's header; 0 x 0 for a missing or broken file. */
inline juce::Point<int> webpSize (const juce::File& file)
{
    juce::MemoryBlock bytes;
    int w = 0, h = 0;
    if (! file.loadFileAsData (bytes)
        || ! WebPGetInfo (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize(), &w, &h))
        return {};
    return { w, h };
}
} // namespace qmtest
