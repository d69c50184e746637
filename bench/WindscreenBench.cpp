// The windscreen's own work on the message thread: one "1993" frame per style at the full
// 418-row height (drawn and copied through the palette), and the vertical-blank step with a
// statistics window over a full ring of frame times.
// Run on demand: build/release/bench/windscreen_bench

#include "gl/Windscreen.h"
#include "support/gl/TestScene.h"

#include <benchmark/benchmark.h>

namespace
{
std::unique_ptr<ostrel::Drive> sceneOfStyle (int style)
{
    auto scene = std::make_unique<qmtest::TestScene>();
    scene->style = style;
    return scene;
}

void cpuFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ostrel::Windscreen ws (sceneOfStyle ((int) state.range (0)));
    ws.setSize (1672, 418);
    double clock = 0.0;
    ws.now = [&] { return clock; };
    ws.renderCpuFrame (false);
    for (auto _ : state)
    {
        clock += 1.0 / 60.0;
        ws.renderCpuFrame (true);
        benchmark::DoNotOptimize (ws.cpuImage.getPixelAt (0, 0));
    }
    state.counters["rows"] = ws.world.height;
}

void vblankStatistics (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ostrel::Windscreen ws (sceneOfStyle (0));
    double clock = 0.0;
    ws.now = [&] { return clock; };
    ws.resetClock();
    for (auto _ : state)
    {
        clock += 1.0;
        for (int i = 0; i < 256; ++i)
            ws.frameRing[ws.ringWritten.fetch_add (1) % 256] = 1.0f + (float) (i % 7);
        ws.gpuFrames = 60;
        ws.onVBlank();
    }
}
} // namespace

BENCHMARK (cpuFrame)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (vblankStatistics)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
