#pragma once

// What both rovers (the Plains' and the Ice's) do alike each step: ease toward targets, let the
// autopilot back in slowly after the driver's last touch, keep clear of what stands on the
// ground, ride the eye over the ground ahead and list what stands near.

#include "amps/ostrel/worlds/Terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace worlds
{
/** One step of a first-order ease of time constant tau. */
inline double ease (double value, double to, double dt, double tau) noexcept
{
    return value + (1.0 - std::exp (-dt / tau)) * (to - value);
}

/** How much of the autopilot's wander and slope terms act, s seconds after the last manual
    steering: none for 1.5 s, then a smoothstep to full at 4.5 s. */
inline double autopilotFade (double sinceSteer) noexcept
{
    const double u = std::clamp ((sinceSteer - 1.5) / 3.0, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

/** Moves (x, z) straight out to radius + 1.5 m from each obstacle's foot it stands inside. */
template <typename Obstacles>
void keepClear (const Obstacles& obstacles, double& x, double& z) noexcept
{
    for (const auto& o : obstacles)
    {
        const double dx = x - o.x, dz = z - o.z, d = std::hypot (dx, dz);
        const double keep = o.radius + 1.5;
        if (d > 1e-6 && d < keep)
        {
            x = o.x + dx / d * keep;
            z = o.z + dz / d * keep;
        }
    }
}

/** Eases the turn rate toward turn (0.35 s), turns, moves speed x dt along the new heading,
    keeps clear of the obstacles gather (x, z) lists round the new place and wraps into the world. */
template <typename Gather>
void driveOn (double turn, double speed, double dt, double& turnRate, double& heading, double& x, double& z, double& odometer,
              const Gather& gather)
{
    turnRate = ease (turnRate, turn, dt, 0.35);
    heading += turnRate * dt;
    odometer += speed * dt;
    x += speed * std::sin (heading) * dt;
    z -= speed * std::cos (heading) * dt;
    keepClear (gather (x, z), x, z);
    x = wrapWorld (x);
    z = wrapWorld (z);
}

/** The eye 2 m over the highest of the ground under it, 4 m and 9 m ahead (eased, never less
    than 1.2 m over the ground under it; taken at once while 0), and the pitch that follows the
    ground from 5 m behind to 12 m ahead. height (x, z, distance) is the world's ground. */
template <typename Height>
void rideEye (const Height& height, double x, double z, double heading, double dt, double& eye, double& pitch)
{
    const double ax = std::sin (heading), az = -std::cos (heading);
    const auto at = [&] (double d) { return (double) height (x + d * ax, z + d * az, std::abs (d)); };
    const double g0 = at (0.0);
    const double goal = std::max ({ g0, at (4.0), at (9.0) }) + 2.0;
    eye = eye == 0.0 ? goal : ease (eye, goal, dt, 0.55);
    eye = std::max (eye, g0 + 1.2);

    const double pitchGoal = std::clamp (0.8 * std::atan2 (at (12.0) - at (-5.0), 17.0), -0.17, 0.17);
    pitch = dt != 0.0 ? pitch + (1.0 - std::exp (-dt)) * (pitchGoal - pitch) : pitchGoal;
}

/** "name x z dx dz d" lines ("%f") for the obstacles whose foot lies within radius of (x, z). */
template <typename Obstacles, typename Name>
std::string describeNear (const Obstacles& obstacles, const Name& nameOf, double x, double z, double radius)
{
    std::string text;
    for (const auto& o : obstacles)
    {
        const double dx = o.x - x, dz = o.z - z, d = std::hypot (dx, dz);
        if (d > radius)
            continue;
        char line[256];
        std::snprintf (line, sizeof (line), "%s %f %f %f %f %f\n", nameOf (o), o.x, o.z, dx, dz, d);
        text += line;
    }
    return text;
}
} // namespace worlds
