#pragma once

#include "face/Ink.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace solvey
{
/** The Corvane widgets' text face: the face font at the height with 0.04 extra kerning. */
juce::Font inkFont (float height);

/** The width inkFont gives the text on one line. */
float inkTextWidth (const juce::String& text, float height);

/** One line of text centred in the box in the colour, drawn as the ink says: first its shadow
    a pixel lower (the shadow's alpha scaled by the colour's) when the ink has one, then the
    text, both plain or outlined by the ink's outline thickness. */
void drawInkText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float height,
                  juce::Colour colour, const face::Ink& ink);

/** The colour's alpha scaled by another colour's alpha / 255, rounded, at most 255. */
juce::Colour alphaScaledBy (juce::Colour colour, juce::Colour by);
} // namespace solvey
