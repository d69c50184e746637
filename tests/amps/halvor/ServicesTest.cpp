// The Corvane share's small services: the developer switches read from the environment, the
// read-out's glow, and the cabin gauges' needles against the dial rows written out here.

#include "amps/halvor/Services.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
constexpr const char* probe = "HALVOR_SERVICES_PROBE";
}

TEST (HalvorServices, SwitchesReadTheEnvironment)
{
    struct Case
    {
        std::optional<std::string> value;
        const char* text;
        bool flag;
    };
    // Only an unset or empty variable reads as off. The text is not interpreted or trimmed, so "0"
    // and a lone space both switch the flag on.
    const Case cases[] = {
        { std::nullopt, "", false },
        { "", "", false }, // set, but empty
        { "0", "0", true },
        { " ", " ", true },
        { "fine", "fine", true },
        { "gr\xc3\xbcn", "gr\xc3\xbcn", true },
    };
    for (const auto& c : cases)
    {
        // Made anew in each pass, so its destructor has run before the next case sets the same
        // variable.
        qmtest::ScopedEnv env (probe, c.value);
        // The expected text goes through fromUTF8 because juce::String's plain char constructor
        // takes ASCII only, and one case has a two-byte letter.
        EXPECT_EQ (halvor::envText (probe), juce::String::fromUTF8 (c.text)) << c.text;
        EXPECT_EQ (halvor::envFlag (probe), c.flag) << c.text;
    }
}

TEST (HalvorServices, TheReadoutGlowsAt35To80PercentAlpha)
{
    struct Case
    {
        float light;
        juce::uint8 alpha;
    };
    // The ends are 255 × 0.35 = 89 (0x59) and 255 × 0.8 = 204 (0xcc). Light outside 0 to 1 stops
    // at the nearer end, and a NaN falls to the low one.
    const Case cases[] = {
        { 0.0f, 0x59 },
        { 1.0f, 0xcc },
        { 0.5f, 0x93 }, // round(255 · 0.575) = 147
        { -3.0f, 0x59 },
        { 7.0f, 0xcc },
        { std::nanf (""), 0x59 },
    };
    for (const auto& c : cases)
    {
        const auto colour = halvor::readoutGlow (c.light);
        EXPECT_EQ (colour.getAlpha(), c.alpha) << c.light;
        // The mask drops the alpha: the light must change the opacity alone, never the colour.
        EXPECT_EQ (colour.getARGB() & 0xffffffu, 0xffc08au) << c.light;
    }
}

TEST (HalvorServices, GaugeNeedlesFollowTheirDialRows)
{
    // {zero, in0, out0, in1, out1} of each kind, and the reading that kind reads.
    struct Row
    {
        double zero, in0, out0, in1, out1;
    };
    // The index is the gauge's kind, so the order of the rows matters.
    const Row rows[] = {
        { 0, 0, 0, 360, -360 },
        { 0, -18, 27, 18, -27 },
        { 270, -1, 110, 1, 430 },
        { 0, 0, 0, 10, 360 },
        { 0, 0, 0, 1, 360 },
        { -24, 0, -120, 1, 120 },
        { 0, -50, -40, 50, 40 },
    };
    // A straight line through the row's two points, with no stop and no use of zero. Kind 1 at 5
    // gives -54 × 23 / 36 + 27 = -7.5. The checks subtract a nonzero zero by hand.
    const auto mapped = [&] (int kind, double v) {
        const Row& r = rows[kind];
        return (r.out1 - r.out0) * (v - r.in0) / (r.in1 - r.in0) + r.out0;
    };

    halvor::Readings r;
    r.heading = 200;
    r.verticalRate = 5;
    r.climb = 0.3;
    r.strikeLamp = 1;
    r.height = 53.25;
    r.level = 0.6;
    EXPECT_NEAR (halvor::gaugeAngle (r, 0), std::fmod (mapped (0, 200), 360), 1e-4);
    EXPECT_NEAR (halvor::gaugeAngle (r, 1), mapped (1, 5), 1e-4);
    // With climb at 0.3 and strikeLamp at 1 the expected reading is 0.65: 320 × 1.65 / 2 + 110 =
    // 374, less the zero of 270, is 104°.
    EXPECT_NEAR (halvor::gaugeAngle (r, 2), mapped (2, 0.65) - 270, 1e-4);
    // Height turns the needle several times: 53.25 × 36 = 1917, which wraps to 117°.
    EXPECT_NEAR (halvor::gaugeAngle (r, 3), std::fmod (mapped (3, 53.25), 360), 1e-4);
    EXPECT_NEAR (halvor::gaugeAngle (r, 4), std::fmod (mapped (4, 53.25), 360), 1e-3);
    EXPECT_NEAR (halvor::gaugeAngle (r, 5), mapped (5, 0.67) + 24, 1e-4);

    // The incline stops at ±28.5°, the vario's reading at ±1.
    r.verticalRate = -40;
    // Unstopped, the row would give 60° here.
    EXPECT_FLOAT_EQ (halvor::gaugeAngle (r, 1), 28.5f);
    r.climb = 0.9;
    EXPECT_NEAR (halvor::gaugeAngle (r, 2), mapped (2, 1) - 270, 1e-4);

    // The tuner: 0 while off, its cents stopped at ±47 while on (+60 shows 47: 37.6°).
    r.cents = 60;
    EXPECT_FLOAT_EQ (halvor::gaugeAngle (r, 6), 0.0f);
    r.tunerOn = true;
    EXPECT_NEAR (halvor::gaugeAngle (r, 6), 37.6, 1e-4);
    r.cents = -12.5;
    EXPECT_NEAR (halvor::gaugeAngle (r, 6), mapped (6, -12.5), 1e-4);
    r.cents = std::nan ("");
    EXPECT_FLOAT_EQ (halvor::gaugeAngle (r, 6), 0.0f);

    // A kind without a row gives 0 even with the tuner on and every reading set.
    for (const int kind : { -1, 7, 99 })
        EXPECT_FLOAT_EQ (halvor::gaugeAngle (r, kind), 0.0f) << kind;
}
