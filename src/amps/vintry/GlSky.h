#pragma once

// The Vintry sky on OpenGL: one quad drawn by the sky shader into the sky's rectangle, behind
// the windshield, each frame a step of the flight from the lever, the steering and what the
// guitar plays. The editor owns the context and writes the inputs; the context's render
// thread runs the three renderer operations.

#include "amps/vintry/SkySim.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintry
{
/** The sky's GL objects; every call on the GL thread with the context current. */
class SkyProgram
{
public:
    /** Builds from the embedded "vintry/sky.vert" and "vintry/sky.frag", or from the texts
        below where they are set, brought to the context's GLSL. False with error set. */
    bool build();

    /** One frame of the state into the viewport (device pixels, bottom-left based), the
        windshield at origin with size; nothing without a program. */
    void draw (const SkyState& state, int x, int y, int w, int h, float originX, float originY, float width, float height);

    /** The last viewport drawn as RGBA bytes, bottom row first. */
    bool readBack (std::vector<uint8_t>& bytes, int& width, int& height) const;

    /** Deletes what build made. */
    void release();

    GLuint program = 0, buffer = 0, vertexArray = 0;
    GLint position = -1;
    std::array<GLint, 12> uniforms { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    std::array<int, 4> viewport {};
    std::string error;

    /** GLSL 1.x texts that stand in for the embedded ones when not empty: for tests. */
    std::string vertexText, fragmentText;
};

struct FrameTarget;

class GlSky : public juce::OpenGLRenderer
{
public:
    GlSky (juce::OpenGLContext& context, juce::String hostName);
    ~GlSky() override;

    /** The places in editor units: the sky's rectangle, the windshield, the editor's size. */
    void setPlaces (juce::Rectangle<float> sky, juce::Rectangle<float> windshield, juce::Point<float> editorSize);

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    /** A still first frame of the flight settled at value (0..1) for the sky area at scale,
        handed to done later on the message thread, or a null image. done must not be empty. */
    void firstFrame (float value, juce::Rectangle<float> skyArea, juce::Rectangle<float> windshield, float scale,
                     std::function<void (juce::Image)> done);

    bool hasFailed() const noexcept { return failed.load(); }
    /** A context was made for the sky (it may still have failed in it). */
    bool hasStarted() const noexcept { return started.load(); }
    int framesDrawn() const noexcept { return frames.load(); }
    /** The frames that drew the sky anew (the others showed the kept one again). */
    int skyFramesDrawn() const noexcept { return skyFrames.load(); }
    /** The threads the context's renderer rasterises with, 0 on hardware (gpu::rasteriserThreads);
        known once the context was made. */
    int softwareThreads() const noexcept { return rasterisers.load(); }
    /** The render thread's CPU seconds at the end of its last frame; −1 before one or where
        they cannot be read. */
    double renderSeconds() const noexcept { return renderCpu.load(); }
    const SkyState& flight() const noexcept { return state; }
    const SkyProgram& glProgram() const noexcept { return *program; }

    std::atomic<float> drive { 0.0f }; ///< the lever's position / 3
    std::atomic<float> steer { 0.0f }; ///< −1..1
    /** The share of the sky's pixels drawn across and down (0.25..1), stretched onto the sky:
        the editor lowers it where frames are slow. */
    std::atomic<float> renderScale { 1.0f };
    /** The least seconds between frames that draw the sky anew; 0: every frame does. The
        editor sets it on a software renderer, whose frames would otherwise take cores; a frame
        asked sooner (a part of the editor repainted) shows the sky it kept. */
    std::atomic<double> skyInterval { 0.0 };
    /** The longest time one paced frame's flight covers, in steps of at most 0.05 s: frames
        a software renderer's pace keeps apart still fly with the clock, and a stall does not
        jump the flight. */
    static constexpr double pacedLongestStep = 0.25;

    /** The sky's draw times of the frames since the last call, in ms, median; −1 when none. */
    float takeFrameMs();
    /** Notes one frame's draw time (the render thread does it for its own frames). */
    void noteFrameMs (float ms) noexcept;

    /** What the guitar gave since the last call, and whether the sky may listen. Set both
        before the context is attached; called on the render thread. */
    std::function<worlds::Ear::Heard()> heard;
    std::function<bool()> listening;

    /** Seconds on the high-resolution counter; tests set their own. */
    std::function<double()> clock;

    /** Whether the current context runs shader programs; tests fake a context that does not. */
    std::function<bool()> runsShaders;

    /** The program, shared with queued first frames so that a sky deleted meanwhile is safe.
        Tests may set its texts before the context is created. */
    std::shared_ptr<SkyProgram> program = std::make_shared<SkyProgram>();

private:
    void fail (const juce::String& message);

    juce::OpenGLContext& context;
    const juce::String hostName;
    std::array<std::atomic<float>, 4> skyPlace {}, shieldPlace {};
    std::array<std::atomic<float>, 2> editorSize {};
    std::atomic<bool> failed { false }, started { false };
    std::atomic<int> frames { 0 }, skyFrames { 0 }, rasterisers { 0 };
    std::atomic<double> renderCpu { -1.0 };
    std::array<std::atomic<float>, 64> frameRing {};
    std::atomic<unsigned> ringWritten { 0 };
    unsigned ringRead = 0;
    std::vector<float> scratch;
    /** Where a frame at a lowered scale is drawn before it is stretched. Render thread. */
    std::unique_ptr<FrameTarget> scaled;
    SkyState state;
    double lastTime = 0.0;
    /** When a paced frame last drew the sky anew (−1: none), and where it put it. */
    double lastDrawn = -1.0;
    std::array<int, 4> keptPlace {};
};
} // namespace vintry
