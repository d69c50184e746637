// Lightning and storm cells: the strike's hash and bolt, the bolt's shape, distant lightning's
// timing and the storm cells' schedule.

#include "amps/halvor/sky/Bolt.h"
#include "amps/halvor/sky/HalvorView.h"
#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/Noise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using halvor::HalvorView;
namespace hm = halvor::math;
namespace bolt = halvor::bolt;

TEST (SkyLightning, StrikeZeroFromItsHashAndSeed)
{
    // Only the top of the bolt depends on the storm: it sits at 0.9 with none and at 2.4 in a full
    // one. Everything else must come out the same in both rounds.
    for (const double storm : { 0.0, 1.0 })
    {
        HalvorView v;
        v.state.storm = storm;
        v.strikeNearShip();
        // One hash word supplies the whole strike: bits 0–7 the angle, 8–15 the distance, 16–23
        // the height and 24–27 the sideways shift of the top. The ranges are -0.35 to 1.45
        // radians, 0.9 to 3.1 and -1.95 to -1.35.
        const std::uint32_t H = halvor::hashMix (7936);
        const double angle = ((H & 0xff) / 255.0 * 2 - 1) * 0.9 + 0.55;
        const double distance = ((H >> 8) & 0xff) / 255.0 * 2.2 + 0.9;
        const auto& s = v.state;
        EXPECT_DOUBLE_EQ (s.strike.x, hm::sin (angle) * distance);
        EXPECT_DOUBLE_EQ (s.strike.y, ((H >> 16) & 0xff) / 255.0 * 0.6 - 1.95);
        EXPECT_DOUBLE_EQ (s.strike.z, hm::cos (angle) * distance);
        EXPECT_EQ (s.flashA, 1);
        EXPECT_EQ (s.glowA, 1);
        EXPECT_EQ (s.strikeCount, 1);
        EXPECT_TRUE (s.boltAPending);
        // Four bits give 0 to 15, so the top stands at most 0.4 to either side of the struck
        // point.
        const bolt::Point3 top { s.strike.x + (((H >> 24) & 0xf) / 15.0 - 0.5) * 0.8, storm == 0 ? 0.9 : 2.4, s.strike.z };
        bolt::Points want;
        bolt::build (want, 2119996707u, top, { s.strike.x, s.strike.y, s.strike.z });
        EXPECT_TRUE (s.boltA == want);
        EXPECT_FLOAT_EQ (s.boltA[0].y, storm == 0 ? 0.9f : 2.4f);
        // Points 0 and 16 are the ends of the main channel. They are stored as floats, hence the
        // cast of the double.
        EXPECT_FLOAT_EQ (s.boltA[16].y, (float) s.strike.y);
        // The next strike's first frame shows age 0.
        v.hearLevel (1.0 / 60);
        // The pending mark holds the age at 0 for one step, and only the second step adds its 1/60
        // s.
        EXPECT_EQ (v.state.boltAgeA, 0);
        v.hearLevel (1.0 / 60);
        EXPECT_DOUBLE_EQ (v.state.boltAgeA, 1.0 / 60);
    }
}

// The 32 points are four strips laid end to end: the main channel in 0 to 16, then three branches
// of five points from 17, 22 and 27. Each strip starts with brightness 0.
TEST (SkyLightning, BoltsHaveTheirShape)
{
    bolt::Points p;
    bolt::build (p, 12345u, { 0, 2, 0 }, { 0.5, -1.5, 0.2 });
    for (std::size_t i = 0; i < p.size(); ++i)
    {
        const bool first = i == 0 || i == 17 || i == 22 || i == 27;
        if (first)
            EXPECT_EQ (p[i].brightness, 0) << i;
        else
            EXPECT_GT (p[i].brightness, 0) << i;
    }
    // The first branch fades along its length, from 0.52 at its second point to 0.28 at its last.
    EXPECT_FLOAT_EQ (p[18].brightness, 0.52f);
    EXPECT_FLOAT_EQ (p[21].brightness, 0.28f);
    EXPECT_EQ (p[0].y, 2.0f);
    EXPECT_EQ (p[16].x, 0.5f);
    // Each branch starts on one of main points 3 … 11 and falls.
    for (const std::size_t b : { 17u, 22u, 27u })
    {
        bool onMain = false;
        // The comparison is exact because a branch must begin at the very same coordinates as a
        // main point, not merely near it.
        for (std::size_t m = 3; m <= 11; ++m)
            onMain = onMain || (p[b].x == p[m].x && p[b].y == p[m].y && p[b].z == p[m].z);
        EXPECT_TRUE (onMain) << b;
        EXPECT_LT (p[b + 4].y, p[b].y);
    }
    // A zero seed is seed 1.
    bolt::Points zero, one;
    // Xorshift can't leave a state of 0, so a zero seed has to be replaced before the first draw.
    bolt::build (zero, 0u, { 0, 2, 0 }, { 0, -1, 0 });
    bolt::build (one, 1u, { 0, 2, 0 }, { 0, -1, 0 });
    EXPECT_TRUE (zero == one);
}

TEST (SkyLightning, SubdivideAndItsDraws)
{
    halvor::Xorshift32 rng { 99 };
    const auto points = bolt::subdivide (rng, { 0, 0, 0 }, { 0, -4, 0 }, 3, 0.3);
    // Each level halves every segment, so three levels make 8 segments and 9 points.
    ASSERT_EQ (points.size(), 9u);
    EXPECT_EQ (points.front(), (bolt::Point3 { 0, 0, 0 }));
    EXPECT_EQ (points.back(), (bolt::Point3 { 0, -4, 0 }));
    // The first midpoint by hand: three draws of the same generator.
    halvor::Xorshift32 again { 99 };
    // Declarators in one statement are evaluated left to right, so r1, r2 and r3 are the draws for
    // x, y and z in that order.
    const double r1 = again.draw(), r2 = again.draw(), r3 = again.draw();
    halvor::Xorshift32 fresh { 99 };
    const auto one = bolt::subdivide (fresh, { 0, 0, 0 }, { 0, -4, 0 }, 1, 0.3);
    // The segment is 4 long and the roughness 0.3, so the midpoint moves at most 1.2 sideways and
    // 0.48 up or down.
    EXPECT_DOUBLE_EQ (one[1].x, 4 * 0.3 * (2 * r1 - 1));
    EXPECT_DOUBLE_EQ (one[1].y, -2 + 4 * 0.3 * (0.8 * r2 - 0.4));
    EXPECT_DOUBLE_EQ (one[1].z, 4 * 0.3 * (2 * r3 - 1));
    // xorshift32 by its definition.
    halvor::Xorshift32 x { 1 };
    std::uint32_t y = 1;
    for (int i = 0; i < 5; ++i)
    {
        y ^= y << 13;
        y ^= y >> 17;
        y ^= y << 5;
        EXPECT_EQ (x.draw(), y / 4294967296.0);
    }
}

TEST (SkyLightning, BoundsAndFlashCurve)
{
    bolt::Points p {};
    for (std::size_t i = 0; i < 32; ++i)
        p[i] = { (float) i, 0, 0, 1 };
    const auto s = bolt::bounds (p);
    EXPECT_DOUBLE_EQ (s.centre.x, 15.5);
    EXPECT_DOUBLE_EQ (s.radius, 15.5);
    // A single NaN coordinate has to reach the radius and not be lost in comparisons.
    p[3].y = std::nanf ("");
    EXPECT_TRUE (std::isnan (bolt::bounds (p).radius));

    struct Case
    {
        double age, want;
    };
    // Full light lasts through 0.02 s and is gone by 0.034 s. A second, weaker pulse shows 0.75 at
    // 0.1 s and is over by 0.12 s. A negative age counts as full light.
    const Case curve[] { { 0, 1 }, { 0.02, 1 }, { 0.034, 0 }, { 0.05, 0 }, { 0.085, 0 }, { 0.1, 0.75 }, { 0.12, 0 }, { 9, 0 }, { -1, 1 } };
    for (const auto& c : curve)
        EXPECT_EQ (bolt::flash (c.age), c.want) << c.age;
}

TEST (SkyLightning, DistantBoltsOnlyInAStrongStorm)
{
    constexpr double dt = 1.0 / 60;
    HalvorView weak;
    for (int i = 0; i < 60 * 60; ++i)
    {
        // The state is set back before each step, so the storm enters every one of them at exactly
        // 0.3.
        weak.state.stormOn = 0;
        weak.state.storm = weak.state.stormMid = 0.3;
        weak.hearLevel (dt);
    }
    EXPECT_EQ (weak.state.distantBoltCount, 0);
    // The wait may not pile up while the storm is weak, or the first bolt would come late once it
    // strengthens.
    EXPECT_LE (weak.state.nextDistantBolt, 1.0);

    HalvorView rising;
    rising.state.stormOn = 1;
    double passed = -1, first = -1;
    for (int i = 0; i < 60 * 10 && first < 0; ++i)
    {
        rising.hearLevel (dt);
        if (passed < 0 && rising.state.storm > 0.3)
            passed = rising.state.time;
        if (rising.state.distantBoltCount == 1)
            first = rising.state.time;
    }
    ASSERT_GT (passed, 0);
    ASSERT_GT (first, 0);
    EXPECT_LE (first - passed, 1.0 + dt);

    HalvorView::Options o;
    o.stormAtStart = 1;
    HalvorView held (o);
    std::vector<double> at;
    // Ten minutes with gaps of at most about 4.5 s hold more than 130 bolts, well above the 100
    // asked for below.
    for (int i = 0; i < 60 * 600; ++i)
    {
        const int before = held.state.distantBoltCount;
        held.hearLevel (dt);
        if (held.state.distantBoltCount != before)
        {
            at.push_back (held.state.time);
            EXPECT_EQ (held.state.boltAgeB, 0);
            EXPECT_LT (held.state.boltB[0].y, 2.46f); // 3.25 − 0.8 · storm
        }
    }
    ASSERT_GT (at.size(), 100u);
    EXPECT_NEAR (at[0], 2.0, dt + 1e-9); // the first after 2 s
    for (std::size_t i = 1; i < at.size(); ++i)
    {
        EXPECT_GE (at[i] - at[i - 1], 1.2 - 1e-9);
        // A bolt can only appear on a step, so a gap may run over by one step but never fall
        // short.
        EXPECT_LE (at[i] - at[i - 1], 4.5 + dt + 1e-9);
    }
}

TEST (SkyLightning, StormCellsOnTheirSchedule)
{
    HalvorView v;
    constexpr double dt = 0.05;
    std::vector<double> starts;
    int lastIndex = -1;
    double plumeSeen = 0, lastAlive = -1;
    // Cell 3 starts by 1160 s and lasts 130 s, while cell 4 can't start before 1480 s, so 1450 s
    // covers exactly four whole cells.
    while (v.state.time < 1450)
    {
        v.hearLevel (dt);
        const auto& s = v.state;
        if (s.cellIndex < 0)
        {
            EXPECT_EQ (s.cellAge, -1) << s.time;
        }
        // Each change of index counts as a start, so the index has to keep its number after a cell
        // has died.
        if (s.cellIndex != lastIndex)
        {
            lastIndex = s.cellIndex;
            // Subtracting the age recovers the exact start, although the cell is first seen up to
            // a step later.
            starts.push_back (s.time - s.cellAge);
            // 14 to 19 units from the ship.
            EXPECT_GE (std::hypot (s.cell.x - s.x, s.cell.z - s.z), 14 - 1e-9);
            EXPECT_LE (std::hypot (s.cell.x - s.x, s.cell.z - s.z), 19 + 1e-9);
        }
        if (s.plumeIntensity > 0)
        {
            plumeSeen = std::max (plumeSeen, s.plumeIntensity);
            lastAlive = s.cellAge;
            // The plume rises from -1.5 towards 2.8, quickly at first: after 11 s it is at about
            // 1.22.
            EXPECT_NEAR (s.plumeHeight, (1 - std::exp (-s.cellAge / 11)) * 4.3 - 1.5, 1e-9);
            EXPECT_DOUBLE_EQ (s.plumeDrift.x, -0.0252 * s.cellAge);
        }
    }
    ASSERT_EQ (starts.size(), 4u); // cells 0 … 3 by 1450 s
    for (std::size_t n = 0; n < starts.size(); ++n)
    {
        EXPECT_GE (starts[n], 360.0 * n + 40) << n;
        EXPECT_LE (starts[n], 360.0 * n + 80) << n;
        // The unsigned product wraps at 32 bits on purpose. Cell 0 hashes plain 99, and the low
        // byte places the start 40 to 80 s into its 360 s slot.
        const std::uint32_t H = halvor::hashMix (99u - (std::uint32_t) n * 0x61C8864Fu);
        EXPECT_NEAR (starts[n], (H & 0xff) / 255.0 * 40 + 360.0 * n + 40, 1e-9);
    }
    EXPECT_EQ (plumeSeen, 1.0);
    // Steps of 0.05 s put the last live sample just short of the 130 s lifetime.
    EXPECT_GT (lastAlive, 129.9);
    EXPECT_LT (lastAlive, 130);
}
} // namespace
