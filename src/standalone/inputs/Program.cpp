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
} // namespace consoleStandalone
