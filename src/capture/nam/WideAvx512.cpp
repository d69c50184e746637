// AVX-512 kernels (compiled with -mavx512f -mavx512dq -mavx512vl -mavx2 -mfma; chosen at run time).

// GCC 12's own AVX-512 headers trip this warning at -O3.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "capture/nam/Lanes8.h"

#include <immintrin.h>

#define QM_NAM_WIDE_IMPLEMENTATION
namespace nam::detail
{
namespace
{
// Sixteen-float vector operations that the kernels in WideKernels.h are instantiated over; loads
// and stores are unaligned, so callers may pass float pointers of any offset.
struct Lanes
{
    using V = __m512;
    // Caps the frame vectors per gemmRows step: tiles of four rows or fewer would take three, but
    // here take two, or 32 frames.
    static constexpr int tileVectors = 2;
    // lstmFixed sizes its partial sums from this: 32 hidden in two layers gives (32 - 4 - 4) / 8 =
    // 3, hence two sums.
    static constexpr int registers = 32;
    static constexpr int width = 16;
    static V set (float x) { return _mm512_set1_ps (x); }
    static V load (const float* p) { return _mm512_loadu_ps (p); }
    static void store (float* p, V v) { _mm512_storeu_ps (p, v); }
    // Sets the low n bits, so n = 3 gives 0b111.
    static __mmask16 partMask (int n) { return (__mmask16) ((1u << n) - 1u); }
    // Lanes from n up read as zero and their memory is not touched, so a tail may end at the
    // buffer's last float.
    static V loadPart (const float* p, int n) { return _mm512_maskz_loadu_ps (partMask (n), p); }
    static void storePart (float* p, V v, int n) { _mm512_mask_storeu_ps (p, partMask (n), v); }
    static float sum (V a) { return _mm512_reduce_add_ps (a); }
    static V add (V a, V b) { return _mm512_add_ps (a, b); }
    static V sub (V a, V b) { return _mm512_sub_ps (a, b); }
    static V mul (V a, V b) { return _mm512_mul_ps (a, b); }
    static V div (V a, V b) { return _mm512_div_ps (a, b); }
    // Only an estimate, with relative error below 2^-14; tanhShortChain refines it with one Newton
    // step.
    static V reciprocal (V a) { return _mm512_rcp14_ps (a); }
    static V min (V a, V b) { return _mm512_min_ps (a, b); }
    static V max (V a, V b) { return _mm512_max_ps (a, b); }
    static V fmadd (V a, V b, V c) { return _mm512_fmadd_ps (a, b, c); }
    static V fnmadd (V a, V b, V c) { return _mm512_fnmadd_ps (a, b, c); }
    static V abs (V a) { return _mm512_abs_ps (a); }
    static V copySign (V magnitude, V sign)
    {
        const __m512i s = _mm512_set1_epi32 ((int) 0x80000000u);
        const __m512i m = _mm512_andnot_si512 (s, _mm512_castps_si512 (magnitude));
        return _mm512_castsi512_ps (_mm512_or_si512 (m, _mm512_and_si512 (s, _mm512_castps_si512 (sign))));
    }
    static V roundNearest (V a) { return _mm512_roundscale_ps (a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    // Builds 2^n in the exponent bits: n = 3 gives 130 << 23, which is 8.0f. n must be whole and
    // within [-126, 127], which the clamp in expLanes ensures.
    static V pow2 (V n)
    {
        const __m512i e = _mm512_slli_epi32 (_mm512_add_epi32 (_mm512_cvtps_epi32 (n), _mm512_set1_epi32 (127)), 23);
        return _mm512_castsi512_ps (e);
    }
    using M = __mmask16;
    static M less (V a, V b) { return _mm512_cmp_ps_mask (a, b, _CMP_LT_OQ); }
    // The blend takes its second operand where the mask bit is set, hence ifFalse first.
    static V select (M m, V ifTrue, V ifFalse) { return _mm512_mask_blend_ps (m, ifFalse, ifTrue); }
};

// Eight lanes with AVX-512's 32 registers (the VL encodings), for the LSTM kernels whose
// gates fill eight lanes better than sixteen.
using NarrowLanes = Lanes8<32>;
} // namespace
} // namespace nam::detail

#define QM_NAM_NARROW_LANES
#include "capture/nam/WideKernels.h"

namespace nam::detail
{
const WideKernels* avx512Kernels() { return &wideKernels; }
} // namespace nam::detail
