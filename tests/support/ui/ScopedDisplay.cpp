#include "support/ui/ScopedDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qmtest
{
ScopedDisplay::ScopedDisplay (bool withGlx) : glx (withGlx)
{
    if (const char* d = std::getenv ("DISPLAY"); d != nullptr && *d != 0)
    {
        if (glx)
        {
            available = true;
            return;
        }
        previousDisplay = d;
    }
    if (access ("/usr/bin/Xvfb", X_OK) != 0)
        return;

    // A high display number, never :0: without DISPLAY, JUCE in the other test processes
    // that ctest runs at the same time falls back to :0.0, and would lose its connection
    // when this server stops.
    for (int attempt = 0; attempt < 8 && ! started; ++attempt)
        start (":" + std::to_string (100 + ((int) getpid() * 7 + attempt * 131) % 800));
}

void ScopedDisplay::start (const std::string& display)
{
    int fds[2];
    if (pipe (fds) != 0)
        return;
    const std::string displayFd = std::to_string (fds[1]);
    std::vector<const char*> argv { "/usr/bin/Xvfb", display.c_str(), "-displayfd", displayFd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24" };
    if (! glx)
        argv.insert (argv.end(), { "-extension", "GLX" });
    argv.push_back (nullptr);
    if (posix_spawn (&server, argv[0], nullptr, nullptr, const_cast<char**> (argv.data()), environ) != 0)
    {
        close (fds[0]);
        close (fds[1]);
        return;
    }
    close (fds[1]);
    std::string number;
    char c;
    while (read (fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close (fds[0]);
    if (number.empty())
    {
        waitpid (server, nullptr, 0);
        return;
    }
    setenv ("DISPLAY", (":" + number).c_str(), 1);
    started = available = true;
    // Like a host, keep X errors (a bare server has no window manager to answer some requests)
    // from ending the test process.
    previousHandler = (void*) XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

ScopedDisplay::~ScopedDisplay()
{
    if (! started)
        return;
    XSetErrorHandler ((XErrorHandler) previousHandler);
    kill (server, SIGTERM);
    waitpid (server, nullptr, 0);
    if (previousDisplay.empty())
        unsetenv ("DISPLAY");
    else
        setenv ("DISPLAY", previousDisplay.c_str(), 1);
}
juce::String readClipboard()
{
    // Xlib holds the selection claim in its output buffer until the next round trip, which a
    // running program makes at once; here asking the owner back makes it.
    (void) juce::SystemClipboard::getTextFromClipboard();
    juce::ChildProcess xclip;
    if (! xclip.start (juce::StringArray { "xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING" }))
        return "xclip did not start";
    for (int i = 0; i < 400 && xclip.isRunning(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return xclip.readAllProcessOutput();
}
} // namespace qmtest
