/*
 * Draws one line of widget text, with its shadow beneath when the ink has one. Drawing and
 * measuring take their font from the same function, so a measured width holds for the text as
 * drawn.
 */
#include "amps/halvor/InkText.h"

#include "face/Draw.h"
#include "face/Fonts.h"

#include <algorithm>
#include <cmath>

namespace solvey
{
juce::Font inkFont (float height)
{
    return face::font (height).withExtraKerningFactor (0.04f);
}

float inkTextWidth (const juce::String& text, float height)
{
    return inkFont (height).getStringWidthFloat (text);
}

juce::Colour alphaScaledBy (juce::Colour colour, juce::Colour by)
{
    // Alpha 128 scaled by 128 gives 128 x 128 / 255 = 64.25, so 64.
    const long alpha = std::lround ((double) colour.getAlpha() * (double) by.getAlpha() / 255.0);
    return colour.withAlpha ((juce::uint8) std::clamp (alpha, 0L, 255L));
}

void drawInkText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float height,
                  juce::Colour colour, const face::Ink& ink)
{
    const auto font = inkFont (height);
    if (ink.shadow.getAlpha() != 0)
    {
        // Scaled by the text's own alpha, so a fading label takes its shadow along.
        g.setColour (alphaScaledBy (ink.shadow, colour));
        face::drawText (g, text, font, box.translated (0.0f, 1.0f), ink.outline);
    }
    g.setColour (colour);
    face::drawText (g, text, font, box, ink.outline);
}
} // namespace solvey
