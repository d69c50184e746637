/*
 * Adapts an IceWorld to the drive interface: inputs such as gear, steer and sound are written into
 * the world, advance steps it, and the speed and description are read back from it. The drawing
 * half is inert, so build reports failure and render does nothing. Wipers, searchlights and
 * parking are accepted and ignored.
 */
#pragma once

#include "amps/ostrel/IceWorld.h"
#include "gl/Drive.h"

#include <string>
#include <vector>

namespace kelbry
{
/** The Kelbry amp's scene: a rover on the Ice. The world is complete; its picture is not drawn
    yet, so the GL build fails with a reason and the windscreen keeps its CPU view. */
class IceDrive final : public ostrel::Drive
{
public:
    /** Takes the lineup's channel-pair count, clamped to 1..3. */
    explicit IceDrive (int gearCount) : state (gearCount) {}

    const char* name() const override { return "Ice"; }
    int gearCount() const override { return state.gearCount; }
    // Returns the gear actually taken: with three gears, 5 becomes 3 and 0 becomes 1.
    int setGear (int gear) override;
    void setTurbo (bool on) override { state.turbo = on; }
    void setSteer (float s) override;
    void setParked (bool) override {}
    void setWipers (int) override {}
    void setSearchlights (bool, bool) override {}
    // Holds maxima rather than the latest values: a level of -0.8 over a held peak of 0.5 leaves
    // 0.8.
    void hear (float level, float attack) override;
    void setAux (double) override {}
    void setHearing (bool on) override { state.hearing = on; }
    void advance (double dt) override { state.step (dt); }
    // Resets in place with a new gear and turbo, whereas startAt builds the world, then moves it
    // and keeps both.
    void settle (int gear, bool turbo) override { state.reset (state.x, state.z, state.heading, gear, turbo); }
    void startAt (double x, double z, double heading) override;
    void setClock (double seconds, double metres) override;
    float speed() const override { return state.speed; }
    float speedFor (int gear, bool turbo) const override { return state.speedFor (gear, turbo); }
    double tau() const override { return 0.45; }
    int cpuStyle() const override { return 1; }
    std::string describe (double radius) const override { return state.describe (radius); }
    bool build() override;
    std::string error() const override { return errorText; }
    void release() override {}
    void render (int, int, float, unsigned, int, int) override {}
    float frameMs() const override { return -1.0f; }
    bool readPixels (std::vector<std::uint8_t>&, int&, int&) override { return false; }
    int pixelWidth() const override { return 0; }
    int pixelHeight() const override { return 0; }
    void setPasses (int n) override;
    bool complete() const override { return false; }
    void setLive (bool) override {}
    bool hitTest (float, float) const override { return true; }

    const IceWorld& world() const noexcept { return state; }
    // Writes through this reference bypass the clamps in setGear and setSteer.
    IceWorld& world() noexcept { return state; }
    int passes() const noexcept { return drawCount; }

private:
    IceWorld state;
    int drawCount = 1;
    // Empty until build() is called, which fills in the reason.
    std::string errorText;
};
} // namespace kelbry
