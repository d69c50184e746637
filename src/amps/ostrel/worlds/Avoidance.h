#pragma once

// The swerve both rovers make round what stands ahead (relics on the Plains, steel on the Ice):
// each obstacle within 110 m ahead and its radius + 14 m to the side turns the rover away, more
// the nearer and the more central it is; the sum is held within 50 degrees either way.

#include <algorithm>
#include <cmath>

namespace worlds
{
/** The turn in radians for obstacles with x, z and radius, seen from (x, z) facing (fx, fz). */
template <typename Obstacles>
double avoidanceTurn (const Obstacles& obstacles, double x, double z, double fx, double fz) noexcept
{
    constexpr double degrees = 3.14159265358979323846 / 180.0;
    double sum = 0.0;
    for (const auto& o : obstacles)
    {
        const double dx = o.x - x, dz = o.z - z;
        const double ahead = dx * fx + dz * fz;
        const double side = dx * -fz + dz * fx; // the right hand is (cos h, sin h) = (-fz, fx)
        if (ahead < -2.0 || ahead > 110.0)
            continue;
        const double reach = o.radius + 14.0;
        if (std::abs (side) > reach)
            continue;
        sum += (1.0 - std::max (ahead, 0.0) / 110.0) * (side >= 0.0 ? -1.0 : 1.0)
               * (0.4 + 0.6 * (1.0 - std::min (std::abs (side) / reach, 1.0))) * 45.0 * degrees;
    }
    return std::clamp (sum, -50.0 * degrees, 50.0 * degrees);
}
} // namespace worlds
