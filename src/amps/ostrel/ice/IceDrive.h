#pragma once

#include "amps/ostrel/ice/IceScene.h"
#include "amps/ostrel/ice/IceWorld.h"
#include "amps/ostrel/worlds/RoverDrive.h"

namespace kelbry
{
/** The Kelbry amp's scene: a rover on the Ice. */
class IceDrive final : public ostrel::RoverDrive<IceWorld, &IceWorld::hearing, IceScene>
{
public:
    /** Takes the lineup's channel-pair count, clamped to 1..3. */
    explicit IceDrive (int gearCount) : RoverDrive ("Ice", 1, gearCount) {}

    /** The scene clock and the odometer, nothing else. */
    void setClock (double seconds, double metres) override
    {
        state.clock = seconds;
        state.odometer = metres;
    }
};
} // namespace kelbry
