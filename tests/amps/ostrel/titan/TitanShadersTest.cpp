// The Titan drive behind the scene interface, the constant blocks against the line tables
// (written out again in Python), the palette, and the uniforms of a table of states.

#include "amps/ostrel/titan/TitanDrive.h"
#include "amps/ostrel/titan/TitanShaders.h"
#include "amps/ostrel/titan/TitanUniforms.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace tamsel;

// Requests outside a range are answered with the nearest value inside it, so the asked numbers
// fall on both sides of the limits. After the gear counts one four-gear drive serves the whole
// test, and what the setters leave in it is read back from that same object.
TEST (TitanDrive, GearsPassesAndTheFixedAnswers)
{
    // -3 and 0 both give one gear, 2 stays as it is and 7 comes down to 4, so the gear count is
    // held to 1..4.
    for (auto [asked, count] : { std::pair { 0, 1 }, { -3, 1 }, { 2, 2 }, { 7, 4 } })
        EXPECT_EQ (TitanDrive (asked).gearCount(), count) << asked;
    TitanDrive drive (4);
    EXPECT_EQ (drive.speedFor (4, true), 27.0f);
    // Gear 9 is past the last gear of this drive and still gets a speed: 13.5, half of what gear 4
    // gives with the flag set.
    EXPECT_EQ (drive.speedFor (9, false), 13.5f);
    // 2.4 has no exact binary form, so this equality needs an answer rounded to float just as the
    // literal is.
    EXPECT_EQ (drive.speedFor (1, false), 2.4f);
    // The pass count is held to 1..16: 0 is raised to 1, 40 is cut to 16 and 7 is kept.
    for (auto [asked, passes] : { std::pair { 0, 1 }, { 40, 16 }, { 7, 7 } })
    {
        drive.setPasses (asked);
        EXPECT_EQ (drive.passes(), passes) << asked;
    }
    EXPECT_EQ (drive.tau(), 0.45);
    EXPECT_EQ (drive.cpuStyle(), 2);
    EXPECT_STREQ (drive.name(), "Titan");
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    EXPECT_FALSE (drive.readPixels (pixels, w, h));
    EXPECT_FALSE (drive.complete());
    EXPECT_TRUE (drive.hitTest (0.5f, 0.5f));
    // setGear returns the gear it settled on and not the one asked for, which is how a caller
    // learns that -5 became 1 and 99 became 4.
    EXPECT_EQ (drive.setGear (-5), 1);
    EXPECT_EQ (drive.setGear (99), 4);

    drive.setSearchlights (true, false);
    drive.hear (-0.5f, 3.0f);
    // No step runs between the two sounds, so they have to be combined: the peak goes by
    // magnitude, where 0.5 from the -0.5 beats 0.2, and the attack keeps the larger of 3 and 2. A
    // plain overwrite would leave 0.2 and 2.
    drive.hear (0.2f, 2.0f);
    EXPECT_EQ (drive.world().ear.peak, 0.5f);
    EXPECT_EQ (drive.world().ear.attack, 3.0f);
    EXPECT_TRUE (drive.world().leftLight);
    EXPECT_FALSE (drive.world().rightLight);
}

// Checks the text form of the world against the world itself, one line for a buoy or a field, with
// the buoys first in the order of their vector.
TEST (TitanDrive, DescribeListsBuoysThenFieldsWithinTheRadius)
{
    TitanDrive drive (4);
    EXPECT_EQ (drive.describe (1e9), "");
    drive.settle (4, true);
    EXPECT_EQ (drive.world().t, 0.0);
    EXPECT_EQ (drive.speed(), 27.0f);
    EXPECT_EQ (drive.describe (0.0), "");
    const auto& w = drive.world();
    // Objects come with time, so the drive runs in steps of 1/60 s for at most 7200 steps, or 120
    // s, and stops at the first moment when a buoy and a field exist together. The two asserts
    // after it guard the indexing further down.
    for (int i = 0; i < 60 * 120 && (w.buoys.empty() || w.fields.empty()); ++i)
        drive.advance (1.0 / 60.0);
    ASSERT_FALSE (w.buoys.empty());
    ASSERT_FALSE (w.fields.empty());

    const auto text = drive.describe (1e9);
    // The text ends in a newline, which fromLines would turn into one more, empty entry; trimming
    // it first keeps the line count equal to the object count.
    const auto lines = juce::StringArray::fromLines (juce::String (text).trimEnd());
    ASSERT_EQ ((size_t) lines.size(), w.buoys.size() + w.fields.size());
    // Indexed by a buoy's kind, so the order here has to follow the numbers 0, 1 and 2 that the
    // world stores.
    const char* names[] { "buoy-red", "buoy-green", "buoy-amber" };
    for (size_t i = 0; i < w.buoys.size(); ++i)
    {
        const auto words = juce::StringArray::fromTokens (lines[(int) i], " ", "");
        ASSERT_EQ (words.size(), 6);
        EXPECT_EQ (words[0], names[w.buoys[i].kind]);
        // The numbers are printed with six decimals, which puts them at most 0.0000005 from the
        // stored value, so a tolerance of 1e-6 is enough.
        EXPECT_NEAR (words[1].getDoubleValue(), w.buoys[i].x, 1e-6);
        // Word 1 is the buoy's own x, but word 4 is its z less that of the viewer and word 5 the
        // flat distance between the two.
        EXPECT_NEAR (words[4].getDoubleValue(), w.buoys[i].z - w.z, 1e-6);
        EXPECT_NEAR (words[5].getDoubleValue(), std::hypot (w.buoys[i].x - w.x, w.buoys[i].z - w.z), 1e-6);
        // Counts the characters after the point, so a number printed with trailing zeros cut off
        // would fail here.
        EXPECT_EQ (words[1].fromFirstOccurrenceOf (".", false, false).length(), 6);
    }
    EXPECT_TRUE (lines[(int) w.buoys.size()].startsWith ("field "));
    EXPECT_TRUE (juce::String (text).endsWith ("\n"));

    // A radius reaching the nearest object only.
    double nearest = 1e18;
    for (const auto& b : w.buoys)
        nearest = std::min (nearest, std::hypot (b.x - w.x, b.z - w.z));
    for (const auto& f : w.fields)
        nearest = std::min (nearest, std::hypot (f.x - w.x, f.z - w.z));
    // The radius is the nearest object's own distance, worked out by the same hypot, so one line
    // comes back only if an object exactly on the edge counts as inside.
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (drive.describe (nearest)).trimEnd()).size(), 1);
}

// Compares the constant text for the shaders with a second writing of the same tables. The match
// is on whole strings, so spacing, comments and line ends inside the blocks count as much as the
// numbers do.
TEST (TitanShaders, LiteralsAndBlocksMatchTheTablesByteForByte)
{
    // Six decimals, rounded and not cut: ...7225 goes up to ...723. Whole numbers keep their point
    // and zeros as well, so GLSL reads them as floats and not as ints.
    EXPECT_EQ (floatLiteral (-0.275722582544244), "-0.275723");
    EXPECT_EQ (floatLiteral (1.0 / 300.0), "0.003333");
    EXPECT_EQ (floatLiteral (2574700), "2574700.000000");
    EXPECT_EQ (floatLiteral (1.25), "1.250000");
    EXPECT_EQ (floatLiteral (-0.03), "-0.030000");
    std::string text = "n=";
    // appendInt adds to the end of the text it is given and puts in no separator, so 16 followed
    // by -3 reads as 16-3.
    appendInt (text, 16);
    appendInt (text, -3);
    EXPECT_EQ (text, "n=16-3");

    const auto& arcs = Glass::arcs();
    std::string arcNumbers;
    // Ten numbers for an arc, in the order in which the script cuts them up again: 0 and 1 are the
    // hub, 2 to 5 the stroke and the blade, 6 to 9 the sides of the pane. A changed order here
    // would shift the columns there.
    for (const auto& a : arcs)
        for (double v : { a.hubX, a.hubY, a.start, a.end, a.inner, a.outer, a.a1, a.s1, a.a2, a.s2 })
            arcNumbers += juce::String (v, 17).toStdString() + " ";
    // The tables of the blocks, written out in Python from the layout's own numbers.
    const auto expected = qmtest::runPython ("ARCS = '" + arcNumbers + "'\n" + R"(
import math, sys
F = lambda x: '%.6f' % x
V = lambda c: 'vec3(' + ', '.join(F((b / 255.0) ** 2.2) for b in c) + ')'
arcs = [float(v) for v in ARCS.split()]
arcs = [arcs[i * 10:(i + 1) * 10] for i in range(3)]
world = ('const float TAN_MIN = %s, TAN_MAX = %s;\n' % (F(-0.03), F(0.17)) +
  'const float PROF_X0 = %s, PROF_X1 = %s;\n' % (F(-1.3), F(1.3)) +
  'const float BMIN[5] = float[5](%s);\n' % ', '.join(F(x) for x in (2000, 3600, 6000, 10500, 18000)) +
  'const float BMAX[5] = float[5](%s);\n' % ', '.join(F(x) for x in (3600, 6000, 10500, 18000, 40000)) +
  'const float HAZE_L = %s, LAND_HAZE_L = %s;\n' % (F(7000), F(12000)))
profile = ('const float LA = %s, LB = %s, LC = %s, DUNE_P = %s;\n' % (F(46000), F(13000), F(5200), F(1700)) +
  'const float C0 = %s, C1 = %s, NEAR0 = %s, NEAR1 = %s;\n' % (F(0.555), F(0.61), F(2000), F(3600)) +
  'const vec2 DUNE_N = vec2(%s, %s);\n' % (F(math.sin(0.17)), F(math.cos(0.17))) +
  'const float R_T = %s;\n' % F(2574700) +
  'const int BAND_STEPS = 16; const float BAND_STEPS_F = %s, COLS_F = %s;\n' % (F(16), F(1024)))
scene = ("const float CORE_W2 = 0.0036, CORE_AMP = 1.1;               // the sun's core in the haze: sigma ~3.4 deg\n" +
  'const float MIST_L = %s, MIST_DENS = %s, MIST_HS = %s;\n' % (F(900), F(0.0034), F(6)) +
  'const float CLOUD_L = %s, CLOUD_H = %s, CLOUD_AMP = %s;\n' % (F(42000), F(12000), F(0.1)) +
  'const float OIL_L = %s;\n' % F(60) +
  'const float MAGIC_CELL = %s, MAGIC_P = %s, MAGIC_T = %s;\n' % (F(1500), F(0.22), F(110)))
def ripples(scale):
    out = ''
    for i, (L, d, slope) in enumerate([(0.83, 0.35, 0.03), (2.9, -0.22, 0.026), (9.7, 0.62, 0.014)]):
        out += 'const float RIP_L%d = %s, RIP_C%d = %s, RIP_S%d = %s, RIP_W%d = %s;   // layer weight = target RMS slope\n' % (
            i, F(L), i, F(math.cos(d)), i, F(math.sin(d)), i, F(slope / scale))
    out += 'const float SAT_RAD = %s, SAT_TC = %s, SAT_TS = %s, RING_OPEN = %s;\n' % (
        F(math.tan(0.04974188368183839)), F(math.cos(0.22689280275926285)), F(math.sin(0.22689280275926285)), F(0.075))
    out += 'const vec3 FOAM = %s, FOAM_SH = %s, VAP_LIT = %s, VAP_SH = %s;\n' % (
        V((214, 196, 186)), V((120, 104, 140)), V((214, 204, 218)), V((112, 98, 132)))
    out += 'const vec3 STORM_D = %s, STORM_L = %s, FLASH = %s;\n' % (V((60, 52, 74)), V((124, 110, 124)), V((226, 214, 255)))
    return out
j = lambda f: ', '.join(f(a) for a in arcs)
glass = ('const vec3 HUB = vec3(%s, %s, %s); const float ROT_R = %s;\n' % (F(0), F(1.25), F(0.35), F(6.8)) +
  'const float WW = %s;\n' % F(1.2) +
  "// the wipers: pivot; stroke start, end, blade in, out; their pane's sides (x = a + b*y in the cabin's pixels)\n" +
  'const int NW = 3;\n' +
  'const vec2 WP[NW] = vec2[NW](%s);\n' % j(lambda a: 'vec2(%s, %s)' % (F(a[0]), F(a[1]))) +
  'const vec4 WA[NW] = vec4[NW](%s);\n' % j(lambda a: 'vec4(%s)' % ', '.join(F(x) for x in a[2:6])) +
  'const vec4 WM[NW] = vec4[NW](%s);\n' % j(lambda a: 'vec4(%s)' % ', '.join(F(x) for x in a[6:10])) +
  'const vec2 CAB_PX = vec2(%s, %s);\n' % (F(1672), F(418)) +
  'const float SB = %s, CB = %s, YB = %s, ZB = %s, SHR = %s;\n' % (
      F(math.sin(0.5585053606381855)), F(math.cos(0.5585053606381855)), F(-0.275722582544244), F(0.7), F(0.1)) +
  'const float FLAKE_RATE = %s, FILM_RATE = %s, CELL = %s, FINE = %s;\n' % (F(0.02), F(1 / 300), F(0.0085), F(0.0033)))
drizzle = 'const float B = %s, HB = %s;\n' % (F(64), F(11))
for block in (world, profile, scene, ripples(1.0), ripples(0.6180339887), glass, drizzle):
    sys.stdout.write(block + '\x1e')
)");
    // The blocks hold newlines and commas, so the script ends each with the control character 0x1e
    // instead. The one after the last block leaves an empty tail, which is dropped before the
    // blocks are read by index.
    juce::StringArray blocks;
    blocks.addTokens (juce::String (expected), "\x1e", "");
    blocks.removeEmptyStrings (false);
    ASSERT_GE (blocks.size(), 7);
    EXPECT_EQ (worldBlock(), blocks[0].toStdString());
    EXPECT_EQ (profileBlock(), blocks[1].toStdString());
    EXPECT_EQ (sceneBlock(), blocks[2].toStdString());
    EXPECT_EQ (ripplesBlock (1.0), blocks[3].toStdString());
    // The scale divides the slopes: at 1.0 the first layer keeps 0.030000, while at 0.6180339887
    // it grows to 0.048541. The other ripple constants do not depend on the scale.
    EXPECT_NE (ripplesBlock (1.0).find ("RIP_W0 = 0.030000;"), std::string::npos);
    EXPECT_EQ (ripplesBlock (0.6180339887), blocks[4].toStdString());
    EXPECT_EQ (glassBlock(), blocks[5].toStdString());
    EXPECT_EQ (drizzleBlock(), blocks[6].toStdString());
}

// A source that cannot be put together comes back as the bare version line, with no error thrown
// and no half-expanded text.
TEST (TitanShaders, AnUnresolvedBlockLeavesTheVersionLineAlone)
{
    // Just one block is supplied, while the profile source also needs the profile block, as the
    // checks near the end of this test show.
    const ShaderBlock blocks[] { { "world", worldBlock() } };
    EXPECT_EQ (glsl::shaderText ("titan/profile.frag", glsl::Stage::plain, blocks), "#version 150\n");
    EXPECT_EQ (glsl::shaderText ("no/such.frag"), "#version 150\n");
    // With every block it names, a source expands after the version line with its blocks and
    // includes in place and no include line left.
    for (const auto& text : { profileSource(), sceneSource (1.0), buoySource(), capsuleSource(), drizzleSource(), glassSource(), spraySource() })
    {
        EXPECT_TRUE (juce::String (text).startsWith ("#version 150\n"));
        // The bare version line is 13 characters long, so the bound of 400 tells a real expansion
        // from a failed one.
        EXPECT_GT (text.size(), 400u);
        EXPECT_EQ (text.find ("#include"), std::string::npos);
    }
    EXPECT_NE (profileSource().find (worldBlock()), std::string::npos);
    EXPECT_NE (profileSource().find (profileBlock()), std::string::npos);
    const auto shared = glsl::shaderText ("common/ih.glsl");
    EXPECT_TRUE (juce::String (shared).startsWith ("#version 150\n"));
    EXPECT_GT (shared.size(), std::string ("#version 150\n").size());
}

// Each byte becomes (byte / 255) to the power 2.2: 255 gives 1, and 10 gives about 0.0008. The
// last seven rows are the colours that the script above writes into the ripples blocks, so a
// change to one of them has to be made in both places.
TEST (TitanShaders, PaletteIsEachRowInLinearLight)
{
    const int bytes[14][3] { { 206, 138, 64 }, { 62, 36, 18 }, { 140, 98, 50 }, { 166, 140, 178 }, { 34, 22, 38 }, { 10, 6, 13 }, { 214, 172, 136 }, { 214, 196, 186 }, { 120, 104, 140 }, { 214, 204, 218 }, { 112, 98, 132 }, { 60, 52, 74 }, { 124, 110, 124 }, { 226, 214, 255 } };
    const auto& p = palette();
    // The same address twice means that the table is a shared object and not built anew for each
    // call.
    EXPECT_EQ (&p, &palette());
    for (int i = 0; i < 14; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_DOUBLE_EQ (p.colours[(size_t) i][(size_t) c], std::pow (bytes[i][c] / 255.0, 2.2)) << i << " " << c;
}

struct UniformCase
{
    const char* name;
    double x, z, t;
};

// Positions reach the shaders as fractions of a pattern's period. The fraction is taken in double
// precision, so it still holds far from the origin, where a float position divided in the shader
// would have lost its small digits.
TEST (TitanUniforms, OffsetsWrapAndFloorAtChosenPlaces)
{
    TitanUniforms u;
    TitanState s (4);
    s.x = s.z = s.t = 0.0;
    computeUniforms (u, s, 1672, 418);
    // At the origin and at time zero the position adds nothing, so what is left is the fixed phase
    // of the pattern.
    EXPECT_NEAR (u.profile.land0[0], 0.137, 1e-12);
    EXPECT_NEAR (u.profile.land0[1], 0.713, 1e-12);
    EXPECT_NEAR (u.scene.fog[0], 0.21, 1e-12);
    EXPECT_NEAR (u.scene.fog[1], 0.64, 1e-12);
    EXPECT_EQ (u.scene.magicBase, (std::array<int, 2> { 0, 0 }));
    EXPECT_EQ (u.scene.flags, 59);
    // The view is 1672 by 418, four times as wide as it is high, hence the factor 4 on the view
    // tangent.
    EXPECT_NEAR (u.glass.tan[0], 4.0 * viewTangent, 1e-12);

    s.x = -1.0;
    computeUniforms (u, s, 1672, 418);
    // -1 / 1500 is about -0.000667: floored, that is cell -1 with the fraction 0.999333. Cutting
    // towards zero would give cell 0 and a negative fraction, and a seam at the origin.
    EXPECT_EQ (u.scene.magicBase[0], -1);
    EXPECT_NEAR (u.scene.magicFrac[0], 0.999333, 1e-6);

    // Far out the offsets still hold their fractions, as a long-double reference has them.
    s.x = 250000.3;
    s.z = -318000.7;
    s.t = 1234.5;
    computeUniforms (u, s, 1672, 418);
    // Taking the floor away gives a value from 0 up to 1 for negative numbers too.
    const auto reference = [] (long double a) { return (double) (a - std::floor (a)); };
    const long double X = 250000.3L, Z = -318000.7L, T = 1234.5L;
    EXPECT_NEAR (u.profile.land0[0], reference (X / 46000 + 0.137L), 1e-7);
    // A negative case: -318000.7 / 5200 + 0.917 is about -60.237, which wraps up to 0.763.
    EXPECT_NEAR (u.profile.land2[1], reference (Z / 5200 + 0.917L), 1e-7);
    // The oil drifts with the clock: 0.12 m/s over 1234.5 s is 148.14 m, to be taken off before
    // the division by the 60 m period.
    EXPECT_NEAR (u.scene.oil[0], reference ((X - 0.12L * T) / 60 + 0.62L), 1e-7);
    EXPECT_NEAR (u.scene.oilN[3], reference ((Z - 0.05L * T) / 19 + 0.59L), 1e-7);
    EXPECT_NEAR (u.scene.cloud[0], reference ((X - 6 * T) * 0.35L / 42000 + 0.47L), 1e-7);
    const long double a = 0.35L;
    // The plane is first turned by 0.35 rad and then divided by 0.83, the direction and length of
    // the first ripple layer in the shader constants. The drift acts along the first axis, so the
    // second has no time in it.
    EXPECT_NEAR (u.scene.rip[0][0], reference ((X * cosl (a) - Z * sinl (a) - 0.2L * T) / 0.83L + 0.11L), 1e-7);
    EXPECT_NEAR (u.scene.rip[0][1], reference ((Z * cosl (a) + X * sinl (a)) / 0.83L + 0.52L), 1e-7);
    EXPECT_NEAR (u.profile.duneOff, reference ((Z * cosl (0.17L) + X * sinl (0.17L)) / 1700), 1e-7);
}

TEST (TitanUniforms, FieldsBuoysWipesAndTheLevelCamera)
{
    TitanUniforms u;
    TitanState s (4);
    s.t = 50.0;
    computeUniforms (u, s, 800, 400);
    for (const auto& f : u.scene.field)
        EXPECT_EQ (f, (Vec4 {}));
    EXPECT_EQ (u.scene.fieldSeed, (Vec2 {}));
    // With no wipe under way the slot holds -10, well outside the 0 to 1 of a blade's phase.
    EXPECT_EQ (u.glass.wipe[3], -10.0);
    EXPECT_EQ (u.buoy.buoyN, 0);

    s.x = 10.0;
    s.z = 20.0;
    s.fields.push_back ({ 15.0, 10.0, 40.0, 50.0, 0.25 });
    computeUniforms (u, s, 800, 400);
    // Fields are sent relative to the viewer: 15 - 10 = 5 and 10 - 20 = -10. The last number is
    // the strength, still zero because the field was born at this very moment.
    EXPECT_EQ (u.scene.field[0], (Vec4 { 5.0, -10.0, 40.0, 0.0 }));
    EXPECT_EQ (u.scene.field[1], (Vec4 {}));
    EXPECT_EQ (u.scene.fieldSeed, (Vec2 { 0.25, 0.0 }));
    // The strength grows from the birth time: half after 2 s, full from 4 s on and no higher at 9
    // s.
    for (auto [later, strength] : { std::pair { 2.0, 0.5 }, { 4.0, 1.0 }, { 9.0, 1.0 } })
    {
        s.t = 50.0 + later;
        computeUniforms (u, s, 800, 400);
        EXPECT_DOUBLE_EQ (u.scene.field[0][3], strength) << later;
    }

    for (int i = 0; i < 10; ++i)
        s.buoys.push_back ({ 100.0 + i, 0.0, i % 3, 0.1 * i });
    computeUniforms (u, s, 800, 400);
    // Ten buoys are in the world but the shader has eight slots, so the count must stop at 8 as
    // well.
    EXPECT_EQ (u.buoy.buoyN, 8);
    // The eighth buoy has kind 7 % 3 = 1. Its phase is written as 0.1 * 7, the same product as in
    // the loop, because the literal 0.7 differs in the last bit and would break the exact
    // comparison.
    EXPECT_EQ (u.buoy.buoy[7], (Vec4 { 107.0 - s.x, -s.z, 1.0, 0.1 * 7 }));

    s.wipeStart = s.t - 0.5;
    computeUniforms (u, s, 800, 400);
    EXPECT_NEAR (u.glass.wipe[3], 0.5, 1e-12); // half way out: smoothstep(0.5)

    s.heading = s.pitch = s.roll = 0.0;
    computeUniforms (u, s, 800, 400);
    const auto near = [] (const auto& a, const auto& b) {
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs (a[i] - b[i]) > 1e-12)
                return false;
        return true;
    };
    // With the three angles at zero the camera looks along -z with +x on its right, which fixes
    // the sign convention for the rest.
    EXPECT_TRUE (near (u.scene.view.camF, Vec3 { 0, 0, -1 }));
    EXPECT_TRUE (near (u.scene.view.hr, Vec3 { 1, 0, 0 }));
    EXPECT_TRUE (near (u.scene.view.hf, Vec3 { 0, 0, -1 }));
    // The box is centred 18 m ahead of the viewer, who stands at (10, 20): the centre is relative,
    // not a place in the world.
    EXPECT_TRUE (near (u.drizzle.boxCen, Vec2 { 0, -18 }));
    EXPECT_NEAR (u.drop.horizonV, 0.55, 1e-12);

    // The camera basis stays orthonormal at any attitude.
    for (double h : { 0.3, -2.0 })
        for (double p : { 0.02, -0.1 })
            for (double r : { 0.01, -0.2 })
            {
                const auto c = cameraBasis (h, p, r);
                const auto dot = [] (const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
                EXPECT_NEAR (dot (c.right, c.up), 0.0, 1e-12);
                EXPECT_NEAR (dot (c.right, c.forward), 0.0, 1e-12);
                EXPECT_NEAR (dot (c.up, c.forward), 0.0, 1e-12);
                EXPECT_NEAR (dot (c.forward, c.forward), 1.0, 1e-12);
            }
}

TEST (TitanUniforms, GlintPhaseAndLampsFollowTheState)
{
    TitanUniforms u;
    TitanState s (4);
    for (double swell : { 0.0, 3.0, 6.5, 1000.25, -4.0 })
    {
        s.swell = swell;
        computeUniforms (u, s, 400, 100);
        EXPECT_GE (u.glass.rotor[0], 0.0) << swell;
        EXPECT_LT (u.glass.rotor[0], 2.0 * M_PI) << swell;
        // The difference is taken modulo a full turn, since the phase was wrapped: a swell of -4
        // has to arrive as 2 pi - 4, about 2.283.
        EXPECT_NEAR (std::remainder (u.glass.rotor[0] - swell, 2.0 * M_PI), 0.0, 1e-9) << swell;
    }
    s.speed = 0.0;
    s.turboGlow = 0.0;
    computeUniforms (u, s, 400, 100);
    EXPECT_NEAR (u.glass.rotor[1], 4.0 * M_PI / 180.0, 1e-12); // the disc's tilt at rest

    struct LampCase
    {
        float hold, fast;
        double left, right;
    };
    for (const auto& c : { LampCase { 0.0f, 0.0f, 1.0, 0.0 }, LampCase { 0.5f, 0.25f, 0.8, 0.3 }, LampCase { 1.0f, 1.0f, 0.0, 1.0 } })
    {
        s.ear.hold = c.hold;
        s.ear.fast = c.fast;
        s.leftLightLevel = c.left;
        s.rightLightLevel = c.right;
        computeUniforms (u, s, 400, 100);
        // For the middle case the gain is 1 + 0.35 + 0.05 = 1.4, so the lamps are 1.12 and 0.42.
        const double gain = 1.0 + 0.7 * c.hold + 0.2 * c.fast;
        EXPECT_NEAR (u.scene.lamp[0], gain * c.left, 1e-7);
        EXPECT_NEAR (u.scene.lamp[1], gain * c.right, 1e-7);
        // The last case sums to 0.25 + 0.85 = 1.1 and shows the cap at 1.
        EXPECT_NEAR (u.buoy.play, std::min (1.0, 0.25 * c.fast + 0.85 * c.hold), 1e-7);
    }
}
} // namespace
