// The windscreen: its scale steps, fallbacks, stills, inputs and the "1993" frame as numbers
// on a clock the test steps; its frame order, captures and first frames on Mesa through the
// test scene.

#include "gl/Windscreen.h"

#include "gl/Gpu.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/gl/GlKit.h"
#include "support/gl/TestScene.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace
{
juce::StringArray logLines()
{
    juce::StringArray lines;
    lines.addLines (gpu::logFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

// A windscreen on a clock the test steps, with its test scene.
struct Bench
{
    explicit Bench (std::unique_ptr<scenery::Scene> drive = std::make_unique<qmtest::TestScene>())
        : scene (dynamic_cast<qmtest::TestScene*> (drive.get())), ws (std::move (drive))
    {
        ws.messageSide.now = [this] { return clock; };
        // A hardware renderer's pacing unless a test names a software one.
        ws.messageSide.renderer = [] { return std::string ("a test GPU"); };
        ws.resetClock();
    }

    // One statistics window in the GPU view whose frames took ms each.
    void gpuWindow (float ms, int frames = 5)
    {
        clock += 1.0;
        for (int i = 0; i < frames; ++i)
            ws.renderSide.frameRing[ws.renderSide.ringWritten.fetch_add (1) % 256] = ms;
        ws.renderSide.gpuFrames = frames;
        ws.onVBlank();
    }

    double clock = 100.0;
    qmtest::TestScene* scene;
    scenery::Windscreen ws;
};

struct Framework
{
    juce::ScopedJuceInitialiser_GUI gui;
};

TEST (Windscreen, ScaleStepsDownOnSlowWindowsAndClimbsBackOneStepAtATime)
{
    Framework framework;
    Bench b;
    b.gpuWindow (4.0f);
    EXPECT_EQ (b.ws.messageSide.slowWindows, 0) << "4.0 ms is calm";
    b.gpuWindow (4.1f);
    EXPECT_EQ (b.ws.messageSide.slowWindows, 1) << "4.1 ms is slow";
    for (int i = 0; i < 3; ++i)
        b.gpuWindow (4.1f);
    EXPECT_EQ (b.ws.messageSide.scale.load(), 1.0f) << "four slow windows";
    b.gpuWindow (4.1f);
    EXPECT_EQ (b.ws.messageSide.scale.load(), 0.75f);
    EXPECT_TRUE (b.ws.messageSide.status.startsWith ("scale 0.75: ")) << b.ws.messageSide.status;
    EXPECT_TRUE (b.ws.messageSide.status.contains ("4.1 ms") && b.ws.messageSide.status.contains ("5 s")) << b.ws.messageSide.status;
    EXPECT_EQ (b.ws.renderSide.gpuFrameMs.load(), -1.0f);

    for (int i = 0; i < 5; ++i)
        b.gpuWindow (9.0f);
    EXPECT_EQ (b.ws.messageSide.scale.load(), 0.5f);
    EXPECT_TRUE (b.ws.messageSide.status.startsWith ("scale 0.5: 9.0 ms")) << b.ws.messageSide.status;
    for (int i = 0; i < 10; ++i)
        b.gpuWindow (15.0f);
    EXPECT_EQ (b.ws.messageSide.scale.load(), 0.5f) << "0.5 is the floor";

    // Calm: predicted at the next step (0.75 / 0.5)^2 x 1.3 = 2.9 ms, under 3.
    for (int i = 0; i < 29; ++i)
        b.gpuWindow (1.3f);
    EXPECT_EQ (b.ws.messageSide.scale.load(), 0.5f) << "29 calm windows";
    b.gpuWindow (1.3f);
    EXPECT_EQ (b.ws.messageSide.scale.load(), 0.75f) << "never straight to 1.0";
    EXPECT_EQ (b.ws.messageSide.status, "scale 0.75: calm again");
    for (int i = 0; i < 30; ++i)
        b.gpuWindow (1.0f);
    EXPECT_EQ (b.ws.messageSide.scale.load(), 1.0f);
    EXPECT_EQ (b.ws.messageSide.status, "scale 1.00: calm again");

    // A median, not a mean: one slow frame among calm ones does not count.
    b.ws.messageSide.scale = 0.75f;
    b.ws.messageSide.slowWindows = 0;
    b.ws.renderSide.frameRing[b.ws.renderSide.ringWritten.fetch_add (1) % 256] = 50.0f;
    b.gpuWindow (1.0f, 4);
    EXPECT_EQ (b.ws.messageSide.slowWindows, 0);
}

TEST (Windscreen, ScaleRecoveryRespectsTheCeilingTheViewAndTheSwitch)
{
    Framework framework;
    {
        Bench b;
        b.ws.messageSide.scale = 0.5f;
        b.ws.messageSide.maxScale = 0.5f;
        for (int i = 0; i < 40; ++i)
            b.gpuWindow (0.5f);
        EXPECT_EQ (b.ws.messageSide.scale.load(), 0.5f) << "capped by maxScale";
    }
    {
        // 1.8 ms: the GPU predicts 2.25 x 1.8 = 4.05 ms at 0.75 (no), the "1993" view 1.5 x 1.8.
        Bench gpu;
        gpu.ws.messageSide.scale = 0.5f;
        for (int i = 0; i < 40; ++i)
            gpu.gpuWindow (1.8f);
        EXPECT_EQ (gpu.ws.messageSide.scale.load(), 0.5f) << "squared in the GPU view";

        Bench cpu;
        cpu.ws.setSize (300, 90);
        cpu.ws.setMode (scenery::View::cpu1993);
        cpu.ws.messageSide.scale = 0.5f;
        for (int i = 0; i < 30; ++i)
        {
            cpu.clock += 1.0;
            cpu.ws.messageSide.cpuFrames = 3;
            cpu.ws.messageSide.cpuFrameMs = 1.8f;
            cpu.ws.onVBlank();
        }
        EXPECT_EQ (cpu.ws.messageSide.scale.load(), 0.75f) << "unsquared in the 1993 view";
    }
    {
        Bench b;
        b.ws.messageSide.adaptive = false;
        for (int i = 0; i < 12; ++i)
            b.gpuWindow (30.0f);
        EXPECT_EQ (b.ws.messageSide.scale.load(), 1.0f) << "adaptive off holds";
    }
}

// From full scale to the floor: ten windows of frames at ms each.
void stepDownToTheFloor (Bench& b, float ms)
{
    for (int i = 0; i < 10; ++i)
        b.gpuWindow (ms);
    ASSERT_EQ (b.ws.messageSide.scale.load(), 0.5f);
    ASSERT_EQ (b.ws.messageSide.view, scenery::View::gpu);
}

TEST (Windscreen, FramesTooSlowForTheRateAtTheLowestScaleFallToThe1993ViewAfterFiveWindows)
{
    Framework framework;
    const struct
    {
        int fps;
        std::vector<float> atTheFloor;
        int view;
        const char* status;
    } cases[] = {
        { 60, { 61.3f, 61.3f, 61.3f, 61.3f }, 0, "scale 0.5: 61.3 ms a frame for 5 s" },
        { 60, { 61.3f, 61.3f, 61.3f, 61.3f, 61.3f }, 1, "1993: 61.3 ms a frame at scale 0.5" },
        // A window within the rate's frame (16.7 ms at 60) starts the count again.
        { 60, { 61.3f, 61.3f, 61.3f, 61.3f, 12.0f, 61.3f, 61.3f, 61.3f, 61.3f }, 0, "scale 0.5: 61.3 ms a frame for 5 s" },
        { 60, { 20.0f, 20.0f, 20.0f, 20.0f, 20.0f }, 1, "1993: 20.0 ms a frame at scale 0.5" },
        // At 30 frames a second 20 ms keeps up; 34 ms does not.
        { 30, { 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f, 20.0f }, 0, "scale 0.5: 61.3 ms a frame for 5 s" },
        { 30, { 34.0f, 34.0f, 34.0f, 34.0f, 34.0f }, 1, "1993: 34.0 ms a frame at scale 0.5" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fps) + " fps, " + juce::String ((int) c.atTheFloor.size()) + " windows at the floor");
        Bench b;
        b.ws.setSize (300, 90);
        b.ws.messageSide.frameRate = c.fps;
        stepDownToTheFloor (b, 61.3f);
        for (const float ms : c.atTheFloor)
            b.gpuWindow (ms);
        EXPECT_EQ (b.ws.messageSide.view, static_cast<scenery::View> (c.view));
        EXPECT_EQ (b.ws.messageSide.status, c.status);
        EXPECT_FALSE (b.ws.renderSide.failed.load()) << "slow is not failed: the GPU view stays on offer";
        if (c.view == 1)
        {
            EXPECT_TRUE (b.ws.messageSide.cpuImage.isValid()) << "the 1993 picture shows";
        }
    }
}

// A software renderer's frames come seconds apart: a window without one counts the last
// frame's own time, so the scale steps and the fall still take about fifteen seconds. Counted
// in frames they would take three times as long; on hardware a window without frames still
// counts nothing.
TEST (Windscreen, OnASoftwareRendererSlowFramesSecondsApartStillFallToThe1993View)
{
    Framework framework;
    const struct
    {
        int threads, windows;
        scenery::View view;
        float scale;
    } cases[] = {
        // Frames in windows 1, 4, 7...: 0.75 after window 5; the first frame at 0.75 comes in
        // window 7, 0.5 after window 11; the first at 0.5 in window 13, the fall after 17.
        { 5, 16, scenery::View::gpu, 0.5f },
        { 5, 17, scenery::View::cpu1993, 0.5f },
        { 1, 17, scenery::View::cpu1993, 0.5f },
        // On hardware only the windows with a frame count: 0.75 after window 13, the fall after 43.
        { 0, 17, scenery::View::gpu, 0.75f },
        { 0, 42, scenery::View::gpu, 0.5f },
        { 0, 43, scenery::View::cpu1993, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.threads) + " rasteriser threads, " + juce::String (c.windows) + " windows");
        Bench b;
        b.ws.setSize (300, 90);
        b.ws.renderSide.softwareThreads = c.threads;
        for (int w = 1; w <= c.windows; ++w)
        {
            b.clock += 1.0;
            if (w % 3 == 1)
            {
                b.ws.renderSide.frameRing[b.ws.renderSide.ringWritten.fetch_add (1) % 256] = 61.3f;
                b.ws.renderSide.gpuFrameMs = 61.3f;
                b.ws.renderSide.gpuFrames = 1;
            }
            b.ws.onVBlank();
        }
        EXPECT_EQ (b.ws.messageSide.view, c.view);
        EXPECT_EQ (b.ws.messageSide.scale.load(), c.scale);
        if (c.view == scenery::View::cpu1993)
        {
            EXPECT_EQ (b.ws.messageSide.status, "1993: 61.3 ms a frame at scale 0.5");
        }
    }
}

TEST (Windscreen, ChoosingTheGpuViewAfterItFellKeepsItUntilTheWindscreenCloses)
{
    Framework framework;
    // As in the editors: their context is lent, and here it never starts.
    juce::OpenGLContext lent;
    Bench b;
    b.ws.messageSide.lentContext = &lent;
    b.ws.setSize (300, 90);
    stepDownToTheFloor (b, 80.0f);
    for (int i = 0; i < 5; ++i)
        b.gpuWindow (80.0f);
    ASSERT_EQ (b.ws.messageSide.view, scenery::View::cpu1993);

    // The musician chooses the world again: it runs at the floor, as slow as it is.
    b.ws.setMode (scenery::View::gpu);
    EXPECT_EQ (b.ws.messageSide.view, scenery::View::gpu);
    EXPECT_TRUE (b.ws.messageSide.keepsGpuView);
    for (int i = 0; i < 20; ++i)
        b.gpuWindow (80.0f);
    EXPECT_EQ (b.ws.messageSide.view, scenery::View::gpu);
    EXPECT_EQ (b.ws.messageSide.scale.load(), 0.5f);

    // Choosing another view and the world once more changes nothing of that.
    b.ws.setMode (scenery::View::cpu1993);
    b.ws.setMode (scenery::View::gpu);
    for (int i = 0; i < 10; ++i)
        b.gpuWindow (80.0f);
    EXPECT_EQ (b.ws.messageSide.view, scenery::View::gpu);

    // A windscreen that never fell has nothing kept: choosing the world is no promise yet.
    Bench fresh;
    fresh.ws.messageSide.lentContext = &lent;
    fresh.ws.setSize (300, 90);
    fresh.ws.setMode (scenery::View::gpu);
    EXPECT_FALSE (fresh.ws.messageSide.keepsGpuView);
    stepDownToTheFloor (fresh, 80.0f);
    for (int i = 0; i < 5; ++i)
        fresh.gpuWindow (80.0f);
    EXPECT_EQ (fresh.ws.messageSide.view, scenery::View::cpu1993);
}

TEST (Windscreen, AContextWithoutShadersFallsToThe1993View)
{
    Framework framework;
    qmtest::ScopedHome home;
    Bench b;
    b.ws.messageSide.label = "Test Host";
    b.ws.setSize (400, 100);
    b.ws.newOpenGLContextCreated(); // here no context is current
    EXPECT_TRUE (b.ws.renderSide.failed.load());
    const auto lines = logLines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains ("Test Host  |  GL: no context  |  Test: this GL runs no shaders")) << lines[0];

    b.clock += 1.0;
    b.ws.onVBlank();
    EXPECT_EQ (b.ws.messageSide.view, scenery::View::cpu1993);
    EXPECT_EQ (b.ws.messageSide.status, "the GPU's shaders did not build");
    EXPECT_TRUE (b.ws.messageSide.cpuImage.isValid()) << "the 1993 picture shows";
    EXPECT_FALSE (b.ws.messageSide.attached);

    b.ws.setMode (scenery::View::gpu);
    EXPECT_EQ (b.ws.messageSide.view, scenery::View::cpu1993) << "asking for the GPU view falls again";
    EXPECT_EQ (logLines().size(), 1) << "logged once";
}

// Attached, with no context start: nothing before a whole window, then failed once and for all.
void expectNoContextFallsAfterOneWindow (Bench& b)
{
    ASSERT_TRUE (b.ws.messageSide.attached);
    b.clock += 0.5;
    b.ws.onVBlank();
    EXPECT_FALSE (b.ws.renderSide.failed.load()) << "no window has passed yet";
    b.clock += 1.0;
    b.ws.onVBlank();
    EXPECT_TRUE (b.ws.renderSide.failed.load());
    EXPECT_EQ (b.ws.messageSide.view, scenery::View::cpu1993);
    EXPECT_EQ (b.ws.messageSide.status, "the GPU's shaders did not build");
    const auto lines = logLines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains ("Test: no GL context could be made")) << lines[0];
    b.clock += 1.0;
    b.ws.onVBlank();
    EXPECT_EQ (logLines().size(), 1);
}

TEST (Windscreen, AContextThatNeverStartsCountsAsFailedAfterOneWindow)
{
    Framework framework;
    qmtest::ScopedHome home;
    Bench b;
    b.ws.messageSide.label = "Test Host";
    b.ws.setSize (400, 100);
    b.ws.setMode (scenery::View::gpu); // attaches; off screen, the context can never be made
    expectNoContextFallsAfterOneWindow (b);
}

// On screen, on a display whose server offers no GLX, the framework never makes the context.
TEST (WindscreenNoGlx, OnADisplayWithoutGlxTheGpuViewFallsAfterOneWindow)
{
    qmtest::ScopedDisplay display (false);
    QM_SKIP_WITHOUT_DISPLAY (display);
    Framework framework;
    qmtest::ScopedHome home;
    Bench b;
    b.ws.messageSide.label = "Test Host";
    juce::Component window;
    window.setSize (400, 100);
    window.addAndMakeVisible (b.ws);
    b.ws.setBounds (window.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);
    b.ws.setMode (scenery::View::gpu);
    // Give the framework every chance to make its context before the window ends; a first frame
    // asked for meanwhile comes back, invalid, rather than waiting on a context never made.
    bool delivered = false;
    juce::Image picture (juce::Image::RGB, 1, 1, true);
    b.ws.firstFrame (std::make_unique<qmtest::TestScene>(), 40, 20, [&] (juce::Image image) {
        delivered = true;
        picture = image;
    });
    for (int wait = 0; wait < 100 && ! delivered; ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (delivered);
    EXPECT_FALSE (picture.isValid());
    expectNoContextFallsAfterOneWindow (b);
    window.removeChildComponent (&b.ws);
}

TEST (Windscreen, ANullSceneIsAFailedGpuViewNeverCalled)
{
    Framework framework;
    Bench b (nullptr);
    b.ws.setSize (300, 90);
    EXPECT_TRUE (b.ws.renderSide.failed.load());
    b.ws.setMode (scenery::View::gpu);
    EXPECT_EQ (b.ws.messageSide.view, scenery::View::cpu1993);
    EXPECT_EQ (b.ws.messageSide.world.style, 0);
    b.ws.renderFrame (0, 0, 64, 32, 0);
    b.ws.openGLContextClosing();
    EXPECT_EQ (b.ws.speedKmh(), 0.0f);
    b.ws.setMode (scenery::View::still);
    EXPECT_TRUE (b.ws.messageSide.still.isValid()) << "the 1993 picture as the still";
    EXPECT_EQ (b.ws.speedKmh(), 0.0f);
    EXPECT_TRUE (b.ws.stats().failed);
}

TEST (Windscreen, InputsGearsDragsKeysAndSpeeds)
{
    Framework framework;
    Bench b;
    b.ws.setSize (400, 100);
    b.ws.messageSide.view = scenery::View::still;
    for (auto [asked, gear] : { std::pair { 0, 1 }, { -3, 1 }, { 2, 2 }, { 7, 3 } })
    {
        b.ws.messageSide.gear = asked;
        EXPECT_EQ (b.ws.speedKmh(), b.scene->speedFor (gear, false) * 3.6f) << asked;
    }
    b.ws.messageSide.turbo = true;
    EXPECT_EQ (b.ws.speedKmh(), b.scene->speedFor (3, true) * 3.6f);
    b.ws.messageSide.parked = true;
    EXPECT_EQ (b.ws.speedKmh(), 0.0f) << "a parked still";
    b.ws.messageSide.parked = false;

    b.ws.messageSide.view = scenery::View::gpu;
    b.ws.renderSide.speedMetresPerSecond = 5.0f;
    EXPECT_FLOAT_EQ (b.ws.speedKmh(), 18.0f);
    b.ws.messageSide.view = scenery::View::cpu1993;
    b.ws.messageSide.gear = 2;
    b.ws.messageSide.cpuSpeed = 2.5; // half the table's 5 cells a second of gear 2
    EXPECT_FLOAT_EQ (b.ws.speedKmh(), b.scene->speedFor (2, false) * 0.5f * 3.6f);

    // A drag steers by (x - start) / max(width / 4, 40).
    b.ws.mouseDown (qmtest::mouseAt (b.ws, { 100.0f, 50.0f }));
    b.ws.mouseDrag (qmtest::mouseAt (b.ws, { 150.0f, 50.0f }));
    EXPECT_EQ (b.ws.messageSide.steering.value(), 0.5f);
    b.ws.mouseUp (qmtest::mouseAt (b.ws, { 150.0f, 50.0f }));
    EXPECT_EQ (b.ws.messageSide.steering.value(), 0.0f);
    b.ws.setSize (100, 100);
    b.ws.mouseDown (qmtest::mouseAt (b.ws, { 50.0f, 50.0f }));
    b.ws.mouseDrag (qmtest::mouseAt (b.ws, { 30.0f, 50.0f }));
    EXPECT_EQ (b.ws.messageSide.steering.value(), -0.5f) << "narrow: divided by 40";
    b.ws.mouseUp (qmtest::mouseAt (b.ws, { 30.0f, 50.0f }));

    static bool right = false;
    b.ws.messageSide.steering.keyDown = [] (int code) { return code == juce::KeyPress::rightKey && right; };
    right = true;
    EXPECT_TRUE (b.ws.keyStateChanged (true));
    EXPECT_EQ (b.ws.messageSide.steering.value(), 1.0f);
    EXPECT_TRUE (b.ws.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_FALSE (b.ws.keyPressed (juce::KeyPress ('a')));
    b.ws.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (b.ws.messageSide.steering.value(), 0.0f) << "losing the focus clears the keys";
    right = false;
}

TEST (Windscreen, The1993FrameHeightFollowsTheComponentAndScale)
{
    Framework framework;
    const struct
    {
        int width, height;
        float scale;
        int rows;
    } cases[] = { { 300, 90, 0.5f, 50 }, { 800, 200, 0.5f, 100 }, { 800, 101, 1.0f, 100 }, { 1672, 418, 1.0f, 418 }, { 400, 0, 1.0f, 50 } };
    for (const auto& c : cases)
    {
        Bench b;
        b.ws.setSize (c.width, c.height);
        b.ws.messageSide.scale = c.scale;
        b.ws.renderCpuFrame (false);
        EXPECT_EQ (b.ws.messageSide.world.height, c.rows) << c.width << "x" << c.height << " at " << c.scale;
        EXPECT_EQ (b.ws.messageSide.cpuImage.getHeight(), c.rows);
        EXPECT_EQ (b.ws.messageSide.world.style, 0);
        if (c.rows == 418)
        {
            juce::Image shown (juce::Image::RGB, c.width, c.height, true);
            juce::Graphics g (shown);
            b.ws.messageSide.view = scenery::View::cpu1993;
            b.ws.paint (g);
            EXPECT_LT (qmtest::shareNear (shown, shown.getBounds(), juce::Colours::black, 8), 0.5) << "the landscape shows";
            qmtest::saveShot (shown, "1993-view-1672x418");
        }
    }

    // Moving: the camera goes forward by the eased speed, 16 map units a cell.
    Bench b;
    b.ws.setSize (400, 100);
    b.ws.renderCpuFrame (false);
    b.ws.messageSide.gear = 3;
    const double before = b.ws.messageSide.forward;
    b.clock += 0.05;
    b.ws.renderCpuFrame (true);
    const double speed = 2.0 + (1.0 - std::exp (-0.05 / 0.28)) * (10.0 - 2.0);
    EXPECT_NEAR (b.ws.messageSide.cpuSpeed, speed, 1e-9);
    EXPECT_NEAR (b.ws.messageSide.forward, before + speed * 16.0 * 0.05, 1e-9);
    b.clock += 5.0;
    b.ws.renderCpuFrame (true);
    EXPECT_LE (b.ws.messageSide.forward - before, speed * 0.8 + 16.0 * 10.0 * 0.1 + 1.0) << "a long pause steps at most 0.1 s";

    // The seed: 18.2 Hz ticks since midnight in 15 bits.
    EXPECT_EQ (scenery::Windscreen::seedOfTimeOfDay (0), 0);
    EXPECT_EQ (scenery::Windscreen::seedOfTimeOfDay (3600 * 1000), (int) ((3600LL * 1193180 / 65536) & 0x7fff));
    EXPECT_EQ (scenery::Windscreen::seedOfTimeOfDay ((86400LL * 3 + 7) * 1000 + 999), (int) (7LL * 1193180 / 65536));
}

TEST (Windscreen, The1993ViewWaitsAsLongAsItsLastFrameTookBeforeTheNext)
{
    Framework framework;
    // Refreshes at 60 Hz for a second after the clock's reset; each moving frame is said to
    // have taken `cost`. A frame is due once 1/60 s less the 4 ms slack and twice its
    // predecessor's cost have passed since the last one (or the reset), so frames come every
    // k-th refresh, k the least with k / 60 >= max (1/60 - 0.004, 2 cost): 60 / k in the second.
    const struct
    {
        double cost;
        int frames;
    } cases[] = { { 0.002, 60 }, { 0.009, 30 }, { 0.040, 12 }, { 0.090, 5 } };
    for (const auto& c : cases)
    {
        Bench b;
        b.ws.setSize (300, 90);
        b.ws.setMode (scenery::View::cpu1993);
        int frames = 0;
        double last = b.ws.messageSide.lastRenderSeconds;
        for (int i = 0; i <= 60; ++i)
        {
            b.ws.messageSide.cpuCostSeconds = c.cost;
            b.ws.onVBlank();
            if (b.ws.messageSide.lastRenderSeconds != last)
            {
                ++frames;
                last = b.ws.messageSide.lastRenderSeconds;
                EXPECT_NE (b.ws.messageSide.cpuCostSeconds, c.cost) << "the frame measured itself";
            }
            b.clock += 1.0 / 60.0;
        }
        EXPECT_EQ (frames, c.frames) << c.cost;
    }

    // The GPU view's own pacing does not read the 1993 view's cost.
    Bench gpu;
    gpu.ws.messageSide.cpuCostSeconds = 0.5;
    int asked = 0;
    double last = gpu.ws.messageSide.lastRenderSeconds;
    for (int i = 0; i <= 30; ++i)
    {
        gpu.ws.onVBlank();
        asked += gpu.ws.messageSide.lastRenderSeconds != last;
        last = gpu.ws.messageSide.lastRenderSeconds;
        gpu.clock += 1.0 / 60.0;
    }
    EXPECT_EQ (asked, 30);
}

TEST (Windscreen, EditorStillKeepsTheContextDetachedAndFirstFrameWithoutASizeAnswersLater)
{
    Framework framework;
    Bench b;
    b.ws.setSize (200, 100);
    juce::Image picture (juce::Image::RGB, 20, 10, true);
    int asked = 0;
    b.ws.messageSide.stillSource = [&] { ++asked; return picture; };
    b.ws.setMode (scenery::View::still);
    EXPECT_FALSE (b.ws.messageSide.attached);
    EXPECT_TRUE (b.ws.messageSide.stillTaken);
    EXPECT_EQ (b.ws.messageSide.still, picture);
    b.ws.setSize (300, 100); // resized in the still view: pulled again, still detached
    EXPECT_FALSE (b.ws.messageSide.attached);
    EXPECT_EQ (asked, 1) << "a taken still is not asked for again";
    EXPECT_EQ (b.ws.stats().width, 20);
    b.ws.setMode (scenery::View::cpu1993);
    EXPECT_FALSE (b.ws.messageSide.still.isValid()) << "leaving the still view drops the editor's still";

    bool called = false, returned = false, calledAfterReturn = false;
    juce::Image result (juce::Image::RGB, 1, 1, true);
    b.ws.firstFrame (std::make_unique<qmtest::TestScene>(), 0, 40,
                     [&] (juce::Image image) {
                         called = true;
                         calledAfterReturn = returned;
                         result = image;
                     });
    returned = true;
    EXPECT_FALSE (called) << "never from inside the call";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (called && calledAfterReturn);
    EXPECT_FALSE (result.isValid());
}

// On Mesa: the per-frame order, dt limits, a capture read back into the still.
TEST (WindscreenGl, FramesCallTheSceneInOrderAndACaptureBecomesTheStill)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    Bench b;
    b.ws.setSize (64, 32);
    b.ws.messageSide.gear = 2;
    bool lit = false;
    b.ws.messageSide.litByGuitar = [&] { return lit; };
    b.ws.messageSide.hearing = [] { return worlds::Ear::Heard { 0.5f, 2.0f }; };

    std::vector<std::string> dark, heard, captured;
    ASSERT_TRUE (screen.run ([&] {
        b.ws.newOpenGLContextCreated();
        qmtest::Offscreen target (64, 32);
        b.scene->clearCalls();
        b.clock += 1.0;
        b.ws.renderFrame (0, 0, 64, 32, 0);
        dark = b.scene->calls();
        EXPECT_EQ (b.scene->lastDt.load(), 0.05) << "a long gap steps 0.05 s";
        b.clock -= 3.0;
        b.ws.renderFrame (0, 0, 64, 32, 0);
        EXPECT_EQ (b.scene->lastDt.load(), 0.0) << "a clock going back steps nothing";

        lit = true;
        b.scene->clearCalls();
        b.ws.renderFrame (0, 0, 64, 32, 0);
        heard = b.scene->calls();

        b.ws.messageSide.turbo = true;
        b.ws.messageSide.captureRequested = true;
        b.scene->clearCalls();
        b.ws.renderFrame (0, 0, 64, 32, 0);
        captured = b.scene->calls();
    }));
    EXPECT_FALSE (b.ws.renderSide.failed.load()) << "the test scene builds";
    const std::vector<std::string> order { "setGear 2", "setTurbo 0", "setParked", "setSteer", "setWipers",
                                           "setSearchlights", "setHearing 0", "advance", "setLive 1",
                                           "render 64x32" };
    EXPECT_EQ (dark, order);
    auto withHear = order;
    withHear[6] = "setHearing 1";
    withHear.insert (withHear.begin() + 7, "hear");
    EXPECT_EQ (heard, withHear);
    const std::vector<std::string> capture { "setGear 2", "setTurbo 1", "setParked", "setSteer", "setWipers",
                                             "setSearchlights", "setHearing 1", "hear", "settle 2 1",
                                             "setLive 0", "render 64x32", "readPixels" };
    EXPECT_EQ (captured, capture);
    EXPECT_TRUE (b.ws.renderSide.pixelsReady.load());
    EXPECT_FALSE (b.ws.messageSide.captureRequested.load());

    b.ws.messageSide.view = scenery::View::still;
    b.ws.onVBlank();
    ASSERT_TRUE (b.ws.messageSide.still.isValid());
    EXPECT_EQ (b.ws.messageSide.still.getWidth(), 64);
    EXPECT_EQ (b.ws.messageSide.still.getHeight(), 32);
    const auto colour = juce::Colour (qmtest::TestScene::colourOf (2, true));
    EXPECT_TRUE (qmtest::colourNear (b.ws.messageSide.still, 10, 20, colour, 0)) << "the scene's colour, opaque";
    EXPECT_TRUE (qmtest::colourNear (b.ws.messageSide.still, 0, 0, juce::Colours::white, 0)) << "the last row is the top";
    EXPECT_TRUE (qmtest::colourNear (b.ws.messageSide.still, 0, 31, colour, 0));
    qmtest::saveShot (b.ws.messageSide.still, "captured-still");
}

TEST (WindscreenGl, BuildFailuresAreLoggedByTheSceneAndFallBack)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    const struct
    {
        std::string error, logged;
    } cases[] = { { "", "Test: its GPU view would not start" }, { "no room for the sea", "Test: no room for the sea" } };
    int n = 0;
    for (const auto& c : cases)
    {
        Bench b;
        b.scene->failBuild = true;
        b.scene->buildError = c.error;
        b.ws.setSize (200, 60);
        ASSERT_TRUE (screen.run ([&] { b.ws.newOpenGLContextCreated(); }));
        EXPECT_TRUE (b.ws.renderSide.failed.load());
        const auto lines = logLines();
        ASSERT_EQ (lines.size(), n + 1);
        EXPECT_TRUE (lines[n].endsWith (c.logged)) << lines[n];
        EXPECT_FALSE (lines[n].contains ("GL: no context")) << "the context's version is named";
        b.clock += 1.0;
        b.ws.onVBlank();
        EXPECT_EQ (b.ws.messageSide.view, scenery::View::cpu1993) << c.logged;
        EXPECT_EQ (b.ws.messageSide.status, "the GPU's shaders did not build");
        ++n;
    }
}

// In an editor's lent context the scene is prepared aside: frames go out without it (the glass
// painted with the stand-in) until it is built, and then it joins them and the stand-in goes.
TEST (WindscreenGl, InALentContextTheSceneJoinsTheFramesWhenReadyAndAStandInShowsUntilThen)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    Bench b;
    juce::OpenGLContext lent;
    b.ws.messageSide.lentContext = &lent;
    b.ws.setOpaque (false);
    b.ws.setSize (64, 32);
    const auto standIn = juce::Colour (0xff3050a0);
    b.ws.messageSide.stillSource = [standIn] {
        juce::Image still (juce::Image::RGB, 16, 8, false);
        still.clear (still.getBounds(), standIn);
        return still;
    };
    b.ws.messageSide.sceneHeld = true;
    b.ws.setMode (scenery::View::gpu);
    ASSERT_TRUE (b.ws.messageSide.attached);
    const auto painted = [&] {
        juce::Image image (juce::Image::ARGB, 64, 32, true);
        juce::Graphics g (image);
        b.ws.paintEntireComponent (g, false);
        return image;
    };
    EXPECT_TRUE (qmtest::colourNear (painted(), 32, 16, standIn, 0)) << "the stand-in before any frame";

    const juce::Rectangle<int> glass (0, 0, 64, 32);
    const auto sceneCalls = [&] {
        int n = 0;
        for (const auto& call : b.scene->calls())
            n += call.rfind ("render", 0) == 0 ? 1 : 0;
        return n;
    };
    int heldRenders = -1, firstRenders = -1, secondRenders = -1;
    bool joinedFirst = true, builtFirst = true;
    juce::Image joined;
    ASSERT_TRUE (screen.run ([&] {
        qmtest::Offscreen target (64, 32);
        const auto frame = [&] {
            target.bind();
            b.ws.renderArea (glass, 64, 32);
        };
        // The preparation ends on its own thread: a bounded wait for it.
        const auto prepared = [&] {
            for (int i = 0; i < 1000000 && ! b.ws.scenePrepared(); ++i)
                std::this_thread::yield();
        };
        b.ws.contextCreated();
        prepared();
        for (int i = 0; i < 5; ++i)
            frame();
        heldRenders = sceneCalls();
        b.ws.messageSide.sceneHeld = false;
        frame();
        joinedFirst = b.ws.renderSide.sceneBuilt;
        target.bind();
        joined = target.read();

        // A context started again, its scene prepared before any frame: the first frame still
        // goes out without it, and the next one builds and draws it.
        b.ws.contextClosing();
        b.scene->clearCalls();
        b.ws.contextCreated();
        prepared();
        frame();
        firstRenders = sceneCalls();
        builtFirst = b.ws.renderSide.sceneBuilt;
        frame();
        secondRenders = sceneCalls();
    }));
    EXPECT_EQ (heldRenders, 0) << "no frame waits for the scene, and none draws it before its build";
    EXPECT_TRUE (joinedFirst) << "let go, the next frame builds it";
    EXPECT_EQ (firstRenders, 0);
    EXPECT_FALSE (builtFirst);
    EXPECT_EQ (secondRenders, 1);
    ASSERT_TRUE (b.ws.renderSide.sceneBuilt);
    EXPECT_FALSE (b.ws.renderSide.failed.load());
    EXPECT_TRUE (qmtest::colourNear (joined, 32, 16, juce::Colour (qmtest::TestScene::colourOf (1, false)), 0)) << "the scene drew";
    EXPECT_TRUE (b.ws.canRender());

    b.clock += 0.02;
    b.ws.onVBlank();
    EXPECT_EQ (painted().getPixelAt (32, 16).getAlpha(), 0) << "the scene shows through the glass now";
    ASSERT_TRUE (screen.run ([&] { b.ws.contextClosing(); }));
    b.ws.messageSide.lentContext = nullptr;
}

// A test scene whose preparation lasts until the test lets it go (bounded, so that a failing
// test cannot hold the windscreen's close for good).
struct HeldPreparation : qmtest::TestScene
{
    void prepare() override
    {
        std::unique_lock<std::mutex> hold (lock);
        woken.wait_for (hold, std::chrono::seconds (30), [this] { return free; });
    }
    void letGo()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            free = true;
        }
        woken.notify_all();
    }
    std::mutex lock;
    std::condition_variable woken;
    bool free = false;
};

TEST (WindscreenGl, InALentContextNoFrameIsAskedWhileTheSceneIsPreparedAndEveryPacedOneAfter)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    auto owned = std::make_unique<HeldPreparation>();
    auto* scene = owned.get();
    Bench b (std::move (owned));
    const auto release = juce::ScopeGuard ([scene] { scene->letGo(); });
    juce::OpenGLContext lent;
    b.ws.messageSide.lentContext = &lent;
    b.ws.setOpaque (false);
    b.ws.setSize (64, 32);
    b.ws.setMode (scenery::View::gpu);
    ASSERT_TRUE (b.ws.messageSide.attached);
    ASSERT_TRUE (screen.run ([&] { b.ws.contextCreated(); }));

    // Display refreshes at 60 Hz: the pacing lets a frame through at each one (1/60 s is past
    // 1/60 - 0.004 s), and at 120 Hz every other one.
    const auto refreshes = [&] (int n, double hz) {
        const int before = b.ws.glFramesAsked();
        for (int i = 0; i < n; ++i)
        {
            b.clock += 1.0 / hz;
            b.ws.onVBlank();
        }
        return b.ws.glFramesAsked() - before;
    };
    EXPECT_EQ (refreshes (30, 60.0), 0) << "the world is still being prepared";
    EXPECT_EQ (refreshes (30, 120.0), 0);
    EXPECT_FALSE (b.ws.scenePrepared());

    scene->letGo();
    for (int i = 0; i < 1000000 && ! b.ws.scenePrepared(); ++i)
        std::this_thread::yield();
    ASSERT_TRUE (b.ws.scenePrepared());
    EXPECT_EQ (refreshes (30, 60.0), 30) << "once prepared, every paced refresh asks its frame";
    EXPECT_EQ (refreshes (30, 120.0), 15);
    b.ws.messageSide.frameRate = 30;
    EXPECT_EQ (refreshes (30, 60.0), 15);

    // The frames after it build and draw the scene as before.
    ASSERT_TRUE (screen.run ([&] {
        qmtest::Offscreen target (64, 32);
        for (int i = 0; i < 2; ++i)
        {
            target.bind();
            b.ws.renderArea ({ 0, 0, 64, 32 }, 64, 32);
        }
    }));
    EXPECT_TRUE (b.ws.renderSide.sceneBuilt);
    EXPECT_TRUE (b.ws.canRender());
    ASSERT_TRUE (screen.run ([&] { b.ws.contextClosing(); }));
    b.ws.messageSide.lentContext = nullptr;
}

// A test scene whose drawing lasts the time the test gives on its clock.
struct TimedScene : qmtest::TestScene
{
    void render (int width, int height, float scale, unsigned target, int x, int y) override
    {
        TestScene::render (width, height, scale, target, x, y);
        if (clock != nullptr)
            *clock += drawingSeconds;
    }
    void advance (double dt) override
    {
        TestScene::advance (dt);
        advanced += dt;
        longestStep = std::max (longestStep, dt);
    }
    double* clock = nullptr;
    double drawingSeconds = 0.0;
    // The world's time the windscreen moved the scene on by, and its longest step.
    double advanced = 0.0, longestStep = 0.0;
};

// LP_NUM_THREADS for the scope of a case, as it was after.
struct ScopedThreads
{
    explicit ScopedThreads (const char* value)
    {
        if (const char* was = std::getenv ("LP_NUM_THREADS"))
            old = was;
        if (value != nullptr)
            setenv ("LP_NUM_THREADS", value, 1);
        else
            unsetenv ("LP_NUM_THREADS");
    }
    ~ScopedThreads()
    {
        if (old.has_value())
            setenv ("LP_NUM_THREADS", old->c_str(), 1);
        else
            unsetenv ("LP_NUM_THREADS");
    }
    std::optional<std::string> old;
};

// On a software renderer a scene frame costs its time on every rasteriser thread: the next one
// is due after that time x the threads / the share of a core the scene may take. Frames asked
// between (the editor's parts repainting) show the last scene picture again; on hardware every
// frame draws the scene and every paced refresh asks one, as before. The software renderer's
// world, one step a frame, joins settled in its gear.
TEST (WindscreenGl, OnASoftwareRendererTheNextSceneFrameWaitsItsTimeTimesTheRasteriserThreads)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    const struct
    {
        const char* renderer;
        const char* lpNumThreads;
        float reportedMs;
        double drawingSeconds;
        // The threads and the frame's time the wait is made of.
        int threads;
        double frameSeconds;
    } cases[] = {
        { "softpipe", "6", 40.0f, 0.0, 1, 0.040 },
        { "llvmpipe (LLVM 15.0.6, 256 bits)", "3", 20.0f, 0.0, 3, 0.020 },
        // The drawing's wall time, when longer than the scene's own measure, is the frame's time.
        { "llvmpipe (LLVM 15.0.6, 256 bits)", "2", 10.0f, 0.030, 2, 0.030 },
        { "llvmpipe (LLVM 15.0.6, 256 bits)", "2", -1.0f, 0.025, 2, 0.025 },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "3", 40.0f, 0.0, 0, 0.040 },
        // 0.5 s x 3 / the share would wait for seconds: the longest wait holds.
        { "llvmpipe (LLVM 15.0.6, 256 bits)", "3", 500.0f, 0.0, 3, 0.500 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.renderer) + ", LP_NUM_THREADS " + c.lpNumThreads);
        const ScopedThreads threads (c.lpNumThreads);
        auto owned = std::make_unique<TimedScene>();
        auto* scene = owned.get();
        Bench b (std::move (owned));
        scene->clock = &b.clock;
        scene->drawingSeconds = c.drawingSeconds;
        scene->reportedMs = c.reportedMs;
        b.ws.messageSide.renderer = [&c] { return std::string (c.renderer); };
        juce::OpenGLContext lent;
        b.ws.messageSide.lentContext = &lent;
        b.ws.setOpaque (false);
        b.ws.setSize (64, 32);
        b.ws.setMode (scenery::View::gpu);
        ASSERT_TRUE (b.ws.messageSide.attached);

        const double wait = c.threads > 0 ? std::min (c.frameSeconds * c.threads / scenery::Windscreen::softwareShare,
                                                      scenery::Windscreen::softwareLongestWait)
                                          : 0.0;
        const auto renders = [&] {
            int n = 0;
            for (const auto& call : scene->calls())
                n += call.rfind ("render", 0) == 0 ? 1 : 0;
            return n;
        };
        double start = 0.0;
        int firstRenders = -1, earlyRenders = -1, dueRenders = -1, settledAtJoin = 0, advancedAtJoin = 0;
        bool steppedAfterSettling = false;
        double advancedAtDue = -1.0;
        juce::Image early, due;
        ASSERT_TRUE (screen.run ([&] {
            qmtest::Offscreen target (64, 32);
            const auto frame = [&] {
                target.bind();
                juce::gl::glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
                juce::gl::glClear (juce::gl::GL_COLOR_BUFFER_BIT);
                b.ws.renderArea ({ 0, 0, 64, 32 }, 64, 32);
            };
            b.ws.contextCreated();
            for (int i = 0; i < 1000000 && ! b.ws.scenePrepared(); ++i)
                std::this_thread::yield();
            frame(); // the first frame after the start goes out without the scene
            start = b.clock;
            frame();
            firstRenders = renders();
            for (const auto& call : scene->calls())
            {
                settledAtJoin += call.rfind ("settle", 0) == 0 ? 1 : 0;
                advancedAtJoin += call == "advance" ? 1 : 0;
                steppedAfterSettling = steppedAfterSettling || (call == "advance" && settledAtJoin > 0);
            }

            // Just before the scene's turn, at another gear: the last picture again.
            b.ws.messageSide.gear = 2;
            b.clock = start + std::max (wait - 0.002, 0.001);
            frame();
            earlyRenders = renders();
            target.bind();
            early = target.read();
            const double advancedBefore = scene->advanced;
            b.clock = start + wait + 0.002;
            frame();
            dueRenders = renders();
            advancedAtDue = scene->advanced - advancedBefore;
            target.bind();
            due = target.read();
        }));
        const auto first = juce::Colour (qmtest::TestScene::colourOf (1, false)), second = juce::Colour (qmtest::TestScene::colourOf (2, false));
        EXPECT_EQ (firstRenders, 1);
        // The software renderer's slow world joins in its gear's weather, then steps by nothing
        // so that the frame draws live; hardware's ramps there.
        EXPECT_EQ (settledAtJoin, c.threads > 0 ? 1 : 0);
        EXPECT_EQ (advancedAtJoin, 1);
        EXPECT_EQ (steppedAfterSettling, c.threads > 0);
        EXPECT_EQ (dueRenders, firstRenders + (c.threads > 0 ? 1 : 2));
        if (c.threads > 0)
        {
            EXPECT_EQ (earlyRenders, firstRenders) << "no scene frame before its turn";
            EXPECT_NEAR (b.ws.renderSide.sceneDue.load(), start + wait + 0.002 + wait, 1e-9);
            for (const auto& [x, y] : { std::pair { 0, 0 }, { 32, 16 }, { 63, 31 } })
                EXPECT_TRUE (qmtest::colourNear (early, x, y, first, 0)) << "the kept picture at " << x << ", " << y;
            EXPECT_NEAR (advancedAtDue, std::min (wait + 0.002, scenery::Windscreen::softwareLongestStep), 1e-9)
                << "the world moves on by the time between the scene's frames, in one step of at most its longest";
        }
        else
        {
            EXPECT_EQ (earlyRenders, firstRenders + 1) << "hardware draws every frame";
            EXPECT_TRUE (qmtest::colourNear (early, 32, 16, second, 0));
        }
        EXPECT_TRUE (qmtest::colourNear (due, 32, 16, second, 0)) << "the scene's turn draws it at the new gear";
        EXPECT_LE (scene->longestStep, (c.threads > 0 ? scenery::Windscreen::softwareLongestStep : scenery::Windscreen::longestStep) + 1e-12)
            << "no step of the world is longer than its renderer's longest";
        EXPECT_EQ (b.ws.renderSide.gpuFrames.load(), dueRenders) << "only the scene's frames count";
        EXPECT_EQ ((int) b.ws.renderSide.ringWritten.load(), c.reportedMs >= 0.0f ? dueRenders : 0);

        // The refreshes ask no frame before the scene's turn; at and after it every paced one.
        b.clock = start + wait + 0.002;
        const double nextDue = start + wait + 0.002 + wait;
        int askedEarly = 0, askedLate = 0, lateRefreshes = 0;
        for (int i = 1; i <= 60; ++i)
        {
            const int before = b.ws.glFramesAsked();
            b.clock += 1.0 / 60.0;
            b.ws.onVBlank();
            const bool late = b.clock >= nextDue;
            lateRefreshes += late ? 1 : 0;
            (late ? askedLate : askedEarly) += b.ws.glFramesAsked() - before;
        }
        if (c.threads > 0)
        {
            EXPECT_EQ (askedEarly, 0) << "none before the scene's turn";
        }
        EXPECT_EQ (askedLate, lateRefreshes) << "every paced refresh from the scene's turn on";
        EXPECT_EQ (askedEarly + askedLate, c.threads > 0 ? lateRefreshes : 60);
        ASSERT_TRUE (screen.run ([&] { b.ws.contextClosing(); }));
        b.ws.messageSide.lentContext = nullptr;
    }
}

// A frame that also paints an editor's parts runs holding the message thread's lock. On a
// software renderer neither the world's build nor a scene frame runs there (on a loaded machine
// either takes seconds, and input, timers and the host would wait for it): the last picture
// shows again and the view keeps asking until a frame of the scene's own comes. A hardware
// renderer draws in such a frame as before.
TEST (WindscreenGl, OnASoftwareRendererAFrameHoldingTheMessageThreadsLockLeavesTheSceneToAFrameOfItsOwn)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    for (const std::string renderer : { "llvmpipe (LLVM 15.0.6, 256 bits)", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" })
    {
        SCOPED_TRACE (renderer);
        const bool software = renderer.rfind ("llvmpipe", 0) == 0;
        const ScopedThreads threads ("2");
        auto owned = std::make_unique<TimedScene>();
        auto* scene = owned.get();
        Bench b (std::move (owned));
        scene->clock = &b.clock;
        scene->reportedMs = 20.0f;
        b.ws.messageSide.renderer = [renderer] { return renderer; };
        juce::OpenGLContext lent;
        b.ws.messageSide.lentContext = &lent;
        b.ws.setOpaque (false);
        b.ws.setSize (64, 32);
        b.ws.setMode (scenery::View::gpu);
        ASSERT_TRUE (b.ws.messageSide.attached);
        const auto count = [&] (const char* what) {
            int n = 0;
            for (const auto& call : scene->calls())
                n += call.rfind (what, 0) == 0 ? 1 : 0;
            return n;
        };
        int buildsLocked = -1, builds = -1, renders = -1, rendersDueLocked = -1, rendersOwn = -1, askedAfterLocked = -1;
        bool gained = false;
        juce::Image dueLocked, own;
        ASSERT_TRUE (screen.runDispatching ([&] {
            qmtest::Offscreen target (64, 32);
            const auto frame = [&] (bool locked) {
                std::optional<juce::MessageManagerLock> lock;
                if (locked)
                    gained = lock.emplace().lockWasGained();
                target.bind();
                juce::gl::glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
                juce::gl::glClear (juce::gl::GL_COLOR_BUFFER_BIT);
                b.ws.renderArea ({ 0, 0, 64, 32 }, 64, 32);
                target.bind();
                return target.read();
            };
            b.ws.contextCreated();
            for (int i = 0; i < 1000000 && ! b.ws.scenePrepared(); ++i)
                std::this_thread::yield();
            frame (false); // the first frame after the start goes out without the scene
            frame (true);
            buildsLocked = count ("build");
            frame (false);
            builds = count ("build");
            renders = count ("render");

            // The scene's turn has come, at another gear, in a frame under the lock.
            b.ws.messageSide.gear = 2;
            b.clock += 3.0;
            dueLocked = frame (true);
            rendersDueLocked = count ("render");
            const int asked = b.ws.glFramesAsked();
            b.clock += 1.0 / 30.0;
            b.ws.onVBlank();
            askedAfterLocked = b.ws.glFramesAsked() - asked;
            own = frame (false);
            rendersOwn = count ("render");
        }));
        ASSERT_TRUE (gained);
        const auto first = juce::Colour (qmtest::TestScene::colourOf (1, false)), second = juce::Colour (qmtest::TestScene::colourOf (2, false));
        EXPECT_EQ (buildsLocked, software ? 0 : 1) << "the world's build under the lock";
        EXPECT_EQ (builds, 1);
        EXPECT_EQ (renders, software ? 1 : 2);
        if (software)
        {
            EXPECT_EQ (rendersDueLocked, renders) << "no scene frame under the lock";
            for (const auto& [x, y] : { std::pair { 0, 0 }, { 32, 16 }, { 63, 31 } })
                EXPECT_TRUE (qmtest::colourNear (dueLocked, x, y, first, 0)) << "the last picture at " << x << ", " << y;
            EXPECT_EQ (askedAfterLocked, 1) << "the view asks again while the scene is due";
            EXPECT_EQ (rendersOwn, renders + 1);
        }
        else
        {
            EXPECT_EQ (rendersDueLocked, renders + 1);
            EXPECT_TRUE (qmtest::colourNear (dueLocked, 32, 16, second, 0));
        }
        EXPECT_TRUE (qmtest::colourNear (own, 32, 16, second, 0)) << "a frame of its own draws the scene at the new gear";
        ASSERT_TRUE (screen.run ([&] { b.ws.contextClosing(); }));
        b.ws.messageSide.lentContext = nullptr;
    }
}

// In a real lent context whose every frame also paints a part (the most an editor's meters
// ask), the world still builds and the scene still draws at its turns, and never while the
// frame holds the message thread's lock: the framework runs the scene's own frames before it
// takes the lock.
TEST (WindscreenGl, InALentContextWhoseEveryFramePaintsAPartTheSceneDrawsOutsideTheMessageThreadsLock)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    const ScopedThreads threads ("2");
    struct NotingScene : qmtest::TestScene
    {
        static bool lockedHere()
        {
            auto* mm = juce::MessageManager::getInstance();
            return ! mm->isThisTheMessageThread() && mm->currentThreadHasLockedMessageManager();
        }
        bool build() override
        {
            underLock = underLock || lockedHere();
            ++builds;
            return TestScene::build();
        }
        void render (int width, int height, float scale, unsigned target, int x, int y) override
        {
            underLock = underLock || lockedHere();
            TestScene::render (width, height, scale, target, x, y);
            ++renders;
        }
        std::atomic<int> builds { 0 }, renders { 0 };
        std::atomic<bool> underLock { false };
    };
    struct Host : juce::Component, juce::OpenGLRenderer
    {
        // A part that asks to be painted again in every frame.
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::darkgrey);
            repaint();
        }
        void newOpenGLContextCreated() override { ws->contextCreated(); }
        void renderOpenGL() override
        {
            if (NotingScene::lockedHere())
                ++lockedFrames;
            const double k = context.getRenderingScale();
            const int w = juce::roundToInt (getWidth() * k), h = juce::roundToInt (getHeight() * k);
            juce::gl::glViewport (0, 0, w, h);
            juce::gl::glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
            juce::gl::glClear (juce::gl::GL_COLOR_BUFFER_BIT);
            ws->renderArea ({ 0, 0, w, h }, w, h);
        }
        void openGLContextClosing() override { ws->contextClosing(); }
        scenery::Windscreen* ws = nullptr;
        juce::OpenGLContext context;
        std::atomic<int> lockedFrames { 0 };
    };
    auto owned = std::make_unique<NotingScene>();
    auto* scene = owned.get();
    scenery::Windscreen ws (std::move (owned));
    std::atomic<double> clock { 100.0 };
    ws.messageSide.now = [&clock] { return clock.load(); };
    ws.messageSide.renderer = [] { return std::string ("llvmpipe (LLVM 15.0.6, 256 bits)"); };
    ws.resetClock();
    Host host;
    host.ws = &ws;
    host.setOpaque (true);
    host.setSize (64, 32);
    ws.messageSide.lentContext = &host.context;
    ws.setOpaque (false);
    ws.setSize (64, 32);
    ws.setMode (scenery::View::gpu);
    ASSERT_TRUE (ws.messageSide.attached);
    host.context.setRenderer (&host);
    host.context.setComponentPaintingEnabled (true);
    host.context.setContinuousRepainting (false);
    host.addToDesktop (0);
    host.setVisible (true);
    host.context.attachTo (host);

    // Each scene frame makes the next one due, on the test's clock.
    int seen = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (scene->renders < 4 && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        if (scene->renders > seen)
        {
            seen = scene->renders;
            clock = clock + 3.0;
        }
    }
    host.context.detach();
    ws.messageSide.lentContext = nullptr;
    EXPECT_EQ (scene->builds.load(), 1);
    EXPECT_GE (scene->renders.load(), 4) << "the scene draws at its turns";
    EXPECT_GT (host.lockedFrames.load(), 0) << "frames that painted the part held the lock";
    EXPECT_FALSE (scene->underLock.load()) << "no build and no scene frame under the lock";
}

TEST (WindscreenGl, FirstFrameRendersAFreshSceneAtTheGearAndReleasesIt)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    Bench b;
    b.ws.messageSide.lentContext = &screen.context();
    b.ws.messageSide.attached = true;
    b.ws.messageSide.gear = 3;
    auto fresh = std::make_unique<qmtest::TestScene>();
    auto* scene = fresh.get();
    std::vector<std::string> calls;
    juce::Image result;
    bool done = false;
    b.ws.firstFrame (std::move (fresh), 40, 20, [&] (juce::Image image) { result = image; done = true; });
    for (int i = 0; i < 200 && ! done; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_TRUE (done);
    (void) scene; // deleted with the job
    ASSERT_TRUE (result.isValid());
    EXPECT_EQ (result.getWidth(), 40);
    EXPECT_EQ (result.getHeight(), 20);
    EXPECT_TRUE (qmtest::colourNear (result, 20, 10, juce::Colour (qmtest::TestScene::colourOf (3, false)), 0));
    b.ws.messageSide.attached = false;
    b.ws.messageSide.lentContext = nullptr;
}

// A scene that counts its builds where the test can read them after the job deleted it.
struct CountedScene : qmtest::TestScene
{
    explicit CountedScene (std::shared_ptr<std::atomic<int>> count) : builds (std::move (count)) {}
    bool build() override
    {
        ++*builds;
        return TestScene::build();
    }
    std::shared_ptr<std::atomic<int>> builds;
};

// First frames queued behind a long job (an export's stills on a software renderer) and dropped
// before they begin come back invalid without building their scene, so the context's detach,
// which runs all its queued work first, does not wait for them; one begun before the drop draws.
TEST (WindscreenGl, FirstFramesDroppedBeforeTheyBeginComeBackInvalidAndUnbuilt)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    Bench b;
    b.ws.messageSide.lentContext = &screen.context();
    b.ws.messageSide.attached = true;
    b.ws.messageSide.gear = 2;

    // The first one draws; the job queued behind it holds the render thread until released.
    const auto builds = std::make_shared<std::atomic<int>> (0);
    juce::Image drawn;
    int delivered = 0;
    b.ws.firstFrame (std::make_unique<CountedScene> (builds), 40, 20, [&] (juce::Image image) {
        drawn = image;
        ++delivered;
    });
    std::atomic<bool> holding { false }, release { false };
    screen.context().executeOnGLThread (
        [&] (juce::OpenGLContext&) {
            holding = true;
            for (int i = 0; i < 100000 && ! release.load(); ++i)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
        },
        false);
    std::vector<juce::Image> dropped (2, juce::Image (juce::Image::RGB, 1, 1, true));
    for (auto& picture : dropped)
        b.ws.firstFrame (std::make_unique<CountedScene> (builds), 40, 20, [&] (juce::Image image) {
            picture = image;
            ++delivered;
        });
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return holding.load(); }, 10000)) << "the render thread never took the job";
    b.ws.dropFirstFrames();
    release = true;
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return delivered == 3; }, 10000)) << delivered << " of 3 delivered";
    EXPECT_TRUE (drawn.isValid());
    EXPECT_TRUE (qmtest::colourNear (drawn, 20, 10, juce::Colour (qmtest::TestScene::colourOf (2, false)), 0));
    for (const auto& picture : dropped)
        EXPECT_FALSE (picture.isValid());
    EXPECT_EQ (builds->load(), 1) << "only the frame begun before the drop built its scene";
    b.ws.messageSide.attached = false;
    b.ws.messageSide.lentContext = nullptr;
}
} // namespace

namespace
{
// Two seconds of frames on the render thread while the message thread changes every input,
// the scale, the view and asks for stills.
TEST (WindscreenConcurrency, FramesWhileTheMessageThreadChangesEverything)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    scenery::Windscreen ws (std::make_unique<qmtest::TestScene>());
    ws.setSize (64, 32);
    std::atomic<bool> lit { false };
    ws.messageSide.litByGuitar = [&] { return lit.load(); };
    ws.messageSide.hearing = [] { return worlds::Ear::Heard { 0.25f, 1.0f }; };
    std::atomic<bool> done { false };
    std::atomic<int> frames { 0 };
    std::thread render ([&] {
        screen.run ([&] {
            ws.newOpenGLContextCreated();
            qmtest::Offscreen target (64, 32);
            const auto end = juce::Time::getMillisecondCounterHiRes() + 2000.0;
            while (juce::Time::getMillisecondCounterHiRes() < end)
            {
                ws.renderFrame (0, 0, 64, 32, 0);
                ++frames;
            }
        });
        done = true;
    });
    for (int i = 0; ! done; ++i)
    {
        ws.messageSide.gear = i % 5 - 1;
        ws.messageSide.turbo = (i & 1) != 0;
        ws.messageSide.parked = (i & 2) != 0;
        ws.messageSide.wipers = static_cast<scenery::Wipers> (i % 4);
        ws.messageSide.searchlights = i % 4;
        lit = (i & 4) != 0;
        ws.messageSide.steering.set (face::Steering::Input (i % 3), (float) (i % 21 - 10) / 10.0f);
        ws.messageSide.scale = (i & 8) != 0 ? 0.5f : 1.0f;
        ws.messageSide.view = static_cast<scenery::View> (i % 3);
        if (i % 50 == 0)
            ws.messageSide.captureRequested = true;
        ws.onVBlank();
        (void) ws.speedKmh();
        (void) ws.stats();
        juce::Thread::sleep (1);
    }
    render.join();
    EXPECT_GT (frames.load(), 10);
    EXPECT_FALSE (ws.renderSide.failed.load());
}
} // namespace
