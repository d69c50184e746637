#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** The parameter's value in its own range, snapped to the range's steps. Message thread. */
float plainValue (const juce::RangedAudioParameter& parameter);

/** Sets the parameter to the plain value, snapped to its steps, in one change gesture that
    the host hears. Message thread. */
void setPlainValue (juce::RangedAudioParameter& parameter, float plain);

namespace phasermenu
{
/** A rate for the phaser's menu: two decimals below 1, else one, trailing zeros and point
    dropped, then " Hz" ("0.25 Hz", "1.5 Hz", "10 Hz"). */
juce::String numberText (float x);
} // namespace phasermenu

namespace ui
{
/** Shows the menu without blocking and calls back with the chosen item id, 0 when dismissed.
    No call comes once the options' target component is gone: a callback that holds its
    owner must not run on a deleted one. Message thread. */
void showListAt (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> chosen);

/** For tests: when set, showListAt hands the menu to this instead of showing it, and answers
    with what it returns, on the next message loop turn. */
using ListAnswer = std::function<int (const juce::PopupMenu&, const juce::PopupMenu::Options&)>;
/** Sets or, given an empty function, removes the test answer. */
void setListAnswerForTests (ListAnswer answer);
} // namespace ui
