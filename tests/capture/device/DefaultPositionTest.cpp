/*
 * Checks how a control's default text becomes a start position between 0 and 1, for numeric sweeps
 * and for controls with named positions. One table from cases() drives both the single-threaded
 * check and the one with eight threads. The remaining tests cover a sweep of 0 and the contrast
 * with a pack's start settings, which pick the last of equal positions.
 */
#include "capture/device/DefaultPosition.h"
#include "capture/device/DeviceLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Adds no named positions, so the text can only count as a number over the sweep.
device::ToneControl swept (int sweep, std::string defaultText, std::string reference = {})
{
    device::ToneControl c;
    c.sweep = sweep;
    c.default_value = std::move (defaultText);
    c.reference = std::move (reference);
    return c;
}

device::ToneControl named (std::vector<std::string> values, std::string defaultText, std::string reference = {})
{
    device::ToneControl c;
    c.sweep = 0;
    for (auto& v : values)
    {
        device::TonePosition p;
        p.value = std::move (v);
        c.positions.push_back (std::move (p));
    }
    c.default_value = std::move (defaultText);
    c.reference = std::move (reference);
    return c;
}

struct Case
{
    const char* what;
    device::ToneControl control;
    double position;
};

// A number is divided by the sweep and capped at 1. A name gives its index over the count less
// one, so Mid of three is 1 / 2. Text that fits neither gives the middle, 0.5. Seven digits also
// give 0.5 and not the end of the sweep, so an overlong number is refused, not capped.
std::vector<Case> cases()
{
    return {
        { "step 4 of 10", swept (10, "4"), 0.4 },
        { "beyond the sweep is the end", swept (10, "12"), 1.0 },
        { "padded digits", swept (10, " 7\t"), 0.7 },
        { "zero", swept (10, "0"), 0.0 },
        { "a word", swept (10, "four"), 0.5 },
        { "seven digits", swept (10, "1234567"), 0.5 },
        { "six digits", swept (1000000, "999999"), 0.999999 },
        { "a sign", swept (10, "-3"), 0.5 },
        { "a fraction", swept (10, "2.5"), 0.5 },
        { "empty default reads the reference", swept (10, "", "3"), 0.3 },
        { "the default beats the reference", swept (10, "8", "3"), 0.8 },
        { "default and reference empty", swept (10, "", ""), 0.5 },
        { "negative sweep is a switch", named ({ "a", "b" }, "b"), 1.0 },
        { "the third of three", named ({ "Low", "Mid", "High" }, "High"), 1.0 },
        { "the second of three", named ({ "Low", "Mid", "High" }, "Mid"), 0.5 },
        { "the first of three", named ({ "Low", "Mid", "High" }, "Low"), 0.0 },
        { "an unknown name", named ({ "Low", "Mid", "High" }, "Loud"), 0.5 },
        { "byte for byte: case", named ({ "Low", "Mid", "High" }, "high"), 0.5 },
        { "byte for byte: padding", named ({ "Low", "Mid", "High" }, " Mid"), 0.5 },
        { "a single matching position", named ({ "Only" }, "Only"), 0.0 },
        { "no positions", named ({}, "x"), 0.5 },
        { "switch reads the reference", named ({ "Low", "Mid", "High" }, "", "High"), 1.0 },
        { "of two equal positions the first", named ({ "A", "B", "A", "C", "D" }, "A"), 0.0 },
    };
}

TEST (DefaultPosition, ControlsStartWhereTheirTextsSay)
{
    for (const auto& c : cases())
    {
        // The tolerance absorbs rounding yet stays far below the finest step in the table, 1e-6.
        // levelFor has to agree exactly.
        EXPECT_NEAR (device::defaultPosition (c.control), c.position, 1e-12) << c.what;
        EXPECT_EQ (device::levelFor (c.control), device::defaultPosition (c.control)) << c.what;
    }
}

TEST (DefaultPosition, ZeroSweepWithDigitsIsASwitch)
{
    // A sweep of 0 means named positions, so a numeric default must match a position's text.
    EXPECT_EQ (device::defaultPosition (named ({ "1", "2", "3" }, "3")), 1.0);
    // There is no position named 3 here, so the result is the middle.
    EXPECT_EQ (device::defaultPosition (swept (0, "3")), 0.5);
}

// A pack's start settings take the last of equal positions; the control's own start takes
// the first. Both rules are kept apart on purpose.
TEST (DefaultPosition, PackStartSettingsKeepTheLastEqualPosition)
{
    const auto control = named ({ "A", "B", "A", "C", "D" }, "A");

    // Start settings are read from a pack's chain, so the control is wrapped in a single nam
    // stage.
    device::RigStage stage;
    stage.kind = device::RigStage::Kind::nam;
    stage.tones = { control };
    device::DeviceLibrary::Pack pack;
    pack.rig.chain = { stage };

    EXPECT_EQ (device::defaultPosition (control), 0.0);
    // The last A has index 2 of five positions, so the knob starts at 2 / 4 = 0.5.
    EXPECT_FLOAT_EQ (pack.startSettings().knobs[0], 0.5f);
}

TEST (DefaultPositionConcurrency, EightThreadsReadTheSameControls)
{
    const auto table = cases();
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed, and the totals are read only
    // after the joins.
    std::vector<int> wrong (8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&table, &wrong, t] {
            for (int round = 0; round < 200; ++round)
                for (const auto& c : table)
                    if (std::abs (device::defaultPosition (c.control) - c.position) > 1e-12)
                        ++wrong[(size_t) t];
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (wrong[(size_t) t], 0) << "thread " << t;
}
} // namespace
