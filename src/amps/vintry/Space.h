#pragma once

// The Vintry sky where OpenGL does not draw it: the star field flown on the CPU, stepped once
// per display refresh, and the still picture of the channel shown while the stars are off.

#include "amps/vintry/StarField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vintry
{
class Space : public juce::Component
{
public:
    Space();

    /** Where in the component the sky is composed; empty: the whole component. */
    void setWindow (juce::Rectangle<float> area);
    juce::Rectangle<float> composedArea() const;

    /** One step of the flight: at most 62 a second and only while visible; the first after a
        pause is clamped to 0.05 s. */
    void step();

    void paint (juce::Graphics& g) override;

    StarField field;
    float drive = 0.0f; ///< the lever's position / 3, written by the editor
    float steer = 0.0f; ///< −1..1, written by the editor

    /** Seconds on the high-resolution counter; tests set their own. */
    std::function<double()> clock;

    /** Stars drawn by the last paint. */
    int starsPainted = 0;

private:
    juce::Rectangle<float> window;
    double lastTime = 0.0, lastStep = 0.0;
    juce::VBlankAttachment vblank;
};

class StillSky : public juce::Component
{
public:
    StillSky();

    void setChannel (int channel);
    int channelShown() const noexcept { return channel; }

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

    /** Whether a picture is held, and how often it was resampled: for tests. */
    bool holdsPicture() const noexcept { return picture.isValid() || scaled.isValid(); }
    int resamples = 0;

private:
    int channel = 0, loadedChannel = -1;
    juce::Image picture, scaled;
};
} // namespace vintry
