#pragma once

// Vector kernels written once over a lane type and compiled per instruction set, each in
// its own translation unit with its own flags (WideAvx2.cpp, WideAvx512.cpp). Only plain
// pointers cross this boundary, so no inline library code is compiled with wider flags
// than the baseline. Internal to the model layer.

namespace nam::detail
{
/** `count` input rows of a matrix product, row i at data + i * stride. */
struct RowSpan
{
    const float* data;
    long stride;
    int count;
};

/** Rows of the next tile of the vector matrix kernel when `remaining` output rows are left:
    six where possible, and never a tail of one or two rows when four can avoid it (16 rows
    are 6 + 6 + 4, 8 are 4 + 4). Weights are tiled to match. Internal linkage: the copies
    compiled with wider flags are never shared with the baseline. */
static constexpr int gemmTileRows (int remaining) noexcept
{
    return remaining == 6 || remaining >= 10 ? 6 : remaining >= 7 ? 4 : remaining;
}

/** The vector kernels of one instruction set. */
struct WideKernels
{
    /** Y[r][0:n] = addend[r] + bias[r] + sum_j W[r][j] X[j][0:n] for r < rows, where X is the
        spans' rows in order and W is tiled (see tileWeights); row r of Y is at Y + r * yStride,
        of the addend at addend + r * addStride. Bias and addend may be null; the addend may
        be Y itself. Needs numSpans >= 1 and every span's count >= 1. */
    void (*gemm) (const float* tiledW, int rows, const RowSpan* spans, int numSpans, const float* bias, const float* addend,
                  long addStride, float* Y, long yStride, int n);
    /** In-place tanh, accurate to a few float ulps. */
    void (*tanh) (float* v, int n);
    /** v = tanh (v) in place, then sum += v, over rows of n frames (rows of v vStride floats
        apart, of sum sumStride apart). */
    void (*tanhAccumulate) (float* v, long vStride, float* sum, long sumStride, int rows, int n);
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
    // An odd rational minimax fit x P(x^2) / Q(x^2) on [0, 8.5], relative error below 4e-9
    // before rounding (about 2.5 float ulps at 1 after it); beyond 8.5 tanh is 1 to within
    // that. Odd in x, so negative arguments need no sign handling.
    x = Lanes::min (Lanes::max (x, Lanes::set (-8.5f)), Lanes::set (8.5f));
    const V z = Lanes::mul (x, x);
    V p = Lanes::set (-9.914251630e-14f);
    p = Lanes::fmadd (p, z, Lanes::set (5.802821765e-11f));
    p = Lanes::fmadd (p, z, Lanes::set (-2.126562570e-08f));
    p = Lanes::fmadd (p, z, Lanes::set (1.140242330e-05f));
    p = Lanes::fmadd (p, z, Lanes::set (3.127270844e-03f));
    p = Lanes::fmadd (p, z, Lanes::set (1.310478002e-01f));
    p = Lanes::fmadd (p, z, Lanes::set (1.0f));
    V q = Lanes::set (2.580325818e-04f);
    q = Lanes::fmadd (q, z, Lanes::set (2.458769269e-02f));
    q = Lanes::fmadd (q, z, Lanes::set (4.643810987e-01f));
    q = Lanes::fmadd (q, z, Lanes::set (1.0f));
    // A true division: measured faster here than a refined reciprocal estimate, and exact.
    return Lanes::div (Lanes::mul (x, p), q);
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
void tanhAccumulateWide (float* v, long vStride, float* sum, long sumStride, int rows, int n)
{
    for (int r = 0; r < rows; ++r, v += vStride, sum += sumStride)
    {
        int t = 0;
        for (; t + L <= n; t += L)
        {
            const V y = tanhLanes (Lanes::load (v + t));
            Lanes::store (v + t, y);
            Lanes::store (sum + t, Lanes::add (Lanes::load (sum + t), y));
        }
        if (t < n)
        {
            const int m = n - t;
            const V y = tanhLanes (Lanes::loadPart (v + t, m));
            Lanes::storePart (v + t, y, m);
            Lanes::storePart (sum + t, Lanes::add (Lanes::loadPart (sum + t, m), y), m);
        }
    }
}
void sigmoidWide (float* v, int n) { mapInPlace (v, n, sigmoidLanes); }
void siluWide (float* v, int n)
{
    mapInPlace (v, n, [] (V x) { return Lanes::mul (x, sigmoidLanes (x)); });
}

// R output rows by C vectors of frames, accumulated over every input row in registers. The
// tile's weights are column by column, R per input row, so one pointer walks them. Whether
// there is a bias or an addend is fixed at compile time: a run-time test in the set-up made
// the compiler keep the accumulators on the stack across the loop.
template <int R, int C, bool Part, bool Bias, bool Add>
inline void gemmTile (const float* w, const RowSpan* spans, int numSpans, const float* bias, const float* addend, long addStride,
                      float* Y, long yStride, int t, int part)
{
    V acc[R][C];
    for (int r = 0; r < R; ++r)
    {
        const V b = Bias ? Lanes::set (bias[r]) : Lanes::set (0.0f);
        for (int c = 0; c < C; ++c)
        {
            if constexpr (Add)
            {
                const float* a = addend + r * addStride + t + c * L;
                acc[r][c] = Lanes::add (Part ? Lanes::loadPart (a, part) : Lanes::load (a), b);
            }
            else
                acc[r][c] = b;
        }
    }
    // Every span has at least one row and there is at least one span: loops that run at least
    // once let the compiler keep the accumulators in registers throughout.
    const RowSpan* span = spans;
    do
    {
        const float* x = span->data + t;
        const long stride = span->stride;
        int j = span->count;
        do
        {
            V xv[C];
            for (int c = 0; c < C; ++c)
                xv[c] = Part ? Lanes::loadPart (x + c * L, part) : Lanes::load (x + c * L);
            for (int r = 0; r < R; ++r)
            {
                const V wv = Lanes::set (w[r]);
                for (int c = 0; c < C; ++c)
                    acc[r][c] = Lanes::fmadd (wv, xv[c], acc[r][c]);
            }
            x += stride;
            w += R;
        } while (--j > 0);
    } while (++span != spans + numSpans);
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c)
        {
            float* y = Y + r * yStride + t + c * L;
            if (Part)
                Lanes::storePart (y, acc[r][c], part);
            else
                Lanes::store (y, acc[r][c]);
        }
}

// One tile of R rows over the frames [t, end): as many vectors of frames per step as
// registers allow (six rows take two, fewer rows three), then single vectors, then a part.
template <int R, bool Bias, bool Add>
inline void gemmRows (const float* w, const RowSpan* spans, int numSpans, const float* bias, const float* addend, long addStride,
                      float* Y, long yStride, int t, int end)
{
    constexpr int C = (R >= 5 ? 2 : 3) < Lanes::tileVectors ? (R >= 5 ? 2 : 3) : Lanes::tileVectors;
    for (; t + C * L <= end; t += C * L)
        gemmTile<R, C, false, Bias, Add> (w, spans, numSpans, bias, addend, addStride, Y, yStride, t, 0);
    if constexpr (C > 2)
        for (; t + 2 * L <= end; t += 2 * L)
            gemmTile<R, 2, false, Bias, Add> (w, spans, numSpans, bias, addend, addStride, Y, yStride, t, 0);
    if constexpr (C > 1)
        for (; t + L <= end; t += L)
            gemmTile<R, 1, false, Bias, Add> (w, spans, numSpans, bias, addend, addStride, Y, yStride, t, 0);
    if (t < end)
        gemmTile<R, 1, true, Bias, Add> (w, spans, numSpans, bias, addend, addStride, Y, yStride, t, end - t);
}

template <bool Bias, bool Add>
void gemmWith (const float* W, int rows, const RowSpan* spans, int numSpans, const float* bias, const float* addend, long addStride,
               float* Y, long yStride, int n)
{
    int J = 0;
    for (int s = 0; s < numSpans; ++s)
        J += spans[s].count;
    // All output rows for one stretch of six vectors of frames, then the next: the stretch of
    // every input row stays in the first-level cache while the rows are swept.
    constexpr int stretch = 6 * L;
    for (int t = 0; t < n; t += stretch)
    {
        const int end = n < t + stretch ? n : t + stretch;
        for (int r = 0; r < rows;)
        {
            const int R = gemmTileRows (rows - r);
            const float* w = W + (long) r * J;
            const float* b = Bias ? bias + r : nullptr;
            const float* a = Add ? addend + r * addStride : nullptr;
            float* y = Y + r * yStride;
            switch (R)
            {
                case 6: gemmRows<6, Bias, Add> (w, spans, numSpans, b, a, addStride, y, yStride, t, end); break;
                case 5: gemmRows<5, Bias, Add> (w, spans, numSpans, b, a, addStride, y, yStride, t, end); break;
                case 4: gemmRows<4, Bias, Add> (w, spans, numSpans, b, a, addStride, y, yStride, t, end); break;
                case 3: gemmRows<3, Bias, Add> (w, spans, numSpans, b, a, addStride, y, yStride, t, end); break;
                case 2: gemmRows<2, Bias, Add> (w, spans, numSpans, b, a, addStride, y, yStride, t, end); break;
                default: gemmRows<1, Bias, Add> (w, spans, numSpans, b, a, addStride, y, yStride, t, end); break;
            }
            r += R;
        }
    }
}

void gemmWide (const float* W, int rows, const RowSpan* spans, int numSpans, const float* bias, const float* addend, long addStride,
               float* Y, long yStride, int n)
{
    if (bias)
        (addend ? gemmWith<true, true> : gemmWith<true, false>) (W, rows, spans, numSpans, bias, addend, addStride, Y, yStride, n);
    else
        (addend ? gemmWith<false, true> : gemmWith<false, false>) (W, rows, spans, numSpans, bias, addend, addStride, Y, yStride, n);
}

const WideKernels wideKernels = { gemmWide, tanhWide, tanhAccumulateWide, sigmoidWide, siluWide };
} // namespace
} // namespace nam::detail
#endif
