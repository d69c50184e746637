#pragma once

#include "face/WebJson.h"

#include <juce_graphics/juce_graphics.h>

namespace channels
{
struct Lineup;
}

// What the console's web document needs beside the faces' JSON forms (face/WebJson.h).
namespace face
{
/** The nearest whole number, halves to the even one (2.5 is 2, 3.5 is 4). */
int roundHalfEven (float value);
/** The reverb type a lineup value names ("Hall" for 2); empty outside the list. */
juce::String reverbTypeName (float value);
/** The delay division a lineup value names ("1/4" for 5); empty outside the list. */
juce::String delayDivisionName (float value);
/** Whether the lineup's option of that name is present: its first entry above 0.5, or no
    entry at all. */
bool lineupOptionPresent (const channels::Lineup& lineup, const juce::String& name);
/** The cabinet slider's steps for a number of cabinets: the number from three on, else 2. */
int cabinetSteps (int cabinets);
/** The partner of a channel when the lineup pairs them (c XOR 1), else void. */
juce::var pairOf (const channels::Lineup& lineup, int channel);
} // namespace face
