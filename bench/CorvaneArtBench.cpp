// The Corvane cabin's light pictures over the built test factory folder: one light set made at
// scales 1 and 2 (time, the rise of the resident peak during the call, and the bytes the
// record holds), a half mix of the clean and dirty sets, and the art tool drawing and encoding
// the whole Corvane set. Run on demand: build/release/bench/corvane_art_bench

#include "ArtSets.h"
#include "CorvaneFaces.h"

#include "amps/halvor/CabinLight.h"
#include "appkit/Folders.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

namespace
{
long long residentPeakKb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The rise of the resident peak while one light set is made, in a fresh process of its own
// (this program started with --light-peak), so that no earlier peak or kept heap hides it;
// libwebp's own buffers count too.
double lightSetPeakMb (float scale)
{
    const auto command = "'" + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString()
                         + "' --light-peak " + std::to_string (scale);
    FILE* out = popen (command.c_str(), "r");
    if (out == nullptr)
        return -1;
    double mb = -1;
    if (std::fscanf (out, "%lf", &mb) != 1)
        mb = -1;
    pclose (out);
    return mb;
}
} // namespace

namespace
{
void useTestFactory() { setenv (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR, 1); }

void makeLightSet (benchmark::State& state)
{
    useTestFactory();
    const float scale = (float) state.range (0);
    std::size_t held = 0;
    for (auto _ : state)
    {
        const auto light = halvor::makeCabinLight (halvor::cleanLight, scale);
        held = halvor::heldBytes (*light);
        benchmark::DoNotOptimize (light.get());
    }
    state.counters["peak_MB"] = lightSetPeakMb (scale);
    state.counters["held_MB"] = (double) held / (1024.0 * 1024.0);
}

void halfMix (benchmark::State& state)
{
    useTestFactory();
    const auto clean = halvor::makeCabinLight (halvor::cleanLight, 1.0f), dirty = halvor::makeCabinLight (halvor::dirtyLight, 1.0f);
    halvor::LightMix mix;
    for (auto _ : state)
    {
        mix.reset();
        benchmark::DoNotOptimize (&mix.mix (32, -1, clean.get(), dirty.get(), nullptr));
    }
}

void drawCorvaneSet (benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        bytes = 0;
        for (const auto& file : factoryart::corvaneFacesSet ({}).files)
            bytes += factoryart::bytesOf (file).getSize();
    }
    state.counters["files_kB"] = (double) bytes / 1024.0;
}
} // namespace

BENCHMARK (makeLightSet)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (halfMix)->Unit (benchmark::kMillisecond);
BENCHMARK (drawCorvaneSet)->Unit (benchmark::kMillisecond)->Iterations (1);

int main (int argc, char** argv)
{
    if (argc == 3 && std::string (argv[1]) == "--light-peak")
    {
        useTestFactory();
        const long long before = residentPeakKb();
        const auto light = halvor::makeCabinLight (halvor::cleanLight, std::stof (argv[2]));
        std::printf ("%f\n", (double) (residentPeakKb() - before) / 1024.0 + (light != nullptr ? 0.0 : -1e9));
        return 0;
    }
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
