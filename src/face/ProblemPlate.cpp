/*
 * Paints a message on a rounded, nearly opaque plate and wraps that in a component which hides
 * itself while its text is empty. setText drives both visibility and repainting; paint only passes
 * the stored text on.
 */
#include "face/ProblemPlate.h"

#include "face/Fonts.h"
#include "face/Theme.h"

namespace face
{
namespace theme = ui::theme;

void paintProblemPlate (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, float px)
{
    if (area.isEmpty() || text.isEmpty())
        return;
    g.setColour (theme::backdrop.withAlpha (0.92f));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (theme::hot);
    g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
    const auto box = area.reduced (6.0f, 4.0f).getSmallestIntegerContainer();
    // Aims at two lines but no less than 9, with px as the final cap. An area 40 high leaves a box
    // of 32: half is 16, capped to 12 when px is 12, and 32 / 14.4 allows two lines.
    const float size = juce::jmin (px, juce::jmax (9.0f, (float) box.getHeight() / 2.0f));
    g.setColour (theme::text);
    g.setFont (font (size));
    g.drawFittedText (text, box, juce::Justification::centred, juce::jmax (1, (int) ((float) box.getHeight() / (size * 1.2f))), 1.0f);
}

ProblemPlate::ProblemPlate()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

void ProblemPlate::setText (const juce::String& text)
{
    if (text == shown)
        return;
    shown = text;
    setVisible (shown.isNotEmpty());
    repaint();
}

void ProblemPlate::paint (juce::Graphics& g) { paintProblemPlate (g, getLocalBounds().toFloat(), shown, textPx); }
} // namespace face
