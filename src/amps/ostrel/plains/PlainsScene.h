#pragma once

// The Plains world drawn: the ground in nine rings, two fields of rocks made on the GPU from
// cell hashes, the relics of the 4 x 4 cells ahead with their tracks and beacons, the sky with
// the low sun and two moons, and the dust of a storm. Runs on the windscreen's render thread.

#include "amps/ostrel/plains/PlainsWorld.h"
#include "amps/ostrel/worlds/TerrainScene.h"

#include <array>

namespace ostrel
{
class PlainsScene final : public worlds::TerrainScene
{
public:
    static constexpr int levelCount = 9;
    static constexpr int rockVertices = 240; ///< one rock shape; the buffer holds two
    static constexpr int dustStreaks = 1800;
    enum Program
    {
        terrain,
        rock,
        relic,
        sky,
        dust
    };

    /** A field of rocks: cell size, cells a side, the share of cells holding one, sizes. */
    struct RockLayer
    {
        double cell;
        int side;
        float probability, smallest, largest;
    };
    static constexpr std::array<RockLayer, 2> rockLayers { { { 3.5, 32, 0.3f, 0.22f, 1.0f }, { 25.0, 32, 0.045f, 1.2f, 4.2f } } };

    explicit PlainsScene (PlainsWorld* toDraw) : world (toDraw) {}

    void release() override;
    void draw (int width, int height) override;

    /** The first cell of the 4 x 4 relic block round the cell 638.4 m ahead. */
    static std::array<int, 2> relicBlock (double x, double z, double heading) noexcept;
    /** The first cell of a rock layer's block, centred 0.3 of its width ahead. */
    static std::array<int, 2> rockBase (const RockLayer& layer, double x, double z, double heading) noexcept;

    PlainsWorld* world;

    GLuint rockArray = 0, rockBuffer = 0, relicArray = 0, relicBuffer = 0;
    std::array<std::array<int, 2>, 4> relicRanges {}; ///< first vertex and count of each kind
    /** The relics of the block ahead, per kind. */
    worlds::InstanceSet relics;
    GLint relicCellLocation = -1;
    bool instancing = false;

    /** Tests: build as though the GL had no instanced attribute divisors. */
    bool divisorsOff = false;
    /** Whether the last frame ran the dust pass. */
    bool lastDust = false;

private:
    const worlds::TerrainField& worldFields() override;
    const std::vector<worlds::ProgramSource>& programSources() const override;
    int levels() const noexcept override { return levelCount; }
    void buildMeshes() override;
};
} // namespace ostrel
