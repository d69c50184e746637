#pragma once

#include "face/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A small drop-down box choosing one text of a list, with optional step arrows on both
    sides; the demo strip chooses its riff with it. Message thread. */
class Selector : public juce::Component
{
public:
    Selector();
    ~Selector() override;

    /** Told the new index after the user changed the selection. */
    std::function<void (int)> onChange;
    /** The box's outline while the pointer is over it. */
    juce::Colour hoverColour { ui::theme::accentLight };
    /** Draws and handles the step arrows. */
    bool arrows = true;
    /** The choices, shown upper-cased. */
    juce::StringArray items;
    /** The shown choice. */
    int selected = 0;
    /** The pointer is over the box. */
    bool hover = false;

    /** Selects index (clamped) and tells onChange, unless the list is empty or it is already
        the selection. The second argument is accepted for callers that pass a notify flag. */
    void select (int index, bool = true);

    /** The box between the arrow areas (the whole width without arrows). */
    juce::Rectangle<int> boxArea() const;
    /** The arrow buttons, narrower than their areas; empty without arrows. */
    juce::Rectangle<int> leftArrow() const;
    juce::Rectangle<int> rightArrow() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    void openMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selector)
};
