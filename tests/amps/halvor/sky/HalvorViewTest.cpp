// The Corvane sky simulation as numbers: determinism, the storm and altitude ramps, hearing and
// strikes, steering and the instruments, and what bad input does to them.

#include "amps/halvor/sky/HalvorView.h"
#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using halvor::HalvorView;
namespace hm = halvor::math;

// One step at 60 frames a second, the step used unless a test is about the step itself.
constexpr double frame = 1.0 / 60;
const double nan = std::nan ("");

// The scripted ten minutes: storm on at 40 s and off at 400 s, a loud peak every 2.5 s, a tuner
// between 200 and 260 s, steering that swings slowly.
void scriptedFrame (HalvorView& v, int i)
{
    // Time comes from the frame index and isn't summed up, so the script has no state of its own
    // and gives two views the same input.
    const double t = i * frame;
    v.state.stormOn = t >= 40 && t < 400 ? 1 : 0;
    // The peak has to be set before each step, because hearLevel clears it. On the level's scale,
    // (dB + 50) / 38, 0.8 lies above 1 and 0.002 below 0, so the script jumps from silence to
    // full.
    v.peak = i % 150 == 0 ? 0.8f : 0.002f;
    v.steerIn = 0.6 * std::sin (t / 23);
    v.tunerAttached = t >= 200 && t < 260;
    v.centsValid = v.tunerAttached;
    v.cents = 12;
    // The next of the twelve notes every 1.5 s, which keeps the letter drum turning.
    v.tunerNote = (i / 90) % 12;
    v.hearLevel (frame);
}

// Two views step in turn within one loop, so state shared between views, or a clock read from
// outside, would make them drift apart.
TEST (HalvorViewSteps, SameOptionsAndFramesGiveTheSameState)
{
    HalvorView a, b;
    for (int i = 0; i < 60 * 600; ++i)
    {
        scriptedFrame (a, i);
        scriptedFrame (b, i);
    }
    // Exact equality, with no tolerance. The needle, level and drums lie outside the state and
    // need checks of their own.
    EXPECT_TRUE (a.state == b.state);
    EXPECT_EQ (a.needle, b.needle);
    EXPECT_EQ (a.level, b.level);
    EXPECT_EQ (a.drums.letter.position, b.drums.letter.position);
    // The script did something: strikes, distant bolts and a storm cell.
    EXPECT_GT (a.state.strikeCount, 100);
    EXPECT_GT (a.state.distantBoltCount, 50);
    EXPECT_EQ (a.state.cellIndex, 1); // the second starts 400 to 440 s in
    EXPECT_NEAR (a.state.time, 600, 1e-9);
}

// The step turns first and then moves along the new heading, a first-order scheme: halving dt
// halves the error, which after a minute of the course's own turning (about 0.02 rad/s) is
// 0.034 · 60 · ω · dt / 4, about 1.7e-4 units at 60 frames a second.
TEST (HalvorViewSteps, HalvingTheStepBarelyMovesTheShip)
{
    // Flies 60 seconds in steps of frame / perFrame. The step count grows as the step shrinks, so
    // the three runs end at the same time and differ in step size alone.
    auto flyAMinute = [] (int perFrame) {
        HalvorView v;
        for (int i = 0; i < 60 * 60 * perFrame; ++i)
            v.hearLevel (frame / perFrame);
        return HalvorView::Point2 { v.state.x, v.state.z };
    };
    const auto one = flyAMinute (1), two = flyAMinute (2), four = flyAMinute (4);
    // With an error of C · dt, the first two runs differ by C · dt / 2 and the last two by C · dt
    // / 4. That is why their ratio has to be near 2.
    const double coarse = std::hypot (one.x - two.x, one.z - two.z);
    const double fine = std::hypot (two.x - four.x, two.z - four.z);
    RecordProperty ("moved_by_halving", std::to_string (coarse));
    EXPECT_LT (coarse, 2.5e-4);
    EXPECT_NEAR (coarse / fine, 2.0, 0.1);      // first order, as it should be
    // At 0.034 units a second a minute covers about 2 units. Without this check a ship that never
    // moved would pass the first limit.
    EXPECT_GT (std::hypot (one.x, one.z), 1.5); // it did travel
}

TEST (HalvorViewSteps, StormAndAltitudeFollowInTwoStages)
{
    HalvorView v;
    v.state.stormOn = 1;
    // The same two followers evaluated step by step here, and their continuous limits.
    double mid = 0, storm = 0, altMid = 0, alt = 0;
    for (int i = 1; i <= 600; ++i)
    {
        v.hearLevel (frame);
        // The share of the gap left after one frame: the storm's stages have a time constant of
        // 0.5 s, the altitude's 5 s.
        const double k = std::exp (-2 * frame), ka = std::exp (-frame / 5);
        // The middle value moves first and the storm then follows the new one. In the other order
        // the result would lag by a frame and miss the 1e-12 below.
        mid += (1 - mid) * (1 - k);
        storm += (mid - storm) * (1 - k);
        altMid += (3 - altMid) * (1 - ka);
        alt += (altMid - alt) * (1 - ka);
        EXPECT_NEAR (v.state.storm, storm, 1e-12);
        EXPECT_NEAR (v.state.altitude, alt, 1e-12);
        if (i == 60)
        {
            EXPECT_NEAR (v.state.storm, 1 - std::exp (-2.0) * 3, 0.01); // about 0.59
            EXPECT_NEAR (v.state.storm, 0.59, 0.01);
        }
        if (i == 120)
        {
            // From the limit 1 − (1 + 2t) e^(−2t): at t = 2 s that is 1 − 5 e^−4, about 0.908.
            EXPECT_NEAR (v.state.storm, 0.91, 0.01);
        }
    }
    // After 10 s, two 5 s stages: 3 (1 − e^-2 (1 + 2)).
    EXPECT_NEAR (v.state.altitude, 3 * (1 - std::exp (-2.0) * 3), 0.01);
    // The altitude is near 1.78 on its way to 3, so the ship is still climbing.
    EXPECT_GT (v.state.climb, 0);
}

// Steps that are zero, negative or NaN must move nothing that depends on time, yet still take in
// the steering, the tuner note and the strike lamp.
TEST (HalvorViewSteps, ZeroStepRefreshesOnlyDerivedValues)
{
    for (const double dt : { 0.0, -0.02, nan, -std::numeric_limits<double>::infinity() })
    {
        HalvorView v;
        // Half a second of flight first, so that the values compared have left their starting
        // points.
        for (int i = 0; i < 30; ++i)
            v.hearLevel (frame);
        const auto before = v.state;
        const double level = v.level, needle = v.needle, clock = v.clock;
        // The inputs change after the snapshot, so whatever differs below comes from the one
        // hearLevel call.
        v.peak = 0.9f;
        v.steerIn = -0.7;
        v.tunerAttached = true;
        v.tunerNote = 4;
        v.strikeNearShip(); // a strike counted since the last frame
        const int strikes = v.state.strikeCount;
        v.hearLevel (dt);
        EXPECT_EQ (v.state.time, before.time) << dt;
        EXPECT_EQ (v.state.storm, before.storm) << dt;
        EXPECT_EQ (v.state.altitude, before.altitude) << dt;
        EXPECT_EQ (v.state.heading, before.heading) << dt;
        EXPECT_EQ (v.state.x, before.x) << dt;
        EXPECT_EQ (v.state.z, before.z) << dt;
        EXPECT_EQ (v.level, level) << dt;
        EXPECT_EQ (v.clock, clock) << dt;
        EXPECT_EQ (v.needle, needle) << dt;
        EXPECT_EQ (v.state.strikeCount, strikes) << dt; // no strike from the peak
        // The peak is used up even though no time passes, so a loud moment during a stopped frame
        // can't strike later.
        EXPECT_EQ (v.peak, 0.0f) << dt;
        EXPECT_EQ (v.state.steer, -0.7) << dt;
        EXPECT_EQ (v.strikeLamp, 1.0) << dt;
        EXPECT_EQ (v.drums.shown, 4) << dt;
    }
}

TEST (HalvorViewSteps, LoudnessAndStrikes)
{
    HalvorView v;
    // The top of the level's scale: (−12 + 50) / 38 = 1.
    const float minus12 = (float) std::pow (10.0, -12.0 / 20);
    for (int i = 0; i < 120; ++i)
    {
        v.peak = minus12;
        v.hearLevel (frame);
    }
    EXPECT_NEAR (v.level, 1.0, 1e-6);
    // A strike needs a jump above the smoothed level. After the first frame the level closes in on
    // the steady peak, so the sound goes on without another strike.
    EXPECT_EQ (v.state.strikeCount, 1); // the first frame's jump
    for (int i = 0; i < 120; ++i)
        v.hearLevel (frame); // silence: the peak is cleared after each frame
    EXPECT_LT (v.level, 1e-6);
    EXPECT_GE (v.level, 0.0);

    // A peak 0.3 above the smoothed level every frame: at most one strike per 0.14 s.
    HalvorView burst;
    std::vector<double> at;
    for (int i = 0; i < 600; ++i)
    {
        const double lv = std::min (burst.level + 0.3, 1.0);
        // The level scale in reverse, back to an amplitude: at level 0 the wanted 0.3 becomes
        // −38.6 dB, about 0.012.
        burst.peak = (float) std::pow (10.0, (lv * 38 - 50) / 20);
        const int before = burst.state.strikeCount;
        burst.hearLevel (frame);
        if (burst.state.strikeCount != before)
            at.push_back (burst.clock);
        // Above 0.7 the cap at 1 would shrink the jump to less than 0.3 and strikes could stop for
        // the wrong reason.
        if (burst.level > 0.65)
            burst.level = 0; // keep room for the next jump
    }
    // Without enough strikes the loop over the gaps would pass having checked little or nothing.
    ASSERT_GT (at.size(), 10u);
    for (std::size_t i = 1; i < at.size(); ++i)
        EXPECT_GT (at[i] - at[i - 1], 0.14 - 1e-9);
}

TEST (HalvorViewSteps, SteeringThroughTheNeedle)
{
    HalvorView v;
    v.steerIn = 3; // clamped
    v.hearLevel (frame);
    EXPECT_EQ (v.state.steer, 1);
    EXPECT_EQ (v.steerTotal, 1);
    v.steerIn = nan;
    v.hearLevel (frame);
    // Steering that isn't a number counts as none; it doesn't keep the last value.
    EXPECT_EQ (v.state.steer, 0);
    // A held needle steers by its offset from the course turn shown.
    v.needleHeld = true;
    v.needle = 45;
    // Read before the step, because hearLevel updates the turn shown. Ninety degrees of needle are
    // full steering, so 45 asks for 0.5.
    const double shown = v.turnShown;
    v.hearLevel (frame);
    EXPECT_DOUBLE_EQ (v.state.steer, std::clamp (0.5 - shown, -1.0, 1.0));
    EXPECT_EQ (v.needle, 45); // held: not moved by the view

    halvor::HalvorView::Options plain;
    // Without instruments the steering is still clamped and applied, but the needle isn't driven.
    plain.instruments = false;
    HalvorView bare (plain);
    bare.steerIn = -2;
    bare.hearLevel (frame);
    EXPECT_EQ (bare.state.steer, -1);
    EXPECT_EQ (bare.needle, 0);
}

TEST (HalvorViewSteps, ConstructionAndTheDriversOptions)
{
    const HalvorView::Options drive;
    // Quality −1 leaves the level to the frame-time governor, starting at 0. A set quality is
    // clamped to 3 at most and marked as fixed, as the two views below show.
    EXPECT_EQ (drive.quality, -1);
    EXPECT_EQ (drive.palette, 'c');
    EXPECT_TRUE (drive.instruments && drive.craft && drive.gpuGate);
    EXPECT_FALSE (drive.gpuTimesFromDrive || drive.customSun || drive.stormAtStart);

    HalvorView v;
    EXPECT_EQ (v.quality, 0);
    EXPECT_FALSE (v.qualityFixed);
    EXPECT_EQ (v.saturation, 1.0);
    EXPECT_EQ (v.state.corridorTick, 0); // the corridor, window and first station exist
    EXPECT_FALSE (v.state.stationCache.empty());
    EXPECT_EQ (v.state.heading, 0.55);
    EXPECT_EQ (v.state.boltAgeA, 9);
    // Far enough in the past that the 0.14 s gap between strikes can't hold back a peak in the
    // first frame.
    EXPECT_EQ (v.lastStrikeAt, -10);
    const double el = 13 / 57.29577951308232, az = 51.51267873219528 / 57.29577951308232;
    // Azimuth 0 points along +z and turns towards +x; elevation lifts the sun off the horizon. The
    // vector has length 1.
    EXPECT_DOUBLE_EQ (v.state.sun.x, std::sin (az) * std::cos (el));
    EXPECT_DOUBLE_EQ (v.state.sun.y, std::sin (el));
    EXPECT_DOUBLE_EQ (v.state.sun.z, std::cos (az) * std::cos (el));
    for (const float g : v.gate)
        EXPECT_EQ (g, 1.0f);

    HalvorView::Options o;
    o.quality = 5;
    o.palette = 'a';
    o.stormAtStart = 1;
    o.noRays = o.noBolt = true;
    o.customSun = true;
    o.sunElevation = 95;
    o.sunAzimuth = 0;
    HalvorView w (o);
    EXPECT_EQ (w.quality, 3);
    EXPECT_TRUE (w.qualityFixed);
    EXPECT_EQ (w.saturation, 0.45);
    EXPECT_EQ (w.state.storm, 1);
    // Starting in a storm sets the follower stages to their end values, so nothing ramps up after
    // launch.
    EXPECT_EQ (w.state.altitudeMid, 3);
    EXPECT_EQ (w.state.featureWeight[HalvorView::rays], 0);
    // Both weight and target are 0 for a feature that is switched off; with the target left at 1
    // it could fade back in.
    EXPECT_EQ (w.state.featureTarget[HalvorView::boltFeature], 0);
    EXPECT_EQ (w.state.featureWeight[HalvorView::glory], 1);
    // The elevation of 95 is limited to 88 degrees, just short of straight overhead.
    EXPECT_DOUBLE_EQ (w.state.sun.y, std::sin (88 / 57.29577951308232));
    // Level 3 fades rays, billows and mammatus at once at construction.
    const float want[6] { 1, 0, 0, 0, 1, 1 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (w.gate[(std::size_t) i], want[i]) << i;
    EXPECT_EQ (HalvorView (HalvorView::Options { .palette = 'b' }).saturation, 0.72);
}

TEST (HalvorViewSteps, GatesEaseTowardsTheLevelsMask)
{
    HalvorView v;
    // Changing the level alone leaves the gates at 1; they move when easeFeatureGates is called.
    // Construction at level 3 sets them at once.
    v.quality = 3;
    for (int i = 0; i < 120; ++i)
        v.easeFeatureGates (frame);
    EXPECT_NEAR (v.gate[1], 0, 0.01);
    EXPECT_NEAR (v.gate[2], 0, 0.01);
    EXPECT_NEAR (v.gate[3], 0, 0.01);
    EXPECT_EQ (v.gate[0], 1);
    // One step eases by 1 − e^(−dt/0.4).
    v.quality = 2;
    const float before = v.gate[1];
    v.easeFeatureGates (0.1);
    // 0.1 / 0.4 = 0.25, so the step covers 22 % of the gap: from about 0.007 to about 0.226.
    EXPECT_NEAR (v.gate[1], before + (1 - before) * (1 - std::exp (-0.25)), 1e-6);
}

TEST (HalvorViewSteps, GaugesAndGlow)
{
    HalvorView v;
    for (int i = 0; i < 90; ++i)
        v.hearLevel (frame);
    EXPECT_DOUBLE_EQ (v.gauge (0), (v.state.heading + v.state.yawWobble) * 57.29577951308232);
    EXPECT_EQ (v.gauge (1), v.bankShown);
    const double t = v.state.time;
    // Two slow waves around 53 with periods of 190 and 67 s, so the reading stays within 0.038 of
    // 53.
    EXPECT_DOUBLE_EQ (v.gauge (3), 53 + 0.03 * hm::sin (2 * M_PI * t / 190 + 0.4) + 0.008 * hm::sin (2 * M_PI * t / 67 + 2.1));
    EXPECT_EQ (v.gauge (4), v.gauge (3));
    EXPECT_DOUBLE_EQ (v.gauge (5), 0.4);
    EXPECT_EQ (v.gauge (7), 0);
    EXPECT_EQ (v.gauge (-1), 0);
    v.tunerAttached = true;
    v.centsValid = true;
    v.cents = 60;
    // The cents stop at 47 so that the pointer stays on its scale.
    EXPECT_EQ (v.gauge (6), 47);
    v.cents = -3.5;
    EXPECT_EQ (v.gauge (6), -3.5);
    v.centsValid = false;
    EXPECT_EQ (v.gauge (6), 0);
    v.centsValid = true;
    v.cents = nan;
    // Valid cents are shown as they come, NaN included: centsValid is what tells the gauge to read
    // 0, so the caller must clear it when there is no reading.
    EXPECT_TRUE (std::isnan (v.gauge (6)));

    // Glow from a strike at the ship and a distant bolt, against the formula.
    v.state.strike = { v.state.x + 3, -1, v.state.z + 4 };
    v.state.flashA = 0.5;
    v.state.glowA = 1;
    v.state.boltBPoint = { v.state.x, 2, v.state.z };
    v.state.flashB = 0.1;
    v.state.flickerB = 0.05;
    // Squared distances from the ship at height 0: 9 + 16 + 1 = 26 for the strike and 4 for the
    // distant bolt. That gives 0.68 / 3.08 + 0.15 / 1.32, about 0.334.
    EXPECT_DOUBLE_EQ (v.glow(), (0.5 + 0.18) / (1 + 0.08 * 26) + 0.15 / (1 + 0.08 * 4));
    v.state.flashA = 5;
    // The strike alone would now give 5.18 / 3.08, about 1.68, so the sum is cut to 1.
    EXPECT_EQ (v.glow(), 1);
}

TEST (HalvorViewSteps, ShipAndItsTrack)
{
    HalvorView v;
    for (int i = 0; i < 600; ++i)
        v.hearLevel (frame);
    auto ship = v.shipNow();
    EXPECT_EQ (ship.x, v.state.x);
    EXPECT_EQ (ship.y, 0);
    EXPECT_EQ (ship.deckHeight, -1.25);
    EXPECT_TRUE (ship.hasCourse && ship.turnKnown);
    EXPECT_EQ (ship.turnTimeConstant, 0.7);
    EXPECT_EQ (ship.coursePointX, v.state.courseNow.x);
    const auto track = ship.track();
    // 721 samples half a second apart, each with time, x, z and heading in that order. Sample i
    // starts at 4 · i, so 4 · i − 3 and 4 · i − 2 below are the x and z of the sample before it.
    ASSERT_EQ (track.size(), 4u * 721);
    EXPECT_EQ (track[0], 0);
    EXPECT_EQ (track[1], v.state.x);
    EXPECT_EQ (track[2], v.state.z);
    EXPECT_EQ (track[3], v.state.heading);
    EXPECT_EQ (track[4 * 720], 360);
    // Along the course: each step covers speed · 0.5, and the end lies beside the course.
    for (int i = 1; i < 721; ++i)
        EXPECT_NEAR (std::hypot (track[4 * i + 1] - track[4 * i - 3], track[4 * i + 2] - track[4 * i - 2]), 0.017, 1e-12);
    // A copy, so looking up a point far ahead on the course leaves the view's own state alone.
    HalvorView::State probe = v.state;
    // In calm flight the course grows by about 1 a second, so adding 360 gives the point that
    // belongs to the track's last sample.
    double s = probe.course + 360;
    const auto p = probe.coursePoint (s);
    EXPECT_LT (std::hypot (track[4 * 720 + 1] - p.x, track[4 * 720 + 2] - p.z), 1.0);
    // The track reads the state when called, not when the ship was made.
    const double x = v.state.x;
    v.hearLevel (frame);
    // The same ship object gives a new track after the step, so it reads from v and must not be
    // used after v is gone.
    EXPECT_NE (ship.track()[1], x);
}

TEST (HalvorViewSteps, RestartJumpsWithoutTime)
{
    HalvorView v;
    for (int i = 0; i < 60; ++i)
        v.hearLevel (frame);
    const double time = v.state.time;
    v.restart (true, true);
    EXPECT_EQ (v.state.stormOn, 1);
    EXPECT_EQ (v.state.storm, 1);
    // The middle stage has to jump along with the storm. Left at its old value, it would pull the
    // storm back during the next steps.
    EXPECT_EQ (v.state.stormMid, 1);
    EXPECT_EQ (v.state.altitude, 3);
    EXPECT_EQ (v.state.climb, 0);
    EXPECT_EQ (v.state.speed, 0);
    EXPECT_EQ (v.state.time, time);
    v.restart (false, false);
    EXPECT_EQ (v.state.storm, 0);
    EXPECT_EQ (v.state.altitudeMid, 0);
    EXPECT_EQ (v.state.speed, 0.034);
}

// True when the listed numbers, the derived glow and gauges among them, and all points of the near
// bolt are finite.
bool finiteState (const HalvorView& v)
{
    const auto& s = v.state;
    const double values[] { s.time, s.x, s.z, s.heading, s.turnRate, s.turnDemand, s.bank, s.heave, s.yawWobble,
                            s.storm, s.stormMid, s.speed, s.steer, s.altitude, s.altitudeMid, s.climb, s.course,
                            s.courseDemand, s.flashA, s.glowA, s.flashB, s.flickerB, s.boltAgeA, s.boltAgeB,
                            s.station.x, s.station.y, s.stationFade, s.courseNow.x, s.courseNow.z, s.courseSin,
                            s.courseCos, s.firstLift, s.lastLift, s.corridorOrigin.x, s.plumeHeight,
                            s.plumeIntensity, s.cellAge, s.nextDistantBolt, s.strike.x, s.boltBPoint.y, v.level,
                            v.clock, v.needle, v.turnShown, v.bankShown, v.glowShown, v.strikeLamp, v.steerTotal,
                            v.drums.letter.position, v.glow(), v.gauge (0), v.gauge (2), v.gauge (6) };
    for (const double value : values)
        if (! std::isfinite (value))
            return false;
    // One sum covers the four values: an infinity or NaN in one of them can't be cancelled by the
    // others, as ∞ − ∞ is NaN.
    for (const auto& p : s.boltA)
        if (! std::isfinite (p.x + p.y + p.z + p.brightness))
            return false;
    return true;
}

TEST (HalvorViewInput, BadInputStaysFinite)
{
    HalvorView v;
    const double inf = std::numeric_limits<double>::infinity();
    // The three lists have 9, 7 and 5 entries, which share no factor, so every combination comes
    // up within 315 frames.
    const double dts[] { frame, nan, -1, 0, inf, -inf, frame, 1e-300, frame };
    const float peaks[] { (float) nan, (float) inf, -1, 0, 1e-30f, 3, (float) -inf };
    const double steers[] { nan, inf, -inf, 1e300, -0.0 };
    for (int i = 0; i < 3000; ++i)
    {
        v.peak = peaks[i % std::size (peaks)];
        v.steerIn = steers[i % std::size (steers)];
        v.tunerAttached = i % 7 == 0;
        // Both notes lie outside the twelve, one on each side.
        v.tunerNote = i % 5 == 0 ? 99 : -5;
        // A step of +∞ is replaced by a normal frame here; NaN, negative, zero and tiny steps go
        // in as they are.
        v.hearLevel (dts[i % std::size (dts)] == inf ? frame : dts[i % std::size (dts)]);
        // Stops at the first bad frame, because a NaN spreads from there and would hide where it
        // began.
        ASSERT_TRUE (finiteState (v)) << i;
    }
    // Four of every nine steps are real frames, about 22 s in all, so the ship did fly between the
    // bad inputs.
    EXPECT_GT (v.state.time, 10);

    // A course distance that is not a number shows no turn, and the needle stays put.
    HalvorView lost;
    lost.state.course = nan;
    lost.hearLevel (frame);
    EXPECT_EQ (lost.turnShown, 0);
    EXPECT_TRUE (std::isfinite (lost.needle));
}

TEST (HalvorViewSteps, AnHourOfRandomSteeringStaysInBounds)
{
    HalvorView v;
    std::uint32_t seed = 2024;
    auto draw = [&seed] {
        seed = halvor::hashMix (seed + 0x9e3779b9u);
        return (double) seed / 4294967296.0;
    };
    double previousHeading = v.state.heading, steer = 0;
    for (int i = 0; i < 60 * 3600; ++i)
    {
        // New steering every 3 s, and below a new draw for the storm every 100 s, so storms start
        // and end in the middle of turns.
        if (i % 180 == 0)
            steer = draw() * 2 - 1;
        if (i % 6000 == 0)
            v.state.stormOn = draw() < 0.5;
        v.steerIn = steer;
        v.peak = draw() < 0.01 ? 1.0f : 0.01f;
        v.hearLevel (frame);
        // Checked on every one of the 216,000 frames, so a short overshoot counts as well as a
        // lasting one.
        ASSERT_LE (std::abs (v.needle), 90) << i;
        ASSERT_LE (std::abs (v.gauge (6)), 47) << i;
        ASSERT_TRUE (v.glow() >= 0 && v.glow() <= 1) << i;
        ASSERT_TRUE (v.state.storm >= 0 && v.state.storm <= 1) << i;
        ASSERT_LT (std::abs (v.state.heading - previousHeading), 0.01) << i; // 0.6 rad/s at most
        previousHeading = v.state.heading;
    }
}

TEST (HalvorViewSteps, WithoutSteeringTheShipKeepsToTheCorridor)
{
    HalvorView v;
    double farthest = 0;
    for (int i = 0; i < 60 * 3600; ++i)
    {
        v.hearLevel (frame);
        // The distance to the point of the course that the ship is at now; the maximum keeps the
        // worst moment of the hour.
        farthest = std::max (farthest, std::hypot (v.state.x - v.state.courseNow.x, v.state.z - v.state.courseNow.z));
    }
    RecordProperty ("farthest_from_course", std::to_string (farthest));
    EXPECT_LT (farthest, 4.0);
    // The course has to advance too, or a ship that stayed at the start would meet the limit
    // above.
    EXPECT_GT (v.state.course, 3000);
}
} // namespace
