/*
 * Advances the sky's flight state in time, turns it into shader uniforms and computes single
 * pixels from those uniforms on the CPU. A state starts in firstFrameState, stepSky moves it on,
 * skyUniforms takes a snapshot, and skyPixel adds two cloud sheets and four star layers to a
 * backdrop. The phases in stepSky and the depths in cloud and layer come from the same travel
 * formulas, so their constants have to change together.
 */
#include "amps/vintry/SkySim.h"

#include "amps/vintry/Flight.h"

#include <algorithm>
#include <cmath>

// Built without fused multiply-adds (CMakeLists.txt), so the twin rounds as it reads.

namespace vintry
{
namespace
{
// Subtracting the floor keeps negative input in step with positive: -0.25 gives 0.75, not -0.25.
float fractOf (float x) noexcept
{
    return x - std::floor (x);
}

double fractOf (double x) noexcept
{
    return x - std::floor (x);
}

struct V2
{
    float x, y;
};

V2 operator+ (V2 a, V2 b) noexcept
{
    return { a.x + b.x, a.y + b.y };
}
V2 operator- (V2 a, V2 b) noexcept
{
    return { a.x - b.x, a.y - b.y };
}
V2 operator+ (V2 a, float s) noexcept
{
    return { a.x + s, a.y + s };
}
V2 operator- (V2 a, float s) noexcept
{
    return { a.x - s, a.y - s };
}
V2 operator* (V2 a, float s) noexcept
{
    return { a.x * s, a.y * s };
}
V2 operator* (V2 a, V2 b) noexcept
{
    return { a.x * b.x, a.y * b.y };
}
float dot (V2 a, V2 b) noexcept
{
    return a.x * b.x + a.y * b.y;
}
float length (V2 a) noexcept
{
    return std::sqrt (dot (a, a));
}

struct V3
{
    float r, g, b;
};

V3 operator+ (V3 a, V3 b) noexcept
{
    return { a.r + b.r, a.g + b.g, a.b + b.b };
}
V3 operator* (V3 a, float s) noexcept
{
    return { a.r * s, a.g * s, a.b * s };
}

float mix (float a, float b, float t) noexcept
{
    return a * (1.0f - t) + b * t;
}
V3 mix (V3 a, V3 b, float t) noexcept
{
    return { mix (a.r, b.r, t), mix (a.g, b.g, t), mix (a.b, b.b, t) };
}

// The edges may run downwards, which turns the ramp round: ramp (1.0, 0.86, 0.93) has t = 0.5 and
// gives 0.5, and x = 1 gives 0. Equal edges would divide by zero.
float ramp (float e0, float e1, float x) noexcept
{
    const float t = std::clamp ((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The same cell gives the same number each time, so stars and noise need no stored table. Small
// rounding differences grow large through these factors, so the order of the arithmetic is part of
// the result.
float hash (V2 p) noexcept
{
    p = { fractOf (p.x * 123.34f), fractOf (p.y * 456.21f) };
    p = p + dot (p, p + 45.32f);
    return fractOf (p.x * p.y);
}

// Blends the hashes of the four surrounding lattice corners. Neighbouring squares share corners
// and the weights flatten out at the edges, so no seam shows.
float noise (V2 p) noexcept
{
    const V2 i { std::floor (p.x), std::floor (p.y) };
    const V2 f { fractOf (p.x), fractOf (p.y) };
    const V2 u = f * f * V2 { 3.0f - 2.0f * f.x, 3.0f - 2.0f * f.y };
    const float bottom = mix (hash (i), hash (i + V2 { 1.0f, 0.0f }), u.x);
    const float top = mix (hash (i + V2 { 0.0f, 1.0f }), hash (i + V2 { 1.0f, 1.0f }), u.x);
    return mix (bottom, top, u.y);
}

// The weights 0.5, 0.25 and so on down to 0.03125 add up to 0.96875, which bounds the sum; the
// colour thresholds in cloud are set against that range.
float fbm (V2 p) noexcept
{
    float sum = 0.0f, a = 0.5f;
    for (int k = 0; k < 5; ++k)
    {
        sum = sum + a * noise (p);
        p = p * 2.03f + V2 { 1.7f, 9.2f };
        a = a * 0.5f;
    }
    return sum;
}

struct Bank
{
    float c, s;
    V2 operator() (V2 v) const noexcept { return { c * v.x + s * v.y, -s * v.x + c * v.y }; }
};

V3 cloud (const SkyUniforms& u, const Bank& bank, V2 uv, float i, float drift) noexcept
{
    // The two sheets run half a cycle apart, so one is at full strength while the other wraps. The
    // falling zoom samples a smaller area and makes the cloud grow: at ph 0.5 it is 2.6 * 0.75 +
    // 0.35 * 0.25 = 2.0375.
    const float ph = fractOf (u.travel * 0.12f + i * 0.5f);
    const float zoom = mix (2.6f, 0.35f, ph * ph);
    const V2 p = bank (uv * zoom + V2 { drift, 0.0f }) + V2 { 7.3f * i + 3.0f, 3.1f * i + 1.0f };
    const V2 q { fbm (p * 1.1f), fbm (p * 1.1f + V2 { 5.2f, 1.3f }) };
    const float d = fbm (p * 1.4f + q * 3.2f);
    V3 c = mix (V3 { 0.16f, 0.07f, 0.38f }, V3 { 0.42f, 0.17f, 0.72f }, ramp (0.45f, 0.72f, d));
    c = mix (c, V3 { 0.69f, 0.29f, 0.66f }, ramp (0.68f, 0.9f, d));
    c = c + V3 { 1.0f, 0.54f, 0.24f } * ramp (0.80f, 0.95f, fbm (p * 2.6f + 9.0f)) * 0.45f;
    // The sine is zero at both ends of the cycle, which hides the jump in zoom and the drift reset
    // made by stepSky.
    return c * ramp (0.42f, 0.80f, d) * std::sin (ph * 3.14159f) * 0.8f * (1.0f + u.cloudShine);
}

V3 layer (const SkyUniforms& u, const Bank& bank, V2 uv, V2 dir, float l, float drift, bool everyCell) noexcept
{
    const float z = fractOf (l * 0.25f + u.travel * 0.45f);
    // Fades in up to z 0.3 and out from 0.86, so a layer is dark when its depth wraps from 1 to 0.
    const float fade = ramp (0.0f, 0.3f, z) * ramp (1.0f, 0.86f, z);
    const float scale = mix (16.0f, 1.2f, z);
    const V2 p = bank (uv * scale + V2 { drift, 0.0f }) + V2 { l * 17.1f, l * 31.7f };
    const V2 home { std::floor (p.x), std::floor (p.y) };
    const float len = 0.004f + u.speed * 0.18f * z * z;
    const float size = 0.010f + 0.035f * z * z;
    // The trail points back towards the centre and against the sideways sweep, in the same banked
    // cell coordinates as p.
    const V2 trail = bank (V2 { -dir.x, -dir.y }) * 2.0f * len + bank (V2 { 1.0f, 0.0f }) * u.slide * 0.035f;
    const float reach = dot (trail, trail);
    // A star sits at most 0.35 from its cell's centre, leaving 0.15 to the edge. While trail and
    // size fit in that, the home cell is enough; beyond it, neighbours can reach into this pixel
    // and nine cells are visited.
    const int span = everyCell || std::sqrt (reach) + size > 0.15f ? 1 : 0;
    V3 col { 0.0f, 0.0f, 0.0f };
    for (int j = -span; j <= span; ++j)
        for (int i = -span; i <= span; ++i)
        {
            const V2 cell = home + V2 { (float) i, (float) j };
            const float h = hash (cell);
            if (h < 0.62f)
                continue;
            const V2 at = p - cell - 0.5f - (V2 { hash (cell + 3.1f), hash (cell + 7.7f) } - 0.5f) * 0.7f;
            // Distance to the segment from the star to the end of its trail. The floor of 1e-8
            // avoids 0 / 0 when the trail has no length.
            const float d = length (at - trail * std::clamp (dot (at, trail) / std::max (reach, 1e-8f), 0.0f, 1.0f));
            const float star = ramp (size, 0.0f, d) * fade * (0.55f + 0.45f * fractOf (h * 13.0f));
            const float t = fractOf (h * 7.0f);
            const V3 tint = t < 0.12f ? V3 { 0.72f, 0.61f, 1.0f } : t < 0.18f ? V3 { 1.0f, 0.78f, 0.6f }
                                                                              : V3 { 0.91f, 0.93f, 1.0f };
            col = col + tint * star * 1.4f * (1.0f + u.shine);
        }
    return col;
}
} // namespace

SkyState firstFrameState (float value) noexcept
{
    SkyState s;
    s.speed = targetSpeed (skySpeeds, std::clamp (value, 0.0f, 1.0f));
    return s;
}

void stepSky (SkyState& s, double dt, float drive, float steer, std::optional<worlds::Ear::Heard> heard) noexcept
{
    dt = std::clamp (dt, 0.0, 0.05);
    if (heard.has_value())
    {
        // Merged by maximum, so a weaker reading does not lower a stronger one the ear still
        // holds. This comes before meterLevels so that the followers see it in this step.
        s.ear.peak = std::max (std::abs (heard->level), s.ear.peak);
        s.ear.attack = std::max (heard->attack, s.ear.attack);
    }
    const auto step = (float) dt;
    s.speed = approach (s.speed, targetSpeed (skySpeeds, std::clamp (drive, 0.0f, 1.0f)), step);
    s.travel += s.speed * dt;
    face::meterLevels (s.ear, dt);
    face::smoothTwoPole (s.smoother, std::clamp (steer, -1.0f, 1.0f), step);
    s.slideRate = (s.speed * 3.0f + 3.0f) * s.smoother[1];
    // 1000 * 0.45 = 450 and 1000 * 0.12 = 120 are whole, so wrapping travel here leaves every
    // phase where it was, while the float in the uniforms keeps its precision on long flights.
    const double v = std::fmod (s.travel, 1000.0);
    for (size_t i = 0; i < 4; ++i)
    {
        const auto ph = (float) fractOf ((double) i * 0.25 + v * 0.45);
        // A phase that falls, say from 0.98 to 0.01, has wrapped. The layer is faded out then, so
        // its drift can return to zero unseen instead of growing without limit.
        if (s.phase[i] > ph)
            s.drift[i] = 0.0f;
        s.phase[i] = ph;
        s.drift[i] += step * s.slideRate;
    }
    for (size_t j = 0; j < 2; ++j)
    {
        const auto ph = (float) fractOf ((double) j * 0.5 + v * 0.12);
        if (s.cloudPhase[j] > ph)
            s.cloudDrift[j] = 0.0f;
        s.cloudPhase[j] = ph;
        s.cloudDrift[j] += s.slideRate * 0.08f * step;
    }
}

const std::array<const char*, 12>& SkyUniforms::names()
{
    static const std::array<const char*, 12> list { "uOrigin", "uSize", "uTravel", "uSpeed", "uWarp", "uFocus",
                                                    "uRoll", "uSlide", "uDrift", "uCloudDrift", "uShine", "uCloudShine" };
    return list;
}

SkyUniforms skyUniforms (const SkyState& s, float originX, float originY, float width, float height) noexcept
{
    SkyUniforms u;
    u.origin = { originX, originY };
    u.size = { width, height };
    u.travel = (float) std::fmod (s.travel, 1000.0);
    u.speed = s.speed;
    u.warp = warpOf (s.speed);
    u.focus = 0.75f * s.smoother[1];
    // 0.19198623 is 11 degrees in radians, the bank when the smoothed steering is 1.
    u.roll = 0.19198623f * s.smoother[2];
    u.slide = s.slideRate;
    u.drift = s.drift;
    u.cloudDrift = s.cloudDrift;
    u.shine = 0.8f * s.ear.hold + 0.2f * s.ear.fast;
    u.cloudShine = 0.6f * s.ear.hold + 0.25f * s.ear.fast;
    return u;
}

SkyColour skyPixel (const SkyUniforms& u, float x, float y, bool everyCell) noexcept
{
    const Bank bank { std::cos (u.roll), std::sin (u.roll) };
    // Both axes are divided by the height, so units are square: in a 200 by 100 window at origin 0
    // with no focus shift, pixel (150, 50) becomes (0.5, 0).
    const V2 uv = V2 { (x - u.origin[0] - 0.5f * u.size[0]) / u.size[1], (y - u.origin[1] - 0.5f * u.size[1]) / u.size[1] }
                  - V2 { u.focus, 0.0f };
    const float r = length (uv);
    V3 col = mix (V3 { 0.028f, 0.024f, 0.086f }, V3 { 0.004f, 0.004f, 0.016f }, std::clamp (r * 0.8f, 0.0f, 1.0f));
    col = col + cloud (u, bank, uv, 0.0f, u.cloudDrift[0]);
    col = col + cloud (u, bank, uv, 1.0f, u.cloudDrift[1]);
    col = col + V3 { 0.81f, 0.77f, 1.0f } * u.warp * 0.32f * std::exp (-r * r * 5.0f);
    // At the vanishing point r is 0; the floor keeps the direction finite.
    const float rr = std::max (r, 1e-4f);
    const V2 dir { uv.x / rr, uv.y / rr };
    // Summed apart from the backdrop and clouds so that the star share can be returned on its own.
    V3 stars { 0.0f, 0.0f, 0.0f };
    for (int l = 0; l < 4; ++l)
        stars = stars + layer (u, bank, uv, dir, (float) l, u.drift[(size_t) l], everyCell);
    return { col.r + stars.r, col.g + stars.g, col.b + stars.b, stars.r + stars.g + stars.b };
}
} // namespace vintry
