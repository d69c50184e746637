#pragma once

// What the Plains and Ice scenes have in common on the GL side: a build that checks for a
// current context and stops at the first program that does not link (leaving nothing behind),
// the field set's textures, the level lattice, the attributeless array of the full-screen and
// particle passes, and the frame pipeline with its timing. Each world draws its own passes.

#include "amps/ostrel/worlds/TerrainGl.h"

#include <array>
#include <climits>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace worlds
{
/** One program of a scene: its name in error texts, and its two sources with their HTEX stages. */
struct ProgramSource
{
    const char* name;
    const char* vertex;
    glsl::Stage vertexStage;
    const char* fragment;
    glsl::Stage fragmentStage;
    std::vector<gpu::Attribute> attributes;
};

/** Sets uniforms of a program by name; names the program does not use are passed over. */
struct Uniforms
{
    GLuint program;

    GLint at (const char* name) const;
    void set (const char* name, float v) const;
    void set (const char* name, float a, float b) const;
    void set (const char* name, const std::array<float, 2>& v) const;
    void set (const char* name, const std::array<float, 3>& v) const;
    void set (const char* name, const std::array<double, 3>& v) const;
    void set (const char* name, const Matrix& m) const;
    void setInt (const char* name, int v) const;
    void setInt (const char* name, const std::array<int, 2>& v) const;
};

/** Sends the engine's height group (uCamCell, uCamFrac, uTexOff0..2) to the program in use. */
void sendHeightUniforms (GLuint program, const HeightUniforms& u);

/** Four kinds of props drawn instanced from the cells (x, z float pairs) that a world lists for
    a block of cells; the lists are gathered and uploaded only when the block's first cell moves. */
struct InstanceSet
{
    /** Four dynamic buffers of bytes each, empty; no block yet. */
    void build (int bytes);
    /** Gathers the lists with fill (lists) when first differs from the block's, uploads the
        non-empty ones and counts the upload; false when the block stayed. */
    template <typename Fill>
    bool refill (std::array<int, 2> cell, const Fill& fill)
    {
        if (cell == first)
            return false;
        fill (lists);
        upload();
        first = cell;
        ++uploads;
        return true;
    }
    /** Reads kind's buffer as the two-float attribute at location, one pair per instance. */
    void bindCells (size_t kind, GLint location) const;
    void release();

    std::array<GLuint, 4> buffers {};
    std::array<int, 4> counts {};
    std::array<std::vector<float>, 4> lists;
    std::array<int, 2> first { INT_MAX, INT_MAX };
    /** How many times a block was gathered and uploaded. */
    int uploads = 0;

private:
    void upload();
};

class TerrainScene
{
public:
    virtual ~TerrainScene() = default;

    /** Draws into the offscreen target, times it and blits it to framebuffer target at (x, y)
        scaled to width x height; nothing before a successful build or for a non-positive size. */
    void render (int width, int height, float scale, GLuint target, int x, int y);
    bool readPixels (std::vector<std::uint8_t>& out, int& width, int& height) const { return frame.readPixels (out, width, height); }
    float frameMs() const noexcept { return frame.frameMs(); }
    int pixelWidth() const noexcept { return frame.pixelWidth(); }
    int pixelHeight() const noexcept { return frame.pixelHeight(); }
    const std::string& error() const noexcept { return errorText; }
    void setPasses (int passes) noexcept { frame.draws = std::clamp (passes, 1, 16); }
    int passes() const noexcept { return frame.draws; }
    bool built() const noexcept { return isBuilt; }

    /** In the GL context current on this thread: the world's fields (once), the programs, the
        field textures, the lattice, the world's meshes and the timer probe; false with the error
        set and nothing left alive when there is no context or a program does not link. */
    bool build();
    /** Deletes every GL object; the world's fields stay. */
    virtual void release() = 0;
    /** One frame into the bound target of width x height. */
    virtual void draw (int width, int height) = 0;

    /** Where the programs' texts come from: the embedded sources, unless a test gives others. */
    std::function<std::string (const std::string& name, glsl::Stage stage)> sourceText = [] (const std::string& name, glsl::Stage stage) {
        return glsl::shaderText (name, stage);
    };

    /** The programs in build order; 0 until built. */
    std::vector<GLuint> programs;
    FieldTextures textures;
    TerrainLattice lattice;
    TerrainFrame frame;
    GLuint attributelessArray = 0, zeroBuffer = 0;

protected:
    /** The world's part of a build: its fields (made once), its programs, its level count and
        its meshes (after the base's objects). */
    virtual const TerrainField& worldFields() = 0;
    virtual const std::vector<ProgramSource>& programSources() const = 0;
    virtual int levels() const noexcept = 0;
    virtual void buildMeshes() = 0;
    /** Deletes what the base made; the world's release calls it after its own. */
    void releaseCommon();
    /** The ground's levels, finest first, with the terrain program in use and the world's own
        uniforms set: its gradient maps and their scales, the camera, and each level's corner,
        cell size and morph, on the lattice placed at the eye. */
    void drawGround (const Uniforms& u, const FrameCamera& camera, const TerrainField& field, double x, double z, double heading,
                     const HeightUniforms& eye);

    std::string errorText;
    bool isBuilt = false;
};
} // namespace worlds
