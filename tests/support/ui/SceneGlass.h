#pragma once

// Whether a grab of a dashboard amp's editor shows that amp's own landscape in its glass: the
// Ice's black sky over bright blue-white ice for KelbryAmp, the Plains' warm sky for OstrelAmp,
// the Titan's orange haze for TamselAmp (the colours the scenes' sky formulas give near the
// view's top), and not the "1993" view.

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace qmtest
{
/** Empty when the glass (a rectangle of the grab) shows the product's world, else what it
    shows instead; always empty for a product whose world has no picture of its own yet. */
std::string worldInGlass (const juce::Image& grab, juce::Rectangle<int> glass, const juce::String& product);

/** The hue in degrees (0 to 360) of a colour given as three channels on any one scale; 0 for a grey. */
double hueOf (double r, double g, double b);
} // namespace qmtest
