/*
 * Makes the props' triangle lists in code. The emit functions append to a mesh the caller owns,
 * and all of them end in emitTriangle(), which writes ten floats a vertex; relicModels() assembles
 * the four vehicles from them. Rocks take another path: subdividedSphere() gives shared vertices
 * and faces, rockVertices() moves the vertices in or out by seed, and rockModel() writes flat
 * triangles of six floats a vertex, with no colour or kind. The two layouts therefore can't share
 * a vertex buffer setup.
 */
#include "amps/ostrel/plains/PlainsProps.h"

#include "amps/ostrel/worlds/Terrain.h"

#include <algorithm>
#include <cmath>

namespace ostrel
{
namespace
{
constexpr double pi = 3.14159265358979323846;

Point3 add (const Point3& a, const Point3& b)
{
    return { a[0] + b[0], a[1] + b[1], a[2] + b[2] };
}
Point3 sub (const Point3& a, const Point3& b)
{
    return { a[0] - b[0], a[1] - b[1], a[2] - b[2] };
}
Point3 scale (const Point3& a, double k)
{
    return { a[0] * k, a[1] * k, a[2] * k };
}
Point3 cross (const Point3& a, const Point3& b)
{
    return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
}
Point3 normalise (const Point3& a)
{
    const double n = std::sqrt (a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // A zero vector comes back as it is instead of being divided by zero.
    return n > 0.0 ? scale (a, 1.0 / n) : a;
}

void vertex (Mesh& out, const Point3& p, const Point3& n, const Point3& colour, int kind)
{
    // The geometry is worked out in doubles and narrowed here. The order of these ten floats must
    // agree with props::floatsPerVertex and the attribute widths the scene sets for relics.
    out.insert (out.end(), { (float) p[0], (float) p[1], (float) p[2], (float) n[0], (float) n[1], (float) n[2], (float) colour[0],
                             (float) colour[1], (float) colour[2], (float) kind });
}

// One primitive for each side, x negative first.
template <typename Emit>
void bothSides (Emit&& emit)
{
    emit (-1.0);
    emit (1.0);
}
} // namespace

void emitTriangle (Mesh& out, const Point3& a, const Point3& b, const Point3& c, const Point3& normal, const Point3& colour, int kind)
{
    // All three corners take the same normal, which is what makes the shading flat.
    vertex (out, a, normal, colour, kind);
    vertex (out, b, normal, colour, kind);
    vertex (out, c, normal, colour, kind);
}

void emitQuad (Mesh& out, const Point3& a, const Point3& b, const Point3& c, const Point3& d, const Point3& normal,
               const Point3& colour, int kind)
{
    // The corners must run round the quad, since it is split along the edge from a to c.
    emitTriangle (out, a, b, c, normal, colour, kind);
    emitTriangle (out, a, c, d, normal, colour, kind);
}

void emitFacet (Mesh& out, const Point3& a, const Point3& b, const Point3& c, const Point3& colour, int kind)
{
    auto n = normalise (cross (sub (b, a), sub (c, a)));
    // Just the normal is turned, not the corner order, so the winding may disagree with it. A
    // vertical facet, whose normal has no y part, keeps the one it got.
    if (n[1] < 0.0)
        n = scale (n, -1.0);
    emitTriangle (out, a, b, c, n, colour, kind);
}

void emitBox (Mesh& out, const Point3& centre, const Point3& size, const Point3& colour, int kind)
{
    const double hx = size[0] / 2, hy = size[1] / 2, hz = size[2] / 2;
    // Takes signs of -1 or 1 and gives that corner of the box. The faces below list their corners
    // anticlockwise as seen from outside, in agreement with their normals.
    const auto p = [&] (double sx, double sy, double sz) { return Point3 { centre[0] + sx * hx, centre[1] + sy * hy, centre[2] + sz * hz }; };
    emitQuad (out, p (1, -1, -1), p (1, 1, -1), p (1, 1, 1), p (1, -1, 1), { 1, 0, 0 }, colour, kind);
    emitQuad (out, p (-1, -1, 1), p (-1, 1, 1), p (-1, 1, -1), p (-1, -1, -1), { -1, 0, 0 }, colour, kind);
    emitQuad (out, p (-1, 1, -1), p (-1, 1, 1), p (1, 1, 1), p (1, 1, -1), { 0, 1, 0 }, colour, kind);
    emitQuad (out, p (-1, -1, 1), p (-1, -1, -1), p (1, -1, -1), p (1, -1, 1), { 0, -1, 0 }, colour, kind);
    emitQuad (out, p (-1, -1, 1), p (1, -1, 1), p (1, 1, 1), p (-1, 1, 1), { 0, 0, 1 }, colour, kind);
    emitQuad (out, p (1, -1, -1), p (-1, -1, -1), p (-1, 1, -1), p (1, 1, -1), { 0, 0, -1 }, colour, kind);
}

void emitBeam (Mesh& out, const Point3& from, const Point3& to, double width, const Point3& colour)
{
    const auto axis = normalise (sub (to, from));
    // A beam that runs (nearly) straight up takes x as its reference, or the cross product vanishes.
    const Point3 reference = std::abs (axis[1]) >= 0.9 ? Point3 { 1, 0, 0 } : Point3 { 0, 1, 0 };
    const auto s1 = normalise (cross (axis, reference));
    // Already of unit length, since axis and s1 are perpendicular unit vectors.
    const auto s2 = cross (axis, s1);
    const double h = width / 2;
    // a and b are signs that choose a corner of the square section; with h as half the width,
    // opposite faces end up the full width apart.
    const auto corner = [&] (const Point3& end, double a, double b) { return add (end, add (scale (s1, a * h), scale (s2, b * h))); };
    const auto side = [&] (double a1, double b1, double a2, double b2, const Point3& normal) {
        emitQuad (out, corner (from, a1, b1), corner (from, a2, b2), corner (to, a2, b2), corner (to, a1, b1), normal, colour, 0);
    };
    // axis, s1 and s2 form a right-handed set, and the sides and end caps follow it so that each
    // winds anticlockwise round its normal. Swapping a pair of signs would turn a face over.
    side (1, -1, 1, 1, s1);
    side (-1, 1, -1, -1, scale (s1, -1));
    side (1, 1, -1, 1, s2);
    side (-1, -1, 1, -1, scale (s2, -1));
    emitQuad (out, corner (to, -1, -1), corner (to, 1, -1), corner (to, 1, 1), corner (to, -1, 1), axis, colour, 0);
    emitQuad (out, corner (from, -1, 1), corner (from, 1, 1), corner (from, 1, -1), corner (from, -1, -1), scale (axis, -1),
              colour, 0);
}

void emitWheel (Mesh& out, const Point3& centre, double radius, double width, const Point3& colour)
{
    const double left = centre[0] - width / 2, right = centre[0] + width / 2;
    for (int i = 0; i < 8; ++i)
    {
        // The angle runs from straight up towards +z, and m is the middle of the flat side, where
        // its normal points. One rim corner falls at exactly 180 degrees, so the wheel reaches its
        // full radius below the centre.
        const double a = pi / 4 * i, b = pi / 4 * (i + 1), m = 0.5 * (a + b);
        const auto rim = [&] (double x, double angle) {
            return Point3 { x, centre[1] + radius * std::cos (angle), centre[2] + radius * std::sin (angle) };
        };
        emitQuad (out, rim (left, a), rim (left, b), rim (right, b), rim (right, a), { 0, std::cos (m), std::sin (m) }, colour, 0);
        // The end faces are fans round the hub with opposite corner orders, because they look
        // opposite ways along x. A wheel comes to 8 * 12 = 96 vertices.
        emitTriangle (out, { left, centre[1], centre[2] }, rim (left, b), rim (left, a), { -1, 0, 0 }, colour, 0);
        emitTriangle (out, { right, centre[1], centre[2] }, rim (right, a), rim (right, b), { 1, 0, 0 }, colour, 0);
    }
}

void emitCone (Mesh& out, const Point3& base, double radius, double height, const Point3& colour)
{
    const Point3 apex { base[0], base[1] + height, base[2] };
    for (int i = 0; i < 8; ++i)
    {
        const double a = pi / 4 * i, b = pi / 4 * (i + 1);
        const Point3 p { base[0] + radius * std::cos (a), base[1], base[2] + radius * std::sin (a) };
        const Point3 q { base[0] + radius * std::cos (b), base[1], base[2] + radius * std::sin (b) };
        auto n = normalise (cross (sub (q, p), sub (apex, p)));
        const Point3 outwards { std::cos (0.5 * (a + b)), 0, std::sin (0.5 * (a + b)) };
        // With the corners taken as p, q, apex and a positive height, the cross product points
        // into the cone. Testing it against the horizontal direction through the middle of the
        // side turns it outwards, upward tilt included.
        if (n[0] * outwards[0] + n[2] * outwards[2] < 0.0)
            n = scale (n, -1.0);
        emitTriangle (out, p, q, apex, n, colour, 0);
    }
}

void emitBeacon (Mesh& out, const Point3& centre, double side)
{
    // Kind 3 marks these faces as a beacon for the relic programs; the colour is the same dark
    // grey as other parts.
    emitBox (out, centre, { side, side, side }, props::dark, 3);
}

void emitTracks (Mesh& out, double x, double width, double length)
{
    // Pieces are at most 2 long, short enough to follow the bend: a length of 45 gives 23 pieces
    // of about 1.87.
    const int segments = (int) std::ceil (length / 2.0);
    // The bend goes away from the middle on either side, so the sign follows x.
    const double sign = x < 0.0 ? -1.0 : 1.0;
    // The shift grows with the square of the distance, so the track leaves the wheel almost
    // straight: 0.15 outwards at half the length and 0.6 at its end.
    const auto centreAt = [&] (double z) { return x + 0.6 * (z / length) * (z / length) * sign; };
    for (int i = 0; i < segments; ++i)
    {
        const double z0 = 2.0 + (length - 2.0) * i / segments, z1 = 2.0 + (length - 2.0) * (i + 1) / segments;
        // The centre at z1 is the next piece's centre at z0, so neighbouring pieces share an edge
        // with no gap.
        const double c0 = centreAt (z0), c1 = centreAt (z1), h = width / 2;
        emitQuad (out, { c0 - h, 0, z0 }, { c0 + h, 0, z0 }, { c1 + h, 0, z1 }, { c1 - h, 0, z1 }, { 0, 1, 0 }, props::track, 2);
    }
}

std::array<Mesh, 4> relicModels()
{
    using namespace props;
    std::array<Mesh, 4> models;

    // A vehicle's six wheels, the four suspension beams of each side, and its tracks.
    struct Running
    {
        // wheelX is a distance from the middle, mirrored for the other side. The rover's wheelY of
        // 0.15 with a radius of 0.25 puts its wheels 0.1 below the ground at y = 0.
        double wheelX, wheelY, wheelRadius, wheelWidth;
        std::array<double, 3> wheelZ;
        double beamWidth;
        std::array<std::array<Point3, 2>, 4> beams; // for the +x side; x is mirrored
        const Point3* beamColour;
        double trackWidth, trackLength;
    };
    const auto running = [] (Mesh& m, const Running& r) {
        // Everything of the +x side is repeated with x negated. The track gets the signed x as
        // well, which is how emitTracks() knows which way to bend.
        bothSides ([&] (double side) {
            for (double z : r.wheelZ)
                emitWheel (m, { side * r.wheelX, r.wheelY, z }, r.wheelRadius, r.wheelWidth, tyre);
            for (const auto& beam : r.beams)
                emitBeam (m, { side * beam[0][0], beam[0][1], beam[0][2] }, { side * beam[1][0], beam[1][1], beam[1][2] },
                          r.beamWidth, *r.beamColour);
            emitTracks (m, side * r.wheelX, r.trackWidth, r.trackLength);
        });
    };

    auto& rover = models[0];
    // Parts are stacked by their half-heights. The head box at 2.42, 0.3 high, ends at 2.57, where
    // the beacon at 2.64 with a side of 0.14 begins; moving one part means moving those that rest
    // on it.
    emitBox (rover, { 0, 1.05, 0 }, { 1.4, 0.55, 1.9 }, light, 0);
    emitBox (rover, { 0, 1.34, 0 }, { 1.5, 0.04, 2.0 }, midGrey, 0);
    emitBeam (rover, { 0.45, 1.35, -0.8 }, { 0.45, 2.35, -0.8 }, 0.12, dark);
    emitBox (rover, { 0.45, 2.42, -0.8 }, { 0.5, 0.3, 0.26 }, dark, 0);
    emitBeacon (rover, { 0.45, 2.64, -0.8 }, 0.14);
    emitBeam (rover, { 0, 1.3, 0.9 }, { 0, 1.8, 1.75 }, 0.42, dark);
    emitBeam (rover, { -0.45, 1.36, 0.5 }, { -0.45, 1.62, 0.5 }, 0.08, dark);
    // At a width of 0.03 emitWheel() gives a thin eight-sided disc rather than a wheel.
    emitWheel (rover, { -0.45, 1.72, 0.5 }, 0.24, 0.03, light);
    emitBeam (rover, { 0, 0.95, -0.95 }, { 0.35, 0.55, -1.85 }, 0.1, dark);
    emitBox (rover, { 0.4, 0.5, -1.95 }, { 0.3, 0.3, 0.3 }, dark, 0);
    // One beam joins the body to the first wheel, another joins it to a second joint, and two more
    // go from there to the other wheels. Their ends repeat the wheel positions given before, so
    // both must change together.
    running (rover, { 1.15, 0.15, 0.25, 0.4, { -1.1, 0, 1.1 }, 0.09, { { { { { 0.72, 0.95, -0.25 }, { 1.15, 0.15, -1.1 } } }, { { { 0.72, 0.95, -0.25 }, { 1, 0.7, 0.55 } } }, { { { 1, 0.7, 0.55 }, { 1.15, 0.15, 0 } } }, { { { 1, 0.7, 0.55 }, { 1.15, 0.15, 1.1 } } } } }, &midGrey, 0.4, 45 });

    auto& small = models[1];
    emitBox (small, { 0, 0.21, 0 }, { 0.42, 0.17, 0.62 }, gold, 0);
    emitBox (small, { 0, 0.31, 0 }, { 0.62, 0.02, 0.68 }, panelBlue, 1);
    emitBox (small, { 0.12, 0.4, -0.3 }, { 0.12, 0.08, 0.08 }, dark, 0);
    emitBeam (small, { -0.22, 0.32, 0.25 }, { -0.22, 0.75, 0.25 }, 0.02, dark);
    emitBeacon (small, { -0.22, 0.78, 0.25 }, 0.06);
    running (small, { 0.31, 0.035, 0.065, 0.08, { -0.26, 0, 0.26 }, 0.03, { { { { { 0.21, 0.2, -0.1 }, { 0.31, 0.035, -0.26 } } }, { { { 0.21, 0.2, -0.1 }, { 0.27, 0.15, 0.13 } } }, { { { 0.27, 0.15, 0.13 }, { 0.31, 0.035, 0 } } }, { { { 0.27, 0.15, 0.13 }, { 0.31, 0.035, 0.26 } } } } }, &dark, 0.08, 20 });

    auto& lander = models[2];
    emitBox (lander, { 0, 0.4, 0 }, { 1.1, 0.7, 1.1 }, light, 0);
    // The three panels stand 120 degrees apart round the body.
    for (double degrees : { 90.0, 210.0, 330.0 })
    {
        const double a = degrees * pi / 180, c = std::cos (a), s = std::sin (a);
        // The panel's inner edge is 1.5 long and 0.6 from the middle, and its tip is 2.6 out and
        // 0.45 higher. At 90 degrees the corners are (-0.75, 0.15, 0.6), (0.75, 0.15, 0.6) and (0,
        // 0.6, 2.6).
        emitFacet (lander, { 0.6 * c - 0.75 * s, 0.15, 0.6 * s + 0.75 * c }, { 0.6 * c + 0.75 * s, 0.15, 0.6 * s - 0.75 * c },
                   { 2.6 * c, 0.6, 2.6 * s }, panelBlue, 1);
        // Turned a further 60 degrees, so the cones stand in the gaps between the panels.
        emitCone (lander, { 1.3 * std::cos (a + pi / 3), 0, 1.3 * std::sin (a + pi / 3) }, 0.95, 0.35, sand);
    }
    emitBeam (lander, { 0.25, 0.75, 0 }, { 0.25, 1.7, 0 }, 0.06, light);
    emitBox (lander, { 0.25, 1.75, 0 }, { 0.3, 0.12, 0.14 }, dark, 0);
    emitBeacon (lander, { 0.25, 1.88, 0 }, 0.14);
    emitBeam (lander, { -0.3, 0.75, -0.2 }, { -0.3, 1.1, -0.2 }, 0.03, dark);

    auto& winged = models[3];
    emitBox (winged, { 0, 0.6, 0 }, { 1, 0.42, 1.3 }, light, 0);
    emitBox (winged, { 0, 0.83, 0 }, { 1.6, 0.03, 1.5 }, panelBlue, 1);
    // The side panels start at x = 0.7, under the middle panel that ends at 0.8. They sit 0.02
    // lower, so the overlapping top faces don't share a plane and flicker.
    emitBox (winged, { -1.05, 0.81, 0.45 }, { 0.7, 0.03, 0.9 }, panelBlue, 1);
    emitBox (winged, { 1.05, 0.81, 0.45 }, { 0.7, 0.03, 0.9 }, panelBlue, 1);
    emitBeam (winged, { 0.3, 0.85, -0.5 }, { 0.3, 1.6, -0.5 }, 0.08, dark);
    emitBox (winged, { 0.3, 1.66, -0.5 }, { 0.38, 0.14, 0.16 }, dark, 0);
    emitBeacon (winged, { 0.3, 1.8, -0.5 }, 0.14);
    emitBeam (winged, { -0.35, 0.85, 0.3 }, { -0.35, 1.05, 0.3 }, 0.05, dark);
    emitWheel (winged, { -0.35, 1.15, 0.3 }, 0.14, 0.03, light);
    running (winged, { 0.72, 0.08, 0.13, 0.16, { -0.55, 0.05, 0.6 }, 0.05, { { { { { 0.5, 0.5, -0.2 }, { 0.72, 0.08, -0.55 } } }, { { { 0.5, 0.5, -0.2 }, { 0.62, 0.38, 0.32 } } }, { { { 0.62, 0.38, 0.32 }, { 0.72, 0.08, 0.05 } } }, { { { 0.62, 0.38, 0.32 }, { 0.72, 0.08, 0.6 } } } } }, &midGrey, 0.16, 35 });
    return models;
}

int rockMidpoint (std::vector<Point3>& vertices, std::vector<std::pair<std::pair<int, int>, int>>& made, int a, int b)
{
    // Two neighbouring faces run along their common edge in opposite directions, so the ends are
    // sorted to give both the same key. Without that each edge would get two vertices, which would
    // later be moved apart.
    const std::pair key { std::min (a, b), std::max (a, b) };
    for (const auto& [edge, index] : made)
        if (edge == key)
            return index;
    // The midpoint of a straight edge lies inside the sphere, and normalising pushes it out to
    // radius 1.
    vertices.push_back (normalise (scale (add (vertices[(size_t) a], vertices[(size_t) b]), 0.5)));
    made.push_back ({ key, (int) vertices.size() - 1 });
    return (int) vertices.size() - 1;
}

namespace
{
// The numbers index the twelve vertices in the order subdividedSphere() adds them, and each face
// winds anticlockwise seen from outside. rockModel() relies on both.
constexpr int icosahedronFaces[20][3] { { 0, 11, 5 }, { 0, 5, 1 }, { 0, 1, 7 }, { 0, 7, 10 }, { 0, 10, 11 }, { 1, 5, 9 }, { 5, 11, 4 }, { 11, 10, 2 }, { 10, 7, 6 }, { 7, 1, 8 }, { 3, 9, 4 }, { 3, 4, 2 }, { 3, 2, 6 }, { 3, 6, 8 }, { 3, 8, 9 }, { 4, 9, 5 }, { 2, 4, 11 }, { 6, 2, 10 }, { 8, 6, 7 }, { 9, 8, 1 } };

struct Rock
{
    std::vector<Point3> vertices;
    std::vector<std::array<int, 3>> faces;
};

Rock subdividedSphere()
{
    const double phi = (std::sqrt (5.0) + 1.0) / 2.0;
    Rock rock;
    for (const Point3& v : { Point3 { -1, phi, 0 }, Point3 { 1, phi, 0 }, Point3 { -1, -phi, 0 }, Point3 { 1, -phi, 0 },
                             Point3 { 0, -1, phi }, Point3 { 0, 1, phi }, Point3 { 0, -1, -phi }, Point3 { 0, 1, -phi },
                             Point3 { phi, 0, -1 }, Point3 { phi, 0, 1 }, Point3 { -phi, 0, -1 }, Point3 { -phi, 0, 1 } })
        rock.vertices.push_back (normalise (v));
    // Kept across all the faces, so the 30 edges add 30 vertices to the first 12, giving 42.
    std::vector<std::pair<std::pair<int, int>, int>> made;
    for (const auto& f : icosahedronFaces)
    {
        const int a = f[0], b = f[1], c = f[2];
        const int p = rockMidpoint (rock.vertices, made, a, b);
        const int q = rockMidpoint (rock.vertices, made, b, c);
        const int r = rockMidpoint (rock.vertices, made, c, a);
        // Three corner triangles and the one between the midpoints, all wound like the face they
        // replace: 20 faces become 80.
        rock.faces.insert (rock.faces.end(), { { a, p, r }, { b, q, p }, { c, r, q }, { p, q, r } });
    }
    return rock;
}
} // namespace

std::vector<Point3> rockVertices (std::uint32_t seed)
{
    auto vertices = subdividedSphere().vertices;
    std::uint32_t state = seed;
    // One draw for each vertex, in vertex order, so reordering the vertices changes the rock a
    // seed gives. A draw of 0.5 leaves a vertex at radius 1. The faces that meet at a vertex move
    // with it, so no cracks open.
    for (auto& v : vertices)
        v = scale (v, 0.8 + 0.4 * worlds::mulberry32Exact (state));
    return vertices;
}

Mesh rockModel (std::uint32_t seed)
{
    // The faces come from one sphere and the vertices from another. They fit because the
    // subdivision has no random part and numbers its vertices the same way each time.
    const auto faces = subdividedSphere().faces;
    const auto v = rockVertices (seed);
    Mesh out;
    // 80 faces of 3 vertices, 6 floats each: 1440 floats.
    out.reserve (240 * 6);
    for (const auto& f : faces)
    {
        const auto& a = v[(size_t) f[0]];
        const auto& b = v[(size_t) f[1]];
        const auto& c = v[(size_t) f[2]];
        // Taken after the vertices have moved, so it fits the facet as drawn. There is no turning
        // here as in emitFacet(); it points outwards because of the faces' winding.
        const auto n = normalise (cross (sub (b, a), sub (c, a)));
        for (const auto* p : { &a, &b, &c })
            out.insert (out.end(), { (float) (*p)[0], (float) (*p)[1], (float) (*p)[2], (float) n[0], (float) n[1], (float) n[2] });
    }
    return out;
}
} // namespace ostrel
