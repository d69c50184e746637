#pragma once

#include "face/SceneLevels.h"
#include "face/Steering.h"
#include "gl/Scene.h"
#include "gl/World1993.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace scenery
{
/** What a windscreen shows; the numbers are those the LANDSCAPE menu's items carry. */
enum class View
{
    /** The scene drawn by the GPU on the context's render thread, paced by the display's vertical blank. */
    gpu = 0,
    /** The software-drawn "1993" landscape. */
    cpu1993 = 1,
    /** One still picture: the editor's, else one GPU frame read back, else a "1993" frame. */
    still = 2
};

/** The view through which a console editor shows its moving scene, in one of the three views. It measures its frame times, lowers its render
    scale when frames are slow and raises it when they are calm, and falls back from the GPU
    view to the "1993" view when the GPU cannot run the scene, or cannot keep its frame rate
    even at the lowest scale. In an editor's lent context the scene is prepared on a thread of
    its own and joins the editor's frames when ready; until then the glass shows a stand-in.
    Its fields are in two records by the thread that writes them. */
class Windscreen : public juce::Component, public juce::OpenGLRenderer
{
public:
    /** Takes the scene; a null one counts as a GPU view that failed. */
    explicit Windscreen (std::unique_ptr<Scene> shown);
    ~Windscreen() override;

    struct Stats
    {
        View view = View::gpu;
        float scale = 1.0f;
        float frameMs = 0.0f;
        float framesPerSecond = 0.0f;
        int width = 0, height = 0;
        bool failed = false;
        juce::String status;
    };

    /** The musician's choice of view. Choosing the GPU view after it fell for slow frames keeps
        it from falling for them again. */
    void setMode (View newView);
    /** Restarts the pacing and statistics clocks and the scale's window counters. */
    void resetClock();
    Stats stats() const;
    float speedKmh() const;
    /** The GPU view shows a picture now. */
    bool canRender() const;
    void setLevelSource (std::function<bool()> lit) { messageSide.litByGuitar = std::move (lit); }
    /** Renders another scene once on the GPU at the windscreen's gear and hands back the
        picture (invalid when it could not), always later on the message thread. */
    void firstFrame (std::unique_ptr<Scene> other, int width, int height, std::function<void (juce::Image)> done);
    /** First frames asked and not yet begun are handed back invalid, unbuilt and undrawn. Called
        before the context detaches: it runs all its queued work first, and on a software
        renderer each still (a whole scene's build and a picture of millions of pixels) takes
        seconds, so an editor closed after an export would wait minutes. */
    void dropFirstFrames() { firstFramesWanted->store (false); }

    /** For an editor that lends its own context: its renderer forwards these. */
    void contextCreated() { newOpenGLContextCreated(); }
    void contextClosing() { openGLContextClosing(); }
    void renderArea (juce::Rectangle<int> area, int targetWidth, int targetHeight);

    void serviceRequests();
    void pullStill();
    void attach();
    void detach();
    void requestGlFrame();
    /** The display refresh step: statistics, scale, stills, pacing. Public for tests. */
    void onVBlank();
    /** One "1993" frame; moving steps the camera by the time since the last one. */
    void renderCpuFrame (bool moving);
    /** One GPU frame into (x, y, width, height) of the current framebuffer; nothing while the
        scene is not built yet. Render thread. */
    void renderFrame (int x, int y, int width, int height, unsigned extra);
    /** Builds the scene in the context current on this thread, after waiting for its
        preparation; false (and the view failed) when it would not build. Render thread; for
        benches that time frames from the first. */
    bool buildScene();

    static float cpuSpeedOfGear (int gear);
    /** The "1993" world's seed from the time of day: 18.2 Hz ticks since midnight, 15 bits. */
    static int seedOfTimeOfDay (juce::int64 millisSinceEpoch);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    std::unique_ptr<Scene> scene;
    juce::OpenGLContext context;

    /** What the message thread writes: the editor's settings and controls, the views and their
        statistics, and the "1993" world. The atomics among them are read on the render thread;
        the functions the render thread calls (hearing, litByGuitar, now) are set before the
        windscreen attaches. */
    struct OnMessageThread
    {
        /** The editor's context, when it lends one: set before attaching. */
        juce::OpenGLContext* lentContext = nullptr;
        bool attached = false;
        juce::String label { "a windscreen of no amp" };
        View view = View::gpu;
        int frameRate = 60;
        bool adaptive = true;
        std::atomic<int> gear { 1 };
        std::atomic<bool> turbo { false };
        std::atomic<bool> parked { false };
        std::atomic<Wipers> wipers { Wipers::interval };
        std::atomic<int> searchlights { 0 };
        std::function<worlds::Ear::Heard()> hearing;
        std::function<bool()> litByGuitar;
        face::Steering steering;
        int dragStartX = 0;
        std::atomic<float> scale { 1.0f };
        float maxScale = 1.0f;
        /** Seconds on a monotonic clock, read on both threads; tests step their own. */
        std::function<double()> now;
        /** The renderer's name (GL_RENDERER), asked on the render thread at each context
            start; tests name their own. */
        std::function<std::string()> renderer;
        double lastRenderSeconds = 0.0, lastStatsSeconds = 0.0;
        float framesPerSecond = 0.0f;
        juce::String status;
        unsigned ringRead = 0;
        std::vector<float> medianScratch;
        int slowWindows = 0, calmWindows = 0;
        /** Consecutive windows at the lowest scale whose frames took longer than the frame rate
            allows; at five the GPU view falls to the "1993" view. */
        int behindWindows = 0;
        /** The GPU view fell for slow frames, and the musician chose it again since. */
        bool fellBehind = false, keepsGpuView = false;
        /** Called when the GPU view fell for slow frames. */
        std::function<void()> onFall;
        World1993 world;
        juce::Image cpuImage;
        double forward = 1000.0, sideways = 1000.0;
        double cpuSpeed = 2.0;
        bool worldMade = false;
        int cpuFrames = 0;
        float cpuFrameMs = -1.0f;
        /** What the last moving "1993" frame took, by the real clock: the next waits as long. */
        double cpuCostSeconds = 0.0;
        double lastCpuSeconds = 0.0;
        /** A still is wanted from the next GPU frame; the render thread clears it. */
        std::atomic<bool> captureRequested { false };
        juce::Image still;
        std::function<juce::Image()> stillSource;
        bool stillTaken = false;
        bool wasShowing = false;
        /** Tests hold a prepared scene back from its build, to look at the frames before it joins. */
        std::atomic<bool> sceneHeld { false };
    } messageSide;

    /** What the render thread writes: the GPU frames' statistics and pixels and the scene's
        build. The atomics among them are read on the message thread. */
    struct OnRenderThread
    {
        /** The GPU view cannot run; also set on the message thread where no context starts. */
        std::atomic<bool> failed { false };
        std::atomic<float> gpuFrameMs { -1.0f };
        /** The scene's speed at the last GPU frame. */
        std::atomic<float> speedMetresPerSecond { 2.4f };
        std::atomic<int> gpuFrames { 0 };
        std::array<std::atomic<float>, 256> frameRing {};
        std::atomic<unsigned> ringWritten { 0 };
        std::atomic<int> renderWidth { 0 }, renderHeight { 0 };
        double lastFrameSeconds = 0.0;
        /** The captured pixels are ready; the message thread takes them under pixelLock. */
        std::atomic<bool> pixelsReady { false };
        juce::CriticalSection pixelLock;
        std::vector<std::uint8_t> pixels;
        int pixelWidth = 0, pixelHeight = 0;
        /** The last frame showed the whole scene; cleared on the message thread on attaching. */
        std::atomic<bool> drawn { false };
        /** The scene is built in the context in use. */
        bool sceneBuilt = false;
        /** The threads a software renderer rasterises with, 0 on hardware: set at the context's start. */
        std::atomic<int> softwareThreads { 0 };
        /** On a software renderer, when the next scene frame is due (the clock's seconds);
            frames asked before it show the last scene picture again. */
        std::atomic<double> sceneDue { 0.0 };
        /** The last scene picture, kept on a software renderer for the frames between. */
        unsigned keptFrameBuffer = 0, keptColour = 0;
        int keptWidth = 0, keptHeight = 0;
        /** Where the lent context's last frame put the scene, and that frame's size: a frame of
            the scene's own draws there. */
        juce::Rectangle<int> ownArea;
        int ownTargetWidth = 0, ownTargetHeight = 0;
        /** A frame of the scene's own waits on the lent context's thread. */
        bool ownFrameAsked = false;
    } renderSide;

    /** The longest time one step of the scene's world covers: a stalled frame does not jump it. */
    static constexpr double longestStep = 0.05;
    /** The same on a software renderer, whose scene frames the wait below keeps apart: one step
        per frame (several cost each frame its world's work again and raised the scenes' own
        quality), long enough that the world is not many times slower than the clock. */
    static constexpr double softwareLongestStep = 0.25;
    /** The share of one core a software renderer's scene frames may take: the next frame is
        due no sooner than the last one's time x the rasteriser threads / this share. */
    static constexpr double softwareShare = 0.4;
    /** The longest wait between scene frames: a frame that also compiled the scene's shaders
        (seconds on a software renderer, once) must not hold the next one back for minutes. */
    static constexpr double softwareLongestWait = 2.0;
    /** When the next scene frame is due after one that began at start and took seconds. */
    static double softwareFrameDue (double start, double seconds, int threads) noexcept
    {
        return start + std::min (seconds * threads / softwareShare, softwareLongestWait);
    }

    /** Its preparation has ended (it may have been held back from its build since). */
    bool scenePrepared() const noexcept { return prepared; }
    /** Frames asked of the context in use so far (message thread); for tests. */
    int glFramesAsked() const noexcept { return framesAsked; }

private:
    float scaleCeiling (float current) const;
    void scaleDown (const juce::String& reason);
    void scaleUp();
    void scaleChanged();
    float windowFrameMs();
    int clampedGear() const;
    void logFailure (const juce::String& message);
    void fall (const juce::String& why);
    /** Copies (x, y, width, height) of the bound frame buffer into the kept picture. */
    void keepPicture (int x, int y, int width, int height);
    /** Draws the kept picture there again; false when there is none of that size. */
    bool showKeptPicture (int x, int y, int width, int height);
    void releaseKeptPicture();
    /** Asks the lent context for a frame of the scene's own: work the framework runs on its
        thread before a frame takes the message thread's lock, or in a frame that takes none. */
    void askOwnFrame();
    void renderOwnFrame();
    void startPreparing();
    void joinPreparer();
    void takeStandIn();

    // The message thread's.
    double attachedSeconds = 0.0;
    int framesAsked = 0;
    /** Prepares the scene off the render thread's frames. */
    std::thread preparer;
    /** What the glass shows in a lent context until the scene's first frame. */
    juce::Image standIn;

    // The render thread's.
    /** The start of the context in use: the first statistics window after attaching without
        one counts the context as one that could not be made. Cleared on the message thread. */
    std::atomic<bool> started { false };
    /** A frame went out without the scene since the context started. */
    bool framedWithoutScene = false;
    /** The preparer thread's: set when the preparation is done. */
    std::atomic<bool> prepared { false };
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::shared_ptr<std::atomic<bool>> firstFramesWanted = std::make_shared<std::atomic<bool>> (true);
    juce::VBlankAttachment vblank;
};
} // namespace scenery
