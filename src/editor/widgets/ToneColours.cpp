/*
 * Turns a number from 0 to 1 into a colour by finding the two neighbouring stops and mixing each
 * channel between them; the five level colours are samples of the same scale, worked out once.
 */
#include "editor/widgets/ToneColours.h"

#include "face/Theme.h"

#include <array>
#include <cmath>

namespace ui
{
namespace
{
struct Stop
{
    float at;
    juce::Colour colour;
};

const std::array<Stop, 4>& meterStops()
{
    static const std::array<Stop, 4> stops { { { 0.0f, juce::Colour (0xff4d7cf0) }, { 0.45f, theme::accent }, { 0.8f, theme::hot }, { 1.0f, juce::Colour (0xffff3b30) } } };
    return stops;
}

juce::uint8 mix (juce::uint8 a, juce::uint8 b, float k)
{
    return (juce::uint8) juce::roundToInt ((float) a + ((float) b - (float) a) * k);
}
} // namespace

juce::Colour meterColour (float x)
{
    const auto& stops = meterStops();
    x = std::isnan (x) ? 0.0f : juce::jlimit (0.0f, 1.0f, x);
    if (x <= 0.0f)
        return stops.front().colour;
    // The search runs down from the last stop and ends at the latest on the first, whose position
    // 0 is below x by now.
    size_t i = stops.size() - 1;
    while (stops[i].at > x)
        --i;
    if (i + 1 == stops.size())
        return stops.back().colour;
    const auto& a = stops[i];
    const auto& b = stops[i + 1];
    // An x of 0.625 lies halfway between the stops at 0.45 and 0.8, so k is 0.5.
    const float k = (x - a.at) / (b.at - a.at);
    return juce::Colour (mix (a.colour.getRed(), b.colour.getRed(), k), mix (a.colour.getGreen(), b.colour.getGreen(), k),
                         mix (a.colour.getBlue(), b.colour.getBlue(), k), mix (a.colour.getAlpha(), b.colour.getAlpha(), k));
}

juce::Colour levelColour (int level)
{
    static const std::array<juce::Colour, 5> levels { meterColour (0.0f), meterColour (0.25f), meterColour (0.5f),
                                                      meterColour (0.75f), meterColour (1.0f) };
    return levels[(size_t) juce::jlimit (0, 4, level)];
}
} // namespace ui
