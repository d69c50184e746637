/*
 * Computes sines, logarithms and powers from plain double arithmetic, each by shrinking the
 * argument to a small range, summing a short series there and undoing the shrinking. The
 * trigonometric functions share reduceQuadrant and the two kernels, the logarithms share
 * lnMantissa and logSeries, and exp10 is built on exp2. Special values are sorted out before any
 * reduction, because the reductions rely on finite, bounded input. The float comparison at the end
 * stands apart from the rest.
 */
#include "dsp/core/DspMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <limits>

namespace dsp
{
namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// Below this the exponent field is zero and no longer tells the size of the number.
constexpr double smallestNormal = 2.2250738585072014e-308;

// Nearest integer, ties away from zero (add a signed half, truncate).
inline std::int64_t roundAway (double x) noexcept
{
    // 2.5 gives 3 and -2.5 gives -3. The cast is defined only for values that fit 64 bits, so
    // callers limit x first.
    return static_cast<std::int64_t> (x + (x < 0.0 ? -0.5 : 0.5));
}

inline bool trigOutOfRange (double x) noexcept
{
    // Also true for NaN, which fails every ordered comparison.
    return ! (std::fabs (x) < 16777216.0);
}
} // namespace

// Taylor series through r^15, summed from the highest power down. It is meant for the remainder of
// reduceQuadrant, at most about pi/4 in size; r itself is added last so the small terms lose
// little to rounding.
double sinKernel (double r) noexcept
{
    const double r2 = r * r;
    double p = 1.0 / 6227020800.0 - r2 * (1.0 / 1307674368000.0);
    p = -1.0 / 39916800.0 + r2 * p;
    p = 1.0 / 362880.0 + r2 * p;
    p = -1.0 / 5040.0 + r2 * p;
    p = 1.0 / 120.0 + r2 * p;
    p = -1.0 / 6.0 + r2 * p;
    return r + r * r2 * p;
}

// The even counterpart, through r^16.
double cosKernel (double r) noexcept
{
    const double r2 = r * r;
    double p = -1.0 / 87178291200.0 + r2 * (1.0 / 20922789888000.0);
    p = 1.0 / 479001600.0 + r2 * p;
    p = -1.0 / 3628800.0 + r2 * p;
    p = 1.0 / 40320.0 + r2 * p;
    p = -1.0 / 720.0 + r2 * p;
    p = 1.0 / 24.0 + r2 * p;
    p = -0.5 + r2 * p;
    return 1.0 + r2 * p;
}

double reduceQuadrant (double x, int& quadrant) noexcept
{
    // Counts quarter turns by multiplying with 2/pi. For x = 2 the product is 1.27, so k is 1 and
    // r is about 0.4292.
    const auto k = roundAway (x * 0.6366197723675814);
    const auto kd = static_cast<double> (k);
    // pi/2 in three parts; each product is subtracted on its own to keep the remainder exact.
    double r = x - kd * 1.5707963267341256;
    r -= kd * 6.077100506303966e-11;
    r -= kd * 2.0222662487959506e-21;
    // The mask also suits negative counts: -1 gives quadrant 3.
    quadrant = static_cast<int> (k & 3);
    return r;
}

double sin (double x) noexcept
{
    if (trigOutOfRange (x))
        return nan;
    int q = 0;
    const double r = reduceQuadrant (x, q);
    // Each quarter turn swaps sine and cosine and may flip the sign: sin(2) has quadrant 1 and
    // becomes cos(0.4292), about 0.909.
    switch (q)
    {
        case 0: return sinKernel (r);
        case 1: return cosKernel (r);
        case 2: return -sinKernel (r);
        default: return -cosKernel (r);
    }
}

double cos (double x) noexcept
{
    if (trigOutOfRange (x))
        return nan;
    int q = 0;
    const double r = reduceQuadrant (x, q);
    switch (q)
    {
        case 0: return cosKernel (r);
        case 1: return -sinKernel (r);
        case 2: return -cosKernel (r);
        default: return sinKernel (r);
    }
}

void sinCos (double x, double& sine, double& cosine) noexcept
{
    if (trigOutOfRange (x))
    {
        sine = cosine = nan;
        return;
    }
    int q = 0;
    const double r = reduceQuadrant (x, q);
    // One reduction serves both results, so the pair costs less than separate calls and matches
    // them.
    const double s = sinKernel (r), c = cosKernel (r);
    switch (q)
    {
        case 0: sine = s, cosine = c; break;
        case 1: sine = c, cosine = -s; break;
        case 2: sine = -s, cosine = -c; break;
        default: sine = -c, cosine = s; break;
    }
}

double tan (double x) noexcept
{
    if (trigOutOfRange (x))
        return nan;
    int q = 0;
    const double r = reduceQuadrant (x, q);
    const double s = sinKernel (r);
    const double c = cosKernel (r);
    // An odd number of quarter turns turns the tangent into minus the cotangent: tan(2) is -(0.909
    // / 0.416), about -2.185.
    return (q & 1) == 0 ? s / c : -(c / s);
}

// Returns ln((1 + t) / (1 - t)) as 2 (t + t^3/3 + ... + t^21/21). It converges fast only for small
// t; lnMantissa keeps t within about 0.172.
double logSeries (double t) noexcept
{
    const double t2 = t * t;
    double p = 1.0 / 21.0;
    for (int d = 19; d >= 3; d -= 2)
        p = 1.0 / d + t2 * p;
    return 2.0 * t * (1.0 + t2 * p);
}

namespace
{
// ln of the mantissa and the binary exponent of a positive normal x.
inline double lnMantissa (double x, int& exponent) noexcept
{
    const auto bits = std::bit_cast<std::uint64_t> (x);
    const int biased = static_cast<int> ((bits >> 52) & 0x7ff);
    // Exponent bits of 0.5 give a mantissa in [0.5, 1).
    double m = std::bit_cast<double> ((bits & 0x000fffffffffffffull) | 0x3fe0000000000000ull);
    exponent = biased - 1022;
    // Centres the mantissa on 1, so an x close to 1 gets exponent 0 and nothing has to cancel. For
    // x = 10, 0.625 with exponent 4 becomes 1.25 with exponent 3.
    if (m < 0.7071067811865476)
    {
        m *= 2.0;
        exponent -= 1;
    }
    return logSeries ((m - 1.0) / (m + 1.0));
}

// The logarithm of an x that is not positive and finite: NaN and +inf stay as they are, below
// zero gives NaN and zero gives -inf.
inline double logOfNonPositiveOrInfinite (double x) noexcept
{
    if (std::isnan (x))
        return x;
    if (x < 0.0)
        return nan;
    if (x == 0.0)
        return -inf;
    return x;
}
} // namespace

double log2 (double x) noexcept
{
    if (! (x > 0.0 && x < inf)) // also NaN
        return logOfNonPositiveOrInfinite (x);
    // Scaling by 2^54 lifts even the smallest subnormal, 2^-1074, into the normal range, so the
    // call recurses once at most.
    if (x < smallestNormal)
        return log2 (x * 18014398509481984.0) - 54.0; // 2^54
    int e = 0;
    const double ln = lnMantissa (x, e);
    return ln * 1.4426950408889634 + e;
}

double log10 (double x) noexcept
{
    if (! (x > 0.0 && x < inf)) // also NaN
        return logOfNonPositiveOrInfinite (x);
    if (x < smallestNormal)
        return log10 (x * 18014398509481984.0) - 54.0 * 0.30102999566398120;
    int e = 0;
    const double ln = lnMantissa (x, e);
    // log10(2) in two parts, the small product first.
    return ln * 0.4342944819032518 + e * 7.508597826552624e-8 + e * 0.30102992057800293;
}

double exp2 (double x) noexcept
{
    if (std::isnan (x))
        return x;
    // These two exits also bound x, which keeps the rounding cast below valid.
    if (x >= 1024.0)
        return inf;
    if (x <= -1075.0)
        return 0.0;
    // Splits x into a whole power and a remainder of at most one half: 3.3 gives k = 3 and f =
    // 0.208, and 8 times e^0.208 is about 9.85.
    const auto k = roundAway (x);
    double scale;
    // For normal results k + 1023 goes straight into the exponent field. From -1023 down to -1074
    // that field must be zero, so the power is a single mantissa bit, bit 0 for -1074.
    if (k >= 1024)
        scale = inf;
    else if (k >= -1022)
        scale = std::bit_cast<double> (static_cast<std::uint64_t> (k + 1023) << 52);
    else if (k >= -1074)
        scale = std::bit_cast<double> (std::uint64_t { 1 } << (k + 1074));
    else
        scale = 0.0;
    const double f = (x - static_cast<double> (k)) * 0.6931471805599453;
    double p = 1.0 / 6227020800.0; // 1/13!
    constexpr double inverseFactorials[] = { 1.0, 1.0, 1.0 / 2.0, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0, 1.0 / 720.0,
                                             1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0,
                                             1.0 / 39916800.0, 1.0 / 479001600.0 };
    for (int i = 12; i >= 0; --i)
        p = inverseFactorials[i] + f * p;
    return scale * p;
}

double exp10 (double x) noexcept
{
    if (std::isnan (x))
        return x;
    if (x >= 308.26)
        return inf;
    if (x <= -324.0)
        return 0.0;
    // Veltkamp split of x so that x * log2(10) is carried in two parts.
    const double hi = x * 134217729.0 - (x * 134217729.0 - x);
    // Exactly what hi left out, so hi + lo is still x.
    const double lo = x - hi;
    constexpr double l1 = 3.321928083896637;
    constexpr double l2 = 1.0990725384979695e-8;
    const double t = lo * l2 + lo * l1 + hi * l2;
    const double u = hi * l1;
    const double s = t + u;
    // The part of t that rounding dropped from s; exact because u is the larger of the two.
    const double e = (u - s) + t;
    // Multiplies by 2^e, written as 1 + y + y^2/2 with y = e ln 2, to put the dropped part back.
    return exp2 (s) * ((e * 0.34657359027997264 + 1.0) * (e * 0.6931471805599453) + 1.0);
}
bool sameValue (float a, float b) noexcept
{
    // Infinities are the same only as themselves; NaN is never the same as anything.
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float d = std::abs (a - b);
    // The fixed limit covers values around zero, where a relative one shrinks to nothing.
    // Otherwise the gap may be one epsilon of the larger value: 1000 matches its float neighbour
    // 0.00006 away, but not a value 0.0002 away.
    return d <= std::numeric_limits<float>::min() || d <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace dsp
