/*
 * Makes the tiling height and detail maps of a ground from seeds, and supplies the sampling,
 * camera matrices and nested mesh levels that go with them. Each height channel runs through
 * fractal noise, an optional fold, a blur and a stretch to 0..1; the four are interleaved, and
 * mips and packed slopes are derived from the result. Grid neighbours are found by masking the
 * index, so the maps join at their edges and their sides must be powers of two. A field has to be
 * built before it is sampled, and levels have to be placed before their uniforms are taken.
 */
#include "amps/ostrel/worlds/Terrain.h"


#include <algorithm>
#include <cmath>

namespace worlds
{
// Advances the caller's state, so the sequence depends only on the seed and the number of draws.
// The sum wraps modulo 2^32, and the result lies in [0, 1), which a double holds exactly.
double mulberry32Exact (std::uint32_t& state) noexcept
{
    state += 0x6D2B79F5u;
    std::uint32_t t = state;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return (double) (t ^ (t >> 14)) * (1.0 / 4294967296.0);
}

// Rounding to float can lift the very highest draws to exactly 1.0.
float mulberry32 (std::uint32_t& state) noexcept
{
    return (float) mulberry32Exact (state);
}

// The edges must differ. With e0 above e1 the curve falls instead of rising. Edges 2 and 6 at x =
// 3 give t = 0.25 and a result of 0.15625.
float smoothstep (float e0, float e1, float x) noexcept
{
    const float t = std::clamp ((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The slope of smoothstep with respect to x, hence the division by the edge distance. It is 0 at
// and beyond both edges; edges 2 and 6 at x = 4 give 1.5 / 4 = 0.375.
float dss (float e0, float e1, float x) noexcept
{
    const float t = std::clamp ((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return 6.0f * t * (1.0f - t) / (e1 - e0);
}

// n must be a power of two, for the mask and for the halving of step. Every texel takes its random
// draw in loop order, so reordering the loops changes the ground a seed makes.
std::vector<float> diamondSquare (int n, std::uint32_t seed, float roughness)
{
    std::vector<float> v ((size_t) n * (size_t) n, 0.0f);
    const int mask = n - 1;
    // Masking also wraps negative indices: -1 becomes n - 1.
    const auto at = [&] (int y, int x) -> float& { return v[(size_t) (y & mask) * (size_t) n + (size_t) (x & mask)]; };
    std::uint32_t state = seed;
    float amplitude = 1.0f;
    for (int step = n; step > 1; step /= 2)
    {
        const int half = step / 2;
        // Centres of the squares first. In the opening pass all four corners wrap to texel (0, 0),
        // still 0, so the first centre is purely random.
        for (int y = 0; y < n; y += step)
            for (int x = 0; x < n; x += step)
                at (y + half, x + half) = 0.25f * (at (y, x + step) + at (y, x) + at (y + step, x) + at (y + step, x + step))
                                          + (2.0f * mulberry32 (state) - 1.0f) * amplitude;
        // Then the edge midpoints, which read the centres just set, so the loop above must have
        // finished. The start of x alternates by row to skip corners and centres: with n = 4 and
        // half = 2, row 0 sets x = 2 and row 2 sets x = 0.
        for (int y = 0; y < n; y += half)
            for (int x = (y / half) % 2 == 1 ? 0 : half; x < n; x += step)
                at (y, x) = 0.25f * (at (y, x - half) + at (y, x + half) + at (y - half, x) + at (y + half, x))
                            + (2.0f * mulberry32 (state) - 1.0f) * amplitude;
        // Finer steps add smaller bumps: a roughness of 0.5 gives amplitudes 1, 0.5, 0.25 and so
        // on.
        amplitude *= roughness;
    }
    return v;
}

// Expects fieldSize x fieldSize values. The weights 0.5, 0.25 and 0.25 sum to 1, so the overall
// level is kept, and the two distant taps wrap round the edges. With 0 passes the field comes back
// unchanged.
std::vector<float> blurField (std::vector<float> field, int passes)
{
    constexpr int n = fieldSize, mask = n - 1;
    std::vector<float> out (field.size());
    for (int p = 0; p < passes; ++p)
    {
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                out[(size_t) z * n + (size_t) x] = 0.5f * field[(size_t) z * n + (size_t) x]
                                                   + 0.25f * field[(size_t) ((z - 8) & mask) * n + (size_t) ((x + 12) & mask)]
                                                   + 0.25f * field[(size_t) ((z + 16) & mask) * n + (size_t) ((x - 8) & mask)];
        // Each pass writes to a second buffer so that it never reads its own output; the swap
        // hands the result to the next pass or to the return.
        field.swap (out);
    }
    return field;
}

void normaliseField (std::vector<float>& field) noexcept
{
    if (field.empty())
        return;
    const auto [lo, hi] = std::minmax_element (field.begin(), field.end());
    // Copied out before the loop, since lo and hi point into the values it overwrites. A field of
    // 2, 4, 6 becomes 0, 0.5, 1.
    const float low = *lo, span = *hi - *lo;
    // A flat field has no range to stretch; dividing by 0 would fill it with NaN.
    if (! (span > 0.0f))
        return;
    const float k = 1.0f / span;
    for (auto& v : field)
        v = (v - low) * k;
}

// Maps -1 to 0 and 1 to 255. Zero falls on 127.5 and rounds up to 128, so a flat slope is stored
// slightly above true zero.
std::uint8_t snorm8 (float v) noexcept
{
    return (std::uint8_t) std::lround (std::clamp (v, -1.0f, 1.0f) * 127.5f + 127.5f);
}

double wrapWorld (double v) noexcept
{
    // fmod keeps the sign of its input, so a negative v needs the added worldSize; the second fmod
    // brings positive values back into range. -1 becomes worldSize - 1.
    return std::fmod (std::fmod (v, worldSize) + worldSize, worldSize);
}

Basis cameraBasis (double h, double p) noexcept
{
    const double sh = std::sin (h), ch = std::cos (h), sp = std::sin (p), cp = std::cos (p);
    return { { ch, 0.0, sh }, { -sh * sp, cp, ch * sp }, { sh * cp, sp, -ch * cp } };
}

// Matrices are stored by column, element c * 4 + row, and the product applies b first, then a.
Matrix multiply (const Matrix& a, const Matrix& b) noexcept
{
    Matrix r {};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
        {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a[(size_t) (k * 4 + row)] * b[(size_t) (c * 4 + k)];
            r[(size_t) (c * 4 + row)] = s;
        }
    return r;
}

// Its rows are right, up and minus forward, so a point d ahead of the eye lands at z = -d.
Matrix viewMatrix (double heading, double pitch, const std::array<double, 3>& eye) noexcept
{
    const auto b = cameraBasis (heading, pitch);
    const auto dot = [&eye] (const std::array<double, 3>& v) { return v[0] * eye[0] + v[1] * eye[1] + v[2] * eye[2]; };
    Matrix m {};
    for (int c = 0; c < 3; ++c)
    {
        m[(size_t) (c * 4 + 0)] = (float) b.right[(size_t) c];
        m[(size_t) (c * 4 + 1)] = (float) b.up[(size_t) c];
        m[(size_t) (c * 4 + 2)] = (float) -b.forward[(size_t) c];
    }
    m[12] = (float) -dot (b.right);
    m[13] = (float) -dot (b.up);
    // Positive, unlike the two above, because the third row already holds minus forward.
    m[14] = (float) dot (b.forward);
    m[15] = 1.0f;
    return m;
}

FrameCamera::FrameCamera (double x, double z, double heading, double pitch, double eyeHeight, int width, int height) noexcept
    : basis (cameraBasis (heading, pitch))
{
    const double aspect = (double) std::max (width, 1) / (double) std::max (height, 1);
    // Only the fraction of the cell is kept across the ground, so x = 1234.75 gives 0.75. This
    // pairs with levelUniforms, whose origins are measured from the eye's whole cell.
    camRel = { (float) (x - std::floor (x)), (float) eyeHeight, (float) (z - std::floor (z)) };
    proj = projection (aspect);
    viewProj = multiply (proj, viewMatrix (heading, pitch, { camRel[0], camRel[1], camRel[2] }));
    tanHalf = { (float) (aspect * tanHalfHeight), (float) tanHalfHeight };
}

// m[10] and m[14] put the near plane at 0.5 and the far plane at about 40000 for a -1..1 depth
// range. m[9] raises the picture by 0.2 in clip units after the divide by depth. m[5] is a literal
// while m[0] follows tanHalfHeight, so a change of view angle touches both.
Matrix projection (double aspect) noexcept
{
    constexpr double tanHalf = tanHalfHeight;
    Matrix m {};
    m[0] = (float) (1.0 / (aspect * tanHalf)); // [0][0]
    m[5] = 4.3314757f;                         // [1][1]
    m[9] = -0.2f;                              // [2][1]
    m[10] = -1.000025f;                        // [2][2]
    m[14] = -1.0000125f;                       // [3][2]
    m[11] = -1.0f;                             // [2][3]
    return m;
}

// Central differences across two texels, times n, giving the height change per whole repeat of the
// map. Each texel holds its x slope, then its z slope.
GradientPlane gradientPlane (const std::vector<float>& rgba, int channel)
{
    constexpr int n = fieldSize, mask = n - 1;
    GradientPlane plane ((size_t) n * n * 2);
    const auto v = [&] (int z, int x) { return rgba[((size_t) (z & mask) * n + (size_t) (x & mask)) * 4 + (size_t) channel]; };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            const size_t i = ((size_t) z * n + (size_t) x) * 2;
            plane[i] = (v (z, x + 1) - v (z, x - 1)) * 0.5f * (float) n;
            plane[i + 1] = (v (z + 1, x) - v (z - 1, x)) * 0.5f * (float) n;
        }
    return plane;
}

// Takes the 99.9th percentile of the sampled sizes, so a few spikes don't squeeze the range left
// for ordinary slopes. The stride of 97 is odd and so visits x and z slopes in turn. An empty
// plane or a result of 0 gives 1, which keeps packGradients from dividing by zero.
float gradientScale (const GradientPlane& plane)
{
    std::vector<float> samples;
    samples.reserve (plane.size() / 97 + 1);
    for (size_t i = 0; i < plane.size(); i += 97)
        samples.push_back (std::abs (plane[i]));
    if (samples.empty())
        return 1.0f;
    std::sort (samples.begin(), samples.end());
    const float scale = samples[(size_t) std::floor (0.999 * (double) samples.size())];
    return scale > 0.0f ? scale : 1.0f;
}

// Slopes larger than their scale are clipped by snorm8. A reader has to multiply by the same
// scales to get the slopes back.
std::vector<std::uint8_t> packGradients (const GradientPlane& a, const GradientPlane& b, float scaleA, float scaleB)
{
    const size_t texels = std::min (a.size(), b.size()) / 2;
    std::vector<std::uint8_t> bytes (texels * 4);
    for (size_t t = 0; t < texels; ++t)
    {
        bytes[t * 4] = snorm8 (a[t * 2] / scaleA);
        bytes[t * 4 + 1] = snorm8 (a[t * 2 + 1] / scaleA);
        bytes[t * 4 + 2] = snorm8 (b[t * 2] / scaleB);
        bytes[t * 4 + 3] = snorm8 (b[t * 2 + 1] / scaleB);
    }
    return bytes;
}

float sampleField (const std::vector<float>& rgba, int channel, double u, double v) noexcept
{
    constexpr int n = fieldSize, mask = n - 1;
    // Texel centres sit at half steps, so u = 0.5 / n returns texel 0 unblended. Coordinates
    // outside 0..1 wrap through the mask.
    const double fx = u * n - 0.5, fz = v * n - 0.5;
    const double x0 = std::floor (fx), z0 = std::floor (fz);
    const float wx = (float) (fx - x0), wz = (float) (fz - z0);
    const auto at = [&] (long long z, long long x) { return rgba[((size_t) (z & mask) * n + (size_t) (x & mask)) * 4 + (size_t) channel]; };
    const auto xi = (long long) x0, zi = (long long) z0;
    const float top = at (zi, xi) + (at (zi, xi + 1) - at (zi, xi)) * wx;
    const float bottom = at (zi + 1, xi) + (at (zi + 1, xi + 1) - at (zi + 1, xi)) * wx;
    return top + (bottom - top) * wz;
}

namespace
{
// Two triangles sharing the diagonal from (r, c) to (r + 1, c + 1); cell (0, 0) gives 0, 1, 130,
// 0, 130, 129. The highest index, 128 * 129 + 128 = 16640, fits 16 bits.
void addCell (std::vector<std::uint16_t>& out, int r, int c)
{
    const auto corner = [] (int row, int col) { return (std::uint16_t) (row * 129 + col); };
    out.insert (out.end(), { corner (r, c), corner (r, c + 1), corner (r + 1, c + 1), corner (r, c), corner (r + 1, c + 1),
                             corner (r + 1, c) });
}
} // namespace

std::vector<std::uint16_t> latticeIndices()
{
    // A hole this far outside the 128 x 128 cells removes nothing.
    return latticeIndicesWithHole (-1000, -1000);
}

std::vector<std::uint16_t> latticeIndicesWithHole (int column, int row)
{
    std::vector<std::uint16_t> out;
    // Room for the full lattice, 128 * 128 * 6 indices; a hole wholly inside leaves 73728.
    out.reserve (98304);
    for (int r = 0; r < 128; ++r)
        for (int c = 0; c < 128; ++c)
            if (! (r >= row && r < row + 64 && c >= column && c < column + 64))
                addCell (out, r, c);
    return out;
}

// Returns the levels whose hole has moved and whose indices therefore no longer match. A level
// that only shifts its origin is not listed.
std::vector<int> placeLevels (std::vector<TerrainLevel>& levels, double x, double z, double heading)
{
    std::vector<int> moved;
    for (size_t i = 0; i < levels.size(); ++i)
    {
        auto& level = levels[i];
        const double s = std::ldexp (1.0, (int) i), u = 64.0 * s, v = 2.0 * s;
        level.cell = s;
        // The centre lies 0.4 of the half-width ahead of the eye, snapped to two cells. Vertices
        // thus stay on fixed places as the eye moves, and the origin falls on the next coarser
        // level's grid. For level 0 with heading 0, x = 10.7 gives 10 - 64 = -54.
        level.originX = std::floor ((0.4 * u * std::sin (heading) + x) / v) * v - u;
        level.originZ = std::floor ((0.4 * u * -std::cos (heading) + z) / v) * v - u;
        if (i == 0)
        {
            level.indexCount = 98304;
            continue;
        }
        // Relies on the ascending loop, as the finer level must already have this call's origin.
        // At x = z = 0 and heading 0, level 1 gets column 32 and row 45.
        const auto& finer = levels[i - 1];
        const int column = (int) std::clamp (std::lround ((finer.originX - level.originX) / s), 0L, 64L);
        const int row = (int) std::clamp (std::lround ((finer.originZ - level.originZ) / s), 0L, 64L);
        if (column != level.holeColumn || row != level.holeRow)
        {
            level.holeColumn = column;
            level.holeRow = row;
            // Column and row are clamped to 0..64, so the 64 x 64 hole always lies wholly inside.
            level.indexCount = 6 * (128 * 128 - 64 * 64);
            moved.push_back ((int) i);
        }
    }
    return moved;
}
} // namespace worlds

namespace worlds
{
// The last stretch to 0..1 comes after the blur, because averaging narrows the range.
std::vector<float> channelField (const ChannelRecipe& recipe)
{
    auto field = diamondSquare (fieldSize, recipe.seed, recipe.roughness);
    if (recipe.ridge)
    {
        for (auto& v : field)
            v = ridgeFold (v);
        if (recipe.normaliseAfterFold)
            normaliseField (field);
    }
    field = blurField (std::move (field), recipe.passes);
    normaliseField (field);
    return field;
}

// side must be a power of two. The chain starts with a copy of the input and ends at 1 x 1, so a
// side of 8 gives four levels.
std::vector<std::vector<float>> mipChain (const std::vector<float>& rgba, int side)
{
    std::vector<std::vector<float>> chain { rgba };
    for (int n = side / 2; n >= 1; n /= 2)
    {
        // Refers into chain, and push_back may move its contents, so it must not be used after the
        // new level is added.
        const auto& above = chain.back();
        const int m = n * 2;
        std::vector<float> level ((size_t) n * (size_t) n * 4);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    const auto at = [&] (int zz, int xx) { return above[((size_t) zz * (size_t) m + (size_t) xx) * 4 + (size_t) c]; };
                    level[((size_t) z * (size_t) n + (size_t) x) * 4 + (size_t) c] =
                        0.25f * (at (2 * z, 2 * x) + at (2 * z, 2 * x + 1) + at (2 * z + 1, 2 * x) + at (2 * z + 1, 2 * x + 1));
                }
        chain.push_back (std::move (level));
    }
    return chain;
}

std::vector<std::uint8_t> packDetail (const std::vector<float>& d)
{
    constexpr int n = detailSize, mask = n - 1;
    std::vector<std::uint8_t> bytes ((size_t) n * n * 4);
    const auto at = [&] (int z, int x) { return d[(size_t) (z & mask) * n + (size_t) (x & mask)]; };
    // 128 means flat, and differences of 0.25 or more saturate at 1 or 255. A difference of 0.1
    // gives 50.8 + 128, cut to 178.
    const auto slope = [] (float difference) {
        return (std::uint8_t) (int) (std::clamp (difference * 4.0f * 127.0f, -127.0f, 127.0f) + 128.0f);
    };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            auto* t = &bytes[((size_t) z * n + (size_t) x) * 4];
            t[0] = slope (at (z, x + 1) - at (z, x - 1));
            t[1] = slope (at (z + 1, x) - at (z - 1, x));
            // Needs heights within 0..1, which the stretch in build provides.
            t[2] = (std::uint8_t) (int) (at (z, x) * 255.0f);
            t[3] = 255;
        }
    return bytes;
}

void TerrainField::build (const FieldRecipe& recipe)
{
    // Later calls do nothing, even with a different recipe.
    if (built)
        return;
    constexpr size_t texels = (size_t) fieldSize * fieldSize;
    height.assign (texels * 4, 0.0f);
    for (int c = 0; c < 4; ++c)
    {
        const auto channel = channelField (recipe.channels[(size_t) c]);
        for (size_t t = 0; t < texels; ++t)
            height[t * 4 + (size_t) c] = channel[t];
    }
    mips = mipChain (height, fieldSize);

    // R and B share map 1, G and A map 2; the scales keep the maps' order.
    const auto r = gradientPlane (height, 0), g = gradientPlane (height, 1);
    const auto b = gradientPlane (height, 2), a = gradientPlane (height, 3);
    scales = { gradientScale (r), gradientScale (b), gradientScale (g), gradientScale (a) };
    gradient1 = packGradients (r, b, scales[0], scales[1]);
    gradient2 = packGradients (g, a, scales[2], scales[3]);

    auto fine = diamondSquare (detailSize, recipe.detailSeed, recipe.detailRoughness);
    normaliseField (fine);
    // Runs after the stretch to 0..1, so the hook has to keep its values in that range for
    // packDetail.
    if (recipe.smoothDetail != nullptr)
        recipe.smoothDetail (fine);
    detail = packDetail (fine);
    // Set last, so a build cut short by an exception can be run again.
    built = true;
}

// layer.scale is the ground length of one repeat. The field must be built, as an empty height map
// has nothing to read.
std::array<float, 4> sampleLayer (const TerrainField& field, double x, double z, const HeightLayer& layer) noexcept
{
    std::array<float, 4> v {};
    for (int c = 0; c < 4; ++c)
        v[(size_t) c] = sampleField (field.height, c, x / layer.scale + layer.offsetX, z / layer.scale + layer.offsetZ);
    return v;
}

// The remainder of a negative cell is negative, hence the added count: cell -1 of 8 gives 7. count
// must be positive.
int wrapCell (long long cell, int count) noexcept
{
    return (int) (((cell % count) + count) % count);
}

HeightUniforms heightUniforms (double x, double z, const std::array<HeightLayer, 3>& layers) noexcept
{
    HeightUniforms u;
    const double cx = std::floor (x), cz = std::floor (z);
    u.camCell = { (float) cx, (float) cz };
    u.camFrac = { (float) (x - cx), (float) (z - cz) };
    const auto fract = [] (double a) { return a - std::floor (a); };
    // Offsets come from the eye's whole cell, with the rest sent apart as camFrac. The fraction is
    // taken in double before narrowing to float; the layer's own offset is added afterwards, so
    // the sum may pass 1.
    for (size_t i = 0; i < layers.size(); ++i)
        u.texOff[i] = { (float) (fract (cx / layers[i].scale) + layers[i].offsetX),
                        (float) (fract (cz / layers[i].scale) + layers[i].offsetZ) };
    return u;
}

LevelUniforms levelUniforms (const std::vector<TerrainLevel>& levels, int i, const HeightUniforms& eye) noexcept
{
    const auto& level = levels[(size_t) i];
    LevelUniforms u;
    // Subtracting the eye's cell in double leaves a small number that a float can carry.
    u.origin = { (float) (level.originX - (double) eye.camCell[0]), (float) (level.originZ - (double) eye.camCell[1]) };
    u.cellSize = (float) level.cell;
    // Off for the coarsest level, which has no coarser neighbour.
    u.morphOn = i + 1 < (int) levels.size() ? 1.0f : 0.0f;
    return u;
}
} // namespace worlds
