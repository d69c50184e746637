/*
 * Builds five flying craft out of simple shapes and hands them over as binary meshes with text
 * descriptions. Each model function fills a MeshBuilder through the shape helpers, adds a separate
 * mesh for the part that turns, and writes a description that repeats positions and channel
 * numbers from the geometry by hand. Shape and description therefore have to be changed together.
 * corvaneCraftFiles gives the models their paths by kind, and corvaneCraftArt wraps the results as
 * art files with bytes makers.
 */
#include "CorvaneCraft.h"

#include "amps/halvor/sky/CraftFiles.h"

#include <cmath>
#include <cstring>

namespace factoryart
{
namespace
{
constexpr float pi = 3.14159265358979f;

// A point or direction in craft space, where z is up and the craft fly towards −y.
struct V3
{
    float x = 0, y = 0, z = 0;
};

V3 operator+ (V3 a, V3 b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
V3 operator- (V3 a, V3 b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
V3 operator* (V3 a, float s) { return { a.x * s, a.y * s, a.z * s }; }
float dot (V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross (V3 a, V3 b) { return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x }; }
// A zero vector yields +z instead of a division by zero, so a degenerate edge or axis still gets a
// finite normal.
V3 unit (V3 a)
{
    const float l = std::sqrt (dot (a, a));
    return l > 0 ? a * (1 / l) : V3 { 0, 0, 1 };
}

// What a surface is made of, and the vertex channel that animates it.
enum Material : std::uint8_t
{
    // These values are stored as they stand in byte 35 of a vertex, so renumbering them changes
    // the mesh format.
    matte = 0,
    metal = 1,
    glass = 2,
    lamp = 3
};

// Braces fill the members in order, so { 0xc2403a, matte, 3, 0.1f } is a colour, a material,
// channel 3 and phase 0.1. Channel 0 is the default, and no description here has a line for it;
// any other channel used by a mesh needs its "channel" line.
struct Style
{
    std::uint32_t rgb;
    Material kind;
    int channel = 0;
    float phase = 0; ///< the vertex's own phase, 0 … 1
};

// A mesh in the ".mesh" layout: 40-byte vertices (position, normal, u, channel + phase,
// sRGB colour, material, four zero bytes) and three indices a triangle.
class MeshBuilder
{
public:
    std::uint32_t vertex (V3 p, V3 n, float u, const Style& s)
    {
        // Channel and phase share one float: the whole part is the channel, the fraction the
        // phase. Channel 3 with phase 0.1 is stored as 3.1. The cap at 0.999 keeps a phase of 1 at
        // 3.999, as 4.0 would read as the next channel.
        const float channel = (float) s.channel + std::fmin (std::fmax (s.phase, 0.0f), 0.999f);
        const float fields[8] { p.x, p.y, p.z, n.x, n.y, n.z, u, channel };
        // The zero initialiser supplies the four closing bytes; the eight floats take bytes 0 to
        // 31, and the colour and material the next four.
        std::uint8_t record[halvor::MeshData::vertexBytes] {};
        std::memcpy (record, fields, sizeof fields);
        record[32] = (std::uint8_t) (s.rgb >> 16);
        record[33] = (std::uint8_t) (s.rgb >> 8);
        record[34] = (std::uint8_t) s.rgb;
        record[35] = s.kind;
        vertices.insert (vertices.end(), record, record + sizeof record);
        // The index handed back is the vertex's place in the file. Equal vertices are not merged,
        // which lets neighbouring faces keep different normals at one corner.
        return count++;
    }

    void triangle (std::uint32_t a, std::uint32_t b, std::uint32_t c) { indices.insert (indices.end(), { a, b, c }); }

    // The corners must run round the edge in order, because the quad is split along the diagonal
    // from a to c.
    void quad (std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
    {
        triangle (a, b, c);
        triangle (a, c, d);
    }

    // The layout is an eight-byte signature, the vertex count, the index count (not the triangle
    // count), the vertices and then the indices. A single box has 24 vertices and 36 indices, so
    // it takes 16 + 960 + 144 = 1120 bytes.
    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out { 'C', 'B', 'M', 'E', 'S', 'H', '1', 0 };
        // Writes the low byte first whatever the machine's own order, so 0x01020304 goes out as 04
        // 03 02 01.
        const auto put = [&out] (std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back ((std::uint8_t) (v >> (8 * i)));
        };
        put (count);
        put ((std::uint32_t) indices.size());
        out.insert (out.end(), vertices.begin(), vertices.end());
        for (const auto i : indices)
            put (i);
        return out;
    }

private:
    // Must stay equal to the number of records in vertices, since it is both the next index and
    // the count in the header.
    std::uint32_t count = 0;
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint32_t> indices;
};

// An ellipsoid round c from the top (z up) down to the polar angle `down` (π for the whole);
// u runs from 0 at the top to 1 at that edge when `radialU`, else stays 0.
void ellipsoid (MeshBuilder& m, V3 c, V3 r, const Style& s, float down = pi, bool radialU = false, int rings = 12, int segments = 20)
{
    // Rows run from the top down, each with one vertex more than there are segments. The last
    // column repeats the first one's position, so the quads need no wrap-around; the defaults make
    // 13 × 21 = 273 vertices.
    std::vector<std::uint32_t> grid;
    for (int i = 0; i <= rings; ++i)
    {
        const float t = down * (float) i / (float) rings;
        for (int j = 0; j <= segments; ++j)
        {
            const float f = 2 * pi * (float) j / (float) segments;
            const V3 d { std::sin (t) * std::cos (f), std::sin (t) * std::sin (f), std::cos (t) };
            // The normal divides by the radii where the position multiplies by them, as a
            // stretched surface faces its short axis more. With radii 80 and 280, a direction
            // halfway between x and y gives a normal of about (0.96, 0.27, 0). No radius may be
            // zero.
            grid.push_back (m.vertex (c + V3 { d.x * r.x, d.y * r.y, d.z * r.z }, unit ({ d.x / r.x, d.y / r.y, d.z / r.z }),
                                      radialU ? (float) i / (float) rings : 0.0f, s));
        }
    }
    const auto at = [&] (int i, int j) { return grid[(std::size_t) (i * (segments + 1) + j)]; };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
            m.quad (at (i, j), at (i + 1, j), at (i + 1, j + 1), at (i, j + 1));
}

// A tube along a path, its radius going from r0 to r1; u runs 0 … 1 along it when `strandU`.
// Ends are closed by fans unless the path closes on itself.
void tube (MeshBuilder& m, const std::vector<V3>& path, float r0, float r1, const Style& s, bool strandU = false, int segments = 10)
{
    // The path must not be empty, and it takes two points to make a surface.
    const std::size_t n = path.size();
    float total = 0;
    std::vector<float> along (n, 0.0f);
    // Radius and u follow the distance travelled and not the point's number, so unevenly spaced
    // points still give an even taper.
    for (std::size_t i = 1; i < n; ++i)
        along[i] = total += std::sqrt (dot (path[i] - path[i - 1], path[i] - path[i - 1]));
    std::vector<std::uint32_t> grid;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Inner points take their direction from both neighbours, which mitres the bend; the two
        // end points have only one neighbour to use.
        const V3 t = unit (path[std::min (i + 1, n - 1)] - path[i == 0 ? 0 : i - 1]);
        // Crossing with z would give almost nothing for a nearly vertical path, so within about 26
        // degrees of vertical the x axis takes over.
        const V3 up = std::fabs (t.z) > 0.9f ? V3 { 1, 0, 0 } : V3 { 0, 0, 1 };
        // a and t are perpendicular unit vectors, so b has unit length without being normalised.
        const V3 a = unit (cross (t, up)), b = cross (a, t);
        const float f = total > 0 ? along[i] / total : 0.0f;
        const float r = r0 + (r1 - r0) * f;
        for (int j = 0; j <= segments; ++j)
        {
            const float g = 2 * pi * (float) j / (float) segments;
            // d serves as both the offset and the normal. A taper's slope is left out of the
            // normal.
            const V3 d = a * std::cos (g) + b * std::sin (g);
            grid.push_back (m.vertex (path[i] + d * r, d, strandU ? f : 0.0f, s));
        }
    }
    const auto at = [&] (std::size_t i, int j) { return grid[i * (std::size_t) (segments + 1) + (std::size_t) j]; };
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (int j = 0; j < segments; ++j)
            m.quad (at (i, j), at (i, j + 1), at (i + 1, j + 1), at (i + 1, j));
    // Rings are built with a last point that meets the first only up to float rounding, so ends
    // within 0.001 of each other count as closed. An exact comparison could put caps inside a
    // ring.
    const V3 gap = path.back() - path.front();
    if (dot (gap, gap) < 1e-6f)
        return;
    for (const std::size_t end : { (std::size_t) 0, n - 1 })
    {
        const V3 t = unit (end == 0 ? path[0] - path[1] : path[n - 1] - path[n - 2]);
        // The fan adds only a centre vertex facing out along the path and reuses the rim, whose
        // normals stay radial.
        const auto centre = m.vertex (path[end], t, strandU ? (end == 0 ? 0.0f : 1.0f) : 0.0f, s);
        for (int j = 0; j < segments; ++j)
            m.triangle (centre, at (end, j), at (end, j + 1));
    }
}

// A box with half sizes h along the unit axes X, Y, Z round c.
void box (MeshBuilder& m, V3 c, V3 h, const Style& s, V3 X = { 1, 0, 0 }, V3 Y = { 0, 1, 0 }, V3 Z = { 0, 0, 1 })
{
    // The axes must be perpendicular unit vectors and the half sizes above zero, because the face
    // normals are taken from these scaled axes.
    const V3 axes[3] { X * h.x, Y * h.y, Z * h.z };
    for (int a = 0; a < 3; ++a)
        for (const float side : { -1.0f, 1.0f })
        {
            // The other two axes follow in cyclic order: for the y faces, p is the z axis and q
            // the x axis.
            const V3 n = axes[a] * side, p = axes[(a + 1) % 3], q = axes[(a + 2) % 3];
            const V3 o = c + n;
            const V3 normal = unit (n);
            // Each face has four vertices of its own, so its normal stays flat right up to the
            // edges.
            const auto v0 = m.vertex (o - p - q, normal, 0, s), v1 = m.vertex (o + p - q, normal, 0, s);
            const auto v2 = m.vertex (o + p + q, normal, 0, s), v3 = m.vertex (o - p + q, normal, 0, s);
            m.quad (v0, v1, v2, v3);
        }
}

// A flat fin or streamer: a thin strip from root to tip, u 0 … 1 along it.
void fin (MeshBuilder& m, V3 root, V3 tip, V3 across, float width, const Style& s, int steps = 6)
{
    // The width direction need not be square to the strip, which is how the slanted tail fins get
    // their swept shape. It must not be parallel to it, or the normal falls back to +z.
    const V3 t = unit (tip - root), w = unit (across);
    const V3 n = unit (cross (t, w));
    // The strip has no thickness, so both sides are stored, with opposite normals and opposite
    // corner order.
    std::vector<std::uint32_t> front, back;
    for (int i = 0; i <= steps; ++i)
    {
        const float f = (float) i / (float) steps;
        const V3 p = root + (tip - root) * f;
        // The width shrinks to 40 percent at the tip: a 36 wide fin has a half width of 18 at the
        // root and 7.2 at the end.
        const float half = width * (1 - 0.6f * f) / 2;
        front.push_back (m.vertex (p - w * half, n, f, s));
        front.push_back (m.vertex (p + w * half, n, f, s));
        back.push_back (m.vertex (p - w * half, n * -1, f, s));
        back.push_back (m.vertex (p + w * half, n * -1, f, s));
    }
    // There are two vertices per station, so six steps give 14 vertices a side and six quads.
    for (std::size_t i = 0; i + 1 < front.size() / 2; ++i)
    {
        m.quad (front[2 * i], front[2 * i + 1], front[2 * i + 3], front[2 * i + 2]);
        m.quad (back[2 * i], back[2 * i + 2], back[2 * i + 3], back[2 * i + 1]);
    }
}

// A rotor of `blades` blades about +y (the spin axis of every part), with its hub.
std::vector<std::uint8_t> rotor (int blades, float length, float chord, const Style& bladeStyle, const Style& hubStyle)
{
    MeshBuilder m;
    ellipsoid (m, {}, { chord * 0.6f, chord * 0.9f, chord * 0.6f }, hubStyle, pi, false, 6, 10);
    for (int b = 0; b < blades; ++b)
    {
        const float a = 2 * pi * (float) b / (float) blades;
        // The 0.3 along y pitches the blade by about 17 degrees out of the plane of rotation; it
        // stays perpendicular to the blade's length.
        const V3 along { std::cos (a), 0, std::sin (a) }, flat { -std::sin (a), 0.3f, std::cos (a) };
        // Centring the box half way out makes the blade run from the axis to its full length. A 22
        // long propeller blade with chord 5 is 5 wide and 1 thick.
        box (m, along * (length / 2), { length / 2, chord / 2, chord / 10 }, bladeStyle, along, unit (flat), unit (cross (along, unit (flat))));
    }
    return m.bytes();
}

// A point on a circle of radius r round the z axis at height z.
V3 round (float r, float angle, float z)
{
    return { r * std::cos (angle), r * std::sin (angle), z };
}

// One craft: its fixed body, its description, and the meshes that turn on their own. A part's name
// has to equal the file name in the description's "spin" lines.
struct Model
{
    std::vector<std::uint8_t> mesh;
    std::string description;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> parts;
};

// Kind 0. A long envelope over a gondola town, with struts, tail fins, two streamers that
// sway and two propellers. Forward is −y.
Model airshipCity()
{
    const Style envelope { 0xd9d2c3, matte }, band { 0x8a7f6a, metal }, town { 0xa8724c, matte }, roof { 0x5d6b7a, metal };
    const Style window { 0xffd27a, lamp }, fins { 0x7d5c4a, matte }, streamer { 0xc2403a, matte, 3, 0.1f };
    MeshBuilder m;
    ellipsoid (m, {}, { 80, 280, 75 }, envelope, pi, false, 16, 28);
    for (const float y : { -180.0f, -90.0f, 0.0f, 90.0f, 180.0f })
    {
        // The envelope's relative girth at this y. At 180 it is about 0.77, so the band is some 62
        // units wide to each side there.
        const float r = std::sqrt (1 - (y / 280) * (y / 280));
        std::vector<V3> ring;
        for (int i = 0; i <= 28; ++i)
        {
            const float a = 2 * pi * (float) i / 28;
            // Radii one unit larger than the envelope's 80 and 75 keep the band on the outside of
            // the skin.
            ring.push_back ({ 81 * r * std::cos (a), y, 76 * r * std::sin (a) });
        }
        tube (m, ring, 1.5f, 1.5f, band, false, 5);
    }
    for (const float side : { -1.0f, 1.0f })
    {
        fin (m, { 0, 230, 0 }, { side * 120, 272, 0 }, { 0, 1, 0 }, 36, fins);
        fin (m, { 0, 230, 0 }, { 0, 272, side * 115 }, { 0, 1, 0 }, 36, fins);
    }
    box (m, { 0, 0, -95 }, { 35, 110, 14 }, town);
    for (int i = 0; i < 9; ++i)
    {
        // The remainder varies the roofs without random numbers, so a rebuild gives the same town:
        // heights go 8, 14, 20, 11, 17 and then repeat.
        const float y = -96 + 24 * (float) i, h = 8 + (float) ((i * 7) % 5) * 3;
        // The gondola's top is at −95 + 14 = −81, and lifting the centre by half the height stands
        // the building on it.
        box (m, { (i % 2 == 0 ? -14.0f : 12.0f), y, -81 + h / 2 }, { 9, 9, h / 2 }, roof);
        for (const float side : { -1.0f, 1.0f })
            box (m, { side * 35.6f, y, -95 }, { 0.6f, 4, 3 }, window);
    }
    for (const float y : { -80.0f, 0.0f, 80.0f })
        for (const float x : { -22.0f, 22.0f })
            tube (m, { { x, y, -81 }, { x * 0.8f, y, -62 } }, 1.6f, 1.6f, band, false, 6);
    // The boom starts at the gondola's wall and stops at 66, just short of the propeller centred
    // at 70 in the description.
    for (const float side : { -1.0f, 1.0f })
    {
        tube (m, { { side * 35, 150, -95 }, { side * 66, 150, -95 } }, 3, 3, band, false, 8);
        fin (m, { side * 10, 110, -104 }, { side * 10, 150, -104 }, { 0, 0, 1 }, 5, streamer, 8);
    }

    Model model;
    model.mesh = m.bytes();
    model.parts.push_back ({ "propeller.mesh", rotor (3, 22, 5, { 0x4a4540, metal }, { 0x9c8f7c, metal }) });
    // The two propellers have opposite signs in their last number. The capsules marked "moves 3"
    // lie along the streamers, which are on channel 3 in the mesh, and reach 2 units past both
    // ends.
    model.description = "spin propeller.mesh 70 150 -95 0 1 0 1.6\n"
                        "spin propeller.mesh -70 150 -95 0 1 0 -1.6\n"
                        "hard capsule 0 -200 0 0 200 0 82\n"
                        "hard capsule 0 -110 -92 0 110 -92 47\n"
                        "hard capsule 0 225 0 110 265 0 20\n"
                        "hard capsule 0 225 0 -110 265 0 20\n"
                        "hard capsule 0 225 0 0 265 105 20\n"
                        "hard capsule 0 225 0 0 265 -105 20\n"
                        "hard capsule -70 150 -95 70 150 -95 6\n"
                        "hard sphere 70 150 -95 25\n"
                        "hard sphere -70 150 -95 25\n"
                        "hard capsule 10 108 -104 10 152 -104 6 moves 3 1\n"
                        "hard capsule -10 108 -104 -10 152 -104 6 moves 3 1\n"
                        "channel 3 streamers amp 3 period 6 wave 0.5\n";
    return model;
}

// Kind 1. Five pods linked by swaying hoses, a rotor on each pod, tail fins and streamers.
Model caravan()
{
    const Style pod { 0x6f8f9c, matte }, band { 0x3c4a52, metal }, light { 0xfff1c0, lamp }, hose { 0x4d4038, matte, 1, 0 };
    const Style tailFin { 0x8c5a3c, matte, 6, 0 }, streamer { 0xe3b23c, matte, 3, 0 };
    MeshBuilder m;
    const float pods[5] { -180, -90, 0, 90, 180 };
    for (int i = 0; i < 5; ++i)
    {
        ellipsoid (m, { 0, pods[i], 0 }, { 16, 34, 14 }, pod, pi, false, 10, 16);
        std::vector<V3> ring;
        for (int k = 0; k <= 16; ++k)
        {
            const float a = 2 * pi * (float) k / 16;
            ring.push_back ({ 16.4f * std::cos (a), pods[i], 14.4f * std::sin (a) });
        }
        tube (m, ring, 1, 1, band, false, 5);
        box (m, { 0, pods[i], 15 }, { 2, 2, 2 }, band);
        if (i < 4)
        {
            // A copy gives each hose its own phase, 0, 0.2, 0.4 and 0.6, so the four do not sway
            // in step.
            Style h = hose;
            h.phase = 0.2f * (float) i;
            // A pod ends 34 units from its centre and the next begins at 56, so running from 33 to
            // 57 buries both hose ends one unit deep. The middle point adds a slight sag.
            tube (m, { { 0, pods[i] + 33, 0 }, { 0, pods[i] + 45, -2 }, { 0, pods[i] + 57, 0 } }, 2.5f, 2.5f, h, true, 8);
        }
    }
    for (const float x : { -7.0f, 7.0f })
        box (m, { x, -213, 2 }, { 2.5f, 1, 2 }, light);
    for (const float side : { -1.0f, 1.0f })
    {
        fin (m, { 0, 205, 8 }, { side * 6, 224, 24 }, { 0, 1, 0 }, 12, tailFin);
        fin (m, { side * 6, 212, 2 }, { side * 6, 248, 2 }, { 0, 0, 1 }, 4, streamer, 8);
    }

    Model model;
    model.mesh = m.bytes();
    model.parts.push_back ({ "rotor.mesh", rotor (2, 14, 3, { 0x2e2a27, metal }, { 0x6f665c, metal }) });
    // The cast to int writes "-180" and not "-180.000000"; it would cut off a pod position that is
    // not a whole number.
    for (const float y : pods)
        model.description += "spin rotor.mesh 0 " + std::to_string ((int) y) + " 18 0 0 1 1.1\n";
    model.description += "hard capsule 0 -205 0 0 205 0 30\n"
                         "hard capsule 6 210 2 6 250 2 6 moves 3 1\n"
                         "hard capsule -6 210 2 -6 250 2 6 moves 3 1\n"
                         "channel 1 hoses amp 1.5 period 5 wave 0.8\n"
                         "channel 3 streamers amp 2.5 period 4 wave 0.6\n"
                         "channel 6 fins amp 0.8 period 3 wave 0.2\n";
    return model;
}

// Kind 2. A low flat hull with three glowing acid tanks, a bridge, paddle wheels and tail fins.
Model acidBarge()
{
    const Style hull { 0x7a4e34, matte }, deck { 0x4f4a44, metal }, tank { 0x8d9a86, metal }, acid { 0x9cff5a, lamp };
    const Style bridge { 0x5a5f66, matte }, window { 0xfff0a8, lamp }, tail { 0x6b3b2a, matte, 3, 0 };
    MeshBuilder m;
    box (m, { 0, 0, 0 }, { 30, 100, 8 }, hull);
    box (m, { 0, 0, 8.5f }, { 27, 96, 0.5f }, deck);
    for (const float y : { -50.0f, 0.0f, 50.0f })
    {
        tube (m, { { 0, y, 9 }, { 0, y, 22 } }, 12, 12, tank, false, 16);
        std::vector<V3> ring;
        // At radius 12.3 with a thickness of 1, the glowing ring stands out of the tank wall,
        // whose radius is 12.
        for (int k = 0; k <= 16; ++k)
            ring.push_back (V3 { 0, y, 0 } + round (12.3f, 2 * pi * (float) k / 16, 16));
        tube (m, ring, 1, 1, acid, false, 5);
    }
    box (m, { 0, 85, 18 }, { 10, 8, 10 }, bridge);
    box (m, { 0, 76.8f, 22 }, { 8, 0.4f, 2 }, window);
    for (const float side : { -1.0f, 1.0f })
    {
        tube (m, { { side * 30, 60, 0 }, { side * 33, 60, 0 } }, 2, 2, deck, false, 8);
        fin (m, { side * 4, 100, 6 }, { side * 4, 124, 6 }, { 0, 0, 1 }, 6, tail, 8);
    }

    Model model;
    model.mesh = m.bytes();
    // The paddle wheel has its own builder because it is a separate part. Like the rotors it is
    // modelled about +y; the "spin" lines give it the x axis.
    MeshBuilder wheel;
    std::vector<V3> rim;
    for (int k = 0; k <= 24; ++k)
    {
        const float a = 2 * pi * (float) k / 24;
        rim.push_back ({ 10 * std::cos (a), 0, 10 * std::sin (a) });
    }
    tube (wheel, rim, 1, 1, { 0x5c4634, matte }, false, 6);
    for (int b = 0; b < 6; ++b)
    {
        const float a = 2 * pi * (float) b / 6;
        const V3 along { std::cos (a), 0, std::sin (a) };
        // Each spoke reaches from the hub to the rim at radius 10, with its broad side running
        // along the axle so that it works as a paddle.
        box (wheel, along * 5, { 5, 1.5f, 0.4f }, { 0x3e3128, matte }, along, { 0, 1, 0 }, unit (cross (along, { 0, 1, 0 })));
    }
    model.parts.push_back ({ "wheel.mesh", wheel.bytes() });
    model.description = "spin wheel.mesh 35 60 0 1 0 0 0.3\n"
                        "spin wheel.mesh -35 60 0 1 0 0 0.3\n"
                        "hard capsule 0 -80 4 0 80 4 36\n"
                        "hard sphere 35 60 0 12\n"
                        "hard sphere -35 60 0 12\n"
                        "hard capsule 4 100 6 4 126 6 6 moves 3 1\n"
                        "hard capsule -4 100 6 -4 126 6 6 moves 3 1\n"
                        "channel 3 fins amp 1.2 period 5 wave 0.3\n";
    return model;
}

// Kind 3. A platform under a glass roof, with its beds of plants, corner lamps, tanks below,
// hanging vines and a wind rotor on the roof.
Model greenhouse()
{
    const Style floor { 0x6a5a48, matte }, frame { 0x9aa3a8, metal }, roof { 0xbfe6dc, glass }, plants { 0x4f8f3a, matte };
    const Style blooms { 0xe07a9a, matte }, corner { 0xfff2b0, lamp }, vine { 0x3f6e2e, matte, 3, 0 };
    MeshBuilder m;
    box (m, { 0, 0, 0 }, { 45, 55, 4 }, floor);
    // Stopping at a quarter turn leaves the upper half only, a dome that rests on the floor's top
    // at 4 and peaks at 34.
    ellipsoid (m, { 0, 0, 4 }, { 40, 50, 30 }, roof, pi / 2, false, 8, 24);
    for (int k = 0; k < 6; ++k)
    {
        std::vector<V3> arch;
        // Each arch spans the dome from one side to the other, so six of them over half a turn
        // cover the full circle.
        const float a = pi * (float) k / 6;
        for (int i = 0; i <= 12; ++i)
        {
            const float t = pi * (float) i / 12 - pi / 2;
            arch.push_back ({ 40.5f * std::sin (t) * std::cos (a), 50.5f * std::sin (t) * std::sin (a), 4 + 30.5f * std::cos (t) });
        }
        tube (m, arch, 0.8f, 0.8f, frame, false, 5);
    }
    for (int i = 0; i < 6; ++i)
    {
        const float x = (i % 2 == 0 ? -16.0f : 16.0f), y = -30 + 12 * (float) i;
        // Beds 1 and 4 are the blooms, which puts one on each side of the aisle.
        ellipsoid (m, { x, y, 9 }, { 8, 7, 5 }, i % 3 == 1 ? blooms : plants, pi, false, 6, 10);
    }
    for (const float x : { -43.0f, 43.0f })
        for (const float y : { -53.0f, 53.0f })
            box (m, { x, y, 5.5f }, { 1.5f, 1.5f, 1.5f }, corner);
    for (const float y : { -25.0f, 25.0f })
        tube (m, { { -20, y, -9 }, { 20, y, -9 } }, 5, 5, frame, false, 12);
    for (int i = 0; i < 4; ++i)
    {
        Style v = vine;
        v.phase = 0.25f * (float) i;
        // The four indices give the four sign combinations of (30, 40). The vines hang from the
        // floor's underside at −4, where the description has its moving capsules.
        const float x = (i % 2 == 0 ? -30.0f : 30.0f), y = (i < 2 ? -40.0f : 40.0f);
        fin (m, { x, y, -4 }, { x, y, -28 }, { 1, 0, 0 }, 3, v, 8);
    }
    // A short mast from the dome's peak to 38, the height at which the description puts the vane.
    tube (m, { { 0, 0, 34 }, { 0, 0, 38 } }, 1, 1, frame, false, 6);

    Model model;
    model.mesh = m.bytes();
    model.parts.push_back ({ "vane.mesh", rotor (4, 8, 2, { 0xe8e2d0, matte }, { 0x9aa3a8, metal }) });
    model.description = "spin vane.mesh 0 0 38 0 0 1 0.5\n"
                        "hard capsule 0 -30 6 0 30 6 48\n"
                        "hard sphere 0 0 38 10\n"
                        "hard capsule 30 -40 -4 30 -40 -28 4 moves 3 1\n"
                        "hard capsule -30 -40 -4 -30 -40 -28 4 moves 3 1\n"
                        "hard capsule 30 40 -4 30 40 -28 4 moves 3 1\n"
                        "hard capsule -30 40 -4 -30 40 -28 4 moves 3 1\n"
                        "channel 3 vines amp 1.5 period 7 wave 0.4\n";
    return model;
}

// Kind 4. A swarm member: a glass bell that squeezes, a lamp at its heart, fine tentacles,
// gulping strands and oral arms that follow the bell, and a crown of lamps that turns.
Model jellyfish()
{
    const Style bell { 0xa8d8f0, glass, 4, 0 }, heart { 0xff9ad2, lamp }, rim { 0x7fb4d8, matte, 4, 0 };
    MeshBuilder m;
    // Here u grows from the crown to the edge, so a vertex carries its distance down the bell
    // along with channel 4.
    ellipsoid (m, { 0, 0, -6 }, { 26, 26, 28 }, bell, pi / 2, true, 10, 24);
    std::vector<V3> skirt;
    for (int k = 0; k <= 24; ++k)
        skirt.push_back (round (26, 2 * pi * (float) k / 24, -6));
    tube (m, skirt, 1.2f, 1.2f, rim, false, 5);
    ellipsoid (m, { 0, 0, 2 }, { 6, 6, 6 }, heart, pi, false, 6, 10);
    for (int i = 0; i < 8; ++i)
    {
        // Tentacles on 1, gulping strands on 2, oral arms on 5: all thin, their radius in the description.
        const int channel = i < 4 ? 1 : i < 6 ? 2
                                              : 5;
        // The phase is the strand's number over eight, so strand 7 is stored as 5 + 0.875 = 5.875.
        const Style strand { i < 6 ? 0xc8e8ffu : 0xf0b8d8u, matte, channel, (float) i / 8 };
        const float a = 2 * pi * (float) i / 8 + 0.2f, r = channel == 5 ? 6.0f : 22.0f;
        std::vector<V3> path;
        for (int k = 0; k <= 8; ++k)
        {
            const float f = (float) k / 8;
            // Each strand drops from −6 to −62 while turning 0.4 radians. Adding the index inside
            // the sine gives each one a different bend.
            path.push_back (round (r + 3 * std::sin (3 * f + (float) i), a + 0.4f * f, -6 - 56 * f));
        }
        // The starting radius, 1.2 for the arms and 0.6 for the rest, is repeated as "radius" in
        // the description's channel lines, so change both.
        tube (m, path, channel == 5 ? 1.2f : 0.6f, 0.3f, strand, true, 4);
    }

    Model model;
    model.mesh = m.bytes();
    MeshBuilder crown;
    for (int b = 0; b < 6; ++b)
        ellipsoid (crown, round (9, 2 * pi * (float) b / 6, 0), { 1.5f, 1.5f, 1.5f }, { 0xfff0a0, lamp }, pi, false, 4, 8);
    model.parts.push_back ({ "crown.mesh", crown.bytes() });
    // No vertex of this mesh is on channel 3; only the capsule round the strands refers to it.
    model.description = "spin crown.mesh 0 0 18 0 0 1 0.15\n"
                        "hard sphere 0 0 2 30\n"
                        "hard capsule 0 0 -6 0 0 -58 29 moves 3 0.8\n"
                        "channel 1 tentacles amp 4 period 6 wave 0.7 radius 0.6\n"
                        "channel 2 strands amp 3 period 7 wave 0.6 gulp 2.5 bulge 1.5 radius 0.6\n"
                        "channel 3 sway amp 2 period 6 wave 0.3\n"
                        "channel 4 bell amp 0.18 period 2.2 lift 3\n"
                        "channel 5 arms amp 2 period 5 wave 0.5 radius 1.2\n";
    return model;
}
} // namespace

std::vector<CraftFile> corvaneCraftFiles()
{
    // The order is the kind number that goes into the paths, so inserting a model in the middle
    // renames the files of all that follow.
    const Model models[] { airshipCity(), caravan(), acidBarge(), greenhouse(), jellyfish() };
    std::vector<CraftFile> files;
    for (int kind = 0; kind < 5; ++kind)
    {
        const Model& model = models[kind];
        files.push_back ({ halvor::craftMeshPath (kind), model.mesh });
        // The description is stored as its bare characters, without a closing zero.
        files.push_back ({ halvor::craftDescriptionPath (kind), { model.description.begin(), model.description.end() } });
        for (const auto& [name, bytes] : model.parts)
            files.push_back ({ halvor::craftPartPath (kind, name), bytes });
    }
    return files;
}

std::vector<ArtFile> corvaneCraftArt()
{
    std::vector<ArtFile> art;
    for (const auto& file : corvaneCraftFiles())
    {
        ArtFile a;
        // The name holds a subfolder, which writeSets creates along with the file's parent
        // directory.
        a.name = "craft/" + juce::String (file.path);
        // The lambda owns a copy of the bytes, as the list being looped over is gone by the time
        // the maker is called.
        a.bytes = [bytes = file.bytes] { return juce::MemoryBlock (bytes.data(), bytes.size()); };
        art.push_back (a);
    }
    return art;
}
} // namespace factoryart
