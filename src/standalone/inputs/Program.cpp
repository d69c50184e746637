/*
 * Passes the editors' requests on to one installed program, held as a plain pointer that is tested
 * for null before it is used. Picker requests also need available(), while the console functions
 * reach the device manager, settings and MIDI source through program(). Nothing here locks, so
 * installing and asking must share a thread.
 */
#include "standalone/inputs/Program.h"

#include <algorithm>

namespace standaloneInputs
{
namespace
{
Program* installed = nullptr;
}

std::vector<MidiInputRow> SystemMidiInputs::inputs()
{
    // Built afresh on each call, with the flag read from the manager, so a device plugged in or
    // switched elsewhere shows up at the next call.
    std::vector<MidiInputRow> rows;
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        rows.push_back ({ device, manager.isMidiInputDeviceEnabled (device.identifier) });
    return rows;
}

void SystemMidiInputs::setEnabled (const juce::String& identifier, bool on)
{
    manager.setMidiInputDeviceEnabled (identifier, on);
}

// Only the pointer is kept, without ownership, so null must be installed before the program is
// destroyed.
void setProgram (Program* p)
{
    installed = p;
}

Program* program()
{
    return installed;
}

void ensurePicker()
{
    if (installed != nullptr)
        installed->ensurePicker();
}

bool available()
{
    return installed != nullptr && installed->pickerAvailable();
}

Route currentRoute()
{
    return available() ? installed->pickerRoute() : Route {};
}

juce::String currentRouteText()
{
    return available() ? routeText (installed->pickerRoute()) : juce::String();
}

bool addToMenu (juce::PopupMenu& menu)
{
    if (! available())
        return false;
    installed->addPickerTo (menu);
    return true;
}
} // namespace standaloneInputs

namespace consoleStandalone
{
juce::AudioDeviceManager* deviceManager()
{
    auto* p = standaloneInputs::program();
    return p != nullptr ? &p->deviceManager() : nullptr;
}

void saveDeviceState()
{
    if (auto* p = standaloneInputs::program())
        p->saveDeviceState();
}

bool firstRunStereoSpace()
{
    auto* p = standaloneInputs::program();
    auto* settings = p != nullptr ? p->settings() : nullptr;
    // The key's presence decides, not its value. Asking uses up the first run: a second call finds
    // the key and answers false.
    if (settings == nullptr || settings->containsKey ("stereoSpaceSet"))
        return false;
    settings->setValue ("stereoSpaceSet", true);
    return true;
}

void storeWindowPosition (juce::Point<int> position)
{
    auto* p = standaloneInputs::program();
    if (auto* settings = p != nullptr ? p->settings() : nullptr)
    {
        settings->setValue ("windowX", position.x);
        settings->setValue ("windowY", position.y);
    }
}

std::vector<MidiInputRow> midiInputs()
{
    auto* p = standaloneInputs::program();
    return p != nullptr ? p->midiInputs().inputs() : std::vector<MidiInputRow> {};
}

void toggleMidiInput (const juce::String& identifier)
{
    auto* p = standaloneInputs::program();
    if (p == nullptr)
        return;
    auto& source = p->midiInputs();
    const auto rows = source.inputs();
    const auto row = std::find_if (rows.begin(), rows.end(), [&] (const auto& r) { return r.device.identifier == identifier; });
    if (row == rows.end())
        return;
    // The new state is the opposite of the flag just read, and the switch comes before the save,
    // which would otherwise store the old state.
    source.setEnabled (identifier, ! row->enabled);
    p->saveDeviceState();
}

int midiListWidth()
{
    return standaloneInputs::program() != nullptr ? 320 : 0;
}

int midiListHeight (int deviceCount)
{
    // The 44 pixels are the 34 above the first row, as in midiRowAt, and 10 below the last: three
    // devices give 134, none gives 74.
    return standaloneInputs::program() != nullptr ? std::max (deviceCount, 1) * 30 + 44 : 0;
}

int midiRowAt (juce::Point<int> press, int deviceCount)
{
    // Presses above the rows must be refused before the division, which rounds toward zero: y = 10
    // would give -24 / 30 = 0 and hit the first row.
    if (press.x < 8 || press.x > 311 || press.y < 34)
        return -1;
    const int row = (press.y - 34) / 30;
    return row < deviceCount ? row : -1;
}
} // namespace consoleStandalone
