/*
 * Supplies the arithmetic for a landscape world: repeatable hashes and random numbers, height
 * fields that tile, camera matrices and shader text. Nothing is stored between calls; mulberry32
 * advances a state the caller owns and normaliseField rewrites the caller's field. The hashes rely
 * on unsigned 32-bit wrap-around, so their types must not change.
 */
#include "amps/ostrel/Terrain.h"

#include "gl/Glsl.h"

#include <algorithm>
#include <cmath>

namespace worlds
{
std::uint32_t ih (std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

namespace
{
// The programs divide a uint converted to float by 2^32; through double then float the CPU
// lands on the same float.
float unit (std::uint32_t v) noexcept
{
    // The range includes 1: from 0xFFFFFF80 up the quotient rounds to 1.0f, which matters when the
    // result is scaled to an index.
    return (float) ((double) v * (1.0 / 4294967296.0));
}
} // namespace

float hcell (std::int32_t cx, std::int32_t cz, std::uint32_t salt) noexcept
{
    return unit (ih ((std::uint32_t) cx * 0x9E3779B1u ^ ih ((std::uint32_t) cz * 0x85EBCA77u ^ salt)));
}

float hs (std::uint32_t i, std::uint32_t salt) noexcept
{
    return unit (ih (i * 0x9E3779B1u ^ ih (salt * 0x85EBCA77u)));
}

float mulberry32 (std::uint32_t& state) noexcept
{
    state += 0x6D2B79F5u;
    std::uint32_t t = state;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return unit (t ^ (t >> 14));
}

float smoothstep (float e0, float e1, float x) noexcept
{
    const float t = std::clamp ((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float dss (float e0, float e1, float x) noexcept
{
    const float t = std::clamp ((x - e0) / (e1 - e0), 0.0f, 1.0f);
    // The slope of smoothstep with respect to x, zero once x is clamped at either end. For edges 0
    // and 2 at x = 1, t is 0.5 and the slope 0.75. The edges must differ.
    return 6.0f * t * (1.0f - t) / (e1 - e0);
}

// n must be a power of two, because at() wraps indices with n - 1; the wrap also makes the field
// tile. Each round fills the square centres first, since the edge midpoints then average them.
// With n = 4 the first centre is (2, 2), and all four of its corners wrap to (0, 0), which stays 0
// throughout.
std::vector<float> diamondSquare (int n, std::uint32_t seed, float roughness)
{
    std::vector<float> v ((size_t) n * (size_t) n, 0.0f);
    const int mask = n - 1;
    const auto at = [&] (int y, int x) -> float& { return v[(size_t) (y & mask) * (size_t) n + (size_t) (x & mask)]; };
    std::uint32_t state = seed;
    float amplitude = 1.0f;
    for (int step = n; step > 1; step /= 2)
    {
        const int half = step / 2;
        for (int y = 0; y < n; y += step)
            for (int x = 0; x < n; x += step)
                at (y + half, x + half) = 0.25f * (at (y, x + step) + at (y, x) + at (y + step, x) + at (y + step, x + step))
                                          + (2.0f * mulberry32 (state) - 1.0f) * amplitude;
        for (int y = 0; y < n; y += half)
            for (int x = (y / half) % 2 == 1 ? 0 : half; x < n; x += step)
                at (y, x) = 0.25f * (at (y, x - half) + at (y, x + half) + at (y - half, x) + at (y + half, x))
                            + (2.0f * mulberry32 (state) - 1.0f) * amplitude;
        amplitude *= roughness;
    }
    return v;
}

std::vector<float> blurField (std::vector<float> field, int passes)
{
    constexpr int n = fieldSize, mask = n - 1;
    // Each pass reads field and writes out, so no cell sees a value already changed in that pass;
    // the weights add up to 1, which keeps the field's mean.
    std::vector<float> out (field.size());
    for (int p = 0; p < passes; ++p)
    {
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                out[(size_t) z * n + (size_t) x] = 0.5f * field[(size_t) z * n + (size_t) x]
                                                   + 0.25f * field[(size_t) ((z - 8) & mask) * n + (size_t) ((x + 12) & mask)]
                                                   + 0.25f * field[(size_t) ((z + 16) & mask) * n + (size_t) ((x - 8) & mask)];
        field.swap (out);
    }
    return field;
}

void normaliseField (std::vector<float>& field) noexcept
{
    if (field.empty())
        return;
    const auto [lo, hi] = std::minmax_element (field.begin(), field.end());
    // Both values are copied before the loop, which overwrites the very elements lo and hi point
    // to.
    const float low = *lo, span = *hi - *lo;
    // A flat field has no range to stretch; dividing by 0 would fill it with NaN.
    if (! (span > 0.0f))
        return;
    const float k = 1.0f / span;
    for (auto& v : field)
        v = (v - low) * k;
}

std::uint8_t snorm8 (float v) noexcept
{
    return (std::uint8_t) std::lround (std::clamp (v, -1.0f, 1.0f) * 127.5f + 127.5f);
}

double wrapWorld (double v) noexcept
{
    // fmod keeps the sign of v, so the size is added and the remainder taken again: -1 becomes
    // worldSize - 1.
    return std::fmod (std::fmod (v, worldSize) + worldSize, worldSize);
}

Basis cameraBasis (double h, double p) noexcept
{
    const double sh = std::sin (h), ch = std::cos (h), sp = std::sin (p), cp = std::cos (p);
    return { { ch, 0.0, sh }, { -sh * sp, cp, ch * sp }, { sh * cp, sp, -ch * cp } };
}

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

Matrix projection (double aspect) noexcept
{
    constexpr double tanHalf = 0.23086819;
    Matrix m {};
    m[0] = (float) (1.0 / (aspect * tanHalf)); // [0][0]
    m[5] = 4.3314757f;                         // [1][1]
    // Since w is -z, this lifts a point straight ahead to 0.2 above the middle in normalised
    // coordinates.
    m[9] = -0.2f;                              // [2][1]
    // Together with [3][2] this puts the near plane at 0.5 and the far plane at about 40000.
    m[10] = -1.000025f;                        // [2][2]
    m[14] = -1.0000125f;                       // [3][2]
    m[11] = -1.0f;                             // [2][3]
    return m;
}

std::string shaderText (const std::string& name, int stage)
{
    // GLSL wants #version ahead of other code, so the loaded source must not bring its own.
    std::string text = "#version 150\n";
    if (stage == 1)
        text += "#define HTEX(uv) textureLod(uHeight, uv, 0.0)\n";
    else if (stage == 2)
        text += "#define HTEX(uv) texture(uHeight, uv)\n";
    return text + glsl::load (name);
}
} // namespace worlds
