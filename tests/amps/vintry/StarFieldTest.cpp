// The CPU star field as numbers: the generator against an LCG of its own, nebula pixels against
// the test's own evaluation of their steps, and the flight's speeds, wraps, respawns and cloud
// turns step by step.

#include "amps/vintry/StarField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
/** The framework's generator written out: the 48-bit LCG, the 32 bits above the lowest 16 over
    2^32 as a float, capped below 1. */
struct Lcg
{
    uint64_t state;
    explicit Lcg (uint64_t seed) : state (seed) {}
    float next()
    {
        state = (state * 0x5DEECE66DULL + 11) & ((1ULL << 48) - 1);
        const auto bits = (uint32_t) (state >> 16);
        const float f = (float) bits / 4294967296.0f;
        return f >= 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : f;
    }
};

/** The nebula steps in double precision, from the draws of a generator standing where the
    field's stands after its stars. */
struct NebulaReference
{
    double table[256];
    double ox, oy;

    explicit NebulaReference (Lcg& g)
    {
        for (auto& v : table)
            v = g.next();
        ox = g.next() * 50.0;
        oy = g.next() * 50.0;
    }
    double value (uint32_t k) const { return table[((k >> 13) ^ k) % 256]; }
    double noise (double px, double py) const
    {
        const double ix = std::floor (px), iy = std::floor (py);
        const uint32_t h = (uint32_t) (int64_t) ix * 374761393u + (uint32_t) (int64_t) iy * 668265263u;
        const double a = value (h), b = value (h + 374761393u), c = value (h + 668265263u), d = value (h + 1043026656u);
        const auto ease = [] (double f) { return f * f * (3 - 2 * f); };
        const double ux = ease (px - ix), uy = ease (py - iy);
        return a + (b - a) * ux + (c - a) * uy + (a - b - c + d) * ux * uy;
    }
    double fbm (double x, double y) const
    {
        double sum = 0, amp = 0.5;
        for (int o = 0; o < 5; ++o, amp *= 0.5, x *= 2.03, y *= 2.03)
            sum += amp * noise (x, y);
        return sum;
    }
    static double s (double t)
    {
        t = std::clamp (t, 0.0, 1.0);
        return t * t * (3 - 2 * t);
    }
    juce::PixelARGB pixel (int j, int i) const
    {
        const double nx = j / 480.0 * 3.2 + ox, ny = i / 240.0 * 1.6 + oy;
        const double qx = fbm (nx, ny), qy = fbm (nx + 5.2, ny + 1.3);
        const double d = fbm (nx + 3.5 * qx, ny + 3.5 * qy);
        const double u = std::hypot ((j / 480.0 - 0.5) * 2, (i / 240.0 - 0.5) * 2);
        const double v = std::clamp ((u - 0.55) / 0.45, 0.0, 1.0);
        auto c = juce::Colour (0xff2a1260).interpolatedWith (juce::Colour (0xff6a2bb8), (float) s ((d - 0.45) * 4));
        c = c.interpolatedWith (juce::Colour (0xffb04aa8), (float) s ((d - 0.68) / 0.22));
        c = c.interpolatedWith (juce::Colour (0xffff8a3d), (float) (s ((fbm (2 * nx + 9, 2 * ny) - 0.8) / 0.15) * 0.7));
        const double alpha = s ((d - 0.42) / 0.36) * (1 - s (v)) * 0.85;
        return c.withAlpha ((juce::uint8) std::lround (std::clamp (alpha, 0.0, 1.0) * 255)).getPixelARGB();
    }
};

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (VintryStarField, TwoFieldsAreTheSameAndTheirDrawsFollowTheGenerator)
{
    const vintry::StarField a, b;
    for (int i = 0; i < vintry::StarField::starCount; ++i)
    {
        const auto &s = a.stars[(size_t) i], &t = b.stars[(size_t) i];
        ASSERT_TRUE (s.x == t.x && s.y == t.y && s.z == t.z && s.tint == t.tint) << i;
    }
    for (size_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ (a.clouds[c].image, b.clouds[c].image);
        EXPECT_EQ (a.clouds[c].angle, b.clouds[c].angle);
        EXPECT_EQ (a.clouds[c].xOffset, b.clouds[c].xOffset);
        EXPECT_EQ (a.clouds[c].yOffset, b.clouds[c].yOffset);
    }

    // The stars take the first 2800 draws in order, four each; three nebulae 258 each; then the
    // clouds three each.
    Lcg g (3239);
    for (int i = 0; i < 3; ++i)
    {
        const auto& s = a.stars[(size_t) i];
        EXPECT_EQ (s.x, (g.next() * 2.0f - 1.0f) * 1.6f);
        EXPECT_EQ (s.y, (g.next() * 2.0f - 1.0f) * 0.45f);
        EXPECT_EQ (s.z, g.next() * 0.95f + 0.05f);
        EXPECT_EQ (s.tint, g.next());
    }
    for (int i = 3 * 4; i < 700 * 4 + 3 * 258; ++i)
        g.next();
    EXPECT_EQ (a.clouds[0].image, 0);
    EXPECT_EQ (a.clouds[1].image, 1);
    EXPECT_EQ (a.clouds[0].phase, 0.0f);
    EXPECT_EQ (a.clouds[1].phase, 0.5f);
    for (const auto& cloud : a.clouds)
    {
        EXPECT_FLOAT_EQ (cloud.angle, g.next() * juce::MathConstants<float>::twoPi);
        EXPECT_EQ (cloud.xOffset, g.next() - 0.5f);
        EXPECT_EQ (cloud.yOffset, (g.next() - 0.5f) * 0.4f);
        EXPECT_EQ (cloud.slide, 0.0f);
    }
    EXPECT_EQ (a.speed, 0.04f);

    // The generator stands where the reference does.
    auto rest = a.random;
    EXPECT_EQ (rest.nextFloat(), g.next());
}

TEST (VintryStarField, NebulaPixelsFollowTheirStepsAndAreMadeAlikeEveryTime)
{
    const auto& shared = vintry::StarField::nebulae();
    Lcg g (3239);
    for (int i = 0; i < 700 * 4; ++i)
        g.next();
    juce::Random made (3239);
    for (int i = 0; i < 700 * 4; ++i)
        made.nextFloat();
    for (size_t n = 0; n < 3; ++n)
    {
        const NebulaReference reference (g);
        const auto& image = shared[n];
        ASSERT_EQ (image.getWidth(), 480);
        ASSERT_EQ (image.getHeight(), 240);
        ASSERT_TRUE (image.isARGB());
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int opaque = 0;
        for (int k = 0; k < 480 * 240; k += 997)
        {
            const int j = k % 480, i = k / 480;
            const auto expected = reference.pixel (j, i);
            const auto actual = *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (j, i));
            EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), 1) << n << " at " << j << ", " << i;
            EXPECT_NEAR (actual.getRed(), expected.getRed(), 1) << n << " at " << j << ", " << i;
            EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 1) << n << " at " << j << ", " << i;
            EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 1) << n << " at " << j << ", " << i;
            opaque += expected.getAlpha() > 0;
        }
        EXPECT_GT (opaque, 0) << "every point chosen fell in a clear part of nebula " << n;
        // The corners lie beyond the fade at the edge.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);

        // A nebula made anew from the same draws is the same picture.
        EXPECT_TRUE (sameImage (vintry::StarField::makeNebula (made), image)) << n;
    }
    EXPECT_TRUE (sameImage (vintry::StarField::nebulae()[0], shared[0]));
}

TEST (VintryStarField, SpeedSettlesAtEachEndWithItsTimeConstants)
{
    vintry::StarField field;
    EXPECT_EQ (field.speed, 0.04f);
    for (int i = 0; i < 1000; ++i)
        field.step (0.01f, 1.0f, 0.0f);
    EXPECT_NEAR (field.speed, 1.6f, 1e-4f);
    for (int i = 0; i < 1000; ++i)
        field.step (0.01f, 0.0f, 0.0f);
    EXPECT_NEAR (field.speed, 0.05f, 1e-4f);

    // One second up from CLEAN to HI-GAIN with 0.9 s, one back with 0.5 s.
    for (int i = 0; i < 100; ++i)
        field.step (0.01f, 1.0f, 0.0f);
    const double up = 1.6 + (0.05 - 1.6) * std::exp (-1.0 / 0.9);
    EXPECT_NEAR (field.speed, up, 1e-3);
    for (int i = 0; i < 100; ++i)
        field.step (0.01f, 0.0f, 0.0f);
    EXPECT_NEAR (field.speed, 0.05 + (up - 0.05) * std::exp (-1.0 / 0.5), 1e-3);

    // Between detents the target is interpolated: EDGE to CRUNCH halfway.
    for (int i = 0; i < 2000; ++i)
        field.step (0.01f, 0.5f, 0.0f);
    EXPECT_NEAR (field.speed, 0.16f + (0.42f - 0.16f) * 0.5f, 1e-4f);
}

TEST (VintryStarField, StarsWrapSidewaysAndRespawnFarAway)
{
    vintry::StarField field;
    field.smoother = { 1.0f, 1.0f, 1.0f };
    field.speed = 1.0f;
    auto& crossing = field.stars[0];
    crossing = { -1.599f, 0.2f, 0.5f, 0.3f };
    auto& arriving = field.stars[1];
    arriving = { 0.4f, -0.1f, 0.031f, 0.5f };
    auto& right = field.stars[2];
    right = { 1.599f, 0.1f, 0.6f, 0.5f };

    auto expectedRandom = field.random;
    field.step (0.01f, 1.0f, 1.0f);
    const float drift = field.drift;
    ASSERT_GT (drift, 0.0f);
    EXPECT_NEAR (crossing.x, -1.599f - 0.01f * drift + 3.2f, 1e-5f);
    EXPECT_EQ (crossing.y, 0.2f);
    EXPECT_FLOAT_EQ (crossing.z, 0.5f - 0.01f * field.speed);
    EXPECT_FLOAT_EQ (right.x, 1.599f - 0.01f * drift);

    // The arriving star reached 0.03: it starts again at the far end, from the next draws.
    EXPECT_EQ (arriving.z, 1.0f);
    EXPECT_EQ (arriving.x, (expectedRandom.nextFloat() * 2.0f - 1.0f) * 1.6f);
    EXPECT_EQ (arriving.y, (expectedRandom.nextFloat() * 2.0f - 1.0f) * 0.45f);
    EXPECT_EQ (arriving.tint, expectedRandom.nextFloat());

    // Drifting the other way a star past 1.6 reappears 3.2 to the left.
    field.smoother = { -1.0f, -1.0f, -1.0f };
    right.x = 1.5999f;
    field.step (0.01f, 1.0f, -1.0f);
    EXPECT_LT (field.drift, 0.0f);
    EXPECT_NEAR (right.x, 1.5999f - 0.01f * field.drift - 3.2f, 1e-5f);
}

TEST (VintryStarField, ACloudPassingItsEndTurnsToTheNextImageWithFreshPlaces)
{
    vintry::StarField field;
    for (const int expected : { 2, 1, 0 })
    {
        auto& cloud = field.clouds[0];
        cloud.phase = 0.9999f;
        cloud.slide = 0.3f;
        // Stars that reach no respawn in this step, so the cloud's draws are the next ones.
        for (auto& star : field.stars)
            star.z = 0.9f;
        auto next = field.random;
        field.step (0.01f, 0.0f, 0.0f);
        EXPECT_EQ (cloud.image, expected);
        EXPECT_EQ (cloud.slide, 0.0f);
        EXPECT_LT (cloud.phase, 0.01f);
        EXPECT_FLOAT_EQ (cloud.angle, next.nextFloat() * juce::MathConstants<float>::twoPi);
        EXPECT_EQ (cloud.xOffset, next.nextFloat() - 0.5f);
        EXPECT_EQ (cloud.yOffset, (next.nextFloat() - 0.5f) * 0.4f);
    }
    // The other cloud, half a cycle on, did not turn.
    EXPECT_EQ (field.clouds[1].image, 1);
}
