#pragma once

// The three landscape worlds behind the console amps' windscreens.

#include "amps/ostrel/IceDrive.h"
#include "amps/ostrel/PlainsDrive.h"
#include "amps/ostrel/TitanDrive.h"
