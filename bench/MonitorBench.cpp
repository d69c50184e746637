// The console's monitor over a real Ostrel processor that has played a 220 Hz tone: one frame
// of each drawn view at 418 x 200, its timer tick and its paint. The spectrum view gets a fresh
// frame on both taps every tick, as while the amp plays.
// Run on demand: build/release/bench/monitor_bench

#include "appkit/Folders.h"
#include "chain/ChainCore.h"
#include "face/console/Monitor.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace
{
// A home of its own and the tests' factory folder, for the whole run.
struct Setting
{
    Setting()
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR, 1);
    }
    ~Setting() { home.deleteRecursively(); }
    juce::File home = juce::File::createTempFile ("monitor-bench");
    bool made = home.createDirectory().wasOk();
};

struct Rig
{
    Rig() : processor (products::ostrel()), monitor (processor)
    {
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        monitor.setBounds (0, 0, 418, 200);
        play (400);
    }

    void play (int blocks)
    {
        juce::AudioBuffer<float> buffer (1, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, 0.3f * (float) std::sin (2.0 * std::numbers::pi * 220.0 * (double) (played++) / 48000.0));
            processor.processBlock (buffer, midi);
        }
    }

    Setting setting;
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor;
    face::Monitor monitor;
    int played = 0;
};

void frame (benchmark::State& state)
{
    Rig rig;
    const int mode = (int) state.range (0);
    rig.monitor.fades = true;
    rig.monitor.setMode (mode);
    juce::Image screen (juce::Image::ARGB, 418, 200, true);
    {
        // The wave view asks for its column count on its first paint.
        juce::Graphics g (screen);
        rig.monitor.paint (g);
        rig.play (200);
    }
    auto& chain = rig.processor.chain();
    auto& first = chain.tap (chain::ChainCore::Tap::ampOutput);
    auto& second = chain.tap (chain::ChainCore::Tap::cabinetOutput);
    for (auto _ : state)
    {
        first.ready.store (true);
        second.ready.store (true);
        rig.monitor.timerCallback();
        juce::Graphics g (screen);
        rig.monitor.paint (g);
        benchmark::ClobberMemory();
    }
    state.SetLabel (face::Monitor::viewNames()[mode].toStdString());
}
} // namespace

BENCHMARK (frame)->DenseRange (1, 5)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
