#pragma once

// The Titan world as numbers: a vehicle on a wide sea broken by land, steered by the player
// or, left alone, by an autopilot that keeps off the land; rain fields and buoys ahead, the
// heard guitar's lightning, and the rain-wet windscreen with its wipers. Deterministic: every
// choice comes from a seeded generator or from the clock and the place, so first frames and
// stills repeat exactly.

#include "amps/ostrel/titan/Glass.h"
#include "face/SceneLevels.h"
#include "gl/Scene.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tamsel
{
/** A train of events, each starting where the one before ended, with lengths drawn from a hash
    of the seed and the event number. */
struct Renewal
{
    int seed = 0;
    double minimum = 0.0, range = 0.0, power = 1.0;
    int count = 0;
    double lastStart = 0.0;

    struct Event
    {
        int n = 0;
        double since = 0.0; ///< seconds since the event began
        double length = 0.0;
    };

    /** The event running at t; a time before the last start begins again from event 0. */
    Event at (double t) noexcept;
    /** Length of event n. */
    double lengthOf (int n) const noexcept;
};

/** A lightning flash for the sky: how bright, where across the horizon and how wide. */
struct Flash
{
    double intensity = 0.0;
    double offset = 0.0;
    double width = 0.0;
    bool flag = false;
};

/** One wave of the sea's ripple texture: an integer wave vector over the 256-texel tile, so the
    texture tiles, with its length, amplitude and phase. */
struct RippleWave
{
    int kx = 0, kz = 0;
    double length = 0.0, amplitude = 0.0, phase = 0.0;
};

/** The 46 distinct waves drawn from the ripple stream. */
std::vector<RippleWave> rippleWaves();

class TitanState
{
public:
    static constexpr int texelSide = 256;
    static constexpr int maxDrops = 180, maxTrails = 900;
    static constexpr std::array<double, 4> gearSpeeds { 2.4, 5.0, 8.6, 13.5 };

    struct Field
    {
        double x = 0.0, z = 0.0, radius = 0.0, birth = 0.0, phase = 0.0;
        bool operator== (const Field&) const = default;
    };
    struct Buoy
    {
        double x = 0.0, z = 0.0;
        int kind = 0; ///< 0 red, 1 green, 2 amber
        double phase = 0.0;
        bool operator== (const Buoy&) const = default;
    };
    struct Drop
    {
        double x = 0.0, y = 0.0, radius = 0.0, baseRadius = 0.0, age = 0.0, life = 0.0, phase = 0.0, slideFactor = 0.0,
               lastX = 0.0, lastY = 0.0;
        bool operator== (const Drop&) const = default;
    };
    struct Trail
    {
        double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0, width = 0.0, time = 0.0;
        bool operator== (const Trail&) const = default;
    };

    /** Takes the lineup's channel-pair count, clamped to 1..4. */
    explicit TitanState (int gearCount = 4);

    bool prepared = false, started = false;
    std::vector<std::uint8_t> noise, ripple; ///< 256 x 256 RGBA8 each, rows first
    double rippleSlope = 1.0;
    double startX = 100000.0, startZ = 100000.0;

    double x = 0.0, z = 0.0, heading = 0.0;
    double t = 0.0, distance = 0.0;
    double speed = 2.4, turboGlow = 0.0, down = 1.0, swell = 0.0, yawRate = 0.0, camY = 2.6;
    double pitch = 0.0, roll = 0.0, inField = 0.0, white = 0.0;
    int gearCount = 4, gear = 1;
    bool turbo = false;
    float steer = 0.0f;
    double lastSteerTime = -10.0, wanderPhase = 0.7;
    std::uint32_t objectSeed = 1, rainSeed = 3;
    std::vector<Field> fields;
    std::vector<Buoy> buoys;
    double nextFieldTime = 3.0, nextGateTime = 7.0, nextAmberTime = 16.0;

    std::vector<Drop> drops;
    std::vector<Trail> trails;
    double dropDue = 0.0, rainSince = 0.0;
    double wipeStart = -1e9, previousWipeStart = -1e9, nextIntermittentWipe = 60.0;
    /** Any number outside the four behaves as INT. */
    scenery::Wipers wiperMode = scenery::Wipers::interval;
    double stroke = 1.0, rest = 0.3, previousStroke = 1.0, previousRest = 0.3;

    bool leftLight = false, rightLight = false;
    double leftLightLevel = 0.0, rightLightLevel = 0.0;
    worlds::Ear ear;
    double lastFlashTime = -1e9;
    int flashCount = 0;
    Renewal satTimer { 20903, 20.0, 20.0, 1.0 };
    Renewal eruptTimer { 32273, 34.0, 30.0, 1.0 };
    Renewal sweepTimer { 23130, 8.0, 8.0, 1.0 };
    Renewal flashTimer { 16154, 0.9, 4.6, 1.6 };

    /** Builds the texels and chooses the start place, once; begins the first run there. */
    void prepare();
    void beginRun (double x, double z, double heading, int gear, bool turbo);
    /** Snaps speed, lights and ear to the given gear without moving the clock. */
    void settle (int gear, bool turbo);
    void setClock (double t, double distance);
    void step (double dt);

    /** Steady speed of a gear (clamped), doubled with turbo. */
    double steadySpeed (int gear, bool turbo) const noexcept;

    /** Share of land at a world place, 0..1. */
    double land (double x, double z) const noexcept;
    /** Land at distance metres along heading + bearing degrees from (x, z). */
    double landAt (double x, double z, double heading, double bearingDegrees, double distance) const noexcept;
    /** A bilinear, wrapping read of one noise channel, 0..1. */
    double sampleNoise (int channel, double u, double v) const noexcept;

    void updateObjects (double dt);

    /** The wipe's phase at t, reading the previous wipe for times before the current one began. */
    WipePhase wipeAt (double t) const noexcept;
    /** Adds one rain drop to the glass; a heavy one lands lower and larger. */
    void spawnDrop (bool heavy);
    /** Wipers, rain, sliding, merging and removal on the glass over dt > 0 seconds. */
    void stepGlass (double dt);

    Flash flashAt (double t) noexcept;
    double eruptAt (double t) noexcept;
    double satVisAt (double t) noexcept;
    juce::Point<double> sweepAt (double t) noexcept;

private:
    void buildNoise();
    void buildRipple();
    void chooseStart();
    void runWiperSchedule();
    void quietEar() noexcept;
    juce::Point<double> ahead (double distance, double side) const noexcept;
};
} // namespace tamsel
