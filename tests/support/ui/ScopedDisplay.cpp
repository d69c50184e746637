#include "support/ui/ScopedDisplay.h"
#include "support/ui/DisplayTest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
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

namespace
{
// Generous bounds for a machine loaded many times over; an X server that is slower than this
// is stuck, and waiting on it for ever would hang the test run.
constexpr int serverStartMs = 60000;
constexpr int serverStopMs = 10000;

/** Reaps the server, waiting at most ms; false when it still runs. */
bool reaped (pid_t server, int ms)
{
    for (int waited = 0;; waited += 5)
    {
        const pid_t done = waitpid (server, nullptr, WNOHANG);
        if (done == server || (done < 0 && errno != EINTR))
            return true;
        if (waited >= ms)
            return false;
        usleep (5000);
    }
}

void stopServer (pid_t server)
{
    kill (server, SIGTERM);
    if (! reaped (server, serverStopMs))
    {
        kill (server, SIGKILL);
        waitpid (server, nullptr, 0);
    }
}
} // namespace

void ScopedDisplay::start (const std::string& display)
{
    // Close-on-exec, so no other program this process starts holds the pipe; the server's
    // end is handed over alone, below.
    int fds[2];
    if (pipe2 (fds, O_CLOEXEC) != 0)
        return;
    const std::string displayFd = std::to_string (fds[1]);
    std::vector<const char*> argv { "/usr/bin/Xvfb", display.c_str(), "-displayfd", displayFd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24" };
    if (! glx)
        argv.insert (argv.end(), { "-extension", "GLX" });
#if defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer the framework's window images live in ordinary memory: a shared
    // segment is attached where the sanitizer does not look, so it can land on addresses a
    // finished thread wrote, and a paint into it was reported as a race with those writes.
    argv.insert (argv.end(), { "-extension", "MIT-SHM" });
#endif
    argv.push_back (nullptr);
    const pid_t parent = getpid();
    server = fork();
    if (server == 0)
    {
        // The server ends with the test process, however that ends: a server left running
        // would keep the test's output open, and the test runner would wait on it until its
        // time-out instead of reporting how the test ended.
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit (127);
        fcntl (fds[1], F_SETFD, 0);
        execve (argv[0], const_cast<char**> (argv.data()), environ);
        _exit (127);
    }
    close (fds[1]);
    if (server < 0)
    {
        close (fds[0]);
        server = 0;
        return;
    }
    // The server writes its display number once it accepts connections, and closes the pipe
    // when it gives up (the number is taken).
    std::string number;
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) serverStartMs;
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        pollfd readable { fds[0], POLLIN, 0 };
        if (now >= until || poll (&readable, 1, (int) (until - now)) == 0)
        {
            number.clear();
            break;
        }
        char c;
        const auto got = read (fds[0], &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1 || c == '\n')
            break;
        number += c;
    }
    close (fds[0]);
    if (number.empty())
    {
        stopServer (server);
        server = 0;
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
    stopServer (server);
    if (previousDisplay.empty())
        unsetenv ("DISPLAY");
    else
        setenv ("DISPLAY", previousDisplay.c_str(), 1);
}
namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif
} // namespace

void useSoftwareGl()
{
    setenv ("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (sanitized)
        setenv ("LP_NUM_THREADS", "0", 0);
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
