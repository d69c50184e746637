#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Lightning bolts of the Corvane sky: a main channel of 17 points and three branches of five,
// shaken by midpoint displacement from a seeded xorshift generator, so the same strike always
// draws the same bolt.
namespace halvor
{
/** Marsaglia's xorshift32 (13, 17, 5); a draw is the new state · 2^-32, in [0, 1). */
struct Xorshift32
{
    std::uint32_t state;

    double draw()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (double) state * 0x1p-32;
    }
};

namespace bolt
{
struct Point3
{
    double x = 0, y = 0, z = 0;
    bool operator== (const Point3&) const = default;
};

/** x, y, z and the brightness of the segment that ends here; 0 starts a polyline. */
struct Point
{
    float x = 0, y = 0, z = 0, brightness = 0;
    bool operator== (const Point&) const = default;
};

using Points = std::array<Point, 32>;

/** Inserts a displaced midpoint between every neighbouring pair, rounds times: 2^rounds + 1 points. */
std::vector<Point3> subdivide (Xorshift32& rng, Point3 a, Point3 b, int rounds, double factor);

/** Fills the 32 points of a bolt from top to bottom: points 0 … 16 the main channel, 17 … 21,
    22 … 26 and 27 … 31 the branches. A seed of 0 counts as 1. */
void build (Points& points, std::uint32_t seed, Point3 top, Point3 bottom);

struct Sphere
{
    Point3 centre;
    double radius = 0; ///< NaN when any point is NaN
};

/** The mean of all 32 points and the largest distance from it. */
Sphere bounds (const Points& points);

/** A bolt's flash by its age in seconds: a stroke, a gap and one re-strike. */
double flash (double age);
} // namespace bolt
} // namespace halvor
