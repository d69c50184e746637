#pragma once

#include <sys/types.h>

#include <string>

namespace qmtest
{
/** A display for the test: the one it was given, or a private Xvfb started for it and stopped
    at the end. Windows, menus, alerts and the clipboard need one; snapshots do not. */
class ScopedDisplay
{
public:
    ScopedDisplay();
    ~ScopedDisplay();

    ScopedDisplay (const ScopedDisplay&) = delete;
    ScopedDisplay& operator= (const ScopedDisplay&) = delete;

    /** False when there is no display and Xvfb could not be started: skip the test. */
    bool available = false;

private:
    void start (const std::string& display);

    pid_t server = 0;
    void* previousHandler = nullptr; // the X error handler to put back
    bool started = false;
};
} // namespace qmtest
