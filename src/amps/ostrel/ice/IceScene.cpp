/*
 * Turns the state of an IceWorld into OpenGL draw calls. buildMeshes() uploads the steel, looks up
 * attribute locations in programs that must already be linked, and settles whether instancing can
 * be used. draw() then runs ground, steel, sky, lamp glow and snow in that order, the opaque
 * passes first so that the blended ones have colour and depth to work against. The height uniforms
 * are worked out once per frame and shared by ground, steel and glow, and the glow also reuses the
 * instance cells that the steel pass filled in.
 */
#include "amps/ostrel/ice/IceScene.h"

#include "amps/ostrel/ice/SkyRig.h"
#include "amps/ostrel/ice/SteelBuilder.h"

#include <cmath>

using namespace juce::gl;

namespace kelbry
{
namespace
{
using worlds::tanHalfHeight;
constexpr float pixelAngle = 0.46173638f; // 2 tan 13 degrees: the view's height per metre of depth

std::array<float, 3> lerp (const std::array<float, 3>& a, const std::array<float, 3>& b, float t) noexcept
{
    return { a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t };
}

/** fract(cell / period) of the eye's integer cell, worked out in double. */
std::array<float, 2> detailOffset (double cellX, double cellZ, double period) noexcept
{
    // Floor rather than truncation keeps the result from going negative: cell -1 with period 3.1
    // gives -0.323 + 1 = 0.677. The subtraction is done before the cast can lose the fraction.
    const auto fract = [] (double v) { return (float) (v - std::floor (v)); };
    return { fract (cellX / period), fract (cellZ / period) };
}

const std::vector<worlds::ProgramSource>& sources()
{
    // The rows stand in the order of the Program enum, by which draw() indexes programs, so a new
    // row needs its enum entry at the same place. Steel's aCell goes to slot 4 because its vertex
    // buffer fills 0 to 3.
    static const std::vector<worlds::ProgramSource> list {
        { "terrain", "ice/terrain.vert", glsl::Stage::vertexHeights, "ice/terrain.frag", glsl::Stage::fragmentHeights, { { "aGrid", 0 } } },
        { "steel", "ice/steel.vert", glsl::Stage::vertexHeights, "ice/steel.frag", glsl::Stage::plain, { { "aNrm", 1 }, { "aExp", 2 }, { "aLod", 3 }, { "aCell", 4 } } },
        { "sky", "common/sky.vert", glsl::Stage::plain, "ice/sky.frag", glsl::Stage::plain, {} },
        { "snow", "ice/snow.vert", glsl::Stage::plain, "ice/snow.frag", glsl::Stage::plain, {} },
        { "glow", "ice/glow.vert", glsl::Stage::vertexHeights, "ice/glow.frag", glsl::Stage::plain, { { "aCell", 0 } } },
    };
    return list;
}
} // namespace

void sendHeightUniforms (GLuint program, const IceHeightUniforms& u)
{
    worlds::sendHeightUniforms (program, u.ground);
    const worlds::Uniforms set { program };
    set.set ("uTexOff3", u.texOff3);
    glUniform4f (set.at ("uLinOff"), u.linOff[0], u.linOff[1], u.linOff[2], u.linOff[3]);
    set.setInt ("uLinBase", u.linBase);
    set.set ("uChaosOff", u.chaosOff);
    set.setInt ("uChaosBase", u.chaosBase);
    set.set ("uStructOff", u.structOff);
    set.setInt ("uStructBase", u.structBase);
}

int IceScene::flakesFor (float storm) noexcept
{
    if (! (storm > 0.005f))
        return 0;
    // A storm just over the threshold starts with a visible number: 0.006 gives 0.126 x 2600 =
    // 327.6, rounded up to 328. From 0.88 upwards the count stays at 2600.
    return std::min ((int) std::ceil (std::min (storm + 0.12f, 1.0f) * (float) maxFlakes), maxFlakes);
}

const worlds::TerrainField& IceScene::worldFields()
{
    world->build();
    return world->field;
}

const std::vector<worlds::ProgramSource>& IceScene::programSources() const
{
    return sources();
}

void IceScene::buildMeshes()
{
    const auto meshes = steelMeshes();
    for (size_t k = 0; k < 4; ++k)
    {
        steelRanges[k] = { meshes.first[k], meshes.count[k] };
        lampLists[k] = meshes.lamps[k];
    }
    glGenVertexArrays (1, &steelArray);
    glBindVertexArray (steelArray);
    glGenBuffers (1, &steelBuffer);
    glBindBuffer (GL_ARRAY_BUFFER, steelBuffer);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (meshes.vertices.size() * sizeof (float)), meshes.vertices.data(), GL_STATIC_DRAW);
    constexpr GLsizei stride = SteelBuilder::floatsPerVertex * sizeof (float);
    // The offsets are 0, 3, 6 and 9 floats: three triples, then the single float of aLod. The
    // slots must agree with those bound in sources().
    for (GLuint a = 0; a < 4; ++a)
    {
        glEnableVertexAttribArray (a);
        glVertexAttribPointer (a, a == 3 ? 1 : 3, GL_FLOAT, GL_FALSE, stride, (const void*) (size_t) (a * 3 * sizeof (float)));
    }

    // Each buffer holds the whole window, so it never grows.
    instances.build (window * window * 2 * sizeof (float));
    steelCellLocation = glGetAttribLocation (programs[steel], "aCell");
    // A GL without these entry points leaves them null, and a location is -1 when the linked
    // program has no such attribute. Without instancing draw() leaves out steel and glow but still
    // draws ground, sky and snow.
    instancing = ! divisorsOff && glVertexAttribDivisor != nullptr && glDrawArraysInstanced != nullptr && steelCellLocation >= 0;

    glGenVertexArrays (1, &glowArray);
    glowCellLocation = glGetAttribLocation (programs[glow], "aCell");
    glBindVertexArray (0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
}

void IceScene::release()
{
    if (steelBuffer != 0)
        glDeleteBuffers (1, &steelBuffer);
    instances.release();
    for (auto* name : { &steelArray, &glowArray })
        if (*name != 0)
            glDeleteVertexArrays (1, name);
    steelBuffer = steelArray = glowArray = 0;
    steelCellLocation = glowCellLocation = -1;
    instancing = false;
    releaseCommon();
}

void IceScene::refillWindow()
{
    const auto& w = *world;
    // The window is centred on the anchor, forward being (sin heading, -cos heading). At x 31500,
    // z 3000 and heading 0 the anchor cell is (450, 28), so the window starts at (426, 4) and
    // spans z 280 to 3640: 2720 m ahead of the rover and 640 m behind it.
    const int ax = (int) std::floor ((w.x + ahead * std::sin (w.heading)) / IceWorld::structureCell);
    const int az = (int) std::floor ((w.z - ahead * std::cos (w.heading)) / IceWorld::structureCell);
    const std::array<int, 2> first { ax - window / 2, az - window / 2 };
    instances.refill (first, [&] (auto& lists) { w.structureInstances (first[0], first[1], lists); });
}

void IceScene::lightUniforms (const worlds::Uniforms& u) const
{
    const auto& rig = SkyRig::get();
    const float s = world->storm;
    u.set ("uSun", rig.sun);
    u.set ("uJup", rig.jupiter);
    u.set ("uHorizon", lerp ({ 0.74f, 0.80f, 0.90f }, { 0.84f, 0.87f, 0.92f }, s));
    u.set ("uMist", lerp ({ 0.52f, 0.61f, 0.76f }, { 0.70f, 0.76f, 0.86f }, s));
    // The factor grows sevenfold, from 1/3200 in clear air to about 1/457 in a full storm. draw()
    // repeats this formula as hazeK for the glow, so the two must change together or the lamps
    // would fade by another haze than the steel.
    u.set ("uHazeK", (1.0f + 6.0f * s) * 0.0003125f);
    u.set ("uSnow", s);
    u.set ("uSunInt", 2.0f - 0.8f * s);
}

void IceScene::draw (int width, int height)
{
    const auto& w = *world;
    const auto& rig = SkyRig::get();
    const float s = w.storm;
    const float aurora = w.ear.hold + 0.35f * w.ear.fast;
    const float lampLevel = std::max (0.3f * w.ear.fast, w.ear.hold);
    const std::array<float, 3> lamp { lampLevel * 1.6f, lampLevel * 0.42f, lampLevel * 0.14f };
    // Wrapped in double before the cast: below 12566 a float still resolves about 0.001 s, while
    // an ever growing clock would get coarser.
    const float time = (float) std::fmod (w.clock, 12566.370614359172);
    const float hazeK = (1.0f + 6.0f * s) * 0.0003125f;
    const worlds::FrameCamera camera (w.x, w.z, w.heading, w.pitch, w.eyeHeight, width, height);
    eye = IceWorld::heightUniforms (w.x, w.z);
    const double cellX = std::floor (w.x), cellZ = std::floor (w.z);

    glViewport (0, 0, width, height);
    glDisable (GL_BLEND);
    glEnable (GL_DEPTH_TEST);
    glDepthFunc (GL_LEQUAL);
    glDisable (GL_CULL_FACE);
    // glClear obeys the depth mask, so writing must be on before it. Colour is not cleared,
    // because the sky pass paints what ground and steel leave open; GL_LEQUAL also accepts a
    // fragment at the cleared depth of 1.
    glDepthMask (GL_TRUE);
    glClear (GL_DEPTH_BUFFER_BIT);
    worlds::bindFieldTextures (textures);

    // The ground, finest ring first.
    {
        const worlds::Uniforms u { programs[terrain] };
        glUseProgram (u.program);
        sendHeightUniforms (u.program, eye);
        lightUniforms (u);
        u.set ("uDetOff0", detailOffset (cellX, cellZ, 3.1));
        u.set ("uDetOff1", detailOffset (cellX, cellZ, 0.45));
        u.set ("uDetOff2", detailOffset (cellX, cellZ, 0.13));
        drawGround (u, camera, world->field, w.x, w.z, w.heading, eye.ground);
    }

    // The steel of the window ahead, one instance per occupied cell.
    if (instancing)
    {
        // Must run before the glow pass, which draws from the same counts and cells.
        refillWindow();
        const worlds::Uniforms u { programs[steel] };
        glUseProgram (u.program);
        sendHeightUniforms (u.program, eye);
        lightUniforms (u);
        u.set ("uViewProj", camera.viewProj);
        u.set ("uCamRel", camera.camRel);
        u.setInt ("uDetail", 1);
        u.set ("uJupCos", (float) rig.jupiterCos);
        u.set ("uPxExpand", pixelAngle / (float) height);
        u.set ("uLamp", lamp);
        u.set ("uLit", w.hearing ? 1.0f : 0.0f);
        glBindVertexArray (steelArray);
        for (size_t k = 0; k < 4; ++k)
        {
            if (instances.counts[k] == 0)
                continue;
            u.setInt ("uVariant", (int) k);
            instances.bindCells (k, steelCellLocation);
            glDrawArraysInstanced (GL_TRIANGLES, steelRanges[k][0], steelRanges[k][1], instances.counts[k]);
        }
        glBindBuffer (GL_ARRAY_BUFFER, 0);
    }

    // The sky behind everything drawn.
    {
        const worlds::Uniforms u { programs[sky] };
        glUseProgram (u.program);
        lightUniforms (u);
        u.setInt ("uDetail", 1);
        u.set ("uCamFwd", camera.basis.forward);
        u.set ("uCamRight", camera.basis.right);
        u.set ("uCamUp", camera.basis.up);
        u.set ("uTanHalf", camera.tanHalf);
        u.set ("uShear", 0.2f);
        u.set ("uTime", time);
        u.set ("uPxAng", pixelAngle / (float) height);
        u.set ("uJupR", rig.jupiterRight);
        u.set ("uJupU", rig.jupiterUp);
        u.set ("uJupAxis", rig.jupiterAxis);
        u.set ("uJupSin", (float) rig.jupiterSin);
        u.set ("uJupCos", (float) rig.jupiterCos);
        u.set ("uIoSin", (float) rig.ioSin);
        u.set ("uIo", rig.ioAt (time));
        u.set ("uAurora", aurora);
        glBindVertexArray (attributelessArray);
        glDrawArrays (GL_TRIANGLES, 0, 3);
    }

    // The lamps' glow, added, while the guitar lights them.
    lastGlow = instancing && lampLevel > 0.002f && glowCellLocation >= 0;
    if (lastGlow)
    {
        glEnable (GL_BLEND);
        // Adding gives the same sum in whatever order the lamps come, so nothing needs sorting.
        // The depth test stays on, which hides glow behind ground and steel, but depth writes go
        // off so that one glow does not cut into another.
        glBlendFunc (GL_ONE, GL_ONE);
        glDepthMask (GL_FALSE);
        const worlds::Uniforms u { programs[glow] };
        glUseProgram (u.program);
        sendHeightUniforms (u.program, eye);
        u.set ("uViewProj", camera.viewProj);
        u.set ("uCamRel", camera.camRel);
        u.set ("uPxNdc", 2.0f / (float) width, 2.0f / (float) height);
        u.set ("uMetrePx", (float) (height * 0.5 / tanHalfHeight));
        u.set ("uGlowPx", 0.022f * (float) height);
        u.set ("uFadeK", hazeK);
        u.set ("uLamp", lamp);
        glBindVertexArray (glowArray);
        for (size_t k = 0; k < 4; ++k)
        {
            if (instances.counts[k] == 0)
                continue;
            u.setInt ("uVariant", (int) k);
            instances.bindCells (k, glowCellLocation);
            const auto& lamps = lampLists[k];
            // Lamps are stored as x, y, z and size. Testing l + 3 instead of size() - 3 avoids an
            // unsigned wrap on an empty list and passes over an incomplete last group. Six
            // vertices make two triangles per lamp and structure.
            for (size_t l = 0; l + 3 < lamps.size(); l += 4)
            {
                glUniform3f (u.at ("uLampAt"), lamps[l], lamps[l + 1], lamps[l + 2]);
                u.set ("uLampSize", lamps[l + 3]);
                glDrawArraysInstanced (GL_TRIANGLES, 0, 6, instances.counts[k]);
            }
        }
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        glDisable (GL_BLEND);
        glDepthMask (GL_TRUE);
    }

    // The snow of a storm, streaking at the glass.
    lastFlakes = flakesFor (s);
    if (lastFlakes > 0)
    {
        glEnable (GL_BLEND);
        glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Without the depth test the flakes paint over everything drawn so far; it is switched
        // back on below.
        glDisable (GL_DEPTH_TEST);
        const worlds::Uniforms u { programs[snow] };
        glUseProgram (u.program);
        glBindVertexArray (attributelessArray);
        u.set ("uProj", camera.proj);
        u.set ("uResolution", (float) width, (float) height);
        u.set ("uTravel", (float) std::fmod (w.odometer, 72000.0));
        u.set ("uTime", time);
        u.set ("uSpeed", w.speed);
        u.set ("uSnow", s);
        // This stays at 2600 however many flakes are drawn. The draw call alone limits them, at
        // six vertices each, so a full storm takes 15600.
        u.set ("uCount", (float) maxFlakes);
        u.set ("uGlint", 0.8f * w.ear.hold);
        glDrawArrays (GL_TRIANGLES, 0, lastFlakes * 6);
        glDisable (GL_BLEND);
        glEnable (GL_DEPTH_TEST);
    }

    glBindVertexArray (0);
    glUseProgram (0);
}
} // namespace kelbry
