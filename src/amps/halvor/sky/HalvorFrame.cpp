// What the GL pipeline asks the view for once a frame: the camera and render setup, the sky
// features with their palette and bolt spheres, and the lighting.

#include "amps/halvor/sky/HalvorView.h"

#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/Quality.h"

#include <algorithm>
#include <cmath>

namespace halvor
{
namespace
{
struct Rgb
{
    double r, g, b;
};

// One colour in three moods: palette() mixes pale and vivid by saturation, then crosses over to
// the storm colour as the storm grows.
struct PaletteEntry
{
    Rgb storm, vivid, pale;
};

// Rows are addressed by number: lighting() reads rows 0, 10 and 11, so moving a row changes the
// light as well as the sky. Values may pass 1, as 1.08 in row 10 does.
constexpr PaletteEntry paletteTable[19] {
    { { 0.54, 0.38, 0.28 }, { 0.97, 0.66, 0.38 }, { 0.9, 0.86, 0.74 } },
    { { 0.74, 0.39, 0.21 }, { 0.94, 0.44, 0.13 }, { 0.98, 0.76, 0.46 } },
    { { 0.6, 0.34, 0.18 }, { 1, 0.9, 0.7 }, { 1, 0.92, 0.74 } },
    { { 0.62, 0.34, 0.2 }, { 0.88, 0.47, 0.19 }, { 0.9, 0.7, 0.43 } },
    { { 0.63, 0.41, 0.28 }, { 0.95, 0.62, 0.33 }, { 0.95, 0.84, 0.62 } },
    { { 0.24, 0.11, 0.05 }, { 0.34, 0.22, 0.09 }, { 0.3, 0.24, 0.14 } },
    { { 0.64, 0.38, 0.24 }, { 1, 0.72, 0.44 }, { 1, 0.9, 0.7 } },
    { { 0.37, 0.18, 0.1 }, { 0.56, 0.29, 0.13 }, { 0.62, 0.49, 0.34 } },
    { { 0.62, 0.41, 0.29 }, { 0.99, 0.75, 0.48 }, { 0.98, 0.9, 0.72 } },
    { { 0.5, 0.28, 0.17 }, { 0.78, 0.46, 0.24 }, { 0.8, 0.66, 0.48 } },
    { { 0.78, 0.44, 0.27 }, { 1.08, 0.8, 0.52 }, { 1.05, 0.97, 0.82 } },
    { { 0.32, 0.14, 0.07 }, { 0.56, 0.29, 0.12 }, { 0.56, 0.42, 0.27 } },
    { { 0.26, 0.07, 0.03 }, { 0.4, 0.12, 0.03 }, { 0.42, 0.22, 0.08 } },
    { { 0.25, 0.08, 0.04 }, { 0.34, 0.1, 0.03 }, { 0.4, 0.19, 0.06 } },
    { { 0.32, 0.12, 0.06 }, { 0.46, 0.18, 0.06 }, { 0.5, 0.28, 0.11 } },
    { { 0.5, 0.22, 0.12 }, { 0.68, 0.34, 0.12 }, { 0.72, 0.46, 0.22 } },
    { { 0.5, 0.24, 0.14 }, { 0.62, 0.33, 0.14 }, { 0.66, 0.47, 0.27 } },
    { { 0.7, 0.37, 0.23 }, { 0.9, 0.6, 0.33 }, { 0.92, 0.76, 0.52 } },
    { { 0.62, 0.4, 0.3 }, { 0.58, 0.36, 0.24 }, { 0.8, 0.62, 0.5 } },
};

// Mirrors the digits of i in the given base about the point. For i = 6 in base 2 the digits 110
// become 0.011, so 0 + 0.25 + 0.125 = 0.375.
double radicalInverse (int i, int base)
{
    double inverse = 0, scale = 1.0 / base;
    for (; i > 0; i /= base, scale /= base)
        inverse += (i % base) * scale;
    return inverse;
}

// The first 16 points of the Halton sequence (bases 2 and 3), centred on 0.
struct Halton
{
    std::array<std::array<double, 2>, 16> points;

    Halton()
    {
        // Counting from 1 skips index 0, which is 0 in both bases and would put a sample on the
        // corner (-0.5, -0.5).
        for (int i = 0; i < 16; ++i)
            points[(std::size_t) i] = { radicalInverse (i + 1, 2) - 0.5, radicalInverse (i + 1, 3) - 0.5 };
    }
};

// Converting a double beyond int's range is undefined, hence the limit of 1e9 either way. NaN and
// infinities give 0.
int roundToInt (double v)
{
    const double r = math::round (v);
    return std::isfinite (r) ? (int) std::clamp (r, -1e9, 1e9) : 0;
}

using Vec3 = HalvorView::Vec3;

Vec3 add (Vec3 a, Vec3 b)
{
    return { a.x + b.x, a.y + b.y, a.z + b.z };
}

Vec3 scale (Vec3 a, double k)
{
    return { a.x * k, a.y * k, a.z * k };
}
} // namespace

// a is the saturation and L the storm amount, both meant as 0 to 1. In calm air a = 0 gives pale
// and a = 1 gives vivid; at L = 1 the result runs from a muted storm colour to the full one.
std::array<std::array<float, 3>, 19> palette (double a, double L)
{
    std::array<std::array<float, 3>, 19> out {};
    constexpr double weight[3] { 1.12, 0.96, 0.84 };
    for (std::size_t i = 0; i < 19; ++i)
    {
        const auto& e = paletteTable[i];
        const double S[3] { e.storm.r, e.storm.g, e.storm.b };
        const double V[3] { e.vivid.r, e.vivid.g, e.vivid.b };
        const double P[3] { e.pale.r, e.pale.g, e.pale.b };
        for (std::size_t k = 0; k < 3; ++k)
        {
            // The grey is tinted warm by the per-channel weights. Row 0's storm colour has
            // brightness 0.413, so its red grey is 0.463 and the muted red 0.463 + 0.45 * (0.54 -
            // 0.463) = 0.497.
            const double grey = (0.3 * S[0] + 0.55 * S[1] + 0.15 * S[2]) * weight[k];
            const double muted = grey + 0.45 * (S[k] - grey);
            const double stormed = muted + a * (S[k] - muted);
            const double calm = P[k] + a * (V[k] - P[k]);
            out[i][k] = (float) (calm + L * (stormed - calm));
        }
    }
    return out;
}

// Builds one frame's camera from the ship's state. Although const, it writes the pose and history
// flags back into settings for the next frame, so a second call within a frame would replace the
// previous pose with the current one.
HalvorView::CameraFrame HalvorView::camera (ViewSettings& settings, int W, int H, std::int64_t frameNumber, int stillIndex,
                                            bool still) const
{
    static const Halton halton;
    const QualityLevel& row = qualityTable[(std::size_t) std::clamp (quality, 0, 3)];
    W = std::max (W, 2);
    H = std::max (H, 2);

    CameraFrame c;
    c.viewportX = roundToInt (W * settings.left);
    // The settings measure from the top while GL counts rows from the bottom. With top 0.25,
    // height 0.5 and H = 800, the viewport starts at row 200.
    c.viewportY = roundToInt ((1 - settings.top - settings.height) * H);
    c.viewportWidth = std::max (roundToInt (W * settings.width), 2);
    c.viewportHeight = std::max (roundToInt (H * settings.height), 2);
    c.renderWidth = std::max (roundToInt (c.viewportWidth * row.renderScale), 2);
    c.renderHeight = std::max (roundToInt (c.viewportHeight * row.renderScale), 2);

    const double aspect = (double) c.viewportWidth / c.viewportHeight;
    if (settings.mode == 0)
    {
        c.tanX = 1.1;
        c.tanY = 1.1 / aspect;
        // The shift runs from 0.15 at an aspect of 1.6 or narrower, through 0.05 at 2.4, to 0 at
        // 2.8 or wider.
        c.shift = std::clamp ((2.4 - aspect) / 0.8, -0.5, 1.0) * 0.1 + 0.05;
    }
    else if (settings.mode == 1)
    {
        c.tanX = 0.62;
        c.tanY = 0.62 / aspect;
        c.lensPitch = -1.25;
    }
    else
    {
        // The lens spans the viewport's rows of the whole target's projection.
        const double b = 2.0 * c.viewportY / H - 1, t = 2.0 * (c.viewportY + c.viewportHeight) / H - 1;
        // k is the vertical tangent of the whole target, and b and t are the viewport's edges on a
        // -1 to 1 scale. A full-height viewport gives tanY = k and centre 0; the upper half gives
        // k / 2 for both.
        const double k = settings.tan * H / W;
        c.tanX = settings.tan;
        c.tanY = (t - b) * k / 2;
        c.centre = (t + b) * k / 2;
        c.lensPitch = settings.pitch;
        c.custom = true;
    }
    c.shear = c.custom ? c.centre : -c.shift * c.tanY;

    // The state's heave is used here as a pitch angle in radians, not as a height.
    const double yaw = state.heading + state.yawWobble, pitch = state.heave, roll = state.bank;
    const double sy = math::sin (yaw), cy = math::cos (yaw), sp = math::sin (pitch), cp = math::cos (pitch);
    const double sr = math::sin (roll), cr = math::cos (roll);
    // With all angles 0 the basis is forward +z, right +x and up +y. The three vectors stay
    // perpendicular and of unit length.
    c.forward = { sy * cp, sp, cy * cp };
    c.right = { -sy * sp * sr + cy * cr, sr * cp, -cy * sp * sr - sy * cr };
    c.up = { -sy * sp * cr - cy * sr, cr * cp, -cy * sp * cr + sy * sr };
    c.position = { state.x, state.altitude, state.z };
    if (c.lensPitch != 0)
    {
        const double s = math::sin (c.lensPitch), k = math::cos (c.lensPitch);
        // The new forward waits in a local because up still needs the old one; overwriting it
        // first would skew the basis.
        const Vec3 forward = add (scale (c.forward, k), scale (c.up, s));
        c.up = add (scale (c.up, k), scale (c.forward, -s));
        c.forward = forward;
    }

    c.pix = c.tanX * 2 / c.renderWidth;
    c.steps = row.steps - (settings.mode == 1 ? 6 : 0);
    c.nearStep = row.nearStep;
    c.virga = row.virga;
    c.relief = row.relief;
    c.taps = row.taps;

    const std::int64_t n = std::max<std::int64_t> (frameNumber, 0);
    // 1024 is a multiple of 16, so the wrapped frame number and the jitter sequence stay in step.
    c.frame = (int) (n % 1024);
    const auto& h = halton.points[(std::size_t) (n % 16)];
    // A pixel is 2 / renderWidth wide in clip space, so the centred points move the image by less
    // than half a pixel either way.
    c.jitterX = h[0] * 2 / c.renderWidth;
    c.jitterY = h[1] * 2 / c.renderHeight;
    c.selfX = math::sin (state.heading);
    c.selfY = math::cos (state.heading);

    // While still, the weight 1 / (stillIndex + 1) makes a running mean: index 0 replaces the
    // history and index 3 adds a quarter. Without valid history the new frame counts fully.
    c.alpha = ! settings.historyValid ? 1.0 : still ? 1.0 / (std::max (stillIndex, 0) + 1)
                                                    : row.historyBlend;
    c.clamp = still ? 0 : 1;

    const CameraPose current { c.right, c.up, c.forward, c.position, c.tanX, c.tanY, c.shear };
    // Without an earlier pose the current one stands in, so the first frame shows no camera
    // motion. This has to be read before settings.previous is overwritten below.
    c.previous = settings.previousValid ? settings.previous : current;
    c.pixFinal = c.tanX * 2 / c.viewportWidth;
    c.rain = settings.mode == 1 ? 0.0 : state.storm;
    c.speed = state.speed / 0.064;
    c.vignette = settings.mode == 1 ? 0.9 : settings.mode == 0 ? 0.5
                                                               : 0.0;

    settings.previous = current;
    settings.historyValid = true;
    settings.previousValid = true;
    return c;
}

HalvorView::Features HalvorView::features()
{
    Features f;
    const double L = state.storm;
    f.palette = halvor::palette (saturation, L);
    f.sunTint = { (float) (0.18 + 0.12 * L), (float) (0.45 - 0.35 * L), (float) (0.9 - 0.86 * L), (float) (1 - L) };

    const double boltWeight = state.featureWeight[boltFeature];
    const double intensityA = bolt::flash (state.boltAgeA) * boltWeight;
    // The distant bolt also scales with the storm, reaching full weight at L = 2/3.
    const double intensityB = bolt::flash (state.boltAgeB) * boltWeight * std::min (1.5 * L, 1.0);
    const bolt::Points* points[2] { &state.boltA, &state.boltB };
    const double intensities[2] { intensityA, intensityB };
    for (std::size_t i = 0; i < 2; ++i)
    {
        const auto sphere = bolt::bounds (*points[i]);
        f.bolts[i] = { (float) sphere.centre.x, (float) sphere.centre.y, (float) sphere.centre.z, (float) intensities[i],
                       (float) (sphere.radius + 0.15) };
    }

    // Storm factors in feature index order. At full storm they are 0.15, 0.2, 0.55, 1 and 0.7, so
    // index 3 is the one that strengthens. The plume follows its own intensity below, and the bolt
    // is weighted above.
    const double storm[5] { 1 - 0.85 * L, 1 - 0.8 * L, 1 - 0.45 * L, 0.3 + 0.7 * L, 1 - 0.3 * L };
    for (std::size_t i = 0; i < 5; ++i)
        f.intensity[i] = gate[i] * state.featureWeight[i] * storm[i];
    f.intensity[plume] = gate[plume] * state.featureWeight[plume] * state.plumeIntensity;

    // hearLevel() makes the same test. Whichever runs first after a strike takes the new count and
    // lights the lamp, so it is lit once per count change.
    if (options.instruments && state.strikeCount != lastStrikeCount)
    {
        lastStrikeCount = state.strikeCount;
        strikeLamp = 1;
    }
    return f;
}

// Takes the features of the same frame, because its colours come from their storm-blended palette.
// The power of 2.2 turns display values into linear light before they are scaled and summed.
HalvorView::Lighting HalvorView::lighting (const Features& f) const
{
    auto linear = [&f] (std::size_t entry) {
        std::array<double, 3> c {};
        for (std::size_t k = 0; k < 3; ++k)
            c[k] = std::pow ((double) f.palette[entry][k], 2.2);
        return c;
    };
    const auto c0 = linear (0), c10 = linear (10), c11 = linear (11);
    const double L = state.storm;
    Lighting l;
    l.sunDirection = state.sun;
    for (std::size_t k = 0; k < 3; ++k)
    {
        l.sunColour[k] = c10[k] * 1.15 * (1 - 0.6 * L);
        l.skyColour[k] = (0.42 * c10[k] + 0.35 * c11[k]) * (1 + 0.3 * L);
        l.ambientColour[k] = c0[k] * (1 + 0.6 * L) / 2;
    }
    // Heights are made relative to the ship's altitude while x and z stay in world coordinates. A
    // fresh strike has strength 1 + 0.18 = 1.18, then falls quickly to the slower glow.
    l.strike = { state.strike.x, state.strike.y - state.altitude, state.strike.z, state.flashA + 0.18 * state.glowA };
    l.boltB = { state.boltBPoint.x, state.boltBPoint.y - state.altitude, state.boltBPoint.z, state.flashB };
    l.flickerB = state.flickerB;
    return l;
}
} // namespace halvor
