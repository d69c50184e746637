/*
 * Locates an amp's art files and turns picture bytes into images. The load functions resolve a
 * path, read the whole file and pass the bytes to decodeImage, which picks the decoder by file
 * name. On both routes the sides are read from the header and checked with imageFits before a
 * decoder fills an image. A failed load comes back as an empty string or a null image, and the
 * functions keep no state between calls.
 */
#include "face/Art.h"

#include "appkit/Folders.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <webp/decode.h>

namespace art
{
juce::File facesFolder (const juce::String& folderName)
{
    return mirelka::appkit::factoryFolder().getChildFile ("Faces").getChildFile (folderName);
}

juce::String pathOf (const juce::String& folderName, const juce::String& fileName, const char* environmentVariable)
{
    if (environmentVariable != nullptr)
    {
        const char* overrideFolder = std::getenv (environmentVariable);
        // An empty variable counts as unset. A file missing from the override folder falls through
        // to the default one, so the override may hold just the files it replaces.
        if (overrideFolder != nullptr && *overrideFolder != 0)
        {
            // A relative folder is taken from the working folder, as a shell would.
            const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (overrideFolder);
            const auto file = folder.getChildFile (fileName);
            if (file.existsAsFile())
                return file.getFullPathName();
        }
    }
    return facesFolder (folderName).getChildFile (fileName).getFullPathName();
}

bool exists (const juce::String& folderName, const juce::String& fileName, const char* environmentVariable)
{
    const auto path = pathOf (folderName, fileName, environmentVariable);
    return path.isNotEmpty() && juce::File (path).existsAsFile();
}

juce::String readText (const juce::String& folderName, const juce::String& fileName, const char* environmentVariable)
{
    const auto path = pathOf (folderName, fileName, environmentVariable);
    if (path.isEmpty() || ! juce::File (path).existsAsFile())
        return {};
    return juce::File (path).loadFileAsString();
}

juce::Image loadImage (const juce::String& folderName, const juce::String& fileName, const char* environmentVariable)
{
    const auto path = pathOf (folderName, fileName, environmentVariable);
    juce::MemoryBlock bytes;
    if (path.isEmpty() || ! juce::File (path).existsAsFile() || ! juce::File (path).loadFileAsData (bytes))
        return {};
    return decodeImage (fileName, bytes.getData(), bytes.getSize());
}

juce::Image loadImageArgb (const juce::String& folderName, const juce::String& fileName,
                           const char* environmentVariable)
{
    auto image = loadImage (folderName, fileName, environmentVariable);
    if (image.isValid() && image.getFormat() != juce::Image::ARGB)
        image = image.convertedToFormat (juce::Image::ARGB);
    return image;
}

juce::Image decodeImage (const juce::String& fileName, const void* data, std::size_t numBytes)
{
    if (fileName.endsWithIgnoreCase (".webp"))
        return decodeWebp (data, numBytes);
    long long width = 0, height = 0;
    // The order matters: statedSize fills the sides that imageFits reads, and loadFrom runs after
    // both pass. WebP bytes under another name stop here, since statedSize does not recognise
    // them.
    if (data == nullptr || numBytes < 5 || ! statedSize (data, numBytes, width, height) || ! imageFits (width, height))
        return {};
    return juce::ImageFileFormat::loadFrom (data, numBytes);
}

bool imageFits (long long width, long long height) noexcept
{
    // The side limits come first and bound the product. 16383 by 1024 is 16,776,192 pixels and
    // passes; 16383 by 1025 is 16,792,575 and fails against 16,777,216.
    return width >= 1 && height >= 1 && width <= maxWebpSide && height <= maxWebpSide
           && width * height <= maxWebpPixels;
}

bool statedSize (const void* data, std::size_t n, long long& width, long long& height)
{
    if (data == nullptr)
        return false;
    const auto* b = static_cast<const std::uint8_t*> (data);
    static const std::uint8_t png[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    if (n >= 24 && std::equal (png, png + 8, b))
    {
        // PNG stores its sides big-endian at bytes 16 and 20: 00 00 02 80 reads as 640. The top
        // byte is widened before the shift, so a value of 0x80 or more cannot turn the side
        // negative.
        width = ((long long) b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
        height = ((long long) b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
        return true;
    }
    // No GIF: the framework's GIF decoder reads before its own buffer on the first code of
    // every file, so a GIF (in a device pack's photo, say) never reaches it.
    if (n >= 4 && b[0] == 0xff && b[1] == 0xd8)
    {
        std::size_t i = 2;
        // A frame header is read up to byte i + 8; data cut short before that ends the loop and
        // gives false.
        while (i + 9 < n)
        {
            if (b[i] != 0xff)
                return false;
            const int marker = b[i + 1];
            if (marker == 0xff)
            {
                // Extra 0xff fill bytes may precede a marker, so the scan moves on by one byte.
                ++i;
                continue;
            }
            const std::size_t length = ((std::size_t) b[i + 2] << 8) | b[i + 3];
            // Start-of-frame markers carry the sides; C4, C8 and CC are tables, not frames.
            const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (frame)
            {
                // Byte i + 4 holds the sample precision, and the height comes before the width.
                height = (b[i + 5] << 8) | b[i + 6];
                width = (b[i + 7] << 8) | b[i + 8];
                return true;
            }
            if (length < 2)
                return false;
            // The length counts its own two bytes but not the marker: a segment at 2 with length
            // 16 puts the next one at 20.
            i += 2 + length;
        }
    }
    return false;
}

juce::Image decodeWebp (const void* data, std::size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    WebPBitstreamFeatures features;
    if (WebPGetFeatures (bytes, numBytes, &features) != VP8_STATUS_OK || features.has_animation)
        return {};
    const int width = features.width, height = features.height;
    if (! imageFits (width, height))
        return {};

    // The image starts cleared, so rows the decoder leaves are transparent black.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
    {
        // Opened for reading too, because the pixels are premultiplied in place after decoding.
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        if (pixels.pixelStride != 4 || pixels.data == nullptr)
            return {};
        const auto bufferBytes = (std::size_t) pixels.lineStride * (std::size_t) height;
        // The framework's ARGB pixel is one 32-bit word, so its bytes run B, G, R, A on a
        // little-endian machine and A, R, G, B on a big-endian one.
#if JUCE_BIG_ENDIAN
        const auto* decoded = WebPDecodeARGBInto (bytes, numBytes, pixels.data, bufferBytes, pixels.lineStride);
#else
        const auto* decoded = WebPDecodeBGRAInto (bytes, numBytes, pixels.data, bufferBytes, pixels.lineStride);
#endif
        if (decoded == nullptr)
            return {};
        for (int y = 0; y < height; ++y)
        {
            auto* row = reinterpret_cast<std::uint32_t*> (pixels.getLinePointer (y));
            for (int x = 0; x < width; ++x)
            {
                const std::uint32_t argb = row[x];
                const std::uint32_t alpha = argb >> 24;
                // Opaque pixels must skip the scaling: (255 * 255 + 127) >> 8 is 254, which would
                // darken them.
                if (alpha == 255)
                    continue;
                // The framework's own premultiplication, so the picture blends as its images do.
                const auto scaled = [alpha] (std::uint32_t c) { return (c * alpha + 127) >> 8; };
                // With alpha 128 a channel of 200 becomes (25600 + 127) >> 8 = 100; alpha 0 clears
                // the colour.
                row[x] = alpha << 24 | scaled ((argb >> 16) & 0xff) << 16 | scaled ((argb >> 8) & 0xff) << 8 | scaled (argb & 0xff);
            }
        }
    }
    return image;
}
} // namespace art
