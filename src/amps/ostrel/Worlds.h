#pragma once

// The three landscape worlds behind the console amps' windscreens.

#include "amps/ostrel/ice/IceDrive.h"
#include "amps/ostrel/plains/PlainsDrive.h"
#include "amps/ostrel/titan/TitanDrive.h"
