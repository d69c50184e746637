#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look and manner shared by the panels' small value fields: a label that draws a value
    itself and turns into a text field on a single click. Message thread. */
namespace valuefield
{
/** Editable on a single click (not a double one), typing kept when focus goes; centred at
    13 px, the I-beam cursor, repainted on mouse activity, the dark well while typing. */
void setUp (juce::Label& label);

/** Centres the editor, takes its outlines away, highlights in the colour, and fills it with
    the text, all selected. */
void dressEditor (juce::TextEditor& editor, juce::Colour highlight, const juce::String& text);

/** The value as the fields draw it: 13 px, spread 0.04, centred; bright under the mouse. */
void paintValue (juce::Graphics& g, const juce::Label& label, const juce::String& text);

/** The dashed 1 px edge round a field being typed into, half a pixel inside its bounds. */
void paintEditingEdge (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour colour);
} // namespace valuefield
