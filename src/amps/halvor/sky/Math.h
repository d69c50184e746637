#pragma once

// The Corvane scene's own double-precision routines. The sky, its course, lightning and lookup
// textures must come out the same on every platform, so they take their trigonometry and
// exponentials from here (the fdlibm algorithms and constants) rather than from the C library.
namespace halvor::math
{
/** Sine; beyond 2^20 · π/2 the platform's sine, since the large-argument reduction is not here. */
double sin (double x);
/** Cosine; beyond 2^20 · π/2 the platform's cosine. */
double cos (double x);
/** e^x; exactly 2.718281828459045 at 1, +∞ above 709.782712893384, 0 below −745.1332191019411. */
double exp (double x);
double atan (double x);
double atan2 (double y, double x);
/** NaN outside −1 … 1. */
double acos (double x);
/** √(a² + b²) without overflow; +∞ when either is infinite, even beside a NaN. */
double hypot (double a, double b);
/** √(a² + b² + c²) without overflow; +∞ when any is infinite, even beside a NaN. */
double hypot3 (double a, double b, double c);
/** The nearest integer, halves upwards (−2.5 gives −2, −0.5 gives −0), with no added 0.5. */
double round (double x);

/** x = n · π/2 + (y0 + y1), for |x| up to 2^20 · π/2. */
struct Reduced
{
    int n = 0;
    double y0 = 0.0, y1 = 0.0;
    bool tooLarge = false; ///< |x| above 2^20 · π/2 (or not finite): n, y0 and y1 mean nothing
};
Reduced remPio2 (double x);
/** sin (x + y) for |x| ≤ π/4; y is the tail of x, used only when iy is not 0. */
double kernelSin (double x, double y, int iy);
/** cos (x + y) for |x| ≤ π/4. */
double kernelCos (double x, double y);
} // namespace halvor::math
