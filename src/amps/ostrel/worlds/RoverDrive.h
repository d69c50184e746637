#pragma once

// The scene of a rover world (Plains, Ice) as a windscreen drives it: the controls go to the
// world, each frame steps it, settling resets it in place, and the GL slots go to the world's
// scene, which draws it. A world whose scene is void has no picture yet: its GL build fails
// with a reason and the windscreen keeps its CPU view.

#include "gl/Scene.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

namespace ostrel
{
/** World: a rover world with its gear, turbo, steering, ear and place, step, reset, build,
    speedFor and describe; hearing names its flag for the guitar being heard; Renderer draws it
    (made with a pointer to the world). */
template <typename World, bool World::*hearing, typename Renderer>
class RoverDrive : public scenery::Scene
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
    void setWipers (scenery::Wipers) override {}
    void setSearchlights (bool, bool) override {}
    void hear (float level, float attack) override
    {
        state.ear.peak = std::max (std::abs (level), state.ear.peak);
        state.ear.attack = std::max (attack, state.ear.attack);
    }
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
    void prepare() override
    {
        if constexpr (drawn)
            state.build();
    }
    bool build() override
    {
        if constexpr (drawn)
            return scene.build();
        // Building the field set for no picture would only cost the GL thread a second.
        errorText = std::string ("the ") + worldName + " world is not drawn yet";
        return false;
    }
    std::string error() const override
    {
        if constexpr (drawn)
            return scene.error();
        return errorText;
    }
    void release() override
    {
        if constexpr (drawn)
            scene.release();
    }
    void render (int width, int height, float scale, unsigned target, int x, int y) override
    {
        if constexpr (drawn)
            scene.render (width, height, scale, target, x, y);
    }
    float frameMs() const override
    {
        if constexpr (drawn)
            return scene.frameMs();
        return -1.0f;
    }
    bool readPixels (std::vector<std::uint8_t>& out, int& width, int& height) override
    {
        if constexpr (drawn)
            return scene.readPixels (out, width, height);
        return false;
    }
    int pixelWidth() const override
    {
        if constexpr (drawn)
            return scene.pixelWidth();
        return 0;
    }
    int pixelHeight() const override
    {
        if constexpr (drawn)
            return scene.pixelHeight();
        return 0;
    }
    void setPasses (int n) override
    {
        drawCount = std::clamp (n, 1, 16);
        if constexpr (drawn)
            scene.setPasses (drawCount);
    }
    bool complete() const override
    {
        if constexpr (drawn)
            return scene.built();
        return false;
    }
    void setLive (bool) override {}
    bool hitTest (float, float) const override { return true; }

    const World& world() const noexcept { return state; }
    World& world() noexcept { return state; }
    int passes() const noexcept { return drawCount; }
    /** The scene that draws the world. */
    auto& picture() noexcept { return scene; }

protected:
    static constexpr bool drawn = ! std::is_void_v<Renderer>;
    struct NoRenderer
    {
        explicit NoRenderer (World*) {}
    };

    RoverDrive (const char* name, int cpuStyle, int gearCount) : state (gearCount), worldName (name), style (cpuStyle) {}

    World state;
    std::conditional_t<drawn, Renderer, NoRenderer> scene { &state };

private:
    const char* worldName;
    int style;
    int drawCount = 1;
    std::string errorText;
};
} // namespace ostrel
