#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace face
{
/** What the learn glass needs of a learner (the gate's or the hum's): whether it listens, the
    levels it heard, how to cancel it, and its start and end, which the glass takes over. */
class LearnSource
{
public:
    /** How a run ended. */
    struct Ending
    {
        /** 0 a result was set, 1 nothing heard, 2 cancelled (the gate's kinds). */
        int kind = 1;
        /** The threshold set, in dB (the gate's); -999 without one. */
        float threshold = -999.0f;
        /** The hum learner's verdict: whether it succeeded, and its line. */
        bool success = false;
        juce::String text;
    };

    virtual ~LearnSource() = default;

    virtual bool learning() const = 0;
    virtual void cancelLearning() = 0;
    /** Every level heard in this run, in dB, one per tick. */
    virtual const std::vector<float>& heardLevels() const = 0;
    /** The threshold the run would choose now; -999 for none. */
    virtual float suggestion() const { return -999.0f; }
    /** The ticks a whole run spans. */
    virtual int runLength() const = 0;
    /** Hands the run's start and end to these callbacks; empty ones take them back. */
    virtual void follow (std::function<void()> started, std::function<void (const Ending&)> ended) = 0;
};

/** A level in whole decibels, halves to the even neighbour: -43.5 is "-44 dB". */
juce::String dbText (float level);

/** The pane over a console's face while the gate or the hum learner listens: "stay quiet",
    the level it hears as a growing graph, the threshold the gate would choose, then the
    result in large letters for about ten seconds. A click cancels a run or dismisses the
    result; a hidden glass lets every click through. Message thread. */
class LearnGlass : public juce::Component, private juce::Timer
{
public:
    LearnGlass (LearnSource& gate, LearnSource& hum);
    ~LearnGlass() override;

    /** Told true when the glass comes up and false when it goes. */
    std::function<void (bool)> onShown;
    /** Told true when a load problem comes to the glass and false when it goes. */
    std::function<void (bool)> onProblem;
    /** The margin between the component's edge and everything drawn. */
    juce::Point<float> inset;

    /** Shows the glass for a new run. */
    void reset();
    /** Hides the glass. */
    void dismiss();

    /** Why the last capture or cabinet load failed; the glass shows it on a plate of its own
        while no learn run or result is up, and lets clicks through. Repaints only when it
        changes. */
    void setProblem (const juce::String& text);
    const juce::String& problem() const noexcept { return problemText; }

    bool isShown() const noexcept { return shown; }
    bool inHumMode() const noexcept { return humMode; }
    const juce::String& message() const noexcept { return result; }
    bool succeeded() const noexcept { return success; }
    int ticksLeft() const noexcept { return countdown; }

    void mouseDown (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    /** The 33 ms tick; tests call it by hand. */
    void timerCallback() override;

    static constexpr int resultTicks = 300;
    static constexpr float titlePx = 21.2265625f, titleHeight = 28.655859f;
    static constexpr float messagePx = 39.1875f, leastMessagePx = 26.125002f;
    static constexpr float labelWidth = 160.0f, labelHeight = 25.471876f;
    static constexpr float problemPx = 14.0f;

private:
    void showResult (bool succeeded, const juce::String& text);
    void paintProblem (juce::Graphics&);

    LearnSource& gate;
    LearnSource& hum;
    bool shown = false;
    bool humMode = false;
    juce::String result;
    bool success = false;
    int countdown = 0;
    juce::String problemText;
};
} // namespace face
