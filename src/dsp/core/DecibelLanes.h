#pragma once

#include "dsp/core/LaneMath.h"

// Decibels to gain and back for two values at once, as short polynomials evaluated in a
// shallow tree (so that consecutive calls overlap). Far closer than a float sample can show
// (bounds below), and several times cheaper than the C runtime's exp and log, which gain
// computers call on every sample.

namespace dsp::lanes
{
/** 10^(dB / 20) for dB values in [-6000, 6000], within 5e-10 of the exact value (relative):
    2^k times the Taylor polynomial of e^t, t = f ln 2 for |f| <= 1/2, through t^8. Any width. */
template <typename V>
QM_LANES_INLINE V gainOfLanes (V db) noexcept
{
    using Bits = BitsOf<V>;
    const V x = db * 0.16609640474436813; // log2 (10) / 20
    // x + 1.5 2^52 rounds x to the nearest integer k, which its low bits then hold.
    const V rounded = x + 6755399441055744.0;
    const V k = rounded - 6755399441055744.0;
    const V t = (x - k) * 0.6931471805599453;
    const V scale = (V) (((Bits) rounded - (Bits) (V {} + 6755399441055744.0) + 1023) << 52);
    const V t2 = t * t;
    const V t4 = t2 * t2;
    const V a0 = 1.0 + t;
    const V a1 = 1.0 / 2.0 + t * (1.0 / 6.0);
    const V a2 = 1.0 / 24.0 + t * (1.0 / 120.0);
    const V a3 = 1.0 / 720.0 + t * (1.0 / 5040.0);
    const V low = a0 + t2 * a1;
    const V high = a2 + t2 * a3 + t4 * (1.0 / 40320.0);
    return scale * (low + t4 * high);
}

/** 20 log10 (x) for positive, finite, normal x, within 1e-8 dB of the exact value: the binary
    exponent and 2 atanh (t) of the mantissa m in [0.707, 1.414), t = (m - 1) / (m + 1),
    through t^9. Any width. */
template <typename V>
QM_LANES_INLINE V decibelsOfLanes (V x) noexcept
{
    V e;
    const V m = logArgumentOf (x, e);
    const V t = (m - 1.0) / (m + 1.0);
    const V u = t * t;
    const V u2 = u * u;
    const V a0 = 1.0 + u * (1.0 / 3.0);
    const V a1 = 1.0 / 5.0 + u * (1.0 / 7.0);
    const V series = a0 + u2 * (a1 + u2 * (1.0 / 9.0));
    // 2 t times 20 / ln 10, and 20 log10 (2).
    return t * series * 17.37177927613007 + e * 6.020599913279624;
}

/** gainOfLanes of two values. */
inline Pair gainOf (Pair db) noexcept
{
    return { gainOfLanes (db.v) };
}

/** decibelsOfLanes of two values. */
inline Pair decibelsOf (Pair x) noexcept
{
    return { decibelsOfLanes (x.v) };
}
} // namespace dsp::lanes
