#pragma once

// The terrain engine's GL half, shared by the Plains and Ice scenes: the field set's textures,
// the nested level lattice with its holes, program building with the scenes' error text, and
// the frame pipeline into an offscreen target with GPU timing, blitted to the caller's
// framebuffer. Everything here runs on the windscreen's render thread with its context current.

#include "amps/ostrel/worlds/Terrain.h"
#include "gl/Gpu.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace worlds
{
/** The field set's four textures, on units 0 height, 1 detail, 2 gradient map 1, 3 map 2. */
struct FieldTextures
{
    GLuint height = 0, detail = 0, gradient1 = 0, gradient2 = 0;
};

/** Uploads the height field with every mip level as RGBA32F, and the three byte maps. */
FieldTextures uploadFieldTextures (const TerrainField& field);
/** A square RGBA8 texture with generated mipmaps, trilinear and repeating. */
GLuint uploadByteTexture (int size, const std::uint8_t* bytes);
void deleteFieldTextures (FieldTextures& textures);
/** Binds the four textures to their units. */
void bindFieldTextures (const FieldTextures& textures);

/** The 129 x 129 vertex lattice every level draws, and each level's own index list. */
class TerrainLattice
{
public:
    /** Makes the vertex buffer, the vertex array (attribute 0 = aGrid) and one index buffer per
        level; level 0's is static and whole, the others are cut on the first placement. */
    void build (int levelCount);
    /** Places the levels around the eye and re-uploads the index lists whose hole moved;
        returns how many it uploaded. */
    int place (double x, double z, double heading);
    /** Draws one level's triangles; the caller has set its uniforms. */
    void draw (int level) const;
    void release();

    const std::vector<TerrainLevel>& levels() const noexcept { return placed; }
    bool built() const noexcept { return vertexArray != 0; }

private:
    GLuint vertexBuffer = 0, vertexArray = 0;
    std::vector<GLuint> indexBuffers;
    std::vector<TerrainLevel> placed;
};

/** The offscreen frame of a world scene and its timing. */
class TerrainFrame
{
public:
    /** Draws the scene (given the target's size) into the offscreen target, passes times, times
        it, and blits it to framebuffer target at (x, y) scaled to width x height. Nothing
        happens for a non-positive size. */
    void render (int width, int height, float scale, GLuint target, int x, int y, const std::function<void (int, int)>& draw);
    bool readPixels (std::vector<std::uint8_t>& out, int& width, int& height) const;
    /** The timer-query probe, at the end of a scene's build. */
    void probeTimers();
    void release();

    /** The target size for a render: lrint(w x s) x lrint(h x s), each side at least 2 when below 3. */
    static std::array<int, 2> targetSize (int width, int height, float scale) noexcept;

    int pixelWidth() const noexcept { return targetWidth; }
    int pixelHeight() const noexcept { return targetHeight; }
    float frameMs() const noexcept { return frameTime; }
    bool timerQueries() const noexcept { return queriesOn; }
    GLuint framebuffer() const noexcept { return frameBuffer; }
    /** How many times the target's storage was made (once, then on every change of size). */
    int targetsMade() const noexcept { return storageCount; }

    /** Draws per frame, 1..16. */
    int draws = 1;
    /** Tests only: forces the CPU timing of every 60th frame. */
    bool forceCpuTiming = false;

private:
    void sample (float ms) noexcept;

    GLuint frameBuffer = 0, colour = 0, depth = 0;
    int targetWidth = 0, targetHeight = 0;
    bool queriesOn = false;
    std::array<GLuint, 4> queries {};
    int head = 0, inFlight = 0;
    float frameTime = -1.0f;
    int frameCounter = 0;
    int storageCount = 0;
};
} // namespace worlds
