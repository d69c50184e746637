/*
 * Draws the Titan picture with OpenGL from a TitanState that it reads every frame. build() first
 * prepares the state, then links the programs, then makes textures and buffers, because each stage
 * uses what the one before it produced. render() hands drawScene() to the frame object as a
 * callback, and drawScene() turns the state into uniforms and paints back to front: skyline
 * texture, scene, buoys, spray, drizzle, glass, trails, drops. Trails and drops are projected on
 * the CPU into fixed-size arrays, while the other passes are drawn from uniforms and textures
 * without per-item uploads. A program name of zero marks the scene as not built, and release()
 * returns it to that state.
 */
#include "amps/ostrel/titan/TitanScene.h"

#include "amps/ostrel/titan/TitanShaders.h"
#include "gl/Gpu.h"

#include <algorithm>
#include <cmath>

using namespace juce::gl;

namespace tamsel
{
namespace
{
// The glass leans back 32 degrees; the eye sits this far above its foot's line of sight.
const double leanSin = std::sin (Glass::tilt), leanCos = std::cos (Glass::tilt);
// These enums belong to the anisotropic filtering extension, which a context need not support, so
// makeTextures() queries the limit and checks for a GL error before using them.
constexpr GLenum maxAnisotropy = 0x84FF, textureAnisotropy = 0x84FE;

// glGetError hands back one recorded error per call, so a single call may leave others waiting.
// The limit of 64 keeps the loop finite even if GL goes on reporting an error.
void drainErrors()
{
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}

// Deletes one GL object through a function shaped like the glDelete calls, taking a count and a
// pointer. The name is zeroed afterwards, so a second release() finds nothing to delete.
template <typename Deleter>
void deleteName (GLuint& name, Deleter&& remove)
{
    if (name != 0)
        remove (1, &name);
    name = 0;
}

// Makes a repeating, mipmapped texture from texelSide x texelSide RGBA texels, so the vector must
// hold at least texelSide * texelSide * 4 bytes. The new texture is still bound on return, and
// makeTextures() relies on that.
GLuint uploadTileTexture (const std::vector<std::uint8_t>& texels)
{
    GLuint texture = 0;
    glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, TitanState::texelSide, TitanState::texelSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // The mipmaps are derived from level 0, so this has to follow the upload. The minifying filter
    // below reads them, and without a full chain the texture would be incomplete.
    glGenerateMipmap (GL_TEXTURE_2D);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return texture;
}

/** Sets the uniforms of one program by name; a name the program lacks is skipped by GL. */
struct Setter
{
    // Locations are looked up in this program, but glUniform writes to the program in use. The two
    // must be the same, which is why each pass calls glUseProgram before its first set.
    GLuint program;

    // Gives -1 for a name that is not an active uniform, and glUniform ignores location -1. A
    // misspelt name therefore raises no error and simply has no effect.
    GLint at (const char* name) const { return glGetUniformLocation (program, name); }
    void operator() (const char* name, double v) const { glUniform1f (at (name), (float) v); }
    void integer (const char* name, int v) const { glUniform1i (at (name), v); }
    void operator() (const char* name, const Vec2& v) const { glUniform2f (at (name), (float) v[0], (float) v[1]); }
    void operator() (const char* name, const Vec3& v) const { glUniform3f (at (name), (float) v[0], (float) v[1], (float) v[2]); }
    void operator() (const char* name, const Vec4& v) const
    {
        glUniform4f (at (name), (float) v[0], (float) v[1], (float) v[2], (float) v[3]);
    }
    // Sends a whole vec4 array through the location of its plain name, which GL treats as that of
    // element 0.
    template <size_t n>
    void operator() (const char* name, const std::array<Vec4, n>& list) const
    {
        // GL wants packed floats while the list holds doubles, so it is flattened first: i = 6
        // reads list[1][2], the third component of the second vector.
        std::array<float, 4 * n> floats {};
        for (size_t i = 0; i < 4 * n; ++i)
            floats[i] = (float) list[i / 4][i % 4];
        // The count is in vec4s, not floats: n, although 4 * n floats are passed.
        glUniform4fv (at (name), (GLsizei) n, floats.data());
    }

    // Sets the camera values shared by the scene, buoy and spray passes. The buoy pass leaves out
    // uHF by passing false.
    void view (const ViewUniforms& v, bool withLevelForward) const
    {
        (*this) ("uCamR", v.camR);
        (*this) ("uCamU", v.camU);
        (*this) ("uCamF", v.camF);
        (*this) ("uHR", v.hr);
        if (withLevelForward)
            (*this) ("uHF", v.hf);
        (*this) ("uTan", v.tan);
        (*this) ("uRes", v.res);
        (*this) ("uShear", v.shear);
        (*this) ("uCamY", v.camY);
        (*this) ("uTime", v.time);
        (*this) ("uExposure", v.exposure);
    }
};

// Leaves the given unit active as well as bound. Passes that need several textures bind unit 0
// last, so unit 0 is the active one when they draw.
void bindTexture (GLenum unit, GLuint texture)
{
    glActiveTexture (GL_TEXTURE0 + unit);
    glBindTexture (GL_TEXTURE_2D, texture);
}
} // namespace

// Limits the draw count to 1..16, so 0 becomes 1 and 40 becomes 16.
void TitanScene::setPasses (int n) noexcept
{
    frame.draws = std::clamp (n, 1, 16);
}

// Links one program into its slot and reports whether GL gave it a name. When breakProgram equals
// the slot, the fragment source is swapped for text that cannot compile, which lets a test reach
// the failure path of build(). The default of -1 matches no slot.
bool TitanScene::buildProgram (Program slot, const std::string& vertex, const std::string& fragment)
{
    static const std::string broken = "#version 150\nthis is not a shader\n";
    programs[(size_t) slot] = gpu::buildProgram (programNames[(size_t) slot], vertex, (int) slot == breakProgram ? broken : fragment, errorText);
    return programs[(size_t) slot] != 0;
}

bool TitanScene::build()
{
    errorText.clear();
    if (! gpu::canRun())
    {
        errorText = "no GL context was current to build it in";
        return false;
    }
    // This comes before everything that reads the state: sceneSource() writes rippleSlope into the
    // shader text, and makeTextures() uploads noise and ripple.
    state->prepare();
    const auto file = [] (const char* name) { return glsl::shaderText (name); };
    // The && chain stops at the first program that fails, so errorText describes that one and the
    // later slots are not attempted. Spray and drizzle share the capsule fragment source and
    // differ in their vertex stage.
    const bool linked = buildProgram (profileProgram, file ("titan/full.vert"), profileSource())
                        && buildProgram (sceneProgram, file ("titan/full.vert"), sceneSource (state->rippleSlope))
                        && buildProgram (buoyProgram, file ("titan/buoy.vert"), buoySource())
                        && buildProgram (sprayProgram, file ("titan/spray.vert"), capsuleSource())
                        && buildProgram (drizzleProgram, drizzleSource(), capsuleSource())
                        && buildProgram (glassProgram, file ("titan/full.vert"), glassSource())
                        && buildProgram (glassDropProgram, file ("titan/glass-drop.vert"), file ("titan/glass-drop.frag"))
                        && buildProgram (glassTrailProgram, file ("titan/glass-trail.vert"), file ("titan/glass-trail.frag"));
    if (! linked)
    {
        // The programs linked before the failure are deleted here, so a failed build leaves no
        // program behind. The message is carried across release() for error() to return.
        const auto reason = errorText;
        release();
        errorText = reason;
        return false;
    }
    // Both calls wait until linking has succeeded: makeBuffers() asks the linked programs for
    // their attribute locations.
    makeTextures();
    makeBuffers();
    frame.probeTimers();
    drainErrors();
    return true;
}

void TitanScene::makeTextures()
{
    // The texel vectors hold rows without padding, so GL is told not to expect any.
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    noiseTexture = uploadTileTexture (state->noise);
    // The ripple texture must be uploaded last, since the anisotropy setting below applies to
    // whichever texture is bound.
    rippleTexture = uploadTileTexture (state->ripple);
    // The sea is seen at grazing angles; a little anisotropy keeps its ripples from blurring.
    // Not on a software rasteriser: there the first draw of the sea compiled its anisotropic
    // ripple reads for minutes, holding up the window's first frame.
    drainErrors();
    // Stays 0 if the query fails. The errors were drained just before, so the check that follows
    // sees only an error from this query.
    GLfloat most = 0.0f;
    glGetFloatv (maxAnisotropy, &most);
    // Uses the driver's limit but at most 4: a limit of 16 gives 4, and a limit of 2 gives 2.
    if (glGetError() == GL_NO_ERROR && most >= 1.0f && ! gpu::isSoftwareRenderer (gpu::rendererName()))
        glTexParameterf (GL_TEXTURE_2D, textureAnisotropy, std::min (most, 4.0f));
    drainErrors();

    // This texture is the target of the skyline pass and is then read by the scene pass. It has no
    // mipmaps, so its minifying filter must be plain GL_LINEAR: GL's default filter expects a
    // mipmap chain and would leave the texture incomplete.
    glGenTextures (1, &profileTexture);
    glBindTexture (GL_TEXTURE_2D, profileTexture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, profileWidth, profileHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps the first and last columns from blending into each other, as they would under
    // the default repeat.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture (GL_TEXTURE_2D, 0);
    glGenFramebuffers (1, &profileFramebuffer);
    glBindFramebuffer (GL_FRAMEBUFFER, profileFramebuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, profileTexture, 0);
    // The null upload above leaves the texels undefined, so they are cleared once when the
    // framebuffer can be drawn to.
    if (glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
    {
        gpu::SavedState saved;
        glClear (GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
}

void TitanScene::makeBuffers()
{
    // This array serves every pass that draws without per-vertex data. The largest such draw is
    // the drizzle with 15600 vertices, which is within zeroCount.
    emptyArray = gpu::attributeless (zeroBuffer, zeroCount);

    // Creates a vertex array with a buffer of fixed size and describes its interleaved float
    // attributes. The pointer calls record the buffer bound at that moment into the bound array,
    // so both must be bound first.
    const auto dynamic = [] (GLuint program, GLuint& array, GLuint& buffer, std::size_t bytes, GLsizei stride,
                             std::initializer_list<std::pair<const char*, int>> attributes) {
        glGenVertexArrays (1, &array);
        glBindVertexArray (array);
        glGenBuffers (1, &buffer);
        glBindBuffer (GL_ARRAY_BUFFER, buffer);
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) bytes, nullptr, GL_DYNAMIC_DRAW);
        std::size_t offset = 0;
        for (const auto& [name, components] : attributes)
        {
            const GLint location = glGetAttribLocation (program, name);
            // The location is -1 when the linked program has no such active attribute. Its floats
            // still count towards the offset, so the attributes after it keep their place in the
            // record.
            if (location >= 0)
            {
                glEnableVertexAttribArray ((GLuint) location);
                glVertexAttribPointer ((GLuint) location, components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*> (offset));
            }
            offset += (std::size_t) components * sizeof (float);
        }
    };
    // Sized for the maximum number of drops, six vertices each. drawScene() cuts the number of
    // drops to the same maximum, so neither this array nor the GL buffer has to grow.
    dropVertices.assign ((size_t) TitanState::maxDrops * vertsPerRecord * dropFloats, 0.0f);
    // A drop vertex is 5 floats, or 20 bytes: aDrop at offset 0 and aDropA at offset 16. This
    // order must match the one writeDrop() uses.
    dynamic (programs[glassDropProgram], dropArray, dropBuffer, dropVertices.size() * sizeof (float), dropFloats * sizeof (float),
             { { "aDrop", 4 }, { "aDropA", 1 } });
    trailVertices.assign ((size_t) TitanState::maxTrails * vertsPerRecord * trailFloats, 0.0f);
    // A trail vertex is 6 floats, or 24 bytes: aSeg at offset 0 and aW at offset 16, in the order
    // writeTrail() fills them.
    dynamic (programs[glassTrailProgram], trailArray, trailBuffer, trailVertices.size() * sizeof (float), trailFloats * sizeof (float),
             { { "aSeg", 4 }, { "aW", 2 } });
    glBindVertexArray (0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
}

// Every name is zeroed as it is deleted. Clearing the programs also makes built() false and
// render() return early until the next successful build().
void TitanScene::release()
{
    const auto buffers = [] (GLsizei n, const GLuint* names) { glDeleteBuffers (n, names); };
    const auto arrays = [] (GLsizei n, const GLuint* names) { glDeleteVertexArrays (n, names); };
    const auto textures = [] (GLsizei n, const GLuint* names) { glDeleteTextures (n, names); };
    deleteName (dropBuffer, buffers);
    deleteName (trailBuffer, buffers);
    deleteName (emptyArray, arrays);
    deleteName (zeroBuffer, buffers);
    deleteName (dropArray, arrays);
    deleteName (trailArray, arrays);
    deleteName (noiseTexture, textures);
    deleteName (rippleTexture, textures);
    deleteName (profileTexture, textures);
    deleteName (profileFramebuffer, [] (GLsizei n, const GLuint* names) { glDeleteFramebuffers (n, names); });
    frame.release();
    for (auto& program : programs)
    {
        if (program != 0)
            glDeleteProgram (program);
        program = 0;
    }
}

// Lists the programs in enum order, then textures, framebuffers, arrays and buffers. Objects that
// do not exist appear as 0, so the length does not depend on what is built.
std::vector<GLuint> TitanScene::objectNames() const
{
    std::vector<GLuint> names (programs.begin(), programs.end());
    names.insert (names.end(), { noiseTexture, rippleTexture, profileTexture, profileFramebuffer, emptyArray, zeroBuffer, dropArray,
                                 dropBuffer, trailArray, trailBuffer, frame.framebuffer() });
    return names;
}

void TitanScene::render (int width, int height, float scale, GLuint target, int x, int y)
{
    // Draws nothing before a successful build or for an empty size. The size check also keeps zero
    // out of later divisions by the height.
    if (programs[sceneProgram] == 0 || width <= 0 || height <= 0)
        return;
    // drawScene() works with the size the frame passes in, which need not be the width and height
    // given here.
    frame.render (width, height, scale, target, x, y, [this] (int w, int h) { drawScene (w, h); });
}

// A point t metres up the sloping glass lies at depth foot + t * sin(tilt) and at height t *
// cos(tilt) - eye relative to the eye. Dividing by depth gives the perspective, and shift moves
// the picture vertically. s = 0 always lands at 0.5 across, and doubling the aspect halves a
// point's distance from that middle. The depth must not be zero.
std::array<double, 2> TitanScene::project (double s, double t, double aspect) noexcept
{
    const double d = Glass::foot + t * leanSin;
    return { 0.5 + s * 0.5 / (d * aspect * Glass::ky), 0.5 + 0.5 * ((t * leanCos - Glass::eye) / (d * Glass::ky) + Glass::shift) };
}

// Fills the six identical vertices of one trail, trailFloats floats each, so record needs room for
// 36 floats. Opacity falls linearly with age: 1 when new, 0.5 after 1.75 seconds and 0 after 3.5.
void TitanScene::writeTrail (const TitanState::Trail& trail, double clock, double aspect, float* record) noexcept
{
    const auto a = project (trail.x0, trail.y0, aspect), b = project (trail.x1, trail.y1, aspect);
    // The width is scaled by the depth of the first end alone, so one value serves the whole
    // trail. The view spans 2 * ky * depth in height there, which makes the result a share of the
    // view's height.
    const double depth = Glass::foot + trail.y0 * leanSin;
    const float values[trailFloats] { (float) a[0], (float) a[1], (float) b[0], (float) b[1],
                                      (float) (trail.width / (depth * 2.0 * Glass::ky)), (float) (1.0 - (clock - trail.time) / 3.5) };
    for (int corner = 0; corner < vertsPerRecord; ++corner)
        std::copy (values, values + trailFloats, record + corner * trailFloats);
}

// Fills the six identical vertices of one drop, 30 floats in all. Opacity rises with age and then
// stays at 1: an age of 0.06 gives 0.5, and 0.12 or more gives 1.
void TitanScene::writeDrop (const TitanState::Drop& drop, double aspect, float* record) noexcept
{
    const auto centre = project (drop.x, drop.y, aspect);
    // The radii are measured by projecting a point one radius to the side and one up the slope.
    // The two differ on screen, because the aspect narrows one and the tilt of the glass
    // foreshortens the other.
    const auto across = project (drop.x + drop.radius, drop.y, aspect), up = project (drop.x, drop.y + drop.radius, aspect);
    const float values[dropFloats] { (float) centre[0], (float) centre[1], (float) std::abs (across[0] - centre[0]),
                                     (float) std::abs (up[1] - centre[1]), (float) std::min (drop.age / 0.12, 1.0) };
    for (int corner = 0; corner < vertsPerRecord; ++corner)
        std::copy (values, values + dropFloats, record + corner * dropFloats);
}

// Draws through the shared attributeless array. Uniforms must already be set by the caller, for
// this same program.
void TitanScene::drawParticles (GLuint program, int vertices)
{
    glUseProgram (program);
    glBindVertexArray (emptyArray);
    glDrawArrays (GL_TRIANGLES, 0, vertices);
}

void TitanScene::drawScene (int w, int h)
{
    auto& s = *state;
    // Every uniform is worked out once here from the state and the pixel size, so all passes of
    // this draw share one set of values.
    computeUniforms (uniforms, s, w, h);
    const auto& u = uniforms;
    // Reset first, so a pass that is skipped below reports zero.
    work = {};
    GLint targetBinding = 0;
    // Pass 1 switches to its own framebuffer, so the caller's binding is remembered and restored
    // for pass 2.
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &targetBinding);

    // 1. The skyline of the far shore, one texel per column.
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_CULL_FACE);
    glDisable (GL_BLEND);
    glBindVertexArray (emptyArray);
    glBindFramebuffer (GL_FRAMEBUFFER, profileFramebuffer);
    glViewport (0, 0, profileWidth, profileHeight);
    {
        const Setter set { programs[profileProgram] };
        glUseProgram (set.program);
        // Unit 2 still holds the skyline texture from an earlier scene pass. It is unbound because
        // drawing into a texture that is also bound for reading can form a feedback loop with
        // undefined results.
        bindTexture (2, 0);
        bindTexture (0, noiseTexture);
        set.integer ("uNoise", 0);
        set ("uHR", u.profile.hr);
        set ("uHF", u.profile.hf);
        set ("uTh", u.profile.th);
        set ("uCamY", u.profile.camY);
        set ("uLand0", u.profile.land0);
        set ("uLand1", u.profile.land1);
        set ("uLand2", u.profile.land2);
        set ("uDuneOff", u.profile.duneOff);
        glDrawArrays (GL_TRIANGLES, 0, 3);
    }

    // 2. Sky, shore and sea.
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) targetBinding);
    // Pass 1 left the viewport at 1024 x 6, so it must be set back to the size of the picture.
    glViewport (0, 0, w, h);
    {
        const Setter set { programs[sceneProgram] };
        const auto& c = u.scene;
        glUseProgram (set.program);
        bindTexture (1, rippleTexture);
        bindTexture (2, profileTexture);
        bindTexture (0, noiseTexture);
        set.integer ("uNoise", 0);
        set.integer ("uRipple", 1);
        set.integer ("uProfile", 2);
        set.view (c.view, true);
        set ("uRip0", c.rip[0]);
        set ("uRip1", c.rip[1]);
        set ("uRip2", c.rip[2]);
        set ("uMotion", c.motion);
        set ("uFog", c.fog);
        set ("uCloud", c.cloud);
        set ("uOil", c.oil);
        set ("uOilN", c.oilN);
        set ("uSun", c.sun);
        set ("uSunR", c.sunR);
        set ("uSunU", c.sunU);
        set ("uHorizon", c.horizon);
        set ("uZenith", c.zenith);
        set ("uGlow", c.glow);
        set ("uMist", c.mist);
        set ("uLand", c.land);
        set ("uBody", c.body);
        // Set by hand because this is a pair of integers: Setter's vector calls send floats, which
        // GL rejects for an integer uniform.
        glUniform2i (set.at ("uMagicBase"), c.magicBase[0], c.magicBase[1]);
        set ("uMagicFrac", c.magicFrac);
        set ("uSat", c.sat);
        set ("uSatR", c.satR);
        set ("uSatU", c.satU);
        set ("uSatL", c.satL);
        set ("uSatVis", c.satVis);
        set ("uVolcF", c.volcF);
        set ("uVolcR", c.volcR);
        set ("uVolcTop", c.volcTop);
        set ("uErupt", c.erupt);
        set ("uStormF", c.stormF);
        set ("uStormR", c.stormR);
        set ("uFlash", c.flash);
        set ("uFlashP", c.flashP);
        set ("uField", c.field);
        set ("uFieldSeed", c.fieldSeed);
        set ("uWhite", c.white);
        set ("uDown", c.down);
        set ("uDash", c.dash);
        set.integer ("uFlags", c.flags);
        set ("uLamp", c.lamp);
        glDrawArrays (GL_TRIANGLES, 0, 3);
    }

    // 3. Everything after is premultiplied over the scene, keeping the target's alpha.
    glEnable (GL_BLEND);
    // The new colour is source + (1 - source alpha) * target. A source of 0.3 with alpha 0.5 over
    // 0.8 gives 0.3 + 0.4 = 0.7. This blending stays on for all the passes that follow.
    glBlendFuncSeparate (GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);

    // 4. Buoys: a body card, a lamp glow and a reflection streak each.
    const int buoys = std::min (maxBuoys, (int) s.buoys.size());
    if (buoys >= 1)
    {
        const Setter set { programs[buoyProgram] };
        glUseProgram (set.program);
        set.view (u.buoy.view, false);
        set ("uAmb", u.buoy.amb);
        set ("uHaze", u.buoy.haze);
        set ("uBuoy", u.buoy.buoy);
        set.integer ("uBuoyN", u.buoy.buoyN);
        set ("uPlay", u.buoy.play);
        // Three quads of six vertices for each buoy, so 3 buoys draw 54 vertices and the maximum
        // of 8 draws 144.
        work.buoyVertices = 18 * buoys;
        drawParticles (set.program, work.buoyVertices);
    }

    // 5. Spray, only while something throws it up.
    if (s.inField + s.down + s.turboGlow > 0.01)
    {
        // The three amounts are summed before the test, so faint ones can add up: 0.004 each gives
        // 0.012 and the pass runs.
        const Setter set { programs[sprayProgram] };
        glUseProgram (set.program);
        set.view (u.spray.view, true);
        set ("uSpeed", u.spray.speed);
        set ("uDown", u.spray.down);
        set ("uFoam", u.spray.foam);
        set ("uBoost", u.spray.boost);
        set ("uAmb", u.spray.amb);
        set ("uFoamC", u.spray.foamC);
        // The vertex count is fixed; how strong the spray is reaches the shaders only through
        // uniforms.
        work.sprayVertices = sprayVertices;
        drawParticles (set.program, sprayVertices);
    }

    // 6. Drizzle, always.
    {
        // The camera values are set one by one instead of through view(), since this pass takes no
        // uHR and adds uCamRp, uCamUp and uCamFp.
        const Setter set { programs[drizzleProgram] };
        const auto& d = u.drizzle;
        glUseProgram (set.program);
        set ("uCamR", d.view.camR);
        set ("uCamU", d.view.camU);
        set ("uCamF", d.view.camF);
        set ("uCamRp", d.camRp);
        set ("uCamUp", d.camUp);
        set ("uCamFp", d.camFp);
        set ("uTan", d.view.tan);
        set ("uRes", d.view.res);
        set ("uShear", d.view.shear);
        set ("uCamY", d.view.camY);
        set ("uTime", d.view.time);
        set ("uExpo", d.expo);
        set ("uExposure", d.view.exposure);
        set ("uBoxBase", d.boxBase);
        set ("uBoxCen", d.boxCen);
        set ("uWind", d.wind);
        set ("uVel", d.vel);
        set ("uAmb", d.amb);
        set ("uDown", d.down);
        work.drizzleVertices = drizzleVertices;
        drawParticles (set.program, drizzleVertices);
    }

    // 7. The glass: rotor, film, flakes, wipers.
    {
        // Drawn before the trails and drops, so that those are blended on top of it.
        const Setter set { programs[glassProgram] };
        const auto& g = u.glass;
        glUseProgram (set.program);
        bindTexture (0, noiseTexture);
        set.integer ("uNoise", 0);
        set ("uRes", g.res);
        set ("uAspect", g.aspect);
        set ("uTime", g.time);
        set ("uTan", g.tan);
        set ("uWipe", g.wipe);
        set ("uStroke", g.stroke);
        set ("uRotor", g.rotor);
        drawParticles (set.program, 3);
    }

    const double aspect = (double) w / (double) h;
    // 8. Trails, written into the fixed CPU array and uploaded as far as used.
    const int trails = std::min (TitanState::maxTrails, (int) s.trails.size());
    // An empty list skips the upload and the draw. A list longer than maxTrails is cut to its
    // first maxTrails entries.
    if (trails >= 1)
    {
        for (int i = 0; i < trails; ++i)
            writeTrail (s.trails[(size_t) i], s.t, aspect, trailVertices.data() + (size_t) i * vertsPerRecord * trailFloats);
        // Only the used part is counted and uploaded: 10 trails take 10 * 6 * 6 * 4 = 1440 bytes.
        work.trailBytes = (size_t) trails * vertsPerRecord * trailFloats * sizeof (float);
        glBindVertexArray (trailArray);
        // Binding a vertex array does not bind its GL_ARRAY_BUFFER, so the buffer is bound
        // explicitly for the upload.
        glBindBuffer (GL_ARRAY_BUFFER, trailBuffer);
        glBufferSubData (GL_ARRAY_BUFFER, 0, (GLsizeiptr) work.trailBytes, trailVertices.data());
        ++work.uploads;
        const Setter set { programs[glassTrailProgram] };
        glUseProgram (set.program);
        set ("uRes", u.trail.res);
        set ("uAspect", u.trail.aspect);
        // The count ends at the last record written, so older records further along in the buffer
        // are not drawn.
        work.trailVertices = vertsPerRecord * trails;
        glDrawArrays (GL_TRIANGLES, 0, work.trailVertices);
    }

    // 9. Drops.
    const int drops = std::min (TitanState::maxDrops, (int) s.drops.size());
    if (drops >= 1)
    {
        for (int i = 0; i < drops; ++i)
            writeDrop (s.drops[(size_t) i], aspect, dropVertices.data() + (size_t) i * vertsPerRecord * dropFloats);
        // A drop record is one float per vertex shorter than a trail's: 10 drops take 10 * 6 * 5 *
        // 4 = 1200 bytes.
        work.dropBytes = (size_t) drops * vertsPerRecord * dropFloats * sizeof (float);
        glBindVertexArray (dropArray);
        glBindBuffer (GL_ARRAY_BUFFER, dropBuffer);
        glBufferSubData (GL_ARRAY_BUFFER, 0, (GLsizeiptr) work.dropBytes, dropVertices.data());
        ++work.uploads;
        const Setter set { programs[glassDropProgram] };
        const auto& d = u.drop;
        glUseProgram (set.program);
        set ("uRes", d.res);
        set ("uHorizonV", d.horizonV);
        set ("uSkyLo", d.skyLo);
        set ("uSkyHi", d.skyHi);
        set ("uSeaFar", d.seaFar);
        set ("uSeaNear", d.seaNear);
        set ("uMistC", d.mistC);
        work.dropVertices = vertsPerRecord * drops;
        glDrawArrays (GL_TRIANGLES, 0, work.dropVertices);
    }

    // 10. Leave nothing bound that the next caller could trip over.
    glDisable (GL_BLEND);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindVertexArray (0);
    glUseProgram (0);
}
} // namespace tamsel
