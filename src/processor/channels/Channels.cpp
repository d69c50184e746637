/*
 * Keeps the values of each channel in a node of the processor's parameter tree and moves them to
 * and from the live parameters. The constructor works out which parameter ids belong to a channel.
 * select stores the live values for the channel being left, marks the new one active, sets its
 * device and applies its stored values, with lineupValue filling in what was not stored.
 * applyChannel brings device, selectors and cabinet in line with the active channel, while
 * snapshot builds a complete separate copy. In a lineup with pairs both members share the node of
 * the even channel, reached through pairBase.
 */
#include "processor/channels/Channels.h"

#include "capture/device/DefaultPosition.h"
#include "dsp/core/DspMath.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ParameterIds.h"
#include "processor/PluginState.h"
#include "processor/PreampDevice.h"

#include <cmath>

namespace channels
{
namespace
{
using pluginstate::cabIrUserKey, pluginstate::cabIrNameKey;
// The position is the switch number that switchOn and setSwitch take, and the names are property
// keys in stored states, so order and spelling both matter.
const juce::Identifier switchKeys[] = { "fat", "bright", "depth", "presence" };
const char* const deviceParameter = "preamp_device";

juce::String selectorParameter (int m) { return params::selectorId (params::preampPrefix, m); }

juce::String fileStem (const juce::String& path)
{
    return juce::File (path).getFileNameWithoutExtension();
}
} // namespace

Channels::Channels (AmpProcessor& owner, const Lineup& channelLineup) : processor (owner), lineup (channelLineup)
{
    // Empty ids are skipped because the id helpers return one where a channel has no such control.
    const auto addOnce = [this] (const juce::String& id) {
        if (id.isNotEmpty())
            perChannelIds.addIfNotAlreadyThere (id);
    };
    addOnce ("preamp_gain");
    addOnce ("preamp_boost");
    // Knob position is the outer loop, so toneIds lists the first knob of all channels before any
    // second one. applyTones sets the parameters in this order.
    for (int k = 0; k < 6; ++k)
        for (int c = 0; c < (int) lineup.channels.size(); ++c)
            if (const auto id = toneParameterId (c, k); id.isNotEmpty())
                toneIds.addIfNotAlreadyThere (id);
    for (const auto& id : toneIds)
        addOnce (id);
    if (isBass())
        for (int c = 0; c < (int) lineup.channels.size(); ++c)
        {
            addOnce (boostMeasId (c));
            for (int k = 0; k < 6; ++k)
                addOnce (steppedMeasId (c, k));
        }
    perChannelIds.add (selectorParameter (0));
    perChannelIds.add (selectorParameter (1));
    for (const char* id : { "cab_hpf_on", "cab_lpf_on", "reverb_mix", "reverb_type", "delay_mix", "delay_div" })
        addOnce (id);
    for (const auto& id : lineup.extraPerChannelIds)
        addOnce (id);
    loadUserIrs();
}

// ---------------------------------------------------------------------------------------------
// Helpers

juce::RangedAudioParameter* Channels::parameter (const juce::String& id) const
{
    // Gives null for an unknown id and also for a parameter of another type, so callers check the
    // result.
    return dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter (id));
}

int Channels::clampChannel (int n) const noexcept
{
    const int last = (int) lineup.channels.size() - 1;
    // An empty lineup gives 0, which is then no valid index; code that reads the channel list
    // needs its own check, as entryOf has.
    return last < 0 ? 0 : juce::jlimit (0, last, n);
}

int Channels::pairBase (int n) const noexcept
{
    // In a lineup with pairs, channels 4 and 5 both give 4.
    return lineup.pairs ? n - (n % 2) : n;
}

const LineupChannel& Channels::entryOf (int channel) const
{
    // Static, because the method returns a reference that must outlive the call.
    static const LineupChannel none;
    if (lineup.channels.empty())
        return none;
    // The entry is that of the even member, so both channels of a pair get the same lineup values
    // from here.
    return lineup.channels[(size_t) pairBase (clampChannel (channel))];
}

juce::ValueTree Channels::channelNode (juce::ValueTree node, int i, bool create)
{
    // Nodes are found by their stored number, not their place in the tree. A missing number would
    // convert to 0 and pass for channel 0, hence the hasProperty test.
    for (auto child : node)
        if (child.hasProperty (keys::i) && (int) child[keys::i] == i)
            return child;
    if (! create || ! node.isValid())
        return {};
    juce::ValueTree child (keys::channel);
    child.setProperty (keys::i, i, nullptr);
    node.appendChild (child, nullptr);
    // A ValueTree is a handle to shared data, so what the caller writes to it lands in the
    // parameter tree.
    return child;
}

// ---------------------------------------------------------------------------------------------
// Parameter operations

void Channels::setParameter (const juce::String& id, float plain)
{
    auto* p = parameter (id);
    if (p == nullptr)
        return;
    const auto& range = p->getNormalisableRange();
    const float normalised = p->convertTo0to1 (range.snapToLegalValue (plain));
    // The snapped value is compared in the 0 to 1 range, so applying a value that is already set
    // sends nothing to the host.
    if (! dsp::sameValue (normalised, p->getValue()))
        p->setValueNotifyingHost (normalised);
}

float Channels::parameterValue (const juce::String& id) const
{
    const auto* p = parameter (id);
    if (p == nullptr)
        return 0.0f;
    return p->getNormalisableRange().snapToLegalValue (p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue())));
}

bool Channels::switchOn (int k) const
{
    if (k < 0 || k > 3)
        return false;
    const auto node = channelState();
    return node.isValid() && (bool) node.getProperty (switchKeys[k], false);
}

void Channels::setSwitch (int k, bool on)
{
    // On a missing node a switch reads as off, so switching it off returns here and does not
    // create the node.
    if (k < 0 || k > 3 || on == switchOn (k))
        return;
    ensureState().setProperty (switchKeys[k], on, nullptr);
}

juce::var Channels::channelValue (const juce::Identifier& key) const
{
    const auto node = channelState();
    return node.isValid() ? node.getProperty (key) : juce::var();
}

void Channels::setChannelValue (const juce::Identifier& key, const juce::var& v)
{
    const auto node = channelState();
    // A missing property reads as void, so its presence is tested as well; otherwise a void value
    // would seem to be stored already.
    if (node.isValid() && node.hasProperty (key) && node[key] == v)
        return;
    ensureState().setProperty (key, v, nullptr);
}

juce::var Channels::ownValue (const juce::Identifier& key) const
{
    const auto child = channelNode (channelState(), pairBase (currentChannel()), false);
    return child.isValid() ? child.getProperty (key) : juce::var();
}

void Channels::setOwnValue (const juce::Identifier& key, const juce::var& v)
{
    // Looked up without creating it; the node is made only once there is something to write.
    auto child = channelNode (channelState(), pairBase (currentChannel()), false);
    if (child.isValid() && child.hasProperty (key) && child[key] == v)
        return;
    if (! child.isValid())
        child = channelNode (ensureState(), pairBase (currentChannel()), true);
    child.setProperty (key, v, nullptr);
}

Tones Channels::currentTones() const
{
    Tones tones;
    const int c = currentChannel();
    for (int k = 0; k < 6; ++k)
        if (const auto id = toneParameterId (c, k); id.isNotEmpty())
            tones[(size_t) k] = parameterValue (id);
    return tones;
}

void Channels::applyTones (int channel, const Tones& values)
{
    // Goes through the tone parameters of all channels, not just this one, so those the channel
    // does not use return to their lineup value.
    for (const auto& id : toneIds)
    {
        const int k = toneIndexOf (channel, id);
        // Values move by knob position: the value at position 2 goes to whatever parameter this
        // channel has there, even if it came from a channel with another parameter at that place.
        const float value = k >= 0 && values[(size_t) k].has_value() ? *values[(size_t) k] : lineupValue (channel, id);
        setParameter (id, value);
    }
}

void Channels::applySelectors (int channel)
{
    // Selectors that the lineup does not fix keep their present position.
    for (const auto& selector : channelSelectors (channel))
        if (selector.fixed)
            setParameter (selectorParameter (selector.index), (float) selector.position);
    const auto& base = entryOf (channel);
    if (base.blend && base.ampBlendWet.has_value())
        setParameter ("amp_blend_wet", *base.ampBlendWet);
}

bool Channels::cabOn() const
{
    return parameterValue ("cab_on") > 0.5f;
}

void Channels::setCabOn (bool on)
{
    if (on != cabOn())
        setParameter ("cab_on", on ? 1.0f : 0.0f);
}

int Channels::toneIndexOf (int channel, const juce::String& id) const
{
    if (id.isEmpty())
        return -1;
    for (int k = 0; k < 6; ++k)
        if (toneParameterId (channel, k) == id)
            return k;
    return -1;
}

float Channels::lineupValue (int channel, const juce::String& id) const
{
    const int c = clampChannel (channel);
    const auto& entry = entryOf (c);
    // An unknown reverb name gives -1 from indexOf, which is raised to 0, the first type.
    if (id == "reverb_type")
        return (float) juce::jmax (0, choices::reverbType.indexOf (entry.reverbType));
    // Without a preset mix the search goes on and ends at the parameter's own default.
    if (id == "reverb_mix" && entry.reverbMix.has_value())
        return *entry.reverbMix;
    if (id == "delay_mix")
        return entry.delayMix;
    if (id == "amp_blend_wet" && entry.ampBlendWet.has_value())
        return *entry.ampBlendWet;
    for (const auto& selector : channelSelectors (c))
        if (id == selectorParameter (selector.index))
            return (float) selector.position;
    // Device controls are looked up on the even member of a pair, and the level comes from the
    // control itself.
    const auto controls = deviceControls (pairBase (c));
    for (int k = 0; k < (int) controls.size(); ++k)
        if (id == params::measId (k))
            return (float) device::levelFor (controls[(size_t) k]);
    if (const auto* p = parameter (id))
        return p->convertFrom0to1 (p->getDefaultValue());
    return 0.0f;
}

// ---------------------------------------------------------------------------------------------
// State and switching

juce::ValueTree Channels::channelState() const
{
    // The node carries the lineup's name, so values stored under another lineup's name are not
    // picked up.
    return processor.parameters().state.getChildWithName (lineup.name);
}

bool Channels::hasChannelState() const
{
    return channelState().isValid();
}

int Channels::currentChannel() const
{
    const auto node = channelState();
    // The stored number is clamped because it may not fit the number of channels in this lineup.
    return clampChannel (node.isValid() ? (int) node.getProperty (keys::active, 0) : 0);
}

juce::ValueTree Channels::ensureState()
{
    auto node = channelState();
    if (node.isValid())
        return node;
    node = juce::ValueTree (juce::Identifier (lineup.name));
    // Set before the node joins the tree, so that anything listening there sees it with an active
    // channel.
    node.setProperty (keys::active, clampChannel (lineup.defaultChannel), nullptr);
    processor.parameters().state.appendChild (node, nullptr);
    return node;
}

bool Channels::initState()
{
    if (hasChannelState())
        return false;
    const int d = clampChannel (lineup.defaultChannel);
    int found = -1;
    if (auto* device = parameter (deviceParameter))
    {
        // The device parameter is a float that stands for an index, so it is rounded before it is
        // compared.
        const int v = (int) std::nearbyint (parameterValue (deviceParameter));
        const int productDefault = (int) std::nearbyint (device->convertFrom0to1 (processor.defaultFor (*device)));
        // Only a device chosen away from the product's default tells which channel was playing.
        if (v != productDefault)
        {
            const int count = (int) lineup.channels.size();
            // Starts at the default channel and wraps round: with 4 channels and default 2 the
            // order is 2, 3, 0, 1. Among channels that share the device, the first in that order
            // wins.
            for (int step = 0; step < count && found < 0; ++step)
                if (const int c = (d + step) % count; deviceIndex (c) == v)
                    found = c;
        }
    }
    ensureState().setProperty (keys::active, found >= 0 ? found : d, nullptr);
    applyChannel();
    return true;
}

bool Channels::select (int n)
{
    const int b = clampChannel (n);
    const int c = currentChannel();
    if (b == c)
        return false;
    // Checked before anything is stored or set, so a refused switch leaves the state as it was.
    const int e = deviceIndex (b);
    if (e < 0)
        return false;
    auto node = ensureState();
    const int gb = pairBase (b), gc = pairBase (c);
    // Read while the old channel is still active, because currentTones maps knobs to parameters
    // through the current channel. storeChannelState below depends on the same order.
    const auto tones = currentTones();
    storeChannelState (channelNode (node, gc, true));
    node.setProperty (keys::active, b, nullptr);
    setParameter (deviceParameter, (float) e);
    if (gb == gc)
    {
        // The two members of a pair share one stored state: the knobs stay where they are.
        applyTones (b, tones);
        applySelectors (b);
    }
    else
    {
        // A channel that was never stored gives an invalid node here, and applyChannelState then
        // takes the lineup's values.
        applyChannelState (b, channelNode (node, gb, false));
    }
    core::applyPreampDevice (processor);
    return true;
}

void Channels::storeChannelState (juce::ValueTree child)
{
    for (const auto& id : perChannelIds)
        child.setProperty (id, (double) parameterValue (id), nullptr);
    if (lineup.pairs)
    {
        const auto tones = currentTones();
        // The first five knobs are also stored by position, so that the other member of the pair
        // can take them over. A position without a knob is removed, or an older value would come
        // back later.
        for (int k = 0; k < 5; ++k)
        {
            if (tones[(size_t) k].has_value())
                child.setProperty (keys::knob[k], (double) *tones[(size_t) k], nullptr);
            else
                child.removeProperty (keys::knob[k], nullptr);
        }
        // Records which member the stored knobs belong to, so this must run before the active
        // channel changes.
        child.setProperty (keys::played, currentChannel(), nullptr);
    }
    for (int k = 0; k < 4; ++k)
        child.setProperty (switchKeys[k], switchOn (k), nullptr);
    // The response is remembered by name, not by index, since indices shift whenever the list is
    // read again.
    child.setProperty (keys::cabinet, userIrInUse(), nullptr);
    if (lineup.cabinetSlots)
        child.setProperty (keys::cabinetSlot, drawnCabinet(), nullptr);
}

void Channels::applyChannelState (int channel, const juce::ValueTree& child)
{
    for (const auto& id : perChannelIds)
    {
        const float value = child.isValid() && child.hasProperty (id) ? (float) (double) child[juce::Identifier (id)]
                                                                      : lineupValue (channel, id);
        setParameter (id, value);
    }
    // With channels 2 and 3 as a pair and values stored while 2 played, going to 3 enters this
    // branch; going back to 2 takes the values by id above.
    if (child.isValid() && child.hasProperty (keys::played) && (int) child[keys::played] != channel)
    {
        // The stored knobs belong to the other member of the pair: they move over by position.
        Tones values;
        // Positions without a stored value stay empty, and applyTones gives them the lineup's
        // value.
        for (int k = 0; k < 5; ++k)
            if (child.hasProperty (keys::knob[k]))
                values[(size_t) k] = (float) (double) child[keys::knob[k]];
        applyTones (channel, values);
    }
    // Runs after the stored values are set, so a selector the lineup fixes wins over whatever was
    // stored for it.
    applySelectors (channel);
    // The live switches sit on the channels node and would otherwise carry over from the previous
    // channel; a channel without stored switches gets all four off.
    for (int k = 0; k < 4; ++k)
        setSwitch (k, child.isValid() && (bool) child.getProperty (switchKeys[k], false));

    if (lineup.cabinetSlots)
    {
        const int slot = child.isValid() && child.hasProperty (keys::cabinetSlot) ? (int) child[keys::cabinetSlot]
                                                                                  : entryOf (channel).cabinetSlot;
        // Written first, because drawnCabinet reads the slot back from the channels node.
        ensureState().setProperty (keys::cabinetSlot, slot, nullptr);
        requestDrawn (cabinetDescription (drawnCabinet()));
        return;
    }
    const auto name = child.isValid() ? child[keys::cabinet].toString() : juce::String();
    int entry = -1;
    for (int i = 0; i < irPaths.size() && entry < 0; ++i)
        if (fileStem (irPaths[i]) == name)
            entry = i;
    // A name that is empty or no longer in the list leads to the default entry, so a removed file
    // does not leave the previous channel's response playing if there is a default to load.
    selectUserIr (entry >= 0 ? entry : defaultUserIr());
}

void Channels::applyDevice()
{
    const int e = deviceIndex (currentChannel());
    // Nothing happens when the device is missing from the library or already set, so repeated
    // calls do not apply it again.
    if (e >= 0 && (int) std::nearbyint (parameterValue (deviceParameter)) != e)
    {
        setParameter (deviceParameter, (float) e);
        core::applyPreampDevice (processor);
    }
}

void Channels::applyChannel()
{
    applyDevice();
    applySelectors (currentChannel());
    if (lineup.cabinetSlots)
    {
        const auto wanted = cabinetDescription (drawnCabinet());
        // A drawing still being made counts as the one in effect, so it is not requested a second
        // time.
        if (drawnDescription() != wanted)
            requestDrawn (wanted);
        return;
    }
    const int i = userIrIndex();
    // Either no response is in use or its file can be found neither by name nor by content.
    if (i < 0)
    {
        selectUserIr (defaultUserIr());
        return;
    }
    // Here the file was found by its content under another name. The labels are corrected first,
    // so that the check below can only report changed content.
    if (fileStem (irPaths[i]) != userIrInUse())
        relabelUserIr (irPaths[i]);
    if (userIrChanged())
    {
        const bool loaded = processor.loadUserIr (juce::File (irPaths[i]));
        // Called for its effect on irIdCache, which it brings to the length of the list; the write
        // below needs that entry to exist.
        userIrId (i);
        const auto id = loaded ? processor.parameters().state[cabIrUserKey].toString() : juce::String();
        // Replaces the cached id with the one the processor holds after loading, so the next check
        // finds no difference. After a failed load the empty id makes userIrChanged report no
        // change, so the file is not loaded over and over until the list is read again.
        irIdCache[(size_t) i] = { id, true };
    }
}

int Channels::resolveChannel (int n) const
{
    int r = clampChannel (n);
    if (lineup.pairs)
        r = pairBase (r);
    const int c = currentChannel();
    // The pair that is playing answers with its live member, as its stored node is written only
    // when the channel is left.
    if (r == pairBase (c))
        return c;
    const auto child = channelNode (channelState(), r, false);
    const int p = child.isValid() ? (int) child.getProperty (keys::played, r) : r;
    // The stored member counts only if it belongs to this pair: for base 2 a stored 3 is taken,
    // while a stored 5 gives 2.
    if (p >= 0 && p < (int) lineup.channels.size() && pairBase (p) == r)
        return p;
    return r;
}

juce::ValueTree Channels::snapshot()
{
    const int current = currentChannel();
    juce::ValueTree node (juce::Identifier (lineup.name));
    node.setProperty (keys::active, current, nullptr);
    const int base = pairBase (current);
    const auto live = channelState();
    const int defaultEntry = defaultUserIr();
    const auto defaultName = defaultEntry >= 0 && defaultEntry < irPaths.size() ? fileStem (irPaths[defaultEntry])
                                                                                : juce::String();
    // A lineup with pairs has one node for two channels, so the loop visits 0, 2, 4 and so on.
    for (int i = 0; i < (int) lineup.channels.size(); i += lineup.pairs ? 2 : 1)
    {
        const auto old = channelNode (live, i, false);
        // The playing channel is read from the live parameters, because its stored values date
        // from when it was last left. The others come from their stored node, or from the lineup
        // where nothing was stored.
        const bool isBase = i == base;
        juce::ValueTree child (keys::channel);
        child.setProperty (keys::i, i, nullptr);
        if (lineup.pairs)
            child.setProperty (keys::played, isBase ? current : resolveChannel (i), nullptr);
        for (const auto& id : perChannelIds)
        {
            const juce::Identifier key (id);
            const double value = isBase                                   ? (double) parameterValue (id)
                                 : old.isValid() && old.hasProperty (key) ? (double) old[key]
                                                                          : (double) lineupValue (i, id);
            child.setProperty (key, value, nullptr);
        }
        for (int k = 0; k < 4; ++k)
            child.setProperty (switchKeys[k],
                               isBase ? switchOn (k) : old.isValid() && (bool) old.getProperty (switchKeys[k], false),
                               nullptr);
        // A channel that never stored a response gets the default entry's name; one that stored an
        // empty name keeps it.
        child.setProperty (keys::cabinet,
                           isBase                                             ? userIrInUse()
                           : old.isValid() && old.hasProperty (keys::cabinet) ? old[keys::cabinet].toString()
                                                                              : defaultName,
                           nullptr);
        // The plain numbers are wrapped so that all three branches have the type of the stored
        // value.
        if (lineup.cabinetSlots)
            child.setProperty (keys::cabinetSlot,
                               isBase                                                 ? juce::var (drawnCabinet())
                               : old.isValid() && old.hasProperty (keys::cabinetSlot) ? old[keys::cabinetSlot]
                                                                                      : juce::var (lineup.channels[(size_t) i].cabinetSlot),
                               nullptr);
        node.appendChild (child, nullptr);
    }
    // The descriptions travel with the preset, and cabinetDescription prefers them to a fresh
    // sketch for cabinets without a catalogue id, so such a cabinet keeps its stored drawing.
    for (int n = 0; n < (int) lineup.cabinets.size(); ++n)
        node.setProperty (slotKey (n), cabinetDescription (n), nullptr);
    return node;
}
} // namespace channels
