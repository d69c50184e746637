#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
/** A fader on a dark slot with a ladder of orange ticks, its handle a picture from the amp's
    art; vertical unless set horizontal (then drawn as the vertical one turned a quarter). A
    press more than 16 px from the handle first jumps it there; a drag then moves it, a double
    click resets it. Message thread only. */
class ColumnFader : public juce::Component
{
public:
    /** A vertical fader whose handle is the picture (not owned; null or invalid draws a grey bar). */
    explicit ColumnFader (const juce::Image* art);
    ~ColumnFader() override;

    float handleWidth = 0.0f;             ///< drawn width of the handle; 0 = the cross size − 8
    float handleScale = 1.0f;             ///< vertical scale of the handle picture
    float unit = 1.0f;                    ///< size unit of the slot and the ticks
    juce::Colour hoverColour;             ///< the handle's outline while hovered or dragged; transparent = none
    int tickCount = 10;                   ///< intervals of the tick ladder
    int majorTick = 5;                    ///< the longer, brighter tick
    std::function<void()> onBegin;        ///< a gesture begins
    std::function<void()> onEnd;          ///< it ends
    std::function<void (float)> onChange; ///< the value changed with notification
    std::function<void()> onRightClick;   ///< a right press, instead of a drag
    float defaultValue = 0.5f;            ///< where a double click goes
    const juce::Image* art = nullptr;     ///< the handle picture, not owned

    /** The value, 0 … 1; 1 is the top (or the right end). */
    float getValue() const noexcept { return value; }
    bool isDragging() const noexcept { return dragging; }
    bool isHorizontal() const noexcept { return horizontal; }

    /** Sets the value (clamped); nothing for a change under 1e-6; onChange with notify. */
    void setValue (float v, bool notify);
    /** Lays the fader along x instead of y. */
    void setHorizontal (bool shouldBeHorizontal);

    /** The handle's travel along the axis, in the vertical frame (from the top, or from the right
        end when horizontal): value 1 at start, 0 at end. */
    struct Travel
    {
        float start = 0.0f;
        float end = 0.0f;
    };
    Travel travel() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    /** A notch of the wheel moves the value by 0.12 x its delta, as one gesture (up or right raises). */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    float value = 0.5f;
    float dragStartValue = 0.0f;
    bool dragging = false;
    bool horizontal = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColumnFader)
};

/** A horizontal slider on a plate: a short dark groove, a glowing bar in a two-colour gradient
    from the left end to the handle and, with steps, a row of step marks. Dragged like the
    fader; a double click resets a continuous one. Message thread only. */
class PlateSlider : public juce::Component
{
public:
    /** A slider with the handle picture (not owned), its bar from colour A to colour B, and
        that many steps (0 or 1: continuous). */
    PlateSlider (const juce::Image* art, juce::Colour colourA, juce::Colour colourB, int stepCount);
    ~PlateSlider() override;

    float handleAngle = juce::MathConstants<float>::halfPi; ///< turn of the handle picture
    float handleWidth = 0.0f;                               ///< 0 = the height − 4
    juce::Colour hoverColour;                               ///< handle outline while hovered or dragged
    std::function<void()> onBegin;                          ///< a gesture begins
    std::function<void()> onEnd;                            ///< it ends
    std::function<void (float)> onChange;                   ///< the continuous value changed with notification
    std::function<void (int)> onStep;                       ///< the step changed with notification
    std::function<void (bool)> onHover;                     ///< hover began or ended
    std::function<void()> onRightClick;                     ///< a right press, instead of a drag
    float defaultValue = 0.0f;                              ///< where a double click goes (continuous only)
    const juce::Image* art = nullptr;                       ///< the handle picture, not owned
    juce::Colour colourA;                                   ///< the bar's gradient start
    juce::Colour colourB;                                   ///< its end, its glow and the lit step mark

    /** The position, 0 … 1. */
    float getValue() const noexcept { return value; }
    int getStepCount() const noexcept { return stepCount; }
    bool isDragging() const noexcept { return dragging; }

    /** Sets the position (clamped); nothing for a change under 1e-6; onChange with notify. */
    void setValue (float v, bool notify);
    /** Chooses step n (clamped); nothing below two steps; onStep with notify when it changed. */
    void setStep (int n, bool notify);
    /** Another step count, keeping the current step as far as the new range allows. */
    void setStepCount (int count);
    /** Moves to a position as the user would: the nearest step when there are steps. */
    void moveTo (float position);
    /** The current step; 0 below two steps. */
    int step() const;

    /** Where the travel begins, and its length (0 for widths up to 52). */
    float travelStart() const noexcept { return 26.0f; }
    float travelLength() const noexcept;
    /** The handle's x for the current position. */
    float handleX() const noexcept { return travelStart() + travelLength() * value; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    bool stepped() const noexcept { return stepCount >= 2; }

    int stepCount = 0;
    float value = 0.0f;
    float dragStartValue = 0.0f;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlateSlider)
};
} // namespace face
