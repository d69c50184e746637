#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
/** The rotary knob of the drawn consoles: a picture of a knob body, never turned, with a
    glowing pointer bar over it that sweeps 270 degrees. Turned by a vertical drag (280 px for
    the whole travel, 1400 with Shift), by the wheel, and reset by a double click. Holds a
    value 0 … 1; an optional map quantises or reshapes what the user dials before it becomes
    the value. Message thread only; the callbacks run inside the mouse handlers. */
class ArtKnob : public juce::Component
{
public:
    /** The pointer bar's geometry, each a fraction of the knob's radius. */
    struct Pointer
    {
        float inner = 0.0f; ///< where the bar starts, from the centre
        float outer = 0.0f; ///< where it ends
        float width = 0.0f; ///< its thickness
    };

    /** A knob drawing the picture (not owned, may be null or invalid) with the pointer bar. */
    ArtKnob (const juce::Image* art, Pointer pointer);
    ~ArtKnob() override;

    /** A gesture begins: a press that starts a drag, each wheel event, each double click. */
    std::function<void()> onBegin;
    /** The gesture ends. */
    std::function<void()> onEnd;
    /** The user changed the value; the new value. */
    std::function<void (float)> onChange;
    /** A right press goes here, when set, instead of starting a drag. */
    std::function<void()> onRightClick;
    /** Turns the raw dialled value into the value (its result clamped to 0 … 1); none passes it. */
    std::function<float (float)> map;
    /** Where a double click returns to. */
    float defaultValue = 0.5f;
    /** True as the pointer enters, false as it leaves. */
    std::function<void (bool)> onHover;

    /** The knob body picture, not owned; null or invalid draws a plain disc. */
    const juce::Image* art = nullptr;
    /** The pointer bar's geometry. */
    Pointer pointer;

    /** The value, 0 … 1. */
    float getValue() const noexcept { return value; }
    /** The unmapped value that wheel steps and drags accumulate in. */
    float getRawValue() const noexcept { return rawValue; }
    /** A drag started by a left press is under way. */
    bool isDragging() const noexcept { return dragging; }

    /** Sets the value (clamped); nothing at all for a change under 1e-6. onChange with notify. */
    void setValue (float v, bool notify);
    /** A change from outside (the parameter): raw value and value, unmapped, without onChange. */
    void setValueQuietly (float v);
    /** As the user would set it: the raw value, mapped, with onChange. */
    void setRawValue (float v);
    /** The value through the map, clamped to 0 … 1. */
    float shownValue() const;
    /** Repaints when the shown value moved since the last paint (the map changed). */
    void refresh();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    float mapped (float raw) const;

    float value = 0.5f;
    float dragStartValue = 0.0f;
    float rawValue = 0.5f;
    float paintedValue = -1.0f; // below any value, so the first comparison differs
    int dragStartY = 0;         // screen coordinates: a knob moved mid-drag does not jump
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtKnob)
};
} // namespace face
