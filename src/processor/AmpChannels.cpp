/*
 * Answers which capture device is selected and which one of a group was used last, and lists the
 * parameters a device remembers. The selection comes from a parameter's plain value, the history
 * from turn numbers in the memory tree, where each device is found by its deviceKey. Nothing here
 * writes to that tree or to a parameter.
 */
#include "processor/AmpChannels.h"

#include "processor/AmpProcessor.h"
#include "processor/ParameterIds.h"

namespace device
{
namespace
{
const juce::Identifier turnId { "turn" };
const juce::Identifier keyId { "id" };

// The first match in the processor's order, or null; parameters without a range are passed over.
const juce::RangedAudioParameter* rangedOf (const juce::AudioProcessor& processor, const juce::String& parameterId)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == parameterId)
                return ranged;
    return nullptr;
}
} // namespace

juce::Identifier ampChannelsId()
{
    static const juce::Identifier id { "AmpChannels" };
    return id;
}

juce::Identifier channelNodeId()
{
    static const juce::Identifier id { "Channel" };
    return id;
}

juce::ValueTree ampChannelsTree (AmpProcessor& processor)
{
    return processor.parameters().state.getChildWithName (ampChannelsId());
}

juce::String deviceKey (const DeviceLibrary::Pack& pack)
{
    if (pack.rigId.isNotEmpty())
        return pack.rigId;
    // The prefix keeps a pack whose name equals another pack's rig id from sharing that pack's
    // memory.
    return "name:" + (pack.name.isNotEmpty() ? pack.name : pack.alias);
}

int selectedDevice (AmpProcessor& processor)
{
    const auto& packs = processor.capturedBlock().packs();
    if (packs.isEmpty())
        return -1;
    // The parameter holds the index as a float. With 5 packs, a value of 7 falls back to 0.
    const int index = juce::roundToInt (parameterValueOf (processor, params::deviceId (params::preampPrefix)));
    return juce::isPositiveAndBelow (index, packs.size()) ? index : 0;
}

int lastUsedOf (AmpProcessor& processor, const DeviceLibrary::Device& group)
{
    if (group.packs.isEmpty())
        return -1;
    const auto& packs = processor.capturedBlock().packs();
    const auto memory = ampChannelsTree (processor);

    // The fallback is settled first, so the turn search below only has to replace it when it finds
    // real use.
    int best = group.packs.getFirst();
    for (const auto index : group.packs)
        if (juce::isPositiveAndBelow (index, packs.size()) && packs.getReference (index).rigId == defaultDeviceRigId)
            best = index;

    // Starting at 0 with a strict comparison, a device without memory or with turn 0 never
    // displaces the fallback. Turns of 3, 5 and 5 pick the second device.
    int bestTurn = 0;
    for (const auto index : group.packs)
    {
        // The group carries indexes into the pack list; one that no longer fits the list is
        // skipped.
        if (! juce::isPositiveAndBelow (index, packs.size()))
            continue;
        const auto child = memory.getChildWithProperty (keyId, deviceKey (packs.getReference (index)));
        const int turn = child.isValid() ? (int) child.getProperty (turnId, 0) : 0;
        if (bestTurn < turn)
        {
            best = index;
            bestTurn = turn;
        }
    }
    return best;
}

juce::Identifier vizKey (const juce::String& settingsPrefix)
{
    return settingsPrefix + "_viz";
}
} // namespace device

juce::StringArray describePreamp (const juce::AudioProcessor& processor)
{
    const juce::String prefix = params::preampPrefix;
    // The order is part of the result, so new ids change the positions of those after them.
    juce::StringArray ids { prefix + "_gain", params::smoothId (prefix), prefix + "_boost" };
    for (int n = 0; n < 6; ++n)
        ids.add (params::measId (n));
    for (int n = 0; n < 2; ++n)
        ids.add (params::selectorId (prefix, n));
    // The EQ ids are taken from the processor itself, so a layout without some of them lists only
    // those it has.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID().startsWith (params::preampEqId ({})))
                ids.addIfNotAlreadyThere (ranged->getParameterID());
    return ids;
}

float parameterValueOf (const juce::AudioProcessor& processor, const juce::String& parameterId)
{
    const auto* ranged = device::rangedOf (processor, parameterId);
    if (ranged == nullptr)
        return 0.0f;
    const auto& range = ranged->getNormalisableRange();
    // getValue is normalised: on a linear range of 0 to 10 in steps of 1, 0.52 converts to 5.2 and
    // snaps to 5. The clamp comes first because the conversion expects 0 to 1.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, ranged->getValue())));
}
