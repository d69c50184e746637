#pragma once

#include "amps/vintry/CockpitArt.h"
#include "face/console/Console.h"

namespace vintry
{
/** Where the console puts its standard parts on the cockpit: the layout's wells, strips and
    spots, so every part lies over what the art tool drew from the same numbers. Everything
    not named keeps the record's defaults. */
face::Console::Places vintryPlaces();

/** The console's look: the art set's knob, cap and lamp pictures (pointers into the set, so
    pass one that outlives the editor), the mark and MIDI map read now from the art folder
    (empty when missing or a folder), the lilac words, pale values, orange state and the
    badge's violet lamp; every other colour and value 0. */
face::Console::Look vintryLook (const CockpitArt& art);
/** vintryLook over the process's art set. */
face::Console::Look vintryLook();
} // namespace vintry
