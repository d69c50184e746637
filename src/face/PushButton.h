#pragma once

#include "face/Glide.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
/** Where the round push button's parts lie in an area: discs centred on the area (the cap
    moved down as it is pressed), in pixels. */
struct PushButtonGeometry
{
    float unit = 0.0f;            ///< the smaller side / 40
    juce::Rectangle<float> bezel; ///< the metal rim, 34 units across
    juce::Rectangle<float> well;  ///< the dark well inside it, 28 units
    juce::Rectangle<float> ring;  ///< the lit ring's centre line, 25 units
    float ringThickness = 0.0f;   ///< 1.8 units
    juce::Rectangle<float> cap;   ///< 20 units at rest, 12 % smaller fully pressed
};

/** The button's parts in the area at a press level (clamped to 0 … 1.2). */
PushButtonGeometry pushButtonGeometry (juce::Rectangle<float> area, float press);

/** The round illuminated push button drawn into the area: press level 0 … 1.2 sinks the cap,
    lit level 0 … 1 lights the ring and the cap (both clamped). */
void drawPushButton (juce::Graphics& g, juce::Rectangle<float> area, float press, float lit);

/** The round illuminated push button of the drawn consoles: a toggle (each click flips it
    on or off) or a command button (each click calls onClick). The press glow jumps while it is
    held and rests a little lit while on; the light fades with its own softer spring. An owner
    may draw it with its own painter. Message thread only. */
class PushButton : public juce::Component, public juce::Timer
{
public:
    /** A toggle, off, at rest, showing the pointing hand. */
    explicit PushButton (juce::String caption);
    ~PushButton() override;

    /** The button's name for assistive technology; the default drawing does not show it. */
    juce::String caption;
    /** True: a click flips the on state. False: a click calls onClick. */
    bool togglesOnClick = true;
    /** Draws the button instead of the default drawing: (graphics, bounds, held or on, lit 0 … 1). */
    std::function<void (juce::Graphics&, juce::Rectangle<float>, bool, float)> painter;
    /** The on state changed through a notifying setOn or a click. */
    std::function<void (bool)> onToggle;
    /** A click on a button that does not toggle. */
    std::function<void()> onClick;
    /** A press with the right button; when set, such a press does nothing else. */
    std::function<void()> onRightClick;
    /** True as the pointer enters, false as it leaves; true again after a change a hover shows. */
    std::function<void (bool)> onHover;

    /** The on (lit) state. */
    bool isOn() const noexcept { return on; }
    /** A left press is being held. */
    bool isPressed() const noexcept { return pressed; }
    /** The press glow: 0 at rest, 0.45 resting on, 1 held. */
    const Glide& pressGlow() const noexcept { return press; }
    /** The light: 0 off, 1 on. */
    const Glide& litLevel() const noexcept { return lit; }

    /** Changes the on state; nothing when it is unchanged. onToggle only when notify is set. */
    void setOn (bool shouldBeOn, bool notify);
    /** Aims both glows at the levels for the present state and starts the animation. */
    void updateGlow();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;

    /** Steps both glows by 1/60 s and stops once neither moves. */
    void timerCallback() override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    /** What a click inside does: flips a toggle, or calls onClick. */
    void click();
    void hoverChanged();

    bool on = false;
    bool pressed = false;
    Glide press { 0.0f, 0.0f, 0.0f, 1800.0f, 46.0f };
    Glide lit { 0.0f, 0.0f, 0.0f, 600.0f, 50.0f };

    friend class PushButtonAccessibility;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PushButton)
};
} // namespace face
