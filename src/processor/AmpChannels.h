#pragma once

#include "capture/device/DeviceLibrary.h"

#include <juce_audio_processors/juce_audio_processors.h>

class AmpProcessor;

/** The flagship's per-device memory: the preamp settings each device had when the user last
    left it, kept in the "AmpChannels" child of the parameter state so that snapshots, undo
    and the plug-in state carry it. Message thread. */
namespace device
{
/** "AmpChannels", the memory's node; each device left at least once has a "Channel" child. */
juce::Identifier ampChannelsId();
/** "Channel": one device's stored settings. */
juce::Identifier channelNodeId();
/** The rig default a device group falls back to when none of its devices was used. */
inline constexpr const char* defaultDeviceRigId = "ir-x-ch2-poweramp-67e9";

/** The processor's memory node; an invalid tree until the amp panel first made it. */
juce::ValueTree ampChannelsTree (AmpProcessor& processor);
/** The name a device's memory goes under: its rig id, else "name:" and its name (its alias
    when the name is empty). */
juce::String deviceKey (const DeviceLibrary::Pack& pack);
/** The index in the processor's device list that "preamp_device" selects, 0 when that is no
    valid index, -1 when the list is empty. */
int selectedDevice (AmpProcessor& processor);
/** The device of the group used last: the one left with the highest turn, the first met on a
    tie; with no turn above 0, the default rig when the group holds it, else its first device.
    -1 for an empty group. */
int lastUsedOf (AmpProcessor& processor, const DeviceLibrary::Device& group);
/** The settings key of an amp panel's picture mode: its prefix and "_viz". */
juce::Identifier vizKey (const juce::String& settingsPrefix);
} // namespace device

/** The parameter ids a device remembers, in order: gain, smooth, boost, the six positions, the
    two selectors, then every ranged "preamp_eq_" parameter of the processor in its order. */
juce::StringArray describePreamp (const juce::AudioProcessor& processor);

/** The plain value (clamped, converted and snapped to the range's steps) of the processor's
    ranged parameter with that id; 0 when there is none. */
float parameterValueOf (const juce::AudioProcessor& processor, const juce::String& parameterId);
