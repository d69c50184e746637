#pragma once

#include <array>

// The Corvane cabin's dial and drum tables: one copy, read by the view, both cabins and the art
// tool, in the 1672 × 941 stage's pixels (y downwards, angles in degrees clockwise).
namespace halvor
{
/** One needle dial: where it turns and how a value maps to its angle. */
struct Dial
{
    const char* name;
    double pivotX, pivotY;
    double zeroOffset;           ///< degrees taken off the mapped angle
    double in0, out0, in1, out1; ///< value in0 shows angle out0, in1 shows out1
    double fallback;             ///< the value shown when the view computes none
};

/** Rows in the order of the view's gauges: compass, incline, vario, the two altimeters, gas, tuner. */
inline constexpr std::array<Dial, 7> dials { {
    { "compass", 836, 699, 0, 0, 0, 360, -360, 0 },
    { "incline", 978, 609, 0, -18, 27, 18, -27, 0 },
    { "vario", 692, 707, 270, -1, 110, 1, 430, 0 },
    { "alt_short", 592, 707, 0, 0, 0, 10, 360, 0 },
    { "alt_long", 592, 707, 0, 0, 0, 1, 360, 0 },
    { "gas_main", 1088, 707, -24, 0, -120, 1, 120, 0.4 },
    { "tuner", 267, 770, 0, -50, -40, 50, 40, 0 },
} };

/** A note drum's window on the stage. */
struct Drum
{
    const char* name;
    double centreX, centreY, width, height;
};

inline constexpr std::array<Drum, 2> drums { {
    { "note", 253, 709, 32, 34 },
    { "sharp", 286, 709, 22, 34 },
} };

/** The needle angle in degrees for a value on dial row: the incline stops at ±28.5°, the compass
    and altimeters wrap by fmod into ±360°. A row outside the table gives 0. */
double dialAngle (int row, double value);
} // namespace halvor
