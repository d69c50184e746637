#include "face/Glide.h"

#include <cmath>

namespace face
{
bool Glide::step (float dt) noexcept
{
    velocity += ((target - position) * stiffness - velocity * damping) * dt;
    position += velocity * dt;
    // Snapping ends the motion exactly, so a timer driven by the result stops for good.
    if (std::abs (target - position) < 0.0001f && std::abs (velocity) < 0.001f)
    {
        position = target;
        velocity = 0.0f;
        return false;
    }
    return true;
}
} // namespace face
