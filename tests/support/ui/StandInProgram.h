#pragma once

// The program side of a standalone console, stood in by the test: settings of its own, a
// device manager that opens nothing and, when asked, a picker that offers inputs with a
// route of the test's choosing, MIDI inputs from a list the test keeps, and a count of its
// device-state saves. It installs itself as a program would while it lives. And a window of
// the program's kind.

#include "standalone/inputs/Program.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qmtest
{
/** MIDI inputs of the test's own: devices it plugs and unplugs, and the switches recorded. */
class FakeMidiInputs final : public standaloneInputs::MidiInputSource
{
public:
    std::vector<standaloneInputs::MidiInputRow> inputs() override { return devices; }
    void setEnabled (const juce::String& identifier, bool on) override
    {
        switched.add (identifier);
        for (auto& d : devices)
            if (d.device.identifier == identifier)
                d.enabled = on;
    }
    /** Adds a device, off. */
    void plug (const juce::String& name, const juce::String& identifier) { devices.push_back ({ { name, identifier }, false }); }
    /** Takes a device away. */
    void unplug (const juce::String& identifier)
    {
        std::erase_if (devices, [&] (const auto& d) { return d.device.identifier == identifier; });
    }
    bool isEnabled (const juce::String& identifier) const
    {
        for (const auto& d : devices)
            if (d.device.identifier == identifier)
                return d.enabled;
        return false;
    }

    std::vector<standaloneInputs::MidiInputRow> devices;
    juce::StringArray switched;
};

class StandInProgram final : public standaloneInputs::Program
{
public:
    StandInProgram() { standaloneInputs::setProgram (this); }
    ~StandInProgram() override { standaloneInputs::setProgram (nullptr); }
    StandInProgram (const StandInProgram&) = delete;
    StandInProgram& operator= (const StandInProgram&) = delete;

    void ensurePicker() override { ++pickers; }
    bool pickerAvailable() override { return offersInputs; }
    standaloneInputs::Route pickerRoute() override { return route; }
    void addPickerTo (juce::PopupMenu& menu) override { menu.addItem (pickerItem, "PICKER LIST"); }
    juce::AudioDeviceManager& deviceManager() override { return devices; }
    juce::PropertySet* settings() override { return &store; }
    void saveDeviceState() override { ++deviceStateSaves; }
    standaloneInputs::MidiInputSource& midiInputs() override { return midi; }

    /** The id of the one entry the stand-in's picker adds to a menu. */
    static constexpr int pickerItem = 0x7f000000;

    juce::AudioDeviceManager devices;
    juce::PropertySet store;
    FakeMidiInputs midi;
    int pickers = 0;
    int deviceStateSaves = 0;
    bool offersInputs = false;
    standaloneInputs::Route route;
};

/** A window of the program's kind: a title bar and an "Options" button on it. */
struct ProgramWindow : juce::DocumentWindow
{
    ProgramWindow() : juce::DocumentWindow ("Console", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (30);
        Component::addAndMakeVisible (options);
        options.setBounds (8, 4, 70, 22);
    }
    void closeButtonPressed() override {}
    juce::TextButton options { "Options" };
};
} // namespace qmtest
