/*
 * Opens a window with an OpenGL context, hands closures to its render thread and reads
 * framebuffers back. The GlScreen constructor pumps the message loop until the render thread
 * reports a context through the window's atomics, or else leaves a reason in `unavailable`. Later
 * work goes over with an event that tells the caller when it ended. Offscreen and liveGlNames make
 * plain GL calls, so they need that context current.
 */
#include "support/gl/GlKit.h"

#include <dlfcn.h>

#include <cstdlib>
#include <vector>

using namespace juce::gl;

namespace qmtest
{
namespace
{
constexpr int startTimeoutMs = 30000;
} // namespace

void keepGlLibrariesMapped()
{
    // RTLD_NOLOAD makes dlopen touch only what is already in the process, so an absent library is
    // not pulled in; RTLD_NODELETE then pins one that is there.
    for (const char* name : { "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so" })
        dlopen (name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

struct GlScreen::Window : juce::Component, juce::OpenGLRenderer
{
    Window (int width, int height)
    {
        setOpaque (true);
        setSize (width, height);
        // Renderer, painting mode and version must be set before attachTo, because attaching
        // starts the context with them.
        context.setRenderer (this);
        context.setComponentPaintingEnabled (false);
        context.setContinuousRepainting (false);
        context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
        addToDesktop (0);
        setVisible (true);
        context.attachTo (*this);
    }

    ~Window() override
    {
        // Stops the rendering while the members its callbacks use still exist.
        context.detach();
    }

    void newOpenGLContextCreated() override
    {
        GLint major = 0;
        glGetIntegerv (GL_MAJOR_VERSION, &major);
        GLint minor = 0;
        glGetIntegerv (GL_MINOR_VERSION, &minor);
        // 3.2 becomes 32 and 4.5 becomes 45. It is stored before `started`, so a thread that sees
        // `started` true also reads the final version.
        version = major * 10 + minor;
        keepGlLibrariesMapped();
        started = true;
    }

    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    juce::OpenGLContext context;
    std::atomic<bool> started { false };
    std::atomic<int> version { 0 };
};

GlScreen::GlScreen (int width, int height)
{
    if (! display.available)
    {
        unavailable = noDisplay;
        return;
    }
    useSoftwareGl();
    framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    window = std::make_unique<Window> (width, height);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeoutMs;
    // Attaching needs messages handled on this thread, so the wait runs the loop in 5 ms slices
    // instead of sleeping.
    while (! window->started && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    if (! window->started)
        unavailable = "no OpenGL context came up on the display";
    else if (window->version < 32)
        unavailable = "the OpenGL context is older than 3.2 (" + std::to_string (window->version.load()) + ")";
}

GlScreen::~GlScreen()
{
    // The window goes first: detaching and closing it need the framework still up.
    window.reset();
    framework.reset();
}

juce::OpenGLContext& GlScreen::context()
{
    return window->context;
}

namespace
{
// The work on the context's render thread, waited for up to the time given; with dispatch the
// message loop runs meanwhile.
bool runOnRenderThread (juce::OpenGLContext& context, std::function<void()> work, int timeoutMs, bool dispatch)
{
    // Shared with the render thread, which may still hold it after a timeout.
    auto done = std::make_shared<juce::WaitableEvent>();
    // A timeout does not withdraw the work: it may still run later, so whatever it captures by
    // reference has to outlive more than this call.
    context.executeOnGLThread ([work = std::move (work), done] (juce::OpenGLContext&) {
        work();
        done->signal();
    },
                               false);
    if (! dispatch)
        return done->wait (timeoutMs);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The event is tested before the clock, so work that ended during the last slice still counts
    // as done.
    while (! done->wait (0))
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
} // namespace

bool GlScreen::run (std::function<void()> work, int timeoutMs)
{
    return window != nullptr && window->started && runOnRenderThread (window->context, std::move (work), timeoutMs, false);
}

bool GlScreen::runDispatching (std::function<void()> work, int timeoutMs)
{
    return window != nullptr && window->started && runOnRenderThread (window->context, std::move (work), timeoutMs, true);
}

Offscreen::Offscreen (int w, int h) : width (w), height (h)
{
    glGenFramebuffers (1, &frameBuffer);
    glGenRenderbuffers (1, &colour);
    glBindRenderbuffer (GL_RENDERBUFFER, colour);
    glRenderbufferStorage (GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer (GL_RENDERBUFFER, 0);
    glBindFramebuffer (GL_FRAMEBUFFER, frameBuffer);
    glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport (0, 0, width, height);
}

Offscreen::~Offscreen()
{
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers (1, &colour);
    glDeleteFramebuffers (1, &frameBuffer);
}

bool Offscreen::complete() const
{
    glBindFramebuffer (GL_FRAMEBUFFER, frameBuffer);
    return glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void Offscreen::bind() const
{
    glBindFramebuffer (GL_FRAMEBUFFER, frameBuffer);
    glViewport (0, 0, width, height);
}

std::vector<uint8_t> Offscreen::bytes() const
{
    std::vector<uint8_t> pixels ((size_t) width * (size_t) height * 4u);
    // Binds for reading alone, so the framebuffer being drawn into stays as it was.
    glBindFramebuffer (GL_READ_FRAMEBUFFER, frameBuffer);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

juce::Image Offscreen::read() const
{
    const auto pixels = bytes();
    juce::Image image (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            // The last GL row is the top one: at 10 x 4, row 0, column 0 reads from pixel 30, byte
            // 120.
            const uint8_t* p = pixels.data() + ((size_t) (height - 1 - row) * (size_t) width + (size_t) column) * 4u;
            data.setPixelColour (column, row, juce::Colour (p[0], p[1], p[2], p[3]));
        }
    return image;
}

std::set<std::pair<int, GLuint>> liveGlNames()
{
    std::set<std::pair<int, GLuint>> names;
    for (GLuint n = 1; n < 600; ++n)
    {
        // The order here fixes the kind numbers, from 0 for a program to 6 for a query. A name
        // that was generated but never bound is not yet an object and does not show.
        const GLboolean alive[] { glIsProgram (n), glIsTexture (n), glIsBuffer (n), glIsVertexArray (n), glIsFramebuffer (n),
                                  glIsRenderbuffer (n), glIsQuery (n) };
        for (int kind = 0; kind < 7; ++kind)
            if (alive[kind])
                names.insert ({ kind, n });
    }
    return names;
}
} // namespace qmtest
