/*
 * Makes gradient noise in two and three dimensions, octave sums of it, cell noise and a contrast
 * stretch for RGBA texels. The randomness comes from hash3, which turns a lattice corner and a
 * seed into 32 bits. Corners pass through wrap before they are hashed, so the last cell of a tile
 * meets the first without a seam. Only gradient2's table of directions outlives a call; it is
 * filled once and then constant.
 */
#include "amps/halvor/sky/Noise.h"

#include "amps/halvor/sky/Math.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace halvor
{
// Each step can be undone (a shift-xor, or a multiplication by an odd number), so different inputs
// give different outputs; 0 stays 0.
std::uint32_t hashMix (std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Casting before multiplying makes negative cells wrap instead of overflowing a signed product; a
// separate multiplier for each axis keeps swapped coordinates apart.
std::uint32_t hash3 (std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed)
{
    return hashMix (((std::uint32_t) x * 0x9e3779b1u) ^ ((std::uint32_t) y * 0x85ebca77u)
                    ^ ((std::uint32_t) z * 0xc2b2ae3du) ^ seed);
}

namespace noise
{
namespace
{
constexpr double twoPi = 6.283185307179586;

std::int32_t wrap (double cell, int period)
{
    // A period below 1 would divide by zero; it means no tiling worth the name, so one cell.
    const double p = std::max (period, 1);
    double r = std::fmod (cell, p);
    // fmod keeps the sign of the cell: with period 8, −1 becomes 7 here, while 8 is 0 already.
    if (r < 0)
        r += p;
    // A NaN or infinite coordinate has no cell; it lands on cell 0 (its value is NaN anyway).
    return std::isfinite (r) ? (std::int32_t) r : 0;
}

// Slope and curvature are zero at 0 and 1, so neighbouring cells join without a crease.
double fade (double t)
{
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

double mix (double a, double b, double t)
{
    return a + (b - a) * t;
}

double gradientByte (std::uint32_t h, int byte)
{
    return ((double) ((h >> (8 * byte)) & 0xffu) - 127.5) / 127.5;
}
} // namespace

double gradient2 (double x, double y, int period, std::uint32_t seed)
{
    // The 1024 unit gradients, made once with the scene's cosine and sine (same bits as
    // computing them per corner, at a fraction of the cost).
    struct Unit
    {
        double x, y;
    };
    static const auto gradient = [] {
        std::array<Unit, 1024> units;
        for (std::size_t a = 0; a < units.size(); ++a)
        {
            const double angle = (double) a * twoPi / 1024.0;
            units[a] = { math::cos (angle), math::sin (angle) };
        }
        return units;
    }();

    const double cx = std::floor (x), cy = std::floor (y);
    const double fx = x - cx, fy = y - cy;
    double corner[2][2];
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
        {
            const std::uint32_t h = hash3 (wrap (cx + i, period), wrap (cy + j, period), 0, seed);
            const auto& g = gradient[h & 0x3ffu];
            // The offset is measured from the unwrapped corner and is zero at the corner itself,
            // so the noise is 0 at lattice points.
            corner[j][i] = g.x * (fx - i) + g.y * (fy - j);
        }
    const double u = fade (fx), v = fade (fy);
    // Four unit gradients pointing at the cell's centre give 0.7071 there, and 1.4 brings that to
    // 0.99.
    return mix (mix (corner[0][0], corner[0][1], u), mix (corner[1][0], corner[1][1], u), v) * 1.4;
}

double gradient3 (double x, double y, double z, int period, std::uint32_t seed)
{
    const double cx = std::floor (x), cy = std::floor (y), cz = std::floor (z);
    const double fx = x - cx, fy = y - cy, fz = z - cz;
    double corner[2][2][2];
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
            {
                const std::uint32_t h =
                    hash3 (wrap (cx + i, period), wrap (cy + j, period), wrap (cz + k, period), seed);
                corner[k][j][i] = gradientByte (h, 0) * (fx - i) + gradientByte (h, 1) * (fy - j)
                                  + gradientByte (h, 2) * (fz - k);
            }
    const double u = fade (fx), v = fade (fy), w = fade (fz);
    const double near = mix (mix (corner[0][0][0], corner[0][0][1], u), mix (corner[0][1][0], corner[0][1][1], u), v);
    const double far = mix (mix (corner[1][0][0], corner[1][0][1], u), mix (corner[1][1][0], corner[1][1][1], u), v);
    return mix (near, far, w) * 1.1;
}

double fbm2 (double x, double y, int octaves, int period, std::uint32_t seed)
{
    double sum = 0.0, weights = 0.0, scale = 1.0, weight = 0.5;
    for (int i = 0; i < octaves; ++i)
    {
        // The period doubles with the frequency, so the tile stays whole: with period 4 the second
        // octave wraps at 8, reached at x = 4. The shifted seed gives each octave its own pattern.
        sum += gradient2 (scale * x, scale * y, (int) scale * period, seed + 131u * (std::uint32_t) i) * weight;
        weights += weight;
        scale *= 2.0;
        weight *= 0.5;
    }
    // Dividing by the weights, 0.875 for three octaves, keeps the range of one octave; no octaves
    // give 0.
    return weights > 0.0 ? sum / weights : 0.0;
}

double fbm3 (double x, double y, double z, int octaves, int period, std::uint32_t seed)
{
    double sum = 0.0, weights = 0.0, scale = 1.0, weight = 0.5;
    for (int i = 0; i < octaves; ++i)
    {
        sum += gradient3 (scale * x, scale * y, scale * z, (int) scale * period, seed + 131u * (std::uint32_t) i)
               * weight;
        weights += weight;
        scale *= 2.0;
        weight *= 0.5;
    }
    return weights > 0.0 ? sum / weights : 0.0;
}

// Each cell holds one point; the value is 1 at a point and falls to 0 at distance 1. A point two
// cells away is at least 1 off, so the 27 cells searched are enough.
double cells3 (double x, double y, double z, int period, std::uint32_t seed)
{
    const double cx = std::floor (x), cy = std::floor (y), cz = std::floor (z);
    double best = 9.0;
    for (int k = -1; k <= 1; ++k)
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
            {
                const double px = cx + i, py = cy + j, pz = cz + k;
                const std::uint32_t h = hash3 (wrap (px, period), wrap (py, period), wrap (pz, period), seed);
                const double dx = px + (double) (h & 0xffu) / 255.0 - x;
                const double dy = py + (double) ((h >> 8) & 0xffu) / 255.0 - y;
                const double dz = pz + (double) ((h >> 16) & 0xffu) / 255.0 - z;
                best = std::min (best, dx * dx + dy * dy + dz * dz);
            }
    return 1.0 - std::min (std::sqrt (best), 1.0);
}

// Moves each listed channel towards mean 127.5 and standard deviation contrast · 255. With
// contrast 0.25, mean 100 and deviation 10, byte 110 becomes 191. A channel listed twice is
// stretched twice.
void normalise (std::vector<std::uint8_t>& rgba, std::initializer_list<int> channels, double contrast)
{
    const std::size_t texels = rgba.size() / 4;
    if (texels == 0)
        return;
    for (const int channel : channels)
    {
        if (channel < 0 || channel > 3)
            continue;
        double sum = 0.0;
        for (std::size_t t = 0; t < texels; ++t)
            sum += rgba[4 * t + (std::size_t) channel];
        const double mean = sum / (double) texels;
        double squares = 0.0;
        for (std::size_t t = 0; t < texels; ++t)
        {
            const double d = rgba[4 * t + (std::size_t) channel] - mean;
            squares += d * d;
        }
        // The floor keeps a constant channel from dividing by zero; it comes out as 128
        // throughout.
        const double sigma = std::sqrt (std::max (squares / (double) texels, 1e-6));
        for (std::size_t t = 0; t < texels; ++t)
        {
            auto& b = rgba[4 * t + (std::size_t) channel];
            const double v = math::round (contrast * 255.0 / sigma * (b - mean) + 127.5);
            // Clamping comes first, since converting a double outside the byte's range is
            // undefined.
            b = (std::uint8_t) std::clamp (v, 0.0, 255.0);
        }
    }
}
} // namespace noise
} // namespace halvor
