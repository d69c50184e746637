// The Ice scene on Mesa: its build and what a failed one leaves, the passes each frame runs or
// skips, the structure window's bookkeeping, and what a frame shows at a settled place,
// checked against the camera's own rays worked out here.

#include "amps/ostrel/ice/IceDrive.h"
#include "amps/ostrel/ice/IceScene.h"
#include "amps/ostrel/ice/SkyRig.h"
#include "support/gl/GlKit.h"
#include "gl/Windscreen.h"
#include "support/Fixtures.h"
#include "support/gl/TestTerrain.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace juce::gl;

namespace
{
using kelbry::IceScene;
using kelbry::IceWorld;
using Frame = std::vector<std::uint8_t>;

// Frames are compared byte by byte at this size: 320 x 120 pixels of 4 bytes make 153600 bytes,
// and the limits below are fractions of its 38400 pixels.
constexpr int frameWidth = 320, frameHeight = 120;

/** The Ice world (its fields built once per test program) and a scene drawing it. */
struct Rig
{
    // Declared before the scene, which keeps this member's address: the world is made first and
    // destroyed last.
    IceWorld world = qmtest::builtIceWorld();
    IceScene scene { &world };

    /** Programs whose fragment stage draws nothing, by source name. */
    void skip (std::set<std::string> fragments)
    {
        // The set is captured by value because the scene calls this later, when build() asks for
        // its sources. A listed name ends in .frag, so vertex sources pass through unchanged. It
        // has to be set before build().
        scene.sourceText = [fragments] (const std::string& name, glsl::Stage stage) {
            return fragments.count (name) != 0 ? std::string (qmtest::drawsNothing) : glsl::shaderText (name, stage);
        };
    }

    /** One frame into a target of our own, read back bottom row first. */
    Frame draw()
    {
        // A new target for each frame, so no pixels carry over from an earlier draw. It needs the
        // GL context, so draw() is called inside screen.run.
        qmtest::Offscreen target (frameWidth, frameHeight);
        scene.render (frameWidth, frameHeight, 1.0f, target.framebufferName(), 0, 0);
        return target.bytes();
    }
};

/** The first structure (open snow, no chaos) met walking east from a place. */
kelbry::Structure structureNear (double x, double z)
{
    std::vector<kelbry::Structure> near;
    // Steps one 70 m cell at a time until a query finds something. There is no other end to the
    // walk, so the field must hold a structure somewhere to the east.
    for (; near.empty(); x += 70.0)
        qmtest::builtIceWorld().structuresNear (x, z, 1, near);
    return near[0];
}

/** The eye distance metres south of a structure, looking north at it (heading 0 looks to -z). */
void faceStructure (IceWorld& world, const kelbry::Structure& s, double distance)
{
    // Heading 0 looks to -z, so adding the distance to z puts the structure straight ahead: at 60
    // m the eye stands at s.z + 60 on the same x.
    world.reset (s.x, s.z + distance, 0.0, 1, false);
}

// Counts pixels whose red, green or blue differ and ignores alpha. Only the length both frames
// share is compared, so two empty frames give 0; a caller expecting 0 needs its own proof that
// something was drawn.
int differing (const Frame& a, const Frame& b)
{
    int n = 0;
    // Written as p + 3 < size, not p < size - 3, because the sizes are unsigned and an empty frame
    // would wrap round to a huge limit.
    for (size_t p = 0; p + 3 < std::min (a.size(), b.size()); p += 4)
        n += a[p] != b[p] || a[p + 1] != b[p + 1] || a[p + 2] != b[p + 2];
    return n;
}

TEST (IceSceneGl, ABuildMakesEveryProgramAndAFailedOneLeavesNothing)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);

    {
        // Off the GL thread nothing is current: nothing is made, and the fields wait too.
        IceWorld world (3);
        // This world is made fresh instead of taken from the built one, so that field.built can
        // show that build() gave up before it reached the fields.
        IceScene scene (&world);
        EXPECT_FALSE (scene.build());
        EXPECT_EQ (scene.error(), "no GL context was current to build it in");
        EXPECT_FALSE (world.field.built);
        EXPECT_EQ (scene.textures.height, 0u);
        EXPECT_EQ (scene.attributelessArray, 0u);
    }

    struct Case
    {
        const char* broken; ///< the fragment source given a fault, or none
        const char* error;  ///< what the error begins with
    };
    // Only the start of the message is compared, since the compiler's own log follows it and
    // differs between drivers. The three escaped bytes are a UTF-8 dash; the space after them ends
    // the last hex escape.
    for (const auto& c : { Case { nullptr, "" }, Case { "ice/glow.frag", "the glow shader did not build \xe2\x80\x94 fragment: " },
                           Case { "ice/terrain.frag", "the terrain shader did not build \xe2\x80\x94 fragment: " },
                           Case { "ice/sky.frag", "the sky shader did not build \xe2\x80\x94 fragment: " } })
    {
        SCOPED_TRACE (c.broken != nullptr ? c.broken : "whole");
        ASSERT_TRUE (screen.run ([&] {
            Rig rig;
            if (c.broken != nullptr)
                rig.scene.sourceText = [broken = std::string (c.broken)] (const std::string& name, glsl::Stage stage) {
                    auto text = glsl::shaderText (name, stage);
                    // The added line is a syntax error in the named fragment source alone, so that
                    // program fails in its fragment stage, as the expected message says.
                    return name == broken ? text + "\nthis is not GLSL;\n" : text;
                };
            // Taken before build(), so the comparison at the end covers all the names that
            // building, drawing and releasing leave behind.
            const auto before = qmtest::liveGlNames();
            const bool built = rig.scene.build();
            EXPECT_EQ (built, c.broken == nullptr);
            EXPECT_EQ (rig.scene.error().rfind (c.error, 0), 0u) << rig.scene.error();
            if (built)
            {
                for (auto program : rig.scene.programs)
                    EXPECT_NE (program, 0u);
                EXPECT_TRUE (rig.scene.instancing) << "Mesa has attribute divisors and the steel has aCell";
                EXPECT_GT (qmtest::liveGlNames().size(), before.size() + 20);
                // A frame is drawn before the release so that names made while rendering must be
                // given back too, not just those made by build().
                rig.draw();
                rig.scene.release();
            }
            else
            {
                // release() is not called on this path: the failed build itself must have deleted
                // whatever it made before it met the fault.
                for (auto program : rig.scene.programs)
                    EXPECT_EQ (program, 0u);
                EXPECT_EQ (rig.scene.textures.height, 0u);
                EXPECT_EQ (rig.scene.steelBuffer, 0u);
                EXPECT_EQ (rig.scene.instances.buffers[0], 0u);
            }
            EXPECT_EQ (qmtest::liveGlNames(), before) << "no program, texture, buffer, array, target or query is left";
            // INT_MAX stands for "no window gathered". It matches no real first cell, so the next
            // frame after a rebuild has to gather.
            EXPECT_EQ (rig.scene.instances.first[0], INT_MAX);
            EXPECT_EQ (rig.scene.pixelWidth(), 0);
        }));
    }
}

// Each case draws the same view twice: once normally, and once as a twin whose named programs draw
// nothing. If the pass was skipped, silencing it changes no pixel; if it ran, the frames differ.
// The counters the scene keeps are checked as well, on the normal frame.
TEST (IceSceneGl, EachPassRunsOnlyWhenItsConditionHolds)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    const auto s = structureNear (120000.0, 90000.0);

    struct Case
    {
        const char* name;
        // Storm drives the snow pass and hold the glow pass; with hold at 0 no glow is drawn even
        // while hearing is on.
        float storm = 0.0f, hold = 0.0f;
        bool hearing = true, divisorsOff = false;
        std::set<std::string> skipped; ///< the twin frame's programs that draw nothing
        bool sameAsTwin = true;        ///< the frame equals the twin's
        int flakes = 0;
        bool glow = false;
    };
    // A storm of 0.005 is above zero and still draws no snow, so the pass has a small threshold.
    // At 0.9 the count is already 2600, the same as the full storm of the drive's test below.
    const std::vector<Case> cases {
        { "calm: no snow pass", 0.0f, 0.0f, true, false, { "ice/snow.frag" }, true, 0, false },
        { "0.005: no snow pass", 0.005f, 0.0f, true, false, { "ice/snow.frag" }, true, 0, false },
        { "0.333: a snow pass", 0.333f, 0.0f, true, false, { "ice/snow.frag" }, false, 1178, false },
        { "0.9: every flake", 0.9f, 0.0f, true, false, { "ice/snow.frag" }, false, 2600, false },
        { "silence: no glow pass", 0.0f, 0.0f, true, false, { "ice/glow.frag" }, true, 0, false },
        { "heard: the glow pass", 0.0f, 1.0f, true, false, { "ice/glow.frag" }, false, 0, true },
        { "no divisors: no steel, no glow", 0.0f, 1.0f, true, true, { "ice/glow.frag", "ice/steel.frag" }, true, 0, false },
    };
    ASSERT_TRUE (screen.run ([&] {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            std::array<Frame, 2> frames;
            for (int twin = 0; twin < 2; ++twin)
            {
                // Each frame has its own world and scene, so nothing gathered or moved for the
                // first can reach its twin.
                Rig rig;
                // The twin has divisors: its steel and glow are there but draw nothing.
                rig.scene.divisorsOff = twin == 0 && c.divisorsOff;
                if (twin == 1)
                    rig.skip (c.skipped);
                // The source hook and divisorsOff are set before this call, because build()
                // compiles the sources and settles instancing.
                ASSERT_TRUE (rig.scene.build()) << rig.scene.error();
                faceStructure (rig.world, s, 60.0);
                // Set after the reset in faceStructure, so that whatever the reset does to these
                // values cannot undo the case.
                rig.world.storm = c.storm;
                rig.world.ear.hold = c.hold;
                rig.world.hearing = c.hearing;
                frames[(size_t) twin] = rig.draw();
                if (twin == 0)
                {
                    // Only the normal frame is checked: the twin still runs its passes, with
                    // programs that draw nothing.
                    EXPECT_EQ (rig.scene.lastFlakes, c.flakes);
                    EXPECT_EQ (rig.scene.lastGlow, c.glow);
                    EXPECT_EQ (rig.scene.instancing, ! c.divisorsOff);
                }
                rig.scene.release();
            }
            if (c.sameAsTwin)
                EXPECT_EQ (differing (frames[0], frames[1]), 0);
            else
                EXPECT_GT (differing (frames[0], frames[1]), 10);
            // Two black frames would also be equal, so this proves there is a picture: more than
            // 4800 of the 38400 pixels must have blue above 120.
            int ground = 0;
            for (size_t p = 0; p < frames[0].size(); p += 4)
                ground += frames[0][p + 2] > 120;
            EXPECT_GT (ground, frameWidth * frameHeight / 8) << "the frame is drawn, ground and all";
        }
    }));
}

TEST (IceSceneGl, WithoutHearingTheLampCubesLeaveTheSteelAndNothingElseChanges)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    // A gantry, dish or module: its lamps stand low enough to be in view 60 m away.
    auto s = structureNear (200000.0, 140000.0);
    // Passes over structures of kind 0. x moves on by one cell each time, however far
    // structureNear walked, so the same structure may come back a few times before x is beyond it.
    for (double x = s.x + 70.0; s.kind == 0; x += 70.0)
        s = structureNear (x, s.z);

    std::array<Frame, 2> frames;
    ASSERT_TRUE (screen.run ([&] {
        for (int hearing = 0; hearing < 2; ++hearing)
        {
            Rig rig;
            ASSERT_TRUE (rig.scene.build()) << rig.scene.error();
            faceStructure (rig.world, s, 60.0);
            rig.world.hearing = hearing == 1;
            frames[(size_t) hearing] = rig.draw();
            rig.scene.release();
        }
    }));
    const int changed = differing (frames[0], frames[1]);
    // At least one pixel must change, and fewer than 768 of the 38400, so a change to the whole
    // steel or the ground would fail.
    EXPECT_GT (changed, 0) << kelbry::structureNames[(size_t) s.kind] << ": its lamp cubes show only while heard";
    EXPECT_LT (changed, frameWidth * frameHeight / 50) << "only round the lamps";
}

// The window's first cell is the cell of an anchor 1008 m ahead of the eye, less 24 on each axis.
// The test moves the eye by small steps and counts uploads, so both a missed gathering and a
// needless one show.
TEST (IceSceneGl, TheStructureWindowIsGatheredOnlyWhenItsFirstCellMoves)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([&] {
        Rig rig;
        ASSERT_TRUE (rig.scene.build()) << rig.scene.error();
        // Heading 0: the anchor is 1008 m toward -z; start 50 m into its cell.
        const double z = 70.0 * 3000 + 1008.0 + 50.0, x = 70.0 * 2000 + 35.0;
        rig.world.reset (x, z, 0.0, 1, false);
        // Gathers the same window directly from the world and compares it with the scene's first
        // cell, its lists and the buffers read back from the GPU, so a stale upload shows even
        // when the lists are right.
        const auto expectWindow = [&] (int firstX, int firstZ) {
            std::array<std::vector<float>, 4> lists;
            rig.world.structureInstances (firstX, firstZ, lists);
            EXPECT_EQ (rig.scene.instances.first, (std::array<int, 2> { firstX, firstZ }));
            int total = 0;
            for (size_t k = 0; k < 4; ++k)
            {
                EXPECT_EQ (rig.scene.instances.lists[k], lists[k]) << k;
                // Each instance is two floats, so the count is half the list's length.
                EXPECT_EQ (rig.scene.instances.counts[k], (int) lists[k].size() / 2);
                total += rig.scene.instances.counts[k];
                std::vector<float> uploaded (lists[k].size());
                glBindBuffer (GL_ARRAY_BUFFER, rig.scene.instances.buffers[k]);
                glGetBufferSubData (GL_ARRAY_BUFFER, 0, (GLsizeiptr) (uploaded.size() * sizeof (float)), uploaded.data());
                glBindBuffer (GL_ARRAY_BUFFER, 0);
                EXPECT_EQ (uploaded, lists[k]) << "what the GPU holds";
            }
            EXPECT_GT (total, 20) << "a 48 x 48 window holds structures";
        };

        rig.draw();
        EXPECT_EQ (rig.scene.instances.uploads, 1);
        expectWindow (2000 - 24, 3000 - 24);

        // 10 + 20 + 19 = 49 m takes the anchor from 50 m into its cell to 1 m into it.
        for (double step : { 10.0, 20.0, 19.0 }) // 49 m on, still in the anchor's cell
        {
            rig.world.z -= step;
            rig.draw();
        }
        // From 35 m to 65 m into a 70 m column, so the column stays 2000.
        rig.world.x += 30.0; // and sideways within its column
        rig.draw();
        EXPECT_EQ (rig.scene.instances.uploads, 1) << "no upload while the first cell stays";

        // The anchor had 1 m left, so 2 m takes it into cell 2999 and the first cell moves by one.
        rig.world.z -= 2.0; // over the cell's edge
        rig.draw();
        EXPECT_EQ (rig.scene.instances.uploads, 2);
        expectWindow (2000 - 24, 3000 - 1 - 24);

        rig.world.heading = 0.5 * M_PI; // turning moves the anchor 1008 m to +x
        rig.draw();
        EXPECT_EQ (rig.scene.instances.uploads, 3);
        // Here the anchor is at x 141073, z 211007: cells 2015 and 3014, so the window starts at
        // 1991, 2990. Both lie over 20 m from a cell's edge, so rounding in the heading's sine and
        // cosine cannot change them.
        const int ax = (int) std::floor ((rig.world.x + 1008.0) / 70.0), az = (int) std::floor (rig.world.z / 70.0);
        expectWindow (ax - 24, az - 24);

        rig.scene.release();
        EXPECT_EQ (rig.scene.instances.first, (std::array<int, 2> { INT_MAX, INT_MAX }));
        ASSERT_TRUE (rig.scene.build());
        rig.draw();
        // release() clears the first cell but not this counter, which goes on from 3 to 4.
        EXPECT_EQ (rig.scene.instances.uploads, 4) << "after a release the next frame gathers again";
        expectWindow (ax - 24, az - 24);
        rig.scene.release();
    }));
}

/** The view ray through a pixel's centre (x from the left, y from the bottom), as the sky program
    makes it from the engine's camera. */
std::array<double, 3> rayAt (const IceWorld& w, double px, double py)
{
    // The ray is forward plus shares of right and up. The 0.2 taken from ny shifts the view:
    // forward lands where ny is 0.2, which is 72 rows up from the bottom of 120, not at the
    // middle. It must match the projection used for the frame, or the sky checks look at the wrong
    // pixels.
    const auto b = worlds::cameraBasis (w.heading, w.pitch);
    const double aspect = (double) frameWidth / frameHeight;
    const double nx = (px + 0.5) / frameWidth * 2.0 - 1.0, ny = (py + 0.5) / frameHeight * 2.0 - 1.0;
    std::array<double, 3> d {};
    for (size_t i = 0; i < 3; ++i)
        d[i] = b.forward[i] + b.right[i] * nx * aspect * worlds::tanHalfHeight + b.up[i] * (ny - 0.2) * worlds::tanHalfHeight;
    const double len = std::sqrt (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return { d[0] / len, d[1] / len, d[2] / len };
}

double angleBetween (const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
    // clamp prevents that. Both arguments must be unit vectors.
    return std::acos (std::clamp (a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0));
}

/** Whether a star of the sky's 1/70 rad cells lies within radius of a direction. */
bool starNear (const std::array<double, 3>& dir, double radius)
{
    // Azimuth is 0 toward -z and grows toward +x, as the heading does. The asin needs a unit
    // direction.
    const double az = std::atan2 (dir[0], -dir[2]), el = std::asin (dir[1]);
    const int cx = (int) std::floor (az * 70.0), cz = (int) std::floor (el * 70.0);
    // The neighbouring cells are searched too, since a star placed near its cell's edge can be
    // closest to a direction in the next one.
    for (int j = cz - 1; j <= cz + 1; ++j)
        for (int i = cx - 1; i <= cx + 1; ++i)
        {
            // One hash decides whether the cell holds a star, and two more place it inside the
            // cell. The indices 3, 4 and 5 and the 0.16 have to agree with the sky program, or
            // real stars are counted as stray light.
            if (glsl::hcell (i, j, 3) >= 0.16f)
                continue;
            const double sx = (i + glsl::hcell (i, j, 4)) / 70.0, sy = (j + glsl::hcell (i, j, 5)) / 70.0;
            // A step of azimuth covers less sky higher up, hence the cosine: at 60 degrees
            // elevation, 0.02 rad of azimuth counts as 0.01.
            if (std::hypot ((az - sx) * std::cos (el), el - sy) < radius)
                return true;
        }
    return false;
}

TEST (IceSceneGl, AFrameShowsABlackStarrySkyJupitersBandsAndBrightIceBelow)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    Frame frame;
    IceWorld world = qmtest::builtIceWorld();
    ASSERT_TRUE (screen.run ([&] {
        Rig rig;
        ASSERT_TRUE (rig.scene.build()) << rig.scene.error();
        // Settled, looking at Jupiter (azimuth 27 degrees).
        rig.world.reset (52000.0, 81000.0, 27.0 * M_PI / 180.0, 1, false);
        frame = rig.draw();
        // This world outlives the GL work and is reset to the same place, so the rays worked out
        // below use the camera the frame was drawn with.
        world.reset (52000.0, 81000.0, 27.0 * M_PI / 180.0, 1, false);
        rig.scene.release();
    }));
    // A failed ASSERT inside the lambda leaves only the lambda, so an empty frame can get this
    // far. This stops the test before pixel() indexes into it.
    ASSERT_EQ (frame.size(), (size_t) frameWidth * frameHeight * 4);
    const auto pixel = [&] (int x, int y) { return &frame[((size_t) y * frameWidth + (size_t) x) * 4]; };
    const auto& rig = kelbry::SkyRig::get();
    const double pixelAngle = 2.0 * worlds::tanHalfHeight / frameHeight;

    // High sky away from Jupiter and Io: black wherever no star of the sky's cells lies near.
    int sky = 0, stars = 0, stray = 0;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
        {
            const auto d = rayAt (world, x, y);
            // Keeps rays more than about 7 degrees up (a y of 0.12) and leaves out Jupiter with a
            // margin: 9.6 degrees against the 9 used for its disc below.
            if (d[1] < 0.12 || angleBetween (d, rig.jupiter) < 9.6 * M_PI / 180.0 || angleBetween (d, rig.ioAt (0.0)) < 0.02)
                continue;
            ++sky;
            const auto* p = pixel (x, y);
            if (std::max ({ p[0], p[1], p[2] }) <= 6)
                continue;
            (starNear (d, 3.0 * pixelAngle) ? stars : stray) += 1;
        }
    // At least five rows' worth of sky must have been examined, or finding no stray light would
    // prove nothing.
    EXPECT_GT (sky, frameWidth * 5);
    EXPECT_GT (stars, 3) << "stars show";
    EXPECT_EQ (stray, 0) << "nothing else lights the black sky";

    // Jupiter's disc centre: lit cloud bands, warm (red over green over blue), and banded
    // along its axis, unlike a flat disc.
    const auto& m = worlds::multiply (worlds::projection ((double) frameWidth / frameHeight),
                                      worlds::viewMatrix (world.heading, world.pitch, { 0.0, 0.0, 0.0 }));
    // A point 1000 units along Jupiter's direction. The view matrix has its eye at the origin, so
    // the direction alone decides where it lands.
    const double j[4] { rig.jupiter[0] * 1000.0, rig.jupiter[1] * 1000.0, rig.jupiter[2] * 1000.0, 1.0 };
    double c[4] {};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            c[r] += m[(size_t) (k * 4 + r)] * j[k];
    // Dividing by w gives -1 to 1, then that is scaled to pixels: 0 across becomes 0.5 * 320 =
    // 160. Rows count from the bottom, as in the frame.
    const int jx = (int) ((c[0] / c[3] * 0.5 + 0.5) * frameWidth), jy = (int) ((c[1] / c[3] * 0.5 + 0.5) * frameHeight);
    ASSERT_TRUE (jx > 0 && jx < frameWidth && jy > 0 && jy < frameHeight);
    const auto* centre = pixel (jx, jy);
    EXPECT_GT (centre[0], 60);
    EXPECT_GT (centre[0], centre[1]);
    EXPECT_GT (centre[1], centre[2]);
    int lo = 255, hi = 0;
    // Scans 60 percent of the disc's radius each way, which stays inside the disc, so the dark sky
    // beyond its edge cannot pass for a band.
    const int reach = (int) (0.6 * std::sin (9.0 * M_PI / 180.0) / pixelAngle);
    for (int y = std::max (0, jy - reach); y < std::min (frameHeight, jy + reach); ++y)
    {
        lo = std::min<int> (lo, pixel (jx, y)[0]);
        hi = std::max<int> (hi, pixel (jx, y)[0]);
    }
    EXPECT_GT (hi - lo, 20) << "bands across the disc";

    // The lowest rows: ground, bright and blue-white.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < frameWidth; x += 8)
        {
            // Confirms from the camera alone that these rows look below the horizon before their
            // colour is judged.
            ASSERT_LT (rayAt (world, x, y)[1], -0.05);
            const auto* p = pixel (x, y);
            EXPECT_GT (p[0] + p[1] + p[2], 3 * 140) << x << ", " << y;
            EXPECT_GE (p[2], p[0]) << x << ", " << y;
        }

    auto image = juce::Image (juce::Image::ARGB, frameWidth, frameHeight, true);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
        {
            // The frame has its bottom row first and the image its top row first, so image row 0
            // reads frame row 119.
            const auto* p = pixel (x, frameHeight - 1 - y);
            image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
        }
    qmtest::saveShot (image, "jupiter");
}

// The drive's GL slots reach the scene: a windscreen builds it on Mesa, draws it, captures a
// still of it and releases it.
TEST (IceSceneGl, TheIceDrivesWindscreenDrawsTheScene)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    auto made = std::make_unique<kelbry::IceDrive> (3);
    // Taken before the pointer is moved into the windscreen. The drive itself stays where it is,
    // so the reference is good for as long as the windscreen owns it.
    auto& drive = *made;
    scenery::Windscreen ws (std::move (made));
    double clock = 10.0;
    // Time comes from this variable, so the second frame is exactly 0.02 s after the first on any
    // machine.
    ws.messageSide.now = [&] { return clock; };
    ws.resetClock();
    ws.setSize (200, 50);
    ws.messageSide.gear = 3;
    ws.messageSide.turbo = true;
    ASSERT_TRUE (screen.run ([&] {
        ws.newOpenGLContextCreated();
        qmtest::Offscreen target (200, 50);
        // Asked for before the first frame; the pixels have to be ready once both frames are
        // drawn.
        ws.messageSide.captureRequested = true;
        ws.renderFrame (0, 0, 200, 50, 0);
        clock += 0.02;
        ws.renderFrame (0, 0, 200, 50, 0);
    }));
    EXPECT_FALSE (ws.renderSide.failed.load()) << ws.stats().status;
    EXPECT_EQ (drive.pixelWidth(), 200);
    EXPECT_EQ (drive.pixelHeight(), 50);
    EXPECT_EQ (drive.picture().lastFlakes, 2600) << "the top gear with turbo is a full storm";
    EXPECT_TRUE (ws.renderSide.pixelsReady.load());
    ws.messageSide.view = scenery::View::still;
    // Called by hand after the frames, with the view already set to still: the image is checked
    // only after this message-side step.
    ws.onVBlank();
    ASSERT_TRUE (ws.messageSide.still.isValid());
    // Mean brightness of four rows of 200 pixels, hence the 800. The still has its top row first,
    // so rows (0) is the sky and rows (46) the last four rows, 46 to 49.
    const auto rows = [&] (int from) {
        float sum = 0.0f;
        for (int y = from; y < from + 4; ++y)
            for (int x = 0; x < 200; ++x)
                sum += ws.messageSide.still.getPixelAt (x, y).getBrightness();
        return sum / 800.0f;
    };
    EXPECT_GT (rows (46), rows (0) + 0.3f) << "bright ground below a dark sky, through the snow";
    // Closed inside screen.run, where the context is current, because the scene's GL names are
    // deleted here. The windscreen still owns the drive, so it can be checked afterwards.
    ASSERT_TRUE (screen.run ([&] { ws.openGLContextClosing(); }));
    EXPECT_FALSE (drive.picture().built());
    EXPECT_EQ (drive.picture().textures.height, 0u);
}
} // namespace
