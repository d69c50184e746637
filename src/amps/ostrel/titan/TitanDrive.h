#pragma once

#include "amps/ostrel/titan/TitanScene.h"
#include "amps/ostrel/titan/TitanState.h"
#include "gl/Scene.h"

#include <string>
#include <vector>

namespace tamsel
{
/** The Tamsel amp's scene: a vehicle crossing a dark sea under rain, behind a wiped windscreen.
    The simulation steps on whichever thread the windscreen uses; the picture is drawn by the
    renderer, which reads the same state on the GL thread. */
class TitanDrive final : public scenery::Scene
{
public:
    /** Takes the lineup's channel-pair count, clamped to 1..4. */
    explicit TitanDrive (int gearCount);

    const char* name() const override { return "Titan"; }
    int gearCount() const override { return gears; }
    int setGear (int gear) override;
    void setTurbo (bool on) override { state.turbo = on; }
    void setSteer (float s) override;
    void setParked (bool) override {}
    void setWipers (scenery::Wipers mode) override { state.wiperMode = mode; }
    void setSearchlights (bool left, bool right) override;
    void hear (float level, float attack) override;
    void setHearing (bool) override {}
    void advance (double dt) override { state.step (dt); }
    void settle (int gear, bool turbo) override;
    void startAt (double x, double z, double heading) override;
    void setClock (double seconds, double metres) override;
    float speed() const override { return (float) state.speed; }
    float speedFor (int gear, bool turbo) const override;
    double tau() const override { return 0.45; }
    int cpuStyle() const override { return 2; }
    std::string describe (double radius) const override;
    void prepare() override { state.prepare(); }
    bool build() override { return scene.build(); }
    std::string error() const override { return scene.error(); }
    void release() override { scene.release(); }
    void render (int width, int height, float scale, unsigned target, int x, int y) override
    {
        scene.render (width, height, scale, target, x, y);
    }
    float frameMs() const override { return scene.frameMs(); }
    bool readPixels (std::vector<std::uint8_t>& out, int& width, int& height) override
    {
        return scene.readPixels (out, width, height);
    }
    int pixelWidth() const override { return scene.pixelWidth(); }
    int pixelHeight() const override { return scene.pixelHeight(); }
    void setPasses (int n) override { scene.setPasses (n); }
    bool complete() const override { return scene.built(); }
    void setLive (bool) override {}
    bool hitTest (float, float) const override { return true; }

    const TitanState& world() const noexcept { return state; }
    /** The world, for tests that set up a frame. */
    TitanState& worldToEdit() noexcept { return state; }
    int passes() const noexcept { return scene.passes(); }
    TitanScene& renderer() noexcept { return scene; }

private:
    TitanState state;
    TitanScene scene { state };
    const int gears;
};
} // namespace tamsel
