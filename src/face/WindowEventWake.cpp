// The framework's X11 declarations come with its GUI header only when asked for, and so this
// file is compiled without the shared precompiled header (see the folder's list).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "face/WindowEventWake.h"

namespace face
{
// Two frames: the parts that repaint while playing run on the same wakes.
WindowEventWake::WindowEventWake() { startTimer (33); }

WindowEventWake::~WindowEventWake() { stopTimer(); }

void WindowEventWake::timerCallback() { wakeIfWaiting(); }

bool WindowEventWake::wakeIfWaiting()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
    if (display == nullptr || juce::ComponentPeer::getNumPeers() == 0)
        return false;
    auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // Only what the library holds already: no read from the connection, no round trip.
    if (x.xEventsQueued (display, QueuedAlready) <= 0)
        return false;
    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.format = 32;
    wake.xclient.window = (::Window) (juce::pointer_sized_uint) juce::ComponentPeer::getPeer (0)->getNativeHandle();
    // No type at all (None): the framework reads the event and does nothing with it.
    wake.xclient.message_type = 0;
    x.xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
    x.xFlush (display);
    return true;
#else
    return false;
#endif
}
} // namespace face
