#include "amps/halvor/gl/HalvorGl.h"

#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/Quality.h"
#include "amps/halvor/sky/Textures.h"
#include "gl/Gpu.h"

#include <algorithm>
#include <cmath>

using namespace juce::gl;

namespace halvor
{
namespace
{
constexpr const char* labels[HalvorGl::programCount] { "scene", "resolve", "glass" };

int roundUp (double v)
{
    return (int) math::round (v);
}

void vec3 (GLint at, const HalvorView::Vec3& v)
{
    glUniform3f (at, (float) v.x, (float) v.y, (float) v.z);
}

// The camera's basis, position and lens, under the names all three passes give them.
void cameraUniforms (HalvorGl::Program& p, const HalvorView::CameraFrame& c)
{
    vec3 (HalvorGl::uniformAt (p, "uCamR"), c.right);
    vec3 (HalvorGl::uniformAt (p, "uCamU"), c.up);
    vec3 (HalvorGl::uniformAt (p, "uCamF"), c.forward);
    vec3 (HalvorGl::uniformAt (p, "uCamP"), c.position);
    glUniform2f (HalvorGl::uniformAt (p, "uTan"), (float) c.tanX, (float) c.tanY);
    glUniform1f (HalvorGl::uniformAt (p, "uShear"), (float) c.shear);
}

void bindTexture (int unit, GLenum kind, GLuint texture)
{
    glActiveTexture ((GLenum) (GL_TEXTURE0 + unit));
    glBindTexture (kind, texture);
}

void samplingOf (GLenum kind, GLint minify, GLint magnify, GLint wrap)
{
    glTexParameteri (kind, GL_TEXTURE_MIN_FILTER, minify);
    glTexParameteri (kind, GL_TEXTURE_MAG_FILTER, magnify);
    glTexParameteri (kind, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri (kind, GL_TEXTURE_WRAP_T, wrap);
    if (kind == GL_TEXTURE_3D)
        glTexParameteri (kind, GL_TEXTURE_WRAP_R, wrap);
}
} // namespace

HalvorGl::HalvorGl (HalvorView& v) : view (v)
{
}

GLint HalvorGl::uniformAt (Program& program, const char* name)
{
    const auto found = program.uniforms.find (name);
    if (found != program.uniforms.end())
        return found->second;
    const GLint at = program.id == 0 ? -1 : glGetUniformLocation (program.id, name);
    program.uniforms.emplace (name, at);
    return at;
}

bool HalvorGl::buildProgram (ProgramIndex index, const char* vertexName, const char* fragmentName, const char* label)
{
    Program& p = programs[(std::size_t) index];
    p.uniforms.clear();
    // Other dialects need a precision line; here its include stands for nothing.
    const glsl::Snippet precision[] { { "precision", "" } };
    const auto source = [&] (const char* name) { return glsl::shaderText (name, glsl::Stage::plain, precision); };
    static const std::string broken = "#version 150\nthis is not a shader\n";
    p.id = gpu::buildProgram (label, source (vertexName), index == breakProgram ? broken : source (fragmentName), error);
    return p.id != 0;
}

bool HalvorGl::build()
{
    error.clear();
    if (! gpu::canRun())
    {
        error = "no GL context was current to build it in";
        return false;
    }
    const bool built = buildProgram (sceneProgram, "halvor/full.vert", "halvor/scene.frag", labels[0])
                       && buildProgram (resolveProgram, "halvor/full.vert", "halvor/resolve.frag", labels[1])
                       && buildProgram (glassProgram, "halvor/full.vert", "halvor/glass.frag", labels[2]);
    if (! built)
    {
        const auto reason = error;
        release();
        error = reason;
        return false;
    }

    quad = gpu::attributeless (quadBuffer, 4);
    GLint samples = 1;
    glGetIntegerv (GL_MAX_SAMPLES, &samples);
    maxSamples = samples < 2 ? 1 : samples;
    makeTextures();
    corridorTick = -1;

    while (glGetError() != GL_NO_ERROR)
    {
    }
    gpuTimerAvailable = false;
    if (glGenQueries != nullptr && glGetQueryObjectui64v != nullptr)
    {
        glGenQueries (4, queries.data());
        glBeginQuery (GL_TIME_ELAPSED, queries[0]);
        glEndQuery (GL_TIME_ELAPSED);
        if (glGetError() == GL_NO_ERROR)
        {
            GLuint64 settled = 0;
            glGetQueryObjectui64v (queries[0], GL_QUERY_RESULT, &settled);
            gpuTimerAvailable = true;
        }
        else
        {
            glDeleteQueries (4, queries.data());
            queries = {};
        }
    }
    queryHead = queriesInFlight = 0;
    queryActive = false;
    while (glGetError() != GL_NO_ERROR)
    {
    }
    return true;
}

void HalvorGl::makeTextures()
{
    glGenTextures (1, &noise2);
    glGenTextures (1, &noise3);
    glGenTextures (1, &gloryTable);
    glGenTextures (1, &corridor);
    uploadNoise2 (noise2Texture());
    uploadNoise3 (noise3Texture());
    uploadGlory (halvor::gloryTable());

    bindTexture (5, GL_TEXTURE_2D, corridor);
    const std::vector<std::uint8_t> zeros ((std::size_t) HalvorView::corridorSide * HalvorView::corridorSide, 0);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_R8, HalvorView::corridorSide, HalvorView::corridorSide, 0, GL_RED, GL_UNSIGNED_BYTE,
                  zeros.data());
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    samplingOf (GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    bindTexture (5, GL_TEXTURE_2D, 0);
    glActiveTexture (GL_TEXTURE0);
}

void HalvorGl::uploadNoise2 (const Texture& t)
{
    bindTexture (0, GL_TEXTURE_2D, noise2);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, t.side, t.side, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.bytes.data());
    glGenerateMipmap (GL_TEXTURE_2D);
    samplingOf (GL_TEXTURE_2D, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
    glBindTexture (GL_TEXTURE_2D, 0);
}

void HalvorGl::uploadNoise3 (const Texture& t)
{
    bindTexture (1, GL_TEXTURE_3D, noise3);
    glTexImage3D (GL_TEXTURE_3D, 0, GL_RGBA8, t.side, t.side, t.side, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.bytes.data());
    samplingOf (GL_TEXTURE_3D, GL_LINEAR, GL_LINEAR, GL_REPEAT);
    glBindTexture (GL_TEXTURE_3D, 0);
    glActiveTexture (GL_TEXTURE0);
}

void HalvorGl::uploadGlory (const Texture& t)
{
    bindTexture (2, GL_TEXTURE_2D, gloryTable);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, t.side, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.bytes.data());
    samplingOf (GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    glBindTexture (GL_TEXTURE_2D, 0);
    glActiveTexture (GL_TEXTURE0);
}

void HalvorGl::resetGlState()
{
    glDisable (GL_BLEND);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_CULL_FACE);
    glDisable (GL_SCISSOR_TEST);
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask (GL_TRUE);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glActiveTexture (GL_TEXTURE0);
}

void HalvorGl::clearBound()
{
    GLfloat colour[4];
    GLboolean mask[4];
    glGetFloatv (GL_COLOR_CLEAR_VALUE, colour);
    glGetBooleanv (GL_COLOR_WRITEMASK, mask);
    const bool scissor = glIsEnabled (GL_SCISSOR_TEST) == GL_TRUE;
    glDisable (GL_SCISSOR_TEST);
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor (0, 0, 0, 0);
    glClear (GL_COLOR_BUFFER_BIT);
    glClearColor (colour[0], colour[1], colour[2], colour[3]);
    glColorMask (mask[0], mask[1], mask[2], mask[3]);
    if (scissor)
        glEnable (GL_SCISSOR_TEST);
}

bool HalvorGl::makeColourTarget (Target& t, int w, int h)
{
    if (t.texture == 0)
        glGenTextures (1, &t.texture);
    if (t.frameBuffer == 0)
        glGenFramebuffers (1, &t.frameBuffer);
    bindTexture (7, GL_TEXTURE_2D, t.texture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    samplingOf (GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    glBindTexture (GL_TEXTURE_2D, 0);
    glActiveTexture (GL_TEXTURE0);
    glBindFramebuffer (GL_FRAMEBUFFER, t.frameBuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    const bool complete = glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
        clearBound();
    glBindFramebuffer (GL_FRAMEBUFFER, output);
    return complete;
}

void HalvorGl::deleteTarget (Target& t)
{
    if (t.frameBuffer != 0)
        glDeleteFramebuffers (1, &t.frameBuffer);
    if (t.texture != 0)
        glDeleteTextures (1, &t.texture);
    t = {};
}

std::pair<int, int> HalvorGl::renderSize (int W, int H) const
{
    const double scale = qualityTable[(std::size_t) std::clamp (view.quality, 0, 3)].renderScale;
    const int w = roundUp (W * viewSettings.width), h = roundUp (H * viewSettings.height);
    return { std::max (2, roundUp (std::max (2, w) * scale)), std::max (2, roundUp (std::max (2, h) * scale)) };
}

bool HalvorGl::ensureSceneTargets (int sw, int sh)
{
    if (sceneTarget.frameBuffer != 0 && sw == sceneWidth && sh == sceneHeight)
        return true;
    bool complete = makeColourTarget (sceneTarget, sw, sh);
    std::array<Target, 2> made;
    complete = makeColourTarget (made[0], sw, sh) && complete;
    complete = makeColourTarget (made[1], sw, sh) && complete;
    const GLuint old = history[(std::size_t) current].texture;
    if (viewSettings.historyValid && old != 0)
    {
        // The picture so far, resampled to the new size through the resolve pass at alpha 1.
        Program& r = programs[resolveProgram];
        glBindFramebuffer (GL_FRAMEBUFFER, made[0].frameBuffer);
        glViewport (0, 0, sw, sh);
        glUseProgram (r.id);
        glUniform2f (uniformAt (r, "uRes"), (float) sw, (float) sh);
        glUniform1f (uniformAt (r, "uAlpha"), 1.0f);
        glUniform1i (uniformAt (r, "uCur"), 0);
        bindTexture (0, GL_TEXTURE_2D, old);
        glBindVertexArray (quad);
        glDrawArrays (GL_TRIANGLES, 0, 3);
        glBindTexture (GL_TEXTURE_2D, 0);
        glBindFramebuffer (GL_FRAMEBUFFER, output);
    }
    else
    {
        viewSettings.historyValid = false;
    }
    deleteTarget (history[0]);
    deleteTarget (history[1]);
    history = made;
    current = 0;
    sceneWidth = sw;
    sceneHeight = sh;
    return complete;
}

void HalvorGl::skyUniforms (Program& p, const HalvorView::CameraFrame& c, const HalvorView::Features& f,
                            const HalvorView::Lighting& l, int sw, int sh)
{
    const auto& s = view.state;
    const auto at = [&p] (const char* name) { return uniformAt (p, name); };
    glUniform2f (at ("uRes"), (float) sw, (float) sh);
    glUniform4f (at ("uWin"), 0, 0, (float) sw, (float) sh);
    cameraUniforms (p, c);
    glUniform1f (at ("uPix"), (float) c.pix);
    glUniform1f (at ("uSeaLod"), seaLodFine ? 1.0f : 0.0f);
    glUniform1f (at ("uTime"), (float) s.time);
    vec3 (at ("uSun"), l.sunDirection);
    glUniform4f (at ("uSunK"), f.sunTint[0], f.sunTint[1], f.sunTint[2], f.sunTint[3]);
    glUniform3fv (at ("uPal[0]"), 19, f.palette[0].data());
    glUniform3f (at ("uWindLo"), (float) s.windLo[0], (float) s.windLo[1], (float) s.windLo[2]);
    glUniform3f (at ("uWindHi"), (float) s.windHi[0], (float) s.windHi[1], (float) s.windHi[2]);
    glUniform1f (at ("uStorm"), (float) s.storm);
    glUniform4f (at ("uFlashA"), (float) s.strike.x, (float) s.strike.y, (float) s.strike.z, (float) s.flashA);
    glUniform4f (at ("uFlashB"), (float) s.boltBPoint.x, (float) s.boltBPoint.y, (float) s.boltBPoint.z, (float) s.flashB);
    glUniform1f (at ("uGlowA"), (float) s.glowA);
    glUniform1f (at ("uFlicker"), (float) s.flickerB);
    glUniform4f (at ("uStation"), (float) s.station.x, (float) s.station.y, (float) s.station.z, (float) s.stationFade);
    glUniform2f (at ("uSelf"), (float) c.selfX, (float) c.selfY);
    glUniform1i (at ("uSteps"), c.steps);
    glUniform1f (at ("uNearStep"), (float) c.nearStep);
    glUniform1i (at ("uVirga"), c.virga);
    glUniform1i (at ("uRelief"), c.relief);
    glUniform1i (at ("uFrame"), c.frame);
    glUniform2f (at ("uJitter"), (float) c.jitterX, (float) c.jitterY);
    glUniform3f (at ("uCorridorAt"), (float) s.corridorOrigin.x, (float) s.corridorOrigin.z, 0.0244140625f);
    glUniform1f (at ("uGlory"), (float) f.intensity[0]);
    glUniform1f (at ("uRays"), (float) f.intensity[1]);
    glUniform1f (at ("uBillows"), (float) f.intensity[2]);
    glUniform1f (at ("uMammatus"), (float) f.intensity[3]);
    glUniform1f (at ("uStreaks"), (float) f.intensity[4]);
    glUniform4f (at ("uPlume"), (float) s.cell.x, (float) s.plumeHeight, (float) s.cell.z, (float) f.intensity[5]);
    glUniform2f (at ("uPlumeDrift"), (float) s.plumeDrift.x, (float) s.plumeDrift.z);
    glUniform1i (at ("uNoise2"), 0);
    glUniform1i (at ("uNoise3"), 1);
    glUniform1i (at ("uGloryLut"), 2);
    glUniform1i (at ("uCraftCol"), 3);
    glUniform1i (at ("uCraftDepth"), 4);
    glUniform1i (at ("uCorridor"), 5);
    // No craft pass yet: the craft samplers hold the glory table, which nothing reads.
    glUniform1f (at ("uCraftOn"), 0.0f);
    glUniform2f (at ("uCraftNF"), 0.01f, 60.0f);
}

void HalvorGl::drawScene (int width, int height, const HalvorView::Features& f, const HalvorView::Lighting& l, int stillIndex,
                          bool still)
{
    const auto [sw, sh] = renderSize (width, height);
    if (! ensureSceneTargets (sw, sh))
        error = "the frame buffer is not complete";
    const auto c = view.camera (viewSettings, width, height, frameCount, stillIndex, still);

    // Sky pass.
    Program& sky = programs[sceneProgram];
    if (view.state.corridorTick != corridorTick)
    {
        bindTexture (5, GL_TEXTURE_2D, corridor);
        glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, HalvorView::corridorSide, HalvorView::corridorSide, GL_RED, GL_UNSIGNED_BYTE,
                         view.state.corridor.data());
        glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
        corridorTick = view.state.corridorTick;
    }
    glBindFramebuffer (GL_FRAMEBUFFER, sceneTarget.frameBuffer);
    glViewport (0, 0, sw, sh);
    glUseProgram (sky.id);
    skyUniforms (sky, c, f, l, sw, sh);
    bindTexture (0, GL_TEXTURE_2D, noise2);
    bindTexture (1, GL_TEXTURE_3D, noise3);
    bindTexture (2, GL_TEXTURE_2D, gloryTable);
    bindTexture (3, GL_TEXTURE_2D, gloryTable);
    bindTexture (4, GL_TEXTURE_2D, gloryTable);
    bindTexture (5, GL_TEXTURE_2D, corridor);
    glBindVertexArray (quad);
    glDrawArrays (GL_TRIANGLES, 0, 3);

    // Extra draws only add GPU load; nothing reads them.
    const int draws = std::clamp (sceneDraws, 1, 9);
    if (draws > 1)
    {
        if (scratchWidth != sw || scratchHeight != sh)
        {
            makeColourTarget (scratch[0], sw, sh);
            makeColourTarget (scratch[1], sw, sh);
            scratchWidth = sw;
            scratchHeight = sh;
            glUseProgram (sky.id);
        }
        for (int i = 1; i < draws; ++i)
        {
            glBindFramebuffer (GL_FRAMEBUFFER, scratch[(std::size_t) ((i - 1) % 2)].frameBuffer);
            glViewport (0, 0, sw, sh);
            glDrawArrays (GL_TRIANGLES, 0, 3);
        }
    }
    for (const int unit : { 3, 4, 5 })
        bindTexture (unit, GL_TEXTURE_2D, 0);
    bindTexture (1, GL_TEXTURE_3D, 0);

    // Resolve pass into the other history target.
    Program& r = programs[resolveProgram];
    const auto at = [&r] (const char* name) { return uniformAt (r, name); };
    glBindFramebuffer (GL_FRAMEBUFFER, history[(std::size_t) (1 - current)].frameBuffer);
    glViewport (0, 0, sw, sh);
    glUseProgram (r.id);
    glUniform2f (at ("uRes"), (float) sw, (float) sh);
    cameraUniforms (r, c);
    vec3 (at ("uPrevR"), c.previous.right);
    vec3 (at ("uPrevU"), c.previous.up);
    vec3 (at ("uPrevF"), c.previous.forward);
    vec3 (at ("uPrevP"), c.previous.position);
    glUniform2f (at ("uPrevTan"), (float) c.previous.tanX, (float) c.previous.tanY);
    glUniform1f (at ("uPrevShear"), (float) c.previous.shear);
    glUniform1f (at ("uAlpha"), (float) c.alpha);
    glUniform1f (at ("uClamp"), (float) c.clamp);
    glUniform1f (at ("uTaps"), (float) c.taps);
    glUniform1i (at ("uFrame"), c.frame);
    glUniform1i (at ("uCur"), 0);
    glUniform1i (at ("uHist"), 1);
    glUniform1f (at ("uReactive"), 0.0f);
    glUniform1i (at ("uCraftNow"), 2);
    glUniform1i (at ("uCraftPrev"), 3);
    bindTexture (0, GL_TEXTURE_2D, sceneTarget.texture);
    bindTexture (1, GL_TEXTURE_2D, history[(std::size_t) current].texture);
    bindTexture (2, GL_TEXTURE_2D, gloryTable);
    bindTexture (3, GL_TEXTURE_2D, gloryTable);
    glDrawArrays (GL_TRIANGLES, 0, 3);
    bindTexture (2, GL_TEXTURE_2D, 0);
    bindTexture (3, GL_TEXTURE_2D, 0);
    current = 1 - current;
    glBindFramebuffer (GL_FRAMEBUFFER, output);

    // Glass pass into the window of the output.
    Program& g = programs[glassProgram];
    const auto gat = [&g] (const char* name) { return uniformAt (g, name); };
    glViewport (c.viewportX, c.viewportY, c.viewportWidth, c.viewportHeight);
    glScissor (c.viewportX, c.viewportY, c.viewportWidth, c.viewportHeight);
    glEnable (GL_SCISSOR_TEST);
    glUseProgram (g.id);
    glUniform2f (gat ("uRes"), (float) width, (float) height);
    glUniform4f (gat ("uWin"), (float) c.viewportX, (float) c.viewportY, (float) c.viewportWidth, (float) c.viewportHeight);
    glUniform2f (gat ("uSceneScale"), 1.0f / (float) c.viewportWidth, 1.0f / (float) c.viewportHeight);
    glUniform2f (gat ("uTexel"), 1.0f / (float) sw, 1.0f / (float) sh);
    glUniform1f (gat ("uTime"), (float) view.state.time);
    glUniform1f (gat ("uRain"), (float) c.rain);
    glUniform1f (gat ("uSpeed"), (float) c.speed);
    glUniform1f (gat ("uVignette"), (float) c.vignette);
    glUniform1f (gat ("uFlicker"), (float) view.state.flickerB);
    cameraUniforms (g, c);
    glUniform1f (gat ("uPix"), (float) c.pixFinal);
    glUniform4fv (gat ("uBoltA[0]"), 32, &view.state.boltA[0].x);
    glUniform4fv (gat ("uBoltB[0]"), 32, &view.state.boltB[0].x);
    const float spheres[8] { f.bolts[0].x, f.bolts[0].y, f.bolts[0].z, f.bolts[0].intensity,
                             f.bolts[1].x, f.bolts[1].y, f.bolts[1].z, f.bolts[1].intensity };
    glUniform4fv (gat ("uBoltC[0]"), 2, spheres);
    glUniform2f (gat ("uBoltR"), f.bolts[0].radius, f.bolts[1].radius);
    glUniform1i (gat ("uScene"), 0);
    bindTexture (0, GL_TEXTURE_2D, history[(std::size_t) current].texture);
    glDrawArrays (GL_TRIANGLES, 0, 3);
    glBindTexture (GL_TEXTURE_2D, 0);
    glDisable (GL_SCISSOR_TEST);
}

void HalvorGl::beginGpuTimer()
{
    if (! gpuTimerAvailable)
        return;
    while (queriesInFlight > 0)
    {
        const GLuint oldest = queries[(std::size_t) ((queryHead - queriesInFlight + 4) % 4)];
        GLint available = 0;
        glGetQueryObjectiv (oldest, GL_QUERY_RESULT_AVAILABLE, &available);
        if (available == 0)
            break;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v (oldest, GL_QUERY_RESULT, &nanoseconds);
        --queriesInFlight;
        // Mesa's software renderer answers a context's first query with its clock since boot:
        // no frame takes a minute, and one such figure would sway the average for many frames.
        const double ms = (double) nanoseconds * 1e-6;
        if (ms > 60000.0)
            continue;
        lastGpuMs = (float) ms;
        gpuMs = gpuMs < 0 ? lastGpuMs : gpuMs + (lastGpuMs - gpuMs) * 0.1f;
    }
    // Four in flight: this frame goes unmeasured rather than waiting.
    if (queriesInFlight <= 3)
    {
        glBeginQuery (GL_TIME_ELAPSED, queries[(std::size_t) queryHead]);
        queryHead = (queryHead + 1) % 4;
        ++queriesInFlight;
        queryActive = true;
    }
}

void HalvorGl::endGpuTimer()
{
    if (! queryActive)
        return;
    glEndQuery (GL_TIME_ELAPSED);
    queryActive = false;
}

void HalvorGl::render (int width, int height, GLuint target, int x, int y, bool still)
{
    if (programs[glassProgram].id == 0 || width <= 0 || height <= 0)
        return;
    if (output == 0)
    {
        glGenFramebuffers (1, &output);
        glGenRenderbuffers (1, &outputColour);
        outputWidth = outputHeight = 0;
    }
    if (width != outputWidth || height != outputHeight)
    {
        glBindRenderbuffer (GL_RENDERBUFFER, outputColour);
        glRenderbufferStorage (GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer (GL_RENDERBUFFER, 0);
        glBindFramebuffer (GL_FRAMEBUFFER, output);
        glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, outputColour);
        if (glCheckFramebufferStatus (GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        {
            error = "the frame buffer is not complete";
            outputWidth = outputHeight = 0;
            glBindFramebuffer (GL_FRAMEBUFFER, target);
            return;
        }
        outputWidth = width;
        outputHeight = height;
    }

    resetGlState();
    glBindVertexArray (quad);
    beginGpuTimer();
    glBindFramebuffer (GL_FRAMEBUFFER, output);
    glViewport (0, 0, width, height);
    glClearColor (0, 0, 0, 1);
    glClear (GL_COLOR_BUFFER_BIT);

    if (still)
        view.easeFeatureGates (0);
    const auto features = view.features();
    const auto lighting = view.lighting (features);
    if (still)
    {
        frameCount = 0;
        for (int i = 0; i < 16; ++i)
        {
            drawScene (width, height, features, lighting, i, true);
            ++frameCount;
        }
    }
    else
    {
        drawScene (width, height, features, lighting, 0, false);
        ++frameCount;
    }
    endGpuTimer();

    glBindFramebuffer (GL_READ_FRAMEBUFFER, output);
    glBindFramebuffer (GL_DRAW_FRAMEBUFFER, target);
    glBlitFramebuffer (0, 0, width, height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer (GL_FRAMEBUFFER, target);
    glBindVertexArray (0);
    glUseProgram (0);
}

bool HalvorGl::readPixels (std::vector<std::uint8_t>& bytes, int& width, int& height)
{
    if (output == 0 || outputWidth == 0)
        return false;
    glBindFramebuffer (GL_READ_FRAMEBUFFER, output);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    bytes.resize ((std::size_t) outputWidth * (std::size_t) outputHeight * 4);
    glReadPixels (0, 0, outputWidth, outputHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    width = outputWidth;
    height = outputHeight;
    return true;
}

void HalvorGl::release()
{
    for (auto& t : { &sceneTarget, &history[0], &history[1], &scratch[0], &scratch[1] })
        deleteTarget (*t);
    sceneWidth = sceneHeight = scratchWidth = scratchHeight = 0;
    current = 0;
    viewSettings.historyValid = false;
    viewSettings.previousValid = false;
    if (output != 0)
        glDeleteFramebuffers (1, &output);
    if (outputColour != 0)
        glDeleteRenderbuffers (1, &outputColour);
    output = outputColour = 0;
    outputWidth = outputHeight = 0;
    for (GLuint* t : { &noise2, &noise3, &gloryTable, &corridor })
    {
        if (*t != 0)
            glDeleteTextures (1, t);
        *t = 0;
    }
    corridorTick = -1;
    if (quadBuffer != 0)
        glDeleteBuffers (1, &quadBuffer);
    if (quad != 0)
        glDeleteVertexArrays (1, &quad);
    quad = quadBuffer = 0;
    if (gpuTimerAvailable)
        glDeleteQueries (4, queries.data());
    queries = {};
    gpuTimerAvailable = queryActive = false;
    queryHead = queriesInFlight = 0;
    for (auto& p : programs)
    {
        if (p.id != 0)
            glDeleteProgram (p.id);
        p = {};
    }
}
} // namespace halvor
