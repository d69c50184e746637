#include "standalone/inputs/Program.h"

namespace standaloneInputs
{
namespace
{
Program* installed = nullptr;
}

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
    std::vector<MidiInputRow> rows;
    auto* manager = deviceManager();
    if (manager == nullptr)
        return rows;
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        rows.push_back ({ device, manager->isMidiInputDeviceEnabled (device.identifier) });
    return rows;
}

void toggleMidiInput (const juce::String& identifier)
{
    if (auto* manager = deviceManager())
    {
        manager->setMidiInputDeviceEnabled (identifier, ! manager->isMidiInputDeviceEnabled (identifier));
        saveDeviceState();
    }
}

int midiListWidth()
{
    return standaloneInputs::program() != nullptr ? 320 : 0;
}

int midiListHeight (int deviceCount)
{
    return standaloneInputs::program() != nullptr ? std::max (deviceCount, 1) * 30 + 44 : 0;
}

int midiRowAt (juce::Point<int> press, int deviceCount)
{
    if (press.x < 8 || press.x > 311 || press.y < 34)
        return -1;
    const int row = (press.y - 34) / 30;
    return row < deviceCount ? row : -1;
}
} // namespace consoleStandalone
