#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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
