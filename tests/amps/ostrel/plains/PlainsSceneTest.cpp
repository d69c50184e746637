// The Plains scene on Mesa: its build and what a failed one leaves, the slope
// program against the CPU height's finite differences, frames at a fixed place
// against the sky formula worked out here, the dust, beacon and rock rules, and
// the relic block's bookkeeping.

#include "amps/ostrel/plains/PlainsScene.h"
#include "amps/ostrel/plains/PlainsDrive.h"
#include "amps/ostrel/plains/PlainsProps.h"
#include "gl/Glsl.h"
#include "gl/Windscreen.h"
#include "support/Fixtures.h"
#include "support/gl/GlKit.h"
#include "support/gl/TestTerrain.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

using namespace juce::gl;

namespace
{
using ostrel::PlainsScene;
using ostrel::PlainsWorld;
using Frame = std::vector<std::uint8_t>;
using Vec = std::array<double, 3>;

// Shared by draw(), the projection helpers and the rock shots. The aspect ratio in project() and
// rayAt() comes from these two numbers, so a target of another size would no longer line up with
// the pixels worked out here.
constexpr int frameWidth = 320, frameHeight = 120;
constexpr double degree = M_PI / 180.0;

// The scene is given the address of the world beside it, so world has to be declared first, and a
// Rig has to stay where it was made. Changes a test makes to rig.world show in its next draw().
struct Rig
{
    PlainsWorld world = qmtest::builtPlainsWorld();
    PlainsScene scene { &world };

    // Call this before build(), which is when the sources are asked for. The set is captured by
    // value because the lambda outlives the call.
    void skip (std::set<std::string> fragments)
    {
        scene.sourceText = [fragments] (const std::string& name, glsl::Stage stage) {
            return fragments.count (name) != 0 ? std::string (qmtest::drawsNothing)
                                               : glsl::shaderText (name, stage);
        };
    }

    // Needs a current context and a built scene. The target is new on each call, so no pixels
    // carry over from an earlier frame. The bytes come four to a pixel with the bottom row first.
    Frame draw()
    {
        qmtest::Offscreen target (frameWidth, frameHeight);
        scene.render (frameWidth, frameHeight, 1.0f, target.framebufferName(), 0, 0);
        return target.bytes();
    }
};

// Counts pixels whose red, green or blue differ at all and ignores alpha. Frames of unequal length
// are compared over the shorter one, so an empty frame gives 0.
int differing (const Frame& a, const Frame& b)
{
    int n = 0;
    for (size_t p = 0; p + 3 < std::min (a.size(), b.size()); p += 4)
        n += a[p] != b[p] || a[p + 1] != b[p + 1] || a[p + 2] != b[p + 2];
    return n;
}

// Row 0 is the bottom of the picture. At x = 4, y = 117 the offset is (117 * 320 + 4) * 4 =
// 149776. The pointer reaches into the frame's own storage, so the frame must outlive it.
const std::uint8_t* pixel (const Frame& f, int x, int y)
{
    return &f[((size_t) y * frameWidth + (size_t) x) * 4];
}

/** Where a direction (or a point relative to the eye) lands, in pixels from the
 * bottom left. */
std::array<double, 2> project (const PlainsWorld& w, const Vec& p)
{
    // The view matrix is made with the eye at the origin, so p must already be relative to the
    // eye. That is also why a bare direction works: its length cancels in the division by w below.
    const auto m =
        worlds::multiply (worlds::projection ((double) frameWidth / frameHeight),
                          worlds::viewMatrix (w.heading, w.pitch, { 0, 0, 0 }));
    double c[4] {};
    // The matrix is stored by columns, so row r of column k is at k * 4 + r. The missing fourth
    // component of p is taken as 1.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            c[r] += m[(size_t) (k * 4 + r)] * (k < 3 ? p[(size_t) k] : 1.0);
    // Clip coordinates from -1 to 1 become pixels: 0 lands at 160 of 320 across and at 60 of 120
    // up.
    return { (c[0] / c[3] * 0.5 + 0.5) * frameWidth,
             (c[1] / c[3] * 0.5 + 0.5) * frameHeight };
}

// The way back from project(): the unit direction seen through the centre of a pixel.
Vec rayAt (const PlainsWorld& w, double px, double py)
{
    const auto b = worlds::cameraBasis (w.heading, w.pitch);
    const double aspect = (double) frameWidth / frameHeight;
    const double nx = (px + 0.5) / frameWidth * 2.0 - 1.0,
                 ny = (py + 0.5) / frameHeight * 2.0 - 1.0;
    Vec d {};
    // The 0.2 is the upward shift of the view's axis. The forward direction is met where ny = 0.2,
    // which is 72 of 120 rows from the bottom and not the middle. Without it the sky colours would
    // be compared along the wrong rays.
    for (size_t i = 0; i < 3; ++i)
        d[i] = b.forward[i] + b.right[i] * nx * aspect * worlds::tanHalfHeight + b.up[i] * (ny - 0.2) * worlds::tanHalfHeight;
    const double len = std::sqrt (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return { d[0] / len, d[1] / len, d[2] / len };
}

// The same curve as GLSL's smoothstep. The clamp makes it exactly 0 below e0 and exactly 1 above
// e1, which the comparisons with 0.0 further down depend on. For example smooth (0.5, 0.92, 0.71)
// has t = 0.5 and gives 0.5.
double smooth (double e0, double e1, double x)
{
    const double t = std::clamp ((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

/** The sky's colour along a ray in a calm, silent frame, as 0..255 per channel.
 */
std::array<double, 3> skyColour (const Vec& dir, double storm)
{
    // A unit vector 32 degrees to the right of -z and 11 degrees above the horizon. The frame test
    // turns its camera to this heading and projects the same vector to find the disc.
    const Vec sun { std::sin (32 * degree) * std::cos (11 * degree),
                    std::sin (11 * degree),
                    -std::cos (32 * degree) * std::cos (11 * degree) };
    const double c = storm;
    const Vec horizon { 0.87 - 0.11 * c, 0.64 - 0.06 * c, 0.44 - 0.04 * c },
        zenith { 0.50 + 0.12 * c, 0.33 + 0.14 * c, 0.27 + 0.07 * c };
    const Vec glow { 0.55 - 0.19 * c, 0.40 - 0.12 * c, 0.22 - 0.05 * c };
    // A ray below the horizon is held at t = 0, so it takes the horizon's colour. The ground check
    // compares the bottom row with this.
    const double t = std::clamp (dir[1], 0.0, 1.0);
    // Facing away from the sun the product is negative; held at 0, it leaves no glow on that side,
    // where the even powers would otherwise mirror one.
    const double s =
        std::max (0.0, dir[0] * sun[0] + dir[1] * sun[1] + dir[2] * sun[2]);
    const Vec disc { 1.0, 0.97, 0.90 };
    std::array<double, 3> out {};
    for (size_t i = 0; i < 3; ++i)
    {
        // The gradient from horizon to zenith, a broad glow round the sun, then the disc with a
        // tight halo. The disc is full within about 0.36 degrees of the sun and gone by about
        // 0.68. At its centre with storm 0 the disc term alone is at least 0.90 * 1.4 * 1.25 =
        // 1.575, so all three channels clamp to 255.
        const double v =
            horizon[i] + (zenith[i] - horizon[i]) * std::pow (t, 0.55) + glow[i] * (0.55 * std::pow (s, 8.0) + 0.14 * s * s) + disc[i] * (1.4 - c) * (smooth (0.99993, 0.99998, s) + 0.25 * std::pow (s, 400.0));
        out[i] = std::clamp (v, 0.0, 1.0) * 255.0;
    }
    return out;
}

TEST (PlainsSceneGl, ABuildMakesEveryProgramAndAFailedOneLeavesNothing)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    {
        // This part runs outside screen.run(), so build() finds no current context. It has to
        // report that and leave the world's field unbuilt and its own names at 0.
        PlainsWorld world (3);
        PlainsScene scene (&world);
        EXPECT_FALSE (scene.build());
        EXPECT_EQ (scene.error(), "no GL context was current to build it in");
        EXPECT_FALSE (world.field.built);
        EXPECT_EQ (scene.textures.height, 0u);
        EXPECT_EQ (scene.rockBuffer, 0u);
    }
    // A null broken stands for the whole build. Otherwise broken is the source to spoil and name
    // is the word the error message has to give for that program.
    struct Case
    {
        const char* broken;
        const char* name;
    };
    for (const auto& c :
         { Case { nullptr, nullptr }, Case { "plains/terrain.frag", "terrain" },
           Case { "plains/rock.vert", "rock" }, Case { "plains/relic.frag", "relic" },
           Case { "plains/sky.frag", "sky" }, Case { "plains/dust.vert", "dust" } })
    {
        SCOPED_TRACE (c.broken != nullptr ? c.broken : "whole");
        ASSERT_TRUE (screen.run ([&] {
            Rig rig;
            if (c.broken != nullptr)
                rig.scene.sourceText = [broken = std::string (c.broken)] (
                                           const std::string& name, glsl::Stage stage) {
                    // One line that cannot compile is added to the chosen source and the others
                    // pass through unchanged, so the failure comes at a known program, after
                    // whatever was built before it.
                    auto text = glsl::shaderText (name, stage);
                    return name == broken ? text + "\nthis is not GLSL;\n" : text;
                };
            // Taken before build() and compared at the end of the case. Both the release after a
            // good build and the clean-up inside a failed one must bring the live names back to
            // this.
            const auto before = qmtest::liveGlNames();
            const bool built = rig.scene.build();
            EXPECT_EQ (built, c.broken == nullptr);
            if (built)
            {
                EXPECT_TRUE (rig.scene.error().empty());
                EXPECT_TRUE (rig.scene.instancing);
                for (auto program : rig.scene.programs)
                    EXPECT_NE (program, 0u);
                // A frame is drawn before the release so that what the first frame creates is
                // covered by the leak check too. The target inside draw() is gone by the time it
                // returns.
                rig.draw();
                rig.scene.release();
            }
            else
            {
                // rfind with position 0 can match only at the start, so this is a prefix test, and
                // the text after the dash is left free. The three escaped bytes are that dash in
                // UTF-8.
                EXPECT_EQ (
                    rig.scene.error().rfind (std::string ("the ") + c.name + " shader did not build \xe2\x80\x94 ",
                                             0),
                    0u)
                    << rig.scene.error();
                for (auto program : rig.scene.programs)
                    EXPECT_EQ (program, 0u);
                EXPECT_EQ (rig.scene.textures.height, 0u);
                EXPECT_EQ (rig.scene.rockBuffer, 0u);
                EXPECT_EQ (rig.scene.relics.buffers[0], 0u);
            }
            EXPECT_EQ (qmtest::liveGlNames(), before) << "nothing is left";
            // INT_MAX marks that no relic block is held, after a release as well as after a failed
            // build.
            EXPECT_EQ (rig.scene.relics.first[0], INT_MAX);
        }));
    }
}

// The programs read each layer's slope from maps of central differences over its texels, while
// the CPU height interpolates the texels bilinearly: within a texel the two differ by the field's
// roughness there, amplified by each term's factor. So the height's differences are taken one
// layer at a time, each over one texel of its own layer (the chain rule's sum), the craters over
// 5 cm; the height they difference is written here from the ground's recipe and checked against
// the world's CPU height first. The points lie within the unfaded dunes and where the mesa mask
// is 0 (the factors the program holds constant), craters and all.
TEST (PlainsSceneGl, TheSlopeProgramIsTheCpuHeightsSlope)
{
    const auto& world = qmtest::builtPlainsWorld();
    const auto layers = PlainsWorld::layers();
    // -1 on a mesa's mask, 1 where the crater mask is flat (1), else 0.
    const auto open = [&] (double x, double z) {
        // Channel 0 of the first layer drives the mountains' mask m, and s is the mesas' mask.
        // heightOf below has the same thresholds, so a change to the ground's recipe must be made
        // in both.
        const auto a = worlds::sampleLayer (world.field, x, z, layers[0]);
        const auto b = worlds::sampleLayer (world.field, x, z, layers[1]);
        const double m = smooth (0.5, 0.92, a[0]), s = smooth (0.6, 0.64, b[1]) * smooth (0.35, 0.6, a[2]) * (1 - m);
        // Folds the channel about its middle: 0.5 gives 1, the line of a canyon, and 0.75 gives
        // 0.5. Up to 0.75 the fade of the craters towards a canyon has not begun.
        const double ridge = 1.0 - std::abs (2.0 * a[1] - 1.0);
        if (s != 0.0)
            return -1;
        return m == 0.0 && ridge <= 0.75 ? 1 : 0;
    };
    // An eye on the open plain.
    double eyeX = 212345.5, eyeZ = 323456.25;
    // Strides across the world until the eye stands where craters have their full weight. The
    // search is bounded, and the assertion after it reports a field with no such place on the
    // path.
    for (int tries = 0; open (eyeX, eyeZ) != 1 && tries < 5000; ++tries)
    {
        eyeX += 1733.0;
        eyeZ += 2711.0;
    }
    ASSERT_EQ (open (eyeX, eyeZ), 1);
    const auto eye = worlds::heightUniforms (eyeX, eyeZ, layers);
    const double step = PlainsWorld::layer0 / worlds::fieldSize;

    std::mt19937 random (3);
    std::uniform_real_distribution<double> spread (-760.0, 760.0), rim (-1.0, 1.0);
    std::vector<float> pr;
    int onCraters = 0;
    // pr holds two floats to a point, so 4000 entries are 2000 points. The limit on tries keeps a
    // field with too few usable places from looping for ever.
    for (int tries = 0; pr.size() < 4000 && tries < 400000; ++tries)
    {
        double x = eyeX + spread (random), z = eyeZ + spread (random);
        // Craters cover little of the plain, so half the tries are aimed at them. An x of 1000
        // lies in cell 2, whose middle is 875, and the point then falls within 90 m of that.
        if (tries % 2 == 0)
        {
            // Round a crater cell's middle, where its craters lie.
            x = (std::floor (x / 350.0) + 0.5) * 350.0 + rim (random) * 90.0;
            z = (std::floor (z / 350.0) + 0.5) * 350.0 + rim (random) * 90.0;
        }
        // The dunes begin to fade at 800 m. Staying within 780 m keeps that factor at 1, so it
        // adds nothing to the slope.
        if (std::hypot (x - eyeX, z - eyeZ) > 780.0)
            continue;
        const bool crater = world.crater (x, z, 1.0f) != 0.0f;
        // The masks must hold one texel of the first layer away in both directions, since the
        // differences below read there. A point on a crater needs the full crater weight at all
        // nine places; elsewhere it is enough that no mesa is touched.
        int least = 1;
        for (double dx : { -step, 0.0, step })
            for (double dz : { -step, 0.0, step })
                least = std::min (least, open (x + dx, z + dz));
        if (least < (crater ? 1 : 0))
            continue;
        onCraters += crater;
        // Positions are stored relative to the whole metre below the eye. A float near 323456
        // moves in steps of 1/32 m, but below 1024 the steps are at most 1/16384 m.
        pr.insert (pr.end(), { (float) (x - std::floor (eyeX)), (float) (z - std::floor (eyeZ)) });
    }
    ASSERT_EQ (pr.size(), 4000u);

    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    std::vector<float> read;
    ASSERT_TRUE (screen.run ([&] {
        // The slope is worked out in a vertex shader, which has no screen derivatives, so the
        // height is read with an explicit level 0. Each point is sent to a pixel of its own, a
        // hundred to a row: vertex 1234 goes to pixel centre (34.5, 12.5). terrainH runs first
        // because it fills the three layer samples that terrainGrad takes.
        const std::string vertex = "#version 150\n#define HTEX(uv) textureLod(uHeight, uv, 0.0)\n" + glsl::expandText (R"(#include "plains/grad.glsl"
in vec2 aPr;
flat out vec4 vValue;
void main()
{
    vec2 pixel = vec2 (float (gl_VertexID % 100), float (gl_VertexID / 100)) + 0.5;
    gl_Position = vec4 (pixel / 50.0 - 1.0, 0.0, 1.0);
    vec4 a, b, c;
    float h = terrainH (aPr, a, b, c);
    vValue = vec4 (terrainGrad (aPr, a, b, c), h, 1.0);
}
)");
        std::string error;
        read = qmtest::pointValues (
            vertex, "aPr", pr, world.field,
            [&] (GLuint program) {
                worlds::sendHeightUniforms (program, eye);
                const worlds::Uniforms u { program };
                u.setInt ("uGrad1", 2);
                u.setInt ("uGrad2", 3);
                u.set ("uGS1", world.field.scales[0], world.field.scales[1]);
                u.set ("uGS2", world.field.scales[2], world.field.scales[3]);
            },
            error);
        ASSERT_FALSE (read.empty()) << error;
    }));
    // Four values for each of the 2000 points: the slope in x and z, the height, and 1.
    ASSERT_EQ (read.size(), 8000u);

    // The height from its three layers, each read at a point of its own, and the crater term.
    const auto heightOf = [&] (const std::array<std::array<double, 2>, 3>& at, double dist, double craterX, double craterZ) {
        // Each layer has its own position, and the craters have another, so one of them can be
        // moved while the rest stand still. This is what lets the loop below take the slope one
        // part at a time.
        const auto a = worlds::sampleLayer (world.field, at[0][0], at[0][1], layers[0]);
        const auto b = worlds::sampleLayer (world.field, at[1][0], at[1][1], layers[1]);
        const auto c = worlds::sampleLayer (world.field, at[2][0], at[2][1], layers[2]);
        const double m = smooth (0.5, 0.92, a[0]);
        const double mountains = 430.0 * std::pow (m, 1.25) * (0.5 + 0.9 * b[2]);
        const double swell = 90.0 * (a[3] - 0.5), hills = 48.0 * (b[0] - 0.5) * (0.4 + 0.6 * a[1]);
        const double plain = 1.0 - m, s = smooth (0.6, 0.64, b[1]) * smooth (0.35, 0.6, a[2]) * plain;
        const double mesa = 24.0 * s * (1.0 + 0.35 * (c[1] - 0.5));
        const double ridge = 1.0 - std::abs (2.0 * a[1] - 1.0);
        const double canyon = -34.0 * smooth (0.8, 0.97, ridge) * plain * smooth (0.45, 0.62, a[2]);
        const double dunes = (5.0 * (c[0] - 0.5) + 1.3 * (c[2] - 0.5)) * (1.0 - smooth (800.0, 2500.0, dist));
        // The crater weight falls to 0 on full mountains, on full mesas and in canyons. It depends
        // on the first two layers, so moving either of those changes the craters' depth as well.
        const double k = plain * (1.0 - s) * (1.0 - smooth (0.75, 0.9, ridge));
        return swell + mountains + hills + mesa + canyon + dunes + world.crater (craterX, craterZ, (float) k);
    };
    const std::array<double, 3> texel { PlainsWorld::layer0 / worlds::fieldSize, PlainsWorld::layer1 / worlds::fieldSize,
                                        PlainsWorld::layer2 / worlds::fieldSize };

    int sloped = 0, worse = 0;
    double worst = 0.0, recipe = 0.0;
    for (size_t i = 0; i < 2000; ++i)
    {
        // The position is rebuilt from the stored floats, not from the doubles first drawn, so
        // that CPU and program are asked about the same rounded point.
        const double x = std::floor (eyeX) + pr[i * 2], z = std::floor (eyeZ) + pr[i * 2 + 1];
        const double dist = std::hypot (x - eyeX, z - eyeZ);
        const std::array<std::array<double, 2>, 3> here { { { x, z }, { x, z }, { x, z } } };
        // Checks the height written out above against the world's own. If the two disagreed, the
        // slopes taken from it would prove nothing.
        recipe = std::max (recipe, std::abs (heightOf (here, dist, x, z) - world.heightAt (x, z, dist)));
        double fx = 0.0, fz = 0.0;
        for (size_t l = 0; l < 3; ++l)
        {
            // Only layer l is moved, by one of its own texels each way, which matches the spacing
            // of the maps' central differences. Adding up the three layers gives the whole slope
            // but for the craters' shape.
            auto px = here, mx = here, pz = here, mz = here;
            px[l][0] += texel[l];
            mx[l][0] -= texel[l];
            pz[l][1] += texel[l];
            mz[l][1] -= texel[l];
            fx += (heightOf (px, dist, x, z) - heightOf (mx, dist, x, z)) / (2 * texel[l]);
            fz += (heightOf (pz, dist, x, z) - heightOf (mz, dist, x, z)) / (2 * texel[l]);
        }
        // The craters are a formula and not a texture, so a short step follows their shape. The
        // layers stay put here, and their share is not counted twice.
        const double h = 0.05;
        fx += (heightOf (here, dist, x + h, z) - heightOf (here, dist, x - h, z)) / (2 * h);
        fz += (heightOf (here, dist, x, z + h) - heightOf (here, dist, x, z - h)) / (2 * h);
        const double slope = std::hypot (fx, fz);
        const double error = std::hypot (read[i * 4] - fx, read[i * 4 + 1] - fz);
        // Within 2 % of the slope, with a floor for the maps' byte steps on nearly flat ground, at
        // nearly every point; the rest are mountain feet, where 430 m times the mask's root turns
        // a texel's curvature and the byte steps into up to 0.017 per metre.
        const double allowed = 0.02 * slope + 0.004;
        // Two limits are kept. For a slope of 0.1 the usual one allows an error of 0.006 and may
        // be passed by fewer than 100 points, while 0.017 may be passed by none; worst is the
        // largest error as a fraction of that second limit.
        worst = std::max (worst, error / (0.05 * slope + 0.012));
        worse += error > allowed;
        sloped += slope > 0.05;
    }
    EXPECT_LT (recipe, 1e-3) << "the reference is the world's height";
    EXPECT_LT (worse, 100) << "of 2000 beyond 2 % of the slope";
    EXPECT_LE (worst, 1.0) << "at mountain feet within 5 % and 0.012";
    // These last two keep the test from passing on flat or crater-free ground, where small errors
    // would say little.
    EXPECT_GT (sloped, 400);
    EXPECT_GT (onCraters, 150) << "craters are covered";
}

TEST (PlainsSceneGl, AFrameShowsTheSkyFormulaTheSunsDiscAndGroundBelow)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    Frame calm, still, dusty, dustSkipped;
    PlainsWorld world = qmtest::builtPlainsWorld();
    ASSERT_TRUE (screen.run ([&] {
        // Four shots from one place at one moment: calm, storm 0.005, storm 0.5, and 0.005 again
        // with the dust's fragment program drawing nothing. Storm and that program are all that
        // differs between them.
        for (int k = 0; k < 4; ++k)
        {
            Rig rig;
            if (k == 3)
                rig.skip ({ "plains/dust.frag" });
            // A failed ASSERT inside the lambda leaves just the lambda. The check of calm's size
            // after the run stops the test before it reads pixels of a frame that was not made.
            ASSERT_TRUE (rig.scene.build()) << rig.scene.error();
            // Facing the sun (32 degrees right of -z, 11 degrees up), the view tipped
            // up to hold it.
            rig.world.reset (151000.0, 262000.0, 32.0 * degree, 1, false);
            // Pitch, time and storm are set after reset(), so whatever reset() writes cannot undo
            // them.
            rig.world.pitch = 0.12;
            rig.world.time = 40.0;
            rig.world.storm = k == 0   ? 0.0f
                              : k == 1 ? 0.005f
                              : k == 2 ? 0.5f
                                       : 0.005f;
            auto frame = rig.draw();
            EXPECT_EQ (rig.scene.lastDust, k == 2);
            (k == 0   ? calm
             : k == 1 ? still
             : k == 2 ? dusty
                      : dustSkipped) = std::move (frame);
            // Keeps the camera of the calm frame, which the projections below need after the rig
            // is gone.
            if (k == 0)
                world = rig.world;
            rig.scene.release();
        }
    }));
    ASSERT_EQ (calm.size(), (size_t) frameWidth * frameHeight * 4);

    // High in the sky, away from the sun: the sky formula within 8 a channel.
    const auto sunAt =
        project (world, { std::sin (32 * degree) * std::cos (11 * degree),
                          std::sin (11 * degree),
                          -std::cos (32 * degree) * std::cos (11 * degree) });
    int checked = 0;
    for (int x = 4; x < frameWidth; x += 25)
    {
        // Near the sun the colour climbs too steeply for a tolerance of 8, so columns within 30
        // pixels of it are left out. Of the 13 columns that drops at most 3, which leaves enough
        // for the count below.
        if (std::abs (x - sunAt[0]) < 30)
            continue;
        const int y = frameHeight - 3;
        const auto want = skyColour (rayAt (world, x, y), 0.0);
        const auto* p = pixel (calm, x, y);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR (p[i], want[i], 8.0) << x << ", " << y << " channel " << i;
        ++checked;
    }
    EXPECT_GT (checked, 8);

    // The sun's disc where its direction projects: white hot.
    ASSERT_TRUE (sunAt[0] > 2 && sunAt[0] < frameWidth - 2 && sunAt[1] > 2 && sunAt[1] < frameHeight - 2)
        << sunAt[0] << ", " << sunAt[1];
    // Cutting off the fraction gives the pixel that holds the projected point. The bounds asserted
    // just before keep the index inside the frame.
    const auto* sunPixel = pixel (calm, (int) sunAt[0], (int) sunAt[1]);
    for (int i = 0; i < 3; ++i)
        EXPECT_GE (sunPixel[i], 250) << "channel " << i;

    // The bottom row is ground: far from what the sky would show along its rays.
    int ground = 0;
    for (int x = 0; x < frameWidth; x += 8)
    {
        // The sky colour is worked out for these rays as if no ground were there. All 40 sampled
        // columns must differ from it by more than 30 summed over the channels.
        const auto want = skyColour (rayAt (world, x, 0), 0.0);
        const auto* p = pixel (calm, x, 0);
        ground += std::abs (p[0] - want[0]) + std::abs (p[1] - want[1]) + std::abs (p[2] - want[2]) > 30;
    }
    EXPECT_EQ (ground, frameWidth / 8);

    // Equality to the last byte with the frame whose dust draws nothing shows that so small a
    // storm leaves no trace of dust.
    EXPECT_EQ (differing (still, dustSkipped), 0) << "at 0.005 no dust";
    EXPECT_GT (differing (dusty, calm), 200) << "at 0.5 the dust streaks";

    auto image = juce::Image (juce::Image::ARGB, frameWidth, frameHeight, true);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
        {
            // The frame's rows start at the bottom and the image's at the top, so y is turned
            // over.
            const auto* p = pixel (dusty, x, frameHeight - 1 - y);
            image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
        }
    qmtest::saveShot (image, "sun-dust");
}

/** The centre of a relic kind's beacon cube in its own frame, from the model's
 * beacon vertices. */
Vec beaconOf (int kind)
{
    const auto models = ostrel::relicModels();
    const auto& m = models[(size_t) kind];
    Vec sum {};
    int n = 0;
    // The value at offset 9 of a vertex says which part it belongs to, and 3 marks the beacon. The
    // mean of those positions is the centre, so a kind needs at least one such vertex or the
    // division below is 0 / 0.
    for (size_t v = 0; v + 9 < m.size(); v += ostrel::props::floatsPerVertex)
        if (m[v + 9] == 3.0f)
        {
            for (size_t i = 0; i < 3; ++i)
                sum[i] += m[v + i];
            ++n;
        }
    return { sum[0] / n, sum[1] / n, sum[2] / n };
}

/** Where a relic's beacon lands in the frame of an eye. */
std::array<double, 2> beaconPixel (const PlainsWorld& w,
                                   const ostrel::Relic& r)
{
    // The relic's turn comes from a hash of its wrapped cell, so the cell has to be wrapped before
    // hashing or the yaw would not be the one drawn.
    const int wi = worlds::wrapCell (r.cellX, 1250),
              wj = worlds::wrapCell (r.cellZ, 1250);
    const double yaw = 2.0 * M_PI * glsl::hcell (wi, wj, 54);
    const auto b = beaconOf (r.kind);
    const double c = std::cos (yaw), s = std::sin (yaw);
    // A turn about the vertical axis: at a yaw of 90 degrees the model's +x points to -z. The
    // ground height is taken at distance 0, with the dunes at full strength.
    const Vec at { r.x + c * b[0] + s * b[2], w.heightAt (r.x, r.z, 0.0) + b[1],
                   r.z + c * b[2] - s * b[0] };
    return project (w, { at[0] - w.x, at[1] - w.eye, at[2] - w.z });
}

TEST (PlainsSceneGl, ABeaconShowsOnlyWhenLitAndIsDarkInSilence)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    const auto& base = qmtest::builtPlainsWorld();
    std::vector<ostrel::Relic> near;
    // The relic looked at is the first of this list, and the whole list is kept because others in
    // the block may light up in the same view.
    base.relicsNear (100000.0, 200000.0, 3, near);
    ASSERT_FALSE (near.empty());
    const auto relic = near[0];

    struct Shot
    {
        bool lit;
        float hold;
    };
    std::vector<Frame> frames;
    PlainsWorld world = base;
    ASSERT_TRUE (screen.run ([&] {
        for (const auto& shot :
             { Shot { false, 0.0f }, Shot { true, 0.0f }, Shot { true, 1.0f } })
        {
            Rig rig;
            ASSERT_TRUE (rig.scene.build()) << rig.scene.error();
            rig.world.reset (relic.x, relic.z + 9.0, 0.0, 1,
                             false); // 9 m south, looking north at it
            rig.world.lit = shot.lit;
            rig.world.ear.hold = shot.hold;
            frames.push_back (rig.draw());
            // The camera is the same in all three shots, so the last copy serves to project the
            // beacons for each of them.
            world = rig.world;
            rig.scene.release();
        }
    }));
    ASSERT_EQ (frames.size(), 3u);

    // Every pixel that changes when lit lies round a beacon of the block.
    std::vector<std::array<double, 2>> beacons;
    for (const auto& r : near)
        beacons.push_back (beaconPixel (world, r));
    const auto ours = beaconPixel (world, relic);
    ASSERT_TRUE (ours[0] > 3 && ours[0] < frameWidth - 3 && ours[1] > 3 && ours[1] < frameHeight - 3)
        << ours[0] << ", " << ours[1];
    int changed = 0, elsewhere = 0;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
        {
            // The first two frames differ in lit alone. A beacon lit in silence still changes
            // pixels, since its nearly black cube covers what was behind it.
            const auto* a = pixel (frames[0], x, y);
            const auto* b = pixel (frames[1], x, y);
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
                continue;
            ++changed;
            bool round = false;
            for (const auto& p : beacons)
                round = round || std::hypot (x + 0.5 - p[0], y + 0.5 - p[1]) < 8.0;
            elsewhere += ! round;
        }
    EXPECT_GT (changed, 4) << "lit, the beacon appears";
    EXPECT_EQ (elsewhere, 0) << "and nothing else changes";
    const auto* dark = pixel (frames[1], (int) ours[0], (int) ours[1]);
    EXPECT_LT (std::max ({ dark[0], dark[1], dark[2] }), 16)
        << "in silence it is dark";
    const auto* glowing = pixel (frames[2], (int) ours[0], (int) ours[1]);
    EXPECT_GT (glowing[0], 220) << "heard, it glows orange";
    EXPECT_GT (glowing[0], glowing[2] + 100);
}

/** Lit pixels of the rock program drawing one cell of the large layer, seen
   from 14 m south of its centre, with the program's sources as given. */
int rockPixels (qmtest::GlScreen& screen, int cellX, int cellZ,
                std::function<std::string (const std::string&, glsl::Stage)> sources)
{
    // Stays -1 if the run ends before the count, for example on a failed build, so a caller that
    // expects 0 does not mistake that for an empty picture.
    int lit = -1;
    EXPECT_TRUE (screen.run ([&] {
        Rig rig;
        rig.scene.sourceText = std::move (sources);
        ASSERT_TRUE (rig.scene.build()) << rig.scene.error();
        const double cell = PlainsScene::rockLayers[1].cell;
        const int m = (int) std::lround (worlds::worldSize / cell);
        // The hashes take the wrapped cell, while the position uses the cell as given. Mixing the
        // two up would aim the camera at another rock or at the wrong place.
        const int wx = worlds::wrapCell (cellX, m), wz = worlds::wrapCell (cellZ, m);
        const double cx = (cellX + glsl::hcell (wx, wz, 12)) * cell,
                     cz = (cellZ + glsl::hcell (wx, wz, 13)) * cell;
        const double eyeX = cx, eyeZ = cz + 14.0,
                     eyeY = rig.world.heightAt (cx, cz, 0.0) + 4.0;
        const worlds::FrameCamera camera (eyeX, eyeZ, 0.0, -0.15, eyeY, frameWidth,
                                          frameHeight);
        qmtest::Offscreen target (frameWidth, frameHeight);
        glClearColor (0, 0, 0, 1);
        glClear (GL_COLOR_BUFFER_BIT);
        // Nothing but the rock is drawn on black, and without the depth test nothing can hide it,
        // so any pixel that is not black belongs to the rock.
        glDisable (GL_DEPTH_TEST);
        worlds::bindFieldTextures (rig.scene.textures);
        const worlds::Uniforms u { rig.scene.programs[PlainsScene::rock] };
        glUseProgram (u.program);
        worlds::sendHeightUniforms (
            u.program, worlds::heightUniforms (eyeX, eyeZ, PlainsWorld::layers()));
        glUniform3f (u.at ("uSun"), 0.0f, 0.7f, -0.7f);
        glUniform3f (u.at ("uHorizon"), 0.8f, 0.6f, 0.4f);
        glUniform3f (u.at ("uZenith"), 0.5f, 0.3f, 0.3f);
        u.set ("uViewProj", camera.viewProj);
        u.set ("uCamRel", camera.camRel);
        u.set ("uRockCell", (float) cell);
        u.setInt ("uRockW", 1);
        u.set ("uRockProb", PlainsScene::rockLayers[1].probability);
        u.set ("uRockSize", PlainsScene::rockLayers[1].smallest,
               PlainsScene::rockLayers[1].largest);
        u.setInt ("uRockM", m);
        u.setInt ("uRockBase", std::array<int, 2> { cellX, cellZ });
        glBindVertexArray (rig.scene.rockArray);
        // One instance, with a block one cell wide that starts at the given cell, draws that cell
        // alone.
        glDrawArraysInstanced (GL_TRIANGLES, 0, 2 * PlainsScene::rockVertices, 1);
        glBindVertexArray (0);
        glUseProgram (0);
        const auto bytes = target.bytes();
        lit = 0;
        for (size_t p = 0; p < bytes.size(); p += 4)
            lit += bytes[p] + bytes[p + 1] + bytes[p + 2] > 0;
        rig.scene.release();
    }));
    return lit;
}

TEST (PlainsSceneGl, NoRockStandsWhereTheFirstLayersRedPassesTheMountainsMark)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    const auto& world = qmtest::builtPlainsWorld();
    const auto layer0 = PlainsWorld::layers()[0];
    const double cell = PlainsScene::rockLayers[1].cell;
    const int m = (int) std::lround (worlds::worldSize / cell);
    // Cells that hold a rock by their hash, one on a mountain (red over 0.62 at
    // the centre) and one off.
    std::array<std::array<int, 2>, 2> found { { { INT_MAX, 0 }, { INT_MAX, 0 } } };
    // Scans strips of 400 cells, every seventh row, until both kinds are found. The assertions
    // after the loop catch a field that lacks one.
    for (int j = 4000;
         j < 26000 && (found[0][0] == INT_MAX || found[1][0] == INT_MAX); j += 7)
        for (int i = 1000; i < 1400; ++i)
        {
            const int wx = worlds::wrapCell (i, m), wz = worlds::wrapCell (j, m);
            if (glsl::hcell (wx, wz, 11) > PlainsScene::rockLayers[1].probability)
                continue;
            const double cx = (i + glsl::hcell (wx, wz, 12)) * cell,
                         cz = (j + glsl::hcell (wx, wz, 13)) * cell;
            const float red = worlds::sampleLayer (world.field, cx, cz, layer0)[0];
            // The CPU sample and the program's texture read can differ slightly, so cells within
            // 0.02 of the mark are passed over and the two must agree on which side a rock lies.
            if (std::abs (red - 0.62f) < 0.02f)
                continue; // clear of the mark either way
            auto& slot = found[red > 0.62f ? 0 : 1];
            if (slot[0] == INT_MAX)
                slot = { i, j };
        }
    ASSERT_NE (found[0][0], INT_MAX) << "a rock cell on a mountain";
    ASSERT_NE (found[1][0], INT_MAX) << "a rock cell off the mountains";

    const auto plain = [] (const std::string& name, glsl::Stage stage) {
        return glsl::shaderText (name, stage);
    };
    // The same program with the mountains' mark moved out of reach: the rock is
    // in view there.
    const auto unmarked = [] (const std::string& name, glsl::Stage stage) {
        auto text = glsl::shaderText (name, stage);
        // The nine characters replaced are the comparison itself. If the shader's wording changes,
        // find gives npos and replace throws, so the control cannot quietly run the unaltered
        // program.
        if (name == "plains/rock.vert")
            text.replace (text.find (".r > 0.62"), 9, ".r > 2.00");
        return text;
    };
    EXPECT_EQ (rockPixels (screen, found[0][0], found[0][1], plain), 0)
        << "on a mountain no rock";
    EXPECT_GT (rockPixels (screen, found[0][0], found[0][1], unmarked), 30)
        << "its rock stands in view but for the mark";
    EXPECT_GT (rockPixels (screen, found[1][0], found[1][1], plain), 30)
        << "off the mountains the rock stands";
}

TEST (PlainsSceneGl, TheRelicBlockIsRefilledOnlyWhenItsCellMoves)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([&] {
        Rig rig;
        ASSERT_TRUE (rig.scene.build()) << rig.scene.error();
        // Heading 0: the point 638.4 m ahead is toward -z; start 100 m into its
        // cell.
        const double x = 532.0 * 300 + 266.0, z = 532.0 * 500 + 638.4 + 100.0;
        // The point ahead starts at 532 * 500 + 100 in z, which is 100 m inside cell 500. The
        // block begins two cells before the cell of that point.
        rig.world.reset (x, z, 0.0, 1, false);
        // Builds the expected lists from the world directly and compares them with what the scene
        // holds. An instance is two floats, hence the count of half the list's size.
        const auto expectBlock = [&] (int i0, int j0) {
            std::array<std::vector<float>, 4> lists;
            rig.world.relicInstances (i0, j0, lists);
            EXPECT_EQ (rig.scene.relics.first, (std::array<int, 2> { i0, j0 }));
            for (size_t k = 0; k < 4; ++k)
            {
                EXPECT_EQ (rig.scene.relics.lists[k], lists[k]);
                EXPECT_EQ (rig.scene.relics.counts[k], (int) lists[k].size() / 2);
            }
        };
        rig.draw();
        EXPECT_EQ (rig.scene.relics.uploads, 1);
        expectBlock (300 - 2, 500 - 2);
        // These add up to 99 m, so the point ahead ends 1 m inside its cell. The 2 m taken later
        // carry it over the edge into cell 499.
        for (double step : { 40.0, 40.0, 19.0 })
        {
            rig.world.z -= step;
            rig.draw();
        }
        rig.world.heading = 0.05; // a small turn: the point ahead stays in its cell
        rig.draw();
        EXPECT_EQ (rig.scene.relics.uploads, 1) << "frames between keep the block";
        rig.world.heading = 0.0;
        rig.world.z -= 2.0;
        rig.draw();
        EXPECT_EQ (rig.scene.relics.uploads, 2) << "driving over the cell's edge";
        expectBlock (300 - 2, 500 - 1 - 2);
        rig.world.heading = 0.5 * M_PI;
        rig.draw();
        EXPECT_EQ (rig.scene.relics.uploads, 3) << "turning";
        const auto turned =
            PlainsScene::relicBlock (rig.world.x, rig.world.z, rig.world.heading);
        expectBlock (turned[0], turned[1]);
        rig.scene.release();
        // A release forgets the block's place but keeps the count of uploads, which is why the
        // frame after the rebuild is number 4 and not 1.
        EXPECT_EQ (rig.scene.relics.first[0], INT_MAX);
        ASSERT_TRUE (rig.scene.build());
        rig.draw();
        EXPECT_EQ (rig.scene.relics.uploads, 4)
            << "after a release the next frame refills";
        rig.scene.release();
    }));
}

TEST (PlainsSceneGl, ThePlainsDrivesWindscreenDrawsTheScene)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    auto made = std::make_unique<ostrel::PlainsDrive> (3);
    // The reference is taken before the pointer is moved into the windscreen, which then owns the
    // drive. It stays good as long as ws lives.
    auto& drive = *made;
    scenery::Windscreen ws (std::move (made));
    double clock = 10.0;
    // The clock is replaced by a fixed one before resetClock(), so no real time enters the frame.
    ws.messageSide.now = [&] { return clock; };
    ws.resetClock();
    ws.setSize (200, 50);
    ASSERT_TRUE (screen.run ([&] {
        ws.newOpenGLContextCreated();
        qmtest::Offscreen target (200, 50);
        // The capture has to be asked for before the frame is rendered; the pixels are then ready
        // for onVBlank() to turn into the still.
        ws.messageSide.captureRequested = true;
        ws.renderFrame (0, 0, 200, 50, 0);
    }));
    EXPECT_FALSE (ws.renderSide.failed.load()) << ws.stats().status;
    EXPECT_EQ (drive.pixelWidth(), 200);
    EXPECT_TRUE (ws.renderSide.pixelsReady.load());
    ws.messageSide.view = scenery::View::still;
    ws.onVBlank();
    ASSERT_TRUE (ws.messageSide.still.isValid());
    // The top rows are the sky near the zenith colour's side, warmer in red than
    // in blue.
    const auto top = ws.messageSide.still.getPixelAt (100, 1);
    // In the sky formula red leads blue by 0.23 at a calm zenith, about 58 of 255, and by more at
    // the horizon, so 40 leaves room.
    EXPECT_GT (top.getRed(), top.getBlue() + 40);
    // Closing runs with the context current, since the picture's GL names can be deleted only
    // then.
    ASSERT_TRUE (screen.run ([&] { ws.openGLContextClosing(); }));
    EXPECT_FALSE (drive.picture().built());
}
} // namespace
