#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace meterrail
{
/** A small text field laid over a grip for typing its value: Return or a loss of focus
    commits, Escape hides without committing. Message thread. */
class GripEditor
{
public:
    GripEditor() = default;
    ~GripEditor();

    /** Shows the field over area of parent with the value (decimals places, or whole when 0
        or less) selected and focused, outlined in the colour; commit gets the typed value. */
    void open (juce::Component& parent, juce::Rectangle<int> area, float value, juce::Colour colour,
               std::function<void (float)> commit, int decimals, float fontHeight);
    /** Takes the typed text: what stands before a ":", its digits, points and signs; hides the
        field and hands a number on when anything was left. Nothing while hidden. */
    void commit();
    /** Whether the field shows. */
    bool isOpen() const { return wired && field.isVisible(); }
    /** The field, for tests that type into it. */
    juce::TextEditor& textField() noexcept { return field; }

private:
    juce::TextEditor field;
    bool wired = false;
    std::function<void (float)> onCommit;
};

/** The grip's value text: a whole number when within 0.05 of one, else one decimal; "+" above 0.05. */
juce::String valueText (float value);
} // namespace meterrail
