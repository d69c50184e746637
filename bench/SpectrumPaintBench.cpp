// One live spectrum's paint as the flagship's plots draw it 30 times a second while a note
// rings: the smoothed curve's gradient fill and the held curve's 1 px line, at the plots'
// sizes in the editor, over an opaque ground.
// Run on demand: build/release/bench/spectrum_paint_bench

#include "face/Spectrum.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// A plucked low E (a Karplus-Strong string) through a few frames, so that both curves hold
// the ragged peaks and valleys of a played note rather than a flat line.
std::unique_ptr<face::SpectrumAnalyser> playedAnalyser()
{
    auto analyser = std::make_unique<face::SpectrumAnalyser>();
    juce::Random random (151);
    const int period = (int) std::lround (48000.0 / 82.41);
    std::vector<float> line ((size_t) period), frame (2048);
    for (auto& v : line)
        v = random.nextFloat() * 2.0f - 1.0f;
    int at = 0;
    for (int f = 0; f < 8; ++f)
    {
        for (auto& s : frame)
        {
            const auto i = (size_t) at, next = (size_t) ((at + 1) % period);
            s = 0.5f * line[i];
            line[i] = 0.996f * 0.5f * (line[i] + line[next]);
            at = (at + 1) % period;
        }
        face::copyFrame (*analyser, frame.data(), 2048, 11);
        face::analyseOrAge (*analyser, 11, 11);
    }
    return analyser;
}

void paintSpectrum (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto analyser = playedAnalyser();
    const int w = (int) state.range (0), h = (int) state.range (1);
    juce::Image screen (juce::Image::RGB, w + 8, h + 8, true);
    const juce::Rectangle<float> area (4.0f, 4.0f, (float) w, (float) h);
    for (auto _ : state)
    {
        juce::Graphics g (screen);
        face::paintSpectrum (g, area, *analyser, 48000.0, juce::Colour (0xffff8a3d), 0.5f, 0.05f, 0.9f);
        benchmark::ClobberMemory();
    }
    state.SetLabel ((juce::String (w) + " x " + juce::String (h) + " px").toStdString());
}
} // namespace

// The EQ plot, the reverb picture and the cabinet's response view as the editor lays them out.
BENCHMARK (paintSpectrum)->Args ({ 320, 75 })->Args ({ 140, 100 })->Args ({ 200, 140 })->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
