#pragma once

// Test signals for the tuner suites: plucked strings, the timer's feeding of the ring and the
// DI recordings.

#include "dsp/tuner/AnalysisRing.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tunertest
{
/** A Karplus-Strong pluck: a delay of `delay` samples behind a two-point average. The average
    delays every harmonic by half a sample, so the tone is exactly harmonic at
    fs / (delay + 0.5); `truthHz` receives that. */
inline std::vector<float> karplusStrong (int n, int delay, double fs, double& truthHz, unsigned seed = 1,
                                         double loss = 0.9995)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    std::vector<float> line ((size_t) delay);
    for (auto& v : line)
        v = u (rng);
    std::vector<float> out ((size_t) n);
    float previous = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float x = line[(size_t) (i % delay)];
        const float y = (float) (loss * 0.5 * (x + previous));
        previous = x;
        line[(size_t) (i % delay)] = y;
        out[(size_t) i] = x;
    }
    truthHz = fs / (delay + 0.5);
    return out;
}

/** Feeds a ring as the processor's 33 ms timer sees it: each tick pushes the samples of
    33 ms (in a few uneven chunks, as audio blocks arrive) and then calls tick (now ms). */
inline void feedByTicks (AnalysisRing& ring, const std::vector<float>& x, double fs, uint32_t& nowMs,
                         const std::function<void (uint32_t)>& tick)
{
    const auto perTick = (size_t) (fs * 0.033);
    static constexpr int chunks[] = { 64, 128, 37, 256, 480, 5 };
    size_t pos = 0, which = 0;
    while (pos < x.size())
    {
        const size_t end = std::min (x.size(), pos + perTick);
        while (pos < end)
        {
            const size_t n = std::min (end - pos, (size_t) chunks[which++ % std::size (chunks)]);
            ring.push (x.data() + pos, (int) n);
            pos += n;
        }
        nowMs += 33;
        tick (nowMs);
    }
}

/** A DI recording from the fixtures, mono floats at 48 kHz. */
std::vector<float> readFixtureAudio (const std::string& name);
} // namespace tunertest
