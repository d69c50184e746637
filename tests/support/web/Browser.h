#pragma once

// Headless Chromium over a folder served on 127.0.0.1, for tests of what the web exports
// write: the page loads from a loopback web server (a file URL refuses a page's fetch), and
// the test drives it over Chromium's DevTools protocol on a loopback WebSocket.

#include "support/Fixtures.h"

#include <juce_graphics/juce_graphics.h>
#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

namespace qmtest
{
/** One headless Chromium with a new, empty profile and the folder served beside it; no other
    network. Both end with the object. */
class Browser
{
public:
    /** Serves the folder, copies the page into it, and starts Chromium. Throws a
        std::runtime_error saying what is missing when Chromium or Python cannot start. */
    Browser (const std::filesystem::path& folder, const std::filesystem::path& page);
    ~Browser();
    Browser (const Browser&) = delete;
    Browser& operator= (const Browser&) = delete;

    /** "http://127.0.0.1:port/". */
    std::string base() const;

    /** Opens the served file at a viewport of that size (device scale 1) and waits, at most
        the time given, until the expression is true; throws when it does not become so. */
    void load (const std::string& file, int width, int height, const std::string& readyExpression, int timeoutMs = 20000);
    /** Waits, at most the time given, until the expression is true; throws when it does not
        become so. */
    void waitUntil (const std::string& expression, int timeoutMs = 20000);
    /** The JSON value of a script expression in the page; throws on a script error. */
    nlohmann::json evaluate (const std::string& expression);
    /** The page's pixels in the area at device scale 1. */
    juce::Image screenshot (juce::Rectangle<int> area);
    /** A real left click at the point: the pointer moves there, presses and releases. */
    void click (int x, int y);
    /** A real wheel notch at the point: up (towards the page's top) for a negative delta. */
    void wheel (int x, int y, double deltaY);
    /** A real left-button drag from one point to another in a few moves. */
    void drag (int fromX, int fromY, int toX, int toY);
    /** A real key press and release: the key's DOM name ("a", "Enter"), its code ("KeyA"),
        its Windows key code and the text it types (empty for none). */
    void press (const std::string& key, const std::string& code, int keyCode, const std::string& text);

    /** The program the browser runs as: "chromium". */
    static const char* program();

private:
    nlohmann::json call (const std::string& method, const nlohmann::json& params);

    struct Socket;
    TempDir work, profile;
    pid_t server = -1, chromium = -1;
    int serverPort = 0;
    std::unique_ptr<Socket> socket;
    std::string session;
    int nextId = 1;
};
} // namespace qmtest
