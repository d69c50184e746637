// One clean-match fit of a real capture: loading ac10.nam into a stage, measuring its response
// at the fifteen test frequencies and searching the phase model up to the default maximum
// lag (5 ms). Run: build/release/bench/clean_match_fit_bench

#include "capture/core/FitEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
std::filesystem::path fixtures()
{
    if (const char* env = std::getenv ("QM_FIXTURES"); env != nullptr && *env != 0)
        return env;
    return QM_FIXTURES_DIR;
}

void fitAc10 (benchmark::State& state)
{
    std::ifstream in (fixtures() / "nam" / "ac10.nam", std::ios::binary);
    const std::vector<std::uint8_t> bytes { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    const core::PackReader reader = [&bytes] (const std::string&) { return bytes; };
    device::CaptureSet captures;
    captures.files.emplace_back();
    captures.files.back().file = "ac10.nam";
    std::size_t matches = 0;
    for (auto _ : state)
    {
        const auto found = core::fitModels (captures, reader, {}, 0.0, 48000.0);
        matches += found.size();
        benchmark::DoNotOptimize (found);
    }
    state.counters["matched"] = (double) matches / (double) state.iterations();
}
BENCHMARK (fitAc10)->Unit (benchmark::kMillisecond)->UseRealTime();

// The phase search alone on a measured-like response: a delay and two all-passes.
void fitPhaseOnly (benchmark::State& state)
{
    std::vector<std::complex<double>> h;
    for (const double f : core::fitFrequencies)
        h.push_back (std::polar (0.5, -2.0 * 3.14159265358979323846 * f * 23.0 / 48000.0 - 2.0 * std::atan (f / 90.0)));
    for (auto _ : state)
        benchmark::DoNotOptimize (core::fitPhase (core::fitFrequencies, h, 0, false, 48000.0));
}
BENCHMARK (fitPhaseOnly)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
