// The terrain engine of the landscape worlds: the field set's build (time, and the bytes it
// keeps), level placement per frame, and one frame of a bare test terrain at 1672 x 418 on
// whatever OpenGL the machine has (Mesa's software renderer under Xvfb here).
// Run on demand: build/release/bench/terrain_bench (a display is needed for the frame).

#include "BenchSkip.h"
#include "support/gl/GlKit.h"
#include "support/gl/TestTerrain.h"

#include <benchmark/benchmark.h>

using namespace juce::gl;

namespace
{
void fieldBuild (benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        worlds::TerrainField field;
        field.build (qmtest::TestTerrain::recipe());
        bytes = field.height.size() * sizeof (float) + field.gradient1.size() + field.gradient2.size() + field.detail.size();
        for (const auto& level : field.mips)
            bytes += level.size() * sizeof (float);
        benchmark::DoNotOptimize (field.height.data());
    }
    state.counters["MiB"] = (double) bytes / (1024.0 * 1024.0);
}

void placement (benchmark::State& state)
{
    std::vector<worlds::TerrainLevel> levels (9);
    double x = 100000.0, z = 200000.0, heading = 0.2;
    for (auto _ : state)
    {
        // A rover at 13.5 m/s, one frame at 60 Hz, turning gently.
        x += 13.5 / 60.0 * std::sin (heading);
        z -= 13.5 / 60.0 * std::cos (heading);
        heading += 0.001;
        benchmark::DoNotOptimize (worlds::placeLevels (levels, x, z, heading));
    }
}

void terrainFrame (benchmark::State& state)
{
    qmtest::GlScreen screen;
    QM_BENCH_SKIP_IF (state, ! screen.unavailable.empty(), screen.unavailable.c_str());
    qmtest::TestTerrain terrain;
    std::string error;
    screen.run ([&] { terrain.build (error); });
    QM_BENCH_SKIP_IF (state, ! error.empty(), error.c_str());
    for (auto _ : state)
        screen.run ([&] {
            qmtest::Offscreen host (1672, 418);
            terrain.x += 0.2;
            terrain.render (1672, 418, 0);
            glFinish();
        });
    screen.run ([&] { terrain.release(); });
}
} // namespace

BENCHMARK (fieldBuild)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (placement)->Unit (benchmark::kMicrosecond);
BENCHMARK (terrainFrame)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK_MAIN();
