// The Ice world's ground: the field set's build, and one height probe far (300 m, as the
// autopilot looks) and near (5 m, under the rover, with chaos and drifts evaluated); its
// drive: one rover step of a 60 Hz frame, and the steel meshes' build.
// Run on demand: build/release/bench/ice_bench

#include "amps/ostrel/IceSteel.h"
#include "amps/ostrel/IceWorld.h"

#include <benchmark/benchmark.h>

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
} // namespace

BENCHMARK (roverStep)->Unit (benchmark::kMicrosecond);
BENCHMARK (steelMeshes)->Unit (benchmark::kMicrosecond);
BENCHMARK (fieldBuild)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (heightProbe)->Arg (300)->Arg (5)->Unit (benchmark::kNanosecond);
BENCHMARK_MAIN();
