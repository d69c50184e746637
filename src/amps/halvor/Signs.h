#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/** The Corvane console's pictograms, drawn in place of words on its jacks, knobs, faders,
    corners and lever stops. Each is made of fills and strokes around the origin in sign units
    (about −15 … 15 by −8.5 … 8.5, y down), looked up by a control's name and drawn centred on a
    point with a soft shadow. Message thread only. */
namespace halvor::signs
{
enum class Kind : int
{
    input,
    gain,
    bass,
    middle,
    treble,
    presence,
    reverb,
    output,
    gate,
    limiter,
    clean,
    dirty,
    delay,
    phaser,
    comp,
    tone,
    bassCut,
    bright,
};

/** The number of kinds. */
constexpr int kindCount = 18;

/** One stroked path: its width in sign units, drawn in the near-black accent ink when dark. */
struct Stroke
{
    juce::Path path;
    float width = 0.0f;
    bool dark = false;
};

/** What a sign is drawn of; fills go down before strokes. */
struct Parts
{
    std::vector<Stroke> strokes;
    std::vector<juce::Path> fills;
};

/** The kind a control's name stands for: trimmed, lower-cased and matched exactly; none for
    any other text. CLEAN and DIRTY have no name. */
std::optional<Kind> kindOf (const juce::String& text);

/** The sign's parts, made anew; empty for a value outside the kinds. */
Parts partsOf (Kind kind);

/** The union of the fills and of the strokes' outlines (round joints and ends), in sign units;
    (0, 0, 0, 0) for a sign of no parts. */
juce::Rectangle<float> boundsOf (Kind kind);

/** The scale that fits the sign into the area with 7 units to spare left and right and 3 above
    and below: never above 1, and 0 when the area leaves no room (nothing is drawn then). */
float fitScale (Kind kind, juce::Rectangle<float> area);

/** Draws the sign centred on the point at the scale in the colour, its shadow one unit lower
    first. A light colour always gets the black shadow ink; a transparent shadow otherwise
    draws none. A scale of 0 or less draws nothing. */
void draw (juce::Graphics& g, Kind kind, juce::Point<float> centre, float scale, juce::Colour colour,
           juce::Colour shadow);

/** The fills, then the strokes (their widths × scale), under the transform in the colour; a
    dark stroke takes the accent ink at the colour's alpha. */
void drawParts (juce::Graphics& g, const Parts& parts, const juce::AffineTransform& transform, float scale,
                juce::Colour colour);

/** The slanted P of the PARK stop: 14 units high, centred on y 0, its left edge on x 0. Made
    once, on first use. */
const juce::Path& parkLetter();

/** The P at the PARK stop on the stage, moved by the offset: filled, then stroked 1.1 wide. */
void drawParkLetter (juce::Graphics& g, juce::Point<float> offset, juce::Colour colour);

/** Where the mark of lever stop i (0 PARK, 1 CLEAN, 2 DIRTY) lies on the stage. */
juce::Rectangle<float> leverMarkArea (int stop);

/** The three lever marks, the chosen stop's in the colour and the others at 45 % of its
    opacity. */
void drawLeverMarks (juce::Graphics& g, int chosenStop, juce::Colour colour);

/** The open path through f at n + 1 evenly spaced x from x0 to x1. */
juce::Path plot (const std::function<float (float)>& f, float x0, float x1, int n);
/** The open path through the points. */
juce::Path polyline (const std::vector<juce::Point<float>>& points);
/** The same path, closed. */
juce::Path closedPolyline (const std::vector<juce::Point<float>>& points);
/** k cycles of a sine of amplitude a from x −14 to 14, rising first. */
juce::Path sine (int cycles, float amplitude);

/** The perceived brightness √(0.241 R² + 0.691 G² + 0.068 B²) of the colour's channels
    (0 … 1): above 0.4 a sign or label takes the black shadow ink. */
float brightness (juce::Colour colour);

/** The accent ink of the dark strokes and the shadow ink of light signs. */
inline const juce::uint32 accentInk = 0xff15110e, shadowInk = 0x99000000;
} // namespace halvor::signs
