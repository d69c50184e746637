#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

// Small rules the face widgets share about values and pointer gestures.
namespace face
{
/** Clamps v to 0 … 1 and stores it in value, unless that moves it by less than 1e-6 (which
    would only repaint for nothing); true when it was stored. */
inline bool changeUnitValue (float& value, float v) noexcept
{
    v = std::clamp (v, 0.0f, 1.0f);
    if (std::abs (v - value) < 0.000001f)
        return false;
    value = v;
    return true;
}

/** True when a point in the component's own coordinates lies on it: 0 ≤ x < width and
    0 ≤ y < height, the test a release must pass to count as a click. */
inline bool liesOn (const juce::Component& component, juce::Point<float> p) noexcept
{
    return p.x >= 0.0f && p.x < (float) component.getWidth() && p.y >= 0.0f && p.y < (float) component.getHeight();
}

/** Whether the component is on screen: visible up to a window. Unlike isShowing it asks the
    window system nothing (isShowing asks X whether the window is minimised, a round trip), so
    a timer may ask it every tick. */
inline bool onScreen (const juce::Component& component) noexcept
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return component.getPeer() != nullptr;
}
} // namespace face
