#pragma once

#include "face/TunerReadout.h"
#include "processor/TunerReading.h"

namespace tuner
{
/** A pitch is held and lies within 2.5 cents of its nearest note. */
bool inTune (const TunerView& view) noexcept;
/** The poly read-out of a view: the strings of its tuning row; with live unset every
    string's state is nothing. */
Readout readout (const TunerView& view, bool live) noexcept;
} // namespace tuner
