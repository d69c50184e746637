#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

// The navigation screen's pieces: the glare film laid over it, the header naming the gear
// (and showing the speed where there is no speed display), and the glowing speed display.
// Message thread only; none takes mouse clicks.
namespace ostrel
{
/** A faint glare over the screen: glows, a sheen and dust specks, made once per pixel scale. */
class GlassFilm : public juce::Component
{
public:
    GlassFilm();

    /** The film at the component's size times a pixel scale (at least 1 x 1), made anew only
        when the scale moved by more than 0.001 or the size changed. */
    juce::Image imageAt (float pixelScale);
    /** A fresh film at a scale, for export. */
    juce::Image picture (float pixelScale) const;

    void paint (juce::Graphics&) override;

private:
    juce::Image cached;
    float cachedScale = 0.0f;
};

/** The header of the navigation screen: the gear's name, the channel's name and, unless a
    speed display shows it, the speed in km/h, refreshed ten times a second. */
class NavHeader : public juce::Component, public juce::Timer
{
public:
    NavHeader();
    ~NavHeader() override;

    /** What the header has room for: the width the texts want, the room left for the channel
        name, the lines it takes and the name as shown (cut with "…" when it does not fit). */
    struct Fit
    {
        float wanted = 0.0f;
        float room = 0.0f;
        int lines = 1;
        juce::String shown;
    };
    /** The fit for the header's present size. */
    Fit fit (const juce::String& gear, const juce::String& text, int kmh) const;

    /** The speed in km/h, read every 100 ms; none shows 0. */
    std::function<float()> speedSource;
    /** Shows the speed at the right. */
    bool showsSpeed = true;
    void setGearName (const juce::String& name);
    void setChannelName (const juce::String& name);
    juce::String getGearName() const;
    juce::String getChannelName() const;
    /** The speed shown, -1 before the first tick. */
    int shownSpeed() const noexcept { return speed; }

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    juce::String gearName, channelName;
    int speed = -1;
};

/** The speed display: the speed in big glowing figures over "KM/H". */
class SpeedHud : public juce::Component, public juce::Timer
{
public:
    SpeedHud();
    ~SpeedHud() override;

    std::function<float()> speedSource;
    int shownSpeed() const noexcept { return speed; }

    void paint (juce::Graphics&) override;
    void timerCallback() override;

private:
    int speed = -1;
};

/** The speed a source gives, as shown: rounded to the nearest whole number (halves to the even
    one), never below 0; 0 without a source. */
int shownKmh (const std::function<float()>& source);
} // namespace ostrel
