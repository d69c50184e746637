// The hum settings record and its clamps.

#include "dsp/effects/HumFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
TEST (HumFilter, ConfigureClampsAndKeepsOldValuesForUnusableOnes)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    using S = dsp::HumFilter::Settings;

    struct Case
    {
        const char* what;
        S asked;
        S expected; // starting from the construction values
    };
    // Values run in the order mode, harmonics, widthPlayingHz, widthQuietHz, upToHz, depth. A
    // finite value out of range moves to the nearest limit: harmonics 1 to 128, widths 0.01 to 20
    // Hz, depth 0 to 2. upToHz differs: 0 and 30000 pass unchanged, while -5 is refused like a NaN
    // or an infinity.
    const Case cases[] = {
        { "in range", { 2, 12, 1.5, 4.0, 900.0, 0.5 }, { 2, 12, 1.5, 4.0, 900.0, 0.5 } },
        { "unknown mode is off", { 7, 24, 0.5, 3.0, 2000.0, 1.0 }, { 0, 24, 0.5, 3.0, 2000.0, 1.0 } },
        { "negative mode is off", { -1, 24, 0.5, 3.0, 2000.0, 1.0 }, { 0, 24, 0.5, 3.0, 2000.0, 1.0 } },
        { "lower limits", { 1, 0, 0.0, -2.0, 0.0, -1.0 }, { 1, 1, 0.01, 0.01, 0.0, 0.0 } },
        { "upper limits", { 3, 500, 50.0, 21.0, 30000.0, 9.0 }, { 3, 128, 20.0, 20.0, 30000.0, 2.0 } },
        { "unusable values keep the old", { 1, 24, nan, inf, -5.0, nan }, { 1, 24, 0.5, 3.0, 2000.0, 1.0 } },
        { "infinite up-to keeps the old", { 1, 24, -inf, 3.0, inf, -inf }, { 1, 24, 0.5, 3.0, 2000.0, 1.0 } },
    };

    for (const auto& c : cases)
    {
        // A fresh filter for each row, so a refused field falls back to the construction value
        // (widths 0.5 and 3, up to 2000, depth 1) and not to the row before.
        dsp::HumFilter hum;
        hum.configure (c.asked);
        const auto& got = hum.settings();
        EXPECT_EQ (got.mode, c.expected.mode) << c.what;
        EXPECT_EQ (got.harmonics, c.expected.harmonics) << c.what;
        EXPECT_EQ (got.widthPlayingHz, c.expected.widthPlayingHz) << c.what;
        EXPECT_EQ (got.widthQuietHz, c.expected.widthQuietHz) << c.what;
        EXPECT_EQ (got.upToHz, c.expected.upToHz) << c.what;
        EXPECT_EQ (got.depth, c.expected.depth) << c.what;
    }
}

// The first call sets values unlike the construction ones, so falling back to the defaults would
// fail here.
TEST (HumFilter, UnusableValuesKeepWhatWasConfiguredBefore)
{
    dsp::HumFilter hum;
    hum.configure ({ 2, 10, 2.0, 5.0, 800.0, 1.5 });
    hum.configure ({ 1, 10, std::nan (""), std::nan (""), -5.0, std::nan ("") });
    EXPECT_EQ (hum.settings().widthPlayingHz, 2.0);
    EXPECT_EQ (hum.settings().widthQuietHz, 5.0);
    EXPECT_EQ (hum.settings().upToHz, 800.0);
    EXPECT_EQ (hum.settings().depth, 1.5);
    // Fields are judged one by one: the valid mode is taken although its neighbours were refused.
    EXPECT_EQ (hum.settings().mode, 1);
}
} // namespace
