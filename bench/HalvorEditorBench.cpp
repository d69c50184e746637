// The Corvane editor over a real, prepared CorvaneAmp on the tests' factory folder, at the
// design size 1672 x 941:
// - editorFrame: one whole-editor frame as the GL context's component painting draws it (the
//   cabin, every part and reading), what a light change costs;
// - editorStep/0: the per-frame step while nothing moves, editorStep/1 the step with the wheel
//   turning and the wheel's area, the one it repaints, painted;
// - driveStep: the drive's step (the sky's simulation and craft traffic) alone;
// - sceneFrame/L: one frame of the sky on Mesa through the editor's windscreen at quality level
//   L (0 the default render scale), GPU and wall milliseconds; L = -1 lets the governor choose
//   and reports the level it settles on;
// - firstSky: the seconds from createEditor to the sky showing on a window, and to the CPU
//   light sets being released.
// The display is the GL tests' own (a private Xvfb when there is none); X errors from a bare
// server without a window manager do not end the run. Run on two cores, as the target asks:
//   taskset -c 0,1 build/release/bench/halvor_editor_bench

#include "BenchSkip.h"
#include "amps/halvor/HalvorEditor.h"
#include "appkit/Folders.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/gl/GlKit.h"
#include "support/ui/ScopedDisplay.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>

namespace
{
constexpr int width = 1672, height = 941;

// A home of its own and the tests' factory folder with the Corvane art, for the whole run.
struct Setting
{
    Setting()
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR, 1);
    }
    ~Setting() { home.deleteRecursively(); }
    juce::File home = juce::File::createTempFile ("halvor-editor-bench");
    bool made = home.createDirectory().wasOk();
};

struct Rig
{
    Rig() : processor (products::corvane())
    {
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        editor.reset (dynamic_cast<halvor::HalvorEditor*> (processor.createEditor()));
        if (editor != nullptr)
            editor->setSize (width, height);
    }
    ~Rig() { editor.reset(); }

    AmpProcessor processor;
    std::unique_ptr<halvor::HalvorEditor> editor;
};

bool noEditor (benchmark::State& state, const Rig& rig)
{
    if (rig.editor != nullptr)
        return false;
    state.SkipWithError ("CorvaneAmp opened no cabin editor (no art in the factory folder?)");
    return true;
}

void editorFrame (benchmark::State& state)
{
    Rig rig;
    if (noEditor (state, rig))
        return;
    // The cabin lit as it settles on its channel, before the frames are timed.
    for (int i = 0; i < 4; ++i)
        rig.editor->advanceFrame (0.02f);
    juce::Image frame (juce::Image::ARGB, width, height, true);
    for (auto _ : state)
    {
        rig.editor->advanceFrame (1.0f / 60.0f);
        juce::Graphics g (frame);
        rig.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (frame.getPixelAt (0, 0));
    }
}

void editorStep (benchmark::State& state)
{
    Rig rig;
    if (noEditor (state, rig))
        return;
    auto& e = *rig.editor;
    for (int i = 0; i < 4; ++i)
        e.advanceFrame (0.02f);
    const bool turning = state.range (0) != 0;
    // The wheel's area in the window (at the design size the stage's own units).
    const juce::Rectangle<int> wheel (534, 275, 604, 604);
    juce::Image frame (juce::Image::ARGB, width, height, true);
    float angle = 0.0f;
    for (auto _ : state)
    {
        if (turning)
            e.steerAngle = angle = angle > 80.0f ? -80.0f : angle + 0.5f;
        e.advanceFrame (1.0f / 60.0f);
        if (turning)
        {
            juce::Graphics g (frame);
            g.reduceClipRegion (wheel);
            e.paintEntireComponent (g, true);
        }
        benchmark::DoNotOptimize (frame.getPixelAt (600, 400));
    }
}

void driveStep (benchmark::State& state)
{
    Rig rig;
    if (noEditor (state, rig))
        return;
    auto* drive = rig.editor->drive;
    for (auto _ : state)
        drive->advance (1.0 / 60.0);
    benchmark::DoNotOptimize (drive->published().glow);
}

void sceneFrame (benchmark::State& state)
{
    qmtest::GlScreen screen;
    QM_BENCH_SKIP_IF (state, ! screen.unavailable.empty(), screen.unavailable.c_str());
    Rig rig;
    if (noEditor (state, rig))
        return;
    auto& ws = *rig.editor->windscreen;
    auto* drive = rig.editor->drive;
    const int level = (int) state.range (0);
    std::unique_ptr<qmtest::Offscreen> target;
    bool built = false;
    std::string why;
    const auto frame = [&] {
        if (level >= 0)
            drive->view.quality = level;
        target->bind();
        ws.renderFrame (0, 0, width, height, 0);
        juce::gl::glFinish();
    };
    screen.run ([&] {
        ws.contextCreated();
        built = ws.buildScene();
        if (! built && ws.scene != nullptr)
            why = ws.scene->error();
        target = std::make_unique<qmtest::Offscreen> (width, height);
    });
    if (! built)
    {
        state.SkipWithError (("no GPU scene: " + why).c_str());
        screen.run ([&] {
            ws.contextClosing();
            target.reset();
        });
        return;
    }
    // A minute into the flight, so the course, stations and corridor are under way; then frames
    // for the governor (level -1) to settle.
    for (int i = 0; i < 60 * 60; ++i)
        drive->advance (1.0 / 60.0);
    screen.run ([&] {
        for (int i = 0; i < (level < 0 ? 60 : 3); ++i)
        {
            drive->advance (1.0 / 60.0);
            frame();
        }
    });
    for (auto _ : state)
        screen.run ([&] {
            drive->advance (1.0 / 60.0);
            frame();
        });
    state.counters["level"] = drive->view.quality;
    state.counters["gpu_ms"] = drive->frameMs();
    screen.run ([&] {
        ws.contextClosing();
        target.reset();
    });
}

void firstSky (benchmark::State& state)
{
    for (auto _ : state)
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        Rig rig;
        if (noEditor (state, rig))
            return;
        auto& e = *rig.editor;
        e.setSize (1024, 576);
        e.addToDesktop (0);
        e.setVisible (true);
        double shown = -1.0, released = -1.0;
        auto* loop = juce::MessageManager::getInstance();
        while (released < 0.0 && Clock::now() - start < std::chrono::seconds (90) && ! e.windscreen->stats().failed)
        {
            loop->runDispatchLoopUntil (10);
            const double t = std::chrono::duration<double> (Clock::now() - start).count();
            if (shown < 0.0 && e.skyShowing())
                shown = t;
            if (shown >= 0.0 && released < 0.0 && e.lightSets.loadedCount() == 0 && ! e.blended)
                released = t;
        }
        state.counters["sky_s"] = shown;
        state.counters["released_s"] = released;
        state.counters["failed"] = e.windscreen->stats().failed ? 1 : 0;
        e.removeFromDesktop();
    }
}
} // namespace

BENCHMARK (editorFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (editorStep)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (driveStep)->Unit (benchmark::kMicrosecond);
BENCHMARK (sceneFrame)->DenseRange (-1, 3)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (10);
BENCHMARK (firstSky)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1);

int main (int argc, char** argv)
{
    // Mesa's software renderer on the two cores the bench is given.
    ::setenv ("LP_NUM_THREADS", "2", 0);
    benchmark::Initialize (&argc, argv);
    // One display and one framework for the whole run, as the GL tests have them.
    qmtest::ScopedDisplay display;
    if (! display.available)
    {
        std::fprintf (stderr, "no X display and no Xvfb\n");
        return 1;
    }
    const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    {
        Setting setting;
        juce::ScopedJuceInitialiser_GUI gui;
        benchmark::RunSpecifiedBenchmarks();
    }
    XSetErrorHandler (previousHandler);
    benchmark::Shutdown();
    return 0;
}
