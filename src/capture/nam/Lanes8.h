/*
 * Maps a small vocabulary of float operations onto AVX2 and FMA intrinsics, so a kernel template
 * can take the lane type as a parameter. The functions are static and stateless, and work on whole
 * vectors except for the partial load and store, which handle the tail of a row. The unnamed
 * namespace gives each including file its own copy, so the linker cannot merge code built with
 * different instruction sets.
 */
#pragma once

// The lane type of eight floats (AVX2 + FMA) that the vector kernels are written over, for
// the files compiled with those instructions: the AVX2 set with its 16 registers, and the
// AVX-512 set's eight-lane LSTM kernels on its 32. Internal to each file that includes it.

#include <immintrin.h>

namespace nam::detail
{
namespace
{
template <int Registers>
struct Lanes8
{
    using V = __m256;
    static constexpr int tileVectors = 3;
    static constexpr int registers = Registers;
    static constexpr int width = 8;
    static V set (float x) { return _mm256_set1_ps (x); }
    static V load (const float* p) { return _mm256_loadu_ps (p); }
    static void store (float* p, V v) { _mm256_storeu_ps (p, v); }
    // Lane i is on when n > i: n = 3 turns on lanes 0 to 2. Lanes that are off load as zero and
    // leave memory untouched when stored.
    static __m256i partMask (int n)
    {
        return _mm256_cmpgt_epi32 (_mm256_set1_epi32 (n), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
    }
    static V loadPart (const float* p, int n) { return _mm256_maskload_ps (p, partMask (n)); }
    static void storePart (float* p, V v, int n) { _mm256_maskstore_ps (p, partMask (n), v); }
    // Folds 8 lanes to 4, then 2, then 1, so rounding can differ from a left-to-right sum.
    static float sum (V a)
    {
        const __m128 q = _mm_add_ps (_mm256_castps256_ps128 (a), _mm256_extractf128_ps (a, 1));
        const __m128 d = _mm_add_ps (q, _mm_movehl_ps (q, q));
        return _mm_cvtss_f32 (_mm_add_ss (d, _mm_movehdup_ps (d)));
    }
    static V add (V a, V b) { return _mm256_add_ps (a, b); }
    static V sub (V a, V b) { return _mm256_sub_ps (a, b); }
    static V mul (V a, V b) { return _mm256_mul_ps (a, b); }
    static V div (V a, V b) { return _mm256_div_ps (a, b); }
    // Only an estimate, good to about 12 bits; a caller needing full float precision has to refine
    // it.
    static V reciprocal (V a) { return _mm256_rcp_ps (a); }
    static V min (V a, V b) { return _mm256_min_ps (a, b); }
    static V max (V a, V b) { return _mm256_max_ps (a, b); }
    static V fmadd (V a, V b, V c) { return _mm256_fmadd_ps (a, b, c); }
    static V fnmadd (V a, V b, V c) { return _mm256_fnmadd_ps (a, b, c); }
    static V abs (V a) { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a); }
    static V copySign (V magnitude, V sign)
    {
        const V s = _mm256_set1_ps (-0.0f);
        return _mm256_or_ps (_mm256_andnot_ps (s, magnitude), _mm256_and_ps (s, sign));
    }
    static V roundNearest (V a) { return _mm256_round_ps (a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    // Builds 2^n in the exponent bits: n = 3 gives 130 << 23, which reads as 8.0. n must be a
    // whole number from -126 to 127 for a normal result.
    static V pow2 (V n)
    {
        const __m256i e = _mm256_slli_epi32 (_mm256_add_epi32 (_mm256_cvtps_epi32 (n), _mm256_set1_epi32 (127)), 23);
        return _mm256_castsi256_ps (e);
    }
    using M = __m256;
    // Ordered compare: a NaN on either side gives false, so select then takes ifFalse.
    static M less (V a, V b) { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
    static V select (M m, V ifTrue, V ifFalse) { return _mm256_blendv_ps (ifFalse, ifTrue, m); }
};

} // namespace
} // namespace nam::detail
