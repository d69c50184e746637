// The Corvane pipeline on Mesa: the build and its failures (nothing left alive), render's
// guards, the GPU timer's ring, the scene targets with their carried history, the resolve and
// glass shaders over test textures against what they must compute, the sky shader on constant
// noise against a CPU reading of its formulas, and ten frames of the real view.

#include "HalvorGlKit.h"
#include "gl/Gpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace juce::gl;

namespace
{
using namespace halvortest;

// Draws the program's full-screen triangle into the offscreen target.
void drawInto (const qmtest::Offscreen& target, HalvorGl& gl, GLuint program)
{
    target.bind();
    // Uniform values belong to the program object, so those the caller has already set survive
    // this second glUseProgram. Textures must be bound beforehand too, since nothing here touches
    // them.
    glUseProgram (program);
    // A core profile draws nothing without a vertex array bound. Three vertices make one triangle
    // that covers the whole target, so each pixel is shaded once, with no diagonal seam.
    glBindVertexArray (gl.quad);
    glDrawArrays (GL_TRIANGLES, 0, 3);
    glBindVertexArray (0);
    glUseProgram (0);
}

// The camera as uniforms: the identity basis looking along +z, unless given.
struct Camera
{
    V3 R { 1, 0, 0 }, U { 0, 1, 0 }, F { 0, 0, 1 }, P {};
    // With both tangents at 1 and no shear the view reaches 45 degrees to each side of F: a point
    // at (5, 0, 5) lies exactly on the right-hand edge.
    double tanX = 1, tanY = 1, shear = 0;
};

// The uniform names are parameters because the resolve program takes two cameras under different
// names. glUniform writes to the program in use, so p must be current before the call.
void setCamera (HalvorGl::Program& p, const char* r, const char* u, const char* f, const char* pos, const char* tan,
                const char* shear, const Camera& c)
{
    glUniform3f (HalvorGl::uniformAt (p, r), (float) c.R.x, (float) c.R.y, (float) c.R.z);
    glUniform3f (HalvorGl::uniformAt (p, u), (float) c.U.x, (float) c.U.y, (float) c.U.z);
    glUniform3f (HalvorGl::uniformAt (p, f), (float) c.F.x, (float) c.F.y, (float) c.F.z);
    glUniform3f (HalvorGl::uniformAt (p, pos), (float) c.P.x, (float) c.P.y, (float) c.P.z);
    glUniform2f (HalvorGl::uniformAt (p, tan), (float) c.tanX, (float) c.tanY);
    glUniform1f (HalvorGl::uniformAt (p, shear), (float) c.shear);
}

TEST (HalvorGlBuild, ProgramsLinkAndTheirFailuresLeaveNothing)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        // The precision include vanishes without a trace.
        const glsl::Snippet precision[] { { "precision", "" } };
        for (const char* name : { "halvor/full.vert", "halvor/scene.frag", "halvor/resolve.frag", "halvor/glass.frag", "halvor/craft.vert",
                                  "halvor/craft.frag", "halvor/cabin.vert", "halvor/cabin.frag" })
        {
            const auto text = glsl::shaderText (name, glsl::Stage::plain, precision);
            // rfind with position 0 can match only at the very start, so this is a prefix test.
            // GLSL lets nothing but white space and comments stand before #version, so an include
            // expanded above it would stop the shader compiling.
            EXPECT_EQ (text.rfind ("#version 150\n", 0), 0u) << name;
            EXPECT_EQ (text.find ("precision"), std::string::npos) << name;
            EXPECT_EQ (text.find ("#include"), std::string::npos) << name;
        }

        // The baseline is taken before Built exists, so whatever its constructor and build create
        // must be gone again after release. The failing builds below are held to the same set.
        const auto before = qmtest::liveGlNames();
        Built b;
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        EXPECT_EQ (b.gl.error, "");
        for (const auto& p : b.gl.programs)
            EXPECT_NE (p.id, 0u);
        EXPECT_NE (b.gl.quad, 0u);
        EXPECT_NE (b.gl.noise3, 0u);
        EXPECT_GE (b.gl.maxSamples, 1);
        b.gl.release();
        EXPECT_EQ (qmtest::liveGlNames(), before);

        // One pipeline goes through all five failures and then a good build, so a failed build
        // must also leave the object fit to be built again. The number is the index of the program
        // to break, and labels follows the same order.
        for (const int broken : { 0, 1, 2, 3, 4 })
        {
            const char* labels[] { "scene", "resolve", "glass", "craft", "cabin" };
            b.gl.breakProgram = broken;
            EXPECT_FALSE (b.gl.build());
            const auto expected = std::string ("the ") + labels[broken] + " shader did not build \u2014 fragment: ";
            // substr shortens itself to the text there is, so an error shorter than expected fails
            // the comparison and does not throw.
            EXPECT_EQ (b.gl.error.substr (0, expected.size()), expected) << b.gl.error;
            EXPECT_GT (b.gl.error.size(), expected.size() + 4); // the driver's log follows
            // This has to come before the Offscreen below, whose own GL objects would otherwise be
            // counted. They must be gone by the end of the round as well, or the next round's
            // comparison fails.
            EXPECT_EQ (qmtest::liveGlNames(), before) << broken;
            // Nothing renders: the target keeps its colour, and there is no frame to read.
            qmtest::Offscreen target (32, 16);
            glClearColor (0.2f, 0.4f, 0.6f, 1.0f);
            glClear (GL_COLOR_BUFFER_BIT);
            const auto was = target.bytes();
            b.gl.render (32, 16, target.framebufferName(), 0, 0, false);
            EXPECT_EQ (target.bytes(), was);
            std::vector<std::uint8_t> pixels;
            int w = 0, h = 0;
            EXPECT_FALSE (b.gl.readPixels (pixels, w, h));
        }
        // -1 matches no program index, so nothing is broken on purpose and the same object must
        // now build.
        b.gl.breakProgram = -1;
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        b.gl.release();
        // glGetError hands back one recorded flag per call, so it is asked until none is left.
        // Errors raised by the broken builds then do not linger in the context.
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }));

    // Off the render thread no context is current: no GL call is made.
    Built b;
    EXPECT_FALSE (b.gl.build());
    EXPECT_EQ (b.gl.error, "no GL context was current to build it in");
    EXPECT_EQ (b.gl.programs[0].id, 0u);
    // Releasing a pipeline that never built must also get by without a context.
    b.gl.release();
}

TEST (HalvorGlRender, GuardsStillFramesAndTheTimerRing)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        Built b;
        qmtest::Offscreen target (64, 36);
        glClearColor (0.2f, 0.4f, 0.6f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        const auto was = target.bytes();
        std::vector<std::uint8_t> pixels;
        int w = 0, h = 0;
        b.gl.render (64, 36, target.framebufferName(), 0, 0, false); // before build
        EXPECT_EQ (target.bytes(), was);
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        EXPECT_FALSE (b.gl.readPixels (pixels, w, h)); // before any frame
        // A zero width and a negative height must both be turned away before anything is drawn or
        // counted: the target keeps its bytes and frameCount stays at 0.
        b.gl.render (0, 36, target.framebufferName(), 0, 0, false);
        b.gl.render (64, -1, target.framebufferName(), 0, 0, false);
        EXPECT_EQ (target.bytes(), was);
        EXPECT_EQ (b.gl.frameCount, 0);

        b.gl.render (64, 36, target.framebufferName(), 0, 0, true);
        // With the last argument true a single call renders sixteen sub-frames, and each one
        // counts. The plain call further down adds one more, giving 17.
        EXPECT_EQ (b.gl.frameCount, 16);
        ASSERT_TRUE (b.gl.readPixels (pixels, w, h));
        EXPECT_EQ (w, 64);
        EXPECT_EQ (h, 36);
        EXPECT_EQ (pixels.size(), 64u * 36u * 4u);
        // The output has the target's size and goes in at offset (0, 0), so both reads must agree
        // byte for byte.
        EXPECT_EQ (target.bytes(), pixels); // copied into the target at (0, 0)
        b.gl.render (64, 36, target.framebufferName(), 0, 0, false);
        EXPECT_EQ (b.gl.frameCount, 17);

        if (b.gl.gpuTimerAvailable)
        {
            // Four queries in flight, the oldest never finished: the frame goes unmeasured.
            b.gl.gpuMs = 7.5f;
            b.gl.queryHead = 1;
            glDeleteQueries (1, &b.gl.queries[1]);
            // glGenQueries merely reserves a name; the query object comes into being at
            // glBeginQuery. Asking such a name for its result records GL_INVALID_OPERATION, which
            // is why the error queue is emptied afterwards.
            glGenQueries (1, &b.gl.queries[1]); // never begun: its result never comes
            b.gl.queriesInFlight = 4;
            b.gl.render (64, 36, target.framebufferName(), 0, 0, false);
            EXPECT_EQ (b.gl.gpuMs, 7.5f);
            // Still four: the stuck query was not retired, and no new one was started on top of
            // it.
            EXPECT_EQ (b.gl.queriesInFlight, 4);
            EXPECT_FALSE (b.gl.queryActive);
            while (glGetError() != GL_NO_ERROR)
            {
            }
        }
        b.gl.release();
    }));
}

TEST (HalvorGlTargets, SizesFollowTheLevelAndTheHistoryIsCarried)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        Built b;
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        qmtest::Offscreen big (1672, 941);
        b.gl.render (1672, 941, big.framebufferName(), 0, 0, false);
        EXPECT_EQ (b.gl.sceneWidth, 1672);
        EXPECT_EQ (b.gl.sceneHeight, 592);
        // The flag matters to the next step, because ensureSceneTargets carries the old picture
        // over only while the history is valid.
        EXPECT_TRUE (b.gl.viewSettings.historyValid);

        // A known picture in the history, then the output halves: remade, and carried.
        glBindFramebuffer (GL_FRAMEBUFFER, b.gl.history[(std::size_t) b.gl.current].frameBuffer);
        // A flat colour stays the same under any scaling filter, so after the resize each pixel
        // has a known value. Alpha gets a value of its own because the history's distance has to
        // be carried along with the colour.
        glClearColor (0.25f, 0.5f, 0.75f, 0.4f);
        glClear (GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE (b.gl.ensureSceneTargets (836, 296));
        // Shows that 836 × 296 is the very size an 836 × 470 output asks for, so the render
        // further down finds targets that already fit.
        EXPECT_EQ (b.gl.renderSize (836, 470), std::make_pair (836, 296));
        // Remaking starts again at index 0, so the carried picture has to be in history[0],
        // whichever of the pair held it before.
        EXPECT_EQ (b.gl.current, 0);
        std::vector<std::uint8_t> carried ((std::size_t) 836 * 296 * 4);
        glBindFramebuffer (GL_FRAMEBUFFER, b.gl.history[0].frameBuffer);
        glReadPixels (0, 0, 836, 296, GL_RGBA, GL_UNSIGNED_BYTE, carried.data());
        int worst = 0;
        for (std::size_t i = 0; i < carried.size(); i += 4)
            for (int k = 0; k < 4; ++k)
                worst = std::max (worst, std::abs ((int) carried[i + (std::size_t) k] - (int) std::lround ((k == 0 ? 0.25 : k == 1 ? 0.5
                                                                                                                        : k == 2   ? 0.75
                                                                                                                                   : 0.4)
                                                                                                           * 255)));
        // The wanted bytes are 64, 128, 191 and 102. A difference of 2 leaves room for rounding in
        // the clear and again in the copy.
        EXPECT_LE (worst, 2);
        qmtest::Offscreen half (836, 470);
        b.gl.render (836, 470, half.framebufferName(), 0, 0, false);
        EXPECT_EQ (b.gl.sceneWidth, 836);
        EXPECT_EQ (b.gl.sceneHeight, 296);

        // The output size stays as it was, so the quality level alone must bring about the new
        // targets. Both sides shrink to about 0.35: 836 to 293 and 296 to 104.
        b.view.quality = 3;
        b.gl.render (836, 470, half.framebufferName(), 0, 0, false);
        EXPECT_EQ (b.gl.sceneWidth, 293);
        EXPECT_EQ (b.gl.sceneHeight, 104);

        // Without a history to blend, nothing is carried.
        b.gl.viewSettings.historyValid = false;
        EXPECT_TRUE (b.gl.ensureSceneTargets (100, 50));
        // Making new targets must not mark the history valid by itself, or the next frame would
        // blend with a picture nobody drew.
        EXPECT_FALSE (b.gl.viewSettings.historyValid);
        b.gl.release();
    }));
}

// The resolve shader over textures of our own.
struct Resolve
{
    HalvorGl& gl;
    // Borrowed names: the test creates these textures, swaps them between runs and deletes them
    // itself.
    GLuint cur, hist;
    Camera now, previous;
    // alpha is the new frame's share of the blend: 1 copies it, 0.1 keeps nine tenths of the
    // history. clamp at 0 leaves the history as it is, at 1 holds it within the new frame's
    // neighbourhood, which taps makes nine or five pixels large.
    double alpha = 1, clamp = 0, taps = 9;

    std::vector<std::uint8_t> run (int w, int h)
    {
        qmtest::Offscreen out (w, h);
        auto& p = gl.programs[HalvorGl::resolveProgram];
        glUseProgram (p.id);
        glUniform2f (HalvorGl::uniformAt (p, "uRes"), (float) w, (float) h);
        setCamera (p, "uCamR", "uCamU", "uCamF", "uCamP", "uTan", "uShear", now);
        setCamera (p, "uPrevR", "uPrevU", "uPrevF", "uPrevP", "uPrevTan", "uPrevShear", previous);
        glUniform1f (HalvorGl::uniformAt (p, "uAlpha"), (float) alpha);
        glUniform1f (HalvorGl::uniformAt (p, "uClamp"), (float) clamp);
        glUniform1f (HalvorGl::uniformAt (p, "uTaps"), (float) taps);
        glUniform1f (HalvorGl::uniformAt (p, "uReactive"), 0);
        glUniform1i (HalvorGl::uniformAt (p, "uFrame"), 3);
        glUniform1i (HalvorGl::uniformAt (p, "uCur"), 0);
        glUniform1i (HalvorGl::uniformAt (p, "uHist"), 1);
        glUniform1i (HalvorGl::uniformAt (p, "uCraftNow"), 2);
        glUniform1i (HalvorGl::uniformAt (p, "uCraftPrev"), 3);
        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, cur);
        glActiveTexture (GL_TEXTURE1);
        glBindTexture (GL_TEXTURE_2D, hist);
        // The active unit is context state. Going back to unit 0 keeps later binds, such as those
        // in makeTexture, away from the history's unit.
        glActiveTexture (GL_TEXTURE0);
        drawInto (out, gl, p.id);
        return out.bytes();
    }
};

// The depth a byte of alpha stands for is what the reprojection reads; 0.6 is about 6.2 km.
constexpr float depthAlpha = 0.6f;

// The steps share one Resolve, and its settings carry over: the alpha of 0.1 set for the blend
// still holds in the clamp step, and the history stays white until the sub-frame loop replaces it.
TEST (HalvorGlResolve, CopiesReprojectsClampsAndAverages)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        Built b;
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        constexpr int W = 16, H = 12;
        // Dividing by 15 and 11 makes the ramps run from 0 to 1 across 16 × 12 pixels. Red rises
        // by 17 bytes a column, so a picture shifted by one pixel would show.
        const auto gradient = [] (int x, int y) { return std::array<float, 4> { x / 15.0f, y / 11.0f, 0.3f, depthAlpha }; };
        const GLuint cur = makeTexture (W, H, gradient);
        const GLuint hist = makeTexture (W, H, [] (int, int) { return std::array<float, 4> { 1, 1, 1, depthAlpha }; });
        Resolve r { b.gl, cur, hist, {}, {}, 1, 0, 9 };

        // Alpha 1 copies the new frame, within half a step of dither.
        auto out = r.run (W, H);
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
            {
                const auto got = pixelAt (out, W, x, y);
                const auto want = gradient (x, y);
                for (int k = 0; k < 3; ++k)
                    worst = std::max (worst, std::abs (got[(std::size_t) k] - (int) halvor::textureByte (want[(std::size_t) k])));
                // Colour may be a step off through the dither, but alpha must match exactly,
                // because it carries distance and not brightness.
                EXPECT_EQ (got[3], halvor::textureByte (depthAlpha));
            }
        EXPECT_LE (worst, 1);

        // The same camera as before blends with the history; a previous camera turned away,
        // or one standing beyond the point, takes the new frame whole.
        r.alpha = 0.1;
        out = r.run (W, H);
        // The new red at column 2 is 34 and the history is 255, so the blend gives 0.1 × 34 + 0.9
        // × 255, about 233. The new frame alone would stay far below 200.
        EXPECT_GT (pixelAt (out, W, 2, 2)[0], 200);
        for (const bool behind : { false, true })
        {
            r.previous = {};
            if (behind)
                r.previous.P = { 0, 0, 1000 }; // ahead of every point, looking the same way
            else
                r.previous.P = { 100, 0, 0 }; // far to the side: every point leaves its view
            out = r.run (W, H);
            // With the history refused, the reds must be the new frame's own: 34, 136 and 255.
            for (const auto [x, y] : { std::pair { 2, 2 }, std::pair { 8, 6 }, std::pair { 15, 11 } })
                EXPECT_NEAR (pixelAt (out, W, x, y)[0], halvor::textureByte (gradient (x, y)[0]), 1) << behind;
        }
        // With both cameras alike again, a pixel finds its history at its own place, which the
        // clamp and averaging steps rely on.
        r.previous = {};

        // The neighbourhood clamp: one bright corner beside pixel (5, 5). Nine taps reach it,
        // five do not.
        const GLuint spot = makeTexture (W, H, [] (int x, int y) {
            const float v = x == 6 && y == 6 ? 1.0f : 0.5f;
            return std::array<float, 4> { v, v, v, depthAlpha };
        });
        r.cur = spot;
        r.clamp = 1;
        r.taps = 9;
        const int nine = pixelAt (r.run (W, H), W, 5, 5)[0];
        r.taps = 5;
        const int five = pixelAt (r.run (W, H), W, 5, 5)[0];
        // The bright diagonal neighbour raises the upper bound to 1, so the white history passes:
        // 0.1 × 0.5 + 0.9 × 1 = 0.95.
        EXPECT_NEAR (nine, 0.95 * 255, 1.5);
        // Five taps form a cross without the corners, so all they see is 0.5. The history is
        // pulled down to that, and the blend stays at 0.5.
        EXPECT_NEAR (five, 0.5 * 255, 1.5);

        // Sixteen still sub-frames at weights 1, 1/2 … 1/16 average evenly.
        std::array<GLuint, 2> ping {};
        std::vector<std::uint8_t> last;
        double sum = 0;
        // The clamp has to be off here: the frames are flat, so a neighbourhood holds a single
        // value, and clamping would turn the history into the newest frame and lose the average.
        r.clamp = 0;
        qmtest::Offscreen store (W, H);
        GLuint previous = makeTexture (W, H, [] (int, int) { return std::array<float, 4> { 0, 0, 0, depthAlpha }; });
        for (int i = 0; i < 16; ++i)
        {
            // 37 is odd and so shares no factor with 16, which makes i * 37 % 16 visit each of 0
            // to 15 once, in mixed order: 0, 5, 10, 15, 4 and so on. The sixteen bytes average
            // 127.5.
            const float v = (float) ((i * 37) % 16) / 15.0f;
            sum += halvor::textureByte (v);
            const GLuint frame = makeTexture (W, H, [v] (int, int) { return std::array<float, 4> { v, v, v, depthAlpha }; });
            r.cur = frame;
            r.hist = previous;
            // A weight of 1 / (i + 1) keeps a running mean. The first frame has weight 1 and wipes
            // out the black start; bytes 0, 85 and 170 then give 0, 42.5 and 85, the mean of the
            // three.
            r.alpha = 1.0 / (i + 1);
            last = r.run (W, H);
            glDeleteTextures (1, &frame);
            glDeleteTextures (1, &previous);
            previous = 0;
            glGenTextures (1, &previous);
            glBindTexture (GL_TEXTURE_2D, previous);
            // The result goes back in as 8-bit history, so it is rounded on each pass. The check
            // below therefore averages over the whole picture and allows 2 steps.
            glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, last.data());
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glBindTexture (GL_TEXTURE_2D, 0);
        }
        (void) ping;
        double mean = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                mean += pixelAt (last, W, x, y)[0];
        EXPECT_NEAR (mean / (W * H), sum / 16, 2.0);
        for (GLuint t : { cur, hist, spot, previous })
            glDeleteTextures (1, &t);
        b.gl.release();
    }));
}

// The glass shader over a scene texture of our own: the window covers the whole target.
struct Glass
{
    HalvorGl& gl;
    GLuint scene;
    double rain = 0, vignette = 0;
    std::array<halvor::bolt::Point, 32> bolt {};
    std::array<float, 4> sphere {};
    float radius = 0;

    std::vector<std::uint8_t> run (int w, int h)
    {
        qmtest::Offscreen out (w, h);
        auto& p = gl.programs[HalvorGl::glassProgram];
        const auto at = [&p] (const char* name) { return HalvorGl::uniformAt (p, name); };
        glUseProgram (p.id);
        glUniform2f (at ("uRes"), (float) w, (float) h);
        glUniform4f (at ("uWin"), 0, 0, (float) w, (float) h);
        // The scene texture is as large as the target, so one output pixel falls on one scene
        // texel.
        glUniform2f (at ("uSceneScale"), 1.0f / (float) w, 1.0f / (float) h);
        glUniform2f (at ("uTexel"), 1.0f / (float) w, 1.0f / (float) h);
        glUniform1f (at ("uTime"), 3.0f);
        glUniform1f (at ("uRain"), (float) rain);
        glUniform1f (at ("uSpeed"), 0.5f);
        glUniform1f (at ("uVignette"), (float) vignette);
        glUniform1f (at ("uFlicker"), 0);
        setCamera (p, "uCamR", "uCamU", "uCamF", "uCamP", "uTan", "uShear", Camera {});
        // With tanX at 1 the view is 2 wide at distance 1, so 2 / w is the width of one pixel
        // there, about 0.021 for 96 pixels.
        glUniform1f (at ("uPix"), 2.0f / (float) w);
        // The 32 points are handed over as 128 floats in a row, which holds only while Point is
        // four packed floats with x first.
        glUniform4fv (at ("uBoltA[0]"), 32, &bolt[0].x);
        std::array<halvor::bolt::Point, 32> none {};
        glUniform4fv (at ("uBoltB[0]"), 32, &none[0].x);
        // The second sphere is all zeros, to go with the empty second bolt, so only the first bolt
        // can add light.
        const float spheres[8] { sphere[0], sphere[1], sphere[2], sphere[3], 0, 0, 0, 0 };
        glUniform4fv (at ("uBoltC[0]"), 2, spheres);
        glUniform2f (at ("uBoltR"), radius, 0);
        glUniform1i (at ("uScene"), 0);
        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, scene);
        drawInto (out, gl, p.id);
        return out.bytes();
    }
};

TEST (HalvorGlGlass, RainVignetteAndBolts)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        Built b;
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        constexpr int W = 96, H = 54;
        // A linear ramp: linear filtering and the four taps' mean give the ramp at the centre.
        const auto ramp = [] (int x, int y) { return std::array<float, 4> { (x + 0.5f) / W, (y + 0.5f) / H, 0.5f, 1.0f }; };
        const GLuint scene = makeTexture (W, H, ramp, GL_LINEAR);
        Glass g { b.gl, scene, 0, 0, {}, {}, 0 };
        for (const double rain : { 0.0, 0.01 })
        {
            g.rain = rain;
            const auto out = g.run (W, H);
            int worst = 0;
            // A border of two pixels is left out: near the edge the samples are clamped to the
            // last texel, and their mean is no longer the ramp's value.
            for (int y = 2; y < H - 2; ++y)
                for (int x = 2; x < W - 2; ++x)
                {
                    const auto got = pixelAt (out, W, x, y);
                    const auto want = ramp (x, y);
                    for (int k = 0; k < 3; ++k)
                        worst = std::max (worst, std::abs (got[(std::size_t) k] - (int) halvor::textureByte (want[(std::size_t) k])));
                }
            EXPECT_LE (worst, 1) << rain;
        }

        // Vignette: 0.9 keeps mix (1, 0.72, 0.9) = 0.748 at the window's edge, 0 keeps all.
        const GLuint white = makeTexture (W, H, [] (int, int) { return std::array<float, 4> { 1, 1, 1, 1 }; });
        g.scene = white;
        g.vignette = 0.9;
        auto out = g.run (W, H);
        // 1 − 0.28 × 0.9 = 0.748, or about byte 191. The centre, checked next, must stay at full
        // white with the vignette still on.
        EXPECT_NEAR (pixelAt (out, W, 0, H / 2)[0], 0.748 * 255, 1.5);
        EXPECT_EQ (pixelAt (out, W, W / 2, H / 2)[0], 255);
        g.vignette = 0;
        out = g.run (W, H);
        EXPECT_EQ (pixelAt (out, W, 0, H / 2)[0], 255);

        // A bolt straight ahead at 5 km, its sphere round it.
        for (int k = 0; k < 32; ++k)
            g.bolt[(std::size_t) k] = { 0.0f, -1.0f + 2.0f * (float) k / 31.0f, 5.0f, k == 0 ? 0.0f : 1.0f };
        g.sphere = { 0, 0, 5, 0.003f };
        // The bolt's ends lie 1 km from the sphere's centre, so a radius of 1.2 encloses it whole.
        g.radius = 1.2f;
        const GLuint dark = makeTexture (W, H, [] (int, int) { return std::array<float, 4> { 0.1f, 0.1f, 0.1f, 1.0f }; });
        g.scene = dark;
        // The reference picture is the same scene with the sphere's fourth value at 0. The old
        // value is put back afterwards, because the next line tests 0.003 against it.
        const auto plain = [&] {
            auto s = g.sphere;
            g.sphere[3] = 0;
            auto o = g.run (W, H);
            g.sphere = s;
            return o;
        }();
        EXPECT_EQ (g.run (W, H), plain); // 0.003 adds nothing
        g.sphere[3] = 1;
        // The background alone would be about byte 26, so a value above 120 must come from the
        // bolt.
        EXPECT_GT (pixelAt (g.run (W, H), W, W / 2, H / 2)[0], 120); // clear air (26 km): shown
        const GLuint near = makeTexture (W, H, [] (int, int) {
            // The same encoding as alphaOf, for 1 km: 1 / 4.755 is about 0.21. The bolt stands at
            // 5 km, so this scene lies in front of it.
            return std::array<float, 4> { 0.1f, 0.1f, 0.1f, (float) (std::log2 (1 + 1.0) / std::log2 (27.0)) };
        });
        g.scene = near;
        // The bolt is still at full strength; only the scene's distance has changed, so that alone
        // must hide it.
        const auto hidden = g.run (W, H);
        EXPECT_NEAR (pixelAt (hidden, W, W / 2, H / 2)[0], halvor::textureByte (0.1), 1); // behind cloud 1 km off
        for (GLuint t : { scene, white, dark, near })
            glDeleteTextures (1, &t);
        b.gl.release();
    }));
}
} // namespace
