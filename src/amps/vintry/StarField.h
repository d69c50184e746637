#pragma once

// The CPU star field's flight as plain numbers: 700 stars in perspective, two nebula sprites
// swelling half a cycle apart, all drawn from one generator of fixed seed, so a field is the
// same every time it is made. vintry::Space draws it.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace vintry
{
struct Star
{
    float x = 0.0f;    ///< −1.6..1.6, half sky widths
    float y = 0.0f;    ///< −0.45..0.45
    float z = 1.0f;    ///< depth: 1 far, towards 0 near
    float tint = 0.0f; ///< 0..1, picks the colour
};

struct Cloud
{
    int image = 0;      ///< which nebula
    float phase = 0.0f; ///< 0..1 through its pass
    float angle = 0.0f; ///< radians
    float slide = 0.0f;
    float xOffset = 0.0f; ///< −0.5..0.5
    float yOffset = 0.0f; ///< −0.2..0.2
};

class StarField
{
public:
    static constexpr int starCount = 700;
    static constexpr int nebulaWidth = 480, nebulaHeight = 240;
    static constexpr int seed = 3239;

    StarField();

    /** Places one star anew: anywhere in depth when fresh, else at the far end. */
    void respawn (Star& star, bool fresh);

    /** One nebula sprite from the generator's next 258 draws. */
    static juce::Image makeNebula (juce::Random& random);

    /** The three nebulae every field shows. The seed makes them the same every time, so they
        are made once in a process, by a generator standing where a field's would. */
    static const std::array<juce::Image, 3>& nebulae();

    /** One step of dt seconds (clamped by the caller) towards the lever's drive (0..1) with
        the steering. */
    void step (float dt, float drive, float steer);

    std::array<Star, starCount> stars;
    std::array<Cloud, 2> clouds;
    juce::Random random { seed };
    float speed = 0.04f;
    std::array<float, 3> smoother {};
    float drift = 0.0f; ///< sideways sweep per second

private:
    void turnCloud (Cloud& cloud);
};
} // namespace vintry
