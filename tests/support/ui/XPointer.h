#pragma once

// The pointer of an X display driven through XTEST, and the windows that appear on the server
// (menus another copy of the framework opens: a hosted plug-in's or a program's). pump runs
// whatever loop must turn meanwhile (milliseconds). Include it last: Xlib's macros (None,
// Status) clash with other names.

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace qmtest
{
/** The viewable windows at the top of the X server's tree. */
inline std::vector<Window> topWindows (Display* display)
{
    std::vector<Window> shown;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return shown;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            shown.push_back (children[i]);
    }
    if (children != nullptr)
        XFree (children);
    return shown;
}

/** A window's bounds on the screen. */
inline juce::Rectangle<int> screenBoundsOf (Display* display, Window window)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

/** Puts the display's pointer at a screen point, the host's loop run by pump after it. */
inline void moveTo (Display* display, juce::Point<int> screen, const std::function<void (int)>& pump)
{
    XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
    XSync (display, False);
    pump (80);
}

/** A press and release of a pointer button (1 left, 3 right) at a screen point with the
    display's pointer, held for holdMs and moved up by rise pixels while held, the host's loop
    run by pump (milliseconds) between the steps. The next press opens the next menu; the
    editor's end closes what is open. */
inline void pressAt (Display* display, juce::Point<int> screen, const std::function<void (int)>& pump, int holdMs = 40,
                     unsigned int button = 1, int rise = 0)
{
    moveTo (display, screen, pump);
    XTestFakeButtonEvent (display, button, True, CurrentTime);
    XSync (display, False);
    pump (holdMs);
    for (int step = 1; rise != 0 && step <= 4; ++step)
    {
        XTestFakeMotionEvent (display, -1, screen.x, screen.y - rise * step / 4, CurrentTime);
        XSync (display, False);
        pump (30);
    }
    XTestFakeButtonEvent (display, button, False, CurrentTime);
    XSync (display, False);
    pump (80);
}

/** A window that appeared on the server (a menu the plug-in opened). */
struct NewWindow
{
    Window id = 0;
    juce::Rectangle<int> bounds;
};

/** The first window that appeared since before was taken, waiting up to the time given while
    pump runs the host's loop. */
inline std::optional<NewWindow> newWindowSince (Display* display, const std::vector<Window>& before,
                                                const std::function<void (int)>& pump, int timeoutMs = 5000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < until)
    {
        pump (30);
        XSync (display, False);
        for (auto w : topWindows (display))
            if (std::find (before.begin(), before.end(), w) == before.end())
                return NewWindow { w, screenBoundsOf (display, w) };
    }
    return std::nullopt;
}

/** Runs pump until the condition holds or the time is out; whether it held. */
inline bool pumpUntil (const std::function<bool()>& condition, const std::function<void (int)>& pump, int timeoutMs = 5000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= until)
            return false;
        pump (30);
    }
    return true;
}

} // namespace qmtest
