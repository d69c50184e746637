#include "amps/ostrel/IceDrive.h"

#include <algorithm>
#include <cmath>

namespace kelbry
{
int IceDrive::setGear (int gear)
{
    state.gear = std::clamp (gear, 1, state.gearCount);
    return state.gear;
}

void IceDrive::setSteer (float s)
{
    state.steer = std::clamp (s, -1.0f, 1.0f);
}

void IceDrive::hear (float level, float attack)
{
    state.ear.peak = std::max (std::abs (level), state.ear.peak);
    state.ear.attack = std::max (attack, state.ear.attack);
}

void IceDrive::startAt (double x, double z, double heading)
{
    state.build();
    state.reset (x, z, heading, state.gear, state.turbo);
}

void IceDrive::setClock (double seconds, double metres)
{
    state.clock = seconds;
    state.odometer = metres;
}

bool IceDrive::build()
{
    // The picture's scene is not written yet; building the field set now would only cost the
    // GL thread a second before failing.
    errorText = "the Ice world is not drawn yet";
    return false;
}

void IceDrive::setPasses (int n)
{
    drawCount = std::clamp (n, 1, 16);
}
} // namespace kelbry
