/*
 * Holds the names of the factory cabinet presets as fixed arrays of string literals, one full list
 * and one featured list for each kind, and hands them out as spans. The kind number picks the
 * array, and no call copies, allocates or fails. The featured lists repeat names from the full
 * list of their kind, so renaming a preset means changing both. The two kinds share some names,
 * such as "1x12-open", so a name identifies a preset only together with its kind.
 */
#include "synth/FactoryCabinets.h"

namespace device
{
namespace
{
// In the order of the resource sets (after each set's cabinet text).
constexpr const char* guitarNames[] = {
    "blues-01-2x12-delta", "blues-02-1x12-soul", "blues-03-4x12-burn", "blues-04-2x10-harp",
    "blues-05-2x12-mojo", "blues-06-4x10-juke", "blues-07-1x12-gravel", "blues-08-2x12-slide",
    "blues-09-1x10-shack", "blues-10-4x12-texas", "metal-01-4x12-forge", "metal-02-4x12-venom",
    "metal-03-4x12-anvil", "metal-04-4x12-spike", "metal-05-4x12-prism", "metal-06-4x12-shadow",
    "metal-07-2x12-quake", "metal-08-2x12-havoc", "metal-09-2x12-fang", "metal-10-2x12-helix",
    "punk-01-4x10-pogo", "punk-02-4x12-sneer", "punk-03-2x12-mosh", "punk-04-1x12-basement",
    "punk-05-2x12-spark", "punk-06-2x10-diy", "punk-07-2x12-squat", "punk-08-4x12-riot",
    "punk-09-1x12-fanzine", "punk-10-2x12-garage", "rock-01-2x12-invasion", "rock-02-4x12-grit",
    "rock-03-4x10-haymaker", "rock-04-2x12-snarl", "rock-05-2x10-bark", "rock-06-4x12-shine",
    "rock-07-1x10-giant", "rock-08-1x12-kick", "rock-09-2x12-tower", "rock-10-2x12-blaze",
    "top12-01-4x12-selfish-gene", "top12-02-4x12-ancestors-tale", "top12-03-4x12-green-mars",
    "top12-04-4x12-moonbow", "top12-05-4x12-neptunes-arcs", "top12-06-2x12-red-spot",
    "top12-07-1x12-tiktaalik", "top12-08-1x10-beagle-2", "top12-09-4x12-titan-lakes",
    "top12-10-4x12-kuiper-belt", "top12-11-4x12-quantum-leap", "top12-12-4x12-superstring",
    "1x10-open", "1x12-closed", "1x12-half", "1x12-open", "1x12-ported", "2x10-closed", "2x10-open",
    "2x12-closed", "2x12-half", "2x12-open", "2x12-vertical-closed", "2x12-vertical-half",
    "2x12-vertical-open", "4x10-half", "4x10-open", "4x12-closed", "4x12-half"
};

// The numbers inside the names have gaps and are not positions: "metal-09-2x10-bite" stands at
// index 12. A name ending in "-horn" comes before the same name without it, so sorting the bare
// names would change the order and break the match with the resource set.
constexpr const char* bassNames[] = {
    "blues-01-1x15-fliptop", "blues-02-2x15-southside", "blues-03-4x10-tweed",
    "blues-04-1x12-tavern", "blues-05-2x12-bayou", "blues-06-2x10-shuffle",
    "blues-07-1x15-midnight", "blues-08-2x15-rambler", "blues-09-1x12-porch",
    "blues-10-4x10-maxwell", "metal-03-8x10-doom", "metal-04-8x10-steel", "metal-09-2x10-bite",
    "metal-13-6x10-forge", "metal-14-2x12-torque", "metal-16-1x15-sludge", "metal-18-2x15-titan",
    "modern-02-4x10-sheen", "modern-13-4x6-neo", "modern-18-1x15-extended", "punk-01-4x10-raw",
    "punk-03-4x10-spit", "punk-07-2x10-gutter", "punk-09-2x12-thrash", "punk-14-8x10-slam",
    "punk-16-1x15-pit", "punk-17-1x12-squat", "punk-18-2x15-dirt", "punk-19-4x6-box",
    "punk-20-8x8-rattle", "rock-02-8x10-arena", "rock-03-8x10-stack", "rock-07-4x10-bark",
    "rock-08-4x10-crunch", "rock-09-6x10-wall", "rock-12-2x12-warm", "rock-14-1x15-thump",
    "rock-15-2x10-snarl", "rock-17-1x12-club", "rock-18-2x15-heavy", "1x12-closed-horn",
    "1x12-open", "1x12-ported-horn", "1x12-ported", "1x15-closed-horn", "1x15-ported-horn",
    "1x15-ported", "2x10-closed-horn", "2x10-closed", "2x10-ported-horn", "2x10-ported",
    "2x12-closed-horn", "2x12-closed", "2x12-ported-horn", "2x12-ported", "2x15-ported-horn",
    "2x15-ported", "4x10-closed-horn", "4x10-closed", "4x10-open", "4x10-ported-horn",
    "4x10-ported", "4x6-ported-horn", "6x10-closed-horn", "6x10-closed", "6x10-ported-horn",
    "8x10-closed-horn", "8x10-closed", "8x10-ported-horn", "8x8-ported-horn"
};

// These stand in the same order as in guitarNames, where they start at index 40, so featured
// position 3 is full position 43.
constexpr const char* guitarFeatured[] = {
    "top12-01-4x12-selfish-gene", "top12-02-4x12-ancestors-tale", "top12-03-4x12-green-mars",
    "top12-04-4x12-moonbow", "top12-05-4x12-neptunes-arcs", "top12-06-2x12-red-spot",
    "top12-07-1x12-tiktaalik", "top12-08-1x10-beagle-2", "top12-09-4x12-titan-lakes",
    "top12-10-4x12-kuiper-belt", "top12-11-4x12-quantum-leap", "top12-12-4x12-superstring"
};

// The order differs from bassNames: "rock-03-8x10-stack" is first here but at index 31 there, so a
// position in one list must not be used in the other.
constexpr const char* bassFeatured[] = {
    "rock-03-8x10-stack", "rock-09-6x10-wall", "rock-08-4x10-crunch", "modern-02-4x10-sheen",
    "metal-14-2x12-torque", "punk-07-2x10-gutter", "rock-14-1x15-thump", "modern-18-1x15-extended",
    "punk-17-1x12-squat", "rock-17-1x12-club", "punk-19-4x6-box", "modern-13-4x6-neo"
};
} // namespace

// The span views an array of static storage, so it and its names stay valid for the whole run.
std::span<const char* const> factoryCabinetNames (int kind) noexcept
{
    if (kind == 2)
        return guitarNames;
    return bassNames;
}

// Kind 0, which BuiltInIndex uses for an id that is not featured, gets the bass list here, so
// callers must test for it first.
std::span<const char* const> featuredCabinetNames (int kind) noexcept
{
    if (kind == 2)
        return guitarFeatured;
    return bassFeatured;
}
} // namespace device
