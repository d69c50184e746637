#pragma once

// Vector kernels written once over a lane type and compiled per instruction set, each in
// its own translation unit with its own flags (WideAvx2.cpp, WideAvx512.cpp). Only plain
// pointers cross this boundary, so no inline library code is compiled with wider flags
// than the baseline. Internal to the model layer.

namespace nam::detail
{
/** The vector kernels of one instruction set. */
struct WideKernels
{
    /** Y[r][0:n] = (accumulate ? Y[r] : 0) + bias[r] + sum_j W[r * J + j] X[j][0:n] for
        r < rows, row r of Y at Y + r * yStride; bias may be null. */
    void (*gemm) (const float* W, int rows, int J, const float* const* X, const float* bias, float* Y, long yStride, int n, bool accumulate);
    /** In-place tanh, accurate to a few float ulps. */
    void (*tanh) (float* v, int n);
    /** In-place 1 / (1 + exp (-v)), accurate to a few float ulps. */
    void (*sigmoid) (float* v, int n);
    /** In-place v / (1 + exp (-v)). */
    void (*silu) (float* v, int n);
};

const WideKernels* avx2Kernels();   // AVX2 + FMA
const WideKernels* avx512Kernels(); // AVX-512 F/DQ (+ the AVX2 set)
} // namespace nam::detail

#ifdef QM_NAM_WIDE_IMPLEMENTATION
// Included once by each per-instruction-set file after it defines `struct Lanes`.
namespace nam::detail
{
namespace
{
using V = Lanes::V;
constexpr int L = Lanes::width;

inline V expLanes (V x)
{
    // exp by range reduction to [-ln2/2, ln2/2] and a degree-6 polynomial (about 1 ulp).
    x = Lanes::min (Lanes::max (x, Lanes::set (-87.3f)), Lanes::set (88.3f));
    const V n = Lanes::roundNearest (Lanes::mul (x, Lanes::set (1.44269504088896341f)));
    x = Lanes::fnmadd (n, Lanes::set (0.693359375f), x);
    x = Lanes::fnmadd (n, Lanes::set (-2.12194440e-4f), x);
    V p = Lanes::set (1.9875691500e-4f);
    p = Lanes::fmadd (p, x, Lanes::set (1.3981999507e-3f));
    p = Lanes::fmadd (p, x, Lanes::set (8.3334519073e-3f));
    p = Lanes::fmadd (p, x, Lanes::set (4.1665795894e-2f));
    p = Lanes::fmadd (p, x, Lanes::set (1.6666665459e-1f));
    p = Lanes::fmadd (p, x, Lanes::set (5.0000001201e-1f));
    p = Lanes::fmadd (p, Lanes::mul (x, x), Lanes::add (x, Lanes::set (1.0f)));
    return Lanes::mul (p, Lanes::pow2 (n));
}

inline V tanhLanes (V x)
{
    const V ax = Lanes::abs (x);
    // Small arguments: odd polynomial; large: 1 - 2 / (exp (2|x|) + 1) with the sign restored.
    const V z = Lanes::mul (x, x);
    V p = Lanes::set (-5.70498872745e-3f);
    p = Lanes::fmadd (p, z, Lanes::set (2.06390887954e-2f));
    p = Lanes::fmadd (p, z, Lanes::set (-5.37397155531e-2f));
    p = Lanes::fmadd (p, z, Lanes::set (1.33314422036e-1f));
    p = Lanes::fmadd (p, z, Lanes::set (-3.33332819422e-1f));
    const V small = Lanes::fmadd (Lanes::mul (p, z), x, x);
    const V e = expLanes (Lanes::add (ax, ax));
    // 2 / (e + 1) by a reciprocal estimate and one Newton step (about 1e-7 absolute).
    const V d = Lanes::add (e, Lanes::set (1.0f));
    V q = Lanes::reciprocal (d);
    q = Lanes::mul (q, Lanes::fnmadd (d, q, Lanes::set (2.0f)));
    const V large = Lanes::sub (Lanes::set (1.0f), Lanes::add (q, q));
    return Lanes::select (Lanes::less (ax, Lanes::set (0.625f)), small, Lanes::copySign (large, x));
}

inline V sigmoidLanes (V x)
{
    const V one = Lanes::set (1.0f);
    return Lanes::div (one, Lanes::add (one, expLanes (Lanes::sub (Lanes::set (0.0f), x))));
}

template <typename F>
inline void mapInPlace (float* v, int n, F f)
{
    int t = 0;
    for (; t + L <= n; t += L)
        Lanes::store (v + t, f (Lanes::load (v + t)));
    if (t < n)
        Lanes::storePart (v + t, f (Lanes::loadPart (v + t, n - t)), n - t);
}

void tanhWide (float* v, int n) { mapInPlace (v, n, tanhLanes); }
void sigmoidWide (float* v, int n) { mapInPlace (v, n, sigmoidLanes); }
void siluWide (float* v, int n)
{
    mapInPlace (v, n, [] (V x) { return Lanes::mul (x, sigmoidLanes (x)); });
}

// R output rows by C vectors of frames, accumulated over all J inputs in registers.
template <int R, int C, bool Part>
inline void gemmTile (const float* W, int J, const float* const* X, const float* bias, float* Y0, long yStride, int t, int part, bool accumulate)
{
    float* Y[R];
    for (int r = 0; r < R; ++r)
        Y[r] = Y0 + r * yStride;
    V acc[R][C];
    for (int r = 0; r < R; ++r)
    {
        const V b = bias ? Lanes::set (bias[r]) : Lanes::set (0.0f);
        for (int c = 0; c < C; ++c)
        {
            if (accumulate)
                acc[r][c] = Lanes::add (Part ? Lanes::loadPart (Y[r] + t + c * L, part) : Lanes::load (Y[r] + t + c * L), b);
            else
                acc[r][c] = b;
        }
    }
    for (int j = 0; j < J; ++j)
    {
        const float* x = X[j] + t;
        V xv[C];
        for (int c = 0; c < C; ++c)
            xv[c] = Part ? Lanes::loadPart (x + c * L, part) : Lanes::load (x + c * L);
        for (int r = 0; r < R; ++r)
        {
            const V w = Lanes::set (W[r * J + j]);
            for (int c = 0; c < C; ++c)
                acc[r][c] = Lanes::fmadd (w, xv[c], acc[r][c]);
        }
    }
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c)
        {
            if (Part)
                Lanes::storePart (Y[r] + t + c * L, acc[r][c], part);
            else
                Lanes::store (Y[r] + t + c * L, acc[r][c]);
        }
}

// All output rows for one stretch of frames, four at a time: the stretch of every input row
// stays in the first-level cache while the rows are swept.
template <int C, bool Part>
inline void gemmColumns (const float* W, int rows, int J, const float* const* X, const float* bias, float* Y, long yStride, int t, int part, bool accumulate)
{
    int r = 0;
    for (; r + 4 <= rows; r += 4)
        gemmTile<4, C, Part> (W + r * J, J, X, bias ? bias + r : nullptr, Y + r * yStride, yStride, t, part, accumulate);
    const float* w = W + r * J;
    const float* b = bias ? bias + r : nullptr;
    float* y = Y + r * yStride;
    switch (rows - r)
    {
        case 3: gemmTile<3, C, Part> (w, J, X, b, y, yStride, t, part, accumulate); break;
        case 2: gemmTile<2, C, Part> (w, J, X, b, y, yStride, t, part, accumulate); break;
        case 1: gemmTile<1, C, Part> (w, J, X, b, y, yStride, t, part, accumulate); break;
        default: break;
    }
}

void gemmWide (const float* W, int rows, int J, const float* const* X, const float* bias, float* Y, long yStride, int n, bool accumulate)
{
    // Up to Lanes::tileVectors vectors of frames per tile: as many accumulators as registers allow.
    constexpr int T = Lanes::tileVectors;
    int t = 0;
    for (; t + T * L <= n; t += T * L)
        gemmColumns<T, false> (W, rows, J, X, bias, Y, yStride, t, 0, accumulate);
    if constexpr (T > 2)
        for (; t + 2 * L <= n; t += 2 * L)
            gemmColumns<2, false> (W, rows, J, X, bias, Y, yStride, t, 0, accumulate);
    for (; t + L <= n; t += L)
        gemmColumns<1, false> (W, rows, J, X, bias, Y, yStride, t, 0, accumulate);
    if (t < n)
        gemmColumns<1, true> (W, rows, J, X, bias, Y, yStride, t, n - t, accumulate);
}

const WideKernels wideKernels = { gemmWide, tanhWide, sigmoidWide, siluWide };
} // namespace
} // namespace nam::detail
#endif
