// The Corvane pipeline on Mesa (two llvmpipe threads unless LP_NUM_THREADS says otherwise):
// one 1672 x 941 frame of the drive's view at each quality level, wall time of the finished
// frame and the pipeline's own GPU timer ("gpu_ms"), and the build with its lookup textures;
// then the same frame with the five built craft models in view at each level, the craft pass
// alone per level and sample count, and the drive's frame through a windscreen in an editor's
// lent context (renderArea), per level.
// Run on demand: build/release/bench/halvor_gl_bench

#include "BenchSkip.h"
#include "amps/halvor/CorvaneArt.h"
#include "amps/halvor/HalvorDrive.h"
#include "amps/halvor/gl/HalvorGl.h"
#include "amps/halvor/gl/HalvorGlKit.h"
#include "amps/halvor/sky/HalvorView.h"
#include "appkit/Folders.h"
#include "gl/Windscreen.h"
#include "support/ScopedEnv.h"
#include "support/gl/BenchScreen.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdlib>
#include <memory>
#include <thread>

using namespace juce::gl;

namespace
{
void frameAtLevel (benchmark::State& state)
{
    const auto screen = qmtest::screenOrSkip (state);
    if (screen == nullptr)
        return;
    halvor::HalvorView::Options options;
    options.quality = (int) state.range (0);
    halvor::HalvorView view (options);
    halvor::HalvorGl gl (view);
    bool built = false;
    screen->run ([&] { built = gl.build(); });
    QM_BENCH_SKIP_IF (state, ! built, gl.error.c_str());
    // A minute into the flight, so the course, stations and corridor are under way.
    for (int i = 0; i < 60 * 60; ++i)
        view.hearLevel (1.0 / 60);
    screen->run ([&] {
        qmtest::Offscreen host (1672, 941);
        gl.render (1672, 941, host.framebufferName(), 0, 0, false);
        glFinish();
    });
    for (auto _ : state)
        screen->run ([&] {
            qmtest::Offscreen host (1672, 941);
            view.hearLevel (1.0 / 60);
            gl.render (1672, 941, host.framebufferName(), 0, 0, false);
            glFinish();
        });
    state.counters["gpu_ms"] = gl.gpuMs;
    state.counters["last_gpu_ms"] = gl.lastGpuMs;
    state.counters["scene_w"] = gl.sceneWidth;
    state.counters["scene_h"] = gl.sceneHeight;
    screen->run ([&] { gl.release(); });
}

void buildWithTextures (benchmark::State& state)
{
    const auto screen = qmtest::screenOrSkip (state);
    if (screen == nullptr)
        return;
    halvor::HalvorView view;
    halvor::HalvorGl gl (view);
    for (auto _ : state)
        screen->run ([&] {
            if (! gl.build())
                state.SkipWithError (gl.error.c_str());
            glFinish();
            gl.release();
        });
}
// The five kinds across the middle of the view, 0.5 … 0.9 km ahead; the airship city at a
// third of its size so that it stays in the window.
void placeFive (halvortest::Built& b, int width, int height)
{
    const auto c = halvortest::nextCamera (b, width, height);
    for (int k = 0; k < 5; ++k)
    {
        const auto ray = halvortest::skyRay (c, c.renderWidth * (0.1 + 0.2 * k), c.renderHeight * 0.5);
        halvortest::place (b.view, k, ray.at (0.5 + 0.1 * k), k == 0 ? 0.3 : 1);
    }
}

// A pipeline over the five built models at the level of range 0, on a context taken to offer
// the samples of range 1; null, with the benchmark skipped, when it cannot be built.
std::unique_ptr<halvortest::Built> withCraft (benchmark::State& state, qmtest::GlScreen& screen)
{
    halvor::HalvorView::Options options;
    options.quality = (int) state.range (0);
    auto b = std::make_unique<halvortest::Built> (options, halvortest::builtArt());
    bool built = false;
    screen.run ([&] {
        built = b->gl.build();
        b->gl.maxSamples = std::min (b->gl.maxSamples, (int) state.range (1));
    });
    QM_BENCH_SKIP_IF (state, ! built || b->gl.meshes.empty(), built ? "no craft models in the test factory folder" : b->gl.error.c_str(), nullptr);
    return b;
}

void craftCounters (benchmark::State& state, qmtest::GlScreen& screen, halvortest::Built& b)
{
    state.counters["samples"] = b.gl.craftSamples;
    state.counters["rect_px"] = (double) (b.gl.rect.x1 - b.gl.rect.x0) * (b.gl.rect.y1 - b.gl.rect.y0);
    screen.run ([&] { b.gl.release(); });
}

void drawFrame (halvortest::Built& b)
{
    qmtest::Offscreen host (1672, 941);
    b.gl.render (1672, 941, host.framebufferName(), 0, 0, false);
    glFinish();
}

// A whole frame with the craft in view, a minute into the flight.
void frameWithCraft (benchmark::State& state)
{
    const auto screen = qmtest::screenOrSkip (state);
    const auto b = screen == nullptr ? nullptr : withCraft (state, *screen);
    if (b == nullptr)
        return;
    for (int i = 0; i < 60 * 60; ++i)
        b->view.hearLevel (1.0 / 60);
    placeFive (*b, 1672, 941);
    screen->run ([&] { drawFrame (*b); });
    for (auto _ : state)
        screen->run ([&] { drawFrame (*b); });
    state.counters["gpu_ms"] = b->gl.gpuMs;
    craftCounters (state, *screen, *b);
}

// The craft pass alone, as drawScene calls it, at the render size of the level.
void craftPass (benchmark::State& state)
{
    const auto screen = qmtest::screenOrSkip (state);
    const auto b = screen == nullptr ? nullptr : withCraft (state, *screen);
    if (b == nullptr)
        return;
    placeFive (*b, 1672, 941);
    screen->run ([&] { drawFrame (*b); });
    const auto camera = b->gl.craftCamera (halvortest::nextCamera (*b, 1672, 941));
    const auto light = b->view.lighting (b->view.features());
    for (auto _ : state)
        screen->run ([&] {
            b->gl.drawCraft (camera, light);
            glFinish();
        });
    craftCounters (state, *screen, *b);
}

// What an editor's frame pays for its glass: the windscreen steps the drive and draws it into
// the whole 1672 x 941 stage of the frame buffer. Level -1 lets the drive's governor choose
// (after 30 frames at the pace the renderer keeps).
void windscreenFrame (benchmark::State& state)
{
    const auto screen = qmtest::screenOrSkip (state, 1672, 941);
    if (screen == nullptr)
        return;
    halvor::HalvorView::Options options;
    options.quality = (int) state.range (0);
    // With the five models the build drew, as the shipped art gives them.
    auto made = std::make_unique<halvor::HalvorDrive> (halvortest::builtArt(), options);
    auto* drive = made.get();
    juce::OpenGLContext lent;
    scenery::Windscreen ws (std::move (made));
    // A fixed level steps a clock of its own; the governor's frames keep the windscreen's real
    // clock, so that it sees how late they are.
    double clock = 10.0;
    if (options.quality >= 0)
        ws.messageSide.now = [&] { return clock; };
    ws.messageSide.lentContext = &lent;
    ws.messageSide.adaptive = false;
    ws.setSize (1672, 941);
    ws.setMode (scenery::View::gpu);
    const juce::Rectangle<int> stage (0, 0, 1672, 941);
    const auto frame = [&] {
        clock += 1.0 / 60;
        ws.renderArea (stage, 1672, 941);
        glFinish();
    };
    screen->run ([&] {
        ws.contextCreated();
        while (! ws.scenePrepared())
            std::this_thread::yield();
        // The first frame goes out without the scene, the next builds it; then a minute of the
        // flight at the frame rate, for the governor to settle and the course to get under way.
        frame();
        frame();
        for (int i = 0; i < 60 * 60; ++i)
            drive->advance (1.0 / 60);
        for (int i = 0; i < 30; ++i)
            frame();
    });
    QM_BENCH_SKIP_IF (state, ! ws.renderSide.sceneBuilt, drive->error().c_str());
    for (auto _ : state)
        screen->run (frame);
    state.counters["level"] = drive->view.quality;
    state.counters["gpu_ms"] = drive->frameMs();
    screen->run ([&] { ws.contextClosing(); });
    ws.messageSide.lentContext = nullptr;
}
} // namespace

// The cabin from the pictures of the test factory folder, through the product's reader.
struct CabinArt
{
    qmtest::ScopedEnv factory { mirelka::appkit::factoryFolderVariable, std::string (QM_TEST_FACTORY_DIR) };
};

// The worker's preparation of the clean set at the art scale of range 0 (eighths): the 13
// pictures read, boxed, cropped, premultiplied and scaled, on this thread.
void cabinPreparation (benchmark::State& state)
{
    CabinArt files;
    halvor::HalvorView view;
    halvor::HalvorGl gl (view, halvor::shippedArt());
    halvor::HalvorGl::Picture picture;
    std::vector<std::uint8_t> pixels;
    const halvor::HalvorGl::LayerJob job { 0, (float) state.range (0) / 8, 1 };
    double prepared = 0;
    for (auto _ : state)
        for (int i = 0; i < halvor::HalvorGl::layerCount; ++i)
        {
            halvor::HalvorGl::LayerResult r;
            gl.layerJob (job, i, picture, pixels, r);
            if (! r.ok)
                state.SkipWithError ("a cabin picture is missing from the test factory folder");
            prepared += (double) r.width * r.height * 4;
        }
    state.counters["bytes_per_set"] = prepared / (double) state.iterations();
}

// The frame with the cabin at the level of range 0 (the drive's default is 1); range 1 = 0 for
// the sky alone. Counters: the cabin pass alone (drawCabin, finished) and one layer's upload.
void frameWithCabin (benchmark::State& state)
{
    CabinArt files;
    const auto screen = qmtest::screenOrSkip (state);
    if (screen == nullptr)
        return;
    halvor::HalvorView::Options options;
    options.quality = (int) state.range (0);
    const bool withCabin = state.range (1) != 0;
    halvor::HalvorView view (options);
    halvor::HalvorGl gl (view, withCabin ? halvor::shippedArt() : halvor::HalvorGl::Art {});
    bool built = false;
    screen->run ([&] { built = gl.build(); });
    QM_BENCH_SKIP_IF (state, ! built, gl.error.c_str());
    for (int i = 0; i < 60 * 60; ++i)
        view.hearLevel (1.0 / 60);
    using clock = std::chrono::steady_clock;
    double uploadMs = 0;
    int uploads = 0;
    screen->run ([&] {
        qmtest::Offscreen host (1672, 941);
        gl.render (1672, 941, host.framebufferName(), 0, 0, false);
        // The layers as render takes them, one a frame without waiting: only the calls that
        // found a layer ready, and so uploaded it, are timed.
        const auto until = clock::now() + std::chrono::seconds (120);
        while (withCabin && (gl.layerSets[0].loading || gl.layerSets[2].loading) && clock::now() < until)
        {
            const int was = gl.layerUploads;
            const auto t0 = clock::now();
            gl.pollLayer (false);
            glFinish();
            if (gl.layerUploads > was)
            {
                uploadMs += std::chrono::duration<double, std::milli> (clock::now() - t0).count();
                ++uploads;
            }
            else
                std::this_thread::yield(); // let the worker take the lock
        }
        glFinish();
    });
    if (withCabin && ! gl.layersActive())
    {
        const auto why = std::string ("the cabin did not load: ") + (gl.layersFailed ? "a picture failed" : "no set completed")
                         + ", " + std::to_string (gl.layerSets[0].ready.count) + " clean, "
                         + std::to_string (gl.layerSets[0].staging.count) + " arriving";
        state.SkipWithError (why.c_str());
        screen->run ([&] { gl.release(); });
        return;
    }
    for (auto _ : state)
        screen->run ([&] {
            qmtest::Offscreen host (1672, 941);
            view.hearLevel (1.0 / 60);
            gl.render (1672, 941, host.framebufferName(), 0, 0, false);
            glFinish();
        });
    double cabinMs = 0;
    if (withCabin)
        screen->run ([&] {
            glBindFramebuffer (GL_FRAMEBUFFER, gl.output);
            glBindVertexArray (gl.quad);
            glFinish();
            const auto t0 = clock::now();
            for (int i = 0; i < 10; ++i)
                gl.drawCabin (1672, 941);
            glFinish();
            cabinMs = std::chrono::duration<double, std::milli> (clock::now() - t0).count() / 10;
            glBindVertexArray (0);
        });
    state.counters["cabin_ms"] = cabinMs;
    state.counters["upload_ms"] = uploads > 0 ? uploadMs / uploads : 0;
    state.counters["uploads"] = uploads;
    state.counters["gpu_ms"] = gl.gpuMs;
    screen->run ([&] { gl.release(); });
}

BENCHMARK (cabinPreparation)->Arg (8)->Arg (16)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (frameWithCabin)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK (frameWithCraft)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 4 } })->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (10);
BENCHMARK (craftPass)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 2, 4 } })->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (10);
BENCHMARK (windscreenFrame)->DenseRange (-1, 3)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (20);
BENCHMARK (frameAtLevel)->DenseRange (0, 3)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (10);
BENCHMARK (buildWithTextures)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

int main (int argc, char** argv)
{
    setenv ("LP_NUM_THREADS", "2", 0);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
