/*
 * Renders a view of sky, craft and cabin with OpenGL into an offscreen frame buffer of its own,
 * then copies the result to the caller's target. build() must succeed first with a context
 * current; until then render() returns at once, and release() undoes it. In each frame the craft
 * are drawn to textures, the sky pass reads those, the resolve pass mixes the new sky with an
 * accumulated history, and the glass pass paints that history into the output. The two history
 * targets swap roles after each resolve, with current naming the finished one. Helpers that bind
 * other frame buffers put output back before they return, and the passes rely on it.
 */
#include "amps/halvor/gl/HalvorGl.h"

#include "amps/halvor/sky/Math.h"
#include "amps/halvor/sky/Quality.h"
#include "amps/halvor/sky/Textures.h"
#include "gl/Gpu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace juce::gl;

namespace halvor
{
namespace
{
constexpr const char* labels[HalvorGl::programCount] { "scene", "resolve", "glass", "craft", "cabin" };
// These locations are the numbers uploadMesh() gives its attribute pointers, so the two must
// change together.
constexpr gpu::Attribute craftAttributes[] { { "aPos", 0 }, { "aNrm", 1 }, { "aUV", 2 }, { "aCol", 3 }, { "aKind", 4 } };

using Vec3 = HalvorView::Vec3;

Vec3 minus (const Vec3& a, const Vec3& b)
{
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}

double dot (const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// m · v for a 3 × 3 matrix stored column by column.
Vec3 apply (const std::array<double, 9>& m, double x, double y, double z)
{
    return { m[0] * x + m[3] * y + m[6] * z, m[1] * x + m[4] * y + m[7] * z, m[2] * x + m[5] * y + m[8] * z };
}

// Matrix product a · b, built by sending each column of b through a. The result applies b first,
// then a. For c = 1 the column is b[3], b[4], b[5], and it lands in the same places of out.
std::array<double, 9> times (const std::array<double, 9>& a, const std::array<double, 9>& b)
{
    std::array<double, 9> out {};
    for (int c = 0; c < 3; ++c)
    {
        const Vec3 column = apply (a, b[(std::size_t) c * 3], b[(std::size_t) c * 3 + 1], b[(std::size_t) c * 3 + 2]);
        out[(std::size_t) c * 3] = column.x;
        out[(std::size_t) c * 3 + 1] = column.y;
        out[(std::size_t) c * 3 + 2] = column.z;
    }
    return out;
}

// Copies the four bytes instead of casting the pointer, since a float read through a byte pointer
// would break the alignment and aliasing rules. The bytes are taken in the machine's own order.
float f32At (const std::uint8_t* p)
{
    float f;
    std::memcpy (&f, p, 4);
    return f;
}

// Goes through math::round, so 10.2 gives 10: this is no ceiling.
int roundUp (double v)
{
    return (int) math::round (v);
}

// Narrows to float only here; the arithmetic before it stays in double.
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

// Leaves the chosen unit active, so texture calls that follow act on this texture until another
// unit is selected.
void bindTexture (int unit, GLenum kind, GLuint texture)
{
    glActiveTexture ((GLenum) (GL_TEXTURE0 + unit));
    glBindTexture (kind, texture);
}

// Sets the texture bound to the active unit, so it has to follow the bind. The R axis exists only
// for 3D textures.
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

// Places a moving part of a craft at time t. The part spins about its own +y, +y is then turned
// onto the part's axis, and the craft's rotation comes last. The axis is taken to have unit
// length, since axisY goes straight into acos.
PartPose partPose (const HalvorCraft::Instance& in, const CraftSpec::Part& part, double t)
{
    // Turns to radians: 2 turns per second at t = 0.25 is half a turn, about 3.14.
    const double theta = part.turnsPerSecond * 6.2831853 * t;
    const double c = math::cos (theta), s = math::sin (theta);
    const std::array<double, 9> spin { c, 0, -s, 0, 1, 0, s, 0, c };
    std::array<double, 9> align { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    // Near straight down the horizontal length below would be almost 0 and the division by it
    // useless, so a fixed half turn about x is used. Near straight up, above 0.9999, align stays
    // the identity for the same reason.
    if (part.axisY < -0.9999)
        align = { 1, 0, 0, 0, -1, 0, 0, 0, -1 };
    else if (part.axisY <= 0.9999)
    {
        // About normalize (axis.z, 0, −axis.x) by acos (axis.y): +y onto the axis (Rodrigues).
        const double length = math::hypot (part.axisZ, -part.axisX);
        // For the axis (1, 0, 0) this gives kx = 0 and kz = -1 with a quarter turn, so ca = 0 and
        // sa = 1. The middle column of align becomes (1, 0, 0): +y lands on +x as wanted.
        const double kx = part.axisZ / length, kz = -part.axisX / length;
        const double a = math::acos (part.axisY), ca = math::cos (a), sa = math::sin (a), v = 1 - ca;
        align = { ca + kx * kx * v, kz * sa, kz * kx * v, -kz * sa, ca, kx * sa, kx * kz * v, -kx * sa, ca + kz * kz * v };
    }
    PartPose pose;
    // The order matters: with spin and align exchanged the part would turn about the craft's y
    // axis instead of its own.
    pose.rotation = times (times (in.rotation, align), spin);
    // Mesh coordinates are thousandths of a world unit before scaling: a pivot of 500 at scale 2
    // lies 1 unit from the craft's origin. drawMesh() applies the same factor to the vertices.
    const double k = 0.001 * in.scale;
    // Only the craft's rotation moves the pivot. Spin and align leave it in place, so the part
    // turns about it.
    const Vec3 pivot = apply (in.rotation, part.pivotX * k, part.pivotY * k, part.pivotZ * k);
    pose.translation = { in.x + pivot.x, in.y + pivot.y, in.z + pivot.z };
    return pose;
}

HalvorGl::HalvorGl (HalvorView& v) : view (v)
{
}

HalvorGl::HalvorGl (HalvorView& v, Art a) : view (v), art (std::move (a))
{
}

// Looks a uniform up once per program and remembers the answer. A name the linked program lacks is
// remembered too, as -1, which GL ignores when a value is set to it.
GLint HalvorGl::uniformAt (Program& program, const char* name)
{
    const auto found = program.uniforms.find (name);
    if (found != program.uniforms.end())
        return found->second;
    // Program 0 is no program, so GL is not asked about it.
    const GLint at = program.id == 0 ? -1 : glGetUniformLocation (program.id, name);
    program.uniforms.emplace (name, at);
    return at;
}

// Builds one program and stores its id, which stays 0 on failure with the reason left in error.
// The attribute list is passed on so that locations are known to the build.
bool HalvorGl::buildProgram (ProgramIndex index, const char* vertexName, const char* fragmentName, const char* label,
                             std::span<const gpu::Attribute> attributes)
{
    Program& p = programs[(std::size_t) index];
    // Locations belong to one linked program; those of an earlier build could point at other
    // uniforms.
    p.uniforms.clear();
    // Other dialects need a precision line; here its include stands for nothing.
    const glsl::Snippet precision[] { { "precision", "" } };
    const auto source = [&] (const char* name) { return glsl::shaderText (name, glsl::Stage::plain, precision); };
    static const std::string broken = "#version 150\nthis is not a shader\n";
    // When index equals breakProgram the fragment source is replaced by text that cannot compile,
    // which drives the build down its failure path on purpose.
    p.id = gpu::buildProgram (label, source (vertexName), index == breakProgram ? broken : source (fragmentName), error,
                              attributes);
    return p.id != 0;
}

// Creates everything that lives as long as the context: programs, textures, meshes and timer
// queries. Returns false with error set when no context is current or a program fails. Frame-sized
// targets are not made here but on the first render().
bool HalvorGl::build()
{
    error.clear();
    if (! gpu::canRun())
    {
        error = "no GL context was current to build it in";
        return false;
    }
    // The chain stops at the first program that fails, so error holds that program's message and
    // not a later one's.
    const bool built = buildProgram (sceneProgram, "halvor/full.vert", "halvor/scene.frag", labels[0])
                       && buildProgram (resolveProgram, "halvor/full.vert", "halvor/resolve.frag", labels[1])
                       && buildProgram (glassProgram, "halvor/full.vert", "halvor/glass.frag", labels[2])
                       && buildProgram (craftProgram, "halvor/craft.vert", "halvor/craft.frag", labels[3], craftAttributes)
                       && buildProgram (cabinProgram, "halvor/cabin.vert", "halvor/cabin.frag", labels[4]);
    if (! built)
    {
        // release() frees the programs that did build. The message is held across that call and
        // put back, so the caller gets the original reason.
        const auto reason = error;
        release();
        error = reason;
        return false;
    }

    // The full-frame passes take no attributes, but a core profile still refuses to draw without a
    // vertex array bound. This is the one they bind.
    quad = gpu::attributeless (quadBuffer, 4);
    // Starts at 1 so that a query GL rejects leaves a usable count. Below 2 there is nothing to
    // multisample, and 1 stands for that case.
    GLint samples = 1;
    glGetIntegerv (GL_MAX_SAMPLES, &samples);
    maxSamples = samples < 2 ? 1 : samples;
    makeTextures();
    // The corridor texture was just filled with zeros. Resetting the tick makes drawScene() upload
    // the view's real data on its first frame.
    corridorTick = -1;
    uploadCraftMeshes();
    startLayerWorker();

    // Empties GL's error queue, so that the check after the trial query sees only errors of the
    // query itself.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    gpuTimerAvailable = false;
    // The function pointers are null where the driver offers no timer queries. Even where they
    // exist a trial query is run, because the timer may still be refused.
    if (glGenQueries != nullptr && glGetQueryObjectui64v != nullptr)
    {
        glGenQueries (4, queries.data());
        glBeginQuery (GL_TIME_ELAPSED, queries[0]);
        glEndQuery (GL_TIME_ELAPSED);
        if (glGetError() == GL_NO_ERROR)
        {
            GLuint64 settled = 0;
            // Waits until the trial result is there and discards it, so queries[0] is idle again
            // when beginGpuTimer() first takes it.
            glGetQueryObjectui64v (queries[0], GL_QUERY_RESULT, &settled);
            gpuTimerAvailable = true;
        }
        else
        {
            // release() deletes the queries only while gpuTimerAvailable is set, so a failed trial
            // has to clean up here.
            glDeleteQueries (4, queries.data());
            queries = {};
        }
    }
    queryHead = queriesInFlight = 0;
    queryActive = false;
    // Removes whatever the trial left in the queue, so a later glGetError() does not report it.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    return true;
}

// Creates the four lookup textures and fills them. The names must exist before the upload methods
// run, since those only bind them.
void HalvorGl::makeTextures()
{
    glGenTextures (1, &noise2);
    glGenTextures (1, &noise3);
    glGenTextures (1, &gloryTable);
    glGenTextures (1, &corridor);
    uploadNoise2 (noise2Texture());
    uploadNoise3 (noise3Texture());
    // The namespace is spelled out because the texture member of the same name hides the function
    // here.
    uploadGlory (halvor::gloryTable());

    bindTexture (5, GL_TEXTURE_2D, corridor);
    // Gives the corridor texture its storage and a defined, empty content. drawScene() later
    // replaces the bytes with glTexSubImage2D, which needs storage that already exists.
    const std::vector<std::uint8_t> zeros ((std::size_t) HalvorView::corridorSide * HalvorView::corridorSide, 0);
    // Rows hold one byte per texel. Under the default alignment of 4 GL would take a row of 6
    // bytes as 8, skewing the picture and reading past the end.
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_R8, HalvorView::corridorSide, HalvorView::corridorSide, 0, GL_RED, GL_UNSIGNED_BYTE,
                  zeros.data());
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    samplingOf (GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    bindTexture (5, GL_TEXTURE_2D, 0);
    glActiveTexture (GL_TEXTURE0);
}

// Expects side × side texels of four bytes each. It refills the existing texture, so it can be
// called again with other data once makeTextures() has created the name.
void HalvorGl::uploadNoise2 (const Texture& t)
{
    bindTexture (0, GL_TEXTURE_2D, noise2);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, t.side, t.side, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.bytes.data());
    // Has to follow the upload, because the smaller levels are computed from level 0. The
    // minifying filter below reads them.
    glGenerateMipmap (GL_TEXTURE_2D);
    samplingOf (GL_TEXTURE_2D, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
    glBindTexture (GL_TEXTURE_2D, 0);
}

// Expects side × side × side texels of four bytes. No mipmaps are made, so the filter must be a
// plain one: a mipmap filter would leave the texture incomplete.
void HalvorGl::uploadNoise3 (const Texture& t)
{
    bindTexture (1, GL_TEXTURE_3D, noise3);
    glTexImage3D (GL_TEXTURE_3D, 0, GL_RGBA8, t.side, t.side, t.side, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.bytes.data());
    samplingOf (GL_TEXTURE_3D, GL_LINEAR, GL_LINEAR, GL_REPEAT);
    glBindTexture (GL_TEXTURE_3D, 0);
    glActiveTexture (GL_TEXTURE0);
}

// The table is a single row, side texels wide. It is clamped rather than repeated, so a lookup at
// one end does not blend with the other end.
void HalvorGl::uploadGlory (const Texture& t)
{
    bindTexture (2, GL_TEXTURE_2D, gloryTable);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, t.side, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.bytes.data());
    samplingOf (GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    glBindTexture (GL_TEXTURE_2D, 0);
    glActiveTexture (GL_TEXTURE0);
}

// Brings the context to the state the passes start from. render() calls it before the layer work
// and again after it, so neither the host's settings nor those left by that work reach the
// drawing.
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

// Clears the colour of the bound frame buffer to transparent black and puts back the clear colour,
// mask and scissor switch it found. That allows a call in the middle of a frame.
void HalvorGl::clearBound()
{
    GLfloat colour[4];
    GLboolean mask[4];
    glGetFloatv (GL_COLOR_CLEAR_VALUE, colour);
    glGetBooleanv (GL_COLOR_WRITEMASK, mask);
    // glClear obeys both the scissor and the colour mask, so either one could leave part of the
    // target uncleared. Both are opened for the clear.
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

// Makes a colour target or gives an existing one a new size, keeping its GL names. The result
// tells whether the frame buffer is complete; output is bound afterwards in either case.
bool HalvorGl::makeColourTarget (Target& t, int w, int h)
{
    if (t.texture == 0)
        glGenTextures (1, &t.texture);
    if (t.frameBuffer == 0)
        glGenFramebuffers (1, &t.frameBuffer);
    // Unit 7 is used because drawScene() makes its scratch targets while units 0 to 5 hold the sky
    // pass's textures. Binding on one of those would replace an input of the next draw.
    bindTexture (7, GL_TEXTURE_2D, t.texture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    samplingOf (GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    glBindTexture (GL_TEXTURE_2D, 0);
    glActiveTexture (GL_TEXTURE0);
    glBindFramebuffer (GL_FRAMEBUFFER, t.frameBuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    const bool complete = glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Storage allocated from a null pointer has undefined contents, so it is cleared before a pass
    // can sample it.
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
    // Zeroed names let makeColourTarget() start afresh and turn a second deletion into nothing.
    t = {};
}

// Size of the sky targets: the window's share of the output, times the render scale of the quality
// level. A width of 1000 with a share of 0.8 and a scale of 0.5 gives 400.
std::pair<int, int> HalvorGl::renderSize (int W, int H) const
{
    const double scale = qualityTable[(std::size_t) std::clamp (view.quality, 0, 3)].renderScale;
    const int w = roundUp (W * viewSettings.width), h = roundUp (H * viewSettings.height);
    // The floor of 2 is applied before and after scaling: 2 pixels at a scale of 0.5 would give 1,
    // which goes back up to 2.
    return { std::max (2, roundUp (std::max (2, w) * scale)), std::max (2, roundUp (std::max (2, h) * scale)) };
}

// Sizes the scene target and both histories, and carries the accumulated picture over so that a
// resize does not start from nothing. Once craft have been seen their targets follow the same
// size.
bool HalvorGl::ensureSceneTargets (int sw, int sh)
{
    if (sceneTarget.frameBuffer != 0 && sw == sceneWidth && sh == sceneHeight)
        return true;
    bool complete = makeColourTarget (sceneTarget, sw, sh);
    std::array<Target, 2> made;
    // The call stands left of the && so that each target is made even when an earlier one was
    // incomplete.
    complete = makeColourTarget (made[0], sw, sh) && complete;
    complete = makeColourTarget (made[1], sw, sh) && complete;
    const GLuint old = history[(std::size_t) current].texture;
    // historyValid alone is not enough: there must also be a texture to read from. Otherwise the
    // flag is dropped, and the new, cleared histories do not count as a picture.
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
    // The old histories go only now, because the draw above still read one of them.
    deleteTarget (history[0]);
    deleteTarget (history[1]);
    history = made;
    // The resampled picture was drawn into made[0], so that is the history to read next.
    current = 0;
    sceneWidth = sw;
    sceneHeight = sh;
    if (craftSeen)
    {
        // Sizes here are at least 2, so 0 can never match and ensureCraftTargets() is forced to
        // rebuild even when the size stayed the same.
        craftWidth = craftHeight = 0;
        ensureCraftTargets (sw, sh);
        makeColourTarget (previousCraft, sw, sh);
        previousCraftValid = false;
    }
    return complete;
}

// Hands the sky program its inputs for one frame. glUniform calls go to the program in use, so p
// must already be current.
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
    // Reads 19 × 3 floats in one run from the first palette entry, so the entries must lie packed
    // one after another.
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
    // The sampler numbers are texture units and have to agree with the binds drawScene() makes for
    // this pass.
    glUniform1i (at ("uNoise2"), 0);
    glUniform1i (at ("uNoise3"), 1);
    glUniform1i (at ("uGloryLut"), 2);
    glUniform1i (at ("uCraftCol"), 3);
    glUniform1i (at ("uCraftDepth"), 4);
    glUniform1i (at ("uCorridor"), 5);
    glUniform1f (at ("uCraftOn"), craftSeen && craftDrawn ? 1.0f : 0.0f);
    // The same pair goes to the craft program as uNF in craftUniforms(). The sky pass reads the
    // depths drawn there, so both places must change together.
    glUniform2f (at ("uCraftNF"), 0.01f, 60.0f);
}

// Draws one step of the picture: craft into their textures, the sky, the resolve into the other
// history, then the glass into output. For a still picture render() calls it repeatedly with a
// rising stillIndex, and the craft history is left alone.
void HalvorGl::drawScene (int width, int height, const HalvorView::Features& f, const HalvorView::Lighting& l, int stillIndex,
                          bool still)
{
    const auto [sw, sh] = renderSize (width, height);
    const int samplesCap = qualityTable[(std::size_t) std::clamp (view.quality, 0, 3)].craftSamplesCap;
    if (! craftSeen && std::any_of (craftSlots.begin(), craftSlots.end(), [] (const CraftSlot& s) { return s.loaded; }))
    {
        // From now on the craft have targets of their own: every target is remade.
        craftSeen = true;
        // Size 0 makes ensureSceneTargets() rebuild, now with the craft targets included. The
        // sample count is set first so they are made right at once: a maximum of 8 and a cap of 4
        // give 4, and setCraftSamples() below then finds nothing to change.
        sceneWidth = sceneHeight = 0;
        craftSamples = std::max (1, std::min (maxSamples, samplesCap));
    }
    if (! ensureSceneTargets (sw, sh))
        error = "the frame buffer is not complete";
    // Comes after the targets are settled, since ensureSceneTargets() may clear historyValid in
    // the very settings passed here.
    const auto c = view.camera (viewSettings, width, height, frameCount, stillIndex, still);

    if (craftSeen)
    {
        setCraftSamples (samplesCap);
        if (! still)
        {
            // Saves the last frame's craft before drawCraft() overwrites them, for the resolve
            // pass to compare. When the craft leave, one more frame still has them in
            // previousCraft; the frame after that takes the other branch, which clears the copy
            // once and drops the flag.
            if (craftDrawn)
            {
                glBindFramebuffer (GL_READ_FRAMEBUFFER, craftFrameBuffer);
                glBindFramebuffer (GL_DRAW_FRAMEBUFFER, previousCraft.frameBuffer);
                glBlitFramebuffer (0, 0, craftWidth, craftHeight, 0, 0, craftWidth, craftHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                glBindFramebuffer (GL_FRAMEBUFFER, output);
                previousCraftValid = true;
            }
            else if (previousCraftValid)
            {
                glBindFramebuffer (GL_FRAMEBUFFER, previousCraft.frameBuffer);
                clearBound();
                glBindFramebuffer (GL_FRAMEBUFFER, output);
                previousCraftValid = false;
            }
        }
        drawCraft (craftCamera (c), l);
        glBindVertexArray (quad);
    }
    // Read after drawCraft(), which decides craftDrawn for this frame.
    const bool craftOn = craftSeen && craftDrawn;

    // Sky pass.
    Program& sky = programs[sceneProgram];
    // The data goes up only when the view's tick differs from the uploaded one. Rows are single
    // bytes, hence the alignment of 1 around the call.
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
    // Without craft the samplers hold the glory table, which nothing reads.
    bindTexture (3, GL_TEXTURE_2D, craftOn ? craftColour : gloryTable);
    bindTexture (4, GL_TEXTURE_2D, craftOn ? craftDepth : gloryTable);
    bindTexture (5, GL_TEXTURE_2D, corridor);
    glBindVertexArray (quad);
    glDrawArrays (GL_TRIANGLES, 0, 3);

    // Extra draws only add GPU load; nothing reads them.
    const int draws = std::clamp (sceneDraws, 1, 9);
    if (draws > 1)
    {
        // The scratch targets exist only once extra draws are asked for, and follow the sky size
        // from then on.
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
            // Alternates between the two targets: i = 1 uses 0, i = 2 uses 1, i = 3 uses 0 again.
            // Program, uniforms and textures are still those of the sky pass.
            glBindFramebuffer (GL_FRAMEBUFFER, scratch[(std::size_t) ((i - 1) % 2)].frameBuffer);
            glViewport (0, 0, sw, sh);
            glDrawArrays (GL_TRIANGLES, 0, 3);
        }
    }
    // Takes the craft textures off their units, so they are not still bound for sampling when the
    // next frame draws into them.
    for (const int unit : { 3, 4, 5 })
        bindTexture (unit, GL_TEXTURE_2D, 0);
    bindTexture (1, GL_TEXTURE_3D, 0);

    // Resolve pass into the other history target.
    Program& r = programs[resolveProgram];
    const auto at = [&r] (const char* name) { return uniformAt (r, name); };
    // Reads history[current] and writes the other one. A texture cannot be sampled while it is the
    // target of the same draw, which is why there are two.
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
    // Where a craft is or was, the new frame is taken almost whole: no trail behind it.
    const bool reactive = craftSeen && ! still && (craftDrawn || previousCraftValid);
    glUniform1f (at ("uReactive"), reactive ? 1.0f : 0.0f);
    glUniform1i (at ("uCraftNow"), 2);
    glUniform1i (at ("uCraftPrev"), 3);
    bindTexture (0, GL_TEXTURE_2D, sceneTarget.texture);
    bindTexture (1, GL_TEXTURE_2D, history[(std::size_t) current].texture);
    // When only one of the two frames holds craft, the other texture is fully transparent, so the
    // comparison still has something defined to read.
    bindTexture (2, GL_TEXTURE_2D, reactive ? craftColour : gloryTable);
    bindTexture (3, GL_TEXTURE_2D, reactive ? previousCraft.texture : gloryTable);
    glDrawArrays (GL_TRIANGLES, 0, 3);
    bindTexture (2, GL_TEXTURE_2D, 0);
    bindTexture (3, GL_TEXTURE_2D, 0);
    // From here on current names the picture just resolved; the glass pass below and the next
    // frame both read it.
    current = 1 - current;
    glBindFramebuffer (GL_FRAMEBUFFER, output);

    // Glass pass into the window of the output.
    Program& g = programs[glassProgram];
    const auto gat = [&g] (const char* name) { return uniformAt (g, name); };
    // This pass runs at output resolution, so the history is stretched from sw × sh to the window
    // by the texture's linear filter. The scissor keeps the draw inside the window.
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
    // Each call reads 32 × 4 floats starting at the first x, so the points must be packed as
    // exactly four floats each.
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
    // The scissor would otherwise cut off the clears and blits that follow, and the sky pass of
    // the next step.
    glDisable (GL_SCISSOR_TEST);
}

// Works on its arguments only, not on this object's own view and art. Uploading to GL is left to
// uploadCraftMeshes().
int HalvorGl::loadMeshes (HalvorView& view, const Art& art)
{
    return describeCraft (view.craft, art.readBytes, art.readText);
}

// Loads the craft kinds that have no slot yet. A kind whose hull cannot be parsed is skipped and
// stays unloaded, so a later call tries it again. Without both readers nothing happens.
void HalvorGl::uploadCraftMeshes()
{
    if (! art.readBytes || ! art.readText)
        return;
    for (int kind = 0; kind < HalvorCraft::kindCount; ++kind)
    {
        CraftSlot& slot = craftSlots[(std::size_t) kind];
        if (slot.loaded)
            continue;
        const MeshData hull = parseMesh (art.readBytes (craftMeshPath (kind)));
        if (! hull.ok)
            continue;
        CraftSpec spec = parseCraftSpec (art.readText (craftDescriptionPath (kind)));
        // A record that is already present is kept; the spec read here fills it only when it is
        // absent.
        if (! view.craft.records[(std::size_t) kind].present)
            view.craft.describe (kind, spec);
        slot = {};
        // Slots store an index into meshes, not a pointer, because the vector may move its
        // elements as it grows.
        slot.hull = uploadMesh (hull);
        slot.hasGlass = hasGlassPass (hull, spec);
        for (const auto& part : spec.parts)
        {
            const MeshData mesh = parseMesh (art.readBytes (craftPartPath (kind, part.name)));
            // A part without a usable mesh is left out and the rest of the craft still draws.
            if (mesh.ok)
                slot.parts.push_back ({ uploadMesh (mesh), part });
        }
        slot.A = spec.A;
        slot.B = spec.B;
        // Set last: drawScene(), craftRect() and drawCraft() take this flag as leave to use the
        // hull index.
        slot.loaded = true;
    }
}

// Uploads one mesh and returns its index in meshes. The data goes up either as one interleaved
// buffer or as five separate ones; both feed the same attribute locations, so the shader sees no
// difference.
int HalvorGl::uploadMesh (const MeshData& data)
{
    Mesh mesh;
    mesh.min = data.min;
    mesh.max = data.max;
    mesh.indexCount = (GLsizei) data.indices.size();
    glGenVertexArrays (1, &mesh.vertexArray);
    glBindVertexArray (mesh.vertexArray);
    // Leaves the new buffer bound. glVertexAttribPointer records whichever buffer is bound at that
    // moment, so each attribute call has to follow its own buffer call.
    const auto buffer = [&mesh] (std::size_t i, const void* bytes, std::size_t size) {
        glGenBuffers (1, &mesh.vertexBuffers[i]);
        glBindBuffer (GL_ARRAY_BUFFER, mesh.vertexBuffers[i]);
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) size, bytes, GL_STATIC_DRAW);
    };
    const auto floats = [] (GLuint at, GLint n, GLsizei stride, std::size_t offset) {
        glEnableVertexAttribArray (at);
        glVertexAttribPointer (at, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*> (offset));
    };
    // With normalised set, a byte of 255 reaches the shader as 1.0; without it, a byte of 2
    // arrives as 2.0. Colours use the first form and the kind the second.
    const auto bytes = [] (GLuint at, GLint n, GLboolean normalised, GLsizei stride, std::size_t offset) {
        glEnableVertexAttribArray (at);
        glVertexAttribPointer (at, n, GL_UNSIGNED_BYTE, normalised, stride, reinterpret_cast<const void*> (offset));
    };
    const std::size_t count = data.vertexCount;
    if (craftInterleaved)
    {
        constexpr GLsizei stride = (GLsizei) MeshData::vertexBytes;
        // Byte offsets within a vertex: position at 0, normal at 12, texture coordinates at 24,
        // colour at 32, kind at 35. The split branch below reads the same offsets and must be kept
        // in step.
        buffer (0, data.vertices.data(), data.vertices.size());
        floats (0, 3, stride, 0);
        floats (1, 3, stride, 12);
        floats (2, 2, stride, 24);
        bytes (3, 3, GL_TRUE, stride, 32);
        bytes (4, 1, GL_FALSE, stride, 35);
    }
    else
    {
        std::vector<float> positions (count * 3), normals (count * 3), uvs (count * 2), kinds (count);
        // Four bytes are stored per colour although three are used: the stride stays a multiple of
        // 4, and the last byte stays 0.
        std::vector<std::uint8_t> colours (count * 4, 0);
        for (std::size_t v = 0; v < count; ++v)
        {
            const std::uint8_t* p = data.vertices.data() + v * MeshData::vertexBytes;
            for (std::size_t k = 0; k < 3; ++k)
            {
                positions[v * 3 + k] = f32At (p + 4 * k);
                normals[v * 3 + k] = f32At (p + 12 + 4 * k);
                colours[v * 4 + k] = p[32 + k];
            }
            uvs[v * 2] = f32At (p + 24);
            uvs[v * 2 + 1] = f32At (p + 28);
            kinds[v] = (float) p[35];
        }
        buffer (0, positions.data(), positions.size() * sizeof (float));
        floats (0, 3, 0, 0);
        buffer (1, normals.data(), normals.size() * sizeof (float));
        floats (1, 3, 0, 0);
        buffer (2, uvs.data(), uvs.size() * sizeof (float));
        floats (2, 2, 0, 0);
        buffer (3, colours.data(), colours.size());
        bytes (3, 3, GL_TRUE, 4, 0);
        buffer (4, kinds.data(), kinds.size() * sizeof (float));
        floats (4, 1, 0, 0);
    }
    glGenBuffers (1, &mesh.indexBuffer);
    // The index buffer binding is stored in the vertex array, so it is made while that array is
    // bound.
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) (data.indices.size() * sizeof (std::uint32_t)), data.indices.data(),
                  GL_STATIC_DRAW);
    // The vertex array is unbound first. Unbinding the index buffer while it was still bound would
    // detach the indices from the mesh.
    glBindVertexArray (0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    meshes.push_back (mesh);
    ++meshUploads;
    return (int) meshes.size() - 1;
}

// Deletes the meshes and resets the slots with them, since a slot's indices mean nothing once the
// vector is empty. uploadCraftMeshes() then loads everything again.
void HalvorGl::deleteMeshes()
{
    for (auto& m : meshes)
    {
        glDeleteVertexArrays (1, &m.vertexArray);
        glDeleteBuffers (1, &m.indexBuffer);
        // An interleaved mesh fills only the first of its vertex buffers; the others stay 0.
        for (GLuint& b : m.vertexBuffers)
            if (b != 0)
                glDeleteBuffers (1, &b);
    }
    meshes.clear();
    for (auto& slot : craftSlots)
        slot = {};
}

// Makes the craft's colour and depth textures at the given size, and a multisampled buffer beside
// them when craftSamples is above 1. The sky pass can sample only the textures, so drawCraft()
// copies the multisampled result into them.
void HalvorGl::ensureCraftTargets (int w, int h)
{
    if (craftFrameBuffer != 0 && w == craftWidth && h == craftHeight)
        return;
    if (craftFrameBuffer == 0)
    {
        glGenFramebuffers (1, &craftFrameBuffer);
        glGenTextures (1, &craftColour);
        glGenTextures (1, &craftDepth);
    }
    craftWidth = w;
    craftHeight = h;
    ++craftTargetsMade;
    bindTexture (7, GL_TEXTURE_2D, craftColour);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    samplingOf (GL_TEXTURE_2D, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    glBindTexture (GL_TEXTURE_2D, craftDepth);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    // Depth is not interpolated: a blend of craft and background depth at an edge would be a
    // distance where nothing is.
    samplingOf (GL_TEXTURE_2D, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
    glBindTexture (GL_TEXTURE_2D, 0);
    glActiveTexture (GL_TEXTURE0);
    glBindFramebuffer (GL_FRAMEBUFFER, craftFrameBuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, craftColour, 0);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, craftDepth, 0);
    {
        gpu::SavedState saved; // clears to transparent at depth 1, scissor off, masks open
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The new textures are wholly clear, so drawCraft() has no earlier rectangle to wipe.
    craftDrawn = false;
    if (craftSamples > 1)
    {
        if (multisampled == 0)
        {
            glGenFramebuffers (1, &multisampled);
            glGenRenderbuffers (1, &multisampledColour);
            glGenRenderbuffers (1, &multisampledDepth);
        }
        glBindRenderbuffer (GL_RENDERBUFFER, multisampledColour);
        // The formats are the same as those of the textures, because a depth blit between frame
        // buffers requires matching depth formats.
        glRenderbufferStorageMultisample (GL_RENDERBUFFER, craftSamples, GL_RGBA8, w, h);
        glBindRenderbuffer (GL_RENDERBUFFER, multisampledDepth);
        glRenderbufferStorageMultisample (GL_RENDERBUFFER, craftSamples, GL_DEPTH_COMPONENT24, w, h);
        glBindRenderbuffer (GL_RENDERBUFFER, 0);
        glBindFramebuffer (GL_FRAMEBUFFER, multisampled);
        glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, multisampledColour);
        glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, multisampledDepth);
    }
    glBindFramebuffer (GL_FRAMEBUFFER, output);
}

// Zeroed names make ensureCraftTargets() create new buffers, which it does only when more than one
// sample is wanted.
void HalvorGl::dropMultisampled()
{
    if (multisampled != 0)
        glDeleteFramebuffers (1, &multisampled);
    for (GLuint* b : { &multisampledColour, &multisampledDepth })
        if (*b != 0)
            glDeleteRenderbuffers (1, b);
    multisampled = multisampledColour = multisampledDepth = 0;
}

// Changes the sample count when the quality cap changes. With a maximum of 8, a cap of 4 gives 4
// and a cap of 0 gives 1. Existing targets are rebuilt at their own size.
void HalvorGl::setCraftSamples (int cap)
{
    const int s = std::max (1, std::min (maxSamples, cap));
    if (s == craftSamples)
        return;
    dropMultisampled();
    craftSamples = s;
    if (craftFrameBuffer != 0)
    {
        // The size is kept aside because the members are zeroed to get past the early return in
        // ensureCraftTargets().
        const int w = craftWidth, h = craftHeight;
        craftWidth = craftHeight = 0;
        ensureCraftTargets (w, h);
    }
}

void HalvorGl::dropCraftTargets()
{
    dropMultisampled();
    if (craftFrameBuffer != 0)
        glDeleteFramebuffers (1, &craftFrameBuffer);
    for (GLuint* t : { &craftColour, &craftDepth })
        if (*t != 0)
            glDeleteTextures (1, t);
    craftFrameBuffer = craftColour = craftDepth = 0;
    craftWidth = craftHeight = 0;
    rect = {};
    craftDrawn = previousCraftValid = false;
    craftSamples = 1;
}

// Finds the pixel rectangle that holds all the craft, so clears, draws and blits can be limited to
// it. Each craft is treated as a sphere around its origin, and each edge is estimated outwards:
// too large costs time, too small would cut the craft off.
HalvorGl::CraftRect HalvorGl::craftRect (const std::vector<HalvorCraft::Instance>& instances, const CraftCamera& c) const
{
    const int cw = craftWidth, ch = craftHeight;
    double left = 1e300, bottom = 1e300, right = -1e300, top = -1e300;
    bool any = false;
    for (const auto& in : instances)
    {
        if (in.kind < 0 || in.kind >= HalvorCraft::kindCount || ! craftSlots[(std::size_t) in.kind].loaded)
            continue;
        const Mesh& hull = meshes[(std::size_t) craftSlots[(std::size_t) in.kind].hull];
        double e2 = 0;
        for (std::size_t k = 0; k < 3; ++k)
        {
            // Takes the farther side of the box on each axis: -3 to 2 counts as 3. The distance is
            // from the mesh origin, about which the craft turns, so the sphere holds for any
            // rotation.
            const double e = std::max (std::abs ((double) hull.min[k]), std::abs ((double) hull.max[k]));
            e2 += e * e;
        }
        // Extents of 300, 400 and 0 give 500, plus 25 of margin; at scale 2 the radius is 1.05
        // world units.
        const double rb = (std::sqrt (e2) + 25) * in.scale * 0.001;
        const Vec3 rel = minus ({ in.x, in.y, in.z }, c.position);
        const double z = dot (rel, c.forward);
        // The sphere lies wholly behind the near distance, so it cannot show.
        if (z + rb < 0.01)
            continue;
        // The sphere reaches the camera or nearly so. Dividing by z - rb would give huge or
        // sign-flipped edges, so the whole target is taken and the other craft need no check.
        if (z - rb < 0.02)
            return { 0, 0, cw, ch, true };
        const double x = dot (rel, c.right), y = dot (rel, c.up);
        // A positive offset is divided by the nearest depth and a negative one by the farthest,
        // whichever pushes the edge outwards. With z = 5, rb = 1 and tanX = 1, x = 1 gives 2 / 4 =
        // 0.5, and x = -3 gives -2 / 6 = -0.33 rather than -0.5.
        const double r = (x + rb) / (x + rb > 0 ? z - rb : z + rb) / c.tanX;
        if (r < -1)
            continue;
        const double l = (x - rb) / (x - rb < 0 ? z - rb : z + rb) / c.tanX;
        if (l > 1)
            continue;
        // The shear shifts the picture vertically, so it enters only the top and bottom edges,
        // after the division by depth.
        const double t = ((y + rb) / (y + rb > 0 ? z - rb : z + rb) - c.shear) / c.tanY;
        if (t < -1)
            continue;
        const double b = ((y - rb) / (y - rb < 0 ? z - rb : z + rb) - c.shear) / c.tanY;
        if (b > 1)
            continue;
        left = std::min (left, l);
        right = std::max (right, r);
        bottom = std::min (bottom, b);
        top = std::max (top, t);
        any = true;
    }
    if (! any)
        return {};
    // Maps -1 to 1 onto 0 to n and clamps before the cast, so far-off edges cannot overflow an
    // int. For n = 800 the centre, 0, gives 400; the two pixels of margin then make it 398 or 402.
    const auto pixel = [] (double v, int n) { return (int) std::clamp (math::round ((0.5 * v + 0.5) * n), 0.0, (double) n); };
    return { std::max (0, pixel (left, cw) - 2), std::max (0, pixel (bottom, ch) - 2), std::min (cw, pixel (right, cw) + 2),
             std::min (ch, pixel (top, ch) + 2), true };
}

// Sets what is the same for each mesh in the pass; drawMesh() adds the rest. The program must be
// in use already.
void HalvorGl::craftUniforms (Program& p, const CraftCamera& c, const HalvorView::Lighting& l)
{
    const auto at = [&p] (const char* name) { return uniformAt (p, name); };
    // The camera axes are written as rows and transposed on upload, giving the matrix that turns
    // camera-relative positions into right, up and forward components.
    const float rows[9] { (float) c.right.x, (float) c.right.y, (float) c.right.z, (float) c.up.x, (float) c.up.y,
                          (float) c.up.z, (float) c.forward.x, (float) c.forward.y, (float) c.forward.z };
    glUniformMatrix3fv (at ("uView"), 1, GL_TRUE, rows);
    glUniform2f (at ("uTan"), (float) c.tanX, (float) c.tanY);
    // Width of one pixel at distance 1: a tanX of 0.5 over 1000 pixels gives 0.001.
    glUniform1f (at ("uPix"), (float) (c.tanX * 2 / craftWidth));
    glUniform1f (at ("uShear"), (float) c.shear);
    glUniform2f (at ("uNF"), 0.01f, 60.0f);
    glUniform1f (at ("uTime"), (float) view.craft.clock);
    vec3 (at ("uSun"), l.sunDirection);
    const auto colour = [] (GLint where, const std::array<double, 3>& v) {
        glUniform3f (where, (float) v[0], (float) v[1], (float) v[2]);
    };
    colour (at ("uSunCol"), l.sunColour);
    colour (at ("uSky"), l.ambientColour);
    colour (at ("uLow"), l.skyColour);
    glUniform3f (at ("uHaze"), 0, 0, 0);
    glUniform1f (at ("uHazeLen"), 0);
    // Positions are sent relative to the camera, as drawMesh() does for the meshes, so both lie in
    // the same space.
    glUniform4f (at ("uFlash"), (float) (l.strike[0] - c.position.x), (float) (l.strike[1] - c.position.y),
                 (float) (l.strike[2] - c.position.z), (float) l.strike[3]);
    glUniform4f (at ("uFlash2"), (float) (l.boltB[0] - c.position.x), (float) (l.boltB[1] - c.position.y),
                 (float) (l.boltB[2] - c.position.z), (float) l.boltB[3]);
    glUniform1f (at ("uFlicker"), (float) l.flickerB);
    glUniform2f (at ("uJit"), (float) c.jitterX, (float) c.jitterY);
    glUniform3f (at ("uFlashCol"), 0.95f, 0.93f, 1.0f);
}

// Draws one mesh with the given pose. It leaves that mesh's vertex array bound, so drawCraft() has
// to bind quad again at the end.
void HalvorGl::drawMesh (Program& p, const CraftSlot& slot, int mesh, const std::array<double, 9>& rotation,
                         const Vec3& position, const HalvorCraft::Instance& in, double jet, int pass, const CraftCamera& c)
{
    const auto at = [&p] (const char* name) { return uniformAt (p, name); };
    float m[9], n[9];
    for (std::size_t i = 0; i < 9; ++i)
    {
        // Positions get rotation and scale, normals the rotation alone, so they keep their length.
        // The matrices are already stored by column and need no transpose.
        m[i] = (float) (rotation[i] * in.scale * 0.001);
        n[i] = (float) rotation[i];
    }
    glUniformMatrix3fv (at ("uM"), 1, GL_FALSE, m);
    glUniformMatrix3fv (at ("uN"), 1, GL_FALSE, n);
    // The difference is taken in double before narrowing. Near 100000 a float moves in steps of
    // about 0.008, which would make distant positions jitter.
    const Vec3 t = minus (position, c.position);
    vec3 (at ("uT"), t);
    glUniform1f (at ("uPhase"), (float) in.phase);
    glUniform4fv (at ("uChanA[0]"), 8, slot.A[0].data());
    glUniform4fv (at ("uChanB[0]"), 8, slot.B[0].data());
    glUniform1f (at ("uFade"), (float) in.fade);
    glUniform1f (at ("uJet"), (float) jet);
    glUniform1f (at ("uScale"), (float) in.scale);
    glUniform1f (at ("uPass"), (float) pass);
    const Mesh& drawn = meshes[(std::size_t) mesh];
    glBindVertexArray (drawn.vertexArray);
    glDrawElements (GL_TRIANGLES, drawn.indexCount, GL_UNSIGNED_INT, nullptr);
}

// Takes over the sky's camera but sets its height to 0, so an instance's y counts from the
// camera's own height.
HalvorGl::CraftCamera HalvorGl::craftCamera (const HalvorView::CameraFrame& c) const
{
    CraftCamera out { c.right, c.up, c.forward, { c.position.x, 0, c.position.z }, c.tanX, c.tanY, c.shear, 0, 0 };
    // Multisampling smooths the craft's edges; one sample leaves that to the sky's jitter.
    if (craftSamples == 1)
    {
        out.jitterX = c.jitterX;
        out.jitterY = c.jitterY;
    }
    return out;
}

// Draws the visible craft in two stages, solid surfaces first and then glass, and leaves the
// result in the craft's colour and depth textures. It needs the targets from ensureCraftTargets()
// and sets craftDrawn for the passes that follow.
void HalvorGl::drawCraft (const CraftCamera& c, const HalvorView::Lighting& l)
{
    const auto instances = view.craft.visible();
    const CraftRect next = craftRect (instances, c);
    glClearColor (0, 0, 0, 0);
    glClearDepth (1);
    glDepthMask (GL_TRUE);
    // Stays on through the pass, since glClear obeys it and would otherwise wipe the whole target.
    glEnable (GL_SCISSOR_TEST);
    if (craftDrawn)
    {
        // Only where the last pass drew: the rest stayed transparent since the last full clear.
        glBindFramebuffer (GL_FRAMEBUFFER, craftFrameBuffer);
        glScissor (rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0);
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    rect = next;
    // With no craft in sight the textures are already transparent after the clear above, so the
    // pass ends here.
    craftDrawn = next.any;
    if (! next.any)
    {
        glDisable (GL_SCISSOR_TEST);
        glBindFramebuffer (GL_FRAMEBUFFER, output);
        return;
    }
    glBindFramebuffer (GL_FRAMEBUFFER, craftSamples > 1 ? multisampled : craftFrameBuffer);
    glViewport (0, 0, craftWidth, craftHeight);
    glScissor (next.x0, next.y0, next.x1 - next.x0, next.y1 - next.y0);
    // A multisampled buffer still holds an earlier frame, which the clear above did not touch, so
    // the new rectangle is wiped as well.
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    Program& p = programs[craftProgram];
    glUseProgram (p.id);
    craftUniforms (p, c, l);
    glEnable (GL_DEPTH_TEST);
    // Equal depths must pass: the second glass draw below covers exactly the surface whose depth
    // the first has just written.
    glDepthFunc (GL_LEQUAL);
    glDisable (GL_CULL_FACE);
    glDisable (GL_BLEND);
    const auto loaded = [this] (const HalvorCraft::Instance& in) -> const CraftSlot* {
        if (in.kind < 0 || in.kind >= HalvorCraft::kindCount || ! craftSlots[(std::size_t) in.kind].loaded)
            return nullptr;
        return &craftSlots[(std::size_t) in.kind];
    };
    for (const auto& in : instances)
    {
        const CraftSlot* slot = loaded (in);
        if (slot == nullptr)
            continue;
        drawMesh (p, *slot, slot->hull, in.rotation, { in.x, in.y, in.z }, in, in.jet, 0, c);
        for (const auto& part : slot->parts)
        {
            // Parts move by the same clock that craftUniforms() sends as uTime, and are drawn with
            // a jet value of 0.
            const PartPose pose = partPose (in, part.part, view.craft.clock);
            drawMesh (p, *slot, part.mesh, pose.rotation, pose.translation, in, 0, 0, c);
        }
    }

    // Glass and thin strands: each instance's nearest glass against its own hull, composited
    // back to front across instances.
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Blending depends on order, so this relies on visible() listing distant craft before nearer
    // ones.
    for (const auto& in : instances)
    {
        const CraftSlot* slot = loaded (in);
        if (slot == nullptr || ! slot->hasGlass)
            continue;
        // First only the depth of the glass is written. The second draw adds colour without
        // writing depth, so just the nearest layer passes the test and hidden layers do not show
        // through.
        glColorMask (GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask (GL_TRUE);
        glDisable (GL_BLEND);
        drawMesh (p, *slot, slot->hull, in.rotation, { in.x, in.y, in.z }, in, in.jet, 1, c);
        glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask (GL_FALSE);
        glEnable (GL_BLEND);
        drawMesh (p, *slot, slot->hull, in.rotation, { in.x, in.y, in.z }, in, in.jet, 1, c);
    }

    // Masks, blending and depth test go back to what the full-frame passes expect. Without the
    // open depth mask the next depth clear would do nothing.
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable (GL_BLEND);
    glDepthMask (GL_TRUE);
    glDisable (GL_DEPTH_TEST);
    glBindVertexArray (quad);
    glDisable (GL_SCISSOR_TEST);
    if (craftSamples > 1)
    {
        glBindFramebuffer (GL_READ_FRAMEBUFFER, multisampled);
        glBindFramebuffer (GL_DRAW_FRAMEBUFFER, craftFrameBuffer);
        // Averages the samples into the textures. A blit from a multisampled buffer needs equal
        // rectangles on both sides, and one that includes depth accepts only GL_NEAREST.
        glBlitFramebuffer (next.x0, next.y0, next.x1, next.y1, next.x0, next.y0, next.x1, next.y1,
                           GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer (GL_FRAMEBUFFER, output);
}

// Collects finished timings, then starts a new one for this frame. The four queries form a ring,
// so results are picked up some frames later and the CPU does not wait for the GPU.
void HalvorGl::beginGpuTimer()
{
    if (! gpuTimerAvailable)
        return;
    while (queriesInFlight > 0)
    {
        // The oldest query lies queriesInFlight places behind the head: head 1 with 3 in flight
        // gives (1 - 3 + 4) % 4 = 2. Adding 4 keeps the remainder from going negative.
        const GLuint oldest = queries[(std::size_t) ((queryHead - queriesInFlight + 4) % 4)];
        GLint available = 0;
        glGetQueryObjectiv (oldest, GL_QUERY_RESULT_AVAILABLE, &available);
        // Results are taken in order, so the first unfinished one ends the search.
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
        // A negative gpuMs means no figure yet, and the first one is taken whole. After that a
        // tenth of the difference is added: 10 followed by 20 gives 11.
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

// Does nothing when beginGpuTimer() started no query, since ending one that is not running is a GL
// error.
void HalvorGl::endGpuTimer()
{
    if (! queryActive)
        return;
    glEndQuery (GL_TIME_ELAPSED);
    queryActive = false;
}

// Draws a frame of the given size and copies it to target at x, y, leaving target bound. It does
// nothing before a successful build() or for an empty size. With still set it accumulates 16 steps
// into one picture; otherwise it advances by one.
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
            // Size 0 makes the next call try the storage again instead of taking it as ready.
            outputWidth = outputHeight = 0;
            glBindFramebuffer (GL_FRAMEBUFFER, target);
            return;
        }
        outputWidth = width;
        outputHeight = height;
    }

    resetGlState();
    requestLayers (width);
    pollLayer (false);
    if (still)
    {
        // A still frame waits for its cabin art.
        for (int i = 0; i < 52 && layerStarted && ! layersFailed; ++i)
        {
            if (! layerSets[0].loading && ! layerSets[1].loading && ! layerSets[2].loading)
                break;
            pollLayer (true);
        }
    }
    else if (framesApart)
        awaitCabin();
    resetGlState();
    glBindVertexArray (quad);
    // Started after the layer work, so the figure covers the drawing only.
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
        // Counting from 0 gives each still picture the same sequence of frame numbers, whatever
        // was drawn before.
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
    // Comes last so that the cabin lies over the finished scene in output.
    if (layersActive())
        drawCabin (width, height);
    endGpuTimer();

    // Source and destination have the same size, so pixels are copied one to one. Target, vertex
    // array and program are then left in a plain state for the caller.
    glBindFramebuffer (GL_READ_FRAMEBUFFER, output);
    glBindFramebuffer (GL_DRAW_FRAMEBUFFER, target);
    glBlitFramebuffer (0, 0, width, height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer (GL_FRAMEBUFFER, target);
    glBindVertexArray (0);
    glUseProgram (0);
}

// Reads back the last rendered frame as four bytes per pixel, with the bottom row first as GL
// delivers it. Returns false while there is no sized output, and then leaves the arguments
// untouched.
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

// Frees all GL objects and resets the state tied to them, so build() can start again. The context
// must be current. Names are zeroed as they go, which lets a failed build() and a later teardown
// both call it.
void HalvorGl::release()
{
    // The worker is stopped before the GL objects are taken down.
    stopLayerWorker();
    deleteMeshes();
    dropCraftTargets();
    // The next build finds the craft again and makes their targets with the scene's.
    craftSeen = false;
    for (auto& t : { &sceneTarget, &history[0], &history[1], &scratch[0], &scratch[1], &previousCraft })
        deleteTarget (*t);
    sceneWidth = sceneHeight = scratchWidth = scratchHeight = 0;
    current = 0;
    // The pictures these flags vouch for are gone, so the next frame must not build on them.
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
        // Drops the cached uniform locations along with the id, and an id of 0 keeps render() from
        // drawing.
        p = {};
    }
}
} // namespace halvor
