#pragma once

// A host's own connection to the test's display and the top-level window it gives a plug-in's
// editor, for the tests of editors opened by real hosts. Declared before the host that shows
// the editor, it outlives it: the window and the connection go only after the plug-in has.

#include <memory>
#include <string>

#include <gtest/gtest.h>

struct _XDisplay;

namespace qmtest
{
/** What a host test asks of the display. */
struct HostNeeds
{
    /** The private 1280 x 1024 server the tests start (screen sizes are checked on it). */
    bool privateScreen = false;
    /** The XTEST extension (the pointer and buttons pressed through the server). */
    bool xtest = false;
    /** X errors, of the host's connection or a plug-in's, kept from ending the process while
        the window lives, as a host keeps them (a plug-in installs no handler). */
    bool quietErrors = false;
};

class HostWindow
{
public:
    /** Connects (asking again while a just-started server is busy) and checks the needs. */
    explicit HostWindow (HostNeeds needs = {});
    /** The window destroyed, the connection closed, the error handler given back. */
    ~HostWindow();
    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    /** The connection; null when the display never answered. */
    _XDisplay* display() const { return connection; }
    /** Why the display cannot serve the test; empty when it can. */
    const std::string& unmet() const { return why; }

    /** The host's window at the root's origin, mapped and synced; made once. */
    unsigned long openParent (int width, int height);
    /** The window openParent made; 0 before. */
    unsigned long parent() const { return window; }

private:
    struct Handler;
    std::unique_ptr<Handler> handler;
    _XDisplay* connection = nullptr;
    unsigned long window = 0;
    std::string why;
};
} // namespace qmtest

/** Fails when the host window has no connection, skips when the display lacks what it needs. */
#define QM_HOST_WINDOW_OR_SKIP(host)                                                 \
    ASSERT_NE ((host).display(), nullptr) << "the display does not answer the host"; \
    if (! (host).unmet().empty())                                                    \
    GTEST_SKIP() << (host).unmet()
