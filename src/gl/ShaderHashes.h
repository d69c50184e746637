#pragma once

// The CPU twins of the integer hashes the shared shader sources compute (common/ih.glsl,
// common/hcell.glsl): the same bits and the same floats on both sides, so that a scene can
// place on the CPU what its programs draw on the GPU.

#include <cstdint>

namespace glsl
{
/** lowbias32, as the programs compute it. */
std::uint32_t ih (std::uint32_t x) noexcept;
/** A value in [0, 1) for an integer cell and a salt: the same float as the program's. */
float hcell (std::int32_t cx, std::int32_t cz, std::uint32_t salt) noexcept;
/** A value in [0, 1) for a particle index and a salt. */
float hs (std::uint32_t i, std::uint32_t salt) noexcept;
} // namespace glsl
