#pragma once

#include "face/TunerReadout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The tuner painters shared by the flagship's tuner strip and the console amps' drawn tuner:
    the poly read-out (one column per string) and the strobe rows. They know no processor type:
    callers hand them plain records. Message thread. */
namespace tuner
{
/** The look handed to the read-out painters. */
struct Style
{
    juce::Font font { 13.0f };
    juce::Colour text, dim, inTune, far, line, centre;
    float span = 25.0f; ///< cents over which the marker turns from in-tune to far
    float markerWidth = 2.5f;
};

/** One strobe partial: harmonic 1, 2 or 4 of the note. */
struct StrobePartial
{
    double phase = 0.0; ///< the wheel's angle in cycles
    double rate = 0.0;  ///< its rotation rate
    float level = 0.0f; ///< its level against the strongest partial
};

/** The three partials, harmonics 1, 2 and 4. */
using StrobePartials = std::array<StrobePartial, 3>;

/** The note's name: "C" .. "B" by the note modulo 12 (negative notes too). */
juce::String noteName (int note);
/** The octave shown with a note: note / 12 - 1, the division truncating. */
int octaveOf (int note) noexcept;
/** From the in-tune colour towards the far colour by |cents| / span, held to 0 .. 1. */
juce::Colour blend (juce::Colour inTune, juce::Colour far, float cents, float span);

/** Paints the poly read-out: one column per string across the area, gap apart. */
void paint (juce::Graphics& g, juce::Rectangle<float> area, const Readout& readout, const Style& style, float gap);
/** The width of the note-name column: the widest name of the strings in the style's font
    plus a quarter of its height, rounded up. */
float labelWidth (const Readout& readout, const Style& style);
/** One string's column: its name in the label part and its dial in the rest; a far string
    in a column too narrow for "FAR" shows its name and "+" or "-" only. */
void paintReadout (juce::Graphics& g, juce::Rectangle<float> column, const Readout::String& string,
                   const Style& style, float labelWidthPx);
/** A string's indicator by its state: a dash, the pick, "FAR" or the cents scale with its marker. */
void paintDial (juce::Graphics& g, juce::Rectangle<float> area, const Readout::String& string, const Style& style);
/** The outline of a plectrum of size s centred on (cx, cy), in the colour. */
void paintPick (juce::Graphics& g, float cx, float cy, float s, juce::Colour colour);

/** Paints the strobe's three rows (harmonic 1 at the bottom) over the area, gap apart: each in
    the row colour, then, while a pitch is held, the wash of a partial that drifts and the
    bars, period / k apart, of one that holds still. */
void paintBars (juce::Graphics& g, juce::Rectangle<float> area, const StrobePartials& partials, bool held,
                juce::Colour bar, juce::Colour row, juce::Colour wash, float period, float gap);

/** The row rectangles paintBars fills, bottom row (harmonic 1) first. */
std::array<juce::Rectangle<float>, 3> barRows (juce::Rectangle<float> area, float gap) noexcept;
} // namespace tuner
