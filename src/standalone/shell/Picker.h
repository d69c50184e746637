#pragma once

#include "standalone/inputs/Routes.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace standaloneShell
{
class Holder;

/** The program's one input picker: it meters every input of the current audio interface,
    mixes the chosen ones into the amp's input channels, follows the device every 33 ms and
    keeps a mono and a stereo route per interface in the program's settings. It lives until
    the framework's shutdown clean-up or until its holder goes, whichever is first. These
    are its message-thread operations; the class itself is private to its source file. */

/** Creates the picker for the holder when there is none. */
void makePicker (Holder& holder);
/** Deletes the picker, unregistering it from its holder first. */
void deletePicker();
/** A picker exists. */
bool pickerExists();
/** A picker exists and its device has inputs. */
bool pickerHasInputs();
/** The route the picker last published. */
standaloneInputs::Route appliedRoute();
/** The stereo route is the one in use (the amp plays its two input channels apart). */
bool pickerStereo();
/** One of the picker's 33 ms ticks: meters fall and the device is read again. */
void pickerTick();
/** A click on input index of the list, with its modifier keys. */
void pickInput (int index, juce::ModifierKeys modifiers);
/** Adds the input list (item 0x7f000000, not triggered automatically) and the hint line
    (0x7f000001, disabled) to a menu. */
void addPickerEntries (juce::PopupMenu& menu);
} // namespace standaloneShell
