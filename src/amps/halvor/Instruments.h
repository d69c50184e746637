#pragma once

#include "amps/halvor/sky/Cockpit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Where the Corvane cabin's instruments lie: the gauges' needles and the names the pointer
// finds over them. Stage units.
namespace halvor
{
/** The seven gauges in the needle kinds' order (compass, incline, vario, the two altimeters,
    gas, tuner): name, centre and radius, from the cabin's one table. */
inline constexpr const auto& needleTable = instruments;

/** The square a gauge's needle turns in: centre ± radius of its row; empty for no row. */
juce::Rectangle<float> gaugeBox (int kind);

/** A named hover area over an instrument. */
struct InstrumentLabel
{
    juce::String name;
    juce::Rectangle<float> area;
};

/** The instruments' hover areas, in the order they are tried: altimeter, variometer, compass,
    inclinometer (the band under its arc), gas and tuner. */
std::vector<InstrumentLabel> instrumentLabels();

/** The pitch class (C 0 … B 11) of a note name "C" … "B" with an optional "#"; -1 for a name
    that is none (empty, "E#", "B#", or not starting with A … G). */
int pitchClassOf (const juce::String& name);
} // namespace halvor
