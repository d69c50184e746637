#pragma once

#include "standalone/inputs/Routes.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** What a standalone program offers the editors that the plug-ins do not: its input
    picker, its audio device manager and its settings. The program installs one; in a
    plug-in there is none, and every free operation below answers "not available" (false,
    empty, none) and changes nothing, so the same editor code runs in both. Message thread. */
namespace standaloneInputs
{
/** The program side, installed by the program's holder for as long as it lives. */
class Program
{
public:
    virtual ~Program() = default;

    /** Creates the input picker when there is none yet. */
    virtual void ensurePicker() = 0;
    /** A picker exists and the current device has inputs. */
    virtual bool pickerAvailable() = 0;
    /** The route the picker has applied. */
    virtual Route pickerRoute() = 0;
    /** Adds the picker's input list and hint line to a menu. */
    virtual void addPickerTo (juce::PopupMenu& menu) = 0;
    /** The program's audio device manager. */
    virtual juce::AudioDeviceManager& deviceManager() = 0;
    /** The program's settings; null when it keeps none. */
    virtual juce::PropertySet* settings() = 0;
    /** Saves the device manager's state and the mute-input flag into the settings. */
    virtual void saveDeviceState() = 0;
};

/** Installs the program (null to remove it). */
void setProgram (Program* program);
/** The installed program, or null (a plug-in). */
Program* program();

/** Creates the input picker in a program; nothing in a plug-in. */
void ensurePicker();
/** A picker exists and its device has inputs. */
bool available();
/** The applied route; single on input 1 when not available. */
Route currentRoute();
/** routeText of the applied route; empty when not available. */
juce::String currentRouteText();
/** When available, adds the input list and the hint line to the menu and answers true;
    otherwise leaves the menu alone and answers false. */
bool addToMenu (juce::PopupMenu& menu);
} // namespace standaloneInputs

/** What the console amps do only as programs. */
namespace consoleStandalone
{
/** The program's audio device manager; null in a plug-in. */
juce::AudioDeviceManager* deviceManager();
/** Saves the program's device state ("audioSetup", "shouldMuteInput"); nothing without settings. */
void saveDeviceState();
/** True once per settings file: stores "stereoSpaceSet" the first time and answers true;
    false afterwards, without settings and in a plug-in. */
bool firstRunStereoSpace();
/** Stores the window position as "windowX" and "windowY" (integers), where the program's
    window places itself when it opens; nothing without settings. */
void storeWindowPosition (juce::Point<int> position);
} // namespace consoleStandalone
