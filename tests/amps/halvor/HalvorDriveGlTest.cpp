// The Corvane drive in a windscreen on Mesa under Xvfb, as the editor runs it in its lent
// context: built beside the frames, drawn into its area of the frame buffer whatever the render
// scale, released with nothing left alive; a broken shader fails the windscreen under the
// drive's name; a settled first frame at twice the stage; the scene whole, and a first frame
// with its cabin, once scripted cabin art is in; frames while the message thread writes the
// control block.

#include "amps/halvor/HalvorDrive.h"
#include "amps/halvor/gl/HalvorGlKit.h"

#include "gl/Gpu.h"
#include "gl/Windscreen.h"
#include "support/Fixtures.h"
#include "support/gl/GlKit.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>

using namespace juce::gl;

namespace
{
using halvor::HalvorDrive;

constexpr int screenWidth = 160, screenHeight = 96;
constexpr juce::uint32 marker = 0xffff00ff;

// A windscreen over a drive of its own in a lent context, on a clock the test steps.
struct Glass
{
    explicit Glass (halvor::HalvorView::Options options = {}, halvor::HalvorGl::Art art = {})
    {
        auto made = std::make_unique<HalvorDrive> (std::move (art), options);
        drive = made.get();
        ws = std::make_unique<scenery::Windscreen> (std::move (made));
        ws->messageSide.now = [this] { return clock; };
        ws->resetClock();
        ws->messageSide.lentContext = &lent;
        ws->messageSide.adaptive = false; // the drive has a governor of its own
        // A hardware renderer's pacing, a scene frame in every frame asked: the tests count
        // the drive's layers by the frames.
        ws->messageSide.renderer = [] { return std::string ("a test GPU"); };
        ws->setSize (screenWidth, screenHeight);
        ws->setMode (scenery::View::gpu);
    }
    ~Glass() { ws->messageSide.lentContext = nullptr; }

    // The context's start, with the preparation (its own thread) waited for within bounds.
    void start()
    {
        ws->contextCreated();
        for (int i = 0; i < 1000000 && ! ws->scenePrepared(); ++i)
            std::this_thread::yield();
    }

    // One editor frame: the frame buffer cleared to the marker, the glass drawn into its area.
    void frame (juce::Rectangle<int> area)
    {
        clock += 1.0 / 60;
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (0, 0, screenWidth, screenHeight);
        glClearColor (1, 0, 1, 1);
        glClear (GL_COLOR_BUFFER_BIT);
        ws->renderArea (area, screenWidth, screenHeight);
    }

    double clock = 50.0;
    juce::OpenGLContext lent;
    HalvorDrive* drive = nullptr;
    std::unique_ptr<scenery::Windscreen> ws;
};

// The default frame buffer as an image, top row first.
juce::Image readScreen()
{
    std::vector<std::uint8_t> bytes ((std::size_t) screenWidth * screenHeight * 4);
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (0, 0, screenWidth, screenHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return gpu::imageFromPixels (bytes, screenWidth, screenHeight);
}

juce::StringArray logLines()
{
    juce::StringArray lines;
    lines.addLines (gpu::logFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

// Cabin art of the test's own: an opaque dashboard in the light's colour with a see-through
// window over the stage's rows 100 … 600 (the pictures are at twice the stage), every other
// layer empty.
constexpr int windowTop = 100, windowBottom = 600;
const std::array<std::array<std::uint8_t, 4>, 3> lightColours { { { 200, 40, 40, 255 }, { 40, 40, 200, 255 }, { 40, 200, 40, 255 } } };
void dashboardWithWindow (int layer, int set, halvor::HalvorGl::Picture& out)
{
    if (layer != 0)
    {
        out = halvortest::flat (4, 4, { 0, 0, 0, 0 });
        return;
    }
    out = halvortest::flat (3344, 1882, lightColours[(std::size_t) set]);
    std::fill (out.pixels.begin() + 2 * windowTop * 3344 * 4, out.pixels.begin() + 2 * windowBottom * 3344 * 4, (std::uint8_t) 0);
}

bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    auto* loop = juce::MessageManager::getInstance();
    for (int waited = 0; waited < timeoutMs && ! done(); waited += 10)
        loop->runDispatchLoopUntil (10);
    return done();
}
// A first frame of a drive over the art in the DIRTY channel's calm at twice the stage, from a
// glass attached to the screen's context; invalid when none came within bounds.
juce::Image firstFrameOf (qmtest::GlScreen& screen, halvor::HalvorGl::Art art)
{
    Glass glass;
    glass.ws->messageSide.lentContext = &screen.context();
    glass.ws->messageSide.attached = true;
    glass.ws->messageSide.gear = 2;
    juce::Image still;
    bool done = false;
    halvor::HalvorView::Options options;
    options.quality = 3;
    glass.ws->firstFrame (std::make_unique<HalvorDrive> (std::move (art), options), 3344, 1882, [&] (juce::Image image) {
        still = image;
        done = true;
    });
    waitFor ([&] { return done; }, 120000);
    glass.ws->messageSide.attached = false;
    return still;
}
} // namespace

TEST (HalvorDriveGl, ItDrawsInItsAreaAtItsOwnScaleAndReleasesEverything)
{
    qmtest::GlScreen screen (screenWidth, screenHeight);
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    halvor::HalvorView::Options options;
    options.quality = 3; // the coarsest level: frames stay quick on a loaded software renderer
    Glass glass (options);
    glass.ws->messageSide.scale = 0.5f;
    const juce::Rectangle<int> area (16, 8, 128, 72);
    std::set<std::pair<int, GLuint>> before, after;
    juce::Image shown;
    bool builtAfterFrames = false;
    ASSERT_TRUE (screen.run ([&] {
        before = qmtest::liveGlNames();
        glass.start();
        for (int i = 0; i < 4; ++i)
            glass.frame (area);
        builtAfterFrames = glass.ws->renderSide.sceneBuilt;
        shown = readScreen();
        glass.ws->contextClosing();
        after = qmtest::liveGlNames();
    }));
    ASSERT_TRUE (builtAfterFrames) << glass.ws->stats().status;
    EXPECT_FALSE (glass.ws->renderSide.failed.load());
    qmtest::saveShot (shown, "drive-in-its-area");

    // The drive's frame is the area itself: the render scale is not its business.
    EXPECT_EQ (glass.ws->renderSide.renderWidth.load(), 128);
    EXPECT_EQ (glass.ws->renderSide.renderHeight.load(), 72);
    // Outside the area the frame buffer is untouched; inside, the cabin window shows the sky
    // (the window's rows are 54 .. 646 of the 941-row stage).
    for (const auto& p : { juce::Point (2, 2), juce::Point (150, 90), juce::Point (8, 40), juce::Point (150, 40) })
        EXPECT_TRUE (qmtest::colourNear (shown, p.x, p.y, juce::Colour (marker), 0)) << p.toString();
    const int windowTop = area.getY() + (int) std::ceil (72 * 54.0 / 941), windowBottom = area.getY() + (int) (72 * 646.0 / 941);
    int skyPixels = 0, pixels = 0;
    for (int y = windowTop + 1; y < windowBottom - 1; ++y)
        for (int x = area.getX() + 1; x < area.getRight() - 1; ++x, ++pixels)
        {
            const auto c = shown.getPixelAt (x, y);
            EXPECT_NE (c.getARGB(), marker) << x << ", " << y;
            skyPixels += c.getBrightness() > 0.05f ? 1 : 0;
        }
    EXPECT_GT (skyPixels, pixels * 9 / 10) << "the window shows a lit sky";

    // Without cabin art no cabin is drawn over the sky, so the scene is never whole: the editor
    // keeps its own cabin and the glass its stand-in.
    EXPECT_FALSE (glass.drive->complete());
    EXPECT_FALSE (glass.ws->renderSide.drawn.load());
    EXPECT_FALSE (glass.ws->canRender());

    EXPECT_EQ (after, before) << "release frees every program, buffer, texture and target";
}

TEST (HalvorDriveGl, ABrokenShaderFailsTheWindscreenUnderTheDrivesName)
{
    qmtest::GlScreen screen (screenWidth, screenHeight);
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    Glass glass;
    glass.drive->gl.breakProgram = halvor::HalvorGl::resolveProgram;
    std::set<std::pair<int, GLuint>> before, after;
    ASSERT_TRUE (screen.run ([&] {
        before = qmtest::liveGlNames();
        glass.start();
        for (int i = 0; i < 3; ++i)
            glass.frame ({ 0, 0, screenWidth, screenHeight });
        after = qmtest::liveGlNames();
    }));
    EXPECT_TRUE (glass.ws->renderSide.failed.load());
    EXPECT_FALSE (glass.drive->complete());
    const auto error = glass.drive->error();
    EXPECT_FALSE (error.empty());
    const auto lines = logLines();
    ASSERT_FALSE (lines.isEmpty());
    // The log writes the error's lines joined on one.
    const auto firstLine = juce::StringArray::fromLines (juce::String (error))[0];
    EXPECT_TRUE (firstLine.startsWith ("the resolve shader did not build")) << error;
    EXPECT_TRUE (lines[lines.size() - 1].contains ("  |  Halvor: " + firstLine)) << lines[lines.size() - 1];
    glass.clock += 1.0;
    glass.ws->onVBlank();
    EXPECT_EQ (glass.ws->stats().view, scenery::View::cpu1993) << "the glass falls to the 1993 view";
    EXPECT_TRUE (glass.ws->stats().failed);
    EXPECT_EQ (after, before) << "a failed build leaves nothing alive";
    ASSERT_TRUE (screen.run ([&] { glass.ws->contextClosing(); }));
}

TEST (HalvorDriveGl, AFirstFrameIsASettledStillAtTwiceTheStage)
{
    qmtest::GlScreen screen (screenWidth, screenHeight);
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    const auto still = firstFrameOf (screen, {});
    ASSERT_TRUE (still.isValid());
    EXPECT_EQ (still.getWidth(), 3344);
    EXPECT_EQ (still.getHeight(), 1882);
    qmtest::saveShot (still, "first-frame");
    // The cabin window's rows, 108 .. 1292 at twice the stage, hold the lit sky; without cabin
    // art no cabin is drawn over the rest.
    for (const int y : { 120, 400, 800, 1280 })
        EXPECT_GT (still.getPixelAt (1672, y).getBrightness(), 0.2f) << y;
    for (const int y : { 20, 96, 1304, 1800 })
        EXPECT_TRUE (qmtest::colourNear (still, 1672, y, juce::Colours::black, 0)) << y;
}

TEST (HalvorDriveGl, TheSceneIsWholeAndDrawableOnceACabinSetIsIn)
{
    qmtest::GlScreen screen (screenWidth, screenHeight);
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    halvortest::Script script;
    script.paint = dashboardWithWindow;
    script.gate (0, false);
    halvor::HalvorView::Options options;
    options.quality = 3;
    Glass glass (options, script.art());
    glass.ws->messageSide.gear = 2; // DIRTY, the calm: the clean set alone is wanted besides the flash
    glass.ws->messageSide.attached = true;
    const juce::Rectangle<int> area (16, 8, 128, 72);
    std::set<std::pair<int, GLuint>> before, after;
    bool wholeWhileHeld = true, drawnWhileHeld = true, whole = false, drawn = false, drawable = false;
    int frames = 0;
    juce::Image shown;
    ASSERT_TRUE (screen.run ([&] {
        before = qmtest::liveGlNames();
        glass.start();
        for (int i = 0; i < 3; ++i)
            glass.frame (area);
        // The clean set is held at its gate: no cabin set is whole yet.
        wholeWhileHeld = glass.drive->complete();
        drawnWhileHeld = glass.ws->renderSide.drawn.load();
        script.gate (0, true);
        // One layer is taken per frame: bounded by the frames, never by time.
        for (; frames < 400 && ! glass.ws->renderSide.drawn.load(); ++frames)
            glass.frame (area);
        glass.frame (area);
        whole = glass.drive->complete();
        drawn = glass.ws->renderSide.drawn.load();
        drawable = glass.ws->canRender();
        shown = readScreen();
        glass.ws->contextClosing();
        after = qmtest::liveGlNames();
    },
                             120000));
    EXPECT_FALSE (wholeWhileHeld);
    EXPECT_FALSE (drawnWhileHeld);
    EXPECT_TRUE (whole) << "after " << frames << " frames: " << glass.ws->stats().status;
    EXPECT_TRUE (drawn);
    EXPECT_TRUE (drawable);
    qmtest::saveShot (shown, "drive-with-cabin-in-its-area");
    // The dashboard's rows of the area show the clean light; the window's rows show sky.
    const auto rowOf = [&] (double stageY) { return area.getY() + (int) (stageY * area.getHeight() / 941.0); };
    for (const int x : { 24, 80, 136 })
    {
        EXPECT_TRUE (qmtest::colourNear (shown, x, rowOf (800), juce::Colour (200, 40, 40), 3)) << x;
        EXPECT_GT (shown.getPixelAt (x, rowOf (300)).getBrightness(), 0.05f) << x;
        EXPECT_NE (shown.getPixelAt (x, rowOf (300)).getARGB(), juce::Colour (200, 40, 40).getARGB()) << x;
    }
    EXPECT_TRUE (qmtest::colourNear (shown, 4, rowOf (800), juce::Colour (marker), 0)) << "outside the area";
    EXPECT_EQ (after, before) << "release frees the cabin's textures too";
}

TEST (HalvorDriveGl, AFirstFrameWithScriptedCabinArtShowsTheCabin)
{
    qmtest::GlScreen screen (screenWidth, screenHeight);
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    halvortest::Script script;
    script.paint = dashboardWithWindow;
    const auto still = firstFrameOf (screen, script.art());
    ASSERT_TRUE (still.isValid());
    ASSERT_EQ (still.getWidth(), 3344);
    ASSERT_EQ (still.getHeight(), 1882);
    qmtest::saveShot (still, "first-frame-with-cabin");
    // A still waits for its cabin art: around the window the clean dashboard (the calm, no
    // flash), in the window the lit sky.
    for (const int x : { 40, 1672, 3300 })
    {
        for (const int y : { 20, 2 * windowTop - 4, 2 * windowBottom + 4, 1600, 1880 })
            EXPECT_TRUE (qmtest::colourNear (still, x, y, juce::Colour (200, 40, 40), 3)) << x << ", " << y;
        for (const int y : { 2 * windowTop + 20, 700, 2 * windowBottom - 20 })
        {
            EXPECT_GT (still.getPixelAt (x, y).getBrightness(), 0.2f) << x << ", " << y;
            EXPECT_FALSE (qmtest::near (still.getPixelAt (x, y), juce::Colour (200, 40, 40), 30)) << x << ", " << y;
        }
    }
    EXPECT_EQ (script.calls[0], 13) << "the clean set, once";
    EXPECT_EQ (script.calls[1], 0) << "no dirty set in the calm";
}

TEST (HalvorDriveConcurrency, FramesWhileTheEditorWritesTheControlBlock)
{
    qmtest::GlScreen screen (64, 32);
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    halvor::HalvorView::Options options;
    options.quality = 3;
    auto made = std::make_unique<HalvorDrive> (options);
    auto& drive = *made;
    scenery::Windscreen ws (std::move (made));
    ws.setSize (64, 32);
    ws.messageSide.adaptive = false;
    std::atomic<bool> lit { true };
    ws.messageSide.litByGuitar = [&] { return lit.load(); };
    ws.messageSide.hearing = [] { return worlds::Ear::Heard { 0.4f, 1.5f }; };
    std::atomic<bool> done { false };
    std::atomic<int> frames { 0 };
    constexpr int framesDrawn = 150;
    std::thread render ([&] {
        screen.run ([&] {
            ws.newOpenGLContextCreated();
            for (; frames < framesDrawn; ++frames)
                ws.renderFrame (0, 0, 64, 32, 0);
            ws.openGLContextClosing();
        },
                    120000);
        done = true;
    });
    float seen = 0;
    for (int i = 0; ! done; ++i)
    {
        auto& c = drive.controls;
        c.panHold = (i & 1) != 0;
        c.panAngle = (float) (i % 200 - 100);
        c.features[(std::size_t) (i % halvor::HalvorView::featureCount)] = (i & 2) != 0;
        c.poseValue = (i & 4) != 0 ? std::nanf ("") : (float) (i % 50);
        c.poseIndex = i % 13 - 1;
        c.poseFlag = (i & 8) != 0;
        if (i % 40 == 0)
            drive.requestRestart();
        ws.messageSide.gear = i % 4;
        ws.messageSide.parked = (i & 16) != 0;
        lit = (i & 32) != 0;
        const auto p = drive.published();
        seen += p.glow + p.storm + p.needle + p.turn + (float) p.quality;
        juce::Thread::sleep (1);
    }
    render.join();
    EXPECT_EQ (frames.load(), framesDrawn);
    EXPECT_FALSE (ws.renderSide.failed.load()) << ws.stats().status << " " << drive.error();
    EXPECT_TRUE (std::isfinite (seen));
}
