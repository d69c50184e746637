#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AmpProcessor;

/** The input sections of the editors' menus. In a program whose picker offers inputs they
    hold the picker's list under a header naming the route; otherwise (a plug-in, or a
    program without an input device) the processor's own Left, Right and L+R entries. */
namespace standaloneInputs
{
/** Item ids of the processor's own input entries: 1000 + the input choice. */
inline constexpr int inputChoiceItemBase = 1000;

/** The flagship's IN menu section; false when the menu gets none (fewer than two input
    channels and no picker). The entries' results are the editor's to handle. */
bool addFlagshipInputSection (juce::PopupMenu& menu, AmpProcessor& processor);
/** What the console's input choice is: the routing of a program's picker that offers
    inputs; "both, in Stereo" with one input channel or a guitar amp's stereo pair; else
    the line's name. */
juce::String consoleInputSummary (const AmpProcessor& processor);
/** The console's input lines, with a header when asked; false when none were added. The
    processor's own lines set the input choice when chosen. */
bool addConsoleInputLines (juce::PopupMenu& menu, bool withHeader, AmpProcessor& processor);
} // namespace standaloneInputs
