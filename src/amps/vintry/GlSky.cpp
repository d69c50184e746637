/*
 * Flies and draws the sky on the render thread from inputs the editor leaves in atomics. Each new
 * frame steps the SkyState by the time passed, then SkyProgram draws it as one quad, either
 * straight into the window or into a FrameTarget that is stretched over the sky. The program is
 * built when the context is created, before any frame can use it, and released when the context
 * closes. Draw times go back to the editor through a ring of atomics. A still first frame is
 * queued onto the GL thread and returns on the message thread.
 */
#include "amps/vintry/GlSky.h"

#include "amps/vintry/Flight.h"
#include "gl/Glsl.h"
#include "gl/Gpu.h"

#include <algorithm>

namespace vintry
{
using namespace juce::gl;

namespace
{
// x, y pairs in strip order: bottom left, bottom right, top left, top right, which makes two
// triangles.
constexpr GLfloat corners[] = { -1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f };

int nearest (float x)
{
    return juce::roundToInt (x);
}
} // namespace

/** An RGBA8 frame buffer of its own (a first frame, or a frame at a lowered scale); nothing
    when it cannot be made. */
struct FrameTarget
{
    GLuint frameBuffer = 0, colour = 0;
    int width = 0, height = 0;
    bool valid = false;

    // Leaves the new frame buffer bound, so the caller must note the earlier binding first and
    // restore it afterwards.
    FrameTarget (int w, int h) : width (w), height (h)
    {
        glGenFramebuffers (1, &frameBuffer);
        glGenRenderbuffers (1, &colour);
        glBindRenderbuffer (GL_RENDERBUFFER, colour);
        glRenderbufferStorage (GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindRenderbuffer (GL_RENDERBUFFER, 0);
        glBindFramebuffer (GL_FRAMEBUFFER, frameBuffer);
        glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        valid = frameBuffer != 0 && colour != 0 && glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // glGetError hands out one flag at a time, so the loop empties them all; any one makes the
        // target invalid.
        while (glGetError() != GL_NO_ERROR)
            valid = false;
    }
    ~FrameTarget()
    {
        glDeleteRenderbuffers (1, &colour);
        glDeleteFramebuffers (1, &frameBuffer);
    }
    // A copy would delete the same GL names twice.
    FrameTarget (const FrameTarget&) = delete;
    FrameTarget& operator= (const FrameTarget&) = delete;
};

bool SkyProgram::build()
{
    // "#version 150" from GL 3.2 on; the 1.x texts as they stand before.
    const std::string header = juce::OpenGLHelpers::getGLSLVersionString().contains ("150") ? "#version 150\n" : "";
    const auto fragment = glsl::upgradeFragment (fragmentText.empty() ? glsl::load ("vintry/sky.frag") : glsl::expandText (fragmentText), header);
    const auto vertex = glsl::upgradeVertex (vertexText.empty() ? glsl::load ("vintry/sky.vert") : glsl::expandText (vertexText), header);
    const gpu::Attribute attributes[] = { { "position", 0 } };
    const GLuint made = gpu::linkProgram (vertex, fragment, error, attributes);
    // A failed link leaves program as it was, 0 on a fresh or released object, and draw then does
    // nothing.
    if (made == 0)
        return false;
    program = made;
    // Stored by the index in SkyUniforms::names(), while draw sets them by fixed number: the list
    // and draw must keep the same order. A uniform the linker dropped gets -1, which the glUniform
    // calls ignore.
    for (size_t i = 0; i < uniforms.size(); ++i)
        uniforms[i] = glGetUniformLocation (program, SkyUniforms::names()[i]);
    position = glGetAttribLocation (program, "position");
    glGenVertexArrays (1, &vertexArray);
    glGenBuffers (1, &buffer);
    glBindBuffer (GL_ARRAY_BUFFER, buffer);
    glBufferData (GL_ARRAY_BUFFER, sizeof (corners), corners, GL_STATIC_DRAW);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    return true;
}

void SkyProgram::draw (const SkyState& state, int x, int y, int w, int h, float originX, float originY, float width, float height)
{
    if (program == 0)
        return;
    // Kept for readBack, which reads just this rectangle.
    viewport = { x, y, w, h };
    glViewport (x, y, w, h);
    glUseProgram (program);
    const auto u = skyUniforms (state, originX, originY, width, height);
    glUniform2f (uniforms[0], u.origin[0], u.origin[1]);
    glUniform2f (uniforms[1], u.size[0], u.size[1]);
    glUniform1f (uniforms[2], u.travel);
    glUniform1f (uniforms[3], u.speed);
    glUniform1f (uniforms[4], u.warp);
    glUniform1f (uniforms[5], u.focus);
    glUniform1f (uniforms[6], u.roll);
    glUniform1f (uniforms[7], u.slide);
    glUniform4f (uniforms[8], u.drift[0], u.drift[1], u.drift[2], u.drift[3]);
    glUniform2f (uniforms[9], u.cloudDrift[0], u.cloudDrift[1]);
    glUniform1f (uniforms[10], u.shine);
    glUniform1f (uniforms[11], u.cloudShine);

    // Remembered so that the caller's vertex array is bound again at the end.
    GLint boundArray = 0;
    glGetIntegerv (GL_VERTEX_ARRAY_BINDING, &boundArray);
    glBindVertexArray (vertexArray);
    glBindBuffer (GL_ARRAY_BUFFER, buffer);
    if (position >= 0)
    {
        glEnableVertexAttribArray ((GLuint) position);
        // With a buffer bound, nullptr means offset 0 into it, so the bind above has to come
        // first.
        glVertexAttribPointer ((GLuint) position, 2, GL_FLOAT, GL_FALSE, 2 * sizeof (GLfloat), nullptr);
    }
    glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    if (position >= 0)
        glDisableVertexAttribArray ((GLuint) position);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindVertexArray ((GLuint) boundArray);
    glUseProgram (0);
}

// Reads from whichever frame buffer is bound, so it must follow draw before the binding changes.
// On failure bytes from a failed read are cleared and both sizes are 0.
bool SkyProgram::readBack (std::vector<uint8_t>& bytes, int& width, int& height) const
{
    width = viewport[2];
    height = viewport[3];
    if (width < 1 || height < 1)
    {
        width = height = 0;
        return false;
    }
    bytes.assign ((size_t) width * (size_t) height * 4, 0);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (viewport[0], viewport[1], width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    if (glGetError() != GL_NO_ERROR)
    {
        bytes.clear();
        width = height = 0;
        return false;
    }
    return true;
}

void SkyProgram::release()
{
    if (buffer != 0)
        glDeleteBuffers (1, &buffer);
    if (vertexArray != 0)
        glDeleteVertexArrays (1, &vertexArray);
    if (program != 0)
        glDeleteProgram (program);
    // With the names at 0 a second release deletes nothing, and a first frame still queued sees
    // that there is no program.
    buffer = vertexArray = program = 0;
}

GlSky::GlSky (juce::OpenGLContext& c, juce::String host)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes() * 0.001; }), runsShaders (gpu::canRun), context (c),
      hostName (std::move (host))
{
}

// Defaulted here rather than in the header, where FrameTarget is incomplete and the unique_ptr
// could not delete it.
GlSky::~GlSky() = default;

// ringRead and scratch are plain members, so calls must come from one thread at a time.
float GlSky::takeFrameMs()
{
    const unsigned written = ringWritten.load();
    // Unsigned subtraction stays right when the counter wraps. Older entries are overwritten,
    // hence the cap: with 100 written and 20 read, 80 are new but only numbers 36 to 99 are still
    // there.
    const unsigned n = std::min (written - ringRead, (unsigned) frameRing.size());
    ringRead = written;
    if (n == 0)
        return -1.0f;
    scratch.clear();
    for (unsigned i = written - n; i != written; ++i)
        scratch.push_back (frameRing[i % frameRing.size()].load());
    // For an even count this is the upper of the two middle values: of 4 times, the third
    // smallest.
    const auto middle = scratch.begin() + (std::ptrdiff_t) (n / 2);
    std::nth_element (scratch.begin(), middle, scratch.end());
    return *middle;
}

void GlSky::noteFrameMs (float ms) noexcept
{
    // The value goes in before the count rises, so a reader that sees the new count finds the time
    // already stored.
    frameRing[ringWritten.load() % frameRing.size()].store (ms);
    ringWritten.fetch_add (1);
}

void GlSky::setPlaces (juce::Rectangle<float> sky, juce::Rectangle<float> windshield, juce::Point<float> editor)
{
    const float s[] = { sky.getX(), sky.getY(), sky.getWidth(), sky.getHeight() };
    const float w[] = { windshield.getX(), windshield.getY(), windshield.getWidth(), windshield.getHeight() };
    for (size_t i = 0; i < 4; ++i)
    {
        skyPlace[i].store (s[i]);
        shieldPlace[i].store (w[i]);
    }
    editorSize[0].store (editor.x);
    editorSize[1].store (editor.y);
}

void GlSky::fail (const juce::String& message)
{
    gpu::writeLog (hostName, gpu::versionText(), message);
    // Never cleared again: from here on firstFrame delivers null images.
    failed.store (true);
}

void GlSky::newOpenGLContextCreated()
{
    started.store (true);
    rasterisers.store (gpu::rasteriserThreads (gpu::rendererName()));
    // A new context has no kept sky, so its first frame must draw.
    lastDrawn = -1.0;
    if (! runsShaders())
    {
        fail ("the sky: this GL runs no shaders");
        return;
    }
    if (program->build())
    {
        // Starts the flight's clock now; otherwise the first frame's dt would reach back to the
        // clock's zero or to an earlier context.
        lastTime = clock();
        return;
    }
    fail (juce::String::fromUTF8 ("the sky: its shader did not build \xe2\x80\x94 ") + juce::String (program->error));
}

void GlSky::renderOpenGL()
{
    const auto scale = (float) context.getRenderingScale();
    const int W = nearest (editorSize[0].load() * scale), H = nearest (editorSize[1].load() * scale);
    // Cleared before the check below, so a context without a program still shows black and not
    // stale pixels.
    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (program->program == 0 || W <= 0 || H <= 0)
        return;

    const double now = clock();
    const float sx = skyPlace[0].load(), sy = skyPlace[1].load(), sw = skyPlace[2].load(), sh = skyPlace[3].load();
    const float wx = shieldPlace[0].load(), wy = shieldPlace[1].load(), ww = shieldPlace[2].load(), wh = shieldPlace[3].load();
    // Places count down from the top, GL counts up from the bottom. At scale 1 in an editor 941
    // high, a sky at y 29 and 241 high gets vy = 941 - 270 = 671.
    const int vx = nearest (sx * scale), vy = H - nearest ((sy + sh) * scale), vw = nearest (sw * scale), vh = nearest (sh * scale);
    const float ox = (float) nearest (wx * scale), oy = (float) (H - nearest ((wy + wh) * scale));
    const float ow = (float) nearest (ww * scale), oh = (float) nearest (wh * scale);
    const float k = std::clamp (renderScale.load(), 0.25f, 1.0f);
    // At least one pixel each way, so the target never has a zero side.
    const int kw = std::max (1, nearest ((float) vw * k)), kh = std::max (1, nearest ((float) vh * k));
    const double interval = skyInterval.load();
    const bool paced = interval > 0.0 && vw > 0 && vh > 0;
    const std::array<int, 4> place { vx, vy, vw, vh };
    GLint bound = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &bound);
    // Copies the kept picture onto the sky in the buffer that was bound on entry. The last bind
    // sets the read and draw bindings back together.
    const auto stretch = [&] {
        glBindFramebuffer (GL_READ_FRAMEBUFFER, scaled->frameBuffer);
        glBindFramebuffer (GL_DRAW_FRAMEBUFFER, (GLuint) bound);
        glBlitFramebuffer (0, 0, kw, kh, vx, vy, vx + vw, vy + vh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) bound);
    };

    // A paced frame asked before its time shows the kept sky again: the flight waits for it.
    // A few ms early still counts as due, so that the frame asked for the sky draws it.
    const bool kept = paced && lastDrawn >= 0.0 && now - lastDrawn < interval - 0.004 && now >= lastDrawn && scaled != nullptr
                      && scaled->valid && scaled->width == kw && scaled->height == kh && keptPlace == place;
    // With an interval of 0.1 s, a frame 0.09 s after the last shows the kept sky and one after
    // 0.097 s draws. lastTime is left alone here, so the waiting time counts in the next drawn
    // frame's dt. A changed size or place, or a clock that went back, draws at once.
    if (kept)
    {
        // Needed even though nothing moved, as the clear above wiped the window.
        stretch();
        glViewport (0, 0, W, H);
        frames.fetch_add (1);
        renderCpu.store (gpu::threadCpuSeconds());
        return;
    }

    const double dt = now - lastTime;
    lastTime = now;
    std::optional<worlds::Ear::Heard> h;
    if (heard && listening && listening())
        h = heard();
    if (paced)
    {
        // Steps of at most 0.05 s as every frame takes, over the time since the last.
        double left = std::clamp (dt, 0.0, pacedLongestStep);
        // A dt of 0.12 s runs as 0.05, 0.05 and 0.02. The body runs once even for a dt of 0, so
        // what was heard still reaches the flight; the 1e-9 keeps a rounding remainder from adding
        // a step.
        do
        {
            const double step = std::min (left, 0.05);
            stepSky (state, step, drive.load(), steer.load(), h);
            // Only the first step gets what was heard, or one report would count again in each
            // further step.
            h.reset();
            left -= step;
        } while (left > 1e-9);
    }
    else
        stepSky (state, dt, drive.load(), steer.load(), h);

    // Taken from the real counter and not from clock, which tests replace.
    const double frameStart = juce::Time::getMillisecondCounterHiRes();
    // An empty sky goes this way too, which keeps the divisions by vw and vh below away from 0.
    if (! paced && (k > 0.99f || vw <= 0 || vh <= 0))
    {
        scaled.reset();
        program->draw (state, vx, vy, vw, vh, ox, oy, ow, oh);
    }
    else
    {
        // Fewer pixels through the shader, stretched onto the sky; a paced frame keeps its sky
        // there whatever the scale, for the frames that show it again.
        if (scaled == nullptr || scaled->width != kw || scaled->height != kh)
        {
            scaled.reset();
            scaled = std::make_unique<FrameTarget> (kw, kh);
        }
        // Bound explicitly, because a target reused from an earlier frame is not bound yet.
        glBindFramebuffer (GL_FRAMEBUFFER, scaled->frameBuffer);
        if (scaled->valid)
        {
            // The ratios come from the rounded sizes, not from k, so the windshield lands exactly
            // in place after the stretch. Its origin is first taken relative to the sky's corner,
            // since the target holds the sky alone.
            const float fx = (float) kw / (float) vw, fy = (float) kh / (float) vh;
            program->draw (state, 0, 0, kw, kh, (ox - (float) vx) * fx, (oy - (float) vy) * fy, ow * fx, oh * fy);
            stretch();
        }
        // Outside the check, so that an invalid target does not stay bound.
        glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) bound);
    }
    // The frame's own cost, so that a slow renderer is seen (one quad: nothing else waits).
    glFinish();
    noteFrameMs ((float) (juce::Time::getMillisecondCounterHiRes() - frameStart));
    glViewport (0, 0, W, H);
    lastDrawn = now;
    keptPlace = place;
    skyFrames.fetch_add (1);
    frames.fetch_add (1);
    renderCpu.store (gpu::threadCpuSeconds());
}

void GlSky::openGLContextClosing()
{
    // Deleting the target calls GL, so it must happen while the context still exists and not in
    // the destructor.
    scaled.reset();
    program->release();
}

void GlSky::firstFrame (float value, juce::Rectangle<float> skyArea, juce::Rectangle<float> windshield, float scale,
                        std::function<void (juce::Image)> done)
{
    jassert (done != nullptr);
    const int w = nearest (scale * skyArea.getWidth()), h = nearest (scale * skyArea.getHeight());
    // Even an early failure arrives through callAsync, so done never runs inside firstFrame
    // itself.
    const auto deliver = [done] (std::shared_ptr<std::vector<uint8_t>> bytes, int width, int height) {
        juce::MessageManager::callAsync ([done, bytes, width, height] {
            done (bytes != nullptr ? gpu::imageFromPixels (*bytes, width, height) : juce::Image());
        });
    };
    if (failed.load() || context.getRawContext() == nullptr || w < 1 || h < 1)
    {
        deliver (nullptr, 0, 0);
        return;
    }
    const float ox = (windshield.getX() - skyArea.getX()) * scale;
    // The windshield's bottom edge, measured up from the sky's. At scale 1, with the sky at y 29
    // and 241 high and the windshield at y 60 and 210 high: 241 - (31 + 210) = 0.
    const float oy = (float) h - (windshield.getY() - skyArea.getY() + windshield.getHeight()) * scale;
    const float ow = windshield.getWidth() * scale, oh = windshield.getHeight() * scale;
    // The job holds the program and its own copies of the numbers, never the sky itself.
    const auto held = program;
    context.executeOnGLThread (
        [held, value, w, h, ox, oy, ow, oh, deliver] (juce::OpenGLContext&) {
            std::shared_ptr<std::vector<uint8_t>> bytes;
            int width = 0, height = 0;
            // Tested on the GL thread, as the program may have been released between queuing and
            // running.
            if (held->program != 0)
            {
                GLint bound = 0;
                glGetIntegerv (GL_FRAMEBUFFER_BINDING, &bound);
                {
                    const FrameTarget target (w, h);
                    if (target.valid)
                    {
                        held->draw (firstFrameState (value), 0, 0, w, h, ox, oy, ow, oh);
                        bytes = std::make_shared<std::vector<uint8_t>>();
                        if (! held->readBack (*bytes, width, height))
                            bytes = nullptr;
                    }
                    // Also needed when the target is invalid, since its constructor left it bound.
                    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) bound);
                }
            }
            deliver (bytes, width, height);
        },
        false);
}
} // namespace vintry
