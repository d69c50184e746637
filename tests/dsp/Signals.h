#pragma once

// Test signals and a tone probe shared by the DSP tests, in plain double arithmetic.

#include "support/Chunks.h"

#include <complex>
#include <cmath>
#include <random>
#include <vector>

namespace qmtest
{
/** n samples of white noise, uniform in [-1, 1), the same for the same seed. */
inline std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = u (rng);
    return v;
}

/** n samples of a sine at f Hz sampled at fs, starting at phase (radians). */
inline std::vector<float> sine (int n, double f, double fs, double amplitude = 1.0, double phase = 0.0)
{
    constexpr double pi = 3.141592653589793;
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * f * i / fs + phase));
    return x;
}

/** Amplitude and phase of the component at f in x (a whole number of cycles over x.size()). */
inline std::complex<double> toneAt (const std::vector<float>& x, double f, double fs)
{
    constexpr double pi = 3.141592653589793;
    std::complex<double> sum;
    for (size_t i = 0; i < x.size(); ++i)
        sum += (double) x[i] * std::polar (1.0, -2.0 * pi * f * (double) i / fs);
    return sum * (2.0 / (double) x.size());
}

/** Sample t of x delayed by d samples, silence before the start and after the end. */
inline float delayed (const std::vector<float>& x, long t, long d)
{
    const long i = t - d;
    return (i >= 0 && i < (long) x.size()) ? x[(size_t) i] : 0.0f;
}
} // namespace qmtest
