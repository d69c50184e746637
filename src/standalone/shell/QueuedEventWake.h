#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace standaloneShell
{
/** Keeps X events from waiting unread in Xlib's queue. The framework reads X events only
    when the display connection becomes readable; a round trip made elsewhere on the message
    thread (a repaint waiting for its completion event, a pointer query) reads whatever has
    arrived into Xlib's queue and leaves the connection empty, and those events then wait for
    the next unrelated one, which on a quiet display may never come. A close request caught so
    left the program running. While the queue holds events, this sends the window a client
    message of a type of its own, which the framework ignores, and whose arrival makes it read
    the whole queue. Message thread; does nothing without an X display. */
class QueuedEventWake final : private juce::Timer
{
public:
    /** Watches the queue while window lives; wakes are sent to its desktop window. */
    explicit QueuedEventWake (juce::Component& window);
    ~QueuedEventWake() override;

    /** One look at the queue: sends a wake when events wait in it. True when one was sent. */
    bool check();

    /** How often the queue is looked at. */
    static constexpr int intervalMs = 100;

private:
    void timerCallback() override;

    juce::Component& window;
    unsigned long wakeType = 0;
};
} // namespace standaloneShell
