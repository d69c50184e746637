// Any bytes as a Corvane craft mesh and as its description. A mesh that reads holds exactly
// the vertices and indices its counts claim, within the bytes given, and no index past its
// vertices; any description, handed to the traffic, flies a swarm past the ship for a few
// frames without a fault.

#include "amps/halvor/sky/CraftFiles.h"
#include "amps/halvor/sky/HalvorCraft.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto mesh = halvor::parseMesh (data, size);
    if (mesh.ok)
    {
        const std::uint64_t needed = 16 + 40ull * mesh.vertexCount + 4ull * mesh.indexCount;
        if (needed > size || mesh.vertices.size() != 40ull * mesh.vertexCount || mesh.indices.size() != mesh.indexCount)
            __builtin_trap();
        for (const auto i : mesh.indices)
            if (i >= mesh.vertexCount)
                __builtin_trap();
    }
    const auto spec = halvor::parseCraftSpec (std::string_view (reinterpret_cast<const char*> (data), size));
    (void) halvor::hasGlassPass (mesh, spec);

    halvor::HalvorCraft craft;
    craft.describe (4, spec);
    halvor::HalvorCraft::Ship ship;
    ship.turnKnown = true;
    ship.track = [] {
        std::vector<double> out;
        for (int i = 0; i < 721; ++i)
            out.insert (out.end(), { 0.5 * i, 0.0, 0.017 * i, 0.0 });
        return out;
    };
    craft.step (0, ship);
    auto& e = craft.encounters[4];
    if (e.active)
        e.meeting = { 0, -0.009, 0.0 }; // on the ship, so every member looks ahead and dodges
    for (int f = 0; f < 8; ++f)
    {
        ship.z += 0.034 / 30;
        craft.step (1.0 / 30, ship);
    }
    (void) craft.visible();
    return 0;
}
