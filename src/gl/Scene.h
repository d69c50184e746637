#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scenery
{
/** The wipers' setting; the numbers are those the dashboard's keys store as "wipers". */
enum class Wipers
{
    off = 0,
    interval = 1,
    low = 2,
    high = 3
};

/** The scene a windscreen shows: a world moving past the glass, or the Corvane sky and craft.
    The scene owns its simulation and its GL objects; the windscreen owns the scene, feeds it
    the driver's controls and the heard guitar every frame on its render thread, steps it,
    asks it to draw and reads its statistics. The message thread calls only name, gearCount,
    speedFor, tau, cpuStyle, hitTest and the destructor, which read what construction fixed.
    Units: metres, seconds, m/s; gears count from 1. No operation throws. */
class Scene
{
public:
    /** GL objects must already be released. */
    virtual ~Scene() = default;

    /** "Titan", "Plains", "Ice", "Halvor": written before ": " in GPU-log lines. */
    virtual const char* name() const = 0;
    /** At least 1. */
    virtual int gearCount() const = 0;
    /** Clamps to 1..gearCount, stores it as the wanted gear and returns it; no jump in speed. */
    virtual int setGear (int gear) = 0;
    /** Turbo doubles the steady speed of every gear. */
    virtual void setTurbo (bool on) = 0;
    virtual void setSteer (float steer) = 0;
    virtual void setParked (bool parked) = 0;
    virtual void setWipers (Wipers mode) = 0;
    virtual void setSearchlights (bool left, bool right) = 0;
    /** The scene keeps the largest |level| and attack heard since its last step. */
    virtual void hear (float level, float attack) = 0;
    /** Whether the guitar is being heard. */
    virtual void setHearing (bool hearing) = 0;
    virtual void advance (double dt) = 0;
    /** Jumps to the steady state of the gear and turbo without stepping the clock. */
    virtual void settle (int gear, bool turbo) = 0;
    virtual void startAt (double x, double z, double heading) = 0;
    virtual void setClock (double seconds, double metres) = 0;
    /** Current speed, m/s. */
    virtual float speed() const = 0;
    /** Steady speed of a gear (clamped to 1..gearCount), m/s; doubled with turbo. */
    virtual float speedFor (int gear, bool turbo) const = 0;
    /** Time constant of speed changes, seconds. */
    virtual double tau() const = 0;
    /** The style of the landscape the windscreen draws on the CPU. */
    virtual int cpuStyle() const = 0;
    /** One line per scene object within the radius; empty when there are none. */
    virtual std::string describe (double radius) const = 0;
    /** Computes what build uploads that needs no GL (a world's fields, its noise tiles), on any
        one thread, before build and while no other operation runs; build does it itself when it
        was not called. */
    virtual void prepare() {}
    /** Builds programs, buffers and textures in the GL context current on this thread. */
    virtual bool build() = 0;
    /** Why build failed; empty when it did not. */
    virtual std::string error() const = 0;
    /** Frees every GL object, with the same context current. */
    virtual void release() = 0;
    /** Draws width x height pixels at (x, y) of frame buffer target, rendering internally at
        round(size x scale) (at least 2 x 2); nothing before a successful build or below size 1. */
    virtual void render (int width, int height, float scale, unsigned target, int x, int y) = 0;
    /** GPU time of the last measured frame, ms; negative while nothing was measured. */
    virtual float frameMs() const = 0;
    /** The scene's own frame: RGBA8, rows bottom-up, packed; false when there is none yet. */
    virtual bool readPixels (std::vector<std::uint8_t>& out, int& width, int& height) = 0;
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
    /** Quality level. */
    virtual void setPasses (int passes) = 0;
    /** The last frame shows the whole scene: false until a build succeeded. */
    virtual bool complete() const = 0;
    /** False while a still picture is being made. */
    virtual void setLive (bool live) = 0;
    /** Whether its frames lie seconds apart (a software renderer's are paced so): what a scene
        takes in a piece a frame is then better taken whole in the frame at hand. */
    virtual void setFramesApart (bool apart) { (void) apart; }
    /** Whether the point (u, v) of the view, 0..1 from the top left, belongs to the scene. */
    virtual bool hitTest (float u, float v) const = 0;
};
} // namespace scenery
