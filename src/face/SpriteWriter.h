#pragma once

#include <juce_graphics/juce_graphics.h>

namespace face
{
/** The image as a lossy WebP file in memory, or an empty block: for a null image or a side
    above 16383, or when the encoder fails. Straight colour goes to the encoder; the file
    carries alpha only when some pixel is not opaque. Quality is clamped to 0 … 100, method 6. */
juce::MemoryBlock encodeWebp (const juce::Image& image, float quality);

/** Encodes the image and, when that gave data, makes the file's parent folder and replaces
    the file's content in one write; true when the write succeeded. When nothing was encoded
    the file is left alone and the result is false. */
bool saveWebp (const juce::File& file, const juce::Image& image, float quality);
} // namespace face
