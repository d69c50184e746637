/*
 * One text field is reused for every edit. The first open() styles it, wires its keys and adds it
 * to that parent, and later calls only recolour, place and fill it. Return and loss of focus both
 * end in commit(), which reads the text, hides the field and hands a number to the callback of the
 * latest open().
 */
#include "editor/widgets/GripEditor.h"

#include "face/Theme.h"

#include <cmath>

namespace meterrail
{
// onCommit is declared after field and so is destroyed first; cleared handlers keep a focus loss
// during the field's own destruction from reaching it.
GripEditor::~GripEditor()
{
    onCommit = nullptr;
    field.onReturnKey = nullptr;
    field.onFocusLost = nullptr;
    field.onEscapeKey = nullptr;
}

void GripEditor::open (juce::Component& parent, juce::Rectangle<int> area, float value, juce::Colour colour,
                       std::function<void (float)> commitValue, int decimals, float fontHeight)
{
    onCommit = std::move (commitValue);
    // Done once, so parent counts only on the first call; a caller that changes parents must move
    // the field itself.
    if (! wired)
    {
        wired = true;
        field.setJustification (juce::Justification::centred);
        field.setColour (juce::TextEditor::backgroundColourId, ui::theme::well);
        field.setColour (juce::TextEditor::textColourId, juce::Colours::white);
        field.setColour (juce::TextEditor::highlightColourId, ui::theme::accent.withAlpha ((juce::uint8) 0x59));
        parent.addChildComponent (field);
        field.onReturnKey = [this] { commit(); };
        field.onFocusLost = [this] { commit(); };
        field.onEscapeKey = [this] { field.setVisible (false); };
    }
    field.setColour (juce::TextEditor::outlineColourId, colour);
    field.setColour (juce::TextEditor::focusedOutlineColourId, colour);
    field.setBounds (area);
    field.setFont (ui::font (fontHeight));
    field.setText (decimals > 0 ? juce::String (value, decimals) : juce::String ((int) std::nearbyint (value)), false);
    field.setVisible (true);
    field.selectAll();
    field.grabKeyboardFocus();
}

void GripEditor::commit()
{
    // Hiding a focused field makes it lose focus, which calls commit() again; this check stops a
    // second hand-over and lets Escape discard the text.
    if (! field.isVisible())
        return;
    // "4:1" gives "4" and "-12.5 dB" gives "-12.5".
    const auto typed = field.getText().upToFirstOccurrenceOf (":", false, false).retainCharacters ("0123456789.+-");
    field.setVisible (false);
    if (typed.isNotEmpty() && onCommit)
        onCommit (typed.getFloatValue());
}

juce::String valueText (float value)
{
    // 2.96 gives "+3", 2.5 gives "+2.5" and -0.03 gives "0", as the cast to int drops the sign of
    // a negative zero.
    const float r = std::nearbyint (value);
    const auto text = std::abs (value - r) <= 0.05f ? juce::String ((int) r) : juce::String (value, 1);
    return value > 0.05f ? "+" + text : text;
}
} // namespace meterrail
