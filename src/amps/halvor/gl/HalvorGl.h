#pragma once

#include "amps/halvor/sky/HalvorView.h"
#include "amps/halvor/sky/Noise.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace halvor
{
/** The OpenGL half of the Corvane scene: it draws the view's state, once a frame, at the
    quality level's render scale, accumulates it over frames in a history target, and
    composites it through the window glass into the output, which it copies into the caller's
    frame buffer. It simulates nothing; every moving value comes from the view.

    GL render thread only: build, render, readPixels and release run with the context current
    (release also runs from a failed build). */
class HalvorGl
{
public:
    /** A program and its uniform locations, looked up once per name (−1 cached as well). */
    struct Program
    {
        GLuint id = 0;
        std::unordered_map<std::string, GLint> uniforms;
    };

    /** A colour texture and the frame buffer that has it as colour attachment 0. */
    struct Target
    {
        GLuint texture = 0, frameBuffer = 0;
    };

    /** The programs in build order. */
    enum ProgramIndex
    {
        sceneProgram,
        resolveProgram,
        glassProgram,
        programCount
    };

    explicit HalvorGl (HalvorView& view);
    HalvorGl (const HalvorGl&) = delete;
    HalvorGl& operator= (const HalvorGl&) = delete;

    /** Builds the programs, the quad, the lookup textures and the GPU timer; false with error
        set, everything released. */
    bool build();
    /** Draws a width × height frame (16 converged sub-frames when still) and copies it into
        the target frame buffer at (x, y). Nothing before a build or at a size below 1. */
    void render (int width, int height, GLuint target, int x, int y, bool still);
    /** Deletes every GL object; safe unbuilt, and the object builds again. */
    void release();
    /** The last frame's RGBA8 pixels, rows bottom-up; false when no frame was drawn. */
    bool readPixels (std::vector<std::uint8_t>& bytes, int& width, int& height);

    /** The program's location of the uniform, from its cache. */
    static GLint uniformAt (Program& program, const char* name);

    /** The scene and history targets at sw × sh, the history carried over by a resample when
        it may be blended; false when a target is incomplete. */
    bool ensureSceneTargets (int sw, int sh);
    /** (Re)makes the target's texture as RGBA8 w × h and clears it; whether it is complete.
        The output frame buffer is bound again afterwards. */
    bool makeColourTarget (Target& target, int w, int h);
    /** Clears the bound frame buffer's colour to transparent black, whatever the scissor and
        colour mask, and puts back the clear colour, mask and scissor it found. */
    static void clearBound();
    /** One sub-frame: sky, resolve and glass passes. */
    void drawScene (int width, int height, const HalvorView::Features& features, const HalvorView::Lighting& lighting,
                    int stillIndex, bool still);
    /** Replaces a lookup texture's texels (the build's, or a test's constant ones). */
    void uploadNoise2 (const Texture& t);
    void uploadNoise3 (const Texture& t);
    void uploadGlory (const Texture& t);

    /** The scene's render size for an output size at the view's quality level. */
    std::pair<int, int> renderSize (int width, int height) const;

    HalvorView& view;
    bool layersOn = true;
    bool seaLodFine = false;
    bool craftInterleaved = false;
    int sceneDraws = 1; ///< sky draws per sub-frame, 1 … 9
    std::string error;
    std::array<Program, programCount> programs;
    GLuint quad = 0, quadBuffer = 0;
    GLuint noise2 = 0, noise3 = 0, gloryTable = 0, corridor = 0;
    std::int64_t corridorTick = -1;
    int maxSamples = 1;
    HalvorView::ViewSettings viewSettings;
    int windowTop = 0, windowBottom = 0;
    bool windowSeen = false;
    Target sceneTarget;
    std::array<Target, 2> history;
    int current = 0;
    int sceneWidth = 0, sceneHeight = 0;
    std::array<Target, 2> scratch;
    int scratchWidth = 0, scratchHeight = 0;
    GLuint output = 0, outputColour = 0;
    int outputWidth = 0, outputHeight = 0;
    int frameCount = 0;
    bool gpuTimerAvailable = false;
    std::array<GLuint, 4> queries {};
    int queryHead = 0, queriesInFlight = 0;
    float gpuMs = -1.0f, lastGpuMs = -1.0f;
    bool queryActive = false;

    /** Tests: the program of this index gets a fragment stage that does not compile. */
    int breakProgram = -1;

private:
    bool buildProgram (ProgramIndex index, const char* vertexName, const char* fragmentName, const char* label);
    void makeTextures();
    void resetGlState();
    void beginGpuTimer();
    void endGpuTimer();
    void deleteTarget (Target& t);
    void skyUniforms (Program& p, const HalvorView::CameraFrame& c, const HalvorView::Features& f, const HalvorView::Lighting& l,
                      int sw, int sh);
};
} // namespace halvor
