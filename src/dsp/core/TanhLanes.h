#pragma once

#include "dsp/core/LanePair.h"

namespace dsp::lanes
{
/** tanh of two values as x P(x^2) / Q(x^2), a rational fitted for the smallest relative error
    on 0 <= |x| <= 9.02, and +-1 beyond (where tanh rounds to 1 in float). Within 1.4e-9 of
    tanh, relative, below 9.02 and 3.1e-8 beyond, so a result rounded to float is within one
    float step of tanh rounded to float. Odd; infinities give +-1. */
inline Pair tanhOf (Pair x) noexcept
{
    const __m128d sign = _mm_and_pd (x.v, _mm_set1_pd (-0.0));
    const Pair a = minOf (absOf (x), both (9.02));
    const Pair t = a * a;
    const Pair num = horner (t, 0.9999999987039506, 0.13679889407532547, 0.0038682953117785785, 2.8006790413378977e-05,
                             3.0583372002768517e-08, -1.220221438116069e-11);
    const Pair den = horner (t, 1.0, 0.47013221474031286, 0.02724572080454887, 0.0003938573396465269,
                             1.2873192723945854e-06);
    const Pair r = minOf (a * num / den, both (1.0));
    return { _mm_or_pd (r.v, sign) };
}
} // namespace dsp::lanes
