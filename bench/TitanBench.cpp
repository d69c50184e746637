// Cost of the Titan world: the one-off preparation (texels and the start search), one frame's
// step with the glass full (180 drops, 900 trails), one frame's uniforms, and whole frames of
// the renderer at 1672 x 418 on Mesa at three scales, in clear air and inside a rain field.
// Run on demand: build/release/bench/titan_bench

#include "BenchSkip.h"
#include "amps/ostrel/titan/TitanDrive.h"
#include "amps/ostrel/titan/TitanUniforms.h"
#include "amps/ostrel/titan/TitanState.h"
#include "support/gl/BenchScreen.h"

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
    world.wiperMode = static_cast<scenery::Wipers> (state.range (0)); // 0 still glass, 3 wiping back to back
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

// Arguments: the render scale in percent, and 1 for a rain field with a full glass.
void sceneFrame (benchmark::State& state)
{
    const auto screen = qmtest::screenOrSkip (state);
    if (screen == nullptr)
        return;
    tamsel::TitanDrive drive (4);
    bool built = false;
    screen->run ([&] { built = drive.build(); });
    QM_BENCH_SKIP_IF (state, ! built, drive.error().c_str());
    const float scale = (float) state.range (0) / 100.0f;
    const bool rain = state.range (1) != 0;
    drive.settle (3, false);
    auto& world = drive.worldToEdit();
    world.wiperMode = scenery::Wipers::off;
    const auto dress = [&] {
        world.fields.clear();
        world.drops.clear();
        world.trails.clear();
        world.inField = world.white = 0.0;
        if (! rain)
            return;
        world.fields.push_back ({ world.x, world.z - 60.0, 80.0, world.t - 10.0, 0.4 });
        world.inField = 1.0;
        world.white = 0.6;
        while (world.drops.size() < (size_t) tamsel::TitanState::maxDrops)
            world.spawnDrop (true);
        for (int i = 0; (int) world.trails.size() < tamsel::TitanState::maxTrails; ++i)
            world.trails.push_back ({ -0.8 + 0.0018 * i, 0.1, -0.8 + 0.0018 * i, 0.14, 0.001, world.t });
    };
    screen->run ([&] {
        qmtest::Offscreen host (1672, 418);
        for (auto _ : state)
        {
            dress();
            world.t += 1.0 / 60.0;
            drive.render (1672, 418, scale, 0, 0, 0);
            juce::gl::glFinish();
        }
        drive.release();
    });
}
} // namespace

BENCHMARK (sceneFrame)->ArgsProduct ({ { 100, 75, 50 }, { 0, 1 } })->Unit (benchmark::kMillisecond)->Iterations (12)->UseRealTime();
BENCHMARK (uniforms)->Unit (benchmark::kMicrosecond);
BENCHMARK (prepare)->Unit (benchmark::kMillisecond);
BENCHMARK (stepFullGlass)->Arg (0)->Arg (3)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
