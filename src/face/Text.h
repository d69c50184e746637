#pragma once

#include <juce_core/juce_core.h>

namespace face
{
/** A share as a whole percentage: 0.5 gives "50 %"; halves round to the even neighbour. */
juce::String percentText (float share);
} // namespace face
