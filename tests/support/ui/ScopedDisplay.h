#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <string>

namespace qmtest
{
/** A display for the test: the one it was given, or a private Xvfb started for it and stopped
    at the end. Windows, menus, alerts and the clipboard need one; snapshots do not. */
class ScopedDisplay
{
public:
    /** withGlx false: always a private Xvfb of its own with the GLX extension off, as a host on
        a machine without OpenGL has it; the test's own display comes back at the end. */
    explicit ScopedDisplay (bool withGlx = true);
    ~ScopedDisplay();

    ScopedDisplay (const ScopedDisplay&) = delete;
    ScopedDisplay& operator= (const ScopedDisplay&) = delete;

    /** False when there is no display and Xvfb could not be started: skip the test. */
    bool available = false;

private:
    void start (const std::string& display);

    bool glx = true;
    std::string previousDisplay; // DISPLAY before a private server replaced it
    pid_t server = 0;
    void* previousHandler = nullptr; // the X error handler to put back
    bool started = false;
};
/** The X clipboard's text as another program (xclip) reads it, while this process, which
    owns the selection, keeps its message loop turning; needs a display. */
juce::String readClipboard();
} // namespace qmtest
