// Scene levels against the follower's steps carried out in double precision, and the sky's
// three-stage smoother against a stepped reference.

#include "face/SceneLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// The nine steps of the follower, each in double; names as the face kit's scene levels.
struct Reference
{
    // level and other are inputs that step() consumes; the rest is state carried between steps. In
    // expectSame slow stands against smooth, hit against hold, fast against fast and rise against
    // onset.
    double level = 0, other = 0, slow = 0, hit = 0, fast = 0, rise = 0;

    void step (double dt)
    {
        // Maps -50 dB to 0 and -12 dB to 1, so -31 dB gives 0.5. The floor of 0.000001 keeps the
        // logarithm finite for silence.
        const double m = std::clamp ((20 * std::log10 (std::max (level, 0.000001)) + 50) / 38, 0.0, 1.0);
        const double r = 10 * std::log10 (std::max (other, 0.000001));
        // Cleared before the test of dt, so a step without time still uses up its inputs.
        level = other = 0;
        if (dt <= 0)
            return;
        // Two ramps multiplied: the ratio from 2 to 8 dB and the mapped level from 0.05 to 0.2. At
        // 5 dB and 0.125 both are half open, which gives 0.25. Taking the larger of this and the
        // decayed value lets a new attack raise hit but never cut it short.
        hit = std::max (std::clamp ((r - 2) / 6, 0.0, 1.0) * std::clamp ((m - 0.05) / 0.15, 0.0, 1.0),
                        hit * std::exp (-dt / 0.32));
        // Must come before slow is updated: it measures the jump above the old average.
        rise = std::max (m - slow, 0.0);
        // Rises with 0.12 s and falls with 0.6 s. The exponential form gives the same result for
        // one long step as for several short ones while m is constant.
        slow += (1 - std::exp (-dt / (m > slow ? 0.12 : 0.6))) * (m - slow);
        fast += (1 - std::exp (-dt / (m > fast ? 0.04 : 0.5))) * (m - fast);
        // An exponential decay only approaches zero, so small remainders are cut to exactly 0.
        // slow has no such cut.
        if (hit < 0.0001)
            hit = 0;
        if (fast < 0.0001)
            fast = 0;
    }
};

void expectSame (const worlds::Ear& ear, const Reference& ref, const char* when)
{
    EXPECT_NEAR (ear.smooth, ref.slow, 1e-6) << when;
    EXPECT_NEAR (ear.hold, ref.hit, 1e-6) << when;
    EXPECT_NEAR (ear.fast, ref.fast, 1e-6) << when;
    EXPECT_NEAR (ear.onset, ref.rise, 1e-6) << when;
}

TEST (SceneLevels, FollowTheReferenceThroughSoundAttacksAndSilence)
{
    worlds::Ear ear;
    Reference ref;
    const double dt = 1.0 / 60.0;
    for (int frame = 0; frame < 600; ++frame)
    {
        // Two seconds of a strummed guitar (peaks and attacks varying), then silence.
        const bool playing = frame < 120;
        // The product modulo 11 runs through 0 to 10 in mixed order, so peaks vary between 0.05
        // and 0.45 without a random source.
        const float peak = playing ? 0.05f + 0.4f * (float) ((frame * 37) % 11) / 10.0f : 0.0f;
        // Four attacks a second: 8 is about 9 dB and opens the ratio ramp fully, while 1 is 0 dB
        // and keeps it shut.
        const float attack = playing ? (frame % 15 == 0 ? 8.0f : 1.0f) : 1.0f;
        ear.peak = peak;
        ear.attack = attack;
        ref.level = peak;
        ref.other = attack;
        face::meterLevels (ear, dt);
        ref.step (dt);
        expectSame (ear, ref, ("frame " + std::to_string (frame)).c_str());
        EXPECT_EQ (ear.peak, 0.0f);
        EXPECT_EQ (ear.attack, 0.0f);
    }
    // Eight seconds of silence are 25 time constants of 0.32 s, far below the cut at 0.0001.
    EXPECT_EQ (ear.hold, 0.0f) << "an old attack fades to exactly 0";
    EXPECT_EQ (ear.fast, 0.0f);
}

TEST (SceneLevels, MappingEndsAndTheTimeConstantsOfSilence)
{
    // 0 dBFS maps to 1 (the followers jump with their attack constants), -50 dBFS to 0.
    worlds::Ear loud;
    loud.peak = 1.0f;
    face::meterLevels (loud, 0.1);
    EXPECT_NEAR (loud.smooth, 1 - std::exp (-0.1 / 0.12), 1e-6);
    EXPECT_NEAR (loud.fast, 1 - std::exp (-0.1 / 0.04), 1e-6);
    // The average was still 0 before this step, so the whole mapped level counts as onset.
    EXPECT_NEAR (loud.onset, 1.0, 1e-6);

    worlds::Ear quiet;
    // Just under -50 dB, so the mapping clamps to exactly 0 and the checks can ask for equality.
    quiet.peak = 0.00316f;
    face::meterLevels (quiet, 0.1);
    EXPECT_EQ (quiet.smooth, 0.0f);
    EXPECT_EQ (quiet.onset, 0.0f);

    // After sound, one second of silence: slow falls with 0.6 s, fast with 0.5 s.
    worlds::Ear ear;
    ear.smooth = 0.8f;
    ear.fast = 0.9f;
    for (int i = 0; i < 100; ++i)
        face::meterLevels (ear, 0.01);
    EXPECT_NEAR (ear.smooth, 0.8 * std::exp (-1.0 / 0.6), 1e-6);
    EXPECT_NEAR (ear.fast, 0.9 * std::exp (-1.0 / 0.5), 1e-6);
}

TEST (SceneLevels, ZeroTimeStepOnlyConsumesTheInputs)
{
    for (double dt : { 0.0, -0.5 })
    {
        // In order: peak, attack, smooth, hold, fast, onset. The values differ, so a mixed-up
        // field would show.
        worlds::Ear ear { 0.7f, 9.0f, 0.3f, 0.4f, 0.5f, 0.6f };
        face::meterLevels (ear, dt);
        EXPECT_EQ (ear.peak, 0.0f);
        EXPECT_EQ (ear.attack, 0.0f);
        EXPECT_EQ (ear.smooth, 0.3f);
        EXPECT_EQ (ear.hold, 0.4f);
        EXPECT_EQ (ear.fast, 0.5f);
        EXPECT_EQ (ear.onset, 0.6f);
    }
}

TEST (SceneLevels, AttackNeedsBothALevelAndARatio)
{
    // hit stays 0 while the mapped level is at most 0.05 or the ratio at most 10^0.2 (2 dB).
    const float atMostGate = std::pow (10.0f, (0.05f * 38.0f - 50.0f) / 20.0f); // mapped 0.05
    const struct
    {
        float peak, attack;
        bool hits;
    } cases[] = {
        { atMostGate * 0.999f, 1000.0f, false },
        { 1.0f, std::pow (10.0f, 0.2f) * 0.9999f, false },
        { 1.0f, 1.0f, false },
        { 0.0f, 1000.0f, false },
        { 1.0f, 10.0f, true },
        { atMostGate * 1.5f, 1000.0f, true },
    };
    for (const auto& c : cases)
    {
        worlds::Ear ear;
        ear.peak = c.peak;
        ear.attack = c.attack;
        face::meterLevels (ear, 1.0 / 60.0);
        EXPECT_EQ (ear.hold > 0.0f, c.hits) << c.peak << " " << c.attack;
    }

    // A full attack then decays with 0.32 s.
    worlds::Ear ear;
    ear.peak = 1.0f;
    ear.attack = 1.0e6f;
    face::meterLevels (ear, 0.01);
    ASSERT_EQ (ear.hold, 1.0f);
    // The first call consumed peak and attack, so these 50 steps are pure decay over 0.5 s.
    for (int i = 0; i < 50; ++i)
        face::meterLevels (ear, 0.01);
    EXPECT_NEAR (ear.hold, std::exp (-0.5 / 0.32), 1e-6);
}

TEST (SceneLevels, SmoothTwoPoleFollowsAUnitStepThroughItsThreeStages)
{
    std::array<float, 3> state {};
    double a = 0, b = 0, c = 0;
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < 240; ++i)
    {
        face::smoothTwoPole (state, 1.0f, dt);
        const double k = 1 - std::exp (-(double) dt / 0.15);
        // The order matters: each later stage takes the value its predecessor has just reached. In
        // the first step k is about 0.105, so a becomes 0.105 and b about 0.011; using the old a
        // would leave b at 0.
        a += (1 - a) * k;
        b += (a - b) * k;
        c += (b - c) * (1 - std::exp (-(double) dt / 0.2));
        ASSERT_NEAR (state[0], a, 1e-5) << i;
        ASSERT_NEAR (state[1], b, 1e-5) << i;
        ASSERT_NEAR (state[2], c, 1e-5) << i;
    }
    EXPECT_GT (state[0], state[1]) << "each stage lags the one before";
    EXPECT_GT (state[1], state[2]);

    const auto before = state;
    // The target differs from the state, so an unchanged result must come from the zero time step.
    face::smoothTwoPole (state, 0.0f, 0.0f);
    EXPECT_EQ (state, before) << "dt 0 changes nothing";
}
} // namespace
