// The terrain engine's field set and GL half on Mesa: the build and its maps, the vertex-stage
// height read against the CPU's, the frame pipeline's sizes, reuse and timing, the lattice's
// uploads and morph band, program errors, and the picture across the world's seam.

#include "amps/ostrel/worlds/TerrainGl.h"
#include "support/gl/GlKit.h"
#include "support/gl/TestTerrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace juce::gl;

namespace
{
// The field is built on the first call and kept for the rest of the process, so the tests that
// share it pay for one build. It is handed out const: a test that wants to alter a field takes a
// copy, as the second-build check does, or fills its own, as the morph test does.
const worlds::TerrainField& builtField()
{
    static const worlds::TerrainField field = [] {
        worlds::TerrainField f;
        f.build (qmtest::TestTerrain::recipe());
        return f;
    }();
    return field;
}

TEST (TerrainField, BuildsOnceWithItsMipsMapsAndScales)
{
    const auto& f = builtField();
    ASSERT_TRUE (f.built);
    // Four channels are interleaved per texel, rows first, so channel c of texel (z, x) sits at (z
    // * 1024 + x) * 4 + c.
    ASSERT_EQ (f.height.size(), 1024u * 1024u * 4u);
    // Halving from 1024 down to a single texel gives 11 levels, since 1024 >> 10 is 1.
    ASSERT_EQ (f.mips.size(), 11u);
    for (size_t level = 0; level < f.mips.size(); ++level)
        EXPECT_EQ (f.mips[level].size(), (size_t) (1024 >> level) * (size_t) (1024 >> level) * 4) << level;
    EXPECT_EQ (f.mips[0], f.height);
    // Box averages of the level above, checked at a few texels and at the last level.
    for (auto [level, z, x, c] : { std::tuple { 1, 0, 0, 0 }, { 3, 17, 99, 2 }, { 10, 0, 0, 3 } })
    {
        const auto& above = f.mips[(size_t) level - 1];
        const int side = 1024 >> (level - 1);
        const auto at = [&] (int zz, int xx) { return above[((size_t) zz * (size_t) side + (size_t) xx) * 4 + (size_t) c]; };
        const float expected = 0.25f * (at (2 * z, 2 * x) + at (2 * z, 2 * x + 1) + at (2 * z + 1, 2 * x) + at (2 * z + 1, 2 * x + 1));
        EXPECT_FLOAT_EQ (f.mips[(size_t) level][((size_t) z * (size_t) (side / 2) + (size_t) x) * 4 + (size_t) c], expected);
    }
    for (int c = 0; c < 4; ++c)
    {
        // The bounds start at the opposite ends of the expected range, so they reach 0 and 1 only
        // if the channel really holds such values.
        float lo = 1.0f, hi = 0.0f;
        for (size_t t = (size_t) c; t < f.height.size(); t += 4)
        {
            lo = std::min (lo, f.height[t]);
            hi = std::max (hi, f.height[t]);
        }
        // The low end can be exact because the minimum less itself is zero. The high end is the
        // range times its rounded reciprocal, which need not come to exactly 1, hence the
        // tolerance below.
        EXPECT_EQ (lo, 0.0f) << c;
        EXPECT_NEAR (hi, 1.0f, 1e-6f) << c; // scaled by the reciprocal of the range, as the recipe says
    }
    // Map 1 holds R and B, map 2 G and A, each by its own scale.
    const auto r = worlds::gradientPlane (f.height, 0), g = worlds::gradientPlane (f.height, 1);
    // A gradient plane holds two floats per texel, so texel 5000 (row 4, column 904) is at 2 *
    // 5000 there and at 4 * 5000 in the four-byte maps. The two byte checks take the first
    // component of R and the second of G, so a swapped channel or a scale taken from the wrong map
    // shows up.
    EXPECT_EQ (f.scales[0], worlds::gradientScale (r));
    EXPECT_EQ (f.scales[2], worlds::gradientScale (g));
    EXPECT_EQ (f.gradient1[4 * 5000], worlds::snorm8 (r[2 * 5000] / f.scales[0]));
    EXPECT_EQ (f.gradient2[4 * 5000 + 1], worlds::snorm8 (g[2 * 5000 + 1] / f.scales[2]));
    ASSERT_EQ (f.detail.size(), 256u * 256u * 4u);
    int loB = 255, hiB = 0;
    for (size_t t = 0; t < f.detail.size(); t += 4)
    {
        loB = std::min (loB, (int) f.detail[t + 2]);
        hiB = std::max (hiB, (int) f.detail[t + 2]);
        // Alpha must be opaque throughout; the fatal form stops at the first bad texel instead of
        // reporting up to 65536 of them.
        ASSERT_EQ (f.detail[t + 3], 255);
    }
    EXPECT_EQ (loB, 0);
    EXPECT_EQ (hiB, 255);

    // The copy carries the built state with it. The value -7 lies outside the normalised 0 to 1
    // range, so it can survive only if the second build leaves the heights alone.
    worlds::TerrainField again = f;
    again.height[0] = -7.0f; // a second build must not redo anything
    again.build (qmtest::TestTerrain::recipe());
    EXPECT_EQ (again.height[0], -7.0f);
}

TEST (TerrainField, HeightAndLevelUniformsAsNumbers)
{
    // The negative coordinate tells floor from truncation: -1.25 splits into cell -2 and fraction
    // 0.75, where truncation would give -1 and -0.25.
    const auto u = worlds::heightUniforms (-1.25, 250000.75, { { { 700.0, 0.1, 0.2 }, { 190.0, 0.0, 0.0 }, { 7000.0, 0.0, 0.0 } } });
    EXPECT_EQ (u.camCell, (std::array<float, 2> { -2.0f, 250000.0f }));
    EXPECT_FLOAT_EQ (u.camFrac[0], 0.75f);
    EXPECT_FLOAT_EQ (u.camFrac[1], 0.75f);
    // The offset comes from the whole cell, reduced to one period in double before it narrows to
    // float. Here -2 / 700 wraps to about 0.99714 and the layer's own 0.1 is added afterwards,
    // giving about 1.09714, so an offset may exceed 1. In the next check 250000 / 190 leaves about
    // 0.78947.
    EXPECT_FLOAT_EQ (u.texOff[0][0], (float) (-2.0 / 700.0 - std::floor (-2.0 / 700.0) + 0.1));
    EXPECT_FLOAT_EQ (u.texOff[1][1], (float) (250000.0 / 190.0 - std::floor (250000.0 / 190.0)));

    std::vector<worlds::TerrainLevel> levels (9);
    // The levels have to be placed first, because levelUniforms reads their origins.
    worlds::placeLevels (levels, 1234.5, 678.25, 0.0);
    for (int i = 0; i < 9; ++i)
    {
        const auto l = worlds::levelUniforms (levels, i, u);
        // Level 8 is the outermost of the nine and has no coarser neighbour to morph towards. Cell
        // sizes double per level, from 1 at level 0 to 256 at level 8.
        EXPECT_EQ (l.morphOn, i == 8 ? 0.0f : 1.0f) << i;
        EXPECT_EQ (l.cellSize, (float) std::ldexp (1.0, i));
        // The origin is sent relative to the camera's cell, and subtracting the cell -2 in u adds
        // 2. The levels were placed around a different point, which does not matter to this
        // subtraction.
        EXPECT_FLOAT_EQ (l.origin[0], (float) (levels[(size_t) i].originX + 2.0));
    }
}

TEST (TerrainGl, VertexHeightReadEqualsTheCpuAt10000Points)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    const auto& field = builtField();
    // The fixed seed repeats the same points from run to run. The range of -3 to 3 takes in
    // negative coordinates and several periods, so wrapping is compared as well as filtering.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> spread (-3.0f, 3.0f);
    std::vector<float> uv (20000);
    for (auto& v : uv)
        v = spread (random);
    std::vector<float> read;
    ASSERT_TRUE (screen.run ([&] {
        // Each vertex writes its sample to a pixel of its own in a 100 by 100 grid. Vertex 234
        // takes column 34, row 2, and the added 0.5 puts it on the pixel's centre, at -0.31, -0.95
        // in clip space. The level of detail is given explicitly because a vertex stage has no
        // derivatives to choose one from.
        const std::string vertex = R"(#version 150
#define HTEX(uv) textureLod(uHeight, uv, 0.0)
uniform sampler2D uHeight;
in vec2 aUv;
flat out vec4 vValue;
void main()
{
    vec2 pixel = vec2 (float (gl_VertexID % 100), float (gl_VertexID / 100)) + 0.5;
    gl_Position = vec4 (pixel / 50.0 - 1.0, 0.0, 1.0);
    vValue = HTEX (aUv);
}
)";
        std::string error;
        read = qmtest::pointValues (
            vertex, "aUv", uv, field, [] (GLuint) {}, error);
        ASSERT_FALSE (read.empty()) << error;
    }));
    // A fatal assertion inside the lambda leaves only the lambda, so the size is checked again
    // here before the loop indexes 10000 points of four channels.
    ASSERT_EQ (read.size(), 40000u);
    double worst = 0.0;
    for (int i = 0; i < 10000; ++i)
        for (int c = 0; c < 4; ++c)
            worst = std::max (worst, (double) std::abs (read[(size_t) i * 4 + (size_t) c]
                                                        - worlds::sampleField (field.height, c, uv[(size_t) i * 2], uv[(size_t) i * 2 + 1])));
    EXPECT_LE (worst, 1e-6);
}

TEST (TerrainGl, FramePipelineSizesReuseTimingAndRelease)
{
    // Each tuple is width, height, scale and the expected size. A side never falls below 2 in
    // these cases (1 x 1 gives 2 x 2), odd sizes are kept, and 418 * 0.25 = 104.5 becomes 104.
    for (auto [w, h, s, tw, th] : { std::tuple { 100, 40, 0.5f, 50, 20 }, { 4, 4, 0.5f, 2, 2 }, { 1, 1, 1.0f, 2, 2 }, { 3, 5, 1.0f, 3, 5 }, { 1672, 418, 0.25f, 418, 104 } })
        EXPECT_EQ (worlds::TerrainFrame::targetSize (w, h, s), (std::array<int, 2> { tw, th })) << w << "x" << h << " at " << s;

    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([&] {
        worlds::TerrainFrame frame;
        std::vector<std::uint8_t> pixels;
        int pw = 0, ph = 0;
        EXPECT_FALSE (frame.readPixels (pixels, pw, ph));

        qmtest::Offscreen host (120, 60);
        int draws = 0;
        // The painter counts its calls and fills whatever target it is given with green, so both
        // the number of passes and the place the result lands can be read back.
        const auto paint = [&draws] (int w, int h) {
            ++draws;
            glViewport (0, 0, w, h);
            glClearColor (0.0f, 1.0f, 0.0f, 1.0f);
            glClear (GL_COLOR_BUFFER_BIT);
        };
        // With a width of 0 the render must return without painting or creating a target. The
        // binding is read while the host is bound, and the same value is passed to the later
        // renders as the framebuffer to blit into.
        GLint bound = 0;
        host.bind();
        frame.render (0, 40, 1.0f, 0, 0, 0, paint);
        glGetIntegerv (GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ (draws, 0);
        EXPECT_EQ (frame.framebuffer(), 0u);
        EXPECT_NE (bound, 0); // the host's framebuffer is still the one bound

        // The painter draws into a 50 x 20 target, which is then stretched to 100 x 40 at (10, 5)
        // in the host.
        frame.render (100, 40, 0.5f, (GLuint) bound, 10, 5, paint);
        EXPECT_EQ (draws, 1);
        const GLuint first = frame.framebuffer();
        ASSERT_TRUE (frame.readPixels (pixels, pw, ph));
        EXPECT_EQ (pw, 50);
        EXPECT_EQ (ph, 20);
        EXPECT_EQ (pixels[1], 255);
        // Blitted into the host at (10, 5) to (110, 45), nothing outside.
        const auto hostBytes = host.bytes();
        const auto green = [&] (int x, int y) { return hostBytes[((size_t) y * 120 + (size_t) x) * 4 + 1]; };
        EXPECT_EQ (green (11, 6), 255);
        EXPECT_EQ (green (108, 43), 255);
        EXPECT_EQ (green (5, 3), 0);
        EXPECT_EQ (green (115, 50), 0);

        // The frame's own draws member sets how many times one render calls the painter, so the
        // local counter goes from 1 to 4. The size has not changed, so the same framebuffer must
        // be reused.
        frame.draws = 3;
        frame.render (100, 40, 0.5f, (GLuint) bound, 0, 0, paint);
        EXPECT_EQ (draws, 4);
        EXPECT_EQ (frame.framebuffer(), first);
        frame.draws = 1;
        // A width of 90 at half scale needs a 45-pixel target, so this render has to resize.
        frame.render (90, 40, 0.5f, (GLuint) bound, 0, 0, paint);
        EXPECT_EQ (frame.pixelWidth(), 45);

        // CPU timing: frames 0, 60 and 120 of the count are timed and only they move the time.
        frame.forceCpuTiming = true;
        worlds::TerrainFrame timed;
        timed.forceCpuTiming = true;
        std::vector<int> changed;
        // A timed frame is recognised by its reading differing from the one before it. The loop
        // runs 121 times so that index 120 is included.
        float last = timed.frameMs();
        for (int i = 0; i < 121; ++i)
        {
            timed.render (64, 32, 1.0f, (GLuint) bound, 0, 0, paint);
            if (timed.frameMs() != last)
                changed.push_back (i);
            last = timed.frameMs();
        }
        EXPECT_EQ (changed, (std::vector<int> { 0, 60, 120 }));
        EXPECT_GE (timed.frameMs(), 0.0f);

        // With the probe's queries (Mesa offers them) a time arrives once a query completes.
        worlds::TerrainFrame queried;
        queried.probeTimers();
        for (int i = 0; i < 8; ++i)
            queried.render (64, 32, 1.0f, (GLuint) bound, 0, 0, paint);
        // Finishing lets the pending queries complete, and the ninth render then gives the frame a
        // chance to collect one. The time is checked only where timer queries are available.
        glFinish();
        queried.render (64, 32, 1.0f, (GLuint) bound, 0, 0, paint);
        if (queried.timerQueries())
        {
            EXPECT_GE (queried.frameMs(), 0.0f);
        }

        // Release must run while the context is current, so it happens inside the lambda.
        // Afterwards each frame is back in the state it had before its first render: no
        // framebuffer, no width and nothing to read.
        for (auto* f : { &frame, &timed, &queried })
        {
            f->release();
            EXPECT_EQ (f->framebuffer(), 0u);
            EXPECT_EQ (f->pixelWidth(), 0);
            EXPECT_FALSE (f->readPixels (pixels, pw, ph));
            EXPECT_FALSE (f->timerQueries());
        }
        // GL holds an error until it is asked for, so one check at the end also reports errors
        // raised by earlier calls in this block.
        EXPECT_EQ (glGetError(), (GLenum) GL_NO_ERROR);
    }));
}

TEST (TerrainGl, LatticeUploadsOnlyMovedHolesAndProgramsNameThemselves)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([&] {
        worlds::TerrainLattice lattice;
        lattice.build (9);
        // The return value counts the levels whose indices were uploaded, here levels 1 to 8.
        EXPECT_EQ (lattice.place (5000.0, 7000.0, 0.4), 8); // every level but the finest is cut
        EXPECT_EQ (lattice.place (5000.0, 7000.0, 0.4), 0); // a second frame in place uploads nothing
        // A full level is 128 x 128 cells of two triangles, or 98304 indices. The hole for the
        // next finer level takes out 64 x 64 cells, or 24576 indices, which leaves 73728.
        for (int i = 1; i < 9; ++i)
            EXPECT_EQ (lattice.levels()[(size_t) i].indexCount, 73728) << i;
        EXPECT_EQ (lattice.levels()[0].indexCount, 98304);
        lattice.release();
        EXPECT_FALSE (lattice.built());

        std::string error;
        // The vertex stage is valid and only the fragment stage uses an undeclared name, so the
        // message must name both the program and the stage that failed.
        const auto program = gpu::buildProgram ("broken", "#version 150\nvoid main() { gl_Position = vec4 (0.0); }\n",
                                                "#version 150\nout vec4 c; void main() { c = nope; }\n", error);
        EXPECT_EQ (program, 0u);
        EXPECT_TRUE (juce::String (error).startsWith (juce::CharPointer_UTF8 ("the broken shader did not build \xe2\x80\x94 fragment: ")))
            << error;
        EXPECT_EQ (glGetError(), (GLenum) GL_NO_ERROR);
    }));
}

// The morph contract, captured by transform feedback: the inner 97 x 97 block never morphs,
// the outermost level never morphs, and a sloped field keeps its slope through the morph.
TEST (TerrainGl, MorphBandLeavesTheInnerBlockAndTheOutermostLevel)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    // The flat field isolates the alpha band, with a constant height. The ramp then shows whether
    // morphing shifts the height, as it rises along x in the first channel only.
    for (bool sloped : { false, true })
    {
        worlds::TerrainField field;
        field.height.assign (1024u * 1024u * 4u, 0.5f);
        if (sloped)
            for (int z = 0; z < 1024; ++z)
                for (int x = 0; x < 1024; ++x)
                    field.height[((size_t) z * 1024 + (size_t) x) * 4] = (float) x / 2048.0f;
        // This field is filled by hand instead of by build, so its mips, maps and built flag must
        // be set here as well before the upload.
        field.mips = worlds::mipChain (field.height, 1024);
        field.gradient1.assign (1024u * 1024u * 4u, 128);
        field.gradient2 = field.gradient1;
        field.detail.assign (256u * 256u * 4u, 128);
        field.built = true;

        for (float morphOn : { 1.0f, 0.0f })
        {
            std::vector<float> captured (129u * 129u * 2u);
            ASSERT_TRUE (screen.run ([&] {
                const auto compile = [] (GLenum stage, const std::string& text) {
                    const GLuint shader = glCreateShader (stage);
                    const char* source = text.c_str();
                    glShaderSource (shader, 1, &source, nullptr);
                    glCompileShader (shader);
                    return shader;
                };
                const GLuint program = glCreateProgram();
                const GLuint vs = compile (GL_VERTEX_SHADER, qmtest::TestTerrain::vertexSource());
                const GLuint fs = compile (GL_FRAGMENT_SHADER, qmtest::TestTerrain::fragmentSource());
                glAttachShader (program, vs);
                glAttachShader (program, fs);
                // Attribute locations and feedback varyings take effect only at link time, so both
                // are set before glLinkProgram. The order of the names fixes the captured layout:
                // height at i * 2, alpha at i * 2 + 1.
                glBindAttribLocation (program, 0, "aGrid");
                const char* varyings[] { "vHeight", "vAlpha" };
                glTransformFeedbackVaryings (program, 2, varyings, GL_INTERLEAVED_ATTRIBS);
                glLinkProgram (program);
                // The compile helper does not look at its result; a stage that failed to compile
                // makes the link fail, so this one check covers both.
                GLint linked = 0;
                glGetProgramiv (program, GL_LINK_STATUS, &linked);
                ASSERT_EQ (linked, 1);
                auto textures = worlds::uploadFieldTextures (field);

                // Vertices go in row by row, which gives vertex row * 129 + column, the index the
                // checks below use to find its captured pair.
                std::vector<float> grid;
                for (int row = 0; row < 129; ++row)
                    for (int column = 0; column < 129; ++column)
                        grid.insert (grid.end(), { (float) column, (float) row });
                GLuint array = 0, buffer = 0, feedback = 0;
                glGenVertexArrays (1, &array);
                glBindVertexArray (array);
                glGenBuffers (1, &buffer);
                glBindBuffer (GL_ARRAY_BUFFER, buffer);
                glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (grid.size() * sizeof (float)), grid.data(), GL_STATIC_DRAW);
                glEnableVertexAttribArray (0);
                glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
                glGenBuffers (1, &feedback);
                glBindBuffer (GL_TRANSFORM_FEEDBACK_BUFFER, feedback);
                glBufferData (GL_TRANSFORM_FEEDBACK_BUFFER, (GLsizeiptr) (captured.size() * sizeof (float)), nullptr, GL_STATIC_READ);
                glBindBufferBase (GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedback);

                glUseProgram (program);
                worlds::bindFieldTextures (textures);
                glUniform1i (glGetUniformLocation (program, "uHeight"), 0);
                // With a zero offset and origin and a cell size of 2, grid column c lies at x =
                // 2c, which is where the 2.0 * column / 700.0 of the expected height comes from.
                glUniform2f (glGetUniformLocation (program, "uTexOff0"), 0.0f, 0.0f);
                glUniform2f (glGetUniformLocation (program, "uLvlOrigin"), 0.0f, 0.0f);
                glUniform1f (glGetUniformLocation (program, "uCellSize"), 2.0f);
                glUniform1f (glGetUniformLocation (program, "uMorphOn"), morphOn);
                const std::array<float, 16> identity { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
                glUniformMatrix4fv (glGetUniformLocation (program, "uViewProj"), 1, GL_FALSE, identity.data());
                // Only the vertex stage's outputs are wanted, so rasterising is switched off
                // during the capture. Drawing points captures each vertex exactly once and in
                // order, and the feedback mode has to match the draw mode.
                glEnable (GL_RASTERIZER_DISCARD);
                glBeginTransformFeedback (GL_POINTS);
                glDrawArrays (GL_POINTS, 0, 129 * 129);
                glEndTransformFeedback();
                glDisable (GL_RASTERIZER_DISCARD);
                // The capture must be ended before its buffer is read back.
                glGetBufferSubData (GL_TRANSFORM_FEEDBACK_BUFFER, 0, (GLsizeiptr) (captured.size() * sizeof (float)), captured.data());

                glUseProgram (0);
                glBindVertexArray (0);
                glDeleteBuffers (1, &feedback);
                glDeleteBuffers (1, &buffer);
                glDeleteVertexArrays (1, &array);
                worlds::deleteFieldTextures (textures);
                glDeleteShader (vs);
                glDeleteShader (fs);
                glDeleteProgram (program);
            }));
            int morphed = 0;
            for (int row = 0; row < 129; ++row)
                for (int column = 0; column < 129; ++column)
                {
                    const size_t i = (size_t) row * 129 + (size_t) column;
                    const float h = captured[i * 2], alpha = captured[i * 2 + 1];
                    // b is the ring number counted from the centre vertex, the larger of the two
                    // axis distances. Alpha is 0 up to ring 48 (columns 16 to 112, the 97-wide
                    // block), 7/15 at ring 55 and 1 at ring 63, and the clamp holds it at 1 on the
                    // edge ring 64.
                    const int b = std::max (std::abs (column - 64), std::abs (row - 64));
                    const float expectedAlpha = std::clamp ((b - 48) / 15.0f, 0.0f, 1.0f) * morphOn;
                    ASSERT_NEAR (alpha, expectedAlpha, 1e-6) << column << "," << row;
                    morphed += alpha > 0.0f;
                    // The unmorphed height as the CPU reads it; on a linear ramp the morph's
                    // average of two neighbours is the same height. Columns 0 and 1 touch the
                    // ramp's wrap at u = 0 and are left out.
                    if (sloped && column < 2)
                        continue;
                    // Heights are scaled by 60, so the flat field gives 30 everywhere. The largest
                    // coordinate is 256 / 700, so the grid never reaches the ramp's far end.
                    const float expectedHeight = 60.0f * worlds::sampleField (field.height, 0, 2.0 * column / 700.0, 2.0 * row / 700.0);
                    ASSERT_NEAR (h, expectedHeight, 2e-3) << column << "," << row << " sloped " << sloped;
                }
            // The count shows that the switch acts: some vertices morph when it is on and none
            // when it is off.
            EXPECT_EQ (morphed > 0, morphOn > 0.0f);
        }
    }
}

// Six centimetres apart across the world's seam, the same terrain in the same picture.
TEST (TerrainGl, TheTerrainContinuesAcrossTheSeam)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    std::vector<std::uint8_t> before, after;
    ASSERT_TRUE (screen.run ([&] {
        qmtest::TestTerrain terrain;
        std::string error;
        ASSERT_TRUE (terrain.build (error)) << error;
        qmtest::Offscreen host (160, 40);
        terrain.z = 12345.5;
        // The two positions are 0.03 short of 665000 and 0.03 past zero. That length is a whole
        // number of each period used in the uniforms test: 950 of 700, 3500 of 190 and 95 of 7000.
        terrain.x = 664999.97;
        terrain.render (160, 40, 0);
        int w = 0, h = 0;
        // The same frame draws both pictures, so the first must be copied out before the second
        // render replaces it.
        ASSERT_TRUE (terrain.frame.readPixels (before, w, h));
        terrain.x = 0.03;
        terrain.render (160, 40, 0);
        ASSERT_TRUE (terrain.frame.readPixels (after, w, h));
        terrain.release();
    }));
    ASSERT_EQ (before.size(), after.size());
    int differing = 0, ground = 0;
    for (size_t i = 0; i < before.size(); i += 4)
    {
        // Only red is compared, and a difference of up to 12 is let through, because the camera
        // really has moved by six centimetres.
        differing += std::abs ((int) before[i] - (int) after[i]) > 12;
        ground += before[i + 2] == 64; // the terrain's blue (0.25), not the sky's (0.3)
    }
    // Two pictures of bare sky would match without proving anything, so more than a tenth of the
    // pixels must be ground. Dividing by 4 turns bytes into pixels.
    EXPECT_GT (ground, (int) before.size() / 4 / 10) << "the view should hold ground";
    EXPECT_LE (differing, (int) before.size() / 4 / 50) << "more than 2 % of the pixels changed across the seam";
}
} // namespace
