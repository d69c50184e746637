/*
 * Draws a height field through the landscape engine, and runs vertex programs on chosen inputs to
 * read their results back as floats. For the terrain, build makes the field, program, textures and
 * lattice; render then places the lattice around the camera and draws it level by level inside the
 * frame's callback; release gives the GL objects up. All three need the context current, and
 * render relies on a build that succeeded.
 */
#include "support/gl/TestTerrain.h"

#include "gl/Gpu.h"

#include <cmath>

using namespace juce::gl;

namespace qmtest
{
worlds::FieldRecipe TestTerrain::recipe()
{
    worlds::FieldRecipe r;
    r.channels = { { { 1101, 0.56f, 1, false, false },
                     { 2202, 0.5f, 0, false, false },
                     { 3303, 0.6f, 0, true, true },
                     { 4404, 0.42f, 0, false, false } } };
    r.detailSeed = 5505;
    r.detailRoughness = 0.62f;
    return r;
}

// The morph weight grows with the distance from the grid's centre at 64: it is 0 up to 48 cells
// out and 1 from 63, so aGrid.x = 10 (54 out) gives 0.4 when y is nearer the centre. uMorphOn at 0
// turns the morph off for a level.
std::string TestTerrain::vertexSource()
{
    // An odd vertex moves towards the mean of its two even neighbours, while an even one has d = 0
    // and keeps its height. At full weight the surface is therefore that of a grid with cells
    // twice as large. The 700 must equal layerScale, from which render gets uTexOff0.
    return R"(#version 150
#define HTEX(uv) textureLod(uHeight, uv, 0.0)
uniform sampler2D uHeight;
uniform vec2 uTexOff0;
uniform vec2 uLvlOrigin;
uniform float uCellSize;
uniform float uMorphOn;
uniform mat4 uViewProj;
in vec2 aGrid;
out float vHeight;
out float vAlpha;
float terrainH (vec2 pr) { return 60.0 * HTEX (uTexOff0 + pr / 700.0).r; }
void main()
{
    vec2 pr = uLvlOrigin + aGrid * uCellSize;
    float h = terrainH (pr);
    vec2 g = abs (aGrid - 64.0);
    float alpha = clamp ((max (g.x, g.y) - 48.0) / 15.0, 0.0, 1.0) * uMorphOn;
    vec2 d = mod (aGrid, 2.0) * uCellSize;
    float hc = 0.5 * (terrainH (pr - d) + terrainH (pr + d));
    h = mix (h, hc, alpha);
    vHeight = h;
    vAlpha = alpha;
    gl_Position = uViewProj * vec4 (pr.x, h, pr.y, 1.0);
}
)";
}

std::string TestTerrain::fragmentSource()
{
    // Height 30 gives k = 0.5 and the colour (0.55, 0.5, 0.25); heights outside 0 to 60 take the
    // end colours.
    return R"(#version 150
in float vHeight;
out vec4 fragColor;
void main()
{
    float k = clamp (vHeight / 60.0, 0.0, 1.0);
    fragColor = vec4 (0.2 + 0.7 * k, 0.3 + 0.4 * k, 0.25, 1.0);
}
)";
}

bool TestTerrain::build (std::string& error)
{
    field.build (recipe());
    const gpu::Attribute grid[] { { "aGrid", 0 } };
    program = gpu::buildProgram ("test terrain", vertexSource(), fragmentSource(), error, grid);
    // Returns before any texture or lattice is made; the field stays built.
    if (program == 0)
        return false;
    textures = worlds::uploadFieldTextures (field);
    lattice.build (levelCount);
    frame.probeTimers();
    return true;
}

void TestTerrain::render (int width, int height, GLuint target)
{
    // The wrapped position is written back to the members, so the lattice and the uniforms below
    // work from the same numbers.
    x = worlds::wrapWorld (x);
    z = worlds::wrapWorld (z);
    lattice.place (x, z, heading);
    // The shader samples a single layer, so the other two stay empty.
    const auto eye = worlds::heightUniforms (x, z, { { { layerScale, 0.0, 0.0 }, {}, {} } });
    frame.render (width, height, 1.0f, target, 0, 0, [&] (int w, int h) {
        glViewport (0, 0, w, h);
        glClearColor (0.1f, 0.1f, 0.3f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable (GL_DEPTH_TEST);
        glDepthFunc (GL_LEQUAL);
        glUseProgram (program);
        worlds::bindFieldTextures (textures);
        const auto location = [this] (const char* name) { return glGetUniformLocation (program, name); };
        glUniform1i (location ("uHeight"), 0);
        glUniform2f (location ("uTexOff0"), eye.texOff[0][0], eye.texOff[0][1]);
        // The camera sits at eye.camFrac, not at x and z; the level origins below come from the
        // same `eye`, which keeps both in one frame of reference.
        const auto view = worlds::viewMatrix (heading, pitch, { eye.camFrac[0], eyeHeight, eye.camFrac[1] });
        // The cast keeps the aspect ratio fractional: 640 / 480 as integers would be 1.
        const auto viewProj = worlds::multiply (worlds::projection ((double) w / h), view);
        glUniformMatrix4fv (location ("uViewProj"), 1, GL_FALSE, viewProj.data());
        for (int i = 0; i < levelCount; ++i)
        {
            const auto level = worlds::levelUniforms (lattice.levels(), i, eye);
            glUniform2f (location ("uLvlOrigin"), level.origin[0], level.origin[1]);
            glUniform1f (location ("uCellSize"), level.cellSize);
            glUniform1f (location ("uMorphOn"), level.morphOn);
            lattice.draw (i);
        }
        glUseProgram (0);
        glDisable (GL_DEPTH_TEST);
    });
}

std::vector<float> pointValues (const std::string& vertexSource, const char* attribute, const std::vector<float>& pairs,
                                const worlds::TerrainField& field, const std::function<void (GLuint)>& setUp, std::string& error)
{
    // `flat` passes each point's value on without interpolation.
    const std::string fragment = "#version 150\nflat in vec4 vValue;\nout vec4 fragColor;\nvoid main() { fragColor = vValue; }\n";
    const gpu::Attribute attributes[] { { attribute, 0 } };
    const GLuint program = gpu::buildProgram ("point values", vertexSource, fragment, error, attributes);
    if (program == 0)
        return {};
    auto textures = worlds::uploadFieldTextures (field);
    GLuint target = 0, colour = 0, array = 0, buffer = 0;
    glGenTextures (1, &colour);
    glBindTexture (GL_TEXTURE_2D, colour);
    // Float texels keep values outside 0 to 1, which an 8-bit target would clamp and round.
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA32F, 100, 100, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers (1, &target);
    glBindFramebuffer (GL_FRAMEBUFFER, target);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glViewport (0, 0, 100, 100);
    glDisable (GL_DEPTH_TEST);
    // Blending would mix a result with what the pixel held before.
    glDisable (GL_BLEND);
    glGenVertexArrays (1, &array);
    glBindVertexArray (array);
    glGenBuffers (1, &buffer);
    glBindBuffer (GL_ARRAY_BUFFER, buffer);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (pairs.size() * sizeof (float)), pairs.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray (0);
    glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glUseProgram (program);
    worlds::bindFieldTextures (textures);
    glUniform1i (glGetUniformLocation (program, "uHeight"), 0);
    // Called with the program in use, so setUp can set uniforms directly.
    setUp (program);
    // Seven floats make three points; the odd one is dropped. Results are taken in pixel order, so
    // the vertex program has to put input 250 on column 50 of row 2.
    const int count = (int) std::min<size_t> (pairs.size() / 2, 10000);
    glDrawArrays (GL_POINTS, 0, count);
    std::vector<float> read (100 * 100 * 4);
    glReadPixels (0, 0, 100, 100, GL_RGBA, GL_FLOAT, read.data());
    read.resize ((size_t) count * 4);
    glUseProgram (0);
    glBindVertexArray (0);
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glDeleteBuffers (1, &buffer);
    glDeleteVertexArrays (1, &array);
    glDeleteFramebuffers (1, &target);
    glDeleteTextures (1, &colour);
    worlds::deleteFieldTextures (textures);
    glDeleteProgram (program);
    return read;
}

const kelbry::IceWorld& builtIceWorld()
{
    // A function's static is initialised once, even with several threads calling, and the lambda
    // lets no caller see the world before it is built.
    static const kelbry::IceWorld world = [] {
        kelbry::IceWorld w;
        w.build();
        return w;
    }();
    return world;
}

const ostrel::PlainsWorld& builtPlainsWorld()
{
    static const ostrel::PlainsWorld world = [] {
        ostrel::PlainsWorld w (3);
        w.build();
        return w;
    }();
    return world;
}

void TestTerrain::release()
{
    worlds::deleteFieldTextures (textures);
    lattice.release();
    frame.release();
    if (program != 0)
        glDeleteProgram (program);
    // Zero marks the program as gone, so a later release does not delete its name again.
    program = 0;
}
} // namespace qmtest
