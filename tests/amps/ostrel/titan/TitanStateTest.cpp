// The Titan world as numbers: determinism, the texels, steering, spawning, the timers against
// an independent evaluation, the glass projection and blades, the wiper schedule and the drops.

#include "amps/ostrel/titan/TitanState.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace
{
using tamsel::Glass;
using tamsel::TitanState;

// Prepared once: the texels and the start search are the heavy part.
const TitanState& preparedWorld()
{
    // Built on the first call and kept for the rest of the run. It is handed out as const, so a
    // test that wants to step the world takes a copy and leaves the shared one as prepared.
    static const TitanState world = [] {
        TitanState w (4);
        w.prepare();
        return w;
    }();
    return world;
}

// Compares with exact equality, doubles included, because equal inputs through equal arithmetic
// must give equal bits; a tolerance would hide a hidden source of difference. A state member that
// is not listed here is not compared.
void expectSameWorld (const TitanState& a, const TitanState& b)
{
    EXPECT_EQ (a.x, b.x);
    EXPECT_EQ (a.z, b.z);
    EXPECT_EQ (a.heading, b.heading);
    EXPECT_EQ (a.t, b.t);
    EXPECT_EQ (a.distance, b.distance);
    EXPECT_EQ (a.speed, b.speed);
    EXPECT_EQ (a.yawRate, b.yawRate);
    EXPECT_EQ (a.camY, b.camY);
    EXPECT_EQ (a.pitch, b.pitch);
    EXPECT_EQ (a.roll, b.roll);
    EXPECT_EQ (a.inField, b.inField);
    EXPECT_EQ (a.objectSeed, b.objectSeed);
    EXPECT_EQ (a.rainSeed, b.rainSeed);
    EXPECT_EQ (a.fields, b.fields);
    EXPECT_EQ (a.buoys, b.buoys);
    EXPECT_EQ (a.drops, b.drops);
    EXPECT_EQ (a.trails, b.trails);
    EXPECT_EQ (a.wipeStart, b.wipeStart);
    EXPECT_EQ (a.flashCount, b.flashCount);
    EXPECT_EQ (a.ear.smooth, b.ear.smooth);
}

// Two copies get the same inputs in the same order, so a difference at the end can come only from
// something outside the state, such as a shared random source.
TEST (TitanWorld, TwoWorldsSteppedAlikeStayEqualFieldForField)
{
    TitanState a = preparedWorld(), b = preparedWorld();
    for (auto* w : { &a, &b })
    {
        w->gear = 4;
        w->turbo = true;
        w->wiperMode = scenery::Wipers::high;
    }
    for (int i = 0; i < 2400; ++i)
    {
        // Uneven steps, 1/30 s on one in seven and 1/60 s on the others, add up to about 46 s over
        // the 2400 steps.
        const double dt = (i % 7 == 0) ? 1.0 / 30.0 : 1.0 / 60.0;
        // Steering is on for the second of every three blocks of 300 steps, so both the steered
        // and the unsteered turn are run through.
        const float steer = (i / 300) % 3 == 1 ? 0.4f : 0.0f;
        const float heard = (i % 90 == 0) ? 0.6f : 0.0f;
        for (auto* w : { &a, &b })
        {
            w->steer = steer;
            // The ear is fed before the step on both worlds; a peak of 0.6 with an attack of 20
            // comes once in 90 steps.
            w->ear.peak = heard;
            w->ear.attack = heard > 0 ? 20.0f : 1.0f;
            w->step (dt);
        }
    }
    expectSameWorld (a, b);
    // Two empty lists would compare equal too, so these checks make sure that there was something
    // to compare.
    EXPECT_FALSE (a.drops.empty());
    EXPECT_FALSE (a.trails.empty());
    EXPECT_FALSE (a.buoys.empty());
}

// Settling jumps speed and lamps to their goals at once but leaves the clock alone. Starting a run
// also reads the clock, for the seeds and for the first spawn times.
TEST (TitanWorld, SettleSnapsWithoutMovingTheClockAndRunsSeedFromClockAndPlace)
{
    TitanState w = preparedWorld();
    // Moves the clock off zero first, so that a settle which reset it would be noticed.
    w.step (0.5);
    w.leftLight = true;
    const double clock = w.t;
    w.settle (3, true);
    EXPECT_EQ (w.t, clock);
    EXPECT_EQ (w.speed, 17.2);
    EXPECT_EQ (w.leftLightLevel, 1.0);
    EXPECT_EQ (w.rightLightLevel, 0.0);
    // Gear 9 is past the last one and settles at the speed of the fourth without turbo.
    w.settle (9, false);
    EXPECT_EQ (w.speed, 13.5);

    // Seeds as the run start defines them, evaluated apart from the code.
    const auto expected = qmtest::parseNumbers (qmtest::runPython (R"(
import math
for t, x, z in [(12.3456, 123456.7, 98765.4), (0.0, -2500.25, 1e5), (3601.5, 460000.9, -70000.1)]:
    o = int(math.floor(1000*t)) ^ (int(math.floor(x))*73856093) ^ (int(math.floor(z))*19349663)
    r = int(math.floor(977*t)) ^ int(math.floor(7*x)) ^ int(math.floor(13*z))
    print(o & 0xffffffff, r & 0xffffffff)
)"));
    // The same three places as in the script, in the same order, since the results are matched by
    // index. The second has a negative x: floored, -2500.25 is -2501, where a cut would give
    // -2500. The products outgrow 32 bits, so the code has to wrap just as the script's mask does.
    const double places[][3] { { 12.3456, 123456.7, 98765.4 }, { 0.0, -2500.25, 1e5 }, { 3601.5, 460000.9, -70000.1 } };
    ASSERT_EQ (expected.size(), 6u);
    for (size_t i = 0; i < 3; ++i)
    {
        TitanState run = preparedWorld();
        // The clock is set before the run begins, because beginRun works out the seeds and the
        // timers from it.
        run.t = places[i][0];
        run.beginRun (places[i][1], places[i][2], 0.3, 2, false);
        EXPECT_EQ (run.objectSeed, (std::uint32_t) expected[2 * i]) << i;
        EXPECT_EQ (run.rainSeed, (std::uint32_t) expected[2 * i + 1]) << i;
        EXPECT_TRUE (run.fields.empty() && run.buoys.empty() && run.drops.empty() && run.trails.empty());
        // The first spawns are staggered after the start: a field after 3 s, a gate after 7 s, an
        // amber buoy after 16 s, and the first intermittent wipe after 60 s.
        EXPECT_EQ (run.nextFieldTime, run.t + 3.0);
        EXPECT_EQ (run.nextGateTime, run.t + 7.0);
        EXPECT_EQ (run.nextAmberTime, run.t + 16.0);
        EXPECT_EQ (run.nextIntermittentWipe, run.t + 60.0);
        EXPECT_EQ (run.swell, 0.9 * run.t);
        EXPECT_EQ (run.speed, 5.0);
    }
}

TEST (TitanWorld, NoiseChannelsSpanAllBytesAndRippleMatchesItsWaves)
{
    const auto& w = preparedWorld();
    ASSERT_EQ (w.noise.size(), 256u * 256u * 4u);
    for (int c = 0; c < 4; ++c)
    {
        int lo = 255, hi = 0;
        // The four channels lie interleaved, so a walk from c in steps of 4 stays within one of
        // them. Both ends of the byte range must occur, which means that each channel is stretched
        // on its own.
        for (size_t k = (size_t) c; k < w.noise.size(); k += 4)
        {
            lo = std::min (lo, (int) w.noise[k]);
            hi = std::max (hi, (int) w.noise[k]);
        }
        EXPECT_EQ (lo, 0) << c;
        EXPECT_EQ (hi, 255) << c;
    }

    const auto waves = tamsel::rippleWaves();
    ASSERT_EQ (waves.size(), 46u);
    std::set<std::pair<int, int>> seen;
    for (const auto& wave : waves)
    {
        // A wave with both numbers zero would be a constant and add no ripple. The numbers count
        // whole cycles over 256 texels, which is what lets the texture tile without a seam.
        EXPECT_FALSE (wave.kx == 0 && wave.kz == 0);
        // insert reports false for a pair seen before, so two waves with the same direction and
        // length are caught.
        EXPECT_TRUE (seen.insert ({ wave.kx, wave.kz }).second) << wave.kx << "," << wave.kz;
        EXPECT_GE (wave.amplitude, 0.35);
        EXPECT_LE (wave.amplitude, 1.0);
    }

    // The sums written out directly, with the angle unreduced.
    std::vector<double> sx (65536), sz (65536);
    double m = 0.0, sum = 0.0;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j)
        {
            double x = 0.0, y = 0.0;
            for (const auto& wave : waves)
            {
                const double theta = 2.0 * M_PI * (wave.kx * j + wave.kz * i) / 256.0 + wave.phase;
                x += wave.kx / wave.length * wave.amplitude * std::cos (theta);
                y += wave.kz / wave.length * wave.amplitude * std::cos (theta);
            }
            sx[(size_t) (i * 256 + j)] = x;
            sz[(size_t) (i * 256 + j)] = y;
            m = std::max ({ m, std::abs (x), std::abs (y) });
            sum += x * x + y * y;
        }
    // The sum holds both axes, so half of its mean is the mean square of one axis. The root over m
    // gives the RMS slope in the units of the stored texels, which were divided by that same
    // largest value.
    EXPECT_NEAR (w.rippleSlope, std::sqrt (sum / 65536.0 * 0.5) / m, 1e-9);
    for (int k : { 0, 1, 255, 256, 40000, 65535 })
    {
        const double a = sx[(size_t) k] / m, b = sz[(size_t) k] / m;
        // Slopes from -1 to 1 are stored as bytes: 0 becomes floor(127.5 + 0.5) = 128. The third
        // channel keeps half the sum of the squares, so that it cannot pass 255. One byte of slack
        // covers sums that land on the edge between two values.
        EXPECT_NEAR (w.ripple[(size_t) k * 4], std::floor ((a * 0.5 + 0.5) * 255 + 0.5), 1.0) << k;
        EXPECT_NEAR (w.ripple[(size_t) k * 4 + 1], std::floor ((b * 0.5 + 0.5) * 255 + 0.5), 1.0) << k;
        EXPECT_NEAR (w.ripple[(size_t) k * 4 + 2], std::floor ((a * a + b * b) * 0.5 * 255 + 0.5), 1.0) << k;
    }
}

// Repeats the probes around the chosen start: 17 bearings at four distances, then 7 bearings at
// 3900 m. At each the land may reach 0.02 at most.
TEST (TitanWorld, TheStartIsOpenSeaOnEveryProbeOfTheDropRule)
{
    const auto& w = preparedWorld();
    EXPECT_FALSE (w.startX == 100000.0 && w.startZ == 100000.0) << "no candidate was kept";
    for (int b = -80; b <= 80; b += 10)
        for (double d : { 600.0, 1500.0, 2500.0, 3500.0 })
            EXPECT_LE (w.landAt (w.startX, w.startZ, 0.0, b, d), 0.02) << b << " " << d;
    for (int b = -45; b <= 45; b += 15)
        EXPECT_LE (w.landAt (w.startX, w.startZ, 0.0, b, 3900.0), 0.02) << b;
    // Preparing the world also puts the viewer on the start, not just the start into its fields.
    EXPECT_EQ (w.x, w.startX);
    EXPECT_EQ (w.z, w.startZ);

    // Land exists somewhere: the sea is broken, not endless.
    double most = 0.0;
    // Samples 200 points along a slanted line. A land function stuck at zero would pass the probes
    // above, and this is what rules it out.
    for (int i = 0; i < 200; ++i)
        most = std::max (most, w.land (w.startX + 997.0 * i, w.startZ - 613.0 * i));
    EXPECT_GT (most, 0.5);
}

// Follows the turn rate from the start of a run: exactly zero up to 1.5 s, then rising, and equal
// to the slow wander once the fade is over.
TEST (TitanWorld, AutopilotFadesInAfterOneAndAHalfSecondsWithoutSteering)
{
    // Unprepared, so the turn is the wander alone and can be followed analytically.
    TitanState w (4);
    w.beginRun (0.0, 0.0, 0.0, 1, false);
    w.steer = 0.0f;
    const double dt = 0.005;
    // The small margin keeps the rounding of 300 added steps from letting one more step in, which
    // would already turn.
    while (w.t < 1.5 - 1e-9)
    {
        w.step (dt);
        ASSERT_EQ (w.yawRate, 0.0) << w.t;
    }
    w.step (dt);
    EXPECT_GT (std::abs (w.yawRate), 0.0);
    while (w.t < 12.0)
        w.step (dt);
    // Fully faded in since 4.5 s: the rate follows the wander within the lag of its 0.35 s ease.
    const double wander = std::sin (0.09 * w.t + 0.7) * 3.5 * M_PI / 180.0;
    // At 12 s the sine's argument is 0.09 * 12 + 0.7 = 1.78, close to the crest at 1.57 where the
    // wander hardly changes. A lag of 0.35 s costs about 0.7 percent there, inside the 2 percent
    // allowed.
    EXPECT_NEAR (w.yawRate, wander, 0.02 * std::abs (wander));

    // Steering counts by its magnitude and from a small threshold: 0.001 is taken as a hand at
    // rest, 0.002 and -0.002 as steering. When it counts, the time of the last steering moves on,
    // and with it the wait for the autopilot.
    for (auto [steer, counts] : { std::pair { 0.001f, false }, { 0.002f, true }, { -0.002f, true }, { 0.0f, false } })
    {
        const double before = w.lastSteerTime;
        w.steer = steer;
        w.step (dt);
        EXPECT_EQ (w.lastSteerTime != before, counts) << steer;
    }
}

// Calls updateObjects directly, without a full step, so the speed stays at the value set here and
// the threshold can be tested on both sides.
TEST (TitanWorld, NothingSpawnsAtWalkingPaceWhileObjectsStillCull)
{
    TitanState w (4);
    // Late enough that the spawn times of field, gate and amber buoy are due; what still holds
    // them back at first is the speed.
    w.t = 100.0;
    w.heading = 0.0;
    w.buoys.push_back ({ 0.0, 90.0, 0, 0.0 });    // 90 m behind
    w.buoys.push_back ({ 0.0, -3600.0, 1, 0.0 }); // too far
    w.buoys.push_back ({ 10.0, -50.0, 2, 0.0 });  // ahead, kept
    // Heading 0 looks along -z, so a positive z is behind the viewer and this field has to go as
    // well.
    w.fields.push_back ({ 0.0, 300.0, 40.0, 0.0, 0.0 });
    w.speed = 0.4;
    w.updateObjects (0.1);
    ASSERT_EQ (w.buoys.size(), 1u);
    EXPECT_EQ (w.buoys[0].kind, 2);
    EXPECT_TRUE (w.fields.empty());

    // Just above 0.4 the spawning starts, and the three kinds that are due come in the same call.
    w.speed = 0.41;
    w.updateObjects (0.1);
    EXPECT_EQ (w.fields.size(), 1u);
    // One buoy kept, two for the gate and one amber make four.
    EXPECT_EQ (w.buoys.size(), 4u); // a gate and an amber buoy joined the kept one

    // Spawned ahead at the stated distances.
    const auto& field = w.fields[0];
    // The field appears about 110 m ahead, give or take 7; ahead is -z here, hence the sign.
    EXPECT_NEAR (-field.z, 110.0, 7.0);
    EXPECT_GE (field.radius, 28.0);
    EXPECT_LE (field.radius, 58.0);
}

// Runs 300 s at top speed in coarse steps and checks the caps after every step, since a list that
// is cut back later could pass a check at the end.
TEST (TitanWorld, FieldsAndBuoysStayWithinTheirCapsOnALongFastRun)
{
    TitanState w = preparedWorld();
    w.gear = 4;
    w.turbo = true;
    size_t mostBuoys = 0;
    for (int i = 0; i < 6000; ++i)
    {
        w.step (0.05);
        ASSERT_LE (w.fields.size(), 2u);
        ASSERT_LE (w.buoys.size(), 8u);
        ASSERT_LE (w.drops.size(), 180u);
        ASSERT_LE (w.trails.size(), 900u);
        mostBuoys = std::max (mostBuoys, w.buoys.size());
    }
    // Shows that buoys did come, as the caps would hold trivially for a world that stayed empty.
    EXPECT_GE (mostBuoys, 2u);
}

// The timers chain events of varying length: the length of number n is a minimum plus a range
// times a hashed fraction raised to a power. The script adds up these lengths from zero for each
// time, while the code under test may carry its position from call to call, and both must name the
// same event.
TEST (TitanWorld, TimersAgreeWithAnIndependentEvaluation)
{
    // The script has this list written out again; the two must agree in length and order, because
    // a result is found by its position.
    const double times[] { 0.0, 0.05, 0.31, 1.7, 5.2, 19.9, 33.3, 47.0, 61.25, 100.0, 250.5, 600.0 };
    const auto reference = qmtest::parseNumbers (qmtest::runPython (R"(
import math
M = 0xffffffff
def unit(x): return (x & M) / 2**32
def h(seed, n):
    x = seed ^ (((n ^ 0x9E3779B9) * 0x85EBCA6B) & M)
    x ^= x >> 13; x = (x * 0xC2B2AE35) & M; x ^= x >> 16
    return unit(x)
def event(seed, mn, rg, pw, t):
    n, s = 0, 0.0
    while True:
        L = mn + rg * h(seed, n) ** pw
        if t < s + L: return n, t - s, L
        s += L; n += 1
def ss(a):
    a = min(max(a, 0.0), 1.0); return a * a * (3 - 2 * a)
def salt(n, s):
    x0 = ((n ^ 0x9E3779B9) * 0x85EBCA6B) & M; x0 ^= x0 >> 13
    x = ((x0 ^ s) * 0xC2B2AE35) & M
    return unit(x ^ (x >> 16))
def g(a, m, w): return math.exp(-((a - m) / w) ** 2)
for t in [0.0, 0.05, 0.31, 1.7, 5.2, 19.9, 33.3, 47.0, 61.25, 100.0, 250.5, 600.0]:
    n, y, L = event(20903, 20, 20, 1, t)
    sat = (1 - ss((y - (0.3 * L + 7.5)) / 5)) * ss((y - 0.12 * L) / 4.5) * 0.38 + 0.62
    n, y, L = event(32273, 34, 30, 1, t)
    b = L - 30
    erupt = ss((y - b) / 5) * (1 - ss((y - (b + 12)) / 16))
    n, y, L = event(23130, 8, 8, 1, t)
    sx, sy = (3 * y - 1.5, 0.1 * math.sin(math.pi * y)) if y <= 1 else (0.0, 0.0)
    n, a, L = event(16154, 0.9, 4.6, 1.6, t)
    L3 = 0.55 * g(a, 0.34, 0.07) if salt(n, 13) > 0.5 else 0.0
    inten = (0.75 * g(a, 0.15, 0.05) + g(a, 0.03, 0.04) + L3) * (0.6 + 0.4 * salt(n, 14))
    print(sat, erupt, sx, sy, inten, (salt(n, 11) - 0.5) * 0.22 + 0.01, 0.03 + 0.05 * salt(n, 12), 1 if salt(n, 14) < 0.5 else 0)
# A heard flash 0.2 s after the onset, the 5th of the run.
a = 0.2
n, y, L = event(16154, 0.9, 4.6, 1.6, 1000.2)
L3 = 0.55 * g(y, 0.34, 0.07) if salt(n, 13) > 0.5 else 0.0
periodic = (0.75 * g(y, 0.15, 0.05) + g(y, 0.03, 0.04) + L3) * (0.6 + 0.4 * salt(n, 14))
print(0.75 * g(a, 0.15, 0.05) + g(a, 0.03, 0.04) + 0.55 * g(a, 0.34, 0.07), (salt(5, 21) - 0.5) * 0.22 + 0.01, 0.03 + 0.05 * salt(5, 22), periodic)
)"));
    // Eight numbers for each time, then four more for the heard flash.
    ASSERT_EQ (reference.size(), std::size (times) * 8 + 4);
    TitanState w (4);
    // Forwards, then the same times again from the start, which the timers must restart for.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < std::size (times); ++i)
        {
            // Within a row, 0 is the visibility, 1 the eruption, 2 and 3 the sweep, 4 to 6 the
            // flash's intensity, offset and width, and 7 its flag.
            const double* r = &reference[i * 8];
            EXPECT_NEAR (w.satVisAt (times[i]), r[0], 1e-6) << times[i];
            EXPECT_NEAR (w.eruptAt (times[i]), r[1], 1e-6) << times[i];
            // The sweep crosses in the first second of its event and then rests at zero. At 0.05 s
            // its x is 3 * 0.05 - 1.5 = -1.35; at 1.7 s both numbers are 0, since no event is
            // shorter than 8 s.
            const auto sweep = w.sweepAt (times[i]);
            EXPECT_NEAR (sweep.x, r[2], 1e-6) << times[i];
            EXPECT_NEAR (sweep.y, r[3], 1e-6) << times[i];
            const auto flash = w.flashAt (times[i]);
            EXPECT_NEAR (flash.intensity, r[4], 1e-6) << times[i];
            EXPECT_NEAR (flash.offset, r[5], 1e-6) << times[i];
            EXPECT_NEAR (flash.width, r[6], 1e-6) << times[i];
            EXPECT_EQ (flash.flag, r[7] != 0.0) << times[i];
        }

    tamsel::Renewal timer { 16154, 0.9, 4.6, 1.6 };
    // The lengths lie between 0.9 and 5.5 s, so by 50 s at least nine events are over. Going back
    // to 0.5 s must then find the first one again, which cannot have ended before 0.9 s.
    const auto late = timer.at (50.0);
    EXPECT_GT (late.n, 0);
    const auto early = timer.at (0.5);
    EXPECT_EQ (early.n, 0);
    EXPECT_DOUBLE_EQ (early.since, 0.5);

    // A heard flash outshines a quiet sky with its own place and width.
    const double* heard = &reference[std::size (times) * 8];
    w.flashCount = 5;
    w.lastFlashTime = 1000.0;
    const auto flash = w.flashAt (1000.2);
    // The brighter of the two flashes is the one reported. 0.2 s after its onset the heard one has
    // 0.75 / e + 0.55 / e^4, about 0.286, and if the sky were brighter at this moment the checks
    // below would be reading the wrong flash.
    ASSERT_GT (heard[0], heard[3]) << "pick a time where the sky is quieter than the heard flash";
    EXPECT_TRUE (flash.flag);
    EXPECT_NEAR (flash.intensity, heard[0], 1e-6);
    EXPECT_NEAR (flash.offset, heard[1], 1e-6);
    EXPECT_NEAR (flash.width, heard[2], 1e-6);
    // Past 0.6 s the heard flash is over and the sky's own train is all there is.
    const auto after = w.flashAt (1000.7);
    // Pushes the heard flash far into the past, so the second call gives the sky's own train
    // alone. The match is exact, which shows that the ended flash adds nothing at all.
    w.lastFlashTime = -1e9;
    EXPECT_EQ (after.intensity, w.flashAt (1000.7).intensity);
}

// Walks over the glass in shares of its width at each height, since the width changes with y, and
// asks that the way to the screen and back ends where it began.
TEST (TitanGlass, ScreenAndGlassRoundTripAndBladesMapBack)
{
    for (double y = 0.0; y <= Glass::topY(); y += Glass::topY() / 20.0)
        for (double u = -0.95; u <= 0.95; u += 0.19)
        {
            const double x = u * Glass::halfWidth (y);
            const auto pixel = Glass::toScreen (x, y);
            const auto back = Glass::fromScreen (pixel.x, pixel.y);
            EXPECT_NEAR (back.x, x, 1e-9);
            EXPECT_NEAR (back.y, y, 1e-9);
            EXPECT_NEAR (pixel.x, (u * 0.5 + 0.5) * 1672.0, 1e-6); // the half-width is the view's edge
        }
    EXPECT_NEAR (Glass::toScreen (0.0, Glass::topY()).y, 0.0, 1e-9);

    // Each row is a hub and then the tip of its blade, in pixels. The outer two hubs sit at 430,
    // below the 418 rows of the view, so those blades turn about points that are out of sight.
    const double pixels[3][4] { { 836, 400, 836, 66 }, { 392, 430, 392, 70 }, { 1280, 430, 1280, 70 } };
    const auto& arcs = Glass::arcs();
    for (size_t i = 0; i < 3; ++i)
    {
        const auto hub = Glass::fromScreen (pixels[i][0], pixels[i][1]);
        EXPECT_NEAR (hub.x, arcs[i].hubX, 1e-12) << i;
        EXPECT_NEAR (hub.y, arcs[i].hubY, 1e-12) << i;
        const auto tip = Glass::fromScreen (pixels[i][2], pixels[i][3]);
        EXPECT_NEAR (hub.getDistanceFrom (tip), arcs[i].outer, 1e-12) << i;
        // The inner end is a fixed share of the outer radius, about 0.128, so a blade that is made
        // longer also starts further from its hub.
        EXPECT_NEAR (arcs[i].inner, arcs[i].outer * 0.11 / 0.86, 1e-12) << i;
        const auto hubPixel = Glass::toScreen (arcs[i].hubX, arcs[i].hubY);
        EXPECT_NEAR (hubPixel.x, pixels[i][0], 1e-6);
        EXPECT_NEAR (hubPixel.y, pixels[i][1], 1e-6);
    }
    // The middle blade parks on the right and turns on the left.
    EXPECT_NEAR (arcs[0].start, 0.0, 0.05);
    EXPECT_NEAR (arcs[0].end, M_PI, 0.05);
}

TEST (TitanGlass, AWipeCountsOnlyWhereSomeBladeReaches)
{
    // wiped takes the phase before and the phase now and looks at what was swept between them; 0
    // to 1 is a full stroke out.
    const tamsel::WipePhase parked { true, 0.0 }, turned { true, 1.0 };
    int counted = 0;
    for (double py = 2.0; py < 418.0; py += 8.0)
        for (double px = 2.0; px < 1672.0; px += 8.0)
        {
            const auto p = Glass::fromScreen (px, py);
            if (! tamsel::wiped (p.x, p.y, parked, turned))
                continue;
            ++counted;
            bool reached = false;
            // Worked out afresh from distance and pane: the point must lie beyond the blade's
            // inner end, less a margin of 0.012, and inside the pane that belongs to this blade.
            for (const auto& arc : Glass::arcs())
                reached = reached
                          || (std::hypot (p.x - arc.hubX, p.y - arc.hubY) >= arc.inner - 0.012 && arc.inRegion ({ px, py }));
            EXPECT_TRUE (reached) << px << "," << py;
        }
    // The grid has 52 rows of 209 points, 10868 in all. Without this bound a function that
    // answered no everywhere would pass.
    EXPECT_GT (counted, 1000); // a full sweep clears most of the glass

    // Half a sweep of the middle blade clears its parked side only.
    const auto& middle = Glass::arcs()[0];
    const double r = 0.5 * (middle.inner + middle.outer);
    // A point half way along the blade, at a given share of the stroke, so 0 is the parked side
    // and 1 the far end.
    const auto at = [&] (double fraction) {
        const double a = middle.start + fraction * (middle.end - middle.start);
        return juce::Point<double> { middle.hubX + r * std::cos (a), middle.hubY + r * std::sin (a) };
    };
    const tamsel::WipePhase half { true, 0.5 }, idle {};
    for (auto [fraction, hit] : { std::pair { 0.45, true }, { 0.55, true }, { 0.6, false } })
    {
        const auto p = at (fraction);
        // A point outside the blade's own pane is not wiped whatever the phase, so it could say
        // nothing about the sweep.
        if (! middle.inRegion (Glass::toScreen (p.x, p.y)))
            continue;
        // The blade clears 0.01 rad beyond its edge. Over a stroke of about pi that is a share of
        // 0.003, so 0.45 must be wiped and both 0.55 and 0.6 must not.
        EXPECT_EQ (tamsel::wiped (p.x, p.y, parked, half), hit && fraction <= 0.5 + 0.01 / std::abs (middle.end - middle.start))
            << fraction;
    }
    EXPECT_FALSE (tamsel::wiped (at (0.4).x, at (0.4).y, idle, idle));
    // Nearer the hub than the inner radius less the margin: never.
    const double a = middle.start + 0.4 * (middle.end - middle.start);
    const double close = middle.inner - 0.013;
    EXPECT_FALSE (tamsel::wiped (middle.hubX + close * std::cos (a), middle.hubY + close * std::sin (a), parked, turned));
}

// One row of the schedule table: the mode as a number, the wipes it should start, and the time for
// one stroke and for the rest between the strokes out and back.
struct WiperCase
{
    int mode;
    std::vector<double> starts; // expected wipe starts in the first 130 s
    double stroke, rest;
};

TEST (TitanGlass, WiperScheduleByMode)
{
    std::vector<double> every290, every122;
    // A wipe takes two strokes and a rest. With 1.0 and 0.3 that is 2.3 s, so a period of 2.9
    // leaves the blade parked for 0.6 s; with 0.55 and 0.12 it is 1.22 s, the period itself, and
    // the wipes follow one another without a pause.
    for (double s = 0.0; s < 130.0; s += 2.9)
        every290.push_back (s);
    for (double s = 0.0; s < 130.0; s += 1.22)
        every122.push_back (s);
    // Mode 0 starts no wipe. Mode 7 is a number past the others and must act as mode 1, with one
    // wipe a minute.
    const WiperCase cases[] { { 0, {}, 1.0, 0.3 }, { 1, { 60.0, 120.0 }, 1.0, 0.3 }, { 7, { 60.0, 120.0 }, 1.0, 0.3 }, { 2, every290, 1.0, 0.3 }, { 3, every122, 0.55, 0.12 } };
    for (const auto& c : cases)
    {
        TitanState w (4);
        w.wiperMode = static_cast<scenery::Wipers> (c.mode);
        std::vector<double> starts;
        for (int i = 0; i < 13000; ++i)
        {
            // stepGlass reads the clock but does not move it, so the test adds the 10 ms itself,
            // 13000 times for 130 s.
            w.stepGlass (0.01);
            w.t += 0.01;
            // Until the first wipe the start time is a large negative number, which must not be
            // recorded as one. After that a changed value marks a new wipe.
            if (w.wipeStart > -1e8 && (starts.empty() || starts.back() != w.wipeStart))
                starts.push_back (w.wipeStart);
        }
        ASSERT_EQ (starts.size(), c.starts.size()) << "mode " << c.mode;
        for (size_t i = 0; i < starts.size(); ++i)
            // Each wipe begins on the first 10 ms step at or after its time, so the lag adds up.
            EXPECT_NEAR (starts[i], c.starts[i], 0.0101 * (double) (i + 1)) << "mode " << c.mode << " wipe " << i;
        EXPECT_EQ (w.stroke, c.stroke);
        EXPECT_EQ (w.rest, c.rest);
    }

    // A change during a wipe: LO's wipe finishes as LO, the next starts as HI right after it,
    // and the previous wipe's start and timing move on.
    TitanState w (4);
    w.wiperMode = scenery::Wipers::low;
    w.stepGlass (0.01);
    const double first = w.wipeStart;
    // Half a second in, the blade is still on its way out. Taking over the faster timing now would
    // make it jump, so the old stroke has to stay until this wipe ends.
    w.t = first + 0.5;
    w.wiperMode = scenery::Wipers::high;
    w.stepGlass (0.01);
    EXPECT_EQ (w.wipeStart, first);
    EXPECT_EQ (w.stroke, 1.0);
    // 1.0 out, 0.3 at rest and 1.0 back: the earliest moment at which the new mode may begin.
    w.t = first + 2.3;
    w.stepGlass (0.01);
    EXPECT_EQ (w.wipeStart, first + 2.3);
    EXPECT_EQ (w.previousWipeStart, first);
    EXPECT_EQ (w.previousStroke, 1.0);
    EXPECT_EQ (w.previousRest, 0.3);
    EXPECT_EQ (w.stroke, 0.55);
    EXPECT_EQ (w.rest, 0.12);
    // Just before the new wipe the phase is read from the one before: turning back home.
    EXPECT_TRUE (w.wipeAt (first + 2.29).wiping);
    // 0.01 of the return stroke is left, and smoothstep(0.01) is about 0.0003, within the 0.001
    // allowed.
    EXPECT_NEAR (w.wipeAt (first + 2.29).phase, 0.0, 0.001);
}

// Follows one drop on a dry run at standstill. Its radius holds for the first 60 percent of its
// life and then falls as a square root: at 80 percent it is still 0.707 of the start.
TEST (TitanGlass, StillDropsShrinkLateAndVanishAtTheirEnd)
{
    TitanState w (4);
    w.wiperMode = scenery::Wipers::off;
    w.speed = 0.0;
    w.t = 10.0;
    w.spawnDrop (false);
    // A copy and not a reference, because the drop itself is changed by the steps and at last
    // removed from the list.
    const auto drop = w.drops[0];
    const double dt = 0.01;
    double lastAge = 0.0;
    for (;;)
    {
        w.speed = 0.0;
        w.stepGlass (dt);
        w.t += dt;
        // New rain may fall meanwhile, so a first drop with another life means that the one
        // followed is gone, even though the list is not empty.
        if (w.drops.empty() || w.drops[0].life != drop.life)
            break;
        const auto& d = w.drops[0];
        ASSERT_EQ (d.x, drop.x);
        ASSERT_EQ (d.y, drop.y);
        const double k = d.age / d.life;
        const double expected = k < 0.6 ? drop.baseRadius : drop.baseRadius * std::sqrt (std::max (1.0 - (k - 0.6) / 0.4, 0.0));
        ASSERT_NEAR (d.radius, expected, 1e-12) << k;
        lastAge = d.age;
    }
    // Gone on the first step after it shrank to nothing or its life ran out.
    const double end = drop.life * (0.6 + 0.4 * (1.0 - std::pow (0.0006 / drop.baseRadius, 2.0)));
    // The drop goes once its radius is down to 0.0006, which the formula above solves for the age.
    // With a starting radius of 0.004 the square of 0.15 is 0.0225, so the end comes at 0.991 of
    // its life.
    EXPECT_LT (lastAge, end);
    // The last age seen lies within one step of the end, so the drop did not go too early either.
    EXPECT_GE (lastAge + dt, end - 1e-9);
}

// Two drops 0.005 apart with radii that add up to 0.010 overlap, so a single short step must make
// one of them.
TEST (TitanGlass, TouchingDropsMergeKeepingTheirVolume)
{
    TitanState w (4);
    w.wiperMode = scenery::Wipers::off;
    w.speed = 0.0;
    w.dropDue = -1000.0; // no rain during the check
    tamsel::TitanState::Drop a, b;
    a.x = 0.1;
    a.y = 0.2;
    a.radius = a.baseRadius = 0.004;
    a.life = 8.0;
    a.age = 1.0;
    // Copied before the changes, so both drops share the height y and the merge can move the
    // result along x alone.
    b = a;
    b.x = 0.1 + 0.005;
    b.radius = b.baseRadius = 0.006;
    b.life = 11.0;
    b.age = 0.5;
    w.drops = { a, b };
    w.stepGlass (0.001);
    ASSERT_EQ (w.drops.size(), 1u);
    const auto& m = w.drops[0];
    // Volumes go with the cube of the radius: 64 + 216 = 280 in units of 1e-9, which makes the new
    // radius about 0.00654. Adding the radii would give 0.010 and create water.
    EXPECT_NEAR (std::pow (m.radius, 3.0), std::pow (0.004, 3.0) + std::pow (0.006, 3.0), 1e-15);
    // The place is weighted by volume: b holds 216 of the 280 parts, so the merged drop sits 77
    // percent of the way from a to b.
    EXPECT_NEAR (m.x, 0.1 + 0.005 * (0.216 / (0.064 + 0.216)), 1e-12);
    // Life and age are those of b, which here is the larger, the younger and the longer-lived drop
    // at once, so the case does not tell which of these decides. The age has grown by the step of
    // 0.001.
    EXPECT_EQ (m.life, 11.0);
    EXPECT_NEAR (m.age, 0.501, 1e-12);
}

TEST (TitanGlass, ZeroStepLeavesTheGlassAndCapsDropTheOldest)
{
    TitanState w = preparedWorld();
    w.gear = 4;
    w.turbo = true;
    for (int i = 0; i < 600; ++i)
        w.step (1.0 / 60.0);
    const auto drops = w.drops;
    const auto trails = w.trails;
    const double due = w.dropDue;
    // A step of no length, such as a paused picture gives, must not age, move or spawn a thing,
    // down to the fraction of rain still owed.
    w.step (0.0);
    EXPECT_EQ (w.drops, drops);
    EXPECT_EQ (w.trails, trails);
    EXPECT_EQ (w.dropDue, due);

    TitanState caps (4);
    for (int i = 0; i < 200; ++i)
        caps.spawnDrop (i % 2 == 0);
    ASSERT_EQ (caps.drops.size(), 180u);
    TitanState again (4);
    for (int i = 0; i < 200; ++i)
        again.spawnDrop (i % 2 == 0);
    // Two fresh worlds that spawn alike end on the same drop, so the drops come from the state's
    // own seed, also after the cap has begun to throw some out.
    EXPECT_EQ (caps.drops.back(), again.drops.back());

    TitanState order (4);
    std::vector<TitanState::Drop> all;
    for (int i = 0; i < 181; ++i)
    {
        order.spawnDrop (false);
        all.push_back (order.drops.back());
    }
    // One drop over the cap of 180 pushes out the first, so the second one spawned now stands in
    // front.
    EXPECT_EQ (order.drops.front(), all[1]);

    caps.t = 5.0;
    caps.drops.clear();
    caps.dropDue = -1000.0;
    caps.wiperMode = scenery::Wipers::off;
    for (int i = 0; i < 1000; ++i)
        caps.trails.push_back ({ 0.0, 0.1, 0.001 * i, 0.1, 0.001, 5.0 - 0.001 * i });
    caps.stepGlass (0.001);
    // 1000 trails are cut to 900 from the front of the list. The new front is entry 100, whose x1
    // was set to 0.001 * 100 = 0.1.
    ASSERT_EQ (caps.trails.size(), 900u);
    EXPECT_EQ (caps.trails.front().x1, 0.1); // the first hundred were the oldest
}
} // namespace
