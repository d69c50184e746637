#pragma once

#include "appkit/SharedTimer.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The floating panel shown while the gate or hum learner runs: the input level recorded so far
    as a trace on a -80 .. 0 dB graph, the threshold the gate learner would set, and at the end
    the result line for a while. It ignores the mouse. Message thread. */
class LearnOverlay : public juce::Component, private mirelka::appkit::SharedTimer
{
public:
    /** Where paint draws, from the overlay's size. */
    struct Layout
    {
        juce::Rectangle<float> title; ///< the heading's box
        juce::Rectangle<float> graph; ///< the level graph
        /** The y of a level in dB on the graph. */
        float levelY (float db) const noexcept;
    };

    LearnOverlay();
    ~LearnOverlay() override;

    /** Clears the message, shows the overlay in front and starts its timer. Set the title,
        history and callbacks first. */
    void show();

    /** The running learner's level record; null draws no trace. */
    const std::vector<float>* history = nullptr;
    /** How many readings the x axis spans when no count callback is set. */
    int fixedCount = 90;
    /** The threshold to mark, or -999 for none. */
    std::function<float()> suggestion;
    /** How many readings the x axis spans. */
    std::function<int()> count;
    /** "LEARN" for the gate, "HUM LEARN" for hum. */
    juce::String title { "LEARN" };
    /** The result line; empty while learning. */
    juce::String message;
    /** Ticks left before a shown message hides the overlay. */
    int holdTicks = 0;

    /** The layout at a size. */
    static Layout layout (int width, int height) noexcept;
    /** The heading as drawn now. */
    juce::String heading() const;

    void paint (juce::Graphics&) override;
    /** The 33 ms tick; tests call it by hand. */
    void timerCallback() override;
};

/** The narrow scale shown while a control is dragged: marks with labels at given values and a
    line at the control's value. It ignores the mouse; its timer runs only while it is visible.
    Message thread. */
class DragRuler : public juce::Component, private mirelka::appkit::SharedTimer
{
public:
    /** One mark; major marks are labelled. */
    struct Mark
    {
        float value = 0.0f;
        bool major = false;
    };

    DragRuler();
    ~DragRuler() override;

    std::vector<Mark> marks;
    /** Ticks and labels at the left edge, else at the right. */
    bool ticksAtLeft = true;
    /** Labels with one decimal, else whole numbers. */
    bool oneDecimal = false;
    /** The current value's line. */
    juce::Colour liveColour;
    /** Places a value on the ruler's area; nothing is painted without it. */
    std::function<float (juce::Rectangle<float>, float)> mapping;
    /** The dragged control's value; no line without it. */
    std::function<float()> value;

    /** A mark's label in the ruler's style. */
    juce::String label (float v) const;
    /** The area handed to the mapping. */
    juce::Rectangle<float> area() const noexcept;
    /** Whether the repaint timer runs. */
    bool ticking() const noexcept { return isTimerRunning(); }

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

private:
    void timerCallback() override { repaint(); }
};
