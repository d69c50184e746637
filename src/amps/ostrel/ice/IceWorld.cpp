/*
 * Works out the Ice in absolute metres on the CPU and moves the rover across it. The ground height
 * sums sampled noise layers, lineae, chaos blocks and snow drifts; blocks and steel come from
 * hashes of cell numbers, so a place gives the same result whenever it is asked for. build() must
 * run first, since heights and the chaos mask read 0 until the field exists. step() advances clock
 * and levels, takes a turn from the driver or the autopilot, drives, and then settles the eye at
 * the new place. heightUniforms() hands the shaders the same ground split into whole cells and
 * fractions.
 */
#include "amps/ostrel/ice/IceWorld.h"

#include "amps/ostrel/worlds/Avoidance.h"
#include "amps/ostrel/worlds/Rover.h"

#include <algorithm>
#include <cmath>

namespace kelbry
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;
constexpr double degrees = twoPi / 360.0;

float ss (float e0, float e1, float v) noexcept
{
    return worlds::smoothstep (e0, e1, v);
}

// Floor, not a plain cast: -1 m in 70 m cells is cell -1, whereas truncation would give 0 and make
// cell 0 twice as wide.
long long floorDiv (double v, double cell) noexcept
{
    return (long long) std::floor (v / cell);
}

double positiveMod (double v, double period) noexcept
{
    return v - std::floor (v / period) * period;
}
} // namespace

StructureCell structCell (int cellX, int cellZ) noexcept
{
    // Offset so the index is positive; the super-cell (4 x 4 cells) wraps with the world too, so a
    // cell and its counterpart 9500 cells away agree on their group's probability as well.
    const long long ix = (long long) cellX + 9500LL * 64, iz = (long long) cellZ + 9500LL * 64;
    // Cell -1 becomes 607999, whose remainder is 9499, the same as for cell 9499. Below cell
    // -608000 the remainder would turn negative.
    const int cx = (int) (ix % 9500), cz = (int) (iz % 9500);
    const int gx = (int) ((ix / 4) % 2375), gz = (int) ((iz / 4) % 2375);
    // A group of 16 cells is dense or sparse as a whole: with an even hash it averages about five
    // structures at 0.3 and about half a one at 0.035.
    const float probability = glsl::hcell (gx, gz, 47) < 0.3f ? 0.3f : 0.035f;
    StructureCell cell;
    if (glsl::hcell (cx, cz, 41) > probability)
        return cell;
    cell.present = true;
    cell.kind = std::min ((int) (4.0f * glsl::hcell (cx, cz, 42)), 3);
    // A hash of 0 to 1 puts the foot 0.22 to 0.78 across the cell, at least 15.4 m from its edge.
    // The widest radius is 6.0 x 1.3 = 7.8 m, so a structure stays inside its own cell.
    cell.footX = 0.22 + 0.56 * glsl::hcell (cx, cz, 43);
    cell.footZ = 0.22 + 0.56 * glsl::hcell (cx, cz, 44);
    cell.scale = 0.8f + 0.5f * glsl::hcell (cx, cz, 45);
    cell.angle = (float) twoPi * glsl::hcell (cx, cz, 46);
    cell.radius = IceWorld::structureRadii[(size_t) cell.kind] * cell.scale;
    return cell;
}

float lineaFam (const LineaFamily& f, double s, double t) noexcept
{
    const double line = std::floor (s / f.period);
    const auto i = (std::int32_t) line;
    const double ds = s - (line + 0.5) * f.period;
    // The line's number feeds the hash, so one line keeps its height and width along its whole
    // length.
    const float r1 = glsl::hcell (i, 7, f.salt), r2 = glsl::hcell (i, 8, f.salt), r3 = glsl::hcell (i, 9, f.salt);
    const double h = 3.0 + 8.0 * r1 * r1;
    const double w = 9.0 + 9.0 * r2, sg = 0.55 * w;
    const double x = 0.5 + 0.5 * std::sin (twoPi * t / f.length + twoPi * r3);
    const double amp = ss (0.15f, 0.55f, (float) x);
    const auto sq = [] (double v) { return v * v; };
    const double e1 = std::exp (-sq ((ds - w) / sg)), e2 = std::exp (-sq ((ds + w) / sg)), e3 = std::exp (-sq (ds / (0.7 * sg)));
    // Two crests with a trough between them: at ds = w the bracket is close to 1, while in the
    // middle it is 0.037 + 0.037 - 0.45, about -0.38. amp fades the ridge in and out along its
    // length.
    return (float) (amp * h * (e1 + e2 - 0.45 * e3));
}

worlds::FieldRecipe IceWorld::recipe()
{
    worlds::FieldRecipe r;
    r.channels = { { { 1101, 0.56f, 2, false, false }, { 2202, 0.5f, 1, false, false }, { 3303, 0.6f, 1, true, false }, { 4404, 0.42f, 2, false, false } } };
    r.detailSeed = 5505;
    r.detailRoughness = 0.62f;
    r.smoothDetail = &IceWorld::streakDetail;
    return r;
}

void IceWorld::streakDetail (std::vector<float>& detail)
{
    constexpr int n = worlds::detailSize, mask = n - 1;
    // The averages go to a spare row first, because writing in place would feed smoothed values
    // into the next texels. The mask wraps the ends, -1 & 255 being 255.
    std::vector<float> row ((size_t) n);
    for (int z = 0; z < n; ++z)
    {
        float* v = detail.data() + (size_t) z * n;
        for (int x = 0; x < n; ++x)
            row[(size_t) x] = (v[(x - 2) & mask] + v[(x - 1) & mask] + v[x] + v[(x + 1) & mask] + v[(x + 2) & mask]) / 5.0f;
        std::copy (row.begin(), row.end(), v);
    }
}

std::array<worlds::HeightLayer, 4> IceWorld::layers()
{
    return { { { layer0, 0.0, 0.0 }, { layer1, 0.37, 0.61 }, { layer2, 0.71, 0.13 }, { layer3, 0.23, 0.87 } } };
}

IceHeightUniforms IceWorld::heightUniforms (double x, double z) noexcept
{
    const auto l = layers();
    IceHeightUniforms u;
    u.ground = worlds::heightUniforms (x, z, { l[0], l[1], l[2] });
    const double cx = std::floor (x), cz = std::floor (z);
    const auto fract = [] (double v) { return v - std::floor (v); };
    u.texOff3 = { (float) (fract (cx / l[3].scale) + l[3].offsetX), (float) (fract (cz / l[3].scale) + l[3].offsetZ) };
    const auto& a = lineaFamilies[0];
    const auto& b = lineaFamilies[1];
    const double sA = a.acrossX * cx + a.acrossZ * cz, tA = a.alongX * cx + a.alongZ * cz;
    const double sB = b.acrossX * cx + b.acrossZ * cz, tB = b.alongX * cx + b.alongZ * cz;
    // From x 31500, z 3000 the first family has s = 29777.5, which is strip 27 and 77.5 m into it.
    // Across needs the strip number for the hash; along needs only the remainder, as its sine
    // repeats every length.
    u.linOff = { (float) positiveMod (sA, a.period), (float) positiveMod (tA, a.length), (float) positiveMod (sB, b.period),
                 (float) positiveMod (tB, b.length) };
    u.linBase = { (int) std::floor (sA / a.period), (int) std::floor (sB / b.period) };
    u.chaosOff = { (float) fract (cx / chaosCell), (float) fract (cz / chaosCell) };
    u.chaosBase = { (int) std::floor (cx / chaosCell), (int) std::floor (cz / chaosCell) };
    u.structOff = { (float) fract (cx / structureCell), (float) fract (cz / structureCell) };
    u.structBase = { (int) std::floor (cx / structureCell), (int) std::floor (cz / structureCell) };
    return u;
}

IceWorld::IceWorld (int count) : gearCount (std::clamp (count, 1, 3)) {}

void IceWorld::build()
{
    if (field.built)
        return;
    field.build (recipe());
    reset (x, z, heading, gear, turbo);
}

float IceWorld::speedFor (int g, bool on) const noexcept
{
    return (on ? 2.0f : 1.0f) * gearSpeeds[(size_t) std::clamp (g, 1, gearCount) - 1];
}

float IceWorld::stormFor (int g, bool on) const noexcept
{
    // The top gear takes the last entry whatever the gear count.
    const int index = 2 - (gearCount - std::clamp (g, 1, gearCount));
    // With two gears, gear 1 takes entry 1 (0.25 when calm) and gear 2 entry 2 (0.45). Speeds
    // count from the bottom instead, so a lone gear drives at 2.4 m/s in 0.45 snow.
    return (on ? stormTurbo : stormCalm)[(size_t) index];
}

void IceWorld::reset (double px, double pz, double h, int g, bool on)
{
    gear = std::clamp (g, 1, gearCount);
    turbo = on;
    x = px;
    z = pz;
    heading = h;
    speed = speedFor (gear, turbo);
    storm = stormFor (gear, turbo);
    // Counts as a touch of the keys, so the autopilot's wander and slope begin their fade afresh
    // after a reset.
    lastSteerClock = clock;
    turnRate = eyeHeight = pitch = 0.0;
    ear = {};
    step (0.0);
}

double IceWorld::autopilotTurn() const noexcept
{
    const auto along = [this] (double bearing, double reach, double& px, double& pz) {
        px = x + reach * std::sin (heading + bearing);
        pz = z - reach * std::cos (heading + bearing);
    };
    const auto height = [&] (double bearing) {
        double px, pz;
        along (bearing, 300.0, px, pz);
        return (double) heightAt (px, pz, 300.0);
    };
    const auto mask = [&] (double bearing, double reach) {
        double px, pz;
        along (bearing, reach, px, pz);
        return (double) chaosMask (px, pz);
    };
    // A positive turn is to the right. With the left 50 m higher the rover gets 4 degrees towards
    // the lower side; from a difference of 75 m the limit of 6 holds.
    const double slope = std::clamp ((height (-0.61) - height (0.61)) * 0.08, -6.0, 6.0);
    const double right = mask (0.61, 140.0) + mask (0.61, 300.0), left = mask (-0.61, 300.0) + mask (-0.61, 140.0);
    // With chaos only straight ahead the two sides tie, and the tie turns the rover right by 12
    // degrees.
    const double ahead = mask (0.0, 260.0);
    // Away from the chaos at once; the wander and the slope only once the driver has let go a while.
    const double chaosTurn = ahead * (left >= right ? 12.0 : -12.0) + (left - right) * 10.0;
    const double fade = worlds::autopilotFade (clock - lastSteerClock);
    return (chaosTurn + fade * (std::sin (0.11 * clock) * 4.5 + slope)) * degrees;
}

void IceWorld::step (double dt)
{
    clock += dt;
    face::meterLevels (ear, dt);
    speed = (float) worlds::ease (speed, speedFor (gear, turbo), dt, 0.45);
    storm = (float) worlds::ease (storm, stormFor (gear, turbo), dt, 0.7);
    const double avoid = avoidance (std::sin (heading), -std::cos (heading));

    double turn;
    if (std::abs (steer) > 0.001f)
    {
        lastSteerClock = clock;
        turn = steer * 25.0 * degrees;
    }
    else
        turn = autopilotTurn();
    // Avoidance is added to either kind of turn, so the steel still pushes while the keys are
    // held. The lambda returns the member list by reference, and its contents last only until the
    // next refill.
    worlds::driveOn (
        turn + avoid, speed, dt, turnRate, heading, x, z, odometer, [this](double px, double pz) -> const auto& {
            structuresNear (px, pz, 1, nearby);
            return nearby;
        });

    worlds::rideEye ([this] (double px, double pz, double d) { return heightAt (px, pz, d); }, x, z, heading, dt, eyeHeight, pitch);
}

std::string IceWorld::describe (double radius) const
{
    std::vector<Structure> list;
    structuresNear (x, z, (int) std::ceil (radius / structureCell), list);
    return worlds::describeNear (
        list, [] (const Structure& s) { return structureNames[(size_t) s.kind]; }, x, z, radius);
}

float IceWorld::chaosMask (double px, double pz) const noexcept
{
    if (! field.built)
        return 0.0f;
    return ss (0.66f, 0.74f, worlds::sampleLayer (field, px, pz, layers()[1])[3]);
}

float IceWorld::chaos (double px, double pz, float mask, float green) noexcept
{
    if (mask < 0.005f)
        return 0.0f;
    const long long fx = floorDiv (px, chaosCell), fz = floorDiv (pz, chaosCell);
    // 47500 cells of 14 m make 665 km, the same as 9500 structure cells of 70 m, so both patterns
    // repeat over one distance.
    const int cx = worlds::wrapCell (fx, 47500), cz = worlds::wrapCell (fz, 47500);
    const float ex = glsl::hcell (cx, cz, 31) <= 0.78f ? 1.0f : 0.0f;
    const float h32 = glsl::hcell (cx, cz, 32);
    const float height = 0.6f + 3.6f * h32 * h32;
    const float tiltX = (glsl::hcell (cx, cz, 33) - 0.5f) * 0.45f, tiltZ = (glsl::hcell (cx, cz, 34) - 0.5f) * 0.45f;
    const float margin = 0.08f + 0.10f * glsl::hcell (cx, cz, 35);
    const float ux = (float) (px / chaosCell - (double) fx), uz = (float) (pz / chaosCell - (double) fz);
    const float mx = std::min (ux, 1.0f - ux), my = std::min (uz, 1.0f - uz);
    // The margin is at most 0.18 and the rise 0.16 wide, so a block has its full height from 0.34
    // of a cell inwards, short of the centre at 0.5.
    const float plateau = ss (margin, margin + 0.16f, mx) * ss (margin, margin + 0.16f, my);
    const float top = height + (tiltX * (ux - 0.5f) + tiltZ * (uz - 0.5f)) * 14.0f;
    // Where no block stands, a mask of 1 and a green of 0.5 leave the ground 0.8 m lower.
    return mask * (ex * plateau * top + (green - 0.5f) * 1.2f - 0.8f);
}

bool IceWorld::structureAt (int cellX, int cellZ, Structure& s) const noexcept
{
    const auto cell = structCell (cellX, cellZ);
    if (! cell.present)
        return false;
    s = { (cellX + cell.footX) * structureCell, (cellZ + cell.footZ) * structureCell, cell.radius, cell.scale, cell.kind, cellX, cellZ };
    return true;
}

float IceWorld::footDrift (double px, double pz, float mask) const noexcept
{
    Structure s;
    if (! structureAt ((int) floorDiv (px, structureCell), (int) floorDiv (pz, structureCell), s))
        return 0.0f;
    const double r2 = (px - s.x) * (px - s.x) + (pz - s.z) * (pz - s.z);
    const double spread = s.radius + 1.5;
    return (float) (0.55 * s.scale * std::exp (-r2 / (2.0 * spread * spread))) * (1.0f - mask);
}

float IceWorld::heightAt (double px, double pz, double dist) const noexcept
{
    if (! field.built)
        return 0.0f;
    const auto l = layers();
    const auto a = worlds::sampleLayer (field, px, pz, l[0]);
    const auto b = worlds::sampleLayer (field, px, pz, l[1]);
    const auto c = worlds::sampleLayer (field, px, pz, l[2]);
    const float d = (float) dist;
    float h = (a[3] - 0.5f) * 70.0f;
    h += (b[0] - 0.5f) * 30.0f * (0.3f + 0.7f * a[1]);
    h += (a[0] - 0.5f) * 24.0f * ss (0.55f, 0.8f, a[2]);
    float dune = ((c[0] - 0.5f) * 1.6f + (c[2] - 0.5f) * 0.6f) * (1.0f - ss (600.0f, 2000.0f, d));
    const float fade3 = 1.0f - ss (250.0f, 600.0f, d);
    // From 600 m on the fourth layer has faded to nothing, so its sample is skipped.
    if (fade3 > 0.0f)
    {
        const auto fine = worlds::sampleLayer (field, px, pz, l[3]);
        dune += ((fine[0] - 0.5f) * 1.1f + (fine[2] - 0.5f) * 0.9f + (fine[1] - 0.5f) * 0.4f) * fade3;
    }
    h += dune;
    // Shifts only the across coordinate, by up to 80 m and differently from place to place, which
    // bends the ridges.
    const double warp = (b[2] - 0.5f) * 160.0f;
    for (const auto& f : lineaFamilies)
        h += lineaFam (f, f.acrossX * px + f.acrossZ * pz + warp, f.alongX * px + f.alongZ * pz);
    // The thresholds must match chaosMask(), or steel would be kept out of a different area than
    // the one broken into blocks.
    const float cm = ss (0.66f, 0.74f, b[3]) * (1.0f - ss (700.0f, 900.0f, d));
    if (d < 900.0f)
        h += chaos (px, pz, cm, c[1]);
    if (d < 400.0f)
        h += footDrift (px, pz, cm) * (1.0f - ss (300.0f, 400.0f, d));
    return h;
}

void IceWorld::structuresNear (double px, double pz, int n, std::vector<Structure>& list) const
{
    list.clear();
    const int ci = (int) floorDiv (px, structureCell), cj = (int) floorDiv (pz, structureCell);
    Structure s;
    for (int j = cj - n; j <= cj + n; ++j)
        for (int i = ci - n; i <= ci + n; ++i)
            if (structureAt (i, j, s) && chaosMask (s.x, s.z) <= 0.02f)
                list.push_back (s);
}

void IceWorld::structureInstances (int i0, int j0, std::array<std::vector<float>, 4>& lists) const
{
    for (auto& list : lists)
        list.clear();
    Structure s;
    // The 48 must equal IceScene::window, which sizes the instance buffers and centres the window.
    // The chaos test is the one in structuresNear(), so the steel drawn is also the steel avoided.
    for (int j = j0; j < j0 + 48; ++j)
        for (int i = i0; i < i0 + 48; ++i)
            if (structureAt (i, j, s) && chaosMask (s.x, s.z) <= 0.02f)
                lists[(size_t) s.kind].insert (lists[(size_t) s.kind].end(), { (float) i, (float) j });
}

double IceWorld::avoidance (double fx, double fz)
{
    // Overwrites the same list that step() refills for driveOn(), so nothing may rely on its
    // contents afterwards.
    structuresNear (x, z, 2, nearby);
    return worlds::avoidanceTurn (nearby, x, z, fx, fz);
}
} // namespace kelbry
