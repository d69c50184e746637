#pragma once

#include "appkit/SharedTimer.h"

namespace face
{
/** On X11 the framework reads the display's events only when its connection has bytes to
    read. A call that waits for the server's reply (a pointer query, a paint's check for its
    completion, a GL swap) reads the events that came meanwhile into the client library's
    queue, where they then wait for the next bytes to arrive: the pointer's last move can go
    unseen, its part never told the pointer came, until the pointer moves again. While an
    editor is open this looks at that queue every two frames and, when events wait there,
    sends one of the program's windows an event that means nothing, whose arrival makes the
    framework read them all. Editors hold one per process through a shared pointer. */
class WindowEventWake : private mirelka::appkit::SharedTimer
{
public:
    WindowEventWake();
    ~WindowEventWake() override;

    /** Sends the wake when events wait in the queue unread; true when it did. */
    static bool wakeIfWaiting();

private:
    void timerCallback() override;
};
} // namespace face
