/*
 * Passes the bytes straight to art::decodeWebp and returns its image.
 */
#include "appkit/ui/Picture.h"

#include "face/Art.h"

namespace mirelka::appkit
{
juce::Image webpImage (const void* data, std::size_t numBytes)
{
    return art::decodeWebp (data, numBytes);
}
} // namespace mirelka::appkit
