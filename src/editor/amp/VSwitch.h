#pragma once

#include "face/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A slide switch of several positions: a dark slot with a mark per position and a knob that
    jumps to the position pressed. Upright with the names beside it, or lying across (the amp
    block's selectors, whose label the panel draws). The owner sets the members and repaints.
    Message thread. */
class VSwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    VSwitch();
    ~VSwitch() override;

    /** The knob and the chosen name. */
    juce::Colour colour { ui::theme::hot };
    /** Told the position the user pressed, when it differs from the chosen one. */
    std::function<void (int)> onChange;
    /** The position names; their number is the number of positions. */
    juce::StringArray labels;
    /** The chosen position. */
    int position = 0;
    /** Lies across instead of standing upright. */
    bool horizontal = false;
    /** Draws the position names. */
    bool showLabels = true;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VSwitch)
};
