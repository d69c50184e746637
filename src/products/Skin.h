#pragma once

#include "amps/ostrel/Skin.h"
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

/** The text of "midi.txt" in an amp's art folder; empty when it is missing or a folder. */
juce::String readMidiMapText (const char* artFolderName, const char* artDirVariable);
} // namespace ostrel
