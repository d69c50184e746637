// What a scene hears of the processor's published levels, and the fallbacks when nothing was
// published since the last take.

#include "face/console/Hearing.h"

#include <gtest/gtest.h>

#include <cmath>

// A negative level or attack means nothing was published, while zero is a real value and is kept.
// The two fall back separately: the level to the input peak's gain, the attack to 1.
TEST (ConsoleHearing, PublishedLevelsOrTheInputPeak)
{
    struct Case
    {
        float level, attack, inputDb;
        float heardLevel, heardAttack;
        const char* what;
    };
    // The fallback turns -20 dB into 10^(-20/20) = 0.1, and -90 dB or less into exact silence. A
    // published 1.5 passes through unclamped.
    const Case cases[] = {
        { 0.25f, 3.0f, -20.0f, 0.25f, 3.0f, "published" },
        { 0.0f, 0.0f, -6.0f, 0.0f, 0.0f, "a silent block heard stays silent" },
        { -1.0f, 2.0f, -20.0f, 0.1f, 2.0f, "no level: the input peak's gain" },
        { -1.0f, -1.0f, 0.0f, 1.0f, 1.0f, "a full-scale input peak, no attack" },
        { -1.0f, -1.0f, -90.0f, 0.0f, 1.0f, "at -90 dB" },
        { -1.0f, -1.0f, -120.0f, 0.0f, 1.0f, "below it" },
        { 1.5f, -1.0f, -90.0f, 1.5f, 1.0f, "a peak past full scale" },
    };
    for (const auto& c : cases)
    {
        const auto heard = face::heardFrom (c.level, c.attack, c.inputDb);
        EXPECT_NEAR (heard.level, c.heardLevel, 1e-6f) << c.what;
        EXPECT_FLOAT_EQ (heard.attack, c.heardAttack) << c.what;
    }
}
