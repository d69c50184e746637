// The sky shader on constant noise, so that every branch a pixel takes can be worked out
// here: an open sky against its formulas read on the CPU, a horizontal ray's march, the deck
// over the viewer in storm, phenomena at 0 that change no pixel, and the same pixels twice.
// Then ten frames of the view with the drive's options.

#include "HalvorGlKit.h"
#include "gl/Gpu.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace juce::gl;

namespace
{
using namespace halvortest;

double smooth (double a, double b, double x)
{
    const double t = std::clamp ((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

halvor::Texture constant (int side, int depth, std::array<std::uint8_t, 4> texel)
{
    halvor::Texture t;
    t.side = side;
    const std::size_t count = (std::size_t) side * (std::size_t) side * (std::size_t) depth;
    for (std::size_t i = 0; i < count; ++i)
        t.bytes.insert (t.bytes.end(), texel.begin(), texel.end());
    return t;
}

// Everything the sky pass reads, set by hand.
struct Sky
{
    V3 R { 1, 0, 0 }, U { 0, 1, 0 }, F { 0, 0, 1 }, P {};
    double tanX = 0.5, tanY = 0.5;
    V3 sun = unit ({ 0.3, 0.4, 0.8 });
    std::array<float, 4> K { 1.0f, 0.5f, 0.3f, 1.0f };
    HalvorView::Palette pal = halvor::palette (1.0, 0.0);
    double storm = 0, glory = 0, rays = 0, billows = 0, mammatus = 0, streaks = 0;
    std::array<float, 4> plume { 0, 1.0f, 6.0f, 0 };
    std::array<float, 4> station { 0, 0, 0, 0 };

    std::vector<std::uint8_t> draw (HalvorGl& gl, int W, int H) const
    {
        qmtest::Offscreen out (W, H);
        auto& p = gl.programs[HalvorGl::sceneProgram];
        const auto at = [&p] (const char* name) { return HalvorGl::uniformAt (p, name); };
        const auto v3 = [] (GLint where, V3 v) { glUniform3f (where, (float) v.x, (float) v.y, (float) v.z); };
        glUseProgram (p.id);
        glUniform2f (at ("uRes"), (float) W, (float) H);
        glUniform4f (at ("uWin"), 0, 0, (float) W, (float) H);
        v3 (at ("uCamR"), R);
        v3 (at ("uCamU"), U);
        v3 (at ("uCamF"), F);
        v3 (at ("uCamP"), P);
        glUniform2f (at ("uTan"), (float) tanX, (float) tanY);
        glUniform1f (at ("uShear"), 0);
        glUniform1f (at ("uPix"), (float) (tanX * 2 / W));
        glUniform1f (at ("uSeaLod"), 0);
        glUniform1f (at ("uTime"), 12.5f);
        v3 (at ("uSun"), sun);
        glUniform4f (at ("uSunK"), K[0], K[1], K[2], K[3]);
        glUniform3fv (at ("uPal[0]"), 19, pal[0].data());
        glUniform3f (at ("uWindLo"), 0.3f, 0, 0.1f);
        glUniform3f (at ("uWindHi"), 0.7f, 0, 0.2f);
        glUniform1f (at ("uStorm"), (float) storm);
        glUniform4f (at ("uFlashA"), 0, 0, 0, 0);
        glUniform4f (at ("uFlashB"), 0, 0, 0, 0);
        glUniform1f (at ("uGlowA"), 0);
        glUniform1f (at ("uFlicker"), 0);
        glUniform4f (at ("uStation"), station[0], station[1], station[2], station[3]);
        glUniform2f (at ("uSelf"), 0, 1);
        glUniform1i (at ("uSteps"), 36);
        glUniform1f (at ("uNearStep"), 1);
        glUniform1i (at ("uVirga"), 0);
        glUniform1i (at ("uRelief"), 8);
        glUniform1i (at ("uFrame"), 0);
        glUniform2f (at ("uJitter"), 0, 0);
        glUniform3f (at ("uCorridorAt"), -20.48f, -20.48f, 0.0244140625f);
        glUniform1f (at ("uGlory"), (float) glory);
        glUniform1f (at ("uRays"), (float) rays);
        glUniform1f (at ("uBillows"), (float) billows);
        glUniform1f (at ("uMammatus"), (float) mammatus);
        glUniform1f (at ("uStreaks"), (float) streaks);
        glUniform4f (at ("uPlume"), plume[0], plume[1], plume[2], plume[3]);
        glUniform2f (at ("uPlumeDrift"), 0.6f, 0.2f);
        for (const auto& [name, unit] : { std::pair { "uNoise2", 0 }, { "uNoise3", 1 }, { "uGloryLut", 2 }, { "uCraftCol", 3 }, { "uCraftDepth", 4 }, { "uCorridor", 5 } })
            glUniform1i (at (name), unit);
        glUniform1f (at ("uCraftOn"), 0);
        glUniform2f (at ("uCraftNF"), 0.01f, 60.0f);
        const std::pair<GLenum, GLuint> units[] { { GL_TEXTURE_2D, gl.noise2 }, { GL_TEXTURE_3D, gl.noise3 }, { GL_TEXTURE_2D, gl.gloryTable }, { GL_TEXTURE_2D, gl.gloryTable }, { GL_TEXTURE_2D, gl.gloryTable }, { GL_TEXTURE_2D, gl.corridor } };
        for (int u = 0; u < 6; ++u)
        {
            glActiveTexture ((GLenum) (GL_TEXTURE0 + u));
            glBindTexture (units[u].first, units[u].second);
        }
        glActiveTexture (GL_TEXTURE0);
        out.bind();
        glBindVertexArray (gl.quad);
        glDrawArrays (GL_TRIANGLES, 0, 3);
        glBindVertexArray (0);
        glUseProgram (0);
        return out.bytes();
    }

    V3 ray (int x, int y, int W, int H) const
    {
        const double nx = (x + 0.5) / W * 2 - 1, ny = (y + 0.5) / H * 2 - 1;
        return unit (R * (nx * tanX) + U * (ny * tanY) + F);
    }

    V3 col (int i) const { return { pal[(std::size_t) i][0], pal[(std::size_t) i][1], pal[(std::size_t) i][2] }; }

    // An upward ray through an empty sky: sky colour, the haze mixed in, the shoulder.
    V3 openSky (V3 d) const
    {
        const double c = dot (d, sun);
        const double s = std::pow (smooth (-0.05, 0.65, d.y), 0.7);
        V3 sky = col (1) * (1 - s) + col (0) * s;
        sky = sky + col (2) * (K[0] * std::exp ((c - 1) * 7) + K[1] * std::exp ((c - 1) * 45) + K[2] * std::exp ((c - 1) * 400));
        sky = sky + V3 { 1.6, 1.5, 1.3 } * (K[3] * smooth (0.999950, 0.999985, c));
        const double h = smooth (-0.25, 0.35, d.y);
        const V3 haze = col (3) * (1 - h) + col (4) * h + col (5) * std::exp ((c - 1) * 3.5);
        const double m = 1 - std::exp (-0.022 / std::max (d.y, 0.004));
        V3 out = sky * (1 - m) + haze * m;
        const auto shoulder = [] (double v) { return v / (1 + 0.22 * std::max (v - 0.75, 0.0)); };
        return { shoulder (out.x), shoulder (out.y), shoulder (out.z) };
    }
};

TEST (HalvorSkyShader, AnOpenSkyIsItsSkyColourHazeAndShoulderWithTheSunsDisc)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        Built b;
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        // No cover anywhere: the deck, veil, virga and relief all read 0.
        b.gl.uploadNoise2 (constant (4, 1, { 0, 0, 0, 0 }));
        b.gl.uploadNoise3 (constant (4, 4, { 0, 0, 0, 0 }));
        Sky s;
        s.F = unit ({ 0, 0.8, 0.6 });
        s.U = unit ({ 0, 0.6, -0.8 });
        constexpr int W = 33, H = 25;
        s.sun = s.ray (20, 17, W, H);      // the disc on a pixel's centre
        s.K = { 0.2f, 0.1f, 0.05f, 1.0f }; // a glow that leaves the disc's neighbours unsaturated
        const auto px = s.draw (b.gl, W, H);
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                const V3 want = s.openSky (s.ray (x, y, W, H));
                const auto* p = &px[((std::size_t) y * W + (std::size_t) x) * 4];
                worst = std::max ({ worst, std::abs (p[0] - byteOf (want.x)), std::abs (p[1] - byteOf (want.y)),
                                    std::abs (p[2] - byteOf (want.z)) });
            }
        EXPECT_LE (worst, 3);
        // The disc makes its pixel white; two pixels off it is gone.
        const auto* sun = &px[((std::size_t) 17 * W + 20) * 4];
        const auto* beside = &px[((std::size_t) 17 * W + 22) * 4];
        EXPECT_EQ (sun[0], 255);
        EXPECT_LT (beside[2] + 10, 255);
        b.gl.release();
    }));
}

TEST (HalvorSkyShader, AHorizontalRayMarchesAndAFullDeckInStormLiesTwoAndAHalfKilometresUp)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        Built b;
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        constexpr int W = 9, H = 9; // the centre pixel's ray is the forward axis exactly

        // Half-grey noise puts the sea top at −1.25 km; dense cumulus fills it. From 1 km down
        // the centre ray is horizontal: the march must start at 0 and stop where half the
        // light is gone.
        b.gl.uploadNoise2 (constant (4, 1, { 128, 128, 128, 128 }));
        b.gl.uploadNoise3 (constant (4, 4, { 128, 204, 0, 0 }));
        Sky s;
        s.P = { 0, -1.0, 0 };
        auto px = s.draw (b.gl, W, H);
        const double j = [] {
            const double fx = 4.5, fy = 4.5;
            const double a = 0.06711056 * fx + 0.00583715 * fy;
            const double v = 52.9829189 * (a - std::floor (a));
            return v - std::floor (v);
        }();
        const double mid = 204 / 255.0, fine = 128 / 255.0, top = -1.25 + 0.55 * (128 / 255.0 - 0.5) + 0.28 * (128 / 255.0 - 0.5);
        const double e0 = top + 1.0 + 0.80 * (mid - 0.45);
        const double dens = smooth (0, 0.12, e0 + 0.32 * (mid - 0.5) + 0.07 * (fine - 0.5)) * (0.75 + 0.25 * mid);
        double t = 0.06 * j, T = 1, hit = -1;
        for (int i = 0; i < 36 && hit < 0; ++i)
        {
            const double dt = 0.06 + 0.022 * t;
            T *= std::exp (-dens * 3.6 * dt);
            if (T < 0.5)
                hit = t;
            t += dt * (0.8 + 0.4 * j);
        }
        ASSERT_GT (hit, 0);
        EXPECT_NEAR (px[(4 * W + 4) * 4 + 3], alphaOf (hit), 1) << hit;

        // Above a low sea the horizontal ray takes long steps out to 17 km and no further:
        // towers raised by the corridor from 15 km on are met, from 18 km on never are.
        b.gl.uploadNoise2 (constant (4, 1, { 255, 255, 255, 255 }));
        b.gl.uploadNoise3 (constant (4, 4, { 128, 128, 0, 0 }));
        Sky far;
        far.P = { 0, 0.3, 0 };
        const auto towersFrom = [&] (double km) {
            std::vector<std::uint8_t> lanes ((std::size_t) HalvorView::corridorSide * HalvorView::corridorSide, 0);
            const int row = (int) std::ceil ((km + 20.48) * 3.125); // texel rows of 0.32 km from z = −20.48
            for (int r = row; r < HalvorView::corridorSide; ++r)
                std::fill_n (lanes.begin() + (std::ptrdiff_t) r * HalvorView::corridorSide, HalvorView::corridorSide, 255);
            glActiveTexture (GL_TEXTURE5);
            glBindTexture (GL_TEXTURE_2D, b.gl.corridor);
            glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, HalvorView::corridorSide, HalvorView::corridorSide, GL_RED, GL_UNSIGNED_BYTE,
                             lanes.data());
            glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
            glActiveTexture (GL_TEXTURE0);
            return far.draw (b.gl, W, H)[(4 * W + 4) * 4 + 3];
        };
        const int met = towersFrom (15);
        EXPECT_GE (met, alphaOf (15.0) - 1);
        EXPECT_LE (met, alphaOf (17.0));
        EXPECT_EQ (towersFrom (18), 255); // nothing met: the farthest distance, 26 km

        // Storm 1 under a full deck: straight up, the deck is 2.5 km above the camera.
        b.gl.uploadNoise2 (constant (4, 1, { 255, 255, 255, 255 }));
        b.gl.uploadNoise3 (constant (4, 4, { 0, 0, 0, 0 }));
        Sky up;
        up.storm = 1;
        up.F = { 0, 1, 0 };
        up.U = { 0, 0, 1 };
        px = up.draw (b.gl, W, H);
        EXPECT_NEAR (px[(4 * W + 4) * 4 + 3], alphaOf (2.5), 1);
        b.gl.release();
    }));
}

TEST (HalvorSkyShader, PhenomenaAtZeroChangeNoPixelAndTheSameInputsGiveTheSamePixels)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        Built b;
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        Sky s; // the build's own noise; every phenomenon at 0
        s.F = unit ({ 0, -0.35, 1 });
        s.U = unit ({ 0, 1, 0.35 });
        s.sun = unit ({ 0, -0.2, -1 }); // the antisolar point ahead, where the glory would be
        constexpr int W = 48, H = 32;
        const auto first = s.draw (b.gl, W, H);
        EXPECT_EQ (s.draw (b.gl, W, H), first);

        b.gl.uploadGlory (constant (64, 1, { 255, 255, 255, 255 }));
        EXPECT_EQ (s.draw (b.gl, W, H), first);
        s.plume = { 0.1f, 2.0f, 3.0f, 0.0f };
        EXPECT_EQ (s.draw (b.gl, W, H), first);

        // And switched on, each does change the picture.
        s.glory = 1;
        EXPECT_NE (s.draw (b.gl, W, H), first);
        s.glory = 0;
        s.plume[3] = 1;
        EXPECT_NE (s.draw (b.gl, W, H), first);
        b.gl.release();
    }));
}

// The view with the drive's options, ten frames through the whole pipeline.
TEST (HalvorGlScene, TenFramesOfTheDrivesViewAreLitInTheWindowAndBlackOutside)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        HalvorView view; // the Corvane editor's drive passes the defaults
        HalvorGl gl (view);
        ASSERT_TRUE (gl.build()) << gl.error;
        constexpr int W = 480, H = 270;
        qmtest::Offscreen target (W, H);
        std::vector<std::uint8_t> px;
        int w = 0, h = 0;
        for (int f = 0; f < 10; ++f)
        {
            view.hearLevel (1.0 / 60);
            gl.render (W, H, target.framebufferName(), 0, 0, false);
        }
        EXPECT_EQ (gl.error, "");
        ASSERT_TRUE (gl.readPixels (px, w, h));
        // The window: rows 54/941 … 646/941 from the top, so GL rows 96 … 255 from the bottom.
        const int top = H - (int) std::lround (H * 54.0 / 941), bottom = H - (int) std::lround (H * 646.0 / 941);
        double inside = 0;
        int outsideLit = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                const auto* p = &px[((std::size_t) y * W + (std::size_t) x) * 4];
                if (y >= bottom && y < top)
                    inside += p[0] + p[1] + p[2];
                else if (y < bottom - 1 || y > top)
                    outsideLit += p[0] + p[1] + p[2] != 0;
                EXPECT_EQ (p[3], 255);
            }
        EXPECT_EQ (outsideLit, 0);
        EXPECT_GT (inside / ((top - bottom) * W * 3), 40); // a lit sky, not black
        qmtest::saveShot (gpu::imageFromPixels (px, w, h), "corvane-sky-480x270");

        // A still frame of the same view, for the eye.
        gl.render (W, H, target.framebufferName(), 0, 0, true);
        ASSERT_TRUE (gl.readPixels (px, w, h));
        qmtest::saveShot (gpu::imageFromPixels (px, w, h), "corvane-sky-480x270-still");
        gl.release();
    }));
}
} // namespace
