#pragma once

#include <vector>

namespace dsp
{
/** Settings of resampleKaiser. */
struct ResampleOptions
{
    int taps = 32;        ///< kernel half-width in input samples (taps per side)
    double beta = 8.0;    ///< Kaiser window shape
    double cutoff = 0.95; ///< fraction of the lower Nyquist frequency
};

/** Modified Bessel function of the first kind, order zero (power series, at most 64 terms). */
double besselI0 (double x) noexcept;

/** Converts a whole block (an impulse response, not a stream) from sourceRate to targetRate
    with a Kaiser-windowed sinc whose kernel is normalised to unit sum, so levels are kept;
    callers converting a response scale it by sourceRate / targetRate. Empty when refused
    (bad pointer, count or rates, more than 2^24 outputs, taps above 4096, beta above 53). */
std::vector<float> resampleKaiser (const float* samples, int count, double sourceRate, double targetRate,
                                   const ResampleOptions& options = {});
} // namespace dsp
