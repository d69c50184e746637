#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
/** A level in dB as a column of 26 rounded segments, or of glowing dots, whose peak falls back
    1.3 dB a tick. It polls its source every 33 ms, repaints only when the shown level moves
    past 0.05 dB and takes no clicks. Message thread only; the source must outlive it. */
class SegmentMeter : public juce::Component, public juce::Timer
{
public:
    /** A bar meter reading the source (in dB; none reads −90). */
    explicit SegmentMeter (std::function<float()> levelDb);
    ~SegmentMeter() override;

    /** Dot mode with that many dots of that diameter; 0 dots is bar mode. */
    void setDots (int count, float size);

    /** The level drawn, in dB. */
    float shownDb() const noexcept { return shown; }
    /** The share of the column lit: −60 dB empty, +6 dB full. */
    float fill() const noexcept;

    void paint (juce::Graphics&) override;
    /** Reads the level; a rise shows at once, a fall at most 1.3 dB a tick. */
    void timerCallback() override;

private:
    std::function<float()> source;
    float shown = -90.0f;
    int dots = 0;
    float dotSize = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentMeter)
};

/** An activity or clip value 0 … 1 shown with a hold-then-fade envelope: the lamp's lit picture
    at that opacity, or a drawn jewel with a coloured glow. Polls its source every 33 ms,
    repaints only past 0.01 (or to and from nothing) and takes no clicks. Message thread only. */
class Lamp : public juce::Component, public juce::Timer
{
public:
    /** A lamp drawing the picture (not owned; null or invalid draws the jewel), reading the
        source, holding a peak for holdMs and fading it over fadeMs (at least 1 ms). */
    Lamp (const juce::Image* art, std::function<float()> level, double holdMs, double fadeMs);
    ~Lamp() override;

    float size = 0.0f;                ///< diameter of the drawn jewel; 0 draws none
    juce::Colour colour;              ///< the jewel's glow
    const juce::Image* art = nullptr; ///< the lit lamp picture, not owned

    /** The clock the envelope reads, in milliseconds; the high-resolution counter unless set. */
    std::function<double()> clock;

    /** The value drawn, 0 … 1. */
    float shownLevel() const noexcept { return shown; }
    double holdTime() const noexcept { return hold; }
    double fadeTime() const noexcept { return fade; }

    void paint (juce::Graphics&) override;
    /** Takes a new peak, runs the envelope and repaints when what shows moved. */
    void timerCallback() override;

private:
    std::function<float()> source;
    double hold = 0.0;
    double fade = 1.0;
    float peak = 0.0f;
    float shown = 0.0f;
    double peakTime = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lamp)
};
} // namespace face
