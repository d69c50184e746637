/*
 * Connects to the X server, notes the first need the display fails as text for the caller to
 * check, and lends out one parent window until teardown.
 */
#include "support/ui/HostWindow.h"

#include "support/ui/WindowGrab.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace qmtest
{
struct HostWindow::Handler
{
    XErrorHandler previous = nullptr;
};

HostWindow::HostWindow (HostNeeds needs)
{
    if (needs.quietErrors)
    {
        handler = std::make_unique<Handler>();
        // Xlib holds one handler per process, so this covers a plug-in's connection too; the
        // default one exits.
        handler->previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
    connection = openDisplayPatiently();
    if (connection == nullptr)
        return;
    const auto* screen = DefaultScreenOfDisplay (connection);
    int event = 0, error = 0, major = 0, minor = 0;
    if (needs.privateScreen && (screen->width != 1280 || screen->height != 1024))
        why = "the display is not the private 1280 x 1024 server";
    else if (needs.xtest && ! XTestQueryExtension (connection, &event, &error, &major, &minor))
        why = "the display has no XTEST extension";
}

HostWindow::~HostWindow()
{
    if (connection != nullptr)
    {
        if (window != 0)
            XDestroyWindow (connection, window);
        XCloseDisplay (connection);
    }
    // Given back last, since closing the connection can still deliver errors.
    if (handler != nullptr)
        XSetErrorHandler (handler->previous);
}

unsigned long HostWindow::openParent (int width, int height)
{
    // A second call returns the first window, whatever size it asks; without a connection the
    // result is 0.
    if (connection != nullptr && window == 0)
    {
        window = XCreateSimpleWindow (connection, DefaultRootWindow (connection), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
        XMapWindow (connection, window);
        // Waits until the server has handled the requests, so another connection can use the id.
        XSync (connection, False);
    }
    return window;
}
} // namespace qmtest
