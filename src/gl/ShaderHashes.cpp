#include "gl/ShaderHashes.h"

namespace glsl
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
} // namespace glsl
