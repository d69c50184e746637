#pragma once

// The Corvane sky library: its simulation, frame inputs and governor, its math, hashes and
// noises, lookup textures, lightning, craft traffic and files, and cabin tables.
#include "amps/halvor/sky/Bolt.h"
#include "amps/halvor/sky/Cockpit.h"
#include "amps/halvor/sky/CraftFiles.h"
#include "amps/halvor/sky/Drums.h"
#include "amps/halvor/sky/FrameStats.h"
#include "amps/halvor/sky/HalvorCraft.h"
#include "amps/halvor/sky/HalvorView.h"
#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/Noise.h"
#include "amps/halvor/sky/Quality.h"
#include "amps/halvor/sky/Textures.h"
