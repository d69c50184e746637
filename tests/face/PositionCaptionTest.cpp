// How a control's chosen position is captioned.

#include "face/Text.h"

#include <gtest/gtest.h>

namespace
{
TEST (PositionCaption, ValuesAreWordsOfDigitsSignsAndPointsOrOnAndOff)
{
    // Spaces at the ends are ignored, but one inside is not: " -3.5 " is a value and "3 dB" is
    // not. Blank text is no value, and "ONE" shows that beginning like "on" is not enough.
    const struct
    {
        const char* label;
        bool value;
    } cases[] = {
        { " -3.5 ", true },
        { "OFF", true },
        { "On", true },
        { "+3", true },
        { "12", true },
        { "", false },
        { "   ", false },
        { "1/2", false },
        { "Lead", false },
        { "3 dB", false },
        { "ONE", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (face::looksLikeValue (c.label), c.value) << "\"" << c.label << "\"";
}

TEST (PositionCaption, AValueTakesTheControlsNameAndAWordStandsAlone)
{
    // Both parts are trimmed and put in capitals: " Mid " with " -2.5 " gives "MID -2.5". An empty
    // label gives an empty caption, without the name.
    const struct
    {
        const char *name, *label, *caption;
    } cases[] = {
        { "Bright", "on", "BRIGHT ON" },
        { "Voice", " Lead ", "LEAD" },
        { "Gain", "+3", "GAIN +3" },
        { " Mid ", " -2.5 ", "MID -2.5" },
        { "Voice", "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (face::positionCaption (c.name, c.label), juce::String (c.caption)) << c.name << " / " << c.label;
}
} // namespace
