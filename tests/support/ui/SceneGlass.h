#pragma once

// Whether a grab of a dashboard amp's editor shows that amp's own landscape in its glass: the
// Ice's black sky over bright blue-white ice for KelbryAmp, the Plains' warm sky for OstrelAmp,
// the Titan's orange haze for TamselAmp (the colours the scenes' sky formulas give near the
// view's top), CorvaneAmp's clouds on OpenGL (orange and textured at the top of its window
// rows, where the painted sky behind its cabin is a smooth gradient and the "1993" view a
// smooth haze), and not the "1993" view.

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace qmtest
{
/** Empty when the glass (a rectangle of the grab) shows the product's world, else what it
    shows instead; always empty for a product whose world has no picture of its own yet. */
std::string worldInGlass (const juce::Image& grab, juce::Rectangle<int> glass, const juce::String& product);

/** The mean brightness (0 to 255, the channels' mean) of the top eighth of the glass's rows:
    CorvaneAmp's sky there is dim in the storm (CLEAN) and bright in the calm (DIRTY). */
double glassTopBrightness (const juce::Image& grab, juce::Rectangle<int> glass);

/** The hue in degrees (0 to 360) of a colour given as three channels on any one scale; 0 for a grey. */
double hueOf (double r, double g, double b);
} // namespace qmtest
