// Time of one cabinet impulse-response render: the default guitar cabinet, default state.
#include "synth/CabSynth.h"
#include "synth/Render.h"

#include <benchmark/benchmark.h>

namespace
{
// Pairing and cabinet are prepared once, ahead of the loop, so the timing covers the render call
// alone, run with the benchmark's argument as its thread count.
void renderDefaultGuitarCabinet (benchmark::State& state)
{
    pallon::State cabinet;
    cabinet.box = "4x12-closed";
    const auto pair = pallon::synth::pairOf (cabinet);
    const auto cab = pallon::synth::cabFor (pallon::builtInDocument (2), cabinet.box, pair.a, 48000.0);
    const int threads = static_cast<int> (state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (pallon::synth::render (cab, 16384, threads));
}
} // namespace

// Wall time, because the default CPU time counts the main thread only and would miss work done on
// others when the argument is 4.
BENCHMARK (renderDefaultGuitarCabinet)->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
