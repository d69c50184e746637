/*
 * Forwards ui's two font functions to their namesakes in face, passing the arguments on.
 */
#include "face/Theme.h"

#include "face/Fonts.h"

namespace ui
{
juce::Font font (float heightPx)
{
    return face::font (heightPx);
}

juce::Font fontOf (juce::Typeface::Ptr typeface, float heightPx)
{
    return face::fontOf (std::move (typeface), heightPx);
}
} // namespace ui
