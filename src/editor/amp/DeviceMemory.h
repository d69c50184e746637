#pragma once

#include "capture/rig/Rig.h"

#include <juce_audio_processors/juce_audio_processors.h>

class AmpProcessor;

/** The amp block's per-device memory in the parameter state and the small texts of its
    device choice. Message thread. */
namespace ampmemory
{
/** The state's "AmpChannels" child, appended (outside the undo manager) when missing. */
juce::ValueTree memoryRoot (AmpProcessor& processor);
/** The root's "Channel" child whose "id" is name; made and appended when missing and create
    is set, else an invalid tree. */
juce::ValueTree memoryChild (juce::ValueTree root, const juce::String& name, bool create);
/** Moves the parameter to the plain value (snapped) as one gesture the host hears; nothing
    when the tree has no such parameter or it already stands there. */
void setParameterValue (AmpProcessor& processor, const juce::String& id, double value);
/** A tone position's name: its label, else its value text. */
juce::String positionName (const device::TonePosition& position);
/** "NAME:   POS  more highs, less lows   ·   POS  flat": what each position of a tone
    switch does. */
juce::String toneSwitchText (const juce::String& name, const device::ToneControl& control);
} // namespace ampmemory
