#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// Integer hashes and tileable lattice noises of the Corvane sky. Everything is built from
// fixed seeds with 32-bit integer arithmetic and the scene's own math, so the textures made
// from them are the same bytes on every machine.
namespace halvor
{
/** The lowbias32 integer hash. */
std::uint32_t hashMix (std::uint32_t x);

/** The hash of a lattice cell (coordinates already wrapped into the period). The 2-D noises
    pass z = 0, which leaves it out. */
std::uint32_t hash3 (std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed);

/** A straight-alpha RGBA8 picture or volume: side texels along each axis, x fastest. */
struct Texture
{
    int side = 0;
    std::vector<std::uint8_t> bytes;
};

namespace noise
{
/** Gradient noise on the unit lattice, tiling with the period; about −1 … 1, 0 at lattice points. */
double gradient2 (double x, double y, int period, std::uint32_t seed);
/** Octaves of gradient2, each twice the frequency and period and half the weight, normalised. */
double fbm2 (double x, double y, int octaves, int period, std::uint32_t seed);
double gradient3 (double x, double y, double z, int period, std::uint32_t seed);
double fbm3 (double x, double y, double z, int octaves, int period, std::uint32_t seed);
/** 1 − the distance to the nearest feature point (one per cell), floored at 0: 0 … 1. */
double cells3 (double x, double y, double z, int period, std::uint32_t seed);

/** Re-centres each listed channel (0 … 3) of the RGBA bytes on 127.5 with contrast · 255
    levels per standard deviation. */
void normalise (std::vector<std::uint8_t>& rgba, std::initializer_list<int> channels, double contrast);
} // namespace noise
} // namespace halvor
