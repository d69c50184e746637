#pragma once

// The flight both skies share: the lever's target speed between its four detents, the ship's
// approach to it, and the smoothing ramp both draw with. The GL sky and the CPU star field fly
// at speeds of their own, so each hands its own table.

#include <array>

namespace vintry
{
/** Target speeds in travel units per second at CLEAN, EDGE, CRUNCH and HI-GAIN. */
using DetentSpeeds = std::array<float, 4>;

/** The GL sky's speeds. */
inline constexpr DetentSpeeds skySpeeds { 0.05f, 0.16f, 1.8f, 3.0f };

/** The CPU star field's speeds. */
inline constexpr DetentSpeeds fieldSpeeds { 0.05f, 0.16f, 0.42f, 1.6f };

/** The target for a lever at drive (0 at CLEAN, 1 at HI-GAIN), linear between detents. */
float targetSpeed (const DetentSpeeds& speeds, float drive) noexcept;

/** speed moved towards target over dt seconds: 0.9 s speeding up, 0.5 s slowing down. */
float approach (float speed, float target, float dt) noexcept;

/** How far the glow ahead has come up at a speed: 0 below 0.5, 1 from 1.6. */
float warpOf (float speed) noexcept;

/** t clamped to 0..1, then t²(3 − 2t). */
float ease (float t) noexcept;
} // namespace vintry
