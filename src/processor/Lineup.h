#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

struct ChannelDefaults;

namespace channels
{
/** One channel of a console amp's lineup. */
struct LineupChannel
{
    /** The name on the lever and in the channel choice. */
    juce::String name;
    /** Identifier of the device-library pack whose capture the channel plays. */
    juce::String capture;
    /** Name of the reverb type the channel starts with. */
    juce::String reverbType { "Plate" };
    /** Reverb mix the channel starts with, when it sets one. */
    std::optional<float> reverbMix;
    /** Delay mix the channel starts with. */
    float delayMix = 0.0f;
    /** Marks the high-gain channels of the face. */
    bool hot = false;
    /** Name of the device selector the channel holds fixed; empty for none. */
    juce::String selectorName;
    /** Position that selector is held at; empty for none. */
    juce::String selectorPosition;
    /** The channel's default drawn cabinet. */
    int cabinetSlot = 0;
    /** Wet share of the amp blend, when the channel sets one. */
    std::optional<float> ampBlendWet;
    /** The amp blend applies only when this is set. */
    bool blend = false;
};

/** One entry of a lineup's cabinet list. */
struct LineupCabinet
{
    /** Display name; empty for none. */
    juce::String name;
    /** Horn flag of the described cabinet. */
    bool horn = false;
    /** Model of the second microphone; empty for none. */
    juce::String secondMic;
    /** Identifier of a built-in cabinet; empty for none. */
    juce::String builtinId;
};

/** A parameter value that a lineup presets for every channel. */
struct LineupPreset
{
    /** Parameter identifier. */
    juce::String id;
    /** Plain (not normalised) value. */
    float value = 0.0f;
};

/** The static channel lineup of a console amp: built once on first use, never changed. */
struct Lineup
{
    /** The lineup's id, also the type of the channels node in the parameter tree. */
    juce::String name;
    /** Identifier of the product's channel choice parameter. */
    juce::String channelParameterId;
    /** Name of the factory impulse response chosen by default. */
    juce::String defaultImpulseResponse;
    /** The channels in lever order; never empty. */
    std::vector<LineupChannel> channels;
    /** Channels (0, 1), (2, 3), ... share one stored state. */
    bool pairs = false;
    /** Parameter ids stored per channel besides the standard ones. */
    std::vector<juce::String> extraPerChannelIds;
    /** Lineup-wide parameter presets. */
    std::vector<LineupPreset> presets;
    /** Channel chosen when nothing is stored; also the lineup's current index. */
    int defaultChannel = 0;
    /** The product chooses drawn cabinets from the cabinet list. */
    bool cabinetSlots = false;
    /** The cabinet list. */
    std::vector<LineupCabinet> cabinets;
    /** Default of out_boost, when the lineup sets one. */
    std::optional<float> outBoostDefault;

    /** Appends the channel choice parameter ("Channel", one entry per channel) to a layout. */
    void addChannelParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout) const;
    /** Fills layout defaults from the default channel and the lineup-wide presets. */
    void fillDefaults (ChannelDefaults& defaults) const;
    /** The channel at the current index: the first for a negative index, else clamped to the last. */
    const LineupChannel& currentEntry() const;
};
} // namespace channels
