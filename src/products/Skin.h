#pragma once

#include "amps/ostrel/Skin.h"
#include "amps/ostrel/SkinRow.h"
#include "amps/ostrel/Worlds.h"
#include "products/Lineups.h"

namespace ostrel
{
/** The three skins, each built once on first call (thread-safe). */
const Skin& titan();
const Skin& mars();
const Skin& ice();

/** The skin of an Ostrel-family product; null for any other. */
const Skin* skinOf (const Product& product) noexcept;
} // namespace ostrel
