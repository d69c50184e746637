// The Plains world's simulation: one frame's step at full speed, the field set's build, and the
// relic listing of a kilometre round the rover; its scene on Mesa: one frame of the windscreen's
// 1672 x 418 at scales 1, 0.75 and 0.5 (real time of a frame finished on the GPU, and the
// scene's own timer-query average as "gpu_ms"), and a build with its field upload (the fields
// themselves already made).
// Run on demand: build/release/bench/plains_bench

#include "BenchSkip.h"
#include "amps/ostrel/plains/PlainsScene.h"
#include "amps/ostrel/plains/PlainsWorld.h"
#include "support/gl/BenchScreen.h"

#include <benchmark/benchmark.h>

using namespace juce::gl;

namespace
{
ostrel::PlainsWorld& builtWorld()
{
    static ostrel::PlainsWorld world = [] {
        ostrel::PlainsWorld w (3);
        w.build();
        return w;
    }();
    return world;
}

void stepFrame (benchmark::State& state)
{
    auto world = builtWorld();
    world.reset (world.x, world.z, 0.0, 3, true);
    for (auto _ : state)
    {
        world.step (1.0 / 60.0);
        benchmark::DoNotOptimize (world.x);
    }
}

void fieldBuild (benchmark::State& state)
{
    for (auto _ : state)
    {
        ostrel::PlainsWorld world (3);
        world.build();
        benchmark::DoNotOptimize (world.field.height.data());
    }
}

void describeKilometre (benchmark::State& state)
{
    const auto& world = builtWorld();
    for (auto _ : state)
        benchmark::DoNotOptimize (world.describe (1000.0));
}
void sceneFrame (benchmark::State& state)
{
    const auto screen = qmtest::screenOrSkip (state);
    if (screen == nullptr)
        return;
    auto world = builtWorld();
    ostrel::PlainsScene scene (&world);
    const float scale = (float) state.range (0) / 100.0f;
    world.reset (123456.0, 234567.0, 0.3, 3, false);
    world.lit = true;
    bool built = false;
    screen->run ([&] { built = scene.build(); });
    QM_BENCH_SKIP_IF (state, ! built, scene.error().c_str());
    for (auto _ : state)
        screen->run ([&] {
            qmtest::Offscreen host (1672, 418);
            world.step (1.0 / 60.0);
            scene.render (1672, 418, scale, host.framebufferName(), 0, 0);
            glFinish();
        });
    state.counters["gpu_ms"] = scene.frameMs();
    screen->run ([&] { scene.release(); });
}

void sceneBuild (benchmark::State& state)
{
    const auto screen = qmtest::screenOrSkip (state);
    if (screen == nullptr)
        return;
    auto world = builtWorld();
    ostrel::PlainsScene scene (&world);
    for (auto _ : state)
        screen->run ([&] {
            scene.build();
            glFinish();
            scene.release();
        });
}
} // namespace

BENCHMARK (sceneFrame)->Arg (100)->Arg (75)->Arg (50)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (30);
BENCHMARK (sceneBuild)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK (stepFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (fieldBuild)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (describeKilometre)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
