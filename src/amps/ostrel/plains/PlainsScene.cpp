/*
 * Draws the world's current state with OpenGL. buildMeshes() uploads the rocks and relics and
 * finds out whether relics can be instanced, draw() uses those arrays and ranges for each frame,
 * and release() deletes them. A frame goes from ground to rocks, relics and sky, which share one
 * depth buffer, and ends with blended dust that ignores depth. The relic program must be linked
 * before buildMeshes(), which asks it for an attribute's location.
 */
#include "amps/ostrel/plains/PlainsScene.h"

#include "amps/ostrel/plains/PlainsProps.h"

#include <cmath>

using namespace juce::gl;

namespace ostrel
{
namespace
{
constexpr double degree = M_PI / 180.0;

const std::vector<worlds::ProgramSource>& sources()
{
    // The attribute numbers agree with the order vertexArray() counts in: for relics normal 1,
    // colour 2 and kind 3 after the position at 0. The cell at 4 lies past the mesh's own
    // attributes because it comes from another buffer.
    static const std::vector<worlds::ProgramSource> list {
        { "terrain", "plains/terrain.vert", glsl::Stage::vertexHeights, "plains/terrain.frag", glsl::Stage::fragmentHeights, { { "aGrid", 0 } } },
        { "rock", "plains/rock.vert", glsl::Stage::vertexHeights, "plains/rock.frag", glsl::Stage::plain, { { "aNrm", 1 } } },
        { "relic", "plains/relic.vert", glsl::Stage::vertexHeights, "plains/relic.frag", glsl::Stage::plain, { { "aNrm", 1 }, { "aCol", 2 }, { "aKind", 3 }, { "aCell", 4 } } },
        { "sky", "common/sky.vert", glsl::Stage::plain, "plains/sky.frag", glsl::Stage::plain, {} },
        { "dust", "plains/dust.vert", glsl::Stage::plain, "plains/dust.frag", glsl::Stage::plain, {} },
    };
    return list;
}

std::array<float, 2> detailOffset (double cellX, double cellZ, double period) noexcept
{
    // The whole part is taken off in doubles before narrowing, so the offset stays fine-grained
    // far from the origin. Cell 10 with period 1.75 gives 0.714; cell -1 gives 0.429, as floor
    // rounds down.
    const auto fract = [] (double v) { return (float) (v - std::floor (v)); };
    return { fract (cellX / period), fract (cellZ / period) };
}

/** A vertex array over one buffer of floats with the given attribute widths, in order from 0. */
GLuint vertexArray (GLuint& buffer, const std::vector<float>& vertices, std::initializer_list<int> widths)
{
    GLuint array = 0;
    glGenVertexArrays (1, &array);
    glBindVertexArray (array);
    glGenBuffers (1, &buffer);
    glBindBuffer (GL_ARRAY_BUFFER, buffer);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (vertices.size() * sizeof (float)), vertices.data(), GL_STATIC_DRAW);
    // The stride must be known before the first pointer is set, hence two passes over the widths.
    // For { 3, 3, 3, 1 } it is 10 floats or 40 bytes, with offsets of 0, 12, 24 and 36 bytes.
    int stride = 0;
    for (int w : widths)
        stride += w;
    GLuint location = 0;
    size_t offset = 0;
    for (int w : widths)
    {
        glEnableVertexAttribArray (location);
        glVertexAttribPointer (location++, w, GL_FLOAT, GL_FALSE, stride * (GLsizei) sizeof (float), (const void*) (offset * sizeof (float)));
        offset += (size_t) w;
    }
    glBindVertexArray (0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    return array;
}
} // namespace

std::array<int, 2> PlainsScene::relicBlock (double x, double z, double heading) noexcept
{
    // The block is centred about 638 ahead, where heading 0 looks along -z. Stepping back 2 cells
    // from the cell there gives the low corner of a 4 x 4 block.
    return { (int) std::floor ((638.4 * std::sin (heading) + x) / PlainsWorld::relicCell) - 2,
             (int) std::floor ((-638.4 * std::cos (heading) + z) / PlainsWorld::relicCell) - 2 };
}

std::array<int, 2> PlainsScene::rockBase (const RockLayer& layer, double x, double z, double heading) noexcept
{
    // The centre is 30 percent of the block's width ahead, so most cells lie in front but some
    // stay behind the eye. With a side of 40 and a cell of 5, say, at the origin with heading 0,
    // the reach is 60 and the base is (-20, -32), covering z cells -32 to 7.
    const double reach = 0.3 * layer.side * layer.cell;
    return { (int) std::floor ((reach * std::sin (heading) + x) / layer.cell) - layer.side / 2,
             (int) std::floor ((-reach * std::cos (heading) + z) / layer.cell) - layer.side / 2 };
}

const worlds::TerrainField& PlainsScene::worldFields()
{
    // The field is returned by reference from the world itself, so it is built first.
    world->build();
    return world->field;
}

const std::vector<worlds::ProgramSource>& PlainsScene::programSources() const
{
    return sources();
}

void PlainsScene::buildMeshes()
{
    auto rocks = rockModel (77);
    const auto second = rockModel (78);
    // Both shapes lie in one buffer, one after the other, and the rock draw takes the two
    // together.
    rocks.insert (rocks.end(), second.begin(), second.end());
    rockArray = vertexArray (rockBuffer, rocks, { 3, 3 });

    std::vector<float> all;
    const auto models = relicModels();
    for (size_t k = 0; k < 4; ++k)
    {
        // The first vertex is read off before this model is appended; both numbers are in
        // vertices, as glDrawArraysInstanced expects.
        relicRanges[k] = { (int) (all.size() / props::floatsPerVertex), (int) (models[k].size() / props::floatsPerVertex) };
        all.insert (all.end(), models[k].begin(), models[k].end());
    }
    relicArray = vertexArray (relicBuffer, all, { 3, 3, 3, 1 });

    // At most the 16 cells of the block for one kind.
    relics.build (16 * 2 * sizeof (float));
    // The location is -1 if the linked program has no such active attribute; instancing then stays
    // off and draw() leaves the relics out.
    relicCellLocation = glGetAttribLocation (programs[relic], "aCell");
    instancing = ! divisorsOff && glVertexAttribDivisor != nullptr && glDrawArraysInstanced != nullptr && relicCellLocation >= 0;
}

void PlainsScene::release()
{
    for (auto* buffer : { &rockBuffer, &relicBuffer })
        if (*buffer != 0)
            glDeleteBuffers (1, buffer);
    for (auto* array : { &rockArray, &relicArray })
        if (*array != 0)
            glDeleteVertexArrays (1, array);
    // Zeroed names make a second call delete nothing and let buildMeshes() start afresh.
    rockBuffer = relicBuffer = rockArray = relicArray = 0;
    relics.release();
    relicCellLocation = -1;
    instancing = false;
    releaseCommon();
}

void PlainsScene::draw (int width, int height)
{
    const auto& w = *world;
    const float c = w.storm;
    const float glowGain = 1.0f + 0.6f * w.ear.hold + 0.15f * w.ear.fast;
    // The held level counts in full and the fast one at 0.3, whichever is larger: fast 1 with hold
    // 0 gives 0.3.
    const float beacon = std::max (0.3f * w.ear.fast, w.ear.hold);
    // A unit vector at azimuth 32 and elevation 11 degrees.
    const std::array<float, 3> sun { (float) (std::sin (32.0 * degree) * std::cos (11.0 * degree)), (float) std::sin (11.0 * degree),
                                     (float) (-std::cos (32.0 * degree) * std::cos (11.0 * degree)) };
    // The sky's colours move in a straight line with the storm: the horizon's red goes from 0.87
    // at 0 to 0.76 at 1.
    const std::array<float, 3> horizon { 0.87f - 0.11f * c, 0.64f - 0.06f * c, 0.44f - 0.04f * c };
    const std::array<float, 3> zenith { 0.50f + 0.12f * c, 0.33f + 0.14f * c, 0.27f + 0.07f * c };
    const std::array<float, 3> sunGlow { (0.55f - 0.19f * c) * glowGain, (0.40f - 0.12f * c) * glowGain, (0.22f - 0.05f * c) * glowGain };
    // A float near 100000 still resolves steps of about 0.008; without the wrap a long run would
    // make the motion jerky.
    const float time = (float) std::fmod (w.time, 100000.0);
    const worlds::FrameCamera camera (w.x, w.z, w.heading, w.pitch, w.eye, width, height);
    const auto eye = worlds::heightUniforms (w.x, w.z, PlainsWorld::layers());
    const double cellX = std::floor (w.x), cellZ = std::floor (w.z);

    const auto light = [&] (const worlds::Uniforms& u) {
        u.set ("uSun", sun);
        u.set ("uHorizon", horizon);
        u.set ("uZenith", zenith);
        u.set ("uSunGlow", sunGlow);
        // The haze thickens fivefold, from 1 / 6500 when clear to 1 / 1300 in a full storm.
        u.set ("uHazeK", (1.0f + 4.0f * c) / 6500.0f);
        u.set ("uStorm", c);
    };
    const auto ground = [&] (const worlds::Uniforms& u) {
        // Uniform calls write to the program in use, so it is made current before the values are
        // sent.
        glUseProgram (u.program);
        worlds::sendHeightUniforms (u.program, eye);
        light (u);
        u.set ("uViewProj", camera.viewProj);
        u.set ("uCamRel", camera.camRel);
    };

    glViewport (0, 0, width, height);
    glDisable (GL_BLEND);
    glEnable (GL_DEPTH_TEST);
    // Less-or-equal also passes a fragment that lies exactly at the cleared depth.
    glDepthFunc (GL_LEQUAL);
    glDisable (GL_CULL_FACE);
    // Clearing obeys the depth mask, so writing is switched on first, or the old depths would
    // remain.
    glDepthMask (GL_TRUE);
    glClear (GL_DEPTH_BUFFER_BIT);
    worlds::bindFieldTextures (textures);

    // The ground, finest ring first.
    {
        const worlds::Uniforms u { programs[terrain] };
        ground (u);
        u.set ("uDetOff0", detailOffset (cellX, cellZ, 1.75));
        u.set ("uDetOff1", detailOffset (cellX, cellZ, 0.35));
        drawGround (u, camera, w.field, w.x, w.z, w.heading, eye);
    }

    // Two fields of rocks over the blocks ahead, every cell an instance.
    {
        const worlds::Uniforms u { programs[rock] };
        ground (u);
        glBindVertexArray (rockArray);
        for (const auto& layer : rockLayers)
        {
            u.set ("uRockCell", (float) layer.cell);
            u.setInt ("uRockW", layer.side);
            u.set ("uRockProb", layer.probability);
            u.set ("uRockSize", layer.smallest, layer.largest);
            // Cells across the whole world. Rounding keeps a quotient that falls just short of a
            // whole number from losing a cell.
            u.setInt ("uRockM", (int) std::lround (worlds::worldSize / layer.cell));
            u.setInt ("uRockBase", rockBase (layer, w.x, w.z, w.heading));
            glDrawArraysInstanced (GL_TRIANGLES, 0, 2 * rockVertices, layer.side * layer.side);
        }
    }

    // The relics of the 4 x 4 block ahead.
    if (instancing)
    {
        const auto block = relicBlock (w.x, w.z, w.heading);
        relics.refill (block, [&] (auto& lists) { w.relicInstances (block[0], block[1], lists); });
        // The counts are those left by refill(), so it must come first; with no relic in the block
        // the program and array aren't touched.
        if (relics.counts[0] + relics.counts[1] + relics.counts[2] + relics.counts[3] > 0)
        {
            const worlds::Uniforms u { programs[relic] };
            ground (u);
            u.set ("uBeacon", std::array<float, 3> { beacon * 1.5f, beacon * 0.65f, beacon * 0.2f });
            u.set ("uLit", w.lit ? 1.0f : 0.0f);
            glBindVertexArray (relicArray);
            for (size_t k = 0; k < 4; ++k)
            {
                if (relics.counts[k] == 0)
                    continue;
                // The four kinds share one vertex array, so the cells of each must be bound before
                // its own draw.
                relics.bindCells (k, relicCellLocation);
                glDrawArraysInstanced (GL_TRIANGLES, relicRanges[k][0], relicRanges[k][1], relics.counts[k]);
            }
            glBindBuffer (GL_ARRAY_BUFFER, 0);
        }
    }

    // The sky behind everything drawn.
    {
        const worlds::Uniforms u { programs[sky] };
        glUseProgram (u.program);
        light (u);
        u.set ("uCamFwd", camera.basis.forward);
        u.set ("uCamRight", camera.basis.right);
        u.set ("uCamUp", camera.basis.up);
        u.set ("uTanHalf", camera.tanHalf);
        u.set ("uShear", 0.2f);
        u.set ("uSunInt", 1.4f - c);
        u.set ("uTime", time);
        // The triangle has no vertex attributes, but a core profile still wants a vertex array
        // bound to draw. The dust below goes on using this one.
        glBindVertexArray (attributelessArray);
        glDrawArrays (GL_TRIANGLES, 0, 3);
    }

    // The dust of a storm, over everything.
    lastDust = c > 0.01f;
    if (lastDust)
    {
        const worlds::Uniforms u { programs[dust] };
        glUseProgram (u.program);
        // Blended over the finished picture with the depth test off, so streaks aren't cut by the
        // ground or rocks.
        glEnable (GL_BLEND);
        glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable (GL_DEPTH_TEST);
        u.set ("uProj", camera.proj);
        u.set ("uResolution", (float) width, (float) height);
        u.set ("uTravel", (float) std::fmod (w.travel, 100000.0));
        u.set ("uTime", time);
        u.set ("uSpeed", w.speed);
        u.set ("uStorm", c);
        // Six vertices, two triangles, for each streak, with no buffer behind them.
        glDrawArrays (GL_TRIANGLES, 0, dustStreaks * 6);
        // Put back so that later drawing doesn't inherit the dust's blending or lack of depth
        // test.
        glDisable (GL_BLEND);
        glEnable (GL_DEPTH_TEST);
    }

    glBindVertexArray (0);
    glUseProgram (0);
}
} // namespace ostrel
