/*
 * Measures the key names in a font and derives the key pitch and selector row from them, so a
 * wider font spreads the keys while the last name keeps its right edge; the other helpers place
 * rectangles from fixed layout numbers.
 */
#include "amps/vintry/Layout.h"

#include "face/Fonts.h"

#include <algorithm>

namespace vintry
{
const std::array<juce::String, 6>& keyNames()
{
    static const std::array<juce::String, 6> names { "HPF", "LPF", "FAT", "BRIGHT", "DEPTH", "PRES" };
    return names;
}

juce::Font keyNameFont() { return face::font (17.9609375f).withExtraKerningFactor (0.04f); }

float nameWidth (const juce::String& name, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, name, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

float keyPitch (const juce::Font& font, const std::array<juce::String, 6>& names)
{
    float pitch = 0.0f;
    for (size_t i = 0; i + 1 < names.size(); ++i)
    {
        // The filter keys and the selector keys are laid out apart: no pitch spans the gap.
        if (i == 1)
            continue;
        // Names centred one pitch apart take up half of each width between their centres, so 7.5
        // is the least gap left: widths 40 and 60 ask for 57.5.
        const float mean = (nameWidth (names[i], font) + nameWidth (names[i + 1], font)) / 2.0f;
        pitch = std::max (pitch, mean + 7.5f);
    }
    return pitch;
}

face::RowPlace selectorRow (const juce::Font& font, const std::array<juce::String, 6>& names)
{
    const float p = keyPitch (font, names), w = nameWidth (names.back(), font);
    face::RowPlace row;
    // With p = 60 and w = 50 the row runs from 1183 to 1423; the last key's centre is 1393 and its
    // name ends at 1393 + 25 = 1418.
    row.area = { 1418.0f - w / 2.0f + p / 2.0f - 4.0f * p, 546.0f, 4.0f * p, 34.0f };
    row.pitch = p;
    row.itemWidth = p;
    row.minScale = 0.75f;
    return row;
}

juce::Rectangle<float> sliderLegend (int i)
{
    const auto& slider = layout::sliderFrames[(size_t) std::clamp (i, 0, 2)];
    return { slider.getX(), 625.0f, slider.getWidth(), 30.0f };
}

juce::Rectangle<float> centredRect (juce::Point<float> centre, float width, float height)
{
    return { centre.x - width / 2.0f, centre.y - height / 2.0f, width, height };
}
} // namespace vintry
