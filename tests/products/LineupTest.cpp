/*
 * Checks the channel list of an amp against three readers: the index lookup, the host's choice
 * parameter and the defaults record. The tests share one hand-made lineup of channels A, B and C,
 * and vary its default channel to reach the clamping, the parameter's start value and the filled
 * record.
 */
#include "processor/LayoutHost.h"

#include "products/Lineups.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

namespace
{
channels::LineupChannel channel (const char* name, const char* capture)
{
    channels::LineupChannel c;
    c.name = name;
    c.capture = capture;
    return c;
}

channels::Lineup threeChannels (int defaultChannel)
{
    channels::Lineup l;
    l.name = "test";
    l.channelParameterId = "test_channel";
    l.channels = { channel ("A", "cap-a"), channel ("B", "cap-b"), channel ("C", "cap-c") };
    l.defaultChannel = defaultChannel;
    return l;
}

TEST (Lineup, CurrentEntryClampsTheIndex)
{
    struct Case
    {
        int index;
        const char* name;
    };
    // Valid indices here are 0 to 2, so -100 lands on 0 (A) and 99 on 2 (C).
    for (const auto& c : { Case { -1, "A" }, Case { -100, "A" }, Case { 0, "A" }, Case { 1, "B" }, Case { 2, "C" }, Case { 3, "C" }, Case { 99, "C" } })
        EXPECT_EQ (threeChannels (c.index).currentEntry().name, juce::String (c.name)) << c.index;
}

TEST (Lineup, ChannelParameterListsTheChannels)
{
    params::Layout layout;
    threeChannels (2).addChannelParameter (layout);

    // JUCE must be up before the host builds its parameter tree, and stay up until the host is
    // gone, hence the order of these two locals.
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::LayoutHost owner (std::move (layout));

    auto* p = dynamic_cast<juce::AudioParameterChoice*> (owner.tree.getParameter ("test_channel"));
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName (100), "Channel");
    EXPECT_EQ (p->getVersionHint(), 1);
    EXPECT_EQ (p->choices, juce::StringArray ({ "A", "B", "C" }));
    EXPECT_EQ (p->getIndex(), 2);
}

TEST (Lineup, FillDefaultsTakesTheDefaultChannelAndPresets)
{
    auto l = threeChannels (1);
    l.channels[1].reverbType = "Hall";
    l.channels[1].reverbMix = 12.0f;
    l.channels[1].delayMix = 7.0f;
    l.channels[1].ampBlendWet = 0.25f;
    l.outBoostDefault = -1.0f;
    // The switches hold floats and count as on above 0.5: comp_on at 0.4 stays off, comp_present
    // at 0.6 turns on. The comp entry is copied as a number.
    l.presets = { { "comp", 0.8f }, { "comp_on", 0.4f }, { "comp_present", 0.6f }, { "bass_lpf_on", 1.0f }, { "filter_present", 0.5f }, { "reverb_present", 1.0f }, { "preamp_boost", 1.0f } };

    ChannelDefaults d;
    l.fillDefaults (d);
    EXPECT_EQ (d.captureId, juce::String ("cap-b"));
    EXPECT_EQ (d.reverbType, "Hall");
    EXPECT_EQ (d.reverbMix, 12.0f);
    EXPECT_EQ (d.delayMix, 7.0f);
    EXPECT_EQ (d.ampBlend, 0.25f);
    EXPECT_EQ (d.outBoost, -1.0f);
    EXPECT_EQ (d.comp, 0.8f);
    EXPECT_FALSE (d.compOn);
    EXPECT_TRUE (d.compPresent);
    EXPECT_TRUE (d.bassLpfOn);
    EXPECT_FALSE (d.filterPresent) << "0.5 is not above 0.5";
    EXPECT_TRUE (d.reverbPresent);

    // What a channel does not set keeps the record's values; the index is clamped.
    auto plain = threeChannels (9);
    ChannelDefaults kept;
    kept.reverbMix = 33.0f;
    kept.outBoost = 4.0f;
    plain.fillDefaults (kept);
    EXPECT_EQ (kept.captureId, juce::String ("cap-c"));
    EXPECT_EQ (kept.reverbMix, 33.0f);
    EXPECT_EQ (kept.outBoost, 4.0f);
    // Nothing here set a blend, so 1.0 is what a fresh record starts with.
    EXPECT_EQ (kept.ampBlend, 1.0f);

    channels::Lineup empty;
    ChannelDefaults untouched;
    // With no channels there is no entry to clamp to, and the record must come back unchanged.
    empty.fillDefaults (untouched);
    EXPECT_FALSE (untouched.captureId.has_value());
    EXPECT_EQ (untouched.reverbType, "Plate");
}
} // namespace
