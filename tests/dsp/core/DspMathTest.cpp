#include "dsp/core/DspMath.h"
#include "dsp/core/DecibelLanes.h"
#include "dsp/core/LaneMath.h"
#include "dsp/core/TanhLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double smallestSubnormal = 4.9406564584124654e-324;

// Distance in representable doubles between two finite values of any sign.
double ulpDistance (double a, double b)
{
    if (a == b)
        return 0.0;
    auto ordered = [] (double x) {
        const auto i = std::bit_cast<std::int64_t> (x);
        return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
    };
    return std::fabs ((double) (ordered (a) - ordered (b)));
}

struct Exact
{
    const char* what;
    double (*f) (double);
    double x;
    double expected; // NaN means the result must be NaN
};

TEST (DspMath, EdgeValuesAreExact)
{
    const Exact cases[] = {
        { "cos 0", dsp::cos, 0.0, 1.0 },
        { "sin 0", dsp::sin, 0.0, 0.0 },
        { "sin 2^24", dsp::sin, 16777216.0, nan },
        { "cos 2^24", dsp::cos, 16777216.0, nan },
        { "tan 2^24", dsp::tan, 16777216.0, nan },
        { "sin inf", dsp::sin, inf, nan },
        { "cos -inf", dsp::cos, -inf, nan },
        { "tan inf", dsp::tan, inf, nan },
        { "sin nan", dsp::sin, nan, nan },
        { "cos nan", dsp::cos, nan, nan },
        { "tan nan", dsp::tan, nan, nan },
        { "log2 0", dsp::log2, 0.0, -inf },
        { "log2 -1", dsp::log2, -1.0, nan },
        { "log2 1", dsp::log2, 1.0, 0.0 },
        { "log2 8", dsp::log2, 8.0, 3.0 },
        { "log2 inf", dsp::log2, inf, inf },
        { "log2 nan", dsp::log2, nan, nan },
        { "log2 smallest subnormal", dsp::log2, smallestSubnormal, -1074.0 },
        { "log10 0", dsp::log10, 0.0, -inf },
        { "log10 -1", dsp::log10, -1.0, nan },
        { "log10 inf", dsp::log10, inf, inf },
        { "exp2 1023.5", dsp::exp2, 1023.5, inf },
        { "exp2 1024", dsp::exp2, 1024.0, inf },
        { "exp2 -1074", dsp::exp2, -1074.0, smallestSubnormal },
        { "exp2 -1075", dsp::exp2, -1075.0, 0.0 },
        { "exp2 0", dsp::exp2, 0.0, 1.0 },
        { "exp2 nan", dsp::exp2, nan, nan },
        { "exp2 -1022 (smallest normal)", dsp::exp2, -1022.0, 2.2250738585072014e-308 },
        { "exp10 308.26", dsp::exp10, 308.26, inf },
        { "exp10 -324", dsp::exp10, -324.0, 0.0 },
        { "exp10 0", dsp::exp10, 0.0, 1.0 },
        { "exp10 nan", dsp::exp10, nan, nan },
    };
    for (const auto& c : cases)
    {
        const double got = c.f (c.x);
        if (std::isnan (c.expected))
            EXPECT_TRUE (std::isnan (got)) << c.what << " gave " << got;
        else
            EXPECT_EQ (got, c.expected) << c.what;
    }
}

TEST (DspMath, NearEdgeValues)
{
    // 2^24 - 1 is still reduced (to within the reduction constant's precision there).
    EXPECT_NEAR (dsp::sin (16777215.0), std::sin (16777215.0), 1e-6);
    EXPECT_NEAR (dsp::cos (16777215.0), std::cos (16777215.0), 1e-6);
    EXPECT_LE (ulpDistance (dsp::log10 (smallestSubnormal), -323.3062153431158), 2.0);
    EXPECT_LE (ulpDistance (dsp::exp10 (2.0), 100.0), 1.0);

    // Tangent at odd multiples of pi/2: a huge finite value or an infinity, never NaN.
    for (int k : { 1, 3, -1, 5, 1001 })
    {
        const double t = dsp::tan (k * 1.5707963267948966);
        EXPECT_FALSE (std::isnan (t)) << k;
        EXPECT_GT (std::fabs (t), 1e10) << k;
    }
    // The subnormal path of both logarithms agrees with the normal one at a power of two.
    EXPECT_EQ (dsp::log2 (std::ldexp (1.0, -1060)), -1060.0);
    EXPECT_LE (ulpDistance (dsp::log2 (std::ldexp (3.0, -1070)), std::log2 (3.0) - 1070.0), 2.0);
}

TEST (DspMath, QuadrantReduction)
{
    struct Case
    {
        double x;
        int quadrant;
    };
    const Case cases[] = { { 0.0, 0 }, { 1.6, 1 }, { 3.2, 2 }, { 4.8, 3 }, { 6.3, 0 }, { -1.6, 3 }, { -3.2, 2 }, { -4.8, 1 } };
    for (const auto& c : cases)
    {
        int q = -1;
        const double r = dsp::reduceQuadrant (c.x, q);
        EXPECT_EQ (q, c.quadrant) << c.x;
        EXPECT_LE (std::fabs (r), 0.7853981633974483 + 1e-12) << c.x;
        EXPECT_NEAR (std::sin (c.x), std::sin (r + std::round (c.x / 1.5707963267948966) * 1.5707963267948966), 1e-14);
    }
    // Kernels on their own interval are the Taylor polynomials of sin and cos.
    for (double r = -0.785; r <= 0.785; r += 0.0123)
    {
        EXPECT_LE (ulpDistance (dsp::sinKernel (r), std::sin (r)), 2.0) << r;
        EXPECT_LE (ulpDistance (dsp::cosKernel (r), std::cos (r)), 2.0) << r;
    }
    for (double m : { 0.7072, 0.9, 1.0, 1.3, 1.4142 })
        EXPECT_LE (ulpDistance (dsp::logSeries ((m - 1.0) / (m + 1.0)), std::log (m)), 2.0) << m;
}

struct Sweep
{
    const char* name;
    double (*ours) (double);
    double (*libm) (double);
    double low, high;
    bool logarithmic; // arguments are 10^uniform(low, high)
};

// A million random arguments per routine, compared with glibc's correctly-rounded-ish libm.
// Trigonometric arguments stay below 1.6e6: beyond about 2^20 quadrants the three-part
// reduction constant itself is no longer exact, which the chain never reaches.
TEST (DspMath, AgreesWithLibmWithinFewUlp)
{
    const Sweep sweeps[] = {
        { "sin", dsp::sin, ::sin, -1.6e6, 1.6e6, false },
        { "cos", dsp::cos, ::cos, -1.6e6, 1.6e6, false },
        { "tan", dsp::tan, ::tan, -1.0e4, 1.0e4, false },
        { "sin near 0", dsp::sin, ::sin, -7.0, 7.0, false },
        { "log2", dsp::log2, ::log2, -307.0, 308.0, true },
        { "log10", dsp::log10, ::log10, -307.0, 308.0, true },
        { "log2 subnormal", dsp::log2, ::log2, -323.0, -308.0, true },
        { "log10 subnormal", dsp::log10, ::log10, -323.0, -308.0, true },
        { "exp2", dsp::exp2, ::exp2, -1074.0, 1023.0, false },
        { "exp10", dsp::exp10, ::exp10, -323.0, 308.0, false },
        { "exp10 small", dsp::exp10, ::exp10, -3.0, 3.0, false },
    };
    std::mt19937_64 rng (20261221);
    for (const auto& s : sweeps)
    {
        std::uniform_real_distribution<double> dist (s.low, s.high);
        double worst = 0.0, worstX = 0.0;
        for (int i = 0; i < 1000000; ++i)
        {
            double x = dist (rng);
            if (s.logarithmic)
                x = std::pow (10.0, x);
            const double d = ulpDistance (s.ours (x), s.libm (x));
            if (d > worst)
            {
                worst = d;
                worstX = x;
            }
        }
        EXPECT_LE (worst, 4.0) << s.name << " worst at x = " << worstX;
    }
}

// The tolerance the pumps compare parameter values with before they act on a change.
TEST (DspMath, SameValueEdges)
{
    const float infF = std::numeric_limits<float>::infinity();
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    const auto up = [] (float x, int steps) {
        for (int i = 0; i < steps; ++i)
            x = std::nextafter (x, std::numeric_limits<float>::infinity());
        return x;
    };
    const struct
    {
        const char* what;
        float a, b;
        bool same;
    } cases[] = {
        { "exactly the smallest normal float apart", 0.0f, FLT_MIN, true },
        { "just over the smallest normal float", 0.0f, up (FLT_MIN, 1), false },
        { "epsilon times the larger magnitude", 1.0f, 1.0f + FLT_EPSILON, true },
        { "two epsilons at one", 1.0f, up (1.0f, 2), false },
        { "one step at 1000", 1000.0f, up (1000.0f, 1), true },
        { "two steps at 1000", 1000.0f, up (1000.0f, 2), false },
        { "infinity against infinity", infF, infF, true },
        { "infinity against minus infinity", infF, -infF, false },
        { "infinity against the largest float", infF, FLT_MAX, false },
        { "NaN against NaN", nanF, nanF, false },
        { "NaN against zero", nanF, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (dsp::sameValue (c.a, c.b), c.same) << c.what;
        EXPECT_EQ (dsp::sameValue (c.b, c.a), c.same) << c.what << " (swapped)";
    }
}
} // namespace

// The lane forms run the scalar routines' own operations, so over each one's arguments every
// lane must give the scalar's bits, whatever the other lane holds.
TEST (DspMath, LaneFormsGiveTheScalarBits)
{
    struct Case
    {
        const char* name;
        double low, high;
        bool logarithmic;
        dsp::lanes::Pair (*lanes) (dsp::lanes::Pair);
        double (*scalar) (double);
    };
    const Case cases[] = {
        { "exp2", 0.0, 1022.0, false, [] (dsp::lanes::Pair x) { return dsp::lanes::exp2Of (x); }, dsp::exp2 },
        { "exp2 of the sweep", 4.0, 20.0, false, [] (dsp::lanes::Pair x) { return dsp::lanes::exp2Of (x); }, dsp::exp2 },
        { "sin", 0.0, 16777215.0, false, [] (dsp::lanes::Pair x) { return dsp::lanes::sinOf (x); }, dsp::sin },
        { "sin of a turn and a quarter", 0.0, 7.854, false, [] (dsp::lanes::Pair x) { return dsp::lanes::sinOf (x); },
          dsp::sin },
        { "tan", 0.0, 2.356, false, [] (dsp::lanes::Pair x) { return dsp::lanes::tanOf (x); }, dsp::tan },
        { "log10", 1e-300, 1e300, true, [] (dsp::lanes::Pair x) { return dsp::lanes::log10Of (x); }, dsp::log10 },
        { "log10 near 1", 0.5, 2.0, false, [] (dsp::lanes::Pair x) { return dsp::lanes::log10Of (x); }, dsp::log10 },
    };
    std::mt19937_64 random (7);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::uniform_real_distribution<double> share (0.0, 1.0);
        int mismatches = 0;
        for (int i = 0; i < 20000; ++i)
        {
            const auto at = [&] (double u) {
                return c.logarithmic ? std::exp (std::log (c.low) + u * (std::log (c.high) - std::log (c.low)))
                                     : c.low + u * (c.high - c.low);
            };
            const double a = at (share (random)), b = i == 0 ? c.low : at (share (random));
            const auto y = c.lanes (dsp::lanes::pair (a, b));
            mismatches += std::bit_cast<std::uint64_t> (dsp::lanes::lane0 (y)) != std::bit_cast<std::uint64_t> (c.scalar (a));
            mismatches += std::bit_cast<std::uint64_t> (dsp::lanes::lane1 (y)) != std::bit_cast<std::uint64_t> (c.scalar (b));
        }
        EXPECT_EQ (mismatches, 0);
    }

    // inPairs covers an odd count, in place.
    double v[5] = { 1.0, 2.0, 3.0, 4.0, 5.5 };
    dsp::lanes::inPairs (v, v, 5, [] (dsp::lanes::Pair x) { return dsp::lanes::exp2Of (x); });
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (v[i], dsp::exp2 (i == 4 ? 5.5 : i + 1.0));
}

// The rational tanh against the library's: its stated bound on a table of arguments around
// each place the fit could go wrong (zero, the knee, the end of the fitted range, beyond it),
// and on a sweep of every 97th float up to 20; odd, never above 1, and within one float step
// once rounded to float, as the delay's loop stores it.
TEST (DspMath, RationalTanhStaysWithinItsBound)
{
    struct Case
    {
        double x, bound;
    };
    const Case table[] = {
        { 0.0, 0.0 },
        { 1e-300, 1.4e-9 },
        { 1e-8, 1.4e-9 },
        { 0.01, 1.4e-9 },
        { 0.0625, 1.4e-9 },
        { 0.3, 1.4e-9 },
        { 0.5, 1.4e-9 },
        { 1.0, 1.4e-9 },
        { 2.0, 1.4e-9 },
        { 3.5, 1.4e-9 },
        { 6.0, 1.4e-9 },
        { 8.16, 1.4e-9 },
        { 9.0, 1.4e-9 },
        { 9.02, 1.4e-9 },
        { 9.03, 3.1e-8 },
        { 12.0, 3.1e-8 },
        { 20.0, 3.1e-8 },
        { 1e6, 3.1e-8 },
        { inf, 3.1e-8 },
    };
    const auto tanhOf = [] (double x) { return dsp::lanes::lane0 (dsp::lanes::tanhOf (dsp::lanes::both (x))); };
    for (const auto& c : table)
        for (double x : { c.x, -c.x })
        {
            SCOPED_TRACE (x);
            const double y = tanhOf (x), exact = std::tanh (x);
            EXPECT_LE (std::fabs (y - exact), c.bound * std::fabs (exact));
            EXPECT_LE (std::fabs (y), 1.0);
            EXPECT_EQ (std::signbit (y), std::signbit (x));
            EXPECT_EQ (tanhOf (-x), -y);
        }
    // Two lanes are independent: each holds its own argument's value.
    const auto two = dsp::lanes::tanhOf (dsp::lanes::pair (0.25, -3.0));
    EXPECT_EQ (dsp::lanes::lane0 (two), tanhOf (0.25));
    EXPECT_EQ (dsp::lanes::lane1 (two), tanhOf (-3.0));

    double worst = 0.0;
    std::int64_t worstSteps = 0;
    for (auto bits = std::bit_cast<std::uint32_t> (1e-20f); bits <= std::bit_cast<std::uint32_t> (20.0f); bits += 97)
    {
        const float x = std::bit_cast<float> (bits);
        const double y = tanhOf (x), exact = std::tanh ((double) x);
        worst = std::max (worst, std::fabs (y - exact) / exact);
        // Positive floats order as their bits do: the difference counts float steps.
        const auto steps = (std::int64_t) std::bit_cast<std::uint32_t> ((float) y)
                           - (std::int64_t) std::bit_cast<std::uint32_t> ((float) exact);
        worstSteps = std::max (worstSteps, steps < 0 ? -steps : steps);
    }
    EXPECT_LE (worst, 3.1e-8);
    EXPECT_LE (worstSteps, 1);
}

// The sine and cosine in turns against the C runtime's of 2 pi p: within the stated
// 1e-11 at the quadrant edges (where the remainder is largest and the choice changes), at
// whole and negative turns, on a fine sweep of a turn and a quarter, and each lane on its own.
TEST (DspMath, TurnSineStaysWithinItsBound)
{
    constexpr double pi = 3.14159265358979323846;
    const auto check = [] (double p, double s, double c) {
        SCOPED_TRACE (p);
        EXPECT_LE (std::fabs (s - std::sin (2.0 * pi * p)), 1e-11);
        EXPECT_LE (std::fabs (c - std::cos (2.0 * pi * p)), 1e-11);
    };
    const auto one = [] (double p, double& s, double& c) {
        dsp::lanes::Pair sine, cosine;
        dsp::lanes::sinCosOfTurns (dsp::lanes::both (p), sine, cosine);
        s = dsp::lanes::lane0 (sine), c = dsp::lanes::lane0 (cosine);
    };
    const double table[] = { 0.0, 1e-9, 0.125, 0.1250001, 0.2499999, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875,
                             0.9999999, 1.0, 1.125, 1.25, 3.3, 1000.375, -0.125, -0.3, -1.0 };
    for (double p : table)
    {
        double s = 0.0, c = 0.0;
        one (p, s, c);
        check (p, s, c);
    }
    double worst = 0.0;
    for (int i = 0; i <= 1250000; ++i)
    {
        const double p = i * 1e-6;
        double s = 0.0, c = 0.0;
        one (p, s, c);
        worst = std::max ({ worst, std::fabs (s - std::sin (2.0 * pi * p)), std::fabs (c - std::cos (2.0 * pi * p)) });
    }
    EXPECT_LE (worst, 1e-11);
    // Two lanes are independent: each holds its own argument's values.
    dsp::lanes::Pair sine, cosine;
    dsp::lanes::sinCosOfTurns (dsp::lanes::pair (0.1, 0.7), sine, cosine);
    double s = 0.0, c = 0.0;
    one (0.1, s, c);
    EXPECT_EQ (dsp::lanes::lane0 (sine), s);
    EXPECT_EQ (dsp::lanes::lane0 (cosine), c);
    one (0.7, s, c);
    EXPECT_EQ (dsp::lanes::lane1 (sine), s);
    EXPECT_EQ (dsp::lanes::lane1 (cosine), c);
}

// The decibel polynomials against the C runtime's exp and log10 over their whole stated
// ranges, and densely where a compressor's gains and levels lie: within their stated bounds
// (1e-8 dB, 5e-10 relative), on both lanes.
TEST (DspMath, DecibelLanesStayWithinTheirBounds)
{
    struct Case
    {
        const char* name;
        double low, high;
        bool logarithmic;
    };
    std::mt19937_64 random (11);
    std::uniform_real_distribution<double> share (0.0, 1.0);
    const auto draw = [&] (const Case& c) {
        const double u = share (random);
        return c.logarithmic ? std::exp (std::log (c.low) + u * (std::log (c.high) - std::log (c.low))) : c.low + u * (c.high - c.low);
    };

    const Case levels[] = {
        { "every normal level", 2.2250738585072014e-308, 1.7e308, true },
        { "a signal's levels", 1e-12, 1e6, true },
        { "near full scale", 0.5, 2.0, false },
    };
    for (const auto& c : levels)
    {
        SCOPED_TRACE (c.name);
        double worst = 0.0;
        for (int i = 0; i < 20000; ++i)
        {
            const double a = draw (c), b = draw (c);
            const auto y = dsp::lanes::decibelsOf (dsp::lanes::pair (a, b));
            worst = std::max ({ worst, std::fabs (dsp::lanes::lane0 (y) - 20.0 * std::log10 (a)),
                                std::fabs (dsp::lanes::lane1 (y) - 20.0 * std::log10 (b)) });
        }
        EXPECT_LT (worst, 1e-8);
    }
    // Exact powers of two and one itself.
    for (double x : { 1.0, 0.5, 2.0, 1024.0, 1.0 / 1024.0 })
        EXPECT_NEAR (dsp::lanes::lane0 (dsp::lanes::decibelsOf (dsp::lanes::both (x))), 20.0 * std::log10 (x), 1e-12) << x;

    const Case gains[] = {
        { "every dB value", -6000.0, 6000.0, false },
        { "a compressor's gains", -400.0, 400.0, false },
        { "make-up and reduction", -60.0, 60.0, false },
    };
    for (const auto& c : gains)
    {
        SCOPED_TRACE (c.name);
        double worst = 0.0;
        for (int i = 0; i < 20000; ++i)
        {
            const double a = draw (c), b = draw (c);
            const auto y = dsp::lanes::gainOf (dsp::lanes::pair (a, b));
            const double ea = std::pow (10.0, a / 20.0), eb = std::pow (10.0, b / 20.0);
            worst = std::max ({ worst, std::fabs (dsp::lanes::lane0 (y) - ea) / ea, std::fabs (dsp::lanes::lane1 (y) - eb) / eb });
        }
        EXPECT_LT (worst, 5e-10);
    }
    EXPECT_EQ (dsp::lanes::lane0 (dsp::lanes::gainOf (dsp::lanes::both (0.0))), 1.0);
    EXPECT_NEAR (dsp::lanes::lane0 (dsp::lanes::gainOf (dsp::lanes::both (-20.0))), 0.1, 1e-12);
    EXPECT_NEAR (dsp::lanes::lane0 (dsp::lanes::gainOf (dsp::lanes::both (6.0205999132796239))), 2.0, 1e-12);
}
