// The Ice world's ground: the CPU height against the GLSL height read back from Mesa, the ground
// rules of chaos, lineae and structures as tables, and the seam on both sides.

#include "amps/ostrel/ice/IceScene.h"
#include "amps/ostrel/ice/IceWorld.h"
#include "gl/Glsl.h"
#include "support/gl/GlKit.h"
#include "support/gl/TestTerrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace juce::gl;

namespace
{
using kelbry::IceWorld;
using kelbry::Structure;

std::string heightProgram (const char* body)
{
    return "#version 150\n#define HTEX(uv) textureLod(uHeight, uv, 0.0)\n"
           + glsl::expandText (std::string ("#include \"ice/height.glsl\"\nin vec2 aIn;\nflat out vec4 vValue;\nvoid main()\n{\n"
                                            "    vec2 pixel = vec2 (float (gl_VertexID % 100), float (gl_VertexID / 100)) + 0.5;\n"
                                            "    gl_Position = vec4 (pixel / 50.0 - 1.0, 0.0, 1.0);\n")
                               + body + "}\n");
}

TEST (IceGround, CpuHeightEqualsTheProgramLessTheCurvature)
{
    const auto& world = qmtest::builtIceWorld();
    EXPECT_EQ (IceWorld().heightAt (1000.0, 2000.0, 0.0), 0.0f);
    EXPECT_NEAR (560.0 * 560.0 / (2.0 * IceWorld::curvatureRadius), 0.1, 0.001);

    // An eye with chaos terrain within reach, found by the mask.
    double eyeX = 200000.5, eyeZ = 300000.25;
    for (int k = 0; k < 4000 && world.chaosMask (eyeX + 300.0, eyeZ) < 0.9f; ++k)
        eyeX += 173.0;
    ASSERT_GE (world.chaosMask (eyeX + 300.0, eyeZ), 0.9f);
    const auto eye = IceWorld::heightUniforms (eyeX, eyeZ);

    // Points out to 1 km, and a thousand round the feet of the structures near the eye.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> spread (-1000.0f, 1000.0f), close (-8.0f, 8.0f);
    std::vector<float> pr;
    std::vector<Structure> feet;
    world.structuresNear (eyeX, eyeZ, 4, feet);
    ASSERT_FALSE (feet.empty());
    for (int i = 0; i < 10000; ++i)
    {
        if (i % 10 == 0)
        {
            const auto& s = feet[(size_t) (i / 10) % feet.size()];
            pr.push_back ((float) (s.x - std::floor (eyeX)) + close (random));
            pr.push_back ((float) (s.z - std::floor (eyeZ)) + close (random));
        }
        else
        {
            pr.push_back (spread (random));
            pr.push_back (spread (random));
        }
    }

    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    std::vector<float> read;
    ASSERT_TRUE (screen.run ([&] {
        std::string error;
        read = qmtest::pointValues (
            heightProgram ("    vValue = vec4 (terrainH (aIn), 0.0, 0.0, 1.0);\n"), "aIn", pr, world.field,
            [&eye] (GLuint program) { kelbry::sendHeightUniforms (program, eye); }, error);
        ASSERT_FALSE (read.empty()) << error;
    }));
    double worst = 0.0;
    int chaotic = 0, drifted = 0;
    for (size_t i = 0; i < 10000; ++i)
    {
        const double px = std::floor (eyeX) + pr[i * 2], pz = std::floor (eyeZ) + pr[i * 2 + 1];
        const double dist = std::hypot (px - eyeX, pz - eyeZ);
        const double gpu = read[i * 4] + dist * dist / (2.0 * IceWorld::curvatureRadius);
        worst = std::max (worst, std::abs (gpu - world.heightAt (px, pz, dist)));
        chaotic += dist < 900.0 && world.chaosMask (px, pz) > 0.5f;
        drifted += dist < 300.0 && world.footDrift (px, pz, 0.0f) > 0.05f;
    }
    EXPECT_LE (worst, 1e-3);
    EXPECT_GT (chaotic, 100);
    EXPECT_GT (drifted, 100);
}

TEST (IceGround, ChaosLineaeAndStructuresByTheirRules)
{
    // A missing block leaves only the rubble base times the mask.
    int holes = 0;
    for (int cell = 0; cell < 400 && holes < 3; ++cell)
    {
        if (glsl::hcell (cell, 5, 31) <= 0.78f)
            continue;
        ++holes;
        for (double fx : { 0.3, 0.5, 0.7 })
            EXPECT_NEAR (IceWorld::chaos ((cell + fx) * 14.0, (5 + 0.5) * 14.0, 0.8f, 0.7f), 0.8 * ((0.7 - 0.5) * 1.2 - 0.8), 1e-6);
    }
    EXPECT_EQ (holes, 3);
    EXPECT_EQ (IceWorld::chaos (100.0, 100.0, 0.004f, 0.7f), 0.0f);

    // A lineae family's profile across one line where its amplitude is full.
    const auto& family = kelbry::lineaFamilies[0];
    const int line = 40;
    const float r1 = glsl::hcell (line, 7, family.salt), r2 = glsl::hcell (line, 8, family.salt), r3 = glsl::hcell (line, 9, family.salt);
    const double h = 3.0 + 8.0 * r1 * r1, w = 9.0 + 9.0 * r2;
    const double t = (0.25 - r3) * family.length; // sin (...) = 1
    const double middle = (line + 0.5) * family.period;
    const double e = std::exp (-std::pow (1.0 / 0.55, 2.0)), far = std::exp (-std::pow (2.0 / 0.55, 2.0)),
                 trough = std::exp (-std::pow (1.0 / (0.7 * 0.55), 2.0));
    EXPECT_NEAR (kelbry::lineaFam (family, middle, t), h * (2.0 * e - 0.45), 1e-4);
    EXPECT_NEAR (kelbry::lineaFam (family, middle + w, t), h * (1.0 + far - 0.45 * trough), 1e-4);
    EXPECT_NEAR (kelbry::lineaFam (family, middle - w, t), h * (1.0 + far - 0.45 * trough), 1e-4);
    EXPECT_LT (kelbry::lineaFam (family, middle, t), kelbry::lineaFam (family, middle + w, t)); // a trough between two ridges

    // Structures: radii by kind, never in chaos, walked rows by z then x.
    const auto& world = qmtest::builtIceWorld();
    int seen[4] {};
    for (int j = 0; j < 60; ++j)
        for (int i = 0; i < 60; ++i)
        {
            Structure s;
            if (! world.structureAt (i, j, s))
                continue;
            ++seen[s.kind];
            EXPECT_FLOAT_EQ (s.radius, IceWorld::structureRadii[(size_t) s.kind] * s.scale);
            EXPECT_GE (s.scale, 0.8f);
            EXPECT_LE (s.scale, 1.3f);
        }
    for (int k = 0; k < 4; ++k)
        EXPECT_GT (seen[k], 0) << k;
    EXPECT_EQ (IceWorld::structureRadii, (std::array<float, 4> { 2.4f, 6.0f, 2.8f, 3.4f }));

    double chaosX = 200000.5;
    while (world.chaosMask (chaosX, 300000.25) < 0.5f)
        chaosX += 173.0;
    std::vector<Structure> list;
    int refused = 0;
    for (int k = 0; k < 30; ++k)
    {
        const double x = chaosX + 140.0 * k;
        world.structuresNear (x, 300000.25, 3, list);
        for (size_t n = 1; n < list.size(); ++n)
            EXPECT_TRUE (list[n].cellZ > list[n - 1].cellZ || (list[n].cellZ == list[n - 1].cellZ && list[n].cellX > list[n - 1].cellX));
        for (const auto& s : list)
            EXPECT_LE (world.chaosMask (s.x, s.z), 0.02f);
        for (int j = -3; j <= 3; ++j)
            for (int i = -3; i <= 3; ++i)
            {
                Structure s;
                const int ci = (int) std::floor (x / 70.0) + i, cj = (int) std::floor (300000.25 / 70.0) + j;
                refused += world.structureAt (ci, cj, s) && world.chaosMask (s.x, s.z) > 0.02f;
            }
    }
    EXPECT_GT (refused, 0) << "some structures fall in chaos and are left out";

    std::array<std::vector<float>, 4> lists;
    world.structureInstances (100, 200, lists);
    size_t total = 0;
    for (int k = 0; k < 4; ++k)
        for (size_t n = 0; n < lists[(size_t) k].size(); n += 2)
        {
            ++total;
            Structure s;
            ASSERT_TRUE (world.structureAt ((int) lists[(size_t) k][n], (int) lists[(size_t) k][n + 1], s));
            EXPECT_EQ (s.kind, k);
            EXPECT_GE (lists[(size_t) k][n], 100.0f);
            EXPECT_LT (lists[(size_t) k][n], 148.0f);
        }
    EXPECT_GT (total, 20u);
}

TEST (IceGround, CellsAcrossTheSeamHashAlikeOnBothSides)
{
    // 9500 structure cells and 47500 chaos cells make the world's width.
    int differingGroups = 0;
    for (int j = -40; j < 40; ++j)
    {
        const auto a = kelbry::structCell (-1 - (j & 3), j), b = kelbry::structCell (9499 - (j & 3), j);
        EXPECT_EQ (a.present, b.present) << j;
        EXPECT_EQ (a.kind, b.kind);
        EXPECT_EQ (a.footX, b.footX);
        EXPECT_EQ (a.scale, b.scale);
        // The group index would differ across the seam without its own wrap.
        const long long ia = -1 - (j & 3) + 9500LL * 64, ib = 9499 - (j & 3) + 9500LL * 64;
        differingGroups += (ia / 4) != (ib / 4);
        EXPECT_EQ (IceWorld::chaos (-7.0 - j, 50.0, 1.0f, 0.5f), IceWorld::chaos (665000.0 - 7.0 - j, 50.0, 1.0f, 0.5f)) << j;
    }
    EXPECT_GT (differingGroups, 0);

    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    std::vector<float> cells;
    for (int j = 0; j < 64; ++j)
        for (int i : { -1, 9499, -2, 9498, -5, 9495 })
        {
            cells.push_back ((float) i);
            cells.push_back ((float) j);
        }
    std::vector<float> read;
    ASSERT_TRUE (screen.run ([&] {
        std::string error;
        read = qmtest::pointValues (
            heightProgram ("    int kind; vec2 foot; float scale, angle, radius;\n"
                           "    bool here = structCell (ivec2 (aIn), kind, foot, scale, angle, radius);\n"
                           "    vValue = vec4 (here ? 1.0 : 0.0, float (kind), foot.x, scale);\n"),
            "aIn", cells, qmtest::builtIceWorld().field, [] (GLuint) {}, error);
        ASSERT_FALSE (read.empty()) << error;
    }));
    for (size_t n = 0; n < cells.size() / 2; ++n)
    {
        const auto cpu = kelbry::structCell ((int) cells[n * 2], (int) cells[n * 2 + 1]);
        EXPECT_EQ (read[n * 4] != 0.0f, cpu.present) << cells[n * 2] << "," << cells[n * 2 + 1];
        if (cpu.present)
        {
            EXPECT_EQ ((int) read[n * 4 + 1], cpu.kind);
            EXPECT_NEAR (read[n * 4 + 2], cpu.footX, 1e-6);
            EXPECT_NEAR (read[n * 4 + 3], cpu.scale, 1e-6);
        }
        if (n % 2 == 1) // each pair is a cell and its counterpart across the seam
        {
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ (read[n * 4 + (size_t) k], read[(n - 1) * 4 + (size_t) k]);
        }
    }
}

// The analytic gradient against the height's own central differences, on a field flat but for
// a chaos mask half on: lineae, curvature, chaos blocks (their plateaus, rims and gaps) and drifts
// are what slope; the fades of the flat layers slope nothing. The one place the central difference itself is no reference is within a step
// of a block's ramp ends, where the smoothstep's curvature jumps from 0 to 6 / width^2: there
// a difference of step h is off by about mask x top x 3 / width^2 x h / 2 (0.01 per metre for
// h = 0.02 m), while the exact slope is continuous; those bands, 0.06 m of every 2.24 m ramp,
// are left out.
TEST (IceGround, TheGradientIsTheHeightsSlope)
{
    worlds::TerrainField field;
    field.height.assign (1024u * 1024u * 4u, 0.5f);
    for (size_t t = 3; t < field.height.size(); t += 4)
        field.height[t] = 0.7f; // b.a: the chaos mask half on
    field.mips = worlds::mipChain (field.height, 1024);
    field.gradient1.assign (1024u * 1024u * 4u, 128);
    field.gradient2 = field.gradient1;
    field.detail.assign (256u * 256u * 4u, 128);
    field.built = true;

    constexpr double step = 0.02;
    const double eyeX = 123456.5, eyeZ = 65432.25;
    const auto eye = IceWorld::heightUniforms (eyeX, eyeZ);
    std::mt19937 random (9);
    std::uniform_real_distribution<float> spread (-350.0f, 350.0f);
    std::vector<float> pr;
    std::vector<bool> onRamp;
    const auto fraction = [] (double v, double cell) { return v / cell - std::floor (v / cell); };
    while (pr.size() < 8000)
    {
        const float x = spread (random), z = spread (random);
        const double wx = std::floor (eyeX) + x, wz = std::floor (eyeZ) + z;
        // Within 300 m, where the drifts' fade (whose slope is left out) has not begun, and away
        // from the structure cell borders, where the drifts step.
        if (std::hypot (wx - eyeX, wz - eyeZ) > 295.0)
            continue;
        const double sx = fraction (wx, 70.0), sz = fraction (wz, 70.0);
        if (sx < 0.04 || sx > 0.96 || sz < 0.04 || sz > 0.96)
            continue;
        const int cx = worlds::wrapCell ((long long) std::floor (wx / 14.0), 47500), cz = worlds::wrapCell ((long long) std::floor (wz / 14.0), 47500);
        const double margin = 0.08 + 0.10 * glsl::hcell (cx, cz, 35);
        bool nearEnd = false, ramp = false;
        for (double f : { fraction (wx, 14.0), fraction (wz, 14.0) })
        {
            const double edge = std::min (f, 1.0 - f);
            nearEnd |= std::abs (edge - margin) * 14.0 < 1.5 * step || std::abs (edge - margin - 0.16) * 14.0 < 1.5 * step;
            ramp |= edge > margin && edge < margin + 0.16;
        }
        if (nearEnd)
            continue;
        pr.insert (pr.end(), { x, z });
        onRamp.push_back (ramp && glsl::hcell (cx, cz, 31) <= 0.78f);
    }
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    std::vector<float> read;
    ASSERT_TRUE (screen.run ([&] {
        std::string error;
        const std::string vertex = "#version 150\n#define HTEX(uv) textureLod(uHeight, uv, 0.0)\n"
                                   + glsl::expandText ("#include \"ice/grad.glsl\"\nin vec2 aIn;\nflat out vec4 vValue;\nvoid main()\n{\n"
                                                       "    vec2 pixel = vec2 (float (gl_VertexID % 100), float (gl_VertexID / 100)) + 0.5;\n"
                                                       "    gl_Position = vec4 (pixel / 50.0 - 1.0, 0.0, 1.0);\n"
                                                       "    vec4 a, b, c;\n    terrainH (aIn, a, b, c);\n"
                                                       "    float t, m, e, top, s;\n"
                                                       "    vec2 g = terrainGrad (aIn, a, b, c, t, m, e, top, s);\n"
                                                       "    float h = "
                                                       + std::to_string (step) + ";\n"
                                                                                 "    vec2 n = vec2 (terrainH (aIn + vec2 (h, 0.0)) - terrainH (aIn - vec2 (h, 0.0)),\n"
                                                                                 "                   terrainH (aIn + vec2 (0.0, h)) - terrainH (aIn - vec2 (0.0, h))) / (2.0 * h);\n"
                                                                                 "    vValue = vec4 (g, n);\n}\n");
        read = qmtest::pointValues (
            vertex, "aIn", pr, field, [&eye] (GLuint program) {
                kelbry::sendHeightUniforms (program, eye);
                const auto at = [program] (const char* name) { return glGetUniformLocation (program, name); };
                glUniform1i (at ("uGrad1"), 2);
                glUniform1i (at ("uGrad2"), 3);
                glUniform2f (at ("uGS1"), 0.0f, 0.0f);
                glUniform2f (at ("uGS2"), 0.0f, 0.0f);
            },
            error);
        ASSERT_FALSE (read.empty()) << error;
    }));
    int sloped = 0, rims = 0;
    double worst = 0.0;
    for (size_t i = 0; i < read.size() / 4; ++i)
    {
        const double gx = read[i * 4], gz = read[i * 4 + 1], nx = read[i * 4 + 2], nz = read[i * 4 + 3];
        worst = std::max (worst, std::hypot (gx - nx, gz - nz) / (0.02 + std::hypot (nx, nz)));
        sloped += std::hypot (nx, nz) > 0.05;
        rims += onRamp[i] && std::hypot (nx, nz) > 0.3;
    }
    EXPECT_LT (worst, 0.05);
    EXPECT_GT (sloped, 300);
    EXPECT_GT (rims, 500) << "the blocks' rims are covered";
}
} // namespace
