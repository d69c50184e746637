// The console picture's paint: a cached 1672 x 941 picture at scale 1 (one blit and the live
// parts, what every repaint costs) against the first paint, which draws the art into the cache;
// the same for the Vintry cockpit over the art the build drew.
// Run on demand: build/release/bench/picture_bench

#include "amps/vintry/Cockpit.h"
#include "appkit/Folders.h"
#include "face/Picture.h"

#include <cstdlib>

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Art of about the weight of a console face: gradients, many plates and rings.
class BenchPicture : public face::Picture
{
public:
    BenchPicture() { setBounds (0, 0, stageWidth, stageHeight); }
    void paintArt (juce::Graphics& g, float) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2440), 0, 0, juce::Colour (0xff0c0a14), 0, 941, false));
        g.fillAll();
        for (int i = 0; i < 60; ++i)
        {
            const float x = 40.0f + (float) (i % 12) * 134.0f, y = 60.0f + (float) (i / 12) * 170.0f;
            g.setColour (juce::Colour (0xff4a4266).withRotatedHue ((float) i * 0.01f));
            g.fillRoundedRectangle (x, y, 110.0f, 140.0f, 12.0f);
            g.setColour (juce::Colours::white.withAlpha (0.4f));
            g.drawEllipse (x + 15.0f, y + 25.0f, 80.0f, 80.0f, 3.0f);
        }
    }
    int artRevision() const override { return revision; }
    int revision = 0;
};

void paintPicture (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BenchPicture picture;
    const bool cached = state.range (0) != 0;
    juce::Image screen (juce::Image::ARGB, 1672, 941, true);
    for (auto _ : state)
    {
        if (! cached)
            ++picture.revision;
        juce::Graphics g (screen);
        picture.paint (g);
        benchmark::ClobberMemory();
    }
    state.SetLabel (cached ? "cached" : "first paint");
}
// The cockpit with three tone knobs, its history lit and two labels: every frame its live layer
// over the cached art, or, changing the model each time, the first paint with the art.
void paintCockpit (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    setenv (mirelka::appkit::factoryFolderVariable, QM_FACTORY_BUILD_DIR, 1);
    unsetenv (vintry::artDirVariable);
    const auto art = vintry::CockpitArt::load();
    vintry::Cockpit cockpit (art);
    cockpit.setBounds (0, 0, 1672, 941);
    cockpit.canUndo = true;
    face::ToneModel models[2];
    for (int m = 0; m < 2; ++m)
    {
        models[m].knobScale = m == 0 ? 1.0f : 0.9f;
        for (int i = 0; i < 3; ++i)
        {
            face::ToneModel::Knob knob;
            const float x = 1060.3f + 149.2f * (float) i;
            knob.knob = juce::Rectangle<float> (127.51f, 127.51f).withCentre ({ x, 476.9f });
            knob.label = { x - 70.6f, 385.0f, 141.2f, 28.0f };
            knob.curve.assign (40, 0.5f);
            models[m].knobRows.push_back (knob);
        }
        for (int k = 0; k < 2; ++k)
        {
            face::ToneModel::Key key;
            key.key = juce::Rectangle<float> (34.0f, 34.0f).withCentre ({ 1200.0f + 80.0f * (float) k, 563.0f });
            key.nameBox = key.key.translated (0.0f, 30.0f);
            key.name = k == 0 ? "FAT" : "BRIGHT";
            models[m].keyRows.push_back (key);
        }
    }
    cockpit.setToneModel (models[0]);
    cockpit.setLitKeys ({ true });
    const bool cached = state.range (0) != 0;
    juce::Image screen (juce::Image::ARGB, 1672, 941, true);
    int frame = 0;
    for (auto _ : state)
    {
        if (! cached)
            cockpit.setToneModel (models[++frame % 2]);
        juce::Graphics g (screen);
        cockpit.paint (g);
        benchmark::ClobberMemory();
    }
    state.SetLabel ((juce::String (cached ? "cached" : "first paint") + (art.cockpit.isValid() ? "" : ", no art")).toStdString());
}
} // namespace

BENCHMARK (paintPicture)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK (paintCockpit)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
