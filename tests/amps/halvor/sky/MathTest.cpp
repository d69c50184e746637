// The scene's math routines against a correctly rounded table made once with mpmath
// (math_reference.py beside this file), at the fdlibm results the scene relies on bit for bit,
// and at their edges.

#include "amps/halvor/sky/Math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
namespace hm = halvor::math;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan ("");

// The generator and the argument draws of math_reference.py, operation for operation (the
// suite is compiled without contraction, like the library).
struct SplitMix
{
    // This is the whole state, and each draw advances it. One draw too many or too few moves every
    // later argument off its entry in the table.
    std::uint64_t state;

    std::uint64_t next()
    {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits fill a double's mantissa exactly, so the result is a multiple of 2^-53 from
    // 0 up to but not including 1.
    double unit() { return (double) (next() >> 11) * 0x1p-53; }
    double uniform (double lo, double hi) { return lo + (hi - lo) * unit(); }
    // Spreads values evenly over powers of two and not over the number line. With -40 and -3 the
    // result lies between 2^-40 and just under 0.25, and each exponent is about equally likely.
    double spread (int lowest, int highest)
    {
        const auto span = (std::uint64_t) (highest - lowest + 1);
        const int e = lowest + (int) (next() % span);
        const std::uint64_t mantissa = next() >> 12;
        // The double is put together from its bits: a biased exponent above 52 random mantissa
        // bits. The exponent must stay within -1022 to 1023 to give a normal number; the callers
        // here stay within -70 to 70.
        return std::bit_cast<double> (((std::uint64_t) (e + 1023) << 52) | mantissa);
    }
    double sign() { return (next() & 1) ? -1.0 : 1.0; }
    double signed_ (std::function<double (SplitMix&)> magnitude)
    {
        // C++ leaves the order of the operands of a product open, so the sign needs a statement of
        // its own to be drawn before the magnitude.
        const double s = sign(); // drawn first, as Python evaluates it
        return s * magnitude (*this);
    }
};

constexpr int perRoutine = 100000;
constexpr double pio2 = 1.5707963267948966;
constexpr double ln2 = 0.6931471805599453;

// For atan2, a is y and b is x. The routines of one argument ignore b, which is then 0.
struct Args
{
    double a, b;
};

// Takes five kinds of argument in turn: within π/4 of zero, tiny, from π/4 to 3π/4, next to a
// multiple of π/2, and anywhere up to the end of the reduction's range.
Args sinCosArgs (SplitMix& g, int i)
{
    switch (i % 5)
    {
        case 0: return { g.uniform (-0.7853981633974483, 0.7853981633974483), 0 };
        case 1: return { g.signed_ ([] (SplitMix& r) { return r.spread (-40, -3); }), 0 };
        case 2: return { g.signed_ ([] (SplitMix& r) { return r.uniform (0.7853981633974484, 2.356194490192345); }), 0 };
        case 3:
        {
            const auto n = (double) (1 + g.next() % 600000); // drawn before the sign
            // Next to n · π/2 nearly all digits cancel in the reduction, which is its hardest
            // case. The nudge grows with n, from at most 1e-15 at n = 1 to 6e-10 at n = 600000.
            return { g.signed_ ([n] (SplitMix& r) { return n * pio2 + r.uniform (-1e-6, 1e-6) * n * 1e-9; }), 0 };
        }
        default: return { g.signed_ ([] (SplitMix& r) { return r.uniform (2.356194490192345, 1647099.0); }), 0 };
    }
}

// The cases follow the size of the result: tiny arguments that give nearly 1, arguments within
// half of ln 2, those around ±ln 2, the whole normal range and last the subnormal results.
Args expArgs (SplitMix& g, int i)
{
    switch (i % 5)
    {
        case 0: return { g.signed_ ([] (SplitMix& r) { return r.spread (-60, -29); }), 0 };
        case 1: return { g.uniform (-0.5 * ln2, 0.5 * ln2), 0 };
        case 2: return { g.signed_ ([] (SplitMix& r) { return r.uniform (0.5 * ln2, 1.5 * ln2); }), 0 };
        case 3: return { g.uniform (-708.3, 709.78), 0 };
        // exp falls below the smallest normal double just above -708.4 and rounds to zero just
        // below -745.13, so every result here is subnormal.
        default: return { g.uniform (-745.13, -708.4), 0 };
    }
}

Args atanArgs (SplitMix& g, int i)
{
    // These are the breakpoints at which fdlibm's atan changes its reduction: 7/16, 11/16, 19/16
    // and 39/16. Each interval gets a fifth of the draws.
    static constexpr double bounds[4][2] { { 0.0, 0.4375 }, { 0.4375, 0.6875 }, { 0.6875, 1.1875 }, { 1.1875, 2.4375 } };
    const int branch = i % 5;
    if (branch < 4)
        return { g.signed_ ([branch] (SplitMix& r) { return r.uniform (bounds[branch][0], bounds[branch][1]); }), 0 };
    // The last fifth runs from 2 to just under 2^71, so it overlaps the fourth interval a little
    // and then covers the large arguments.
    return { g.signed_ ([] (SplitMix& r) { return r.spread (1, 70); }), 0 };
}

Args atan2Args (SplitMix& g, int)
{
    // y is drawn before x, and each takes its sign before its magnitude. Swapping the two
    // statements would pair the arguments with the wrong table entries.
    const double y = g.signed_ ([] (SplitMix& r) { return r.spread (-35, 35); });
    const double x = g.signed_ ([] (SplitMix& r) { return r.spread (-35, 35); });
    return { y, x };
}

Args acosArgs (SplitMix& g, int i)
{
    switch (i % 4)
    {
        case 0: return { g.uniform (-0.5, 0.5), 0 };
        case 1: return { g.signed_ ([] (SplitMix& r) { return r.spread (-70, -2); }), 0 };
        case 2: return { g.uniform (-1.0, -0.5), 0 };
        default: return { g.uniform (0.5, 1.0), 0 };
    }
}

// Ties a routine to its own argument stream, so that each can be replayed from its seed without
// running the others.
struct Routine
{
    const char* name;
    std::uint64_t seed;
    Args (*draw) (SplitMix&, int);
    double (*f) (Args);
};

// The table holds its results in this order, 100000 for each routine, so a new entry belongs at
// the end, together with its values. The lambdas capture nothing and therefore convert to plain
// function pointers.
const Routine routines[] {
    { "sin", 1, sinCosArgs, [] (Args a) { return hm::sin (a.a); } },
    { "cos", 2, sinCosArgs, [] (Args a) { return hm::cos (a.a); } },
    { "exp", 3, expArgs, [] (Args a) { return hm::exp (a.a); } },
    { "atan", 4, atanArgs, [] (Args a) { return hm::atan (a.a); } },
    { "atan2", 5, atan2Args, [] (Args a) { return hm::atan2 (a.a, a.b); } },
    { "acos", 6, acosArgs, [] (Args a) { return hm::acos (a.a); } },
};

std::vector<double> readReference()
{
    std::ifstream in (QM_SOURCE_DIR "/tests/amps/halvor/sky/math_reference.bin", std::ios::binary);
    // Six routines of 100000 doubles make 4.8 million bytes, read as raw memory, so the file must
    // have the machine's byte order.
    std::vector<double> values ((std::size_t) perRoutine * std::size (routines));
    in.read (reinterpret_cast<char*> (values.data()), (std::streamsize) (values.size() * sizeof (double)));
    if (in.gcount() != (std::streamsize) (values.size() * sizeof (double)))
        values.clear();
    return values;
}

// The distance in units in the last place between two finite doubles of the same sign.
std::int64_t ulpsApart (double a, double b)
{
    auto ordered = [] (double v) {
        const auto bits = std::bit_cast<std::int64_t> (v);
        // Negative doubles grow in magnitude as their bits count up, so they are mirrored below
        // zero. Both zeros then map to 0 and the smallest negative subnormal to -1, which makes
        // neighbouring doubles differ by 1.
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    return std::abs (ordered (a) - ordered (b));
}

TEST (SkyMath, WithinOneUlpOfACorrectlyRoundedTable)
{
    const auto reference = readReference();
    ASSERT_FALSE (reference.empty()) << "math_reference.bin is missing or short";
    // Runs on across the routines and is never reset: draw i of routine r is entry r · 100000 + i.
    std::size_t at = 0;
    for (const auto& routine : routines)
    {
        SplitMix g { 0x5EEDC0DE00000000ull | routine.seed };
        std::int64_t worst = 0;
        int exact = 0;
        for (int i = 0; i < perRoutine; ++i)
        {
            const Args a = routine.draw (g, i);
            const double want = reference[at++];
            const double got = routine.f (a);
            const auto apart = ulpsApart (got, want);
            // Counts the results that hit the correctly rounded value exactly. The count is only
            // recorded with the test's output and has no limit to meet.
            exact += apart == 0;
            if (apart > worst)
                worst = apart;
            if (apart > 1)
                ADD_FAILURE() << routine.name << " (" << a.a << ", " << a.b << ") = " << got << ", want " << want;
        }
        EXPECT_LE (worst, 1) << routine.name;
        RecordProperty (std::string (routine.name) + "_correctly_rounded", exact);
    }
}

// The table allows one unit in the last place, but these results allow none. The sine of π/6, for
// instance, must come out one step below 0.5.
TEST (SkyMath, FdlibmResultsBitForBit)
{
    EXPECT_EQ (hm::sin (0.5235987755982988), 0.49999999999999994);
    EXPECT_EQ (hm::cos (1.0471975511965976), 0.5000000000000001);
    EXPECT_EQ (hm::exp (1.0), 2.718281828459045);
    EXPECT_EQ (hm::atan (1.0) * 4, 3.141592653589793);
    EXPECT_EQ (hm::atan2 (1.0, -1.0), 2.356194490192345);
    EXPECT_EQ (hm::acos (-1.0), 3.141592653589793);
}

TEST (SkyMath, LargeArgumentsUseThePlatform)
{
    // 1649100 lies just past the limit of the reduction and 1e300 far beyond it. On both the
    // answer must equal the standard library's exactly.
    for (const double x : { 1e7, -3.5e6, 1.6471e6 + 2000.0, 1e300 })
    {
        EXPECT_EQ (hm::sin (x), std::sin (x)) << x;
        EXPECT_EQ (hm::cos (x), std::cos (x)) << x;
        EXPECT_TRUE (hm::remPio2 (x).tooLarge) << x;
    }
    // Just under 2^20 · π/2 the reduction is still ours.
    const auto r = hm::remPio2 (1647099.0);
    EXPECT_FALSE (r.tooLarge);
    // 2^20 · π/2 is about 1647099.33, so the nearest multiple is number 1048576 and the remainder
    // is about -0.33.
    EXPECT_EQ (r.n, 1048576);
}

TEST (SkyMath, ExpAtItsLimits)
{
    // The largest double is about exp (709.7827), so 709.79 overflows while 709.78 is still
    // finite.
    EXPECT_EQ (hm::exp (709.79), inf);
    EXPECT_EQ (hm::exp (709.78), std::exp (709.78));
    EXPECT_EQ (hm::exp (-745.2), 0.0);
    const double sub = hm::exp (-744.0);
    EXPECT_EQ (std::fpclassify (sub), FP_SUBNORMAL);
    EXPECT_GT (sub, 0.0);
    EXPECT_EQ (hm::exp (inf), inf);
    EXPECT_EQ (hm::exp (-inf), 0.0);
    EXPECT_TRUE (std::isnan (hm::exp (nan)));
    EXPECT_EQ (hm::exp (0.0), 1.0);
    EXPECT_EQ (hm::exp (-0.0), 1.0);
    EXPECT_EQ (hm::exp (4.9e-324), 1.0);
}

TEST (SkyMath, HypotAsATable)
{
    struct Case
    {
        double a, b, c, want;
    };
    // An infinity wins over a NaN, as the C standard has it for hypot, and the signs of the
    // arguments vanish.
    const Case cases[] {
        { inf, nan, 0, inf },
        { nan, 1, 2, nan },
        { 0, 0, 0, 0 },
        { 3, 4, 12, 13 },
        { -3, 4, -12, 13 },
        { 0, -inf, 1, inf },
        { nan, nan, nan, nan },
        { -0.0, -0.0, -0.0, 0 },
        // Subnormals scale up before they square.
        { 3e-320, 4e-320, 0, 5e-320 },
    };
    for (const auto& c : cases)
    {
        const double got = hm::hypot3 (c.a, c.b, c.c);
        if (std::isnan (c.want))
            EXPECT_TRUE (std::isnan (got)) << c.a << " " << c.b << " " << c.c;
        else
            EXPECT_EQ (got, c.want) << c.a << " " << c.b << " " << c.c;
        // Zero and NaN results are held to this as well: the sign bit must be clear on every row.
        EXPECT_FALSE (std::signbit (got)) << c.a;
    }
    // Squaring 1e300 directly would overflow, so the arguments have to be scaled down first. The
    // result, about 1.73e300, is well within range.
    EXPECT_DOUBLE_EQ (hm::hypot3 (1e300, 1e300, 1e300), 1e300 * std::sqrt (3.0));
    EXPECT_EQ (hm::hypot (3, 4), 5);
    EXPECT_EQ (hm::hypot (inf, nan), inf);
    EXPECT_TRUE (std::isnan (hm::hypot (nan, 1)));
    EXPECT_DOUBLE_EQ (hm::hypot (1e308, 1e308), 1e308 * std::sqrt (2.0));
}

TEST (SkyMath, RoundHalvesUpwards)
{
    struct Case
    {
        double x, want;
    };
    // Two rows catch a plain floor (x + 0.5). 0.49999999999999994 + 0.5 rounds up to 1, and 2^52 +
    // 1 plus 0.5 rounds to the even neighbour 2^52 + 2.
    const Case cases[] { { 2.5, 3 }, { -2.5, -2 }, { 0.49999999999999994, 0 }, { 1.5, 2 }, { -1.5, -1 }, { 2.4999999999999996, 2 }, { -7.0, -7 }, { 4503599627370497.0, 4503599627370497.0 } };
    for (const auto& c : cases)
        EXPECT_EQ (hm::round (c.x), c.want) << c.x;
    EXPECT_EQ (hm::round (-0.5), 0.0);
    // -0.0 equals 0.0 under EXPECT_EQ, so the sign needs a check of its own.
    EXPECT_TRUE (std::signbit (hm::round (-0.5)));
    EXPECT_TRUE (std::signbit (hm::round (-0.0)));
    EXPECT_EQ (hm::round (inf), inf);
    EXPECT_EQ (hm::round (-inf), -inf);
    EXPECT_TRUE (std::isnan (hm::round (nan)));
}

// NaN, infinities, signed zeros and subnormals through every routine, as fdlibm answers them.
TEST (SkyMath, EdgeInputs)
{
    const double tiny = 4.9e-324;
    for (const double z : { 0.0, -0.0 })
    {
        EXPECT_EQ (std::signbit (hm::sin (z)), std::signbit (z));
        EXPECT_EQ (hm::cos (z), 1.0);
        EXPECT_EQ (std::signbit (hm::atan (z)), std::signbit (z));
        EXPECT_EQ (hm::acos (z), 1.5707963267948966);
    }
    EXPECT_EQ (hm::sin (tiny), tiny);
    EXPECT_EQ (hm::sin (-tiny), -tiny);
    EXPECT_EQ (hm::atan (tiny), tiny);
    EXPECT_EQ (hm::cos (tiny), 1.0);
    for (const double bad : { nan, inf, -inf })
    {
        EXPECT_TRUE (std::isnan (hm::sin (bad))) << bad;
        EXPECT_TRUE (std::isnan (hm::cos (bad))) << bad;
        EXPECT_TRUE (std::isnan (hm::acos (bad))) << bad;
    }
    EXPECT_TRUE (std::isnan (hm::atan (nan)));
    EXPECT_EQ (hm::atan (inf), 1.5707963267948966);
    EXPECT_EQ (hm::atan (-inf), -1.5707963267948966);
    // The argument is the next double above 1, so the domain ends exactly at 1 with no tolerance.
    EXPECT_TRUE (std::isnan (hm::acos (1.0000000000000002)));
    EXPECT_TRUE (std::isnan (hm::acos (-2)));
    EXPECT_EQ (hm::acos (1.0), 0.0);

    struct Case
    {
        double y, x, want;
    };
    const double pi = 3.141592653589793, pio2v = 1.5707963267948966, pio4 = 0.7853981633974483;
    // Signed zeros choose the side of the cut: with x negative or -0.0, a y of 0.0 gives π and
    // -0.0 gives -π. The rows with 1e300 and 1e-300 have quotients that overflow or underflow, yet
    // the angle must still be the exact limit.
    const Case atan2Cases[] {
        { 0.0, 1.0, 0.0 },
        { -0.0, 2.0, -0.0 },
        { 0.0, -2.0, pi },
        { -0.0, -2.0, -pi },
        { 0.0, -0.0, pi },
        { -0.0, -0.0, -pi },
        { 0.0, 0.0, 0.0 },
        { 3.0, 0.0, pio2v },
        { -3.0, -0.0, -pio2v },
        { inf, inf, pio4 },
        { -inf, inf, -pio4 },
        { inf, -inf, 3 * pio4 },
        { -inf, -inf, -3 * pio4 },
        { 5.0, inf, 0.0 },
        { -5.0, inf, -0.0 },
        { 5.0, -inf, pi },
        { -5.0, -inf, -pi },
        { inf, 5.0, pio2v },
        { -inf, -5.0, -pio2v },
        { 1e300, 1e-300, pio2v },
        { 1e-300, -1e300, pi },
        { -1e-300, -1e300, -pi },
        { 1e-300, 1e300, 0.0 },
        { tiny, 1.0, tiny },
    };
    for (const auto& c : atan2Cases)
    {
        const double got = hm::atan2 (c.y, c.x);
        EXPECT_EQ (got, c.want) << c.y << ", " << c.x;
        EXPECT_EQ (std::signbit (got), std::signbit (c.want)) << c.y << ", " << c.x;
    }
    EXPECT_TRUE (std::isnan (hm::atan2 (nan, 1)));
    EXPECT_TRUE (std::isnan (hm::atan2 (1, nan)));
}
} // namespace
