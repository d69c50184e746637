#pragma once

// The Titan world's OpenGL picture: eight programs drawn in ten passes into an offscreen target
// at the windscreen's scale (the far shore's skyline, sky and sea, buoys, spray, drizzle, the
// glass with its wipers, then the trails and drops on it), stretched into the caller's
// framebuffer. It owns no simulation: each frame it reads the drive's state. Every call runs on
// the thread whose GL context is current.

#include "amps/ostrel/worlds/TerrainGl.h"
#include "amps/ostrel/titan/TitanUniforms.h"
#include "amps/ostrel/titan/TitanState.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tamsel
{
class TitanScene
{
public:
    explicit TitanScene (TitanState& world) : state (&world) {}
    ~TitanScene() = default;
    TitanScene (const TitanScene&) = delete;
    TitanScene& operator= (const TitanScene&) = delete;

    enum Program
    {
        profileProgram,
        sceneProgram,
        buoyProgram,
        sprayProgram,
        drizzleProgram,
        glassProgram,
        glassDropProgram,
        glassTrailProgram,
        programCount
    };
    static constexpr std::array<const char*, programCount> programNames { "profile", "scene", "buoy", "spray", "drizzle", "glass", "glass drop", "glass trail" };

    static constexpr int maxBuoys = 8;
    static constexpr int dropFloats = 5, trailFloats = 6, vertsPerRecord = 6;
    static constexpr int sprayVertices = 8400, drizzleVertices = 15600, zeroCount = 65536;
    static constexpr int profileWidth = 1024, profileHeight = 6;

    /** Builds programs, textures and buffers in the current context (preparing the state's
        texels first); false with error set and no GL object alive. */
    bool build();
    /** Deletes every GL object; harmless when nothing was built. */
    void release();
    /** One frame of width x height into framebuffer target at (x, y), drawn at scale. */
    void render (int width, int height, float scale, GLuint target, int x, int y);
    /** All ten passes once into the bound target of w x h pixels. */
    void drawScene (int w, int h);
    bool readPixels (std::vector<std::uint8_t>& out, int& width, int& height) const { return frame.readPixels (out, width, height); }

    float frameMs() const noexcept { return frame.frameMs(); }
    int pixelWidth() const noexcept { return frame.pixelWidth(); }
    int pixelHeight() const noexcept { return frame.pixelHeight(); }
    const std::string& error() const noexcept { return errorText; }
    void setPasses (int n) noexcept;
    int passes() const noexcept { return frame.draws; }
    bool built() const noexcept { return programs[sceneProgram] != 0; }

    /** Where a glass point (s across, t up the slope, metres) lands in 0..1 of a view of the
        given aspect, v upwards. */
    static std::array<double, 2> project (double s, double t, double aspect) noexcept;
    /** A trail's vertex record: its ends on the screen, its width as a share of the view's
        height, and its opacity at the clock. */
    static void writeTrail (const TitanState::Trail& trail, double clock, double aspect, float* record) noexcept;
    /** A drop's vertex record: centre, radii across and up on the screen, opacity. */
    static void writeDrop (const TitanState::Drop& drop, double aspect, float* record) noexcept;

    /** What the last drawScene did, pass by pass: vertices drawn (0 for a skipped pass) and
        bytes uploaded. */
    struct Work
    {
        int buoyVertices = 0, sprayVertices = 0, drizzleVertices = 0, trailVertices = 0, dropVertices = 0;
        std::size_t trailBytes = 0, dropBytes = 0;
        int uploads = 0;
    };
    const Work& lastWork() const noexcept { return work; }

    /** GL names, for tests that look at what exists. */
    const std::array<GLuint, programCount>& programNamesInUse() const noexcept { return programs; }
    GLuint profileTextureName() const noexcept { return profileTexture; }
    GLuint profileFramebufferName() const noexcept { return profileFramebuffer; }
    GLuint dropBufferName() const noexcept { return dropBuffer; }
    GLuint trailBufferName() const noexcept { return trailBuffer; }
    std::vector<GLuint> objectNames() const;
    const worlds::TerrainFrame& target() const noexcept { return frame; }

    /** Tests only: the program of this index gets a fragment source that cannot compile. */
    int breakProgram = -1;
    /** Tests only: CPU timing of every 60th frame even where timer queries work. */
    void forceCpuTiming (bool on) noexcept { frame.forceCpuTiming = on; }

private:
    bool buildProgram (Program slot, const std::string& vertex, const std::string& fragment);
    void makeTextures();
    void makeBuffers();
    void drawParticles (GLuint program, int vertices);

    TitanState* state = nullptr;
    std::array<GLuint, programCount> programs {};
    GLuint noiseTexture = 0, rippleTexture = 0, profileTexture = 0, profileFramebuffer = 0;
    GLuint emptyArray = 0, zeroBuffer = 0, dropArray = 0, dropBuffer = 0, trailArray = 0, trailBuffer = 0;
    std::vector<float> dropVertices, trailVertices;
    worlds::TerrainFrame frame;
    TitanUniforms uniforms;
    Work work;
    std::string errorText;
};
} // namespace tamsel
