#pragma once

#include "panel/Surface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>

// The microphone drawings of the cabinet sketches: side views hanging from their cable, drawn
// in one colour of the caller's. Message thread: the caches have no lock.
namespace pallon::ui
{
/** The SVG text of each microphone key ("md421", "sm57", "re20", "d112", "u87", "u47",
    "ribbon", "e906"), compiled into the program. */
const std::map<std::string, std::string>& micDrawings();

/** Sets every value of the attribute (name="…") in the text to "1"; a value left open runs to
    the end of the text. Plain, case-sensitive match. */
void setEveryAttribute (std::string& text, const std::string& name);

/** A plain black fill (red, green and blue 0) in the colour's red, green and blue, its alpha
    scaled by the colour's; every other fill as it was. */
juce::FillType recolourFill (const juce::FillType& fill, juce::Colour colour);

/** recolourFill applied to the fill and stroke of every shape, through nested groups. */
void recolour (juce::Drawable& drawing, juce::Colour colour);

/** Draws the drawing of the key ("<key>-solid" for its flat silhouette) fitted and centred in
    the area, in the colour, turned by the angle (radians) about the pivot. An unknown key
    draws nothing and caches nothing. */
void drawMicDrawing (juce::Graphics& g, const String& key, const Rect& area, std::uint32_t argb, float angle,
                     Point pivot);

/** What the two caches hold and how often a drawing was parsed, for tests. */
struct MicCacheFigures
{
    size_t parsed = 0;      ///< keys in the parsed-drawing cache
    size_t silhouettes = 0; ///< texts in the silhouette cache
    int parses = 0;         ///< SVG texts parsed so far
};
MicCacheFigures micCacheFigures();
} // namespace pallon::ui
