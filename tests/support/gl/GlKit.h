#pragma once

// OpenGL in tests: a window on the test's display with an OpenGL 3.2 context of the framework
// on Mesa's software renderer, work run on its render thread, and an offscreen framebuffer
// read back as an image. Without a display or a context the test skips, saying why.

#include "support/ui/DisplayTest.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qmtest
{
/** A shown window whose OpenGL 3.2 context renders on its own thread; software rendering
    (LIBGL_ALWAYS_SOFTWARE=1, and LP_NUM_THREADS=0 under the sanitizers) is asked for before
    the context is made. Construct it first in a test, before any other framework object. */
class GlScreen
{
public:
    explicit GlScreen (int width = 64, int height = 64);
    ~GlScreen();
    GlScreen (const GlScreen&) = delete;
    GlScreen& operator= (const GlScreen&) = delete;

    /** Empty when the context runs; else why there is none (say it when skipping). */
    std::string unavailable;

    /** Runs work on the render thread with the context current and waits for it; false when
        it did not finish within the time. */
    bool run (std::function<void()> work, int timeoutMs = 30000);
    /** As run, with the message loop running meanwhile: the work may take the message
        thread's lock, as a context's frame does when it also paints components. */
    bool runDispatching (std::function<void()> work, int timeoutMs = 30000);

    /** The context, for tests that look at the framework's side. */
    juce::OpenGLContext& context();

private:
    struct Window;
    ScopedDisplay display;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<Window> window;
};

/** Keeps the GL libraries a context loaded mapped until the process ends: the GL dispatch
    library unloads its driver when the last context goes, and a leak report from an unloaded
    library names no module, which the sanitizer runs' suppressions (by library) cannot tell
    from ours. Every screen calls it once its context runs. */
void keepGlLibrariesMapped();

/** Skips the test when the screen has no context. */
#define QM_SKIP_WITHOUT_GL(screen)      \
    if (! (screen).unavailable.empty()) \
    GTEST_SKIP() << (screen).unavailable

/** An RGBA8 framebuffer of its own on the render thread: made and bound with its viewport on
    construction, deleted (and framebuffer 0 bound) at the end. Use it inside GlScreen::run. */
class Offscreen
{
public:
    Offscreen (int width, int height);
    ~Offscreen();
    Offscreen (const Offscreen&) = delete;
    Offscreen& operator= (const Offscreen&) = delete;

    /** The framebuffer is complete. */
    bool complete() const;

    /** Binds it again with its viewport. */
    void bind() const;

    /** Its GL name, for drawing into it from elsewhere. */
    GLuint framebufferName() const noexcept { return frameBuffer; }

    /** Its RGBA bytes as glReadPixels gives them, bottom row first. */
    std::vector<uint8_t> bytes() const;

    /** Its pixels as an image, top row first, alpha kept. */
    juce::Image read() const;

    const int width, height;

private:
    GLuint frameBuffer = 0, colour = 0;
};

/** Every program, texture, buffer, vertex array, framebuffer, renderbuffer and query name below
    600 alive in the current context, as (kind, name): compared before and after, it shows what
    was left behind. Call inside GlScreen::run. */
std::set<std::pair<int, GLuint>> liveGlNames();

/** A fragment stage that draws nothing: a pass drawn with it looks as though it was skipped. */
inline const char* const drawsNothing = "#version 150\nout vec4 fragColor;\nvoid main() { discard; }\n";
} // namespace qmtest
