#pragma once

// What the Corvane pipeline's GL tests and bench share: vectors worked in double precision, a
// built pipeline over its own view, textures of the test's own, pixels read back, the bytes
// the targets' alpha gives a distance, craft placed by hand in the traffic, and cabin art
// painted by the test through a loader it gates.

#include "../sky/CraftSupport.h"
#include "amps/halvor/gl/HalvorGl.h"
#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/HalvorView.h"
#include "amps/halvor/sky/Textures.h"
#include "support/gl/GlKit.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace halvortest
{
using halvor::HalvorGl;
using halvor::HalvorView;

struct V3
{
    double x = 0, y = 0, z = 0;
};
inline V3 operator+ (V3 a, V3 b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
inline V3 operator- (V3 a, V3 b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
inline V3 operator* (V3 a, double s) { return { a.x * s, a.y * s, a.z * s }; }
inline double dot (V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 unit (V3 a) { return a * (1 / std::sqrt (dot (a, a))); }
inline V3 v3 (const HalvorView::Vec3& v) { return { v.x, v.y, v.z }; }

/** A pipeline over a view of its own, built on the screen's render thread by the test. */
struct Built
{
    explicit Built (HalvorView::Options options = {}, HalvorGl::Art art = {}) : view (options), gl (view, std::move (art)) {}
    HalvorView view;
    HalvorGl gl;
};

/** A texture of the test's own, RGBA8, nearest or linear, filled by f (x, y) → RGBA floats. */
inline GLuint makeTexture (int w, int h, const std::function<std::array<float, 4> (int, int)>& f, GLint filter = juce::gl::GL_NEAREST)
{
    using namespace juce::gl;
    std::vector<std::uint8_t> bytes ((std::size_t) w * (std::size_t) h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto c = f (x, y);
            for (std::size_t k = 0; k < 4; ++k)
                bytes[((std::size_t) y * (std::size_t) w + (std::size_t) x) * 4 + k] = halvor::textureByte (c[k]);
        }
    GLuint t = 0;
    glGenTextures (1, &t);
    glBindTexture (GL_TEXTURE_2D, t);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture (GL_TEXTURE_2D, 0);
    return t;
}

/** RGBA of pixel (x, y) of bytes w wide, rows bottom-up as GL reads them. */
inline std::array<int, 4> pixelAt (const std::vector<std::uint8_t>& b, int w, int x, int y)
{
    const auto* p = &b[((std::size_t) y * (std::size_t) w + (std::size_t) x) * 4];
    return { p[0], p[1], p[2], p[3] };
}

/** The RGBA8 bytes of a frame buffer's w × h colour. */
inline std::vector<std::uint8_t> readFrameBuffer (GLuint frameBuffer, int w, int h)
{
    using namespace juce::gl;
    std::vector<std::uint8_t> bytes ((std::size_t) w * (std::size_t) h * 4);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, frameBuffer);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindFramebuffer (GL_READ_FRAMEBUFFER, 0);
    return bytes;
}

inline int byteOf (double v)
{
    return (int) std::lround (std::clamp (v, 0.0, 1.0) * 255);
}

/** The alpha byte a target gives a distance of km, log-encoded out to 26 km. */
inline int alphaOf (double km)
{
    return byteOf (std::log2 (1 + km) / std::log2 (27.0));
}

/** Readers over the models the build drew into its test factory folder. */
inline HalvorGl::Art builtArt()
{
    HalvorGl::Art a;
    a.readBytes = craftsupport::bytesFrom (craftsupport::builtCraftFolder());
    a.readText = craftsupport::textFrom (craftsupport::builtCraftFolder());
    return a;
}

/** One member of the kind's encounter, standing still where its frame puts it at world (km). */
inline void place (HalvorView& view, int kind, V3 world, double scale = 1, double fade = 1)
{
    auto& e = view.craft.encounters[(std::size_t) kind];
    e = {};
    e.kind = kind;
    e.active = true;
    e.fade = fade;
    halvor::HalvorCraft::Member m;
    m.scale = scale;
    e.members = { m };
    const double bob = 0.0025 * halvor::math::sin (0.31 * view.craft.clock); // the frame's own bob, phase 0
    e.meeting = { world.x, world.y - bob, world.z };
}

/** The camera the pipeline's next frame takes, without moving its settings on. */
inline HalvorView::CameraFrame nextCamera (const Built& b, int W, int H)
{
    auto settings = b.gl.viewSettings;
    return b.view.camera (settings, W, H, b.gl.frameCount, 0, false);
}

/** The sky's ray through the scene pixel (px, py) (its centre, with the sky's jitter), from
    the craft camera's place at the ship's plane. */
struct Ray
{
    V3 origin, direction;
    V3 at (double km) const { return origin + direction * km; }
};
inline Ray skyRay (const HalvorView::CameraFrame& c, double px, double py)
{
    const double nx = (px + 0.5) / c.renderWidth * 2 - 1 + c.jitterX, ny = (py + 0.5) / c.renderHeight * 2 - 1 + c.jitterY;
    const V3 d = unit (v3 (c.right) * (nx * c.tanX) + v3 (c.up) * (ny * c.tanY + c.shear) + v3 (c.forward));
    return { { c.position.x, 0, c.position.z }, d };
}

/** A loader that paints each layer by a function of the test, counting its calls, with a gate
    per light set that holds the worker until the test opens it. */
struct Script
{
    std::mutex mutex;
    std::condition_variable changed;
    std::array<bool, 3> open { true, true, true };
    std::array<int, 3> calls {};
    bool fail = false;
    std::function<void (int layer, int set, HalvorGl::Picture&)> paint;

    HalvorGl::Art art()
    {
        HalvorGl::Art a;
        a.loadPicture = [this] (const std::string& name, int set, HalvorGl::Picture& out) {
            const auto& names = HalvorGl::layerNames();
            const int layer = (int) (std::find (names.begin(), names.end(), name) - names.begin());
            {
                std::unique_lock lock (mutex);
                calls[(std::size_t) set] += 1;
                changed.notify_all();
                changed.wait (lock, [&] { return open[(std::size_t) set]; });
                if (fail)
                    return false;
            }
            paint (layer, set, out);
            return true;
        };
        return a;
    }
    void gate (int set, bool isOpen)
    {
        std::lock_guard lock (mutex);
        open[(std::size_t) set] = isOpen;
        changed.notify_all();
    }
    /** Waits (bounded) until the worker has asked for the set's picture so many times. */
    bool waitCalls (int set, int count)
    {
        std::unique_lock lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (20), [&] { return calls[(std::size_t) set] >= count; });
    }
};

/** A w × h picture of one straight colour, or transparent. */
inline HalvorGl::Picture flat (int w, int h, std::array<std::uint8_t, 4> rgba)
{
    HalvorGl::Picture p;
    p.width = w;
    p.height = h;
    p.pixels.resize ((std::size_t) w * (std::size_t) h * 4);
    for (std::size_t i = 0; i < p.pixels.size(); i += 4)
        std::copy (rgba.begin(), rgba.end(), p.pixels.begin() + (std::ptrdiff_t) i);
    return p;
}
} // namespace halvortest
