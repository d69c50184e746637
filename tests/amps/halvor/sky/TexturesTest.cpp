// The sky's lookup textures: Mie scattering against spherical Bessel functions, the noises'
// lattice, tiling and normalisation, the bytes' hashes, and the cabin's picture helpers.

#include "amps/halvor/sky/Cockpit.h"
#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/Noise.h"
#include "amps/halvor/sky/Textures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using namespace halvor;

// Folds a whole texture into one number that depends on the value and place of each byte. The
// product wraps at 64 bits by design. The expected hashes below belong to these two constants, so
// changing either would invalidate all of them.
std::uint64_t fnv1a (const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const auto b : bytes)
    {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

// The series of a homogeneous sphere (Bohren and Huffman), its Riccati–Bessel functions and
// logarithmic derivative taken from the standard library's spherical Bessel functions.
std::vector<double> mieByBessel (double x, double m, const std::vector<double>& angles)
{
    using complex = std::complex<double>;
    // The number of terms grows with the size parameter: 7 for x = 1, 21 for x = 10 and 78 for x =
    // 60. Terms beyond that are too small to matter.
    const int terms = (int) std::lround (x + 4.05 * std::cbrt (x) + 2.0);
    const double mx = m * x;
    auto psi = [] (int n, double r) { return r * std::sph_bessel ((unsigned) n, r); };
    // ξ joins both kinds of Bessel function, the first as real part and the second as imaginary
    // part, and so stands for the outgoing wave.
    auto xi = [] (int n, double r) { return complex (r * std::sph_bessel ((unsigned) n, r), r * std::sph_neumann ((unsigned) n, r)); };
    // The series starts at n = 1. Slot 0 stays unused so that the indices read as in the formulas.
    std::vector<complex> a ((std::size_t) terms + 1), b ((std::size_t) terms + 1);
    for (int n = 1; n <= terms; ++n)
    {
        // The logarithmic derivative of ψ at m · x, by way of ψ' (r) = ψ of order n - 1 less n / r
        // times ψ. The factor r cancels in the ratio, so the plain Bessel functions are enough.
        const double D = std::sph_bessel ((unsigned) n - 1, mx) / std::sph_bessel ((unsigned) n, mx) - n / mx;
        const double da = D / m + n / x, db = m * D + n / x;
        a[(std::size_t) n] = (da * psi (n, x) - psi (n - 1, x)) / (da * xi (n, x) - xi (n - 1, x));
        b[(std::size_t) n] = (db * psi (n, x) - psi (n - 1, x)) / (db * xi (n, x) - xi (n - 1, x));
    }
    std::vector<double> out;
    for (const double theta : angles)
    {
        // π_n = P_n'(μ) and τ_n = μ π_n − (1 − μ²) π_n', from the Legendre polynomials.
        const double mu = std::cos (theta);
        // One slot more than the highest order is needed, because the last round writes order
        // terms + 1. The zeros filled in here also serve as the starting derivatives of orders 0
        // and 1.
        std::vector<double> P ((std::size_t) terms + 2), dP ((std::size_t) terms + 2), ddP ((std::size_t) terms + 2);
        P[0] = 1;
        P[1] = mu;
        dP[1] = 1;
        for (int n = 1; n <= terms; ++n)
        {
            // Each order comes from the two before it. With μ = 0.5 and n = 1 this gives P = (3 ·
            // 0.5 · 0.5 - 1) / 2 = -0.125, a first derivative of 1.5 and a second of 3.
            P[(std::size_t) n + 1] = ((2 * n + 1) * mu * P[(std::size_t) n] - n * P[(std::size_t) n - 1]) / (n + 1);
            dP[(std::size_t) n + 1] = dP[(std::size_t) n - 1] + (2 * n + 1) * P[(std::size_t) n];
            // Uses the first derivative of order n, which the round before has already filled in.
            ddP[(std::size_t) n + 1] = ddP[(std::size_t) n - 1] + (2 * n + 1) * dP[(std::size_t) n];
        }
        complex s1, s2;
        for (int n = 1; n <= terms; ++n)
        {
            const double pi = dP[(std::size_t) n];
            const double tau = mu * pi - (1 - mu * mu) * ddP[(std::size_t) n];
            const double w = (2.0 * n + 1) / (n * (n + 1.0));
            // The two amplitudes differ only in which of π and τ goes with a and which with b.
            // Straight ahead, where μ = 1, π and τ are equal and so are the amplitudes.
            s1 += w * (a[(std::size_t) n] * pi + b[(std::size_t) n] * tau);
            s2 += w * (a[(std::size_t) n] * tau + b[(std::size_t) n] * pi);
        }
        // Unpolarised light is the mean of the two polarisations' intensities.
        out.push_back ((std::norm (s1) + std::norm (s2)) / 2);
    }
    return out;
}

// Compares two independent ways to the same series, at every whole degree from 0 to 180. The
// tolerance is relative because the intensities differ greatly between the forward peak and the
// dark angles.
TEST (SkyMie, IntensitiesMatchASeriesFromSphericalBessels)
{
    std::vector<double> angles;
    for (int d = 0; d <= 180; ++d)
        angles.push_back (d * 3.141592653589793 / 180);
    for (const double x : { 1.0, 10.0, 28.0, 60.0 })
    {
        const auto got = mie::intensities (x, 1.45, angles);
        const auto want = mieByBessel (x, 1.45, angles);
        ASSERT_EQ (got.size(), angles.size());
        for (std::size_t i = 0; i < angles.size(); ++i)
            EXPECT_NEAR (got[i], want[i], 1e-8 * want[i]) << "x " << x << " at " << i << "°";
    }
    // A size parameter that is not a size gives no numbers rather than a crash.
    for (const double bad : { 0.0, -1.0, std::nan (""), std::numeric_limits<double>::infinity() })
        for (const double v : mie::intensities (bad, 1.45, angles))
            EXPECT_TRUE (std::isnan (v)) << bad;
}

TEST (SkyTextures, GloryTableIsNormalisedPerColour)
{
    const auto glory = gloryTable();
    ASSERT_EQ (glory.side, 64);
    ASSERT_EQ (glory.bytes.size(), 256u);
    for (int c = 0; c < 3; ++c)
    {
        // Texel 63 is the end of each curve and must be exactly 0, while the largest value must be
        // 255. Each colour is therefore stretched over the full range by itself.
        EXPECT_EQ (glory.bytes[63 * 4 + (std::size_t) c], 0) << c;
        std::uint8_t largest = 0;
        for (int j = 0; j < 64; ++j)
            largest = std::max (largest, glory.bytes[(std::size_t) j * 4 + (std::size_t) c]);
        EXPECT_EQ (largest, 255) << c;
    }
    // Alpha is the mean of the three curves, so it lies between their least and greatest.
    for (int j = 0; j < 64; ++j)
    {
        const auto* t = &glory.bytes[(std::size_t) j * 4];
        // One level of slack on either side allows for the rounding of each byte. The sums are
        // done as int, so 255 + 1 doesn't wrap.
        EXPECT_GE (t[3] + 1, std::min ({ t[0], t[1], t[2] })) << j;
        EXPECT_LE (t[3], std::max ({ t[0], t[1], t[2] }) + 1) << j;
    }
}

// The bytes follow from the algorithms alone, so they are the same in every build.
TEST (SkyTextures, BytesHashTheSameInEveryBuild)
{
    const auto noise3 = noise3Texture();
    const auto noise2 = noise2Texture();
    ASSERT_EQ (noise3.side, 40);
    // 40 · 40 · 40 texels of four bytes make 256000, and 256 · 256 of them make 262144.
    ASSERT_EQ (noise3.bytes.size(), 256000u);
    ASSERT_EQ (noise2.side, 256);
    ASSERT_EQ (noise2.bytes.size(), 262144u);
    // A changed seed, formula or rounding step anywhere in the textures shows up here, even where
    // it moves a single byte by one level.
    EXPECT_EQ (fnv1a (gloryTable().bytes), 7972847721587919040ull);
    EXPECT_EQ (fnv1a (noise3.bytes), 7628154452634337816ull);
    EXPECT_EQ (fnv1a (noise2.bytes), 14449866603010818883ull);
}

TEST (SkyNoise, GradientNoiseVanishesOnTheLattice)
{
    // The coordinates start below zero and run past the period, so the wrapping of negative and
    // large lattice indices is covered too. On a lattice point the offset is zero and the other
    // corners have no weight, so the result is exactly 0.
    for (int i = -3; i <= 9; ++i)
        for (int j = -3; j <= 9; ++j)
        {
            EXPECT_EQ (noise::gradient2 (i, j, 4, 2119851037u), 0.0) << i << "," << j;
            for (int k = -2; k <= 4; ++k)
                EXPECT_EQ (noise::gradient3 (i, j, k, 3, 2119851174u), 0.0) << i << "," << j << "," << k;
        }
    // Between the lattice points it is not flat.
    EXPECT_NE (noise::gradient2 (0.5, 0.25, 4, 1u), 0.0);
    EXPECT_NE (noise::gradient3 (0.5, 0.25, 0.75, 3, 1u), 0.0);
}

TEST (SkyNoise, CellsStayInTheUnitRange)
{
    // A small xorshift generator of the test's own, which needs a start other than zero.
    std::uint32_t s = 12345;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (double) s / 4294967296.0;
    };
    double least = 1, most = 0;
    for (int i = 0; i < 20000; ++i)
    {
        // The points lie between -12 and 12, four periods along each axis. The compiler may
        // evaluate the three draws in any order, which only swaps coordinates and doesn't matter
        // for a range check.
        const double v = noise::cells3 (next() * 24 - 12, next() * 24 - 12, next() * 24 - 12, 6, 2119851080u);
        least = std::min (least, v);
        most = std::max (most, v);
    }
    EXPECT_GE (least, 0.0);
    EXPECT_LE (most, 1.0);
    EXPECT_GT (most - least, 0.5); // and it is not constant
}

// The continued texel functions of each channel, from the texture formulas: texel 0 and
// texel 40 (256 for the picture) must coincide along every axis.
TEST (SkyNoise, EveryChannelTiles)
{
    using F3 = std::function<double (double, double, double)>;
    // The volume is 3 units wide, so each function's period must be 3 times the factor on its
    // coordinates: 12 for 4 · x, 6 for 2 · x and 8 for 8 · x / 3. Changing one without the other
    // opens a seam.
    const F3 volume[] {
        [] (double x, double y, double z) { return noise::fbm3 (x, y, z, 3, 3, 2119851052u); },
        [] (double x, double y, double z) { return noise::cells3 (4 * x, 4 * y, 4 * z, 12, 2119851083u); },
        [] (double x, double y, double z) { return noise::cells3 (2 * x, 2 * y, 2 * z, 6, 2119851080u); },
        [] (double x, double y, double z) { return noise::fbm3 (2 * x, 2 * y, 2 * z, 2, 6, 2119851114u); },
        [] (double x, double y, double z) { return noise::fbm3 (8 * x / 3, 8 * y / 3, 8 * z / 3, 3, 8, 2119851140u); },
        [] (double x, double y, double z) { return noise::gradient3 (x, y, z, 3, 2119851174u); },
    };
    const double at[] { 0.0, 0.3, 1.15, 2.2 };
    for (std::size_t f = 0; f < std::size (volume); ++f)
        for (const double a : at)
            for (const double b : at)
            {
                // texel 0 is coordinate 0, texel 40 is 3 · 40 / 40 = 3
                EXPECT_NEAR (volume[f](0, a, b), volume[f](3, a, b), 1e-12) << f;
                EXPECT_NEAR (volume[f](a, 0, b), volume[f](a, 3, b), 1e-12) << f;
                EXPECT_NEAR (volume[f](a, b, 0), volume[f](a, b, 3), 1e-12) << f;
            }

    using F2 = std::function<double (double, double)>;
    // The picture is 4 units wide, which asks for periods of 4, 8 and 16 at factors 1, 2 and 4.
    // The shift by 1.7 and 0.3 in the second leaves its period alone.
    const F2 picture[] {
        [] (double x, double y) { return noise::fbm2 (x, y, 5, 4, 2119851037u); },
        [] (double x, double y) { return noise::fbm2 (x + 1.7, y + 0.3, 5, 4, 2138642810u); },
        [] (double x, double y) { return noise::fbm2 (2 * x, 2 * y, 4, 8, 2034179900u); },
        [] (double x, double y) { return noise::fbm2 (4 * x, 4 * y, 4, 16, 2129760754u); },
    };
    for (std::size_t f = 0; f < std::size (picture); ++f)
        for (const double a : { 0.0, 0.7, 1.3, 3.9 })
        {
            EXPECT_NEAR (picture[f](0, a), picture[f](4, a), 1e-12) << f; // texel 256 is 4 · 256 / 256
            EXPECT_NEAR (picture[f](a, 0), picture[f](a, 4), 1e-12) << f;
        }
}

struct Moments
{
    double mean, deviation;
};

// Takes two passes, first the mean and then the squared distances from it. The sum is divided by n
// and not n - 1, and the picture must hold at least one texel.
Moments moments (const std::vector<std::uint8_t>& rgba, int channel)
{
    const std::size_t n = rgba.size() / 4;
    double sum = 0, squares = 0;
    for (std::size_t t = 0; t < n; ++t)
        sum += rgba[4 * t + (std::size_t) channel];
    const double mean = sum / (double) n;
    for (std::size_t t = 0; t < n; ++t)
        squares += std::pow (rgba[4 * t + (std::size_t) channel] - mean, 2);
    return { mean, std::sqrt (squares / (double) n) };
}

TEST (SkyNoise, NormalisedChannelsAreCentredWithFiftyOneLevelsPerDeviation)
{
    const auto noise3 = noise3Texture();
    for (int c = 0; c < 4; ++c)
    {
        const auto m = moments (noise3.bytes, c);
        EXPECT_NEAR (m.mean, 127.5, 0.5) << "volume channel " << c;
        // 51 levels are 0.2 of 255. Bytes 0 and 255 are then 2.5 deviations from the middle, so
        // rarer values are cut off, which is part of why the deviation has some tolerance.
        EXPECT_NEAR (m.deviation, 51, 2) << "volume channel " << c;
    }
    const auto noise2 = noise2Texture();
    // Channel 2 is left out because it isn't normalised; it has its own check below.
    for (const int c : { 0, 1, 3 })
    {
        const auto m = moments (noise2.bytes, c);
        EXPECT_NEAR (m.mean, 127.5, 0.5) << "picture channel " << c;
        EXPECT_NEAR (m.deviation, 51, 2) << "picture channel " << c;
    }
    // Blue is left as the ridged formula made it.
    for (const int i : { 0, 17, 128, 255 })
        for (const int j : { 0, 31, 200 })
        {
            // Row i runs along y and column j along x, with 64 texels to a unit.
            const double y = 4.0 * i / 256, x = 4.0 * j / 256;
            // The ridges are brightest where the noise crosses zero. A noise of 0.25 gives 1 -
            // 0.55 = 0.45 and byte 115, and anything beyond about 0.455 either way is clamped to
            // 0.
            const auto want = textureByte (1 - 2.2 * std::fabs (noise::fbm2 (2 * x, 2 * y, 4, 8, 2034179900u)));
            EXPECT_EQ (noise2.bytes[((std::size_t) i * 256 + (std::size_t) j) * 4 + 2], want) << i << "," << j;
        }

    // A channel that is the same everywhere: its deviation is floored, and it becomes 128.
    std::vector<std::uint8_t> flat (4 * 100, 40);
    // Every value equals the mean, so each becomes 0.5, which is 127.5 levels and rounds up to
    // 128. Without a floor under the deviation this would be 0 / 0. Channel 1 isn't listed and
    // must keep its 40.
    noise::normalise (flat, { 0, 2 }, 0.2);
    for (std::size_t t = 0; t < 100; ++t)
    {
        EXPECT_EQ (flat[4 * t], 128);
        EXPECT_EQ (flat[4 * t + 1], 40);
        EXPECT_EQ (flat[4 * t + 2], 128);
    }
    std::vector<std::uint8_t> none;
    // With no texels there is no mean to take, and the call must leave the buffer as it is.
    noise::normalise (none, { 0 }, 0.2);
    EXPECT_TRUE (none.empty());
}

TEST (SkyTextures, BytesRoundHalvesUpAndClamp)
{
    struct Case
    {
        double v;
        int want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // 0.5 / 255 is half a level and becomes 1, and 1.5 / 255 becomes 2. NaN and the infinities
    // need an answer before the conversion, since turning them into an integer is undefined in
    // C++.
    const Case cases[] { { 0, 0 }, { 1, 255 }, { 0.5, 128 }, { 1.5 / 255, 2 }, { 0.5 / 255, 1 }, { -0.2, 0 }, { 1.7, 255 }, { inf, 255 }, { -inf, 0 }, { std::nan (""), 0 }, { -0.0, 0 }, { 4.9e-324, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (textureByte (c.v), c.want) << c.v;
}

TEST (SkyNoise, BadCoordinatesGiveNoCrash)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan ("");
    // 1e300 is finite but fits no integer type, so a lattice index can't be made from it by a
    // plain cast.
    for (const double bad : { nan, inf, -inf, 1e300 })
    {
        EXPECT_EQ (textureByte (noise::gradient2 (bad, 0.5, 4, 1u) * 0.5 + 0.5) <= 255, true);
        EXPECT_EQ (textureByte (noise::fbm3 (0.5, bad, 0.5, 3, 3, 1u)) <= 255, true);
        const double c = noise::cells3 (0.5, 0.5, bad, 6, 1u);
        // Either answer will do for a coordinate without a cell, but a number outside the unit
        // range will not.
        EXPECT_TRUE (std::isnan (c) || (c >= 0 && c <= 1)) << bad;
    }
    // Subnormal and signed-zero coordinates are ordinary points of the first cell.
    EXPECT_EQ (noise::gradient2 (-0.0, 0.0, 4, 1u), 0.0);
    EXPECT_NEAR (noise::gradient2 (4.9e-324, 0.0, 4, 1u), 0.0, 1e-300);
    // A period below one is one cell.
    EXPECT_TRUE (std::isfinite (noise::fbm2 (0.3, 0.6, 2, 0, 1u)));
    // No octaves means nothing is summed, so the result is exactly 0 and not 0 / 0.
    EXPECT_EQ (noise::fbm2 (0.3, 0.6, 0, 4, 1u), 0.0);
}

TEST (SkyHash, Lowbias32)
{
    // The hash's published values (Chris Wellons' lowbias32).
    EXPECT_EQ (hashMix (0), 0u);
    // By hand: one step after another.
    auto byHand = [] (std::uint32_t x) {
        // The steps are done in 64 bits and cut back to 32 after each product, which spells out
        // the wrapping that 32-bit unsigned arithmetic does by itself.
        std::uint64_t v = x;
        v ^= v >> 16;
        v = (v * 0x7feb352dull) & 0xffffffffull;
        v ^= v >> 15;
        v = (v * 0x846ca68bull) & 0xffffffffull;
        v ^= v >> 16;
        return (std::uint32_t) v;
    };
    for (const std::uint32_t x : { 1u, 7936u, 0xdeadbeefu, 0xffffffffu, 1000u })
        EXPECT_EQ (hashMix (x), byHand (x)) << x;
    // The 2-D hash leaves out z.
    EXPECT_EQ (hash3 (3, 2, 0, 99u), hashMix ((3u * 0x9e3779b1u) ^ (2u * 0x85ebca77u) ^ 99u));
    // With every coordinate 1 and no seed, the key is simply the three multipliers combined by
    // exclusive or.
    EXPECT_EQ (hash3 (1, 1, 1, 0u), hashMix (0x9e3779b1u ^ 0x85ebca77u ^ 0xc2b2ae3du));
}

TEST (SkyCabin, DialAngles)
{
    struct Case
    {
        int row;
        double value, want;
    };
    // Row 0 turns backwards and wraps, so 370 gives -10. Row 1 takes -1.5 degrees per unit and
    // stops at ±28.5, which it reaches at 19 units: 9 gives -13.5, but 100 gives only -28.5. Row 5
    // sweeps 240 degrees from -96, and row 6 takes 0.8 degrees per unit. Rows outside the table
    // answer 0.
    const Case cases[] {
        { 0, 370, -10 },
        { 0, 90, -90 },
        { 0, -30, 30 },
        { 1, 100, -28.5 },
        { 1, -100, 28.5 },
        { 1, 9, -13.5 },
        { 2, 0, 0 },
        { 2, 1, 160 },
        { 3, 12.5, 90 },
        { 4, 53.25, 90 },
        { 5, 0, -96 },
        { 5, 1, 144 },
        { 6, 47, 37.6 },
        { 6, -47, -37.6 },
        { 7, 3, 0 },
        { -1, 3, 0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (dialAngle (c.row, c.value), c.want, 1e-9) << c.row << " " << c.value;
    EXPECT_TRUE (std::isnan (dialAngle (0, std::nan (""))));
    // An infinite value has no remainder after whole turns, so the wrapping dial answers NaN,
    // while the clamped one below stops at its end.
    EXPECT_TRUE (std::isnan (dialAngle (0, std::numeric_limits<double>::infinity())));
    EXPECT_EQ (dialAngle (1, std::numeric_limits<double>::infinity()), -28.5);
    // The row numbers above are positions in this array, so reordering the dials would change what
    // each row means.
    EXPECT_STREQ (dials[6].name, "tuner");
    EXPECT_EQ (dials[5].fallback, 0.4);
}

TEST (SkyCabin, DrumWindowsScaleWithThePicture)
{
    const auto at1 = drumWindows (1672);
    // At a width of 1672 the numbers apply as they stand. The first window ends at 273, so it
    // overlaps the second by 2.
    const Rect want[] { { 233, 688, 40, 42 }, { 271, 688, 30, 42 } };
    const auto at2 = drumWindows (3344);
    for (std::size_t i = 0; i < 2; ++i)
    {
        EXPECT_DOUBLE_EQ (at1[i].x, want[i].x);
        EXPECT_DOUBLE_EQ (at1[i].y, want[i].y);
        EXPECT_DOUBLE_EQ (at1[i].w, want[i].w);
        EXPECT_DOUBLE_EQ (at1[i].h, want[i].h);
        EXPECT_DOUBLE_EQ (at2[i].x, 2 * want[i].x);
        EXPECT_DOUBLE_EQ (at2[i].y, 2 * want[i].y);
        EXPECT_DOUBLE_EQ (at2[i].w, 2 * want[i].w);
        EXPECT_DOUBLE_EQ (at2[i].h, 2 * want[i].h);
    }
}

TEST (SkyCabin, AlphaBoundsOfATestPicture)
{
    // 24 × 16: a transparent border of two, opaque inside, a half-transparent band over rows
    // 6 … 8 from column 3 to 20, and an excluded rectangle over columns 15 … 20 of the band.
    const int w = 24, h = 16;
    std::vector<std::uint8_t> rgba ((std::size_t) w * h * 4, 0);
    // Gives a reference to the fourth byte of a pixel, with rows stored one after another. It
    // points into the buffer, so the buffer must not be resized while it is in use.
    auto alpha = [&] (int x, int y) -> std::uint8_t& { return rgba[((std::size_t) y * w + (std::size_t) x) * 4 + 3]; };
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x)
            alpha (x, y) = 255;
    for (int y = 6; y <= 8; ++y)
        for (int x = 3; x <= 20; ++x)
            alpha (x, y) = 128;
    const Rect excluded[] { { 15, 5, 5, 4 } }; // columns 15 … 20 and rows 5 … 9, edges included
    const auto b = alphaBounds (rgba.data(), w, h, excluded);
    ASSERT_FALSE (b.opaque.empty);
    // The box includes its last column and row, so the inner area of a 24 × 16 picture ends at 21
    // and 13 and not at 22 and 14.
    EXPECT_EQ (b.opaque.x0, 2);
    EXPECT_EQ (b.opaque.y0, 2);
    EXPECT_EQ (b.opaque.x1, 21);
    EXPECT_EQ (b.opaque.y1, 13);
    // The see-through part: the transparent border counts (alpha 0 is not 255), so the second
    // box is the whole picture unless the border is excluded too.
    EXPECT_FALSE (b.seeThrough.empty);
    EXPECT_EQ (b.seeThrough.x0, 0);
    EXPECT_EQ (b.seeThrough.y1, 15);

    // With the border opaque, only the band less the excluded columns remains.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2)
                alpha (x, y) = 255;
    const auto band = alphaBounds (rgba.data(), w, h, excluded);
    EXPECT_EQ (band.opaque.x0, 0);
    EXPECT_EQ (band.opaque.y1, 15);
    ASSERT_FALSE (band.seeThrough.empty);
    EXPECT_EQ (band.seeThrough.x0, 3);
    // The band reaches column 20, but the excluded rectangle takes 15 to 20, its left edge
    // included, which leaves 14 as the last column.
    EXPECT_EQ (band.seeThrough.x1, 14);
    EXPECT_EQ (band.seeThrough.y0, 6);
    EXPECT_EQ (band.seeThrough.y1, 8);

    // A fully opaque picture has no see-through box; a fully transparent one no opaque box.
    std::vector<std::uint8_t> solid ((std::size_t) w * h * 4, 255), clear ((std::size_t) w * h * 4, 0);
    EXPECT_TRUE (alphaBounds (solid.data(), w, h, {}).seeThrough.empty);
    EXPECT_FALSE (alphaBounds (solid.data(), w, h, {}).opaque.empty);
    EXPECT_TRUE (alphaBounds (clear.data(), w, h, {}).opaque.empty);
    // An empty or negative size must be answered before any pixel is read: the null picture has
    // none, and a width of -4 can't serve as a row length.
    EXPECT_TRUE (alphaBounds (nullptr, 0, 0, {}).opaque.empty);
    EXPECT_TRUE (alphaBounds (solid.data(), -4, 3, {}).opaque.empty);
}
} // namespace
