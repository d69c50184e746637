#pragma once

#include "face/Ink.h"
#include "face/console/ConsoleLook.h"
#include "face/console/ConsolePlaces.h"

#include <juce_audio_processors/juce_audio_processors.h>

class AmpProcessor;

// What the Corvane amp hands the console base before its editor exists: the look, the places
// of the common parts on the 1672 x 941 stage, the two inks of its widgets, and its factory.
namespace halvor
{
/** The console look: the shared control pictures, the maker's logo, "midi.txt", the colours.
    Reads "midi.txt" anew on every call. */
face::ConsoleLook consoleLook();
/** The console places: the base's defaults with the Corvane cabin's entries. */
face::ConsolePlaces consolePlaces();
/** Dark text without a shadow: the cabinet screen and its read-out. */
face::Ink darkInk();
/** Cream text with a soft shadow: the console's own ink. */
face::Ink lightInk();

/** The Corvane editor over a prepared processor, or null where "dashboard.webp" is not found
    (the caller shows its factory-missing editor). */
juce::AudioProcessorEditor* makeEditor (AmpProcessor& processor);
} // namespace halvor
