#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace face
{
/** isShowing for the frame ticks: visible up to a window that is not minimised. Whether the
    window is minimised is a round trip to X, so the answer is asked at most once per window
    every minimisedCheckMs and shared by every part that ticks meanwhile; a scope goes on at
    most that long after its window is minimised. Message thread. */
bool showing (const juce::Component& component);

/** How long one answer to "is the window minimised" serves. */
inline constexpr juce::uint32 minimisedCheckMs = 100;

/** How often the window system has been asked (for tests). */
int minimisedQueries() noexcept;
} // namespace face
