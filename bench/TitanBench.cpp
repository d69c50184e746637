// Cost of the Titan world's simulation: the one-off preparation (texels and the start search),
// one frame's step with the glass full (180 drops, 900 trails), and one frame's uniforms.
// Run on demand: build/release/bench/titan_bench

#include "amps/ostrel/TitanUniforms.h"
#include "amps/ostrel/TitanWorld.h"

#include <benchmark/benchmark.h>

namespace
{
void prepare (benchmark::State& state)
{
    for (auto _ : state)
    {
        tamsel::TitanState world (4);
        world.prepare();
        benchmark::DoNotOptimize (world.ripple.data());
    }
}

void stepFullGlass (benchmark::State& state)
{
    tamsel::TitanState world (4);
    world.prepare();
    world.gear = 4;
    world.turbo = true;
    world.wiperMode = (int) state.range (0); // 0 still glass, 3 wiping back to back
    const auto refill = [&world] {
        while (world.drops.size() < (size_t) tamsel::TitanState::maxDrops)
            world.spawnDrop (false);
        for (int i = 0; (int) world.trails.size() < tamsel::TitanState::maxTrails; ++i)
            world.trails.push_back ({ 0.01 * (i % 50), 0.1, 0.01 * (i % 50), 0.11, 0.001, world.t });
    };
    for (auto _ : state)
    {
        state.PauseTiming();
        refill();
        state.ResumeTiming();
        world.step (1.0 / 60.0);
        benchmark::DoNotOptimize (world.drops.data());
    }
}

void uniforms (benchmark::State& state)
{
    tamsel::TitanState world (4);
    world.prepare();
    world.gear = 3;
    for (int i = 0; i < 60 * 30; ++i) // half a minute in: fields and buoys about
        world.step (1.0 / 60.0);
    tamsel::TitanUniforms out;
    for (auto _ : state)
    {
        world.t += 1.0 / 60.0;
        tamsel::computeUniforms (out, world, 1672, 418);
        benchmark::DoNotOptimize (out.scene.flash);
    }
}
} // namespace

BENCHMARK (uniforms)->Unit (benchmark::kMicrosecond);
BENCHMARK (prepare)->Unit (benchmark::kMillisecond);
BENCHMARK (stepFullGlass)->Arg (0)->Arg (3)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
