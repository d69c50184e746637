#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{
/** Shows the menu without blocking and calls back with the chosen item id, 0 when dismissed.
    No call comes once the options' target component is gone: a callback that holds its
    owner must not run on a deleted one. Message thread. */
void showListAt (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> chosen);

/** Options that open a menu with its top-left corner where the pointer last went down (above
    it only when there is no room below), over the target when one is given. The area is a
    point with a size: the framework places a menu at an empty area as it places a sub-menu,
    to whichever side has more room. */
juce::PopupMenu::Options atPointer (juce::Component* target = nullptr);

/** For tests: when set, showListAt hands the menu to this instead of showing it, and answers
    with what it returns, on the next message loop turn. */
using ListAnswer = std::function<int (const juce::PopupMenu&, const juce::PopupMenu::Options&)>;
/** Sets or, given an empty function, removes the test answer. */
void setListAnswerForTests (ListAnswer answer);

/** A message box: its title, its message and the texts of its buttons, the first of which
    confirms (one button for a notice, "OK" and "Cancel" for a question). */
struct Alert
{
    juce::String title;
    juce::String message;
    juce::StringArray buttons { "OK" };
    /** A warning's icon, else none. */
    bool warning = false;
    /** A question's icon (for a question that destroys something), when not a warning. */
    bool question = false;
};

/** Shows the alert without blocking and calls back with the index of the button chosen, the
    last button's when the box is closed otherwise. No call comes once the target, when given,
    is gone. Message thread. */
void showAlert (Alert alert, juce::Component* target, std::function<void (int)> answered = {});

/** For tests: when set, showAlert hands the alert to this instead of showing it, and answers
    with the button index it returns, on the next message loop turn. */
using AlertAnswer = std::function<int (const Alert&)>;
/** Sets or, given an empty function, removes the test answer. */
void setAlertAnswerForTests (AlertAnswer answer);
} // namespace ui
