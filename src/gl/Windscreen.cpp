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
} // namespace

Windscreen::Windscreen (std::unique_ptr<Scene> shown) : scene (std::move (shown)), now (performanceSeconds)
{
    // A scene factory may hand back nothing when memory runs out: then there is no GPU view.
    if (scene == nullptr)
        failed = true;
    context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    context.setRenderer (this);
    context.setComponentPaintingEnabled (false);
    context.setContinuousRepainting (false);
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // Not the dragging hand: the framework decodes that one from a GIF, which its decoder
    // reads out of bounds. The four-way cursor is one the system draws.
    setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    lastRenderSeconds = lastStatsSeconds = now();
    vblank = juce::VBlankAttachment (this, [this] { onVBlank(); });
}

Windscreen::~Windscreen()
{
    *alive = false;
    detach();
    joinPreparer();
    vblank = {};
    context.setRenderer (nullptr);
}

void Windscreen::setMode (int newView)
{
    view = std::clamp (newView, 0, 2);
    if (view == 0 && fellBehind)
        keepsGpuView = true;
    status = {};
    resetClock();
    serviceRequests();
}

void Windscreen::resetClock()
{
    lastRenderSeconds = lastStatsSeconds = lastCpuSeconds = now();
    ringRead = ringWritten.load();
    slowWindows = calmWindows = behindWindows = 0;
}

Windscreen::Stats Windscreen::stats() const
{
    Stats s;
    s.view = view;
    s.scale = scale.load();
    s.framesPerSecond = framesPerSecond;
    s.failed = failed.load();
    s.status = status;
    if (view == 0)
    {
        s.frameMs = gpuFrameMs.load();
        s.width = renderWidth.load();
        s.height = renderHeight.load();
    }
    else if (view == 1)
    {
        s.frameMs = cpuFrameMs;
        s.width = world.width;
        s.height = world.height;
    }
    else if (still.isValid())
    {
        s.width = still.getWidth();
        s.height = still.getHeight();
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
    return std::clamp (gear.load(), 1, scene != nullptr ? scene->gearCount() : 1);
}

float Windscreen::speedKmh() const
{
    if (scene == nullptr)
        return 0.0f;
    const int g = clampedGear();
    if (view == 0)
        return speedMetresPerSecond.load() * 3.6f;
    if (view == 1)
        return scene->speedFor (g, false) * (float) (cpuSpeed / cpuSpeedOfGear (g)) * 3.6f;
    return parked ? 0.0f : scene->speedFor (g, turbo) * 3.6f;
}

bool Windscreen::canRender() const
{
    return view == 0 && attached && ! failed && drawn;
}

void Windscreen::attach()
{
    if (attached)
        return;
    drawn = false;
    if (lentContext == nullptr)
    {
        started = false;
        // Without GL on the display the context is never made: no start comes, and the view
        // falls after one window as for any context that cannot be made.
        if (gpu::displayOffersGl())
            context.attachTo (*this);
    }
    attachedSeconds = now();
    attached = true;
}

void Windscreen::detach()
{
    if (! attached)
        return;
    if (lentContext == nullptr)
        context.detach();
    attached = false;
    drawn = false;
}

void Windscreen::requestGlFrame()
{
    (lentContext != nullptr ? *lentContext : context).triggerRepaint();
}

void Windscreen::serviceRequests()
{
    pixelsReady = false;
    captureRequested = false;
    if (view != 2)
    {
        still = {};
        stillTaken = false;
    }
    if (view == 0 && failed)
        view = 1;
    if (view == 0)
    {
        attach();
        if (lentContext != nullptr && ! drawn)
            takeStandIn();
        repaint();
        requestGlFrame();
    }
    else if (view == 1)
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
    if (stillSource && ! stillTaken)
    {
        auto picture = stillSource();
        if (picture.isValid())
        {
            if (picture != still)
                still = picture;
            stillTaken = true;
        }
    }
    if (stillTaken)
    {
        detach();
        repaint();
        return;
    }
    if (! failed)
    {
        attach();
        captureRequested = true;
        requestGlFrame();
        return;
    }
    detach();
    renderCpuFrame (false);
    still = cpuImage.createCopy();
    repaint();
}

float Windscreen::scaleCeiling (float current) const
{
    return std::min (maxScale, current < 0.74f ? 0.75f : 1.0f);
}

void Windscreen::scaleChanged()
{
    gpuFrameMs = -1.0f;
    ringRead = ringWritten.load();
    cpuFrameMs = -1.0f;
    slowWindows = calmWindows = behindWindows = 0;
}

void Windscreen::scaleDown (const juce::String& reason)
{
    const float s = scale.load();
    if (s > 0.76f)
    {
        scale = 0.75f;
        status = "scale 0.75: " + reason;
    }
    else if (s > 0.51f)
    {
        scale = 0.5f;
        status = "scale 0.5: " + reason;
    }
    else
        return;
    scaleChanged();
}

void Windscreen::scaleUp()
{
    const float target = scaleCeiling (scale);
    if (scale + 0.01f < target)
    {
        scale = target;
        status = "scale " + juce::String (target, 2) + ": calm again";
        scaleChanged();
    }
}

float Windscreen::windowFrameMs()
{
    if (view == 1)
        return cpuFrameMs;
    if (view != 0)
        return -1.0f;
    const unsigned written = ringWritten.load();
    const unsigned n = std::min (written - ringRead, 256u);
    ringRead = written;
    if (n == 0)
        return -1.0f;
    medianScratch.clear();
    for (unsigned i = written - n; i != written; ++i)
        medianScratch.push_back (frameRing[i % 256].load());
    const auto middle = medianScratch.begin() + (std::ptrdiff_t) (n / 2);
    std::nth_element (medianScratch.begin(), middle, medianScratch.end());
    return *middle;
}

void Windscreen::logFailure (const juce::String& message)
{
    gpu::writeLog (label, gpu::versionText(), juce::String (scene != nullptr ? scene->name() : "no scene") + ": " + message);
}

void Windscreen::fall (const juce::String& why)
{
    status = why;
    fellBehind = true;
    view = 1;
    serviceRequests();
    if (onFall)
        onFall();
}

void Windscreen::takeStandIn()
{
    if (standIn.isValid())
        return;
    if (stillSource)
        standIn = stillSource();
    if (! standIn.isValid())
    {
        renderCpuFrame (false);
        standIn = cpuImage.createCopy();
    }
}

void Windscreen::onVBlank()
{
    const double t = now();
    const bool showing = canRender();
    if (showing != wasShowing)
    {
        wasShowing = showing;
        // The scene's frames show through now; the stand-in is not needed again.
        if (showing)
            standIn = {};
        if (auto* parent = getParentComponent())
            parent->repaint();
    }

    const double elapsed = t - lastStatsSeconds;
    if (elapsed >= 1.0)
    {
        const int frames = view != 0 ? cpuFrames : gpuFrames.exchange (0);
        cpuFrames = 0;
        framesPerSecond = (float) (frames / elapsed);
        lastStatsSeconds = t;

        // A context that could not be made never starts: count it as failed once a window
        // has passed since attaching.
        if (view == 0 && attached && lentContext == nullptr && ! started && ! failed && t - attachedSeconds >= 1.0)
        {
            failed = true;
            gpu::writeLog (label, {}, juce::String (scene != nullptr ? scene->name() : "no scene") + ": no GL context could be made");
        }

        if (failed && view == 0)
        {
            status = "the GPU's shaders did not build";
            view = 1;
            serviceRequests();
        }
        else if (adaptive && frames > 0)
        {
            const float e = windowFrameMs();
            if (e > 4.0f)
            {
                calmWindows = 0;
                // A scene that cannot keep the frame rate even at the lowest scale would take
                // the machine (software GL): the "1993" view draws the glass instead.
                const float s = scale.load();
                const bool behind = view == 0 && s < 0.51f && e > 1000.0f / (float) frameRate;
                behindWindows = behind ? behindWindows + 1 : 0;
                if (behindWindows >= 5 && ! keepsGpuView)
                    fall ("1993: " + juce::String (e, 1) + " ms a frame at scale " + juce::String (s, 1));
                else if (++slowWindows > 4)
                    scaleDown (juce::String (e, 1) + " ms a frame for 5 s");
            }
            else if (e >= 0.0f)
            {
                slowWindows = behindWindows = 0;
                const float s = scale.load();
                const float target = scaleCeiling (s);
                float ratio = target / std::max (s, 0.01f);
                if (view == 0)
                    ratio *= ratio;
                if (target > s + 0.01f && ratio * e < 3.0f)
                {
                    if (++calmWindows >= 30)
                        scaleUp();
                }
                else
                    calmWindows = 0;
            }
        }
    }

    if (view == 2)
    {
        if (pixelsReady.exchange (false))
        {
            const juce::ScopedLock lock (pixelLock);
            juce::Image image (juce::Image::ARGB, std::max (pixelWidth, 1), std::max (pixelHeight, 1), true);
            if ((int) pixels.size() >= pixelWidth * pixelHeight * 4)
                for (int i = 0; i < pixelHeight; ++i)
                    for (int x = 0; x < pixelWidth; ++x)
                    {
                        const auto* p = pixels.data() + ((size_t) (pixelHeight - 1 - i) * (size_t) pixelWidth + (size_t) x) * 4;
                        image.setPixelAt (x, i, juce::Colour (0xff000000u | (juce::uint32) p[0] << 16 | (juce::uint32) p[1] << 8 | p[2]));
                    }
            still = image;
            detach();
            repaint();
        }
        return;
    }

    if (t - lastRenderSeconds < 1.0 / frameRate - 0.004)
        return;
    lastRenderSeconds = t;
    if (view == 0)
    {
        if (attached)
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
    const double t = now();
    if (! worldMade)
    {
        world.generate (seedOfTimeOfDay (juce::Time::currentTimeMillis()), scene != nullptr ? scene->cpuStyle() : 0);
        worldMade = true;
        lastCpuSeconds = t;
    }

    int rows = juce::roundToInt (getHeight() * scale.load());
    rows = std::max (rows - (rows & 1), 50);
    const double aspect = getHeight() > 0 ? (double) getWidth() / getHeight() : 0.0;
    if (rows != world.height || aspect != world.aspect)
        world.resize (rows, aspect);

    const double dt = moving ? std::clamp (t - lastCpuSeconds, 0.0, 0.1) : 0.0;
    lastCpuSeconds = t;
    // Without a scene the view stands still.
    const double target = parked || scene == nullptr ? 0.0 : (turbo ? 2.0 : 1.0) * cpuSpeedOfGear (gear);
    cpuSpeed += (1.0 - std::exp (-dt / 0.28)) * (target - cpuSpeed);
    const auto wrap = [] (double v) {
        v = std::fmod (v, 65536.0);
        return v < 0.0 ? v + 65536.0 : v;
    };
    forward = wrap (forward + cpuSpeed * 16.0 * dt);
    sideways = wrap (sideways + std::clamp (steering.value(), -1.0f, 1.0f) * 6.0 * 16.0 * dt);

    const double started = performanceSeconds();
    if (world.width <= 0 || world.height <= 0)
        return;
    world.renderAt ((int) sideways, (int) forward);
    if (cpuImage.getWidth() != world.width || cpuImage.getHeight() != world.height)
        cpuImage = juce::Image (juce::Image::ARGB, world.width, world.height, false);
    {
        const juce::Image::BitmapData out (cpuImage, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < world.height; ++y)
        {
            auto* row = reinterpret_cast<juce::uint32*> (out.getLinePointer (y));
            const auto* in = world.frame.data() + (size_t) y * (size_t) world.width;
            for (int x = 0; x < world.width; ++x)
                row[x] = world.palette[in[x]];
        }
    }
    const float took = (float) ((performanceSeconds() - started) * 1000.0);
    cpuFrameMs = cpuFrameMs < 0.0f ? took : cpuFrameMs + 0.1f * (took - cpuFrameMs);
    ++cpuFrames;
}

void Windscreen::renderFrame (int x, int y, int width, int height, unsigned extra)
{
    if (failed || scene == nullptr || width <= 0 || height <= 0)
        return;
    // The world joins the frames once it is prepared, and never in the first frame after the
    // context's start: its build (programs that compile for a second on a software renderer)
    // then holds up a frame that follows one already on screen.
    if (! sceneBuilt)
    {
        const bool build = framedWithoutScene && prepared && ! sceneHeld;
        framedWithoutScene = true;
        if (! build || ! buildScene())
            return;
    }
    const double t = now();
    const double dt = std::clamp (t - lastFrameSeconds, 0.0, 0.05);
    lastFrameSeconds = t;

    const int g = gear.load();
    const bool on = turbo.load();
    scene->setGear (g);
    scene->setTurbo (on);
    scene->setParked (parked);
    scene->setSteer (steering.value());
    scene->setWipers (wipers);
    const int lights = searchlights.load();
    scene->setSearchlights ((lights & 1) != 0, (lights & 2) != 0);
    const bool lit = litByGuitar && litByGuitar();
    scene->setHearing (lit);
    if (lit && hearing)
    {
        const auto heard = hearing();
        scene->hear (heard.level, heard.attack);
    }
    const bool capture = captureRequested.load();
    if (capture)
        scene->settle (g, on);
    else
        scene->advance (dt);
    speedMetresPerSecond = scene->speed();
    scene->setLive (! capture);
    scene->render (width, height, scale, extra, x, y);
    drawn = scene->complete();

    const float ms = scene->frameMs();
    gpuFrameMs = ms;
    if (ms >= 0.0f)
        frameRing[ringWritten.fetch_add (1) % 256] = ms;
    renderWidth = scene->pixelWidth();
    renderHeight = scene->pixelHeight();
    ++gpuFrames;

    if (capture && captureRequested.exchange (false))
    {
        const juce::ScopedLock lock (pixelLock);
        if (scene->readPixels (pixels, pixelWidth, pixelHeight))
            pixelsReady = true;
    }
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
    if (failed || scene == nullptr)
        return false;
    joinPreparer();
    prepared = true;
    if (! scene->build())
    {
        auto message = juce::String (scene->error());
        failed = true;
        logFailure (message.isEmpty() ? juce::String ("its GPU view would not start") : message);
        return false;
    }
    sceneBuilt = true;
    lastFrameSeconds = now();
    return true;
}

void Windscreen::newOpenGLContextCreated()
{
    started = true;
    sceneBuilt = framedWithoutScene = false;
    lastFrameSeconds = now();
    juce::String message;
    if (! gpu::canRun())
        message = "this GL runs no shaders";
    else if (scene == nullptr)
        message = "its GPU view would not start";
    if (message.isNotEmpty())
    {
        failed = true;
        logFailure (message);
        return;
    }
    // An editor's frames carry its whole dashboard: they must not wait for the world (its
    // fields take a second on one core), so it is prepared aside and joins them when ready.
    if (lentContext != nullptr)
        startPreparing();
    else
        buildScene();
}

void Windscreen::renderOpenGL()
{
    auto& c = lentContext != nullptr ? *lentContext : context;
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
    sceneBuilt = false;
    if (scene != nullptr)
        scene->release();
}

void Windscreen::renderArea (juce::Rectangle<int> area, int targetWidth, int targetHeight)
{
    if (lentContext == nullptr || ! attached || failed)
        return;
    renderFrame (area.getX(), targetHeight - area.getY() - area.getHeight(), area.getWidth(), area.getHeight(), 0);
    resetGlState();
    glViewport (0, 0, targetWidth, targetHeight);
}

void Windscreen::firstFrame (std::unique_ptr<Scene> other, int width, int height, std::function<void (juce::Image)> done)
{
    auto& c = lentContext != nullptr ? *lentContext : context;
    const auto deliver = [done] (std::shared_ptr<std::vector<std::uint8_t>> bytes, int w, int h) {
        juce::MessageManager::callAsync ([done, bytes, w, h] {
            done (bytes != nullptr ? gpu::imageFromPixels (*bytes, w, h) : juce::Image());
        });
    };
    // A context never attached (no GL on the display) would hold the work for good.
    if (other == nullptr || failed || ! attached || ! c.isAttached() || width <= 0 || height <= 0)
    {
        deliver (nullptr, 0, 0);
        return;
    }
    std::shared_ptr<Scene> held (std::move (other));
    const int g = gear, lights = searchlights, wiperMode = wipers;
    const bool on = turbo, still = parked;
    c.executeOnGLThread (
        [held, g, on, still, wiperMode, lights, width, height, deliver] (juce::OpenGLContext&) {
            std::shared_ptr<std::vector<std::uint8_t>> bytes;
            int w = 0, h = 0;
            if (held->build())
            {
                held->setGear (g);
                held->setTurbo (on);
                held->setParked (still);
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
    dragStartX = e.x;
    grabKeyboardFocus();
}

void Windscreen::mouseDrag (const juce::MouseEvent& e)
{
    steering.set (face::Steering::drag, (float) (e.x - dragStartX) / std::max (getWidth() / 4.0f, 40.0f));
}

void Windscreen::mouseUp (const juce::MouseEvent&)
{
    steering.set (face::Steering::drag, 0.0f);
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
    if (lentContext != nullptr && view == 0)
    {
        // Until the scene's first frame the editor's frames show the stand-in on the glass.
        if (! drawn && standIn.isValid())
            g.drawImage (standIn, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        return;
    }
    g.fillAll (juce::Colours::black);
    if (view == 0)
        return;
    const auto& picture = view == 1 ? cpuImage : still;
    if (! picture.isValid())
        return;
    g.setImageResamplingQuality (view == 1 ? juce::Graphics::lowResamplingQuality : juce::Graphics::highResamplingQuality);
    g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

bool Windscreen::keyPressed (const juce::KeyPress& key)
{
    return key.getKeyCode() == juce::KeyPress::leftKey || key.getKeyCode() == juce::KeyPress::rightKey;
}

bool Windscreen::keyStateChanged (bool)
{
    return steering.pollArrowKeys();
}

void Windscreen::focusLost (FocusChangeType)
{
    steering.set (face::Steering::keys, 0.0f);
}

void Windscreen::resized()
{
    if (view == 2)
        pullStill();
}
} // namespace scenery
