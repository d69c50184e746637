#pragma once

#include "amps/halvor/sky/Bolt.h"
#include "amps/halvor/sky/Drums.h"
#include "amps/halvor/sky/FrameStats.h"
#include "amps/halvor/sky/HalvorCraft.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace halvor
{
/** The Corvane scene's simulation: a ship cruising along a winding course above a cloud sea,
    with its storm, lightning, storm cells, stations, cockpit dials and note drums. It draws
    nothing; the GL pipeline reads its state. Deterministic: the same options and the same list
    of frame times give the same state, on every machine.

    Render thread only: the scene driver owns it, writes its inputs and steps it once a frame. */
/** The 19 sky colours at a saturation (0.45, 0.72 or 1) and storm level 0 … 1. */
std::array<std::array<float, 3>, 19> palette (double saturation, double storm);

class HalvorView
{
public:
    /** Sky features, in the order of the weights, targets and gates. */
    enum Feature
    {
        glory,
        rays,
        billows,
        mammatus,
        streaks,
        plume,
        boltFeature,
        featureCount
    };

    /** How the view starts; the defaults are what the Corvane editor's scene driver passes. */
    struct Options
    {
        int quality = -1;                      ///< fixed level 0 … 3; negative lets the frame-time governor choose
        int stormAtStart = 0;                  ///< non-zero starts in full storm
        char palette = 'c';                    ///< 'a' saturation 0.45, 'b' 0.72, anything else 1.0
        double sunElevation = 13.0;            ///< degrees, with customSun; clamped to 2 … 88
        double sunAzimuth = 51.51267873219528; ///< degrees, with customSun
        bool customSun = false;
        bool noGlory = false, noRays = false, noBillows = false, noMammatus = false, noStreaks = false,
             noPlume = false, noBolt = false; ///< start that feature switched off
        bool instruments = true;              ///< needle, dials and drums; steering goes through the needle
        bool craft = true;                    ///< the craft traffic runs
        bool gpuGate = true;                  ///< the governor may use GPU frame times
        bool gpuTimesFromDrive = false;       ///< GPU times come from the driver's own timer (implies gpuGate)
    };

    struct Vec3
    {
        double x = 0, y = 0, z = 0;
        bool operator== (const Vec3&) const = default;
    };

    struct Point2
    {
        double x = 0, z = 0;
        bool operator== (const Point2&) const = default;
    };

    /** One course segment of the window the sky shader draws: start and extent. */
    struct Segment
    {
        float x = 0, z = 0, dx = 0, dz = 0;
        bool operator== (const Segment&) const = default;
    };

    static constexpr int corridorSide = 128;
    static constexpr double cruiseSpeed = 0.034; ///< world units per second, one course unit a second

    /** Everything the sky simulation carries from frame to frame, in double precision. Positions
        are on the horizontal plane (x, z), heights relative to the ship's reference height. */
    struct State
    {
        State();

        double time = 0;
        double x = 0, z = 0;
        double heading = 0.55, turnRate = 0, turnDemand = 0;
        double bank = 0, heave = 0, yawWobble = 0;
        int stormOn = 0;
        double storm = 0, stormMid = 0;
        double speed = cruiseSpeed, steer = 0;
        double altitude = 0, altitudeMid = 0, climb = 0;
        int courseDirection = 1;
        double course = 0;       ///< the course distance reached
        double courseDemand = 0; ///< the course's own turn-rate demand (rad/s)
        std::array<double, 3> windLo {}, windHi {};

        Vec3 strike;
        double flashA = 0, glowA = 0;
        Vec3 boltBPoint;
        double flashB = 0, flickerB = 0;
        bolt::Points boltA {}, boltB {};
        double boltAgeA = 9, boltAgeB = 9;
        bool boltAPending = false;

        Vec3 station;
        double stationFade = 0;

        Point2 courseNow;            ///< the course point at the ship's course distance
        double courseSin, courseCos; ///< the course's direction there
        std::array<Segment, 15> window {};
        std::array<float, 15> windowInvLength2 {};
        double firstLift = 0, lastLift = 0;

        std::array<std::uint8_t, corridorSide * corridorSide> corridor {};
        Point2 corridorOrigin;
        std::int64_t corridorTick = -1;

        Vec3 sun;

        Point2 cell;
        double plumeHeight = 0, plumeIntensity = 0, cellAge = -1;
        int cellIndex = -1;
        Point2 plumeDrift;

        std::array<float, featureCount> featureWeight, featureTarget;

        double nextDistantBolt = 2.0;
        int strikeCount = 0, distantBoltCount = 0;
        std::uint32_t rng = 0x7e5a0647u;

        std::vector<Point2> courseCache; ///< the course at whole course units, from 0
        std::map<int, Vec3> stationCache;
        std::vector<double> corridorScratch;

        bool operator== (const State&) const = default;

        /** One simulation step; nothing happens when dt is not above 0. */
        void advance (double dt);

        static double courseHeading (double s);
        /** d heading / d s. */
        static double courseTurn (double s);
        /** The course point at distance s; extends the cache. s ≤ 0 (or not finite) runs
            straight back from the origin. */
        Point2 coursePoint (double s);
        double steerTowardCourse (double t, double px, double pz, double h, double s);
        double advanceCourse (double s, double px, double pz, double h, double dt);
        void updateCorridor();
        void rebuildCorridor();
        static double stationDistance (int n);
        Vec3 stationAt (int n);
        bool clearOfCourse (double px, double pz, double s);
        void updateStation();

        /** Lightning near the ship (bolt A). */
        void strikeNearShip();

    private:
        void distantLightning (double dt);
        void stormCells();
    };

    /** A camera's basis and lens, as the next frame reprojects the last one. */
    struct CameraPose
    {
        Vec3 right, up, forward, position;
        double tanX = 0, tanY = 0, shear = 0;
    };

    /** What persists between frames of the pipeline: the scene rectangle on the target (fractions,
        top down), the lens, and the last camera for temporal blending. The defaults are the
        pipeline's starting values. */
    struct ViewSettings
    {
        double left = 0, top = 54.0 / 941, width = 1.0, height = 592.0 / 941;
        int mode = 2;                        ///< lens: 0 wide, 1 steep, 2 custom
        double tan = 1.125;                  ///< custom lens: tangent of the half-width angle
        double pitch = -0.20943951023931953; ///< custom lens: extra pitch, −12°
        bool historyValid = false;
        CameraPose previous;
        bool previousValid = false;
    };

    /** The camera and render setup of one frame. Viewports are in target pixels, y from the bottom. */
    struct CameraFrame
    {
        int viewportX = 0, viewportY = 0, viewportWidth = 2, viewportHeight = 2;
        int renderWidth = 2, renderHeight = 2;
        double tanX = 0, tanY = 0, shift = 0, lensPitch = 0, centre = 0;
        bool custom = false;
        double shear = 0;
        Vec3 right, up, forward, position;
        double pix = 0;
        int steps = 0;
        double nearStep = 0;
        int virga = 0, relief = 0, taps = 0;
        int frame = 0; ///< 0 … 1023
        double jitterX = 0, jitterY = 0;
        double selfX = 0, selfY = 0; ///< sin and cos of the heading
        double alpha = 1;
        int clamp = 1;
        CameraPose previous;
        double pixFinal = 0, rain = 0, speed = 0, vignette = 0;
    };

    using Colour = std::array<float, 3>;
    using Palette = std::array<Colour, 19>;

    /** A bolt's sphere for the shaders: centre and intensity, and its radius. */
    struct BoltSphere
    {
        float x = 0, y = 0, z = 0, intensity = 0;
        float radius = 0;
    };

    /** The sky features of one frame. */
    struct Features
    {
        std::array<double, 6> intensity {}; ///< glory, rays, billows, mammatus, streaks, plume
        Palette palette {};
        std::array<float, 4> sunTint {};
        std::array<BoltSphere, 2> bolts {};
    };

    /** The light of one frame; heights relative to the camera's. */
    struct Lighting
    {
        Vec3 sunDirection;
        std::array<double, 3> sunColour {}, ambientColour {}, skyColour {};
        std::array<double, 4> strike {}; ///< x, y, z, flashA + 0.18 · glowA
        std::array<double, 4> boltB {};  ///< x, y, z, flashB
        double flickerB = 0;
    };

    /** With the options the Corvane editor's scene driver passes. */
    HalvorView();
    explicit HalvorView (Options options);
    HalvorView (const HalvorView&) = delete;
    HalvorView& operator= (const HalvorView&) = delete;

    /** The per-frame step: loudness and strikes from the heard peak, steering, the state's
        advance, and the instruments. dt 0 or less (or NaN) only refreshes derived values. */
    void hearLevel (double dt);
    /** Eases the six quality gates towards the current level's mask (at once for dt ≤ 0). */
    void easeFeatureGates (double dt);
    /** The light at the ship from both flashes, 0 … 1. */
    double glow() const;
    /** A lightning strike near the ship. */
    void strikeNearShip() { state.strikeNearShip(); }
    /** Dial row i's value (the cabin's dial table); rows it does not compute give the table's default. */
    double gauge (int i) const;
    /** The ship as the craft traffic sees it, with a track function that predicts 360 s ahead. */
    HalvorCraft::Ship shipNow();
    /** The driver's jump to a storm state (its restart): no time passes. */
    void restart (bool stormFlag, bool parked);

    /** The frame's camera on a width × height target (laid out at 2 × 2 at least); the settings
        take it as the previous camera. frameNumber counts the pipeline's frames; stillIndex the
        frames since the view stood still. */
    CameraFrame camera (ViewSettings& settings, int width, int height, std::int64_t frameNumber, int stillIndex, bool still) const;
    /** The frame's sky features; with instruments a strike not seen yet lights the strike lamp. */
    Features features();
    /** The frame's light, from the palette that features just computed. */
    Lighting lighting (const Features& f) const;

    const Options options;
    State state;
    const double saturation;
    int quality = 0;
    const bool qualityFixed;
    std::array<float, 6> gate {};
    /** The frame-time governor; its level closure moves quality and calls levelChanged. */
    FrameStats frameStats;

    std::function<void (int)> levelChanged; ///< called with the new quality level

    // The driver's inputs.
    float peak = 0;     ///< the largest absolute sample heard since the last frame
    double steerIn = 0; ///< −1 … 1
    bool tunerAttached = false, centsValid = false;
    double cents = 0;
    int tunerNote = -1;
    bool needleHeld = false;

    // Derived values.
    double level = 0; ///< smoothed loudness 0 … 1
    double clock = 0;
    double lastStrikeAt = -10;
    double steerTotal = 0;
    double needle = 0; ///< degrees
    double turnShown = 0, bankShown = 0, glowShown = 0, strikeLamp = 0;
    int lastStrikeCount = 0;
    NoteDrums drums;
    /** The other craft of the sky, stepped after the state with the ship as it then stands. */
    HalvorCraft craft;
};
} // namespace halvor
