/*
 * Fixes the sky's directions as unit vectors in a y-up frame and places Io from them. get() fills
 * one shared rig in dependency order: Jupiter's direction, the two vectors across it, then the
 * axis. ioAt() reads that frame and the sine, so it needs a filled rig.
 */
#include "amps/ostrel/ice/SkyRig.h"

#include <cmath>

namespace kelbry
{
namespace
{
constexpr double degrees = 3.14159265358979323846 / 180.0;

Direction normalise (const Direction& v) noexcept
{
    const double n = std::sqrt (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return { v[0] / n, v[1] / n, v[2] / n };
}

Direction cross (const Direction& a, const Direction& b) noexcept
{
    return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
}
} // namespace

Direction directionFrom (double az, double el) noexcept
{
    const double a = az * degrees, e = el * degrees;
    return { std::sin (a) * std::cos (e), std::sin (e), -std::cos (a) * std::cos (e) };
}

Direction SkyRig::ioAt (double t) const noexcept
{
    // The sine of 9 degrees is 0.1564, so k is about 0.516: Io swings that far along one vector
    // across Jupiter and 0.103 along the other.
    const double theta = 0.011 * t + 2.2, k = 3.3 * jupiterSin;
    Direction d;
    for (size_t i = 0; i < 3; ++i)
        d[i] = jupiter[i] + std::cos (theta) * k * jupiterRight[i] + std::sin (theta) * 0.2 * k * jupiterUp[i];
    return normalise (d);
}

const SkyRig& SkyRig::get()
{
    static const SkyRig rig = [] {
        SkyRig r;
        r.sun = directionFrom (-118.0, 16.0);
        r.jupiter = directionFrom (27.0, 4.0);
        r.jupiterRight = normalise (cross ({ 0.0, 1.0, 0.0 }, r.jupiter));
        // Two perpendicular unit vectors have a unit cross product, so this one needs no
        // normalising.
        r.jupiterUp = cross (r.jupiter, r.jupiterRight);
        Direction axis;
        for (size_t i = 0; i < 3; ++i)
            axis[i] = 0.96 * r.jupiterUp[i] + 0.12 * r.jupiterRight[i] - 0.25 * r.jupiter[i];
        r.jupiterAxis = normalise (axis);
        r.jupiterSin = std::sin (9.0 * degrees);
        r.jupiterCos = std::cos (9.0 * degrees);
        r.ioSin = std::sin (0.32 * degrees);
        return r;
    }();
    return rig;
}
} // namespace kelbry
