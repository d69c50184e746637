#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{
/** The meter scale, blue at 0 through violet and orange to red at 1; x is clamped to 0..1.
    It marks a capture's tone type and lights the meter arcs. */
juce::Colour meterColour (float x);

/** One of the five tone-type colours, the meter scale at 0, 0.25, 0.5, 0.75 and 1; the level
    is clamped to 0..4 (clean is blue, high gain orange, modern red). */
juce::Colour levelColour (int level);
} // namespace ui
