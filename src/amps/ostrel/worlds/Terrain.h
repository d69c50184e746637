#pragma once

// The terrain engine of the Plains and Ice worlds, its CPU half: the seeded generator, the fractal
// field recipes, the gradient byte packing, the projection and the camera basis. The two
// worlds share it with their own parameters.

#include "gl/ShaderHashes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace worlds
{
/** (dx, dz) pairs per texel of one channel of a 1024 x 1024 field: central differences per
    texture unit (times 512), wrapping. */
using GradientPlane = std::vector<float>;

/** One channel's gradient plane from the interleaved field. */
GradientPlane gradientPlane (const std::vector<float>& rgba, int channel);
/** The plane's scale: the 0.999 element of the sorted magnitudes of every 97th value; 1 when
    that is not positive. */
float gradientScale (const GradientPlane& plane);
/** Per texel: dxA/scaleA, dzA/scaleA, dxB/scaleB, dzB/scaleB as snorm8 bytes. */
std::vector<std::uint8_t> packGradients (const GradientPlane& a, const GradientPlane& b, float scaleA, float scaleB);
/** A bilinear read of one channel at texture coordinates (u, v), texel centres at
    (i + 0.5) / 1024, wrapping: what a vertex program's HTEX reads at mip level 0. */
float sampleField (const std::vector<float>& rgba, int channel, double u, double v) noexcept;

/** A level of the nested lattice: 129 x 129 vertices of cell 2^i metres. */
struct TerrainLevel
{
    int indexCount = 0;
    int holeColumn = -1, holeRow = -1;
    double cell = 1.0;
    double originX = 0.0, originZ = 0.0;
};

/** The lattice's index template: 128 x 128 cells of two triangles, 98304 16-bit indices. */
std::vector<std::uint16_t> latticeIndices();
/** The template without the 64 x 64 cells from (column, row): the footprint of the finer level. */
std::vector<std::uint16_t> latticeIndicesWithHole (int column, int row);

/** Places the levels (finest first) around the eye at (x, z) looking along heading h: each
    centred 0.4 of its half-extent ahead and snapped to twice its cell; the hole of each level
    but the finest follows the finer one, clamped to 0..64. Returns the levels whose hole moved
    (their index lists must be rebuilt). */
std::vector<int> placeLevels (std::vector<TerrainLevel>& levels, double x, double z, double heading);

/** The world wraps every 665000 m; every periodic layer of both worlds divides it. */
inline constexpr double worldSize = 665000.0;

// The shared shader hashes, in the terrain engine's own vocabulary.
using glsl::hcell;
using glsl::hs;
using glsl::ih;

/** Advances the state and returns the next value in [0, 1). */
float mulberry32 (std::uint32_t& state) noexcept;
/** The same draw kept in double, not rounded to float. */
double mulberry32Exact (std::uint32_t& state) noexcept;

/** The standard smoothstep and its derivative. */
float smoothstep (float e0, float e1, float x) noexcept;
float dss (float e0, float e1, float x) noexcept;

/** An n x n toroidal fractal (n a power of two) from a seed, the amplitude falling by the
    roughness at each halving; the draw order is fixed, so a seed always gives the same field. */
std::vector<float> diamondSquare (int n, std::uint32_t seed, float roughness);

/** Side of the worlds' fields. */
inline constexpr int fieldSize = 1024;

/** Passes of the two skewed taps over a 1024 x 1024 field (rows along z), wrapping:
    out = 0.5 f(z, x) + 0.25 f(z - 8, x + 12) + 0.25 f(z + 16, x - 8). */
std::vector<float> blurField (std::vector<float> field, int passes);

/** Stretches the values onto 0..1 in place (a flat field stays as it is). */
void normaliseField (std::vector<float>& field) noexcept;

/** The ridge fold of a channel recipe: 1 - |2v - 1|. */
inline float ridgeFold (float v) noexcept
{
    return 1.0f - (2.0f * v - 1.0f < 0.0f ? 1.0f - 2.0f * v : 2.0f * v - 1.0f);
}

/** A value in -1..1 (clamped) as an unsigned byte, 0..255. */
std::uint8_t snorm8 (float v) noexcept;

/** Keeps a position in [0, worldSize). */
double wrapWorld (double v) noexcept;

/** right, up, forward of a camera with a heading (0 looks toward -z) and a pitch. */
struct Basis
{
    std::array<double, 3> right, up, forward;
};
Basis cameraBasis (double heading, double pitch) noexcept;

/** Column-major 4 x 4 matrices. */
using Matrix = std::array<float, 16>;
Matrix multiply (const Matrix& a, const Matrix& b) noexcept;
/** tan 13 degrees: the tangent of the worlds' half view height. */
inline constexpr double tanHalfHeight = 0.23086819;
/** The worlds' projection: 13 degrees half-height, near 0.5 m, far 40000 m, the view axis
    sheared 0.2 above the image centre. */
Matrix projection (double aspect) noexcept;

/** One noise channel of a world's field set: a 1024 x 1024 diamond-square fractal, optionally
    ridge-folded (and normalised after the fold), smoothed, then normalised. */
struct ChannelRecipe
{
    std::uint32_t seed = 1;
    float roughness = 0.5f;
    int passes = 0;
    bool ridge = false;
    bool normaliseAfterFold = false;
};

/** A world's whole field recipe: four channels (R, G, B, A), the 256 x 256 detail fractal and
    the world's own extra smoothing of the normalised detail field (none when empty). */
struct FieldRecipe
{
    std::array<ChannelRecipe, 4> channels;
    std::uint32_t detailSeed = 1;
    float detailRoughness = 0.5f;
    void (*smoothDetail) (std::vector<float>&) = nullptr;
};

/** Side of the detail map. */
inline constexpr int detailSize = 256;

/** The CPU-built field set a world's height reads on both sides: the interleaved height field,
    its mip chain, the two gradient maps and the detail map. Built once; kept across GL releases. */
struct TerrainField
{
    bool built = false;
    std::vector<float> height;                              ///< 1024 x 1024 x RGBA, rows along z
    std::vector<std::vector<float>> mips;                   ///< 11 levels, 1024^2 down to 1^2, level 0 a copy
    std::vector<std::uint8_t> gradient1;                    ///< dx, dz of R and B
    std::vector<std::uint8_t> gradient2;                    ///< dx, dz of G and A
    std::vector<std::uint8_t> detail;                       ///< 256 x 256: x slope, z slope, height, 255
    std::array<float, 4> scales { 1.0f, 1.0f, 1.0f, 1.0f }; ///< of R, B, G, A

    /** Builds everything from the recipe; nothing when already built. */
    void build (const FieldRecipe& recipe);
};

/** One channel as its recipe makes it. */
std::vector<float> channelField (const ChannelRecipe& recipe);
/** The 2 x 2 box-averaged chain of an interleaved RGBA square, level 0 a copy. */
std::vector<std::vector<float>> mipChain (const std::vector<float>& rgba, int side);
/** Packs a normalised 256 x 256 detail field: slopes x 4 x 127 about 128, height x 255, 255. */
std::vector<std::uint8_t> packDetail (const std::vector<float>& detail);

/** A height layer: its scale in metres and fixed texture offset. */
struct HeightLayer
{
    double scale = 1.0;
    double offsetX = 0.0, offsetZ = 0.0;
};

/** The four channels of a height layer at an absolute world point: the field read at x / scale
    plus the layer's offset, as the programs read it relative to the eye. */
std::array<float, 4> sampleLayer (const TerrainField& field, double x, double z, const HeightLayer& layer) noexcept;

/** A cell index wrapped into 0 .. count - 1, negative indices included. */
int wrapCell (long long cell, int count) noexcept;

/** The height group of one frame: the eye's integer cell and fraction, and each layer's offset
    (the fraction of the cell over the scale, worked out in double, plus the fixed offset). */
struct HeightUniforms
{
    std::array<float, 2> camCell {}, camFrac {};
    std::array<std::array<float, 2>, 3> texOff {};
};
HeightUniforms heightUniforms (double x, double z, const std::array<HeightLayer, 3>& layers) noexcept;

/** What a level draws with: its lattice corner relative to the eye's cell, its cell size, and
    whether it morphs toward the next coarser level (every level but the outermost). */
struct LevelUniforms
{
    std::array<float, 2> origin {};
    float cellSize = 1.0f;
    float morphOn = 1.0f;
};
LevelUniforms levelUniforms (const std::vector<TerrainLevel>& levels, int level, const HeightUniforms& eye) noexcept;

/** The view matrix of an eye at eye (relative to the eye's integer cell): rows right, up and
    -forward of the camera basis, translated by the eye. */
Matrix viewMatrix (double heading, double pitch, const std::array<double, 3>& eye) noexcept;

/** One frame's camera of an eye at (x, z), eyeHeight over the ground's zero, seen in a frame
    of width x height: the eye relative to its integer cell, the basis, the projection alone
    (for passes in camera space), projection x view, and the sky ray's half-angle tangents. */
struct FrameCamera
{
    FrameCamera (double x, double z, double heading, double pitch, double eyeHeight, int width, int height) noexcept;

    std::array<float, 3> camRel {};
    Basis basis;
    Matrix proj {}, viewProj {};
    std::array<float, 2> tanHalf {};
};

} // namespace worlds
