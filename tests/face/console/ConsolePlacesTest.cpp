// The console layout record's defaults, field by field.

#include "face/console/Console.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <type_traits>

namespace
{
// Two checks cover the record: exact values for the fields read by name, then a walk through
// forEachField that holds the rest to neutral defaults, so a field added to the walk is checked
// without an edit here.
TEST (ConsolePlaces, DefaultsAreNeutralSaveTheNamedFew)
{
    const face::Console::Places places;
    // The thirteen starting values an amp's place builder relies on, by field.
    EXPECT_FLOAT_EQ (places.knobRow.minScale, 1.0f);
    EXPECT_FLOAT_EQ (places.knobSize, 0.0f) << "the record's own default; the console base sizes knobs from it";
    EXPECT_FLOAT_EQ (places.knobNameDrop, 5.0f);
    EXPECT_FLOAT_EQ (places.knobNamePx, 16.0f);
    EXPECT_FLOAT_EQ (places.keySize, 34.0f);
    EXPECT_FLOAT_EQ (places.selectorRow.minScale, 1.0f);
    EXPECT_FLOAT_EQ (places.selectorNameWidth, 120.0f);
    EXPECT_FLOAT_EQ (places.holeKeySize, 40.0f);
    EXPECT_TRUE (places.effectsShown);
    EXPECT_TRUE (places.filterKeysShown);
    EXPECT_FLOAT_EQ (places.sliderCapAngle, 1.5707964f);
    EXPECT_FLOAT_EQ (places.faderCapSquash, 1.0f);
    EXPECT_STREQ (places.limiterLabel, "LIMITER");
    // 18392 / 1024, about 17.96.
    EXPECT_FLOAT_EQ (places.readingPx, 11.0f * 1672.0f / 1024.0f);

    // knobSize, knobRow and selectorRow are left out because their defaults already pass the
    // walk's general checks.
    const std::set<std::string> named { "knobNameDrop", "knobNamePx", "keySize", "selectorNameWidth", "holeKeySize",
                                        "effectsShown", "filterKeysShown", "sliderCapAngle", "faderCapSquash",
                                        "limiterLabel", "readingPx" };
    std::set<std::string> seen;
    face::Console::Places::forEachField (places, [&] (const char* name, const auto& field) {
        using Field = std::decay_t<decltype (field)>;
        // Recording comes before the early return below, so the exempt names are in the set for
        // the final checks too.
        EXPECT_TRUE (seen.insert (name).second) << name << " listed twice";
        // Leaves only the lambda; the walk goes on to the next field.
        if (named.count (name) > 0)
            return;
        // Rows are checked member by member, since comparing with RowPlace {} would accept
        // whatever defaults that type declares.
        if constexpr (std::is_same_v<Field, face::RowPlace>)
        {
            // Only the least scale of a row starts at 1.
            EXPECT_TRUE (field.area.isEmpty() && field.pitch == 0.0f && field.itemWidth == 0.0f && field.minScale == 1.0f
                         && ! field.spread && ! field.evenly)
                << name;
        }
        else
        {
            // Zero, false or null for plain types; a class type is compared with its own default.
            EXPECT_TRUE (field == Field {}) << name << " is not value-initialised";
        }
    });
    // Catches a misspelt exemption, which would otherwise match no field unnoticed.
    for (const auto& n : named)
        EXPECT_EQ (seen.count (n), 1u) << n << " is not in the walk";
    // A field missing from the walk would skip its default check silently.
    for (const char* n : { "drive", "knobRow", "knobSize", "keys", "holes", "keyRects", "sliders", "lamps", "emblemFace",
                           "readingColour", "tunerWindow", "tunerClickMenu" })
        EXPECT_EQ (seen.count (n), 1u) << n;
}
} // namespace
