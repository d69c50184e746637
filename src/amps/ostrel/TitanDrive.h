#pragma once

#include "amps/ostrel/TitanWorld.h"
#include "gl/Drive.h"

#include <string>
#include <vector>

namespace tamsel
{
/** The Tamsel amp's scene: a vehicle crossing a dark sea under rain, behind a wiped windscreen.
    The simulation is complete; the picture is not drawn yet, so its GL build fails with a reason
    and the windscreen falls back to its CPU view. */
class TitanDrive final : public ostrel::Drive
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
    void setWipers (int mode) override { state.wiperMode = mode; }
    void setSearchlights (bool left, bool right) override;
    void hear (float level, float attack) override;
    void setAux (double) override {}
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
    bool build() override;
    std::string error() const override { return errorText; }
    void release() override {}
    void render (int, int, float, unsigned, int, int) override {}
    float frameMs() const override { return gpuFrameMs; }
    bool readPixels (std::vector<std::uint8_t>&, int&, int&) override { return false; }
    int pixelWidth() const override { return 0; }
    int pixelHeight() const override { return 0; }
    void setPasses (int n) override;
    bool complete() const override { return false; }
    void setLive (bool) override {}
    bool hitTest (float, float) const override { return true; }

    const TitanState& world() const noexcept { return state; }
    int passes() const noexcept { return drawCount; }

private:
    TitanState state;
    const int gears;
    int drawCount = 1;
    float gpuFrameMs = -1.0f;
    std::string errorText;
};
} // namespace tamsel
