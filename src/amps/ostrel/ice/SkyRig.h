#pragma once

// The Ice world's fixed sky: the sun, Jupiter with its frame and axis, and Io circling it, made
// once for every scene. The sky program draws from these directions and the scene clock.

#include <array>

namespace kelbry
{
using Direction = std::array<double, 3>;

/** (sin az cos el, sin el, -cos az cos el), angles in degrees. */
Direction directionFrom (double azimuthDegrees, double elevationDegrees) noexcept;

struct SkyRig
{
    Direction sun, jupiter, jupiterRight, jupiterUp, jupiterAxis;
    double jupiterSin = 0.0, jupiterCos = 1.0, ioSin = 0.0;

    /** Io's direction at scene time t: a flat ellipse round Jupiter, once every 2 pi / 0.011 s. */
    Direction ioAt (double t) const noexcept;

    /** The one rig, made on first use. */
    static const SkyRig& get();
};
} // namespace kelbry
