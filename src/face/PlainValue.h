#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The parameter's value in its own range, snapped to the range's steps. Message thread. */
float plainValue (const juce::RangedAudioParameter& parameter);

/** Sets the parameter to the plain value, snapped to its steps, in one change gesture that
    the host hears. Message thread. */
void setPlainValue (juce::RangedAudioParameter& parameter, float plain);
