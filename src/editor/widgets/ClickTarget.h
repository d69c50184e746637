#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** An invisible clickable area laid over a text its parent paints (the footer's links, the
    delay's TAP). Entering and leaving repaint the parent, which draws the hover state from
    isHovered. Message thread. */
class ClickTarget : public juce::Component, public juce::SettableTooltipClient
{
public:
    ClickTarget();
    ~ClickTarget() override;

    /** Called on a press of any button. */
    std::function<void()> onClick;

    /** The pointer is over the area (between its entering and leaving). */
    bool isHovered() const noexcept { return hovered; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    void repaintParent();

    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickTarget)
};
