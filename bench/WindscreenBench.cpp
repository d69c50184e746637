// The windscreen's own work on the message thread: one "1993" frame per style at the full
// 418-row height (drawn and copied through the palette), the vertical-blank step with a
// statistics window over a full ring of frame times, and a display refresh of the GPU view:
// one test-scene frame on the render thread (on Mesa) and the vertical-blank step after it.
// Run on demand: build/release/bench/windscreen_bench

#include "BenchSkip.h"
#include "gl/Windscreen.h"
#include "support/gl/GlKit.h"
#include "support/gl/TestScene.h"

#include <benchmark/benchmark.h>

namespace
{
std::unique_ptr<scenery::Scene> sceneOfStyle (int style)
{
    auto scene = std::make_unique<qmtest::TestScene>();
    scene->style = style;
    return scene;
}

void cpuFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    scenery::Windscreen ws (sceneOfStyle ((int) state.range (0)));
    ws.setSize (1672, 418);
    double clock = 0.0;
    ws.messageSide.now = [&] { return clock; };
    ws.renderCpuFrame (false);
    for (auto _ : state)
    {
        clock += 1.0 / 60.0;
        ws.renderCpuFrame (true);
        benchmark::DoNotOptimize (ws.messageSide.cpuImage.getPixelAt (0, 0));
    }
    state.counters["rows"] = ws.messageSide.world.height;
}

void vblankStatistics (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    scenery::Windscreen ws (sceneOfStyle (0));
    double clock = 0.0;
    ws.messageSide.now = [&] { return clock; };
    ws.resetClock();
    for (auto _ : state)
    {
        clock += 1.0;
        for (int i = 0; i < 256; ++i)
            ws.renderSide.frameRing[ws.renderSide.ringWritten.fetch_add (1) % 256] = 1.0f + (float) (i % 7);
        ws.renderSide.gpuFrames = 60;
        ws.onVBlank();
    }
}

void gpuFrameAndVBlank (benchmark::State& state)
{
    qmtest::GlScreen screen;
    QM_BENCH_SKIP_IF (state, ! screen.unavailable.empty(), screen.unavailable.c_str());
    constexpr int width = 1672, height = 418;
    scenery::Windscreen ws (sceneOfStyle (0));
    ws.setSize (width, height);
    double clock = 0.0;
    ws.messageSide.now = [&] { return clock; };
    ws.resetClock();
    std::unique_ptr<qmtest::Offscreen> target;
    screen.run ([&] {
        ws.contextCreated();
        target = std::make_unique<qmtest::Offscreen> (width, height);
    });
    for (auto _ : state)
    {
        clock += 1.0 / 60.0;
        screen.run ([&] {
            target->bind();
            ws.renderFrame (0, 0, width, height, 0);
            juce::gl::glFinish();
        });
        ws.onVBlank();
    }
    screen.run ([&] {
        ws.contextClosing();
        target.reset();
    });
    state.counters["scale"] = ws.messageSide.scale.load();
}
} // namespace

BENCHMARK (gpuFrameAndVBlank)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (cpuFrame)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (vblankStatistics)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
