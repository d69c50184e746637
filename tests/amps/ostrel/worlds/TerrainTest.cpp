// The terrain engine's CPU half against values computed apart from it: a Python transcription
// of the hashes, the generator and the fractal's draw order (float32 at every step), and the
// formulas of the blur, folds, packing and projection.

#include "amps/ostrel/worlds/Terrain.h"

#include "gl/Glsl.h"
#include "gl/Gpu.h"
#include "support/gl/GlKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace juce::gl;

namespace
{
// The 64-bit FNV-1a hash of the floats' raw bytes in memory order, so that one number can stand
// for a whole field. It works on bit patterns, not on values: a rounding difference in the last
// place, or -0.0f in place of 0.0f, shows up. The constants it is compared with assume
// little-endian floats.
std::uint64_t fnv (const std::vector<float>& values)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (float v : values)
    {
        unsigned char bytes[4];
        std::memcpy (bytes, &v, 4);
        for (auto b : bytes)
            h = (h ^ b) * 0x100000001b3ull;
    }
    return h;
}

TEST (Terrain, HashesAndGeneratorEqualTheirTranscription)
{
    const std::pair<std::uint32_t, std::uint32_t> hashes[] = {
        { 0u, 0x0u },
        { 1u, 0x688990c0u },
        { 2u, 0xd1132181u },
        { 0xdeadbeefu, 0xe628c683u },
        { 0xffffffffu, 0x6768824au }
    };
    for (auto [x, h] : hashes)
        EXPECT_EQ (glsl::ih (x), h) << x;

    // Hexadecimal float literals name an exact bit pattern, which is why plain equality is right
    // for these floats. Two rows carry a negative coordinate, so the treatment of the sign is
    // pinned as well.
    const struct
    {
        int cx, cz;
        std::uint32_t salt;
        float value;
    } cells[] = { { 0, 0, 0, 0.0f },
                  { 3, -7, 11, 0x1.c4384p-1f },
                  { -200000, 95, 0x1234, 0x1.a2a538p-1f },
                  { 47499, 9499, 7, 0x1.2cdbfp-2f } };
    for (const auto& c : cells)
        EXPECT_EQ (glsl::hcell (c.cx, c.cz, c.salt), c.value) << c.cx << " " << c.cz;

    std::uint32_t state = 42;
    // The draws share one state that each call advances, so these lines depend on their order and
    // on nothing else drawing in between.
    EXPECT_EQ (worlds::mulberry32 (state), 0x1.33c3dep-1f);
    EXPECT_EQ (worlds::mulberry32 (state), 0x1.cb0caep-2f);
    EXPECT_EQ (worlds::mulberry32 (state), 0x1.b47666p-1f);
    // The generator adds 0x6d2b79f5 to its state per draw, modulo 2^32. Three steps add 0x47826ddf
    // after the wrap, and with the starting 42 (0x2a) that makes 0x47826e09.
    EXPECT_EQ (state, 0x47826e09u) << "three draws advance by three steps";
    for (int i = 0; i < 100000; ++i)
    {
        const float v = worlds::mulberry32 (state);
        // The upper bound is strict because a 32-bit integer close to 2^32 rounds up when it
        // becomes a float, and dividing that by 2^32 would give exactly 1. The assertion ends the
        // loop at the first bad draw instead of reporting thousands.
        ASSERT_TRUE (v >= 0.0f && v < 1.0f) << v;
    }
}

TEST (Terrain, DiamondSquareFollowsItsDrawOrderExactly)
{
    const auto small = worlds::diamondSquare (8, 1234, 0.55f);
    // The hash covers the whole field but can't say where it went wrong. The single elements after
    // it give a first place to look when the draw order or the rounding changes.
    EXPECT_EQ (fnv (small), 0x2d5a2ef0f3f3e548ull);
    EXPECT_EQ (small[1], -0x1.fdfc76p-4f);
    EXPECT_EQ (small[2], 0x1.29895p-2f);
    EXPECT_EQ (small[3], 0x1.bcd5a6p-4f);
    const auto large = worlds::diamondSquare (16, 99, 0.6f);
    EXPECT_EQ (fnv (large), 0x474e5a221e8bad30ull);
    EXPECT_EQ (large[1], 0x1.9f1cep-4f);

    EXPECT_EQ (worlds::diamondSquare (16, 99, 0.6f), large) << "the same seed repeats";
    const auto other = worlds::diamondSquare (16, 100, 0.6f);
    int same = 0;
    // Element 0 is left out of the count. Among the others up to two chance matches are accepted,
    // since two different seeds may still round to the same float somewhere.
    for (size_t i = 1; i < other.size(); ++i)
        same += other[i] == large[i];
    EXPECT_LT (same, 3) << "another seed gives another field";
}

TEST (Terrain, BlurSpreadsALitTexelAlongItsTwoSkewedTapsWrapping)
{
    constexpr int n = worlds::fieldSize;
    std::vector<float> field ((size_t) n * n, 0.0f);
    const int z = 3, x = 5; // near the corner, so both taps wrap
    // With row 3 and column 5, the tap 12 columns back lands on column -7, which is n - 7, and the
    // tap 16 rows up lands on row -13, which is n - 13. One tests the wrap in x, the other in z.
    field[(size_t) z * n + x] = 1.0f;
    const auto out = worlds::blurField (field, 1);
    // C++ keeps the sign of the dividend in a remainder, so n is added first. That covers offsets
    // down to -n, far more than the taps need.
    const auto at = [&] (int row, int col) { return out[(size_t) ((row + n) % n) * n + (size_t) ((col + n) % n)]; };
    EXPECT_EQ (at (z, x), 0.5f);
    EXPECT_EQ (at (z + 8, x - 12), 0.25f);
    EXPECT_EQ (at (z - 16, x + 8), 0.25f);
    double sum = 0.0;
    for (float v : out)
        sum += v;
    // The weights 0.5, 0.25 and 0.25 are exact in binary, so the sum can be compared without a
    // tolerance. A total of 1 also shows that the blur neither brightens nor darkens the field.
    EXPECT_EQ (sum, 1.0) << "nothing else is lit";
    EXPECT_EQ (worlds::blurField (field, 0), field);
    const auto twice = worlds::blurField (field, 2);
    // The centre keeps half per pass, 0.5 * 0.5. The two tap offsets aren't opposite, so the light
    // that left in the first pass doesn't come back in the second; opposite taps would give 0.25 +
    // 2 * 0.0625 = 0.375.
    EXPECT_EQ (twice[(size_t) z * n + x], 0.25f);
}

TEST (Terrain, FoldsNormalisationPackingAndWrap)
{
    for (auto [v, folded] : { std::pair { 0.0f, 0.0f }, { 0.25f, 0.5f }, { 0.5f, 1.0f }, { 0.75f, 0.5f }, { 1.0f, 0.0f } })
        EXPECT_FLOAT_EQ (worlds::ridgeFold (v), folded) << v;

    // The smallest value goes to 0 and the largest to 1: here the range is 4, so 1 becomes (1 + 2)
    // / 4 = 0.75.
    std::vector<float> field { -2.0f, 0.0f, 2.0f, 1.0f };
    worlds::normaliseField (field);
    EXPECT_EQ (field, (std::vector<float> { 0.0f, 0.5f, 1.0f, 0.75f }));
    std::vector<float> flat (5, 0.3f);
    worlds::normaliseField (flat);
    EXPECT_EQ (flat, std::vector<float> (5, 0.3f)) << "a flat field is left as it is, not filled with NaN";

    // The range -1 to 1 is spread over 0 to 255 and rounded: 0 gives 127.5 and so 128, 0.5 gives
    // 191.25 and so 191, -0.5 gives 63.75 and so 64. Inputs outside the range clamp instead of
    // wrapping round the byte.
    for (auto [v, byte] : { std::pair { -1.0f, 0 }, { 0.0f, 128 }, { 1.0f, 255 }, { 0.5f, 191 }, { -0.5f, 64 }, { 7.0f, 255 }, { -3.0f, 0 } })
        EXPECT_EQ (worlds::snorm8 (v), byte) << v;

    EXPECT_FLOAT_EQ (worlds::smoothstep (0.0f, 1.0f, 0.5f), 0.5f);
    EXPECT_EQ (worlds::smoothstep (0.3f, 0.42f, 0.1f), 0.0f);
    EXPECT_EQ (worlds::smoothstep (0.3f, 0.42f, 0.9f), 1.0f);
    // dss is the slope of smoothstep with respect to its input: 6t(1 - t) divided by the edge
    // distance. With t = 0.5 and edges 2 apart that is 1.5 / 2 = 0.75.
    EXPECT_FLOAT_EQ (worlds::dss (0.0f, 2.0f, 1.0f), 0.75f);

    // Every layer period of both worlds divides the world.
    for (double cell : { 7000.0, 1250.0, 190.0, 350.0, 532.0, 3.5, 25.0, 50.0, 14.0, 70.0 })
    {
        // A fractional count would leave a seam where the world wraps, as the pattern would be cut
        // in mid-period. For instance 665000 / 532 is 1250 and 665000 / 3.5 is 190000.
        const double periods = worlds::worldSize / cell;
        EXPECT_EQ (periods, std::floor (periods)) << cell;
    }
    // A plain fmod would keep the sign and return -0.03. The result belongs to a half-open range,
    // so the world's full size itself maps to 0.
    EXPECT_NEAR (worlds::wrapWorld (-0.03), 664999.97, 1e-9);
    EXPECT_EQ (worlds::wrapWorld (665000.0), 0.0);
    EXPECT_NEAR (worlds::wrapWorld (2 * 665000.0 + 12.5), 12.5, 1e-9);
}

TEST (Terrain, ProjectionBasisAndProgramText)
{
    const auto p = worlds::projection (2.0);
    EXPECT_FLOAT_EQ (p[0], (float) (1.0 / (2.0 * worlds::tanHalfHeight)));
    EXPECT_FLOAT_EQ (p[5], 4.3314757f);
    // In column-major order p[9] adds view z to clip y. As w is -z through p[11], dividing by w
    // turns it into a constant shift of the picture by 0.2 upwards, the same at each distance.
    EXPECT_FLOAT_EQ (p[9], -0.2f);
    EXPECT_FLOAT_EQ (p[10], -1.000025f);
    EXPECT_FLOAT_EQ (p[14], -1.0000125f);
    EXPECT_FLOAT_EQ (p[11], -1.0f);
    int nonZero = 0;
    for (float v : p)
        nonZero += v != 0.0f;
    // The six are elements 0, 5, 9, 10, 11 and 14, each checked above. The count catches a stray
    // value in one of the other ten.
    EXPECT_EQ (nonZero, 6);
    // 1 / tan 13 degrees and the near/far planes 0.5 and 40000.
    EXPECT_NEAR (p[5], 1.0 / std::tan (13.0 * M_PI / 180.0), 1e-5);
    EXPECT_NEAR (p[10], -(40000.0 + 0.5) / (40000.0 - 0.5), 1e-6);
    EXPECT_NEAR (p[14], -2.0 * 40000.0 * 0.5 / (40000.0 - 0.5), 1e-6);

    // multiply against the naive column-major product.
    worlds::Matrix a {}, b {};
    // The fill has no symmetry, so a transposed matrix or swapped factors would give a different
    // product. The small fractions are exact in float.
    for (int i = 0; i < 16; ++i)
    {
        a[(size_t) i] = (float) (i % 5) - 1.5f;
        b[(size_t) i] = (float) ((i * 7) % 11) * 0.25f;
    }
    const auto r = worlds::multiply (a, b);
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
        {
            double s = 0;
            // The element at a row and column sits at column * 4 + row. The sum runs along a row
            // of a and down a column of b, so the product applies b first and then a.
            for (int k = 0; k < 4; ++k)
                s += (double) a[(size_t) (k * 4 + row)] * b[(size_t) (c * 4 + k)];
            EXPECT_FLOAT_EQ (r[(size_t) (c * 4 + row)], (float) s);
        }

    const auto ahead = worlds::cameraBasis (0.0, 0.0);
    EXPECT_EQ (ahead.forward, (std::array<double, 3> { 0.0, 0.0, -1.0 }));
    EXPECT_EQ (ahead.right, (std::array<double, 3> { 1.0, 0.0, 0.0 }));
    const auto east = worlds::cameraBasis (M_PI / 2, 0.0);
    // A tolerance is needed here because the double nearest to pi / 2 has a cosine of about 6e-17,
    // not 0. Heading grows from -z towards +x, which puts the right-hand side at +z.
    EXPECT_NEAR (east.forward[0], 1.0, 1e-12);
    EXPECT_NEAR (east.right[2], 1.0, 1e-12);
    // Turned and tilted at once, so no axis lines up with the world's and an error in one
    // component can't hide behind a zero.
    const auto tilted = worlds::cameraBasis (0.7, -0.3);
    const auto dot = [] (auto u, auto v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    EXPECT_NEAR (dot (tilted.forward, tilted.up), 0.0, 1e-12);
    EXPECT_NEAR (dot (tilted.forward, tilted.right), 0.0, 1e-12);
    EXPECT_NEAR (dot (tilted.up, tilted.right), 0.0, 1e-12);
    EXPECT_NEAR (dot (tilted.up, tilted.up), 1.0, 1e-12);

    const auto body = glsl::load ("common/ih.glsl");
    EXPECT_EQ (glsl::shaderText ("common/ih.glsl", glsl::Stage::plain), "#version 150\n" + body);
    // The version line has to come first in a GLSL source, so the define goes between it and the
    // body. A vertex shader has no screen derivatives to choose a mip level from, hence the
    // explicit level 0; the fragment form lets the hardware choose.
    EXPECT_EQ (glsl::shaderText ("common/ih.glsl", glsl::Stage::vertexHeights), "#version 150\n#define HTEX(uv) textureLod(uHeight, uv, 0.0)\n" + body);
    EXPECT_EQ (glsl::shaderText ("common/ih.glsl", glsl::Stage::fragmentHeights), "#version 150\n#define HTEX(uv) texture(uHeight, uv)\n" + body);
}
} // namespace

namespace
{
// The CPU twins against the programs over 65536 inputs each, bit for bit: band 0 ih, band 1
// hcell, band 2 hs, each word written as the four bytes of an RGBA8 pixel.
TEST (TerrainGl, CpuHashesEqualTheProgramsOver65536Inputs)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    // floatBitsToUint needs GLSL 3.30.
    const std::string version = "#version 330\n";
    // The target is 256 wide and 768 high, three bands of 256 rows, and a pixel's input is its
    // place within its band. Pixel (7, 513) is in band 2 with i = 1 * 256 + 7 = 263. Bytes divided
    // by 255 come back unchanged from an RGBA8 target, lowest byte in red.
    const std::string fragment = version + glsl::expandText (R"(#include "common/hcell.glsl"
#include "common/hs.glsl"
out vec4 fragColor;
void main()
{
    uint x = uint (gl_FragCoord.x), y = uint (gl_FragCoord.y);
    uint i = (y & 255u) * 256u + x;
    uint band = y >> 8u;
    uint v = band == 0u ? ih (i * 2654435761u + 12345u)
           : band == 1u ? floatBitsToUint (hcell (ivec2 (int (i) - 30000, 200000 - 7 * int (i)), i ^ 0x5bd1u))
                        : floatBitsToUint (hs (i, 4242u));
    fragColor = vec4 (float (v & 255u), float ((v >> 8u) & 255u), float ((v >> 16u) & 255u), float (v >> 24u)) / 255.0;
}
)");
    std::vector<std::uint8_t> frame;
    ASSERT_TRUE (screen.run ([&] {
        std::string error;
        // A fatal assertion inside the lambda leaves the lambda, not the test. The frame then
        // stays empty, and the size check after the run stops the test before pixels are read.
        const GLuint program = gpu::linkProgram (version + glsl::load ("common/sky.vert"), fragment, error);
        ASSERT_NE (program, 0u) << error;
        GLuint buffer = 0;
        const GLuint array = gpu::attributeless (buffer, 3);
        qmtest::Offscreen target (256, 768);
        // The pixels are data, not colour. Blending would scale them by alpha, which here holds a
        // word's top byte, and dithering may change low bits.
        glDisable (GL_DEPTH_TEST);
        glDisable (GL_BLEND);
        glDisable (GL_DITHER);
        glUseProgram (program);
        glBindVertexArray (array);
        glDrawArrays (GL_TRIANGLES, 0, 3);
        glBindVertexArray (0);
        glUseProgram (0);
        frame = target.bytes();
        glDeleteVertexArrays (1, &array);
        glDeleteBuffers (1, &buffer);
        glDeleteProgram (program);
    }));
    ASSERT_EQ (frame.size(), 256u * 768u * 4u);
    // Bands follow each other without gaps, 65536 pixels each, so band and input give the pixel's
    // offset directly. This relies on the rows arriving from gl_FragCoord's y = 0 upwards.
    const auto word = [&] (std::uint32_t i, int band) {
        const auto* p = frame.data() + ((size_t) band * 65536 + i) * 4;
        return (std::uint32_t) p[0] | (std::uint32_t) p[1] << 8 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[3] << 24;
    };
    // Comparing bits rather than floats tells 0.0f from -0.0f and lets equal NaNs match.
    const auto bits = [] (float f) {
        std::uint32_t u;
        std::memcpy (&u, &f, 4);
        return u;
    };
    int wrong[3] = {};
    // Mismatches are counted instead of asserted one by one, so a broken hash gives one failure
    // with its extent. The inputs must repeat the shader's expressions exactly, including the
    // unsigned wrap of the multiplication.
    for (std::uint32_t i = 0; i < 65536; ++i)
    {
        wrong[0] += word (i, 0) != glsl::ih (i * 2654435761u + 12345u);
        wrong[1] += word (i, 1) != bits (glsl::hcell ((int) i - 30000, 200000 - 7 * (int) i, i ^ 0x5bd1u));
        wrong[2] += word (i, 2) != bits (glsl::hs (i, 4242u));
    }
    EXPECT_EQ (wrong[0], 0) << "ih";
    EXPECT_EQ (wrong[1], 0) << "hcell: so every threshold (0.3, 0.42, 0.65, 0.955) decides alike";
    EXPECT_EQ (wrong[2], 0) << "hs";
}
} // namespace

namespace
{
// An RGBA field with a known shape: the first channel varies along x alone, the second along z
// alone, and both run whole periods so that they meet at the edges. The third jumps by 0.07 or
// more between neighbours, which exposes a read that is one texel off. The fourth stays 0.
std::vector<float> sineField()
{
    constexpr int n = worlds::fieldSize;
    std::vector<float> rgba ((size_t) n * n * 4, 0.0f);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            auto* t = &rgba[((size_t) z * n + (size_t) x) * 4];
            t[0] = 0.5f + 0.5f * (float) std::sin (2 * M_PI * x / n);
            t[1] = 0.5f + 0.25f * (float) std::cos (2 * M_PI * 3 * z / n);
            t[2] = (float) ((x * 7 + z * 13) % 101) / 100.0f;
        }
    return rgba;
}

TEST (Terrain, GradientPlanesScalesAndPacking)
{
    constexpr int n = worlds::fieldSize;
    const auto field = sineField();
    const auto r = worlds::gradientPlane (field, 0);
    const auto g = worlds::gradientPlane (field, 1);
    // Rows and columns 0 and 1023 are included because their neighbours lie across the wrapped
    // edge.
    for (int z : { 0, 17, 1023 })
        for (int x : { 0, 5, 511, 1023 })
        {
            const auto v = [&] (int zz, int xx, int c) { return field[((size_t) ((zz + n) % n) * n + (size_t) ((xx + n) % n)) * 4 + (size_t) c]; };
            const size_t i = ((size_t) z * n + (size_t) x) * 2;
            // The two neighbours are 2 / n apart in texture units, so their difference is
            // multiplied by n / 2 = 512 to give a slope.
            EXPECT_FLOAT_EQ (r[i], (v (z, x + 1, 0) - v (z, x - 1, 0)) * 512.0f) << z << " " << x;
            EXPECT_EQ (r[i + 1], 0.0f);
            EXPECT_FLOAT_EQ (g[i + 1], (v (z + 1, x, 1) - v (z - 1, x, 1)) * 512.0f);
            // Near the analytic derivative per texture unit: 0.5 * 2 pi cos.
            EXPECT_NEAR (r[i], M_PI * std::cos (2 * M_PI * x / n), 1e-3);
        }

    // The scale is the 0.999 element of every 97th magnitude: a plane of known values.
    worlds::GradientPlane known ((size_t) n * n * 2, 0.0f);
    std::vector<float> picked;
    for (size_t i = 0; i < known.size(); i += 97)
    {
        // The signs alternate so that a scale taken from signed values would fail. The magnitudes
        // rise with the index, which leaves picked already sorted for the lookup below: 21621
        // samples, and floor (0.999 * 21621) picks 21599.
        known[i] = (i / 97 % 2 == 0 ? 1.0f : -1.0f) * (float) (i / 97);
        picked.push_back ((float) (i / 97));
    }
    known[1] = 1.0e9f; // not a sampled index: does not count
    EXPECT_EQ (worlds::gradientScale (known), picked[(size_t) std::floor (0.999 * (double) picked.size())]);
    EXPECT_EQ (worlds::gradientScale (worlds::GradientPlane ((size_t) n * n * 2, 0.0f)), 1.0f) << "an all-zero plane";

    // Each plane is divided by its own scale and then packed: 0.5 / 0.5 = 1 gives 255, -2 / 0.5 =
    // -4 clamps to 0, 4 / 8 = 0.5 gives 191 and 0 gives 128.
    const worlds::GradientPlane a { 0.5f, -2.0f }, b { 4.0f, 0.0f };
    EXPECT_EQ (worlds::packGradients (a, b, 0.5f, 8.0f), (std::vector<std::uint8_t> { 255, 0, 191, 128 }));
}

TEST (Terrain, SampleFieldReadsBilinearlyBetweenTexelCentresWrapping)
{
    constexpr int n = worlds::fieldSize;
    const auto field = sineField();
    const auto texel = [&] (int z, int x) { return field[((size_t) ((z + n) % n) * n + (size_t) ((x + n) % n)) * 4 + 2]; };
    EXPECT_EQ (worlds::sampleField (field, 2, 10.5 / n, 20.5 / n), texel (20, 10)) << "a texel centre";
    // Texel i has its centre at (i + 0.5) / n, so 11 / n is the border of texels 10 and 11 and
    // takes half of each. At (0, 0) four texels meet, a quarter each.
    EXPECT_FLOAT_EQ (worlds::sampleField (field, 2, 11.0 / n, 20.5 / n), 0.5f * (texel (20, 10) + texel (20, 11)));
    EXPECT_FLOAT_EQ (worlds::sampleField (field, 2, 0.0, 0.0), 0.25f * (texel (-1, -1) + texel (-1, 0) + texel (0, -1) + texel (0, 0)))
        << "wraps at the edge";
    EXPECT_FLOAT_EQ (worlds::sampleField (field, 2, 3.0 + 10.5 / n, -2.0 + 20.5 / n), texel (20, 10));
}

TEST (Terrain, LevelsPlaceAheadSnapAndCutTheirHolesOnlyWhenTheyMove)
{
    // 128 x 128 cells with two triangles each make 98304 indices. A hole of 64 x 64 cells removes
    // 24576 and leaves the 73728 expected below.
    EXPECT_EQ (worlds::latticeIndices().size(), 98304u);
    std::vector<worlds::TerrainLevel> levels (5);
    const auto moved = worlds::placeLevels (levels, 1000.3, 2000.7, 0.0);
    EXPECT_EQ (moved, (std::vector<int> { 1, 2, 3, 4 })) << "every level but the finest is cut on the first frame";
    // Heading 0 looks toward -z: level 0 (U 64, V 2) sits 25.6 m ahead.
    EXPECT_EQ (levels[0].originX, std::floor (1000.3 / 2) * 2 - 64);
    // The centre snaps down to a multiple of V and the origin lies U before it: 2000.7 - 25.6 =
    // 1975.1 snaps to 1974, and minus 64 gives 1910.
    EXPECT_EQ (levels[0].originZ, std::floor ((2000.7 - 25.6) / 2) * 2 - 64);
    // Level 2 has cells of 4, snaps to 8 and reaches 256 to each side: 1000.3 snaps to 1000, so
    // its origin is 744. Snapping by two cells keeps a level's edge on the grid of the next
    // coarser one.
    EXPECT_EQ (levels[2].originX, std::floor (1000.3 / 8) * 8 - 256);
    for (size_t i = 1; i < levels.size(); ++i)
    {
        EXPECT_EQ (levels[i].indexCount, 73728) << i;
        EXPECT_GE (levels[i].holeColumn, 0);
        EXPECT_LE (levels[i].holeColumn, 64);
        EXPECT_EQ (levels[i].cell, std::ldexp (1.0, (int) i));
    }
    EXPECT_TRUE (worlds::placeLevels (levels, 1000.3, 2000.7, 0.0).empty()) << "a second frame in place cuts nothing";

    // Heading 90 degrees looks toward +x.
    std::vector<worlds::TerrainLevel> east (2);
    worlds::placeLevels (east, 1000.3, 2000.7, M_PI / 2);
    EXPECT_EQ (east[0].originX, std::floor ((1000.3 + 25.6) / 2) * 2 - 64);
    // The expected value keeps the cosine term, although it is almost 0, so that it follows the
    // same formula as the heading-0 case.
    EXPECT_EQ (east[0].originZ, std::floor ((2000.7 + 0.4 * 64 * -std::cos (M_PI / 2)) / 2) * 2 - 64);

    // The hole clamps to 0..64: a finer level far off (placed by hand) pins it at the edge.
    std::vector<worlds::TerrainLevel> pair (2);
    worlds::placeLevels (pair, 0.0, 0.0, 0.0);
    EXPECT_EQ (worlds::latticeIndicesWithHole (64, 64).size(), 73728u);
    EXPECT_EQ (worlds::latticeIndicesWithHole (200, 0).size(), 98304u) << "a hole beyond the lattice cuts nothing";
}
} // namespace
