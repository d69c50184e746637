#pragma once

#include "ArtSets.h"

#include <juce_graphics/juce_graphics.h>

/** The Corvane amp's cabin: the thirteen layers of the cabin tables in the clean, dirty and
    flash lights, and the editor's knob and fader pictures. Every instrument, window and drum
    is drawn on its table's place, so the editor's and the sky's cabins lie over them by
    construction; a layer's three lights share one outline, so their alpha is the same. */
namespace factoryart
{
/** The colours of one light. */
struct CabinColours
{
    juce::Colour enamel, enamelLow; ///< the panel, top and bottom
    juce::Colour roof, frame;       ///< the roof band, the pillars and the window's seal
    juce::Colour well;              ///< recessed beds
    juce::Colour face, scale;       ///< dial faces and their ticks
    juce::Colour bezel, bezelLow;   ///< dial rims
    juce::Colour pointer, tail;     ///< needle ends
    juce::Colour rim, rimLight, spoke;
    juce::Colour lip, lipLight;
    juce::Colour sheen;
    juce::Colour strip, stripInk;
};

/** Clean: sunlit warm enamel; dirty: the same storm-dark; flash: lit cold by lightning. */
CabinColours cabinColours (int light);

/** The thirteen layers in the three lights (39 files), the knob and fader pictures and the
    given files (the command text, the craft) of the amp's folder. */
ArtSet corvaneFacesSet (std::vector<ArtFile> others);
} // namespace factoryart
