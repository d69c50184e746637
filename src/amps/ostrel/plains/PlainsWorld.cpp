/*
 * Turns seeded noise fields into ground height, scatters craters and relics over it by hashing
 * grid cells, and drives a rover across the result. Nothing random is stored: the same cell gives
 * the same hashes, so heights and relics can be asked for in any order. The field must be built
 * before the ground has shape; build() does that and then resets the drive. Each step eases speed
 * and storm, settles on a turn, moves the rover and last adjusts the eye to the new ground. The
 * nearby list is scratch shared by those stages, so one thread at a time may step a world.
 */
#include "amps/ostrel/plains/PlainsWorld.h"

#include "amps/ostrel/worlds/Avoidance.h"
#include "amps/ostrel/worlds/Rover.h"

#include <algorithm>
#include <cmath>

namespace ostrel
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double degrees = pi / 180.0;

float ss (float e0, float e1, float v) noexcept
{
    return worlds::smoothstep (e0, e1, v);
}

using worlds::ease;
} // namespace

// Integer division drops an odd entry: 7 entries give 3 gears. A result of 0 is raised to 1 by the
// constructor.
int gearsFor (int lineupEntries) noexcept
{
    return lineupEntries / 2;
}

PlainsWorld::PlainsWorld (int count) : gearCount (std::clamp (count, 1, 3)) {}

worlds::FieldRecipe PlainsWorld::recipe()
{
    worlds::FieldRecipe r;
    r.channels = { { { 1101, 0.56f, 2, false, false }, { 2202, 0.5f, 1, false, false }, { 3303, 0.6f, 1, true, true }, { 4404, 0.42f, 2, false, false } } };
    r.detailSeed = 5505;
    r.detailRoughness = 0.62f;
    return r;
}

std::array<worlds::HeightLayer, 3> PlainsWorld::layers()
{
    return { { { layer0, 0.0, 0.0 }, { layer1, 0.37, 0.61 }, { layer2, 0.71, 0.13 } } };
}

float PlainsWorld::speedFor (int g, bool on) const noexcept
{
    return (on ? 2.0f : 1.0f) * gearSpeeds[(size_t) std::clamp (g, 1, gearCount) - 1];
}

float PlainsWorld::stormFor (int g, bool on) const noexcept
{
    if (! on)
        return 0.0f;
    // Counts back from the top gear, so the strongest storm belongs to the highest gear whatever
    // the count: one gear uses 1.0, two use 0.6 and 1.0, three use the whole table.
    const int index = std::clamp (std::clamp (g, 1, gearCount) - gearCount + 2, 0, 2);
    return stormTable[(size_t) index];
}

// These formulas are repeated in heightAt and must change together, or relics and craters would be
// placed by different ground than the one driven on.
PlainsWorld::Masks PlainsWorld::masksAt (double px, double pz) const noexcept
{
    const auto ls = layers();
    const auto a = worlds::sampleLayer (field, px, pz, ls[0]);
    const auto b = worlds::sampleLayer (field, px, pz, ls[1]);
    const float m = ss (0.50f, 0.92f, a[0]);
    const float plain = 1.0f - m;
    const float s = ss (0.60f, 0.64f, b[1]) * ss (0.35f, 0.60f, a[2]) * plain;
    // Peaks at 1 where a[1] is 0.5, so canyons follow that contour. At a[1] = 0.4 or 0.6 ridge is
    // 0.8 and the canyon has faded out.
    const float ridge = 1.0f - std::abs (2.0f * a[1] - 1.0f);
    const float canyon = ss (0.80f, 0.97f, ridge) * plain * ss (0.45f, 0.62f, a[2]);
    // smoothstep (0.90, 0.75, ridge) written with rising edges: 1 - smoothstep (0.75, 0.90, ridge).
    const float k = plain * (1.0f - s) * (1.0f - ss (0.75f, 0.90f, ridge));
    return { m, s, canyon, k };
}

float PlainsWorld::crater (double px, double pz, float mask) const noexcept
{
    if (mask < 0.01f)
        return 0.0f;
    const double fx = std::floor (px / craterCell), fz = std::floor (pz / craterCell);
    // 121600 is 64 x 1900, so the offset keeps moderately negative cells positive without shifting
    // the pattern. 1900 cells of 350 m and the 1250 relic cells of 532 m both span 665000 m, a
    // whole multiple of every layer size; change a cell size and its count together.
    const int wx = worlds::wrapCell ((long long) fx + 121600, 1900), wz = worlds::wrapCell ((long long) fz + 121600, 1900);
    if (glsl::hcell (wx, wz, 1) > 0.42f)
        return 0.0f;
    const double cx = (fx + 0.25 + 0.5 * glsl::hcell (wx, wz, 2)) * craterCell;
    const double cz = (fz + 0.25 + 0.5 * glsl::hcell (wx, wz, 3)) * craterCell;
    const float t = glsl::hcell (wx, wz, 4);
    // Squaring t favours small craters: t = 0.5 gives a radius of 29.75 m, and t = 1 gives 71.75
    // m.
    const float r = (float) craterCell * (0.045f + 0.16f * t * t);
    const float d = (float) (std::hypot (px - cx, pz - cz) / r);
    if (d > 1.6f)
        return 0.0f;
    const float bowl = d <= 1.0f ? -(1.0f - d * d) : 0.0f;
    const float e = (d - 1.0f) / 0.22f;
    const float rim = std::exp (-e * e);
    // Depth and rim scale with the radius: with r = 50 and a full mask, the centre lies 12 m down
    // and the rim stands 3.25 m up.
    return mask * r * (0.24f * bowl + 0.065f * rim);
}

float PlainsWorld::heightAt (double px, double pz, double distance) const noexcept
{
    if (! field.built)
        return 0.0f;
    const auto ls = layers();
    const auto a = worlds::sampleLayer (field, px, pz, ls[0]);
    const auto b = worlds::sampleLayer (field, px, pz, ls[1]);
    const auto c = worlds::sampleLayer (field, px, pz, ls[2]);
    const float m = ss (0.50f, 0.92f, a[0]);
    const float mountains = 430.0f * std::pow (m, 1.25f) * (0.5f + 0.9f * b[2]);
    const float swell = 90.0f * (a[3] - 0.5f);
    const float hills = 48.0f * (b[0] - 0.5f) * (0.4f + 0.6f * a[1]);
    const float plain = 1.0f - m;
    const float s = ss (0.60f, 0.64f, b[1]) * ss (0.35f, 0.60f, a[2]) * plain;
    const float mesa = 24.0f * s * (1.0f + 0.35f * (c[1] - 0.5f));
    const float ridge = 1.0f - std::abs (2.0f * a[1] - 1.0f);
    const float canyon = -34.0f * ss (0.80f, 0.97f, ridge) * plain * ss (0.45f, 0.62f, a[2]);
    // Dunes flatten between 800 and 2500 m from the eye, so one point has different heights for
    // different distances.
    const float dunes = (5.0f * (c[0] - 0.5f) + 1.3f * (c[2] - 0.5f)) * (1.0f - ss (800.0f, 2500.0f, (float) distance));
    const float k = plain * (1.0f - s) * (1.0f - ss (0.75f, 0.90f, ridge));
    return swell + mountains + hills + mesa + canyon + dunes + crater (px, pz, k);
}

bool PlainsWorld::relicAt (int i, int j, Relic& relic) const noexcept
{
    const int wi = worlds::wrapCell (i, 1250), wj = worlds::wrapCell (j, 1250);
    if (glsl::hcell (wi, wj, 50) > 0.65f)
        return false;
    // Position uses the unwrapped cell while the hashes use the wrapped one, so a repeated pattern
    // still lands at its true place. The 0.2 margins keep relics of neighbouring cells at least
    // 212.8 m apart.
    const double fx = (i + 0.2 + 0.6 * glsl::hcell (wi, wj, 51)) * relicCell;
    const double fz = (j + 0.2 + 0.6 * glsl::hcell (wi, wj, 52)) * relicCell;
    if (field.built)
    {
        // Relics stand only on open plain. Before the field is built this test is skipped, so a
        // cell may report a relic that it loses afterwards.
        const auto masks = masksAt (fx, fz);
        if (masks.mountain > 0.02f || masks.mesa > 0.02f || masks.canyon > 0.02f)
            return false;
    }
    const float t = glsl::hcell (wi, wj, 53);
    const int kind = t < 0.35f ? 0 : t < 0.55f ? 1
                                 : t < 0.75f   ? 2
                                               : 3;
    relic = { fx, fz, relicKinds[(size_t) kind].radius, kind, i, j };
    return true;
}

void PlainsWorld::relicsNear (double px, double pz, int n, std::vector<Relic>& list) const
{
    list.clear();
    // Flooring before the cast matters for negative places: x = -10 belongs to cell -1, not 0.
    const int ci = (int) std::floor (px / relicCell), cj = (int) std::floor (pz / relicCell);
    Relic relic;
    for (int j = cj - n; j <= cj + n; ++j)
        for (int i = ci - n; i <= ci + n; ++i)
            if (relicAt (i, j, relic))
                list.push_back (relic);
}

double PlainsWorld::avoidanceOf (const std::vector<Relic>& relics, double px, double pz, double fx, double fz) noexcept
{
    return worlds::avoidanceTurn (relics, px, pz, fx, fz);
}

double PlainsWorld::avoidance (double fx, double fz)
{
    relicsNear (x, z, 1, nearby);
    return avoidanceOf (nearby, x, z, fx, fz);
}

// Each relic adds two floats, its unwrapped cell, to the list of its kind, so a list holds half as
// many relics as floats.
void PlainsWorld::relicInstances (int i0, int j0, std::array<std::vector<float>, 4>& lists) const
{
    for (auto& list : lists)
        list.clear();
    Relic relic;
    for (int j = j0; j < j0 + 4; ++j)
        for (int i = i0; i < i0 + 4; ++i)
            if (relicAt (i, j, relic))
                lists[(size_t) relic.kind].insert (lists[(size_t) relic.kind].end(), { (float) i, (float) j });
}

std::string PlainsWorld::describe (double radius) const
{
    std::vector<Relic> relics;
    // Rounding up covers the radius from anywhere in the middle cell: 600 m needs two rings, 25
    // cells.
    relicsNear (x, z, (int) std::ceil (radius / relicCell), relics);
    return worlds::describeNear (
        relics, [] (const Relic& r) { return relicKinds[(size_t) r.kind].name; }, x, z, radius);
}

// Clock, travel and steering input carry over. The closing zero-length step runs after every other
// field is set, because it reads them all.
void PlainsWorld::reset (double px, double pz, double h, int g, bool on)
{
    gear = std::clamp (g, 1, gearCount);
    turbo = on;
    x = px;
    z = pz;
    heading = h;
    speed = speedFor (gear, turbo);
    storm = stormFor (gear, turbo);
    yawRate = eye = pitch = 0.0;
    ear = {};
    step (0.0);
}

void PlainsWorld::build()
{
    // Later calls return here, so they never throw the rover's motion away.
    if (field.built)
        return;
    field.build (recipe());
    reset (x, z, heading, gear, turbo);
}

void PlainsWorld::step (double dt)
{
    time += dt;
    face::meterLevels (ear, dt);
    speed = (float) ease (speed, speedFor (gear, turbo), dt, 0.45);
    storm = (float) ease (storm, stormFor (gear, turbo), dt, 0.7);
    // Heading 0 faces -z, and growing headings turn towards +x.
    const double fx = std::sin (heading), fz = -std::cos (heading);
    const double avoid = avoidance (fx, fz);

    double target = 0.0;
    if (std::abs (steer) > 0.001f)
    {
        lastSteerTime = time;
        target = steer * 25.0 * degrees;
    }
    else
    {
        const double s = worlds::autopilotFade (time - lastSteerTime);
        const auto ground = [this] (double bearing) {
            return heightAt (x + 300.0 * std::sin (heading + bearing), z - 300.0 * std::cos (heading + bearing), 300.0);
        };
        // Compares the ground 300 m away, about 35 degrees to either side. If the left is 50 m
        // higher, the lean is 4 degrees to the right, towards the lower side.
        const double lean = std::clamp (0.08 * (ground (-0.61) - ground (0.61)), -6.0, 6.0);
        target = (0.0785398 * std::sin (0.11 * time) + lean * degrees) * s;
    }
    // Avoidance is added to hand steering as well as to wandering. The callback refills nearby,
    // which is harmless to avoid, already reduced to a number; the returned reference holds only
    // until the next refill.
    worlds::driveOn (
        target + avoid, speed, dt, yawRate, heading, x, z, travel, [this](double px, double pz) -> const auto& {
            relicsNear (px, pz, 1, nearby);
            return nearby;
        });

    worlds::rideEye ([this] (double px, double pz, double d) { return heightAt (px, pz, d); }, x, z, heading, dt, eye, pitch);
}
} // namespace ostrel
