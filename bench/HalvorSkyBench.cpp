// The Corvane sky's CPU side: building each lookup texture, and the scene's own math per call
// beside the platform's.

#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/Textures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void GloryTable (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (halvor::gloryTable());
}
BENCHMARK (GloryTable)->Unit (benchmark::kMillisecond);

// 64 000 texels, each with two 27-cell searches and three fractal sums.
void Noise3Texture (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (halvor::noise3Texture());
}
BENCHMARK (Noise3Texture)->Unit (benchmark::kMillisecond);

void Noise2Texture (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (halvor::noise2Texture());
}
BENCHMARK (Noise2Texture)->Unit (benchmark::kMillisecond);

// Arguments over the range the scene uses: angles of a few turns, exponents of easing.
std::vector<double> arguments (double lo, double hi)
{
    std::vector<double> v (1024);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = lo + (hi - lo) * (double) ((i * 7919) % v.size()) / (double) v.size();
    return v;
}

// Both sides are called through a pointer, so the call costs the same.
void OneArgument (benchmark::State& state, double (*f) (double), double lo, double hi)
{
    const auto args = arguments (lo, hi);
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (f (args[i]));
        i = (i + 1) & 1023;
    }
}

double platformSin (double x) { return std::sin (x); }
double platformCos (double x) { return std::cos (x); }
double platformExp (double x) { return std::exp (x); }

BENCHMARK_CAPTURE (OneArgument, sin_scene, halvor::math::sin, -20.0, 20.0);
BENCHMARK_CAPTURE (OneArgument, sin_platform, platformSin, -20.0, 20.0);
BENCHMARK_CAPTURE (OneArgument, cos_scene, halvor::math::cos, -20.0, 20.0);
BENCHMARK_CAPTURE (OneArgument, cos_platform, platformCos, -20.0, 20.0);
BENCHMARK_CAPTURE (OneArgument, exp_scene, halvor::math::exp, -30.0, 5.0);
BENCHMARK_CAPTURE (OneArgument, exp_platform, platformExp, -30.0, 5.0);

void TwoArguments (benchmark::State& state, double (*f) (double, double))
{
    const auto ys = arguments (-5.0, 5.0), xs = arguments (-3.0, 7.0);
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (f (ys[i], xs[(i * 3) & 1023]));
        i = (i + 1) & 1023;
    }
}

double platformAtan2 (double y, double x) { return std::atan2 (y, x); }

BENCHMARK_CAPTURE (TwoArguments, atan2_scene, halvor::math::atan2);
BENCHMARK_CAPTURE (TwoArguments, atan2_platform, platformAtan2);
} // namespace

BENCHMARK_MAIN();
