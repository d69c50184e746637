#pragma once

#include "amps/halvor/sky/Noise.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The sky's lookup textures (the glory table and two noise textures), computed on the CPU once
// per GL context, and the two picture helpers the cabin layers use.
namespace halvor
{
/** A value in 0 … 1 as a byte: 255 · v rounded halves up and clamped; NaN gives 0. */
std::uint8_t textureByte (double v);

namespace mie
{
/** The scattered intensity (|S1|² + |S2|²) / 2 of a homogeneous sphere of size parameter x and
    real refractive index m, at each scattering angle (radians). */
std::vector<double> intensities (double x, double m, std::span<const double> angles);
} // namespace mie

/** 64 RGBA texels: the droplet glory from backscatter (texel 0) to 40° from it (texel 63). */
Texture gloryTable();
/** 40 × 40 × 40 RGBA texels of tileable noise. */
Texture noise3Texture();
/** 256 × 256 RGBA texels of tileable noise. */
Texture noise2Texture();

/** A rectangle in pixels, x and y of its top-left corner. */
struct Rect
{
    double x = 0, y = 0, w = 0, h = 0;
};

/** The note and sharp drums' windows, 4 stage pixels wider all round, on a picture width wide. */
std::array<Rect, 2> drumWindows (double width);

/** Inclusive pixel bounds; empty when no pixel qualified. */
struct Bounds
{
    bool empty = true;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

/** What alphaBounds finds in a picture. */
struct AlphaBounds
{
    Bounds opaque;     ///< every pixel whose alpha is not 0
    Bounds seeThrough; ///< every pixel whose alpha is not 255 and lies in no excluded rectangle
};

/** Bounds of a width × height RGBA8 picture; a pixel on an excluded rectangle's edge is inside it. */
AlphaBounds alphaBounds (const std::uint8_t* rgba, int width, int height, std::span<const Rect> excluded);
} // namespace halvor
