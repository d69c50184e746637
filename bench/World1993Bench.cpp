// Cost of the "1993" world: generating one world per style (once per windscreen), and drawing
// one frame at the windscreen's heights (50 rows, and 209 and 418 at scales 0.5 and 1).
// Run on demand: build/release/bench/world1993_bench

#include "gl/World1993.h"

#include <benchmark/benchmark.h>

namespace
{
void generate (benchmark::State& state)
{
    scenery::World1993 world;
    const int style = (int) state.range (0);
    int seed = 0;
    for (auto _ : state)
    {
        world.generate (seed++ & 0x7fff, style);
        benchmark::DoNotOptimize (world.heights.data());
    }
}

void renderAt (benchmark::State& state)
{
    scenery::World1993 world;
    world.generate (2718, (int) state.range (0));
    world.resize ((int) state.range (1), 5.3451);
    // The camera glides forward and drifts sideways, as the windscreen moves it.
    int x = 30000, y = 12000;
    for (auto _ : state)
    {
        world.renderAt (x, y);
        benchmark::DoNotOptimize (world.frame.data());
        x = (x + 3) & 0xffff;
        y = (y + 23) & 0xffff;
    }
    state.counters["pixels"] = (double) world.width * world.height;
}
} // namespace

BENCHMARK (generate)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (renderAt)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 50, 209, 418 } })->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
