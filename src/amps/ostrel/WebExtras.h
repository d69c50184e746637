#pragma once

#include "amps/ostrel/Layout.h"
#include "amps/ostrel/Screen.h"
#include "amps/ostrel/Skin.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

// The pieces the family's web export writes beyond the console's own: JSON forms of the
// layout's records, the navigation header's lines and the filter-sign pictures.
namespace ostrel
{
/** {"x", "y"}. */
juce::var pointJson (juce::Point<float> point);
/** {"centre", "radius", "width", "knob"}. */
juce::var knobSpotJson (const KnobSpot& spot);
/** {"text", "sizeOfHeight", "kerning", "centreYOfHeight"}. */
juce::var textLookJson (const juce::String& text, float size, float kerning, float centre);
/** "#rrggbbaa" in lower case. */
juce::String colourText (juce::Colour colour);
/** colourText with the alpha replaced by the fraction of 255 (0 at or below 0, 255 at or
    above 1, else rounded). */
juce::String colourTextAt (juce::Colour colour, float fraction);

/** A speed in km/h as the header shows it for a scene speed in m/s: the product with 3.6 in
    float, rounded to the nearest whole number, halves to the even one. */
int kmhOf (float metresPerSecond);

/** What the navigation header shows for each channel of a lineup: an array of line objects
    {"place", "channel", "turbo", "gear", "text", "kmh", "wanted", "room", "lines", "shown",
    "shownByKmh"}, the header's fit for the channel's steady speed and, for every speed from 0
    to the fastest turbo speed, the shown text listed only where it changes. */
juce::var navLines (const juce::StringArray& channelNames, bool nameOnHeader, const std::function<float (int, bool)>& speedFor,
                    int detents, const NavHeader& header);

/** The picture of a filter sign: a transparent square of round(2 x side) pixels with the sign
    of the high-pass or low-pass key (lit or not) drawn at scale 2. */
juce::Image filterSignPicture (const Skin& skin, bool highPass, bool lit);

/** Writes the value through the exports' one side-file writer (face::writeWebJson): every
    double as it reads back, lines ended by "\r\n", no byte-order mark, replacing the file;
    false (the old content kept) when it cannot. */
bool writeJsonCrLf (const juce::File& file, const juce::var& value);
} // namespace ostrel
