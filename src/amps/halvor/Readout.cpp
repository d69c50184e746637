/*
 * Draws one line of text with its shadow, narrowing it sideways through a transform when it would
 * not fit.
 */
#include "amps/halvor/Readout.h"

#include "amps/halvor/InkText.h"

#include <algorithm>

namespace solvey
{
Readout::Readout (const face::Ink& inkToUse, float height) : textColour (inkToUse.text), ink (inkToUse), fontHeight (height)
{
    setInterceptsMouseClicks (false, false);
}

Readout::~Readout() = default;

void Readout::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    repaint();
}

void Readout::paint (juce::Graphics& g)
{
    const float width = (float) getWidth(), height = (float) getHeight();
    const float tw = inkTextWidth (text, fontHeight) + 4.0f;
    auto drawn = ink;
    if (shadowOverride.getAlpha() != 0)
        drawn.shadow = shadowOverride;
    juce::Graphics::ScopedSaveState saved (g);
    // The text is laid out at its full width, then squeezed about x 0 or the middle. With width
    // 100 and tw 125 the scale is 0.8: a centred box from -12.5 to 112.5 lands on 0 to 100.
    if (tw > width && tw > 0.0f)
        g.addTransform (juce::AffineTransform::scale (width / tw, 1.0f, alignLeft ? 0.0f : width / 2.0f, 0.0f));
    const auto box = alignLeft ? juce::Rectangle<float> (0.0f, 0.0f, tw, height)
                               : juce::Rectangle<float> ((width - std::max (width, tw)) / 2.0f, 0.0f,
                                                         std::max (width, tw), height);
    drawInkText (g, text, box, fontHeight, textColour, drawn);
}
} // namespace solvey
