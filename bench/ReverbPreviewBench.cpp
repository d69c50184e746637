// Cost of one reverb panel preview per type: 1.5 s of stereo reverb on an impulse and its
// envelope, what the panel's worker renders after a change of settings. Run on demand:
// build/release/bench/reverb_preview_bench

#include "editor/blocks/ReverbPreview.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void previewOfType (benchmark::State& state)
{
    dsp::ReverbEngine engine;
    reverbpreview::prepare (engine);
    std::vector<float> left ((size_t) reverbpreview::length), right ((size_t) reverbpreview::length);
    reverbpreview::Settings settings;
    settings.type = (int) state.range (0);
    settings.mixPercent = 30.0f;
    for (auto _ : state)
    {
        settings.decay = settings.decay == 1.0f ? 1.01f : 1.0f;
        benchmark::DoNotOptimize (reverbpreview::render (engine, settings, left.data(), right.data()));
    }
    static const char* const names[] { "Ambience", "Room", "Hall", "Plate", "Spring", "Modulated" };
    state.SetLabel (names[settings.type]);
}
BENCHMARK (previewOfType)->DenseRange (0, dsp::ReverbEngine::typeCount - 1)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
