#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The circuit strip of a captured device: the device's circuit text ("tube:3, diode") parsed
    into elements and drawn as a row or column of up to twelve line icons, one per element, in
    its kind's colour. Message thread (the icon table may be first built on any thread). */
namespace scope
{
/** One kind of part and how many of it: kind 1..8, count 1..12 after parsing. */
struct CircuitElement
{
    int kind = 0;
    int count = 0;

    bool operator== (const CircuitElement&) const = default;
};

using Circuit = std::vector<CircuitElement>;

/** The most cells a strip draws. */
inline constexpr int maxCircuitCells = 12;

/** The kind a word names, trimmed and lower-cased: 1 tube, 2 bjt/pnp/npn, 3 fet, 4 dsp,
    5 diode, 6 ic, 7 transformer, 8 tape; 0 for any other word. */
int elementKind (const juce::String& word);

/** The elements of a text of comma-separated "name" or "name:count" pieces, in order; unknown
    names, empty pieces and counts below 1 (or not numbers) are dropped, counts above 12
    become 12. */
Circuit parseCircuit (const juce::String& text);

/** The cells the circuit fills: its known elements' counts, summed up to 12. */
int circuitCount (const Circuit& circuit);

/** The side of a cell for n cells along a length: at most largest, never below 9. */
float cellSize (int n, float length, float largest);

/** One icon: its name and the path texts it strokes in a 100 x 100 box. */
struct CircuitIcon
{
    juce::String name;
    std::vector<juce::Path> paths;
};

/** The icon table, built once on first use. */
const std::vector<CircuitIcon>& circuitIcons();

/** The stroke colour of a kind (transparent for kind 0 or unknown kinds). */
juce::Colour circuitColour (int kind);

/** Draws up to twelve icons, taking each cell of side `cell` from the area (down a column when
    vertical, else along a row), which shrinks by what was taken. */
void paintCircuit (juce::Graphics& g, juce::Rectangle<float>& area, const Circuit& circuit, bool vertical, float cell);
} // namespace scope
