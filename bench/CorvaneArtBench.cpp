// The Corvane cabin's light pictures over the built test factory folder: one light set made at
// scales 1 and 2 (time, the peak of live C++ heap bytes during the call, and the bytes the
// record holds), a half mix of the clean and dirty sets, and the art tool drawing and encoding
// the whole Corvane set. Run on demand: build/release/bench/corvane_art_bench

#include "ArtSets.h"
#include "CorvaneFaces.h"

#include "amps/halvor/CabinLight.h"
#include "appkit/Folders.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long long> live { 0 }, peak { 0 };
} // namespace

// Every C++ allocation counted with its size in front of it (libwebp's own state is not).
void* operator new (std::size_t size)
{
    auto* block = static_cast<std::size_t*> (std::malloc (size + 16));
    if (block == nullptr)
        throw std::bad_alloc();
    *block = size;
    const long long now = live += (long long) size;
    for (long long seen = peak.load(); now > seen && ! peak.compare_exchange_weak (seen, now);)
    {
    }
    return reinterpret_cast<char*> (block) + 16;
}
void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept
{
    if (p == nullptr)
        return;
    auto* block = reinterpret_cast<std::size_t*> (static_cast<char*> (p) - 16);
    live -= (long long) *block;
    std::free (block);
}
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }

namespace
{
void useTestFactory() { setenv (mirelka::appkit::factoryFolderVariable, QM_TEST_FACTORY_DIR, 1); }

void makeLightSet (benchmark::State& state)
{
    useTestFactory();
    const float scale = (float) state.range (0);
    std::size_t held = 0;
    long long rise = 0;
    for (auto _ : state)
    {
        const long long start = live.load();
        peak = start;
        const auto light = halvor::makeCabinLight (halvor::cleanLight, scale);
        rise = std::max (rise, peak.load() - start);
        held = halvor::heldBytes (*light);
        benchmark::DoNotOptimize (light.get());
    }
    state.counters["peak_MB"] = (double) rise / (1024.0 * 1024.0);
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
BENCHMARK_MAIN();
