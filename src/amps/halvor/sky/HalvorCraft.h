#pragma once

#include "amps/halvor/sky/CraftFiles.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace halvor
{
/** A hash of a number's integer part into [0, 1); NaN and ∞ give 0.11478774505667388. */
double hash01 (double x);

/** The craft traffic around the viewer's ship: five kinds, each with at most one encounter at
    a time, planned to meet the ship's predicted track, flown along a straight line while each
    member dodges the hull, then faded out until the kind's next turn. Positions in world
    units; shapes, hull and clearances in metres (thousandths of a unit). Deterministic: every
    choice comes from hash01 of fixed seeds.

    Render thread only, through the view. */
class HalvorCraft
{
public:
    static constexpr int kindCount = 5;

    /** The viewer's ship as the traffic plans and dodges around it. */
    struct Ship
    {
        double x = 0, y = 0, z = 0;
        double heading = 0;
        double speed = 0.034;
        double deckHeight = -1.25;
        bool hasCourse = false;
        double coursePointX = 0, coursePointZ = 0;
        double courseSin = 0, courseCos = 1;
        int courseSense = 1;
        bool turnKnown = false;
        double turnRate = 0, turnDemand = 0;
        double turnTimeConstant = 0.7;
        /** Poses ahead at equal steps, four doubles each: seconds from now, x, z, heading. */
        std::function<std::vector<double>()> track;
    };

    /** One row of the kind table. Speeds in units per second, m in metres. */
    struct Kind
    {
        const char* name;
        double firstSpawn, waitMin, waitMax, speed;
        double lateralMin, lateralMax, farChance, farFactor;
        bool onDeck; ///< flies at the deck height + 0.9, not beside the ship's height
        double heightMin, heightMax, crossMin, crossMax, meetMin, meetMax, leastStart;
        bool swarm;
        double type1Chance, type2Chance, halfLength, clearanceM, lookAheadS, dodgeSpeedM;
        double climbLeastM, climbMostM, accelerationM;
        int preferredVertical;
        double yawLimit, yawRateLimit; ///< 0: the yaw stays on the group's heading
        double pulseStrength;          ///< 0: no pulse
    };
    static const std::array<Kind, kindCount> kinds;

    struct Vec3
    {
        double x = 0, y = 0, z = 0;
        bool operator== (const Vec3&) const = default;
    };

    /** A kind as its description gave it. */
    struct Record
    {
        bool present = false;
        std::vector<CraftSpec::Part> parts;
        std::vector<CraftSpec::Shape> shapes;
        std::array<CraftSpec::Vec4, 16> channels {}; ///< A[0..7], then B[0..7]
        double radius = 0;                           ///< metres, round every shape
        bool operator== (const Record&) const = default;
    };

    struct SavedDodge
    {
        double side = 0, vertical = 0, time = 0;
        bool valid = false;
        bool operator== (const SavedDodge&) const = default;
    };

    struct Member
    {
        Vec3 formation; ///< units from the group's centre
        double scale = 1, phase = 0, spin = 0;
        Vec3 escape;   ///< units from the formation place
        Vec3 velocity; ///< units per second, relative to the group
        Vec3 side;     ///< horizontal dodge direction
        double sideSign = 0, vertical = 0;
        double clearTime = 0;
        bool dodging = false;
        SavedDodge saved;
        double pulse = 0, pulseTrigger = 0;
        double tiltX = 0, tiltZ = 0;
        double yaw = 0, yawRate = 0, bank = 0, pitch = 0;
        double nearest = 1e9; ///< m, the least hull distance of the last look-ahead
        double throttle = 0;
        bool operator== (const Member&) const = default;
    };

    struct Encounter
    {
        int kind = 0;
        double createdAt = 0, t0 = 0;
        Vec3 meeting;
        double heading = 0, speed = 0;
        std::vector<Member> members;
        double fade = 0;
        bool leaving = false, active = false;
        bool operator== (const Encounter&) const = default;
    };

    /** A member in the world: position, the images of the model's x, y and z axes (columns),
        scale, phase and the glow pulse ("jet"). */
    struct Frame
    {
        Vec3 position;
        std::array<double, 9> rotation {};
        double scale = 1, phase = 0, jet = 0;
    };

    /** A hard shape in the world: points in units, radius in metres. */
    struct WorldShape
    {
        Vec3 a, b;
        bool capsule = false;
        double radiusM = 0;
    };

    /** A ship pose of the short track: position and the heading's sine and cosine. */
    struct Pose
    {
        double x = 0, y = 0, z = 0, sinH = 0, cosH = 1;
    };

    struct Approach
    {
        double distanceM = 1e9;
        int index = 0;
    };

    /** One member to draw. */
    struct Instance
    {
        std::int32_t kind = 0;
        double x = 0, y = 0, z = 0;
        std::array<double, 9> rotation {};
        double scale = 1, phase = 0, jet = 0, fade = 0, distance = 0;
    };

    HalvorCraft();

    /** Hands the ship over and moves the traffic on by dt seconds (0 only hands it over and
        plans what is due). */
    void step (double dt, const Ship& ship);
    /** Plans the kind's next encounter; false when no meeting time survives. */
    bool spawn (int kind);
    /** The ship's next 30 s at 0.25 s steps, 121 poses, from its turn and turn demand. */
    std::vector<Pose> shipTrack() const;
    Frame memberFrame (const Encounter& e, const Member& m) const;
    std::vector<WorldShape> memberShapes (int kind, const Frame& frame, double t) const;
    /** Metres from the shapes, moved by offset (units), to the ship's hull box; 1e9 with none. */
    static double hullDistance (const std::vector<WorldShape>& shapes, const Vec3& offset, const Pose& ship);
    Approach closestApproach (const std::vector<WorldShape>& shapes, const Frame& frame, double radiusM,
                              const Vec3& velocity, const std::vector<Pose>& poses, int n, double limitM) const;
    /** Units the shapes must move along direction (±1) from displacement to clear limit m. */
    static double climbNeeded (const std::vector<WorldShape>& shapes, const Vec3& displacement, const Pose& ship,
                               double direction, double limitM);
    void steer (Encounter& e, Member& m, int j, const std::vector<Pose>& poses, double dt);
    void emergencyCheck (Encounter& e, Member& m, const std::vector<Pose>& poses);
    /** The members of every described, active encounter, farthest first. */
    std::vector<Instance> visible() const;
    /** The traffic's record of a kind gets the description. */
    void describe (int kind, CraftSpec spec);

    double clock = 0;
    Ship ship;
    double measuredTurn = 0, lastHeading = 0;
    bool lastHeadingKnown = false;
    std::array<bool, kindCount> enabled { true, true, true, true, true };
    std::array<double, kindCount> nextSpawn {};
    std::array<int, kindCount> spawnCount {};
    bool dodgingEnabled = true;
    std::array<Record, kindCount> records;
    std::array<Encounter, kindCount> encounters;

    /** Every field but the ship's track function. */
    bool operator== (const HalvorCraft& other) const;

private:
    /** A member as its look-ahead sees it: frame, world shapes, world velocity (units per
        second) and the radius of its bounding sphere with 10 m to spare. */
    struct Look
    {
        Frame frame;
        std::vector<WorldShape> shapes;
        Vec3 velocity;
        double radiusM = 0;
    };
    Look lookAt (const Encounter& e, const Member& m) const;
    void startDodge (const Encounter& e, Member& m, const Pose& pose, double sideSign, double vertical);
};
} // namespace halvor
