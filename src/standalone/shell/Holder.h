#pragma once

#include "standalone/inputs/Program.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <functional>
#include <memory>
#include <vector>

namespace standaloneShell
{
/** What the holder's audio callback passes the device's inputs through before the
    processor sees them. */
class InputPicker
{
public:
    virtual ~InputPicker() = default;
    /** The device is about to start: called under the device manager's audio-callback lock. */
    virtual void deviceAboutToStart (juce::AudioIODevice& device) = 0;
    /** Meters the device's active inputs and mixes the chosen ones into outputs. Audio thread. */
    virtual void process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                          int numSamples) noexcept = 0;
};

/** The framework's standalone holder with a slot for one input picker: each device block
    goes through the registered picker into a second buffer, pickerBuffer, which the
    processor player gets as its inputs. It is built without opening a device, so device
    types (a test's fake interface) can be added first; then it opens the device from the
    settings as the framework's holder does. It installs itself as the program of the
    editors' free operations for as long as it lives.
    Audio thread: the three device callbacks neither allocate nor lock beyond the
    framework's processor player. */
class Holder : public juce::StandalonePluginHolder, public standaloneInputs::Program
{
public:
    /** The same arguments as the framework's holder, and device types to offer besides the
        system's. */
    Holder (juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
            const juce::String& preferredDefaultDeviceName = {},
            const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
            const juce::Array<PluginInOuts>& channels = {}, bool autoOpenMidiDevices = false,
            std::vector<std::unique_ptr<juce::AudioIODeviceType>> extraDeviceTypes = {});
    /** Stops the device before the framework's part goes, so no callback reaches it half-built. */
    ~Holder() override;

    /** The one holder of the program, or null. */
    static Holder* instance();

    /** Registers a picker (or null), under the audio-callback lock, and has it start on the
        running device. The holder never owns it. */
    void setInputPicker (InputPicker* picker);
    /** The registered picker, or null. */
    InputPicker* inputPicker() const noexcept { return picker; }
    /** The buffer the picker mixes into; as many channels as the processor's main input bus. */
    const juce::AudioBuffer<float>& pickerBufferForTest() const noexcept { return pickerBuffer; }

    /** Runs the window's content rebuild while the holder keeps its processor and hides its
        settings, so the framework's reset neither remakes the processor nor forgets its state. */
    void rebuildWindowContent (const std::function<void()>& rebuild);

    void ensurePicker() override;
    bool pickerAvailable() override;
    standaloneInputs::Route pickerRoute() override;
    void addPickerTo (juce::PopupMenu& menu) override;
    juce::AudioDeviceManager& deviceManager() override { return StandalonePluginHolder::deviceManager; }
    /** The program's settings, also while a content rebuild keeps them from the framework. */
    juce::PropertySet* settings() override;
    void saveDeviceState() override { saveAudioDeviceState(); }
    standaloneInputs::MidiInputSource& midiInputs() override { return *midi; }
    /** Lists and switches MIDI inputs through this source from now on (a test's own devices);
        null goes back to the system's list in the holder's device manager. */
    void useMidiInputs (std::unique_ptr<standaloneInputs::MidiInputSource> source);

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    void createPlugin() override;
    void deletePlugin() override;

    InputPicker* picker = nullptr;
    juce::AudioBuffer<float> pickerBuffer;
    bool keepProcessor = false;
    juce::PropertySet* settingsInRebuild = nullptr;
    std::unique_ptr<standaloneInputs::MidiInputSource> midi;
};
} // namespace standaloneShell
