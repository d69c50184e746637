#pragma once

#include "appkit/ui/Menus.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** The parameter's value in its own range, snapped to the range's steps. Message thread. */
float plainValue (const juce::RangedAudioParameter& parameter);

/** Sets the parameter to the plain value, snapped to its steps, in one change gesture that
    the host hears. Message thread. */
void setPlainValue (juce::RangedAudioParameter& parameter, float plain);

namespace phasermenu
{
/** A rate for the phaser's menu: two decimals below 1, else one, trailing zeros and point
    dropped, then " Hz" ("0.25 Hz", "1.5 Hz", "10 Hz"). */
juce::String numberText (float x);
} // namespace phasermenu
