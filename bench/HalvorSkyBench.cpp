// The Corvane sky's CPU side: building each lookup texture, the scene's own math per call
// beside the platform's, the craft traffic, and the drive's step per frame.

#include "BenchSkip.h"
#include "amps/halvor/HalvorDrive.h"
#include "amps/halvor/sky/CraftFiles.h"
#include "amps/halvor/sky/HalvorCraft.h"
#include "amps/halvor/sky/HalvorView.h"
#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/Textures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The view's step at 60 frames a second over ten minutes of flight with the storm on from 40 s,
// a strike every 2.5 s and the corridor rebuilt twice a second: the mean and the worst frame.
void ViewStepTenMinutes (benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    double worst = 0, total = 0;
    long frames = 0;
    for (auto _ : state)
    {
        halvor::HalvorView view;
        for (int i = 0; i < 60 * 600; ++i)
        {
            view.state.stormOn = i >= 60 * 40 ? 1 : 0;
            view.peak = i % 150 == 0 ? 0.8f : 0.002f;
            const auto start = clock::now();
            view.hearLevel (1.0 / 60);
            const double us = std::chrono::duration<double, std::micro> (clock::now() - start).count();
            worst = std::max (worst, us);
            total += us;
            ++frames;
        }
        benchmark::DoNotOptimize (view.state.x);
    }
    state.counters["mean_us"] = total / (double) frames;
    state.counters["worst_us"] = worst;
}
BENCHMARK (ViewStepTenMinutes)->Unit (benchmark::kMillisecond)->Iterations (3);

// How much the course cache grows over an hour of flight at cruise speed.
void CourseCachePerHour (benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        halvor::HalvorView view;
        const std::size_t before = view.state.courseCache.size();
        for (int i = 0; i < 60 * 3600; ++i)
            view.hearLevel (1.0 / 60);
        bytes = (view.state.courseCache.size() - before) * sizeof (halvor::HalvorView::Point2);
    }
    state.counters["bytes_per_hour"] = (double) bytes;
}
BENCHMARK (CourseCachePerHour)->Unit (benchmark::kMillisecond)->Iterations (1);

// The frame's inputs as the pipeline asks for them once a frame, on a flown view in storm.
void FrameInputs (benchmark::State& state)
{
    halvor::HalvorView view;
    view.state.stormOn = 1;
    for (int i = 0; i < 60 * 30; ++i)
        view.hearLevel (1.0 / 60);
    halvor::HalvorView::ViewSettings settings;
    std::int64_t frame = 0;
    for (auto _ : state)
    {
        const auto camera = view.camera (settings, 1672, 941, frame++, 0, false);
        const auto features = view.features();
        const auto lighting = view.lighting (features);
        benchmark::DoNotOptimize (camera.jitterX + features.intensity[0] + lighting.sunColour[0]);
    }
}
BENCHMARK (FrameInputs);

// The governor's bookkeeping per frame: 60 fps with GPU times, two seconds of records kept.
void GovernorNote (benchmark::State& state)
{
    halvor::FrameStats stats (true, 4, { 1.0, 0.9, 0.56, 0.3 });
    stats.levelCallback = [&stats] (int) { stats.level = 0; };
    for (int i = 0; i < 300; ++i)
        stats.note (1.0 / 60, 6.0, false);
    int i = 0;
    for (auto _ : state)
    {
        stats.note (1.0 / 60 + (i & 7) * 1e-4, 6.0 + (i & 3) * 0.1, false);
        ++i;
    }
    benchmark::DoNotOptimize (stats.meanFrame);
}
BENCHMARK (GovernorNote);
} // namespace

// The craft the build drew into its test factory folder.
int describeBuiltCraft (halvor::HalvorCraft& craft)
{
    const auto folder = std::filesystem::path (QM_TEST_FACTORY_DIR) / "Faces" / "CorvaneAmp" / "craft";
    const auto read = [folder] (const std::string& path) {
        std::ifstream in (folder / path, std::ios::binary);
        return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    };
    return halvor::describeCraft (
        craft, [read] (const std::string& p) { const auto t = read (p); return std::vector<std::uint8_t> (t.begin(), t.end()); }, read);
}

// The craft step per 60 Hz frame over a minute with all five kinds active: as spawn plans
// them (far apart, mostly skipped by their bounding spheres), or all five met head-on, so
// every member looks ahead, dodges and is checked against the hull every frame.
void CraftStepAllKinds (benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    const bool headOn = state.range (0) != 0;
    double worst = 0, total = 0;
    long frames = 0;
    for (auto _ : state)
    {
        halvor::HalvorView::Options options;
        options.craft = false;
        halvor::HalvorView view (options);
        halvor::HalvorCraft craft;
        QM_BENCH_SKIP_IF (state, describeBuiltCraft (craft) != 5, "no craft in the test factory folder");
        craft.step (0, view.shipNow());
        for (int k = 0; k < 5; ++k)
        {
            auto& e = craft.encounters[(std::size_t) k];
            if (! e.active)
                craft.spawn (k);
            if (headOn)
            {
                e.heading = view.state.heading + 3.141592653589793;
                e.t0 = 20 + 2.0 * k;
                const double reach = (view.state.speed + e.speed) * e.t0;
                e.meeting = { view.state.x + std::sin (view.state.heading) * reach, -0.009, view.state.z + std::cos (view.state.heading) * reach };
            }
        }
        for (int i = 0; i < 60 * 60; ++i)
        {
            view.hearLevel (1.0 / 60);
            const auto ship = view.shipNow();
            const auto start = clock::now();
            craft.step (1.0 / 60, ship);
            const double us = std::chrono::duration<double, std::micro> (clock::now() - start).count();
            worst = std::max (worst, us);
            total += us;
            ++frames;
        }
        int active = 0;
        for (const auto& e : craft.encounters)
            active += e.active;
        state.counters["active_at_end"] = active;
    }
    state.counters["mean_us"] = total / (double) frames;
    state.counters["worst_us"] = worst;
}
BENCHMARK (CraftStepAllKinds)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (2);

// One spawn of each kind: the view's 360 s track and the search for a meeting time.
void CraftSpawn (benchmark::State& state)
{
    halvor::HalvorView::Options options;
    options.craft = false;
    halvor::HalvorView view (options);
    halvor::HalvorCraft craft;
    craft.step (0, view.shipNow());
    const int kind = (int) state.range (0);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (craft.spawn (kind));
        craft.spawnCount[(std::size_t) kind] = 0;
    }
}
BENCHMARK (CraftSpawn)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);

// The drive's step of one 60 Hz frame a minute into the flight, hearing a guitar, in the calm
// (0) and the storm (1), with the five craft kinds described to its traffic.
void DriveAdvance (benchmark::State& state)
{
    halvor::HalvorDrive drive;
    QM_BENCH_SKIP_IF (state, describeBuiltCraft (drive.view.craft) != 5, "no craft in the test factory folder");
    drive.setGear (state.range (0) != 0 ? 1 : 2);
    drive.setHearing (true);
    for (int i = 0; i < 60 * 60; ++i)
    {
        drive.hear (0.2f * (float) (i % 7), 1.0f);
        drive.advance (1.0 / 60);
    }
    int i = 0;
    for (auto _ : state)
    {
        drive.hear (0.2f * (float) (++i % 7), 1.0f);
        drive.advance (1.0 / 60);
    }
    state.counters["quality"] = drive.view.quality;
}
BENCHMARK (DriveAdvance)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
