#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace face
{
/** A repeating timer that calls its action on every tick. */
class Pulse : public juce::Timer
{
public:
    std::function<void()> action;
    void timerCallback() override
    {
        if (action)
            action();
    }
};
} // namespace face
