#pragma once

#include <span>

namespace device
{
/** The factory cabinet presets of a kind (2 guitar, any other number bass), by name in the
    order of the kind's resource set; a preset's file is its name with ".toml". */
std::span<const char* const> factoryCabinetNames (int kind) noexcept;

/** The twelve featured presets of a kind, in menu order. */
std::span<const char* const> featuredCabinetNames (int kind) noexcept;
} // namespace device
