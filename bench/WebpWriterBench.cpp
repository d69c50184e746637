// The WebP writer on a whole console picture at scale 2 (3344 x 1882, the sample console's
// drawn face) at quality 70, as the web export writes its large pictures: time per encode,
// and the peak of the process's resident memory above what it held before the first one.
// Run on demand: build/release/bench/webp_writer_bench

#include "ArtSets.h"
#include "SampleFace.h"

#include "face/SpriteWriter.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace
{
double residentPeakMb()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

void encodeConsolePicture (benchmark::State& state)
{
    const auto set = factoryart::sampleConsoleSet();
    const auto picture = factoryart::paintedImage (set.files.front());
    const double before = residentPeakMb();
    size_t bytes = 0;
    for (auto _ : state)
    {
        const auto encoded = face::encodeWebp (picture, 70.0f);
        bytes = encoded.getSize();
        benchmark::DoNotOptimize (encoded.getData());
    }
    state.counters["peak_MB_above_start"] = residentPeakMb() - before;
    state.counters["file_kB"] = (double) bytes / 1024.0;
    state.SetLabel (juce::String (picture.getWidth()).toStdString() + " x " + juce::String (picture.getHeight()).toStdString());
}
} // namespace

BENCHMARK (encodeConsolePicture)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_MAIN();
