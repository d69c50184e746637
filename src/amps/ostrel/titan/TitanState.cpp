/*
 * Runs a craft over a noise-made sea and keeps what a frame needs: motion, camera sway, rain
 * fields, buoys and a wet windscreen. prepare() builds the noise and ripple texels, searches the
 * noise for a start place and begins a run unless one was begun earlier. step() then moves the
 * clock, eases speed and steering, integrates the position, refreshes the objects and, for a
 * positive dt, the glass. The random streams live in the state and are seeded from clock and
 * place, so the order of draws is part of the result. The flash, eruption, satellite and sweep
 * queries stand apart from step() and read their own timers at whatever time they are given.
 */
#include "amps/ostrel/titan/TitanState.h"

#include "amps/ostrel/worlds/Terrain.h"
#include "gl/Gpu.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace tamsel
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double degrees = pi / 180.0;

// Clamps first, so input outside 0..1 gives exactly 0 or 1, and the cubic is flat at both ends.
// For example 0.25 gives 0.0625 * 2.5 = 0.156.
double smooth (double a) noexcept
{
    a = std::clamp (a, 0.0, 1.0);
    return a * a * (3.0 - 2.0 * a);
}

// Closes a share of the gap that depends on dt / tau, about 63 percent after one tau. With a fixed
// target two half steps land where one full step does, so the frame rate does not change the
// motion. A dt of zero leaves the value alone.
double ease (double value, double to, double dt, double tau) noexcept
{
    return value + (1.0 - std::exp (-dt / tau)) * (to - value);
}

// The seed goes in by reference and moves on with each draw, so adding, dropping or reordering a
// call changes what the same stream gives afterwards.
double draw (std::uint32_t& seed) noexcept
{
    return (double) worlds::mulberry32 (seed);
}

// Dividing by 2^32 rather than by the largest 32-bit value keeps the result below 1.
double unitOf (std::uint32_t x) noexcept
{
    return (double) x / 4294967296.0;
}

// The hash both the timers' lengths and the flash's salted values start from.
std::uint32_t eventHash (int n) noexcept
{
    std::uint32_t x = ((std::uint32_t) n ^ 0x9E3779B9u) * 0x85EBCA6Bu;
    return x ^ (x >> 13);
}

// One event number gives unrelated values under different salts and the same value each time for
// the same salt, so a flash can be asked for repeatedly without storing its shape.
double salted (int n, std::uint32_t salt) noexcept
{
    const std::uint32_t x = (eventHash (n) ^ salt) * 0xC2B2AE35u;
    return unitOf (x ^ (x >> 16));
}

// A bell curve that is 1 at the middle and about 0.37 one width to either side.
double bump (double a, double middle, double width) noexcept
{
    const double d = (a - middle) / width;
    return std::exp (-d * d);
}

// A place folded into a seed: the clock in steps and the place in lattice cells.
std::uint32_t seedOf (double clock, double clockScale, double px, double pxScale, long long pxFactor, double pz,
                      double pzScale, long long pzFactor) noexcept
{
    // Flooring makes the seed depend on whole steps only: with a clock scale of 1000, times within
    // the same millisecond share this term.
    const auto a = (long long) std::floor (clockScale * clock);
    const auto b = (long long) std::floor (pxScale * px) * pxFactor;
    const auto c = (long long) std::floor (pzScale * pz) * pzFactor;
    return (std::uint32_t) (a ^ b ^ c);
}
} // namespace

// The hashed value in 0..1 is raised to the power before scaling, so a power above 1 favours short
// lengths. With minimum 0.9, range 4.6 and power 1.6, a value of 0.5 gives about 2.42 rather than
// 3.2.
double Renewal::lengthOf (int n) const noexcept
{
    std::uint32_t x = (std::uint32_t) seed ^ (((std::uint32_t) n ^ 0x9E3779B9u) * 0x85EBCA6Bu);
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return minimum + range * std::pow (unitOf (x), power);
}

// Keeps its place between calls, so advancing time walks only over the events passed since. A time
// before the remembered start rewalks from event 0, which gives the same answer at more cost.
// Lengths must be above zero, or the walk would not end.
Renewal::Event Renewal::at (double t) noexcept
{
    if (t < lastStart)
    {
        count = 0;
        lastStart = 0.0;
    }
    double length = lengthOf (count);
    // An event that ends exactly at t has already given way to the next, which then reports since
    // as 0.
    while (t >= lastStart + length)
    {
        lastStart += length;
        length = lengthOf (++count);
    }
    return { count, t - lastStart, length };
}

TitanState::TitanState (int count) : gearCount (std::clamp (count, 1, 4))
{
    // One above the limit, because spawnDrop() appends before it removes the oldest.
    drops.reserve (maxDrops + 1);
    // A drop adds at most one trail in a step and the trimming comes at the end, so the list can
    // briefly exceed its limit by the number of drops.
    trails.reserve (maxTrails + maxDrops + 1);
    fields.reserve (3);
    buoys.reserve (10);
}

// Gears count from 1, hence the clamp before the index is lowered; gear 0 reads as gear 1. The top
// gear with turbo gives 13.5 * 2 = 27, the speed that step() and stepGlass() divide by.
double TitanState::steadySpeed (int g, bool withTurbo) const noexcept
{
    return gearSpeeds[(size_t) std::clamp (g, 1, gearCount) - 1] * (withTurbo ? 2.0 : 1.0);
}

void TitanState::prepare()
{
    if (prepared)
        return;
    // Must come before chooseStart(), which judges places through land(). With no noise each
    // sample reads 0 and the whole world would look like open water.
    buildNoise();
    buildRipple();
    prepared = true;
    chooseStart();
    // A run begun before prepare() keeps its place and heading.
    if (! started)
        beginRun (startX, startZ, 0.0, gear, turbo);
}

void TitanState::buildNoise()
{
    // Each octave doubles the base and multiplies the weight by the persistence; the first channel
    // goes through bases 3, 6, 12, 24, 48 and 96 with weights 1, 0.5, 0.25 and so on.
    struct Channel
    {
        int base, octaves;
        float persistence;
        bool ridged;
    };
    constexpr Channel channels[] { { 3, 6, 0.5f, false }, { 4, 6, 0.55f, false }, { 4, 5, 0.5f, true }, { 8, 5, 0.6f, false } };
    constexpr int texels = texelSide * texelSide;
    noise.assign ((size_t) texels * 4, 0);
    std::vector<float> field ((size_t) texels);
    std::uint32_t seed = 90210;
    for (int c = 0; c < 4; ++c)
    {
        std::fill (field.begin(), field.end(), 0.0f);
        float weight = 1.0f;
        for (int i = 0; i < channels[c].octaves; ++i, weight *= channels[c].persistence)
            gpu::addNoiseOctave (channels[c].base << i, seed, field.data(), weight, channels[c].ridged);
        // Stretches each channel over the full byte range by its own extremes, and the thresholds
        // in land() rest on that scale. The small floor on the span avoids a division by zero for
        // a flat field.
        const auto [lo, hi] = std::minmax_element (field.begin(), field.end());
        const double low = *lo, span = std::max ((double) *hi - low, 1.0e-12);
        for (int k = 0; k < texels; ++k)
            noise[(size_t) k * 4 + (size_t) c] = (std::uint8_t) std::floor ((field[(size_t) k] - low) / span * 255.0 + 0.5);
    }
}

std::vector<RippleWave> rippleWaves()
{
    std::vector<RippleWave> waves;
    std::set<std::pair<int, int>> taken;
    std::uint32_t seed = 4711;
    while (waves.size() < 46)
    {
        double angle = (draw (seed) - 0.5) * 2.2;
        // Sends about 18 percent of the waves off by 108 degrees to one side or the other, across
        // the main fan of about 63 degrees either way.
        if (draw (seed) < 0.18)
            angle += pi * (draw (seed) < 0.5 ? 0.6 : -0.6);
        // The power favours short vectors, which are the long waves: a draw of 0.25 gives 0.125 *
        // 36 + 3 = 7.5 cycles over the tile.
        const double length = std::pow (draw (seed), 1.5) * 36.0 + 3.0;
        const int kx = (int) std::floor (std::cos (angle) * length + 0.5);
        const int kz = (int) std::floor (std::sin (angle) * length + 0.5);
        // A zero vector would have length 0, by which buildRipple() divides, and a repeated one
        // would only strengthen an existing wave. A rejected candidate has still used its draws,
        // so the acceptance rule shapes the waves that follow.
        if ((kx == 0 && kz == 0) || ! taken.insert ({ kx, kz }).second)
            continue;
        const double amplitude = 0.35 + 0.65 * draw (seed);
        const double phase = 2.0 * pi * draw (seed);
        // The length is taken again from the rounded vector, so kx / length and kz / length form a
        // true unit direction.
        waves.push_back ({ kx, kz, std::hypot ((double) kx, (double) kz), amplitude, phase });
    }
    return waves;
}

void TitanState::buildRipple()
{
    const auto waves = rippleWaves();
    constexpr int texels = texelSide * texelSide;
    std::vector<double> sx ((size_t) texels), sz ((size_t) texels), h ((size_t) texels);
    for (const auto& w : waves)
    {
        const double ax = w.kx / w.length * w.amplitude, az = w.kz / w.length * w.amplitude;
        // The height is the integral of the slopes: differentiating the sine over the tile brings
        // out 2 pi times kx or kz, which leaves ax and az as the cosine's factors.
        const double ah = w.amplitude / (2.0 * pi * w.length);
        for (int i = 0; i < texelSide; ++i)
            for (int j = 0; j < texelSide; ++j)
            {
                // Integer wave vectors keep the pattern tileable; reduce before scaling for exact periods.
                const int cycles = (w.kx * j + w.kz * i) % texelSide;
                // The remainder can be negative, as % keeps the sign of its left side, but that is
                // only a whole period's shift and leaves sine and cosine unchanged.
                const double theta = 2.0 * pi * cycles / texelSide + w.phase;
                const auto k = (size_t) (i * texelSide + j);
                const double c = std::cos (theta);
                sx[k] += ax * c;
                sz[k] += az * c;
                h[k] += ah * std::sin (theta);
            }
    }
    double m = 0.0, sum = 0.0;
    for (int k = 0; k < texels; ++k)
    {
        // One peak serves both axes, so scaling by it keeps the direction of each slope.
        m = std::max ({ m, std::abs (sx[(size_t) k]), std::abs (sz[(size_t) k]) });
        sum += sx[(size_t) k] * sx[(size_t) k] + sz[(size_t) k] * sz[(size_t) k];
    }
    m = std::max (m, 1.0e-12);
    const auto [hLo, hHi] = std::minmax_element (h.begin(), h.end());
    const double hLow = *hLo, hSpan = std::max (*hHi - *hLo, 1.0e-12);
    const auto byte = [] (double v) { return (std::uint8_t) std::floor (std::clamp (v, 0.0, 1.0) * 255.0 + 0.5); };
    ripple.assign ((size_t) texels * 4, 0);
    for (int k = 0; k < texels; ++k)
    {
        const double a = sx[(size_t) k] / m, b = sz[(size_t) k] / m;
        auto* texel = ripple.data() + (size_t) k * 4;
        // Signed slopes are centred on the byte range, so a flat spot is stored as 128.
        texel[0] = byte (a * 0.5 + 0.5);
        texel[1] = byte (b * 0.5 + 0.5);
        // Both scaled slopes lie within -1..1, so half the sum of their squares fits 0..1.
        texel[2] = byte ((a * a + b * b) * 0.5);
        texel[3] = (std::uint8_t) std::floor ((h[(size_t) k] - hLow) / hSpan * 255.0 + 0.5);
    }
    // The root mean square slope per axis, hence the half, in units of the peak that the stored
    // texels were scaled by.
    rippleSlope = std::sqrt (sum / texels * 0.5) / m;
}

// Texel centres sit at half steps. At u = 0 the position is -0.5, so the read blends column 255
// and column 0 equally and the tile has no seam. The channel must be 0..3.
double TitanState::sampleNoise (int channel, double u, double v) const noexcept
{
    if (noise.empty())
        return 0.0;
    const double fx = (u - std::floor (u)) * texelSide - 0.5, fy = (v - std::floor (v)) * texelSide - 0.5;
    const double x0 = std::floor (fx), y0 = std::floor (fy);
    const double ax = fx - x0, ay = fy - y0;
    // The remainder of a negative index is negative, so the side is added and the remainder taken
    // again: -1 becomes 255.
    const auto wrap = [] (double i) { return (int) (((long long) i % texelSide + texelSide) % texelSide); };
    const int c0 = wrap (x0), c1 = wrap (x0 + 1), r0 = wrap (y0), r1 = wrap (y0 + 1);
    const auto at = [this, channel] (int row, int column) {
        return (double) noise[((size_t) row * texelSide + (size_t) column) * 4 + (size_t) channel];
    };
    const double top = at (r0, c0) + ax * (at (r0, c1) - at (r0, c0));
    const double bottom = at (r1, c0) + ax * (at (r1, c1) - at (r1, c0));
    return (top + ay * (bottom - top)) / 255.0;
}

// A coarse and a finer noise layer are mixed and cut by a narrow band, which turns smooth noise
// into shores. A mix of 0.555 or less is open water, 0.61 or more is full land, and 0.5825 gives
// 0.5.
double TitanState::land (double px, double pz) const noexcept
{
    const double g = sampleNoise (1, px / 13000.0 + 0.581, pz / 13000.0 + 0.269);
    const double r = sampleNoise (0, px / 46000.0 + 0.137, pz / 46000.0 + 0.713);
    return smooth ((0.28 * g + 0.72 * r - 0.555) / (0.61 - 0.555));
}

// The heading is in radians and the bearing in degrees. Heading 0 faces negative z, and a positive
// bearing turns towards positive x.
double TitanState::landAt (double px, double pz, double h, double bearing, double d) const noexcept
{
    const double a = h + bearing * degrees;
    return land (px + std::sin (a) * d, pz - std::cos (a) * d);
}

// Draws 300 places from a fixed seed and keeps the best that has open water in front, looking
// along heading 0 as prepare() does when it begins the run. If none qualifies, the default start
// place stands.
void TitanState::chooseStart()
{
    std::uint32_t seed = 20261018;
    double best = -std::numeric_limits<double>::infinity();
    for (int candidate = 0; candidate < 300; ++candidate)
    {
        const double cx = 60000.0 + 400000.0 * draw (seed);
        const double cz = 60000.0 + 400000.0 * draw (seed);
        const auto landAround = [&] (double bearing, double d) { return landAt (cx, cz, 0.0, bearing, d); };
        bool wet = true;
        for (int b = -80; b <= 80 && wet; b += 10)
            for (double d : { 600.0, 1500.0, 2500.0, 3500.0 })
                if (landAround (b, d) > 0.02)
                {
                    wet = false;
                    break;
                }
        // A second, narrower fan further out; it is skipped once the first has found land.
        for (int b = -45; b <= 45 && wet; b += 15)
            wet = landAround (b, 3900.0) <= 0.02;
        if (! wet)
            continue;

        // Counts the bearings, out of 21, that meet solid land beyond the clear water.
        int h = 0;
        for (int b = -50; b <= 50; b += 5)
        {
            double most = 0.0;
            for (double d : { 4200.0, 5500.0, 7000.0, 9000.0, 12000.0 })
                most = std::max (most, landAround (b, d));
            h += most > 0.5 ? 1 : 0;
        }
        double most = 0.0;
        for (double d : { 4200.0, 6000.0, 9000.0 })
            for (double b : { 20.0, 26.0, 32.0, 38.0, -33.0 })
                most = std::max (most, landAround (b, d));
        // Best is land on about 40 percent of the horizon, less a penalty for land at the few
        // bearings sampled above. With 8 bearings and a strongest land of 0.1 the score is -0.019
        // - 0.03 = -0.049.
        const double score = -std::abs (h / 21.0 - 0.4) - 0.3 * most;
        if (score > best)
        {
            best = score;
            startX = cx;
            startZ = cz;
        }
    }
}

// Both callers go on to step by zero with lastFlashTime set far back, so an onset left standing
// could count as a new flash at once.
void TitanState::quietEar() noexcept
{
    ear.peak = ear.hold = ear.smooth = ear.fast = ear.onset = 0.0f;
}

// Restarts motion, objects, rain and wipers at the current clock, which it does not change. The
// schedules are offsets from t and the seeds come from t and the place, so the same clock and
// place give the same run. Distance and flashCount carry over.
void TitanState::beginRun (double px, double pz, double h, int g, bool withTurbo)
{
    started = true;
    gear = std::clamp (g, 1, gearCount);
    x = px;
    z = pz;
    heading = h;
    turbo = withTurbo;
    speed = steadySpeed (gear, turbo);
    turboGlow = turbo ? 1.0 : 0.0;
    yawRate = 0.0;
    lastSteerTime = t;
    inField = 0.0;
    swell = 0.9 * t;
    objectSeed = seedOf (t, 1000.0, x, 1.0, 73856093LL, z, 1.0, 19349663LL);
    fields.clear();
    buoys.clear();
    nextFieldTime = t + 3.0;
    nextGateTime = t + 7.0;
    nextAmberTime = t + 16.0;

    rainSeed = seedOf (t, 977.0, x, 7.0, 1LL, z, 13.0, 1LL);
    drops.clear();
    trails.clear();
    rainSince = t;
    dropDue = 0.0;
    // Puts the last wipe far in the past, so the low and high modes may wipe at the next glass
    // step, while the interval mode waits for its own time.
    wipeStart = previousWipeStart = -1e9;
    nextIntermittentWipe = t + 60.0;

    quietEar();
    lastFlashTime = -1e9;
    // A zero step derives camera, pitch, roll and field cover for the new place without moving
    // anything.
    step (0.0);
}

// Sets the eased values straight to their targets, then lets a zero step bring the dependent ones
// into line. Place, objects and rain stay as they are.
void TitanState::settle (int g, bool withTurbo)
{
    gear = std::clamp (g, 1, gearCount);
    turbo = withTurbo;
    speed = steadySpeed (gear, turbo);
    leftLightLevel = leftLight ? 1.0 : 0.0;
    rightLightLevel = rightLight ? 1.0 : 0.0;
    quietEar();
    lastFlashTime = -1e9;
    turboGlow = turbo ? 1.0 : 0.0;
    step (0.0);
}

void TitanState::setClock (double clock, double travelled)
{
    // Must come before beginRun(), which takes its seeds and schedules from t.
    t = clock;
    beginRun (x, z, heading, gear, turbo);
    distance = travelled;
}

void TitanState::step (double dt)
{
    t += dt;
    face::meterLevels (ear, dt);

    // The gap of 1.2 seconds keeps one onset that stays high over several frames from counting as
    // several flashes.
    if (ear.onset >= 0.6f && t - lastFlashTime >= 1.2)
    {
        ++flashCount;
        lastFlashTime = t;
    }

    speed = ease (speed, steadySpeed (gear, turbo), dt, 0.45);
    turboGlow = ease (turboGlow, turbo ? 1.0 : 0.0, dt, 0.4);
    leftLightLevel = ease (leftLightLevel, leftLight ? 1.0 : 0.0, dt, 0.12);
    rightLightLevel = ease (rightLightLevel, rightLight ? 1.0 : 0.0, dt, 0.12);

    double target = 0.0;
    if (std::abs (steer) > 0.001f)
    {
        lastSteerTime = t;
        target = steer * 25.0 * degrees;
    }
    else
    {
        // After the steering is released nothing happens for 1.5 seconds, then the wander and
        // autopilot fade in over 3 seconds. Three seconds after release w is 0.5, and so is the
        // fade.
        const double w = std::clamp ((t - lastSteerTime - 1.5) / 3.0, 0.0, 1.0);
        const double fade = w * w * (3.0 - 2.0 * w);
        double autopilot = 0.0;
        if (prepared && fade > 0.0)
        {
            double front = 0.0, left = 0.0, right = 0.0;
            for (double d : { 3000.0, 3800.0 })
            {
                front += landAt (x, z, heading, 0.0, d);
                left += 0.5 * landAt (x, z, heading, -45.0, d) + landAt (x, z, heading, -22.0, d);
                right += 0.5 * landAt (x, z, heading, 45.0, d) + landAt (x, z, heading, 22.0, d);
            }
            // More land on the left gives a positive turn, to the right, limited to 4 degrees a
            // second.
            const double g = std::clamp ((left - right) * 2.5, -4.0, 4.0);
            // Land ahead adds a firm turn to the side with less of it, left on a tie, so that a
            // shore met head on still gets a decision. With front 0.5, left 0.2 and right 0.6 this
            // is -3 - 1 = -4 degrees a second.
            const double turn = front > 0.15 ? (left <= right ? -6.0 : 6.0) * std::min (front, 1.0) + g : g;
            autopilot = std::clamp (speed / 8.0, 0.25, 1.0) * turn * degrees;
        }
        target = (std::sin (0.09 * t + wanderPhase) * 3.5 * degrees + autopilot) * fade;
    }

    yawRate = ease (yawRate, target, dt, 0.35);
    heading += yawRate * dt;
    x += std::sin (heading) * speed * dt;
    z -= std::cos (heading) * speed * dt;
    distance += speed * dt;

    camY = 2.6 + 0.06 * std::sin (0.9 * t) + 0.03 * std::sin (2.1 * t + 1.3) + std::sin (4.1 * t) * (speed / 27.0) * 0.012
           + std::sin (3.3 * t) * inField * 0.05;
    // Integrated rather than computed from t, so a change of speed alters the rate without a jump
    // in phase. The rate runs from 0.75 at rest to 0.95 from speed 3 upwards.
    swell += (0.95 - (1.0 - smooth (speed / 3.0)) * 0.2) * dt;

    // The speed part grows by 0.028 up to 13.5 and by a further 0.038 up to 27, where it totals
    // 0.066 radians.
    const double pitchTarget = 0.004 * std::sin (0.71 * t + 0.4)
                               - (std::min (speed, 13.5) * 0.028 / 13.5 + std::max (speed - 13.5, 0.0) * 0.038 / 13.5);
    const double rollTarget = 0.006 * std::sin (0.53 * t) - 0.17 * yawRate + 0.003 * std::sin (1.7 * t + 0.8);
    // Easing over zero time would keep the old angle, so a zero step takes the target directly.
    pitch = dt != 0.0 ? ease (pitch, pitchTarget, dt, 0.6) : pitchTarget;
    roll = dt != 0.0 ? ease (roll, rollTarget, dt, 0.6) : rollTarget;

    updateObjects (dt);
    // Skipped on a zero step, which therefore cannot start a wipe or age the rain.
    if (dt > 0.0)
        stepGlass (dt);
}

juce::Point<double> TitanState::ahead (double d, double side) const noexcept
{
    const double fx = std::sin (heading), fz = -std::cos (heading);
    const double rx = std::cos (heading), rz = std::sin (heading);
    return { x + fx * d + rx * side, z + fz * d + rz * side };
}

void TitanState::updateObjects (double dt)
{
    if (speed > 0.4)
    {
        // While the list is full the timer simply stays due, so a new field appears as soon as an
        // old one is dropped.
        if (t >= nextFieldTime && fields.size() < 2)
        {
            // Placed 18 seconds of travel ahead within limits: speed 13.5 gives 243, while speed
            // 2.4 would give 43 and is raised to 110.
            const auto at = ahead (std::clamp (18.0 * speed, 110.0, 480.0), (draw (objectSeed) - 0.5) * 14.0);
            const double radius = 28.0 + 30.0 * draw (objectSeed);
            const double phase = draw (objectSeed);
            fields.push_back ({ at.x, at.y, radius, t, phase });
            if (fields.size() > 2)
                fields.erase (fields.begin());
            nextFieldTime = t + 22.0 + 22.0 * draw (objectSeed);
        }
        // A gate adds two buoys, so it needs room for both under the limit of eight.
        if (t >= nextGateTime && buoys.size() < 7)
        {
            const double d = std::clamp (26.0 * speed, 150.0, 650.0);
            const double half = 15.0 + 10.0 * draw (objectSeed);
            const double offset = (draw (objectSeed) - 0.5) * 8.0;
            const auto red = ahead (d, -half + offset);
            buoys.push_back ({ red.x, red.y, 0, draw (objectSeed) });
            const auto green = ahead (d, half + offset);
            buoys.push_back ({ green.x, green.y, 1, draw (objectSeed) });
            while (buoys.size() > 8)
                buoys.erase (buoys.begin());
            nextGateTime = t + 28.0 + 30.0 * draw (objectSeed);
        }
        if (t >= nextAmberTime && buoys.size() < 8)
        {
            const double d = std::clamp (30.0 * speed, 200.0, 900.0);
            const double side = (45.0 + 90.0 * draw (objectSeed)) * (draw (objectSeed) < 0.5 ? -1.0 : 1.0);
            const auto at = ahead (d, side);
            buoys.push_back ({ at.x, at.y, 2, draw (objectSeed) });
            nextAmberTime = t + 20.0 + 25.0 * draw (objectSeed);
        }
    }

    const double fx = std::sin (heading), fz = -std::cos (heading);
    const auto behindOrFar = [&] (double ox, double oz, double behind) {
        const double dx = ox - x, dz = oz - z;
        // The dot product with the forward direction is the distance ahead, negative once the
        // object has been passed.
        return dx * fx + dz * fz < -behind || std::hypot (dx, dz) >= 3500.0;
    };
    // The radius is added so that a large field is not dropped while its near edge is still close
    // behind.
    std::erase_if (fields, [&] (const Field& f) { return behindOrFar (f.x, f.z, f.radius + 200.0); });
    std::erase_if (buoys, [&] (const Buoy& b) { return behindOrFar (b.x, b.z, 80.0); });

    const auto nose = ahead (4.0, 0.0);
    double cover = 0.0;
    for (const auto& f : fields)
    {
        const double d = std::hypot (nose.x - f.x, nose.y - f.z);
        // Cover is full within half the radius and gone at 0.95 of it; for a radius of 40 that is
        // 20 and 38.
        const double edge = std::clamp ((d - 0.5 * f.radius) / (0.45 * f.radius), 0.0, 1.0);
        const double grown = std::clamp ((t - f.birth) / 4.0, 0.0, 1.0);
        cover = std::max (cover, (1.0 - smooth (edge)) * smooth (grown));
    }
    // Entering a field takes hold quickly and leaving it fades slowly, hence the two time
    // constants.
    inField = dt != 0.0 ? ease (inField, cover, dt, cover > inField ? 0.2 : 1.1) : cover;
    down = (1.0 - smooth (speed / 12.0)) * 0.75 + 0.25;
    white = std::clamp (speed / 4.0, 0.2, 1.0) * inField;
}

// stepGlass() also asks for the moment before the current step, which can precede a wipe that has
// just begun. That time must be read with the earlier wipe's own stroke and rest.
WipePhase TitanState::wipeAt (double when) const noexcept
{
    if (when < wipeStart)
        return wipePhase (when, previousWipeStart, previousStroke, previousRest);
    return wipePhase (when, wipeStart, stroke, rest);
}

void TitanState::runWiperSchedule()
{
    constexpr double never = std::numeric_limits<double>::infinity();
    const double next = wiperMode == scenery::Wipers::off    ? never
                        : wiperMode == scenery::Wipers::low  ? wipeStart + 2.0 * stroke + rest + 0.6
                        : wiperMode == scenery::Wipers::high ? wipeStart + 2.0 * stroke + rest
                                                             : nextIntermittentWipe;
    // A wipe begins only when it is due and the running one has finished both strokes and its
    // rest, so a change of mode cannot cut it short.
    if (next > t || 2.0 * stroke + rest > t - wipeStart)
        return;
    // Saved before the overwrite below, since wipeAt() still needs these values for times before
    // t.
    previousWipeStart = wipeStart;
    previousStroke = stroke;
    previousRest = rest;
    wipeStart = t;
    nextIntermittentWipe = t + 60.0;
    const bool high = wiperMode == scenery::Wipers::high;
    stroke = high ? 0.55 : 1.0;
    rest = high ? 0.12 : 0.3;
}

// Takes all six draws for either kind of drop, so the rain stream advances equally whichever is
// made.
void TitanState::spawnDrop (bool heavy)
{
    const double r1 = draw (rainSeed), r2 = draw (rainSeed), r3 = draw (rainSeed);
    const double r4 = draw (rainSeed), r5 = draw (rainSeed), r6 = draw (rainSeed);
    Drop drop;
    drop.y = Glass::topY() * (heavy ? 0.95 * std::pow (r1, 1.7) : r1);
    // Needs the height first, as the width of the glass depends on it.
    drop.x = Glass::halfWidth (drop.y) * (2.0 * r2 - 1.0);
    drop.radius = drop.baseRadius = heavy ? 0.0075 * std::pow (r3, 1.6) + 0.0022 : 0.0035 * r3 + 0.003;
    drop.life = 5.0 + 8.0 * r4;
    drop.phase = 6.28 * r5;
    drop.slideFactor = r6;
    drop.lastX = drop.x;
    drop.lastY = drop.y;
    drops.push_back (drop);
    if (drops.size() > (size_t) maxDrops)
        drops.erase (drops.begin());
}

void TitanState::stepGlass (double dt)
{
    runWiperSchedule();

    // The heavy part of the rain, from turbo at speed, fields and the downpour term. At speed 13.5
    // with neither turbo nor field it is 0.4 of a rate of 2.115, so about 19 percent of the drops
    // are heavy.
    const double g = std::clamp (speed / 15.0, 0.0, 1.0) * turboGlow * 8.0 + inField * 85.0 + down * 1.6;
    const double rate = 0.09 * speed + 0.5 + g;
    // The fraction left over carries to the next step, so low rates still produce drops at short
    // frame times.
    dropDue += rate * dt;
    while (dropDue >= 1.0)
    {
        dropDue -= 1.0;
        spawnDrop (g > draw (rainSeed) * rate);
    }

    for (auto& d : drops)
    {
        d.age += dt;
        const double k = d.age / d.life;
        // Full size for 60 percent of the life, then shrinking to nothing; at 90 percent the size
        // is the root of 0.25, or half.
        const double size = k < 0.6 ? 1.0 : std::sqrt (std::max (1.0 - (k - 0.6) / 0.4, 0.0));
        d.radius = size * d.baseRadius;
        // Small drops and low speeds stay below the threshold and cling. A radius of 0.0046 at
        // speed 13.5 gives (0.5 - 0.22) * 0.125 = 0.035 a second.
        const double slide = std::max (d.radius / 0.0046 * speed / 27.0 - 0.22, 0.0) * 0.125;
        if (slide > 0.0)
        {
            const double u = d.x / Glass::halfWidth (d.y);
            const double outwards = u == 0.0 ? 0.0 : std::copysign (0.9 * std::abs (u) + 0.3, u);
            const double n = std::hypot (outwards, 1.0);
            d.phase += (4.0 * d.slideFactor + 3.0) * dt;
            // Only the positive half of the sine adds speed, so a drop creeps at 0.45 of its pace
            // and surges up to the full pace.
            const double w = std::max (std::sin (d.phase), 0.0) * 0.55 + 0.45;
            d.x += outwards / n * slide * w * dt;
            d.y += slide * w * dt / n;
        }
        if (std::hypot (d.x - d.lastX, d.y - d.lastY) > 0.005)
        {
            trails.push_back ({ d.lastX, d.lastY, d.x, d.y, 0.22 * d.radius, t });
            d.lastX = d.x;
            d.lastY = d.y;
        }
    }

    for (size_t i = 0; i < drops.size(); ++i)
        for (size_t j = i + 1; j < drops.size(); ++j)
        {
            auto& a = drops[i];
            auto& b = drops[j];
            // A radius of zero marks a drop already merged in this pass; it is erased further
            // down, since removing it here would upset the indices.
            if (a.radius == 0.0 || b.radius == 0.0)
                continue;
            // Squared distances: this runs over every pair of up to 180 drops each frame.
            const double dx = b.x - a.x, dy = b.y - a.y, reach = 0.8 * (a.radius + b.radius);
            if (dx * dx + dy * dy >= reach * reach)
                continue;
            const double ra3 = a.radius * a.radius * a.radius, rb3 = b.radius * b.radius * b.radius;
            // Weights by volume, so the merged drop sits nearer the larger one. Two equal drops
            // meet halfway, and radii of 0.004 make one of about 0.00504.
            const double w = rb3 / (ra3 + rb3);
            a.x += (b.x - a.x) * w;
            a.y += (b.y - a.y) * w;
            // The base radius must grow too, because the next step recomputes the radius from it
            // and would otherwise undo the merge.
            a.baseRadius = std::cbrt (a.baseRadius * a.baseRadius * a.baseRadius + b.baseRadius * b.baseRadius * b.baseRadius);
            a.radius = std::cbrt (ra3 + rb3);
            a.age = std::min (a.age, b.age);
            a.life = std::max (a.life, b.life);
            b.radius = 0.0;
        }

    // Read after runWiperSchedule(), so a wipe begun in this step is included. The two phases
    // bound the step for the tests that clear drops and trails.
    const auto before = wipeAt (t - dt), now = wipeAt (t);
    const double top = Glass::topY();
    std::erase_if (drops, [&] (const Drop& d) {
        return d.radius <= 0.0006 || d.age >= d.life || d.y < -0.01 || d.y > top + 0.01
               || std::abs (d.x) >= Glass::halfWidth (d.y) + 0.01 || wiped (d.x, d.y, before, now);
    });
    std::erase_if (trails, [&] (const Trail& s) {
        return t - s.time >= 3.5 || wiped (0.5 * (s.x0 + s.x1), 0.5 * (s.y0 + s.y1), before, now);
    });
    // Trails are appended in time order, so cutting from the front removes the oldest.
    if (trails.size() > (size_t) maxTrails)
        trails.erase (trails.begin(), trails.end() - maxTrails);
}

// Builds the timer's own flash from salted hashes of its event number, then compares it with the
// one triggered by the ear. The brighter wins outright; they are not added. The third pulse
// appears in about half of the timed events.
Flash TitanState::flashAt (double when) noexcept
{
    const auto event = flashTimer.at (when);
    const double a = event.since;
    const double third = salted (event.n, 13) > 0.5 ? 0.55 * bump (a, 0.34, 0.07) : 0.0;
    Flash periodic;
    periodic.intensity = (0.75 * bump (a, 0.15, 0.05) + bump (a, 0.03, 0.04) + third) * (0.6 + 0.4 * salted (event.n, 14));
    periodic.offset = (salted (event.n, 11) - 0.5) * 0.22 + 0.01;
    periodic.width = 0.03 + 0.05 * salted (event.n, 12);
    // Uses the same salt as the brightness factor, so the flagged flashes are those whose factor
    // is below 0.8.
    periodic.flag = salted (event.n, 14) < 0.5;

    const double since = when - lastFlashTime;
    // Times before the last heard flash, or more than 0.6 seconds after it, see only the timed
    // one.
    if (since < 0.0 || since > 0.6)
        return periodic;
    Flash heard;
    heard.intensity = 0.75 * bump (since, 0.15, 0.05) + bump (since, 0.03, 0.04) + 0.55 * bump (since, 0.34, 0.07);
    heard.offset = (salted (flashCount, 21) - 0.5) * 0.22 + 0.01;
    heard.width = 0.03 + 0.05 * salted (flashCount, 22);
    heard.flag = true;
    return heard.intensity > periodic.intensity ? heard : periodic;
}

// Counts back from the event's end so that the fade is over 2 seconds before the next begins. With
// length 40 it rises from 10 to 15 seconds, holds until 22 and is gone at 38.
double TitanState::eruptAt (double when) noexcept
{
    const auto event = eruptTimer.at (when);
    const double b = event.length - 30.0;
    const double s = std::clamp ((event.since - b) / 5.0, 0.0, 1.0);
    const double e = std::clamp ((event.since - (b + 12.0)) / 16.0, 0.0, 1.0);
    return smooth (s) * (1.0 - smooth (e));
}

// Moves between 0.62 and 1 and never reaches zero. With length 30 it rises from 3.6 to 8.1 seconds
// and falls from 16.5 to 21.5.
double TitanState::satVisAt (double when) noexcept
{
    const auto event = satTimer.at (when);
    const double s = std::clamp ((event.since - 0.12 * event.length) / 4.5, 0.0, 1.0);
    const double e = std::clamp ((event.since - (0.3 * event.length + 7.5)) / 5.0, 0.0, 1.0);
    return (1.0 - smooth (e)) * smooth (s) * 0.38 + 0.62;
}

juce::Point<double> TitanState::sweepAt (double when) noexcept
{
    const double y = sweepTimer.at (when).since;
    // Only the first second of an event has a sweep, running from -1.5 to 1.5 along a low arch.
    // Later times give the origin, which the sweep itself does not touch: halfway it is at (0,
    // 0.1).
    if (y > 1.0)
        return {};
    return { 3.0 * y - 1.5, 0.1 * std::sin (pi * y) };
}
} // namespace tamsel
