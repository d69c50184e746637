/*
 * Runs a Python server as a child process and talks to it through files in a temporary folder: the
 * port is read from one, routes go out in another and the request log comes back in a third.
 * Construction ends only once a port is known, and destruction kills the child before its folder
 * goes.
 */
#include "support/LoopbackServer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qmtest
{
LoopbackServer::LoopbackServer()
{
    const std::string script = std::string (QM_SOURCE_DIR) + "/tests/appkit/update_server.py";
    const auto where = folder.path().string();
    std::string program = "python3";
    char* argv[] = { program.data(), const_cast<char*> (script.c_str()), const_cast<char*> (where.c_str()), nullptr };
    if (::posix_spawnp (&pid, "python3", nullptr, nullptr, argv, environ) != 0)
    {
        pid = -1;
        throw std::runtime_error ("could not start the loopback server");
    }

    for (int attempt = 0; attempt < 200 && port == 0; ++attempt)
    {
        std::ifstream in (folder.path() / "port");
        // A missing or still empty file fails the read, so the wait goes on: 200 tries of 50 ms
        // make 10 s.
        if (! (in >> port))
        {
            port = 0;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }
    // A constructor that throws runs no destructor of its own class, so the child is killed and
    // reaped here.
    if (port == 0)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        throw std::runtime_error ("the loopback server did not start");
    }
}

LoopbackServer::~LoopbackServer()
{
    if (pid > 0)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }
}

std::string LoopbackServer::base() const
{
    return "http://127.0.0.1:" + std::to_string (port);
}

void LoopbackServer::setRoutes (const std::string& json) const
{
    const auto part = folder.path() / "routes.json.part";
    std::ofstream (part, std::ios::binary) << json;
    // The stream above closed at the end of its statement, so the rename swaps in a complete file
    // and a reader does not meet half-written routes.
    std::filesystem::rename (part, folder.path() / "routes.json");
}

std::vector<std::string> LoopbackServer::requests() const
{
    std::vector<std::string> lines;
    std::ifstream in (folder.path() / "requests.log");
    for (std::string line; std::getline (in, line);)
        if (! line.empty())
            lines.push_back (line);
    return lines;
}
} // namespace qmtest
