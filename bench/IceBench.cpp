// The Ice world's ground: the field set's build, and one height probe far (300 m, as the
// autopilot looks) and near (5 m, under the rover, with chaos and drifts evaluated); its
// drive: one rover step of a 60 Hz frame, and the steel meshes' build; its scene: one frame
// of the windscreen's 1672 x 418 at scales 1, 0.75 and 0.5 on Mesa, in silence and calm, and
// with the lamps glowing in a full storm (real time of a frame finished on the GPU, and the
// scene's own timer-query average as "gpu_ms").
// Run on demand: build/release/bench/ice_bench

#include "BenchSkip.h"
#include "amps/ostrel/ice/IceScene.h"
#include "amps/ostrel/ice/SteelBuilder.h"
#include "amps/ostrel/ice/IceWorld.h"
#include "support/gl/BenchScreen.h"

#include <benchmark/benchmark.h>

using namespace juce::gl;

namespace
{
const kelbry::IceWorld& builtWorld()
{
    static const kelbry::IceWorld world = [] {
        kelbry::IceWorld w;
        w.build();
        return w;
    }();
    return world;
}

void fieldBuild (benchmark::State& state)
{
    for (auto _ : state)
    {
        kelbry::IceWorld world;
        world.build();
        benchmark::DoNotOptimize (world.field.height.data());
    }
}

void heightProbe (benchmark::State& state)
{
    const auto& world = builtWorld();
    const double distance = (double) state.range (0);
    double x = 123456.0;
    for (auto _ : state)
    {
        x += 0.37;
        benchmark::DoNotOptimize (world.heightAt (x, 234567.0, distance));
    }
}

void roverStep (benchmark::State& state)
{
    kelbry::IceWorld world = builtWorld();
    world.reset (123456.0, 234567.0, 0.3, 3, true);
    for (auto _ : state)
    {
        world.step (1.0 / 60.0);
        benchmark::DoNotOptimize (world.x);
    }
}

void steelMeshes (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto meshes = kelbry::steelMeshes();
        benchmark::DoNotOptimize (meshes.vertices.data());
    }
}
void sceneFrame (benchmark::State& state)
{
    const auto screen = qmtest::screenOrSkip (state);
    if (screen == nullptr)
        return;
    kelbry::IceWorld world = builtWorld();
    kelbry::IceScene scene (&world);
    const float scale = (float) state.range (0) / 100.0f;
    const bool busy = state.range (1) != 0;
    world.reset (123456.0, 234567.0, 0.3, 3, busy);
    world.hearing = true;
    bool built = false;
    screen->run ([&] { built = scene.build(); });
    QM_BENCH_SKIP_IF (state, ! built, scene.error().c_str());
    for (auto _ : state)
        screen->run ([&] {
            qmtest::Offscreen host (1672, 418);
            world.step (1.0 / 60.0);
            // The step eases the storm and the ear; hold them where the case wants them.
            world.storm = busy ? 1.0f : 0.0f;
            world.ear.hold = busy ? 0.8f : 0.0f;
            world.ear.fast = busy ? 0.6f : 0.0f;
            scene.render (1672, 418, scale, host.framebufferName(), 0, 0);
            glFinish();
        });
    state.counters["gpu_ms"] = scene.frameMs();
    screen->run ([&] { scene.release(); });
}
} // namespace

BENCHMARK (sceneFrame)->ArgsProduct ({ { 100, 75, 50 }, { 0, 1 } })->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (30);
BENCHMARK (roverStep)->Unit (benchmark::kMicrosecond);
BENCHMARK (steelMeshes)->Unit (benchmark::kMicrosecond);
BENCHMARK (fieldBuild)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (heightProbe)->Arg (300)->Arg (5)->Unit (benchmark::kNanosecond);
BENCHMARK_MAIN();
