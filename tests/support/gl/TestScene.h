#pragma once

// A scene for windscreen tests: it clears its frame to a colour of its gear and turbo, records
// every call it gets, fails its build when told to, and reports a frame time the test sets.

#include "gl/Scene.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qmtest
{
class TestScene : public scenery::Scene
{
public:
    explicit TestScene (int gearCount = 3) : gears (gearCount) {}

    /** The colour of a gear and turbo: red 40 x gear, green 200 with turbo else 20, blue 90. */
    static std::uint32_t colourOf (int gear, bool turbo);

    /** Calls so far, by name ("setGear 2", "advance", "settle 2 1", "render 64x32"...). */
    std::vector<std::string> calls() const;
    void clearCalls();

    std::atomic<bool> failBuild { false };
    std::string buildError;
    std::atomic<float> reportedMs { -1.0f };
    std::atomic<double> lastDt { -1.0 };
    /** The "1993" style the scene asks for. */
    int style = 0;

    const char* name() const override { return "Test"; }
    int gearCount() const override { return gears; }
    int setGear (int g) override;
    void setTurbo (bool on) override;
    void setSteer (float) override { note ("setSteer"); }
    void setParked (bool) override { note ("setParked"); }
    void setWipers (scenery::Wipers) override { note ("setWipers"); }
    void setSearchlights (bool, bool) override { note ("setSearchlights"); }
    void hear (float, float) override { note ("hear"); }
    void setHearing (bool on) override { note (on ? "setHearing 1" : "setHearing 0"); }
    void advance (double dt) override;
    void settle (int g, bool on) override;
    void startAt (double, double, double) override {}
    void setClock (double, double) override {}
    float speed() const override { return 3.0f; }
    float speedFor (int g, bool on) const override;
    double tau() const override { return 0.45; }
    int cpuStyle() const override { return style; }
    std::string describe (double) const override { return {}; }
    bool build() override;
    std::string error() const override { return buildError; }
    void release() override;
    void render (int width, int height, float scale, unsigned target, int x, int y) override;
    float frameMs() const override { return reportedMs; }
    bool readPixels (std::vector<std::uint8_t>& out, int& width, int& height) override;
    int pixelWidth() const override { return frameWidth; }
    int pixelHeight() const override { return frameHeight; }
    void setPasses (int) override {}
    bool complete() const override { return true; }
    void setLive (bool live) override { note (live ? "setLive 1" : "setLive 0"); }
    bool hitTest (float, float) const override { return true; }

private:
    void note (const std::string& call);

    int gears;
    int gear = 1;
    bool turbo = false;
    bool built = false;
    int frameWidth = 0, frameHeight = 0;
    mutable std::mutex lock;
    std::vector<std::string> log;
};
} // namespace qmtest
