#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace face
{
/** A one-shot delay: a tick stops the timer, then calls the action once. */
class After : public juce::Timer
{
public:
    std::function<void()> action;
    void timerCallback() override
    {
        stopTimer();
        // Run from a copy: the action may set a new action on this same timer.
        if (const auto run = action)
            run();
    }
};
} // namespace face
