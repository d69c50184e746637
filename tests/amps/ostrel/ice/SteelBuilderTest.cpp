// The Ice world's steel: the meshes as numbers against their recipes, and the steel and glow
// programs on Mesa over one instance at a chosen cell, seen from a chosen eye.

#include "amps/ostrel/ice/IceScene.h"
#include "amps/ostrel/ice/SkyRig.h"
#include "amps/ostrel/ice/SteelBuilder.h"
#include "amps/ostrel/ice/IceWorld.h"
#include "support/gl/GlKit.h"
#include "support/gl/TestTerrain.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace juce::gl;

namespace
{
using kelbry::IceWorld;
using kelbry::SteelBuilder;
using kelbry::Structure;
using kelbry::Vec3;

// A vertex is laid out as position at 0, normal at 3, widening direction at 6 and level at 9. The
// checks below read by these offsets, and drawShot sets its attributes from them.
constexpr int stride = SteelBuilder::floatsPerVertex;

Vec3 at (const std::vector<float>& v, size_t vertex, size_t offset)
{
    // Offsets 0, 3 and 6 start a triple. The level at 9 is a single float, and the tests read it
    // directly.
    const float* p = &v[vertex * stride + offset];
    return { p[0], p[1], p[2] };
}
// Multiplied and summed in double, so the small tolerances below measure the mesh's own float
// error and not that of the check.
double dot (const Vec3& a, const Vec3& b) { return (double) a[0] * b[0] + (double) a[1] * b[1] + (double) a[2] * b[2]; }
Vec3 sub (const Vec3& a, const Vec3& b) { return { a[0] - b[0], a[1] - b[1], a[2] - b[2] }; }

TEST (IceSteel, ABarIsThirtySixVerticesWithFaceNormalsAndCornerDiagonals)
{
    struct Case
    {
        Vec3 from, to;
        float width;
    };
    // A slanted bar, an upright one, one nearly upright and one level. Upright bars matter because
    // a cross section worked out against the y axis would have no direction there.
    for (const auto& c : { Case { { 1, 2, 3 }, { 4, 7, -2 }, 0.3f }, Case { { 0, 0, 0 }, { 0, 5, 0 }, 0.2f }, Case { { 0, 1, 0 }, { 0.2f, 9, 0.1f }, 0.5f },
                           Case { { -5, 3, 1 }, { 5, 3, 1 }, 0.1f } })
    {
        SteelBuilder b;
        b.bar (c.from, c.to, c.width, kelbry::steelDetail);
        // Six faces of two triangles with three vertices each; no vertices are shared, so each
        // face can have its own flat normal.
        ASSERT_EQ (b.vertices.size(), 36u * stride);
        const Vec3 axis = sub (c.to, c.from);
        const double len = std::sqrt (dot (axis, axis));
        for (size_t t = 0; t < 12; ++t)
        {
            const Vec3 n = at (b.vertices, t * 3, 3);
            EXPECT_NEAR (dot (n, n), 1.0, 1e-5);
            for (size_t k = 0; k < 3; ++k)
            {
                EXPECT_EQ (at (b.vertices, t * 3 + k, 3), n) << "one normal a triangle";
                EXPECT_EQ (b.vertices[(t * 3 + k) * stride + 9], 1.0f);
            }
            // Two edges from the triangle's first corner span its plane, so a normal at right
            // angles to both is at right angles to the face.
            for (auto [i, j] : { std::pair { 0u, 1u }, { 0u, 2u } })
                EXPECT_NEAR (dot (sub (at (b.vertices, t * 3 + i, 0), at (b.vertices, t * 3 + j, 0)), n), 0.0, 1e-5) << "normal across its face";
        }
        for (size_t v = 0; v < 36; ++v)
        {
            const Vec3 p = at (b.vertices, v, 0), e = at (b.vertices, v, 6), n = at (b.vertices, v, 3);
            const Vec3 r = sub (p, c.from);
            // The corner's distance along the bar from its foot. It must come out as 0 or the full
            // length, since a bar has corners only at its ends.
            const double along = dot (r, axis) / len;
            EXPECT_TRUE (std::abs (along) < 1e-4 || std::abs (along - len) < 1e-4) << "every corner at an end";
            // The corner's offset from the axis: half a diagonal of the square, along its diagonal.
            const Vec3 off { (float) (r[0] - axis[0] * along / len), (float) (r[1] - axis[1] * along / len), (float) (r[2] - axis[2] * along / len) };
            // Half the diagonal of a square of side w is w / sqrt 2: a 0.3 m bar has its corners
            // 0.212 m from the axis.
            EXPECT_NEAR (std::sqrt (dot (off, off)), c.width / std::sqrt (2.0), 1e-5);
            EXPECT_NEAR (dot (e, e), 1.0, 1e-5);
            // The cosine between the widening direction and the corner's own offset must be 1.
            // Moving corners that way grows the square evenly, without turning or shifting it.
            EXPECT_NEAR (dot (e, off) / std::sqrt (dot (off, off)), 1.0, 1e-5);
            // Measured from the middle of the bar, so the one test serves the four long sides and
            // the two end caps alike.
            EXPECT_GT (dot (n, sub (p, { (c.from[0] + c.to[0]) / 2, (c.from[1] + c.to[1]) / 2, (c.from[2] + c.to[2]) / 2 })), 0.0) << "outward";
        }
    }
}

TEST (IceSteel, TheFourMeshesByTheirRecipes)
{
    const auto meshes = kelbry::steelMeshes();
    EXPECT_EQ (meshes.vertices.size() % stride, 0u);
    // Bars of 36 vertices, dish sectors of three triangles twice, drum sides of three triangles.
    const std::array<int, 4> counts { (4 + 24 + 40 + 2 + 1) * 36 + 10 * 18, (6 + 3 + 12 + 2 + 2) * 36, (3 + 3 + 1 + 1 + 1) * 36 + 12 * 18,
                                      (4 + 8 + 2 + 1 + 1) * 36 + 8 * 9 };
    // The meshes lie back to back in one buffer, so each must start where the last one ended: 0,
    // 2736, 3636 and 4176, with 4824 vertices in all. A gap or an overlap would draw part of
    // another structure.
    int next = 0;
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ (meshes.count[k], counts[k]) << kelbry::structureNames[k];
        EXPECT_EQ (meshes.first[k], next);
        next += meshes.count[k];
        EXPECT_EQ (meshes.lamps[k].size() % 4, 0u);
    }
    EXPECT_EQ ((size_t) next * stride, meshes.vertices.size());

    // The lamps: centre half a size over the point, then the size.
    EXPECT_EQ (meshes.lamps[0], (std::vector<float> { 0, 28.5f + 0.175f, 0, 0.35f }));
    EXPECT_EQ (meshes.lamps[1], (std::vector<float> { -5.5f, 9.14f + 0.15f, 0, 0.3f, 5.5f, 9.14f + 0.15f, 0, 0.3f }));
    EXPECT_EQ (meshes.lamps[2], (std::vector<float> { 0, 8.72f + 0.125f, 2.004f, 0.25f }));
    EXPECT_EQ (meshes.lamps[3], (std::vector<float> { 4.1f, 6.7f + 0.125f, 0, 0.25f }));

    // Levels: the mast's four inner rings, its braces and cross bar are detail; lamps are lamps.
    std::array<int, 3> mastLevels {};
    // The level is used as an index, which works because a vertex holds just 0, 1 or 2: main
    // steel, detail or lamp.
    for (int v = 0; v < meshes.count[0]; ++v)
        ++mastLevels[(size_t) meshes.vertices[(size_t) v * stride + 9]];
    EXPECT_EQ (mastLevels[1], (16 + 40 + 1) * 36);
    // One lamp cube, built of 36 vertices as a bar is.
    EXPECT_EQ (mastLevels[2], 36);

    // The gantry's A-frames stand 11 m apart: the first three bars make the one at x = -5.5, the
    // next three the other; a bar's corners lie evenly round its axis.
    const auto meanX = [&] (int bar0) {
        double sum = 0.0;
        // Bars are counted from the start of the second mesh, so bar0 = 3 skips 108 vertices. This
        // ties the test to the order in which the mesh adds its bars.
        for (int v = 0; v < 3 * 36; ++v)
            sum += at (meshes.vertices, (size_t) (meshes.first[1] + bar0 * 36 + v), 0)[0];
        return sum / (3 * 36);
    };
    EXPECT_NEAR (meanX (0), -5.5, 1e-5);
    EXPECT_NEAR (meanX (3) - meanX (0), 11.0, 1e-5);
    EXPECT_LE (5.5f, IceWorld::structureRadii[1]) << "its radius holds the span";
}

TEST (IceSteel, DishTrianglesComeInFrontAndBackPairs)
{
    SteelBuilder b;
    const Vec3 centre { 0, 7.4f, 0 }, facing { 0, 0.55f, 0.835f };
    b.dish (centre, facing, 3.2f, 0.9f, 12);
    // Twelve sectors, three triangles each, both sides, three vertices a triangle: 216 vertices.
    ASSERT_EQ (b.vertices.size(), 12u * 3 * 2 * 3 * stride);
    // The facing is only nearly of unit length (0.55 and 0.835 give about 0.9999), so the sums
    // below divide by its real length.
    const double facingLength = std::sqrt (dot (facing, facing));
    // Steps over pairs: triangle t is one side of the dish and t + 1 the other. Writing all fronts
    // first and then all backs would break this reading.
    for (size_t t = 0; t < b.vertices.size() / stride / 3; t += 2)
    {
        const Vec3 n = at (b.vertices, t * 3, 3), m = at (b.vertices, t * 3 + 3, 3);
        EXPECT_NEAR (dot (n, m), -1.0, 1e-5) << t;
        for (size_t k = 0; k < 3; ++k)
        {
            EXPECT_EQ (at (b.vertices, t * 3 + k, 6), (Vec3 {})) << "dishes do not widen";
            // The same three corners.
            bool found = false;
            // The back may list its corners in another order, so each front corner is looked for
            // among all three.
            for (size_t q = 0; q < 3; ++q)
                found |= at (b.vertices, t * 3 + k, 0) == at (b.vertices, t * 3 + 3 + q, 0);
            EXPECT_TRUE (found);
            // A point r from the axis sits depth (r / radius)^2 along the facing.
            const Vec3 r = sub (at (b.vertices, t * 3 + k, 0), centre);
            const double lift = dot (r, facing) / (facingLength * facingLength);
            // What is left of r once its part along the facing is taken off. The max keeps
            // rounding at the dish's centre from putting a tiny negative number under the root.
            const double across = std::sqrt (std::max (0.0, dot (r, r) - lift * lift * facingLength * facingLength));
            // A parabola: at the rim, 3.2 m out, the lift is the full 0.9 m, and halfway, at 1.6
            // m, it is 0.225 m.
            EXPECT_NEAR (lift, 0.9 * std::pow (across / 3.2, 2.0), 2e-3);
        }
    }
}

// ---- on Mesa ----

constexpr int side = 200;

// One instance of a mesh and the eye that sees it. The cell picks the place on the ground and
// variant the kind being drawn; drawShot uploads the mesh afresh for each shot.
struct Shot
{
    std::vector<float> mesh;
    int cellX = 0, cellZ = 0, variant = 0;
    // World metres in double: around x = 150000 a float can only step by 1/64 m, too coarse for
    // the shifts of part of a pixel made below.
    double eyeX = 0, eyeZ = 0, eyeY = 0, heading = 0.0, pitch = 0.0;
    // expand scales the widening of thin bars, with 0 turning it off, and lit is the switch for
    // the lamp cubes.
    float lit = 1.0f, expand = 1.0f;
    std::array<float, 3> lamp {};
};

worlds::Matrix viewProjection (const Shot& s, const kelbry::IceHeightUniforms& eye)
{
    // The camera stands at the fraction of a metre within its own square, not at its world place,
    // so the matrix keeps its precision far from the origin. Points given to it must have the same
    // whole metres taken off, as project does.
    const auto view = worlds::viewMatrix (s.heading, s.pitch, { eye.ground.camFrac[0], s.eyeY, eye.ground.camFrac[1] });
    return worlds::multiply (worlds::projection (1.0), view);
}

/** Where a world point lands in the frame (pixels from the bottom left) and its clip w. */
std::array<double, 3> project (const Shot& s, double x, double y, double z)
{
    const auto eye = IceWorld::heightUniforms (s.eyeX, s.eyeZ);
    const auto m = viewProjection (s, eye);
    // With the eye at x = 150000.25, a point at 150010.25 becomes 10.25, in the same frame as the
    // camera's 0.25.
    const double p[4] { x - std::floor (s.eyeX), y, z - std::floor (s.eyeZ), 1.0 };
    // The matrix is stored by columns, so row r of column k is at k * 4 + r. It is the order GL
    // expects when told GL_FALSE for transpose.
    double c[4] {};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            c[r] += m[(size_t) (k * 4 + r)] * p[k];
    return { (c[0] / c[3] * 0.5 + 0.5) * side, (c[1] / c[3] * 0.5 + 0.5) * side, c[3] };
}

void setLight (GLuint program)
{
    const auto loc = [program] (const char* name) { return glGetUniformLocation (program, name); };
    const auto& rig = kelbry::SkyRig::get();
    glUniform3f (loc ("uSun"), (float) rig.sun[0], (float) rig.sun[1], (float) rig.sun[2]);
    glUniform3f (loc ("uJup"), (float) rig.jupiter[0], (float) rig.jupiter[1], (float) rig.jupiter[2]);
    glUniform3f (loc ("uHorizon"), 0.74f, 0.80f, 0.90f);
    glUniform3f (loc ("uMist"), 0.52f, 0.61f, 0.76f);
    glUniform1f (loc ("uHazeK"), 0.0003125f);
    glUniform1f (loc ("uSnow"), 0.0f);
    glUniform1f (loc ("uSunInt"), 2.0f);
    glUniform1f (loc ("uJupCos"), (float) rig.jupiterCos);
}

/** Frames of the steel program over one instance each; RGBA bottom row first, black behind. */
/** One shot with the steel program bound to its textures, on the render thread. */
std::vector<std::uint8_t> drawShot (GLuint program, const Shot& s)
{
    GLuint array = 0, buffers[2] {};
    glGenVertexArrays (1, &array);
    glBindVertexArray (array);
    glGenBuffers (2, buffers);
    glBindBuffer (GL_ARRAY_BUFFER, buffers[0]);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (s.mesh.size() * sizeof (float)), s.mesh.data(), GL_STATIC_DRAW);
    // Attributes 0 to 3 start at floats 0, 3, 6 and 9 of a vertex; the last is one float wide, the
    // rest three.
    for (GLuint a = 0; a < 4; ++a)
    {
        glEnableVertexAttribArray (a);
        glVertexAttribPointer (a, a == 3 ? 1 : 3, GL_FLOAT, GL_FALSE, (GLsizei) (stride * sizeof (float)), (const void*) (size_t) ((size_t) a * 3 * sizeof (float)));
    }
    const float cell[2] { (float) s.cellX, (float) s.cellZ };
    std::vector<std::uint8_t> frame;
    glBindBuffer (GL_ARRAY_BUFFER, buffers[1]);
    glBufferData (GL_ARRAY_BUFFER, sizeof (cell), cell, GL_STATIC_DRAW);
    glEnableVertexAttribArray (4);
    glVertexAttribPointer (4, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // Advancing once an instance, not once a vertex, lets the whole mesh read the same cell.
    glVertexAttribDivisor (4, 1);

    qmtest::Offscreen target (side, side);
    // Without a depth test a later triangle covers an earlier one whatever their distances, so the
    // order of a mesh can show in these frames.
    glDisable (GL_DEPTH_TEST);
    glClearColor (0, 0, 0, 1);
    glClear (GL_COLOR_BUFFER_BIT);
    // The program has to be in use before any uniform is sent, since glUniform calls write to the
    // current program.
    glUseProgram (program);
    const auto loc = [program] (const char* name) { return glGetUniformLocation (program, name); };
    const auto eye = IceWorld::heightUniforms (s.eyeX, s.eyeZ);
    kelbry::sendHeightUniforms (program, eye);
    setLight (program);
    glUniform1i (loc ("uHeight"), 0);
    glUniform1i (loc ("uDetail"), 1);
    const auto vp = viewProjection (s, eye);
    glUniformMatrix4fv (loc ("uViewProj"), 1, GL_FALSE, vp.data());
    glUniform3f (loc ("uCamRel"), eye.ground.camFrac[0], (float) s.eyeY, eye.ground.camFrac[1]);
    // The angle of one pixel times the shot's expand, so the widening follows the frame size.
    glUniform1f (loc ("uPxExpand"), s.expand * 0.46173638f / side);
    glUniform3f (loc ("uLamp"), s.lamp[0], s.lamp[1], s.lamp[2]);
    glUniform1f (loc ("uLit"), s.lit);
    glUniform1i (loc ("uVariant"), s.variant);
    glDrawArraysInstanced (GL_TRIANGLES, 0, (GLsizei) (s.mesh.size() / stride), 1);
    frame = target.bytes();
    glBindVertexArray (0);
    glUseProgram (0);
    glDeleteBuffers (2, buffers);
    glDeleteVertexArrays (1, &array);
    return frame;
}

std::vector<std::vector<std::uint8_t>> drawSteel (qmtest::GlScreen& screen, const std::vector<Shot>& shots)
{
    std::vector<std::vector<std::uint8_t>> frames;
    // If the program does not link, the lambda ends early and the list comes back empty. Callers
    // that index it check its size first.
    EXPECT_TRUE (screen.run ([&] {
        std::string error;
        // Binds the names to the locations drawShot uses; location 0, the position, is not in the
        // list.
        const gpu::Attribute names[] { { "aNrm", 1 }, { "aExp", 2 }, { "aLod", 3 }, { "aCell", 4 } };
        const GLuint program = gpu::buildProgram ("steel", glsl::shaderText ("ice/steel.vert", glsl::Stage::vertexHeights), glsl::shaderText ("ice/steel.frag", glsl::Stage::plain), error, names);
        ASSERT_NE (program, 0u) << error;
        // The field is uploaded once for all shots of a call, which is why the tests gather their
        // shots into one list where they can. Frames come back in the order of the shots.
        auto textures = worlds::uploadFieldTextures (qmtest::builtIceWorld().field);
        worlds::bindFieldTextures (textures);
        for (const auto& s : shots)
            frames.push_back (drawShot (program, s));
        worlds::deleteFieldTextures (textures);
        glDeleteProgram (program);
    }));
    return frames;
}

std::vector<std::uint8_t> drawSteel (qmtest::GlScreen& screen, const Shot& s)
{
    auto frames = drawSteel (screen, std::vector<Shot> { s });
    // Gives an empty frame where the draw failed, so that the list is not indexed past its end.
    return frames.empty() ? std::vector<std::uint8_t> {} : frames[0];
}

bool lit (const std::vector<std::uint8_t>& f, int x, int y)
{
    const auto* p = &f[((size_t) y * side + (size_t) x) * 4];
    // Frames are cleared to black, so a sum of the three channels over 30 means that something was
    // drawn there.
    return p[0] + p[1] + p[2] > 30;
}

int litCount (const std::vector<std::uint8_t>& f)
{
    int n = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            n += lit (f, x, y);
    return n;
}

/** A structure in open snow, and one that its cell holds but the chaos refuses. */
Structure openStructure()
{
    std::vector<Structure> near;
    qmtest::builtIceWorld().structuresNear (150000.0, 250000.0, 1, near);
    // Moves one 70 m cell along x at a time until something turns up; there is no other way out of
    // the loop.
    for (double x = 150000.0; near.empty(); x += 70.0)
        qmtest::builtIceWorld().structuresNear (x, 250000.0, 1, near);
    return near[0];
}

/** An eye distance metres south of a structure's foot, looking at it, height over its ground. */
Shot facing (const Structure& s, double distance, double height)
{
    Shot shot;
    shot.cellX = s.cellX;
    shot.cellZ = s.cellZ;
    shot.variant = s.kind;
    shot.eyeX = s.x;
    // South is toward positive z, and a heading of 0 looks back along negative z at the structure.
    // The mesh is left empty for the caller to fill.
    shot.eyeZ = s.z + distance;
    // The height is asked for at distance 0 here, while the tests that work out where the steel's
    // foot is drawn pass the viewing distance instead.
    shot.eyeY = qmtest::builtIceWorld().heightAt (s.x, s.z, 0.0) + height;
    return shot;
}

TEST (IceSteelGl, AThinBarFarAwayStaysAboutAPixelAndAHalfWideADetailPartGoes)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    const auto s = openStructure();
    const auto cell = kelbry::structCell (s.cellX, s.cellZ);
    SteelBuilder bar;
    bar.bar ({ 0, 0, 0 }, { 0, 300, 0 }, 0.1f, kelbry::steelMain);
    auto shot = facing (s, 2000.0, 150.0);
    shot.mesh = bar.vertices;

    // The widened square's extent across the view, in pixels, from the widening rule.
    const double ground = qmtest::builtIceWorld().heightAt (s.x, s.z, 2000.0) - 2000.0 * 2000.0 / (2.0 * IceWorld::curvatureRadius);
    const double dist = std::hypot (2000.0, shot.eyeY - ground);
    const double pixel = 2.0 * worlds::tanHalfHeight / side; // metres a pixel per metre of depth
    // How far the widening reaches past the bar's own size. Close to, the difference is negative
    // and the max leaves the bar as it is.
    const double grow = std::max (0.0, pixel * dist * 1.3 - 0.22 * cell.scale);
    // Growth along a diagonal adds only 1 / sqrt 2 of itself to each side of the square, and half
    // of the new side is kept.
    const double halfSide = (0.1 * cell.scale + grow / std::sqrt (2.0)) / 2.0;
    // A square turned by the cell's angle looks wider: at 0 degrees it shows its side, at 45
    // degrees 1.41 times that. Metres turn into pixels by the depth, 2000 m, and not by the
    // slanted distance.
    const double expected = 2.0 * halfSide * (std::abs (std::cos (cell.angle)) + std::abs (std::sin (cell.angle))) / (pixel * 2000.0);
    EXPECT_GT (expected, 0.9);

    // Eight eyes an eighth of a pixel apart: a strip W pixels wide covers W pixel centres a row
    // on average over them, whatever its place.
    std::vector<Shot> shots;
    for (int k = 0; k < 8; ++k)
    {
        shots.push_back (shot);
        // One pixel at 2000 m covers pixel * 2000 metres, so each eye moves sideways by an eighth
        // of that.
        shots.back().eyeX += k / 8.0 * pixel * 2000.0;
    }
    const auto frames = drawSteel (screen, shots);
    ASSERT_EQ (frames.size(), 8u);
    // The foot and top from the first eye serve all eight, since a sideways move does not change
    // the row a point lands in.
    const auto bottom = project (shot, s.x, ground, s.z), top = project (shot, s.x, ground + 300.0 * cell.scale, s.z);
    int rows = 0, total = 0, thinnest = side;
    for (const auto& frame : frames)
        for (int y = (int) bottom[1] + 2; y < std::min ((int) top[1] - 2, side); ++y)
        {
            int n = 0;
            for (int x = 0; x < side; ++x)
                n += lit (frame, x, y);
            ++rows;
            total += n;
            thinnest = std::min (thinnest, n);
        }
    // More than 30 rows a frame, so that the average rests on enough of the bar.
    ASSERT_GT (rows, 8 * 30);
    EXPECT_GE (thinnest, 1) << "no gaps along the bar";
    EXPECT_NEAR ((double) total / rows, expected, 0.15);

    shot.expand = 0.0f;
    // rows is summed over eight frames, so rows / 8 is one frame's. With 80 rows a frame, fewer
    // than 20 pixels may be lit.
    EXPECT_LT (litCount (drawSteel (screen, shot)), rows / 8 / 4) << "unwidened, a 0.1 m bar is mostly below a pixel there";

    // A detail part: gone at 2000 m, there at 600 m.
    SteelBuilder detail;
    detail.bar ({ 0, 0, 0 }, { 0, 300, 0 }, 0.1f, kelbry::steelDetail);
    shot.expand = 1.0f;
    shot.mesh = detail.vertices;
    EXPECT_EQ (litCount (drawSteel (screen, shot)), 0);
    auto near = facing (s, 600.0, 100.0);
    near.mesh = detail.vertices;
    EXPECT_GT (litCount (drawSteel (screen, near)), 30);
}

TEST (IceSteelGl, LampCubesOnlyWhileLitAndDarkInSilence)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    const auto s = openStructure();
    SteelBuilder lamp, block;
    lamp.lamp ({ 0, 2, 0 }, 6.0f);
    // The same cube as the lamp's: a lamp of size 6 over y = 2 fills 2 to 8, as does this bar, 6
    // wide. That is what lets the two frames be compared byte for byte below.
    block.bar ({ 0, 2, 0 }, { 0, 8, 0 }, 6.0f, kelbry::steelMain);

    auto shot = facing (s, 80.0, 6.0);
    shot.mesh = lamp.vertices;
    shot.lit = 0.0f;
    // The colour is set although the lamp is unlit, so the empty frame is down to lit alone.
    shot.lamp = { 1.6f, 0.42f, 0.14f };
    EXPECT_EQ (litCount (drawSteel (screen, shot)), 0) << "unlit: no lamp cube";

    shot.lit = 1.0f;
    shot.lamp = {};
    const auto dark = drawSteel (screen, shot);
    auto plain = shot;
    plain.mesh = block.vertices;
    const auto steel = drawSteel (screen, plain);
    EXPECT_GT (litCount (dark), 100);
    EXPECT_EQ (dark, steel) << "silent, the cube is the steel it stands on, no glow of its own";

    shot.lamp = { 1.6f, 0.42f, 0.14f };
    const auto glowing = drawSteel (screen, shot);
    int redder = 0, cube = 0;
    for (size_t p = 0; p < glowing.size(); p += 4)
        if (dark[p] + dark[p + 1] + dark[p + 2] > 30)
        {
            ++cube;
            // Red must rise by 150 or reach the top: 40 has to become at least 190, and 120 has to
            // become 255. The dark frame says which pixels belong to the cube, and each of them
            // must pass.
            redder += glowing[p] >= std::min (255, dark[p] + 150);
        }
    EXPECT_EQ (redder, cube);
}

TEST (IceSteelGl, OnlyTheCellsOwnKindInOpenSnowIsDrawn)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    const auto& world = qmtest::builtIceWorld();
    const auto open = openStructure();
    // A structure its cell holds but the chaos at its foot refuses, and an empty cell.
    Structure refused {};
    bool found = false;
    for (int i = 0; i < 20000 && ! found; ++i)
        found = world.structureAt (2000 + i, 3500, refused) && world.chaosMask (refused.x, refused.z) > 0.02f;
    ASSERT_TRUE (found);
    int emptyX = open.cellX;
    // Walks along the row from the open structure to the first cell that holds nothing.
    while (kelbry::structCell (emptyX, open.cellZ).present)
        ++emptyX;
    Structure empty { (emptyX + 0.5) * 70.0, (open.cellZ + 0.5) * 70.0, 1.0f, 1.0f, 0, emptyX, open.cellZ };

    SteelBuilder box;
    box.bar ({ 0, 0, 0 }, { 0, 30, 0 }, 10.0f, kelbry::steelMain);
    struct Case
    {
        const char* what;
        Structure structure;
        int variant;
        bool drawn;
    };
    const Case cases[] { { "its own kind", open, open.kind, true },
                         { "another kind", open, (open.kind + 1) % 4, false },
                         { "another kind", open, (open.kind + 3) % 4, false },
                         { "in chaos", refused, refused.kind, false },
                         { "no structure", empty, 0, false },
                         { "no structure", empty, 2, false } };
    for (const auto& c : cases)
    {
        auto shot = facing (c.structure, 300.0, 10.0);
        shot.mesh = box.vertices;
        shot.variant = c.variant;
        EXPECT_EQ (litCount (drawSteel (screen, shot)) > 100, c.drawn) << c.what;
    }
}

TEST (IceSteelGl, ALampsGlowIsASoftDiscAtTheLampFadingWithDistance)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    const auto s = openStructure();
    const auto cell = kelbry::structCell (s.cellX, s.cellZ);
    auto shot = facing (s, 300.0, 20.0);
    const Vec3 lampAt { 0.0f, 20.0f, 0.0f };
    const std::array<float, 3> lamp { 1.2f, 0.6f, 0.3f };
    // A radius of 0.022 * 200 = 4.4 pixels. The program and the expected values below share this
    // number and the fade.
    const float glowPx = 0.022f * side, fadeK = 0.0003125f;

    const auto draw = [&] (int variant) {
        std::vector<std::uint8_t> frame;
        EXPECT_TRUE (screen.run ([&] {
            std::string error;
            // The cell is the only attribute here; no mesh is uploaded, and the six vertices of
            // the draw are told apart by their number alone.
            const gpu::Attribute names[] { { "aCell", 0 } };
            const GLuint program = gpu::buildProgram ("glow", glsl::shaderText ("ice/glow.vert", glsl::Stage::vertexHeights), glsl::shaderText ("ice/glow.frag", glsl::Stage::plain), error, names);
            ASSERT_NE (program, 0u) << error;
            auto textures = worlds::uploadFieldTextures (qmtest::builtIceWorld().field);
            worlds::bindFieldTextures (textures);
            GLuint array = 0, buffer = 0;
            glGenVertexArrays (1, &array);
            glBindVertexArray (array);
            glGenBuffers (1, &buffer);
            const float at[2] { (float) s.cellX, (float) s.cellZ };
            glBindBuffer (GL_ARRAY_BUFFER, buffer);
            glBufferData (GL_ARRAY_BUFFER, sizeof (at), at, GL_STATIC_DRAW);
            glEnableVertexAttribArray (0);
            glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
            glVertexAttribDivisor (0, 1);
            qmtest::Offscreen target (side, side);
            glDisable (GL_DEPTH_TEST);
            glClearColor (0, 0, 0, 1);
            glClear (GL_COLOR_BUFFER_BIT);
            glEnable (GL_BLEND);
            // Added onto black, so a pixel holds exactly what the glow put there and can be
            // compared with the formula at the end.
            glBlendFunc (GL_ONE, GL_ONE);
            glUseProgram (program);
            const auto loc = [program] (const char* name) { return glGetUniformLocation (program, name); };
            const auto eye = IceWorld::heightUniforms (shot.eyeX, shot.eyeZ);
            kelbry::sendHeightUniforms (program, eye);
            glUniform1i (loc ("uHeight"), 0);
            const auto vp = viewProjection (shot, eye);
            glUniformMatrix4fv (loc ("uViewProj"), 1, GL_FALSE, vp.data());
            glUniform3f (loc ("uCamRel"), eye.ground.camFrac[0], (float) shot.eyeY, eye.ground.camFrac[1]);
            // One pixel in clip units, where the frame is 2 wide: 0.01 at 200 pixels.
            glUniform2f (loc ("uPxNdc"), 2.0f / side, 2.0f / side);
            // Pixels a metre covers at a depth of 1 m; dividing by the depth gives its size
            // farther off.
            glUniform1f (loc ("uMetrePx"), side * 0.5f / (float) worlds::tanHalfHeight);
            glUniform1f (loc ("uGlowPx"), glowPx);
            glUniform1f (loc ("uFadeK"), fadeK);
            glUniform3f (loc ("uLamp"), lamp[0], lamp[1], lamp[2]);
            glUniform1i (loc ("uVariant"), variant);
            glUniform3f (loc ("uLampAt"), lampAt[0], lampAt[1], lampAt[2]);
            glUniform1f (loc ("uLampSize"), 0.25f);
            glDrawArraysInstanced (GL_TRIANGLES, 0, 6, 1);
            glDisable (GL_BLEND);
            frame = target.bytes();
            glBindVertexArray (0);
            glUseProgram (0);
            glDeleteBuffers (1, &buffer);
            glDeleteVertexArrays (1, &array);
            worlds::deleteFieldTextures (textures);
            glDeleteProgram (program);
        }));
        return frame;
    };

    EXPECT_EQ (litCount (draw ((s.kind + 1) % 4)), 0) << "another kind's lamps";
    const auto frame = draw (s.kind);

    // The lamp on the structure, turned and scaled, pulled 1 m toward the eye.
    const double ground = qmtest::builtIceWorld().heightAt (s.x, s.z, 300.0) - 300.0 * 300.0 / (2.0 * IceWorld::curvatureRadius);
    // The structure's turn and scale applied to the lamp. This lamp sits on the axis, so both
    // terms are zero, but they keep the sum right if lampAt is moved.
    const double lx = s.x + std::cos (cell.angle) * lampAt[0] * cell.scale - std::sin (cell.angle) * lampAt[2] * cell.scale;
    const double lz = s.z + std::sin (cell.angle) * lampAt[0] * cell.scale + std::cos (cell.angle) * lampAt[2] * cell.scale;
    const double ly = ground + lampAt[1] * cell.scale - 0.15;
    // The eye was placed straight south of the structure, so s.x is also the eye's x.
    const double dx = s.x - lx, dy = shot.eyeY - ly, dz = shot.eyeZ - lz, dist = std::sqrt (dx * dx + dy * dy + dz * dz);
    const auto centre = project (shot, lx + dx / dist, ly + dy / dist, lz + dz / dist);
    // At about 300 m the exponent is close to 0.094 and some 91 percent of the glow is left.
    const double fade = std::exp (-dist * fadeK);

    int brightest = 0;
    double bx = 0, by = 0;
    double farthest = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const int r = frame[((size_t) y * side + (size_t) x) * 4];
            // Only red is read. Its peak, 1.2 * 0.55 = 0.66 before the fade, stays under 1, so the
            // top of the disc is not cut off and has a true brightest pixel.
            if (r > brightest)
            {
                brightest = r;
                bx = x + 0.5;
                by = y + 0.5;
            }
            if (r > 0)
                farthest = std::max (farthest, std::hypot (x + 0.5 - centre[0], y + 0.5 - centre[1]));
        }
    EXPECT_NEAR (bx, centre[0], 1.0);
    EXPECT_NEAR (by, centre[1], 1.0);
    // The brightest pixel's centre seldom falls on the lamp itself, so the formula is taken at
    // that pixel's own distance. Half a pixel off both ways gives 0.5 / 19.36 = 0.026, which
    // already dims the glow by about 12 percent.
    const double r2 = (std::pow (bx - centre[0], 2.0) + std::pow (by - centre[1], 2.0)) / (glowPx * glowPx);
    EXPECT_NEAR (brightest / 255.0, lamp[0] * 0.55 * fade * std::exp (-5.0 * r2), 1.5 / 255.0);
    EXPECT_LE (farthest, glowPx + 1.0) << "the disc ends at its radius";
    // A lower bound as well, so that a single bright dot does not pass for a disc.
    EXPECT_GT (farthest, 0.5 * glowPx);
}

// Each kind's own mesh at a cell of that kind: drawn, its lamps glowing when lit and heard.
TEST (IceSteelGl, EachKindsMeshStandsAtACellOfItsKind)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    const auto meshes = kelbry::steelMeshes();
    std::array<Structure, 4> kinds {};
    std::array<bool, 4> found {};
    std::vector<Structure> near;
    for (double x = 150000.0; ! (found[0] && found[1] && found[2] && found[3]); x += 70.0)
    {
        qmtest::builtIceWorld().structuresNear (x, 250000.0, 0, near);
        for (const auto& s : near)
            if (! found[(size_t) s.kind])
            {
                kinds[(size_t) s.kind] = s;
                found[(size_t) s.kind] = true;
            }
    }
    std::vector<Shot> shots;
    for (size_t k = 0; k < 4; ++k)
    {
        // The first kind has its lamp over 28 m up, so its eye stands farther back and tilts
        // upward to hold it in the frame.
        auto shot = facing (kinds[k], k == 0 ? 110.0 : 45.0, 4.0);
        shot.pitch = k == 0 ? 0.12 : 0.0;
        // first and count are in vertices, while the iterator moves by floats, hence the stride.
        const auto first = meshes.vertices.begin() + meshes.first[k] * stride;
        shot.mesh.assign (first, first + meshes.count[k] * stride);
        shot.lamp = { 1.6f, 0.42f, 0.14f };
        shots.push_back (shot);
        // Each kind gives two shots, lamp on and then silent, so its frames are found at k * 2 and
        // k * 2 + 1 below.
        shot.lamp = {};
        shots.push_back (shot);
    }
    const auto frames = drawSteel (screen, shots);
    ASSERT_EQ (frames.size(), 8u);
    juce::Image look (juce::Image::RGB, side * 4, side, true);
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& glowing = frames[k * 2];
        const auto& dark = frames[k * 2 + 1];
        EXPECT_GT (litCount (dark), 200) << kelbry::structureNames[k];
        // Counts pixels whose red is full with the lamp on and under 200 with it silent, so bright
        // steel alone does not count as a lamp.
        int lamps = 0;
        for (size_t p = 0; p < dark.size(); p += 4)
            lamps += glowing[p] == 255 && dark[p] < 200;
        EXPECT_GT (lamps, 0) << kelbry::structureNames[k] << ": its lamp glows";
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                // Turns the rows over for the image, and puts the four kinds side by side, each
                // 200 pixels further right.
                const auto* q = &glowing[((size_t) (side - 1 - y) * side + (size_t) x) * 4];
                look.setPixelAt ((int) k * side + x, y, juce::Colour (q[0], q[1], q[2]));
            }
    }
    qmtest::saveShot (look, "steel-kinds");
}
} // namespace
