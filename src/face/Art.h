#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace art
{
/** An amp's default art folder: the factory data folder's "Faces" child, then the amp's own. */
juce::File facesFolder (const juce::String& folderName);

/** The path of one art file: in the folder the environment variable names, when it is set
    and the file exists there as a file; otherwise in the amp's default art folder, whether
    or not the file exists. */
juce::String pathOf (const juce::String& folderName, const juce::String& fileName, const char* environmentVariable);

/** The largest side a WebP picture may have: the format's own limit. */
inline constexpr int maxWebpSide = 16383;

/** The most pixels a WebP picture may have (64 MiB of image), checked from the header before
    anything is allocated: a few bytes can claim a side of 16383 each way. */
inline constexpr long long maxWebpPixels = 4096LL * 4096LL;

/** Whether the path names an existing file that is not a folder. */
bool exists (const juce::String& folderName, const juce::String& fileName, const char* environmentVariable);

/** The whole art file as text; empty when it is missing or a folder. */
juce::String readText (const juce::String& folderName, const juce::String& fileName, const char* environmentVariable);

/** The art file decoded (see decodeImage); a null image when it is missing or does not decode. */
juce::Image loadImage (const juce::String& folderName, const juce::String& fileName, const char* environmentVariable);

/** loadImage in the framework's ARGB format; a null image stays null. */
juce::Image loadImageArgb (const juce::String& folderName, const juce::String& fileName,
                           const char* environmentVariable);

/** Picture bytes already in memory: WebP when the name ends in ".webp" in any letter case,
    else a PNG or JPEG whose header states a size within imageFits. Null otherwise (a GIF too). */
juce::Image decodeImage (const juce::String& fileName, const void* data, std::size_t numBytes);

/** The sides a PNG or JPEG header states, read before anything is decoded; false when the
    bytes are neither (a GIF included) or the header is cut short. */
bool statedSize (const void* data, std::size_t numBytes, long long& width, long long& height);

/** Whether a picture of these sides may be decoded: a side of 1 to maxWebpSide and at most
    maxWebpPixels in all. The framework's decoders allocate whatever a header claims. */
bool imageFits (long long width, long long height) noexcept;

/** A still WebP picture as a premultiplied ARGB image, decoded straight into the image's own
    pixels; a null image for null or empty data, bytes that do not decode, an animated file,
    or a picture beyond the side or pixel limits. Any thread. */
juce::Image decodeWebp (const void* data, std::size_t numBytes);
} // namespace art
