/*
 * Flies the ship along a computed course and turns the sound level and steering into motion,
 * lightning and dial readings. Each tick goes through hearLevel(), which may raise a strike, sets
 * the steering, advances the state and then steps the craft and instruments from the new state.
 * The state keeps the ship near the course by comparing its position with a point at the same
 * progress, and builds the corridor, stations and storm cells around that progress. The dials, the
 * glow and the craft's ship data read this shared state, so they belong after the advance.
 */
#include "amps/halvor/sky/HalvorView.h"

#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/Noise.h"
#include "amps/halvor/sky/Quality.h"

#include <algorithm>
#include <cmath>

namespace halvor
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr double degrees = 57.29577951308232; // per radian

// x moved towards v with time constant tau over dt.
void follow (double& x, double v, double tau, double dt)
{
    x = halvor::approach (x, v, tau, dt);
}

// NaN is not sorted out here, so callers that may meet one, such as rebuildCorridor() and
// hearLevel(), test for it themselves.
double clamp (double v, double lo, double hi)
{
    return std::clamp (v, lo, hi);
}

// The result is the a of palette(); letters other than 'a' and 'b' give full saturation.
double saturationOf (char palette)
{
    return palette == 'a' ? 0.45 : palette == 'b' ? 0.72
                                                  : 1.0;
}

// Unit vector towards the sun, with azimuth 0 along +z and 90 degrees along +x. A custom elevation
// is held to 2 to 88 degrees, off both the horizon and the zenith; a NaN passes through.
HalvorView::Vec3 sunOf (const HalvorView::Options& o)
{
    const double el = (o.customSun ? (std::isnan (o.sunElevation) ? o.sunElevation : clamp (o.sunElevation, 2, 88)) : 13.0) / degrees;
    const double az = (o.customSun ? o.sunAzimuth : 51.51267873219528) / degrees;
    return { math::sin (az) * math::cos (el), math::sin (el), math::cos (az) * math::cos (el) };
}

// The demonstration notes the drums show without a tuner, one every 3 s.
constexpr unsigned demoNotes[10] { 9, 0, 2, 3, 4, 7, 9, 8, 11, 1 };
} // namespace

// ---------------------------------------------------------------------------------------------
// State

HalvorView::State::State()
    : courseSin (math::sin (0.55)), courseCos (math::cos (0.55)), courseCache { Point2 { 0, 0 } },
      corridorScratch ((std::size_t) corridorSide * corridorSide, 0.0)
{
    // Weight and target start equal, so nothing fades in; the view's constructor zeroes both for
    // features its options switch off.
    featureWeight.fill (1.0f);
    featureTarget.fill (1.0f);
}

// Heading in radians, from +z towards +x, at progress s in seconds of cruising. One full turn per
// 1200 s carries two smaller swings. It starts at 0.55, which the constructor's courseSin and
// courseCos repeat.
double HalvorView::State::courseHeading (double s)
{
    return 0.55 + twoPi * s / 1200 + 0.55 * math::sin (twoPi * s / 420) + 0.22 * math::sin (twoPi * s / 150 + pi);
}

// The derivative of courseHeading(); a change to one must be carried into the other, or steering
// will lag or lead the bends.
double HalvorView::State::courseTurn (double s)
{
    return twoPi / 1200 + 0.55 * (twoPi / 420) * math::cos (twoPi * s / 420)
           + 0.22 * (twoPi / 150) * math::cos (twoPi * s / 150 + pi);
}

// Integrates the heading in one-second steps and caches them, entry k being the point at s = k.
// The cache grows up to the largest s asked for, so a far request costs time and memory in
// proportion.
HalvorView::Point2 HalvorView::State::coursePoint (double s)
{
    if (! std::isfinite (s))
        s = 0; // NaN by the rule; an infinite distance has no point either
    // Behind the start the course is a straight line along the initial heading, so negative
    // progress needs no cache.
    if (s <= 0)
    {
        const double h = courseHeading (0);
        return { cruiseSpeed * s * math::sin (h), cruiseSpeed * s * math::cos (h) };
    }
    const double n = std::floor (s);
    const auto index = (std::size_t) n;
    while (courseCache.size() < index + 2)
    {
        const double m = (double) (courseCache.size() - 1);
        const double h = courseHeading (m + 0.5);
        const Point2 last = courseCache.back();
        courseCache.push_back ({ last.x + cruiseSpeed * math::sin (h), last.z + cruiseSpeed * math::cos (h) });
    }
    const double f = s - n;
    // The remaining fraction uses the heading at its own middle, as the whole steps do. For s =
    // 2.4 it goes from entry 2 along the heading at 2.2.
    const double h = courseHeading (n + f / 2);
    const Point2 base = courseCache[index];
    return { base.x + cruiseSpeed * f * math::sin (h), base.z + cruiseSpeed * f * math::cos (h) };
}

// Returns a turn rate in radians per second: a slow wander, the course's own turn and a correction
// of at most 0.06 either way.
double HalvorView::State::steerTowardCourse (double t, double px, double pz, double h0, double s)
{
    const double h = courseHeading (s);
    const Point2 p = coursePoint (s);
    // The sideways offset is positive to the right of the course. It turns the wanted heading back
    // by up to 0.5 radians, so a distant ship approaches at an angle instead of crossing at right
    // angles.
    const double cross = clamp (0.35 * (math::cos (h) * (px - p.x) - math::sin (h) * (pz - p.z)), -0.5, 0.5);
    double e = h - cross - h0;
    // Brings the error within half a turn. Errors below -2 are then taken the other way round,
    // -2.5 becoming 3.78, so a nearly reversed ship does not waver between left and right.
    e -= twoPi * math::round (e / twoPi);
    if (e < -2)
        e += twoPi;
    return 0.009 * math::sin (0.047 * t + 1.3) + 0.014 * math::sin (0.11 * t) + courseTurn (s) + clamp (0.12 * e, -0.06, 0.06);
}

// Moves progress by the part of the ship's motion that runs along the course, then closes the
// remaining gap ahead or behind at half its size per second.
double HalvorView::State::advanceCourse (double s, double px, double pz, double h0, double dt)
{
    const double h = courseHeading (s);
    const Point2 p = coursePoint (s);
    return s + math::cos (h0 - h) * dt + ((pz - p.z) * math::cos (h) + (px - p.x) * math::sin (h)) * (dt / 2) / cruiseSpeed;
}

// The window holds consecutive stretches of 40 s and slides by one whenever progress passes a
// multiple of 40.
void HalvorView::State::updateCorridor()
{
    const double a = course / 40;
    const double b = std::floor (a);
    const double f = a - b;
    const double fade = (3 - 2 * f) * f * f;
    for (std::size_t i = 0; i < window.size(); ++i)
    {
        const Point2 start = coursePoint ((b - 2 + (double) i) * 40);
        const Point2 end = coursePoint ((b - 1 + (double) i) * 40);
        const double dx = end.x - start.x, dz = end.z - start.z;
        window[i] = { (float) start.x, (float) start.z, (float) dx, (float) dz };
        windowInvLength2[i] = (float) (1 / std::max (dx * dx + dz * dz, 1e-9));
    }
    // A stretch is lifted to 3 before it drops out, and its successor enters with a lift of 3, so
    // the slide causes no jump. At course 50, fade is 0.156 and the lifts are 0.47 and 2.53.
    firstLift = 3 * fade;
    lastLift = 3 * (1 - fade);
    courseNow = coursePoint (course);
    const double h = courseHeading (course);
    courseSin = math::sin (h);
    courseCos = math::cos (h);
    // The grid is rebuilt when the half-second tick changes, as it costs far more than the window.
    // A time that is not finite keeps the last grid.
    const double tick = std::floor (2 * time);
    if (std::isfinite (tick) && (std::int64_t) tick != corridorTick)
    {
        corridorTick = (std::int64_t) tick;
        rebuildCorridor();
    }
}

// Fills each cell with the distance to the nearest stretch plus that stretch's lift, capped at 4.
void HalvorView::State::rebuildCorridor()
{
    constexpr double cellSize = 0.32, reachMost = 4.0;
    // The origin moves in steps of 2.56, eight whole cells, so cell centres keep their world
    // positions as the ship moves. At x = 5 it is 5.12 - 20.48 = -15.36.
    corridorOrigin = { math::round (x / 2.56) * 2.56 - 20.48, math::round (z / 2.56) * 2.56 - 20.48 };
    std::fill (corridorScratch.begin(), corridorScratch.end(), reachMost);
    for (std::size_t i = 0; i < window.size(); ++i)
    {
        const double g = i == 0 ? firstLift : i == window.size() - 1 ? lastLift
                                                                     : 0.0;
        if (! (g < reachMost))
            continue;
        const double reach = reachMost - g;
        const Segment& s = window[i];
        const double sx = s.x, sz = s.z, dx = s.dx, dz = s.dz, inv = windowInvLength2[i];
        // Finds the cells whose centres may lie within reach of the stretch. NaN bounds give 0 to
        // -1, an empty range, so no bad index is formed.
        auto range = [&] (double lo, double hi, double origin, int& first, int& last) {
            const double a = std::floor ((lo - reach - origin) / cellSize - 0.5);
            const double b = std::ceil ((hi + reach - origin) / cellSize - 0.5);
            first = (int) clamp (std::isnan (a) ? 0 : a, 0, corridorSide - 1);
            last = (int) clamp (std::isnan (b) ? -1 : b, -1, corridorSide - 1);
        };
        int c0, c1, r0, r1;
        range (std::min (sx, sx + dx), std::max (sx, sx + dx), corridorOrigin.x, c0, c1);
        range (std::min (sz, sz + dz), std::max (sz, sz + dz), corridorOrigin.z, r0, r1);
        for (int r = r0; r <= r1; ++r)
        {
            const double cz = corridorOrigin.z + (r + 0.5) * cellSize;
            for (int c = c0; c <= c1; ++c)
            {
                const double cx = corridorOrigin.x + (c + 0.5) * cellSize;
                // Limiting t to 0 to 1 measures to the nearer end point when the cell lies beyond
                // the stretch.
                const double t = clamp (((cx - sx) * dx + (cz - sz) * dz) * inv, 0, 1);
                const double ex = cx - sx - t * dx, ez = cz - sz - t * dz;
                double& closest = corridorScratch[(std::size_t) r * corridorSide + (std::size_t) c];
                // Most cells are already nearer another segment: the squared distance rules
                // them out (with room for hypot's last bit) before the exact length is taken.
                const double room = closest - g;
                if (room <= 0 || ex * ex + ez * ez > room * room * (1 + 1e-9))
                    continue;
                closest = std::min (closest, math::hypot (ex, ez) + g);
            }
        }
    }
    // Distances of 0 to 4 map onto a byte: 1.0 becomes 63.75, stored as 64, and the cap becomes
    // 255.
    for (std::size_t k = 0; k < corridor.size(); ++k)
        corridor[k] = (std::uint8_t) clamp (math::round (corridorScratch[k] * 0.25 * 255), 0, 255);
}

// Progress at which station n is passed. Stations lie 22 units apart plus a hashed 0 to 8, so gaps
// stay between 14 and 30 and the result grows with n, which updateStation()'s search relies on.
double HalvorView::State::stationDistance (int n)
{
    const double B = (double) ((hashMix ((std::uint32_t) n + 1000u) >> 8) & 0xffu);
    return (8 * B / 255 + 22.0 * n + 6) / cruiseSpeed;
}

// Checks 141 course points from 700 s before to 700 s after s for one closer than 2.5 units, since
// the course can bend back past the place.
bool HalvorView::State::clearOfCourse (double px, double pz, double s)
{
    for (int k = 0; k <= 140; ++k)
    {
        const Point2 p = coursePoint (s - 700 + 10.0 * k);
        if ((px - p.x) * (px - p.x) + (pz - p.z) * (pz - p.z) < 6.25)
            return false;
    }
    return true;
}

HalvorView::Vec3 HalvorView::State::stationAt (int n)
{
    // A place depends on n alone, so a cached one stays valid and the costly clearance search runs
    // once per station.
    if (const auto found = stationCache.find (n); found != stationCache.end())
        return found->second;
    const std::uint32_t H = hashMix ((std::uint32_t) n + 1000u);
    const double d = stationDistance (n);
    const Point2 p = coursePoint (d);
    const double h = courseHeading (d);
    // Odd stations start on the right of the course and even ones on the left. Testing against 0
    // also handles negative odd numbers, whose remainder is -1.
    double side = (n % 2 != 0) ? 1.0 : -1.0;
    double offset = (double) (H & 0xffu) / 255 * 1.8 + 3.2;
    Point2 candidate;
    for (int i = 0; i < 8; ++i)
    {
        candidate = { p.x + side * offset * math::cos (h), p.z + side * offset * -math::sin (h) };
        if (clearOfCourse (candidate.x, candidate.z, d))
            break;
        // Retries alternate between changing side and moving 1 further out: from right 4 come left
        // 4, left 5, right 5, right 6 and so on. If all eight are blocked, the last one tried is
        // used.
        if (i % 2 == 0)
            side = -side;
        else
            offset += 1;
    }
    const Vec3 place { candidate.x, (double) ((H >> 16) & 0xffu) / 255 * 0.3 + 0.25, candidate.z };
    stationCache.emplace (n, place);
    return place;
}

void HalvorView::State::updateStation()
{
    if (! std::isfinite (course))
        return;
    // Station numbers stay in int; the course would need 2 000 years to leave them.
    const double first = clamp (std::floor (course / 647.0588235294117) - 1, -2e9, 2e9);
    int c = (int) first;
    while (course >= stationDistance (c + 1))
        ++c;
    // The nearest station changes at the midpoint g, exactly where the fade is 0, so the swap is
    // not seen. The fade is 0.5 at 1.25 units from g and full from 2.5.
    const double g = (stationDistance (c) + stationDistance (c + 1)) / 2;
    station = stationAt (course >= g ? c + 1 : c);
    const double u = std::min (std::fabs (course - g) * cruiseSpeed / 2.5, 1.0);
    stationFade = (3 - 2 * u) * u * u;
}

// Hashes the strike number for the spread, so the same count gives the same offsets from the ship.
// The place lies within 0.9 radians of the heading, 0.9 to 3.1 units away plus 1.5 per unit of
// altitude.
void HalvorView::State::strikeNearShip()
{
    const auto n = (std::uint32_t) strikeCount;
    ++strikeCount;
    const std::uint32_t H = hashMix (n * 7919u + 7936u);
    const double angle = ((double) (H & 0xffu) / 255 * 2 - 1) * 0.9 + heading;
    const double distance = (double) ((H >> 8) & 0xffu) / 255 * 2.2 + 0.9 + altitude * 1.5;
    strike = { x + math::sin (angle) * distance, (double) ((H >> 16) & 0xffu) / 255 * 0.6 - 1.95,
               z + math::cos (angle) * distance };
    flashA = 1;
    glowA = 1;
    const bolt::Point3 top { strike.x + ((double) ((H >> 24) & 0xfu) / 15 - 0.5) * 0.8,
                             std::min (3.25 - 0.8 * storm, 0.9 + 1.5 * storm), strike.z };
    bolt::build (boltA, n * 104729u + 2119996707u, top, { strike.x, strike.y, strike.z });
    boltAgeA = 0;
    // hearLevel() raises a strike before advance() adds dt to the ages; the flag lets that advance
    // set the age back to 0.
    boltAPending = true;
}

void HalvorView::State::distantLightning (double dt)
{
    if (! (storm > 0.3))
    {
        // While calm, the countdown is held at 1 s or less, so the first bolt comes soon after the
        // storm passes 0.3.
        nextDistantBolt = std::min (nextDistantBolt, 1.0);
        return;
    }
    nextDistantBolt -= dt;
    if (nextDistantBolt > 0)
        return;
    // Seven draws in a fixed order feed the interval, place, strength and top. Changing their
    // number or order alters each later bolt; the state is stored back so the sequence continues.
    Xorshift32 generator { rng };
    double u[7];
    for (auto& v : u)
        v = generator.draw();
    rng = generator.state;
    nextDistantBolt = u[0] * 3.3 + 1.2;
    const double angle = u[1] * 2.4 - 1.2 + heading;
    const double distance = u[2] * 3.5 + 1 + altitude * 4 / 3;
    boltBPoint = { x + math::sin (angle) * distance, u[3] * 1.3 - 1.9, z + math::cos (angle) * distance };
    flashB = (u[4] * 0.6 + 0.7) * storm;
    flickerB = 0.5 * storm;
    const auto m = (std::uint32_t) distantBoltCount;
    ++distantBoltCount;
    const bolt::Point3 top { boltBPoint.x + u[5] * 1.2 - 0.6, 3.25 - 0.8 * storm, boltBPoint.z + u[6] * 1.2 - 0.6 };
    bolt::build (boltB, m * 7919u + 2119895801u, top, { boltBPoint.x, boltBPoint.y, boltBPoint.z });
    boltAgeB = 0;
}

void HalvorView::State::stormCells()
{
    // Time after the first 40 s is cut into slots of 360 s, with one cell per slot starting 0 to
    // 40 s into it. Slot 1 starts its cell between 400 and 440 s.
    const double slot = std::floor ((time - 40) / 360);
    if (slot >= 0 && slot < 2e9)
    {
        const int N = (int) slot;
        const std::uint32_t H = hashMix (99u - (std::uint32_t) N * 0x61C8864Fu);
        const double start = (double) (H & 0xffu) / 255 * 40 + 360.0 * N + 40;
        if (time >= start)
        {
            // The place is chosen once per cell, relative to the ship at that moment, and then
            // stays fixed in the world.
            if (N != cellIndex)
            {
                cellIndex = N;
                const double angle = ((double) ((H >> 9) & 0xffu) / 255 * 0.36 + 0.16) * (N % 2 != 0 ? 1 : -1) + heading;
                const double distance = (double) ((H >> 17) & 0xffu) / 255 * 5 + 14;
                cell = { x + math::sin (angle) * distance, z + math::cos (angle) * distance };
            }
            cellAge = time - start;
        }
        else
        {
            cellAge = N == cellIndex ? time - start : -1;
        }
    }
    if (cellAge >= 0 && cellAge < 130)
    {
        plumeHeight = (1 - math::exp (-cellAge / 11)) * 4.3 - 1.5;
        // Fades in over 2.5 s and out over the last 40 of its 130 s; at age 110 the intensity is
        // 0.5.
        plumeIntensity = std::min ((130 - cellAge) / 40, 1.0) * std::min (cellAge / 2.5, 1.0);
        plumeDrift = { -0.0252 * cellAge, 0.0036 * cellAge };
    }
    else
    {
        plumeIntensity = 0;
    }
}

// One time step; zero, negative and NaN dt change nothing. The order matters: steering reads the
// old position, progress follows the new one, and the corridor and station follow the new
// progress.
void HalvorView::State::advance (double dt)
{
    if (! (dt > 0))
        return;
    time += dt;

    // Storm and altitude: two followers in a row each.
    double k = math::exp (-2 * dt);
    // The second follower chases the first, so a storm switch eases in as well as out. The
    // exponential form cannot overshoot, however long the step.
    stormMid += (stormOn - stormMid) * (1 - k);
    storm += (stormMid - storm) * (1 - k);
    k = math::exp (-dt / 5);
    altitudeMid += (3.0 * stormOn - altitudeMid) * (1 - k);
    const double oldAltitude = altitude;
    altitude += (altitudeMid - altitude) * (1 - k);
    climb = (altitude - oldAltitude) / dt;

    const auto towards = (float) (1 - math::exp (-4 * dt));
    for (std::size_t i = 0; i < featureWeight.size(); ++i)
        featureWeight[i] += (featureTarget[i] - featureWeight[i]) * towards;

    courseDemand = steerTowardCourse (time, x, z, heading, course);
    // Full steering adds 0.26 radians per second to the course demand; hearLevel() divides by the
    // same 0.26 to show that demand on the needle.
    turnDemand = 0.26 * steer + courseDemand;
    follow (turnRate, turnDemand, 0.7, dt);
    heading += dt * turnRate;
    follow (bank, clamp (-1.3 * turnRate, -0.32, 0.32), 0.9, dt);

    const double t = time;
    heave = 0.008 * math::sin (0.23 * t)
            + storm * (0.0025 * math::sin (9.1 * t + 0.4) + 0.0035 * math::sin (5.7 * t) + 0.008 * math::sin (1.9 * t + 2))
            + clamp (0.12 * climb, -0.035, 0.035);
    yawWobble = storm * (0.0018 * math::sin (7.3 * t + 1.1) + 0.0012 * math::sin (13.7 * t));

    x += math::sin (heading) * speed * dt;
    z += math::cos (heading) * speed * dt;
    course = advanceCourse (course, x, z, heading, dt);
    updateCorridor();

    windLo[0] += 0.009 * dt;
    windLo[2] += 0.003 * dt;
    windHi[0] += 0.028 * dt;
    windHi[2] += -0.004 * dt;

    // Decay comes before distantLightning(), so a bolt born in this step keeps its full flash and
    // age 0 for its first frame.
    flashA *= math::exp (-4 * dt);
    glowA *= math::exp (-dt / 1.5);
    flashB *= math::exp (-dt / 0.18);
    flickerB *= math::exp (-dt / 0.12);
    boltAgeA += dt;
    boltAgeB += dt;
    if (boltAPending)
    {
        boltAgeA = 0; // a strike's first frame has age 0
        boltAPending = false;
    }

    distantLightning (dt);
    stormCells();
    updateStation();
}

// ---------------------------------------------------------------------------------------------
// View

HalvorView::HalvorView() : HalvorView (Options {})
{
}

// The state is settled first, because handing the ship to the craft reads the course point that
// updateCorridor() sets. A negative quality option starts at level 0 and leaves the level free to
// change.
HalvorView::HalvorView (Options o)
    : options (o), saturation (saturationOf (o.palette)), qualityFixed (o.quality >= 0),
      frameStats (o.gpuGate || o.gpuTimesFromDrive, 4, { 1.0, 0.9, 0.56, 0.3 })
{
    state.sun = sunOf (options);
    state.updateCorridor();
    state.updateStation();
    if (options.stormAtStart != 0)
    {
        // The intermediate followers are set along with the final values; otherwise storm and
        // altitude would sag and recover after the start.
        state.stormOn = 1;
        state.storm = state.stormMid = 1;
        state.altitude = state.altitudeMid = 3;
    }
    // The entries stand in feature index order, as they are copied by position.
    const bool off[featureCount] { options.noGlory, options.noRays, options.noBillows, options.noMammatus,
                                   options.noStreaks, options.noPlume, options.noBolt };
    for (std::size_t i = 0; i < featureCount; ++i)
        if (off[i])
            state.featureWeight[i] = state.featureTarget[i] = 0;
    quality = options.quality < 0 ? 0 : std::min (options.quality, 3);
    gate.fill (1.0f);
    easeFeatureGates (0);
    frameStats.gpuExact = options.gpuTimesFromDrive;
    // The callback captures this, so the view must stay at its address while frameStats can call
    // it.
    frameStats.levelCallback = [this] (int next) {
        next = std::clamp (next, 0, 3);
        if (next == quality)
            return;
        quality = next;
        if (levelChanged)
            levelChanged (next);
    };
    // Hands the ship over; kinds already described and due at clock 0 are planned at once.
    if (options.craft)
        craft.step (0, shipNow());
}

// Without a positive dt the gates jump to their targets, as the constructor needs; otherwise they
// ease over 0.4 s.
void HalvorView::easeFeatureGates (double dt)
{
    const double a = dt > 0 ? 1 - math::exp (-dt / 0.4) : 1.0;
    const std::uint32_t mask = qualityTable[(std::size_t) std::clamp (quality, 0, 3)].featureMask;
    for (std::size_t i = 0; i < gate.size(); ++i)
    {
        // A set mask bit switches a feature off: mask 5 closes gates 0 and 2.
        const float target = (mask >> i) & 1u ? 0.0f : 1.0f;
        gate[i] += (float) ((target - gate[i]) * a);
    }
}

// Without a positive dt no sound is judged and no clock moves, but the peak is still cleared and
// the steering and note are taken over.
void HalvorView::hearLevel (double dt)
{
    const bool step = dt > 0;
    if (step)
    {
        const double heard = std::fmax ((double) peak, 1e-6); // a NaN peak counts as silence
        // Maps -50 dB to 0 and -12 dB to 1. A peak of 0.05 is about -26 dB and gives 24 / 38 =
        // 0.63.
        const double lv = clamp ((20 * std::log10 (heard) + 50) / 38, 0, 1);
        // A strike needs a jump of about 10.6 dB above the smoothed level and 0.14 s since the
        // last one. The test must come before level follows lv, which would shrink the jump.
        if (lv - level > 0.28 && clock - lastStrikeAt > 0.14)
        {
            lastStrikeAt = clock;
            strikeNearShip();
        }
        level += (lv - level) * (1 - std::exp (-dt / 0.06));
        clock += dt;
    }
    peak = 0;

    const double steerClamped = std::isnan (steerIn) ? 0.0 : clamp (steerIn, -1, 1);
    if (options.instruments)
    {
        // A held needle sets the steering: its position less the course's share. At 45 degrees
        // with turnShown 0.2, the steering is 0.5 - 0.2 = 0.3, the reverse of how the free needle
        // is driven below.
        double c = needleHeld ? needle / 90 - turnShown : steerClamped;
        if (std::isnan (c))
            c = 0;
        steerTotal = clamp (c, -1, 1);
        state.steer = steerTotal;
    }
    else
    {
        state.steer = steerClamped;
    }

    state.advance (dt);
    if (options.craft && step)
        craft.step (dt, shipNow());

    if (! options.instruments)
        return;
    if (step)
    {
        const double shown = state.courseDemand / 0.26;
        turnShown = std::isnan (shown) ? 0.0 : shown;
        if (! needleHeld)
            follow (needle, clamp (turnShown + steerTotal, -1, 1) * 90, 0.7, dt);
        follow (bankShown, state.bank * -degrees, 0.25, dt);
        strikeLamp *= math::exp (-dt / 0.33);
        follow (glowShown, state.glowA, 0.15, dt);
    }
    if (state.strikeCount != lastStrikeCount)
    {
        lastStrikeCount = state.strikeCount;
        strikeLamp = 1;
    }
    if (tunerAttached)
        drums.showNote ((unsigned) tunerNote); // −1 (none) is far above 11: blank
    else
    {
        // The check keeps a negative or non-finite time from being converted into an array index.
        const double slot = std::fmod (std::floor (state.time / 3), 10.0);
        drums.showNote (demoNotes[std::isfinite (slot) && slot >= 0 ? (std::size_t) slot : 0]);
    }
    if (step)
    {
        drums.letter.advance (dt);
        drums.sharp.advance (dt);
    }
}

// Sums both lightning sources, each weakened with the square of its distance: a strike 5 units
// away counts for a third.
double HalvorView::glow() const
{
    const auto& s = state;
    const double dA = math::hypot3 (s.strike.x - s.x, s.strike.y, s.strike.z - s.z);
    const double dB = math::hypot3 (s.boltBPoint.x - s.x, s.boltBPoint.y, s.boltBPoint.z - s.z);
    return clamp ((s.flashA + 0.18 * s.glowA) / (1 + 0.08 * dA * dA) + (s.flashB + s.flickerB) / (1 + 0.08 * dB * dB), 0, 1);
}

double HalvorView::gauge (int i) const
{
    const auto& s = state;
    const double t = s.time;
    switch (i)
    {
        case 0: return (s.yawWobble + s.heading) * degrees;
        case 1: return bankShown;
        case 2:
            // The two cosines are 1000 times the slopes of the slow sines in case 4, for example
            // 1000 * 0.03 * 2 pi / 190 = 0.992. Change both together, or this dial will disagree
            // with the height dial.
            return clamp (0.25
                                  * (0.992081890607303 * math::cos (twoPi * t / 190 + 0.4)
                                     + 0.750231081454279 * math::cos (twoPi * t / 67 + 2.1) + 1000 * s.climb
                                     + 1000 * s.speed * s.heave
                                     + s.storm * (0.07 * math::sin (37.3 * t + 1) + 0.12 * math::sin (23.1 * t)))
                              + 0.35 * strikeLamp,
                          -1, 1);
        case 3:
        case 4: return 53 + 0.03 * math::sin (twoPi * t / 190 + 0.4) + 0.008 * math::sin (twoPi * t / 67 + 2.1) + s.altitude;
        case 5: return clamp (0.4 + 0.45 * glowShown, 0, 1);
        case 6:
            // Without a tuner three sines stand in for the reading; their sum stays within 5.7,
            // well inside the limits.
            if (! tunerAttached)
                return clamp (1.6 * math::sin (twoPi * t / 2.9 + 1.3) + 3.5 * math::sin (twoPi * t / 7.3)
                                  + 0.6 * math::sin (twoPi * t / 1.13 + 0.2),
                              -47, 47);
            return centsValid ? clamp (cents, -47, 47) : 0.0;
        default: return 0.0; // no dial of the table
    }
}

// The values are a snapshot, but track holds this and reads the state when called. The view must
// outlive it, and a call must not overlap advance(), as both can grow the course cache.
HalvorCraft::Ship HalvorView::shipNow()
{
    HalvorCraft::Ship ship;
    ship.x = state.x;
    ship.y = 0;
    ship.z = state.z;
    ship.heading = state.heading;
    ship.speed = state.speed;
    ship.deckHeight = -1.25;
    ship.hasCourse = true;
    ship.coursePointX = state.courseNow.x;
    ship.coursePointZ = state.courseNow.z;
    ship.courseSin = state.courseSin;
    ship.courseCos = state.courseCos;
    ship.courseSense = state.courseDirection;
    ship.turnKnown = true;
    ship.turnRate = state.turnRate;
    ship.turnDemand = state.turnDemand;
    ship.turnTimeConstant = 0.7;
    ship.track = [this] {
        // The course demand alone, from the state as it stands when the traffic asks.
        constexpr int points = 721;
        // 721 points half a second apart reach 360 s ahead.
        constexpr double step = 0.5;
        std::vector<double> out;
        out.reserve (4 * points);
        double t = state.time, px = state.x, pz = state.z, h = state.heading, rate = state.turnRate, s = state.course;
        const double speed = state.speed;
        // Repeats the 0.7 s turn lag of advance() and of turnTimeConstant; all three must agree
        // for the forecast to match the flight.
        const double ease = 1 - math::exp (-step / 0.7);
        for (int i = 0; i < points; ++i)
        {
            if (i > 0)
            {
                rate += (state.steerTowardCourse (t, px, pz, h, s) - rate) * ease;
                const double middle = h + rate * step / 2;
                px += math::sin (middle) * speed * step;
                pz += math::cos (middle) * speed * step;
                h += rate * step;
                s = state.advanceCourse (s, px, pz, h, step);
                t += step;
            }
            // Four numbers per point: seconds ahead, x, z and heading. The first is the present
            // position.
            out.insert (out.end(), { step * i, px, pz, h });
        }
        return out;
    };
    return ship;
}

// Sets followers and final values together, so storm and altitude jump without easing, and clears
// climb because that jump is no real ascent. Time, position and course progress carry on.
void HalvorView::restart (bool stormFlag, bool parked)
{
    state.stormOn = stormFlag ? 1 : 0;
    state.storm = state.stormMid = state.stormOn;
    state.altitude = state.altitudeMid = 3.0 * state.stormOn;
    state.climb = 0;
    state.speed = parked ? 0 : cruiseSpeed;
}
} // namespace halvor
