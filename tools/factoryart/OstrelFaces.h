#pragma once

#include "ArtSets.h"

#include "amps/ostrel/Skin.h"

#include <juce_graphics/juce_graphics.h>

/** The Ostrel family's art: each amp's dashboard and part pictures, drawn from its layout in its
    skin's colours. Every hole, well, gate and bezel of the dashboard is drawn on its layout
    rectangle or point, so the editor's parts lie over them by construction. */
namespace factoryart
{
/** The colours one dashboard is drawn in, from its skin. */
struct DashboardColours
{
    juce::Colour panel;  ///< the bare panel
    juce::Colour well;   ///< fader slots, the lever's gate, meter windows
    juce::Colour hole;   ///< key and toggle holes
    juce::Colour bezel;  ///< the screen's frame
    juce::Colour screen; ///< the screen's glass
};

DashboardColours dashboardColours (const ostrel::Skin& skin);

/** The amp's art folder (its product name) with every file its editor reads. */
ArtSet ostrelFamilySet (const ostrel::Skin& skin);
} // namespace factoryart
