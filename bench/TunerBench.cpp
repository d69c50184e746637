// Cost of one poly tuner analysis of a six-string strum (the newest 1.7 s, three passes of
// spectrum, band fits and evaluation), as the processor's timer spreads it over ticks. Run on
// demand: build/release/bench/tuner_bench

#include "dsp/tuner/Notes.h"
#include "dsp/tuner/PitchTracker.h"
#include "dsp/tuner/TunerEngine.h"
#include "dsp/tuner/Tuning.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;

// A guitar strum at the decimated rate of 2400 Hz: six strings detuned by up to 30 cents,
// inharmonicity 1e-4, decays of 1 to 3 s, noise at -70 dBFS.
std::vector<float> decimatedStrum (int n)
{
    const double rate = 2400.0, detune[6] = { -30.0, 12.5, -7.0, 21.0, 30.0, -5.0 };
    std::mt19937 rng (3);
    std::normal_distribution<double> noise (0.0, std::pow (10.0, -70.0 / 20.0));
    std::vector<float> y ((size_t) n);
    for (int t = 0; t < n; ++t)
    {
        double v = noise (rng);
        for (int s = 0; s < 6; ++s)
        {
            const double f0 = noteFrequencyHz (tunerTunings[0].notes[(size_t) s], 440.0) * std::exp2 (detune[s] / 1200.0);
            for (int h = 1; h * f0 < 860.0; ++h)
                v += 0.08 / h * std::exp (-t / rate * (1.0 + 0.3 * (h - 1)) / (3.0 - 0.4 * s))
                     * std::sin (2.0 * pi * h * f0 * std::sqrt (1.0 + 1e-4 * h * h) * t / rate + s + 0.7 * h);
        }
        y[(size_t) t] = (float) v;
    }
    return y;
}

void polyAnalysisJob (benchmark::State& state)
{
    TunerEngine engine;
    engine.prepare (48000.0);
    engine.setFloorAmplitude (0.001);
    const auto strum = decimatedStrum (4096);
    double work = 0.0;
    int ticks = 0, published = 0;
    for (auto _ : state)
    {
        engine.reset();
        engine.pushDecimatedSamples (strum.data(), (int) strum.size());
        work = 0.0;
        ticks = 0;
        do
        {
            engine.step();
            work += engine.work();
            ++ticks;
        } while (engine.running());
        published = 0;
        for (const auto& s : engine.published().strings)
            published += s.state == 2 ? 1 : 0;
    }
    state.counters["work_units"] = work;
    state.counters["ticks"] = ticks;
    state.counters["strings_read"] = published;
}
BENCHMARK (polyAnalysisJob)->Unit (benchmark::kMillisecond);

// The needle tuner's detection over one tick's block of 32768 samples at 48 kHz.
void needlePitch (benchmark::State& state)
{
    PitchTracker tracker;
    tracker.configure (48000.0);
    std::vector<float> x (32768);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (0.3 * std::sin (2.0 * pi * 82.41 * (double) i / 48000.0));
    for (auto _ : state)
        benchmark::DoNotOptimize (tracker.detectPitch (x.data(), (int) x.size()));
}
BENCHMARK (needlePitch)->Unit (benchmark::kMicrosecond);
} // namespace
BENCHMARK_MAIN();
