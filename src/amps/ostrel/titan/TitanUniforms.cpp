/*
 * Turns the state of one frame into the numbers the shader programs read, worked out in double and
 * written into the caller's record. Heading, pitch and roll become a camera basis, and one set of
 * view values is built and copied into the scene, buoy, spray and drizzle records. World positions
 * leave here as fractions of a repeat, wrapped offsets or distances from the eye, so large
 * coordinates never go up whole. Sky directions come from a frame computed once and shared.
 * Members not assigned here, such as scene.flags, keep what the record already holds.
 */
#include "amps/ostrel/titan/TitanUniforms.h"

#include "amps/ostrel/titan/TitanShaders.h"

#include <algorithm>
#include <cmath>

namespace tamsel
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;

// Floor rounds down rather than toward zero, so places west or north of the origin wrap the same
// way: -0.25 gives 0.75.
double fract (double a) noexcept
{
    return a - std::floor (a);
}

// Same idea with a period of 64: 130 gives 2 and -1 gives 63.
double wrap64 (double a) noexcept
{
    return a - 64.0 * std::floor (a / 64.0);
}

// The clamp comes first, so inputs outside 0..1 hold at the ends instead of following the cubic
// away; 0.25 gives 0.15625.
double s3 (double x) noexcept
{
    x = std::clamp (x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// Needs a vector of non-zero length, as a zero one would come back as NaN.
Vec3 normalise (Vec3 v) noexcept
{
    const double length = std::sqrt (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return { v[0] / length, v[1] / length, v[2] / length };
}

Vec3 cross (const Vec3& a, const Vec3& b) noexcept
{
    return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
}

// Already of unit length. Azimuth 0 at elevation 0 is (0, 0, -1), which agrees with heading 0, and
// a growing azimuth turns toward +x.
Vec3 direction (double azimuth, double elevation) noexcept
{
    return { std::sin (azimuth) * std::cos (elevation), std::sin (elevation), -std::cos (azimuth) * std::cos (elevation) };
}

Vec3 colour (Palette::Colour c)
{
    return palette()[c];
}

// A heading as the level forward and right of the sky's features (volcano, storm).
Vec3 levelForward (double a) noexcept
{
    return { std::sin (a), 0.0, -std::cos (a) };
}
Vec3 levelRight (double a) noexcept
{
    return { std::cos (a), 0.0, std::sin (a) };
}
} // namespace

CameraBasis cameraBasis (double h, double p, double r) noexcept
{
    // Roll only mixes the unrolled right (ch, 0, sh) and up (-sh sp, cp, ch sp) with each other;
    // forward does not depend on it. A small positive roll lifts the right vector.
    const double ch = std::cos (h), sh = std::sin (h), cp = std::cos (p), sp = std::sin (p), cr = std::cos (r), sr = std::sin (r);
    return { { ch * cr - sh * sp * sr, cp * sr, sh * cr + ch * sp * sr },
             { -ch * sr - sh * sp * cr, cp * cr, ch * sp * cr - sh * sr },
             { sh * cp, sp, -ch * cp } };
}

SkyDirections computeSkyDirections() noexcept
{
    SkyDirections sky;
    sky.sun = direction (0.4537856055185257, 0.16580627893946132);
    // This side vector has the opposite sign to the planet's below, so the cross product is taken
    // in the opposite order too. Both ups then come out with a positive y; changing one sign alone
    // would turn that frame upside down.
    sky.sunRight = normalise ({ sky.sun[2], 0.0, -sky.sun[0] });
    sky.sunUp = normalise (cross (sky.sun, sky.sunRight));
    sky.planet = direction (-0.29670597283903605, 0.10471975511965978);
    sky.planetRight = normalise ({ -sky.planet[2], 0.0, sky.planet[0] });
    sky.planetUp = normalise (cross (sky.planetRight, sky.planet));
    // 0.9953 is 0.62² + 0.22² + 0.75², so dividing by its root gives a unit vector, and the turn
    // in the first two components keeps it one.
    const double n = std::sqrt (0.9953);
    const Vec3 l0 { 0.62 / n, 0.22 / n, 0.75 / n };
    const double turn = 0.22689280275926285;
    sky.planetLight = { l0[0] * std::cos (turn) - l0[1] * std::sin (turn), l0[1] * std::cos (turn) + l0[0] * std::sin (turn), l0[2] };
    return sky;
}

const SkyDirections& skyDirections()
{
    static const SkyDirections sky = computeSkyDirections();
    return sky;
}

void computeUniforms (TitanUniforms& out, TitanState& s, int width, int height)
{
    // A height of 0 would make the aspect infinite or NaN; the raised value is also what goes up
    // as the resolution.
    const double w = width, h = std::max (height, 1);
    const double aspect = w / h;
    const double X = s.x, Z = s.z, t = s.t, H = s.heading, v = s.speed;
    const auto camera = cameraBasis (H, s.pitch, s.roll);
    // Heading as it was 1/70 of a second ago at the present turn rate, the same span as the
    // drizzle record's default expo. Pitch and roll are taken as unchanged.
    const auto previous = cameraBasis (H - s.yawRate / 70.0, s.pitch, s.roll);
    const auto& sky = skyDirections();
    const Vec3 hr { std::cos (H), 0.0, std::sin (H) }, hf { std::sin (H), 0.0, -std::cos (H) };

    ViewUniforms view;
    view.res = { w, h };
    view.tan = { aspect * viewTangent, viewTangent };
    view.camY = s.camY;
    view.time = t;
    view.camR = camera.right;
    view.camU = camera.up;
    view.camF = camera.forward;
    view.hr = hr;
    view.hf = hf;

    auto& profile = out.profile;
    profile.hr = hr;
    profile.hf = hf;
    profile.th = aspect * viewTangent;
    profile.camY = s.camY;
    // The added constants shift each layer's pattern. At X = 23000 the first layer gives 0.5 +
    // 0.137 = 0.637.
    profile.land0 = { fract (X / 46000.0 + 0.137), fract (Z / 46000.0 + 0.713) };
    profile.land1 = { fract (X / 13000.0 + 0.581), fract (Z / 13000.0 + 0.269) };
    profile.land2 = { fract (X / 5200.0 + 0.333), fract (Z / 5200.0 + 0.917) };
    profile.duneOff = fract ((Z * std::cos (0.17) + X * std::sin (0.17)) / 1700.0);

    auto& scene = out.scene;
    scene.view = view;
    for (size_t i = 0; i < rippleLayers.size(); ++i)
    {
        const auto& layer = rippleLayers[i];
        const double ca = std::cos (layer.direction), sa = std::sin (layer.direction);
        // The axes are turned by the layer's direction and the drift acts along the first one
        // only. Time sits inside fract, so the offset stays below 1 however long the run.
        scene.rip[i] = { fract ((X * ca - Z * sa - layer.drift * t) / layer.wavelength + layer.offsetX),
                         fract ((Z * ca + X * sa) / layer.wavelength + layer.offsetZ) };
    }
    scene.motion = { v * 0.011666666666666665 * std::sin (H), v * 0.011666666666666665 * -std::cos (H) };
    scene.fog = { fract ((X - 0.7 * t) / 900.0 + 0.21), fract ((Z - 0.25 * t) / 900.0 + 0.64) };
    // The 0.35 stretches the first axis, which repeats every 120000 units against 42000 for the
    // second, and it scales the drift along with the place.
    scene.cloud = { fract ((X - 6.0 * t) * 0.35 / 42000.0 + 0.47), fract ((Z - 1.5 * t) / 42000.0 + 0.05) };
    const double oilX = X - 0.12 * t, oilZ = Z - 0.05 * t;
    scene.oil = { fract (oilX / 60.0 + 0.62), fract (oilZ / 60.0 + 0.31) };
    scene.oilN = { fract (oilX / 23.0 + 0.37), fract (oilZ / 23.0 + 0.81), fract (oilX / 19.0 + 0.13), fract (oilZ / 19.0 + 0.59) };
    scene.sun = sky.sun;
    scene.sunR = sky.sunRight;
    scene.sunU = sky.sunUp;
    scene.horizon = colour (Palette::horizon);
    scene.zenith = colour (Palette::zenith);
    scene.glow = colour (Palette::glow);
    scene.mist = colour (Palette::mist);
    scene.land = colour (Palette::land);
    scene.body = colour (Palette::body);
    // Cell and fraction use the same floor, so together they restore X / 1500: X = -300 gives cell
    // -1 and fraction 0.8.
    scene.magicBase = { (int) std::floor (X / 1500.0), (int) std::floor (Z / 1500.0) };
    scene.magicFrac = { fract (X / 1500.0), fract (Z / 1500.0) };
    scene.sat = sky.planet;
    scene.satR = sky.planetRight;
    scene.satU = sky.planetUp;
    scene.satL = sky.planetLight;
    scene.satVis = s.satVisAt (t);
    scene.volcF = levelForward (0.66322511575784526);
    scene.volcR = levelRight (0.66322511575784526);
    scene.volcTop = (760.0 - s.camY - 49.714529848137644) / 16000.0;
    scene.erupt = s.eruptAt (t);
    scene.stormF = levelForward (-0.57595865315812877);
    scene.stormR = levelRight (-0.57595865315812877);
    const auto flash = s.flashAt (t);
    scene.flash = flash.intensity;
    scene.flashP = { flash.offset, flash.width, flash.flag ? 1.0 : 0.0 };
    // Cleared first because the record may hold an earlier frame, and slots without a field must
    // not keep old values.
    scene.field = {};
    scene.fieldSeed = {};
    for (size_t i = 0; i < std::min<size_t> (2, s.fields.size()); ++i)
    {
        const auto& field = s.fields[i];
        // Sent relative to the eye and faded in over 4 units of time after birth: 1 unit in, the
        // strength is 0.156.
        scene.field[i] = { field.x - X, field.z - Z, field.radius, s3 ((t - field.birth) / 4.0) };
        scene.fieldSeed[i] = field.phase;
    }
    scene.white = s.white;
    scene.down = s.down;
    scene.dash = std::clamp (v / 20.0, 0.0, 1.0) * s.turboGlow;
    const double lamp = 1.0 + 0.7 * s.ear.hold + 0.2 * s.ear.fast;
    scene.lamp = { lamp * s.leftLightLevel, lamp * s.rightLightLevel };

    auto& buoy = out.buoy;
    buoy.view = view;
    buoy.amb = colour (Palette::ambient);
    buoy.haze = colour (Palette::horizon);
    buoy.buoy = {};
    // The cap matches the eight slots of the array, so further buoys are left out and the loop
    // cannot write past its end.
    buoy.buoyN = (int) std::min<size_t> (8, s.buoys.size());
    for (size_t i = 0; i < (size_t) buoy.buoyN; ++i)
    {
        const auto& b = s.buoys[i];
        buoy.buoy[i] = { b.x - X, b.z - Z, (double) b.kind, b.phase };
    }
    buoy.play = std::min (1.0, 0.25 * s.ear.fast + 0.85 * s.ear.hold);

    auto& spray = out.spray;
    spray.view = view;
    spray.speed = v;
    spray.down = s.down;
    spray.foam = s.inField;
    spray.boost = s.turboGlow;
    spray.amb = colour (Palette::ambient);
    spray.foamC = colour (Palette::foam);

    auto& drizzle = out.drizzle;
    drizzle.view = view;
    drizzle.camRp = previous.right;
    drizzle.camUp = previous.up;
    drizzle.camFp = previous.forward;
    // A point 18 units ahead on the level heading, carried by the same 0.45 and 0.18 as the
    // record's default wind. Change those together.
    drizzle.boxBase = { wrap64 (X + 18.0 * std::sin (H) - 0.45 * t), wrap64 (Z - 18.0 * std::cos (H) - 0.18 * t) };
    drizzle.boxCen = { 18.0 * std::sin (H), -18.0 * std::cos (H) };
    drizzle.vel = { v * std::sin (H), 0.0, -v * std::cos (H) };
    drizzle.amb = colour (Palette::ambient);
    drizzle.down = s.down;

    auto& glass = out.glass;
    glass.res = { w, h };
    glass.aspect = aspect;
    glass.time = t;
    glass.tan = view.tan;
    const auto phase = wipePhase (t, s.wipeStart, s.stroke, s.rest);
    // The last entry is -10 whenever no wipe is running.
    glass.wipe = { s.wipeStart, s.previousWipeStart, s.rainSince, phase.wiping ? phase.phase : -10.0 };
    glass.stroke = { s.stroke, s.rest, s.previousStroke, s.previousRest };
    const auto sweep = s.sweepAt (t);
    // Whole turns are taken off the swell angle, leaving 0 to 2 pi: 7 becomes about 0.717.
    glass.rotor = { s.swell - twoPi * std::floor (s.swell / twoPi), v * 0.03 / 13.5 + 0.069813170079773182 + s.turboGlow * 0.05, sweep.x, sweep.y };

    out.trail.res = { w, h };
    out.trail.aspect = aspect;

    out.drop.res = { w, h };
    // Level pitch gives 0.55, and pitching up lowers the value. The 0.1 equals the default shear
    // in the view values.
    out.drop.horizonV = 0.5 + 0.5 * (0.1 - std::tan (s.pitch) / viewTangent);
}
} // namespace tamsel
