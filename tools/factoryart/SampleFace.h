#pragma once

#include "ArtSets.h"

#include "face/console/Console.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The sample console: a plain drawn panel that the console base and its tests stand on. Its
    geometry is one table in stage units, named as the console's place fields are ("drive",
    "keys[1]", "lamps[3]"), so the console's places come from the same numbers the art is
    drawn from and every control lies over its well. */
namespace factoryart
{
/** What is cut into the panel at a spot; each kind has its own colour at the spot's centre. */
enum class Well
{
    knob,   ///< a round recess a knob sits in
    strip,  ///< a long recess a row of controls sits in
    key,    ///< a round key hole
    slot,   ///< a slider's or fader's slot
    meter,  ///< a meter's window
    window, ///< a reading's or the tuner's glass
    socket, ///< a lamp's socket
    plate   ///< a raised legend plate
};

/** One named place of the panel: a rectangle, or for a point field the key-sized square
    centred on the point. */
struct Spot
{
    const char* name;
    juce::Rectangle<float> area;
    Well well;
    bool round = false;
};

/** One named number of the places (a size, a count, a line's y). */
struct Figure
{
    const char* name;
    float value;
};

struct SampleFace
{
    std::vector<Spot> spots;
    std::vector<Figure> figures;
    /** The emblem plate's outline, and the mark inside it where the maker's logo is cut. */
    std::vector<juce::Point<float>> emblemFace;
    juce::Rectangle<float> emblemMark;

    /** The spot of that name; null when there is none. */
    const Spot* find (const char* name) const;
    /** The figure of that name; the fallback when there is none. */
    float figure (const char* name, float fallback) const;
};

/** The sample console's table. */
const SampleFace& sampleFace();

/** The panel's own colour, around every spot. */
juce::Colour panelColour();

/** The colour at the centre of a spot of the kind. */
juce::Colour wellColour (Well well);

/** The console's places filled from the table, field by field by name: a rectangle from its
    spot, a point from its spot's centre, a row from its spot and its ".pitch" and
    ".itemWidth" figures, a number from its figure; fields the table does not name keep their
    defaults. */
face::Console::Places samplePlaces();

/** The sample console's folder, "ConsoleSample", and its files. */
ArtSet sampleConsoleSet();
} // namespace factoryart
