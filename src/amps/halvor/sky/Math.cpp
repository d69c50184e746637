/*
 * Evaluates each function by folding its argument into a short range and applying a fixed
 * polynomial, choosing the range by comparing the high 32 bits of the double as an integer; with
 * the sign masked off, those integers sort like the magnitudes. sin and cos take a remainder from
 * remPio2, a head plus a small tail, and pass both to kernelSin or kernelCos by quadrant. atan2
 * settles signs, zeros and infinities and leaves the quotient to atan. The grouping of the
 * arithmetic is part of the result: an algebraically equal rewrite can change the last bits.
 */
#include "amps/halvor/sky/Math.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// The algorithms and constants are fdlibm's (s_sin, s_cos, k_sin, k_cos, e_rem_pio2, e_exp,
// s_atan, e_atan2, e_acos); the library is compiled without contraction, so no fused
// multiply-add changes a bit of them.
namespace halvor::math
{
namespace
{
std::int32_t highWord (double x)
{
    return (std::int32_t) (std::bit_cast<std::uint64_t> (x) >> 32);
}

std::uint32_t lowWord (double x)
{
    return (std::uint32_t) std::bit_cast<std::uint64_t> (x);
}

double fromWords (std::uint32_t high, std::uint32_t low)
{
    return std::bit_cast<double> (((std::uint64_t) high << 32) | low);
}

double withLowWord (double x, std::uint32_t low)
{
    return fromWords ((std::uint32_t) highWord (x), low);
}

constexpr double quietNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// k_sin
constexpr double S1 = -1.66666666666666324348e-01;
constexpr double S2 = 8.33333333332248946124e-03;
constexpr double S3 = -1.98412698298579493134e-04;
constexpr double S4 = 2.75573137070700676789e-06;
constexpr double S5 = -2.50507602534068634195e-08;
constexpr double S6 = 1.58969099521155010221e-10;

// k_cos
constexpr double C1 = 4.16666666666666019037e-02;
constexpr double C2 = -1.38888888888741095749e-03;
constexpr double C3 = 2.48015872894767294178e-05;
constexpr double C4 = -2.75573143513906633035e-07;
constexpr double C5 = 2.08757232129817482790e-09;
constexpr double C6 = -1.13596475577881948265e-11;

// e_rem_pio2
constexpr std::int32_t npio2HighWords[32] {
    0x3FF921FB,
    0x400921FB,
    0x4012D97C,
    0x401921FB,
    0x401F6A7A,
    0x4022D97C,
    0x4025FDBB,
    0x402921FB,
    0x402C463A,
    0x402F6A7A,
    0x4031475C,
    0x4032D97C,
    0x40346B9C,
    0x4035FDBB,
    0x40378FDB,
    0x403921FB,
    0x403AB41B,
    0x403C463A,
    0x403DD85A,
    0x403F6A7A,
    0x40407E4C,
    0x4041475C,
    0x4042106C,
    0x4042D97C,
    0x4043A28C,
    0x40446B9C,
    0x404534AC,
    0x4045FDBB,
    0x4046C6CB,
    0x40478FDB,
    0x404858EB,
    0x404921FB,
};
constexpr double invpio2 = 6.36619772367581382433e-01;
// π/2 in pieces: pio2_1, pio2_2 and pio2_3 hold 33 bits each, so their product with an n up to
// 2^20 is exact, and each name ending in t is the remainder after the pieces so far.
constexpr double pio2_1 = 1.57079632673412561417e+00;
constexpr double pio2_1t = 6.07710050650619224932e-11;
constexpr double pio2_2 = 6.07710050630396597660e-11;
constexpr double pio2_2t = 2.02226624879595063154e-21;
constexpr double pio2_3 = 2.02226624871116645580e-21;
constexpr double pio2_3t = 8.47842766036889956997e-32;

// e_exp
constexpr double oThreshold = 7.09782712893383973096e+02;
constexpr double uThreshold = -7.45133219101941108420e+02;
// The high part of ln 2 ends in zero bits, so k · ln2HI[0] is exact; the low part carries the
// rest. Index 1 holds the negated value, for a negative x.
constexpr double ln2HI[2] { 6.93147180369123816490e-01, -6.93147180369123816490e-01 };
constexpr double ln2LO[2] { 1.90821492927058770002e-10, -1.90821492927058770002e-10 };
constexpr double invln2 = 1.44269504088896338700e+00;
constexpr double halF[2] { 0.5, -0.5 };
constexpr double P1 = 1.66666666666666019037e-01;
constexpr double P2 = -2.77777777770155933842e-03;
constexpr double P3 = 6.61375632143793436117e-05;
constexpr double P4 = -1.65339022054652515390e-06;
constexpr double P5 = 4.13813679705723846039e-08;
constexpr double twom1000 = 9.33263618503218878990e-302; // 2^-1000

// s_atan
constexpr double atanhi[4] {
    4.63647609000806093515e-01, // atan(0.5)
    7.85398163397448278999e-01, // atan(1.0)
    9.82793723247329054082e-01, // atan(1.5)
    1.57079632679489655800e+00, // atan(inf)
};
constexpr double atanlo[4] {
    2.26987774529616870924e-17,
    3.06161699786838301793e-17,
    1.39033110312309984516e-17,
    6.12323399573676603587e-17,
};
constexpr double aT[11] {
    3.33333333333329318027e-01,
    -1.99999999998764832476e-01,
    1.42857142725034663711e-01,
    -1.11111104054623557880e-01,
    9.09088713343650656196e-02,
    -7.69187620504482999495e-02,
    6.66107313738753120669e-02,
    -5.83357013379057348645e-02,
    4.97687799461593236017e-02,
    -3.65315727442169155270e-02,
    1.62858201153657823623e-02,
};

// e_atan2
constexpr double pi_o_4 = 7.8539816339744827900e-01;
constexpr double pi_o_2 = 1.5707963267948965580e+00;
constexpr double pi = 3.1415926535897931160e+00;
constexpr double pi_lo = 1.2246467991473531772e-16;

// e_acos
constexpr double pio2_hi = 1.57079632679489655800e+00;
constexpr double pio2_lo = 6.12323399573676603587e-17;
constexpr double pS0 = 1.66666666666666657415e-01;
constexpr double pS1 = -3.25565818622400915405e-01;
constexpr double pS2 = 2.01212532134862925881e-01;
constexpr double pS3 = -4.00555345006794114027e-02;
constexpr double pS4 = 7.91534994289814532176e-04;
constexpr double pS5 = 3.47933107596021167570e-05;
constexpr double qS1 = -2.40339491173441421878e+00;
constexpr double qS2 = 2.02094576023350569471e+00;
constexpr double qS3 = -6.88283971605453293030e-01;
constexpr double qS4 = 7.70381505559019352791e-02;

// Gives (asin (s) − s) / s for z = s², so callers build asin (s) as s + s · ratio. For s = 0.5, z
// is 0.25 and the ratio about 0.0472, which makes asin 0.5236.
double acosRatio (double z)
{
    const double p = z * (pS0 + z * (pS1 + z * (pS2 + z * (pS3 + z * (pS4 + z * pS5)))));
    const double q = 1.0 + z * (qS1 + z * (qS2 + z * (qS3 + z * qS4)));
    return p / q;
}

// hypot and hypot3: the largest magnitude scales the others, and the squares are summed with
// Kahan's compensation.
double scaledLength (const double* values, int count)
{
    double largest = 0.0;
    bool nan = false, infinite = false;
    for (int i = 0; i < count; ++i)
    {
        if (std::isnan (values[i]))
            nan = true;
        else if (std::isinf (values[i]))
            infinite = true;
        else
            largest = std::fmax (largest, std::fabs (values[i]));
    }
    if (infinite)
        return infinity;
    if (nan)
        return quietNaN;
    if (largest == 0.0)
        return 0.0;
    double sum = 0.0, carry = 0.0;
    for (int i = 0; i < count; ++i)
    {
        // Each ratio is at most 1, so no square overflows: 3e200 and 4e200 become 0.75 and 1, the
        // sum is 1.5625, its root 1.25 and the result 5e200.
        const double v = std::fabs (values[i]) / largest;
        const double y = v * v - carry;
        const double t = sum + y;
        // Algebraically zero; in floating point it is what the addition just rounded away, and the
        // next term makes up for it. A compiler allowed to reassociate would remove it.
        carry = (t - sum) - y;
        sum = t;
    }
    return largest * std::sqrt (sum);
}
} // namespace

// Odd polynomial up to x^13. The last return adds the tail's share, y · cos x, with cos x taken as
// 1 − z / 2.
double kernelSin (double x, double y, int iy)
{
    const std::int32_t ix = highWord (x) & 0x7fffffff;
    if (ix < 0x3e400000) // |x| < 2^-27
        return x;
    const double z = x * x;
    const double v = z * x;
    const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    if (iy == 0)
        return x + v * (S1 + z * r);
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// Even polynomial up to x^14; − x · y stands for the tail's share, −y · sin x.
double kernelCos (double x, double y)
{
    const std::int32_t ix = highWord (x) & 0x7fffffff;
    if (ix < 0x3e400000) // |x| < 2^-27
        return 1.0;
    const double z = x * x;
    const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    if (ix < 0x3FD33333) // |x| < 0.3
        return 1.0 - (0.5 * z - (z * r - x * y));
    // From 0.3 up, 1 − z / 2 would lose bits, so about a quarter of |x| is moved out of both
    // terms. Taking 0x00200000 off the high word divides by 4: x = 0.5 gives qx = 0.125, a = 0.875
    // and hz = 0, and z · r adds the remaining 0.0026. The zero low word keeps 1 − qx exact.
    const double qx = ix > 0x3fe90000 ? 0.28125 : fromWords ((std::uint32_t) (ix - 0x00200000), 0);
    const double hz = 0.5 * z - qx;
    const double a = 1.0 - qx;
    return a - (hz - (z * r - x * y));
}

// Subtracts the nearest multiple of π/2 and returns the remainder as y0 plus the part y0 cannot
// hold. For 10 the quotient 6.366 rounds to n = 6 and leaves about 0.5752; n & 3 is 2, so sin
// returns −sin (0.5752) = −0.5440.
Reduced remPio2 (double x)
{
    Reduced out;
    const std::int32_t hx = highWord (x);
    const std::int32_t ix = hx & 0x7fffffff;
    if (ix <= 0x3fe921fb) // |x| ≤ π/4
    {
        out.y0 = x;
        return out;
    }
    if (ix < 0x4002d97c) // |x| < 3π/4: n = ±1
    {
        if (hx > 0)
        {
            double z = x - pio2_1;
            // This one high word covers the values closest to π/2, where the subtraction cancels
            // so many leading bits that the first tail is too short.
            if (ix != 0x3ff921fb)
            {
                out.y0 = z - pio2_1t;
                out.y1 = (z - out.y0) - pio2_1t;
            }
            else // next to π/2: 33 + 33 + 53 bits of π
            {
                z -= pio2_2;
                out.y0 = z - pio2_2t;
                out.y1 = (z - out.y0) - pio2_2t;
            }
            out.n = 1;
        }
        else
        {
            double z = x + pio2_1;
            if (ix != 0x3ff921fb)
            {
                out.y0 = z + pio2_1t;
                out.y1 = (z - out.y0) + pio2_1t;
            }
            else
            {
                z += pio2_2;
                out.y0 = z + pio2_2t;
                out.y1 = (z - out.y0) + pio2_2t;
            }
            out.n = -1;
        }
        return out;
    }
    if (ix > 0x413921fb) // above 2^20 · π/2, or not finite
    {
        out.tooLarge = true;
        return out;
    }
    const double t = std::fabs (x);
    const int n = (int) (t * invpio2 + 0.5);
    const double fn = (double) n;
    double r = t - fn * pio2_1;
    double w = fn * pio2_1t; // first round, good to 85 bits
    // n is at least 1 here, so the index is valid. A high word that differs from that of n · π/2
    // means x is not close to the multiple, and one round is enough.
    if (n < 32 && ix != npio2HighWords[n - 1])
    {
        out.y0 = r - w; // no cancellation
    }
    else
    {
        const std::int32_t j = ix >> 20;
        out.y0 = r - w;
        // The drop in exponent from |x| to y0 counts the leading bits that cancelled; the 0x7ff
        // mask removes y0's sign.
        std::int32_t i = j - ((highWord (out.y0) >> 20) & 0x7ff);
        if (i > 16) // second round, good to 118 bits
        {
            double tt = r;
            w = fn * pio2_2;
            r = tt - w;
            w = fn * pio2_2t - ((tt - r) - w);
            out.y0 = r - w;
            i = j - ((highWord (out.y0) >> 20) & 0x7ff);
            if (i > 49) // third round, 151 bits
            {
                tt = r;
                w = fn * pio2_3;
                r = tt - w;
                w = fn * pio2_3t - ((tt - r) - w);
                out.y0 = r - w;
            }
        }
    }
    // y0 must be final before this line, which recovers what rounding it dropped.
    out.y1 = (r - out.y0) - w;
    if (hx < 0)
    {
        out.y0 = -out.y0;
        out.y1 = -out.y1;
        out.n = -n;
    }
    else
    {
        out.n = n;
    }
    return out;
}

double sin (double x)
{
    const std::int32_t ix = highWord (x) & 0x7fffffff;
    if (ix <= 0x3fe921fb)
        return kernelSin (x, 0.0, 0);
    if (ix >= 0x7ff00000)
        return x - x;
    const Reduced r = remPio2 (x);
    if (r.tooLarge)
        return std::sin (x);
    // n & 3 is the quadrant, also for negative n: −1 & 3 is 3, where sin (y − π/2) = −cos y.
    switch (r.n & 3)
    {
        case 0: return kernelSin (r.y0, r.y1, 1);
        case 1: return kernelCos (r.y0, r.y1);
        case 2: return -kernelSin (r.y0, r.y1, 1);
        default: return -kernelCos (r.y0, r.y1);
    }
}

double cos (double x)
{
    const std::int32_t ix = highWord (x) & 0x7fffffff;
    if (ix <= 0x3fe921fb)
        return kernelCos (x, 0.0);
    if (ix >= 0x7ff00000)
        return x - x;
    const Reduced r = remPio2 (x);
    if (r.tooLarge)
        return std::cos (x);
    switch (r.n & 3)
    {
        case 0: return kernelCos (r.y0, r.y1);
        case 1: return -kernelSin (r.y0, r.y1, 1);
        case 2: return -kernelCos (r.y0, r.y1);
        default: return kernelSin (r.y0, r.y1, 1);
    }
}

// Writes x as k · ln 2 + r with |r| up to about 0.35, evaluates e^r and multiplies by 2^k. For 10,
// k is 14 and r about 0.2959; e^r is 1.3444, and times 16384 that makes 22026.5.
double exp (double x)
{
    const std::uint32_t word = (std::uint32_t) highWord (x);
    const int xsb = (int) ((word >> 31) & 1);
    const std::uint32_t hx = word & 0x7fffffff;

    if (hx >= 0x40862E42) // |x| ≥ 709.78…
    {
        if (hx >= 0x7ff00000)
        {
            if (((hx & 0xfffff) | lowWord (x)) != 0)
                return x + x; // NaN
            return xsb == 0 ? x : 0.0;
        }
        if (x > oThreshold)
            return infinity;
        if (x < uThreshold)
            return 0.0;
    }

    double hi = 0.0, lo = 0.0;
    int k = 0;
    if (hx > 0x3fd62e42) // |x| > 0.5 ln 2
    {
        if (hx < 0x3FF0A2B2) // and |x| < 1.5 ln 2
        {
            if (x == 1.0)
                return 2.718281828459045;
            hi = x - ln2HI[xsb];
            lo = ln2LO[xsb];
            k = 1 - xsb - xsb;
        }
        else
        {
            // The cast truncates towards zero, so the half carries the sign of x to give the
            // nearest integer: −10 gives −14.927 and k = −14.
            k = (int) (invln2 * x + halF[xsb]);
            const double t = k;
            hi = x - t * ln2HI[0]; // exact here
            lo = t * ln2LO[0];
        }
        x = hi - lo;
    }
    else if (hx < 0x3e300000) // |x| < 2^-28
    {
        return 1.0 + x;
    }

    // Builds 2^k by writing its exponent field. For k below −1021 the field would run out, so 1000
    // is added here and the multiplication by twom1000 at the end takes it back: k = −1074 uses
    // the field 949.
    const double twopk = k >= -1021 ? fromWords ((std::uint32_t) (0x3ff + k) << 20, 0)
                                    : fromWords ((std::uint32_t) (0x3ff + k + 1000) << 20, 0);
    const double t = x * x;
    const double c = x - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    if (k == 0)
        return 1.0 - ((x * c) / (c - 2.0) - x);
    const double y = 1.0 - ((lo - (x * c) / (2.0 - c)) - hi);
    if (k >= -1021)
    {
        // 2^1024 is not a finite double, though y · 2^1024 can still be one when y is below 1, so
        // the scaling takes two steps.
        if (k == 1024)
            return y * 2.0 * 0x1p1023;
        return y * twopk;
    }
    return y * twopk * twom1000;
}

double atan (double x)
{
    const std::int32_t hx = highWord (x);
    const std::int32_t ix = hx & 0x7fffffff;
    int id;
    if (ix >= 0x44100000) // |x| ≥ 2^66
    {
        if (ix > 0x7ff00000 || (ix == 0x7ff00000 && lowWord (x) != 0))
            return x + x; // NaN
        return hx > 0 ? atanhi[3] + atanlo[3] : -atanhi[3] - atanlo[3];
    }
    if (ix < 0x3fdc0000) // |x| < 7/16
    {
        if (ix < 0x3e400000) // |x| < 2^-27
            return x;
        id = -1;
    }
    else
    {
        x = std::fabs (x);
        if (ix < 0x3ff30000) // |x| < 19/16
        {
            if (ix < 0x3fe60000) // 7/16 ≤ |x| < 11/16
            {
                id = 0;
                x = (2.0 * x - 1.0) / (2.0 + x);
            }
            else // 11/16 ≤ |x| < 19/16
            {
                id = 1;
                x = (x - 1.0) / (x + 1.0);
            }
        }
        else
        {
            if (ix < 0x40038000) // |x| < 39/16
            {
                id = 2;
                x = (x - 1.5) / (1.0 + 1.5 * x);
            }
            else // 39/16 ≤ |x| < 2^66
            {
                id = 3;
                x = -1.0 / x;
            }
        }
    }
    const double z = x * x;
    const double w = z * z;
    // The sum of aT[i] z^(i+1) in its odd and even halves.
    const double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    const double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    if (id < 0)
        return x - x * (s1 + s2);
    const double r = atanhi[id] - ((x * (s1 + s2) - atanlo[id]) - x);
    return hx < 0 ? -r : r;
}

double atan2 (double y, double x)
{
    const std::int32_t hx = highWord (x);
    const std::int32_t ix = hx & 0x7fffffff;
    const std::uint32_t lx = lowWord (x);
    const std::int32_t hy = highWord (y);
    const std::int32_t iy = hy & 0x7fffffff;
    const std::uint32_t ly = lowWord (y);

    if (std::isnan (x) || std::isnan (y))
        return x + y;
    if (hx == 0x3ff00000 && lx == 0) // x = 1
        return atan (y);
    // Taken from the sign bits, so −0.0 counts as negative: y = −0.0 with x = −1 gives m = 3 and
    // −π.
    int m = ((hy >> 31) & 1) | ((hx >> 30) & 2); // 2 · sign(x) + sign(y)

    if ((iy | (std::int32_t) ly) == 0) // y = ±0
    {
        switch (m)
        {
            case 0:
            case 1: return y;
            case 2: return pi;
            default: return -pi;
        }
    }
    if ((ix | (std::int32_t) lx) == 0) // x = ±0
        return hy < 0 ? -pi_o_2 : pi_o_2;

    if (ix == 0x7ff00000) // x = ±∞
    {
        if (iy == 0x7ff00000)
        {
            switch (m)
            {
                case 0: return pi_o_4;
                case 1: return -pi_o_4;
                case 2: return 3.0 * pi_o_4;
                default: return -3.0 * pi_o_4;
            }
        }
        switch (m)
        {
            case 0: return 0.0;
            case 1: return -0.0;
            case 2: return pi;
            default: return -pi;
        }
    }
    if (iy == 0x7ff00000) // y = ±∞
        return hy < 0 ? -pi_o_2 : pi_o_2;

    const std::int32_t k = (iy - ix) >> 20;
    double z;
    if (k > 60) // |y/x| > 2^60
    {
        // The quotient cannot move the angle off ±π/2, so the sign of x no longer matters and m
        // keeps just the sign of y.
        z = pi_o_2 + 0.5 * pi_lo;
        m &= 1;
    }
    else if (hx < 0 && k < -60) // |y|/x < −2^60
    {
        // Too small to show beside π. A positive x has no such shortcut, because there the tiny
        // quotient is the answer.
        z = 0.0;
    }
    else
    {
        z = atan (std::fabs (y / x));
    }
    switch (m)
    {
        case 0: return z;
        case 1: return -z;
        case 2: return pi - (z - pi_lo);
        default: return (z - pi_lo) - pi;
    }
}

double acos (double x)
{
    const std::int32_t hx = highWord (x);
    const std::int32_t ix = hx & 0x7fffffff;
    if (ix >= 0x3ff00000) // |x| ≥ 1, or NaN
    {
        if (((ix - 0x3ff00000) | (std::int32_t) lowWord (x)) == 0) // |x| = 1
            return hx > 0 ? 0.0 : pi + 2.0 * pio2_lo;
        return quietNaN;
    }
    if (ix < 0x3fe00000) // |x| < 0.5
    {
        if (ix <= 0x3c600000) // |x| ≤ 2^-57
            return pio2_hi + pio2_lo;
        const double r = acosRatio (x * x);
        return pio2_hi - (x - (pio2_lo - x * r));
    }
    if (hx < 0) // x ≤ −0.5
    {
        // acos (x) = π − 2 asin (√((1 + x) / 2)): −0.5 gives s = 0.5, asin 0.5236 and the result
        // 2.0944.
        const double z = (1.0 + x) * 0.5;
        const double s = std::sqrt (z);
        const double w = acosRatio (z) * s - pio2_lo;
        return pi - 2.0 * (s + w);
    }
    // x ≥ 0.5
    const double z = (1.0 - x) * 0.5;
    const double s = std::sqrt (z);
    // With its low word cleared, df has at most 21 significant bits, so df · df is exact; c is
    // then √z − df, including what rounding s lost.
    const double df = withLowWord (s, 0);
    const double c = (z - df * df) / (s + df);
    const double w = acosRatio (z) * s + c;
    return 2.0 * (df + w);
}

double hypot (double a, double b)
{
    const double values[2] { a, b };
    return scaledLength (values, 2);
}

double hypot3 (double a, double b, double c)
{
    const double values[3] { a, b, c };
    return scaledLength (values, 3);
}

// Adding 0.5 and flooring would turn 0.49999999999999994 into 1, since the sum rounds up. Here
// ceil gives 1, x is below 0.5, and the result is 0.
double round (double x)
{
    const double r = std::ceil (x);
    return x >= r - 0.5 ? r : r - 1.0;
}
} // namespace halvor::math
