/*
 * Flies the craft traffic around the ship: each kind has one encounter slot that waits, spawns,
 * flies past, fades and waits again. step drives it; spawn picks a meeting point on the ship's
 * future track, and from then on a member's place follows from the clock plus the escape that its
 * dodges have added up. steer predicts the closest approach against the poses of shipTrack and
 * bends the member's velocity, and emergencyCheck then has the last word. Random choices come from
 * hash01 of the kind and its spawn count, so equal inputs fly equally. World lengths are
 * kilometres; names ending in M hold metres or metres per second.
 */
#include "amps/halvor/sky/HalvorCraft.h"

#include "amps/halvor/sky/Math.h"

#include <algorithm>
#include <cmath>

namespace halvor
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr double golden = 0.6180339887;
// The hull box in ship metres (lateral, vertical, longitudinal) and its bounding sphere.
constexpr double hullLo[3] { -14, -10, -55 }, hullHi[3] { 14, 28, 10 };
// The middle of the box above, for example (−55 + 10) / 2 = −22.5; it has to change with the box.
constexpr double hullCentre[3] { 0, 9, -22.5 };
constexpr double hullReach = 40.28; // hypot3 (14, 19, 32.5)

using Vec3 = HalvorCraft::Vec3;

Vec3 operator+ (Vec3 a, Vec3 b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
Vec3 operator- (Vec3 a, Vec3 b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
Vec3 operator* (Vec3 a, double s) { return { a.x * s, a.y * s, a.z * s }; }

double sign (double v)
{
    return v > 0 ? 1.0 : v < 0 ? -1.0
                               : 0.0;
}

// Into ±π, by whole turns of 6.2831853 as the traffic has always rounded them.
double wrap (double a)
{
    // Gives the short way between two headings: from 6.2 to 0.1 the difference −6.1 becomes about
    // 0.18.
    return a - math::round (a / 6.2831853) * 6.2831853;
}

double asinOf (double x)
{
    // The max keeps the root real when rounding puts x just beyond 1.
    return math::atan2 (x, std::sqrt (std::max (0.0, 1 - x * x)));
}

// x moved towards v by the fraction k.
void ease (double& x, double v, double k)
{
    x += (v - x) * k;
}

// Ship metres of a world point relative to a pose: lateral, vertical, longitudinal.
std::array<double, 3> shipMetres (const Vec3& p, const HalvorCraft::Pose& s)
{
    // The world offset is turned by the heading and scaled from kilometres. At heading 0 a point
    // 0.02 further along z lies 20 m ahead.
    const double dx = p.x - s.x, dy = p.y - s.y, dz = p.z - s.z;
    return { (s.cosH * dx - s.sinH * dz) * 1000, dy * 1000, (s.sinH * dx + s.cosH * dz) * 1000 };
}

double boxDistance (const Vec3& p, const HalvorCraft::Pose& s)
{
    const auto m = shipMetres (p, s);
    double e[3];
    for (int i = 0; i < 3; ++i)
        e[i] = std::max ({ hullLo[i] - m[(std::size_t) i], 0.0, m[(std::size_t) i] - hullHi[i] });
    return math::hypot3 (e[0], e[1], e[2]);
}

// The least box distance along a segment: its ends and a golden-section search inside.
double segmentDistance (const Vec3& a, const Vec3& b, const HalvorCraft::Pose& s)
{
    const auto at = [&] (double t) { return boxDistance (a + (b - a) * t, s); };
    double lo = 0, hi = 1;
    double c = hi - golden * (hi - lo), d = lo + golden * (hi - lo);
    double fc = at (c), fd = at (d);
    // The distance to a box along a line falls and then rises, so the worse side can be cut off.
    // Each round keeps one of the two probes and computes one; 22 rounds shrink the span to about
    // 1/40000.
    for (int i = 0; i < 22; ++i)
    {
        if (fc < fd)
        {
            hi = d;
            d = c;
            fd = fc;
            c = hi - golden * (hi - lo);
            fc = at (c);
        }
        else
        {
            lo = c;
            c = d;
            fc = fd;
            d = lo + golden * (hi - lo);
            fd = at (d);
        }
    }
    // The inner probes do not land on the ends, so these are measured too.
    return std::min ({ at (0), at (1), fc, fd });
}

// Track value (x, z, heading) at time t, linear between points, clamped to the last point.
struct TrackPoint
{
    double x, z, heading;
};

// The track is a flat list of time, x, z and heading, and needs at least one point. Headings are
// blended as plain numbers, so they must run on without a jump of a whole turn between neighbours.
TrackPoint trackAt (const std::vector<double>& points, double t)
{
    const std::size_t count = points.size() / 4;
    // The negated comparison also sends a NaN time to the first point.
    if (count == 1 || ! (t > points[0]))
        return { points[1], points[2], points[3] };
    const double last = points[4 * (count - 1)];
    if (t >= last)
        return { points[4 * count - 3], points[4 * count - 2], points[4 * count - 1] };
    std::size_t i = 0;
    // The first spacing gives a guess that is right for even tracks; the two loops below correct
    // it for uneven ones. With 0.5 s spacing, t = 1.7 gives point 3 and a fraction of 0.4.
    const double step = points[4] - points[0];
    if (step > 0)
        i = std::min ((std::size_t) ((t - points[0]) / step), count - 2);
    while (i + 2 < count && points[4 * (i + 1)] <= t)
        ++i;
    while (i > 0 && points[4 * i] > t)
        --i;
    const double t0 = points[4 * i], t1 = points[4 * (i + 1)];
    // Two points at the same time would otherwise divide by zero.
    const double f = t1 > t0 ? (t - t0) / (t1 - t0) : 0.0;
    const auto lerp = [&] (std::size_t k) { return points[4 * i + k] + (points[4 * (i + 1) + k] - points[4 * i + k]) * f; };
    return { lerp (1), lerp (2), lerp (3) };
}

// R (y, a, b): its rows are the images of the model's x, y and z axes.
std::array<double, 9> rotationOf (double y, double a, double b)
{
    const double cy = math::cos (y), sy = math::sin (y), ca = math::cos (a), sa = math::sin (a);
    const double cb = math::cos (b), sb = math::sin (b);
    // With all angles 0 the model's x goes to world −x, its y to −z and its z to y, so −y, the
    // model's forward, looks along the heading.
    return { -cy * ca,
             sa,
             sy * ca,
             -(cy * sa * sb + sy * cb),
             -ca * sb,
             sy * sa * sb - cy * cb,
             cy * sa * cb - sy * sb,
             ca * cb,
             -sy * sa * cb - cy * sb };
}

// Rodrigues' rotation of v about the unit axis k by angle.
Vec3 rotated (const Vec3& v, const Vec3& k, double angle)
{
    const double c = math::cos (angle), s = math::sin (angle);
    const Vec3 cross { k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x };
    const double dot = k.x * v.x + k.y * v.y + k.z * v.z;
    return v * c + cross * s + k * (dot * (1 - c));
}

Vec3 place (const HalvorCraft::Frame& f, double px, double py, double pz)
{
    const auto& r = f.rotation;
    // Model metres become kilometres here, after the member's own scale.
    const double s = f.scale / 1000;
    return { f.position.x + s * (px * r[0] + py * r[3] + pz * r[6]), f.position.y + s * (px * r[1] + py * r[4] + pz * r[7]),
             f.position.z + s * (px * r[2] + py * r[5] + pz * r[8]) };
}
} // namespace

// Maps a number to 0 up to but not including 1, the same for the same input. Fractions are cut
// off, so inputs must differ by whole numbers to give different draws.
double hash01 (double x)
{
    if (! std::isfinite (x))
        return 0.11478774505667388;
    // Reduced before the cast because a double outside the range of uint32 has no defined
    // conversion; −1 becomes 4294967295.
    double k = std::fmod (std::trunc (x), 4294967296.0);
    if (k < 0)
        k += 4294967296.0;
    std::uint32_t h = ((std::uint32_t) k ^ 0x9e3779b9u) * 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h * (1.0 / 4294967296.0);
}

// clang-format off
const std::array<HalvorCraft::Kind, HalvorCraft::kindCount> HalvorCraft::kinds { {
    //  name            first wait      speed   lateral     far        deck   height        crossing   meeting    least swarm types      half  clear look dodge climb  acc  vert yaw          pulse
    { "airship_city",  330, 420, 600, 0.014,  1.1,  2.4,  0.35, 1.8, false, -0.16, 0.05,  9,  12,  150, 260, 7,   false, 0,    0.6, 0.3,  70, 30, 6,  2, 15, 0.8, -1, 0.25, 0.02,  0 },
    { "caravan",        50, 300, 420, 0.024,  0.22, 0.55, 0.25, 2.5, false, -0.04, 0.14,  4.5, 6,   70, 110, 3.5, false, 0,    0.3, 0.23, 50, 16, 10, 3, 15, 1.5,  1, 0.12, 0.03,  0 },
    { "acid_barge",    430, 360, 520, 0.011,  0.5,  1.1,  0.3,  2,   true,   0,    0,     5,   7,   90, 150, 4,   false, 0.35, 0.5, 0.11, 60, 25, 6,  2, 15, 1,   -1, 0.25, 0.025, 0 },
    { "greenhouse",    190, 300, 440, 0.015,  0.17, 0.42, 0.3,  2.5, false, -0.1, -0.045, 4,   5.5, 70, 110, 3.5, false, 0,    0.3, 0.06, 50, 16, 8,  3, 15, 1.2, -1, 0.35, 0.04,  0 },
    { "jellyfish",       0, 260, 380, 0.0025, 0.14, 0.38, 0.2,  2,   false, -0.05, 0.07,  2.5, 3.5, 60,  95, 2.5, true,  0.35, 1,   0.04, 32, 12, 4,  3, 20, 2,    1, 0,    0,     20 },
} };
// clang-format on

HalvorCraft::HalvorCraft()
{
    for (std::size_t i = 0; i < kinds.size(); ++i)
        nextSpawn[i] = kinds[i].firstSpawn;
    // The slot index and the kind are the same number, and memberFrame looks the kind up from the
    // encounter. Every reset has to set it again.
    for (std::size_t i = 0; i < encounters.size(); ++i)
        encounters[i].kind = (int) i;
    ship.courseSense = 1;
    ship.turnTimeConstant = 0.7;
}

// The ship is not compared; step replaces it on each call.
bool HalvorCraft::operator== (const HalvorCraft& o) const
{
    return clock == o.clock && measuredTurn == o.measuredTurn && lastHeading == o.lastHeading
           && lastHeadingKnown == o.lastHeadingKnown && enabled == o.enabled && nextSpawn == o.nextSpawn
           && spawnCount == o.spawnCount && dodgingEnabled == o.dodgingEnabled && records == o.records
           && encounters == o.encounters;
}

void HalvorCraft::describe (int kind, CraftSpec spec)
{
    if (kind < 0 || kind >= kindCount)
        return;
    Record& r = records[(std::size_t) kind];
    r.parts = std::move (spec.parts);
    r.shapes = std::move (spec.shapes);
    for (std::size_t c = 0; c < 8; ++c)
    {
        // Channels 0 to 7 hold the A values and 8 to 15 the B values, so the period of channel 3
        // is channels[3][1].
        r.channels[c] = spec.A[c];
        r.channels[8 + c] = spec.B[c];
    }
    r.present = true;
    r.radius = 0;
    for (const auto& s : r.shapes)
    {
        // The radius reaches from the model's origin to the farthest surface: a capsule with ends
        // 3 and 5 m out and radius 1 gives 6.
        const double a = math::hypot3 (s.ax, s.ay, s.az) + s.radius;
        const double b = s.capsule ? math::hypot3 (s.bx, s.by, s.bz) + s.radius : 0.0;
        // std::max can drop a NaN, so it is carried on by adding. With a NaN radius the early skip
        // in closestApproach does not fire and the shapes are measured one by one.
        const double reach = std::isnan (a) || std::isnan (b) ? a + b : std::max (a, b);
        r.radius = std::isnan (reach) || std::isnan (r.radius) ? reach + r.radius : std::max (r.radius, reach);
    }
}

void HalvorCraft::step (double dt, const Ship& handed)
{
    ship = handed;
    if (! (dt > 0))
        dt = 0; // a NaN or negative step hands the ship over and moves nothing
    if (dt > 0)
    {
        if (lastHeadingKnown)
            measuredTurn += (wrap (ship.heading - lastHeading) / dt - measuredTurn) * std::min (dt / 0.15, 1.0);
        lastHeading = ship.heading;
        lastHeadingKnown = true;
    }
    clock += dt;

    // Made at most once per step and shared, because the poses depend on the ship alone.
    std::vector<Pose> poses;
    bool posesMade = false;
    for (std::size_t i = 0; i < kinds.size(); ++i)
    {
        const Kind& k = kinds[i];
        Encounter& e = encounters[i];
        if (! e.active)
        {
            // A kind the craft folder did not describe never flies.
            if (! enabled[i] || ! records[i].present || ! (clock >= nextSpawn[i]))
                continue;
            if (! spawn ((int) i))
            {
                // spawn raises the count even when it fails. Taking it back means the next try
                // draws the same numbers against a newer track.
                spawnCount[i] -= 1;
                nextSpawn[i] = clock + 15;
                continue;
            }
            // Two meetings less than 60 s apart are not wanted: the newcomer gives way and tries
            // again after 20 s.
            for (std::size_t o = 0; o < encounters.size(); ++o)
                if (o != i && encounters[o].active && std::fabs (encounters[o].t0 - e.t0) < 60)
                {
                    e = Encounter {};
                    e.kind = (int) i;
                    spawnCount[i] -= 1;
                    nextSpawn[i] = clock + 20;
                    break;
                }
            // A new encounter is first steered in the next step.
            continue;
        }

        // The first member stands for the whole encounter; spawn puts at least one in.
        const Frame first = memberFrame (e, e.members.front());
        const Vec3 offset = first.position - Vec3 { ship.x, ship.y, ship.z };
        if (! e.leaving)
        {
            const bool behind = offset.x * math::sin (ship.heading) + offset.z * math::cos (ship.heading) < -2.5;
            const bool away = math::hypot3 (offset.x, offset.y, offset.z) > 16;
            // Being behind or far off counts only after the meeting time, since a craft may well
            // start more than 16 km away. At 420 s after the meeting it leaves in any case.
            if ((clock > e.t0 && (behind || away)) || clock > e.t0 + 420 || ! enabled[i])
                e.leaving = true;
        }
        if (e.leaving)
            e.fade -= dt / 4;
        else
            e.fade = std::min (e.fade + dt / 4, 1.0);

        // Tested after the fade has moved, so a slot is cleared in the very step its craft has
        // vanished.
        if (e.leaving && e.fade <= 0)
        {
            e = Encounter {};
            e.kind = (int) i;
            // Draws the wait between the kind's two limits; the count in the hash makes it differ
            // from one flight to the next.
            nextSpawn[i] = clock + k.waitMin + (k.waitMax - k.waitMin) * hash01 ((double) i + spawnCount[i] * 977.0);
        }
        else if (dt > 0)
        {
            if (! posesMade)
            {
                poses = shipTrack();
                posesMade = true;
            }
            for (std::size_t j = 0; j < e.members.size(); ++j)
                steer (e, e.members[j], (int) j, poses, dt);
        }
    }
}

// Predicts the ship for 30 s in 121 poses a quarter second apart. closestApproach, steer and
// emergencyCheck turn an index into time with the same 0.25, so the spacing must change in all of
// them together.
std::vector<HalvorCraft::Pose> HalvorCraft::shipTrack() const
{
    std::vector<Pose> poses (121);
    double psi = ship.heading;
    // Without a known turn, both rates are the measured one and the predicted turn stays constant.
    const double d = ship.turnKnown ? ship.turnDemand : measuredTurn;
    const double e = ship.turnKnown ? ship.turnRate : measuredTurn;
    const double tau = ship.turnTimeConstant == 0 ? 0.7 : ship.turnTimeConstant;
    double x = ship.x, z = ship.z;
    for (int i = 0; i <= 120; ++i)
    {
        poses[(std::size_t) i] = { x, ship.y, z, math::sin (psi), math::cos (psi) };
        // The turn in one interval: the rate runs from e towards d with time constant tau and is
        // sampled in the interval's middle. The position below likewise moves along the middle
        // heading, which follows the curve better than either end.
        const double m = (math::exp (-(i + 0.5) * 0.25 / tau) * (e - d) + d) * 0.25;
        x += math::sin (psi + m / 2) * ship.speed * 0.25;
        z += math::cos (psi + m / 2) * ship.speed * 0.25;
        psi += m;
    }
    return poses;
}

// Tries to place one encounter on the ship's future track and returns false if no meeting time
// fits. The encounter slot is written only once every test has passed.
bool HalvorCraft::spawn (int kind)
{
    if (kind < 0 || kind >= kindCount)
        return false;
    const auto ki = (std::size_t) kind;
    const Kind& k = kinds[ki];
    const int n = spawnCount[ki];
    spawnCount[ki] = n + 1;
    // Each kind and each spawn gets its own base and every offset is one draw. The same offset
    // gives the same number again, so the crossing distance and the first meeting time, both from
    // 155, rise and fall together.
    const double c = (kind + 1) * 7919.0 + n * 104729.0;
    const auto H = [c] (double offset) { return hash01 (c + offset); };

    const bool far = H (31) < k.farChance;
    double f = k.lateralMin + (k.lateralMax - k.lateralMin) * H (93);
    if (H (62) < 0.5)
        f = -f;
    if (far)
        f *= k.farFactor;

    // −1 comes towards the ship, 1 flies its way. A craft that the ship does not outrun by at
    // least 0.008 must come towards it.
    double g = H (124) < 0.55 ? -1.0 : 1.0;
    if (k.speed + 0.008 > ship.speed)
        g = -1;

    const double h = k.crossMin + (k.crossMax - k.crossMin) * H (155);
    // The time the two take to pass over the distance h; the floor keeps the divisor positive when
    // the speeds are nearly equal.
    const double o = h / std::max (ship.speed - g * k.speed, 0.006);
    // A slant that would carry the craft over half its side offset in that time, at most 0.35 rad,
    // then scaled by a draw. With f = 0.3, o = 20 and speed 0.024 the sine is 0.15 / 0.48, an
    // angle of about 0.32.
    const double m = f == 0 ? 0.0 : sign (f) * std::min (asinOf (std::min (std::fabs (f) * 0.5 / std::max (o * k.speed, 0.001), 1.0)), 0.35) * H (186);

    if (! ship.track)
        return false;
    const std::vector<double> points = ship.track();
    const std::size_t P = points.size() / 4;
    if (P == 0)
        return false;
    // The second point's time is taken as the spacing, so the track is expected to start at 0 and
    // run evenly. D is then the time of its last point.
    const double s = P >= 2 ? points[4] : 0.5;
    const double D = (double) (P - 1) * s;
    const double v = H (310);
    // With chances 0.35 and 0.5, a draw of 0.2 gives type 1, 0.6 type 2 and 0.9 type 3.
    const int type = v < k.type1Chance ? 1 : v < k.type1Chance + k.type2Chance ? 2
                                                                               : 3;

    const double E = k.meetMin + (k.meetMax - k.meetMin) * H (155);
    // Stopping 12 s before the end leaves room for the look 10 s ahead below.
    const double lo = 0.6 * k.meetMin, hi = std::min (1.5 * k.meetMax, D - 12);
    for (int L = 0; L < 80; ++L)
    {
        // Tries times around E in steps of 5 s, earlier before later: E, E − 5, E + 5, E − 10 and
        // so on.
        double T = E + std::ceil (L / 2.0) * 5 * (L % 2 == 1 ? -1 : 1);
        if (! (T >= lo && T <= hi))
            continue;
        const TrackPoint at = trackAt (points, T);
        const double a0 = at.heading;
        // Compares the heading 10 s after the meeting with the one 20 s before; more than 0.35
        // rad, about 20 degrees, rules the time out.
        const double a1 = trackAt (points, std::min (T + 10, D)).heading;
        const double a2 = trackAt (points, std::max (T - 20, 0.0)).heading;
        if (std::fabs (a1 - a2) > 0.35)
            continue; // the ship turns there
        const double height = k.onDeck ? ship.deckHeight + 0.9 : ship.y + k.heightMin + (k.heightMax - k.heightMin) * H (217);
        // The meeting place starts on the track itself; types 1 and 2 are moved aside by f below,
        // type 3 stays on it.
        double V = at.x, W = at.z, heading;
        if (type == 3)
        {
            const double Z = H (341) < 0.5 ? -1.0 : 1.0;
            // Clears the ship's future path before the ship arrives.
            T -= (k.halfLength + 0.15) / k.speed;
            if (T < 15)
                continue;
            heading = a0 + Z * pi / 2;
        }
        else
        {
            // The side offset runs along the ship's lateral axis, the same direction as in
            // shipMetres.
            V += f * math::cos (a0);
            W += -f * math::sin (a0);
            if (type == 2)
                heading = a0 + pi - (f < 0 ? -1.0 : 1.0) * (H (372) * 0.3 + 0.5);
            else
                heading = g > 0 ? a0 + m : a0 + pi - m;
        }
        // Traces the straight flight back from the meeting to now; a craft that would appear too
        // near the ship leads to the next time.
        const double startX = V - math::sin (heading) * k.speed * T, startZ = W - math::cos (heading) * k.speed * T;
        if (math::hypot (startX - ship.x, startZ - ship.z) < k.leastStart)
            continue;
        if (type == 1 && g > 0 && ship.speed - k.speed <= 0.006)
            continue;

        Encounter& e = encounters[ki];
        e = Encounter {};
        e.kind = kind;
        e.createdAt = clock;
        e.t0 = clock + T;
        e.meeting = { V, height, W };
        e.heading = heading;
        e.speed = k.speed;
        if (k.swarm)
        {
            // Four to six members. The draws below take blocks 100 apart, so with at most six
            // members no two of them share an offset.
            const int count = (int) math::round (4 + 2 * H (248));
            for (int j = 0; j < count; ++j)
            {
                Member mb;
                mb.formation = { (H (100 + j) - 0.5) * 0.24, (H (200 + j) - 0.5) * 0.11, (H (300 + j) - 0.5) * 0.24 };
                mb.scale = H (400 + j) * 0.7 + 0.55;
                mb.phase = H (500 + j);
                mb.spin = H (600 + j) * 6.283;
                e.members.push_back (mb);
            }
        }
        else
        {
            Member mb;
            mb.phase = H (279);
            e.members.push_back (mb);
        }
        // Starting on course keeps steer from turning the hull in its first steps.
        for (auto& mb : e.members)
            mb.yaw = heading;
        // Starts unseen; step fades it in over 4 s.
        e.fade = 0;
        e.leaving = false;
        e.active = true;
        return true;
    }
    return false;
}

// Works out a member's place and attitude at the current clock. The straight flight is computed
// from the meeting and not added up, so at t0 the encounter is exactly at its meeting place; only
// escape holds history.
HalvorCraft::Frame HalvorCraft::memberFrame (const Encounter& e, const Member& m) const
{
    const double t = clock;
    const double bob = 0.0025 * math::sin (0.31 * t + 6.283 * m.phase);
    const double w1 = 0.012 * math::sin (4 * m.phase + 0.23 * t);
    const double w2 = 0.008 * math::sin (0.17 * t + 2 * m.phase);
    Frame f;
    f.position = e.meeting + Vec3 { math::sin (e.heading), 0, math::cos (e.heading) } * (e.speed * (t - e.t0)) + m.formation + m.escape
                 + Vec3 { 0, bob, 0 };
    const bool swarm = kinds[(std::size_t) e.kind].swarm;
    // Swarm members turn slowly on their own and ignore yaw, bank and pitch; the others take these
    // from steer, with the slow wobble on top.
    f.rotation = swarm ? rotationOf (0.05 * t + m.spin, w1, w2) : rotationOf (m.yaw, w1 + m.bank, w2 + m.pitch);
    const double tilt = math::hypot (m.tiltX, m.tiltZ);
    // The threshold also guards the division by tilt on the next lines.
    if (swarm && tilt > 1e-5)
    {
        // A level axis at right angles to the tilt, so the member's top leans towards (tiltX,
        // tiltZ).
        const Vec3 axis { m.tiltZ / tilt, 0, -m.tiltX / tilt };
        for (std::size_t c = 0; c < 3; ++c)
        {
            const Vec3 r = rotated ({ f.rotation[3 * c], f.rotation[3 * c + 1], f.rotation[3 * c + 2] }, axis, tilt);
            f.rotation[3 * c] = r.x;
            f.rotation[3 * c + 1] = r.y;
            f.rotation[3 * c + 2] = r.z;
        }
    }
    f.scale = m.scale;
    f.phase = m.phase;
    // Full jet is reached at a pulse of about 0.71.
    f.jet = std::min (1.4 * m.pulse, 1.0);
    return f;
}

// Puts the kind's hard shapes into the world for one frame, with the sway of channel 3 added to
// those of type 3. Centres are in kilometres, but the radius stays in metres for hullDistance.
std::vector<HalvorCraft::WorldShape> HalvorCraft::memberShapes (int kind, const Frame& frame, double t) const
{
    std::vector<WorldShape> out;
    if (kind < 0 || kind >= kindCount)
        return out;
    const Record& r = records[(std::size_t) kind];
    const auto& sway = r.channels[3];
    out.reserve (r.shapes.size());
    for (const auto& s : r.shapes)
    {
        double dx = 0, dz = 0;
        if (s.type == 3)
        {
            // Counted in whole turns before twoPi: with period 10, no wave and phase 0, t = 5 is
            // half a swing. The weight both delays the sway and scales it.
            const double angle = (t / sway[1] - sway[2] * s.weight + frame.phase) * twoPi;
            dx = math::sin (angle) * s.weight * sway[0];
            dz = math::sin (1.3 * angle + 1) * sway[0] / 3 * s.weight;
        }
        WorldShape w;
        w.a = place (frame, s.ax + dx, s.ay, s.az + dz);
        // A sphere gets its one centre twice, so both ends are set.
        w.b = s.capsule ? place (frame, s.bx + dx, s.by, s.bz + dz) : w.a;
        w.capsule = s.capsule;
        w.radiusM = s.radius * frame.scale;
        out.push_back (w);
    }
    return out;
}

// Gives the gap in metres between the nearest shape and the hull box. It goes below 0 on overlap,
// but only down to minus the radius, and stays at 1e9 without shapes.
double HalvorCraft::hullDistance (const std::vector<WorldShape>& shapes, const Vec3& offset, const Pose& ship)
{
    double best = 1e9;
    for (const auto& s : shapes)
    {
        const double box = s.capsule ? segmentDistance (s.a + offset, s.b + offset, ship) : boxDistance (s.a + offset, ship);
        best = std::min (best, box - s.radiusM);
    }
    return best;
}

// Finds when the member comes nearest the hull if it keeps its velocity. The shapes are only
// shifted, not turned or swayed further, and each pose is met at its own quarter second.
HalvorCraft::Approach HalvorCraft::closestApproach (const std::vector<WorldShape>& shapes, const Frame& frame, double radiusM,
                                                    const Vec3& velocity, const std::vector<Pose>& poses, int n,
                                                    double limitM) const
{
    Approach best;
    n = std::min (n, (int) poses.size());
    for (int i = 0; i < n; ++i)
    {
        const Vec3 moved = velocity * (0.25 * i);
        const auto m = shipMetres (frame.position + moved, poses[(std::size_t) i]);
        const double centre = math::hypot3 (m[0] - hullCentre[0], m[1] - hullCentre[1], m[2] - hullCentre[2]);
        // Bounding spheres already farther apart than the best so far.
        if (std::min (best.distanceM, limitM) < centre - radiusM - hullReach)
            continue;
        const double d = hullDistance (shapes, moved, poses[(std::size_t) i]);
        if (d < best.distanceM)
            best = { d, i };
    }
    return best;
}

// Looks for how far up (direction 1) or down (−1) the shapes must move to be limitM from the hull.
// The answer is in kilometres, though the limit is in metres.
double HalvorCraft::climbNeeded (const std::vector<WorldShape>& shapes, const Vec3& displacement, const Pose& ship,
                                 double direction, double limitM)
{
    const auto clearAt = [&] (double size) {
        return hullDistance (shapes, displacement + Vec3 { 0, direction * size, 0 }, ship) >= limitM;
    };
    if (clearAt (0))
        return 0;
    // Steps of 4 m find the first clear height, up to 800 m; eight halvings then narrow it to
    // under 2 cm.
    for (int k = 1; k <= 200; ++k)
    {
        if (! clearAt (0.004 * k))
            continue;
        double shortOf = 0.004 * (k - 1), clear = 0.004 * k;
        for (int b = 0; b < 8; ++b)
        {
            const double middle = (shortOf + clear) / 2;
            (clearAt (middle) ? clear : shortOf) = middle;
        }
        return clear;
    }
    // Nothing cleared within 800 m: the whole range is returned as the answer.
    return 0.8;
}

HalvorCraft::Look HalvorCraft::lookAt (const Encounter& e, const Member& m) const
{
    Look look;
    look.frame = memberFrame (e, m);
    look.shapes = memberShapes (e.kind, look.frame, clock);
    look.velocity = Vec3 { math::sin (e.heading), 0, math::cos (e.heading) } * e.speed + m.velocity;
    // The record's radius is measured on shapes at rest; the extra 10 m leave room for their sway.
    look.radiusM = m.scale * records[(std::size_t) e.kind].radius + 10;
    return look;
}

void HalvorCraft::startDodge (const Encounter& e, Member& m, const Pose& pose, double sideSign, double vertical)
{
    m.sideSign = sideSign;
    m.vertical = vertical;
    // The ship's lateral axis in world terms, taken from the given pose and then kept for the
    // whole dodge, even if the ship turns.
    m.side = { sideSign * pose.cosH, 0, -sideSign * pose.sinH };
    m.clearTime = 0;
    m.dodging = true;
    // A trigger still at 0.3 or more means the last pulse is recent, so it is not fired again.
    if (kinds[(std::size_t) e.kind].pulseStrength > 0 && m.pulseTrigger < 0.3)
        m.pulseTrigger = 1;
}

// Moves one member on by dt, in the numbered steps below. A kind without hard shapes is not
// steered and flies its straight line.
void HalvorCraft::steer (Encounter& e, Member& m, int j, const std::vector<Pose>& poses, double dt)
{
    const auto ki = (std::size_t) e.kind;
    const Kind& k = kinds[ki];
    if (! records[ki].present || records[ki].shapes.empty() || poses.empty())
        return;

    // 1–2: where the member is and whether the hull comes within its clearance.
    const auto [frame, shapes, world, r] = lookAt (e, m);
    // Four poses a second plus the present one: looking 10 s ahead takes 41. The limit of 1.5
    // clearances matches the test that ends a dodge, which needs exact distances only below it.
    const Approach near = closestApproach (shapes, frame, r, world, poses, (int) math::round (4 * k.lookAheadS) + 1, 1.5 * k.clearanceM);
    m.nearest = near.distanceM;
    const bool threat = dodgingEnabled && m.nearest < k.clearanceM;
    const Pose& pk = poses[(std::size_t) near.index];

    // 3: a dodge starts beside and above or below the ship at its closest.
    if (threat && ! m.dodging)
    {
        const auto rel = shipMetres (frame.position + world * (0.25 * near.index), pk);
        double side = sign (rel[0]);
        // Within 4 m of the centre line the side is open: away from the ship's turn, or by a
        // repeatable draw if it flies straight.
        if (std::fabs (rel[0]) < 4)
        {
            const double turn = ship.turnKnown ? ship.turnDemand : measuredTurn;
            side = turn > 0.01 ? -1.0 : turn < -0.01                            ? 1.0
                                    : hash01 (spawnCount[ki] * 131.0 + j) < 0.5 ? -1.0
                                                                                : 1.0;
        }
        // Heights are taken from the middle of the hull, 9 m up. More than 5 m above or below it
        // the member goes on that way, otherwise the kind's preference counts.
        const double height = rel[1] - 9;
        double vertical = std::fabs (height) > 5 ? sign (height) : (double) k.preferredVertical;
        // A dodge that resumes within 20 s keeps its old direction, so the member does not swing
        // back across the ship.
        if (m.saved.valid && clock - m.saved.time < 20)
        {
            side = m.saved.side;
            vertical = m.saved.vertical;
        }
        startDodge (e, m, pk, side, vertical);
    }

    // 4: the velocity aimed for, in metres per second, and how fast it may change.
    const double u = std::min (2 * dt, 1.0);
    // Zero unless dodging: the dodge speed then brakes to rest, and the escape gained so far is
    // kept.
    Vec3 target;
    double a = k.accelerationM;
    if (m.dodging)
    {
        if (dodgingEnabled && m.nearest < 1.5 * k.clearanceM)
            m.clearTime = 0;
        else
            m.clearTime += dt;
        // The dodge ends after more than 2.5 s clear and only once the pulse has died down, since
        // ending it drops the pulse's push from the target.
        if (m.clearTime > 2.5 && m.pulse < 0.05)
        {
            m.saved = { m.sideSign, m.vertical, clock, true };
            m.dodging = false;
        }
        else
        {
            // Grows from 0.4 at the edge of the clearance to 1: with a clearance of 50 m, a
            // nearest distance of 35 gives 0.7.
            const double urgency = threat ? std::min ((k.clearanceM - m.nearest) / k.clearanceM + 0.4, 1.0) : 0.4;
            m.throttle += (urgency - m.throttle) * u;
            double D = m.throttle * k.dodgeSpeedM;
            // The climb speed in the dodge's own direction, positive when the member already moves
            // that way.
            const double F = m.velocity.y * 1000 * m.vertical;
            double G;
            if (threat)
            {
                const double T = 0.25 * near.index;
                // The prediction already contains the present climb, so the missing height is
                // added to F. 20 m missing in 4 s, with a quarter to spare, asks for 6.25 m/s
                // more.
                G = std::max (k.climbLeastM, F + climbNeeded (shapes, world * T, pk, m.vertical, k.clearanceM) * 1000 * 1.25 / std::max (T, 0.75))
                    * m.vertical;
                if (T < 6)
                    a = 4 * k.accelerationM;
            }
            else
            {
                G = std::max (0.4 * k.climbLeastM, F) * m.vertical;
            }
            double K = std::clamp (G, -k.climbMostM, k.climbMostM);
            // Added after the clamp, so a pulse may briefly exceed the kind's greatest climb.
            if (k.pulseStrength > 0 && m.pulse > 0.02)
            {
                D += m.pulse * k.pulseStrength;
                K += m.vertical * 0.4 * k.pulseStrength * m.pulse;
                a = std::max (a, 30 * m.pulse);
            }
            target = m.side * D + Vec3 { 0, K, 0 };
        }
    }

    // 5: at most a · dt of change, straight towards the target.
    Vec3 velocity = m.velocity * 1000;
    const Vec3 change = target - velocity;
    const double size = math::hypot3 (change.x, change.y, change.z);
    // Equal velocities take the first branch, which also avoids dividing by a size of 0.
    velocity = size <= a * dt ? target : velocity + change * (a * dt / size);
    // Back to kilometres per second, the unit of the stored velocity and escape.
    m.velocity = velocity * (1.0 / 1000);
    m.escape = m.escape + m.velocity * dt;

    // 6: the swarm's pulse and tilt; the others bank into their turns and pitch into climbs.
    const double settle = 1 - math::exp (-dt / 0.8);
    if (k.pulseStrength > 0)
    {
        // The pulse chases its trigger quickly while the trigger itself dies away, which makes a
        // kick that rises fast and fades over a second or so.
        m.pulse += (m.pulseTrigger - m.pulse) * (1 - math::exp (-dt / 0.15));
        m.pulseTrigger *= math::exp (-dt / 1.1);
        const double lean = m.dodging ? 0.3 * std::min (1.4 * m.pulse, 1.0) : 0.0;
        ease (m.tiltX, m.side.x * lean, settle);
        ease (m.tiltZ, m.side.z * lean, settle);
    }
    else
    {
        // Uses the yaw rate of the previous step; the new one is only worked out in 7.
        ease (m.bank, std::clamp (-1.5 * m.yawRate, -0.1, 0.1), settle);
        const double horizontal = math::hypot (m.velocity.x, m.velocity.z);
        ease (m.pitch, std::clamp (0.5 * m.velocity.y / std::max (horizontal + e.speed, 0.005), -0.1, 0.1), settle);
    }

    // 7: the hull turns a little into its dodge.
    if (k.yawLimit > 0)
    {
        const Vec3 w = Vec3 { math::sin (e.heading), 0, math::cos (e.heading) } * e.speed + m.velocity;
        // With almost no horizontal motion the course has no direction, so the heading stands in.
        const double course = math::hypot (w.x, w.z) < 1e-4 ? e.heading : math::atan2 (w.x, w.z);
        // The limit is measured from the encounter's heading, so the hull cannot be aimed further
        // off its route however long a dodge lasts.
        const double aimed = e.heading + std::clamp (wrap (course - e.heading), -k.yawLimit, k.yawLimit);
        ease (m.yawRate, std::clamp (wrap (aimed - m.yaw) * 0.5, -k.yawRateLimit, k.yawRateLimit), u);
        m.yaw += m.yawRate * dt;
    }

    // Last, because it must judge the velocity and escape this step has just produced.
    emergencyCheck (e, m, poses);
}

// The last resort for a hull less than 12 m away within the next second. It does not ask
// dodgingEnabled, so it acts even when ordinary dodges are switched off.
void HalvorCraft::emergencyCheck (Encounter& e, Member& m, const std::vector<Pose>& poses)
{
    const auto ki = (std::size_t) e.kind;
    const Kind& k = kinds[ki];
    if (! records[ki].present || records[ki].shapes.empty() || poses.empty())
        return;
    const auto [frame, shapes, world, r] = lookAt (e, m);
    // Five poses cover the present and one second ahead.
    const int n = std::min (5, (int) poses.size());
    if (! (closestApproach (shapes, frame, r, world, poses, n, 70).distanceM < 12))
        return;

    if (! m.dodging)
    {
        const auto rel = shipMetres (frame.position, poses[0]);
        const double side = rel[0] > 0 || std::fabs (rel[0]) < 4 ? 1.0 : -1.0;
        // Takes the worst height needed over that second each way and chooses the smaller; a tie
        // goes up.
        double up = 0, down = 0;
        for (int i = 0; i < n; ++i)
        {
            up = std::max (up, climbNeeded (shapes, world * (0.25 * i), poses[(std::size_t) i], 1, 12));
            down = std::max (down, climbNeeded (shapes, world * (0.25 * i), poses[(std::size_t) i], -1, 12));
        }
        startDodge (e, m, poses[0], side, up <= down ? 1.0 : -1.0);
    }

    // Out of the hull at once, and climbing at least as fast as the clearance ahead grows.
    std::vector<double> c ((std::size_t) n);
    for (int i = 0; i < n; ++i)
        c[(std::size_t) i] = climbNeeded (shapes, world * (0.25 * i), poses[(std::size_t) i], m.vertical, 12);
    double rate = 0;
    // How fast the needed height grows from now on: 0.01 now and 0.03 after half a second give
    // 0.04, or 40 m/s.
    for (int i = 1; i < n; ++i)
        rate = std::max (rate, (c[(std::size_t) i] - c[0]) / (0.25 * i));
    // Shifts the member by the present shortfall in one go, without any limit on acceleration.
    m.escape.y += c[0] * m.vertical;
    // Multiplying by vertical twice compares speeds in the dodge's direction and then restores the
    // sign, so the result is at least the kind's greatest climb.
    m.velocity.y = m.vertical * std::max (m.vertical * m.velocity.y + rate, k.climbMostM / 1000);
}

std::vector<HalvorCraft::Instance> HalvorCraft::visible() const
{
    std::vector<Instance> out;
    for (std::size_t i = 0; i < encounters.size(); ++i)
    {
        const Encounter& e = encounters[i];
        if (! e.active || ! records[i].present)
            continue;
        for (const auto& m : e.members)
        {
            const Frame f = memberFrame (e, m);
            Instance in;
            in.kind = (std::int32_t) i;
            in.x = f.position.x;
            in.y = f.position.y;
            in.z = f.position.z;
            in.rotation = f.rotation;
            in.scale = f.scale;
            in.phase = f.phase;
            in.jet = f.jet;
            // std::max would turn a NaN fade into 0; it is passed on as it is.
            in.fade = std::isnan (e.fade) ? e.fade : std::max (0.0, e.fade);
            in.distance = math::hypot3 (f.position.x - ship.x, f.position.y - ship.y, f.position.z - ship.z);
            out.push_back (in);
        }
    }
    // Farthest first; the stable sort leaves equal distances in kind and member order, so the list
    // does not flicker between frames.
    std::stable_sort (out.begin(), out.end(), [] (const Instance& a, const Instance& b) { return a.distance > b.distance; });
    return out;
}
} // namespace halvor
