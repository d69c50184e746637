/*
 * Turns JUCE images into lossy WebP files under an export folder and hands back the juce::var
 * entries that name them. encodeWebp does the pixel and encoder work in memory, saveWebp puts the
 * bytes on disk, and writeSprite and writeSpriteSet choose paths, sizes and qualities on top.
 * writeSprite adds to a log the caller owns and webEntryFor answers from that log, so a name is
 * found only after its write succeeded. writeSpriteSet keeps no log.
 */
#include "face/SpriteWriter.h"

#include "face/Art.h"
#include "face/Draw.h"

#include <webp/encode.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace face
{
juce::MemoryBlock encodeWebp (const juce::Image& image, float quality, int method)
{
    if (! image.isValid())
        return {};
    const int width = image.getWidth(), height = image.getHeight();
    // Tested before anything is allocated; it also bounds the byte strides given to the encoder as
    // int further down.
    if (width > art::maxWebpSide || height > art::maxWebpSide)
        return {};
    const auto argb = image.getFormat() == juce::Image::ARGB ? image : image.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData pixels (argb, juce::Image::BitmapData::readOnly);

    // The scan stops at the first row with a pixel that is not opaque. A fully opaque image is
    // then passed on with three channels.
    bool alpha = false;
    for (int y = 0; y < height && ! alpha; ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
        alpha = std::any_of (row, row + width, [] (const juce::PixelARGB& p) { return p.getAlpha() < 255; });
    }

    // The framework's pixels are premultiplied; the encoder wants straight colour.
    const int channels = alpha ? 4 : 3;
    // Rows are packed without padding, whatever line stride the bitmap has, so the import's stride
    // is width times channels.
    std::vector<std::uint8_t> buffer ((std::size_t) width * (std::size_t) height * (std::size_t) channels);
    auto* out = buffer.data();
    for (int y = 0; y < height; ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < width; ++x)
        {
            const auto& p = row[x];
            const std::uint32_t a = p.getAlpha();
            // Undoes the premultiplication: a stored 64 at alpha 128 becomes 64 * 255 / 128 = 127,
            // truncated. Alpha 0 has to be caught first, as it would divide by zero, and the min
            // keeps a channel larger than its alpha from wrapping in the cast to a byte.
            const auto straight = [a] (std::uint32_t c) -> std::uint8_t {
                if (a == 255)
                    return (std::uint8_t) c;
                if (a == 0)
                    return 0;
                return (std::uint8_t) std::min<std::uint32_t> (255, c * 255 / a);
            };
            *out++ = straight (p.getRed());
            *out++ = straight (p.getGreen());
            *out++ = straight (p.getBlue());
            if (alpha)
                *out++ = (std::uint8_t) a;
        }
    }

    WebPConfig config;
    if (! WebPConfigInit (&config))
        return {};
    config.quality = std::clamp (quality, 0.0f, 100.0f);
    config.method = std::clamp (method, 0, 6);
    WebPPicture picture;
    // The early returns end here: from the import on, the picture and the writer own memory, and
    // every path must reach the two release calls below.
    if (! WebPPictureInit (&picture))
        return {};
    picture.width = width;
    picture.height = height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit (&writer);
    picture.writer = WebPMemoryWrite;
    // WebPMemoryWrite finds its writer through custom_ptr, so the writer has to stay alive until
    // WebPEncode has returned.
    picture.custom_ptr = &writer;
    const int imported = alpha ? WebPPictureImportRGBA (&picture, buffer.data(), width * 4)
                               : WebPPictureImportRGB (&picture, buffer.data(), width * 3);
    juce::MemoryBlock encoded;
    // A failed import skips the encoder, and bytes left by a failed encode are dropped. append
    // copies, so the writer can be cleared afterwards.
    if (imported && WebPEncode (&config, &picture) && writer.size > 0)
        encoded.append (writer.mem, writer.size);
    WebPPictureFree (&picture);
    WebPMemoryWriterClear (&writer);
    return encoded;
}

bool saveWebp (const juce::File& file, const juce::Image& image, float quality)
{
    const auto encoded = encodeWebp (image, quality);
    if (encoded.isEmpty())
        return false;
    // The result is not looked at: if the folder cannot be made, the write below fails and reports
    // it.
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (encoded.getData(), encoded.getSize());
}

juce::String spritePath (const juce::String& name) { return "sprites/" + name + ".webp"; }

juce::var writeSprite (const juce::File& folder, const juce::String& name, const juce::Image& image,
                       std::vector<SpriteBound>& log)
{
    // One relative path serves both as the file's place and as the returned value, so the two
    // cannot drift apart.
    const auto path = spritePath (name);
    if (! saveWebp (folder.getChildFile (path), image, 70.0f))
        return {};
    log.push_back ({ name, imageBounds (image) });
    return path;
}

juce::var webEntryFor (const std::vector<SpriteBound>& log, const juce::String& name)
{
    // The path depends on the name alone, so the first match is enough and a name logged twice
    // gives the same answer.
    for (const auto& written : log)
        if (written.name == name)
            return spritePath (name);
    return {};
}

juce::Image downscale (const juce::Image& image, int width, int height)
{
    // Example: 1000 x 600 down to 200 x 100 goes through 500 x 300 and 250 x 150, then takes the
    // last step. The jmax in the loop holds a side that has reached its target while the other
    // goes on halving.
    const int w = juce::jmax (1, width), h = juce::jmax (1, height);
    auto current = image;
    if (! current.isValid())
        return current;
    // Halving first keeps fine detail from aliasing in one large step.
    while (current.getWidth() > 2 * w || current.getHeight() > 2 * h)
        current = current.rescaled (juce::jmax (w, current.getWidth() / 2), juce::jmax (h, current.getHeight() / 2),
                                    juce::Graphics::highResamplingQuality);
    // A side of exactly twice the target is not halved in the loop, so a plain 2:1 reduction is
    // this single resample.
    if (current.getWidth() != w || current.getHeight() != h)
        current = current.rescaled (w, h, juce::Graphics::highResamplingQuality);
    return current;
}

juce::var spriteSetEntry (const juce::String& base, const juce::String& key)
{
    auto* entry = new juce::DynamicObject();
    entry->setProperty (key, base + ".webp");
    entry->setProperty (key + "1x", base + "@1x.webp");
    entry->setProperty (key + "Half", base + "@half.webp");
    // The var shares ownership of the object by reference count, so nothing here deletes it.
    return juce::var (entry);
}

juce::var writeSpriteSet (const juce::File& folder, const juce::String& base, const juce::Image& image,
                          const juce::String& key, float halfQuality)
{
    // Without this test a null image would still get an entry, since the results of the saves are
    // not used.
    if (! image.isValid())
        return {};
    const int w = image.getWidth(), h = image.getHeight();
    saveWebp (folder.getChildFile (base + ".webp"), image, 70.0f);
    // Both smaller sizes are made from the full image, not from each other. Integer division drops
    // the remainder: a width of 301 gives 150 and 75.
    saveWebp (folder.getChildFile (base + "@1x.webp"), downscale (image, w / 2, h / 2), 70.0f);
    saveWebp (folder.getChildFile (base + "@half.webp"), downscale (image, w / 4, h / 4), halfQuality);
    return spriteSetEntry (base, key);
}
} // namespace face
