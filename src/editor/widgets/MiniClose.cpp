/*
 * Draws a cross centred in the button and sized from its shorter side: in 20 by 20 px each arm
 * reaches 4.8 px from the centre along both axes.
 */
#include "editor/widgets/MiniClose.h"

MiniClose::MiniClose() : juce::Button ("close")
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void MiniClose::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float s = 0.24f * juce::jmin (w, h);
    juce::Path cross;
    cross.startNewSubPath (w / 2 - s, h / 2 - s);
    cross.lineTo (w / 2 + s, h / 2 + s);
    cross.startNewSubPath (w / 2 + s, h / 2 - s);
    cross.lineTo (w / 2 - s, h / 2 + s);
    const float share = highlighted || down ? 1.0f : 0.6f;
    // The share scales the alpha that colour already has, so a translucent colour stays
    // translucent when lit.
    const auto alpha = juce::jmin (255, juce::roundToInt (colour.getAlpha() * share));
    g.setColour (colour.withAlpha ((juce::uint8) alpha));
    g.strokePath (cross, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
