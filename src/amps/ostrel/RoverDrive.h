#pragma once

// The scene of a rover world (Plains, Ice) as a windscreen drives it: the controls go to the
// world, each frame steps it, settling resets it in place. The worlds' pictures are not drawn
// yet, so the GL build fails with a reason and the windscreen keeps its CPU view.

#include "gl/Drive.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ostrel
{
/** World: a rover world with its gear, turbo, steering, ear and place, step, reset, build,
    speedFor and describe; hearing names its flag for the guitar being heard. */
template <typename World, bool World::*hearing>
class RoverDrive : public Drive
{
public:
    const char* name() const override { return worldName; }
    int gearCount() const override { return state.gearCount; }
    int setGear (int gear) override
    {
        state.gear = std::clamp (gear, 1, state.gearCount);
        return state.gear;
    }
    void setTurbo (bool on) override { state.turbo = on; }
    void setSteer (float s) override { state.steer = std::clamp (s, -1.0f, 1.0f); }
    void setParked (bool) override {}
    void setWipers (int) override {}
    void setSearchlights (bool, bool) override {}
    void hear (float level, float attack) override
    {
        state.ear.peak = std::max (std::abs (level), state.ear.peak);
        state.ear.attack = std::max (attack, state.ear.attack);
    }
    void setAux (double) override {}
    void setHearing (bool on) override { state.*hearing = on; }
    void advance (double dt) override { state.step (dt); }
    void settle (int gear, bool turbo) override { state.reset (state.x, state.z, state.heading, gear, turbo); }
    void startAt (double x, double z, double heading) override
    {
        state.build();
        state.reset (x, z, heading, state.gear, state.turbo);
    }
    void setClock (double, double) override {}
    float speed() const override { return state.speed; }
    float speedFor (int gear, bool turbo) const override { return state.speedFor (gear, turbo); }
    double tau() const override { return 0.45; }
    int cpuStyle() const override { return style; }
    std::string describe (double radius) const override { return state.describe (radius); }
    bool build() override
    {
        // The picture's programs are not assembled into a scene yet; building the field set
        // now would only cost the GL thread a second before failing.
        errorText = std::string ("the ") + worldName + " world is not drawn yet";
        return false;
    }
    std::string error() const override { return errorText; }
    void release() override {}
    void render (int, int, float, unsigned, int, int) override {}
    float frameMs() const override { return -1.0f; }
    bool readPixels (std::vector<std::uint8_t>&, int&, int&) override { return false; }
    int pixelWidth() const override { return 0; }
    int pixelHeight() const override { return 0; }
    void setPasses (int n) override { drawCount = std::clamp (n, 1, 16); }
    bool complete() const override { return false; }
    void setLive (bool) override {}
    bool hitTest (float, float) const override { return true; }

    const World& world() const noexcept { return state; }
    World& world() noexcept { return state; }
    int passes() const noexcept { return drawCount; }

protected:
    RoverDrive (const char* name, int cpuStyle, int gearCount) : state (gearCount), worldName (name), style (cpuStyle) {}

    World state;

private:
    const char* worldName;
    int style;
    int drawCount = 1;
    std::string errorText;
};
} // namespace ostrel
