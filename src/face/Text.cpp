/*
 * Measures and draws single lines of tracked text, and words percentages and position captions.
 * trackedTextWidth and drawTrackedText share lineOf and widthOf, so the measured width is the one
 * used to align the drawing.
 */
#include "face/Text.h"

#include <cmath>

namespace face
{
// Example: 0.125 gives 12.5 and so "12 %", while 0.375 gives 37.5 and so "38 %".
juce::String percentText (float share)
{
    // nearbyint follows the default rounding mode, halves to even.
    return juce::String ((long long) std::nearbyint ((double) share * 100.0)) + " %";
}

namespace
{
juce::GlyphArrangement lineOf (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs;
}

float widthOf (juce::GlyphArrangement& glyphs, float heightPx, float tracking)
{
    const int n = glyphs.getNumGlyphs();
    if (n == 0)
        return 0.0f;
    const auto& first = glyphs.getGlyph (0);
    const auto& last = glyphs.getGlyph (n - 1);
    const float span = last.getLeft() + last.getBounds().getWidth() - first.getLeft();
    // Tracking counts the gaps, not the glyphs: five glyphs at height 20 and tracking 0.1 add 20 *
    // 0.1 * 4 = 8.
    return span + heightPx * tracking * (float) (n - 1);
}
} // namespace

float trackedTextWidth (const juce::String& text, const juce::Font& font, float tracking)
{
    auto glyphs = lineOf (text, font);
    return widthOf (glyphs, font.getHeight(), tracking);
}

void drawTrackedText (juce::Graphics& g, const juce::String& text, const juce::Rectangle<float>& area,
                      const juce::Font& font, float tracking, int justification)
{
    auto glyphs = lineOf (text, font);
    const int n = glyphs.getNumGlyphs();
    if (n == 0)
        return;
    const float h = font.getHeight();
    const float width = widthOf (glyphs, h, tracking);

    float x = area.getX();
    // Centred is tested before right, so it wins when both bits are set.
    if ((justification & juce::Justification::horizontallyCentred) != 0)
        x = area.getX() + (area.getWidth() - width) / 2.0f;
    else if ((justification & juce::Justification::right) != 0)
        x = area.getRight() - width;

    const float ascent = font.getAscent();
    const float descent = font.getDescent();
    // Centres the box from ascent to descent: with ascent 12 and descent 4 in an area from 0 to
    // 40, the baseline is 24 and the text spans 12 to 28.
    float baseline = area.getY() + area.getHeight() / 2.0f + (ascent - descent) / 2.0f;
    if ((justification & juce::Justification::top) != 0)
        baseline = area.getY() + ascent;
    else if ((justification & juce::Justification::bottom) != 0)
        baseline = area.getBottom() - descent;

    const float firstX = glyphs.getGlyph (0).getLeft();
    for (int i = 0; i < n; ++i)
    {
        const auto& glyph = glyphs.getGlyph (i);
        // A space is not drawn, but its index still counts, so the glyphs after it keep their
        // tracking.
        if (glyph.isWhitespace())
            continue;
        const float gx = x + (glyph.getLeft() - firstX) + (float) i * h * tracking;
        // The glyph sits at (its x, 0); move it to its tracked place on the baseline.
        glyph.draw (g, juce::AffineTransform::translation (gx - glyph.getLeft(), baseline));
    }
}

bool looksLikeValue (const juce::String& label)
{
    const auto word = label.trim();
    if (word.equalsIgnoreCase ("off") || word.equalsIgnoreCase ("on"))
        return true;
    // The empty test is needed because containsOnly is true for an empty text.
    return word.isNotEmpty() && word.containsOnly ("0123456789.+-");
}

juce::String positionCaption (const juce::String& name, const juce::String& label)
{
    const auto word = label.trim();
    // Example: the name "Bright" with the label "on" gives "BRIGHT ON", while the label "Warm"
    // gives just "WARM".
    return (looksLikeValue (word) ? name.trim() + " " + word : word).toUpperCase();
}
} // namespace face
