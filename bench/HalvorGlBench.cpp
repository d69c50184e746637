// The Corvane pipeline on Mesa (two llvmpipe threads unless LP_NUM_THREADS says otherwise):
// one 1672 x 941 frame of the drive's view at each quality level, wall time of the finished
// frame and the pipeline's own GPU timer ("gpu_ms"), and the build with its lookup textures.
// Run on demand: build/release/bench/halvor_gl_bench

#include "amps/halvor/gl/HalvorGl.h"
#include "amps/halvor/sky/HalvorView.h"
#include "support/gl/BenchScreen.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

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
    if (! built)
    {
        state.SkipWithError (gl.error.c_str());
        return;
    }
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
} // namespace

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
