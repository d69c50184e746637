/*
 * Stands in for a drawn scene with state a test can predict: the gear and turbo choose one flat
 * colour, which render clears to and readPixels makes up again in memory without asking GL.
 * Drawing needs a successful build first, and reading needs a render since the last release. A
 * mutex guards the call log, so it can be read while another thread adds to it.
 */
#include "support/gl/TestScene.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <cmath>

namespace qmtest
{
using namespace juce::gl;

std::uint32_t TestScene::colourOf (int g, bool on)
{
    // Packed as ARGB: gear 2 with turbo gives 0xff50c85a. Red fits its byte up to gear 6 (240).
    return 0xff000000u | (std::uint32_t) (40 * g) << 16 | (on ? 200u : 20u) << 8 | 90u;
}

void TestScene::note (const std::string& call)
{
    const std::lock_guard<std::mutex> hold (lock);
    log.push_back (call);
}

std::vector<std::string> TestScene::calls() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return log;
}

void TestScene::clearCalls()
{
    const std::lock_guard<std::mutex> hold (lock);
    log.clear();
}

int TestScene::setGear (int g)
{
    // With three gears, 0 becomes 1 and 9 becomes 3; the log shows the clamped gear, not the one
    // asked for.
    gear = std::clamp (g, 1, gears);
    note ("setGear " + std::to_string (gear));
    return gear;
}

void TestScene::setTurbo (bool on)
{
    turbo = on;
    note (on ? "setTurbo 1" : "setTurbo 0");
}

void TestScene::advance (double dt)
{
    lastDt = dt;
    note ("advance");
}

void TestScene::settle (int g, bool on)
{
    gear = std::clamp (g, 1, gears);
    turbo = on;
    note ("settle " + std::to_string (gear) + " " + (on ? "1" : "0"));
}

float TestScene::speedFor (int g, bool on) const
{
    return (on ? 2.0f : 1.0f) * 2.0f * (float) std::clamp (g, 1, gears);
}

bool TestScene::build()
{
    note ("build");
    built = ! failBuild;
    return built;
}

void TestScene::release()
{
    note ("release");
    built = false;
    frameWidth = frameHeight = 0;
}

void TestScene::render (int width, int height, float scale, unsigned, int x, int y)
{
    // Logged ahead of the checks, so a render that draws nothing still shows in the log.
    note ("render " + std::to_string (width) + "x" + std::to_string (height));
    if (! built || width < 1 || height < 1)
        return;
    // The scale changes only the reported frame size: 64 at 0.5 reports 32, while the clear below
    // still covers 64.
    frameWidth = std::max (2, (int) std::lround (width * scale));
    frameHeight = std::max (2, (int) std::lround (height * scale));
    const auto c = colourOf (gear, turbo);
    glEnable (GL_SCISSOR_TEST);
    // glClear ignores the viewport; without the scissor it would wipe the whole framebuffer.
    glScissor (x, y, width, height);
    glClearColor ((float) ((c >> 16) & 0xff) / 255.0f, (float) ((c >> 8) & 0xff) / 255.0f, (float) (c & 0xff) / 255.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    glDisable (GL_SCISSOR_TEST);
}

bool TestScene::readPixels (std::vector<std::uint8_t>& out, int& width, int& height)
{
    note ("readPixels");
    if (frameWidth < 1)
        return false;
    // The frame is one colour: its bytes, bottom row first, with the top row marked so a
    // flip shows.
    width = frameWidth;
    height = frameHeight;
    out.assign ((size_t) width * (size_t) height * 4, 0);
    const auto c = colourOf (gear, turbo);
    for (size_t i = 0; i < out.size(); i += 4)
    {
        out[i] = (std::uint8_t) (c >> 16);
        out[i + 1] = (std::uint8_t) (c >> 8);
        out[i + 2] = (std::uint8_t) c;
        out[i + 3] = 7; // alpha is not to be trusted
    }
    // The mark is one white pixel, the first of the last row stored: at 4 x 3 it starts at byte
    // 32.
    auto* top = out.data() + (size_t) (height - 1) * (size_t) width * 4;
    top[0] = 255, top[1] = 255, top[2] = 255;
    return true;
}
} // namespace qmtest
