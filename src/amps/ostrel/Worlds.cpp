/*
 * Moves a world's speed without drawing it: advance eases the speed toward the one for the current
 * gear and turbo, while settle jumps straight to it. Gears are clamped to the size of the speed
 * table, so IceDrive has at most three.
 */
#include "amps/ostrel/Worlds.h"

#include <algorithm>
#include <cmath>

namespace ostrel
{
// The member table must hold an entry and be declared before gears and currentSpeed, which read it
// once gearTable has been moved from.
StandInWorld::StandInWorld (const char* name, int cpuStyle, std::vector<float> gearTable, int gearCount)
    : worldName (name), style (cpuStyle), table (std::move (gearTable)),
      gears (std::clamp (gearCount, 1, (int) table.size())), currentSpeed (table.front())
{
}

int StandInWorld::setGear (int wanted)
{
    gear = std::clamp (wanted, 1, gears);
    return gear;
}

void StandInWorld::setSteer (float s)
{
    steer = std::clamp (s, -1.0f, 1.0f);
}

void StandInWorld::advance (double dt)
{
    // With a steady target, one long step gives the same speed as several short ones; a dt of
    // tau() covers about 63 % of the gap.
    if (dt > 0.0)
        currentSpeed += (1.0 - std::exp (-dt / tau())) * (speedFor (gear, turbo) - currentSpeed);
}

void StandInWorld::settle (int wanted, bool on)
{
    setGear (wanted);
    turbo = on;
    currentSpeed = speedFor (gear, turbo);
}

float StandInWorld::speedFor (int g, bool on) const
{
    return (on ? 2.0f : 1.0f) * table[(size_t) std::clamp (g, 1, gears) - 1];
}

std::string StandInWorld::error() const
{
    return std::string ("the ") + worldName + " world is not drawn yet";
}

} // namespace ostrel

namespace kelbry
{
IceDrive::IceDrive (int gearCount) : StandInWorld ("Ice", 1, { 2.4f, 6.2f, 13.5f }, gearCount) {}
} // namespace kelbry
