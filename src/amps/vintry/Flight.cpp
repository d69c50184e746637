/*
 * Pure arithmetic from lever to speed to glow and easing; no state is kept between calls, so each
 * sky holds its own speed.
 */
#include "amps/vintry/Flight.h"

#include <algorithm>
#include <cmath>

namespace vintry
{
float targetSpeed (const DetentSpeeds& speeds, float drive) noexcept
{
    const float p = drive * 3.0f;
    // The clamp keeps i + 1 inside the table: drive 1 gives p = 3 but i = 2, so the last segment
    // is read at its far end, speeds[3].
    const int i = std::clamp ((int) std::floor (p), 0, 2);
    return speeds[(size_t) i] + (speeds[(size_t) i + 1] - speeds[(size_t) i]) * (p - (float) i);
}

float approach (float speed, float target, float dt) noexcept
{
    const float tau = target > speed ? 0.9f : 0.5f;
    return speed + (1.0f - std::exp (-dt / tau)) * (target - speed);
}

float warpOf (float speed) noexcept
{
    return std::clamp ((speed - 0.5f) / 1.1f, 0.0f, 1.0f);
}

float ease (float t) noexcept
{
    t = std::clamp (t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
} // namespace vintry
