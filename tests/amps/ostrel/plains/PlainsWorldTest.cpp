// The Plains world as numbers: gears and storm, determinism, the height on the CPU against the
// GLSL height read back from Mesa, craters and relics from their hashes, the listing, driving
// round relics, the autopilot, the seam, and the props' meshes.

#include "amps/ostrel/plains/PlainsDrive.h"
#include "amps/ostrel/plains/PlainsProps.h"
#include "amps/ostrel/worlds/TerrainGl.h"
#include "gl/Glsl.h"
#include "products/Skin.h"
#include "support/gl/GlKit.h"
#include "support/gl/TestTerrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

using namespace juce::gl;

namespace
{
using ostrel::PlainsWorld;
using ostrel::Relic;

// The world is built once, on the first call, and then shared by the tests. It is handed out
// const, so a test that steps or moves it takes its own copy first and leaves the shared one as
// built.
const PlainsWorld& builtWorld()
{
    static const PlainsWorld world = [] {
        PlainsWorld w (3);
        w.build();
        return w;
    }();
    return world;
}

TEST (PlainsWorld, GearsSpeedsAndTheStorm)
{
    // The gear count grows with the entries but stops at three: 8 and 12 entries both give 3.
    for (auto [entries, gears] : { std::pair { 1, 1 }, { 4, 2 }, { 8, 3 }, { 12, 3 } })
        EXPECT_EQ (ostrel::PlainsDrive (ostrel::gearsFor (entries)).gearCount(), gears) << entries;

    auto drive = ostrel::mars().sceneFactory();
    ASSERT_NE (dynamic_cast<ostrel::PlainsDrive*> (drive.get()), nullptr);
    EXPECT_EQ (drive->gearCount(), 2);
    EXPECT_EQ (drive->speedFor (1, false), 2.4f);
    EXPECT_EQ (drive->speedFor (2, false), 6.2f);
    EXPECT_EQ (drive->speedFor (1, true), 4.8f);
    EXPECT_EQ (drive->speedFor (2, true), 12.4f);
    // A gear above the range reads as the top one, so gear 9 of 2 has gear 2's speed. setGear
    // clamps the same way at both ends and returns the gear it settled on.
    EXPECT_EQ (drive->speedFor (9, false), 6.2f);
    EXPECT_EQ (drive->setGear (0), 1);
    EXPECT_EQ (drive->setGear (9), 2);
    EXPECT_STREQ (drive->name(), "Plains");
    EXPECT_EQ (drive->cpuStyle(), 0);

    // Without turbo there is no storm. With it, the strength depends on the gear and on how many
    // gears there are: gear 1 gives 0.6 in a world of two but 0.25 in a world of three.
    PlainsWorld w (2);
    EXPECT_EQ (w.stormFor (2, true), 1.0f);
    EXPECT_EQ (w.stormFor (1, true), 0.6f);
    EXPECT_EQ (w.stormFor (2, false), 0.0f);
    PlainsWorld three (3);
    EXPECT_EQ (three.stormFor (1, true), 0.25f);

    // A reset puts speed and storm straight at their targets, with no easing in. The decay checked
    // next therefore starts from exactly 12.4 and 1.0.
    w.reset (w.x, w.z, 0.0, 2, true);
    EXPECT_EQ (w.speed, 12.4f);
    EXPECT_EQ (w.storm, 1.0f);
    w.turbo = false;
    // One step of 0.1 s eases both values exponentially, storm with a time constant of 0.7 s and
    // speed with 0.45 s. Storm falls to about 0.867, and speed to 6.2 + 6.2 * 0.801, about 11.16.
    w.step (0.1);
    EXPECT_NEAR (w.storm, std::exp (-0.1 / 0.7), 1e-6);
    EXPECT_NEAR (w.speed, 6.2 + (12.4 - 6.2) * std::exp (-0.1 / 0.45), 1e-5);
    // A reset moves the rover and sets its speed but leaves the clock running on, so anything
    // driven by time does not jump back.
    const double clock = w.time;
    w.reset (w.x, w.z, w.heading, 1, false);
    EXPECT_EQ (w.speed, 2.4f);
    EXPECT_EQ (w.time, clock);
}

TEST (PlainsWorld, TwoWorldsSteppedAlikeHoldTheSamePlaceBitForBit)
{
    PlainsWorld a = builtWorld(), b = builtWorld();
    // The inputs are mixed on purpose: turbo flips every 500 steps, steering is held from step
    // 1400 to 2099, the ear peaks on every 40th step, and every fifth step is 0.05 s long. That
    // makes 600 * 0.05 + 2400 / 60 = 70 s of driving.
    for (int i = 0; i < 3000; ++i)
        for (auto* w : { &a, &b })
        {
            w->gear = 3;
            w->turbo = (i / 500) % 2 == 1;
            w->steer = (i / 700) % 3 == 2 ? -0.5f : 0.0f;
            w->ear.peak = (i % 40 == 0) ? 0.5f : 0.0f;
            w->step (i % 5 == 0 ? 0.05 : 1.0 / 60.0);
        }
    // These comparisons are exact, with no tolerance. The travel check below them rules out a pass
    // by two worlds that both stood still.
    EXPECT_EQ (a.x, b.x);
    EXPECT_EQ (a.z, b.z);
    EXPECT_EQ (a.heading, b.heading);
    EXPECT_EQ (a.eye, b.eye);
    EXPECT_EQ (a.pitch, b.pitch);
    EXPECT_GT (a.travel, 1000.0);
}

TEST (PlainsWorld, HeightOnTheCpuEqualsTheProgramAt10000Points)
{
    const auto& world = builtWorld();
    EXPECT_EQ (PlainsWorld (1).heightAt (1000.0, 2000.0, 0.0), 0.0f); // before the fields exist

    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    // An eye far from the origin; points out to 3.5 km round it, so the dunes fade between 800
    // and 2500 m is crossed.
    const double eyeX = 412345.6, eyeZ = 123456.25;
    // The eye goes to the shader split into cell, fraction and texture offsets. At 412345 a 32-bit
    // float can only step by 1/32 m, too coarse for the millimetre agreement asked for below.
    const auto eye = worlds::heightUniforms (eyeX, eyeZ, PlainsWorld::layers());
    // The fixed seed repeats the same points on each run with the same library. The 20000 floats
    // are 10000 pairs of offsets.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> spread (-3500.0f, 3500.0f);
    std::vector<float> pr (20000);
    for (auto& v : pr)
        v = spread (random);
    std::vector<float> read;
    ASSERT_TRUE (screen.run ([&] {
        // HTEX has to be defined ahead of the included height code and names level 0 outright, as
        // a vertex shader has no derivatives to choose one. Each point lands in its own pixel of a
        // 100 x 100 grid: vertex 205 goes to pixel centre (5.5, 2.5), which is (-0.89, -0.95) in
        // clip space.
        const std::string vertex = "#version 150\n#define HTEX(uv) textureLod(uHeight, uv, 0.0)\n" + glsl::expandText (R"(#include "plains/height.glsl"
in vec2 aPr;
flat out vec4 vValue;
void main()
{
    vec2 pixel = vec2 (float (gl_VertexID % 100), float (gl_VertexID / 100)) + 0.5;
    gl_Position = vec4 (pixel / 50.0 - 1.0, 0.0, 1.0);
    vValue = vec4 (terrainH (aPr), 0.0, 0.0, 1.0);
}
)");
        std::string error;
        read = qmtest::pointValues (
            vertex, "aPr", pr, world.field, [&eye] (GLuint program) {
                const auto at = [program] (const char* name) { return glGetUniformLocation (program, name); };
                glUniform2f (at ("uCamCell"), eye.camCell[0], eye.camCell[1]);
                glUniform2f (at ("uCamFrac"), eye.camFrac[0], eye.camFrac[1]);
                glUniform2f (at ("uTexOff0"), eye.texOff[0][0], eye.texOff[0][1]);
                glUniform2f (at ("uTexOff1"), eye.texOff[1][0], eye.texOff[1][1]);
                glUniform2f (at ("uTexOff2"), eye.texOff[2][0], eye.texOff[2][1]);
            },
            error);
        ASSERT_FALSE (read.empty()) << error;
    }));

    double worst = 0.0;
    int mountains = 0, craters = 0, near = 0, fading = 0;
    for (int i = 0; i < 10000; ++i)
    {
        // The shader's points are offsets from the whole-metre part of the eye, so the same floor
        // is added here: an offset of 100.5 in x is world x 412445.5. The distance is still taken
        // from the unrounded eye.
        const double px = std::floor (eyeX) + pr[(size_t) i * 2], pz = std::floor (eyeZ) + pr[(size_t) i * 2 + 1];
        const double dist = std::hypot (px - eyeX, pz - eyeZ);
        const float cpu = world.heightAt (px, pz, dist);
        // Four floats come back per point, and the height is in the first.
        worst = std::max (worst, (double) std::abs (cpu - read[(size_t) i * 4]));
        mountains += cpu > 60.0f;
        craters += world.crater (px, pz, 1.0f) != 0.0f;
        near += dist < 800.0;
        fading += dist > 800.0 && dist < 2500.0;
    }
    // The two heights must agree within a millimetre. The counts after it prove the points reached
    // craters, near ground and the fading ring; by area about 4% of the square is nearer than 800
    // m, some 410 points.
    EXPECT_LE (worst, 1e-3);
    EXPECT_GT (craters, 50);
    EXPECT_GT (near, 50);
    EXPECT_GT (fading, 500);
    RecordProperty ("high points", mountains);
}

TEST (PlainsWorld, CratersAndRelicsFollowTheirHashes)
{
    const auto& world = builtWorld();
    // A crater cell, found by its hash; its bowl, rim and edge as the formula gives them.
    int found = 0;
    for (int f = 0; f < 40 && found < 3; ++f)
    {
        // Cells repeat every 1900, and 1900 * 350 m is the 665000 m at which the world wraps.
        // Since 121600 is 64 * 1900, the sum keeps the value positive without changing the cell.
        const int w = (f + 121600) % 1900;
        if (glsl::hcell (w, 7, 1) > 0.42f)
            continue;
        ++found;
        // The centre falls between 0.25 and 0.75 of the cell on each axis.
        const double cx = (f + 0.25 + 0.5 * glsl::hcell (w, 7, 2)) * 350.0, cz = (7 + 0.25 + 0.5 * glsl::hcell (w, 7, 3)) * 350.0;
        const float t = glsl::hcell (w, 7, 4);
        // Squaring the hash favours small craters. The radius runs from 350 * 0.045 = 15.75 m to
        // 350 * 0.205 = 71.75 m, the limits checked next.
        const double r = 350.0 * (0.045 + 0.16 * t * t);
        EXPECT_GE (r, 15.75);
        EXPECT_LE (r, 71.75);
        // d is the distance from the centre in radii. A crater of radius 40 m is 9.6 m deep in the
        // middle and has a rim 2.6 m high; at 1.62 radii the ground is level again.
        for (auto [d, expected] : { std::pair { 0.0, -0.24 + 0.065 * std::exp (-std::pow (1.0 / 0.22, 2.0)) }, { 1.0, 0.065 }, { 1.6, 0.065 * std::exp (-std::pow (0.6 / 0.22, 2.0)) }, { 1.62, 0.0 } })
            EXPECT_NEAR (world.crater (cx + d * r, cz, 1.0f), r * expected, 1e-3 * r) << "d " << d;
        // At so small an amplitude the result is exactly zero, not a very shallow bowl.
        EXPECT_EQ (world.crater (cx, cz, 0.009f), 0.0f);
    }
    EXPECT_EQ (found, 3);

    // Relics: none under a mountain, mesa or canyon; kinds by their hash; some refused by the masks.
    PlainsWorld bare (3); // masks not applied before the fields exist
    int relics = 0, refused = 0;
    for (int j = 0; j < 40; ++j)
        for (int i = 0; i < 40; ++i)
        {
            Relic r, unmasked;
            // The unbuilt world answers from the hash alone, so a cell it fills and the built
            // world leaves empty is one the masks refused.
            const bool here = world.relicAt (i, j, r), anywhere = bare.relicAt (i, j, unmasked);
            EXPECT_EQ (anywhere, glsl::hcell (i, j, 50) <= 0.65f);
            if (anywhere && ! here)
                ++refused;
            if (! here)
                continue;
            ++relics;
            const float t = glsl::hcell (i, j, 53);
            // The bands are open at the top: a hash of 0.35 is already kind 1, and 0.6 is kind 2.
            EXPECT_EQ (r.kind, t < 0.35f ? 0 : t < 0.55f ? 1
                                           : t < 0.75f   ? 2
                                                         : 3);
            EXPECT_EQ (r.radius, ostrel::relicKinds[(size_t) r.kind].radius);
            // A relic keeps to the middle three fifths of its 532 m cell. For cell 10 that is x
            // from 5426.4 to 5745.6.
            EXPECT_GE (r.x, (i + 0.2) * 532.0);
            EXPECT_LE (r.x, (i + 0.8) * 532.0);
            EXPECT_EQ (r.cellX, i);
        }
    EXPECT_GT (relics, 100);
    EXPECT_GT (refused, 0);

    std::vector<Relic> list;
    // A reach of 2 visits 5 x 5 cells round the one that holds the point. Here that is cell (9,
    // 16), so columns 7 to 11 and rows 14 to 18.
    world.relicsNear (5000.0, 9000.0, 2, list);
    std::set<std::pair<int, int>> cells;
    for (const auto& r : list)
    {
        EXPECT_LE (std::abs (r.cellX - (int) std::floor (5000.0 / 532)), 2);
        EXPECT_LE (std::abs (r.cellZ - (int) std::floor (9000.0 / 532)), 2);
        cells.insert ({ r.cellX, r.cellZ });
    }
    // The set drops repeats, so equal sizes mean no cell was listed twice.
    EXPECT_EQ (cells.size(), list.size());
}

TEST (PlainsWorld, TheListingReachesOnlyTheRadius)
{
    PlainsWorld w = builtWorld();
    EXPECT_EQ (w.describe (0.0), "");
    // Stand on a relic's foot: radius 0 lists exactly that one.
    Relic r;
    int i = 10;
    while (! w.relicAt (i, 10, r))
        ++i;
    w.x = r.x;
    w.z = r.z;
    const auto one = w.describe (0.0);
    // The trailing newline is trimmed first, or it would count as a second, empty line.
    EXPECT_EQ (juce::StringArray::fromLines (juce::String (one).trimEnd()).size(), 1);
    EXPECT_TRUE (juce::String (one).startsWith (juce::String (ostrel::relicKinds[(size_t) r.kind].name) + " "));
    EXPECT_TRUE (juce::String (one).contains (" 0.000000 0.000000 0.000000\n"));

    // Radius 532 visits 3 x 3 cells but lists only what lies within 532 m: a place where the
    // visited cells hold relics on both sides of the radius.
    std::vector<Relic> visited;
    int within = 0, beyond = 0;
    for (int step = 0; step < 200 && (within == 0 || beyond == 0); ++step)
    {
        w.x = 3000.0 + 266.0 * step;
        w.z = 9000.0 + 97.0 * step;
        w.relicsNear (w.x, w.z, 1, visited);
        // The counts restart at each place, so when the loop ends they describe the place where w
        // now stands, which is the one listed below.
        within = beyond = 0;
        for (const auto& v : visited)
            (std::hypot (v.x - w.x, v.z - w.z) <= 532.0 ? within : beyond)++;
    }
    ASSERT_GT (within, 0);
    ASSERT_GT (beyond, 0);
    const auto listed = juce::StringArray::fromLines (juce::String (w.describe (532.0)).trimEnd());
    EXPECT_EQ (listed.size(), within);
    // The sixth word of a line is the relic's distance in metres.
    for (const auto& line : listed)
        EXPECT_LE (juce::StringArray::fromTokens (line, " ", "")[5].getDoubleValue(), 532.0);
}

TEST (PlainsWorld, AvoidanceTurnsAwayAndClampsAndTheEyeSlidesRoundARelic)
{
    const Relic ahead { 0.0, -40.0, 1.7f, 0, 0, 0 };
    // The direction (0, -1) is heading 0, towards negative z. Negative answers turn left and
    // positive ones right.
    const double right = PlainsWorld::avoidanceOf ({ { 0.5, -40.0, 1.7f, 0, 0, 0 } }, 0.0, 0.0, 0.0, -1.0);
    EXPECT_LT (right, 0.0); // a relic a little right of the line turns the rover left
    EXPECT_GT (PlainsWorld::avoidanceOf ({ { -0.5, -40.0, 1.7f, 0, 0, 0 } }, 0.0, 0.0, 0.0, -1.0), 0.0);
    // A relic dead ahead is passed on the left. The turn fades linearly to nothing at 110 m: at 40
    // m it is 0.636 * 45, about 28.6 degrees, and at 120 m it is zero. Three such relics add up to
    // 85.9 degrees, which is cut to 50.
    EXPECT_NEAR (PlainsWorld::avoidanceOf ({ ahead }, 0.0, 0.0, 0.0, -1.0), -(1.0 - 40.0 / 110.0) * 45.0 * M_PI / 180.0, 1e-12);
    EXPECT_EQ (PlainsWorld::avoidanceOf ({ { 0.0, -120.0, 1.7f, 0, 0, 0 } }, 0.0, 0.0, 0.0, -1.0), 0.0);
    EXPECT_NEAR (PlainsWorld::avoidanceOf ({ ahead, ahead, ahead }, 0.0, 0.0, 0.0, -1.0), -50.0 * M_PI / 180.0, 1e-12);

    // Straight at a rover, steering held just above nothing so the autopilot stays out.
    PlainsWorld w = builtWorld();
    Relic target;
    int i = 20;
    while (! w.relicAt (i, 30, target) || target.kind != 0)
        ++i;
    // The rover starts 30 m from the relic, facing it. In the 30 s simulated, gear 1 covers up to
    // 72 m, enough to reach the relic and get past.
    w.reset (target.x, target.z + 30.0, 0.0, 1, false);
    w.steer = 0.002f;
    double closest = 1e9, firstTurn = -1.0;
    for (int k = 0; k < 60 * 30; ++k)
    {
        w.step (1.0 / 60.0);
        const double d = std::hypot (w.x - target.x, w.z - target.z);
        closest = std::min (closest, d);
        // This keeps the distance at which the heading first strays more than 0.02 rad, a little
        // over one degree.
        if (firstTurn < 0.0 && std::abs (w.heading) > 0.02)
            firstTurn = d;
    }
    // The eye may come no nearer than 1.5 m to the relic's 1.7 m radius; the 1e-9 allows for
    // rounding.
    EXPECT_GE (closest, 1.7 + 1.5 - 1e-9);
    EXPECT_GT (firstTurn, 1.7 + 1.5 + 5.0) << "the avoidance turns before the collision rule";
    EXPECT_LT (w.z, target.z); // it got past
}

TEST (PlainsWorld, TheAutopilotTakesOverOneAndAHalfSecondsAfterTheLastKey)
{
    PlainsWorld w = builtWorld();
    // A place with no relic within reach, so avoidance stays out.
    double x = 20000.0;
    std::vector<Relic> near;
    // With the 3 x 3 cells round the start empty, no relic is nearer than a full cell. The few
    // seconds driven at gear 1 cover only about 11 m.
    for (;; x += 532.0)
    {
        w.relicsNear (x, 50000.0, 1, near);
        if (near.empty())
            break;
    }
    w.reset (x, 50000.0, 0.0, 1, false);
    w.steer = 0.3f;
    w.step (0.01);
    const double last = w.time;
    // This is not zero, yet it is too small to count as steering: lastSteerTime must stay at the
    // step that had 0.3.
    w.steer = 0.0005f; // no input
    while (w.time < last + 4.4)
    {
        w.step (0.01);
        ASSERT_EQ (w.lastSteerTime, last);
    }
    // While the last input's turn eases out, the target stays 0 until 1.5 s; after 4.5 s it is
    // the full wander and lean.
    EXPECT_NE (w.yawRate, 0.0);
}

TEST (PlainsWorld, CrossingTheSeamKeepsTheSameGroundAndRelics)
{
    PlainsWorld w = builtWorld();
    // Each pair of places is one world width apart, 665000 m, so they are the same ground. Neither
    // x is wrapped by the test; the height function has to do that itself.
    for (double z : { 1000.0, 77777.0, 333333.3 })
        for (double dx : { 0.5, 37.0, 400.0 })
            EXPECT_NEAR (w.heightAt (665000.0 - dx, z, 100.0), w.heightAt (-dx, z, 100.0), 2e-3) << z << " " << dx;

    // Words 1 and 2 are left out of the comparison, and the kind and the last three are kept.
    // Sorting makes the order of the listing irrelevant.
    const auto columns = [] (const std::string& text) {
        std::vector<std::string> kept;
        for (const auto& line : juce::StringArray::fromLines (juce::String (text).trimEnd()))
        {
            auto words = juce::StringArray::fromTokens (line, " ", "");
            if (words.size() == 6)
                kept.push_back ((words[0] + " " + words[3] + " " + words[4] + " " + words[5]).toStdString());
        }
        std::sort (kept.begin(), kept.end());
        return kept;
    };
    w.z = 40000.0;
    // The eye stands 3 cm short of the seam and then at -0.03, the same place one width lower. A
    // radius of 1200 m takes in relics on both sides.
    w.x = 664999.97;
    const auto before = columns (w.describe (1200.0));
    w.x = 664999.97 - 665000.0;
    const auto after = columns (w.describe (1200.0));
    EXPECT_EQ (before, after);
    EXPECT_FALSE (before.empty());

    // Driven across: the place wraps to just past 0.
    w.x = 664995.0;
    w.z = 40000.0;
    w.reset (w.x, w.z, M_PI / 2, 1, false);
    w.steer = 0.002f;
    // Heading pi / 2 drives towards positive x. Five seconds at 2.4 m/s is 12 m, so the seam 5 m
    // away is crossed and x ends near 7; without the wrap it would be above 665000.
    for (int k = 0; k < 300; ++k)
        w.step (1.0 / 60.0);
    EXPECT_LT (w.x, 100.0);
}

TEST (PlainsProps, ModelsToneKindsAndRocks)
{
    const auto models = ostrel::relicModels();
    for (size_t m = 0; m < models.size(); ++m)
    {
        // A vertex is ten floats, the last being its tone kind, which is why the loop below starts
        // at 9 and steps by 10.
        ASSERT_EQ (models[m].size() % 10, 0u) << m;
        std::set<int> kinds;
        for (size_t v = 9; v < models[m].size(); v += 10)
            kinds.insert ((int) models[m][v]);
        EXPECT_TRUE (kinds.count (3)) << m;
        EXPECT_EQ (kinds.count (2) > 0, m != 2) << m; // the lander has no tracks
        for (float f : models[m])
            ASSERT_TRUE (std::isfinite (f)) << m;
    }

    // A beam straight up takes x as its reference: finite, axis-aligned side normals.
    ostrel::Mesh mast;
    ostrel::emitBeam (mast, { 0.45, 1.35, -0.8 }, { 0.45, 2.35, -0.8 }, 0.12, ostrel::props::dark);
    // Six faces of two triangles make 36 vertices. Rounding the normals to whole numbers lets the
    // set merge equal ones, so exactly the six axis directions must remain.
    ASSERT_EQ (mast.size(), 36u * 10u);
    std::set<std::array<int, 3>> normals;
    for (size_t v = 0; v < mast.size(); v += 10)
        normals.insert ({ (int) std::lround (mast[v + 3]), (int) std::lround (mast[v + 4]), (int) std::lround (mast[v + 5]) });
    EXPECT_EQ (normals, (std::set<std::array<int, 3>> { { 0, 0, -1 }, { 0, 0, 1 }, { -1, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 } }));

    ostrel::Mesh tracks;
    ostrel::emitTracks (tracks, 1.15, 0.4, 45.0);
    // The strip is 23 quads of six vertices. It starts at z = 2 and stops at the length passed in,
    // with every vertex in tone 2.
    ASSERT_EQ (tracks.size(), 23u * 6u * 10u);
    float lo = 1e9f, hi = -1e9f;
    for (size_t v = 0; v < tracks.size(); v += 10)
    {
        lo = std::min (lo, tracks[v + 2]);
        hi = std::max (hi, tracks[v + 2]);
        EXPECT_EQ (tracks[v + 9], 2.0f);
    }
    EXPECT_FLOAT_EQ (lo, 2.0f);
    EXPECT_FLOAT_EQ (hi, 45.0f);

    const auto a = ostrel::rockModel (77), b = ostrel::rockModel (78);
    EXPECT_EQ (a, ostrel::rockModel (77));
    EXPECT_NE (a, b);
    for (const auto* rock : { &a, &b })
    {
        // Rock vertices hold six floats, position then normal. The 80 triangles and 42 corners are
        // the counts of an icosahedron with each face split into four.
        ASSERT_EQ (rock->size(), 240u * 6u);
        std::set<std::array<float, 3>> distinct;
        for (size_t v = 0; v < rock->size(); v += 6)
            distinct.insert ({ (*rock)[v], (*rock)[v + 1], (*rock)[v + 2] });
        // Corners are compared as exact floats, so triangles that meet must share bit-equal
        // positions; a corner displaced differently in one of them would raise the count.
        EXPECT_EQ (distinct.size(), 42u);
        for (size_t f = 0; f < rock->size(); f += 18)
        {
            double centre[3] {};
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c)
                    centre[c] += (*rock)[f + (size_t) k * 6 + (size_t) c] / 3.0;
            // The face's mean corner, seen from the origin, must lie on the same side as its
            // normal. A negative product would mean a face turned inwards.
            const double dot = centre[0] * (*rock)[f + 3] + centre[1] * (*rock)[f + 4] + centre[2] * (*rock)[f + 5];
            EXPECT_GT (dot, 0.0) << "face " << f / 18;
        }
    }
    EXPECT_EQ (ostrel::rockVertices (77).size(), 42u);
}
} // namespace
