#pragma once

#include "ArtSets.h"

#include <juce_graphics/juce_graphics.h>

/** The Vintry amp's art: the cockpit and its part pictures, drawn from the Vintry layout and
    places, so each well, slot and socket lies under the part the editor puts there. */
namespace factoryart
{
/** The colours the cockpit is drawn in. Each kept apart from the others in brightness, not only
    in hue, so it reads on its own, and keeps its shape through the lossy picture's colour
    subsampling. */
struct CockpitColours
{
    juce::Colour panelTop { 0xff3a3644 }; ///< the panel, shaded down to panelBottom
    juce::Colour panelBottom { 0xff2f2b39 };
    juce::Colour well { 0xff181226 };     ///< knob wells, the tone row, frames, grooves, meters, tuner
    juce::Colour hole { 0xff000000 };     ///< the filter keys' recesses, the lamp sockets, the slots' channels
    juce::Colour plate { 0xff47425a };    ///< the key plate and the corner plates
    juce::Colour legend { 0xff35313f };   ///< the quiet plates under readings and legends
    juce::Colour rim { 0xff050407 };      ///< the window's and the tuner's frames
    juce::Colour edge { 0xff5c5570 };     ///< outlines of frames and plates
    juce::Colour slotBody { 0xff4e4960 }; ///< the fader slots' body
    juce::Colour slotCap { 0xff6a6378 };  ///< and their end caps
};

/** The grip picture's shaft, as a share of its width from the left: it sits on the lever's slot. */
inline constexpr float gripShaft = 0.62974685f;

/** The Vintry art folder with every file its editor reads and the MIDI command text. */
ArtSet vintrySet();
} // namespace factoryart
