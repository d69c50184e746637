#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace face
{
/** A share as a whole percentage: 0.5 gives "50 %"; halves round to the even neighbour. */
juce::String percentText (float share);

/** The width drawTrackedText needs: the one-line glyph span plus tracking × font height
    after every glyph but the last. 0 for an empty text. Message thread. */
float trackedTextWidth (const juce::String& text, const juce::Font& font, float tracking);

/** Draws one line with tracking × font height added after each glyph, in the context's
    current colour. Reads only the centred (4), right (2), top (8) and bottom (16) bits of
    the justification; anything else is left and vertically centred. Nothing is clipped.
    Message thread. */
void drawTrackedText (juce::Graphics& g, const juce::String& text, const juce::Rectangle<float>& area,
                      const juce::Font& font, float tracking, int justification);

/** True when a position's label reads as a value: "off" or "on" in any case, or a number made
    of digits, ".", "+" and "-" only; spaces round it do not count. */
bool looksLikeValue (const juce::String& label);

/** The caption of a control's chosen position, upper-cased: a value is shown after the
    control's name ("GAIN +3"), so it never stands alone; a worded label stands alone. */
juce::String positionCaption (const juce::String& name, const juce::String& label);
} // namespace face
