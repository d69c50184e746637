/*
 * Drives a headless Chromium through its DevTools WebSocket, against a page served from a folder
 * over loopback. The constructor copies the page into the folder, starts the Python file server
 * and then Chromium, and learns each port from a file the child writes. It then opens the socket
 * and attaches to a new tab. After that the page is reached through call, which sends one JSON
 * message and reads until the answer with the same id arrives, so loading, evaluating, input and
 * screenshots are sequences of blocking calls. The destructor closes the socket before it kills
 * the two children.
 */
#include "support/web/Browser.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace qmtest
{
namespace
{
using Clock = std::chrono::steady_clock;

// A static file server on 127.0.0.1 at a port the system picks, written to a file once it
// listens. Quiet, and with no caching, so a second export in the same folder is read afresh.
constexpr const char* serverScript = R"(
import functools, http.server, os, sys
folder, port_file = sys.argv[1], sys.argv[2]
class Handler (http.server.SimpleHTTPRequestHandler):
    def log_message (self, *args): pass
    def end_headers (self):
        self.send_header ("Cache-Control", "no-store")
        super().end_headers()
server = http.server.ThreadingHTTPServer (("127.0.0.1", 0), functools.partial (Handler, directory = folder))
with open (port_file + ".part", "w") as f: f.write (str (server.server_address[1]))
os.rename (port_file + ".part", port_file)
server.serve_forever()
)";

// Starts a program with its input empty and both outputs going to the log; returns -1 when it
// cannot be started. argv points into the caller's strings, which must therefore stay alive until
// posix_spawnp returns. The log is opened twice, and O_APPEND keeps the two descriptors from
// writing over each other.
pid_t spawn (const std::vector<std::string>& arguments, const std::filesystem::path& log)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    posix_spawn_file_actions_t files;
    ::posix_spawn_file_actions_init (&files);
    ::posix_spawn_file_actions_addopen (&files, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen (&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::posix_spawn_file_actions_addopen (&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    const int failed = ::posix_spawnp (&pid, argv[0], &files, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy (&files);
    return failed == 0 ? pid : -1;
}

// Kills the child and reaps it, then sets the caller's pid to -1 so that a second call does
// nothing. The guard matters: kill with 0 would signal our own process group, and with -1 every
// process we may signal.
void end (pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
    pid = -1;
}

/** Whether the child has ended; it stays unreaped, so that its id stays ours until end. */
bool exited (pid_t pid)
{
    // With WNOHANG, waitid also returns 0 while the child still runs, and si_pid then stays 0.
    // Comparing si_pid with the pid tells the two cases apart.
    siginfo_t info {};
    return ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

/** Waits, at most the time given and while the writer runs, until the file holds that many
    lines, the first not empty; none when it does not. */
std::vector<std::string> linesOf (const std::filesystem::path& file, pid_t writer, size_t count, int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds (timeoutMs);
    // A writer that has died ends the wait at once instead of using up the timeout. The file is
    // read again from its start on each round, so it may be missing or short at first.
    while (Clock::now() < until && ! exited (writer))
    {
        std::ifstream in (file);
        std::vector<std::string> lines;
        for (std::string line; std::getline (in, line);)
            lines.push_back (line);
        if (lines.size() >= count && ! lines[0].empty())
            return lines;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return {};
}

// The last 2000 bytes of the log, for error messages; empty when the log cannot be read.
std::string tail (const std::filesystem::path& log)
{
    std::ifstream in (log);
    std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    return text.size() > 2000 ? text.substr (text.size() - 2000) : text;
}
} // namespace

/** A WebSocket client of the least the DevTools protocol needs: text messages, masked as a
    client must send them, fragments joined, pings answered. */
struct Browser::Socket
{
    int fd = -1;
    // Bytes received but not yet used. One recv may bring part of a frame or several frames, so
    // take cuts what it needs from the front and leaves the rest here.
    std::string pending;

    Socket (int port, const std::string& path)
    {
        fd = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        if (fd < 0 || ::connect (fd, (sockaddr*) &address, sizeof (address)) != 0)
            throw std::runtime_error ("Chromium's DevTools port does not answer");
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (port)
                                    + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                      "Sec-WebSocket-Key: cXVpbGxtb29yLWJyb3dzZXI=\r\nSec-WebSocket-Version: 13\r\n\r\n";
        sendAll (request.data(), request.size());
        std::string head;
        // The answer's header ends at the first blank line, which may take several reads. What
        // follows it already belongs to the first WebSocket frame, so it is kept in pending rather
        // than dropped.
        while (head.find ("\r\n\r\n") == std::string::npos)
            head += receive (10000);
        const auto end = head.find ("\r\n\r\n") + 4;
        pending = head.substr (end);
        if (head.compare (0, 12, "HTTP/1.1 101") != 0)
            throw std::runtime_error ("Chromium refused the DevTools WebSocket: " + head.substr (0, head.find ("\r\n")));
    }

    ~Socket()
    {
        if (fd >= 0)
            ::close (fd);
    }

    void sendAll (const char* data, size_t size)
    {
        while (size > 0)
        {
            // MSG_NOSIGNAL turns a closed connection into an error return; without it SIGPIPE
            // would end the whole test process. send may accept fewer bytes than asked, hence the
            // loop.
            const auto n = ::send (fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error ("the DevTools WebSocket closed while sending");
            data += n;
            size -= (size_t) n;
        }
    }

    // Returns whatever has arrived, up to 64 KiB, after waiting for the first byte; callers must
    // not expect a whole frame. A recv of 0 means the other side closed, and throws like an error.
    std::string receive (int timeoutMs)
    {
        pollfd p { fd, POLLIN, 0 };
        if (::poll (&p, 1, timeoutMs) <= 0)
            throw std::runtime_error ("Chromium sent nothing for " + std::to_string (timeoutMs) + " ms");
        char buffer[65536];
        const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
        if (n <= 0)
            throw std::runtime_error ("the DevTools WebSocket closed");
        return std::string (buffer, (size_t) n);
    }

    /** The next n bytes, waiting for them. */
    std::string take (size_t n, Clock::time_point until)
    {
        while (pending.size() < n)
        {
            // The deadline is a fixed point in time, so each read gets just what is left of it and
            // data that trickles in cannot stretch the wait. Bytes already pending are handed out
            // without looking at the clock.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (until - Clock::now()).count();
            if (left <= 0)
                throw std::runtime_error ("Chromium's answer did not come in time");
            pending += receive ((int) left);
        }
        auto bytes = pending.substr (0, n);
        pending.erase (0, n);
        return bytes;
    }

    // Sends the payload as one unfragmented frame. In the first byte 0x80 marks the final
    // fragment; in the second it says that a mask follows, and the low seven bits hold the length
    // or a marker for a longer length field.
    void sendFrame (int opcode, const std::string& payload)
    {
        std::string frame;
        frame += (char) (0x80 | opcode);
        const auto size = payload.size();
        if (size < 126)
            frame += (char) (0x80 | size);
        else if (size < 65536)
        {
            // Marker 126 announces a 16-bit length, high byte first: 300 bytes are sent as 1 and
            // 44, since 1 * 256 + 44 = 300.
            frame += (char) (0x80 | 126);
            frame += (char) (size >> 8);
            frame += (char) (size & 0xff);
        }
        else
        {
            frame += (char) (0x80 | 127);
            for (int shift = 56; shift >= 0; shift -= 8)
                frame += (char) ((size >> shift) & 0xff);
        }
        // Being static, the generator carries on from frame to frame, and across sockets. Its
        // fixed seed gives the same masks in each run.
        static std::mt19937 random (0x51ee7);
        const std::array<char, 4> mask { (char) random(), (char) random(), (char) random(), (char) random() };
        frame.append (mask.data(), 4);
        // The four mask bytes repeat over the payload, so byte 5 is combined with mask[1]. The
        // header and the mask itself go out unchanged.
        for (size_t i = 0; i < size; ++i)
            frame += (char) (payload[i] ^ mask[i % 4]);
        sendAll (frame.data(), frame.size());
    }

    void sendText (const std::string& text) { sendFrame (0x1, text); }

    // Returns the next complete data message. One deadline covers all its fragments and any
    // control frames between them.
    std::string receiveMessage (int timeoutMs)
    {
        const auto until = Clock::now() + std::chrono::milliseconds (timeoutMs);
        std::string message;
        for (;;)
        {
            const auto head = take (2, until);
            const bool last = (head[0] & 0x80) != 0;
            const int opcode = head[0] & 0x0f;
            uint64_t size = (uint8_t) head[1] & 0x7f;
            if (size == 126)
            {
                const auto b = take (2, until);
                // Bytes 0x01 and 0x2c give 300. Without the uint8_t casts, a byte from 0x80 up
                // would be sign-extended where char is signed and would spoil the higher bits.
                size = ((uint64_t) (uint8_t) b[0] << 8) | (uint8_t) b[1];
            }
            else if (size == 127)
            {
                const auto b = take (8, until);
                size = 0;
                for (int i = 0; i < 8; ++i)
                    size = (size << 8) | (uint8_t) b[(size_t) i];
            }
            std::string mask;
            if ((head[1] & 0x80) != 0)
                mask = take (4, until);
            // The payload is taken before the opcode is looked at, so control frames are consumed
            // whole too and the next read starts at a frame boundary.
            auto payload = take ((size_t) size, until);
            if (! mask.empty())
                for (size_t i = 0; i < payload.size(); ++i)
                    payload[i] = (char) (payload[i] ^ mask[i % 4]);
            if (opcode == 0x8)
                throw std::runtime_error ("Chromium closed the DevTools WebSocket");
            if (opcode == 0x9)
            {
                // A pong must carry the ping's payload back. Control frames may arrive between the
                // fragments of a message, so the loop goes on with message untouched.
                sendFrame (0xa, payload);
                continue;
            }
            if (opcode == 0xa)
                continue;
            message += payload;
            if (last)
                return message;
        }
    }
};

const char* Browser::program()
{
    // A bare name, which posix_spawnp looks up on the PATH.
    return "chromium";
}

Browser::Browser (const std::filesystem::path& folder, const std::filesystem::path& page)
{
    // Despite its name, this is set when the copy fails. A page that already lies in folder also
    // counts as a failure, because copy_file refuses to copy a file onto itself.
    std::error_code copied;
    std::filesystem::copy_file (page, folder / page.filename(), std::filesystem::copy_options::overwrite_existing, copied);
    if (copied)
        throw std::runtime_error ("could not copy " + page.string() + " into " + folder.string() + ": " + copied.message());

    const auto portFile = work.path() / "port";
    server = spawn ({ "python3", "-c", serverScript, folder.string(), portFile.string() }, work.path() / "server.log");
    if (server <= 0)
        throw std::runtime_error ("python3 does not start: it serves the page (scripts/setup installs it)");
    // The server script renames its finished file into place, so the first line seen here is the
    // whole port number.
    const auto port = linesOf (portFile, server, 1, 10000);
    if (port.empty())
        throw std::runtime_error ("the page's web server did not start: " + tail (work.path() / "server.log"));
    serverPort = std::stoi (port[0]);

    // A new, empty profile; nothing reaches the network but the loopback server.
    std::vector<std::string> arguments { program(),
                                         "--headless",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + profile.path().string(),
                                         "--remote-debugging-address=127.0.0.1",
                                         "--remote-debugging-port=0",
                                         "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                                         "about:blank" };
    // Chromium's sandbox refuses to run as root; outside root it stays on.
    if (::geteuid() == 0)
        arguments.insert (arguments.begin() + 1, "--no-sandbox");
    const auto log = work.path() / "chromium.log";
    chromium = spawn (arguments, log);
    if (chromium <= 0)
        throw std::runtime_error ("there is no browser: \"chromium\" does not start (scripts/setup installs Debian's chromium)");
    // Chromium, asked for port 0, picks a free one and writes this file into its profile: the port
    // on the first line, the browser's WebSocket path on the second. Both are needed for the
    // connection below.
    const auto active = linesOf (profile.path() / "DevToolsActivePort", chromium, 2, 30000);
    if (active.size() < 2)
    {
        const auto why = tail (log);
        end (chromium);
        throw std::runtime_error ("there is no browser: chromium gave no DevTools port (scripts/setup installs Debian's "
                                  "chromium): "
                                  + why);
    }
    socket = std::make_unique<Socket> (std::stoi (active[0]), active[1]);

    // session is still empty here, so these two calls go to the browser itself. The flattened
    // attachment yields a session id, and once it is stored, call adds it to each message and so
    // addresses the new tab.
    const auto target = call ("Target.createTarget", { { "url", "about:blank" } });
    const auto attached = call ("Target.attachToTarget", { { "targetId", target["targetId"] }, { "flatten", true } });
    session = attached["sessionId"].get<std::string>();
}

// This body runs before the members are destroyed, so both children are dead and reaped while the
// work and profile members still exist.
Browser::~Browser()
{
    socket.reset();
    end (chromium);
    end (server);
}

// Ends in a slash so that load can append a file name directly.
std::string Browser::base() const
{
    return "http://127.0.0.1:" + std::to_string (serverPort) + "/";
}

// Sends one command and waits up to 30 seconds for its result. Whatever else arrives meanwhile is
// dropped, so no event can be waited for afterwards; that is why load polls an expression instead.
nlohmann::json Browser::call (const std::string& method, const nlohmann::json& params)
{
    const int id = nextId++;
    nlohmann::json message { { "id", id }, { "method", method }, { "params", params } };
    // Without a session the message is meant for the browser, with one for the attached tab.
    if (! session.empty())
        message["sessionId"] = session;
    socket->sendText (message.dump());
    // Events come in between; the answer carries the call's id.
    const auto until = Clock::now() + std::chrono::seconds (30);
    while (Clock::now() < until)
    {
        const auto left = (int) std::chrono::duration_cast<std::chrono::milliseconds> (until - Clock::now()).count();
        // Less than a millisecond may remain, which the cast rounds down to 0; jmax still gives
        // the read one millisecond.
        const auto answer = nlohmann::json::parse (socket->receiveMessage (juce::jmax (1, left)));
        if (! answer.contains ("id") || answer["id"] != id)
            continue;
        if (answer.contains ("error"))
            throw std::runtime_error (method + ": " + answer["error"].dump());
        return answer.value ("result", nlohmann::json::object());
    }
    throw std::runtime_error (method + ": no answer within 30 s");
}

// Sets the viewport before navigating, so the page is laid out at its final size from the start. A
// scale factor of 1 makes one CSS pixel one pixel of a screenshot.
void Browser::load (const std::string& file, int width, int height, const std::string& readyExpression, int timeoutMs)
{
    call ("Emulation.setDeviceMetricsOverride",
          { { "width", width }, { "height", height }, { "deviceScaleFactor", 1 }, { "mobile", false } });
    // Screenshots show the page, not a scroll bar over its right edge.
    call ("Emulation.setScrollbarsHidden", { { "hidden", true } });
    call ("Page.navigate", { { "url", base() + file } });
    try
    {
        // Page.navigate can answer before the page's scripts are done, hence the wait. Any
        // runtime_error from it, a script error included, is reported below as the page not being
        // ready.
        waitUntil (readyExpression, timeoutMs);
    }
    catch (const std::runtime_error&)
    {
        throw std::runtime_error (file + " was not ready within " + std::to_string (timeoutMs) + " ms");
    }
}

// Polls about every 20 ms. An expression that throws ends the wait at once through evaluate, so it
// must cope with things the page has not defined yet.
void Browser::waitUntil (const std::string& expression, int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds (timeoutMs);
    while (Clock::now() < until)
    {
        // The parentheses keep an expression such as a || b whole; without them just b would be
        // compared. The strict comparison means that truthy values such as 1 do not count.
        if (evaluate ("(" + expression + ") === true") == true)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    throw std::runtime_error (expression + " did not become true within " + std::to_string (timeoutMs) + " ms");
}

// Runs the expression in the page and returns its value as JSON. An undefined result has no value
// field and becomes null; a promise is not awaited.
nlohmann::json Browser::evaluate (const std::string& expression)
{
    const auto result = call ("Runtime.evaluate", { { "expression", expression }, { "returnByValue", true } });
    if (result.contains ("exceptionDetails"))
        throw std::runtime_error ("script error in " + expression + ": " + result["exceptionDetails"].dump());
    return result["result"].value ("value", nlohmann::json());
}

// Captures the given part of the page as PNG, which arrives as Base64 text inside the JSON answer.
// Data that decodes but is no readable picture gives an invalid image rather than an exception.
juce::Image Browser::screenshot (juce::Rectangle<int> area)
{
    const nlohmann::json clip { { "x", area.getX() }, { "y", area.getY() }, { "width", area.getWidth() }, { "height", area.getHeight() }, { "scale", 1 } };
    const auto shot = call ("Page.captureScreenshot", { { "format", "png" }, { "clip", clip } });
    juce::MemoryOutputStream png;
    if (! juce::Base64::convertFromBase64 (png, shot["data"].get<std::string>()))
        throw std::runtime_error ("the screenshot is not Base64");
    return juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
}

void Browser::click (int x, int y)
{
    // The pointer is moved there first, so the page sees it arrive before the press, as with a
    // real mouse.
    call ("Input.dispatchMouseEvent", { { "type", "mouseMoved" }, { "x", x }, { "y", y } });
    for (const char* type : { "mousePressed", "mouseReleased" })
        call ("Input.dispatchMouseEvent",
              { { "type", type }, { "x", x }, { "y", y }, { "button", "left" }, { "buttons", 1 }, { "clickCount", 1 } });
}

// Turns the wheel over the point; a positive deltaY scrolls down.
void Browser::wheel (int x, int y, double deltaY)
{
    call ("Input.dispatchMouseEvent", { { "type", "mouseMoved" }, { "x", x }, { "y", y } });
    call ("Input.dispatchMouseEvent",
          { { "type", "mouseWheel" }, { "x", x }, { "y", y }, { "deltaX", 0 }, { "deltaY", deltaY } });
}

void Browser::drag (int fromX, int fromY, int toX, int toY)
{
    call ("Input.dispatchMouseEvent", { { "type", "mouseMoved" }, { "x", fromX }, { "y", fromY } });
    call ("Input.dispatchMouseEvent", { { "type", "mousePressed" },
                                        { "x", fromX },
                                        { "y", fromY },
                                        { "button", "left" },
                                        { "buttons", 1 },
                                        { "clickCount", 1 } });
    constexpr int moves = 4;
    for (int k = 1; k <= moves; ++k)
        call ("Input.dispatchMouseEvent", { { "type", "mouseMoved" },
                                            { "x", fromX + (toX - fromX) * k / moves },
                                            { "y", fromY + (toY - fromY) * k / moves },
                                            { "button", "left" },
                                            { "buttons", 1 } });
    call ("Input.dispatchMouseEvent", { { "type", "mouseReleased" },
                                        { "x", toX },
                                        { "y", toY },
                                        { "button", "left" },
                                        { "buttons", 0 },
                                        { "clickCount", 1 } });
}

void Browser::press (const std::string& key, const std::string& code, int keyCode, const std::string& text)
{
    // A key with text, such as a letter, is sent as keyDown and types it. A key without, such as
    // Escape, goes as rawKeyDown, which produces no character.
    nlohmann::json down { { "type", text.empty() ? "rawKeyDown" : "keyDown" },
                          { "key", key },
                          { "code", code },
                          { "windowsVirtualKeyCode", keyCode } };
    if (! text.empty())
        down["text"] = text;
    call ("Input.dispatchKeyEvent", down);
    // The release repeats the key's identity but carries no text, so nothing is typed twice.
    call ("Input.dispatchKeyEvent", { { "type", "keyUp" }, { "key", key }, { "code", code }, { "windowsVirtualKeyCode", keyCode } });
}
} // namespace qmtest
