#pragma once

// The signal every effect-block benchmark plays: two channels of noise at guitar level in
// 64-frame blocks at 48 kHz, a fresh block each time, and the cost counter they report.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace bench
{
constexpr double rateHz = 48000.0;
constexpr int frames = 64;

// Two channels of noise at guitar level, a fresh block each time the store wraps.
struct StereoBlocks
{
    std::vector<float> store[2];
    std::vector<float> work[2];
    size_t offset = 0;

    StereoBlocks()
    {
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> d (-0.3f, 0.3f);
        for (int c = 0; c < 2; ++c)
        {
            store[c].resize (frames * 1024);
            for (auto& x : store[c])
                x = d (rng);
            work[c].resize (frames);
        }
    }

    // The next block, copied into the work buffers so every block sees real audio.
    float* const* next() noexcept
    {
        for (int c = 0; c < 2; ++c)
            std::copy (store[c].begin() + (long) offset, store[c].begin() + (long) (offset + frames), work[c].begin());
        offset = (offset + frames) % store[0].size();
        ptrs[0] = work[0].data();
        ptrs[1] = work[1].data();
        return ptrs;
    }
    float* ptrs[2] {};
};

inline void report (benchmark::State& state)
{
    // Inverted rate of samples counted in billions: nanoseconds per stereo sample.
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * frames * 1e-9,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace bench
