#pragma once

#include "amps/ostrel/plains/PlainsScene.h"
#include "amps/ostrel/plains/PlainsWorld.h"
#include "amps/ostrel/worlds/RoverDrive.h"

namespace ostrel
{
/** The Ostrel amp's scene: a rover on the Plains. */
class PlainsDrive final : public RoverDrive<PlainsWorld, &PlainsWorld::lit, PlainsScene>
{
public:
    /** Takes the lineup's gear count (gearsFor), clamped to 1..3. */
    explicit PlainsDrive (int gearCount) : RoverDrive ("Plains", 0, gearCount) {}
};
} // namespace ostrel
