#pragma once

#include "dsp/core/LaneMath.h"

// Decibels to gain and back for two values at once, as short polynomials evaluated in a
// shallow tree (so that consecutive calls overlap). Far closer than a float sample can show
// (bounds below), and several times cheaper than the C runtime's exp and log, which gain
// computers call on every sample.

namespace dsp::lanes
{
/** 10^(dB / 20) for two dB values in [-6000, 6000], within 5e-10 of the exact value
    (relative): 2^k times the Taylor polynomial of e^t, t = f ln 2 for |f| <= 1/2, through t^8. */
inline Pair gainOf (Pair db) noexcept
{
    const Pair x = db * both (0.16609640474436813); // log2 (10) / 20
    const __m128i k = _mm_cvtpd_epi32 (x.v);        // nearest
    const Pair t = (x - Pair { _mm_cvtepi32_pd (k) }) * both (0.6931471805599453);
    const Pair scale { _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (_mm_cvtepi32_epi64 (k), _mm_set1_epi64x (1023)), 52)) };
    const Pair t2 = t * t;
    const Pair t4 = t2 * t2;
    const Pair a0 = both (1.0) + t;
    const Pair a1 = both (1.0 / 2.0) + t * both (1.0 / 6.0);
    const Pair a2 = both (1.0 / 24.0) + t * both (1.0 / 120.0);
    const Pair a3 = both (1.0 / 720.0) + t * both (1.0 / 5040.0);
    const Pair low = a0 + t2 * a1;
    const Pair high = a2 + t2 * a3 + t4 * both (1.0 / 40320.0);
    return scale * (low + t4 * high);
}

/** 20 log10 (x) for two positive, finite, normal x, within 1e-8 dB of the exact value: the
    binary exponent and 2 atanh (t) of the mantissa m in [0.707, 1.414), t = (m - 1) / (m + 1),
    through t^9. */
inline Pair decibelsOf (Pair x) noexcept
{
    Pair e;
    const Pair m = logArgument (x, e);
    const Pair t = (m - both (1.0)) / (m + both (1.0));
    const Pair u = t * t;
    const Pair u2 = u * u;
    const Pair a0 = both (1.0) + u * both (1.0 / 3.0);
    const Pair a1 = both (1.0 / 5.0) + u * both (1.0 / 7.0);
    const Pair series = a0 + u2 * (a1 + u2 * both (1.0 / 9.0));
    // 2 t times 20 / ln 10, and 20 log10 (2).
    return t * series * both (17.37177927613007) + e * both (6.020599913279624);
}
} // namespace dsp::lanes
