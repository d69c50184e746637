/*
 * Layers five shapes back to front, so the order of the calls decides what covers what. All
 * lengths, stroke widths included, pass through one scale factor, so the emblem keeps its
 * proportions at any size.
 */
#include "face/BrandPlate.h"

#include "face/Theme.h"

namespace mirelka::appkit
{
void drawBrandPlate (juce::Graphics& g, float centreX, float centreY, float size, bool lit)
{
    const float k = size / 40.0f;
    // Grid (20, 20) is the centre: at size 80, k is 2 and grid (16, 6) lands 8 left of the centre
    // and 28 above it.
    const auto at = [&] (float u, float v) { return juce::Point<float> (centreX + (u - 20.0f) * k, centreY + (v - 20.0f) * k); };
    const auto circle = [&] (float diameter) { return juce::Rectangle<float> (diameter * k, diameter * k).withCentre ({ centreX, centreY }); };

    g.setColour (juce::Colour (0xff0b0b11));
    g.fillEllipse (circle (40.0f));

    // Lit: each channel a sixth of its distance nearer white, the fraction dropped.
    const auto ring = lit ? ui::theme::accent.brighter (0.2f) : ui::theme::accent;
    g.setColour (ring);
    // The stroke straddles its radius of 18.5, reaching from 17.5 to 19.5, so a rim of the disc
    // stays visible outside.
    g.drawEllipse (circle (37.0f), 2.0f * k);

    g.setColour (ui::theme::accentLight);
    g.drawEllipse (circle (24.0f), 1.6f * k);

    static constexpr float chevrons[4][6] = {
        { 16, 6, 20, 10, 24, 6 },
        { 16, 34, 20, 30, 24, 34 },
        { 6, 16, 10, 20, 6, 24 },
        { 34, 16, 30, 20, 34, 24 },
    };
    juce::Path marks;
    for (const auto& c : chevrons)
    {
        marks.startNewSubPath (at (c[0], c[1]));
        marks.lineTo (at (c[2], c[3]));
        marks.lineTo (at (c[4], c[5]));
    }
    g.strokePath (marks, juce::PathStrokeType (2.0f * k, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (ui::theme::hot);
    g.fillEllipse (circle (7.0f));
}
} // namespace mirelka::appkit
