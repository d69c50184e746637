#pragma once

// The Kelbry amp's world, its ground: snow and blue ice over swells and uplands, crossed by long
// double ridges (lineae), broken into tilted blocks in patches (chaos), and dotted with steel
// structures in groups; and the rover crossing it: the gear lever picks the speed and the snowfall,
// turbo doubles the one and thickens the other, the keys steer, and when nobody steers the
// autopilot keeps off the chaos, drifts down the lower ground and swerves round the steel ahead.
// The height here and in "ice/height.glsl" is one function; the GPU's also
// bends the ground away with the moon's curvature, which the rover's CPU mirror leaves out.

#include "amps/ostrel/worlds/Terrain.h"
#include "face/SceneLevels.h"

#include <array>
#include <string>
#include <vector>

namespace kelbry
{
/** One steel structure, at most one per 70 m cell. */
struct Structure
{
    double x = 0.0, z = 0.0; ///< its foot
    float radius = 0.0f, scale = 1.0f;
    int kind = 0; ///< 0 mast, 1 gantry, 2 dish, 3 module
    int cellX = 0, cellZ = 0;
};

inline constexpr std::array<const char*, 4> structureNames { "mast", "gantry", "dish", "module" };

/** What a 70 m cell holds, as the programs work it out. */
struct StructureCell
{
    bool present = false;
    int kind = 0;
    double footX = 0.0, footZ = 0.0; ///< inside the cell, 0..1
    float scale = 1.0f, angle = 0.0f, radius = 0.0f;
};
StructureCell structCell (int cellX, int cellZ) noexcept;

/** One family of lineae. */
struct LineaFamily
{
    double acrossX, acrossZ, alongX, alongZ, period, length;
    std::uint32_t salt;
};
inline constexpr std::array<LineaFamily, 2> lineaFamilies { { { 0.904752, 0.425939, -0.425939, 0.904752, 1100.0, 1600.0, 101 },
                                                              { -0.370181, 0.928960, -0.928960, -0.370181, 1700.0, 2300.0, 202 } } };

/** A family's height where the point lies s metres across its lines and t along them. */
float lineaFam (const LineaFamily& family, double s, double t) noexcept;

/** The camera-relative uniforms of the Ice height: the engine's group, the fourth layer, and
    the offsets and bases of the lineae, chaos and structure cells. */
struct IceHeightUniforms
{
    worlds::HeightUniforms ground;
    std::array<float, 2> texOff3 {};
    std::array<float, 4> linOff {};
    std::array<int, 2> linBase {};
    std::array<float, 2> chaosOff {}, structOff {};
    std::array<int, 2> chaosBase {}, structBase {};
};

class IceWorld
{
public:
    static constexpr std::array<float, 3> gearSpeeds { 2.4f, 6.2f, 13.5f };
    /** Snowfall by gear counted down from the top gear (the last entry), without and with turbo. */
    static constexpr std::array<float, 3> stormCalm { 0.0f, 0.25f, 0.45f }, stormTurbo { 0.45f, 0.72f, 1.0f };

    static constexpr double layer0 = 7000.0, layer1 = 1250.0, layer2 = 190.0, layer3 = 50.0;
    static constexpr double chaosCell = 14.0, structureCell = 70.0, curvatureRadius = 1560000.0;
    static constexpr std::array<float, 4> structureRadii { 2.4f, 6.0f, 2.8f, 3.4f };

    /** The Ice field recipe: the engine's with the detail streaked along x. */
    static worlds::FieldRecipe recipe();
    /** Averages each row of a 256 x 256 field over five texels along x, wrapping. */
    static void streakDetail (std::vector<float>& detail);
    static std::array<worlds::HeightLayer, 4> layers();
    static IceHeightUniforms heightUniforms (double x, double z) noexcept;

    /** The gear count is clamped to 1..3. */
    explicit IceWorld (int gearCount = 3);

    /** Builds the field set once and resets at the current place; later calls do nothing. */
    void build();
    /** Puts the rover at a place with a gear and turbo in their steady state, then steps 0 s. */
    void reset (double x, double z, double heading, int gear, bool turbo);
    void step (double dt);

    /** Steady speed of a gear (clamped to 1..gearCount), doubled with turbo. */
    float speedFor (int gear, bool turbo) const noexcept;
    float stormFor (int gear, bool turbo) const noexcept;
    /** The structures within radius of the rover, "kind x z dx dz d" lines. */
    std::string describe (double radius) const;

    /** Ground height at an absolute point its distance from the eye given; no curvature; 0
        while the fields are not built. */
    float heightAt (double x, double z, double distance) const noexcept;
    /** The chaos mask of the 1250 m layer (0 before the fields exist). */
    float chaosMask (double x, double z) const noexcept;
    /** The chaos blocks' height at a point for a mask and the 190 m layer's green. */
    static float chaos (double x, double z, float mask, float layerGreen) noexcept;
    /** The structure of a 70 m cell, its foot in world metres. */
    bool structureAt (int cellX, int cellZ, Structure& structure) const noexcept;
    /** Snow drifted round the foot of the structure of the point's cell, times (1 - mask). */
    float footDrift (double x, double z, float mask) const noexcept;
    /** Structures of the (2n + 1)^2 cells round a place, rows by z then x, none in chaos. */
    void structuresNear (double x, double z, int n, std::vector<Structure>& list) const;
    /** The cells of the 48 x 48 window from a first cell, as float pairs per kind, none in chaos. */
    void structureInstances (int cellX, int cellZ, std::array<std::vector<float>, 4>& lists) const;
    /** The turn away from the structures of the 5 x 5 cells round the rover, radians. */
    double avoidance (double forwardX, double forwardZ);

    worlds::TerrainField field;
    double x = 31500.0, z = 3000.0, heading = 0.0, pitch = 0.0;
    double eyeHeight = 0.0; ///< 0 until the first step
    double odometer = 0.0, clock = 0.0;
    float speed = 2.4f, storm = 0.0f;
    worlds::Ear ear;
    bool hearing = false;
    int gearCount = 3, gear = 1;
    bool turbo = false;
    float steer = 0.0f;
    double turnRate = 0.0, lastSteerClock = -10.0;
    std::vector<Structure> nearby;

private:
    double autopilotTurn() const noexcept;
};
} // namespace kelbry
