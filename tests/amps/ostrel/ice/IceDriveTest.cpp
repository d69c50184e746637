// The Ice rover as numbers: the gear and storm tables, determinism, the swerve and the stop at
// the steel, the autopilot's terms coming back after the driver lets go, the seam, and the
// structure list.

#include "amps/ostrel/ice/IceDrive.h"
#include "support/gl/TestTerrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using kelbry::IceDrive;
using kelbry::IceWorld;
using kelbry::Structure;

// Steps the drive with fixed time steps and compares its state with closed formulas. Tests that
// need ground use driveAt, which puts a settled drive on the built field, and search the world for
// a fitting place first, since structures and chaos lie where the terrain puts them. Many then
// write to the world through a reference between steps, to set clocks or positions that would take
// long to reach by driving. Heading 0 runs toward -z and pi / 2 toward +x, and a positive turn
// goes right.
constexpr double pi = 3.14159265358979323846, degrees = pi / 180.0;

/** A drive on the built field at a place, its gear settled. */
std::unique_ptr<IceDrive> driveAt (double x, double z, double heading, int gear = 1, bool turbo = false)
{
    auto drive = std::make_unique<IceDrive> (3);
    drive->world().field = qmtest::builtIceWorld().field;
    // Gear and turbo come before startAt, which takes up their speed at once; the seam test relies
    // on 27 m/s in its very first step.
    drive->setGear (gear);
    drive->setTurbo (turbo);
    drive->startAt (x, z, heading);
    return drive;
}

IceWorld builtWorld()
{
    return qmtest::builtIceWorld();
}

/** The first place from (x, z) on, in steps of (stepX, stepZ), with no structure to avoid in
    the 5 x 5 cells round it and no chaos under it nor where the autopilot looks for a heading. */
std::array<double, 2> openSnow (const IceWorld& world, double heading, double x, double z, double stepX = 70.0, double stepZ = 0.0)
{
    std::vector<Structure> near;
    for (int n = 0; n < 20000; ++n, x += stepX, z += stepZ)
    {
        // A reach of 2 cells each way gives the 5 x 5 block.
        world.structuresNear (x, z, 2, near);
        bool calm = near.empty() && world.chaosMask (x, z) == 0.0f;
        // The places where the autopilot looks, as bearing from the heading and distance. A mask
        // of zero at all five, and at the place itself, leaves chaos no part in the turn.
        for (auto [bearing, reach] : { std::pair { 0.61, 140.0 }, { 0.61, 300.0 }, { -0.61, 140.0 }, { -0.61, 300.0 }, { 0.0, 260.0 } })
            calm = calm && world.chaosMask (x + reach * std::sin (heading + bearing), z - reach * std::cos (heading + bearing)) == 0.0f;
        if (calm)
            return { x, z };
    }
    // This marks the test as failed but does not stop it; the caller goes on with the last place
    // tried.
    ADD_FAILURE() << "no open snow found";
    return { x, z };
}

TEST (IceDrive, GearsAndTheirSpeedAndStormTables)
{
    IceDrive drive (3);
    EXPECT_EQ (drive.gearCount(), 3);
    EXPECT_EQ (drive.setGear (0), 1);
    EXPECT_EQ (drive.setGear (7), 3);
    // Steering is held within -1 to 1.
    drive.setSteer (-4.0f);
    EXPECT_EQ (drive.world().steer, -1.0f);
    EXPECT_EQ (drive.cpuStyle(), 1);
    EXPECT_STREQ (drive.name(), "Ice");

    // Storm by the gear counted down from the top: fewer gears use only the last entries.
    struct Row
    {
        int gears, gear;
        bool turbo;
        float speed, storm;
    };
    // Speeds count from the bottom and storms from the top. Gear 1 of 2 runs at 2.4 m/s like gear
    // 1 of 3, but its storm is 0.25, which with three gears belongs to gear 2. The last row holds
    // gear 9 at the top gear.
    const Row rows[] { { 3, 3, true, 27.0f, 1.0f }, { 3, 1, false, 2.4f, 0.0f }, { 3, 2, false, 6.2f, 0.25f }, { 3, 3, false, 13.5f, 0.45f }, { 3, 1, true, 4.8f, 0.45f }, { 2, 1, false, 2.4f, 0.25f }, { 2, 2, false, 6.2f, 0.45f }, { 2, 1, true, 4.8f, 0.72f }, { 2, 2, true, 12.4f, 1.0f }, { 1, 1, false, 2.4f, 0.45f }, { 1, 1, true, 4.8f, 1.0f }, { 3, 9, true, 27.0f, 1.0f } };
    for (const auto& r : rows)
    {
        IceWorld world (r.gears);
        EXPECT_EQ (world.speedFor (r.gear, r.turbo), r.speed) << r.gears << " gears, gear " << r.gear << " turbo " << r.turbo;
        EXPECT_EQ (world.stormFor (r.gear, r.turbo), r.storm) << r.gears << " gears, gear " << r.gear << " turbo " << r.turbo;
    }
    // The number of gears is itself held between 1 and 3.
    EXPECT_EQ (IceDrive (0).gearCount(), 1);
    EXPECT_EQ (IceDrive (7).gearCount(), 3);
}

TEST (IceDrive, SettleJumpsAndAdvanceEasesSpeedAndStormByTheirTimes)
{
    IceDrive drive (3);
    drive.settle (3, true);
    EXPECT_EQ (drive.speed(), 27.0f);
    EXPECT_EQ (drive.world().storm, 1.0f);
    drive.settle (1, false);
    EXPECT_EQ (drive.speed(), 2.4f);
    EXPECT_EQ (drive.world().storm, 0.0f);

    drive.setGear (3);
    drive.setTurbo (true);
    drive.advance (0.45);
    // One time constant closes 63 % of the gap: 2.4 + 24.6 x 0.632, about 17.95 m/s.
    EXPECT_NEAR (drive.speed(), 2.4 + (27.0 - 2.4) * (1.0 - std::exp (-1.0)), 1e-4);
    // The storm has a slower time constant of 0.7 s, so after the same 0.45 s it has come only to
    // about 0.47 of its way from 0 to 1.
    EXPECT_NEAR (drive.world().storm, 1.0 - std::exp (-0.45 / 0.7), 1e-6);
}

TEST (IceDrive, TwoDrivesSteppedAlikeAreEqualBitForBit)
{
    auto a = driveAt (123456.7, 234567.8, 0.4, 2, true);
    auto b = driveAt (123456.7, 234567.8, 0.4, 2, true);
    // Fifteen seconds at 60 frames a second, with a stretch of steering, a gear change and
    // changing sound, so that a difference in any of these paths has time to grow.
    for (int frame = 0; frame < 900; ++frame)
        for (auto* d : { a.get(), b.get() })
        {
            d->setSteer (frame > 200 && frame < 260 ? 0.6f : 0.0f);
            d->setGear (frame < 500 ? 2 : 3);
            d->hear (0.3f * (float) (frame % 7), 2.0f);
            d->advance (1.0 / 60.0);
        }
    const auto& p = a->world();
    const auto& q = b->world();
    // The bytes are compared because == would let 0.0 and -0.0 pass as equal.
    for (auto [u, v] : { std::pair { p.x, q.x }, { p.z, q.z }, { p.heading, q.heading }, { p.pitch, q.pitch }, { p.eyeHeight, q.eyeHeight }, { p.odometer, q.odometer }, { p.turnRate, q.turnRate } })
        EXPECT_EQ (std::memcmp (&u, &v, sizeof (double)), 0);
    EXPECT_EQ (p.speed, q.speed);
    EXPECT_EQ (p.storm, q.storm);
    EXPECT_EQ (std::memcmp (&p.ear, &q.ear, sizeof (p.ear)), 0);
    // Two drives standing still would agree as well, so the distance shows that the comparison
    // means something.
    EXPECT_GT (p.odometer, 200.0) << "it did drive";
}

TEST (IceDrive, StraightAtAStructureItStopsAtItsRimAndSlidesRound)
{
    // A structure in open snow, approached head on at full speed from 5 m outside its rim.
    const auto probe = builtWorld();
    std::vector<Structure> near;
    Structure target;
    for (double x = 150000.0;; x += 70.0)
    {
        probe.structuresNear (x, 250000.0, 1, near);
        // Exactly one structure in the 3 x 3 cells, so that no neighbour pushes the drive as well.
        if (near.size() == 1)
        {
            target = near[0];
            break;
        }
    }
    // The drive is kept 1.5 m clear of the structure's own radius.
    const double keep = target.radius + 1.5;
    auto drive = driveAt (target.x, target.z + keep + 5.0, 0.0, 3, true); // heading 0 runs toward -z
    auto& w = drive->world();
    double closest = 1e9;
    bool touched = false;
    // Four seconds, over 100 m at full speed: enough to cover the 5 m, slide round and come out
    // beyond.
    for (int frame = 0; frame < 240; ++frame)
    {
        drive->advance (1.0 / 60.0);
        const double d = std::hypot (w.x - target.x, w.z - target.z);
        closest = std::min (closest, d);
        // Contact puts the drive on the rim itself, so a frame with the distance equal to keep,
        // but for rounding, is a touch.
        touched |= std::abs (d - keep) < 1e-9;
    }
    EXPECT_TRUE (touched) << "it ran into the rim";
    EXPECT_GE (closest, keep - 1e-9) << "and never inside it";
    EXPECT_LT (w.z, target.z - keep) << "it slid round and went on past";
}

TEST (IceDrive, ManualSteeringHoldsTheAutopilotWhoseTermsReturnLater)
{
    const auto open = openSnow (builtWorld(), 0.7, 100000.5, 200000.5);
    constexpr double dt = 1.0 / 60.0;
    // The share of the chosen turn taken up in one step, with a time constant of 0.35 s: about
    // 0.0465 at 60 frames a second.
    const double k = 1.0 - std::exp (-dt / 0.35);

    // One step from rest: the turn rate is k times the chosen turn (nothing to avoid here).
    const auto firstTurn = [&] (float steer, double sinceSteer) {
        auto drive = driveAt (open[0], open[1], 0.7);
        auto& w = drive->world();
        w.clock = 50.0;
        // The step moves the clock on to 50 + dt before the time since the last input is taken, so
        // dt is added here to make that time exactly sinceSteer.
        w.lastSteerClock = 50.0 + dt - sinceSteer;
        drive->setSteer (steer);
        drive->advance (dt);
        return w.turnRate / k;
    };
    // Full steering turns at 25 degrees a second, so half of it chooses 12.5.
    EXPECT_NEAR (firstTurn (0.5f, 0.0), 0.5 * 25.0 * degrees, 1e-9);
    EXPECT_NEAR (firstTurn (-1.0f, 9.0), -25.0 * degrees, 1e-9) << "however long the autopilot had it";

    const double full = firstTurn (0.0f, 100.0);
    // If the autopilot's full turn were zero, the shares of it below would hold whatever the code
    // did.
    EXPECT_GT (std::abs (full), 1e-4) << "wander and slope turn it in open snow";
    struct Row
    {
        double since, share;
    };
    // The autopilot's terms stay out for 1.5 s and then come in over 3 s: 3.0 s after the input is
    // halfway, and from 4.5 s on they act in full.
    for (const auto& r : { Row { 0.0, 0.0 }, { 1.0, 0.0 }, { 1.5, 0.0 }, { 3.0, 0.5 }, { 4.5, 1.0 }, { 20.0, 1.0 } })
        EXPECT_NEAR (firstTurn (0.0f, r.since), r.share * full, 1e-9) << r.since << " s after the last input";
    // The return follows a smoothstep, not a straight line: a quarter of the way gives 0.0625 x
    // 2.5 = 0.156, not 0.25.
    const double u = (2.25 - 1.5) / 3.0;
    EXPECT_NEAR (firstTurn (0.0f, 2.25), u * u * (3.0 - 2.0 * u) * full, 1e-9);
}

TEST (IceDrive, TheChaosTermActsFromTheFirstAutopilotFrame)
{
    const auto probe = builtWorld();
    // A place with more chaos to the right than to the left where the autopilot looks, and no
    // structure to avoid.
    const auto masks = [&probe] (double x, double z, double bearing) {
        return probe.chaosMask (x + 140.0 * std::sin (bearing), z - 140.0 * std::cos (bearing))
               + probe.chaosMask (x + 300.0 * std::sin (bearing), z - 300.0 * std::cos (bearing));
    };
    double x = 200000.5, z = 300000.25;
    bool found = false;
    for (int n = 0; n < 20000 && ! found; ++n, x += 37.0)
    {
        std::vector<Structure> near;
        probe.structuresNear (x, z, 2, near);
        found = masks (x, z, 0.61) - masks (x, z, -0.61) > 0.5 && near.empty();
    }
    ASSERT_TRUE (found);
    // The loop's own step ran once more after the place was found, so it is taken back.
    x -= 37.0;
    constexpr double dt = 1.0 / 60.0;
    auto drive = driveAt (x, z, 0.0);
    auto& w = drive->world();
    drive->setSteer (0.5f);
    drive->advance (dt);
    EXPECT_NEAR (w.turnRate, (1.0 - std::exp (-dt / 0.35)) * 12.5 * degrees, 1e-9) << "no chaos term while steered";

    drive->setSteer (0.0f);
    // Clears what the steered step left behind, so that the next rate comes from one autopilot
    // step alone.
    w.turnRate = 0.0;
    drive->advance (dt);
    // One frame after the input the wander and slope terms still have no share, so this turn comes
    // from the chaos term, which does not wait for them.
    EXPECT_LT (w.turnRate, -0.1 * degrees) << "it turns left, away from the chaos on its right, at once";
}

TEST (IceDrive, CrossingTheSeamWrapsWithHeadingSpeedAndGearKept)
{
    const auto probe = builtWorld();
    // Only z is stepped, so x stays 0.1 m short of the seam while open snow is looked for.
    const auto open = openSnow (probe, pi / 2, 664999.9, 100000.5, 0.0, 70.0);
    auto drive = driveAt (664999.9, open[1], pi / 2, 3, true); // heading pi / 2 runs toward +x
    auto& w = drive->world();
    const double heading = w.heading;
    drive->advance (0.01);
    EXPECT_GT (w.x, 0.0);
    EXPECT_LT (w.x, 0.2);
    // 27 m/s for 0.01 s is 0.27 m: 664999.9 becomes 665000.17, which wraps to 0.17.
    EXPECT_NEAR (w.x, 664999.9 + 0.27 - 665000.0, 1e-6);
    EXPECT_EQ (w.heading, heading);
    EXPECT_EQ (w.speed, 27.0f);
    EXPECT_EQ (w.gear, 3);
}

TEST (IceDrive, DescribeListsTheStructuresWithinItsRadius)
{
    const auto probe = builtWorld();
    // A structure with a neighbour in the 3 x 3 cells round it but more than 10 m off.
    std::vector<Structure> near;
    Structure target;
    // A radius of zero marks a target not found yet.
    for (double x = 150000.5, z = 250000.5; target.radius == 0.0f; x += 70.0)
    {
        probe.structuresNear (x, z, 0, near);
        if (near.size() != 1)
            continue;
        std::vector<Structure> round;
        // The neighbours are gathered from where the drive will stand, 6 m and 3 m off the target,
        // since another place could fall in another cell and gather other structures.
        probe.structuresNear (near[0].x + 6.0, near[0].z + 3.0, 1, round);
        if (round.size() >= 2)
            target = near[0];
    }
    auto drive = driveAt (target.x, target.z, 0.0);
    auto& w = drive->world();
    // Set directly, so that the offsets to the target are exactly -6 and -3.
    w.x = target.x + 6.0;
    w.z = target.z + 3.0;
    const auto text = drive->describe (10.0);
    std::string expected;
    probe.structuresNear (w.x, w.z, 1, near);
    int beyond = 0;
    for (const auto& s : near)
    {
        const double dx = s.x - w.x, dz = s.z - w.z, d = std::hypot (dx, dz);
        beyond += d > 10.0;
        if (d > 10.0)
            continue;
        char line[200];
        // The order of fields is kind, position, offset from the drive and distance, and the lines
        // follow the order of structuresNear.
        std::snprintf (line, sizeof (line), "%s %f %f %f %f %f\n", kelbry::structureNames[(size_t) s.kind], s.x, s.z, dx, dz, d);
        expected += line;
    }
    // Without one beyond the radius, a describe that ignored its radius would pass too.
    EXPECT_GT (beyond, 0) << "a gathered structure lies beyond 10 m";
    EXPECT_EQ (text, expected);
    EXPECT_NE (text.find (std::string (kelbry::structureNames[(size_t) target.kind]) + " "), std::string::npos);
    EXPECT_NE (text.find (" 6.708204\n"), std::string::npos) << text; // hypot (6, 3)

    const auto open = openSnow (probe, 0.0, 100000.5, 200000.5);
    w.x = open[0];
    w.z = open[1];
    // Open snow has two whole cells of 70 m clear each way, so nothing can lie within 100 m.
    EXPECT_EQ (drive->describe (100.0), "");
}
} // namespace
