// Kept apart: the X11 headers this needs define names (None, Bool, Status) that clash with
// the rest of the code.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "standalone/shell/QueuedEventWake.h"

namespace standaloneShell
{
namespace
{
::Display* frameworkDisplay()
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    return windows != nullptr ? windows->getDisplay() : nullptr;
}
} // namespace

QueuedEventWake::QueuedEventWake (juce::Component& w) : window (w)
{
    if (auto* display = frameworkDisplay())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        wakeType = juce::X11Symbols::getInstance()->xInternAtom (display, "_QUILLMOOR_QUEUE_WAKE", False);
    }
    if (wakeType != 0)
        startTimer (intervalMs);
}

QueuedEventWake::~QueuedEventWake()
{
    stopTimer();
}

void QueuedEventWake::timerCallback()
{
    check();
}

bool QueuedEventWake::check()
{
    auto* display = frameworkDisplay();
    auto* peer = window.getPeer();
    if (display == nullptr || peer == nullptr || wakeType == 0)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // Counts what a round trip left with the connection's reader as well, and what has just
    // arrived; what this reads would wait like the rest, so it gets the wake too.
    if (x->xEventsQueued (display, QueuedAfterReading) <= 0)
        return false;

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = (::Window) peer->getNativeHandle();
    wake.xclient.message_type = (Atom) wakeType;
    wake.xclient.format = 32;
    x->xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
    x->xFlush (display);
    return true;
}
} // namespace standaloneShell
