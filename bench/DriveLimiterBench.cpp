// Cost per sample of the drive stage (one channel, and two side by side per stereo frame) and
// the output limiter.

#include "dsp/effects/DriveStage.h"
#include "dsp/effects/Dynamics.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> tone (int n, double fs)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (0.3 * std::sin (2.0 * 3.141592653589793 * 196.0 * i / fs)
                                 + 0.1 * std::sin (2.0 * 3.141592653589793 * 2300.0 * i / fs));
    return x;
}

// One channel of the drive at full gain, in 64-sample pieces as the chain runs it.
void driveStage (benchmark::State& state)
{
    const double fs = (double) state.range (0);
    dsp::DriveStage stage;
    stage.prepare ({ fs, 64, 1 });
    dsp::DriveStage::Settings k;
    k.gain = 10.0f;
    stage.setSettings (k);
    const auto source = tone (4096, fs);
    auto x = source;
    for (auto _ : state)
    {
        x = source;
        for (int i = 0; i < 4096; i += 64)
            stage.process (dsp::BlockView (x.data() + i, 64));
        benchmark::DoNotOptimize (x.data());
    }
    state.SetItemsProcessed (state.iterations() * 4096);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * 4096,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (driveStage)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMicrosecond);

// Both channels of the drive side by side, as the chain runs a stereo chain: per stereo frame.
void driveStereo (benchmark::State& state)
{
    const double fs = (double) state.range (0);
    dsp::DriveStage stage;
    dsp::DriveStage::Settings k;
    k.gain = 10.0f;
    stage.prepare ({ fs, 64, 2 });
    stage.setSettings (k);
    const auto source = tone (4096, fs);
    auto l = source, r = source;
    for (auto& v : r)
        v *= -0.7f;
    const auto right = r;
    for (auto _ : state)
    {
        l = source;
        r = right;
        for (int i = 0; i < 4096; i += 64)
        {
            float* io[] = { l.data() + i, r.data() + i };
            stage.process (dsp::BlockView (io, 2, 64));
        }
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    state.SetItemsProcessed (state.iterations() * 4096);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * 4096,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (driveStereo)->Arg (48000)->Unit (benchmark::kMicrosecond);

// The stereo limiter driven 6 dB into its threshold, in blocks of the given size.
void limiterStereo (benchmark::State& state)
{
    const double fs = 48000.0;
    const int block = (int) state.range (0);
    dsp::Dynamics lim;
    lim.prepare ({ fs, block, 2 });
    dsp::Dynamics::Settings s;
    s.thresholdDb = -7.0;
    s.releaseMs = 60.0;
    lim.setSettings (s);
    const auto source = tone (4096, fs);
    auto l = source, r = source;
    for (auto _ : state)
    {
        l = source;
        r = source;
        for (int i = 0; i < 4096; i += block)
        {
            float* io[] = { l.data() + i, r.data() + i };
            lim.process ({ io, 2, block });
        }
        benchmark::DoNotOptimize (l.data());
    }
    state.SetItemsProcessed (state.iterations() * 4096);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * 4096,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (limiterStereo)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
