#pragma once

#include "amps/ostrel/PlainsDrive.h"
#include "amps/ostrel/TitanDrive.h"
#include "gl/Drive.h"

#include <vector>

namespace ostrel
{
/** A world whose scene is not drawn yet: its name, gear table and CPU style, steered and
    settled as numbers. Its GL build fails with "the <name> world is not drawn yet", so a
    windscreen falls back to the "1993" view. */
class StandInWorld : public Drive
{
public:
    const char* name() const override { return worldName; }
    int gearCount() const override { return gears; }
    int setGear (int gear) override;
    void setTurbo (bool on) override { turbo = on; }
    void setSteer (float s) override;
    void setParked (bool) override {}
    void setWipers (int) override {}
    void setSearchlights (bool, bool) override {}
    void hear (float, float) override {}
    void setAux (double) override {}
    void setHearing (bool) override {}
    void advance (double dt) override;
    void settle (int gear, bool turbo) override;
    void startAt (double, double, double) override {}
    void setClock (double, double) override {}
    float speed() const override { return (float) currentSpeed; }
    float speedFor (int gear, bool turbo) const override;
    double tau() const override { return 0.45; }
    int cpuStyle() const override { return style; }
    std::string describe (double) const override { return {}; }
    bool build() override { return false; }
    std::string error() const override;
    void release() override {}
    void render (int, int, float, unsigned, int, int) override {}
    float frameMs() const override { return -1.0f; }
    bool readPixels (std::vector<std::uint8_t>&, int&, int&) override { return false; }
    int pixelWidth() const override { return 0; }
    int pixelHeight() const override { return 0; }
    void setPasses (int) override {}
    bool complete() const override { return false; }
    void setLive (bool) override {}
    bool hitTest (float, float) const override { return true; }

protected:
    /** gearCount is clamped to the table's length. */
    StandInWorld (const char* name, int style, std::vector<float> table, int gearCount);

private:
    const char* worldName;
    int style;
    std::vector<float> table;
    int gears;
    int gear = 1;
    bool turbo = false;
    float steer = 0.0f;
    double currentSpeed;
};

} // namespace ostrel

namespace kelbry
{
/** The Ice world of the Kelbry amp. */
class IceDrive final : public ostrel::StandInWorld
{
public:
    /** Takes the lineup's channel-pair count, clamped to 1..3. */
    explicit IceDrive (int gearCount);
};
} // namespace kelbry
