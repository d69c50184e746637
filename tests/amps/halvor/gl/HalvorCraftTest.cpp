// The craft in the Corvane pipeline: meshes uploaded in both layouts and released, the screen
// rectangle against its formula worked here, the sample counts per level, the spinning parts'
// pose, and frames on Mesa with craft placed by hand in the traffic: their depth laid into
// the sky, no trail, the traffic's order, far strands fading, bad files; then the built
// models flown through an encounter.

#include "HalvorGlKit.h"
#include "amps/halvor/sky/Math.h"
#include "gl/Gpu.h"
#include "support/Fixtures.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

using namespace juce::gl;

namespace
{
using namespace halvortest;
using craftsupport::Vertex;
using halvor::HalvorCraft;

// A sphere about the origin of so many metres, its normals outward.
std::vector<std::uint8_t> sphere (float radius, std::uint32_t rgb, std::uint8_t kind = 0)
{
    constexpr int around = 24, down = 12;
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    for (int j = 0; j <= down; ++j)
        for (int i = 0; i <= around; ++i)
        {
            const double a = 2 * std::numbers::pi * i / around, b = std::numbers::pi * j / down;
            const std::array<float, 3> n { (float) (std::sin (b) * std::cos (a)), (float) std::cos (b),
                                           (float) (std::sin (b) * std::sin (a)) };
            vertices.push_back ({ { n[0] * radius, n[1] * radius, n[2] * radius }, 0, 0, rgb, kind, n });
        }
    for (int j = 0; j < down; ++j)
        for (int i = 0; i < around; ++i)
        {
            const auto at = [] (int x, int y) { return (std::uint32_t) (y * (around + 1) + x); };
            indices.insert (indices.end(), { at (i, j), at (i + 1, j), at (i, j + 1), at (i + 1, j), at (i + 1, j + 1), at (i, j + 1) });
        }
    return craftsupport::meshBytes (vertices, indices);
}

// A strand on a channel: a tube of radius metres along x, length metres long.
std::vector<std::uint8_t> strand (float length, float radius, int channel)
{
    constexpr int sides = 8;
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
    for (int end = 0; end < 2; ++end)
        for (int i = 0; i < sides; ++i)
        {
            const double a = 2 * std::numbers::pi * i / sides;
            const std::array<float, 3> n { 0, (float) std::cos (a), (float) std::sin (a) };
            vertices.push_back ({ { (end - 0.5f) * length, n[1] * radius, n[2] * radius }, 0.5f, (float) channel, 0xffffff, 0, n });
        }
    for (std::uint32_t i = 0; i < sides; ++i)
    {
        const std::uint32_t j = (i + 1) % sides;
        indices.insert (indices.end(), { i, j, i + sides, j, j + sides, i + sides });
    }
    return craftsupport::meshBytes (vertices, indices);
}

// A craft folder of the test's own.
struct Folder
{
    qmtest::TempDir dir;
    std::filesystem::path root() const { return dir.path() / "craft"; }

    void put (const std::string& path, const std::vector<std::uint8_t>& bytes) const
    {
        std::filesystem::create_directories ((root() / path).parent_path());
        std::ofstream (root() / path, std::ios::binary).write ((const char*) bytes.data(), (std::streamsize) bytes.size());
    }
    void put (const std::string& path, const std::string& text) const { put (path, std::vector<std::uint8_t> (text.begin(), text.end())); }

    HalvorGl::Art art() const
    {
        HalvorGl::Art a;
        a.readBytes = craftsupport::bytesFrom (root());
        a.readText = craftsupport::textFrom (root());
        return a;
    }
};

// Where a ray first meets a sphere, km; −1 when it misses.
double hitSphere (const Ray& r, V3 centre, double radius)
{
    const V3 o = r.origin - centre;
    const double b = dot (o, r.direction), c = dot (o, o) - radius * radius, disc = b * b - c;
    return disc < 0 ? -1 : -b - std::sqrt (disc);
}

// Sums of a target's alpha, and how many pixels it covers.
struct Coverage
{
    double alpha = 0;
    int pixels = 0;
};
Coverage coverageOf (const std::vector<std::uint8_t>& bytes)
{
    Coverage c;
    for (std::size_t i = 3; i < bytes.size(); i += 4)
    {
        c.alpha += bytes[i] / 255.0;
        c.pixels += bytes[i] > 0;
    }
    return c;
}

std::vector<std::uint8_t> craftBytes (HalvorGl& gl)
{
    return readFrameBuffer (gl.craftFrameBuffer, gl.craftWidth, gl.craftHeight);
}

std::vector<std::uint8_t> sceneBytes (HalvorGl& gl)
{
    return readFrameBuffer (gl.sceneTarget.frameBuffer, gl.sceneWidth, gl.sceneHeight);
}

std::vector<std::uint8_t> frame (HalvorGl& gl, const qmtest::Offscreen& target)
{
    gl.render (target.width, target.height, target.framebufferName(), 0, 0, false);
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    gl.readPixels (px, w, h);
    return px;
}

// Runs the work on the screen's render thread, bounded by two minutes: several pipelines per
// test on a loaded machine's software renderer.
bool runLong (qmtest::GlScreen& screen, std::function<void()> work)
{
    return screen.run (std::move (work), 120000);
}

// A small output: the window is 160 × 57 at level 0.
constexpr int W = 160, H = 90;

HalvorView::Options fixedLevel (int level = 0)
{
    HalvorView::Options o;
    o.quality = level;
    return o;
}

// Five kinds of spheres 50 m round, each its own colour; kind 3 metal, the others matte.
const std::array<std::uint32_t, 5> colours { 0xff2020, 0x2040ff, 0x20ff40, 0xffff20, 0xff20ff };
void spheres (const Folder& f)
{
    for (int k = 0; k < 5; ++k)
    {
        f.put (halvor::craftMeshPath (k), sphere (50, colours[(std::size_t) k], k == 3 ? 1 : 0));
        f.put (halvor::craftDescriptionPath (k), std::string ("hard sphere 0 0 0 50\n"));
    }
}

// The five sphere kinds in a folder of their own, a pipeline flying them and, beside it for
// comparison, one with no craft; released at the end.
struct Spheres
{
    Folder folder;
    Built sky { fixedLevel() };
    Built b;
    qmtest::Offscreen target { W, H };

    Spheres() : b (fixedLevel(), (spheres (folder), folder.art())) {}
    ~Spheres()
    {
        sky.gl.release();
        b.gl.release();
    }
    bool build (bool alsoTheSky) { return b.gl.build() && (! alsoTheSky || sky.gl.build()); }
};

TEST (HalvorCraftRect, TheUnionOfTheBoxesAgainstItsFormula)
{
    HalvorView view;
    HalvorGl gl (view);
    // The hull's box reaches 40, 10 and 20 m: with 25 m of margin the sphere is 70.8 m round.
    HalvorGl::Mesh hull;
    hull.min = { -30, -10, -20 };
    hull.max = { 40, 10, 20 };
    gl.meshes = { hull };
    gl.craftSlots[0].hull = 0;
    gl.craftSlots[0].loaded = true;
    gl.craftSlots[2].hull = 0; // not loaded: never counted
    gl.craftWidth = 200;
    gl.craftHeight = 100;
    HalvorGl::CraftCamera c; // looking along +z from the origin, tangents 1

    // The formula, worked here in the camera's frame: the box of the sphere's projection.
    const auto expected = [&] (const std::vector<HalvorCraft::Instance>& list, const HalvorGl::CraftCamera& cam) {
        const double ext = std::sqrt (40.0 * 40 + 10 * 10 + 20 * 20);
        double l = 9, r = -9, b = 9, t = -9;
        bool any = false;
        for (const auto& in : list)
        {
            if (in.kind != 0)
                continue;
            const double rb = (ext + 25) * in.scale * 0.001;
            const V3 rel = V3 { in.x, in.y, in.z } - v3 (cam.position);
            const double x = dot (rel, v3 (cam.right)), y = dot (rel, v3 (cam.up)), z = dot (rel, v3 (cam.forward));
            if (z + rb < 0.01)
                continue;
            if (z - rb < 0.02)
                return HalvorGl::CraftRect { 0, 0, 200, 100, true };
            const auto edge = [&] (double a, bool high) { return a / ((high ? a > 0 : a < 0) ? z - rb : z + rb); };
            const double R = edge (x + rb, true) / cam.tanX, L = edge (x - rb, false) / cam.tanX;
            const double T = (edge (y + rb, true) - cam.shear) / cam.tanY, B = (edge (y - rb, false) - cam.shear) / cam.tanY;
            if (R < -1 || L > 1 || T < -1 || B > 1)
                continue;
            l = std::min (l, L);
            r = std::max (r, R);
            b = std::min (b, B);
            t = std::max (t, T);
            any = true;
        }
        if (! any)
            return HalvorGl::CraftRect {};
        const auto P = [] (double v, int n) { return std::clamp ((int) std::floor ((0.5 * v + 0.5) * n + 0.5), 0, n); };
        return HalvorGl::CraftRect { std::max (0, P (l, 200) - 2), std::max (0, P (b, 100) - 2), std::min (200, P (r, 200) + 2),
                                     std::min (100, P (t, 100) + 2), true };
    };
    const auto at = [] (int kind, double x, double y, double z, double scale = 1) {
        HalvorCraft::Instance in;
        in.kind = kind;
        in.x = x;
        in.y = y;
        in.z = z;
        in.scale = scale;
        return in;
    };
    const auto same = [] (const HalvorGl::CraftRect& a, const HalvorGl::CraftRect& b) {
        return a.any == b.any && (! a.any || (a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1));
    };

    // 1 km ahead: ±0.0762 in both axes, 92 … 108 and 46 … 54 in pixels, two more each side.
    const auto ahead = gl.craftRect ({ at (0, 0, 0, 1) }, c);
    EXPECT_TRUE (same (ahead, { 90, 44, 110, 56, true }));

    HalvorGl::CraftCamera sheared = c;
    sheared.shear = 0.1;
    sheared.tanX = 1.2;
    sheared.position = { 0.3, 0, -0.2 };
    const struct
    {
        const char* what;
        std::vector<HalvorCraft::Instance> list;
        HalvorGl::CraftCamera camera;
    } cases[] {
        { "behind the camera", { at (0, 0, 0, -1) }, c },
        { "just behind, its sphere short of the near plane", { at (0, 0, 0, -0.062) }, c },
        { "within 0.02 km of the camera plane: the whole target", { at (0, 0.5, 0, 1.5), at (0, 0, 0, 0.09) }, c },
        { "fully left of the view, beside one ahead", { at (0, -3, 0, 1), at (0, 0, 0, 1) }, c },
        { "fully right, above, below", { at (0, 3, 0, 1), at (0, 0, 3, 1), at (0, 0, -3, 1) }, c },
        { "cut by the right edge: clamped", { at (0, 0.9, 0, 1) }, c },
        { "cut by the bottom-left corner", { at (0, -0.95, -0.95, 1) }, c },
        { "two apart, a scale of 3", { at (0, -0.4, 0.2, 2), at (0, 0.3, -0.1, 1.5, 3) }, c },
        { "an unloaded kind is not counted", { at (2, 0.5, 0, 1), at (0, 0, 0, 1) }, c },
        { "sheared and moved", { at (0, 0.1, 0.3, 1.2), at (0, 0.6, -0.2, 3) }, sheared },
    };
    for (const auto& k : cases)
    {
        const auto got = gl.craftRect (k.list, k.camera), want = expected (k.list, k.camera);
        EXPECT_TRUE (same (got, want)) << k.what << ": " << got.any << " " << got.x0 << " " << got.y0 << " " << got.x1 << " "
                                       << got.y1 << " against " << want.any << " " << want.x0 << " " << want.y0 << " " << want.x1
                                       << " " << want.y1;
    }
    EXPECT_FALSE (gl.craftRect ({ at (0, 0, 0, -1) }, c).any);
    EXPECT_TRUE (same (gl.craftRect ({ at (0, 0, 0, 0.09) }, c), { 0, 0, 200, 100, true }));
    EXPECT_TRUE (same (gl.craftRect ({ at (0, -3, 0, 1), at (0, 0, 0, 1) }, c), ahead));
    const auto cut = gl.craftRect ({ at (0, 0.9, 0, 1) }, c);
    EXPECT_EQ (cut.x1, 200);
    EXPECT_EQ (cut.x0, 175);
    gl.meshes.clear(); // no GL names to delete
}

TEST (HalvorCraftPose, APartSpinsAboutItsAxisCarriedByTheInstance)
{
    HalvorCraft::Instance in;
    in.rotation = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    in.x = 1;
    in.y = 2;
    in.z = 3;
    halvor::CraftSpec::Part part;
    part.axisX = 0;
    part.axisY = -1;
    part.axisZ = 0;
    part.turnsPerSecond = 0.1;
    // Upside down about −y: x goes to (cos θ, 0, sin θ), y to −y, z to (sin θ, 0, −cos θ).
    const double t = 1.7, theta = 0.1 * 6.2831853 * t;
    auto pose = halvor::partPose (in, part, t);
    const std::array<double, 9> want { std::cos (theta), 0, std::sin (theta), 0, -1, 0, std::sin (theta), 0, -std::cos (theta) };
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR (pose.rotation[i], want[i], 1e-12) << i;

    // A slanted axis: +y lands on it at every time, and the part turns about it; the pivot
    // goes with the instance's rotation and scale.
    const V3 axis = unit ({ 0.3, 0.5, -0.8 });
    part.axisX = axis.x;
    part.axisY = axis.y;
    part.axisZ = axis.z;
    part.pivotX = 10;
    part.pivotY = -20;
    part.pivotZ = 5;
    in.rotation = { 0, 1, 0, -1, 0, 0, 0, 0, 1 }; // a quarter turn about z
    in.scale = 2;
    const auto column = [] (const halvor::PartPose& p, int c) {
        return V3 { p.rotation[(std::size_t) c * 3], p.rotation[(std::size_t) c * 3 + 1], p.rotation[(std::size_t) c * 3 + 2] };
    };
    const V3 turnedAxis { -axis.y, axis.x, axis.z };
    V3 firstX;
    for (const double when : { 0.0, 0.4, 2.5 })
    {
        pose = halvor::partPose (in, part, when);
        const V3 y = column (pose, 1);
        EXPECT_NEAR (dot (y, turnedAxis), 1, 1e-12) << when;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR (dot (column (pose, a), column (pose, b)), a == b ? 1 : 0, 1e-12);
        if (when == 0)
            firstX = column (pose, 0);
        else
        {
            // Turned by θ about the axis from where it started.
            EXPECT_NEAR (dot (column (pose, 0), firstX), std::cos (0.1 * 6.2831853 * when), 1e-12) << when;
        }
        EXPECT_NEAR (pose.translation.x, 1 + 0.002 * 20, 1e-12);
        EXPECT_NEAR (pose.translation.y, 2 + 0.002 * 10, 1e-12);
        EXPECT_NEAR (pose.translation.z, 3 + 0.002 * 5, 1e-12);
    }
}

TEST (HalvorCraftLifetime, ReleaseUnloadsEverySlotAndTheNextBuildUploadsAgain)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        // What the built folder holds: each kind's hull and its parts whose meshes read.
        const auto art = builtArt();
        int expected = 0;
        for (int k = 0; k < 5; ++k)
        {
            ASSERT_TRUE (halvor::parseMesh (art.readBytes (halvor::craftMeshPath (k))).ok) << k;
            ++expected;
            for (const auto& part : halvor::parseCraftSpec (art.readText (halvor::craftDescriptionPath (k))).parts)
                expected += halvor::parseMesh (art.readBytes (halvor::craftPartPath (k, part.name))).ok;
        }
        EXPECT_GT (expected, 5);

        const auto before = qmtest::liveGlNames();
        Built b (fixedLevel(), art);
        EXPECT_EQ (HalvorGl::loadMeshes (b.view, b.gl.art), 5);
        for (int round = 1; round <= 2; ++round)
        {
            ASSERT_TRUE (b.gl.build()) << b.gl.error;
            EXPECT_EQ (b.gl.meshUploads, round * expected);
            EXPECT_EQ ((int) b.gl.meshes.size(), expected);
            for (const auto& slot : b.gl.craftSlots)
            {
                EXPECT_TRUE (slot.loaded);
                EXPECT_GE (slot.hull, 0);
            }
            EXPECT_TRUE (b.gl.craftSlots[4].hasGlass); // the jellyfish's bell and strands
            place (b.view, 1, { b.view.state.x, 0, b.view.state.z + 0.5 });
            {
                qmtest::Offscreen target (W, H);
                frame (b.gl, target);
            }
            EXPECT_TRUE (b.gl.craftSeen);
            EXPECT_NE (b.gl.craftFrameBuffer, 0u);
            b.gl.release();
            EXPECT_EQ (qmtest::liveGlNames(), before) << round;
            EXPECT_TRUE (b.gl.meshes.empty());
            for (const auto& slot : b.gl.craftSlots)
            {
                EXPECT_FALSE (slot.loaded);
                EXPECT_TRUE (slot.parts.empty());
            }
            EXPECT_FALSE (b.gl.craftSeen);
            EXPECT_EQ (b.gl.craftSamples, 1);
        }

        // The craft program broken: the build fails with its message and leaves nothing.
        b.gl.breakProgram = HalvorGl::craftProgram;
        EXPECT_FALSE (b.gl.build());
        const std::string start = "the craft shader did not build \u2014 fragment: ";
        EXPECT_EQ (b.gl.error.substr (0, start.size()), start) << b.gl.error;
        EXPECT_EQ (qmtest::liveGlNames(), before);
        for (const auto& slot : b.gl.craftSlots)
            EXPECT_FALSE (slot.loaded);
        for (const auto& p : b.gl.programs)
            EXPECT_EQ (p.id, 0u);
    }));
}

TEST (HalvorCraftUpload, TheInterleavedLayoutDrawsTheFramePixelForPixelAsThePackedOne)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        std::array<std::vector<std::uint8_t>, 2> frames, craft;
        for (const bool interleaved : { false, true })
        {
            Built b (fixedLevel(), builtArt());
            b.gl.craftInterleaved = interleaved;
            ASSERT_TRUE (b.gl.build()) << b.gl.error;
            // All five kinds across the view, 0.4 … 0.8 km ahead, spinning parts and strands.
            const auto c = nextCamera (b, W, H);
            for (int k = 0; k < 5; ++k)
            {
                const Ray r = skyRay (c, 16 + 32 * k, c.renderHeight / 2);
                const V3 p = r.at (0.4 + 0.1 * k);
                place (b.view, k, p, k == 0 ? 0.3 : 1);
            }
            b.view.craft.clock = 3.25;
            qmtest::Offscreen target (W, H);
            for (int f = 0; f < 3; ++f)
                frames[interleaved] = frame (b.gl, target);
            craft[interleaved] = craftBytes (b.gl);
            EXPECT_GT (coverageOf (craft[interleaved]).pixels, 200) << interleaved;
            b.gl.release();
        }
        EXPECT_TRUE (craft[0] == craft[1]);
        EXPECT_TRUE (frames[0] == frames[1]);
        qmtest::saveShot (gpu::imageFromPixels (frames[1], W, H), "corvane-craft-five-kinds-160x90");
    }));
}

TEST (HalvorCraftSamples, TheLevelsCapAndAChangeRemakesTheMultisampledTarget)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        Spheres s;
        ASSERT_TRUE (s.build (false)) << s.b.gl.error;
        auto& b = s.b;
        auto& target = s.target;
        frame (b.gl, target);
        ASSERT_TRUE (b.gl.craftSeen);
        if (b.gl.maxSamples >= 4)
        {
            b.gl.maxSamples = 4; // the context as one offering 4
            const auto samplesOf = [] (GLuint renderBuffer) {
                GLint samples = 0;
                glBindRenderbuffer (GL_RENDERBUFFER, renderBuffer);
                glGetRenderbufferParameteriv (GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
                glBindRenderbuffer (GL_RENDERBUFFER, 0);
                return samples;
            };
            // What the driver makes of 2 and 4 samples, asked here.
            std::array<int, 5> given {};
            for (const int n : { 2, 4 })
            {
                GLuint rb = 0;
                glGenRenderbuffers (1, &rb);
                glBindRenderbuffer (GL_RENDERBUFFER, rb);
                glRenderbufferStorageMultisample (GL_RENDERBUFFER, n, GL_RGBA8, 8, 8);
                given[(std::size_t) n] = samplesOf (rb);
                glDeleteRenderbuffers (1, &rb);
            }
            int samplesBefore = b.gl.craftSamples;
            for (const auto [level, samples] : { std::pair { 0, 4 }, { 1, 4 }, { 2, 2 }, { 3, 2 }, { 1, 4 } })
            {
                b.view.quality = level;
                const int made = b.gl.craftTargetsMade, width = b.gl.sceneWidth;
                frame (b.gl, target);
                EXPECT_EQ (b.gl.craftSamples, samples) << level;
                // Remade with the scene's targets at the new size, and again for a new count.
                EXPECT_EQ (b.gl.craftTargetsMade, made + (b.gl.sceneWidth != width) + (samples != samplesBefore)) << level;
                samplesBefore = samples;
                ASSERT_NE (b.gl.multisampled, 0u);
                EXPECT_EQ (samplesOf (b.gl.multisampledColour), given[(std::size_t) samples]) << level;
                EXPECT_EQ (samplesOf (b.gl.multisampledDepth), given[(std::size_t) samples]) << level;
                EXPECT_EQ (b.gl.craftWidth, b.gl.sceneWidth);
                EXPECT_EQ (b.gl.craftHeight, b.gl.sceneHeight);
                // Multisampled, the craft keep still while the sky jitters.
                const auto c = nextCamera (b, W, H);
                const auto cc = b.gl.craftCamera (c);
                EXPECT_EQ (cc.jitterX, 0.0);
                EXPECT_EQ (cc.jitterY, 0.0);
            }
        }
        // A context offering fewer than 2: one sample, no multisampled target, the sky's jitter.
        b.gl.maxSamples = 1;
        b.view.quality = 0;
        frame (b.gl, target);
        EXPECT_EQ (b.gl.craftSamples, 1);
        EXPECT_EQ (b.gl.multisampled, 0u);
        const auto c = nextCamera (b, W, H);
        EXPECT_NE (c.jitterX, 0.0);
        const auto cc = b.gl.craftCamera (c);
        EXPECT_EQ (cc.jitterX, c.jitterX);
        EXPECT_EQ (cc.jitterY, c.jitterY);
        EXPECT_EQ (cc.position.y, 0.0);
        EXPECT_EQ (cc.position.x, c.position.x);

        // The jitter moves the craft's picture: two pixels' worth moves it two pixels left.
        HalvorGl::CraftCamera still = cc;
        still.jitterX = still.jitterY = 0;
        const Ray r = skyRay (c, 80, 28);
        place (b.view, 0, r.at (0.6));
        const HalvorView::Lighting light = b.view.lighting (b.view.features());
        b.gl.drawCraft (still, light);
        const auto unmoved = craftBytes (b.gl);
        HalvorGl::CraftCamera moved = still;
        moved.jitterX = 4.0 / b.gl.craftWidth;
        b.gl.drawCraft (moved, light);
        const auto shifted = craftBytes (b.gl);
        const int cw = b.gl.craftWidth;
        int compared = 0, worst = 0;
        for (int y = 0; y < b.gl.craftHeight; ++y)
            for (int x = 0; x + 2 < cw; ++x)
                for (int k = 0; k < 4; ++k)
                {
                    const int a = pixelAt (shifted, cw, x, y)[(std::size_t) k], u = pixelAt (unmoved, cw, x + 2, y)[(std::size_t) k];
                    worst = std::max (worst, std::abs (a - u));
                    compared += k == 3 && u > 0;
                }
        EXPECT_GT (compared, 100);
        EXPECT_LE (worst, 1);
    }));
}

TEST (HalvorCraftFrames, ASolidCraftInFrontOfTheCloudsGivesItsDistanceAndOneBehindThemDoesNot)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        Spheres s;
        ASSERT_TRUE (s.build (true)) << s.b.gl.error << s.sky.gl.error;
        auto& sky = s.sky;
        auto& b = s.b;
        auto& target = s.target;
        frame (sky.gl, target);
        const auto c = nextCamera (b, W, H);
        frame (sky.gl, target);
        const auto skyDepth = sceneBytes (sky.gl);
        const int sw = sky.gl.sceneWidth;

        // One pixel's ray: a sphere 1 km along it, then one 15 km along it, below the cloud sea.
        const int px = 80, py = 20;
        const int cloud = pixelAt (skyDepth, sw, px, py)[3];
        for (const double km : { 1.0, 15.0 })
        {
            const Ray r = skyRay (c, px, py);
            const V3 centre = r.at (km + 0.05);
            place (b.view, 2, centre);
            frame (b.gl, target);
            ASSERT_TRUE (b.gl.craftDrawn);
            const auto depth = sceneBytes (b.gl);
            const double hit = hitSphere (r, centre, 0.05);
            ASSERT_GT (hit, 0);
            if (km < 2)
            {
                EXPECT_GT (cloud, alphaOf (hit) + 10); // every cloud there lies beyond it
                EXPECT_NEAR (pixelAt (depth, sw, px, py)[3], alphaOf (hit), 1) << hit;
            }
            else
            {
                ASSERT_LT (cloud, alphaOf (hit) - 10); // a cloud at least half opaque before it
                EXPECT_NEAR (pixelAt (depth, sw, px, py)[3], cloud, 1);
            }
        }
    }));
}

TEST (HalvorCraftFrames, NoCraftInViewOrNoneLoadedDrawTheSkyAlone)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        constexpr int frames = 4;
        qmtest::Offscreen target (W, H);
        const auto skyAlone = [&] {
            Built b (fixedLevel());
            EXPECT_TRUE (b.gl.build());
            std::vector<std::uint8_t> px;
            for (int i = 0; i < frames; ++i)
                px = frame (b.gl, target);
            b.gl.release();
            return px;
        }();

        Folder loaded, empty, missing;
        spheres (loaded);
        std::filesystem::create_directories (empty.root());
        enum Case
        {
            noneInView,
            behind,
            emptyFolder,
            missingFolder
        };
        for (const Case k : { noneInView, behind, emptyFolder, missingFolder })
        {
            Built b (fixedLevel(), k == emptyFolder ? empty.art() : k == missingFolder ? missing.art()
                                                                                       : loaded.art());
            ASSERT_TRUE (b.gl.build()) << b.gl.error;
            EXPECT_EQ (b.gl.meshes.empty(), k == emptyFolder || k == missingFolder) << k;
            if (k == behind)
            {
                const auto c = nextCamera (b, W, H);
                place (b.view, 3, v3 (c.position) - v3 (c.forward) * 0.5);
            }
            std::vector<std::uint8_t> px;
            for (int i = 0; i < frames; ++i)
                px = frame (b.gl, target);
            EXPECT_FALSE (b.gl.craftDrawn) << k;
            GLfloat on = -1;
            auto& scene = b.gl.programs[HalvorGl::sceneProgram];
            glGetUniformfv (scene.id, HalvorGl::uniformAt (scene, "uCraftOn"), &on);
            EXPECT_EQ (on, 0.0f) << k;
            EXPECT_TRUE (px == skyAlone) << k;
            b.gl.release();
        }

        // A craft seen and then gone: the rectangle it left is cleared.
        Built b (fixedLevel(), loaded.art());
        ASSERT_TRUE (b.gl.build());
        const auto c = nextCamera (b, W, H);
        place (b.view, 0, skyRay (c, 40, 30).at (0.8));
        frame (b.gl, target);
        ASSERT_TRUE (b.gl.craftDrawn);
        EXPECT_GT (coverageOf (craftBytes (b.gl)).pixels, 30);
        b.view.craft.encounters[0].active = false;
        frame (b.gl, target);
        EXPECT_FALSE (b.gl.craftDrawn);
        EXPECT_EQ (coverageOf (craftBytes (b.gl)).pixels, 0);
        b.gl.release();
    }));
}

TEST (HalvorCraftFrames, AMovingCraftLeavesNoTrailAndTwoAtOneDistanceKeepTheTrafficsOrder)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        Spheres s;
        ASSERT_TRUE (s.build (true)) << s.b.gl.error << s.sky.gl.error;
        auto& sky = s.sky;
        auto& b = s.b;
        auto& target = s.target;
        const auto c = nextCamera (b, W, H);
        const auto both = [&] {
            frame (sky.gl, target);
            frame (b.gl, target);
        };
        // Six frames on the left, then it jumps to the right.
        place (b.view, 0, skyRay (c, 40, 30).at (0.8));
        for (int i = 0; i < 6; ++i)
            both();
        const auto left = b.gl.rect;
        place (b.view, 0, skyRay (c, 120, 30).at (0.8));
        both();
        both();
        ASSERT_LT (left.x1, b.gl.rect.x0);
        const int sw = b.gl.sceneWidth;
        const auto got = readFrameBuffer (b.gl.history[(std::size_t) b.gl.current].frameBuffer, sw, b.gl.sceneHeight);
        const auto want = readFrameBuffer (sky.gl.history[(std::size_t) sky.gl.current].frameBuffer, sw, sky.gl.sceneHeight);
        int worst = 0;
        for (int y = left.y0; y < left.y1; ++y)
            for (int x = left.x0; x < left.x1; ++x)
                for (std::size_t k = 0; k < 3; ++k)
                    worst = std::max (worst, std::abs (pixelAt (got, sw, x, y)[k] - pixelAt (want, sw, x, y)[k]));
        EXPECT_LE (worst, (int) (0.04 * 255)) << worst;

        // Kinds 0 (red) and 1 (blue) at one place: the traffic lists 0 first, so 1 is drawn over it.
        const V3 at = skyRay (c, 80, 28).at (0.8);
        place (b.view, 0, at);
        place (b.view, 1, at);
        const auto list = b.view.craft.visible();
        ASSERT_EQ (list.size(), 2u);
        EXPECT_EQ (list[0].distance, list[1].distance);
        EXPECT_EQ (list[0].kind, 0);
        frame (b.gl, target);
        const auto craft = craftBytes (b.gl);
        const int cw = b.gl.craftWidth;
        int red = 0, blue = 0;
        for (int y = 0; y < b.gl.craftHeight; ++y)
            for (int x = 0; x < cw; ++x)
            {
                const auto p = pixelAt (craft, cw, x, y);
                if (p[3] == 255)
                {
                    red += p[0] > p[2];
                    blue += p[2] > p[0];
                }
            }
        EXPECT_GT (blue, 30);
        EXPECT_EQ (red, 0);
    }));
}

TEST (HalvorCraftFrames, AFarStrandDrawsInTheGlassPassWithItsCoverageBelowOne)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        Folder f;
        f.put (halvor::craftMeshPath (4), strand (20, 0.6f, 1));
        f.put (halvor::craftDescriptionPath (4), std::string ("channel 1 strand amp 0 radius 0.6\n"));
        Built b (fixedLevel(), f.art());
        b.gl.maxSamples = 1; // whole pixels: a sample's coverage is the strand's own
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        ASSERT_TRUE (b.gl.craftSlots[4].hasGlass);
        qmtest::Offscreen target (W, H);
        frame (b.gl, target);
        const auto c = nextCamera (b, W, H);
        const double uPix = c.tanX * 2 / b.gl.craftWidth;
        for (const double km : { 0.04, 0.3, 0.6 })
        {
            // The strand across the view, its middle on the centre ray at km.
            place (b.view, 4, skyRay (c, 80, 28).at (km));
            frame (b.gl, target);
            const auto craft = craftBytes (b.gl);
            int most = 0;
            for (std::size_t i = 3; i < craft.size(); i += 4)
                most = std::max (most, (int) craft[i]);
            // Widened to a pixel and a half once a pixel is more than r0 / 0.75 across.
            const double pm = km * 1000 * uPix, coverage = std::min (1.0, 0.6 / (0.75 * pm));
            if (coverage >= 1)
                EXPECT_EQ (most, 255) << km;
            else
            {
                EXPECT_LT (most, 128) << km;
                EXPECT_NEAR (most, coverage * 255, 0.2 * coverage * 255 + 1) << km;
            }
        }
        b.gl.release();
    }));
}

TEST (HalvorCraftFrames, InvalidFilesSkipTheirPartOrKindAndTheRestDraws)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        Folder f;
        spheres (f);
        // Kind 0 with two spinning parts, one of them cut short; kind 1's hull cut short.
        f.put (halvor::craftDescriptionPath (0), std::string ("spin good.mesh 0 60 0 0 1 0 1\nspin bad.mesh 0 -60 0 0 1 0 1\n"));
        f.put (halvor::craftPartPath (0, "good.mesh"), sphere (10, 0xffffff));
        auto cut = sphere (10, 0xffffff);
        cut.pop_back();
        f.put (halvor::craftPartPath (0, "bad.mesh"), cut);
        auto hull = sphere (50, 0x2040ff);
        hull.resize (hull.size() - 4);
        f.put (halvor::craftMeshPath (1), hull);

        Built b (fixedLevel(), f.art());
        EXPECT_EQ (HalvorGl::loadMeshes (b.view, b.gl.art), 4);
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        EXPECT_TRUE (b.gl.craftSlots[0].loaded);
        ASSERT_EQ (b.gl.craftSlots[0].parts.size(), 1u);
        EXPECT_EQ (b.gl.craftSlots[0].parts[0].part.name, "good.mesh");
        EXPECT_FALSE (b.gl.craftSlots[1].loaded);
        EXPECT_FALSE (b.view.craft.records[1].present);
        EXPECT_EQ (b.gl.meshUploads, 5);

        const auto c = nextCamera (b, W, H);
        place (b.view, 0, skyRay (c, 40, 28).at (0.8));
        place (b.view, 1, skyRay (c, 80, 28).at (0.8)); // not drawn: its slot is empty
        place (b.view, 2, skyRay (c, 120, 28).at (0.8));
        qmtest::Offscreen target (W, H);
        const auto px = frame (b.gl, target);
        const auto craft = craftBytes (b.gl);
        const int cw = b.gl.craftWidth;
        const auto covered = [&] (int x0, int x1) {
            int n = 0;
            for (int y = 0; y < b.gl.craftHeight; ++y)
                for (int x = x0; x < x1; ++x)
                    n += pixelAt (craft, cw, x, y)[3] > 0;
            return n;
        };
        EXPECT_GT (covered (20, 60), 30);
        EXPECT_EQ (covered (65, 95), 0);
        EXPECT_GT (covered (100, 140), 30);
        double lit = 0;
        for (std::size_t i = 0; i < px.size(); i += 4)
            lit += px[i] + px[i + 1] + px[i + 2];
        EXPECT_GT (lit, 20.0 * W * H); // and the sky is there
        b.gl.release();
    }));
}

// The built models flown by the traffic: the caravan alone, its first encounter planned at
// 50 s, seen in frames every two seconds as it fades in, grows and passes by.
TEST (HalvorCraftProduct, TheBuiltModelsAppearGrowAndPassThroughAnEncounter)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    ASSERT_TRUE (runLong (screen, [] {
        Built b (fixedLevel (1), builtArt());
        ASSERT_EQ (HalvorGl::loadMeshes (b.view, b.gl.art), 5);
        b.view.craft.enabled = { false, true, false, false, false };
        ASSERT_TRUE (b.gl.build()) << b.gl.error;
        qmtest::Offscreen target (2 * W, 2 * H);
        auto& e = b.view.craft.encounters[1];
        struct Seen
        {
            double coverage, distance, fade;
        };
        std::vector<Seen> seen;
        std::vector<std::vector<std::uint8_t>> frames;
        for (int s = 0; s < 70; ++s)
        {
            for (int i = 0; i < 40; ++i)
                b.view.hearLevel (0.05);
            const auto px = frame (b.gl, target);
            const double cov = coverageOf (craftBytes (b.gl)).alpha;
            if (! e.active)
            {
                EXPECT_TRUE (seen.empty()) << s; // it passes and fades behind the ship
                EXPECT_FALSE (b.gl.craftDrawn) << s;
                EXPECT_EQ (cov, 0.0) << s;
                continue;
            }
            const auto list = b.view.craft.visible();
            ASSERT_EQ (list.size(), 1u);
            seen.push_back ({ cov, list[0].distance, list[0].fade });
            frames.push_back (px);
            if (list[0].fade > 0.05 && list[0].fade < 0.95)
            {
                // Fading in: the same craft drawn whole covers 1 / fade times as much (the
                // craft are multisampled at this level, so they do not jitter).
                ASSERT_GT (b.gl.craftSamples, 1);
                const double fade = e.fade;
                e.fade = 1;
                b.gl.drawCraft (b.gl.craftCamera (nextCamera (b, 2 * W, 2 * H)), b.view.lighting (b.view.features()));
                e.fade = fade;
                const double whole = coverageOf (craftBytes (b.gl)).alpha;
                EXPECT_GT (whole, 0);
                EXPECT_NEAR (cov / whole, list[0].fade, 0.05);
            }
        }
        ASSERT_GT (seen.size(), 20u);
        EXPECT_GT (seen[0].coverage, 0); // seen from its first frame
        EXPECT_LT (seen[0].fade, 1);
        // It grows as it comes (a far craft a few pixels across changes by a pixel's share
        // from frame to frame), up to its closest, then it passes out of the view.
        std::size_t top = 0;
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (seen[i].coverage > seen[top].coverage)
                top = i;
        for (std::size_t i = 3; i <= top; ++i)
            EXPECT_GE (seen[i].coverage, 0.95 * seen[i - 2].coverage) << i;
        EXPECT_GT (seen[top].coverage, 50 * seen[1].coverage);
        EXPECT_LT (seen[top].distance, seen[1].distance / 5);
        ASSERT_LT (top + 2, seen.size());
        EXPECT_EQ (seen[top + 2].coverage, 0.0);
        // Four seconds before its closest, whole in the window.
        qmtest::saveShot (gpu::imageFromPixels (frames[top - 2], 2 * W, 2 * H), "corvane-craft-caravan-320x180");
        b.gl.release();
    }));
}
} // namespace
