// The craft traffic: its hash against a 64-bit reference, the first plans and their seeds,
// the short track against the integral of its turn, the direction rule, scripted meetings
// that dodge (or, with dodging off, are pushed out) and an hour of cruise over the models the
// build drew, with its hull, fade, spacing and formation rules checked at every step.

#include "CraftSupport.h"

#include "amps/halvor/sky/HalvorCraft.h"
#include "amps/halvor/sky/HalvorView.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

namespace
{
using halvor::HalvorCraft;
using halvor::HalvorView;
using halvor::hash01;

// The hash as written, on 64-bit integers masked to 32 bits.
double hashReference (double x)
{
    // C++ `%` keeps the sign of the dividend, so the remainder is shifted up by 2^32 and reduced
    // again: -1.0 gives 4294967295. The cast needs a finite value, which is why NaN and the
    // infinities are checked against a constant instead.
    const auto k = (std::uint64_t) ((((std::int64_t) std::trunc (x)) % 4294967296LL + 4294967296LL) % 4294967296LL);
    // Both factors are below 2^32, so the product fits in 64 bits and the mask leaves what 32-bit
    // wrapping would. Masking has to come before the shift, or high bits would slide down into the
    // result.
    std::uint64_t h = ((k ^ 0x9e3779b9ull) * 0x85ebca6bull) & 0xffffffffull;
    h ^= h >> 13;
    h = (h * 0xc2b2ae35ull) & 0xffffffffull;
    h ^= h >> 16;
    // h is below 2^32, so the quotient is exact in a double and stays under 1.
    return (double) h / 4294967296.0;
}

int describeBuilt (HalvorCraft& craft)
{
    return halvor::describeCraft (craft, craftsupport::bytesFrom (craftsupport::builtCraftFolder()),
                                  craftsupport::textFrom (craftsupport::builtCraftFolder()));
}

// A ship flying straight along +z from (x, z) at speed; its track as the view gives it.
HalvorCraft::Ship straightShip (double x, double z, double speed)
{
    // Positions are in kilometres and speeds in kilometres a second, while hull distances and
    // clearances are in metres: 0.034 is 34 m/s.
    HalvorCraft::Ship s;
    s.x = x;
    s.z = z;
    s.speed = speed;
    s.turnKnown = true;
    // The captures are copies, so the track starts where this ship was built. Tests that move the
    // ship build a new one each frame, keeping time 0 of the track at its present position.
    s.track = [x, z, speed] {
        std::vector<double> out;
        // Four numbers a sample, the first being the time: 721 samples half a second apart cover 0
        // to 360 s.
        for (int i = 0; i < 721; ++i)
            out.insert (out.end(), { 0.5 * i, x, z + speed * 0.5 * i, 0.0 });
        return out;
    };
    return s;
}

HalvorCraft::Pose poseOf (const HalvorCraft::Ship& s)
{
    return { s.x, s.y, s.z, std::sin (s.heading), std::cos (s.heading) };
}

// The least hull distance of every member of the kind's encounter, now.
double leastHullDistance (const HalvorCraft& craft, std::size_t kind, const HalvorCraft::Pose& pose)
{
    const auto& e = craft.encounters[kind];
    // An encounter without members returns this large value and passes a minimum-distance check
    // trivially, so callers make sure there are members.
    double least = 1e9;
    // Shapes are taken at the craft's present clock, so the result belongs to the last step and
    // the pose must be the ship's pose for that same step.
    for (const auto& m : e.members)
        least = std::min (least, HalvorCraft::hullDistance (craft.memberShapes ((int) kind, craft.memberFrame (e, m), craft.clock), {}, pose));
    return least;
}

TEST (SkyCraftTraffic, HashOfSpecialsAndIntegers)
{
    for (const double x : { std::nan (""), (double) INFINITY, (double) -INFINITY })
        EXPECT_EQ (hash01 (x), 0.11478774505667388);
    // The list covers truncation towards zero (0.5 and -0.5 both count as 0) and wrapping:
    // 4294967303 is 2^32 + 7 and counts as 7, -12884901890 is -3 · 2^32 - 2 and counts as
    // 4294967294.
    for (const double x : { 0.0, 1.0, -1.0, 7919.0, 39595.0, 0.5, -0.5, 2.9, -7919.5, 4294967303.0, -12884901890.0, 1e15, -1e15,
                            4294967295.0, 2147483648.0 })
    {
        EXPECT_EQ (hash01 (x), hashReference (x)) << x;
        EXPECT_GE (hash01 (x), 0.0);
        EXPECT_LT (hash01 (x), 1.0);
    }
}

TEST (SkyCraftTraffic, FirstPlansAndTheirSeeds)
{
    HalvorView::Options options;
    options.craft = false;
    HalvorView view (options);
    HalvorCraft craft;
    ASSERT_EQ (describeBuilt (craft), 5);
    // A step of no length still starts what is due at time 0, which is the swarm alone; the other
    // kinds have later first times.
    craft.step (0, view.shipNow());
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_FALSE (craft.encounters[k].active) << k;
    ASSERT_TRUE (craft.encounters[4].active);
    EXPECT_EQ (craft.nextSpawn, (std::array<double, 5> { 330, 50, 430, 190, 0 }));

    // The first swarm from seed 39595: its size, scales and phases.
    const double c = 39595;
    const auto& swarm = craft.encounters[4].members;
    // Adding 0.5 before the floor rounds to the nearest whole number, giving 4 to 6 members: a
    // hash of 0.6 makes floor (5.7) = 5. The seed 39595 is 5 · 7919, kind 4 with no earlier spawn.
    ASSERT_EQ (swarm.size(), (std::size_t) std::floor (4 + 2 * hash01 (c + 248) + 0.5));
    for (std::size_t j = 0; j < swarm.size(); ++j)
    {
        EXPECT_EQ (swarm[j].scale, hash01 (c + 400 + (double) j) * 0.7 + 0.55);
        EXPECT_EQ (swarm[j].phase, hash01 (c + 500 + (double) j));
        EXPECT_EQ (swarm[j].formation.x, (hash01 (c + 100 + (double) j) - 0.5) * 0.24);
    }

    // Each kind is first tried on the frame its first spawn time is reached.
    std::array<double, 5> firstTry { -1, -1, -1, -1, 0 };
    // Kept as a copy because a try that fails moves the time in nextSpawn, and that change is how
    // the loop notices it.
    const auto first = craft.nextSpawn;
    double firstAirshipPhase = -1;
    // 480 s in steps of 0.05 s, enough to pass the latest first time, 430 s.
    for (int f = 0; f < 20 * 480; ++f)
    {
        view.hearLevel (0.05);
        craft.step (0.05, view.shipNow());
        // A try shows either as an active encounter or as a changed spawn time. The negative start
        // value lets only the first one be recorded.
        for (std::size_t k = 0; k < 4; ++k)
            if (firstTry[k] < 0 && (craft.encounters[k].active || craft.nextSpawn[k] != first[k]))
                firstTry[k] = craft.clock;
        if (firstAirshipPhase < 0 && craft.encounters[0].active)
            firstAirshipPhase = craft.encounters[0].members[0].phase;
    }
    for (std::size_t k = 0; k < 4; ++k)
    {
        EXPECT_GE (firstTry[k], first[k]) << k;
        EXPECT_LT (firstTry[k], first[k] + 0.05) << k;
    }
    // Failed or dropped plans keep their seed: the first airship city is from 7919.
    EXPECT_EQ (firstAirshipPhase, hash01 (7919 + 279));

    HalvorCraft direct;
    direct.ship = view.shipNow();
    direct.ship.speed = 0.034;
    // Plans may fail, so several are tried, with a limit that turns endless failure into a failed
    // assertion.
    for (int n = 0; n < 40 && ! direct.encounters[0].active; ++n)
        direct.spawn (0);
    ASSERT_TRUE (direct.encounters[0].active);
    // The count has already moved past the plan that succeeded, hence the - 1: a count of 3 means
    // seed 7919 + 2 · 104729 = 217377, to which the phase adds 279.
    EXPECT_EQ (direct.encounters[0].members[0].phase, hash01 ((double) (7919 + (direct.spawnCount[0] - 1) * 104729 + 279)));
}

TEST (SkyCraftTraffic, ShortTrackFollowsItsTurn)
{
    // The ship gets no track of its own here, so shipTrack works one out from heading, speed and
    // turn: 121 poses, 0.25 s apart, reaching 30 s.
    HalvorCraft craft;
    craft.ship.heading = 0.3;
    craft.ship.speed = 0.034;
    craft.ship.turnKnown = true;
    craft.ship.turnRate = craft.ship.turnDemand = 0.02;
    auto poses = craft.shipTrack();
    ASSERT_EQ (poses.size(), 121u);
    // A steady turn: every step is a chord along the middle heading, so the poses lie on the
    // circle whose chord of the step's turn m is the step's length.
    const double m = 0.02 * 0.25, R = 0.034 * 0.25 / (2 * std::sin (m / 2));
    // R is about 1.7000018 where speed over turn rate gives 1.7. That gap is far above the 1e-12
    // tolerance, so the chord form is needed.
    for (std::size_t i = 0; i < poses.size(); ++i)
    {
        const double psi = 0.3 + m * (double) i;
        EXPECT_NEAR (poses[i].sinH, std::sin (psi), 1e-12);
        EXPECT_NEAR (poses[i].x, R * (std::cos (0.3) - std::cos (psi)), 1e-12) << i;
        EXPECT_NEAR (poses[i].z, R * (std::sin (psi) - std::sin (0.3)), 1e-12) << i;
    }

    // Easing from the rate into the demand: the heading after 30 s is the integral of
    // d + (e − d) exp (−t/τ); without a known turn the measured one stands for both.
    craft.ship.turnRate = 0;
    craft.ship.turnTimeConstant = 0; // counts as 0.7
    poses = craft.shipTrack();
    // In numbers: 0.3 + 0.6 - 0.014, about 0.886. The tolerance is wider than for the steady turn
    // because the track sums an easing rate in finite steps.
    const double psi = 0.3 + 0.02 * 30 - 0.02 * 0.7 * (1 - std::exp (-30 / 0.7));
    EXPECT_NEAR (std::atan2 (poses[120].sinH, poses[120].cosH), psi, 1e-4);
    craft.ship.turnKnown = false;
    // The rate and demand set above are still in the ship and must now be ignored: -0.01 over 30 s
    // takes the heading from 0.3 to 0.
    craft.measuredTurn = -0.01;
    poses = craft.shipTrack();
    EXPECT_NEAR (std::atan2 (poses[120].sinH, poses[120].cosH), 0.3 - 0.3, 1e-12);
}

TEST (SkyCraftTraffic, FasterKindsComeAgainstTheShip)
{
    // Type 1 (beside the track) is the only type that may fly along it.
    const auto typeOf = [] (int kind, int n) {
        // Repeats the planner's draw so that a plan's type is known before it is spawned. The
        // chances add up along the range 0 to 1, and what remains is type 3. For kind 2 and n = 0
        // the hash input is 3 · 7919 + 310 = 24067.
        const auto& k = HalvorCraft::kinds[(std::size_t) kind];
        const double v = hash01 ((kind + 1) * 7919.0 + n * 104729.0 + 310);
        return v < k.type1Chance ? 1 : v < k.type1Chance + k.type2Chance ? 2
                                                                         : 3;
    };
    for (const int kind : { 2, 4 })
    {
        int against = 0, along = 0;
        for (const double shipSpeed : { 0.034, 0.005 })
            for (int n = 0; n < 300; ++n)
            {
                if (typeOf (kind, n) != 1)
                    continue;
                // A new craft for each n keeps plans apart, and setting the spawn count selects
                // the seed that typeOf used.
                HalvorCraft craft;
                craft.ship = straightShip (0, 0, shipSpeed);
                craft.ship.deckHeight = -1.25;
                craft.spawnCount[(std::size_t) kind] = n;
                if (! craft.spawn (kind))
                    continue;
                // The ship heads along +z, so a negative cosine means the encounter flies against
                // it.
                const double forward = std::cos (craft.encounters[(std::size_t) kind].heading);
                // The margin counts a kind as faster even when it is slightly slower: beside a
                // ship at 0.034, anything above 0.026 has to come head on.
                const bool faster = HalvorCraft::kinds[(std::size_t) kind].speed + 0.008 > shipSpeed;
                if (faster)
                {
                    EXPECT_LT (forward, 0) << kind << " " << n;
                }
                (forward < 0 ? against : along) += 1;
            }
        // Skipped types and failed spawns could leave the check above with nothing to test; these
        // counts prove that both directions occurred.
        EXPECT_GT (against, 10) << kind;
        EXPECT_GT (along, 3) << kind; // at cruise some fly along the track
    }
}

// A meeting on the ship's own line: the member dodges, never comes within 12 m, ends its
// dodge only after 2.5 s clear, and repeats the saved side when met again within 20 s.
TEST (SkyCraftTraffic, DodgesHeadOnMeetingsAndRepeatsTheSavedSide)
{
    for (const std::size_t kind : { 0u, 1u, 2u, 3u, 4u })
    {
        HalvorCraft craft;
        ASSERT_EQ (describeBuilt (craft), 5);
        // With every kind off, the zero-length step cannot start the swarm that is due at once.
        // Only the kind under test is enabled afterwards, and its encounter is filled in by hand.
        craft.enabled.fill (false);
        auto ship = straightShip (0, 0, 0.034);
        craft.step (0, ship);
        craft.enabled[kind] = true;
        auto& e = craft.encounters[kind];
        // Puts the encounter on a collision course: it faces the ship and meets it where the ship
        // will be after `in` seconds, 9 m below its line. For 25 s that is 0.85, or 850 m ahead.
        // Members are kept on the second call, since their saved side is what the repeat is
        // checked against.
        const auto meet = [&] (double in) {
            e.active = true;
            e.leaving = false;
            e.fade = 1;
            e.kind = (int) kind;
            e.heading = 3.141592653589793;
            e.speed = HalvorCraft::kinds[kind].speed;
            e.t0 = craft.clock + in;
            e.meeting = { ship.x, ship.y - 0.009, ship.z + 0.034 * in };
            if (e.members.empty())
                e.members.push_back ({});
            for (auto& m : e.members)
                m.escape = m.velocity = {};
        };
        meet (25);
        const double dt = 1.0 / 30, clearance = HalvorCraft::kinds[kind].clearanceM;
        double lastThreat = -1, ended = -1;
        bool dodged = false, repeated = false;
        for (int f = 0; f < 30 * 120 && ! repeated; ++f)
        {
            // Dodge starts and ends are found by comparing the flags from before and after the
            // step.
            std::vector<bool> before;
            for (const auto& m : e.members)
                before.push_back (m.dodging);
            ship = straightShip (0, ship.z + 0.034 * dt, 0.034);
            craft.step (dt, ship);
            ASSERT_TRUE (e.active) << kind;
            EXPECT_GE (leastHullDistance (craft, kind, poseOf (ship)), 12 - 1e-9) << kind << " at " << craft.clock;
            const auto& m = e.members[0];
            if (m.nearest < 1.5 * clearance)
                lastThreat = craft.clock;
            dodged = dodged || m.dodging;
            // A negative `ended` limits this to the end of the first dodge; from then on the other
            // branch waits for the second one to begin.
            if (before[0] && ! m.dodging && ended < 0)
            {
                EXPECT_GT (craft.clock - lastThreat, 2.5 - 1e-9) << kind;
                EXPECT_TRUE (m.saved.valid);
                ended = craft.clock;
                meet (8); // the next meeting comes within 20 s
            }
            else if (ended > 0 && ! before[0] && m.dodging)
            {
                EXPECT_LT (craft.clock - ended, 20);
                EXPECT_EQ (m.sideSign, m.saved.side) << kind;
                EXPECT_EQ (m.vertical, m.saved.vertical) << kind;
                repeated = true;
            }
        }
        EXPECT_TRUE (dodged) << kind;
        EXPECT_GT (ended, 0) << kind;
        EXPECT_TRUE (repeated) << kind;
    }
}

TEST (SkyCraftTraffic, WithDodgingOffTheHullStillPushesThemOut)
{
    for (const std::size_t kind : { 0u, 1u, 2u, 3u, 4u })
    {
        HalvorCraft craft;
        ASSERT_EQ (describeBuilt (craft), 5);
        craft.enabled.fill (false);
        craft.dodgingEnabled = false;
        auto ship = straightShip (0, 0, 0.034);
        craft.step (0, ship);
        craft.enabled[kind] = true;
        auto& e = craft.encounters[kind];
        e = {};
        e.kind = (int) kind;
        e.active = true;
        e.fade = 1;
        e.heading = 3.141592653589793;
        e.speed = HalvorCraft::kinds[kind].speed;
        e.t0 = 10;
        // The ship covers 0.34 in the 10 s up to t0, so both reach this point together, about 4.5
        // m apart and well inside the 12 m limit unless the member is pushed.
        e.meeting = { 0.004, 0.002, 0.34 };
        e.members.resize (kind == 4 ? 5 : 1);
        bool pushed = false;
        for (int f = 0; f < 30 * 25; ++f)
        {
            ship = straightShip (0, ship.z + 0.034 / 30, 0.034);
            craft.step (1.0 / 30, ship);
            EXPECT_GE (leastHullDistance (craft, kind, poseOf (ship)), 12 - 1e-9) << kind << " at " << craft.clock;
            // Dodging is off, so a vertical escape can only come from the hull push. Without this
            // check the test could pass on a course that never came close.
            for (const auto& m : e.members)
                pushed = pushed || m.escape.y != 0;
        }
        EXPECT_TRUE (pushed) << kind;
    }
}

TEST (SkyCraftTraffic, AMemberNeverThreatenedKeepsItsPlace)
{
    HalvorCraft craft;
    ASSERT_EQ (describeBuilt (craft), 5);
    craft.enabled.fill (false);
    auto ship = straightShip (0, 0, 0.034);
    craft.step (0, ship);
    craft.enabled[1] = true;
    auto& e = craft.encounters[1];
    e.kind = 1;
    e.active = true;
    e.fade = 1;
    e.heading = 3.141592653589793;
    e.speed = HalvorCraft::kinds[1].speed;
    e.t0 = 20;
    // 0.68 is the ship's travel in 20 s, so this is the closest the two courses get.
    e.meeting = { 0.6, 0, 0.68 }; // 600 m beside the ship's line
    e.members.resize (1);
    for (int f = 0; f < 30 * 40; ++f)
    {
        ship = straightShip (0, ship.z + 0.034 / 30, 0.034);
        craft.step (1.0 / 30, ship);
        const auto& m = e.members[0];
        ASSERT_FALSE (m.dodging);
        EXPECT_GE (m.nearest, HalvorCraft::kinds[1].clearanceM);
        // Exact equality is meant: an unthreatened member must not be moved at all, not even by a
        // rounding remainder.
        EXPECT_EQ (m.escape, HalvorCraft::Vec3 {});
        EXPECT_EQ (m.velocity, HalvorCraft::Vec3 {});
    }
}

// An hour of cruise with the drive's view and the built models, twice.
struct Cruise
{
    int encounters = 0, dodges = 0, keptPlace = 0;
};

Cruise cruiseAnHour (HalvorView& view)
{
    Cruise seen;
    const double dt = 1.0 / 30;
    auto& craft = view.craft;
    std::array<bool, 5> wasActive {}, wasLeaving {};
    // `since` holds the start of the fade in progress: first the fade in, then, once the encounter
    // leaves, the fade out. -1 marks a fade in that has been checked.
    std::array<double, 5> since {}, fadeAtLeave {};
    std::array<std::vector<bool>, 5> everDodged;
    for (int f = 0; f < 30 * 3600; ++f)
    {
        view.hearLevel (dt);
        const HalvorCraft::Pose pose { view.state.x, 0, view.state.z, std::sin (view.state.heading), std::cos (view.state.heading) };
        for (std::size_t k = 0; k < 5; ++k)
        {
            const auto& e = craft.encounters[k];
            if (e.active && ! wasActive[k])
            {
                ++seen.encounters;
                since[k] = craft.clock;
                everDodged[k].assign (e.members.size(), false);
            }
            if (e.active)
            {
                if (e.fade >= 1 && since[k] >= 0)
                {
                    EXPECT_NEAR (craft.clock - since[k], 4, dt + 1e-9) << k;
                    since[k] = -1;
                }
                if (e.leaving && ! wasLeaving[k])
                {
                    since[k] = craft.clock;
                    // The step that set `leaving` has already taken dt / 4 off the fade, so it is
                    // added back. A full fade then predicts 4 s to vanish, and one of 0.5 predicts
                    // 2 s.
                    fadeAtLeave[k] = e.fade + dt / 4;
                }
                EXPECT_GE (leastHullDistance (craft, k, pose), 12 - 1e-9) << k << " at " << craft.clock;
                for (std::size_t j = 0; j < e.members.size(); ++j)
                {
                    const auto& m = e.members[j];
                    // Counts a member once per encounter, however often it dodges.
                    if (m.dodging && ! everDodged[k][j])
                        ++seen.dodges;
                    everDodged[k][j] = everDodged[k][j] || m.dodging;
                    if (! everDodged[k][j])
                    {
                        EXPECT_EQ (m.escape, HalvorCraft::Vec3 {}) << k;
                    }
                }
                for (std::size_t o = k + 1; o < 5; ++o)
                    if (craft.encounters[o].active)
                    {
                        EXPECT_GE (std::fabs (craft.encounters[o].t0 - e.t0), 60) << k << " and " << o;
                    }
            }
            else if (wasActive[k])
            {
                EXPECT_NEAR (craft.clock - since[k], 4 * fadeAtLeave[k], dt + 1e-9) << k;
                // The flags still describe the encounter that has just ended, as they are reset
                // only when the next one begins. Encounters still flying at the end of the hour
                // are not counted.
                for (const bool d : everDodged[k])
                    seen.keptPlace += ! d;
            }
            wasActive[k] = e.active;
            wasLeaving[k] = e.active && e.leaving;
        }
    }
    return seen;
}

TEST (SkyCraftCruise, AnHourKeepsClearSpacedFadedAndTheSameTwice)
{
    HalvorView first;
    HalvorView second;
    ASSERT_EQ (describeBuilt (first.craft), 5);
    ASSERT_EQ (describeBuilt (second.craft), 5);
    const auto a = cruiseAnHour (first);
    const auto b = cruiseAnHour (second);
    // Both views took identical steps, so the whole craft state must agree, not just the totals.
    EXPECT_TRUE (first.craft == second.craft);
    EXPECT_EQ (a.encounters, b.encounters);
    EXPECT_EQ (a.dodges, b.dodges);
    // Every kind comes several times an hour; most members pass without a dodge.
    EXPECT_GE (a.encounters, 25);
    EXPECT_GT (a.keptPlace, 0);
    std::printf ("an hour: %d encounters, %d dodges, %d members kept their place\n", a.encounters, a.dodges, a.keptPlace);
}

TEST (SkyCraftModels, TheBuiltFolderDescribesFiveKindsAndAMissingMeshFour)
{
    HalvorCraft all;
    EXPECT_EQ (describeBuilt (all), 5);
    for (const auto& r : all.records)
    {
        EXPECT_TRUE (r.present);
        EXPECT_FALSE (r.shapes.empty());
        EXPECT_GT (r.radius, 0);
    }

    qmtest::TempDir dir;
    std::filesystem::copy (craftsupport::builtCraftFolder(), dir.path() / "craft", std::filesystem::copy_options::recursive);
    // Removed from a copy, so the built folder stays whole for the other tests.
    std::filesystem::remove (dir.path() / "craft" / halvor::craftMeshPath (1));
    HalvorCraft four;
    EXPECT_EQ (halvor::describeCraft (four, craftsupport::bytesFrom (dir.path() / "craft"), craftsupport::textFrom (dir.path() / "craft")), 4);
    const auto flown = craftsupport::flyStraight (four, 900);
    EXPECT_EQ (flown[1], 0);
    // The kind without a mesh must not use up a plan, while 900 s is well past the first spawn
    // time of the other four.
    EXPECT_EQ (four.spawnCount[1], 0);
    for (const std::size_t k : { 0u, 2u, 3u, 4u })
        EXPECT_GT (flown[k], 0) << k;
}
} // namespace
