#pragma once

// The Ostrel amp's world as numbers: a rover on a dusty plain of swells, hills, mountains,
// mesas, canyons, dunes and craters, past derelict vehicles (relics). The gear lever picks the
// speed, turbo doubles it and raises a storm, the keys steer, and when nobody steers it wanders
// down the lower ground, swerving round the relics ahead. The height here and in
// "plains/height.glsl" is one function, so what the eye stands on is what is drawn.

#include "amps/ostrel/worlds/Terrain.h"
#include "face/SceneLevels.h"

#include <array>
#include <string>
#include <vector>

namespace ostrel
{
/** One derelict vehicle, at most one per 532 m cell. */
struct Relic
{
    double x = 0.0, z = 0.0; ///< its foot
    float radius = 0.0f;
    int kind = 0;
    int cellX = 0, cellZ = 0; ///< unwrapped
};

struct RelicKind
{
    const char* name;
    float radius;
};
inline constexpr std::array<RelicKind, 4> relicKinds { { { "zivuz", 1.7f }, { "small-rover", 0.5f }, { "lander", 3.2f }, { "winged-rover", 1.4f } } };

/** Gears of a lineup: half its entries (each gear with and without turbo). */
int gearsFor (int lineupEntries) noexcept;

class PlainsWorld
{
public:
    static constexpr double layer0 = 7000.0, layer1 = 1250.0, layer2 = 190.0;
    static constexpr double craterCell = 350.0, relicCell = 532.0;
    static constexpr std::array<float, 3> gearSpeeds { 2.4f, 6.2f, 13.5f };
    static constexpr std::array<float, 3> stormTable { 0.25f, 0.6f, 1.0f };

    /** The gear count is clamped to 1..3. */
    explicit PlainsWorld (int gearCount);

    /** The Plains field recipe of the terrain engine. */
    static worlds::FieldRecipe recipe();
    /** The three height layers with their fixed offsets. */
    static std::array<worlds::HeightLayer, 3> layers();

    void reset (double x, double z, double heading, int gear, bool turbo);
    void step (double dt);
    /** Builds the field set once and resets at the current place. */
    void build();

    /** Ground height at an absolute point, its horizontal distance from the eye given (for the
        dunes); 0 while the field set is not built. */
    float heightAt (double x, double z, double distance) const noexcept;
    /** The crater term at an absolute point, for a crater mask. */
    float crater (double x, double z, float mask) const noexcept;
    /** The relic of a 532 m cell, if one stands there. */
    bool relicAt (int cellX, int cellZ, Relic& relic) const noexcept;
    /** Every relic of the (2n + 1)^2 cells round a place, rows first. */
    void relicsNear (double x, double z, int n, std::vector<Relic>& list) const;
    /** The turn away from the relics ahead, radians, clamped to +-50 degrees. */
    double avoidance (double forwardX, double forwardZ);
    /** The same for a given list of relics round (x, z). */
    static double avoidanceOf (const std::vector<Relic>& relics, double x, double z, double forwardX, double forwardZ) noexcept;
    /** The relic cells of the 4 x 4 block from (i0, j0), as float pairs per kind, for the renderer. */
    void relicInstances (int i0, int j0, std::array<std::vector<float>, 4>& lists) const;
    /** The relics within radius metres: "kind x z dx dz d" lines. */
    std::string describe (double radius) const;

    float speedFor (int gear, bool turbo) const noexcept;
    float stormFor (int gear, bool turbo) const noexcept;

    worlds::TerrainField field;
    double x = 31500.0, z = 3000.0, heading = 0.0, pitch = 0.0, eye = 0.0;
    double travel = 0.0, time = 0.0;
    float speed = 2.4f, storm = 0.0f;
    worlds::Ear ear;
    bool lit = false;
    int gearCount = 1, gear = 1;
    bool turbo = false;
    float steer = 0.0f;
    double yawRate = 0.0, lastSteerTime = -10.0;
    std::vector<Relic> nearby;

private:
    struct Masks
    {
        float mountain, mesa, canyon, crater;
    };
    Masks masksAt (double x, double z) const noexcept;
};
} // namespace ostrel
