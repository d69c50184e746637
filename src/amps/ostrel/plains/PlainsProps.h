#pragma once

// The Plains world's props, made in code from a few primitives: two rock shapes instanced over
// the ground, and four derelict vehicles (relics). A relic vertex is ten floats: position,
// normal, colour and a kind (0 body, 1 panel, 2 track, 3 beacon) the relic programs read.

#include <array>
#include <cstdint>
#include <vector>

namespace ostrel
{
using Point3 = std::array<double, 3>;
using Mesh = std::vector<float>;

namespace props
{
inline constexpr Point3 light { 0.82, 0.80, 0.76 }, midGrey { 0.62, 0.60, 0.58 }, dark { 0.30, 0.30, 0.32 },
    tyre { 0.20, 0.19, 0.18 }, panelBlue { 0.10, 0.12, 0.26 }, gold { 0.75, 0.62, 0.30 }, sand { 0.70, 0.66, 0.60 },
    track { 0.50, 0.30, 0.19 };
inline constexpr int floatsPerVertex = 10;
} // namespace props

void emitTriangle (Mesh& out, const Point3& a, const Point3& b, const Point3& c, const Point3& normal, const Point3& colour, int kind);
void emitQuad (Mesh& out, const Point3& a, const Point3& b, const Point3& c, const Point3& d, const Point3& normal,
               const Point3& colour, int kind);
/** A triangle whose normal is worked out from its corners and turned to point up. */
void emitFacet (Mesh& out, const Point3& a, const Point3& b, const Point3& c, const Point3& colour, int kind);
void emitBox (Mesh& out, const Point3& centre, const Point3& size, const Point3& colour, int kind);
void emitBeam (Mesh& out, const Point3& from, const Point3& to, double width, const Point3& colour);
/** An eight-sided cylinder along x. */
void emitWheel (Mesh& out, const Point3& centre, double radius, double width, const Point3& colour);
void emitCone (Mesh& out, const Point3& base, double radius, double height, const Point3& colour);
void emitBeacon (Mesh& out, const Point3& centre, double side);
/** A wheel track on the ground along +z from z = 2 to the length, spreading with distance. */
void emitTracks (Mesh& out, double x, double width, double length);

/** Rover, small rover, lander, winged rover. */
std::array<Mesh, 4> relicModels();

/** The vertex for the edge between two of a rock's vertices, made once per edge. */
int rockMidpoint (std::vector<Point3>& vertices, std::vector<std::pair<std::pair<int, int>, int>>& made, int a, int b);
/** A rock of 80 flat triangles (240 vertices of position and normal) from a seed. */
Mesh rockModel (std::uint32_t seed);
/** The 42 vertices of a rock, its radii drawn from the seed, before the faces are emitted. */
std::vector<Point3> rockVertices (std::uint32_t seed);
} // namespace ostrel
