// Single-thread real-time factor of every fixture capture at 48 kHz: the "x_real_time"
// counter is seconds of audio processed per second of wall time, at 16, 64, 256 and
// 2048-frame blocks. Run: build/release/bench/nam_bench [--benchmark_filter=standard/64]
// QM_NAM_KERNELS=baseline|avx2|avx512 picks the kernel set (the widest the CPU runs when
// unset); the run's context names the set in use.

#include "capture/nam/Core.h"
#include "capture/nam/Nam.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
std::filesystem::path fixtures()
{
    if (const char* env = std::getenv ("QM_FIXTURES"); env != nullptr && *env != 0)
        return env;
    return QM_FIXTURES_DIR;
}

void run (benchmark::State& state, const std::string& name)
{
    constexpr double rate = 48000.0;
    const int block = (int) state.range (0);
    auto model = nam::loadModelFile (fixtures() / "nam" / (name + ".nam"));
    model->Reset (rate, block);
    // A second of a plucked-string-like signal, played in a loop.
    std::vector<float> in ((std::size_t) rate), out ((std::size_t) block);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (float) (0.4 * std::exp (-3.0 * (double) i / rate) * std::sin (2.0 * M_PI * 110.0 * (double) i / rate));
    std::size_t pos = 0;
    long long frames = 0;
    for (auto _ : state)
    {
        if (pos + (std::size_t) block > in.size())
            pos = 0;
        const float* ip = in.data() + pos;
        float* op = out.data();
        model->process (&ip, &op, block);
        benchmark::DoNotOptimize (out.data());
        pos += (std::size_t) block;
        frames += block;
    }
    state.counters["x_real_time"] = benchmark::Counter ((double) frames / rate, benchmark::Counter::kIsRate);
}

const char* const models[] = { "wavenet_a1_standard", "ac10", "deluxe", "ampeg", "dumble", "A2", "lstm", "lstm_1x16", "lstm_2x8", "wavenet",
                               "wavenet_condition_dsp", "wavenet_a2_max", "slimmable_wavenet", "slimmable_container" };

const bool registered = [] {
    // Asked of the chooser itself: this runs before the model layer's own start-up may have.
    benchmark::AddCustomContext ("nam_kernels", nam::detail::kernelSetName (nam::detail::startingKernelSet (std::getenv ("QM_NAM_KERNELS"))));
    for (const char* m : models)
        benchmark::RegisterBenchmark ((std::string ("nam/") + m).c_str(), [name = std::string (m)] (benchmark::State& s) { run (s, name); })
            ->Arg (16)
            ->Arg (64)
            ->Arg (256)
            ->Arg (2048)
            ->Unit (benchmark::kMicrosecond);
    return true;
}();
} // namespace

BENCHMARK_MAIN();
