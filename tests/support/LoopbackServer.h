#pragma once

#include "support/Fixtures.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qmtest
{
/** The release service stand-in of the update tests (tests/appkit/update_server.py), run as
    a child process on 127.0.0.1 at an ephemeral port, with a folder of its own for its
    routes and its request log. Ends the server when it goes. */
class LoopbackServer
{
public:
    /** Starts the server and waits (at most 10 s) until it listens; throws when it does not. */
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer (const LoopbackServer&) = delete;
    LoopbackServer& operator= (const LoopbackServer&) = delete;

    /** "http://127.0.0.1:port". */
    std::string base() const;
    /** Replaces the routes: the JSON text of an object from request path to route. */
    void setRoutes (const std::string& json) const;
    /** The request log: one JSON text per request received, oldest first. */
    std::vector<std::string> requests() const;

private:
    TempDir folder;
    pid_t pid = -1;
    int port = 0;
};
} // namespace qmtest
