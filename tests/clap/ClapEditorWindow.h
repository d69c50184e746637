#pragma once

// The test host embedding a plug-in's editor in its own X11 window, as hosts on Linux do, and
// closing it again.

#include "ClapTestHost.h"

struct _XDisplay;

namespace clapHost
{
/** Gives the plug-in's created editor the host's window (gui.set_parent) and shows it: whether
    the plug-in took both. */
bool showIn (const clap_plugin* plugin, const clap_plugin_gui& gui, unsigned long parent);

/** Gives the plug-in's created editor the host's window and shows it, then serves the host's
    loop for 300 ms: the editor's own window, the parent's one child; 0 when it is not there.
    A refusal fails the test. */
unsigned long embedEditor (TestHost& host, const clap_plugin* plugin, const clap_plugin_gui& gui, _XDisplay* display,
                           unsigned long parent);

/** The host closing the editor: gui.destroy and 100 ms of its loop, processing stopped when the
    test started it, the plug-in deactivated and destroyed. */
void closeEditor (TestHost& host, const clap_plugin* plugin, const clap_plugin_gui& gui, bool processing = false);
} // namespace clapHost
