#pragma once

#include "ArtSets.h"

#include <cstdint>
#include <string>
#include <vector>

/** The Corvane sky's five craft, built from spheres, tubes and boxes: an airship city with its
    gondola town and propellers, a caravan of linked pods, a low acid barge, a glass-roofed
    greenhouse platform and a bell-shaped swarm member with its strands. Each kind has its
    mesh, its description (spinning parts, hard shapes round the hull, channel parameters) and
    the meshes of its spinning parts, in the amp's "craft/" art folder. */
namespace factoryart
{
/** One file of the craft folder: its path there ("<kind>3d/…") and its bytes. */
struct CraftFile
{
    std::string path;
    std::vector<std::uint8_t> bytes;
};

/** Every craft file, in kind order: the mesh, the description, then each spinning part's mesh. */
std::vector<CraftFile> corvaneCraftFiles();

/** The same files as art files under "craft/", for the CorvaneAmp set. */
std::vector<ArtFile> corvaneCraftArt();
} // namespace factoryart
