#pragma once

namespace face
{
/** The spring that eases every animated value of the faces (knob halos, lights, button glows,
    lever handles). Owners set `target` and step it from a timer with a fixed time step,
    stopping the timer once `step` reports that it settled. A plain record: copy freely. */
struct Glide
{
    float position = 0.0f;    ///< the shown value
    float target = 0.0f;      ///< the value it moves to
    float velocity = 0.0f;    ///< units per second
    float stiffness = 900.0f; ///< spring constant, per second squared
    float damping = 42.0f;    ///< damping, per second

    /** Advances by dt seconds (semi-implicit Euler: the new velocity moves the position). Once
        within 0.0001 of the target and slower than 0.001 per second it snaps exactly onto the
        target, stops and returns false; true while still moving. */
    bool step (float dt) noexcept;
};
} // namespace face
