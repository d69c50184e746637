#pragma once

#include "standalone/inputs/Routes.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** What a standalone program offers the editors that the plug-ins do not: its input
    picker, its audio device manager and its settings. The program installs one; in a
    plug-in there is none, and every free operation below answers "not available" (false,
    empty, none) and changes nothing, so the same editor code runs in both. Message thread. */
namespace standaloneInputs
{
/** One MIDI input device of a program, with whether the program listens to it. */
struct MidiInputRow
{
    /** Its name and identifier. */
    juce::MidiDeviceInfo device;
    /** The program has it enabled. */
    bool enabled = false;
};

/** Where a program finds its MIDI input devices and switches one: the system's list and the
    program's device manager, or a list a test gives. */
class MidiInputSource
{
public:
    virtual ~MidiInputSource() = default;
    /** The inputs now, in the system's order, each with its enabled flag. */
    virtual std::vector<MidiInputRow> inputs() = 0;
    /** Switches an input on or off by identifier; an unknown one changes nothing. */
    virtual void setEnabled (const juce::String& identifier, bool on) = 0;
};

/** The framework's list of MIDI inputs, enabled and disabled in a device manager (which opens
    the device, and keeps it in its state for the next start). */
class SystemMidiInputs final : public MidiInputSource
{
public:
    explicit SystemMidiInputs (juce::AudioDeviceManager& devices) : manager (devices) {}
    std::vector<MidiInputRow> inputs() override;
    void setEnabled (const juce::String& identifier, bool on) override;

private:
    juce::AudioDeviceManager& manager;
};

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
    /** The program's MIDI inputs. */
    virtual MidiInputSource& midiInputs() = 0;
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

/** One MIDI input device of the MIDI panel's device column. */
using standaloneInputs::MidiInputRow;
/** The program's MIDI input devices in the system's order, each with its enabled flag; none in
    a plug-in. */
std::vector<MidiInputRow> midiInputs();
/** Switches a MIDI input on or off by identifier and saves the device state at once, so the
    next start restores it; nothing in a plug-in. */
void toggleMidiInput (const juce::String& identifier);
/** Width of the panel's device column: 320 in a program, 0 in a plug-in. */
int midiListWidth();
/** Height of the device column for a number of devices: one 30-pixel row each (at least
    one, for "None found") under a 44-pixel caption and margin; 0 in a plug-in. */
int midiListHeight (int deviceCount);
/** The column's row under a press: x from 8 to 311 and y from 34 + 30 i up to 64 + 30 i;
    -1 for none or beyond the devices. */
int midiRowAt (juce::Point<int> press, int deviceCount);
} // namespace consoleStandalone
