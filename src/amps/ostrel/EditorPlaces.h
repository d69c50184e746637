#pragma once

#include "amps/ostrel/Skin.h"
#include "face/console/Console.h"

namespace ostrel
{
/** Where the console puts its standard parts on the skin's dashboard: every place from the
    layout field of the same role, so each part lies over the hole or well the art tool drew
    from the same numbers. */
face::Console::Places placesFor (const Skin& skin);

/** The console's look from the skin and its art set: the art set's knob, cap and lamp
    pictures (kept for the process, so they outlive every editor), the mark, the MIDI map and
    the skin's colours. */
face::Console::Look lookFor (const Skin& skin);
} // namespace ostrel
