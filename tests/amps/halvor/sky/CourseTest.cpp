// The course, its steering, the corridor picture and the stations, against the course's own
// formulas evaluated here and brute-force distances.

#include "amps/halvor/sky/HalvorView.h"
#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/Noise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using halvor::HalvorView;
using State = HalvorView::State;
namespace hm = halvor::math;

double meander (double t)
{
    return 0.009 * hm::sin (0.047 * t + 1.3) + 0.014 * hm::sin (0.11 * t);
}

TEST (SkyCourse, PointsHeadingAndTurn)
{
    State s;
    EXPECT_EQ (s.coursePoint (0).x, 0);
    EXPECT_EQ (s.coursePoint (0).z, 0);
    const double h = State::courseHeading (0.5);
    EXPECT_EQ (s.coursePoint (1).x, 0.034 * hm::sin (h));
    EXPECT_EQ (s.coursePoint (1).z, 0.034 * hm::cos (h));
    // Backwards: a straight line along the heading at 0.
    const double h0 = State::courseHeading (0);
    for (const double d : { -1.0, -250.5 })
    {
        EXPECT_DOUBLE_EQ (s.coursePoint (d).x, 0.034 * d * hm::sin (h0));
        EXPECT_DOUBLE_EQ (s.coursePoint (d).z, 0.034 * d * hm::cos (h0));
    }
    EXPECT_EQ (s.coursePoint (std::nan ("")).x, 0);
    // A point between whole units lies on the chord from its unit's start, a cache of every unit.
    const auto p = s.coursePoint (10.25);
    const auto base = s.coursePoint (10);
    EXPECT_NEAR (std::hypot (p.x - base.x, p.z - base.z), 0.034 * 0.25, 1e-15);
    EXPECT_GE (s.courseCache.size(), 12u);
    // Heading and turn are the formula and its derivative.
    for (const double d : { 0.0, 37.5, 400.0, 1234.5 })
    {
        EXPECT_DOUBLE_EQ (State::courseHeading (d), 0.55 + 2 * M_PI * d / 1200 + 0.55 * std::sin (2 * M_PI * d / 420)
                                                        + 0.22 * std::sin (2 * M_PI * d / 150 + M_PI));
        const double e = 1e-4;
        EXPECT_NEAR (State::courseTurn (d), (State::courseHeading (d + e) - State::courseHeading (d - e)) / (2 * e), 1e-8);
    }
    // One winding every 1200 course units, less the two sine terms' share there.
    EXPECT_NEAR (State::courseHeading (1200) - State::courseHeading (0),
                 2 * M_PI + 0.55 * std::sin (2 * M_PI * 1200 / 420) + 0.22 * (std::sin (2 * M_PI * 8 + M_PI) - std::sin (M_PI)), 1e-12);
}

TEST (SkyCourse, SteeringTowardsTheCourse)
{
    State s;
    const double d = 333.3, t = 77;
    const auto p = s.coursePoint (d);
    const double h = State::courseHeading (d);
    EXPECT_DOUBLE_EQ (s.steerTowardCourse (t, p.x, p.z, h, d), meander (t) + State::courseTurn (d));
    // Small heading errors correct by 0.12 per radian; −2.5 goes the other way round and clamps.
    EXPECT_NEAR (s.steerTowardCourse (t, p.x, p.z, h + 0.1, d), meander (t) + State::courseTurn (d) - 0.012, 1e-12);
    EXPECT_NEAR (s.steerTowardCourse (t, p.x, p.z, h + 2.5, d), meander (t) + State::courseTurn (d) + 0.06, 1e-12);
    EXPECT_NEAR (s.steerTowardCourse (t, p.x, p.z, h - 2.5, d), meander (t) + State::courseTurn (d) + 0.06, 1e-12);
    EXPECT_NEAR (s.steerTowardCourse (t, p.x, p.z, h + 1.5, d), meander (t) + State::courseTurn (d) - 0.06, 1e-12);
    // Off the course by 0.5 across it (x' = cos h · dx − sin h · dz), it aims back by 0.35 · 0.5.
    const double off = 0.5;
    EXPECT_NEAR (s.steerTowardCourse (t, p.x + off * hm::cos (h), p.z - off * hm::sin (h), h, d),
                 meander (t) + State::courseTurn (d) - 0.12 * (0.35 * off), 1e-12);
    // The aim is held to ±0.5 rad however far off the ship is.
    EXPECT_NEAR (s.steerTowardCourse (t, p.x + 30 * hm::cos (h), p.z - 30 * hm::sin (h), h, d),
                 meander (t) + State::courseTurn (d) - 0.06, 1e-12);
}

TEST (SkyCourse, AdvancingTheCourseDistance)
{
    State s;
    const double d = 50;
    const auto p = s.coursePoint (d);
    const double h = State::courseHeading (d);
    // On the course and along it: one course unit per second.
    EXPECT_DOUBLE_EQ (s.advanceCourse (d, p.x, p.z, h, 0.5), d + 0.5);
    // Across it: no progress. Ahead of the course point by 0.017: a further half second's pull.
    EXPECT_NEAR (s.advanceCourse (d, p.x, p.z, h + M_PI / 2, 0.5), d, 1e-12);
    EXPECT_NEAR (s.advanceCourse (d, p.x + 0.017 * hm::sin (h), p.z + 0.017 * hm::cos (h), h, 0.5), d + 0.5 + 0.125, 1e-12);
}

// The distance from a point to the window's polyline, segment by segment, as the shader reads it.
double toWindow (const State& s, double px, double pz)
{
    double best = 4;
    for (std::size_t i = 0; i < s.window.size(); ++i)
    {
        const double g = i == 0 ? s.firstLift : i == 14 ? s.lastLift
                                                        : 0;
        const auto& w = s.window[i];
        for (int k = 0; k <= 2000; ++k)
        {
            const double t = k / 2000.0;
            best = std::min (best, std::hypot (px - (w.x + t * w.dx), pz - (w.z + t * w.dz)) + g);
        }
    }
    return best;
}

TEST (SkyCourse, CorridorIsTheDistanceToTheCourse)
{
    HalvorView v;
    for (int i = 0; i < 60 * 130; ++i)
        v.hearLevel (1.0 / 60);
    auto& s = v.state;
    s.rebuildCorridor();
    int zeros = 0, far = 0;
    for (int r = 0; r < 128; r += 3)
        for (int c = 0; c < 128; c += 3)
        {
            const double cx = s.corridorOrigin.x + (c + 0.5) * 0.32, cz = s.corridorOrigin.z + (r + 0.5) * 0.32;
            const double d = toWindow (s, cx, cz);
            const int byte = s.corridor[(std::size_t) r * 128 + (std::size_t) c];
            EXPECT_NEAR (byte, std::min (d, 4.0) * 63.75, 1.0) << r << "," << c;
            far += d >= 4 && byte == 255;
        }
    for (const auto b : s.corridor)
        zeros += b == 0;
    EXPECT_GT (zeros, 0); // under the course
    EXPECT_GT (far, 0);   // 255 beyond 4 units
    // The grid sits on 2.56-unit steps with the ship near its middle.
    EXPECT_NEAR (std::remainder (s.corridorOrigin.x + 20.48, 2.56), 0, 1e-9);
    EXPECT_LT (std::abs (s.x - (s.corridorOrigin.x + 20.48)), 1.281);

    // With the oldest segment lifted by 3, it lies under nothing nearer than 3 units.
    s.firstLift = 3;
    s.rebuildCorridor();
    const auto lifted = s.corridor;
    s.window[0] = { 1e6f, 1e6f, 0, 0 };
    s.rebuildCorridor();
    for (std::size_t k = 0; k < lifted.size(); ++k)
        if (lifted[k] != s.corridor[k])
        {
            EXPECT_GE (lifted[k], 191) << k;
        }
}

TEST (SkyCourse, CorridorWindowFollowsTheShip)
{
    HalvorView v;
    auto& s = v.state;
    s.course = 130; // a = 3.25: the window runs from 40 to 640
    s.updateCorridor();
    const auto first = s.coursePoint (40);
    EXPECT_FLOAT_EQ (s.window[0].x, (float) first.x);
    EXPECT_FLOAT_EQ (s.window[0].z, (float) first.z);
    const auto second = s.coursePoint (80);
    EXPECT_FLOAT_EQ (s.window[0].dx, (float) (second.x - first.x));
    const double f = 0.25, fade = (3 - 2 * f) * f * f;
    EXPECT_DOUBLE_EQ (s.firstLift, 3 * fade);
    EXPECT_DOUBLE_EQ (s.lastLift, 3 * (1 - fade));
    EXPECT_EQ (s.courseSin, hm::sin (State::courseHeading (130)));
    // Rebuilt on each half second of simulation time, not in between.
    s.time = 10.2;
    s.updateCorridor();
    EXPECT_EQ (s.corridorTick, 20);
    s.x += 5;
    s.time = 10.4;
    const auto origin = s.corridorOrigin;
    s.updateCorridor();
    EXPECT_EQ (s.corridorOrigin.x, origin.x);
    s.time = 10.5;
    s.updateCorridor();
    EXPECT_EQ (s.corridorTick, 21);
    EXPECT_NE (s.corridorOrigin.x, origin.x);
}

TEST (SkyCourse, StationsBesideTheCourse)
{
    State s;
    for (int n = 0; n <= 200; ++n)
    {
        const double along = State::stationDistance (n) * 0.034;
        EXPECT_GE (along, 22.0 * n + 6 - 1e-9) << n;
        EXPECT_LE (along, 22.0 * n + 14 + 1e-9) << n;

        // The placements, tried again here: the first one clear of the course is taken.
        const std::uint32_t H = halvor::hashMix ((std::uint32_t) n + 1000u);
        const double d = State::stationDistance (n);
        const auto p = s.coursePoint (d);
        const double h = State::courseHeading (d);
        double side = n % 2 ? 1 : -1, offset = (H & 0xff) / 255.0 * 1.8 + 3.2;
        double cx = 0, cz = 0;
        bool clear = false;
        for (int i = 0; i < 8 && ! clear; ++i)
        {
            cx = p.x + side * offset * hm::cos (h);
            cz = p.z - side * offset * hm::sin (h);
            clear = true;
            for (double u = d - 700; u <= d + 700 + 1e-9; u += 10)
            {
                const auto q = s.coursePoint (u);
                clear = clear && std::hypot (cx - q.x, cz - q.z) >= 2.5;
            }
            if (! clear)
            {
                if (i % 2 == 0)
                    side = -side;
                else
                    offset += 1;
            }
        }
        const auto station = s.stationAt (n);
        EXPECT_EQ (station.x, cx) << n;
        EXPECT_EQ (station.z, cz) << n;
        EXPECT_NEAR (station.y, ((H >> 16) & 0xff) / 255.0 * 0.3 + 0.25, 1e-15);
        EXPECT_EQ (s.clearOfCourse (station.x, station.z, d), clear) << n;
        // A second call gives the cached station.
        EXPECT_EQ (s.stationAt (n).x, station.x);
    }
}

TEST (SkyCourse, NearestStationHandsOverAtTheMidpoint)
{
    State s;
    const double g = (State::stationDistance (3) + State::stationDistance (4)) / 2;
    s.course = g - 1;
    s.updateStation();
    EXPECT_EQ (s.station.x, s.stationAt (3).x);
    s.course = g + 1;
    s.updateStation();
    EXPECT_EQ (s.station.x, s.stationAt (4).x);
    const double u = 0.034 / 2.5;
    EXPECT_DOUBLE_EQ (s.stationFade, (3 - 2 * u) * u * u);
    s.course = g + 2.5 / 0.034 + 10;
    s.updateStation();
    EXPECT_EQ (s.stationFade, 1);
    // Before the first station, the one before it is the nearer neighbour.
    s.course = 0;
    s.updateStation();
    EXPECT_EQ (s.station.x, s.stationAt (0).x);
}
} // namespace
