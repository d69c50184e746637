// The Plains world's simulation: one frame's step at full speed, the field set's build, and the
// relic listing of a kilometre round the rover.
// Run on demand: build/release/bench/plains_bench

#include "amps/ostrel/PlainsWorld.h"

#include <benchmark/benchmark.h>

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
} // namespace

BENCHMARK (stepFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (fieldBuild)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (describeKilometre)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
