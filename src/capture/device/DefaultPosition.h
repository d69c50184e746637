#pragma once

#include "capture/rig/Rig.h"

namespace device
{
/** The starting position, 0 to 1, of a measured tone control: its default text (or the
    reference when the default is empty) read as a step of a swept control, or as the first
    named position it matches byte for byte. 0.5 when the text names no position. Keeps no
    state; any thread. */
double defaultPosition (const ToneControl& control);

/** The channel engine's name for the same rule. */
inline double levelFor (const ToneControl& control) { return defaultPosition (control); }
} // namespace device
