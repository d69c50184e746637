#pragma once

// Small picture files for the Corvane art tests: exact (lossless) WebP files and a bare header
// that claims any size, and the shots saved for the notes.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <webp/encode.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace corvanetest
{
/** Straight RGBA rows. */
struct Rgba
{
    int w = 0, h = 0;
    std::vector<std::uint8_t> bytes;
};

/** Each pixel's 0xRRGGBBAA from the function of (x, y). */
template <typename F>
Rgba pattern (int w, int h, F pixel)
{
    Rgba p { w, h, std::vector<std::uint8_t> ((size_t) w * (size_t) h * 4) };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const std::uint32_t v = pixel (x, y);
            for (int k = 0; k < 4; ++k)
                p.bytes[((size_t) y * (size_t) w + (size_t) x) * 4 + (size_t) k] = (std::uint8_t) (v >> (24 - 8 * k));
        }
    return p;
}

inline void writeLossless (const juce::File& file, const Rgba& p)
{
    std::uint8_t* out = nullptr;
    const auto size = WebPEncodeLosslessRGBA (p.bytes.data(), p.w, p.h, p.w * 4, &out);
    ASSERT_GT (size, 0u);
    ASSERT_TRUE (file.replaceWithData (out, size));
    WebPFree (out);
}

/** A still lossless WebP header claiming width × height, padded to 40 bytes: no picture data. */
inline juce::MemoryBlock claimedHeader (int width, int height)
{
    const std::uint32_t bits = (std::uint32_t) (width - 1) | (std::uint32_t) (height - 1) << 14;
    std::uint8_t b[40] = { 'R', 'I', 'F', 'F', 32, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 20, 0, 0, 0, 0x2f };
    std::memcpy (b + 21, &bits, 4); // little-endian, as the format stores it
    return { b, sizeof b };
}
/** The picture saved as a test shot and, where the notes folder exists, as a PNG under the
    issue's screenshots. */
inline void saveNoteShot (const juce::Image& image, const juce::String& name, const juce::String& issue)
{
    qmtest::saveShot (image, name);
    const juce::File folder ("/work/notes/shots/" + issue);
    if (! folder.getParentDirectory().isDirectory())
        return;
    folder.createDirectory();
    juce::PNGImageFormat png;
    juce::FileOutputStream out (folder.getChildFile (name + ".png"));
    if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
        png.writeImageToStream (image, out);
}
} // namespace corvanetest
