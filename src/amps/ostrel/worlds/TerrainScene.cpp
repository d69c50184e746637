/*
 * Runs the GL side of a terrain world from build to release. build makes the programs first, then
 * the field textures, the lattice, the attributeless array and the world's own meshes, and sets
 * isBuilt last; render does nothing until that flag is up, then hands the world's draw to the
 * frame pipeline. Inside draw a world puts a program in use and fills it through Uniforms,
 * sendHeightUniforms and drawGround. releaseCommon undoes the shared part and also serves a build
 * that failed halfway.
 */
#include "amps/ostrel/worlds/TerrainScene.h"

using namespace juce::gl;

namespace worlds
{
GLint Uniforms::at (const char* name) const
{
    // An unused name gives location -1, which the glUniform calls ignore. Those calls write to the
    // program in use, so this program must be the current one when a setter runs.
    return glGetUniformLocation (program, name);
}
void Uniforms::set (const char* name, float v) const
{
    glUniform1f (at (name), v);
}
void Uniforms::set (const char* name, float a, float b) const
{
    glUniform2f (at (name), a, b);
}
void Uniforms::set (const char* name, const std::array<float, 2>& v) const
{
    glUniform2f (at (name), v[0], v[1]);
}
void Uniforms::set (const char* name, const std::array<float, 3>& v) const
{
    glUniform3f (at (name), v[0], v[1], v[2]);
}
void Uniforms::set (const char* name, const std::array<double, 3>& v) const
{
    glUniform3f (at (name), (float) v[0], (float) v[1], (float) v[2]);
}
void Uniforms::set (const char* name, const Matrix& m) const
{
    glUniformMatrix4fv (at (name), 1, GL_FALSE, m.data());
}
void Uniforms::setInt (const char* name, int v) const
{
    glUniform1i (at (name), v);
}
void Uniforms::setInt (const char* name, const std::array<int, 2>& v) const
{
    glUniform2i (at (name), v[0], v[1]);
}

void sendHeightUniforms (GLuint program, const HeightUniforms& u)
{
    const Uniforms set { program };
    // Texture unit 0 is kept for the heights; drawGround sets its own three to units 1, 2 and 3,
    // so the numbers must stay distinct.
    set.setInt ("uHeight", 0);
    set.set ("uCamCell", u.camCell);
    set.set ("uCamFrac", u.camFrac);
    set.set ("uTexOff0", u.texOff[0]);
    set.set ("uTexOff1", u.texOff[1]);
    set.set ("uTexOff2", u.texOff[2]);
}

void InstanceSet::build (int bytes)
{
    glGenBuffers (4, buffers.data());
    for (auto buffer : buffers)
    {
        glBindBuffer (GL_ARRAY_BUFFER, buffer);
        // Storage only, no contents. upload writes into it without resizing, so no list may be
        // longer than bytes: 8000 bytes hold 2000 floats, or 1000 cells.
        glBufferData (GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    }
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    counts = {};
    first = { INT_MAX, INT_MAX };
}

// refill passes the lists on with the last block's cells still in them, so fill has to empty them
// before it adds new ones.
void InstanceSet::upload()
{
    for (size_t k = 0; k < 4; ++k)
    {
        const auto& list = lists[k];
        if (! list.empty())
        {
            glBindBuffer (GL_ARRAY_BUFFER, buffers[k]);
            glBufferSubData (GL_ARRAY_BUFFER, 0, (GLsizeiptr) (list.size() * sizeof (float)), list.data());
        }
        // Set for empty lists too: their buffer keeps old pairs, but the count falls to 0. Ten
        // floats make 5 instances.
        counts[k] = (int) (list.size() / 2);
    }
    glBindBuffer (GL_ARRAY_BUFFER, 0);
}

void InstanceSet::bindCells (size_t kind, GLint location) const
{
    glBindBuffer (GL_ARRAY_BUFFER, buffers[kind]);
    glEnableVertexAttribArray ((GLuint) location);
    glVertexAttribPointer ((GLuint) location, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // Divisor 1 steps the attribute once per instance, not per vertex. The setting belongs to the
    // bound vertex array.
    glVertexAttribDivisor ((GLuint) location, 1);
}

void InstanceSet::release()
{
    for (auto& buffer : buffers)
        if (buffer != 0)
            glDeleteBuffers (1, &buffer);
    buffers = {};
    counts = {};
    for (auto& list : lists)
        list.clear();
    // No block matches this, so the first refill after a rebuild uploads again even if the eye has
    // not moved.
    first = { INT_MAX, INT_MAX };
}

void TerrainScene::render (int width, int height, float scale, GLuint target, int x, int y)
{
    if (! isBuilt)
        return;
    frame.render (width, height, scale, target, x, y, [this] (int w, int h) { draw (w, h); });
}

bool TerrainScene::build()
{
    errorText.clear();
    if (! gpu::canRun())
    {
        errorText = "no GL context was current to build it in";
        return false;
    }
    const auto& field = worldFields();
    const auto& sources = programSources();
    // Zeros first, so a failure at any index leaves only real programs and zeros for the release
    // to go through.
    programs.assign (sources.size(), 0);
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const auto& s = sources[i];
        programs[i] = gpu::buildProgram (s.name, sourceText (s.vertex, s.vertexStage), sourceText (s.fragment, s.fragmentStage),
                                         errorText, s.attributes);
        if (programs[i] == 0)
        {
            // This is the world's own release, run before buildMeshes was reached, so it must cope
            // with meshes that do not exist yet. errorText survives it.
            release();
            return false;
        }
    }
    textures = uploadFieldTextures (field);
    lattice.build (levels());
    // Enough zeros for the largest particle pass of either world.
    attributelessArray = gpu::attributeless (zeroBuffer, 65536);
    buildMeshes();
    frame.probeTimers();
    // Clears errors left over from the build. The limit of 64 ends the loop if the context keeps
    // reporting errors.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
    isBuilt = true;
    return true;
}

void TerrainScene::drawGround (const Uniforms& u, const FrameCamera& camera, const TerrainField& field, double x, double z, double heading,
                               const HeightUniforms& eye)
{
    u.setInt ("uDetail", 1);
    u.setInt ("uGrad1", 2);
    u.setInt ("uGrad2", 3);
    u.set ("uGS1", field.scales[0], field.scales[1]);
    u.set ("uGS2", field.scales[2], field.scales[3]);
    u.set ("uViewProj", camera.viewProj);
    u.set ("uCamRel", camera.camRel);
    // Must come before the loop, since levelUniforms reads the levels as placed here.
    lattice.place (x, z, heading);
    for (int i = 0; i < levels(); ++i)
    {
        const auto level = levelUniforms (lattice.levels(), i, eye);
        u.set ("uLvlOrigin", level.origin);
        u.set ("uCellSize", level.cellSize);
        u.set ("uMorphOn", level.morphOn);
        lattice.draw (i);
    }
}

void TerrainScene::releaseCommon()
{
    for (auto& program : programs)
        if (program != 0)
            glDeleteProgram (program);
    // The vector keeps its length, so an index into it stays valid and reads 0.
    programs.assign (programs.size(), 0);
    deleteFieldTextures (textures);
    lattice.release();
    frame.release();
    if (zeroBuffer != 0)
        glDeleteBuffers (1, &zeroBuffer);
    if (attributelessArray != 0)
        glDeleteVertexArrays (1, &attributelessArray);
    zeroBuffer = attributelessArray = 0;
    isBuilt = false;
}
} // namespace worlds
