// The per-channel memory and the device controls of a console over devices made here: a
// library of packs with tone controls and selectors of known shapes, and lineups of our own.

#include "processor/AmpProcessor.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "processor/BassProduct.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The test on control classes expects a control with a sweep and no positions to count as swept,
// which is the kind that becomes a knob.
device::ToneControl swept (const char* name)
{
    device::ToneControl c;
    c.name = name;
    c.sweep = 10;
    return c;
}

// A control of named positions; sections gives the first position a filter of its own, gainDb
// its level.
device::ToneControl stepped (const char* name, bool sections, double gainDb = 0.0)
{
    device::ToneControl c;
    c.name = name;
    for (const char* value : { "a", "b" })
    {
        // Both positions carry the same level, so gainDb is a property of the whole control here.
        // A non-zero level is what the class test counts as a boost.
        device::TonePosition p;
        p.value = value;
        p.level_db = gainDb;
        c.positions.push_back (p);
    }
    // The level is left alone when a filter section is added, so a test can set the two apart: a
    // section without gain reads as stepped, gain without a section as a boost, and neither as no
    // class at all.
    if (sections)
        c.positions.back().sections.push_back ({});
    return c;
}

// The role is passed in, so this builds gain, boost and channel controls as well as generic ones.
// The order of values matters, because a selector's position is an index into it.
device::RigControl generic (const char* name, device::RigControl::Role role, std::vector<std::string> values)
{
    device::RigControl c;
    c.name = name;
    c.role = role;
    c.values = std::move (values);
    return c;
}

// A pack whose chain has an eq stage ahead of the capture stage. The eq stage carries a tone
// control of its own, so a lookup that took the first stage of the chain instead of the first
// capture stage would show "Not Read" among the knob names and fail the tests.
device::DeviceLibrary::Pack pack (const char* name, std::vector<device::ToneControl> tones,
                                  std::vector<device::RigControl> controls = {})
{
    device::DeviceLibrary::Pack p;
    p.name = name;
    device::RigStage other;
    other.kind = device::RigStage::Kind::eq;
    other.tones = { swept ("Not Read") };
    device::RigStage nam;
    nam.kind = device::RigStage::Kind::nam;
    nam.tones = std::move (tones);
    nam.captures.controls = std::move (controls);
    p.rig.chain = { other, nam };
    return p;
}

// The device name doubles as the channel's name and as the capture it asks for, so a channel
// matches a pack by sharing its name. A name that no pack has, such as "gone" or "missing", gives
// a channel with device index -1. The reverb and delay values are the ones a channel never played
// must start from, so the expectations below repeat them.
channels::LineupChannel channel (const char* device, const char* selector = "", const char* position = "")
{
    channels::LineupChannel c;
    c.name = device;
    c.capture = device;
    c.reverbType = "Plate";
    c.reverbMix = 25.0f;
    c.delayMix = 12.0f;
    c.selectorName = selector;
    c.selectorPosition = position;
    return c;
}

// The default channel is left as the type sets it; a test that needs another one changes it on the
// returned lineup before building the Channels. With pairs set, neighbouring entries belong
// together, 0 with 1 and 2 with 3, so the order of the list decides who shares a stored state.
channels::Lineup lineupOf (std::vector<channels::LineupChannel> list, bool pairs)
{
    channels::Lineup l;
    l.name = "test";
    l.channelParameterId = "test_channel";
    l.channels = std::move (list);
    l.pairs = pairs;
    return l;
}

// Turns the normalised 0 to 1 value of the parameter back into its own units, so tests can compare
// with lineup values directly. The id must name a ranged parameter of the product, as the result
// of the cast is used at once.
float plainOf (AmpProcessor& processor, const juce::String& id)
{
    auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter (id));
    return p->convertFrom0to1 (p->getValue());
}

// A processor whose devices are exactly the given packs, in the given order: the tests rely on a
// pack's place in the array being its device index. Tests build their Channels after this object,
// so it is destroyed before the processor it works on.
struct Library
{
    explicit Library (const Product& product, juce::Array<device::DeviceLibrary::Pack> packs)
        : processor (std::make_unique<AmpProcessor> (product))
    {
        processor->capturedBlock().setPacks (std::move (packs));
    }

    // Declared before the processor because members are built in order and destroyed in reverse:
    // JUCE is up before the processor is made and stays up until it is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<AmpProcessor> processor;
};
} // namespace

TEST (ChannelDeviceControls, KnobsSelectorsAndClassesComeFromTheFirstCaptureStage)
{
    std::vector<device::ToneControl> eight;
    // Two names more than the six knobs a channel shows, so the cut after "Air" is tested. The
    // spaces around "Bass" must be gone from the knob name.
    for (const char* name : { " Bass ", "Middle", "Treble", "Presence", "Depth", "Air", "Seventh", "Eighth" })
        eight.push_back (swept (name));
    const std::vector<device::RigControl> controls {
        generic ("Gain", device::RigControl::Role::gain, { "1", "5", "10" }),
        generic ("Single", device::RigControl::Role::generic, { "only" }),
        generic ("Boost", device::RigControl::Role::boost, { "on", "off" }),
        generic ("Voice", device::RigControl::Role::channel, { "A", "B", "C" }),
        generic ("Third", device::RigControl::Role::generic, { "x", "y" }),
    };
    Library library (products::vintry(), { pack ("big", eight, controls), pack ("small", { swept ("Tone") }) });
    // Channel 0 asks for a Voice position that the device does not list, and channel 2 names a
    // device that is not in the library.
    const auto lineup = lineupOf ({ channel ("big", "Voice", "Z"), channel ("small"), channel ("gone") }, false);
    channels::Channels channels (*library.processor, lineup);

    EXPECT_EQ (channels.deviceIndex (0), 0);
    EXPECT_EQ (channels.deviceIndex (1), 1);
    EXPECT_EQ (channels.deviceIndex (2), -1);
    EXPECT_EQ (channels.deviceIndex (7), -1) << "clamped to the last channel";
    EXPECT_EQ (channels.knobNames (0), juce::StringArray ({ "Bass", "Middle", "Treble", "Presence", "Depth", "Air" }));
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (channels.toneParameterId (0, k), "preamp_meas" + juce::String (k + 1));
    EXPECT_EQ (channels.toneParameterId (0, 6), "");
    EXPECT_EQ (channels.toneParameterId (1, 1), "");
    EXPECT_EQ (channels.toneIndexOf (1, "preamp_meas1"), 0);
    EXPECT_EQ (channels.toneIndexOf (1, "preamp_meas2"), -1);
    // This is no plain bounds check: channel 1 does have a knob at index 0, as toneIndexOf has
    // just shown, yet the answer for it is -1. On channel 0 the three answers are the places of
    // Bass, Middle and Treble.
    EXPECT_EQ (channels.knobIndexOf (0, 0), 0);
    EXPECT_EQ (channels.knobIndexOf (0, 1), 1);
    EXPECT_EQ (channels.knobIndexOf (0, 2), 2);
    EXPECT_EQ (channels.knobIndexOf (1, 0), -1);
    EXPECT_TRUE (channels.knobNames (2).isEmpty());

    // Gain and single-valued controls are never selectors, and a third one is left out.
    const auto selectors = channels.channelSelectors (0);
    ASSERT_EQ (selectors.size(), 2u);
    EXPECT_EQ (selectors[0].name, "Boost");
    // Positions index the control's own values, here { on, off }, so off is 1 and a start at index
    // 0 would switch the boost on.
    EXPECT_EQ (selectors[0].position, 1) << "a boost starts off";
    EXPECT_FALSE (selectors[0].fixed);
    EXPECT_EQ (selectors[1].name, "Voice");
    EXPECT_EQ (selectors[1].position, 0) << "a position the device lacks reads as the first";
    // Voice is fixed because the lineup entry names it as the channel's selector, even though the
    // position asked for does not exist. Boost is not named there and stays free.
    EXPECT_TRUE (selectors[1].fixed);
    EXPECT_TRUE (channels.channelSelectors (2).empty());

    // The per-channel set: gain, boost, every channel's tone ids once, then the rest.
    const auto& ids = channels.perChannelParameterIds();
    EXPECT_EQ (ids[0], "preamp_gain");
    EXPECT_EQ (ids[1], "preamp_boost");
    EXPECT_EQ (channels.toneParameterIds().size(), 6);
    // Gain and boost take 0 and 1, and the six tone ids 2 to 7. The small device's only knob is
    // preamp_meas1 as well, and a second entry for it would push the selectors on from 8 and 9.
    EXPECT_EQ (ids.indexOf ("preamp_meas6"), 7);
    EXPECT_EQ (ids[8], "preamp_sel1");
    EXPECT_EQ (ids[9], "preamp_sel2");
    EXPECT_TRUE (ids.contains ("delay_div"));
}

TEST (ChannelDeviceControls, ClassesSortSweptSteppedAndBoostControls)
{
    const auto classes = channels::ControlClasses::classify ({
        stepped ("Level only", false, 0.0), // no sections, no gain: no class
        swept ("Knob"),                     // swept
        stepped ("Switch", true, 0.0),      // stepped
        stepped ("Lift", false, 3.0),       // the boost
        stepped ("Second lift", true, 6.0), // a boost, but not the first: no class
        stepped ("Bright", true, 0.0),      // stepped
    });
    // The classes hold zero-based indices into the list as passed in, not into a filtered one,
    // which is how a class leads back to its control.
    EXPECT_EQ (classes.swept, std::vector<int> ({ 1 }));
    EXPECT_EQ (classes.stepped, std::vector<int> ({ 2, 5 }));
    EXPECT_EQ (classes.boost, 3);
    EXPECT_FALSE (classes.isEmpty());
    // Empty means that no control fell into a class, not that the device has no controls.
    EXPECT_TRUE (channels::ControlClasses::classify ({ stepped ("Level only", false) }).isEmpty());
}

// On a bass product the knobs are the swept controls alone. A device without any falls back to
// three knobs on the amp's own EQ, so its channel still has something to turn.
TEST (ChannelDeviceControls, ABassDeviceKnobsAreItsSweptControlsOrTheAmpEq)
{
    Library library (qmtest::bassProduct(),
                     { pack ("plain", { stepped ("Level only", false) }),
                       pack ("shaped", { stepped ("Switch", true), swept ("Drive"), stepped ("Lift", false, 3.0), swept (" Tone ") }) });
    const auto lineup = lineupOf ({ channel ("plain"), channel ("shaped") }, false);
    channels::Channels channels (*library.processor, lineup);
    ASSERT_TRUE (channels.isBass());

    EXPECT_EQ (channels.knobNames (0), juce::StringArray ({ "Bass", "Middle", "Treble" }));
    EXPECT_EQ (channels.toneParameterId (0, 0), "preamp_eq_lo_db");
    EXPECT_EQ (channels.toneParameterId (0, 1), "preamp_eq_b1_db");
    EXPECT_EQ (channels.toneParameterId (0, 2), "preamp_eq_hi_db");
    EXPECT_EQ (channels.toneParameterId (0, 3), "");

    EXPECT_EQ (channels.knobNames (1), juce::StringArray ({ "Drive", "Tone" }));
    // The parameter number follows the control's place in the device, counted from one, and not
    // the knob's place on the panel. The controls are Switch, Drive, Lift and Tone, so knob 0
    // (Drive) is number 2 and knob 1 (Tone) is number 4.
    EXPECT_EQ (channels.toneParameterId (1, 0), "preamp_meas2");
    EXPECT_EQ (channels.toneParameterId (1, 1), "preamp_meas4");
    EXPECT_EQ (channels.steppedMeasId (1, 0), "preamp_meas1");
    EXPECT_EQ (channels.boostMeasId (1), "preamp_meas3");
    EXPECT_EQ (channels.orderedControls (1).size(), 2u);
    // The stepped and boost positions of a bass channel are stored with it.
    EXPECT_TRUE (channels.perChannelParameterIds().contains ("preamp_meas1"));
    EXPECT_TRUE (channels.perChannelParameterIds().contains ("preamp_meas3"));
}

// Follows channel 0 through being left and taken again, with channel 2 as the one never played,
// and then checks that a snapshot gathers all four channels.
TEST (Channels, SwitchingStoresTheChannelLeftAndRestoresOrPresetsTheOneTaken)
{
    Library library (products::vintry(), { pack ("a", { swept ("Bass"), swept ("Treble") }),
                                           pack ("b", { swept ("Tone") }), pack ("c", { swept ("Tone") }) });
    auto lineup = lineupOf ({ channel ("a"), channel ("b"), channel ("c"), channel ("missing") }, false);
    lineup.channels[2].reverbType = "Hall";
    channels::Channels channels (*library.processor, lineup);
    auto& processor = *library.processor;

    ASSERT_FALSE (channels.hasChannelState());
    EXPECT_EQ (channels.currentChannel(), 0);
    channels.setParameter ("preamp_gain", 7.0f);
    channels.setParameter ("preamp_meas2", 0.8f);
    channels.setSwitch (1, true);

    // A channel whose device is missing, and the current one, are refused with nothing changed.
    const auto before = processor.parameters().copyState();
    EXPECT_FALSE (channels.select (3));
    EXPECT_TRUE (processor.parameters().copyState().isEquivalentTo (before));
    EXPECT_TRUE (channels.select (2));
    EXPECT_FALSE (channels.select (2));

    // Never played: every per-channel value from the lineup.
    EXPECT_EQ (channels.currentChannel(), 2);
    EXPECT_EQ ((int) std::lround (plainOf (processor, "preamp_device")), 2);
    EXPECT_EQ ((int) std::lround (plainOf (processor, "reverb_type")), 2) << "Hall";
    EXPECT_FLOAT_EQ (plainOf (processor, "reverb_mix"), 25.0f);
    EXPECT_FLOAT_EQ (plainOf (processor, "delay_mix"), 12.0f);
    EXPECT_FALSE (channels.switchOn (1));
    // Channel 0 is the first one left, so its node is the first child. The switch set by number
    // above is found here under the name "bright".
    const auto stored = channels.channelState().getChild (0);
    EXPECT_EQ ((int) stored["i"], 0);
    EXPECT_DOUBLE_EQ ((double) stored["preamp_gain"], 7.0);
    EXPECT_TRUE ((bool) stored["bright"]);
    EXPECT_FALSE (stored.hasProperty ("played")) << "only pairs say who played";

    // Back: the stored channel as it was left.
    channels.setParameter ("preamp_gain", 2.0f);
    // Leaving channel 2 stores its gain of 2, which the snapshot below must show, while channel 0
    // comes back with 7 rather than a lineup value.
    EXPECT_TRUE (channels.select (0));
    EXPECT_FLOAT_EQ (plainOf (processor, "preamp_gain"), 7.0f);
    EXPECT_NEAR (plainOf (processor, "preamp_meas2"), 0.8f, 1e-3);
    EXPECT_TRUE (channels.switchOn (1));
    EXPECT_EQ ((int) std::lround (plainOf (processor, "reverb_type")), 3) << "Plate";

    // A snapshot holds every channel, the live one from the parameters, the others as stored
    // or from the lineup, and leaves the live node alone.
    const auto live = channels.channelState().createCopy();
    const auto snapshot = channels.snapshot();
    EXPECT_TRUE (channels.channelState().isEquivalentTo (live));
    // Channel 3 is included although its device is missing and it can never be selected.
    ASSERT_EQ (snapshot.getNumChildren(), 4);
    EXPECT_DOUBLE_EQ ((double) snapshot.getChild (0)["preamp_gain"], 7.0);
    EXPECT_DOUBLE_EQ ((double) snapshot.getChild (2)["preamp_gain"], 2.0);
    EXPECT_DOUBLE_EQ ((double) snapshot.getChild (1)["reverb_type"], 3.0);
}

// The members of a pair share one node, stored under the even index, and knobs are kept by
// position as knob_1, knob_2 and so on, since the two members may play different devices.
TEST (Channels, PairsKeepTheirKnobsByPositionAndRememberWhoPlayed)
{
    Library library (products::vintry(), { pack ("a", { swept ("Bass"), swept ("Treble") }),
                                           pack ("b", { swept ("Low"), swept ("High"), swept ("Air") }) });
    // The third pair is the uneven one: channel 4 plays a device with two knobs and channel 5 one
    // with three, so moving between them leaves a knob without a partner.
    const auto lineup = lineupOf ({ channel ("a"), channel ("a", "Boost", "on"), channel ("b"), channel ("b"),
                                    channel ("a"), channel ("b") },
                                  true);
    channels::Channels channels (*library.processor, lineup);
    auto& processor = *library.processor;
    channels.ensureState();

    // Inside a pair the knobs stay.
    channels.setParameter ("preamp_meas1", 0.2f);
    channels.setParameter ("preamp_meas2", 0.7f);
    ASSERT_TRUE (channels.select (1));
    EXPECT_NEAR (plainOf (processor, "preamp_meas1"), 0.2f, 1e-3);
    EXPECT_NEAR (plainOf (processor, "preamp_meas2"), 0.7f, 1e-3);
    EXPECT_EQ (channels.resolveChannel (0), 1) << "the pair plays its turbo member";

    // Leaving the pair stores it under its base, with the knobs and who played.
    ASSERT_TRUE (channels.select (5));
    // Channels 0 and 1 were both played, yet there is one node, with i 0 for the pair and played 1
    // for the member. Device "a" has two knobs, so no knob_3 is written.
    auto node = channels.channelState();
    ASSERT_EQ (node.getNumChildren(), 1);
    EXPECT_EQ ((int) node.getChild (0)["i"], 0);
    EXPECT_EQ ((int) node.getChild (0)["played"], 1);
    EXPECT_NEAR ((double) node.getChild (0)["knob_2"], 0.7, 1e-3);
    EXPECT_FALSE (node.getChild (0).hasProperty ("knob_3"));
    EXPECT_EQ (channels.resolveChannel (1), 1);
    EXPECT_EQ (channels.resolveChannel (2), 2) << "never played";
    EXPECT_EQ (channels.resolveChannel (4), 5) << "the current pair";

    // A pair stored with 5 playing, taken as 4: knobs 1 to 5 move over by position.
    channels.setParameter ("preamp_meas1", 0.1f);
    channels.setParameter ("preamp_meas2", 0.3f);
    channels.setParameter ("preamp_meas3", 0.9f);
    // Moves to another pair first, so that the third pair is written to its node with channel 5's
    // three knobs. A direct step from 5 to 4 would stay inside the pair and restore nothing.
    ASSERT_TRUE (channels.select (2));
    auto stored = channels.channelState().getChildWithProperty ("i", 4);
    // Must hold before the writes below, because an invalid ValueTree cannot take properties.
    ASSERT_TRUE (stored.isValid());
    stored.setProperty ("knob_3", 0.6, nullptr);
    stored.setProperty ("knob_4", 0.4, nullptr);
    ASSERT_TRUE (channels.select (4));
    EXPECT_NEAR (plainOf (processor, "preamp_meas1"), 0.1f, 1e-3);
    EXPECT_NEAR (plainOf (processor, "preamp_meas2"), 0.3f, 1e-3);
    // Channel 4's device has two knobs: the third position has nowhere to go, the lineup
    // value stands for the others' ids.
    auto* third = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter ("preamp_meas3"));
    EXPECT_NEAR (plainOf (processor, "preamp_meas3"), third->convertFrom0to1 (third->getDefaultValue()), 1e-3);

    const auto snapshot = channels.snapshot();
    // Six channels make three nodes, at bases 0, 2 and 4. The third says that 4 played, as the
    // live member replaces the 5 it was stored with, while the first still remembers 1 from the
    // start of the test.
    ASSERT_EQ (snapshot.getNumChildren(), 3);
    EXPECT_EQ ((int) snapshot.getChild (2)["i"], 4);
    EXPECT_EQ ((int) snapshot.getChild (2)["played"], 4);
    EXPECT_EQ ((int) snapshot.getChild (0)["played"], 1);
}

TEST (Channels, FirstUseStartsOnTheChannelOfAChosenDeviceElseTheDefaultChannel)
{
    const juce::Array<device::DeviceLibrary::Pack> packs { pack ("a", {}), pack ("b", {}), pack ("c", {}) };
    auto lineup = lineupOf ({ channel ("a"), channel ("b"), channel ("c") }, false);
    lineup.defaultChannel = 1;
    for (const auto& [device, expected] : { std::pair { -1, 1 }, { 2, 2 } })
    {
        // A new processor for each case, so neither the device choice nor the channel state of one
        // case reaches the next.
        Library library (products::vintry(), packs);
        auto& processor = *library.processor;
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter ("preamp_device"));
        // -1: the product's default device, which tells nothing even when a channel plays it.
        const float value = device < 0 ? processor.defaultFor (*parameter) : parameter->convertTo0to1 ((float) device);
        // The device has to be chosen before initState runs, as that call settles the starting
        // channel. Device 2 leads to channel 2, while the default device leads to the lineup's
        // default channel, 1.
        parameter->setValueNotifyingHost (value);
        channels::Channels channels (processor, lineup);
        ASSERT_TRUE (channels.initState());
        EXPECT_EQ (channels.currentChannel(), expected) << device;
        EXPECT_FALSE (channels.initState()) << "only once";
    }
}
