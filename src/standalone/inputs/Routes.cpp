/*
 * Converts routes to and from text and fits them to the inputs a device has active. Inputs count
 * from 0 in a Route and in the masks, where bit i stands for input i, but from 1 in settings and
 * labels. Settings text passes through settingsText and parseRoute, while fitRoute and
 * firstSightRoutes pick replacements or defaults from the lowest active inputs.
 */
#include "standalone/inputs/Routes.h"

#include <bit>

namespace standaloneInputs
{
juce::String routeKey (const juce::String& deviceName)
{
    return "inputOf " + deviceName;
}

juce::String stereoName (const juce::String& deviceName)
{
    return deviceName + " (STEREO)";
}

std::optional<int> parseChannel (const juce::String& text)
{
    // Digits only and at most two of them, so signs, spaces and long numbers fail here; "0" and
    // "65" fail the range test below, and "12" gives 11.
    if (text.length() < 1 || text.length() > 2 || ! text.containsOnly ("0123456789"))
        return std::nullopt;
    const int value = text.getIntValue();
    if (value < 1 || value > maxInputs)
        return std::nullopt;
    return value - 1;
}

std::optional<Route> parseRoute (const juce::String& text)
{
    const int plus = text.indexOfChar ('+');
    const int slash = text.indexOfChar ('/');
    // Splits at whichever separator comes first. A second one lands in the right part, where
    // parseChannel rejects it: "1/2+3" leaves "2+3" and yields no route.
    int at = plus;
    if (at < 0 || (slash >= 0 && slash < at))
        at = slash;

    if (at < 0)
    {
        if (auto channel = parseChannel (text))
            return Route { Mode::single, *channel, 0 };
        return std::nullopt;
    }

    const auto left = parseChannel (text.substring (0, at));
    const auto right = parseChannel (text.substring (at + 1));
    if (! left || ! right)
        return std::nullopt;
    return Route { text[at] == '+' ? Mode::both : Mode::stereo, *left, *right };
}

// parseRoute reads this back: stereo on inputs 0 and 1 becomes "1/2". A single route drops its
// right input, which returns as 0.
juce::String settingsText (const Route& route)
{
    const auto left = juce::String (route.left + 1);
    switch (route.mode)
    {
        case Mode::both: return left + "+" + juce::String (route.right + 1);
        case Mode::stereo: return left + "/" + juce::String (route.right + 1);
        case Mode::single: break;
    }
    return left;
}

juce::String routeText (const Route& route)
{
    switch (route.mode)
    {
        case Mode::both: return inputLabel (route.left) + " + " + inputLabel (route.right);
        case Mode::stereo: return inputLabel (route.left) + ", " + inputLabel (route.right);
        case Mode::single: break;
    }
    return inputLabel (route.left);
}

juce::String inputLabel (int input)
{
    return "IN " + juce::String (input + 1);
}

std::uint64_t maskOf (const juce::BigInteger& bits)
{
    std::uint64_t mask = 0;
    // An empty set has -1 as its highest bit, so the loop doesn't run and the mask is 0. Bits from
    // 64 up are dropped.
    const int highest = std::min (bits.getHighestBit(), maxInputs - 1);
    for (int i = 0; i <= highest; ++i)
        if (bits[i])
            mask |= std::uint64_t { 1 } << i;
    return mask;
}

std::uint64_t firstInputs (int count) noexcept
{
    if (count <= 0)
        return 0;
    // Shifting a 64-bit value by 64 is undefined, so a full mask is answered separately; a count
    // of 2 gives binary 11.
    if (count >= maxInputs)
        return ~std::uint64_t { 0 };
    return (std::uint64_t { 1 } << count) - 1;
}

namespace
{
bool isActive (int input, std::uint64_t mask) noexcept
{
    // The range tests come first because a negative or too large shift is undefined.
    return input >= 0 && input < maxInputs && ((mask >> input) & 1u) != 0;
}

/** The lowest and second-lowest active inputs, -1 where there is none. */
std::pair<int, int> lowestTwo (std::uint64_t mask) noexcept
{
    if (mask == 0)
        return { -1, -1 };
    const int first = std::countr_zero (mask);
    // Clears the lowest set bit: binary 1010 gives first 1 and leaves 1000, so second is 3.
    const std::uint64_t rest = mask & (mask - 1);
    return { first, rest == 0 ? -1 : std::countr_zero (rest) };
}
} // namespace

Route fitRoute (const Route& route, std::uint64_t activeMask) noexcept
{
    if (isActive (route.left, activeMask) && (route.mode == Mode::single || isActive (route.right, activeMask)))
        return route;

    const auto [first, second] = lowestTwo (activeMask);
    if (first < 0)
        return { Mode::single, 0, 0 };
    // One inactive input replaces the whole pair: both on 0 and 5 with only 0 and 1 active becomes
    // both on 0 and 1. With one active input it becomes a single route.
    if (route.mode != Mode::single && second >= 0)
        return { route.mode, first, second };
    return { Mode::single, first, 0 };
}

DefaultRoutes firstSightRoutes (std::uint64_t activeMask, int inputChoice) noexcept
{
    const auto [first, second] = lowestTwo (activeMask);
    if (first < 0)
        return { { Mode::single, 0, 0 }, { Mode::stereo, 0, 1 } };
    // A lone input feeds both sides of the stereo route, and inputChoice has no effect.
    if (second < 0)
        return { { Mode::single, first, 0 }, { Mode::stereo, first, first } };

    // Any choice other than 1 or 2 keeps the first active input.
    Route mono { Mode::single, first, 0 };
    if (inputChoice == 1)
        mono = { Mode::single, second, 0 };
    else if (inputChoice == 2)
        mono = { Mode::both, first, second };
    return { mono, { Mode::stereo, first, second } };
}

void RouteStore::save (const juce::String& deviceName, const Route& route) const
{
    // An empty set function means nothing is stored.
    if (set)
        set (routeKey (deviceName), settingsText (route));
}
} // namespace standaloneInputs
