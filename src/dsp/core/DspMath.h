#pragma once

// The chain's own double-precision transcendental routines. Designs and smoothing use
// these instead of the C runtime's so that coefficients are identical on every platform.
// None allocates, throws or keeps state; all may be called from the audio thread.

namespace dsp
{
/** Taylor polynomial of sin(r) through r^15, for a reduced angle |r| <= pi/4. */
double sinKernel (double r) noexcept;
/** Taylor polynomial of cos(r) through r^16, for a reduced angle |r| <= pi/4. */
double cosKernel (double r) noexcept;
/** Remainder of x - k pi/2 for |x| < 2^24 (pi/2 in three parts); k & 3 goes to quadrant. */
double reduceQuadrant (double x, int& quadrant) noexcept;

/** Sine of radians; NaN for |x| >= 2^24, infinity or NaN. */
double sin (double x) noexcept;
/** Cosine of radians; NaN for |x| >= 2^24, infinity or NaN. */
double cos (double x) noexcept;
/** Sine and cosine of radians from one reduction, the same values sin and cos give. */
void sinCos (double x, double& sine, double& cosine) noexcept;
/** Tangent of radians; NaN for |x| >= 2^24, infinity or NaN. */
double tan (double x) noexcept;

/** 2 atanh(t), i.e. ln m for t = (m - 1) / (m + 1). */
double logSeries (double t) noexcept;
/** Base-2 logarithm: -inf at 0, NaN below 0. */
double log2 (double x) noexcept;
/** Base-10 logarithm: -inf at 0, NaN below 0. */
double log10 (double x) noexcept;

/** 2 to the power x: +inf from 1024 (after rounding) up, 0 at -1075 and below. */
double exp2 (double x) noexcept;
/** 10 to the power x: +inf from 308.26 up, 0 at -324 and below. */
double exp10 (double x) noexcept;

/** Equal within the float tolerance: the difference is at most the smallest normal float or
    at most the float epsilon times the larger magnitude; non-finite values only when equal. */
bool sameValue (float a, float b) noexcept;
} // namespace dsp
