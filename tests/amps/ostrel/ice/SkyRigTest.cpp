// The Ice world's sky on Mesa with the sky rig: the horizon colour below the horizon whatever
// lies there, Jupiter's disc 18 degrees wide, the aurora only on the planet, stars above the
// horizon; and Io's path repeating and continuous where the scene clock wraps.

#include "amps/ostrel/ice/SkyRig.h"
#include "amps/ostrel/ice/IceWorld.h"
#include "amps/ostrel/worlds/TerrainGl.h"
#include "support/gl/GlKit.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce::gl;

namespace
{
using kelbry::SkyRig;

constexpr int width = 400, height = 200;
// The tangent of half the view's height. The width's is this times width / height, here twice as
// much, which keeps pixels square.
constexpr double tanHalf = worlds::tanHalfHeight;
const float horizon[] { 0.74f, 0.80f, 0.90f }, mist[] { 0.52f, 0.61f, 0.76f };

struct View
{
    // The shear moves the view axis up the picture: at 0.2 it lands at 0.2 of the half height over
    // the centre, row 120 of 200 from the bottom. With no pitch that is also where the horizon
    // lies.
    double heading = 0.0, pitch = 0.0, shear = 0.2;
    float aurora = 0.0f;
    bool jupiter = true;
    std::array<double, 3> sun = SkyRig::get().sun;
};

std::vector<std::uint8_t> drawSky (qmtest::GlScreen& screen, const View& view)
{
    std::vector<std::uint8_t> frame;
    screen.run ([&] {
        std::string error;
        const GLuint program = gpu::linkProgram (glsl::shaderText ("common/sky.vert", glsl::Stage::plain), glsl::shaderText ("ice/sky.frag", glsl::Stage::plain), error);
        ASSERT_NE (program, 0u) << error;
        // Every texel holds the same value, so the detail texture brings no pattern of its own
        // into the colours the tests compare.
        std::vector<std::uint8_t> detail (256 * 256 * 4, 128);
        const GLuint texture = worlds::uploadByteTexture (256, detail.data());
        GLuint buffer = 0;
        const GLuint array = gpu::attributeless (buffer, 3);
        qmtest::Offscreen target (width, height);
        glDisable (GL_DEPTH_TEST);
        glUseProgram (program);
        // Unit 1 is the one uDetail names below. The active unit then goes back to 0, so later
        // texture calls do not land on unit 1 by accident.
        glActiveTexture (GL_TEXTURE1);
        glBindTexture (GL_TEXTURE_2D, texture);
        glActiveTexture (GL_TEXTURE0);
        const auto at = [program] (const char* name) { return glGetUniformLocation (program, name); };
        const auto v3 = [&] (const char* name, const std::array<double, 3>& v) { glUniform3f (at (name), (float) v[0], (float) v[1], (float) v[2]); };
        const auto& rig = SkyRig::get();
        const auto basis = worlds::cameraBasis (view.heading, view.pitch);
        v3 ("uSun", view.sun);
        v3 ("uJup", rig.jupiter);
        glUniform3fv (at ("uHorizon"), 1, horizon);
        glUniform3fv (at ("uMist"), 1, mist);
        glUniform1f (at ("uHazeK"), 0.0003125f);
        glUniform1f (at ("uSnow"), 0.0f);
        glUniform1f (at ("uSunInt"), 2.0f);
        glUniform1i (at ("uDetail"), 1);
        v3 ("uCamFwd", basis.forward);
        v3 ("uCamRight", basis.right);
        v3 ("uCamUp", basis.up);
        glUniform2f (at ("uTanHalf"), (float) (tanHalf * width / height), (float) tanHalf);
        glUniform1f (at ("uShear"), (float) view.shear);
        glUniform1f (at ("uTime"), 100.0f);
        glUniform1f (at ("uPxAng"), (float) (2.0 * tanHalf / height));
        v3 ("uJupR", rig.jupiterRight);
        v3 ("uJupU", rig.jupiterUp);
        v3 ("uJupAxis", rig.jupiterAxis);
        // Io is placed for the same 100 seconds that uTime holds; change one and the other must
        // follow.
        v3 ("uIo", rig.ioAt (100.0));
        glUniform1f (at ("uJupSin"), (float) rig.jupiterSin);
        // Without Jupiter the limit is a cosine of 2. The dot product of two unit vectors does not
        // exceed 1, so no direction can reach it and the rest of the view stays the same.
        glUniform1f (at ("uJupCos"), view.jupiter ? (float) rig.jupiterCos : 2.0f);
        glUniform1f (at ("uIoSin"), (float) rig.ioSin);
        glUniform1f (at ("uAurora"), view.aurora);
        glBindVertexArray (array);
        glDrawArrays (GL_TRIANGLES, 0, 3);
        glBindVertexArray (0);
        glUseProgram (0);
        frame = target.bytes();
        glDeleteVertexArrays (1, &array);
        glDeleteBuffers (1, &buffer);
        glDeleteTextures (1, &texture);
        glDeleteProgram (program);
    });
    return frame;
}

const std::uint8_t* pixel (const std::vector<std::uint8_t>& frame, int x, int y)
{
    return &frame[((size_t) y * width + (size_t) x) * 4]; // rows bottom-up, as GL reads them
}

// The view direction at a pixel centre, as the program forms it.
std::array<double, 3> dirOf (const View& v, int x, int y)
{
    const auto b = worlds::cameraBasis (v.heading, v.pitch);
    // Pixel centres mapped to -1..1: column 0 of 400 gives -0.99875 and column 199 gives -0.0025,
    // so no column lies exactly on the axis.
    const double nx = (x + 0.5) / width * 2.0 - 1.0, ny = (y + 0.5) / height * 2.0 - 1.0;
    std::array<double, 3> d;
    // Forward, plus right and up scaled by the view's tangents. The shear is taken off ny, so with
    // 0.2 the row at ny = 0.2 looks straight along forward. This has to follow the uniforms that
    // drawSky sends.
    for (size_t i = 0; i < 3; ++i)
        d[i] = b.forward[i] + b.right[i] * nx * tanHalf * width / height + b.up[i] * (ny - v.shear) * tanHalf;
    // At unit length the y part is the sine of the elevation, and a dot product with another unit
    // direction is the cosine of the angle between them. The tests below use both.
    const double n = std::sqrt (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return { d[0] / n, d[1] / n, d[2] / n };
}

double dirY (const View& v, int x, int y)
{
    return dirOf (v, x, y)[1];
}

TEST (IceSky, BelowTheHorizonIsTheHorizonColourEvenOverJupiter)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    View v;
    v.heading = 27.0 * M_PI / 180.0; // Jupiter sits 4 degrees up, its lower disc below the horizon
    const auto frame = drawSky (screen, v);
    int below = 0, stars = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const double dy = dirY (v, x, y);
            const auto* p = pixel (frame, x, y);
            // A sine of -0.0105 is about 0.6 degrees below the horizon. The thin band between that
            // and the horizon is left unchecked.
            if (dy <= -0.0105)
            {
                ++below;
                // The match is exact, so any trace of the planet, a star or haze would fail it:
                // 0.74 * 255 = 188.7 must read back as 189.
                ASSERT_EQ (p[0], (std::uint8_t) std::lround (horizon[0] * 255)) << x << "," << y;
                ASSERT_EQ (p[2], (std::uint8_t) std::lround (horizon[2] * 255)) << x << "," << y;
            }
        }
    // Shows that the checks in the loop ran on a good number of pixels and did not pass for want
    // of any.
    EXPECT_GT (below, 1000);

    View up;
    up.pitch = 0.6;
    up.heading = 2.0;
    const auto high = drawSky (screen, up);
    for (size_t i = 0; i < high.size(); i += 4)
        stars += high[i] > 60;
    EXPECT_GT (stars, 0) << "stars above the horizon";
}

TEST (IceSky, JupitersDiscIsEighteenDegreesWideAndOnlyItTakesTheAurora)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    const auto& rig = SkyRig::get();
    View v;
    v.heading = 27.0 * M_PI / 180.0;
    v.pitch = 4.0 * M_PI / 180.0;
    v.shear = 0.0;                                                 // the view axis at the picture's centre, on Jupiter
    v.sun = { -rig.jupiter[0], -rig.jupiter[1], -rig.jupiter[2] }; // lit from behind the eye
    const auto with = drawSky (screen, v);
    // The same view without the planet. Whatever differs between the two frames is Jupiter's
    // doing, which lets the disc be measured without knowing its colours.
    View empty = v;
    empty.jupiter = false;
    const auto without = drawSky (screen, empty);

    const int row = height / 2;
    // Only the outermost changed pixels set the width, so a part of the disc that happens to match
    // the sky behind it does not shorten the result.
    int first = -1, last = -1;
    for (int x = 0; x < width; ++x)
        if (std::abs ((int) pixel (with, x, row)[0] - (int) pixel (without, x, row)[0]) > 8)
        {
            if (first < 0)
                first = x;
            last = x;
        }
    // Half the height, 100 pixels, spans tanHalf, so a half disc of 9 degrees spans tan 9 /
    // tanHalf * 100 pixels. Pixels are square, so the vertical scale serves for a width along the
    // row.
    const double expected = 2.0 * std::tan (9.0 * M_PI / 180.0) / tanHalf * (height / 2.0);
    EXPECT_NEAR (last - first + 1, expected, 3.0) << "disc " << first << ".." << last;

    View violet = v;
    violet.aurora = 1.0f;
    const auto aurora = drawSky (screen, violet);
    int bluer = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto d = dirOf (v, x, y);
            // The margin widens the disc a little so that its soft edge is not held to zero: the
            // cosine of 9 degrees, 0.9877, becomes 0.9852, or about 9.9 degrees.
            const bool onDisc = d[0] * rig.jupiter[0] + d[1] * rig.jupiter[1] + d[2] * rig.jupiter[2] > rig.jupiterCos - 0.0025;
            const int gain = (int) pixel (aurora, x, y)[2] - (int) pixel (with, x, y)[2];
            if (! onDisc)
            {
                // Off the disc the aurora may not change blue by even one step; the two frames
                // differ in no other uniform.
                ASSERT_EQ (gain, 0) << x << "," << y;
            }
            bluer += gain > 4;
        }
    EXPECT_GT (bluer, 100);

    // For a look by eye: the planet lit from behind the eye, with its aurora.
    juce::Image look (juce::Image::RGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Frames start at the bottom row and images at the top, so image row 0 reads frame row
            // 199.
            const auto* p = pixel (aurora, x, height - 1 - y);
            look.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
        }
    qmtest::saveShot (look, "jupiter-aurora");
}

TEST (IceSky, IoCirclesJupiterAndDoesNotJumpWhereTheClockWraps)
{
    const auto& rig = SkyRig::get();
    // The wrap is a whole number of turns: 0.011 * 4000 pi = 44 pi, which is 22 periods of about
    // 571 seconds. Any new rate for Io has to keep that whole number, or Io jumps when the clock
    // returns to 0.
    const double period = 2.0 * M_PI / 0.011, wrap = 4000.0 * M_PI;
    for (double t : { 0.0, 123.0, 3000.0 })
    {
        const auto a = rig.ioAt (t), b = rig.ioAt (t + period);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (a[(size_t) i], b[(size_t) i], 1e-9);
    }
    const auto before = rig.ioAt (wrap), after = rig.ioAt (0.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (before[(size_t) i], after[(size_t) i], 1e-9);
    // A flat ellipse round Jupiter: never farther than 3.3 of its radii.
    for (double t = 0.0; t < period; t += period / 50.0)
    {
        const auto io = rig.ioAt (t);
        const double c = io[0] * rig.jupiter[0] + io[1] * rig.jupiter[1] + io[2] * rig.jupiter[2];
        // The cosine falls as the angle grows, so "no farther than" becomes "at least". 3.3 * sin
        // 9 degrees is 0.516, an angle of about 27.3 degrees and a cosine of about 0.889.
        EXPECT_GE (c, std::cos (std::atan (3.3 * rig.jupiterSin)) - 1e-9);
    }
    EXPECT_NEAR (rig.jupiterSin, std::sin (9.0 * M_PI / 180.0), 1e-15);
    // The arguments are degrees, first round the y axis and then up. The height gives y = sin 16 =
    // 0.276, and what remains level, cos 16, is shared out by the first angle: x = -0.849.
    const auto sun = kelbry::directionFrom (-118.0, 16.0);
    EXPECT_NEAR (sun[1], std::sin (16.0 * M_PI / 180.0), 1e-15);
    EXPECT_NEAR (sun[0], std::sin (-118.0 * M_PI / 180.0) * std::cos (16.0 * M_PI / 180.0), 1e-15);
}
} // namespace
