/*
 * Turns a lineup's static table into parameter data: the channel choice added to a layout, the
 * starting values written into a ChannelDefaults record, and the entry at defaultChannel. The
 * methods only read the lineup; that one index steers all three, and the latter two clamp it to
 * the channels present.
 */
#include "processor/Lineup.h"

#include "processor/ParameterLayout.h"

namespace channels
{
void Lineup::addChannelParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout) const
{
    juce::StringArray names;
    for (const auto& channel : channels)
        names.add (channel.name);
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { channelParameterId, 1 },
                                                              "Channel", names, defaultChannel));
}

void Lineup::fillDefaults (ChannelDefaults& defaults) const
{
    if (channels.empty())
        return;

    // With three channels an index of 7 becomes 2 and -1 becomes 0.
    const auto& channel = channels[(size_t) juce::jlimit (0, (int) channels.size() - 1, defaultChannel)];
    defaults.captureId = channel.capture;
    defaults.reverbType = channel.reverbType;
    defaults.delayMix = channel.delayMix;
    // An unset optional leaves the value already in the record.
    if (channel.reverbMix.has_value())
        defaults.reverbMix = *channel.reverbMix;
    if (channel.ampBlendWet.has_value())
        defaults.ampBlend = *channel.ampBlendWet;
    if (outBoostDefault.has_value())
        defaults.outBoost = *outBoostDefault;

    // Presets apply in list order, so the last of two equal ids wins; an id not matched below is
    // ignored here.
    for (const auto& preset : presets)
    {
        // A value of exactly 0.5 counts as off.
        const bool on = preset.value > 0.5f;
        if (preset.id == "comp")
            defaults.comp = preset.value;
        else if (preset.id == "bass_lpf_on")
            defaults.bassLpfOn = on;
        else if (preset.id == "comp_on")
            defaults.compOn = on;
        else if (preset.id == "filter_present")
            defaults.filterPresent = on;
        else if (preset.id == "reverb_present")
            defaults.reverbPresent = on;
        else if (preset.id == "comp_present")
            defaults.compPresent = on;
    }
}

const LineupChannel& Lineup::currentEntry() const
{
    // Every lineup holds a channel; an empty one still must not read out of bounds.
    static const LineupChannel none;
    jassert (! channels.empty());
    if (channels.empty())
        return none;
    if (defaultChannel < 0)
        return channels.front();
    return channels[(size_t) juce::jmin (defaultChannel, (int) channels.size() - 1)];
}
} // namespace channels
