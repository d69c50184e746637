// The Ice world's snow pass on Mesa: no snow draws nothing, a storm shows flakes brighter than
// the sky, and a flake streams toward the glass as the rover travels.

#include "amps/ostrel/worlds/Terrain.h"
#include "gl/Gpu.h"
#include "support/gl/GlKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce::gl;

namespace
{
// Each flake takes six vertices, so the vertex array is sized for 2600 * 6 = 15600. The same count
// goes to uCount and bounds the search for a flake in the second test, so the three must change
// together.
constexpr int width = 320, height = 160, count = 2600;
constexpr float sky[] { 0.10f, 0.12f, 0.20f };

struct Snow
{
    // The defaults are the full storm at a standstill: every flake, no travel, time zero. A test
    // changes only the field it is about.
    float snow = 1.0f, travel = 0.0f, time = 0.0f, speed = 5.0f;
    // A range of flakes by index. first + flakes must not pass count, the number the vertex array
    // is sized for.
    int first = 0, flakes = count;
};

std::vector<std::uint8_t> drawSnow (qmtest::GlScreen& screen, const Snow& s)
{
    std::vector<std::uint8_t> frame;
    // The GL work runs inside this call. A failed ASSERT in it leaves only the lambda, so a
    // program that does not link gives back an empty frame.
    screen.run ([&] {
        std::string error;
        const GLuint program = gpu::linkProgram (glsl::shaderText ("ice/snow.vert", glsl::Stage::plain), glsl::shaderText ("ice/snow.frag", glsl::Stage::plain), error);
        ASSERT_NE (program, 0u) << error;
        GLuint buffer = 0;
        const GLuint array = gpu::attributeless (buffer, count * 6);
        qmtest::Offscreen target (width, height);
        glDisable (GL_DEPTH_TEST);
        glClearColor (sky[0], sky[1], sky[2], 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        glEnable (GL_BLEND);
        glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram (program);
        const auto at = [program] (const char* name) { return glGetUniformLocation (program, name); };
        const auto projection = worlds::projection ((double) width / height);
        glUniformMatrix4fv (at ("uProj"), 1, GL_FALSE, projection.data());
        glUniform2f (at ("uResolution"), (float) width, (float) height);
        glUniform1f (at ("uTravel"), s.travel);
        glUniform1f (at ("uTime"), s.time);
        glUniform1f (at ("uSpeed"), s.speed);
        glUniform1f (at ("uSnow"), s.snow);
        glUniform1f (at ("uCount"), (float) count);
        glUniform1f (at ("uGlint"), 0.0f);
        glBindVertexArray (array);
        // Starting at first * 6 keeps gl_VertexID the same as in a full draw, so a flake drawn
        // alone has the vertex numbers it has in the storm.
        glDrawArrays (GL_TRIANGLES, s.first * 6, s.flakes * 6);
        glBindVertexArray (0);
        glUseProgram (0);
        glDisable (GL_BLEND);
        frame = target.bytes();
        glDeleteVertexArrays (1, &array);
        glDeleteBuffers (1, &buffer);
        glDeleteProgram (program);
    });
    return frame;
}

int brighterThanSky (const std::vector<std::uint8_t>& frame, int& minX, int& maxX, int& minY, int& maxY)
{
    int lit = 0;
    // Starting values that the first lit pixel replaces. With nothing lit they stay put and the
    // box means nothing, so callers look at the count first.
    minX = minY = 1 << 20;
    maxX = maxY = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto* p = &frame[((size_t) y * width + (size_t) x) * 4];
            // Red alone decides. The sky's 0.10 * 255 = 25.5 rounds to 26, and the margin of 3
            // makes 30 the first red value that counts as a flake.
            if (p[0] <= std::lround (sky[0] * 255) + 3)
                continue;
            ++lit;
            minX = std::min (minX, x);
            maxX = std::max (maxX, x);
            minY = std::min (minY, y);
            maxY = std::max (maxY, y);
        }
    return lit;
}

TEST (IceSnow, NoStormDrawsNothingAndAStormShowsFlakes)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    Snow calm;
    calm.snow = 0.0f;
    const auto none = drawSnow (screen, calm);
    ASSERT_EQ (none.size(), (size_t) width * height * 4);
    for (size_t i = 0; i < none.size(); i += 4)
        ASSERT_EQ (none[i], (std::uint8_t) std::lround (sky[0] * 255)) << "pixel " << i / 4;

    int x0, x1, y0, y1;
    const auto storm = drawSnow (screen, Snow {});
    EXPECT_GT (brighterThanSky (storm, x0, x1, y0, y1), 200);
    // Half a storm shows fewer flakes: they join in index order.
    Snow half;
    half.snow = 0.5f;
    // Both calls write the same four bounds, which are not read here; only the two counts matter.
    EXPECT_LT (brighterThanSky (drawSnow (screen, half), x0, x1, y0, y1), brighterThanSky (storm, x0, x1, y0, y1));
}

TEST (IceSnow, AFlakeComesNearerAsTheRoverTravels)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    // A flake ahead in the middle of the view, found with the CPU twin of the programs' hash.
    int chosen = -1;
    for (int p = 0; p < count && chosen < 0; ++p)
    {
        const double r1 = glsl::hs ((std::uint32_t) p, 1), r2 = glsl::hs ((std::uint32_t) p, 2);
        const double r3 = glsl::hs ((std::uint32_t) p, 3), r4 = glsl::hs ((std::uint32_t) p, 4);
        // The fraction of r3 spreads the depths from 0.7 up to 36.7: r3 = 0.25 gives 9.7, inside
        // the window asked for below.
        const double z = (r3 - std::floor (r3)) * 36.0 + 0.7;
        const double x = (2.0 * r1 - 1.0) * 22.0 * (0.35 + 0.65 * z / 36.0) + 0.4 * std::sin (20.0 * r4);
        const double y = r2 * 12.0 - 6.5;
        // The sideways limits grow with depth as the view does: at z = 10 they are 1.38 across and
        // 0.92 up or down. The lower depth bound of 8 is well over the 4.0 of travel used below.
        if (z > 8.0 && z < 14.0 && std::abs (x) < 0.6 * z * 0.23 && std::abs (y) < 0.4 * z * 0.23)
            chosen = p;
    }
    ASSERT_GE (chosen, 0);
    Snow far, near;
    far.first = near.first = chosen;
    // One flake alone, with the same index, time and speed in both frames, so travel is the only
    // thing that can change its size.
    far.flakes = near.flakes = 1;
    near.travel = 4.0f;
    int fx0, fx1, fy0, fy1, nx0, nx1, ny0, ny1;
    const int farLit = brighterThanSky (drawSnow (screen, far), fx0, fx1, fy0, fy1);
    const int nearLit = brighterThanSky (drawSnow (screen, near), nx0, nx1, ny0, ny1);
    ASSERT_GT (farLit, 0);
    EXPECT_GT (nearLit, farLit);
    // Both ends of a box count, hence the + 1: a single lit pixel is 1 by 1. The stop on farLit
    // above keeps unset bounds out of the far box.
    EXPECT_GT ((nx1 - nx0 + 1) * (ny1 - ny0 + 1), (fx1 - fx0 + 1) * (fy1 - fy0 + 1));
}
} // namespace
