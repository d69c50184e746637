/*
 * Passes controls, sound levels and placement on to the simulation state, and reports from it.
 * Calls that place the run or set its clock prepare the state first.
 */
#include "amps/ostrel/titan/TitanDrive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tamsel
{
// Reads the count back from state, so state must be declared before gears in the class.
TitanDrive::TitanDrive (int gearCount) : state (gearCount), gears (state.gearCount) {}

// Returns the gear actually taken: asking for 9 of 3 gives 3.
int TitanDrive::setGear (int wanted)
{
    state.gear = std::clamp (wanted, 1, gears);
    return state.gear;
}

void TitanDrive::setSteer (float s)
{
    state.steer = std::clamp (s, -1.0f, 1.0f);
}

void TitanDrive::setSearchlights (bool left, bool right)
{
    state.leftLight = left;
    state.rightLight = right;
}

// Keeps the loudest values heard so far, so several calls may come between readings. A level of
// -0.8 counts as 0.8.
void TitanDrive::hear (float level, float attack)
{
    state.ear.peak = std::max (std::abs (level), state.ear.peak);
    state.ear.attack = std::max (attack, state.ear.attack);
}

void TitanDrive::settle (int gear, bool turbo)
{
    state.prepare();
    state.settle (gear, turbo);
}

void TitanDrive::startAt (double x, double z, double heading)
{
    state.prepare();
    // The gear and turbo already in state carry into the new run.
    state.beginRun (x, z, heading, state.gear, state.turbo);
}

void TitanDrive::setClock (double seconds, double metres)
{
    state.prepare();
    state.setClock (seconds, metres);
}

float TitanDrive::speedFor (int gear, bool turbo) const
{
    return (float) state.steadySpeed (gear, turbo);
}

std::string TitanDrive::describe (double radius) const
{
    std::string text;
    const auto line = [&] (const char* name, double ox, double oz) {
        const double d = std::hypot (ox - state.x, oz - state.z);
        if (d > radius)
            return;
        char buffer[256];
        std::snprintf (buffer, sizeof (buffer), "%s %f %f %f %f %f\n", name, ox, oz, ox - state.x, oz - state.z, d);
        text += buffer;
    };
    static constexpr const char* buoyNames[] { "buoy-red", "buoy-green", "buoy-amber" };
    for (const auto& b : state.buoys)
        line (buoyNames[std::clamp (b.kind, 0, 2)], b.x, b.z);
    for (const auto& f : state.fields)
        line ("field", f.x, f.z);
    return text;
}
} // namespace tamsel
