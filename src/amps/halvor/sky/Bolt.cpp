/*
 * Builds a lightning bolt's polylines by midpoint displacement, then measures and times them.
 * build passes one generator through the main channel and then each branch, so an added, removed
 * or reordered draw changes every later shape for the same seed. bounds and flash keep no state.
 */
#include "amps/halvor/sky/Bolt.h"

#include "amps/halvor/sky/Math.h"

#include <cmath>

namespace halvor::bolt
{
std::vector<Point3> subdivide (Xorshift32& rng, Point3 a, Point3 b, int rounds, double factor)
{
    std::vector<Point3> points { a, b };
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<Point3> next;
        // Each round turns n points into 2n - 1, so four rounds go 2, 3, 5, 9, 17.
        next.reserve (points.size() * 2 - 1);
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
        {
            const Point3 p = points[i], q = points[i + 1];
            const double length = math::hypot3 (q.x - p.x, q.y - p.y, q.z - p.z);
            const double r1 = rng.draw();
            const double r2 = rng.draw();
            const double r3 = rng.draw();
            next.push_back (p);
            // Offsets scale with the segment's length, so they shrink as segments do. For length
            // 10 and factor 0.3, x and z move by up to 3, y by up to 1.2.
            next.push_back ({ (p.x + q.x) / 2 + length * factor * (2 * r1 - 1),
                              (p.y + q.y) / 2 + length * factor * (0.8 * r2 - 0.4),
                              (p.z + q.z) / 2 + length * factor * (2 * r3 - 1) });
        }
        next.push_back (points.back());
        points = std::move (next);
    }
    return points;
}

void build (Points& points, std::uint32_t seed, Point3 top, Point3 bottom)
{
    // Xorshift never leaves state 0; every draw would be 0.
    Xorshift32 rng { seed == 0 ? 1u : seed };
    const auto main = subdivide (rng, top, bottom, 4, 0.3);
    for (std::size_t i = 0; i < 17; ++i)
        points[i] = { (float) main[i].x, (float) main[i].y, (float) main[i].z, i == 0 ? 0.0f : 1.0f };

    const double span = std::fabs (bottom.y - top.y);
    for (std::size_t b = 0; b < 3; ++b)
    {
        // k is 0 to 8, so branches leave the main channel at points 3 to 11.
        const auto k = (std::size_t) std::floor (rng.draw() * 9);
        const Point3 start = main[k + 3];
        const double angle = rng.draw() * 6.283185307179586;
        const double length = (rng.draw() * 0.2 + 0.25) * span;
        const double drop = rng.draw() * 0.3 + 0.5;
        const Point3 end { start.x + math::cos (angle) * length * 0.7, start.y - drop * length,
                           start.z + math::sin (angle) * length * 0.7 };
        const auto branch = subdivide (rng, start, end, 2, 0.32);
        // Brightness fades from 0.52 at j = 1 to 0.28 at the tip.
        for (std::size_t j = 0; j < 5; ++j)
            points[17 + 5 * b + j] = { (float) branch[j].x, (float) branch[j].y, (float) branch[j].z,
                                       j == 0 ? 0.0f : (float) (0.6 - 0.08 * (double) j) };
    }
}

Sphere bounds (const Points& points)
{
    Sphere s;
    for (const auto& p : points)
    {
        s.centre.x += p.x;
        s.centre.y += p.y;
        s.centre.z += p.z;
    }
    const double n = (double) points.size();
    s.centre = { s.centre.x / n, s.centre.y / n, s.centre.z / n };
    for (const auto& p : points)
    {
        const double d = math::hypot3 (p.x - s.centre.x, p.y - s.centre.y, p.z - s.centre.z);
        // fmax ignores a NaN argument, so without this return a NaN point would not show in the
        // radius.
        if (std::isnan (d))
            return { s.centre, std::nan ("") };
        s.radius = std::fmax (s.radius, d);
    }
    return s;
}

double flash (double age)
{
    // Both ends of the re-strike are exclusive; an age of 0.1 gives 0.75.
    return (age < 0.034 ? 1.0 : 0.0) + (age > 0.085 && age < 0.12 ? 0.75 : 0.0);
}
} // namespace halvor::bolt
