#include "gl/Windscreen.h"

#include "gl/GlxProbe.h"
#include "gl/Gpu.h"

#include <algorithm>
#include <cmath>

namespace scenery
{
using namespace juce::gl;

namespace
{
double performanceSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

GLuint boundFrameBuffer()
{
    GLint name = 0;
    glGetIntegerv (GL_DRAW_FRAMEBUFFER_BINDING, &name);
    return (GLuint) name;
}

// The editor's GL state after a frame of ours: what it expects to find.
void resetGlState()
{
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_CULL_FACE);
    glDisable (GL_SCISSOR_TEST);
    glDisable (GL_BLEND);
    glBindVertexArray (0);
    glUseProgram (0);
}

/** Whether this thread renders while holding the message thread's lock (a GL thread whose
    frame also paints components); false on the message thread itself. */
bool renderThreadHoldsMessageLock()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && ! mm->isThisTheMessageThread() && mm->currentThreadHasLockedMessageManager();
}
} // namespace

Windscreen::Windscreen (std::unique_ptr<Scene> shown) : scene (std::move (shown))
{
    messageSide.now = performanceSeconds;
    messageSide.renderer = gpu::rendererName;
    // A scene factory may hand back nothing when memory runs out: then there is no GPU view.
    if (scene == nullptr)
        renderSide.failed = true;
    context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    context.setRenderer (this);
    context.setComponentPaintingEnabled (false);
    context.setContinuousRepainting (false);
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // Not the dragging hand: the framework decodes that one from a GIF, which its decoder
    // reads out of bounds. The four-way cursor is one the system draws.
    setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    messageSide.lastRenderSeconds = messageSide.lastStatsSeconds = messageSide.now();
    vblank = juce::VBlankAttachment (this, [this] { onVBlank(); });
}

Windscreen::~Windscreen()
{
    *alive = false;
    dropFirstFrames();
    detach();
    joinPreparer();
    vblank = {};
    context.setRenderer (nullptr);
}

void Windscreen::setMode (View newView)
{
    messageSide.view = newView;
    if (messageSide.view == View::gpu && messageSide.fellBehind)
        messageSide.keepsGpuView = true;
    messageSide.status = {};
    resetClock();
    serviceRequests();
}

void Windscreen::resetClock()
{
    messageSide.lastRenderSeconds = messageSide.lastStatsSeconds = messageSide.lastCpuSeconds = messageSide.now();
    messageSide.ringRead = renderSide.ringWritten.load();
    messageSide.slowWindows = messageSide.calmWindows = messageSide.behindWindows = 0;
}

Windscreen::Stats Windscreen::stats() const
{
    Stats s;
    s.view = messageSide.view;
    s.scale = messageSide.scale.load();
    s.framesPerSecond = messageSide.framesPerSecond;
    s.failed = renderSide.failed.load();
    s.status = messageSide.status;
    if (messageSide.view == View::gpu)
    {
        s.frameMs = renderSide.gpuFrameMs.load();
        s.width = renderSide.renderWidth.load();
        s.height = renderSide.renderHeight.load();
    }
    else if (messageSide.view == View::cpu1993)
    {
        s.frameMs = messageSide.cpuFrameMs;
        s.width = messageSide.world.width;
        s.height = messageSide.world.height;
    }
    else if (messageSide.still.isValid())
    {
        s.width = messageSide.still.getWidth();
        s.height = messageSide.still.getHeight();
    }
    return s;
}

float Windscreen::cpuSpeedOfGear (int g)
{
    static constexpr float table[] = { 2.0f, 5.0f, 10.0f, 16.0f };
    return table[std::clamp (g, 1, 4) - 1];
}

int Windscreen::clampedGear() const
{
    return std::clamp (messageSide.gear.load(), 1, scene != nullptr ? scene->gearCount() : 1);
}

float Windscreen::speedKmh() const
{
    if (scene == nullptr)
        return 0.0f;
    const int g = clampedGear();
    if (messageSide.view == View::gpu)
        return renderSide.speedMetresPerSecond.load() * 3.6f;
    if (messageSide.view == View::cpu1993)
        return scene->speedFor (g, false) * (float) (messageSide.cpuSpeed / cpuSpeedOfGear (g)) * 3.6f;
    return messageSide.parked ? 0.0f : scene->speedFor (g, messageSide.turbo) * 3.6f;
}

bool Windscreen::canRender() const
{
    return messageSide.view == View::gpu && messageSide.attached && ! renderSide.failed && renderSide.drawn;
}

void Windscreen::attach()
{
    if (messageSide.attached)
        return;
    renderSide.drawn = false;
    if (messageSide.lentContext == nullptr)
    {
        started = false;
        // Without GL on the display the context is never made: no start comes, and the view
        // falls after one window as for any context that cannot be made.
        if (gpu::displayOffersGl())
            context.attachTo (*this);
    }
    attachedSeconds = messageSide.now();
    // The first frame after attaching draws the scene, whatever the last one's wait.
    renderSide.sceneDue = 0.0;
    messageSide.attached = true;
}

void Windscreen::detach()
{
    if (! messageSide.attached)
        return;
    if (messageSide.lentContext == nullptr)
        context.detach();
    messageSide.attached = false;
    renderSide.drawn = false;
}

void Windscreen::requestGlFrame()
{
    ++framesAsked;
    (messageSide.lentContext != nullptr ? *messageSide.lentContext : context).triggerRepaint();
}

void Windscreen::serviceRequests()
{
    renderSide.pixelsReady = false;
    messageSide.captureRequested = false;
    if (messageSide.view != View::still)
    {
        messageSide.still = {};
        messageSide.stillTaken = false;
    }
    if (messageSide.view == View::gpu && renderSide.failed)
        messageSide.view = View::cpu1993;
    if (messageSide.view == View::gpu)
    {
        attach();
        if (messageSide.lentContext != nullptr && ! renderSide.drawn)
            takeStandIn();
        repaint();
        requestGlFrame();
    }
    else if (messageSide.view == View::cpu1993)
    {
        detach();
        renderCpuFrame (false);
        repaint();
    }
    else
        pullStill();
}

void Windscreen::pullStill()
{
    if (messageSide.stillSource && ! messageSide.stillTaken)
    {
        auto picture = messageSide.stillSource();
        if (picture.isValid())
        {
            if (picture != messageSide.still)
                messageSide.still = picture;
            messageSide.stillTaken = true;
        }
    }
    if (messageSide.stillTaken)
    {
        detach();
        repaint();
        return;
    }
    if (! renderSide.failed)
    {
        attach();
        messageSide.captureRequested = true;
        requestGlFrame();
        return;
    }
    detach();
    renderCpuFrame (false);
    messageSide.still = messageSide.cpuImage.createCopy();
    repaint();
}

float Windscreen::scaleCeiling (float current) const
{
    return std::min (messageSide.maxScale, current < 0.74f ? 0.75f : 1.0f);
}

void Windscreen::scaleChanged()
{
    renderSide.gpuFrameMs = -1.0f;
    messageSide.ringRead = renderSide.ringWritten.load();
    messageSide.cpuFrameMs = -1.0f;
    messageSide.slowWindows = messageSide.calmWindows = messageSide.behindWindows = 0;
}

void Windscreen::scaleDown (const juce::String& reason)
{
    const float s = messageSide.scale.load();
    if (s > 0.76f)
    {
        messageSide.scale = 0.75f;
        messageSide.status = "scale 0.75: " + reason;
    }
    else if (s > 0.51f)
    {
        messageSide.scale = 0.5f;
        messageSide.status = "scale 0.5: " + reason;
    }
    else
        return;
    scaleChanged();
}

void Windscreen::scaleUp()
{
    const float target = scaleCeiling (messageSide.scale);
    if (messageSide.scale + 0.01f < target)
    {
        messageSide.scale = target;
        messageSide.status = "scale " + juce::String (target, 2) + ": calm again";
        scaleChanged();
    }
}

float Windscreen::windowFrameMs()
{
    if (messageSide.view == View::cpu1993)
        return messageSide.cpuFrameMs;
    if (messageSide.view != View::gpu)
        return -1.0f;
    const unsigned written = renderSide.ringWritten.load();
    const unsigned n = std::min (written - messageSide.ringRead, 256u);
    messageSide.ringRead = written;
    // A software renderer's frames may lie more than a window apart: a window between them
    // counts the last frame's own time, so the scale steps and the fall keep to seconds.
    if (n == 0)
        return renderSide.softwareThreads > 0 ? renderSide.gpuFrameMs.load() : -1.0f;
    messageSide.medianScratch.clear();
    for (unsigned i = written - n; i != written; ++i)
        messageSide.medianScratch.push_back (renderSide.frameRing[i % 256].load());
    const auto middle = messageSide.medianScratch.begin() + (std::ptrdiff_t) (n / 2);
    std::nth_element (messageSide.medianScratch.begin(), middle, messageSide.medianScratch.end());
    return *middle;
}

void Windscreen::logFailure (const juce::String& message)
{
    gpu::writeLog (messageSide.label, gpu::versionText(), juce::String (scene != nullptr ? scene->name() : "no scene") + ": " + message);
}

void Windscreen::fall (const juce::String& why)
{
    messageSide.status = why;
    messageSide.fellBehind = true;
    messageSide.view = View::cpu1993;
    serviceRequests();
    if (messageSide.onFall)
        messageSide.onFall();
}

void Windscreen::takeStandIn()
{
    if (standIn.isValid())
        return;
    if (messageSide.stillSource)
        standIn = messageSide.stillSource();
    if (! standIn.isValid())
    {
        renderCpuFrame (false);
        standIn = messageSide.cpuImage.createCopy();
    }
}

void Windscreen::onVBlank()
{
    const double t = messageSide.now();
    const bool showing = canRender();
    if (showing != messageSide.wasShowing)
    {
        messageSide.wasShowing = showing;
        // The scene's frames show through now; the stand-in is not needed again.
        if (showing)
            standIn = {};
        if (auto* parent = getParentComponent())
            parent->repaint();
    }

    const double elapsed = t - messageSide.lastStatsSeconds;
    if (elapsed >= 1.0)
    {
        const int frames = messageSide.view != View::gpu ? messageSide.cpuFrames : renderSide.gpuFrames.exchange (0);
        messageSide.cpuFrames = 0;
        messageSide.framesPerSecond = (float) (frames / elapsed);
        messageSide.lastStatsSeconds = t;

        // A context that could not be made never starts: count it as failed once a window
        // has passed since attaching.
        if (messageSide.view == View::gpu && messageSide.attached && messageSide.lentContext == nullptr && ! started && ! renderSide.failed && t - attachedSeconds >= 1.0)
        {
            renderSide.failed = true;
            gpu::writeLog (messageSide.label, {}, juce::String (scene != nullptr ? scene->name() : "no scene") + ": no GL context could be made");
        }

        if (renderSide.failed && messageSide.view == View::gpu)
        {
            messageSide.status = "the GPU's shaders did not build";
            messageSide.view = View::cpu1993;
            serviceRequests();
        }
        else if (messageSide.adaptive && (frames > 0 || (messageSide.view == View::gpu && renderSide.softwareThreads > 0)))
        {
            const float e = windowFrameMs();
            if (e > 4.0f)
            {
                messageSide.calmWindows = 0;
                // A scene that cannot keep the frame rate even at the lowest scale would take
                // the machine (software GL): the "1993" view draws the glass instead.
                const float s = messageSide.scale.load();
                const bool behind = messageSide.view == View::gpu && s < 0.51f && e > 1000.0f / (float) messageSide.frameRate;
                messageSide.behindWindows = behind ? messageSide.behindWindows + 1 : 0;
                if (messageSide.behindWindows >= 5 && ! messageSide.keepsGpuView)
                    fall ("1993: " + juce::String (e, 1) + " ms a frame at scale " + juce::String (s, 1));
                else if (++messageSide.slowWindows > 4)
                    scaleDown (juce::String (e, 1) + " ms a frame for 5 s");
            }
            else if (e >= 0.0f)
            {
                messageSide.slowWindows = messageSide.behindWindows = 0;
                const float s = messageSide.scale.load();
                const float target = scaleCeiling (s);
                float ratio = target / std::max (s, 0.01f);
                if (messageSide.view == View::gpu)
                    ratio *= ratio;
                if (target > s + 0.01f && ratio * e < 3.0f)
                {
                    if (++messageSide.calmWindows >= 30)
                        scaleUp();
                }
                else
                    messageSide.calmWindows = 0;
            }
        }
    }

    if (messageSide.view == View::still)
    {
        if (renderSide.pixelsReady.exchange (false))
        {
            const juce::ScopedLock lock (renderSide.pixelLock);
            juce::Image image (juce::Image::ARGB, std::max (renderSide.pixelWidth, 1), std::max (renderSide.pixelHeight, 1), true);
            if ((int) renderSide.pixels.size() >= renderSide.pixelWidth * renderSide.pixelHeight * 4)
                for (int i = 0; i < renderSide.pixelHeight; ++i)
                    for (int x = 0; x < renderSide.pixelWidth; ++x)
                    {
                        const auto* p = renderSide.pixels.data() + ((size_t) (renderSide.pixelHeight - 1 - i) * (size_t) renderSide.pixelWidth + (size_t) x) * 4;
                        image.setPixelAt (x, i, juce::Colour (0xff000000u | (juce::uint32) p[0] << 16 | (juce::uint32) p[1] << 8 | p[2]));
                    }
            messageSide.still = image;
            detach();
            repaint();
        }
        return;
    }

    if (t - messageSide.lastRenderSeconds < 1.0 / messageSide.frameRate - 0.004)
        return;
    // On a software renderer the scene's frames wait their turn (see renderFrame).
    if (messageSide.view == View::gpu && t < renderSide.sceneDue)
        return;
    // The "1993" view is drawn on the message thread, and in an editor's context each of its
    // repaints also holds that thread for the composite: after a frame that took c the next
    // waits c more, or a slow machine's frames would follow one another and leave no turn
    // for input or the host.
    if (messageSide.view != View::gpu && t - messageSide.lastRenderSeconds < 2.0 * messageSide.cpuCostSeconds)
        return;
    messageSide.lastRenderSeconds = t;
    if (messageSide.view == View::gpu)
    {
        // In an editor's context a frame before the scene is prepared could only show the
        // same editor and stand-in again (the parts' own repaints ask for their frames): on a
        // software renderer each costs a whole-window composite while the world is built.
        const bool waitsForScene = messageSide.lentContext != nullptr && ! prepared;
        if (messageSide.attached && ! waitsForScene)
            requestGlFrame();
    }
    else
    {
        renderCpuFrame (true);
        repaint();
    }
}

int Windscreen::seedOfTimeOfDay (juce::int64 millisSinceEpoch)
{
    const juce::int64 seconds = ((millisSinceEpoch / 1000) % 86400 + 86400) % 86400;
    return (int) ((seconds * 1193180 / 65536) & 0x7fff);
}

void Windscreen::renderCpuFrame (bool moving)
{
    const double t = messageSide.now();
    if (! messageSide.worldMade)
    {
        messageSide.world.generate (seedOfTimeOfDay (juce::Time::currentTimeMillis()), scene != nullptr ? scene->cpuStyle() : 0);
        messageSide.worldMade = true;
        messageSide.lastCpuSeconds = t;
    }

    int rows = juce::roundToInt (getHeight() * messageSide.scale.load());
    rows = std::max (rows - (rows & 1), 50);
    const double aspect = getHeight() > 0 ? (double) getWidth() / getHeight() : 0.0;
    if (rows != messageSide.world.height || aspect != messageSide.world.aspect)
        messageSide.world.resize (rows, aspect);

    const double dt = moving ? std::clamp (t - messageSide.lastCpuSeconds, 0.0, 0.1) : 0.0;
    messageSide.lastCpuSeconds = t;
    // Without a scene the view stands still.
    const double target = messageSide.parked || scene == nullptr ? 0.0 : (messageSide.turbo ? 2.0 : 1.0) * cpuSpeedOfGear (messageSide.gear);
    messageSide.cpuSpeed += (1.0 - std::exp (-dt / 0.28)) * (target - messageSide.cpuSpeed);
    const auto wrap = [] (double v) {
        v = std::fmod (v, 65536.0);
        return v < 0.0 ? v + 65536.0 : v;
    };
    messageSide.forward = wrap (messageSide.forward + messageSide.cpuSpeed * 16.0 * dt);
    messageSide.sideways = wrap (messageSide.sideways + std::clamp (messageSide.steering.value(), -1.0f, 1.0f) * 6.0 * 16.0 * dt);

    const double stepStart = performanceSeconds();
    if (messageSide.world.width <= 0 || messageSide.world.height <= 0)
        return;
    messageSide.world.renderAt ((int) messageSide.sideways, (int) messageSide.forward);
    if (messageSide.cpuImage.getWidth() != messageSide.world.width || messageSide.cpuImage.getHeight() != messageSide.world.height)
        messageSide.cpuImage = juce::Image (juce::Image::ARGB, messageSide.world.width, messageSide.world.height, false);
    {
        const juce::Image::BitmapData out (messageSide.cpuImage, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < messageSide.world.height; ++y)
        {
            auto* row = reinterpret_cast<juce::uint32*> (out.getLinePointer (y));
            const auto* in = messageSide.world.frame.data() + (size_t) y * (size_t) messageSide.world.width;
            for (int x = 0; x < messageSide.world.width; ++x)
                row[x] = messageSide.world.palette[in[x]];
        }
    }
    const float took = (float) ((performanceSeconds() - stepStart) * 1000.0);
    if (moving)
        messageSide.cpuCostSeconds = took / 1000.0;
    messageSide.cpuFrameMs = messageSide.cpuFrameMs < 0.0f ? took : messageSide.cpuFrameMs + 0.1f * (took - messageSide.cpuFrameMs);
    ++messageSide.cpuFrames;
}

void Windscreen::renderFrame (int x, int y, int width, int height, unsigned extra)
{
    if (renderSide.failed || scene == nullptr || width <= 0 || height <= 0)
        return;
    const bool capture = messageSide.captureRequested.load();
    const int threads = renderSide.softwareThreads;
    // A frame in which an editor's parts repaint runs under the message thread's lock. On a
    // software renderer a scene frame there, or the world's build (its programs compile for
    // seconds on a loaded machine), would stop input, timers and the host for as long as it
    // rasterises: such a frame shows the last picture, and the scene gets a frame of its own.
    const bool locked = threads > 0 && ! capture && renderThreadHoldsMessageLock();
    // The world joins the frames once it is prepared, and never in the first frame after the
    // context's start: its build (programs that compile for a second on a software renderer)
    // then holds up a frame that follows one already on screen.
    bool joins = false;
    if (! renderSide.sceneBuilt)
    {
        const bool build = framedWithoutScene && prepared && ! messageSide.sceneHeld;
        framedWithoutScene = true;
        if (build && locked)
            askOwnFrame();
        if (! build || locked || ! buildScene())
            return;
        joins = true;
    }
    const double t = messageSide.now();
    // A software renderer rasterises on a thread per CPU: back-to-back scene frames would take
    // the machine. A frame asked before the scene's turn (a part of the editor repainting)
    // shows the last scene picture again.
    if (threads > 0 && ! capture && (locked || t < renderSide.sceneDue))
    {
        if (locked && t >= renderSide.sceneDue)
            askOwnFrame();
        if (showKeptPicture (x, y, width, height) || locked)
            return;
    }
    const double elapsed = std::max (t - renderSide.lastFrameSeconds, 0.0);
    renderSide.lastFrameSeconds = t;

    const int g = messageSide.gear.load();
    const bool on = messageSide.turbo.load();
    scene->setGear (g);
    scene->setTurbo (on);
    scene->setParked (messageSide.parked);
    scene->setSteer (messageSide.steering.value());
    scene->setWipers (messageSide.wipers);
    const int lights = messageSide.searchlights.load();
    scene->setSearchlights ((lights & 1) != 0, (lights & 2) != 0);
    const bool lit = messageSide.litByGuitar && messageSide.litByGuitar();
    scene->setHearing (lit);
    if (lit && messageSide.hearing)
    {
        const auto heard = messageSide.hearing();
        scene->hear (heard.level, heard.attack);
    }
    if (capture)
        scene->settle (g, on);
    else if (joins && threads > 0)
    {
        // A software renderer's world runs slower than the clock (below): it joins settled in
        // the gear's weather, as the stand-in before it showed, not at the start of a ramp to
        // it; as a live frame, not as a still's (a still draws its passes many times over).
        scene->settle (g, on);
        scene->advance (0.0);
    }
    else
        // A software renderer's scene frames lie apart by design: the world moves on by more of
        // the time between them in one step (the scene's own quality steps see the longer
        // frame), not by a stalled frame's 0.05 s.
        scene->advance (std::min (elapsed, threads > 0 ? softwareLongestStep : longestStep));
    renderSide.speedMetresPerSecond = scene->speed();
    scene->setLive (! capture);
    scene->setFramesApart (threads > 0);
    const double began = messageSide.now();
    scene->render (width, height, messageSide.scale, extra, x, y);
    const double took = messageSide.now() - began;
    renderSide.drawn = scene->complete();

    const float ms = scene->frameMs();
    if (threads > 0)
    {
        // The frame's time is the scene's own measure, or the wall time of its drawing when
        // that is longer (the vertex work runs on this thread, outside the GPU's timer).
        renderSide.sceneDue = softwareFrameDue (t, std::max ((double) ms / 1000.0, took), threads);
        keepPicture (x, y, width, height);
    }
    renderSide.gpuFrameMs = ms;
    if (ms >= 0.0f)
        renderSide.frameRing[renderSide.ringWritten.fetch_add (1) % 256] = ms;
    renderSide.renderWidth = scene->pixelWidth();
    renderSide.renderHeight = scene->pixelHeight();
    ++renderSide.gpuFrames;

    if (capture && messageSide.captureRequested.exchange (false))
    {
        const juce::ScopedLock lock (renderSide.pixelLock);
        if (scene->readPixels (renderSide.pixels, renderSide.pixelWidth, renderSide.pixelHeight))
            renderSide.pixelsReady = true;
    }
}

void Windscreen::keepPicture (int x, int y, int width, int height)
{
    auto& r = renderSide;
    // The scenes leave the frame they drew into bound.
    const auto target = boundFrameBuffer();
    if (r.keptFrameBuffer == 0 || width != r.keptWidth || height != r.keptHeight)
    {
        releaseKeptPicture();
        glGenTextures (1, &r.keptColour);
        glBindTexture (GL_TEXTURE_2D, r.keptColour);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture (GL_TEXTURE_2D, 0);
        glGenFramebuffers (1, &r.keptFrameBuffer);
        glBindFramebuffer (GL_FRAMEBUFFER, r.keptFrameBuffer);
        glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.keptColour, 0);
        const bool complete = glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer (GL_FRAMEBUFFER, target);
        if (! complete)
        {
            releaseKeptPicture();
            return;
        }
        r.keptWidth = width;
        r.keptHeight = height;
    }
    // The same size both ways and nearest sampling: the picture comes back as it went.
    glDisable (GL_SCISSOR_TEST);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, target);
    glBindFramebuffer (GL_DRAW_FRAMEBUFFER, r.keptFrameBuffer);
    glBlitFramebuffer (x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer (GL_FRAMEBUFFER, target);
}

bool Windscreen::showKeptPicture (int x, int y, int width, int height)
{
    const auto& r = renderSide;
    if (r.keptFrameBuffer == 0 || width != r.keptWidth || height != r.keptHeight)
        return false;
    const auto target = boundFrameBuffer();
    glDisable (GL_SCISSOR_TEST);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, r.keptFrameBuffer);
    glBindFramebuffer (GL_DRAW_FRAMEBUFFER, target);
    glBlitFramebuffer (0, 0, width, height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer (GL_FRAMEBUFFER, target);
    return true;
}

void Windscreen::askOwnFrame()
{
    auto* lent = messageSide.lentContext;
    // Only from the lent context's own frames (a test's frames run in another context).
    if (renderSide.ownFrameAsked || lent == nullptr || juce::OpenGLContext::getCurrentContext() != lent)
        return;
    renderSide.ownFrameAsked = true;
    // The lent context drains this work before it detaches, while the windscreen still lives.
    lent->executeOnGLThread ([this] (juce::OpenGLContext&) { renderOwnFrame(); }, false);
}

void Windscreen::renderOwnFrame()
{
    auto& r = renderSide;
    r.ownFrameAsked = false;
    if (messageSide.lentContext == nullptr || ! messageSide.attached || r.failed || r.ownArea.isEmpty())
        return;
    // The frame that follows clears the whole target and shows the kept picture: what is drawn
    // here never reaches the screen but through it.
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glViewport (0, 0, r.ownTargetWidth, r.ownTargetHeight);
    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    renderFrame (r.ownArea.getX(), r.ownArea.getY(), r.ownArea.getWidth(), r.ownArea.getHeight(), 0);
    resetGlState();
}

void Windscreen::releaseKeptPicture()
{
    auto& r = renderSide;
    if (r.keptFrameBuffer != 0)
        glDeleteFramebuffers (1, &r.keptFrameBuffer);
    if (r.keptColour != 0)
        glDeleteTextures (1, &r.keptColour);
    r.keptFrameBuffer = r.keptColour = 0;
    r.keptWidth = r.keptHeight = 0;
}

void Windscreen::startPreparing()
{
    joinPreparer();
    prepared = false;
    preparer = std::thread ([this] {
        scene->prepare();
        prepared = true;
    });
}

void Windscreen::joinPreparer()
{
    if (preparer.joinable())
        preparer.join();
}

bool Windscreen::buildScene()
{
    if (renderSide.failed || scene == nullptr)
        return false;
    joinPreparer();
    prepared = true;
    if (! scene->build())
    {
        auto message = juce::String (scene->error());
        renderSide.failed = true;
        logFailure (message.isEmpty() ? juce::String ("its GPU view would not start") : message);
        return false;
    }
    renderSide.sceneBuilt = true;
    renderSide.lastFrameSeconds = messageSide.now();
    return true;
}

void Windscreen::newOpenGLContextCreated()
{
    started = true;
    renderSide.sceneBuilt = framedWithoutScene = false;
    renderSide.softwareThreads = messageSide.renderer ? gpu::rasteriserThreads (messageSide.renderer()) : 0;
    renderSide.sceneDue = 0.0;
    renderSide.lastFrameSeconds = messageSide.now();
    juce::String message;
    if (! gpu::canRun())
        message = "this GL runs no shaders";
    else if (scene == nullptr)
        message = "its GPU view would not start";
    if (message.isNotEmpty())
    {
        renderSide.failed = true;
        logFailure (message);
        return;
    }
    // An editor's frames carry its whole dashboard: they must not wait for the world (its
    // fields take a second on one core), so it is prepared aside and joins them when ready.
    if (messageSide.lentContext != nullptr)
        startPreparing();
    else
        buildScene();
}

void Windscreen::renderOpenGL()
{
    auto& c = messageSide.lentContext != nullptr ? *messageSide.lentContext : context;
    const double k = c.getRenderingScale();
    const int w = juce::roundToInt (getWidth() * k), h = juce::roundToInt (getHeight() * k);
    glViewport (0, 0, w, h);
    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    renderFrame (0, 0, w, h, 0);
}

void Windscreen::openGLContextClosing()
{
    joinPreparer();
    renderSide.sceneBuilt = false;
    renderSide.ownFrameAsked = false;
    releaseKeptPicture();
    if (scene != nullptr)
        scene->release();
}

void Windscreen::renderArea (juce::Rectangle<int> area, int targetWidth, int targetHeight)
{
    if (messageSide.lentContext == nullptr || ! messageSide.attached || renderSide.failed)
        return;
    // GL's rows count from the bottom; kept for a frame of the scene's own.
    auto& own = renderSide.ownArea;
    own = { area.getX(), targetHeight - area.getY() - area.getHeight(), area.getWidth(), area.getHeight() };
    renderSide.ownTargetWidth = targetWidth;
    renderSide.ownTargetHeight = targetHeight;
    renderFrame (own.getX(), own.getY(), own.getWidth(), own.getHeight(), 0);
    resetGlState();
    glViewport (0, 0, targetWidth, targetHeight);
}

void Windscreen::firstFrame (std::unique_ptr<Scene> other, int width, int height, std::function<void (juce::Image)> done)
{
    auto& c = messageSide.lentContext != nullptr ? *messageSide.lentContext : context;
    const auto deliver = [done] (std::shared_ptr<std::vector<std::uint8_t>> bytes, int w, int h) {
        juce::MessageManager::callAsync ([done, bytes, w, h] {
            done (bytes != nullptr ? gpu::imageFromPixels (*bytes, w, h) : juce::Image());
        });
    };
    // A context never attached (no GL on the display) would hold the work for good.
    if (other == nullptr || renderSide.failed || ! messageSide.attached || ! c.isAttached() || width <= 0 || height <= 0)
    {
        deliver (nullptr, 0, 0);
        return;
    }
    std::shared_ptr<Scene> held (std::move (other));
    const int g = messageSide.gear, lights = messageSide.searchlights;
    const Wipers wiperMode = messageSide.wipers;
    const bool on = messageSide.turbo, isParked = messageSide.parked;
    c.executeOnGLThread (
        [held, g, on, isParked, wiperMode, lights, width, height, deliver, wanted = firstFramesWanted] (juce::OpenGLContext&) {
            std::shared_ptr<std::vector<std::uint8_t>> bytes;
            int w = 0, h = 0;
            if (! wanted->load())
            {
                deliver (nullptr, 0, 0);
                return;
            }
            if (held->build())
            {
                held->setGear (g);
                held->setTurbo (on);
                held->setParked (isParked);
                held->setLive (false);
                held->setSteer (0.0f);
                held->setWipers (wiperMode);
                held->setSearchlights ((lights & 1) != 0, (lights & 2) != 0);
                held->settle (g, on);
                held->render (width, height, 1.0f, 0, 0, 0);
                bytes = std::make_shared<std::vector<std::uint8_t>>();
                if (! held->readPixels (*bytes, w, h))
                    bytes = nullptr;
            }
            held->release();
            resetGlState();
            deliver (bytes, w, h);
        },
        false);
}

void Windscreen::mouseDown (const juce::MouseEvent& e)
{
    messageSide.dragStartX = e.x;
    grabKeyboardFocus();
}

void Windscreen::mouseDrag (const juce::MouseEvent& e)
{
    messageSide.steering.set (face::Steering::drag, (float) (e.x - messageSide.dragStartX) / std::max (getWidth() / 4.0f, 40.0f));
}

void Windscreen::mouseUp (const juce::MouseEvent&)
{
    messageSide.steering.set (face::Steering::drag, 0.0f);
}

bool Windscreen::hitTest (int x, int y)
{
    bool self = false, children = false;
    getInterceptsMouseClicks (self, children);
    if (! self)
        return false;
    if (getWidth() > 0 && getHeight() > 0 && scene != nullptr)
        return scene->hitTest ((x + 0.5f) / getWidth(), (y + 0.5f) / getHeight());
    return Component::hitTest (x, y);
}

void Windscreen::paint (juce::Graphics& g)
{
    if (messageSide.lentContext != nullptr && messageSide.view == View::gpu)
    {
        // Until the scene's first frame the editor's frames show the stand-in on the glass.
        if (! renderSide.drawn && standIn.isValid())
            g.drawImage (standIn, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }
    g.fillAll (juce::Colours::black);
    if (messageSide.view == View::gpu)
        return;
    const auto& picture = messageSide.view == View::cpu1993 ? messageSide.cpuImage : messageSide.still;
    if (! picture.isValid())
        return;
    g.setImageResamplingQuality (messageSide.view == View::cpu1993 ? juce::Graphics::lowResamplingQuality : juce::Graphics::highResamplingQuality);
    g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

bool Windscreen::keyPressed (const juce::KeyPress& key)
{
    return key.getKeyCode() == juce::KeyPress::leftKey || key.getKeyCode() == juce::KeyPress::rightKey;
}

bool Windscreen::keyStateChanged (bool)
{
    return messageSide.steering.pollArrowKeys();
}

void Windscreen::focusLost (FocusChangeType)
{
    messageSide.steering.set (face::Steering::keys, 0.0f);
}

void Windscreen::resized()
{
    if (messageSide.view == View::still)
        pullStill();
}
} // namespace scenery
