/*
 * Runs the standalone program's audio: each device block goes through the registered picker into
 * pickerBuffer, and the processor player reads that buffer in place of the device's inputs.
 * Without a picker, or with a block too long for the buffer, the player gets the device's inputs
 * directly. Buffers are sized when the device starts, and the picker pointer changes under the
 * audio-callback lock. The picker operations are forwarded to the free functions of Picker.h,
 * while the settings and the processor can be held back from the framework during a content
 * rebuild.
 */
#include "standalone/shell/Holder.h"

#include "standalone/shell/Picker.h"

namespace standaloneShell
{
namespace
{
Holder* theHolder = nullptr;

/** The framework's holder opens its device in its constructor, before this class's callbacks
    exist; with no settings and no channels asked for it opens none, and this class opens
    the device itself once it is whole. */
const juce::Array<juce::StandalonePluginHolder::PluginInOuts> noChannels { { 0, 0 } };
} // namespace

Holder::Holder (juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings, const juce::String& preferredDefaultDeviceName,
                const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions, const juce::Array<PluginInOuts>& channels,
                bool openMidiDevices, std::vector<std::unique_ptr<juce::AudioIODeviceType>> extraDeviceTypes)
    : StandalonePluginHolder (nullptr, false, {}, nullptr, noChannels, openMidiDevices),
      midi (std::make_unique<standaloneInputs::SystemMidiInputs> (StandalonePluginHolder::deviceManager))
{
    // The base was given null settings, so they must be in place before the two reloads at the
    // end, which read the saved device and processor state.
    StandalonePluginHolder::settings.set (settingsToUse, takeOwnershipOfSettings);
    channelConfiguration = channels;
    // Has to follow the channel assignment: a non-empty configuration decides these counts ahead
    // of the processor's buses, and until then it was the 0 in, 0 out of noChannels.
    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
    if (preferredSetupOptions != nullptr)
        options = std::make_unique<juce::AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    // Types must be registered before the device state is reloaded, or a saved device of one of
    // these types could not be found.
    for (auto& type : extraDeviceTypes)
        StandalonePluginHolder::deviceManager.addAudioDeviceType (std::move (type));

    theHolder = this;
    standaloneInputs::setProgram (this);

    reloadAudioDeviceState (getNumInputChannels() > 0, preferredDefaultDeviceName, options.get());
    reloadPluginState();
}

Holder::~Holder()
{
    // Both pointers are cleared only while they still name this holder, so a holder installed
    // later keeps its place.
    if (standaloneInputs::program() == this)
        standaloneInputs::setProgram (nullptr);
    if (theHolder == this)
        theHolder = nullptr;
    // No callback may reach this class's part once it is gone; the framework's part saves
    // the device state afterwards, which closing the device keeps.
    StandalonePluginHolder::deviceManager.closeAudioDevice();
    // The picker's destructor calls back into setInputPicker(), which needs the device manager;
    // that belongs to the base part and is still alive in this body.
    if (picker != nullptr)
        deletePicker();
}

Holder* Holder::instance()
{
    return theHolder;
}

void Holder::setInputPicker (InputPicker* newPicker)
{
    // The device manager holds this lock while it runs a block. Preparing the new picker before
    // storing the pointer means a block meets either the old picker or one that has already been
    // started on the device.
    auto& manager = StandalonePluginHolder::deviceManager;
    const juce::ScopedLock lock (manager.getAudioCallbackLock());
    if (newPicker != nullptr)
        if (auto* device = manager.getCurrentAudioDevice())
            newPicker->deviceAboutToStart (*device);
    picker = newPicker;
}

void Holder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const int blockSize = device->getCurrentBufferSizeSamples();
    // One silent channel per active input, so the pointers match numInputs when the input is
    // muted: with device inputs 1 and 4 active, that is two channels.
    emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(), blockSize);
    emptyBuffer.clear();
    // The last argument keeps the existing storage when it is large enough. Sizing here leaves
    // nothing to allocate in the callback.
    pickerBuffer.setSize (getNumInputChannels(), blockSize, false, false, true);
    pickerBuffer.clear();

    if (picker != nullptr)
        picker->deviceAboutToStart (*device);

    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (StandalonePluginHolder::deviceManager.getDefaultMidiOutput());
}

void Holder::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context)
{
    // Muting swaps the pointers ahead of the picker, so its meters see silence as well.
    if (muteInput)
    {
        emptyBuffer.clear();
        inputs = emptyBuffer.getArrayOfReadPointers();
    }

    // A block longer than the device promised passes unpicked rather than overrun the buffer.
    if (picker != nullptr && pickerBuffer.getNumSamples() >= numSamples)
    {
        // The channel counts on the two sides are independent: eight active inputs can go in while
        // a mono processor gets one channel out.
        picker->process (inputs, numInputs, pickerBuffer.getArrayOfWritePointers(), pickerBuffer.getNumChannels(), numSamples);
        player.audioDeviceIOCallbackWithContext (pickerBuffer.getArrayOfReadPointers(), pickerBuffer.getNumChannels(),
                                                 outputs, numOutputs, numSamples, context);
        return;
    }
    player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
}

void Holder::audioDeviceStopped()
{
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    emptyBuffer.setSize (0, 0);
    pickerBuffer.setSize (0, 0);
}

void Holder::createPlugin()
{
    if (! keepProcessor)
        StandalonePluginHolder::createPlugin();
}

void Holder::deletePlugin()
{
    // The processor survives, but it must still be taken off the player while the window's content
    // is replaced.
    if (keepProcessor)
        stopPlaying();
    else
        StandalonePluginHolder::deletePlugin();
}

void Holder::rebuildWindowContent (const std::function<void()>& rebuild)
{
    auto& owned = StandalonePluginHolder::settings;
    // Ownership is noted before the release so that the final set() restores the same arrangement.
    // While the framework's pointer is null, its reset finds no settings from which to remove the
    // saved processor state.
    const bool owns = owned.willDeleteObject();
    auto* kept = owned.release();
    keepProcessor = true;
    // The editor made in the rebuild still reads and writes the program's settings.
    settingsInRebuild = kept;
    rebuild();
    settingsInRebuild = nullptr;
    keepProcessor = false;
    owned.set (kept, owns);
}

juce::PropertySet* Holder::settings()
{
    auto* own = StandalonePluginHolder::settings.get();
    return own != nullptr ? own : settingsInRebuild;
}

void Holder::ensurePicker()
{
    makePicker (*this);
}

bool Holder::pickerAvailable()
{
    return pickerHasInputs();
}

standaloneInputs::Route Holder::pickerRoute()
{
    return appliedRoute();
}

void Holder::useMidiInputs (std::unique_ptr<standaloneInputs::MidiInputSource> source)
{
    // The assignment destroys the previous source, so a reference from midiInputs() must not be
    // kept across this call.
    midi = source != nullptr ? std::move (source)
                             : std::make_unique<standaloneInputs::SystemMidiInputs> (StandalonePluginHolder::deviceManager);
}

void Holder::addPickerTo (juce::PopupMenu& menu)
{
    addPickerEntries (menu);
}
} // namespace standaloneShell
