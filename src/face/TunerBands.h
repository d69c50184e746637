#pragma once

#include "face/TunerPaint.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The tuner face's drawn parts: the poly tuner's row of note cells and the dial's three
// strobe bands. They hold no state. Message thread.
namespace face
{
/** The poly tuner's strings as cells across the area, gap apart: each its note's name in the
    font (in the style's inTune colour when in tune, its text colour while it has a state, else
    dim) over its dial. Nothing without strings. */
void drawNoteRow (juce::Graphics& g, juce::Rectangle<float> area, const tuner::Readout& strings,
                  const tuner::Style& style, const juce::Font& font, float gap);

/** Three strobe bands between the inner and outer radius about the centre, gap apart, over
    the angles within the half angle of straight up. Each is filled in the band colour; while
    active, a partial that drifts washes its band and one that holds still shows marks
    (12 × factor to a turn, factors 1, 2 and 4 from the inside out). */
void drawStrobeBands (juce::Graphics& g, juce::Point<float> centre, float inner, float outer, float halfAngle,
                      const tuner::StrobePartials& partials, bool active, juce::Colour mark, juce::Colour band,
                      juce::Colour wash, float gap);

/** How a strobe partial shows: how still it holds (1 marks only, 0 wash only) and how
    present it is (0 none). */
struct BandShow
{
    float steady = 0.0f;
    float present = 0.0f;
};
BandShow bandShow (const tuner::StrobePartial& partial, int factor) noexcept;
} // namespace face
