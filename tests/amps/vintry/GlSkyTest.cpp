// The GL sky on Mesa: its shaders through the loader, uniforms and viewport, first frames
// against the shader's CPU twin, the failure paths with their GPU log lines, and the places
// written while frames run.

#include "amps/vintry/GlSky.h"

#include "gl/Glsl.h"
#include "gl/Gpu.h"
#include "support/Fixtures.h"
#include "support/gl/GlKit.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace juce::gl;

namespace
{
// The shield's bottom edge is 31 + 210 = 241, the same as the glass's, so counted from the bottom
// as GL does the shield starts at 0. At scale 1 a first frame of this glass is 1368 x 241 pixels.
const juce::Rectangle<float> glassArea { 0.0f, 0.0f, 1368.0f, 241.0f };
const juce::Rectangle<float> shieldArea { 0.0f, 31.0f, 1368.0f, 210.0f };

/** A sky on the screen's context, its program built there. */
struct Sky
{
    // Declared before the sky because the sky's initialiser reads it. It is only a reference: the
    // screen must outlive this struct, whose destructor still runs a job on it.
    qmtest::GlScreen& screen;
    vintry::GlSky sky { screen.context(), "Test Host" };
    // Moves only when a test adds to it, so the time between two frames is exact and does not
    // depend on the machine.
    double now = 50.0;

    // The fragment text has to be in place before create(), where the program is built. The clock
    // captures this, so a Sky must stay at the address where it was constructed.
    explicit Sky (qmtest::GlScreen& s, const std::string& fragment = {}) : screen (s)
    {
        sky.clock = [this] { return now; };
        sky.program->fragmentText = fragment;
    }
    // Tells whether the job ran, not whether the shaders built: a broken shader still gives true
    // here, and the tests ask hasFailed() for the rest.
    bool create()
    {
        return screen.run ([this] { sky.newOpenGLContextCreated(); });
    }
    // GL objects can be released only with their context current, so the closing call runs as a
    // job on the screen before the sky member itself is destroyed.
    ~Sky()
    {
        screen.run ([this] { sky.openGLContextClosing(); });
    }
};

/** Waits on the message loop until the first frame is handed over. */
struct Delivery
{
    bool called = false;
    juce::Image image;
    // The lambda keeps a pointer to this Delivery, so it must live for as long as an answer may
    // still arrive.
    std::function<void (juce::Image)> callback()
    {
        return [this] (juce::Image i) {
            called = true;
            image = i;
        };
    }
    bool wait()
    {
        // At most 500 turns of 20 ms, about ten seconds, so an answer that never comes fails a
        // test instead of hanging it. Call it on the message thread, since it pumps that thread's
        // loop.
        for (int i = 0; i < 500 && ! called; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return called;
    }
};

// An invalid image counts as an answer too: only the callback is checked here, and the callers
// test isValid() themselves, whether they expect a picture or none.
juce::Image firstFrame (Sky& s, float value)
{
    Delivery d;
    s.sky.firstFrame (value, glassArea, shieldArea, 1.0f, d.callback());
    EXPECT_FALSE (d.called) << "never from inside the call";
    EXPECT_TRUE (d.wait());
    return d.image;
}

juce::StringArray logLines()
{
    // Empty lines are dropped because the failure tests count the lines exactly, and a line break
    // at the end must not add one.
    juce::StringArray lines;
    lines.addLines (gpu::logFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

/** How the GL frame compares with the twin: the worst channel off between stars, and the
    pixels the stars lift in each. */
struct Comparison
{
    int worst = 0;
    int glStars = 0, twinStars = 0;
};

// The value must be the one the frame was asked for, as the twin's state is made from it afresh.
// The shield is taken at one pixel a unit.
Comparison compare (const juce::Image& frame, float value)
{
    const int w = frame.getWidth(), h = frame.getHeight();
    // Turns the shield's top-based place into GL's bottom-based one: height less bottom edge, here
    // 241 - 241 = 0.
    const auto u = vintry::skyUniforms (vintry::firstFrameState (value), shieldArea.getX(), (float) h - shieldArea.getBottom(),
                                        shieldArea.getWidth(), shieldArea.getHeight());
    Comparison c;
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
        {
            // Samples at pixel centres with the rows turned over: in a frame 241 high, image row 0
            // is y 240.5 and row 240 is y 0.5. Without the half the twin would be evaluated on
            // pixel corners.
            const auto twin = vintry::skyPixel (u, (float) x + 0.5f, (float) (h - 1 - row) + 0.5f);
            const auto gl = pixels.getPixelColour (x, row);
            // Clamps before scaling, as an 8-bit target does, because the twin's sums can pass 1:
            // 0.2 gives 51 and 1.4 gives 255.
            const auto byte = [] (float v) { return juce::roundToInt (std::clamp (v, 0.0f, 1.0f) * 255.0f); };
            const auto base = juce::Colour ((juce::uint8) byte (twin.r), (juce::uint8) byte (twin.g), (juce::uint8) byte (twin.b));
            // Only pixels the twin leaves practically without a star enter the worst difference.
            // Stars are judged by their count below, so a slight shift at a star's steep edge does
            // not decide the test.
            if (twin.star < 1e-3f)
            {
                c.worst = std::max ({ c.worst, std::abs (gl.getRed() - base.getRed()), std::abs (gl.getGreen() - base.getGreen()),
                                      std::abs (gl.getBlue() - base.getBlue()) });
            }
            // A star's pixel: lifted by a third over the sky around it, in the twin and on GL.
            const float skyOnly = (twin.r + twin.g + twin.b - twin.star) * 255.0f;
            // The threshold is on the sum of the three channels: 0.3 in the twin's units, 76.5 of
            // the 765 possible in bytes. Each comparison adds 0 or 1 to its count.
            c.twinStars += twin.star > 0.3f;
            c.glStars += (float) (gl.getRed() + gl.getGreen() + gl.getBlue()) - skyOnly > 0.3f * 255.0f;
        }
    return c;
}
} // namespace

TEST (VintryGlSky, ShadersBuildWithTheVersionHeaderAndEveryUniformIsFound)
{
    // The 1.x texts stand as they are for an older context.
    for (const char* path : { "vintry/sky.frag", "vintry/sky.vert" })
    {
        const auto text = glsl::load (path);
        ASSERT_FALSE (text.empty()) << path;
        EXPECT_EQ (glsl::upgradeFragment (text, ""), text);
        EXPECT_EQ (glsl::upgradeVertex (text, ""), text);
    }
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    Sky s (screen);
    // Everything that touches the program runs inside this job, because the build, the uniform
    // queries and the release all need the context current.
    ASSERT_TRUE (screen.run ([&] {
        EXPECT_EQ (juce::OpenGLHelpers::getGLSLVersionString(), "#version 150");
        auto& p = *s.sky.program;
        ASSERT_TRUE (p.build()) << p.error;
        // GL gives location -1 for a name that is missing or was optimised away, so this also
        // catches a uniform the shader no longer uses.
        for (size_t i = 0; i < p.uniforms.size(); ++i)
            EXPECT_GE (p.uniforms[i], 0) << vintry::SkyUniforms::names()[i];
        EXPECT_EQ (p.position, 0);

        // The values read back are the state's uniforms.
        vintry::SkyState state;
        state.speed = 1.3f;
        // Over a thousand on purpose: the uniform is expected to wrap to 1234.5 - 1000 = 234.5,
        // checked below, while the state keeps the full double.
        state.travel = 1234.5;
        state.smoother = { 0.2f, 0.4f, 0.3f };
        state.slideRate = 0.7f;
        state.drift = { 0.1f, 0.2f, 0.3f, 0.4f };
        state.cloudDrift = { 0.05f, 0.06f };
        // The two levels differ so that their weights can be told apart: 0.8 x 0.5 + 0.2 x 0.25 =
        // 0.45, where swapped weights would give 0.3.
        state.ear.hold = 0.5f;
        state.ear.fast = 0.25f;
        qmtest::Offscreen target (64, 32);
        // The first four numbers are the viewport, the last four the sky's origin and size. Those
        // four must match the call to skyUniforms below, or the comparison means nothing.
        p.draw (state, 0, 0, 64, 32, 3.0f, 4.0f, 60.0f, 20.0f);
        const auto u = vintry::skyUniforms (state, 3.0f, 4.0f, 60.0f, 20.0f);
        // The rows must stand in the order of the program's uniforms and their names. Short rows
        // are filled with zeros, and the widths below say how many entries of each count.
        const float expected[12][4] = { { u.origin[0], u.origin[1] },
                                        { u.size[0], u.size[1] },
                                        { u.travel },
                                        { u.speed },
                                        { u.warp },
                                        { u.focus },
                                        { u.roll },
                                        { u.slide },
                                        { u.drift[0], u.drift[1], u.drift[2], u.drift[3] },
                                        { u.cloudDrift[0], u.cloudDrift[1] },
                                        { u.shine },
                                        { u.cloudShine } };
        const int widths[12] = { 2, 2, 1, 1, 1, 1, 1, 1, 4, 2, 1, 1 };
        for (size_t i = 0; i < 12; ++i)
        {
            // Four floats hold the widest uniform here. The comparison is exact because a float
            // uniform is read back as it was set.
            GLfloat read[4] {};
            glGetUniformfv (p.program, p.uniforms[i], read);
            for (int k = 0; k < widths[i]; ++k)
                EXPECT_EQ (read[k], expected[i][k]) << vintry::SkyUniforms::names()[i] << "[" << k << "]";
        }
        EXPECT_NEAR (u.travel, 234.5f, 1e-3f);
        EXPECT_NEAR (u.shine, 0.8f * 0.5f + 0.2f * 0.25f, 1e-6f);
        p.release();
        EXPECT_EQ (p.program, 0u);
        EXPECT_EQ (p.buffer, 0u);
    }));
}

TEST (VintryGlSky, FramesDrawIntoTheSkyRectangleAndAnEmptyEditorStaysBlack)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    Sky s (screen);
    ASSERT_TRUE (s.create());
    ASSERT_FALSE (s.sky.hasFailed()) << logLines().joinIntoString ("\n");
    ASSERT_GT (screen.context().getRenderingScale(), 0.0);
    // The rectangles and probe points below are in pixels, which holds only while one unit is one
    // pixel.
    ASSERT_EQ (screen.context().getRenderingScale(), 1.0);

    // No size yet: a black frame and no step.
    juce::Image frame;
    ASSERT_TRUE (screen.run ([&] {
        qmtest::Offscreen target (200, 100);
        s.now += 0.02;
        s.sky.renderOpenGL();
        frame = target.read();
    }));
    EXPECT_EQ (s.sky.framesDrawn(), 0);
    EXPECT_EQ (s.sky.flight().travel, 0.0);
    EXPECT_TRUE (qmtest::colourNear (frame, 100, 50, juce::Colours::black, 0));

    // The sky's rectangle, the shield's, then the editor's size. The last equals the 200 x 100
    // target, so places in the editor are places in the image.
    s.sky.setPlaces ({ 10.0f, 20.0f, 100.0f, 40.0f }, { 10.0f, 25.0f, 100.0f, 35.0f }, { 200.0f, 100.0f });
    s.sky.drive = 1.0f;
    ASSERT_TRUE (screen.run ([&] {
        qmtest::Offscreen target (200, 100);
        s.now += 0.02;
        s.sky.renderOpenGL();
        frame = target.read();
        // Drawing narrows the viewport to the sky's rectangle. Reading it afterwards shows it was
        // put back to the whole target for whatever draws next.
        GLint viewport[4] {};
        glGetIntegerv (GL_VIEWPORT, viewport);
        EXPECT_EQ (viewport[2], 200);
        EXPECT_EQ (viewport[3], 100);
    }));
    EXPECT_EQ (s.sky.framesDrawn(), 1);
    // The step was dt 0.02 from the time the program was built (the empty frame kept it).
    EXPECT_NEAR (s.sky.flight().travel, 0.0, 0.01);
    // Together with the bound above: the ship did move, but by less than 0.01 in this one short
    // step.
    EXPECT_GT (s.sky.flight().travel, 0.0);
    const auto& p = s.sky.glProgram();
    // GL counts from the bottom, so y is 100 - (20 + 40) = 40.
    EXPECT_EQ (p.viewport, (std::array<int, 4> { 10, 40, 100, 40 }));
    // Top-left based in the image: rows 20..59 and columns 10..109 hold the sky, the rest is black.
    EXPECT_TRUE (qmtest::colourNear (frame, 5, 40, juce::Colours::black, 0));
    EXPECT_TRUE (qmtest::colourNear (frame, 60, 15, juce::Colours::black, 0));
    EXPECT_TRUE (qmtest::colourNear (frame, 60, 65, juce::Colours::black, 0));
    EXPECT_TRUE (qmtest::colourNear (frame, 115, 40, juce::Colours::black, 0));
    EXPECT_GT (frame.getPixelAt (60, 42).getBlue(), 8);
    // This point and the next lie one pixel inside opposite corners of the sky, so a rectangle
    // shifted or shrunk by a few pixels is caught.
    EXPECT_GT (frame.getPixelAt (11, 21).getBlue(), 0);
    EXPECT_GT (frame.getPixelAt (108, 58).getBlue(), 0);
}

TEST (VintryGlSky, FirstFramesMatchTheShadersTwin)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    Sky s (screen);
    ASSERT_TRUE (s.create());
    ASSERT_FALSE (s.sky.hasFailed()) << logLines().joinIntoString ("\n");
    // Swaps the shader's own choice of span for a fixed one. The text must match the shader's line
    // to the letter, otherwise nothing is replaced and both variants equal the original; the
    // streak check at high gain would then fail.
    const auto loops = [] (const char* span) {
        return juce::String (glsl::load ("vintry/sky.frag")).replace ("int span = sqrt (reach) + size > 0.15 ? 1 : 0;", span).toStdString();
    };
    // Span 0 looks only at a pixel's own cell, span 1 at the 3 x 3 cells around it. The second
    // serves as the complete picture.
    Sky oneCell (screen, loops ("int span = 0;")), nineCells (screen, loops ("int span = 1;"));
    ASSERT_TRUE (oneCell.create() && nineCells.create());
    ASSERT_FALSE (oneCell.sky.hasFailed() || nineCells.sky.hasFailed());
    const auto differing = [] (const juce::Image& a, const juce::Image& b) {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y);
        return n;
    };

    for (const auto& [value, name] : { std::pair { 0.0f, "sky-clean" }, { 1.0f, "sky-hi-gain" } })
    {
        const auto frame = firstFrame (s, value);
        ASSERT_TRUE (frame.isValid()) << name;
        ASSERT_EQ (frame.getWidth(), 1368);
        ASSERT_EQ (frame.getHeight(), 241);
        qmtest::saveShot (frame, name);
        const auto c = compare (frame, value);
        // Four steps of 255 leave room for the rounding of GPU and CPU arithmetic.
        EXPECT_LE (c.worst, 4) << name;
        // Must come before the ratio: it keeps the divisor from being zero and the sample large
        // enough for a ten per cent tolerance to mean something. With 200 stars in the twin, 180
        // to 220 on GL pass.
        ASSERT_GT (c.twinStars, 50) << name;
        EXPECT_NEAR ((double) c.glStars / c.twinStars, 1.0, 0.1) << name;

        // The focus (the windshield's centre) is drawn, not a hole.
        const auto focus = frame.getPixelAt (684, 31 + 105);
        EXPECT_GT (focus.getBlue() + focus.getRed(), 0) << name;

        // The sky's own test of when to visit the neighbours loses no streak.
        const auto one = firstFrame (oneCell, value), nine = firstFrame (nineCells, value);
        ASSERT_TRUE (one.isValid() && nine.isValid());
        EXPECT_EQ (differing (frame, nine), 0) << name;
        // Shows both sides of the choice: at the clean end one cell is enough, while at high gain
        // leaving out the neighbours visibly cuts streaks.
        if (value == 0.0f)
            EXPECT_EQ (differing (one, nine), 0) << "a slow ship's stars never leave their cells";
        else
            EXPECT_GT (differing (one, nine), 100) << "streaks at speed leave their cells";
    }
}

TEST (VintryGlSky, WithoutShadersOrWithABrokenShaderTheSkyFailsBlackAndSaysWhy)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    {
        // Each half of the test has its own home, so each can expect exactly one log line.
        qmtest::ScopedHome home;
        Sky s (screen);
        // Replaced before create(), which is where the sky asks.
        s.sky.runsShaders = [] { return false; };
        ASSERT_TRUE (s.create());
        EXPECT_TRUE (s.sky.hasFailed());
        const auto lines = logLines();
        ASSERT_EQ (lines.size(), 1);
        EXPECT_TRUE (lines[0].contains ("Test Host  |  GL: ")) << lines[0];
        EXPECT_TRUE (lines[0].endsWith ("|  the sky: this GL runs no shaders")) << lines[0];
        EXPECT_FALSE (firstFrame (s, 0.0f).isValid());
    }
    qmtest::ScopedHome home;
    // A call to an undeclared function does not compile, so the misspelt name breaks the fragment
    // shader alone and the log line must name that stage.
    Sky s (screen, juce::String (glsl::load ("vintry/sky.frag")).replace ("float r = length (uv);", "float r = lenth (uv);").toStdString());
    // Places are set so that the black frame below comes from the failure and not from an editor
    // without a size.
    s.sky.setPlaces (glassArea, shieldArea, { 1368.0f, 241.0f });
    ASSERT_TRUE (s.create());
    EXPECT_TRUE (s.sky.hasFailed());
    const auto lines = logLines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].contains (juce::String::fromUTF8 ("|  the sky: its shader did not build \xe2\x80\x94 fragment: "))) << lines[0];
    juce::Image frame;
    ASSERT_TRUE (screen.run ([&] {
        qmtest::Offscreen target (100, 40);
        // The target starts red, so black at the end proves that renderOpenGL cleared it even
        // though it drew no sky.
        glClearColor (1.0f, 0.0f, 0.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        s.sky.renderOpenGL();
        frame = target.read();
    }));
    EXPECT_TRUE (qmtest::colourNear (frame, 50, 20, juce::Colours::black, 0));
    EXPECT_EQ (s.sky.framesDrawn(), 0);
    EXPECT_FALSE (firstFrame (s, 1.0f).isValid());
}

TEST (VintryGlSky, FirstFramesThatCannotBeDrawnAnswerNullLater)
{
    {
        // Before any context exists.
        juce::ScopedJuceInitialiser_GUI framework;
        juce::OpenGLContext unattached;
        vintry::GlSky sky (unattached, "Test Host");
        Delivery d;
        sky.firstFrame (0.0f, glassArea, shieldArea, 1.0f, d.callback());
        // Even a request that can be refused at once is answered later, so a caller never has to
        // handle its callback running inside its own call.
        EXPECT_FALSE (d.called);
        ASSERT_TRUE (d.wait());
        EXPECT_FALSE (d.image.isValid());
    }
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    Sky s (screen);
    ASSERT_TRUE (s.create());
    // An empty area, one that is less than half a pixel wide, and one 100000 pixels wide: each has
    // to end in a null image, not in silence.
    for (const auto& area : { juce::Rectangle<float> (0, 0, 0, 0), juce::Rectangle<float> (0, 0, 0.4f, 20), juce::Rectangle<float> (0, 0, 100000, 50) })
    {
        Delivery d;
        s.sky.firstFrame (0.0f, area, area, 1.0f, d.callback());
        EXPECT_FALSE (d.called);
        ASSERT_TRUE (d.wait());
        EXPECT_FALSE (d.image.isValid()) << area.toString();
    }
}

TEST (VintryGlSkyLifetime, ASkyDeletedRightAfterAskingAnswersOnceOrNotAtAll)
{
    // The job keeps what it draws with; the answer comes, or none at all, never onto a
    // deleted sky.
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    // Declared outside the block, so a late answer still has somewhere to write once the sky is
    // gone.
    Delivery d;
    {
        // A bare GlSky, since the helper's destructor would first run a job on the screen. Here
        // the deletion follows the request directly.
        vintry::GlSky gone (screen.context(), "Test Host");
        ASSERT_TRUE (screen.run ([&] { gone.newOpenGLContextCreated(); }));
        gone.firstFrame (0.0f, { 0, 0, 40, 20 }, { 0, 0, 40, 20 }, 1.0f, d.callback());
    }
    // The result is not checked because no answer is allowed as well; that case takes the full ten
    // seconds.
    d.wait();
    if (d.called)
    {
        EXPECT_TRUE (d.image.isValid() && d.image.getWidth() == 40);
    }
    screen.run ([] {}); // the render thread has finished with the job
}

TEST (VintryGlSkyConcurrency, TheMessageThreadWritesDriveSteerAndPlacesWhileFramesRun)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    Sky s (screen);
    ASSERT_TRUE (s.create());
    // Set before the writer starts, so no frame meets an editor without a size and all 120 count
    // as drawn.
    s.sky.setPlaces ({ 0.0f, 0.0f, 160.0f, 60.0f }, { 0.0f, 10.0f, 160.0f, 50.0f }, { 160.0f, 60.0f });
    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            // Drive runs from 0 to 0.99, steer from -1 to 0.96 and the width from 160 to 199,
            // which stays within the 200-pixel target.
            s.sky.drive = (float) (i % 100) / 100.0f;
            s.sky.steer = (float) (i % 50) / 25.0f - 1.0f;
            const float w = 160.0f + (float) (i % 40);
            s.sky.setPlaces ({ 0.0f, 0.0f, w, 60.0f }, { 0.0f, 10.0f, w, 50.0f }, { w, 60.0f });
        }
    });
    // Two seconds of frames at 60 a second on the clock of the test.
    for (int frame = 0; frame < 120; ++frame)
        ASSERT_TRUE (screen.run ([&] {
            qmtest::Offscreen target (200, 60);
            s.now += 1.0 / 60.0;
            s.sky.renderOpenGL();
        }));
    // The flag must be set before the join, or the writer would loop for ever.
    stop = true;
    writer.join();
    EXPECT_EQ (s.sky.framesDrawn(), 120);
    // Two seconds at no more than 3 units a second, in either direction.
    EXPECT_NEAR (s.sky.flight().travel, 0.0, 2.0 * 3.0);
}

TEST (VintryGlSky, ALoweredRenderScaleDrawsFewerPixelsStretchedOntoTheSameSky)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    Sky s (screen);
    ASSERT_TRUE (s.create());
    ASSERT_FALSE (s.sky.hasFailed()) << logLines().joinIntoString ("\n");
    // Leaves margins of 20 pixels left and right and 10 above and below, which the black probes
    // further down rely on.
    s.sky.setPlaces ({ 20.0f, 10.0f, 400.0f, 120.0f }, { 20.0f, 25.0f, 400.0f, 105.0f }, { 440.0f, 140.0f });
    EXPECT_EQ (s.sky.takeFrameMs(), -1.0f) << "no frame yet";

    // The same moment of the flight at each scale: no step between the frames.
    const auto frameAt = [&] (float scale) {
        juce::Image frame;
        s.sky.renderScale = scale;
        EXPECT_TRUE (screen.run ([&] {
            qmtest::Offscreen target (440, 140);
            s.sky.renderOpenGL();
            frame = target.read();
        }));
        return frame;
    };
    const auto full = frameAt (1.0f);
    const auto half = frameAt (0.5f);
    const auto quarter = frameAt (0.25f);
    EXPECT_GE (s.sky.takeFrameMs(), 0.0f) << "each frame's draw time is noted";
    EXPECT_EQ (s.sky.takeFrameMs(), -1.0f) << "and taken once";
    // 400 x 0.25 = 100 and 120 x 0.25 = 30. The origin is 0, 0 and not the sky's place, because
    // the small picture is put there only when it is stretched.
    EXPECT_EQ (s.sky.glProgram().viewport, (std::array<int, 4> { 0, 0, 100, 30 })) << "a quarter across and down";

    // Outside the sky stays black; inside, the nebulae's broad colour is the full frame's.
    const auto mean = [] (const juce::Image& image, juce::Rectangle<int> area) {
        double r = 0, g = 0, b = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                r += c.getRed();
                g += c.getGreen();
                b += c.getBlue();
            }
        const double n = (double) area.getWidth() * area.getHeight();
        return std::array<double, 3> { r / n, g / n, b / n };
    };
    const juce::Rectangle<int> inside (20, 10, 400, 120);
    const auto reference = mean (full, inside);
    // Guards the comparisons below, which two black frames would pass.
    EXPECT_GT (reference[2], 4.0) << "the sky is drawn";
    for (const auto* scaled : { &half, &quarter })
    {
        for (const auto& [x, y] : { std::pair { 10, 70 }, { 430, 70 }, { 200, 5 }, { 200, 135 } })
            EXPECT_TRUE (qmtest::colourNear (*scaled, x, y, juce::Colours::black, 0)) << x << ", " << y;
        const auto m = mean (*scaled, inside);
        // Three steps plus 15 per cent: a reference of 20 allows 14 to 26. Fewer pixels blur the
        // stars, so only the averages can agree.
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR (m[c], reference[c], 3.0 + 0.15 * reference[c]) << "channel " << c;
        // Stretched, not shrunk into a corner: the far corner of the sky is drawn too.
        EXPECT_GT (mean (*scaled, { 380, 100, 40, 30 })[2], 0.5 * mean (full, { 380, 100, 40, 30 })[2]);
    }
}

TEST (VintryGlSky, APacedSkyShowsItsKeptPictureUntilDueThenFliesTheTimeBetween)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    // Two skies on one clock: one drawing every frame, one paced at 0.1 s.
    Sky every (screen), paced (screen);
    ASSERT_TRUE (every.create());
    ASSERT_TRUE (paced.create());
    ASSERT_FALSE (paced.sky.hasFailed()) << logLines().joinIntoString ("\n");
    for (auto* s : { &every, &paced })
        s->sky.setPlaces ({ 10.0f, 20.0f, 100.0f, 40.0f }, { 10.0f, 25.0f, 100.0f, 35.0f }, { 200.0f, 100.0f });
    paced.sky.skyInterval = 0.1;
    const auto frame = [&screen] (Sky& s, double dt) {
        juce::Image image;
        // Moves only the clock of the sky passed in. Both start at 50, so the two skies stay level
        // only when given equal steps.
        s.now += dt;
        EXPECT_TRUE (screen.run ([&] {
            qmtest::Offscreen target (200, 100);
            s.sky.renderOpenGL();
            image = target.read();
        }));
        return image;
    };
    const auto samePixels = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return a.getBounds() == b.getBounds();
    };
    // At the clean detent the ship holds 0.05 units a second: travel is 0.05 x the time flown.
    const auto flown = [] (const Sky& s) { return s.sky.flight().travel / 0.05; };

    const auto first = frame (paced, 0.02);
    EXPECT_TRUE (samePixels (first, frame (every, 0.02))) << "the same sky through the kept picture";
    EXPECT_GT (first.getPixelAt (60, 42).getBlue(), 8);
    EXPECT_EQ (paced.sky.skyFramesDrawn(), 1);
    EXPECT_NEAR (flown (paced), 0.02, 1e-5);

    // Asked again before its time (a part repainted): the same picture, the flight waits.
    const auto again = frame (paced, 0.03);
    EXPECT_TRUE (samePixels (first, again));
    EXPECT_EQ (paced.sky.framesDrawn(), 2);
    EXPECT_EQ (paced.sky.skyFramesDrawn(), 1);
    EXPECT_NEAR (flown (paced), 0.02, 1e-5);

    // Due: the 0.1 s since the last drawn frame in steps of 0.05, not one clamped step.
    frame (paced, 0.07);
    EXPECT_EQ (paced.sky.skyFramesDrawn(), 2);
    EXPECT_NEAR (flown (paced), 0.12, 1e-5);
    frame (every, 0.1);
    EXPECT_NEAR (flown (every), 0.02 + 0.05, 1e-5) << "every frame: one step of at most 0.05 s";
    // A stall flies 0.25 s at most.
    frame (paced, 3.0);
    EXPECT_NEAR (flown (paced), 0.12 + 0.25, 1e-5);
    EXPECT_EQ (paced.sky.skyFramesDrawn(), 3);

    // A new place or a new render scale draws anew at once.
    paced.sky.setPlaces ({ 20.0f, 20.0f, 100.0f, 40.0f }, { 20.0f, 25.0f, 100.0f, 35.0f }, { 200.0f, 100.0f });
    // The sky now covers columns 20 to 119, so column 15 belonged only to the old place and column
    // 115 only to the new one.
    const auto moved = frame (paced, 0.01);
    EXPECT_EQ (paced.sky.skyFramesDrawn(), 4);
    EXPECT_TRUE (qmtest::colourNear (moved, 15, 40, juce::Colours::black, 0)) << "the old place is black";
    EXPECT_GT (moved.getPixelAt (115, 40).getBlue(), 0) << "the new one drawn";
    paced.sky.renderScale = 0.5f;
    frame (paced, 0.01);
    EXPECT_EQ (paced.sky.skyFramesDrawn(), 5);
    // The same scale again and too early: the kept picture is reused, so the change of scale
    // forced one drawing and not one per frame.
    frame (paced, 0.01);
    EXPECT_EQ (paced.sky.skyFramesDrawn(), 5);
    EXPECT_EQ (paced.sky.framesDrawn(), 7);

    // Unpaced again, every frame draws.
    paced.sky.skyInterval = 0.0;
    frame (paced, 0.01);
    EXPECT_EQ (paced.sky.skyFramesDrawn(), 6);
}
