// The Ice world's ground: the field set's build, and one height probe far (300 m, as the
// autopilot looks) and near (5 m, under the rover, with chaos and drifts evaluated).
// Run on demand: build/release/bench/ice_bench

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
} // namespace

BENCHMARK (fieldBuild)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (heightProbe)->Arg (300)->Arg (5)->Unit (benchmark::kNanosecond);
BENCHMARK_MAIN();
