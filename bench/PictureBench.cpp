// The console picture's paint: a cached 1672 x 941 picture at scale 1 (one blit and the live
// parts, what every repaint costs) against the first paint, which draws the art into the cache.
// Run on demand: build/release/bench/picture_bench

#include "face/Picture.h"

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
} // namespace

BENCHMARK (paintPicture)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
