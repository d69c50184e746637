#pragma once

// The Corvane sky library: its math, hashes and noises, lookup textures and cabin tables.
#include "amps/halvor/sky/Cockpit.h"
#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/Noise.h"
#include "amps/halvor/sky/Textures.h"
