#pragma once

#include <smmintrin.h>

namespace dsp::lanes
{
/** Two doubles side by side, one lane per channel, so a stereo block's channels run through
    one sequence of operations. Each operation is the one the scalar form applies, so each lane
    holds the bits that form would give. */
struct Pair
{
    __m128d v;
};

inline Pair pair (double a, double b) noexcept { return { _mm_set_pd (b, a) }; }
inline Pair both (double a) noexcept { return { _mm_set1_pd (a) }; }
inline double lane0 (Pair a) noexcept { return _mm_cvtsd_f64 (a.v); }
inline double lane1 (Pair a) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (a.v, a.v)); }
inline Pair operator+ (Pair a, Pair b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
inline Pair operator- (Pair a, Pair b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
inline Pair operator* (Pair a, Pair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
inline Pair operator/ (Pair a, Pair b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
// std::min (a, b) and std::max (a, b): b where b < a, b where a < b.
inline Pair minOf (Pair a, Pair b) noexcept { return { _mm_min_pd (b.v, a.v) }; }
inline Pair maxOf (Pair a, Pair b) noexcept { return { _mm_max_pd (b.v, a.v) }; }
// std::clamp (x, lo, hi) for lo <= hi (NaN stays NaN).
inline Pair clampOf (Pair x, Pair lo, Pair hi) noexcept { return { _mm_max_pd (lo.v, _mm_min_pd (hi.v, x.v)) }; }
inline Pair absOf (Pair a) noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), a.v) }; }
inline __m128d less (Pair a, Pair b) noexcept { return _mm_cmplt_pd (a.v, b.v); }
inline Pair choose (__m128d mask, Pair yes, Pair no) noexcept { return { _mm_blendv_pd (no.v, yes.v, mask) }; }
inline bool any (__m128d mask) noexcept { return _mm_movemask_pd (mask) != 0; }

/** c0 + t (c1 + t (c2 + ...)) in both lanes, unrolled, so the coefficients stay constants. */
template <typename... Rest>
inline Pair horner (Pair t, double c0, Rest... rest) noexcept
{
    if constexpr (sizeof...(rest) == 0)
        return both (c0);
    else
        return both (c0) + t * horner (t, rest...);
}
} // namespace dsp::lanes
