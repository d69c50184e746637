// The frame's camera, features, palette and lighting: the layout against the lens formulas, the
// jitter table against the Halton sequence, the basis as rotations, and the colours.

#include "amps/halvor/sky/Bolt.h"
#include "amps/halvor/sky/HalvorView.h"
#include "amps/halvor/sky/Noise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using halvor::HalvorView;

// Dot product for the basis test: 1 for a unit vector with itself, 0 for two perpendicular
// vectors.
double dot (HalvorView::Vec3 a, HalvorView::Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Sizes at the low end, the default lens at a real window size, and the rounding at half
// resolution.
TEST (SkyCamera, ViewportAndRenderSize)
{
    HalvorView v;
    // Zero and negative sizes must come out like the smallest one, 2 × 2. The lens divides by the
    // viewport's width and height, so a size of 0 would make tanY, centre or pix infinite or NaN.
    for (const int side : { 2, 0, -5 })
    {
        HalvorView::ViewSettings s;
        const auto c = v.camera (s, side, side, 0, 0, false);
        EXPECT_EQ (c.viewportWidth, 2) << side;
        EXPECT_EQ (c.viewportHeight, 2) << side;
        EXPECT_EQ (c.renderWidth, 2) << side;
        EXPECT_EQ (c.renderHeight, 2) << side;
        EXPECT_TRUE (std::isfinite (c.tanY) && std::isfinite (c.centre) && std::isfinite (c.pix)) << side;
    }

    HalvorView::ViewSettings s;
    const auto c = v.camera (s, 1672, 941, 0, 0, false);
    EXPECT_EQ (c.viewportX, 0);
    EXPECT_EQ (c.viewportY, 295);
    EXPECT_EQ (c.viewportWidth, 1672);
    EXPECT_EQ (c.viewportHeight, 592);
    EXPECT_EQ (c.renderWidth, 1672);
    // The custom lens: the viewport's rows of the target's projection at tan 1.125.
    const double b = 2.0 * 295 / 941 - 1, t = 2.0 * (295 + 592) / 941 - 1, k = 1.125 * 941 / 1672;
    // With these numbers b = −0.3730, t = 0.8852 and k = 0.6331, so tanY is 0.3983, the same as
    // 1.125 · 592 / 1672: pixels stay square. The centre, 0.1622, isn't 0 because the viewport
    // doesn't sit in the middle of the target's height.
    EXPECT_DOUBLE_EQ (c.tanX, 1.125);
    EXPECT_DOUBLE_EQ (c.tanY, (t - b) * k / 2);
    EXPECT_DOUBLE_EQ (c.centre, (t + b) * k / 2);
    EXPECT_DOUBLE_EQ (c.shear, c.centre);
    EXPECT_TRUE (c.custom);
    EXPECT_DOUBLE_EQ (c.lensPitch, -0.20943951023931953);
    EXPECT_EQ (c.steps, 36);
    EXPECT_EQ (c.vignette, 0);
    // The width of one output pixel on the plane at distance 1: the view spans 2 · tanX across
    // 1672 pixels.
    EXPECT_DOUBLE_EQ (c.pixFinal, 1.125 * 2 / 1672);
    // The numerator is the ship's calm speed, the value that restart (false, false) also gives, so
    // the ratio is 0.53125.
    EXPECT_DOUBLE_EQ (c.speed, 0.034 / 0.064);

    // At quality 2 the render size is half, rounded halves up.
    v.quality = 2;
    HalvorView::ViewSettings s2;
    s2.height = 0.5;
    const auto half = v.camera (s2, 1001, 941, 0, 0, false);
    EXPECT_EQ (half.viewportWidth, 1001);
    EXPECT_EQ (half.renderWidth, 501);
    EXPECT_EQ (half.viewportHeight, 471); // 470.5 rounds up
    // The render height is taken from the viewport height already rounded to 471. Halving the
    // exact 470.5 gives 235.25, which would round to 235 and fail here.
    EXPECT_EQ (half.renderHeight, 236);   // 235.5 rounds up
    EXPECT_EQ (half.steps, 24);
    EXPECT_EQ (half.taps, 5);
}

// Modes 0 and 1 replace the custom lens of the default settings. Each has its own field of view,
// vignette and pitch.
TEST (SkyCamera, LensModes)
{
    HalvorView v;
    v.state.storm = 0.7;
    HalvorView::ViewSettings wide;
    wide.mode = 0;
    const auto w = v.camera (wide, 1600, 900, 0, 0, false);
    const double a = (double) w.viewportWidth / w.viewportHeight;
    EXPECT_DOUBLE_EQ (w.tanY, 1.1 / a);
    // The shift runs from 0 at aspects of 2.8 and wider, through 0.05 at 2.4, to 0.15 at 1.6 and
    // narrower. The aspect comes from the returned viewport, so the check holds whatever height
    // the settings give it.
    EXPECT_DOUBLE_EQ (w.shift, std::clamp ((2.4 - a) / 0.8, -0.5, 1.0) * 0.1 + 0.05);
    EXPECT_DOUBLE_EQ (w.shear, -w.shift * w.tanY);
    EXPECT_EQ (w.vignette, 0.5);
    EXPECT_DOUBLE_EQ (w.rain, 0.7);
    EXPECT_EQ (w.lensPitch, 0);

    HalvorView::ViewSettings steep;
    steep.mode = 1;
    const auto s = v.camera (steep, 1600, 900, 0, 0, false);
    EXPECT_EQ (s.steps, 30);
    // The storm is still 0.7 here: mode 1 shows no rain whatever the weather, while mode 0 above
    // passes the storm through.
    EXPECT_EQ (s.rain, 0);
    EXPECT_EQ (s.vignette, 0.9);
    EXPECT_EQ (s.lensPitch, -1.25);
    EXPECT_DOUBLE_EQ (s.tanX, 0.62);
    // The lens pitch turns forward about right: forward · (0, 1, 0) is sin(pitch) at heave 0.
    EXPECT_NEAR (s.forward.y, std::sin (-1.25) * std::cos (v.state.bank), 1e-12);
}

TEST (SkyCamera, JitterFollowsTheHaltonSequence)
{
    HalvorView v;
    HalvorView::ViewSettings s;
    // The jitter table repeats after 16 entries, so frame 17 takes entry 1, which is Halton point
    // 2: 1/4 in base 2 and 2/3 in base 3. Less 0.5, that is an offset within one pixel, and 2 /
    // size turns pixels into the −1 to 1 range of the screen.
    const auto c = v.camera (s, 1672, 941, 17, 0, false);
    EXPECT_EQ (c.frame, 17);
    EXPECT_DOUBLE_EQ (c.jitterX, -0.25 * 2 / c.renderWidth);
    EXPECT_DOUBLE_EQ (c.jitterY, (2.0 / 3 - 0.5) * 2 / c.renderHeight);
    // Entry 15 is point 16: (1/32 − 0.5, 16 in base 3 = 121 → 1/3 + 2/9 + 1/27 − 0.5).
    const auto last = v.camera (s, 1672, 941, 1024 + 15, 0, false);
    // The frame number itself wraps at 1024. That is a multiple of 16, so the jitter sequence runs
    // on across the wrap without a jump.
    EXPECT_EQ (last.frame, 15);
    EXPECT_DOUBLE_EQ (last.jitterX, (1.0 / 32 - 0.5) * 2 / last.renderWidth);
    EXPECT_NEAR (last.jitterY, (1.0 / 3 + 2.0 / 9 + 1.0 / 27 - 0.5) * 2 / last.renderHeight, 1e-15);
    // A new view starts at heading 0.55.
    EXPECT_DOUBLE_EQ (c.selfX, std::sin (0.55));
}

// The settings object carries the history from call to call, so one s has to serve all of these
// calls in order.
TEST (SkyCamera, HistoryAndStillFrames)
{
    HalvorView v;
    HalvorView::ViewSettings s;
    const auto first = v.camera (s, 800, 600, 0, 0, false);
    EXPECT_EQ (first.alpha, 1);
    EXPECT_EQ (first.clamp, 1);
    // With no earlier camera to compare with, the first frame names itself as the previous one, so
    // nothing seems to have moved.
    EXPECT_EQ (first.previous.forward, first.forward);
    EXPECT_EQ (first.previous.tanY, first.tanY);
    EXPECT_TRUE (s.historyValid && s.previousValid);

    v.hearLevel (0.5); // the ship turns and moves
    const auto moving = v.camera (s, 800, 600, 1, 0, false);
    // Alpha is the weight of the new frame: 1 drops the history, and 0.1 keeps nine tenths of it.
    EXPECT_DOUBLE_EQ (moving.alpha, 0.1);
    EXPECT_EQ (moving.previous.position, first.position);
    EXPECT_NE (moving.position, first.position);

    for (int i = 0; i < 4; ++i)
    {
        const auto still = v.camera (s, 800, 600, 2 + i, i, true);
        // Weights of 1, 1/2, 1/3 and 1/4 make the result the plain mean of the still frames so
        // far. Clamping is off, so the earlier samples keep their full share in that mean.
        EXPECT_DOUBLE_EQ (still.alpha, 1.0 / (i + 1));
        EXPECT_EQ (still.clamp, 0);
    }
    s.historyValid = false; // the pipeline lost its history
    // Still index 3 would give 1/4, but lost history comes first and the new frame counts in full.
    EXPECT_EQ (v.camera (s, 800, 600, 9, 3, true).alpha, 1);
}

TEST (SkyCamera, BasisStaysOrthonormal)
{
    std::uint32_t seed = 77;
    // Returns a number from lo up to, but not including, hi. The seed is captured by reference and
    // moves on with each call, and it starts from a constant, so a failing round comes back on the
    // next run.
    auto draw = [&seed] (double lo, double hi) {
        seed = halvor::hashMix (seed + 0x9e3779b9u);
        return lo + (hi - lo) * seed / 4294967296.0;
    };
    HalvorView v;
    for (int i = 0; i < 500; ++i)
    {
        v.state.heading = draw (-20, 20);
        v.state.yawWobble = draw (-0.01, 0.01);
        v.state.heave = draw (-1.5, 1.5);
        v.state.bank = draw (-3, 3);
        HalvorView::ViewSettings s;
        // The range stops just short of π/2 (1.5708), so the camera looks nearly straight up and
        // down.
        s.pitch = draw (-1.5, 1.5);
        const auto c = v.camera (s, 1280, 720, i, 0, false);
        EXPECT_NEAR (dot (c.forward, c.forward), 1, 1e-12);
        EXPECT_NEAR (dot (c.right, c.right), 1, 1e-12);
        EXPECT_NEAR (dot (c.up, c.up), 1, 1e-12);
        EXPECT_NEAR (dot (c.forward, c.right), 0, 1e-12);
        EXPECT_NEAR (dot (c.forward, c.up), 0, 1e-12);
        EXPECT_NEAR (dot (c.right, c.up), 0, 1e-12);
    }
    // Level flight at heading 0 looks along +z with right along +x … less the lens pitch.
    v.state.heading = v.state.yawWobble = v.state.heave = v.state.bank = 0;
    HalvorView::ViewSettings flat;
    // Fresh settings don't look level: their lens pitch is about −0.209, so it has to be set to 0
    // here.
    flat.pitch = 0;
    const auto c = v.camera (flat, 100, 100, 0, 0, false);
    // The dot products above would also pass for a mirrored basis. These exact axes fix its
    // handedness: x right, y up, z forward.
    EXPECT_EQ (c.forward, (HalvorView::Vec3 { 0, 0, 1 }));
    EXPECT_EQ (c.right, (HalvorView::Vec3 { 1, 0, 0 }));
    EXPECT_EQ (c.up, (HalvorView::Vec3 { 0, 1, 0 }));
}

// The palette's tables as the test knows them: entry 0, 10, 11 and 18.
struct Entry
{
    int index;
    // The colour in a full storm, the colour at saturation 1, and the pale colour that lower
    // saturations move towards.
    double storm[3], vivid[3], pale[3];
};
const Entry entries[] {
    { 0, { 0.54, 0.38, 0.28 }, { 0.97, 0.66, 0.38 }, { 0.9, 0.86, 0.74 } },
    { 10, { 0.78, 0.44, 0.27 }, { 1.08, 0.8, 0.52 }, { 1.05, 0.97, 0.82 } },
    { 11, { 0.32, 0.14, 0.07 }, { 0.56, 0.29, 0.12 }, { 0.56, 0.42, 0.27 } },
    { 18, { 0.62, 0.4, 0.3 }, { 0.58, 0.36, 0.24 }, { 0.8, 0.62, 0.5 } },
};

TEST (SkyPalette, VividPaleAndStormed)
{
    // The arguments are saturation and storm; these four calls are the corners of that range. 0.45
    // is the saturation of palette option 'a'.
    const auto vivid = halvor::palette (1.0, 0);
    const auto pale = halvor::palette (0.45, 0);
    const auto stormed = halvor::palette (1.0, 1);
    const auto mutedStorm = halvor::palette (0.45, 1);
    const double w[3] { 1.12, 0.96, 0.84 };
    for (const auto& e : entries)
        for (int k = 0; k < 3; ++k)
        {
            const auto i = (std::size_t) e.index;
            EXPECT_FLOAT_EQ (vivid[i][(std::size_t) k], (float) e.vivid[k]) << e.index;
            // 55 % of the way from the vivid towards the pale colour.
            EXPECT_NEAR (pale[i][(std::size_t) k], e.vivid[k] + 0.55 * (e.pale[k] - e.vivid[k]), 1e-6) << e.index;
            EXPECT_FLOAT_EQ (stormed[i][(std::size_t) k], (float) e.storm[k]) << e.index;
            // The storm colour greyed towards its weighted luminance, then saturated back.
            const double grey = (0.3 * e.storm[0] + 0.55 * e.storm[1] + 0.15 * e.storm[2]) * w[k];
            // For the red of entry 0 the luminance is 0.413, grey 0.4626 and muted 0.4974. The
            // last step brings it to 0.5166, a little short of the storm table's 0.54.
            const double muted = grey + 0.45 * (e.storm[k] - grey);
            EXPECT_NEAR (mutedStorm[i][(std::size_t) k], muted + 0.45 * (e.storm[k] - muted), 1e-6) << e.index;
        }
    // Half a storm is half way.
    const auto halfway = halvor::palette (1.0, 0.5);
    EXPECT_NEAR (halfway[0][0], (0.97 + 0.54) / 2, 1e-6);
}

TEST (SkyPalette, LightingFromEntriesZeroTenAndEleven)
{
    for (const double storm : { 0.0, 0.6 })
    {
        HalvorView v;
        v.state.storm = storm;
        v.state.altitude = 1.5;
        v.state.strike = { 1, -1.5, 2 };
        v.state.flashA = 0.5;
        v.state.glowA = 0.25;
        v.state.boltBPoint = { -3, -1, 4 };
        v.state.flashB = 0.3;
        v.state.flickerB = 0.2;
        const auto f = v.features();
        // Lighting takes its colours from the palette inside the features, so the storm has to be
        // set before features() is called.
        const auto l = v.lighting (f);
        auto linear = [&] (int entry, int k) { return std::pow ((double) f.palette[(std::size_t) entry][(std::size_t) k], 2.2); };
        for (int k = 0; k < 3; ++k)
        {
            // At storm 0.6 the sun falls to 0.64 of its calm colour, while the sky rises to 1.18
            // and the ambient light to 1.36.
            EXPECT_NEAR (l.sunColour[(std::size_t) k], linear (10, k) * 1.15 * (1 - 0.6 * storm), 1e-12);
            EXPECT_NEAR (l.skyColour[(std::size_t) k], (0.42 * linear (10, k) + 0.35 * linear (11, k)) * (1 + 0.3 * storm), 1e-12);
            EXPECT_NEAR (l.ambientColour[(std::size_t) k], linear (0, k) * (1 + 0.6 * storm) / 2, 1e-12);
        }
        EXPECT_EQ (l.sunDirection, v.state.sun);
        // Heights are handed over relative to the altitude: −1.5 − 1.5 = −3, and for the distant
        // bolt −1 − 1.5 = −2.5.
        EXPECT_EQ (l.strike[1], -3.0);
        EXPECT_DOUBLE_EQ (l.strike[3], 0.5 + 0.18 * 0.25);
        EXPECT_EQ (l.boltB[1], -2.5);
        EXPECT_EQ (l.boltB[3], 0.3);
        EXPECT_EQ (l.flickerB, 0.2);
    }
}

TEST (SkyFeatures, BoltFlashesAndIntensities)
{
    HalvorView v;
    v.state.featureWeight[HalvorView::boltFeature] = 0.8f;
    struct Case
    {
        double age, want;
    };
    // The bolt flashes twice: full at 0.02 s, dark at 0.05 s, then back at three quarters, 0.75 ·
    // 0.8 = 0.6. Age 9 is where a new view starts, so no bolt shows before the first strike.
    for (const Case c : { Case { 0.02, 0.8 }, Case { 0.05, 0 }, Case { 0.1, 0.6 }, Case { 9, 0 } })
    {
        v.state.boltAgeA = c.age;
        EXPECT_NEAR (v.features().bolts[0].intensity, c.want, 1e-6) << c.age;
    }
    v.state.boltAgeB = 0;
    for (const double storm : { 0.0, 0.4, 0.9 })
    {
        v.state.storm = storm;
        // The distant bolt needs a storm: nothing at 0, 0.6 · 0.8 = 0.48 at storm 0.4, and the
        // full 0.8 at 0.9, where 1.35 is capped at 1.
        EXPECT_NEAR (v.features().bolts[1].intensity, 0.8 * std::min (1.5 * storm, 1.0), 1e-6) << storm;
    }
    // Each sphere is the bolt's bounds, 0.15 wider.
    v.strikeNearShip();
    const auto bounds = halvor::bolt::bounds (v.state.boltA);
    const auto f = v.features();
    EXPECT_FLOAT_EQ (f.bolts[0].radius, (float) (bounds.radius + 0.15));
    EXPECT_FLOAT_EQ (f.bolts[0].x, (float) bounds.centre.x);
    EXPECT_EQ (v.strikeLamp, 1); // the strike is seen
    // The storm factors.
    v.state.storm = 0.5;
    v.state.plumeIntensity = 0.4;
    v.state.featureWeight[HalvorView::billows] = 0.5f;
    const auto g = v.features();
    // Values at storm 0.5. The third is halved by the weight of 0.5 set above, the fourth grows
    // with the storm from 0.3 when calm, and the last is the plume's own intensity.
    const double want[6] { 1 - 0.425, 1 - 0.4, 0.5 * (1 - 0.225), 0.3 + 0.35, 1 - 0.15, 0.4 };
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_NEAR (g.intensity[i], want[i], 1e-6) << i;
    EXPECT_FLOAT_EQ (g.sunTint[0], 0.24f);
    EXPECT_FLOAT_EQ (g.sunTint[3], 0.5f);
}

TEST (SkyFeatures, CoarsestQualityFadesItsFeatures)
{
    HalvorView v;
    v.quality = 3;
    // Two seconds are five time constants of 0.4 s, which leaves e^−5, about 0.007, of each faded
    // gate.
    for (int i = 0; i < 120; ++i)
        v.easeFeatureGates (1.0 / 60);
    const auto f = v.features();
    EXPECT_LT (f.intensity[HalvorView::rays], 0.01);
    EXPECT_LT (f.intensity[HalvorView::billows], 0.01);
    EXPECT_LT (f.intensity[HalvorView::mammatus], 0.01 * 0.3);
    EXPECT_NEAR (f.intensity[HalvorView::glory], 1, 1e-6);
}
} // namespace
