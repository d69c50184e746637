// The face spring, checked against the figures its users are tuned by.

#include "face/Glide.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// One frame at 60 per second, the time step of each step() call here.
constexpr float tick = 1.0f / 60.0f;

TEST (Glide, SettlesExactlyOnItsTargetAndStaysStoppedUntilTheTargetMoves)
{
    face::Glide glide;
    glide.target = 1.0f;
    int ticks = 0;
    // step() returns true while the spring is moving. The limit of 1000 ticks turns a spring that
    // never settles into a failure instead of an endless loop.
    while (glide.step (tick))
        ASSERT_LT (++ticks, 1000) << "never settled";
    // Exact equality is meant: on stopping, the spring must land on the target itself, with no
    // small remainder.
    EXPECT_EQ (glide.position, 1.0f);
    EXPECT_EQ (glide.velocity, 0.0f);
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE (glide.step (tick)) << "call " << i << " after settling";
    EXPECT_EQ (glide.position, 1.0f);

    glide.target = 0.5f;
    // Moving the target is enough to start it again; no other call is needed.
    EXPECT_TRUE (glide.step (tick));
    EXPECT_LT (glide.position, 1.0f);
}

TEST (Glide, AtRestOnItsTargetReportsStoppedAtOnce)
{
    for (float at : { 0.0f, 3.5f, -2.0f })
    {
        face::Glide glide;
        glide.position = glide.target = at;
        EXPECT_FALSE (glide.step (tick)) << at;
        EXPECT_EQ (glide.position, at);
    }
}

// The levers' spring (260, 22) is a little under critical damping.
TEST (Glide, LeverSpringOvershootsOneDetentByUnderThreePercentAndSettlesInAbout44Ticks)
{
    face::Glide glide;
    glide.stiffness = 260.0f;
    glide.damping = 22.0f;
    glide.target = 1.0f;
    float highest = 0.0f;
    // Starts at 1 so that the last step, the one that returns false and ends the loop, is counted
    // too.
    int ticks = 1;
    for (; glide.step (tick); ++ticks)
    {
        highest = std::max (highest, glide.position);
        ASSERT_LT (ticks, 1000);
    }
    EXPECT_GT (highest, 1.0f) << "under critical damping it passes the detent";
    EXPECT_LT (highest - 1.0f, 0.03f);
    // 44 ticks at 60 per second are about 0.73 s.
    EXPECT_NEAR (ticks, 44, 2);
    EXPECT_EQ (glide.position, 1.0f);
}
} // namespace
