#pragma once

#include "face/MidiPanel.h"

namespace face
{
/** The MIDI panel's device column as the standalone program offers it: the program's MIDI
    inputs, their switch and the column's rows; all empty in a plug-in. */
MidiInputs programMidiInputs();
} // namespace face
