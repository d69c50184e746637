#pragma once

// The GL sky without GL: the flight one frame is drawn from, stepped on the CPU, the twelve
// uniforms a state gives the shader, and a single-precision CPU twin of the shader for the
// tests and the art tool's still skies.

#include "face/SceneLevels.h"

#include <array>
#include <optional>

namespace vintry
{
/** The values one frame of the sky is drawn from. */
struct SkyState
{
    float speed = 0.05f;              ///< travel units per second
    double travel = 0.0;              ///< distance flown
    std::array<float, 3> smoother {}; ///< the steering after smoothTwoPole
    float slideRate = 0.0f;           ///< sideways sweep of the stars per second
    std::array<float, 4> drift {}, phase {};
    std::array<float, 2> cloudDrift {}, cloudPhase {};
    worlds::Ear ear; ///< peak, attack and the followers the shines are drawn from
};

/** The state a first frame is drawn from: the flight at its start, settled at the lever's
    position value (0..1), nothing stepped. */
SkyState firstFrameState (float value) noexcept;

/** One step of dt seconds (clamped to 0..0.05, so a clock running backwards advances nothing)
    towards the lever's drive (0..1) with the steering; heard is what the guitar gave since the
    last step, or none when the sky may not listen. */
void stepSky (SkyState& state, double dt, float drive, float steer, std::optional<worlds::Ear::Heard> heard) noexcept;

/** The shader's uniforms, in the order the program looks them up. */
struct SkyUniforms
{
    std::array<float, 2> origin {}; ///< windshield's bottom-left corner, device pixels, bottom-left based
    std::array<float, 2> size {};   ///< windshield's size in device pixels
    float travel = 0.0f, speed = 0.0f, warp = 0.0f, focus = 0.0f, roll = 0.0f, slide = 0.0f;
    std::array<float, 4> drift {};
    std::array<float, 2> cloudDrift {};
    float shine = 0.0f, cloudShine = 0.0f;

    /** The uniforms' names, in the same order. */
    static const std::array<const char*, 12>& names();
};

/** The uniforms of a state for a windshield at origin (x, y) of size (w, h). */
SkyUniforms skyUniforms (const SkyState& state, float originX, float originY, float width, float height) noexcept;

/** One pixel of the shader: rgb as the shader writes it (unclamped), and star, the part of it
    the stars add (summed over the three channels), for tests that keep to the sky between
    stars. */
struct SkyColour
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
    float star = 0.0f;
};

/** The shader's colour at a pixel centre (x, y), device pixels, bottom-left based. With
    everyCell the star loops visit nine cells whatever the speed. */
SkyColour skyPixel (const SkyUniforms& u, float x, float y, bool everyCell = false) noexcept;
} // namespace vintry
