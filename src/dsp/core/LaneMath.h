#pragma once

#include "dsp/core/LanePair.h"

#include <initializer_list>

// Lane forms of DspMath routines for loops that call one per sample: the same operations on
// two values at once, so a loop may run them in pairs without changing a bit. Each holds for
// the arguments it names (no range checks, no special values).

namespace dsp::lanes
{
/** dsp::exp2 of two x in [0, 1022], by its very operations: each lane holds its bits. */
inline Pair exp2Of (Pair x) noexcept
{
    const __m128i k = _mm_cvttpd_epi32 ((x + both (0.5)).v);
    const Pair scale { _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (_mm_cvtepi32_epi64 (k), _mm_set1_epi64x (1023)), 52)) };
    const Pair f = (x - Pair { _mm_cvtepi32_pd (k) }) * both (0.6931471805599453);
    const Pair p = horner (f, 1.0, 1.0, 1.0 / 2.0, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0, 1.0 / 5040.0,
                           1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0, 1.0 / 479001600.0,
                           1.0 / 6227020800.0);
    return scale * p;
}

/** The quadrant of two x >= 0 (rounded half away from zero) and the sine and cosine kernels
    of the remainder, by the very operations of dsp::reduceQuadrant, sinKernel and cosKernel. */
inline __m128i quadrantKernels (Pair x, Pair& sine, Pair& cosine) noexcept
{
    const __m128i k = _mm_cvttpd_epi32 ((x * both (0.6366197723675814) + both (0.5)).v);
    const Pair kd { _mm_cvtepi32_pd (k) };
    Pair r = x - kd * both (1.5707963267341256);
    r = r - kd * both (6.077100506303966e-11);
    r = r - kd * both (2.0222662487959506e-21);
    const Pair r2 = r * r;
    // The kernels' Horner steps; a - r2 b is a + r2 (-b) to the bit.
    const Pair ps = horner (r2, -1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0, -1.0 / 39916800.0,
                            1.0 / 6227020800.0, -1.0 / 1307674368000.0);
    sine = r + r * r2 * ps;
    const Pair pc = horner (r2, -0.5, 1.0 / 24.0, -1.0 / 720.0, 1.0 / 40320.0, -1.0 / 3628800.0, 1.0 / 479001600.0,
                            -1.0 / 87178291200.0, 1.0 / 20922789888000.0);
    cosine = both (1.0) + r2 * pc;
    return k;
}

/** dsp::tan of two x in [0, 3 pi / 4), by its very operations: each lane holds its bits. */
inline Pair tanOf (Pair x) noexcept
{
    Pair sine, cosine;
    const __m128i k = quadrantKernels (x, sine, cosine);
    // An odd quadrant gives -(cos / sin), which is (-cos) / sin to the bit.
    const __m128d odd = _mm_castsi128_pd (_mm_cvtepi32_epi64 (_mm_cmpeq_epi32 (_mm_and_si128 (k, _mm_set1_epi32 (1)), _mm_set1_epi32 (1))));
    const Pair negativeCosine { _mm_xor_pd (cosine.v, _mm_set1_pd (-0.0)) };
    return choose (odd, negativeCosine, sine) / choose (odd, sine, cosine);
}

/** dsp::sin of two x in [0, 2^24), by its very operations: each lane holds its bits. */
inline Pair sinOf (Pair x) noexcept
{
    Pair sine, cosine;
    const __m128i q = _mm_cvtepi32_epi64 (quadrantKernels (x, sine, cosine));
    // Quadrants 1 and 3 take the cosine, 2 and 3 the negated value.
    const __m128d odd = _mm_castsi128_pd (_mm_cmpeq_epi64 (_mm_and_si128 (q, _mm_set1_epi64x (1)), _mm_set1_epi64x (1)));
    const __m128d upper = _mm_castsi128_pd (_mm_cmpeq_epi64 (_mm_and_si128 (q, _mm_set1_epi64x (2)), _mm_set1_epi64x (2)));
    const Pair value = choose (odd, cosine, sine);
    return { _mm_xor_pd (value.v, _mm_and_pd (upper, _mm_set1_pd (-0.0))) };
}

/** sin (2 pi p) and cos (2 pi p) of two p given in turns, |p| < 2^20, each within 1e-11 of the
    true values: the quadrant comes from 4 p exactly, and the kernels over the remaining eighth
    of a turn are the Taylor series to degree 11 and 12, whose next terms stay below 7e-12 and
    4e-13 there. For a slow oscillator that needs no more, at half the cost of dsp::sin. */
inline void sinCosOfTurns (Pair p, Pair& sine, Pair& cosine) noexcept
{
    const Pair t = p * both (4.0);
    const Pair q { _mm_round_pd (t.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC) };
    const Pair r = (t - q) * both (1.5707963267948966);
    const Pair r2 = r * r;
    const Pair s = r + r * r2 * horner (r2, -1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0, -1.0 / 39916800.0);
    const Pair c = both (1.0)
                   + r2 * horner (r2, -0.5, 1.0 / 24.0, -1.0 / 720.0, 1.0 / 40320.0, -1.0 / 3628800.0, 1.0 / 479001600.0);
    // Quadrant k: the sine is s, c, -s, -c and the cosine c, -s, -c, s.
    const __m128i k = _mm_cvtepi32_epi64 (_mm_cvttpd_epi32 (q.v));
    const auto bit = [k] (long long b, long long add) {
        const __m128i one = _mm_set1_epi64x (b);
        return _mm_castsi128_pd (_mm_cmpeq_epi64 (_mm_and_si128 (_mm_add_epi64 (k, _mm_set1_epi64x (add)), one), one));
    };
    const __m128d odd = bit (1, 0), sineNegative = bit (2, 0), cosineNegative = bit (2, 1);
    const __m128d sign = _mm_set1_pd (-0.0);
    sine = { _mm_xor_pd (choose (odd, c, s).v, _mm_and_pd (sineNegative, sign)) };
    cosine = { _mm_xor_pd (choose (odd, s, c).v, _mm_and_pd (cosineNegative, sign)) };
}

/** Any-width vectors of doubles (GCC's vector extensions) for the forms below that serve every
    width: they compile to the lanes of the function they are inlined into (a function built for
    four-wide lanes gets four-wide instructions). Always inlined, so no out-of-line copy of one
    width's code can stand in for another's. */
template <int bytes>
struct LaneIntegers;
template <>
struct LaneIntegers<16>
{
    typedef unsigned long long Bits __attribute__ ((vector_size (16)));
    typedef long long Mask __attribute__ ((vector_size (16)));
};
template <>
struct LaneIntegers<32>
{
    typedef unsigned long long Bits __attribute__ ((vector_size (32)));
    typedef long long Mask __attribute__ ((vector_size (32)));
};
template <typename V>
using BitsOf = typename LaneIntegers<sizeof (V)>::Bits;
template <typename V>
using MaskOf = typename LaneIntegers<sizeof (V)>::Mask;
#define QM_LANES_INLINE [[gnu::always_inline]] inline

/** Splits positive, finite, normal x into x = m 2^e with m in [0.707, 1.414): the argument
    both logarithms below reduce to. */
template <typename V>
QM_LANES_INLINE V logArgumentOf (V x, V& e) noexcept
{
    using Bits = BitsOf<V>;
    const Bits bits = (Bits) x;
    const V m = (V) ((bits & 0x000fffffffffffffull) | 0x3fe0000000000000ull);
    // The biased exponent in the mantissa of 2^52, less 2^52 + 1022: exact.
    const V biased = (V) ((bits >> 52) | 0x4330000000000000ull) - 4503599627371518.0;
    const MaskOf<V> low = m < 0.7071067811865476;
    e = low ? biased - 1.0 : biased;
    return low ? m * 2.0 : m;
}

inline Pair logArgument (Pair x, Pair& e) noexcept
{
    return { logArgumentOf (x.v, e.v) };
}

/** dsp::log10 of two positive, finite, normal x, by its very operations: each lane holds its bits. */
inline Pair log10Of (Pair x) noexcept
{
    Pair e;
    const Pair m = logArgument (x, e);
    const Pair t = (m - both (1.0)) / (m + both (1.0));
    const Pair t2 = t * t;
    Pair p = both (1.0 / 21.0);
    for (int d = 19; d >= 3; d -= 2)
        p = both (1.0 / d) + t2 * p;
    const Pair ln = both (2.0) * t * (both (1.0) + t2 * p);
    return ln * both (0.4342944819032518) + e * both (7.508597826552624e-8) + e * both (0.30102992057800293);
}

/** out[k] = f (in[k]) for n values two at a time, the last one alone in both lanes (in and
    out may be the same). */
template <typename Function>
void inPairs (const double* in, double* out, int n, Function f) noexcept
{
    int k = 0;
    for (; k + 1 < n; k += 2)
    {
        const Pair y = f (pair (in[k], in[k + 1]));
        out[k] = lane0 (y);
        out[k + 1] = lane1 (y);
    }
    if (k < n)
        out[k] = lane0 (f (both (in[k])));
}
} // namespace dsp::lanes
