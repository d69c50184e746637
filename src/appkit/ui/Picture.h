#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace mirelka::appkit
{
/** A still WebP picture as a premultiplied ARGB image; a null image for anything else (see
    art::decodeWebp, which it uses, for the limits). Callers cap the bytes they read. Any
    thread. */
juce::Image webpImage (const void* data, std::size_t numBytes);
} // namespace mirelka::appkit
