/*
 * Paints a tuner's readings in two ways: a row of note names with a dial under each, and three
 * concentric arc bands with strobe marks. For each band of an active strobe, bandShow turns the
 * partial's rate and level into two shares, from which drawStrobeBands mixes sharp marks and an
 * even wash. Nothing is kept between calls, so the marks move only when the caller passes a new
 * phase.
 */
#include "face/TunerBands.h"

#include <cmath>

namespace face
{
void drawNoteRow (juce::Graphics& g, juce::Rectangle<float> area, const tuner::Readout& strings,
                  const tuner::Style& style, const juce::Font& font, float gap)
{
    const int n = juce::jlimit (0, 6, strings.count);
    if (n == 0)
        return;
    // Example: six strings in a width of 320 with gaps of 4 get (320 - 20) / 6 = 50 each.
    const float c = juce::jmax (0.0f, (area.getWidth() - (float) (n - 1) * gap) / (float) n);
    const float fh = font.getHeight();
    for (int i = 0; i < n; ++i)
    {
        const auto& s = strings.strings[(size_t) i];
        const float x = area.getX() + (float) i * (c + gap);
        // In tune is marked; a string with a reading or a hint is lit.
        g.setColour (s.inTune ? style.inTune : s.state != tuner::Readout::nothing ? style.text
                                                                                  : style.dim);
        g.setFont (font);
        const float nameHeight = juce::jmin (area.getHeight(), fh);
        g.drawText (tuner::noteName (s.note), juce::Rectangle<float> (x, area.getY(), c, nameHeight),
                    juce::Justification::centred, false);
        // With a font taller than the area the name takes the full height, and the dial is left
        // with none.
        const float below = area.getHeight() - nameHeight;
        const float top = area.getY() + nameHeight + juce::jmin (below, 0.15f * fh);
        tuner::paintDial (g, { x, top, c, juce::jmax (0.0f, area.getBottom() - top) }, s, style);
    }
}

// Steadiness is full up to a scaled rate of 8 and gone at 14: a rate of 5 gives 1 at factor 1,
// 0.67 at factor 2 and 0 at factor 4. Presence climbs from 0 at level 0.05 to 1 at level 0.5.
BandShow bandShow (const tuner::StrobePartial& p, int factor) noexcept
{
    return { (float) juce::jlimit (0.0, 1.0, 1.0 - (std::abs (p.rate) * factor - 8.0) / 6.0),
             juce::jlimit (0.0f, 1.0f, (p.level - 0.05f) / 0.45f) };
}

void drawStrobeBands (juce::Graphics& g, juce::Point<float> centre, float inner, float outer, float halfAngle,
                      const tuner::StrobePartials& partials, bool active, juce::Colour mark, juce::Colour band,
                      juce::Colour wash, float gap)
{
    // Example: radii 40 and 76 with a gap of 3 give three bands of 10, starting at 40, 53 and 66.
    const float thickness = (outer - inner - 2.0f * gap) / 3.0f;
    // Written as a negation so that a NaN thickness returns too.
    if (! (thickness > 0.0f))
        return;
    const auto segment = [&] (float r0, float r1, float from, float to) {
        juce::Path p;
        p.addPieSegment (centre.x - r1, centre.y - r1, 2.0f * r1, 2.0f * r1, from, to, r0 / r1);
        return p;
    };
    constexpr int factors[] = { 1, 2, 4 };
    for (int k = 0; k < 3; ++k)
    {
        const float r0 = inner + (float) k * (thickness + gap), r1 = r0 + thickness;
        const auto whole = segment (r0, r1, -halfAngle, halfAngle);
        g.setColour (band);
        g.fillPath (whole);
        if (! active)
            continue;
        const int factor = factors[k];
        const auto show = bandShow (partials[(size_t) k], factor);
        // The wash replaces the marks as the band gets too fast to follow, up to half its alpha.
        const float washShare = (1.0f - show.steady) * show.present * 0.5f;
        if (washShare > 0.0f)
        {
            g.setColour (wash.withMultipliedAlpha (washShare));
            g.fillPath (whole);
        }
        if (! (show.present > 0.0f))
            continue;
        const float marks = (0.3f + 0.7f * show.present) * 0.5f * show.steady;
        if (! (marks > 0.0f))
            continue;
        const float period = juce::MathConstants<float>::twoPi / (12.0f * (float) factor);
        // A phase of 1 moves the marks by a twelfth of a turn, one full period of the first band.
        // The remainder is taken in double so a large phase keeps its fraction.
        const float offset = (float) std::fmod (partials[(size_t) k].phase * juce::MathConstants<double>::twoPi / 12.0,
                                                (double) period);
        // 4 / (r0 + r1) is the angle of an arc 2 units long at the band's middle radius, so faint
        // marks stay visible.
        const float width = juce::jmin (juce::jmax (period * marks, 4.0f / (r0 + r1)), period / 2.0f);
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (whole);
        g.setColour (mark);
        // Starts a period early because the offset may have either sign; the clip cuts off what
        // reaches past the band's ends.
        for (float s = -halfAngle - period + offset; s < halfAngle; s += period)
        {
            // Centres the mark in the first half of its period, so it narrows around a fixed
            // middle.
            const float from = s + (period / 2.0f - width) / 2.0f;
            g.fillPath (segment (r0, r1, from, from + width));
        }
    }
}
} // namespace face
