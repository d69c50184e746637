// The Titan world's renderer on Mesa: its eight programs and what a failure leaves, the frame
// target's sizes, reuse and timing, the trail and drop records against the glass projection
// written out again in Python, the per-pass limits and uploads read back from the buffers, the
// skyline pass against the simulation's own land test, and frames read back: sky above, sea
// below, and a single drop changing nothing outside its ellipse.

#include "amps/ostrel/titan/TitanDrive.h"
#include "amps/ostrel/titan/TitanScene.h"
#include "support/Measure.h"
#include "support/gl/GlKit.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce::gl;

namespace
{
using tamsel::TitanScene;
using tamsel::TitanState;

// The tests compare this name before and after a render, to see that the caller's framebuffer is
// bound again.
GLint boundFramebuffer()
{
    GLint bound = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &bound);
    return bound;
}

// A settled world at its start place with nothing on the glass and no objects about.
void quietStart (tamsel::TitanDrive& drive)
{
    // The lists are emptied after settling, so whatever settling put into them goes too.
    drive.settle (2, false);
    auto& w = drive.worldToEdit();
    w.drops.clear();
    w.trails.clear();
    w.buoys.clear();
    w.fields.clear();
}

// Hue is in degrees from 0 up to 360, saturation runs from 0 to 1, and value keeps the byte range,
// 0 to 255.
struct Hsv
{
    double hue, saturation, value;
};

// Reads three bytes in the order red, green, blue. Grey has no hue and gets 0, and black gets
// saturation 0, so neither divides by zero.
Hsv hsvOf (const std::uint8_t* p)
{
    const double r = p[0], g = p[1], b = p[2];
    const double top = std::max ({ r, g, b }), low = std::min ({ r, g, b }), range = top - low;
    double hue = 0.0;
    if (range > 0.0)
    {
        // Adding 6 before the remainder keeps reds that lean to blue in range: (200, 50, 100)
        // gives -0.333 + 6 = 5.667, or 340 degrees, instead of -20.
        if (top == r)
            hue = 60.0 * std::fmod ((g - b) / range + 6.0, 6.0);
        else if (top == g)
            hue = 60.0 * ((b - r) / range + 2.0);
        else
            hue = 60.0 * ((r - g) / range + 4.0);
    }
    return { hue, top > 0.0 ? range / top : 0.0, top };
}

TEST (TitanScene, TrailAndDropRecordsFollowTheGlassProjection)
{
    // Glass points (across, up the slope, metres), a radius or a trail's far end, a clock,
    // and the view's aspect; the records written out in Python from the projection formulas.
    struct Case
    {
        // One case feeds both records. s and t are the drop's centre and also the trail's near
        // end; r and age belong to the drop, while s1, t1, width, birth and clock belong to the
        // trail.
        double s, t, r, s1, t1, width, age, birth, clock, aspect;
    };
    // The cases cover the ends of both ramps. The trail's strength, 1 - (clock - birth) / 3.5,
    // comes to 1, 0.5, 0 and about -0.43, so it is not cut off at zero. The drop's age / 0.12
    // comes to 0, 0.42, then 1 twice, where it is capped.
    const Case cases[] { { 0.0, 0.0, 0.004, 0.01, 0.02, 0.001, 0.0, 10.0, 10.0, 4.0 },
                         { -0.62, 0.31, 0.009, -0.6, 0.35, 0.002, 0.05, 7.5, 9.25, 4.0 },
                         { 0.44, 0.58, 0.0022, 0.47, 0.6, 0.0005, 3.0, 1.0, 4.5, 2.5 },
                         { 1.1, 0.12, 0.0075, 1.12, 0.15, 0.0016, 0.12, 0.0, 5.0, 16.0 / 9.0 } };
    std::string input;
    for (const auto& c : cases)
        for (double v : { c.s, c.t, c.r, c.s1, c.t1, c.width, c.age, c.birth, c.clock, c.aspect })
            input += juce::String (v, 17).toStdString() + " ";
    // The script prints eleven numbers per case, six for the trail and five for the drop, which
    // sets the offsets used below. In the first case, s = 0 and t = 0 give u = 0.5 and v = 0.5 +
    // 0.5 * (-1.1 + 0.1) = 0, the middle of the view's bottom edge.
    const auto expected = qmtest::parseNumbers (qmtest::runPython ("V = '" + input + "'\n" + R"(
import math
v = [float(x) for x in V.split()]
th, T, E = 0.5585053606381855, 0.35808127603148565, 0.275722582544244
def uv(s, t, A):
    d = 0.7 + t * math.sin(th)
    return 0.5 + s * 0.5 / (d * A * T), 0.5 + 0.5 * ((t * math.cos(th) - E) / (d * T) + 0.1)
out = []
for i in range(0, len(v), 10):
    s, t, r, s1, t1, width, age, birth, clock, A = v[i:i + 10]
    u0, v0 = uv(s, t, A)
    u1, v1 = uv(s1, t1, A)
    out += [u0, v0, u1, v1, width / ((0.7 + t * math.sin(th)) * 0.7161625520629713), 1 - (clock - birth) / 3.5]
    out += [u0, v0, abs(uv(s + r, t, A)[0] - u0), abs(uv(s, t + r, A)[1] - v0), min(age / 0.12, 1)]
print(' '.join('%.12g' % x for x in out))
)"));
    ASSERT_EQ (expected.size(), std::size (cases) * 11);
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        // A record is written once per corner of its two triangles: six corners of six floats for
        // a trail, six of five for a drop. Every corner must carry the same values.
        float trail[6 * 6], drop[6 * 5];
        TitanScene::writeTrail ({ c.s, c.t, c.s1, c.t1, c.width, c.birth }, c.clock, c.aspect, trail);
        TitanState::Drop d;
        d.x = c.s;
        d.y = c.t;
        d.radius = c.r;
        d.baseRadius = 2.0 * c.r; // not read
        d.age = c.age;
        TitanScene::writeDrop (d, c.aspect, drop);
        for (int corner = 0; corner < 6; ++corner)
        {
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR (trail[corner * 6 + k], expected[i * 11 + (size_t) k], 2e-7) << "case " << i << " trail " << k;
            for (int k = 0; k < 5; ++k)
                EXPECT_NEAR (drop[corner * 5 + k], expected[i * 11 + 6 + (size_t) k], 2e-7) << "case " << i << " drop " << k;
        }
        // The simulation's own glass gives the same centre in the 1672 x 418 view.
        if (c.aspect == 4.0)
        {
            const auto pixel = tamsel::Glass::toScreen (c.s, c.t);
            EXPECT_NEAR (drop[0] * 1672.0, pixel.x, 1e-3);
            // The record's second coordinate grows upwards and the simulation's pixel y grows
            // downwards, hence the 1 minus.
            EXPECT_NEAR ((1.0 - drop[1]) * 418.0, pixel.y, 1e-3);
        }
    }
}

TEST (TitanScene, BuildNeedsACurrentContext)
{
    // No GlScreen is made in this test, so no context is current and build has to refuse with a
    // message of its own.
    tamsel::TitanDrive drive (4);
    EXPECT_FALSE (drive.build());
    EXPECT_EQ (drive.error(), "no GL context was current to build it in");
    // Nothing was prepared either: the texels are made only in a context.
    EXPECT_FALSE (drive.world().prepared);
    // Releasing a drive that failed to build has to work as well.
    drive.release();
}

TEST (TitanScene, EightProgramsLinkAndAFailureInTheMiddleLeavesNothing)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        tamsel::TitanDrive drive (4);
        auto& scene = drive.renderer();
        ASSERT_TRUE (drive.build()) << drive.error();
        EXPECT_EQ (drive.error(), "");
        for (size_t i = 0; i < TitanScene::programCount; ++i)
            EXPECT_NE (scene.programNamesInUse()[i], 0u) << TitanScene::programNames[i];
        EXPECT_NE (scene.profileTextureName(), 0u);
        drive.release();
        // Release also sets the stored names back to 0, so a stale name cannot be used or deleted
        // again.
        for (GLuint name : scene.objectNames())
            EXPECT_EQ (name, 0u);

        // Each program in turn made to fail: its name in the error, nothing left alive.
        for (int broken : { 0, 3, 5, 7 })
        {
            // breakProgram is the index of the program made to fail, and -1 breaks none. The four
            // tried include the first and the last.
            scene.breakProgram = broken;
            EXPECT_FALSE (drive.build());
            const auto expected = std::string ("the ") + TitanScene::programNames[(size_t) broken] + " shader did not build \u2014 fragment: ";
            // Only the start of the message is compared, because the text after "fragment: " comes
            // from the driver.
            EXPECT_EQ (drive.error().substr (0, expected.size()), expected) << drive.error();
            // A failure part way has to undo what came before it. With index 5 broken, the names
            // of the programs ahead of it in the list must be 0 again too.
            for (GLuint name : scene.objectNames())
                EXPECT_EQ (name, 0u) << broken;
            std::vector<std::uint8_t> pixels;
            int w = 0, h = 0;
            // Rendering after a failed build must do nothing: no frame exists to be read back.
            drive.render (64, 32, 1.0f, 0, 0, 0);
            EXPECT_FALSE (drive.readPixels (pixels, w, h));
        }
        scene.breakProgram = -1;
        // The same drive builds again once nothing is broken, and the earlier error text is
        // cleared.
        ASSERT_TRUE (drive.build()) << drive.error();
        EXPECT_EQ (drive.error(), "");
        drive.release();
        EXPECT_EQ (glGetError(), (GLenum) GL_NO_ERROR);
    }));
}

TEST (TitanScene, RenderSizesReuseAndTiming)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        tamsel::TitanDrive drive (4);
        auto& scene = drive.renderer();
        qmtest::Offscreen host (120, 60);
        const GLint hostName = boundFramebuffer();
        // The host must be a framebuffer other than 0; otherwise a render that left the default
        // one bound would look the same as one that put the host back.
        ASSERT_NE (hostName, 0);
        std::vector<std::uint8_t> pixels;
        int pw = 0, ph = 0;

        // Before a build nothing is drawn and the host stays bound.
        drive.render (100, 40, 1.0f, (GLuint) hostName, 0, 0);
        EXPECT_EQ (boundFramebuffer(), hostName);
        EXPECT_EQ (drive.pixelWidth(), 0);
        EXPECT_FALSE (drive.readPixels (pixels, pw, ph));

        ASSERT_TRUE (drive.build()) << drive.error();
        quietStart (drive);
        // The host is bound again here because the checks that follow expect it to be bound,
        // whatever the build did to the binding.
        host.bind();
        // A zero or negative width or height draws nothing and makes no storage, so the count of
        // targets is still 0 after the loop.
        for (auto [w, h] : { std::pair { 0, 40 }, { 100, 0 }, { -3, 10 } })
        {
            drive.render (w, h, 1.0f, (GLuint) hostName, 0, 0);
            EXPECT_EQ (boundFramebuffer(), hostName);
            EXPECT_EQ (drive.pixelWidth(), 0) << w << "x" << h;
        }
        EXPECT_EQ (scene.target().targetsMade(), 0);

        // Sizes: scaled and rounded, never below 2; only a change of size makes new storage.
        struct Step
        {
            // w, h and scale go into the render, tw and th are the frame size expected from them,
            // and made is the running total of targets since the build.
            int w, h;
            float scale;
            int tw, th, made;
        };
        // 102 * 0.5 gives 51, a new size and so a new target, while the repeated steps leave the
        // total alone. For a height of 3 at 0.25, the product is 0.75, which the lower limit
        // raises to 2.
        for (const auto& s : { Step { 100, 40, 0.5f, 50, 20, 1 }, Step { 100, 40, 0.5f, 50, 20, 1 }, Step { 102, 40, 0.5f, 51, 20, 2 },
                               Step { 3, 3, 0.5f, 2, 2, 3 }, Step { 120, 3, 0.25f, 30, 2, 4 }, Step { 120, 3, 0.25f, 30, 2, 4 } })
        {
            drive.render (s.w, s.h, s.scale, (GLuint) hostName, 0, 0);
            EXPECT_EQ (boundFramebuffer(), hostName);
            ASSERT_TRUE (drive.readPixels (pixels, pw, ph));
            EXPECT_EQ (pw, s.tw);
            EXPECT_EQ (ph, s.th);
            EXPECT_EQ (pixels.size(), (size_t) (s.tw * s.th * 4));
            EXPECT_EQ (drive.pixelWidth(), s.tw);
            EXPECT_EQ (drive.pixelHeight(), s.th);
            EXPECT_EQ (scene.target().targetsMade(), s.made) << s.w << "x" << s.h << " at " << s.scale;
        }

        // The frame is stretched into the host's rectangle and nowhere else.
        {
            GLuint clearName = (GLuint) hostName;
            glBindFramebuffer (GL_FRAMEBUFFER, clearName);
            glClearColor (0, 0, 0, 0);
            glClear (GL_COLOR_BUFFER_BIT);
            // The 60 x 30 frame placed at (20, 10) covers x from 20 to 79 and y from 10 to 39.
            // Points (25, 15) and (78, 38) are inside and turn opaque; (10, 5) and (85, 45) are
            // outside and keep the cleared alpha of 0.
            drive.render (60, 30, 1.0f, (GLuint) hostName, 20, 10);
            const auto bytes = host.bytes();
            const auto alpha = [&] (int x, int y) { return bytes[((size_t) y * 120 + (size_t) x) * 4 + 3]; };
            EXPECT_EQ (alpha (25, 15), 255);
            EXPECT_EQ (alpha (78, 38), 255);
            EXPECT_EQ (alpha (10, 5), 0);
            EXPECT_EQ (alpha (85, 45), 0);
        }

        // Passes: each draws the whole scene again.
        drive.setPasses (0);
        // The pass count is held between 1 and 16, so 0 becomes 1 and 40 becomes 16.
        EXPECT_EQ (drive.passes(), 1);
        drive.setPasses (40);
        EXPECT_EQ (drive.passes(), 16);
        drive.setPasses (1);
        drive.release();
        EXPECT_EQ (glGetError(), (GLenum) GL_NO_ERROR);

        // CPU timing: -1 until the first timed frame, then moved on frames 0, 60 and 120 only.
        tamsel::TitanDrive timed (4);
        ASSERT_TRUE (timed.build());
        quietStart (timed);
        timed.renderer().forceCpuTiming (true);
        EXPECT_EQ (timed.frameMs(), -1.0f);
        std::vector<int> changed;
        float last = timed.frameMs();
        // 121 frames run from 0 to 120, just enough to include the third measurement. In between,
        // frameMs has to keep its last value exactly.
        for (int i = 0; i < 121; ++i)
        {
            timed.render (16, 8, 1.0f, (GLuint) hostName, 0, 0);
            if (timed.frameMs() != last)
                changed.push_back (i);
            last = timed.frameMs();
        }
        EXPECT_EQ (changed, (std::vector<int> { 0, 60, 120 }));
        EXPECT_GT (timed.frameMs(), 0.0f);
        timed.release();
    }));
}

TEST (TitanScene, PassLimitsSkipsAndTheUploadedRecords)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        tamsel::TitanDrive drive (4);
        auto& scene = drive.renderer();
        ASSERT_TRUE (drive.build()) << drive.error();
        quietStart (drive);
        qmtest::Offscreen host (64, 16);
        auto& w = drive.worldToEdit();

        // Nothing on the glass and no buoys: those passes are skipped with no upload.
        w.down = w.inField = w.turboGlow = 0.0;
        // A 64 x 16 frame has an aspect of 4, the value given to writeTrail and writeDrop when the
        // buffers are checked.
        drive.render (64, 16, 1.0f, 0, 0, 0);
        {
            const auto& work = scene.lastWork();
            EXPECT_EQ (work.buoyVertices, 0);
            EXPECT_EQ (work.trailVertices, 0);
            EXPECT_EQ (work.dropVertices, 0);
            EXPECT_EQ (work.uploads, 0);
            EXPECT_EQ (work.trailBytes + work.dropBytes, 0u);
            EXPECT_EQ (work.sprayVertices, 0);
            EXPECT_EQ (work.drizzleVertices, 15600);
        }

        // More than the buffers hold: only the first 8, 900 and 180 go.
        struct Load
        {
            int buoys, trails, drops;
        };
        // The loads are a single one of each, more than fits, exactly full, and no trails at all.
        // The last must skip the trail upload and still send the drops.
        for (const auto& load : { Load { 1, 1, 1 }, Load { 12, 950, 200 }, Load { 8, 900, 180 }, Load { 3, 0, 7 } })
        {
            w.buoys.assign ((size_t) load.buoys, TitanState::Buoy { 0.0, -50.0, 1, 0.3 });
            w.trails.clear();
            // Each trail gets its own place and birth, so a record written out of order would
            // differ from the one expected in its slot.
            for (int i = 0; i < load.trails; ++i)
                w.trails.push_back ({ -0.5 + 0.001 * i, 0.2, -0.5 + 0.001 * i, 0.21, 0.001, w.t - 0.001 * i });
            w.drops.clear();
            for (int i = 0; i < load.drops; ++i)
            {
                TitanState::Drop d;
                d.x = -0.8 + 0.008 * i;
                d.y = 0.1 + 0.001 * i;
                d.radius = d.baseRadius = 0.004;
                d.age = 0.01 * i;
                d.life = 10.0;
                w.drops.push_back (d);
            }
            w.down = 0.5;
            drive.render (64, 16, 1.0f, 0, 0, 0);
            const auto& work = scene.lastWork();
            const int buoys = std::min (load.buoys, 8), trails = std::min (load.trails, 900), drops = std::min (load.drops, 180);
            EXPECT_EQ (work.buoyVertices, 18 * buoys);
            EXPECT_EQ (work.trailVertices, 6 * trails);
            EXPECT_EQ (work.dropVertices, 6 * drops);
            // A trail takes 6 corners * 6 floats * 4 bytes = 144 bytes and a drop 6 * 5 * 4 = 120.
            // Full buffers therefore receive 129600 and 21600 bytes.
            EXPECT_EQ (work.trailBytes, (size_t) trails * 144);
            EXPECT_EQ (work.dropBytes, (size_t) drops * 120);
            // Each list goes up in one upload however long it is, and an empty list causes none:
            // the first load makes 2 uploads and the last makes 1.
            EXPECT_EQ (work.uploads, (trails > 0 ? 1 : 0) + (drops > 0 ? 1 : 0));
            EXPECT_EQ (work.sprayVertices, 8400);

            // What reached the buffers is the records of the first trails and drops, in order.
            const auto check = [] (GLuint buffer, int count, int floats, auto&& write) {
                if (count == 0)
                    return;
                std::vector<float> read ((size_t) count * 6 * (size_t) floats), mine (6 * (size_t) floats);
                glBindBuffer (GL_ARRAY_BUFFER, buffer);
                glGetBufferSubData (GL_ARRAY_BUFFER, 0, (GLsizeiptr) (read.size() * sizeof (float)), read.data());
                glBindBuffer (GL_ARRAY_BUFFER, 0);
                for (int i : { 0, count / 2, count - 1 })
                {
                    write (i, mine.data());
                    for (size_t k = 0; k < mine.size(); ++k)
                        ASSERT_EQ (read[(size_t) i * mine.size() + k], mine[k]) << "record " << i;
                }
            };
            // The expected records are made after the render from the world's lists and clock, so
            // rendering must not change any of these.
            check (scene.trailBufferName(), trails, 6, [&] (int i, float* out) { TitanScene::writeTrail (w.trails[(size_t) i], w.t, 4.0, out); });
            check (scene.dropBufferName(), drops, 5, [&] (int i, float* out) { TitanScene::writeDrop (w.drops[(size_t) i], 4.0, out); });
        }
        drive.release();
        EXPECT_EQ (glGetError(), (GLenum) GL_NO_ERROR);
    }));
}

TEST (TitanScene, SkylineRowsHoldTheLandTheSimulationSees)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        tamsel::TitanDrive drive (4);
        auto& scene = drive.renderer();
        ASSERT_TRUE (drive.build()) << drive.error();
        quietStart (drive);
        auto& w = drive.worldToEdit();
        // Turn towards the most land the start place has in reach, so both answers occur.
        w.heading = 0.0;
        // Starting below zero lets the first direction win even if it has no land. Directions are
        // tried every 10 degrees, and on a tie the earlier one stays.
        double bestLand = -1.0;
        for (int degrees = 0; degrees < 360; degrees += 10)
        {
            double sum = 0.0;
            for (double d : { 4000.0, 8000.0, 16000.0, 30000.0 })
                sum += w.landAt (w.x, w.z, degrees * M_PI / 180.0, 0.0, d);
            if (sum > bestLand)
            {
                bestLand = sum;
                w.heading = degrees * M_PI / 180.0;
            }
        }
        drive.render (400, 100, 1.0f, 0, 0, 0);

        // The profile is 1024 columns by 6 rows of four bytes, read straight from its own
        // framebuffer. Rows 0 to 4 belong to the five distance bands, and row 5 holds the highest
        // of them.
        std::vector<std::uint8_t> rows (1024 * 6 * 4);
        glBindFramebuffer (GL_READ_FRAMEBUFFER, scene.profileFramebufferName());
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        glReadPixels (0, 0, 1024, 6, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        glBindFramebuffer (GL_READ_FRAMEBUFFER, 0);
        const auto code = [&] (int column, int row) {
            const auto* p = &rows[((size_t) row * 1024 + (size_t) column) * 4];
            // Red is the high byte and green the low one, so the bytes 2 and 10 stand for 522.
            return (int) p[0] * 256 + (int) p[1];
        };

        // Six edges bound five bands, in metres from the eye; band 0 runs from 2000 to 3600.
        const double bands[6] { 2000, 3600, 6000, 10500, 18000, 40000 };
        const double aspect = 4.0, th = aspect * tamsel::viewTangent;
        int landColumns = 0, seaColumns = 0;
        for (int column = 0; column < 1024; ++column)
        {
            int highest = 0;
            for (int row = 0; row < 5; ++row)
                highest = std::max (highest, code (column, row));
            ASSERT_EQ (code (column, 5), highest) << "column " << column;

            // The simulation's land share at the band's sample points along the column's bearing.
            const double across = (-1.3 + 2.6 * (column + 0.5) / 1024.0) * th;
            const double bearing = std::atan (across);
            for (int band = 0; band < 5; ++band)
            {
                double most = 0.0;
                for (int i = 0; i < 16; ++i)
                {
                    // Sixteen samples sit at the middle of equal slices. In band 0 a slice is 100
                    // m, so they run from 2050 to 3550 m.
                    const double d = bands[band] + (bands[band + 1] - bands[band]) * (i + 0.5) / 16.0;
                    most = std::max (most, w.landAt (w.x, w.z, w.heading + bearing, 0.0, d));
                }
                // Almost no land must give exactly 0, and a clear share of land must give more
                // than 0. Shares from 0.005 to 0.1 are not judged, since either answer could be
                // right at a shore.
                if (most < 0.005)
                {
                    EXPECT_EQ (code (column, band), 0) << "column " << column << " band " << band;
                    ++seaColumns;
                }
                else if (most > 0.1)
                {
                    EXPECT_GT (code (column, band), 0) << "column " << column << " band " << band;
                    ++landColumns;
                }
            }
        }
        // Both answers must turn up often enough, or the checks above could pass without having
        // tested one of them.
        EXPECT_GT (landColumns, 20);
        EXPECT_GT (seaColumns, 20);
        drive.release();
    }));
}

TEST (TitanScene, SkyAboveSeaBelowAndADropOnlyWithinItsEllipse)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        tamsel::TitanDrive drive (4);
        ASSERT_TRUE (drive.build()) << drive.error();
        quietStart (drive);
        auto& w = drive.worldToEdit();
        w.heading = 0.0; // the sun 26 degrees right, the planet 17 left, the storm 33 left
        constexpr int width = 836, height = 209;
        // Renders the world as it stands and reads it back. The world is not stepped between two
        // calls, so the two frames compared at the end differ only by the drop added between them.
        const auto frame = [&] {
            drive.render (width, height, 1.0f, 0, 0, 0);
            std::vector<std::uint8_t> pixels;
            int pw = 0, ph = 0;
            EXPECT_TRUE (drive.readPixels (pixels, pw, ph));
            EXPECT_EQ (pw, width);
            EXPECT_EQ (ph, height);
            return pixels;
        };
        const auto plain = frame();
        qmtest::saveShot (gpu::imageFromPixels (plain, width, height), "titan-frame");
        const auto at = [&] (const std::vector<std::uint8_t>& p, int x, int rowFromTop) {
            // Pixel rows are stored from the bottom up, so row 0 from the top is stored row 208.
            return &p[((size_t) (height - 1 - rowFromTop) * width + (size_t) x) * 4];
        };

        // The top rows, in columns far from the sun, the planet and the storm: between the
        // palette's horizon and zenith hues (about 31 and 25 degrees), well saturated.
        const auto hueOf = [] (int r, int g, int b) {
            const std::uint8_t p[3] { (std::uint8_t) r, (std::uint8_t) g, (std::uint8_t) b };
            return hsvOf (p).hue;
        };
        // The limits come from two palette colours through the same conversion as the pixels: (62,
        // 36, 18) gives 18 / 44 * 60, about 24.5 degrees, and (206, 138, 64) gives 74 / 142 * 60,
        // about 31.3.
        const double zenithHue = hueOf (62, 36, 18), horizonHue = hueOf (206, 138, 64);
        double skyValue = 0.0;
        int skyCount = 0;
        // The shares pick columns 25, 83, 752 and 810, near both sides of the frame. With three
        // rows each that makes twelve samples.
        for (double share : { 0.03, 0.1, 0.9, 0.97 })
            for (int row : { 1, 4, 8 })
            {
                const auto hsv = hsvOf (at (plain, (int) (share * width), row));
                EXPECT_GE (hsv.hue, zenithHue - 4.0) << share << " row " << row;
                EXPECT_LE (hsv.hue, horizonHue + 4.0) << share << " row " << row;
                EXPECT_GT (hsv.saturation, 0.4) << share << " row " << row;
                skyValue += hsv.value;
                ++skyCount;
            }
        skyValue /= skyCount;
        // The bottom rows: sea, darker than that sky in the median of a wide strip.
        std::vector<double> seaValues;
        for (int row = height - 6; row < height; ++row)
            for (int x = 0; x < width; x += 7)
                seaValues.push_back (hsvOf (at (plain, x, row)).value);
        // Six rows of 120 samples give 720 values, and only the middle one has to be in its sorted
        // place. A median is not moved by a few bright glints.
        std::nth_element (seaValues.begin(), seaValues.begin() + (long) seaValues.size() / 2, seaValues.end());
        EXPECT_LT (seaValues[seaValues.size() / 2], 0.6 * skyValue);

        // One drop at a known glass point: changes only within its projected radii plus a pixel.
        TitanState::Drop drop;
        drop.x = 0.21;
        drop.y = 0.34;
        drop.radius = drop.baseRadius = 0.02;
        drop.age = 1.0;
        drop.life = 10.0;
        w.drops = { drop };
        const auto wet = frame();
        float record[30];
        TitanScene::writeDrop (drop, (double) width / height, record);
        // The record is in shares of the frame, so the width scales the horizontal values and the
        // height the vertical ones. Its second coordinate grows upwards like the stored rows, so
        // nothing is flipped here.
        const double cx = record[0] * width, cy = record[1] * height, rx = record[2] * width, ry = record[3] * height;
        ASSERT_GT (rx, 3.0);
        int changed = 0, outside = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const size_t i = ((size_t) y * width + (size_t) x) * 4;
                if (std::memcmp (&plain[i], &wet[i], 4) == 0)
                    continue;
                ++changed;
                // Each pixel centre is brought one pixel nearer to the drop's centre before the
                // ellipse test, which allows for soft edges. With rx = 6, a pixel 6.5 away along
                // the row counts as 5.5 / 6 = 0.92 and is still inside.
                const double dx = std::max (std::abs (x + 0.5 - cx) - 1.0, 0.0) / rx, dy = std::max (std::abs (y + 0.5 - cy) - 1.0, 0.0) / ry;
                if (dx * dx + dy * dy > 1.0)
                    ++outside;
            }
        // The ellipse covers about 3.14 * rx * ry pixels, so roughly two thirds of it must have
        // changed. Without this, a drop that was not drawn at all would pass the check below.
        EXPECT_GT (changed, (int) (2.0 * rx * ry));
        EXPECT_EQ (outside, 0);
        drive.release();
    }));
}
} // namespace
