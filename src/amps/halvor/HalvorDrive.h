#pragma once

#include "amps/halvor/gl/HalvorGl.h"
#include "amps/halvor/sky/HalvorView.h"
#include "gl/Scene.h"

#include <array>
#include <atomic>
#include <memory>

namespace halvor
{
/** The Corvane amp's scene behind its windscreen: the sky and craft of HalvorView drawn by
    HalvorGl. Its gear is the amp's channel (1 CLEAN flies into the storm, 2 DIRTY the calm); it
    has no wipers, lights or turbo, may stand parked, and ignores the windscreen's render scale
    (its own governor picks the quality level).

    Threads: the windscreen's render thread runs every scene operation but the few the Scene
    interface leaves to the message thread. The editor writes the control block and the restart
    request and reads the published values from the message thread; all of them are atomics,
    read once per frame by applyControls. */
class HalvorDrive final : public scenery::Scene
{
public:
    /** The editor's wishes for the scene, written on the message thread. */
    struct Controls
    {
        /** While set the dial's needle follows the pan angle's changes (a drag on the wheel). */
        std::atomic<bool> panHold { false };
        std::atomic<float> panAngle { 0.0f }; ///< degrees
        /** Sky features shown, by HalvorView::Feature. */
        std::array<std::atomic<bool>, HalvorView::featureCount> features;
        /** The tuner's reading: cents (NaN for none), the note's pitch class (−1 for none), and
            whether a reading is handed over at all. */
        std::atomic<float> poseValue { 0.0f };
        std::atomic<int> poseIndex { -1 };
        std::atomic<bool> poseFlag { false };

        Controls();
    };

    /** What the scene publishes for the editor after every step. */
    struct Published
    {
        int quality = 0;  ///< the governor's level, 0 finest … 3
        float glow = 0;   ///< the light of the flashes at the ship, 0 … 1
        float storm = 0;  ///< the storm's share, 0 … 1
        float turn = 0;   ///< the course's turn demand, rad/s
        float needle = 0; ///< the steering dial's needle, degrees
    };

    explicit HalvorDrive (HalvorView::Options options = {});
    /** With the amp's art: the pipeline keeps it, and the craft its files describe (those whose
        mesh reads as valid) join the view's traffic at once. */
    HalvorDrive (HalvorGl::Art art, HalvorView::Options options = {});
    ~HalvorDrive() override;

    const char* name() const override { return "Halvor"; }
    int gearCount() const override { return 2; }
    /** The channel, clamped to 1 … 2; 1 is the storm. */
    int setGear (int gear) override;
    void setTurbo (bool) override {}
    /** Kept raw; clamped to −1 … 1 (NaN as 0) when applied. */
    void setSteer (float steer) override { steerIn = steer; }
    void setParked (bool on) override { parked = on; }
    void setWipers (scenery::Wipers) override {}
    void setSearchlights (bool, bool) override {}
    /** Only while hearing: the view keeps the largest |level| until its next step. */
    void hear (float level, float attack) override;
    void setHearing (bool on) override { hearing = on; }
    /** One frame of dt seconds, or the restart the editor asked for (restartRequest). */
    void advance (double dt) override;
    /** The steady state of the channel at once; the next render converges a still. */
    void settle (int gear, bool turbo) override;
    void startAt (double, double, double) override {}
    void setClock (double, double) override {}
    float speed() const override { return (float) view.state.speed; }
    float speedFor (int, bool) const override { return (float) HalvorView::cruiseSpeed; }
    double tau() const override { return 1.5; }
    int cpuStyle() const override { return 0; }
    std::string describe (double) const override { return {}; }
    bool build() override;
    std::string error() const override { return gl.error; }
    void release() override;
    /** Draws width × height at (x, y) of the target, whatever the scale. */
    void render (int width, int height, float scale, unsigned target, int x, int y) override;
    float frameMs() const override { return gl.gpuMs; }
    bool readPixels (std::vector<std::uint8_t>& out, int& width, int& height) override;
    int pixelWidth() const override { return gl.outputWidth; }
    int pixelHeight() const override { return gl.outputHeight; }
    /** Sky draws per sub-frame, 1 … 9. */
    void setPasses (int passes) override;
    /** Live, built and with a whole cabin set (the clean or the dirty) drawn over the sky. */
    bool complete() const override;
    void setLive (bool on) override { live = on; }
    /** Frames seconds apart take the cabin's layers in the frame at hand. */
    void setFramesApart (bool apart) override { gl.framesApart = apart; }
    bool hitTest (float, float) const override { return true; }

    /** Copies the control block and the channel into the view. Render thread. */
    void applyControls();
    /** The values of the last step. Any thread. */
    Published published() const noexcept;
    /** Asks the next advance to restart the flight in the channel's steady state. Any thread. */
    void requestRestart() noexcept { restartRequest.store (1); }

    HalvorView view;
    HalvorGl gl;
    Controls controls;

private:
    /** The steady state of the channel: storm, altitude and speed at once. */
    void restart (int gear);
    void publish() noexcept;

    int storm = 0;
    float steerIn = 0.0f;
    bool parked = false;
    bool hearing = false;
    bool live = true;
    bool built = false;
    /** The next render is a still (16 converged sub-frames). */
    bool settled = false;
    // The control block's state between applications.
    float lastPanAngle = 0.0f;
    bool panActive = false;
    std::array<bool, HalvorView::featureCount> appliedFeatures;

    std::atomic<int> publishedQuality { 0 };
    std::atomic<float> publishedGlow { 0.0f }, publishedStorm { 0.0f }, publishedTurn { 0.0f }, publishedNeedle { 0.0f };
    std::atomic<int> restartRequest { 0 };
};

/** The drive the Corvane editor shows: its art, with the view's default options. */
std::unique_ptr<HalvorDrive> makeDrive (HalvorGl::Art art);
} // namespace halvor
