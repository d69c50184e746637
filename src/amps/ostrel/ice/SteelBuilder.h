#pragma once

// The Ice world's steel: masts, gantries, dishes and modules built once as flat-shaded meshes
// from square bars, lamp cubes, a parabolic dish and an eight-sided drum, in each structure's
// own frame (metres, y up, foot at the origin). One vertex is ten floats: position, face
// normal, the direction a thin bar widens in at a distance, and its level (0 main, 1 detail
// dropped far away, 2 lamp).

#include <array>
#include <vector>

namespace kelbry
{
using Vec3 = std::array<float, 3>;

enum SteelLevel
{
    steelMain = 0,
    steelDetail = 1,
    steelLamp = 2
};

class SteelBuilder
{
public:
    static constexpr int floatsPerVertex = 10;

    /** A square bar of side width from one point to another: 36 vertices. */
    void bar (Vec3 from, Vec3 to, float width, int level);
    /** A lamp cube standing on base, and the lamp (its centre and size) in the lamp list. */
    void lamp (Vec3 base, float size);
    /** A paraboloid opening along facing (not normalised), in segments sectors, each triangle
        twice: front and back with opposite normals. */
    void dish (Vec3 centre, Vec3 facing, float radius, float depth, int segments);
    /** Eight sides from base up height, and a flat top. */
    void drum (Vec3 base, float radius, float height, int level);

    std::vector<float> vertices;
    /** x, y, z of each lamp's centre and its size. */
    std::vector<float> lamps;

private:
    void vertex (const Vec3& p, const Vec3& n, const Vec3& e, int level);
    void triangle (const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& n, int level);
};

/** The four kinds laid one after another in one vertex list. */
struct SteelMeshes
{
    std::vector<float> vertices;
    std::array<int, 4> first {}, count {}; ///< in vertices
    std::array<std::vector<float>, 4> lamps;
};

/** One kind's mesh and lamps (0 mast, 1 gantry, 2 dish, 3 module). */
SteelBuilder steelMesh (int kind);
SteelMeshes steelMeshes();
} // namespace kelbry
