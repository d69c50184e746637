#include "amps/ostrel/PlainsDrive.h"

#include <algorithm>
#include <cmath>

namespace ostrel
{
int PlainsDrive::setGear (int gear)
{
    state.gear = std::clamp (gear, 1, state.gearCount);
    return state.gear;
}

void PlainsDrive::setSteer (float s)
{
    state.steer = std::clamp (s, -1.0f, 1.0f);
}

void PlainsDrive::hear (float level, float attack)
{
    state.ear.peak = std::max (std::abs (level), state.ear.peak);
    state.ear.attack = std::max (attack, state.ear.attack);
}

void PlainsDrive::startAt (double x, double z, double heading)
{
    state.build();
    state.reset (x, z, heading, state.gear, state.turbo);
}

bool PlainsDrive::build()
{
    // The picture's programs are not written yet; building the field set now would only cost
    // the GL thread a second before failing.
    errorText = "the Plains world is not drawn yet";
    return false;
}

void PlainsDrive::setPasses (int n)
{
    drawCount = std::clamp (n, 1, 16);
}
} // namespace ostrel
