// Single-thread real-time factor of every fixture capture at 48 kHz: the "x_real_time"
// counter is seconds of audio processed per second of wall time, at 16, 64, 256 and
// 2048-frame blocks. Run: build/release/bench/nam_bench [--benchmark_filter=standard/64]
// QM_NAM_KERNELS=baseline|avx2|avx512 picks the kernel set (the widest the CPU runs when
// unset); the run's context names the set in use. --benchmark_filter=kernel runs the
// kernels alone.

#include "capture/nam/Core.h"
#include "capture/nam/Nam.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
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

// The matrix kernel alone on the layers' shapes, in multiply-adds a second ("fma_per_s"), to
// set beside the core's peak: three taps of 16 rows and a condition row are the first
// array's fused convolution, 16 x 16 with an addend its 1x1 and residual sum, 8 x 25 and
// 8 x 8 the second array's. And the vector tanh alone, in values a second.
void kernel (benchmark::State& state, int rows, int spanRows, int numSpans, bool addend)
{
    const int n = (int) state.range (0);
    const int J = spanRows * numSpans + (numSpans > 1 ? 1 : 0);
    const long stride = 4 * 256 + 16;
    std::vector<float> x ((std::size_t) (J + 1) * (std::size_t) stride, 0.25f), w ((std::size_t) (rows * J), 0.01f);
    std::vector<float> bias ((std::size_t) rows, 0.1f), y ((std::size_t) rows * (std::size_t) stride, 0.0f);
    std::vector<nam::detail::RowSpan> spans;
    for (int s = 0; s < numSpans; ++s)
        spans.push_back ({ x.data() + s * spanRows * stride + 7 * s, stride, spanRows }); // taps at their own offsets
    if (numSpans > 1)
        spans.push_back ({ x.data() + J * stride, stride, 1 });
    const auto tiled = nam::detail::tileWeights (w, rows, J);
    const nam::detail::Rows out { y.data(), (std::size_t) stride };
    for (auto _ : state)
    {
        nam::detail::gemm (w.data(), tiled.data(), rows, spans.data(), (int) spans.size(), bias.data(),
                           addend ? nam::detail::ConstRows (out) : nam::detail::ConstRows(), out, n);
        benchmark::DoNotOptimize (y.data());
    }
    state.counters["fma_per_s"] = benchmark::Counter ((double) state.iterations() * rows * J * n, benchmark::Counter::kIsRate);
}

void tanhKernel (benchmark::State& state)
{
    const int n = (int) state.range (0);
    std::vector<float> source ((std::size_t) n), v ((std::size_t) n);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = (float) i * 0.004f - 2.0f;
    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), v.begin());
        nam::detail::tanhInPlace (v.data(), n);
        benchmark::DoNotOptimize (v.data());
    }
    state.counters["values_per_s"] = benchmark::Counter ((double) state.iterations() * n, benchmark::Counter::kIsRate);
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
    for (auto [name, rows, spanRows, spans, addend] : { std::tuple { "kernel/conv16x49", 16, 16, 3, false }, std::tuple { "kernel/mix16x16", 16, 16, 1, true },
                                                        std::tuple { "kernel/conv8x25", 8, 8, 3, false }, std::tuple { "kernel/mix8x8", 8, 8, 1, true } })
        benchmark::RegisterBenchmark (name, [=] (benchmark::State& s) { kernel (s, rows, spanRows, spans, addend); })->Arg (64)->Arg (256);
    benchmark::RegisterBenchmark ("kernel/tanh", tanhKernel)->Arg (1024);
    return true;
}();
} // namespace

BENCHMARK_MAIN();
