#pragma once

// Every uniform value of the Titan programs, computed on the CPU into one record per program
// so the renderer only uploads them by name and each value can be checked without GL. Places
// on the sea go up as wrapped offsets (fractions of a texture repeat, worked out in double),
// so single-precision shaders stay exact a hundred kilometres from the origin.

#include "amps/ostrel/titan/TitanState.h"

#include <array>

namespace tamsel
{
using Vec2 = std::array<double, 2>;
using Vec3 = std::array<double, 3>;
using Vec4 = std::array<double, 4>;

/** The eye's right, up and forward for a heading, pitch and roll (y up; heading 0 looks along -z). */
struct CameraBasis
{
    Vec3 right, up, forward;
};
CameraBasis cameraBasis (double heading, double pitch, double roll) noexcept;

/** The fixed directions of the sky: the sun and the ringed planet with their frames, and the
    planet's light. */
struct SkyDirections
{
    Vec3 sun, sunRight, sunUp;
    Vec3 planet, planetRight, planetUp, planetLight;
};
SkyDirections computeSkyDirections() noexcept;
/** Made once, on the first frame of any Titan scene. */
const SkyDirections& skyDirections();

/** What the scene, buoy, spray and drizzle programs read alike. */
struct ViewUniforms
{
    Vec2 res {}, tan {};
    double shear = 0.1, camY = 0.0, time = 0.0, exposure = 1.0;
    Vec3 camR {}, camU {}, camF {}, hr {}, hf {};
};

struct ProfileUniforms
{
    int noise = 0;
    Vec3 hr {}, hf {};
    double th = 0.0, camY = 0.0;
    Vec2 land0 {}, land1 {}, land2 {};
    double duneOff = 0.0;
};

struct SceneUniforms
{
    ViewUniforms view;
    int noise = 0, ripple = 1, profile = 2;
    std::array<Vec2, 3> rip {};
    Vec2 motion {}, fog {}, cloud {}, oil {};
    Vec4 oilN {};
    Vec3 sun {}, sunR {}, sunU {};
    Vec3 horizon {}, zenith {}, glow {}, mist {}, land {}, body {};
    std::array<int, 2> magicBase {};
    Vec2 magicFrac {};
    Vec3 sat {}, satR {}, satU {}, satL {};
    double satVis = 0.0;
    Vec3 volcF {}, volcR {};
    double volcTop = 0.0, erupt = 0.0;
    Vec3 stormF {}, stormR {};
    double flash = 0.0;
    Vec3 flashP {};
    std::array<Vec4, 2> field {};
    Vec2 fieldSeed {};
    double white = 0.0, down = 0.0, dash = 0.0;
    int flags = 59;
    Vec2 lamp {};
};

struct BuoyUniforms
{
    ViewUniforms view;
    Vec3 amb {}, haze {};
    std::array<Vec4, 8> buoy {};
    int buoyN = 0;
    double play = 0.0;
};

struct SprayUniforms
{
    ViewUniforms view;
    double speed = 0.0, down = 0.0, foam = 0.0, boost = 0.0;
    Vec3 amb {}, foamC {};
};

struct DrizzleUniforms
{
    ViewUniforms view;
    Vec3 camRp {}, camUp {}, camFp {};
    double expo = 1.0 / 70.0;
    Vec2 boxBase {}, boxCen {}, wind { 0.45, 0.18 };
    Vec3 vel {}, amb {};
    double down = 0.0;
};

struct GlassUniforms
{
    int noise = 0;
    Vec2 res {};
    double aspect = 1.0, time = 0.0;
    Vec2 tan {};
    Vec4 wipe {}, stroke {}, rotor {};
};

struct GlassTrailUniforms
{
    Vec2 res {};
    double aspect = 1.0;
};

struct GlassDropUniforms
{
    Vec2 res {};
    double horizonV = 0.0;
    Vec3 skyLo { 0.8, 0.56, 0.33 }, skyHi { 0.6, 0.38, 0.2 }, seaFar { 0.52, 0.37, 0.26 }, seaNear { 0.27, 0.18, 0.12 },
        mistC { 0.72, 0.62, 0.7 };
};

/** One frame's uniforms of every program. */
struct TitanUniforms
{
    ProfileUniforms profile;
    SceneUniforms scene;
    BuoyUniforms buoy;
    SprayUniforms spray;
    DrizzleUniforms drizzle;
    GlassUniforms glass;
    GlassTrailUniforms trail;
    GlassDropUniforms drop;
};

/** Tangent of half the vertical field of view. */
inline constexpr double viewTangent = 0.35808127603148565;

/** The uniforms for a frame of width x height pixels of the state as it stands. Reads the
    state's timers, which move on (hence not const). */
void computeUniforms (TitanUniforms& out, TitanState& state, int width, int height);
} // namespace tamsel
