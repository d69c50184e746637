/*
 * Puts a created plug-in editor into an X11 parent window and later takes editor and plug-in down
 * together, with the host's loop pumped between the steps so that the plug-in can answer them;
 * after closeEditor the plug-in pointer is dead.
 */
#include "ClapEditorWindow.h"

#include "support/ui/WindowGrab.h"

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>

namespace clapHost
{
bool showIn (const clap_plugin* plugin, const clap_plugin_gui& gui, unsigned long parent)
{
    clap_window window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    return gui.set_parent (plugin, &window) && gui.show (plugin);
}

unsigned long embedEditor (TestHost& host, const clap_plugin* plugin, const clap_plugin_gui& gui, _XDisplay* display,
                           unsigned long parent)
{
    const bool shown = showIn (plugin, gui, parent);
    EXPECT_TRUE (shown) << "the editor took the host's window and showed";
    if (! shown)
        return 0;
    host.pump (plugin, 300);
    XSync (display, False);
    return qmtest::onlyChildOf (display, parent);
}

void closeEditor (TestHost& host, const clap_plugin* plugin, const clap_plugin_gui& gui, bool processing)
{
    // The editor goes first, while the plug-in is active; CLAP wants processing stopped before
    // deactivate, and deactivate before destroy.
    gui.destroy (plugin);
    host.pump (plugin, 100);
    if (processing)
        plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}
} // namespace clapHost
