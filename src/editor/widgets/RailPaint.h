#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing helpers shared by the rails, faders and curves of the block panels and the volume
    columns. They hold no state. Message thread. */
namespace meterrail
{
/** Lights the rail below topY: a gradient over the whole rail, shown only from topY down.
    dim 0..1 takes the colours' saturation away (1 is grey); hot uses the warmer ramp.
    Draws nothing when topY is at or below the bottom less 1. Returns the bottom less 1. */
float paintLevel (juce::Graphics& g, juce::Rectangle<float> rail, float topY, float dim, bool hot);

/** The grip marking a value on the rail: a 22 px framed box centred on centreY with ticks at
    both sides and the text in it. hot brightens the colour. */
void paintGrip (juce::Graphics& g, juce::Rectangle<float> rail, float centreY, const juce::String& text,
                juce::Colour colour, bool hot, float fontHeight);
} // namespace meterrail

namespace ui
{
/** A vertical fader: slot, value fill from the thumb down, five ticks and the thumb. The thumb
    travels h − 12 px; position 0 puts it at the bottom. active lights its outline and grip. */
void drawFader (juce::Graphics& g, juce::Rectangle<float> area, float position, juce::Colour colour, bool active);

/** One line centred in the area at 13 px, its letters spread to fill the width, but never
    further apart than largestTracking (a share of the font height) and never closer than
    natural. Drawn in the context's colour. */
void drawFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float largestTracking);

/** Strokes the path 1 px wide in the orange accent; nothing when the path or the clip is empty. */
void strokeAccentCurve (juce::Graphics& g, const juce::Path& path);
} // namespace ui
