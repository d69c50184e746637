#pragma once

// A bare terrain on the landscape worlds' engine: a field set, the nested lattice with its
// morph band, one height layer of 700 m (950 periods a world) shaded by height, drawn through
// the engine's frame pipeline. The worlds' tests and the terrain benchmark draw it on Mesa.

#include "amps/ostrel/ice/IceWorld.h"
#include "amps/ostrel/plains/PlainsWorld.h"
#include "amps/ostrel/worlds/TerrainGl.h"

#include <functional>

namespace qmtest
{
class TestTerrain
{
public:
    static constexpr double layerScale = 700.0;
    static constexpr int levelCount = 6;

    /** A small, quick field recipe (the engine's build on it). */
    static worlds::FieldRecipe recipe();

    /** The level vertex program: the morph contract over heights of 60 x channel R; it also
        hands the height and the morph weight on (vHeight, vAlpha) for transform feedback. */
    static std::string vertexSource();
    static std::string fragmentSource();

    /** Builds the field (once) and the GL objects; false with error on failure. */
    bool build (std::string& error);
    /** Places the levels and draws one frame of width x height into framebuffer target. */
    void render (int width, int height, GLuint target);
    void release();

    double x = 1000.0, z = 1000.0, heading = 0.3, pitch = -0.08, eyeHeight = 40.0;
    worlds::TerrainField field;
    worlds::FieldTextures textures;
    worlds::TerrainLattice lattice;
    worlds::TerrainFrame frame;
    GLuint program = 0;
};

/** The Ice world with its field set built, once per test program. */
const kelbry::IceWorld& builtIceWorld();
/** The Plains world (three gears) with its field set built, once per test program. */
const ostrel::PlainsWorld& builtPlainsWorld();

/** Runs a vertex program once per pair of inputs (attribute 0, named attribute) over a field
    set's textures, each as a point into its own pixel of a 100 x 100 float target, and returns
    what it hands on in "flat out vec4 vValue" (four floats per input, at most 10000 inputs).
    setUp sets the program's uniforms. Call inside GlScreen::run; empty with error on failure. */
std::vector<float> pointValues (const std::string& vertexSource, const char* attribute, const std::vector<float>& pairs,
                                const worlds::TerrainField& field, const std::function<void (GLuint)>& setUp, std::string& error);
} // namespace qmtest
