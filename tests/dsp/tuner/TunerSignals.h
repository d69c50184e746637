#pragma once

// Test signals for the tuner suites: plucked strings, the timer's feeding of the ring and the
// DI recordings.

#include "dsp/tuner/AnalysisRing.h"

#include <cmath>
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

namespace tunertest
{
/** One string of a synthetic strum: partials f_h = h F0 sqrt (1 + B h^2) with amplitudes
    falling as 1/h, each decaying with its own time constant. */
struct SynthString
{
    double f0Hz = 0.0;         ///< F0 of the model
    double amplitude = 0.1;    ///< of the fundamental
    double decaySeconds = 2.0; ///< amplitude time constant of the fundamental
    double inharmonicity = 1e-4;
    double startSeconds = 0.0; ///< when it is plucked
    int harmonics = 12;
};

/** The frequency of a synthetic string's fundamental, f1 = F0 sqrt (1 + B). */
inline double fundamentalHz (const SynthString& s)
{
    return s.f0Hz * std::sqrt (1.0 + s.inharmonicity);
}

/** A strum of the given strings over `seconds`, plus white Gaussian noise of rms noiseRms
    and optional mains hum (humHz > 0, harmonics 1..5 falling by 6 dB each). */
inline std::vector<float> strum (const std::vector<SynthString>& strings, double seconds, double fs, double noiseRms,
                                 double humHz = 0.0, double humAmplitude = 0.0, unsigned seed = 11)
{
    const int n = (int) (seconds * fs);
    std::vector<double> x ((size_t) n, 0.0);
    constexpr double twoPi = 6.283185307179586;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> phase (0.0, twoPi);
    for (const auto& s : strings)
        for (int h = 1; h <= s.harmonics; ++h)
        {
            const double f = h * s.f0Hz * std::sqrt (1.0 + s.inharmonicity * h * h);
            if (f > 0.45 * fs)
                break;
            const double a = s.amplitude / h, tau = s.decaySeconds / (1.0 + 0.3 * (h - 1)), p = phase (rng);
            const int first = (int) (s.startSeconds * fs);
            for (int i = first; i < n; ++i)
            {
                const double t = (i - first) / fs;
                x[(size_t) i] += a * std::exp (-t / tau) * std::sin (twoPi * f * t + p);
            }
        }
    if (humHz > 0.0)
        for (int h = 1; h <= 5; ++h)
        {
            const double p = phase (rng);
            for (int i = 0; i < n; ++i)
                x[(size_t) i] += humAmplitude * std::pow (0.5, h - 1) * std::sin (twoPi * h * humHz * i / fs + p);
        }
    std::normal_distribution<double> g (0.0, noiseRms);
    std::vector<float> out ((size_t) n);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = (float) (x[(size_t) i] + (noiseRms > 0.0 ? g (rng) : 0.0));
    return out;
}
} // namespace tunertest
