// The windscreen's own work on the message thread: one "1993" frame per style at the full
// 418-row height (drawn and copied through the palette), and the vertical-blank step with a
// statistics window over a full ring of frame times.
// Run on demand: build/release/bench/windscreen_bench

#include "gl/Windscreen.h"

#include <benchmark/benchmark.h>

namespace
{
// A scene that only names itself: the windscreen's CPU view needs nothing more of it.
struct Plain : ostrel::Drive
{
    explicit Plain (int style) : style (style) {}
    int style;
    const char* name() const override { return "Bench"; }
    int gearCount() const override { return 3; }
    int setGear (int g) override { return g; }
    void setTurbo (bool) override {}
    void setSteer (float) override {}
    void setParked (bool) override {}
    void setWipers (int) override {}
    void setSearchlights (bool, bool) override {}
    void hear (float, float) override {}
    void setAux (double) override {}
    void setHearing (bool) override {}
    void advance (double) override {}
    void settle (int, bool) override {}
    void startAt (double, double, double) override {}
    void setClock (double, double) override {}
    float speed() const override { return 0.0f; }
    float speedFor (int, bool) const override { return 2.4f; }
    double tau() const override { return 0.45; }
    int cpuStyle() const override { return style; }
    std::string describe (double) const override { return {}; }
    bool build() override { return false; }
    std::string error() const override { return {}; }
    void release() override {}
    void render (int, int, float, unsigned, int, int) override {}
    float frameMs() const override { return -1.0f; }
    bool readPixels (std::vector<std::uint8_t>&, int&, int&) override { return false; }
    int pixelWidth() const override { return 0; }
    int pixelHeight() const override { return 0; }
    void setPasses (int) override {}
    bool complete() const override { return false; }
    void setLive (bool) override {}
    bool hitTest (float, float) const override { return true; }
};

void cpuFrame (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ostrel::Windscreen ws (std::make_unique<Plain> ((int) state.range (0)));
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
    ostrel::Windscreen ws (std::make_unique<Plain> (0));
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
