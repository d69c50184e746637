// The Corvane cabin on the CPU over the built test factory folder: the cabin picture's paint
// (cached dashboard and live drums) with the cabin art over it at scales 1 and 2, the cabin
// layers alone (with and without the cabin art) and the whole CPU picture of sky, cabin and
// layers, the drums alone, and one light set made on its pool and handed back (time, bytes held).
// Run on demand: build/release/bench/corvane_cabin_bench

#include "amps/halvor/Cabin.h"
#include "amps/halvor/CabinLayers.h"
#include "amps/halvor/LightSets.h"
#include "appkit/Folders.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
void useTestFactory() { setenv (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR, 1); }

struct Source : halvor::CabinSource
{
    std::shared_ptr<halvor::CabinLight> light;
    const halvor::CabinLight* cabinLight() override { return light.get(); }
    void drawnAtScale (float) override {}
};

halvor::CabinState moving()
{
    halvor::CabinState state;
    state.steerAngle = -8.0f;
    state.readings.heading = 40;
    state.readings.level = 0.6;
    state.notePosition = 3.3f;
    state.sharpPosition = 1.5f;
    return state;
}

void cabinPaint (benchmark::State& bench)
{
    juce::ScopedJuceInitialiser_GUI gui;
    useTestFactory();
    const float scale = (float) bench.range (0);
    Source source;
    source.light = halvor::makeCabinLight (halvor::cleanLight, scale);
    auto state = moving();
    halvor::Cabin cabin (state, source);
    cabin.setBounds (0, 0, 1672, 941);
    juce::Image frame (juce::Image::ARGB, juce::roundToInt (1672 * scale), juce::roundToInt (941 * scale), true);
    const bool withArt = bench.range (1) != 0;
    for (auto _ : bench)
    {
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (scale));
        halvor::paintStandInSky (g, 0.0f);
        cabin.paint (g);
        if (withArt)
            halvor::drawCabinArt (g, state, *source.light, { 0, 0, 1672, 941 });
        state.notePosition += 0.01f;
        benchmark::DoNotOptimize (frame.getPixelData());
    }
}

// Four tone knobs on the tone row, as a console lays them out.
face::ToneModel fourKnobs()
{
    face::ToneModel model;
    const char* names[] = { "BASS", "MIDDLE", "TREBLE", "LEVEL" };
    for (int i = 0; i < 4; ++i)
        model.knobRows.push_back ({ { 590.0f + 117.0f * (float) i, 811.5f, 63.0f, 63.0f }, {}, names[i], i, {}, {} });
    return model;
}

// The layers' paint, or (the second argument 2) the whole CPU picture: painted sky, cabin
// picture and layers with the cabin art, as the editor draws it wherever GL is missing.
void layersPaint (benchmark::State& bench)
{
    juce::ScopedJuceInitialiser_GUI gui;
    useTestFactory();
    const float scale = (float) bench.range (0);
    const int what = (int) bench.range (1); // 0 layers without the cabin art, 1 with it, 2 everything
    Source source;
    source.light = halvor::makeCabinLight (halvor::cleanLight, scale);
    auto state = moving();
    halvor::Cabin cabin (state, source);
    cabin.setBounds (0, 0, 1672, 941);
    halvor::CabinLayers layers (&state, source, [what] { return what == 0; });
    layers.setBounds (0, 0, 1672, 941);
    layers.setSockets (fourKnobs());
    juce::Image frame (juce::Image::ARGB, juce::roundToInt (1672 * scale), juce::roundToInt (941 * scale), true);
    for (auto _ : bench)
    {
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (what == 2)
        {
            halvor::paintStandInSky (g, 0.0f);
            cabin.paint (g);
        }
        layers.paint (g);
        state.notePosition += 0.01f;
        state.steerAngle += 0.1f;
        benchmark::DoNotOptimize (frame.getPixelData());
    }
}

void drums (benchmark::State& bench)
{
    juce::ScopedJuceInitialiser_GUI gui;
    useTestFactory();
    const auto light = halvor::makeCabinLight (halvor::cleanLight, 1.0f);
    auto state = moving();
    juce::Image frame (juce::Image::ARGB, 1672, 941, true);
    for (auto _ : bench)
    {
        juce::Graphics g (frame);
        halvor::drawDrums (g, state, *light);
        state.notePosition += 0.01f;
    }
}

void lightSetOnPool (benchmark::State& bench)
{
    juce::ScopedJuceInitialiser_GUI gui;
    useTestFactory();
    std::size_t held = 0;
    for (auto _ : bench)
    {
        halvor::LightSets sets;
        sets.setScale ((float) bench.range (0));
        bool ready = false;
        sets.onReady = [&] { ready = true; };
        sets.get (halvor::cleanLight, false);
        while (! ready)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        held = sets.heldBytes();
    }
    bench.counters["heldMB"] = (double) held / (1024.0 * 1024.0);
}
} // namespace

BENCHMARK (cabinPaint)->Args ({ 1, 0 })->Args ({ 2, 0 })->Args ({ 1, 1 })->Args ({ 2, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (layersPaint)->Args ({ 1, 0 })->Args ({ 1, 1 })->Args ({ 1, 2 })->Args ({ 2, 0 })->Args ({ 2, 2 })->Unit (benchmark::kMillisecond);
BENCHMARK (drums)->Unit (benchmark::kMicrosecond);
BENCHMARK (lightSetOnPool)->Arg (1)->Arg (2)->Iterations (8)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
