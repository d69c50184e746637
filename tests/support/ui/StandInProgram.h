#pragma once

// The program side of a standalone console, stood in by the test: settings of its own, a
// device manager that opens nothing and, when asked, a picker that offers inputs with a
// route of the test's choosing. It installs itself as a program would while it lives. And a
// window of the program's kind.

#include "standalone/inputs/Program.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qmtest
{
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
    void saveDeviceState() override {}

    /** The id of the one entry the stand-in's picker adds to a menu. */
    static constexpr int pickerItem = 0x7f000000;

    juce::AudioDeviceManager devices;
    juce::PropertySet store;
    int pickers = 0;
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
