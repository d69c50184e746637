/*
 * Four stateless helpers carry a value field through its two states. At rest the label is given
 * its behaviour and its value is painted by hand; while typing, the editor is coloured and filled,
 * and a dashed edge marks the field.
 */
#include "editor/widgets/ValueField.h"

#include "face/Text.h"
#include "face/Theme.h"

namespace valuefield
{
void setUp (juce::Label& label)
{
    label.setEditable (true, false, false);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (ui::font (13.0f));
    label.setMouseCursor (juce::MouseCursor::IBeamCursor);
    label.setRepaintsOnMouseActivity (true);
    label.setColour (juce::Label::textWhenEditingColourId, ui::theme::text);
    label.setColour (juce::Label::backgroundWhenEditingColourId, ui::theme::well);
}

void dressEditor (juce::TextEditor& editor, juce::Colour highlight, const juce::String& text)
{
    editor.setJustification (juce::Justification::centred);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::highlightColourId, highlight.withAlpha ((juce::uint8) 0x66));
    // False keeps this fill from reaching listeners as if it had been typed. Selecting comes after
    // it, so the first key replaces the whole value.
    editor.setText (text, false);
    editor.selectAll();
}

void paintValue (juce::Graphics& g, const juce::Label& label, const juce::String& text)
{
    g.setColour (label.isMouseOver (true) ? ui::theme::text : ui::theme::textMuted);
    face::drawTrackedText (g, text, label.getLocalBounds().toFloat(), ui::font (13.0f), 0.04f, juce::Justification::centred);
}

void paintEditingEdge (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour)
{
    // Half a pixel in, a 1 px line covers one row of pixels instead of blurring over two. Each
    // edge is a line of its own, so the 3 on, 2 off pattern starts afresh at every corner.
    const auto r = bounds.toFloat().reduced (0.5f);
    const float dashes[] { 3.0f, 2.0f };
    g.setColour (colour);
    for (const auto& edge : { juce::Line<float> (r.getTopLeft(), r.getTopRight()), juce::Line<float> (r.getTopRight(), r.getBottomRight()),
                              juce::Line<float> (r.getBottomRight(), r.getBottomLeft()), juce::Line<float> (r.getBottomLeft(), r.getTopLeft()) })
        g.drawDashedLine (edge, dashes, 2, 1.0f);
}
} // namespace valuefield
