#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mirelka::appkit
{
/** Asks for one line of text in a modal window with "OK" and "Cancel" and returns at once.
    The callback runs later, at most once, with the trimmed text when the user confirms a text
    that is not blank; never on Cancel, Escape or closing. Message thread. */
void textPrompt (const juce::String& title, const juce::String& initialText, std::function<void (juce::String)> onAnswer);
} // namespace mirelka::appkit
