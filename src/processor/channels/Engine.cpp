#include "processor/channels/Engine.h"

#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ParameterIds.h"
#include "processor/PluginState.h"

#include <cmath>

namespace channels
{
std::unique_ptr<ProductEngine> Engine::create (AmpProcessor& processor, const Lineup& lineup)
{
    return std::make_unique<Engine> (processor, lineup);
}

Engine::Engine (AmpProcessor& owner, const Lineup& lineup) : processor (owner), channels_ (owner, lineup)
{
    channelParameter = dynamic_cast<juce::RangedAudioParameter*> (
        processor.parameters().getParameter (lineup.channelParameterId));
    // Construction belongs to the processor's own start: no undo grouping is needed here.
    if (! channels_.hasChannelState())
        resetForChannel (channels_.initState());
    // A fresh state takes its channel's cabinet as the flagship takes its default one: from the
    // drawings the process already holds, so a session of many amps draws each cabinet once.
    auto& tree = processor.parameters().state;
    if (lineup.cabinetSlots && tree[pluginstate::cabIrFromKey].toString().isEmpty()
        && tree[pluginstate::cabIrUserKey].toString().isEmpty())
        processor.applyDrawnCabinet (tree, channels_.cabinetDescription (channels_.drawnCabinet()));
    channels_.applyChannel();
    setChannelParameter (channels_.currentChannel());
    lastFollowed = channelFromParameter();
}

int Engine::channelFromParameter() const
{
    if (channelParameter == nullptr)
        return channels_.currentChannel();
    const auto& range = channelParameter->getNormalisableRange();
    const float plain = range.snapToLegalValue (
        channelParameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, channelParameter->getValue())));
    const int last = (int) channels_.channelLineup().channels.size() - 1;
    return juce::jlimit (0, juce::jmax (0, last), (int) std::nearbyint (plain));
}

void Engine::setChannelParameter (int n)
{
    if (channelParameter == nullptr || channelFromParameter() == n)
        return;
    const auto& range = channelParameter->getNormalisableRange();
    channelParameter->setValueNotifyingHost (channelParameter->convertTo0to1 (range.snapToLegalValue ((float) n)));
}

bool Engine::switchTo (int n)
{
    const bool switched = channels_.select (n);
    setChannelParameter (channels_.currentChannel());
    lastFollowed = channelFromParameter();
    return switched;
}

void Engine::setPlain (const juce::String& id, float plain)
{
    channels_.setParameter (id, plain);
}

void Engine::resetForChannel (bool full)
{
    const int c = channels_.currentChannel();
    const auto& lineup = channels_.channelLineup();
    if (full)
        setPlain ("tuner_on", 1.0f);
    for (const char* id : { "preamp_on", "delay_on", "delay_sync", "delay_host_tempo", "reverb_on" })
        setPlain (id, 1.0f);
    if (full)
    {
        setPlain ("reverb_type", channels_.lineupValue (c, "reverb_type"));
        if (lineup.channels[(size_t) c].reverbMix.has_value())
            setPlain ("reverb_mix", channels_.lineupValue (c, "reverb_mix"));
        setPlain ("cab_on", 1.0f);
        setPlain ("preamp_boost", 0.0f);
        setPlain ("delay_mix", channels_.lineupValue (c, "delay_mix"));
        for (int m = 0; m < 2; ++m)
        {
            const auto id = params::selectorId (params::preampPrefix, m);
            setPlain (id, channels_.lineupValue (c, id));
        }
    }
    if (! channels_.isBass())
    {
        setPlain (params::eqModeId (params::preampPrefix), (float) juce::jmax (0, choices::eqMode.indexOf ("Device Tone")));
        for (const char* id : { "preamp_eq_lo_db", "preamp_eq_b1_db", "preamp_eq_hi_db" })
            setPlain (id, 0.0f);
    }
    setPlain ("cab_hpf_hz", 80.0f);
    setPlain ("cab_lpf_hz", 7000.0f);
    for (const auto& preset : lineup.presets)
        setPlain (preset.id, preset.value);
}

int Engine::followChannel()
{
    if (! channels_.hasChannelState())
    {
        Workspace::Batch batch (processor.workspace());
        resetForChannel (channels_.initState());
        channels_.applyChannel();
        setChannelParameter (channels_.currentChannel());
    }
    else
    {
        const int p = channelFromParameter();
        const int c = channels_.currentChannel();
        if (p == lastFollowed)
        {
            // The channel changed under a still parameter (an editor, an undo): the parameter follows.
            if (c != p)
            {
                Workspace::Batch batch (processor.workspace());
                setChannelParameter (c);
            }
        }
        else if (c != p)
        {
            // A host move: the timer's history step turns the switch into one undo step.
            switchTo (p);
            if (onChannelFollowed)
                onChannelFollowed();
        }
    }
    lastFollowed = channelFromParameter();
    return lastFollowed;
}

int Engine::adoptChannel()
{
    // A restore drops every cabinet drawing still on its way.
    channels_.forgetRequestedDrawing();
    // A state saved before its channel switch had run (a host saving at once, off the message
    // thread) holds the new channel in the parameter and the old one in the channel memory:
    // the parameter is the choice, so the next step switches to it as the first instance would.
    lastFollowed = channels_.hasChannelState() ? channels_.currentChannel() : channelFromParameter();
    return lastFollowed;
}

std::optional<float> Engine::channelTag() const
{
    const auto& lineup = channels_.channelLineup();
    if (lineup.channels.empty())
        return std::nullopt;
    const auto& entry = lineup.channels[(size_t) juce::jlimit (0, (int) lineup.channels.size() - 1,
                                                               channels_.currentChannel())];
    if (entry.blend && entry.ampBlendWet.has_value())
        return entry.ampBlendWet;
    return std::nullopt;
}
} // namespace channels
