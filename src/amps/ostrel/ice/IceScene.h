#pragma once

// The Ice world drawn: the ground in eight rings, the steel of the structure window ahead with
// its lamps, the black sky with the sun, Jupiter and Io, the lamps' glow while the guitar is
// heard, and the falling snow of a storm. Runs on the windscreen's render thread.

#include "amps/ostrel/ice/IceWorld.h"
#include "amps/ostrel/worlds/TerrainScene.h"

#include <array>
#include <vector>

namespace kelbry
{
/** Sends the Ice height group (uHeight = 0, uCamCell, uCamFrac, uTexOff0..3, the lineae, chaos
    and structure offsets and bases) to the program in use. */
void sendHeightUniforms (GLuint program, const IceHeightUniforms& u);

class IceScene final : public worlds::TerrainScene
{
public:
    static constexpr int levelCount = 8;
    static constexpr int window = 48;     ///< the structure window's side, in 70 m cells
    static constexpr double ahead = 1008; ///< metres from the eye to the window's anchor
    static constexpr int maxFlakes = 2600;
    enum Program
    {
        terrain,
        steel,
        sky,
        snow,
        glow
    };

    explicit IceScene (IceWorld* toDraw) : world (toDraw) {}

    void release() override;
    void draw (int width, int height) override;

    /** Flakes for a storm: none at 0.005 or less, else ceil(min(s + 0.12, 1) x 2600). */
    static int flakesFor (float storm) noexcept;

    IceWorld* world;

    GLuint steelArray = 0, steelBuffer = 0, glowArray = 0;
    std::array<std::array<int, 2>, 4> steelRanges {}; ///< first vertex and count of each kind
    /** The structures of the window, per kind. */
    worlds::InstanceSet instances;
    std::array<std::vector<float>, 4> lampLists;
    GLint steelCellLocation = -1, glowCellLocation = -1;
    bool instancing = false;

    /** Tests: build as though the GL had no instanced attribute divisors. */
    bool divisorsOff = false;
    /** Flakes of the last frame's snow pass (0 when it did not run); whether the glow ran. */
    int lastFlakes = 0;
    bool lastGlow = false;

private:
    const worlds::TerrainField& worldFields() override;
    const std::vector<worlds::ProgramSource>& programSources() const override;
    int levels() const noexcept override { return levelCount; }
    void buildMeshes() override;
    void refillWindow();
    void lightUniforms (const worlds::Uniforms& u) const;

    IceHeightUniforms eye {};
};
} // namespace kelbry
