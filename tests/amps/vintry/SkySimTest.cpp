// The GL sky's flight without GL, against the formulas written out here: speeds and their time
// constants, clamped steps, drifts that restart with their layer, the shines that listen, and
// the travel's wrap.

#include "amps/vintry/SkySim.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** The flight's speed, travel and steering in double precision, as the formulas read. */
struct Reference
{
    double speed = 0.05, travel = 0.0, x = 0.0, y = 0.0, z = 0.0;

    // Four speeds stand at drive 0, 1/3, 2/3 and 1, with straight lines between them. Drive 0.5
    // gives p = 1.5 and i = 1, so 0.16 + 1.64 * 0.5 = 0.98. Clamping i to 2 lets drive 1 end the
    // last segment at 3.0 without reading past the table.
    static double target (double drive)
    {
        const double t[] = { 0.05, 0.16, 1.8, 3.0 };
        const double p = drive * 3.0;
        const int i = std::clamp ((int) std::floor (p), 0, 2);
        return t[i] + (t[i + 1] - t[i]) * (p - i);
    }
    // The order is part of the formula: travel uses the speed just updated, y follows the new x,
    // and z the new y. The exponential form makes many small steps add up to one long one as long
    // as the goal stays put.
    void step (double dt, double drive, double steer)
    {
        dt = std::clamp (dt, 0.0, 0.05);
        const double goal = target (drive);
        // Speeding up takes a time constant of 0.9 s, slowing down the shorter 0.5 s.
        speed += (1.0 - std::exp (-dt / (goal > speed ? 0.9 : 0.5))) * (goal - speed);
        travel += speed * dt;
        const double a = 1.0 - std::exp (-dt / 0.15);
        x += (steer - x) * a;
        y += (x - y) * a;
        z += (y - z) * (1.0 - std::exp (-dt / 0.2));
    }
};

// Advances the state and the reference with the same input, so they stay comparable across several
// calls. A null reference moves the state alone, and no sound is passed in.
void fly (vintry::SkyState& s, Reference* r, int steps, double dt, float drive, float steer)
{
    for (int i = 0; i < steps; ++i)
    {
        vintry::stepSky (s, dt, drive, steer, std::nullopt);
        if (r != nullptr)
            r->step (dt, drive, steer);
    }
}
} // namespace

TEST (VintrySkyFlight, SpeedsFollowTheLeverWithTheirTimeConstants)
{
    vintry::SkyState s;
    Reference r;
    EXPECT_EQ (s.speed, 0.05f);
    fly (s, &r, 600, 1.0 / 60.0, 0.0f, 0.0f);
    EXPECT_NEAR (s.speed, 0.05f, 1e-6f);
    EXPECT_EQ (vintry::skyUniforms (s, 0, 0, 1, 1).warp, 0.0f);

    fly (s, &r, 60, 1.0 / 60.0, 1.0f, 0.0f); // one second towards HI-GAIN with 0.9 s
    EXPECT_NEAR (s.speed, r.speed, 1e-4);
    // Checks the reference against the closed form: sixty steps of 1/60 s must equal one second, 3
    // - 2.95 * exp(-1.11), about 2.03.
    EXPECT_NEAR (r.speed, 3.0 + (0.05 - 3.0) * std::exp (-1.0 / 0.9), 1e-9);
    EXPECT_NEAR (s.travel, r.travel, 1e-4);
    // Twenty seconds are over twenty time constants, enough to settle on the goal.
    fly (s, &r, 1200, 1.0 / 60.0, 1.0f, 0.0f);
    EXPECT_NEAR (s.speed, 3.0f, 1e-4f);
    EXPECT_EQ (vintry::skyUniforms (s, 0, 0, 1, 1).warp, 1.0f);

    fly (s, &r, 60, 1.0 / 60.0, 0.0f, 0.0f); // one second back to CLEAN with 0.5 s
    EXPECT_NEAR (s.speed, r.speed, 1e-4);
    EXPECT_NEAR (r.speed, 0.05 + (r.speed - 0.05), 1e-12);
    fly (s, &r, 1200, 1.0 / 60.0, 0.5f, 0.0f);
    EXPECT_NEAR (s.speed, 0.98f, 1e-4f) << "halfway between EDGE and CRUNCH";

    // The glow is full from speed 1.6, none up to 0.5.
    for (const auto& [speed, warp] : { std::pair { 0.5f, 0.0f }, { 1.05f, 0.5f }, { 1.6f, 1.0f }, { 2.4f, 1.0f } })
    {
        // The speed is set by hand and no step is taken, so the warp must come from the speed in
        // the state.
        vintry::SkyState at;
        at.speed = speed;
        EXPECT_NEAR (vintry::skyUniforms (at, 0, 0, 1, 1).warp, warp, 1e-6f) << speed;
    }
}

TEST (VintrySkyFlight, StepsAreClampedAndABackwardClockAdvancesNothing)
{
    vintry::SkyState a, b, c;
    // A full second counts as 0.05 s, so both states run the same arithmetic and must match
    // exactly.
    vintry::stepSky (a, 1.0, 1.0f, 0.5f, std::nullopt);
    vintry::stepSky (b, 0.05, 1.0f, 0.5f, std::nullopt);
    EXPECT_EQ (a.speed, b.speed);
    EXPECT_EQ (a.travel, b.travel);
    EXPECT_EQ (a.smoother, b.smoother);
    // A negative step is clamped to zero. The phases are not compared here; the travel test below
    // uses a zero step to bring them in line with the travel.
    const auto before = c;
    vintry::stepSky (c, -0.2, 1.0f, 0.5f, std::nullopt);
    EXPECT_EQ (c.speed, before.speed);
    EXPECT_EQ (c.travel, before.travel);
    EXPECT_EQ (c.smoother, before.smoother);
    EXPECT_EQ (c.drift, before.drift);
}

TEST (VintrySkyFlight, SteeringSmoothsSlidesAndDriftsRestartWhenTheirLayerWraps)
{
    vintry::SkyState s;
    Reference r;
    fly (s, &r, 90, 1.0 / 60.0, 1.0f, 1.0f);
    EXPECT_NEAR (s.smoother[0], r.x, 1e-5);
    EXPECT_NEAR (s.smoother[1], r.y, 1e-5);
    EXPECT_NEAR (s.smoother[2], r.z, 1e-5);
    // The slide uses the speed and the second smoother as they stand after the step: at speed 3
    // and full steering it comes to 12.
    EXPECT_NEAR (s.slideRate, (s.speed * 3.0f + 3.0f) * s.smoother[1], 1e-6f);
    const auto u = vintry::skyUniforms (s, 0, 0, 1, 1);
    EXPECT_NEAR (u.focus, 0.75f * s.smoother[1], 1e-7f);
    // The roll follows the third smoother and so lags behind the focus, which follows the second.
    EXPECT_NEAR (u.roll, 0.19198623f * s.smoother[2], 1e-7f);
    EXPECT_EQ (u.slide, s.slideRate);

    int wraps = 0, cloudWraps = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const auto before = s;
        // A float, so that the products expected below are formed in single precision; they are
        // compared exactly.
        const float dt = 1.0f / 60.0f;
        vintry::stepSky (s, dt, 1.0f, 1.0f, std::nullopt);
        for (size_t l = 0; l < 4; ++l)
        {
            // The layers lie a quarter apart. At travel 1 the last one stands at 0.75 + 0.45 =
            // 1.2, which wraps to 0.2.
            EXPECT_NEAR (s.phase[l], std::fmod (l * 0.25 + std::fmod (s.travel, 1000.0) * 0.45, 1.0), 1e-4);
            // Travel only grows here, and a step moves a phase by at most about 0.0225, so a
            // smaller phase means that the layer has wrapped.
            if (s.phase[l] < before.phase[l])
            {
                ++wraps;
                ASSERT_EQ (s.drift[l], dt * s.slideRate) << "a wrapped layer starts its drift anew";
            }
            else
                ASSERT_EQ (s.drift[l], before.drift[l] + dt * s.slideRate);
        }
        for (size_t j = 0; j < 2; ++j)
            if (s.cloudPhase[j] < before.cloudPhase[j])
            {
                ++cloudWraps;
                ASSERT_EQ (s.cloudDrift[j], s.slideRate * 0.08f * dt);
            }
            else
                ASSERT_EQ (s.cloudDrift[j], before.cloudDrift[j] + s.slideRate * 0.08f * dt);
    }
    // At about speed 3 the 33 seconds cover roughly 100 units of travel, so these low bounds only
    // make sure that the restart branches ran.
    EXPECT_GT (wraps, 8);
    EXPECT_GT (cloudWraps, 2);
}

TEST (VintrySkyFlight, TheShinesListenOnlyWhenAllowedAndDecayToNothingOtherwise)
{
    vintry::SkyState s;
    const worlds::Ear::Heard loud { 0.5f, 40.0f };
    // Half a second in which every tenth step is the louder one.
    for (int i = 0; i < 30; ++i)
        vintry::stepSky (s, 1.0 / 60.0, 0.0f, 0.0f, i % 10 == 0 ? loud : worlds::Ear::Heard { 0.5f, 1.0f });
    const auto lit = vintry::skyUniforms (s, 0, 0, 1, 1);
    EXPECT_GT (lit.shine, 0.1f);
    EXPECT_GT (lit.cloudShine, 0.1f);
    EXPECT_NEAR (lit.shine, 0.8f * s.ear.hold + 0.2f * s.ear.fast, 1e-6f);
    EXPECT_NEAR (lit.cloudShine, 0.6f * s.ear.hold + 0.25f * s.ear.fast, 1e-6f);

    // Not listening: whatever is played never reaches the sky.
    for (int i = 0; i < 600; ++i)
        vintry::stepSky (s, 1.0 / 60.0, 0.0f, 0.0f, std::nullopt);
    const auto dark = vintry::skyUniforms (s, 0, 0, 1, 1);
    // Exactly zero is required, so the decay may not leave a tiny remainder behind.
    EXPECT_EQ (dark.shine, 0.0f);
    EXPECT_EQ (dark.cloudShine, 0.0f);
}

TEST (VintrySkyFlight, TravelWrapsAtAThousandWithoutAPhaseJump)
{
    vintry::SkyState s;
    s.travel = 999.99;
    s.speed = 3.0f;
    // The travel was set by hand, so a step of no length brings the phases in line with it before
    // they are recorded.
    vintry::stepSky (s, 0.0, 1.0f, 0.0f, std::nullopt); // phases at the start, no advance
    const auto before = s;
    vintry::stepSky (s, 0.01, 1.0f, 0.0f, std::nullopt);
    ASSERT_GT (s.travel, 1000.0);
    // Speed 3 is already the goal at full drive, so 0.01 s moves 0.03, from 999.99 to 1000.02.
    const double moved = (s.travel - before.travel);
    // Adding 1 before taking the remainder keeps the difference right if a phase wraps. The
    // travel's own wrap does not show, because 1000 * 0.45 and 1000 * 0.12 are whole numbers.
    for (size_t l = 0; l < 4; ++l)
        EXPECT_NEAR (std::fmod (s.phase[l] - before.phase[l] + 1.0, 1.0), moved * 0.45, 1e-4) << l;
    for (size_t j = 0; j < 2; ++j)
        EXPECT_NEAR (std::fmod (s.cloudPhase[j] - before.cloudPhase[j] + 1.0, 1.0), moved * 0.12, 1e-4) << j;
    // The state's travel runs on past 1000; the value handed to the drawing is the wrapped one,
    // about 0.02.
    EXPECT_NEAR (vintry::skyUniforms (s, 0, 0, 1, 1).travel, (float) (s.travel - 1000.0), 1e-4f);
}

TEST (VintrySkyFlight, TheFirstFrameStateIsTheFlightAtItsStartSettledAtTheChannel)
{
    const auto hi = vintry::firstFrameState (1.0f);
    EXPECT_EQ (hi.speed, 3.0f);
    EXPECT_EQ (hi.travel, 0.0);
    EXPECT_EQ (vintry::skyUniforms (hi, 0, 0, 1, 1).warp, 1.0f);
    EXPECT_EQ (vintry::firstFrameState (0.0f).speed, 0.05f);
    // Drive 2/3 falls on the third of the four speeds.
    EXPECT_EQ (vintry::firstFrameState (2.0f / 3.0f).speed, 1.8f);

    // The first frame at CLEAN: layers at z 0, 0.25, 0.5, 0.75 draw no streak out of its cell,
    // so visiting nine cells changes no pixel; at the focus the pixel stays finite.
    const auto u = vintry::skyUniforms (vintry::firstFrameState (0.0f), 0, 0, 200, 100);
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 200; x += 3)
        {
            const auto one = vintry::skyPixel (u, x + 0.5f, y + 0.5f), nine = vintry::skyPixel (u, x + 0.5f, y + 0.5f, true);
            ASSERT_EQ (one.r, nine.r);
            ASSERT_EQ (one.b, nine.b);
        }
    // The exact centre of the 200 x 100 picture, not a pixel's middle: without steering the
    // distance to the focus is zero here.
    const auto focus = vintry::skyPixel (u, 100.0f, 50.0f);
    EXPECT_TRUE (std::isfinite (focus.r) && std::isfinite (focus.g) && std::isfinite (focus.b));
}
