#include "face/Art.h"

#include "appkit/Folders.h"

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

juce::Image decodeWebp (const void* data, std::size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    WebPBitstreamFeatures features;
    if (WebPGetFeatures (bytes, numBytes, &features) != VP8_STATUS_OK || features.has_animation)
        return {};
    const int width = features.width, height = features.height;
    if (width < 1 || height < 1 || width > maxWebpSide || height > maxWebpSide
        || (long long) width * height > maxWebpPixels)
        return {};

    // The image starts cleared, so rows the decoder leaves are transparent black.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
    {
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
                if (alpha == 255)
                    continue;
                // The framework's own premultiplication, so the picture blends as its images do.
                const auto scaled = [alpha] (std::uint32_t c) { return (c * alpha + 127) >> 8; };
                row[x] = alpha << 24 | scaled ((argb >> 16) & 0xff) << 16 | scaled ((argb >> 8) & 0xff) << 8 | scaled (argb & 0xff);
            }
        }
    }
    return image;
}
} // namespace art
