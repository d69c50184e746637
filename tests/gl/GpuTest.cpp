/*
 * Tests the GPU helpers in a live GL context: linking, drawing without vertex data, saving state,
 * compiling the embedded shaders and measuring the CPU time of Mesa's rasteriser threads. A test
 * that needs GL makes a GlScreen, skips where there is none and hands its GL calls to screen.run
 * as a function, which copies out results through captured variables. An ASSERT inside such a
 * function leaves that function only, not the test. The tests of renderer names and thread folders
 * work on plain text and need no context.
 */
#include "gl/Gpu.h"

#include "support/gl/GlKit.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>

#include <unistd.h>

using namespace juce::gl;

namespace
{
// Goes in front of a shader text, since GLSL accepts #version only before other statements.
const std::string version150 = "#version 150\n";

// Times 255 the three channels are exactly 51, 102 and 153, the colour that the frame is checked
// for.
const std::string flatFragment = version150 + "out vec4 fragColor;\nvoid main() { fragColor = vec4 (0.2, 0.4, 0.6, 1.0); }\n";

// A program name that exists in the context, among the first few hundred.
int programsAlive()
{
    int alive = 0;
    // glIsProgram may be asked about any number, so names can be probed blindly. Comparing the
    // count before and after a failed link shows a program left behind; names from 512 up are not
    // seen.
    for (GLuint name = 1; name < 512; ++name)
        alive += glIsProgram (name) == GL_TRUE ? 1 : 0;
    return alive;
}

// One full-screen triangle of the program over the framebuffer's viewport, from the
// attribute-less array, without depth test, blending or dithering.
void drawFullScreen (GLuint program, GLuint array)
{
    // Each of these three can change or drop what the fragment shader writes, and the hash test
    // needs its bytes to arrive exactly.
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_BLEND);
    glDisable (GL_DITHER);
    glUseProgram (program);
    glBindVertexArray (array);
    // Three vertices with no data of their own: the vertex shader has to place them by their
    // index.
    glDrawArrays (GL_TRIANGLES, 0, 3);
    glBindVertexArray (0);
    glUseProgram (0);
}

// The lowbias32 hash as written down, to check the programs' twin against.
uint32_t lowbias32 (uint32_t x)
{
    x ^= x >> 16;
    // Products wrap modulo 2^32 here as they do for uint in GLSL, so both sides can agree in every
    // bit.
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Scaling by a power of two is exact in double, so the only rounding is the cast to float. The
// range includes 1: for 0xffffffff the result rounds up to 1.0f.
float unitOf (uint32_t h)
{
    return (float) ((double) h * 0x1p-32);
}

// The four bytes of a read-back pixel (bottom row first) as one little-endian word.
uint32_t wordAt (const std::vector<uint8_t>& bytes, int width, int x, int row)
{
    // Rows are packed without padding at 4 bytes a pixel. In a frame 64 wide, x = 3 in row 1
    // starts at byte (64 + 3) * 4 = 268. Nothing checks the range, so x and row must lie inside
    // the frame.
    const uint8_t* p = bytes.data() + ((size_t) row * (size_t) width + (size_t) x) * 4u;
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}
} // namespace

TEST (Gpu, WithoutACurrentContextNothingRuns)
{
    // No GlScreen is made here on purpose: both calls must give their answer when there is no
    // context to ask.
    EXPECT_EQ (gpu::versionText(), "");
    EXPECT_FALSE (gpu::canRun());
}

TEST (Gpu, ProgramsFailByStageAndLink)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        EXPECT_TRUE (gpu::canRun());
        const auto version = gpu::versionText();
        EXPECT_NE (version.find ("llvmpipe"), std::string::npos) << version;
        // The first and the last " / " differ only if there are at least two, so the text must
        // have three parts or more. It also fails if there is none.
        EXPECT_NE (version.find (" / "), version.rfind (" / ")) << version;

        // The vertex stage fails: its message only (the fragment is never compiled), no program.
        std::string error = "untouched";
        // Each failing link below must bring the count back to this number.
        const int before = programsAlive();
        // The fragment text is broken as well and contains the word "also", so a message from that
        // stage would be caught by the two searches below.
        EXPECT_EQ (gpu::linkProgram (version150 + "void main() { gl_Position = nonsense; }\n",
                                     version150 + "void main() { also broken }\n", error),
                   0u);
        EXPECT_TRUE (error.starts_with ("vertex: ")) << error;
        EXPECT_GT (error.size(), std::string ("vertex: ").size());
        EXPECT_EQ (error.find ("fragment"), std::string::npos) << error;
        EXPECT_EQ (error.find ("also"), std::string::npos) << error;
        EXPECT_EQ (programsAlive(), before);

        error.clear();
        // The vertex stage is a good one here, so the failure must come from the fragment stage.
        EXPECT_EQ (gpu::linkProgram (glsl::load ("common/sky.vert").insert (0, version150), version150 + "void main() { x; }\n", error),
                   0u);
        EXPECT_TRUE (error.starts_with ("fragment: ")) << error;
        EXPECT_EQ (programsAlive(), before);

        // Both compile but a declared function is defined nowhere.
        error.clear();
        // A function that is declared and called but not defined is legal when a stage is compiled
        // and becomes an error only at the link.
        EXPECT_EQ (gpu::linkProgram (version150 + "float f();\nvoid main() { gl_Position = vec4 (f()); }\n", flatFragment, error),
                   0u);
        EXPECT_TRUE (error.starts_with ("link: ")) << error;
        EXPECT_GT (error.size(), std::string ("link: ").size());
        EXPECT_EQ (programsAlive(), before);

        // An empty source (a failed load) fails at the compile step.
        error.clear();
        // load returns an empty text for an unknown path, so a caller who passes it straight on
        // still gets a message that names the stage.
        EXPECT_EQ (gpu::linkProgram (glsl::load ("common/none.vert"), flatFragment, error), 0u);
        EXPECT_TRUE (error.starts_with ("vertex: ")) << error;
    }));
}

TEST (Gpu, AttributesBindAfterLocationZero)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        const std::string vertex = version150 + "in vec2 aPos;\nin float aSide;\nvoid main() { gl_Position = vec4 (aPos, aSide, 1.0); }\n";
        std::string error = "untouched";
        // aPos is not in the list and must still get location 0; the list adds to that default and
        // does not replace it.
        const GLuint plain = gpu::linkProgram (vertex, flatFragment, error, { { { "aSide", 2 } } });
        ASSERT_NE (plain, 0u) << error;
        // Success does not clear the error text, so a caller must judge by the returned name and
        // not by whether the text is empty.
        EXPECT_EQ (error, "untouched");
        EXPECT_EQ (glGetAttribLocation (plain, "aPos"), 0);
        EXPECT_EQ (glGetAttribLocation (plain, "aSide"), 2);

        const gpu::Attribute moved[] = { { "aSide", 1 }, { "aPos", 3 } };
        // The list may also move aPos itself: location 3 must win over the default 0.
        const GLuint program = gpu::linkProgram (vertex, flatFragment, error, moved);
        ASSERT_NE (program, 0u) << error;
        EXPECT_EQ (glGetAttribLocation (program, "aPos"), 3);
        EXPECT_EQ (glGetAttribLocation (program, "aSide"), 1);
        glDeleteProgram (plain);
        glDeleteProgram (program);
    }));
}

TEST (Gpu, VertexIdTriangleFillsTheFrame)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    juce::Image frame;
    ASSERT_TRUE (screen.run ([&] {
        std::string error;
        const GLuint program = gpu::linkProgram (version150 + glsl::load ("common/sky.vert"), flatFragment, error);
        ASSERT_NE (program, 0u) << error;
        GLuint buffer = 0;
        // Two objects come back, the vertex array as the result and its buffer through the
        // argument. The caller owns both and deletes both below.
        const GLuint array = gpu::attributeless (buffer, 3);
        ASSERT_NE (array, 0u);
        ASSERT_NE (buffer, 0u);

        // Attribute 0 reads three zero floats from the buffer; nothing stays bound.
        GLint bound = -1;
        // Another array may be bound at this point, as long as it is not the new one. The buffer
        // binding is held to 0 exactly.
        glGetIntegerv (GL_VERTEX_ARRAY_BINDING, &bound);
        EXPECT_NE ((GLuint) bound, array);
        glGetIntegerv (GL_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ (bound, 0);
        glBindVertexArray (array);
        GLint enabled = 0, size = 0, type = 0, stride = -1, normalised = -1, source = 0;
        // These values belong to the vertex array, so it must be bound while they are read. Each
        // variable starts at a value the checks reject, so a query that writes nothing is noticed.
        glGetVertexAttribiv (0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv (0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        glGetVertexAttribiv (0, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        glGetVertexAttribiv (0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        glGetVertexAttribiv (0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
        glGetVertexAttribiv (0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &source);
        EXPECT_EQ (enabled, GL_TRUE);
        EXPECT_EQ (size, 1);
        EXPECT_EQ (type, (GLint) GL_FLOAT);
        EXPECT_EQ (stride, 0);
        EXPECT_EQ (normalised, GL_FALSE);
        EXPECT_EQ ((GLuint) source, buffer);
        GLint bytes = 0;
        glBindBuffer (GL_ARRAY_BUFFER, buffer);
        glGetBufferParameteriv (GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
        // Three floats of 4 bytes, one for each vertex of the triangle.
        EXPECT_EQ (bytes, 12);
        // Filled with ones, so that a read which delivers nothing cannot pass for zeros.
        float zeros[3] = { 1, 1, 1 };
        glGetBufferSubData (GL_ARRAY_BUFFER, 0, 12, zeros);
        EXPECT_EQ (zeros[0] + zeros[1] + zeros[2], 0.0f);
        glBindBuffer (GL_ARRAY_BUFFER, 0);

        qmtest::Offscreen target (64, 32);
        ASSERT_TRUE (target.complete());
        glBindVertexArray (0);
        // Magenta is a colour the program does not draw, so any pixel the triangle misses stands
        // out.
        glClearColor (1, 0, 1, 1);
        glClear (GL_COLOR_BUFFER_BIT);
        drawFullScreen (program, array);
        // The pixels must be fetched while the context is current; the checks after run work on
        // this copy.
        frame = target.read();
        glDeleteVertexArrays (1, &array);
        glDeleteBuffers (1, &buffer);
        glDeleteProgram (program);
    }));
    ASSERT_EQ (frame.getWidth(), 64);
    ASSERT_EQ (frame.getHeight(), 32);
    qmtest::saveShot (frame, "vertex-id-triangle");
    EXPECT_EQ (qmtest::shareNear (frame, frame.getBounds(), juce::Colour (51, 102, 153), 1), 1.0);
}

TEST (Gpu, SavedStateRestoresWhatItSaved)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        struct State
        {
            GLfloat colour[4];
            GLfloat depth;
            GLboolean mask[4];
            GLboolean depthMask;
            bool scissor;
        };
        // Asks GL itself and not the SavedState object, so the comparisons show the state that
        // drawing would really meet.
        const auto read = [] {
            State s {};
            glGetFloatv (GL_COLOR_CLEAR_VALUE, s.colour);
            glGetFloatv (GL_DEPTH_CLEAR_VALUE, &s.depth);
            glGetBooleanv (GL_COLOR_WRITEMASK, s.mask);
            glGetBooleanv (GL_DEPTH_WRITEMASK, &s.depthMask);
            s.scissor = glIsEnabled (GL_SCISSOR_TEST) == GL_TRUE;
            return s;
        };
        const auto expectState = [] (const State& s, const State& expected, const char* when) {
            for (int i = 0; i < 4; ++i)
            {
                EXPECT_FLOAT_EQ (s.colour[i], expected.colour[i]) << when << " clear colour " << i;
                EXPECT_EQ (s.mask[i], expected.mask[i]) << when << " colour mask " << i;
            }
            EXPECT_FLOAT_EQ (s.depth, expected.depth) << when;
            EXPECT_EQ (s.depthMask, expected.depthMask) << when;
            EXPECT_EQ (s.scissor, expected.scissor) << when;
        };
        // The state expected while a SavedState is alive. These are GL's initial values, with
        // which a clear reaches every channel, the depth and the whole target.
        const State opened { { 0, 0, 0, 0 }, 1.0f, { GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE }, GL_TRUE, false };

        // Both values are needed: the scissor test must come back on if it was on and stay off if
        // it was off.
        for (const bool scissor : { true, false })
        {
            // Differs from the opened state in colour, depth and both masks, so a part that is not
            // saved or not put back shows up. The fractions are exact in binary and survive the
            // round trip.
            const State set { { 0.25f, 0.5f, 0.75f, 0.125f }, 0.5f, { GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE }, GL_FALSE, scissor };
            glClearColor (set.colour[0], set.colour[1], set.colour[2], set.colour[3]);
            glClearDepth (set.depth);
            glColorMask (set.mask[0], set.mask[1], set.mask[2], set.mask[3]);
            glDepthMask (set.depthMask);
            if (scissor)
                glEnable (GL_SCISSOR_TEST);
            else
                glDisable (GL_SCISSOR_TEST);
            {
                gpu::SavedState saved;
                expectState (read(), opened, "while saved");
                saved.restore();
                expectState (read(), set, "restored");
                // Set after the explicit restore and before the destructor runs. If the destructor
                // restored again, red would be back at 0.25.
                glClearColor (1, 1, 1, 1);
            }
            EXPECT_FLOAT_EQ (read().colour[0], 1.0f) << "a second restore at the end of the scope changes nothing";

            {
                // Nothing happens inside this scope: the constructor opens the state and the
                // destructor alone must put it back.
                gpu::SavedState saved;
            }
            // The clear colour has been white since the block above, so that is what was saved
            // here; the rest is still as set.
            auto expected = set;
            expected.colour[0] = expected.colour[1] = expected.colour[2] = expected.colour[3] = 1.0f;
            expectState (read(), expected, "restored at the end of the scope");
        }
        // Clears obey the masks and the scissor test, so these go back to normal before the
        // context is used for anything else.
        glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask (GL_TRUE);
        glDisable (GL_SCISSOR_TEST);
    }));
}

TEST (Gpu, EveryCompleteStageOfTheTableCompiles)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (screen.run ([] {
        int stages = 0;
        for (const std::string path : glsl::embeddedPaths())
        {
            const bool vertex = path.ends_with (".vert");
            if (! vertex && ! path.ends_with (".frag"))
                continue; // included pieces, compiled inside the stages that include them
            // The first search finds a snippet include at the start of any later line, and
            // starts_with covers the first line, which has no line end before it.
            if (glsl::find (path).find ("\n#include <") != std::string_view::npos || glsl::find (path).starts_with ("#include <"))
                continue; // takes constant blocks its scene writes; that scene's tests compile it with them
            auto source = glsl::load (path);
            // An empty text means that the load failed; this names the path here, before a
            // compiler message can confuse matters.
            ASSERT_FALSE (source.empty()) << path;
            // GLSL 1.x texts are brought to 1.50 as their programs load them.
            const bool older = source.find ("gl_FragColor") != std::string::npos || source.find ("attribute ") != std::string::npos;
            if (older)
                source = vertex ? glsl::upgradeVertex (source, version150) : glsl::upgradeFragment (source, version150);
            // Stages that read heights take the height read their scene defines for their stage.
            const std::string heightRead = source.find ("HTEX") == std::string::npos ? ""
                                           : vertex                                  ? "#define HTEX(uv) textureLod(uHeight, uv, 0.0)\n"
                                                                                     : "#define HTEX(uv) texture(uHeight, uv)\n";
            // The program is never linked. It exists because compileShader takes one, and it is
            // deleted after each stage.
            const GLuint program = glCreateProgram();
            std::string error;
            // An upgraded text already begins with its #version line, so the line is added only to
            // the others.
            EXPECT_TRUE (gpu::compileShader (program, vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, (older ? "" : version150) + heightRead + source, error))
                << path << ": " << error;
            glDeleteProgram (program);
            ++stages;
        }
        // Shows that the skips above did not pass over every path.
        EXPECT_GT (stages, 0);
    }));
}

TEST (Gpu, HashesOfTheProgramsMatchTheirDefinition)
{
    // Bit-exact across CPU and GPU: row 0 ih, row 1 hcell, row 2 hs, as their bytes.
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    // floatBitsToUint is part of core GLSL only from 3.30 on, so version 150 would not do.
    const std::string version330 = "#version 330\n";
    // Each pixel carries one 32-bit value, lowest byte in red and highest in alpha. A byte divided
    // by 255 comes back unchanged from an 8-bit channel. gl_FragCoord lies at pixel centres, such
    // as 0.5, and the cast to uint cuts it to the column or row.
    const std::string fragment = version330 + glsl::expandText (R"(#include "common/hcell.glsl"
#include "common/hs.glsl"
out vec4 fragColor;
void main()
{
    uint i = uint (gl_FragCoord.x);
    uint row = uint (gl_FragCoord.y);
    uint v = row == 0u ? ih (i * 2654435761u + 12345u)
           : row == 1u ? floatBitsToUint (hcell (ivec2 (int (i) - 32, 7 - 3 * int (i)), 99u))
                       : floatBitsToUint (hs (i, 4242u));
    fragColor = vec4 (float (v & 255u), float ((v >> 8u) & 255u), float ((v >> 16u) & 255u), float (v >> 24u)) / 255.0;
}
)");
    // expandText gives an empty text when an include fails, which would leave nothing but the
    // version line.
    ASSERT_NE (fragment, version330);
    std::vector<uint8_t> frame;
    ASSERT_TRUE (screen.run ([&] {
        std::string error;
        const GLuint program = gpu::linkProgram (version330 + glsl::load ("common/sky.vert"), fragment, error);
        ASSERT_NE (program, 0u) << error;
        GLuint buffer = 0;
        const GLuint array = gpu::attributeless (buffer, 3);
        // 64 columns for i from 0 to 63, and one row for each of the three hashes.
        qmtest::Offscreen target (64, 3);
        drawFullScreen (program, array);
        frame = target.bytes();
        glDeleteVertexArrays (1, &array);
        glDeleteBuffers (1, &buffer);
        glDeleteProgram (program);
    }));
    ASSERT_EQ (frame.size(), 64u * 3u * 4u);
    for (uint32_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ (wordAt (frame, 64, (int) i, 0), lowbias32 (i * 2654435761u + 12345u)) << i;
        // The same cells as in the shader, from (-32, 7) at i = 0 to (31, -182) at i = 63. The
        // cast takes negative numbers modulo 2^32, so -32 becomes 4294967264, which keeps the
        // products below free of signed overflow.
        const auto cx = (uint32_t) ((int) i - 32), cz = (uint32_t) (7 - 3 * (int) i);
        // The products come before the ^. The seed is mixed with z and hashed first, and that hash
        // is then mixed with x, so the order of the coordinates matters.
        const float cell = unitOf (lowbias32 (cx * 0x9E3779B1u ^ lowbias32 (cz * 0x85EBCA77u ^ 99u)));
        // The bits are compared, not the float values, so a difference in the last place already
        // fails.
        EXPECT_EQ (wordAt (frame, 64, (int) i, 1), std::bit_cast<uint32_t> (cell)) << i;
        const float particle = unitOf (lowbias32 (i * 0x9E3779B1u ^ lowbias32 (4242u * 0x85EBCA77u)));
        EXPECT_EQ (wordAt (frame, 64, (int) i, 2), std::bit_cast<uint32_t> (particle)) << i;
    }
}

// Mesa's rasteriser threads as it counts them, from renderer texts of real drivers.
TEST (Gpu, SoftwareRenderersAndTheirRasteriserThreads)
{
    // For llvmpipe a value made only of digits is taken, with 0 raised to 1. Unset, empty, "many"
    // and "-3" fall back to the number of CPUs, which is itself raised to at least 1. The other
    // two software renderers count as one thread whatever the variable says, and hardware counts
    // as 0.
    const struct
    {
        const char* renderer;
        const char* lpNumThreads;
        int cpus, threads;
    } cases[] = {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, 5, 5 },
        { "llvmpipe (LLVM 15.0.6, 256 bits)", "", 15, 15 },
        { "llvmpipe (LLVM 15.0.6, 256 bits)", "2", 15, 2 },
        { "llvmpipe (LLVM 15.0.6, 256 bits)", "0", 15, 1 },
        { "llvmpipe (LLVM 15.0.6, 256 bits)", "many", 7, 7 },
        { "llvmpipe (LLVM 15.0.6, 256 bits)", "-3", 7, 7 },
        { "llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, 0, 1 },
        { "softpipe", "8", 15, 1 },
        { "Software Rasterizer", nullptr, 15, 1 },
        // A hardware driver built with LLVM is no software renderer.
        { "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-17-amd64)", "4", 15, 0 },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", nullptr, 8, 0 },
        { "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", nullptr, 8, 0 },
        { "", nullptr, 8, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.renderer) + ", LP_NUM_THREADS " + (c.lpNumThreads != nullptr ? c.lpNumThreads : "unset"));
        EXPECT_EQ (gpu::rasteriserThreads (c.renderer, c.lpNumThreads, c.cpus), c.threads);
        // No column of its own is needed: a renderer in the table is a software one exactly when
        // its thread count is above 0.
        EXPECT_EQ (gpu::isSoftwareRenderer (c.renderer), c.threads > 0);
    }

    // This process: the CPUs it may run on, as the kernel lists them.
    int allowed = 0;
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());
    // The list mixes single numbers and ranges: "0-3,8" gives 3 - 0 + 1 = 4 and then 1, so 5.
    // getIntValue on a whole range stops at the dash and so reads its start.
    for (const auto& line : lines)
        if (line.startsWith ("Cpus_allowed_list:"))
            for (const auto& range : juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (":", false, false).trim(), ",", ""))
                allowed += range.contains ("-") ? range.fromFirstOccurrenceOf ("-", false, false).getIntValue() - range.getIntValue() + 1 : 1;
    // Without this, an unreadable status file would leave 0 as the expected thread count.
    ASSERT_GT (allowed, 0);
    const char* set = std::getenv ("LP_NUM_THREADS");
    // Applies the table's rule to whatever LP_NUM_THREADS this run was given. The test of *set is
    // needed because containsOnly is true for an empty string.
    EXPECT_EQ (gpu::rasteriserThreads ("llvmpipe"), set != nullptr && juce::String (set).containsOnly ("0123456789") && *set != 0
                                                        ? std::max (juce::String (set).getIntValue(), 1)
                                                        : allowed);
    EXPECT_EQ (gpu::rasteriserThreads ("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), 0);
}

TEST (Gpu, TheRendererNameIsTheContextsOwn)
{
    // Must come before the GlScreen, while no context can be current.
    EXPECT_EQ (gpu::rendererName(), "") << "no context";
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    std::string name, version;
    ASSERT_TRUE (screen.run ([&] {
        name = gpu::rendererName();
        version = gpu::versionText();
    }));
    EXPECT_FALSE (name.empty());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ (version.rfind (name + " / ", 0), 0u) << version;
    EXPECT_TRUE (gpu::isSoftwareRenderer (name)) << name << ": the tests run on Mesa's software GL";
}

TEST (Gpu, RasteriserSecondsSumTheLlvmpipeThreadsOfATaskFolder)
{
    const juce::TemporaryFile folder;
    // TemporaryFile only picks an unused name; the folder is made at that path by the next line.
    const auto tasks = folder.getFile();
    ASSERT_TRUE (tasks.createDirectory());
    // Builds the folder of one thread as Linux lays it out under /proc: comm holds the name,
    // schedstat and stat hold the times. A null argument leaves that file out, which is how the
    // fallback to stat is reached.
    const auto task = [&tasks] (const char* id, const char* comm, const char* schedstat, const char* stat) {
        const auto dir = tasks.getChildFile (id);
        ASSERT_TRUE (dir.createDirectory());
        ASSERT_TRUE (dir.getChildFile ("comm").replaceWithText (comm));
        if (schedstat != nullptr)
        {
            ASSERT_TRUE (dir.getChildFile ("schedstat").replaceWithText (schedstat));
        }
        if (stat != nullptr)
        {
            ASSERT_TRUE (dir.getChildFile ("stat").replaceWithText (stat));
        }
    };
    // -1 stands for "nothing to measure" and must stay distinct from 0, which would be threads
    // that have not yet worked.
    EXPECT_EQ (gpu::rasteriserSeconds (tasks.getFullPathName().toRawUTF8()), -1.0) << "no threads";
    task ("100", "editor_cpu\n", "9000000000 5 6\n", nullptr);
    task ("101", "OpenGL Renderer\n", "7000000000 5 6\n", nullptr);
    EXPECT_EQ (gpu::rasteriserSeconds (tasks.getFullPathName().toRawUTF8()), -1.0) << "none of Mesa's";
    // Nanoseconds on the CPU, the first field of each rasteriser's schedstat.
    task ("102", "llvmpipe-0\n", "1250000000 40 7\n", nullptr);
    task ("103", "llvmpipe-1\n", "750000000 40 7\n", nullptr);
    // 1.25 s and 0.75 s. The 9 s and 7 s of the two other threads would be plain to see if the
    // names were not checked.
    EXPECT_NEAR (gpu::rasteriserSeconds (tasks.getFullPathName().toRawUTF8()), 2.0, 1e-9);
    // Without schedstat, the user and system ticks of stat (fields 14 and 15), a name with
    // spaces and parentheses before them.
    const double tick = (double) ::sysconf (_SC_CLK_TCK);
    // The name contains a closing parenthesis, so fields can be counted only from the last one: S
    // is field 3, which makes 30 and 20 fields 14 and 15. At 100 ticks a second these 50 ticks add
    // 0.5 s.
    task ("104", "llvmpipe-2\n", nullptr, "104 (llvmpipe (2) x) S 1 1 1 0 -1 4194368 0 0 0 0 30 20 0 0 20 0 1 0\n");
    EXPECT_NEAR (gpu::rasteriserSeconds (tasks.getFullPathName().toRawUTF8()), 2.0 + 50.0 / tick, 1e-9);
    EXPECT_EQ (gpu::rasteriserSeconds ("/nonexistent/task"), -1.0);
    EXPECT_EQ (gpu::rasteriserSeconds (nullptr), -1.0);
}

TEST (Gpu, ThisProcesssRasterisersAndRenderThreadCountTheirWork)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    // A hundred frames' fragments run on Mesa's llvmpipe threads; the thread that asks waits.
    double before = -2.0, after = -2.0, threadBefore = -2.0, threadAfter = -2.0;
    ASSERT_TRUE (screen.run ([&] {
        std::string error;
        const GLuint program = gpu::linkProgram (version150 + glsl::load ("common/sky.vert"), flatFragment, error);
        ASSERT_NE (program, 0u) << error;
        GLuint buffer = 0;
        const GLuint array = gpu::attributeless (buffer, 3);
        qmtest::Offscreen target (1024, 1024);
        // Read once the program and the target are ready, so that their cost stays out of the
        // difference.
        before = gpu::rasteriserSeconds();
        // Concerns the calling thread, so both readings have to be taken in here, on the thread
        // that issues the drawing.
        threadBefore = gpu::threadCpuSeconds();
        for (int i = 0; i < 100; ++i)
        {
            drawFullScreen (program, array);
            // Waits until the frame is really drawn. Without it, work could still be queued when
            // the second readings are taken.
            glFinish();
        }
        after = gpu::rasteriserSeconds();
        threadAfter = gpu::threadCpuSeconds();
        glDeleteVertexArrays (1, &array);
        glDeleteBuffers (1, &buffer);
        glDeleteProgram (program);
    }));
    // A negative reading means that no rasteriser thread was found. The skip has to stand out
    // here, since GTEST_SKIP returns only from the function it is in.
    if (before < 0.0)
        GTEST_SKIP() << "no rasteriser threads here (LP_NUM_THREADS=0 or another renderer)";
    EXPECT_GT (after, before);
    EXPECT_GE (threadBefore, 0.0);
    // Only a fall is ruled out. The thread that asks mostly waits while others draw, so no growth
    // can be demanded of it.
    EXPECT_GE (threadAfter, threadBefore);
}
