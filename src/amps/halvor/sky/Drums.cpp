#include "amps/halvor/sky/Drums.h"

#include "amps/halvor/sky/Math.h"

#include <algorithm>
#include <cmath>

namespace halvor
{
namespace
{
constexpr int letterFace[12] { 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7 };
constexpr int sharpFace[12] { 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0 };

// The longest span one call moves the drum. A clock that jumps (a stalled host, a suspended
// machine) would otherwise hold the message thread in the loop; a drum settles long before.
constexpr double longestStep = 10.0;

int modulo (int value, int by)
{
    const int r = value % by;
    return r < 0 ? r + by : r;
}

// The target back into 0 … 7, the position keeping its distance to it.
void wrap (Spring& s)
{
    const int turns = 8 * (int) std::floor (s.target / 8.0);
    s.target -= turns;
    s.position -= turns;
}
} // namespace

void Spring::advance (double dt)
{
    if (! std::isfinite (dt))
        return;
    dt = std::min (dt, longestStep);
    int k = (int) std::ceil (120.0 * dt);
    if (k < 2)
        k = 1;
    const double h = dt / (double) k;
    for (int i = 0; i < k; ++i)
    {
        const double acceleration = 400.0 * ((double) target - position) - 24.8 * velocity;
        velocity += acceleration * h;
        position += velocity * h;
    }
}

void Spring::toBlank()
{
    const int r = modulo (target, 8);
    if (r != 0)
        target += r > 4 ? 8 - r : -r;
    wrap (*this);
}

void NoteDrums::showNote (unsigned n)
{
    if (n >= 12)
    {
        if (shown == -1)
            return;
        letter.toBlank();
        sharp.toBlank();
        shown = -1;
        return;
    }
    const int note = (int) n;
    if (note == shown)
        return;

    const int forward = modulo (letterFace[note] - modulo (letter.target, 8), 8);
    const int backward = forward > 0 ? forward - 8 : 0;
    const bool backIsShorter = forward > 0 && 8 - forward < forward;
    int direction = backIsShorter ? -1 : 1;
    if (shown >= 0)
    {
        const int s = modulo (note - shown, 12) - 6;
        if (s < 0)
            direction = 1; // up by one to five semitones
        else if (s > 0)
            direction = -1; // down by one to five
    }
    if (sharpFace[note] != (modulo (sharp.target, 8) % 2))
        sharp.target += direction;
    shown = note;
    letter.target += direction > 0 ? forward : backward;
    wrap (letter);
    wrap (sharp);
}

double approach (double from, double to, double tau, double dt)
{
    if (tau <= 0.0)
        return to;
    return from + (to - from) * (1.0 - math::exp (-dt / tau));
}
} // namespace halvor
