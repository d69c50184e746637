// Cost of the Vintry skies. On GL: a whole sky frame with glFinish on Mesa at CLEAN and
// HI-GAIN at the default editor's sky (838 x 148), the full stage's (1368 x 241) and twice
// that (2736 x 482), and at the default size its split between the nebulae and the star
// cells; the flight's step; the CPU twin per pixel; the art tool's four still skies. On the
// CPU: the three nebulae and a field's construction, its step, one paint of the star field
// at the same three sizes, and the still sky's first and later paints.
// Run on demand, on two cores: LP_NUM_THREADS=2 taskset -c 0,1 build/release/bench/vintry_sky_bench

#include "BenchSkip.h"
#include "ArtSets.h"
#include "VintryFace.h"

#include "amps/vintry/CockpitArt.h"
#include "amps/vintry/GlSky.h"
#include "amps/vintry/Space.h"
#include "appkit/Folders.h"
#include "gl/Glsl.h"
#include "support/gl/GlKit.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr int sizes[3][2] = { { 838, 148 }, { 1368, 241 }, { 2736, 482 } };

/** The sky shader with the nebulae or the stars left out, for the split of a frame. */
std::string shaderPart (int part)
{
    auto text = juce::String (glsl::load ("vintry/sky.frag"));
    if (part == 1) // nebulae only
        for (const char* layer : { "0.0, uDrift.x", "1.0, uDrift.y", "2.0, uDrift.z", "3.0, uDrift.w" })
            text = text.replace ("col = col + layer (uv, dir, " + juce::String (layer) + ");", "");
    if (part == 2) // stars only
        text = text.replace ("col = col + cloud (uv, 0.0, uCloudDrift.x);", "").replace ("col = col + cloud (uv, 1.0, uCloudDrift.y);", "");
    return text.toStdString();
}

// Arguments: the size (0 default, 1 stage, 2 twice), the detent (0 CLEAN, 3 HI-GAIN), and the
// part (0 whole, 1 nebulae only, 2 stars only).
void glFrame (benchmark::State& state)
{
    qmtest::GlScreen screen;
    QM_BENCH_SKIP_IF (state, ! screen.unavailable.empty(), screen.unavailable.c_str());
    const int w = sizes[state.range (0)][0], h = sizes[state.range (0)][1];
    const float value = (float) state.range (1) / 3.0f;
    vintry::SkyProgram program;
    if (state.range (2) != 0)
        program.fragmentText = shaderPart ((int) state.range (2));
    bool built = false;
    screen.run ([&] { built = program.build(); });
    QM_BENCH_SKIP_IF (state, ! built, program.error.c_str());
    // The windshield: 210 of the glass's 241 rows, at its foot.
    const float shieldHeight = (float) h * 210.0f / 241.0f;
    const auto sky = vintry::firstFrameState (value);
    screen.run ([&] {
        qmtest::Offscreen target (w, h);
        program.draw (sky, 0, 0, w, h, 0.0f, 0.0f, (float) w, shieldHeight); // the driver compiles on first use
        juce::gl::glFinish();
        for (auto _ : state)
        {
            program.draw (sky, 0, 0, w, h, 0.0f, 0.0f, (float) w, shieldHeight);
            juce::gl::glFinish();
        }
        program.release();
    });
}

void stepSky (benchmark::State& state)
{
    vintry::SkyState sky;
    int i = 0;
    for (auto _ : state)
    {
        vintry::stepSky (sky, 1.0 / 60.0, 1.0f, (float) (i++ % 7) / 7.0f, worlds::Ear::Heard { 0.1f, 1.5f });
        benchmark::DoNotOptimize (sky.travel);
    }
}

// Argument: the detent.
void skyPixel (benchmark::State& state)
{
    const auto u = vintry::skyUniforms (vintry::firstFrameState ((float) state.range (0) / 3.0f), 0, 0, 1368, 210);
    float x = 0.0f;
    for (auto _ : state)
    {
        const auto c = vintry::skyPixel (u, x, 120.5f);
        benchmark::DoNotOptimize (c);
        x = x > 1367.0f ? 0.5f : x + 1.0f;
    }
    state.SetItemsProcessed (state.iterations());
}

void stillSkies (benchmark::State& state)
{
    const auto set = factoryart::vintrySet();
    for (auto _ : state)
        for (const auto& file : set.files)
            if (file.name.startsWith ("sky-"))
                benchmark::DoNotOptimize (factoryart::bytesOf (file).getSize());
}

void makeNebulae (benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::Random random (vintry::StarField::seed);
        for (int i = 0; i < vintry::StarField::starCount * 4; ++i)
            random.nextFloat();
        for (int n = 0; n < 3; ++n)
            benchmark::DoNotOptimize (vintry::StarField::makeNebula (random).getWidth());
    }
}

void fieldConstruction (benchmark::State& state)
{
    vintry::StarField::nebulae();
    for (auto _ : state)
    {
        vintry::StarField field;
        benchmark::DoNotOptimize (field.stars.data());
    }
}

void fieldStep (benchmark::State& state)
{
    vintry::StarField field;
    for (auto _ : state)
    {
        field.step (1.0f / 60.0f, 1.0f, 0.3f);
        benchmark::DoNotOptimize (field.stars.data());
    }
}

// Arguments: the size, and the detent flown to for two seconds before.
void fieldPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const int w = sizes[state.range (0)][0], h = sizes[state.range (0)][1];
    vintry::Space space;
    double now = 10.0;
    space.clock = [&now] { return now; };
    space.setSize (w, h);
    space.setVisible (true);
    space.drive = (float) state.range (1) / 3.0f;
    for (int i = 0; i < 121; ++i, now += 1.0 / 60.0)
        space.step();
    juce::Image image (juce::Image::RGB, w, h, false);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        space.paintEntireComponent (g, false);
    }
}

// Argument: 1 for the first paint (the picture read and resampled), 0 for a later one.
void stillSkyPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ::setenv (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR, 1);
    ::unsetenv (vintry::artDirVariable);
    vintry::StillSky sky;
    sky.setSize (838, 148);
    sky.setVisible (true);
    sky.setChannel (2);
    juce::Image image (juce::Image::RGB, 838, 148, false);
    const bool first = state.range (0) != 0;
    for (auto _ : state)
    {
        if (first)
        {
            state.PauseTiming();
            sky.setVisible (false); // lets the pictures go
            sky.setVisible (true);
            state.ResumeTiming();
        }
        juce::Graphics g (image);
        sky.paintEntireComponent (g, false);
    }
    if (sky.resamples < 1)
        state.SkipWithError ("no still sky in the test factory folder");
}
} // namespace

BENCHMARK (glFrame)->ArgsProduct ({ { 0, 1, 2 }, { 0, 3 }, { 0 } })->Unit (benchmark::kMillisecond)->Iterations (12)->UseRealTime();
BENCHMARK (glFrame)->ArgsProduct ({ { 0 }, { 0, 3 }, { 1, 2 } })->Unit (benchmark::kMillisecond)->Iterations (12)->UseRealTime();
BENCHMARK (stepSky)->Unit (benchmark::kNanosecond);
BENCHMARK (skyPixel)->Arg (0)->Arg (3)->Unit (benchmark::kMicrosecond);
BENCHMARK (stillSkies)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK (makeNebulae)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (fieldConstruction)->Unit (benchmark::kMicrosecond);
BENCHMARK (fieldStep)->Unit (benchmark::kMicrosecond);
BENCHMARK (fieldPaint)->ArgsProduct ({ { 0, 1, 2 }, { 0, 3 } })->Unit (benchmark::kMillisecond);
BENCHMARK (stillSkyPaint)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
