/*
 * Turns four kinds of steel structure into flat-shaded triangle lists and joins them in one vertex
 * list. steelMesh() places bars, lamps, dishes and drums for one kind, and these append to the
 * builder's vertices through vertex(), which alone lays out the ten floats. Dishes and drums go
 * through triangle(), which leaves the widening direction at zero, while bar() calls vertex()
 * itself to pass one. steelMeshes() runs the kinds in order and records where each begins, counted
 * in vertices.
 */
#include "amps/ostrel/ice/SteelBuilder.h"

#include <cmath>

namespace kelbry
{
namespace
{
constexpr float pi = 3.14159265358979f;

Vec3 operator+ (Vec3 a, Vec3 b) noexcept { return { a[0] + b[0], a[1] + b[1], a[2] + b[2] }; }
Vec3 operator- (Vec3 a, Vec3 b) noexcept { return { a[0] - b[0], a[1] - b[1], a[2] - b[2] }; }
Vec3 operator* (Vec3 a, float k) noexcept { return { a[0] * k, a[1] * k, a[2] * k }; }
Vec3 cross (Vec3 a, Vec3 b) noexcept
{
    return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
}
float length (Vec3 a) noexcept { return std::sqrt (a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
// The length must not be zero, so a bar needs two distinct ends.
Vec3 normalize (Vec3 a) noexcept { return a * (1.0f / length (a)); }

/** The first axis across a direction: level with the ground unless the direction is steep. */
Vec3 acrossOf (Vec3 d) noexcept
{
    const Vec3 n = normalize (d);
    // The cross product with y shrinks to nothing as the direction nears vertical, so from 0.9 up
    // (within about 26 degrees of vertical) x is the reference instead.
    return normalize (cross (n, std::abs (n[1]) >= 0.9f ? Vec3 { 1, 0, 0 } : Vec3 { 0, 1, 0 }));
}

/** The corners of a square, one after another round it. */
constexpr std::array<std::array<float, 2>, 4> square { { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } } };
} // namespace

void SteelBuilder::vertex (const Vec3& p, const Vec3& n, const Vec3& e, int level)
{
    vertices.insert (vertices.end(), { p[0], p[1], p[2], n[0], n[1], n[2], e[0], e[1], e[2], (float) level });
}

void SteelBuilder::triangle (const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& n, int level)
{
    // The empty widening direction is all zeros, so these surfaces have nothing to widen along.
    for (const auto* p : { &a, &b, &c })
        vertex (*p, n, {}, level);
}

void SteelBuilder::bar (Vec3 from, Vec3 to, float width, int level)
{
    const Vec3 d = normalize (to - from);
    // d and a1 are perpendicular unit vectors, so a2 is one too and the cross-section stays
    // square.
    const Vec3 a1 = acrossOf (d), a2 = cross (d, a1);
    // Corners round the cross-section, each with its diagonal.
    std::array<Vec3, 4> diagonal;
    const std::array<std::array<float, 2>, 4> signs { { { 1, 1 }, { -1, 1 }, { -1, -1 }, { 1, -1 } } };
    // a1 and a2 added with any signs are sqrt (2) long, so the factor makes each diagonal a unit
    // vector. A corner has the same diagonal on all the faces that meet there, so moving it along
    // that diagonal keeps the faces joined.
    for (size_t q = 0; q < 4; ++q)
        diagonal[q] = (a1 * signs[q][0] + a2 * signs[q][1]) * (1.0f / std::sqrt (2.0f));
    const float half = 0.5f * width;
    const auto corner = [&] (const Vec3& end, size_t q) { return end + (a1 * signs[q][0] + a2 * signs[q][1]) * half; };
    const auto quad = [&] (std::array<std::pair<const Vec3*, size_t>, 4> c, const Vec3& n) {
        // Two triangles that share the edge from corner 0 to corner 2; the four corners must
        // therefore come in order round the face.
        for (size_t k : { 0u, 1u, 2u, 0u, 2u, 3u })
            vertex (corner (*c[k].first, c[k].second), n, diagonal[c[k].second], level);
    };
    // Side q runs from corner q to corner q + 1; its normal is the axis both corners share.
    const std::array<Vec3, 4> sideNormal { a2, a1 * -1.0f, a2 * -1.0f, a1 };
    for (size_t q = 0; q < 4; ++q)
    {
        // The last side wraps back to corner 0, which closes the tube.
        const size_t r = (q + 1) % 4;
        quad ({ { { &from, q }, { &from, r }, { &to, r }, { &to, q } } }, sideNormal[q]);
    }
    // Both caps list their corners in the same order, so they wind opposite ways as seen from
    // outside; which way a cap faces is told by its normal alone.
    quad ({ { { &from, 0 }, { &from, 1 }, { &from, 2 }, { &from, 3 } } }, d * -1.0f);
    quad ({ { { &to, 0 }, { &to, 1 }, { &to, 2 }, { &to, 3 } } }, d);
}

void SteelBuilder::lamp (Vec3 base, float size)
{
    // A vertical bar as long as it is wide is a cube. It stands on base, so the listed centre is
    // half a size higher: the mast's lamp of 0.35 at 28.5 has its centre at 28.675.
    bar (base, base + Vec3 { 0, size, 0 }, size, steelLamp);
    lamps.insert (lamps.end(), { base[0], base[1] + 0.5f * size, base[2], size });
}

void SteelBuilder::dish (Vec3 centre, Vec3 facing, float radius, float depth, int segments)
{
    // a1 is a unit vector but a2 takes the length of facing, and so does the depth. A facing of
    // (0, 0.25, 1), about 1.03 long, makes the dish some 3 percent larger in those two directions.
    const Vec3 a1 = acrossOf (facing), a2 = cross (a1, facing);
    const auto at = [&] (float r, int k) {
        // The depth grows with the square of u, which gives the paraboloid: with radius 3.2 and
        // depth 0.9 the middle ring lies 0.225 deep and the rim 0.9.
        const float phi = 2.0f * pi * (float) k / (float) segments, u = r / radius;
        return centre + (a1 * std::cos (phi) + a2 * std::sin (phi)) * r + facing * (depth * u * u);
    };
    const auto both = [this] (const Vec3& a, const Vec3& b, const Vec3& c) {
        const Vec3 n = normalize (cross (b - a, c - a));
        triangle (a, b, c, n, steelMain);
        triangle (a, c, b, n * -1.0f, steelMain);
    };
    for (int k = 0; k < segments; ++k)
    {
        // Each sector is one triangle from the centre to the half-radius ring and two from there
        // to the rim. Drawn on both sides that makes 18 vertices, or 216 for 12 segments.
        const Vec3 i0 = at (0.5f * radius, k), i1 = at (0.5f * radius, k + 1), o0 = at (radius, k), o1 = at (radius, k + 1);
        both (centre, i0, i1);
        both (i0, o0, o1);
        both (i0, o1, i1);
    }
}

void SteelBuilder::drum (Vec3 base, float radius, float height, int level)
{
    const auto rim = [&] (int k, float y) {
        const float a = 2.0f * pi * (float) k / 8.0f;
        return base + Vec3 { radius * std::cos (a), y, radius * std::sin (a) };
    };
    const Vec3 top = base + Vec3 { 0, height, 0 };
    for (int k = 0; k < 8; ++k)
    {
        // The normal points through the middle of the side, 22.5 degrees for the first, so each
        // side is shaded flat.
        const float middle = 2.0f * pi * ((float) k + 0.5f) / 8.0f;
        const Vec3 n { std::cos (middle), 0, std::sin (middle) };
        const Vec3 b0 = rim (k, 0), b1 = rim (k + 1, 0), t0 = rim (k, height), t1 = rim (k + 1, height);
        triangle (b0, b1, t1, n, level);
        triangle (b0, t1, t0, n, level);
        // The top is a fan round its centre; no triangles are made for the underside, so a drum
        // seen from below is open.
        triangle (top, t0, t1, { 0, 1, 0 }, level);
    }
}

SteelBuilder steelMesh (int kind)
{
    SteelBuilder b;
    switch (kind)
    {
        case 0: // a 24 m lattice tower
        {
            for (const auto& [sx, sz] : square)
                b.bar ({ 1.6f * sx, 0, 1.6f * sz }, { 0.55f * sx, 24, 0.55f * sz }, 0.26f, steelMain);
            const auto ring = [] (int i, size_t q) {
                // Uses the same taper as the legs, from 1.6 at the ground to 0.55 at 24 m, so the
                // rings meet them: ring 2 lies at 9.6 m with a half-width of 1.18. Change the legs
                // and this line together.
                const float c = 24.0f * (float) i / 5.0f, d = 1.6f - 1.05f * c / 24.0f;
                return Vec3 { d * square[q][0], c, d * square[q][1] };
            };
            // Six rings bound five bays. The lowest and highest are main steel, so they stay when
            // the detail level is dropped.
            for (int i = 0; i <= 5; ++i)
                for (size_t q = 0; q < 4; ++q)
                    b.bar (ring (i, q), ring (i, (q + 1) % 4), 0.14f, i == 0 || i == 5 ? steelMain : steelDetail);
            for (int i = 0; i < 5; ++i)
                for (size_t q = 0; q < 4; ++q)
                {
                    const size_t r = (q + 1) % 4;
                    // This bar and the next cross in an X on one face of the bay.
                    b.bar (ring (i, q), ring (i + 1, r), 0.1f, steelDetail);
                    b.bar (ring (i + 1, q), ring (i, r), 0.1f, steelDetail);
                }
            b.bar ({ 0, 24, 0 }, { 0, 28.5f, 0 }, 0.16f, steelMain);
            b.bar ({ -0.9f, 26.2f, 0 }, { 0.9f, 26.2f, 0 }, 0.1f, steelDetail);
            b.lamp ({ 0, 28.5f, 0 }, 0.35f);
            b.dish ({ 0, 17.28f, 1.44f }, { 0, 0.25f, 1 }, 1.3f, 0.35f, 10);
            break;
        }
        case 1: // two A-frames carrying a truss over 11 m
        {
            for (float x : { -5.5f, 5.5f })
            {
                b.bar ({ x, 0, -2.2f }, { x, 9, 0 }, 0.3f, steelMain);
                b.bar ({ x, 0, 2.2f }, { x, 9, 0 }, 0.3f, steelMain);
                // At 4.05 m the legs, which lean from 2.2 to 0 over 9 m, are 1.21 from the middle,
                // so this tie just reaches them.
                b.bar ({ x, 4.05f, -1.2f }, { x, 4.05f, 1.2f }, 0.14f, steelDetail);
            }
            b.bar ({ -5.5f, 9, -0.5f }, { 5.5f, 9, -0.5f }, 0.28f, steelMain);
            b.bar ({ -5.5f, 9, 0.5f }, { 5.5f, 9, 0.5f }, 0.28f, steelMain);
            b.bar ({ -5.5f, 7.7f, 0 }, { 5.5f, 7.7f, 0 }, 0.22f, steelMain);
            for (int c = 0; c <= 5; ++c)
            {
                const float xa = 11.0f * (float) c / 6.0f - 5.5f, xb = 11.0f * (float) (c + 1) / 6.0f - 5.5f;
                // The side flips with each of the six panels. A panel's second brace ends on the
                // top chord at -s, just where the next panel's first brace starts, so the zigzag
                // runs on unbroken.
                const float s = c % 2 == 1 ? 0.5f : -0.5f;
                b.bar ({ xa, 9, s }, { xb, 7.7f, 0 }, 0.1f, steelDetail);
                b.bar ({ xa, 7.7f, 0 }, { xb, 9, -s }, 0.1f, steelDetail);
            }
            b.bar ({ 1.5f, 7.7f, 0 }, { 1.5f, 4.8f, 0 }, 0.12f, steelDetail);
            b.bar ({ 0.6f, 4.8f, 0 }, { 2.4f, 4.8f, 0 }, 0.18f, steelDetail);
            // 9.14 is the top chords' height plus half their width of 0.28, so the lamps stand
            // level with the chords' upper face.
            b.lamp ({ -5.5f, 9.14f, 0 }, 0.3f);
            b.lamp ({ 5.5f, 9.14f, 0 }, 0.3f);
            break;
        }
        case 2: // a tripod carrying a large dish
        {
            const auto foot = [] (int i, float r, float y) {
                // The remainder lets a caller ask for foot 3 and get foot 0 exactly, which closes
                // the ring of ties below.
                const float a = 2.0f * pi * (float) (i % 3) / 3.0f;
                return Vec3 { r * std::cos (a), y, r * std::sin (a) };
            };
            for (int i = 0; i < 3; ++i)
                b.bar (foot (i, 2.2f, 0), { 0, 6, 0 }, 0.22f, steelMain);
            // The legs run from radius 2.2 at the ground to 0 at 6 m, so at 3 m they are 1.1 out,
            // where these ties join them.
            for (int i = 0; i < 3; ++i)
                b.bar (foot (i, 1.1f, 3), foot (i + 1, 1.1f, 3), 0.1f, steelDetail);
            b.bar ({ 0, 6, 0 }, { 0, 7.4f, 0 }, 0.22f, steelMain);
            b.dish ({ 0, 7.4f, 0 }, { 0, 0.55f, 0.835f }, 3.2f, 0.9f, 12);
            // The far end lies 2.4 along the dish's facing: 7.4 + 2.4 * 0.55 = 8.72 and 2.4 *
            // 0.835 = 2.004. Turning the dish means moving this bar and the lamp as well.
            b.bar ({ 0, 7.4f, 0 }, { 0, 8.72f, 2.004f }, 0.1f, steelDetail);
            b.lamp ({ 0, 8.72f, 2.004f }, 0.25f);
            break;
        }
        // Any kind other than 0, 1 or 2 ends here, not just 3.
        default: // a drum inside a cage of 4.2 m
        {
            for (const auto& [sx, sz] : square)
                b.bar ({ 2.1f * sx, 0, 2.1f * sz }, { 2.1f * sx, 5.2f, 2.1f * sz }, 0.22f, steelMain);
            for (float y : { 1.2f, 5.2f })
                for (size_t q = 0; q < 4; ++q)
                {
                    const auto& p = square[q];
                    const auto& r = square[(q + 1) % 4];
                    b.bar ({ 2.1f * p[0], y, 2.1f * p[1] }, { 2.1f * r[0], y, 2.1f * r[1] }, 0.18f, steelMain);
                }
            b.bar ({ -2.1f, 1.2f, -2.1f }, { 2.1f, 5.2f, -2.1f }, 0.1f, steelDetail);
            b.bar ({ 2.1f, 1.2f, 2.1f }, { -2.1f, 5.2f, 2.1f }, 0.1f, steelDetail);
            // The drum reaches from 1.3 to 4.9 m, between the cage's two rings at 1.2 and 5.2.
            b.drum ({ 0, 1.3f, 0 }, 1.3f, 3.6f, steelMain);
            b.bar ({ 2.1f, 5.2f, 0 }, { 4.1f, 6.7f, 0 }, 0.12f, steelDetail);
            b.lamp ({ 4.1f, 6.7f, 0 }, 0.25f);
            break;
        }
    }
    return b;
}

SteelMeshes steelMeshes()
{
    SteelMeshes m;
    for (size_t kind = 0; kind < 4; ++kind)
    {
        auto b = steelMesh ((int) kind);
        // Taken before this kind's vertices are appended, so it is the total of the kinds before
        // it. The mast has 71 bars (its lamp included) and a dish of 10 segments, 71 * 36 + 180 =
        // 2736 vertices, so the gantry starts at 2736.
        m.first[kind] = (int) (m.vertices.size() / SteelBuilder::floatsPerVertex);
        m.count[kind] = (int) (b.vertices.size() / SteelBuilder::floatsPerVertex);
        m.vertices.insert (m.vertices.end(), b.vertices.begin(), b.vertices.end());
        // The lamps can be moved out because b is not used again in this pass.
        m.lamps[kind] = std::move (b.lamps);
    }
    return m;
}
} // namespace kelbry
