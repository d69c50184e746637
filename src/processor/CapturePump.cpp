// The processor's capture pump: the amp's parameters into the captured block and its rig
// player, the block's own pump on the capture pool, and the latency after it; then the device
// and position memory that keeps the chosen capture by name, and the processor's services
// around the device library and the demo riffs.

#include "processor/AmpProcessor.h"

#include "processor/CapturePump.h"
#include "processor/ConstantTables.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterLayout.h"
#include "dsp/core/DspMath.h"
#include "dsp/core/RiffFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace capturepump
{
// The knob's middle is unity and each knob unit is worth 4 dB: 5 gives 1.0, 10 gives +20 dB or
// 10.0, and 0 gives -20 dB or 0.1.
float plainGainFor (float gainKnob) noexcept
{
    return std::pow (10.0f, 4.0f * (gainKnob - 5.0f) / 20.0f);
}

// Turns x into a fractional index into v, adds two steps and reads v there; steps past the last
// value come back as beyond. The values must ascend. With v = 0, 2, 4, 6, an x of 1 is index 0.5,
// becomes 2.5 and gives 5 with nothing beyond, while an x of 5 is index 2.5, becomes 4.5 and gives
// 6 with 1.5 beyond.
Boosted twoStepsUp (double x, const std::vector<double>& v) noexcept
{
    // Without steps x stays as it is and both steps count as beyond.
    if (v.empty())
        return { x, 2.0 };
    const int n = (int) v.size() - 1;
    if (n == 0)
        return { v[0], 2.0 };
    // Starts at the last index, which stands when the loop finds no value above x: an x at or past
    // the last step counts as that step.
    double p = (double) n;
    // The first segment also serves an x below v[0], where p turns negative.
    if (x < v[1])
        p = (x - v[0]) / (v[1] - v[0]);
    else
        for (int k = 1; k < n; ++k)
            if (v[(size_t) k + 1] > x)
            {
                p = k + (x - v[(size_t) k]) / (v[(size_t) k + 1] - v[(size_t) k]);
                break;
            }
    p += 2.0;
    if (p >= n)
        return { v[(size_t) n], p - n };
    // Still negative after the two steps means x lay more than two steps below v[0]; the first
    // segment's slope is carried on downwards.
    if (p < 0.0)
        return { v[0] + (v[1] - v[0]) * p, 0.0 };
    // Here p is at least 0 and below n, so k + 1 is still a valid index.
    const int k = (int) std::floor (p);
    return { v[(size_t) k] + (v[(size_t) k + 1] - v[(size_t) k]) * (p - k), 0.0 };
}
} // namespace capturepump

namespace
{
using dsp::sameValue;

// A choice or integer parameter read as its value rounded to nearest, halves to even.
int rounded (const std::atomic<float>* value) noexcept
{
    return value != nullptr ? (int) std::nearbyint (value->load (std::memory_order_relaxed)) : 0;
}

float plain (const std::atomic<float>* value, float fallback = 0.0f) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

// Takes positions counted from 1, while the parameter ids count from 0: position 1 goes with
// measId (0).
juce::String positionKey (int n) { return params::measId (n - 1) + "_pos"; }
const juce::Identifier& deviceKey()
{
    static const juce::Identifier key (params::deviceId (params::preampPrefix) + "_dev");
    return key;
}

// The numeric step values of the rig's gain control, in rig order.
std::vector<double> gainSteps (const mirelka::rigplayer::RigPlayer& player)
{
    std::vector<double> steps;
    for (const auto& control : player.loadedStage().captures.controls)
        if (control.name == player.gainControlName())
        {
            // An entry for which trimmedNumber returns a negative number is left out, so the
            // result can be shorter than the control's own list.
            for (const auto& v : control.values)
                if (const int n = device::trimmedNumber (v); n >= 0)
                    steps.push_back ((double) n);
            break;
        }
    return steps;
}
} // namespace

// Copies the parameters into the captured block, then pumps it. The values are read afresh on each
// call, so a call that gives up early loses nothing: a later one picks up whatever stands then.
void AmpProcessor::pumpCapture()
{
    auto& block = capturedBlock_;
    auto& player = block.player();
    const auto raw = [this] (const juce::String& id) { return state.getRawParameterValue (id); };
    const bool isBass = product_.kind == ProductKind::bass;
    // Comes before the device is read below, so a number it resets to 0 is the one selected in
    // this same pass.
    tellPlayedDevice();
    {
        // A host preparing on its own thread holds the lock: the block is pumped next tick.
        std::unique_lock<std::mutex> preparing (wireCheck, std::try_to_lock);
        // This leaves the whole method: the bypass check and the gate's close time below wait for
        // a later call too.
        if (! preparing.owns_lock())
            return;

        // Device.
        if (const auto* device = raw (params::deviceId (params::preampPrefix)); device != nullptr)
            if (const int d = rounded (device); d != block.selectedIndex())
                block.select (d);

        // The boost selector, and whether the processor's own boost applies.
        const auto selectors = block.selectors();
        int boostAt = -1;
        // Only the first two selectors are searched, as only two have a parameter to drive them.
        // An index of -1 means that the rig has no boost of its own.
        for (int i = 0; i < juce::jmin (2, selectors.size()); ++i)
            if (selectors.getReference (i).name.trim().equalsIgnoreCase ("boost"))
            {
                boostAt = i;
                break;
            }
        boostSelectorIndex.store (boostAt, std::memory_order_relaxed);
        // A rig with its own boost selector is boosted by that selector, so the processor's boost
        // stays out, as it does on every bass amp.
        const bool processorBoost = boostAt < 0 && plain (raw ("preamp_boost")) > 0.5f && ! isBass;

        // Device controls off: universal EQ on a guitar amp, or a bass rig without native tones.
        block.setNativeControls (isBass ? ! block.hasToneModel() : rounded (raw (params::eqModeId (params::preampPrefix))) == 1);

        // Selectors.
        block.applySelectors ({ rounded (raw (params::selectorId (params::preampPrefix, 0))),
                                rounded (raw (params::selectorId (params::preampPrefix, 1))) });

        // Smoothing between neighbouring captured steps.
        const bool smooth = plain (raw (params::smoothId (params::preampPrefix))) > 0.5f;
        if (smooth != block.isSmooth())
            block.setSmooth (smooth);

        // Gain and boost.
        const float gain = plain (raw ("preamp_gain"), 5.0f);
        // Three cases follow: no rig clears the level offset, a rig without a gain control takes
        // the knob as a plain gain, and a rig with one has its captured steps moved.
        if (! player.isLoaded())
            block.setLevelOffsetDb (0.0f);
        else if (player.gainControlName().empty())
        {
            block.setPlainGain (capturepump::plainGainFor (gain));
            // With no captured steps to move up, the whole boost is a 6 dB level offset.
            block.setLevelOffsetDb (processorBoost ? 6.0f : 0.0f);
        }
        else
        {
            // The knob moves the rig's own gain control here, so the plain gain goes back to
            // unity; otherwise a value left by another rig would still apply.
            block.setPlainGain (1.0f);
            if (block.takeGain (gain, processorBoost))
            {
                // The knob's 0 to 10 is spread over the sweep: with 8 sweep steps, a knob at 5
                // gives 4.0.
                double x = juce::jlimit (0.0, 1.0, (double) gain / 10.0) * (double) player.gainSweepSteps();
                // Without smoothing x is put on a step before the boost is added, so the boost
                // counts from that step and not from between two.
                if (! smooth)
                    x = block.nearestStep (x);
                double beyond = 0.0;
                if (processorBoost)
                {
                    const auto up = capturepump::twoStepsUp (x, gainSteps (player));
                    x = up.value;
                    beyond = up.beyond;
                }
                // Each step the rig cannot supply is made up with 3 dB: 1.5 steps beyond gives 4.5
                // dB, and a rig without numeric steps gets the full 6 dB.
                block.setLevelOffsetDb (processorBoost ? (float) (3.0 * beyond) : 0.0f);
                player.setControl (player.gainControlName(), x);
            }
        }

        // The six device controls.
        std::array<float, 6> tones {};
        for (int i = 0; i < 6; ++i)
            tones[(size_t) i] = plain (raw (params::measId (i)));
        block.applyTones (tones);

        // The device, selectors, gain and tones are all handed over by now, so the pump sees one
        // consistent set of settings, still under the lock.
        block.pump (&capturePool_);
        applyAmpBlend();
    }

    checkBypassWire();

    // The gate's close time follows "Gate Decay" through the gate's own hand-over.
    if (auto* decay = raw ("gate_decay"); decay != nullptr && ! sameValue (decay->load(), lastGateDecay))
    {
        // Remembered so that the gate is configured again only when the parameter moves, not on
        // each pump.
        lastGateDecay = decay->load();
        gateTuning.closeMs = juce::jlimit (0, 1, rounded (decay)) == 1 ? 35.0f : 100.0f;
        chain_.gate().configure (gateTuning);
    }
}

// The level in dB that the loaded rig states for its input, plus the block's level offset; without
// a rig the stated part is 0. A rig stating 12 with a 6 dB boost offset gives 18.
float AmpProcessor::inputReference() const noexcept
{
    const auto& player = capturedBlock_.player();
    const double stated = player.isLoaded() ? player.loadedStage().input_db : 0.0;
    return (float) stated + capturedBlock_.levelOffset();
}

// ---------------------------------------------------------------------------------------------
// Device and position memory

void AmpProcessor::tellPlayedDevice()
{
    // The parameter listeners this notifies belong to the message thread; a restore sets the
    // number itself.
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || ! messages->isThisTheMessageThread() || restoreCounter > 0)
        return;
    auto* device = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (params::deviceId (params::preampPrefix)));
    const int count = capturedBlock_.packs().size();
    if (device == nullptr || count == 0)
        return;
    const int d = (int) std::nearbyint (device->convertFrom0to1 (device->getValue()));
    // Only a number outside the list is corrected: with three devices, 0 to 2 stay and 5 goes on
    // to the checks below.
    if (d >= 0 && d < count)
        return;
    // A device missing from this machine keeps its number and name, so that it plays again
    // where it is installed.
    const auto stored = state.state.getProperty (deviceKey()).toString();
    if (stored.isNotEmpty() && capturedBlock_.indexOf (stored) < 0)
        return;
    const Workspace::Batch batch (workspace_);
    device->setValueNotifyingHost (device->convertTo0to1 (0.0f));
}

// Writes the names of the selected device and its positions into the live state. It returns false
// and writes nothing while the block's selection differs from the device parameter, since the
// names would then belong to another device. The position names end up the same for either
// clearFirst; true removes each old one before writing.
bool AmpProcessor::applyDevice (bool clearFirst)
{
    auto& block = capturedBlock_;
    const auto* device = state.getRawParameterValue (params::deviceId (params::preampPrefix));
    if (device == nullptr || rounded (device) != block.selectedIndex())
        return false;
    // A ValueTree is a handle to shared data, so writes through this copy land in the processor's
    // own state.
    auto tree = state.state;
    if (block.selectedName().isEmpty())
        tree.removeProperty (deviceKey(), nullptr);
    else
        tree.setProperty (deviceKey(), block.selectedName(), nullptr);
    // Noted only on success: after a false return, syncDevice still sees the device as moved and
    // tries again.
    lastDeviceValue = device->load();
    appliedDeviceRaw = lastDeviceValue;

    const auto controls = block.player().controls();
    for (int n = 1; n <= 6; ++n)
    {
        const float v = plain (state.getRawParameterValue (params::measId (n - 1)));
        const juce::Identifier key (positionKey (n));
        if (clearFirst)
            tree.removeProperty (key, nullptr);
        juce::String label;
        if (n - 1 < (int) controls.size())
        {
            const auto& control = controls[(size_t) n - 1];
            const int k = (int) control.positions.size();
            // A swept control, or one without positions, has no name to keep, so its property ends
            // up absent.
            if (control.sweep <= 0 && k > 0)
            {
                // The parameter's 0 to 1 is spread over the positions: with three, 0.5 gives index
                // 1 and 1.0 gives index 2.
                const int at = juce::jlimit (0, k - 1, (int) std::nearbyint (v * (float) (k - 1)));
                label = juce::String::fromUTF8 (control.positions[(size_t) at].label.c_str());
            }
        }
        if (label.isNotEmpty())
            tree.setProperty (key, label, nullptr);
        else if (! clearFirst)
            tree.removeProperty (key, nullptr);
        seenPositions[(size_t) n - 1] = v;
    }
    return true;
}

// Refreshes the stored name of one position, counted from 1, after its parameter moved. It stores
// the block's value text where applyDevice stores the label, which is why retryDeviceRestore
// accepts both.
void AmpProcessor::writePositionLabel (int n)
{
    if (n < 1 || n > 6)
        return;
    const float v = plain (state.getRawParameterValue (params::measId (n - 1)));
    const auto text = capturedBlock_.valueText (n - 1, v);
    const juce::Identifier key (positionKey (n));
    if (text.isEmpty())
        state.state.removeProperty (key, nullptr);
    else
        state.state.setProperty (key, text, nullptr);
    seenPositions[(size_t) n - 1] = v;
}

// Starts a restore by name and records the present values as its baseline. retryDeviceRestore
// takes a later difference from that baseline as a move made since, which wins over the stored
// name.
void AmpProcessor::armDeviceRestore()
{
    // The number of attempts: each retryDeviceRestore call uses one up, and while any are left
    // tellPlayedDevice and syncDevice hold back from changing the stored names or the device
    // number.
    restoreCounter = 150;
    reselect = true;
    // A restored channel parameter is the channel itself, not a move the engine must follow.
    if (engine != nullptr)
        engine->adoptChannel();
    if (auto* device = state.getParameter (params::deviceId (params::preampPrefix)))
    {
        // Two scales are kept: the last and seen values are the parameter's plain ones, the
        // applied values its normalised 0 to 1.
        lastDeviceValue = plain (state.getRawParameterValue (params::deviceId (params::preampPrefix)));
        appliedDevice = device->getValue();
    }
    for (int n = 1; n <= 6; ++n)
    {
        const float v = plain (state.getRawParameterValue (params::measId (n - 1)));
        seenPositions[(size_t) n - 1] = v;
        if (auto* p = state.getParameter (params::measId (n - 1)))
            appliedPositions[(size_t) n - 1] = p->getValue();
        else
            appliedPositions[(size_t) n - 1] = v;
    }
}

// One attempt at bringing back the stored device and then its positions by name. Parameter writes
// are collected and sent together at the end. Whatever cannot be settled yet sets pending, which
// keeps the counter running for another attempt.
void AmpProcessor::retryDeviceRestore()
{
    if (restoreCounter <= 0)
        return;
    --restoreCounter;
    auto& block = capturedBlock_;
    bool deviceOk = true, pending = false;
    std::vector<std::pair<juce::RangedAudioParameter*, float>> changes;

    // Device.
    const auto storedName = state.state.getProperty (deviceKey()).toString();
    auto* device = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (params::deviceId (params::preampPrefix)));
    if (storedName.isEmpty() && device != nullptr)
    {
        // A state without the device's name (one written before names were kept) gets the name
        // of the device its number plays now, so a save straight after keeps the device.
        const int d = (int) std::nearbyint (device->convertFrom0to1 (device->getValue()));
        if (d != block.selectedIndex())
            block.select (d);
        if (block.selectedName().isNotEmpty())
            state.state.setProperty (deviceKey(), block.selectedName(), nullptr);
    }
    else if (storedName.isNotEmpty())
    {
        if (device != nullptr && ! sameValue (device->getValue(), appliedDevice))
        {
            // The choice moved since the restore began: the user's choice wins.
            if (applyDevice (true))
                appliedDevice = device->getValue();
            else
            {
                // The block has not followed the new number yet. The baseline stays as it was, so
                // the next attempt comes back to this branch.
                deviceOk = false;
                pending = true;
            }
        }
        else if (const int found = block.indexOf (storedName); found < 0)
            deviceOk = false;
        else
        {
            if (device != nullptr)
            {
                const float value = device->convertTo0to1 ((float) found);
                if (! sameValue (value, device->getValue()))
                    changes.push_back ({ device, value });
                // The baseline takes the value about to be written; otherwise the next attempt
                // would mistake this restore's own write for a move by the user.
                appliedDevice = value;
            }
            if (block.selectedName() != storedName)
            {
                // The block has not selected the device yet.
                pending = true;
                // Position names are matched against the loaded device's controls, so they wait
                // until the right device is selected.
                deviceOk = false;
            }
        }
    }

    // Positions, once the device is right.
    if (! deviceOk)
        pending = true;
    else
    {
        const auto controls = block.player().controls();
        for (int n = 1; n <= 6; ++n)
        {
            const auto label = state.state.getProperty (juce::Identifier (positionKey (n))).toString();
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (params::measId (n - 1)));
            if (label.isEmpty() || p == nullptr)
                continue;
            auto& applied = appliedPositions[(size_t) n - 1];
            if (! sameValue (p->getValue(), applied))
            {
                // This position moved since the restore began, so its stored name follows the new
                // value instead of pulling it back.
                writePositionLabel (n);
                applied = p->getValue();
                continue;
            }
            const float v = plain (state.getRawParameterValue (params::measId (n - 1)));
            if (block.player().isLoaded() && block.valueText (n - 1, v) == label)
                continue;
            int found = -1, count = 0;
            if (n - 1 < (int) controls.size())
            {
                const auto& control = controls[(size_t) n - 1];
                count = (int) control.positions.size();
                // Names are written as labels and as value texts: either finds its position.
                if (control.sweep <= 0)
                    for (int i = 0; i < count && found < 0; ++i)
                        if (juce::String::fromUTF8 (control.positions[(size_t) i].label.c_str()) == label
                            || juce::String::fromUTF8 (control.positions[(size_t) i].value.c_str()) == label)
                            found = i;
            }
            if (found < 0)
            {
                // Without a loaded rig the name may still be found later. With one loaded, the
                // name does not exist there: the position keeps its value and is not waited for.
                if (! block.player().isLoaded())
                    pending = true;
                continue;
            }
            // The index goes back to 0 to 1, the reverse of applyDevice: index 1 of three gives
            // 0.5. A single position gives 0, which also avoids a division by zero.
            const float target = count > 1 ? (float) found / (float) (count - 1) : 0.0f;
            const float normalised = p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue (target));
            if (! sameValue (normalised, p->getValue()))
                changes.push_back ({ p, normalised });
            applied = normalised;
        }
    }

    if (! changes.empty())
    {
        const Workspace::Batch batch (workspace_);
        // Sent only after both passes, so listeners that react to one change cannot disturb the
        // comparisons above.
        for (const auto& [parameter, value] : changes)
            parameter->setValueNotifyingHost (value);
    }
    // Ending the countdown early lets syncDevice and tellPlayedDevice work again.
    if (! pending)
        restoreCounter = 0;
}

// Keeps the stored names in step with parameters that moved since the last call. During a restore,
// and on the first call, it only takes the present values as seen, so that the names being
// restored are not overwritten.
void AmpProcessor::syncDevice()
{
    const bool hold = restoreCounter > 0 || ! deviceSynced;
    const float device = plain (state.getRawParameterValue (params::deviceId (params::preampPrefix)), -1.0f);
    if (! hold && ! sameValue (device, lastDeviceValue))
    {
        // A new device changes what the positions are called, so all six names are written with it
        // and the check of single positions is skipped.
        applyDevice (true);
        deviceSynced = true;
        return;
    }
    lastDeviceValue = device;
    for (int n = 1; n <= 6; ++n)
    {
        const float v = plain (state.getRawParameterValue (params::measId (n - 1)));
        if (hold || sameValue (v, seenPositions[(size_t) n - 1]))
            seenPositions[(size_t) n - 1] = v;
        else
            writePositionLabel (n);
    }
    deviceSynced = true;
}

// ---------------------------------------------------------------------------------------------
// Services

void AmpProcessor::rescanDevices()
{
    // A scan can renumber the devices, so the selection is followed by name: a device that was
    // number 2 and is now 3 is selected as 3, and the parameter is moved to match.
    auto& block = capturedBlock_;
    auto* device = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (params::deviceId (params::preampPrefix)));
    const int old = device != nullptr ? (int) std::nearbyint (device->convertFrom0to1 (device->getValue())) : 0;
    // Read before the new list goes in, while the selection still refers to the old one.
    const auto settledName = block.selectedName();

    block.setPacks (device::DeviceLibrary::scan (product_.name, (device::DeviceLibrary::Slot) block.slotFilter(), true));
    const int found = settledName.isEmpty() ? -1 : block.indexOf (settledName);
    // A device that is no longer listed leaves its old number selected.
    block.select (found >= 0 ? found : old);

    const bool change = found >= 0 && found != old && found <= 127 && device != nullptr;
    const bool record = ! state.state.hasProperty (deviceKey()) && block.selectedName().isNotEmpty();
    if (change || record)
    {
        const Workspace::Batch batch (workspace_);
        if (change)
            device->setValueNotifyingHost (device->convertTo0to1 ((float) found));
        // Follows the parameter write because applyDevice records names only while the parameter
        // and the block's selection agree.
        if (record)
            applyDevice (false);
    }

    const auto stored = state.state.getProperty (deviceKey()).toString();
    // The stored device is in the list but is not the one selected, as when it was installed just
    // before the scan: a restore by name is started to go back to it.
    if (stored.isNotEmpty() && stored != block.selectedName() && block.indexOf (stored) >= 0)
        armDeviceRestore();
}

// Builds a text such as the product's name, two spaces, the plug-in format and "in" with the
// host's name. An undefined wrapper type is shown as CLAP.
juce::String AmpProcessor::hostName() const
{
    const auto wrapper = wrapperType == wrapperType_Undefined ? juce::String ("CLAP") : wrapperTypeName();
    const auto text = juce::String (product_.name) + "  " + wrapper;
    if (wrapperType == wrapperType_Standalone)
        return text;
    const juce::PluginHostType hostType;
    juce::String host;
    if (hostType.type != juce::PluginHostType::UnknownHost)
        host = hostType.getHostDescription();
    else
    {
        auto file = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();
        // Either separator may be absent, in which case JUCE returns the whole text.
        // "/opt/studio.v2.bin" becomes "studio.v2.bin", and the next line cuts it to "studio.v2".
        file = file.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
        host = file.containsChar ('.') ? file.upToLastOccurrenceOf (".", false, false) : file;
    }
    if (host.isEmpty())
        return text;
    return text + " in " + host;
}

void AmpProcessor::loadDemoRiff (int n)
{
    const bool isBass = product_.kind == ProductKind::bass;
    const auto& list = demo::trackTitles (isBass);
    const int last = list.files.size() - 1;
    // Below the list gives the first riff and past its end the last; an empty list gives 0. The
    // index is stored before loading, so it also changes when the load fails.
    const int index = n < 0 ? 0 : juce::jmin (n, juce::jmax (0, last));
    demoIndex_ = index;
    if (last < 0)
        return;
    const auto file = demo::trackFile (isBass).getChildFile (list.files[index]);
    demoProblem_ = {};
    const auto refuse = [this] (const juce::String& why) { demoProblem_ = why; };
    auto opened = dsp::openRiff (file);
    // A failed load leaves only its reason behind: the demo player is not touched until the whole
    // riff has been read.
    if (opened.reader == nullptr)
        return refuse (opened.problem);
    const auto& reader = opened.reader;
    juce::AudioBuffer<float> riff ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&riff, 0, riff.getNumSamples(), 0, true, true))
        return refuse ("The riff's file could not be read.");
    // A file that states no sample rate is taken to be at the processor's own rate.
    chain_.demo().install (std::move (riff), reader->sampleRate > 0.0 ? reader->sampleRate : getSampleRate());
}
