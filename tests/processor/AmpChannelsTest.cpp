// The per-device memory of the flagship's amp block: device keys, the selected device, the
// device a group used last, the remembered parameter ids, and the memory's place in the state.

#include "processor/AmpChannels.h"
#include "processor/AmpProcessor.h"
#include "support/PlayingAmp.h"
#include "support/QuietProcessor.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
using Pack = device::DeviceLibrary::Pack;

// A pack folder whose rig.json names the rig; the scan needs nothing else of it.
void writeRigFolder (const juce::File& devices, const juce::String& folderName, const juce::String& rigId)
{
    // The folder name doubles as the pack's name in the JSON. Both strings are pasted in without
    // escaping, so they must not contain quotes or backslashes.
    const auto folder = devices.getChildFile (folderName);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto rig = juce::String (R"({"format":"varnelrig","schema":1,"rig_id":")") + rigId
                     + R"(","name":")" + folderName + R"(","chain":[{"kind":"nam","slot":"amp","files":[{"file":"m.nam"}]}]})";
    ASSERT_TRUE (folder.getChildFile ("rig.json").replaceWithText (rig));
}

// A VarnelAmp on the factory data with four rig packs of its user's own.
class AmpChannels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folders must be on disk before the processor is built, because the tests read its
        // pack list straight away and ask for no new scan.
        const auto devices = device::DeviceLibrary::userDevicesFolder ("VarnelAmp");
        writeRigFolder (devices, "Alpha", "rig-alpha");
        writeRigFolder (devices, "Beta", "rig-beta");
        writeRigFolder (devices, "Gamma", "rig-gamma");
        // This pack carries the default rig id, which the cases for a group without a recorded
        // turn expect to be preferred.
        writeRigFolder (devices, "Fallback", device::defaultDeviceRigId);
        processor = std::make_unique<AmpProcessor> (products::varnel());
    }

    // Tests look packs up by rig id and so do not depend on the order of the scan. A missing id
    // records a failure and returns -1; the test itself goes on.
    int indexOf (const juce::String& rigId) const
    {
        const auto& packs = processor->capturedBlock().packs();
        for (int i = 0; i < packs.size(); ++i)
            if (packs.getReference (i).rigId == rigId)
                return i;
        ADD_FAILURE() << "no pack " << rigId;
        return -1;
    }

    // Writes the memory's turns: rig id to turn.
    void remember (const std::vector<std::pair<juce::String, int>>& turns)
    {
        auto& state = processor->parameters().state;
        // The old memory goes first, since a lookup by name returns the first matching child and
        // would never reach a second one. If there is none, the lookup gives an invalid tree and
        // the removal does nothing.
        state.removeChild (state.getChildWithName (device::ampChannelsId()), nullptr);
        juce::ValueTree memory (device::ampChannelsId());
        // With no turns the loop adds nothing and the memory is an empty node, which is not the
        // same as having no memory.
        for (const auto& [rigId, turn] : turns)
        {
            juce::ValueTree channel (device::channelNodeId());
            channel.setProperty ("id", rigId, nullptr);
            channel.setProperty ("turn", turn, nullptr);
            memory.appendChild (channel, nullptr);
        }
        state.appendChild (memory, nullptr);
    }

    // Members are destroyed in reverse order, so the processor goes first, while the factory data,
    // the home folder and JUCE are still in place. Keep it last.
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::InstalledFactory factory;
    std::unique_ptr<AmpProcessor> processor;
};

TEST (AmpChannelKeys, RigIdElseNameElseAlias)
{
    const auto pack = [] (const char* name, const char* alias, const char* rigId) {
        Pack p;
        p.name = name;
        p.alias = alias;
        p.rigId = rigId;
        return p;
    };
    EXPECT_EQ (device::deviceKey (pack ("Clean", "Lead", "rig-7")), "rig-7");
    EXPECT_EQ (device::deviceKey (pack ("Clean", "Lead", "")), "name:Clean");
    // The alias stands in for an empty name and gets the same "name:" prefix, which marks a key
    // that is not a rig id.
    EXPECT_EQ (device::deviceKey (pack ("", "Lead", "")), "name:Lead");
    EXPECT_EQ (device::vizKey ("amp_panel"), juce::Identifier ("amp_panel_viz"));
}

TEST_F (AmpChannels, TheDeviceAGroupUsedLast)
{
    const int a = indexOf ("rig-alpha"), b = indexOf ("rig-beta"), c = indexOf ("rig-gamma");
    const int fallback = indexOf (device::defaultDeviceRigId);
    // hasMemory separates a state without the memory node from one whose node holds no turn for
    // the group.
    struct Case
    {
        const char* what;
        std::vector<int> group;
        std::vector<std::pair<juce::String, int>> turns; // none: no memory at all
        bool hasMemory;
        int expected;
    };
    // Without a turn above 0 in the group, the default rig wins if the group has it, otherwise the
    // group's first entry: { b, a } gives b. Turns of packs outside the group do not count, as
    // with rig-gamma's 4 in the third case. With turns 1, 5 and 2 for alpha, gamma and beta, gamma
    // is the answer.
    const std::vector<Case> cases {
        { "no memory: the first", { b, a }, {}, false, b },
        { "no memory: the default rig", { a, fallback, b }, {}, false, fallback },
        { "no turns recorded: the default rig", { a, fallback }, { { "rig-gamma", 4 } }, true, fallback },
        { "the highest turn", { a, b, c }, { { "rig-alpha", 1 }, { "rig-gamma", 5 }, { "rig-beta", 2 } }, true, c },
        { "equal turns: the first met", { b, a }, { { "rig-alpha", 3 }, { "rig-beta", 3 } }, true, b },
        { "a turn of 0 never wins", { a, b }, { { "rig-beta", 0 } }, true, a },
        { "a turn of 0 keeps the default", { fallback, b }, { { "rig-beta", 0 } }, true, fallback },
        { "an index beyond the list is passed over", { 999, a }, { { "rig-alpha", 2 } }, true, a },
        { "an empty group", {}, {}, false, -1 },
    };
    // Every case replaces or removes the memory, so nothing is left over from the case before.
    for (const auto& test : cases)
    {
        if (test.hasMemory)
            remember (test.turns);
        else
            processor->parameters().state.removeChild (device::ampChannelsTree (*processor), nullptr);
        device::DeviceLibrary::Device group;
        for (const auto index : test.group)
            group.packs.add (index);
        EXPECT_EQ (device::lastUsedOf (*processor, group), test.expected) << test.what;
    }
}

TEST_F (AmpChannels, TheSelectedDeviceIsAValidIndex)
{
    auto* parameter = processor->parameters().getParameter ("preamp_device");
    ASSERT_NE (parameter, nullptr);
    const int packs = processor->capturedBlock().packs().size();
    ASSERT_EQ (packs, 5) << "the factory pack and the four of the test";
    // Five packs make 0 to 4 valid. The parameter can hold more than that, and a stored 5 or 100
    // selects the first pack instead of running past the list.
    for (const auto& [stored, expected] : std::vector<std::pair<int, int>> { { 3, 3 }, { 4, 4 }, { 5, 0 }, { 100, 0 } })
    {
        // The host-facing setter takes a normalised value, so the index is converted through the
        // parameter's own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) stored));
        EXPECT_EQ (device::selectedDevice (*processor), expected) << stored;
    }
}

TEST (AmpChannelsEmpty, NoDevicesSelectNone)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    // The folder is declared before the variable that points to it, and both before the processor,
    // which looks for its packs when it is built. The fixture is not used here because it would
    // add packs.
    qmtest::TempDir emptyFactory;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, emptyFactory.path().string());
    AmpProcessor processor (products::varnel());
    ASSERT_TRUE (processor.capturedBlock().packs().isEmpty());
    // An empty list has no first pack to fall back to, hence -1 and not 0.
    EXPECT_EQ (device::selectedDevice (processor), -1);
}

TEST_F (AmpChannels, TheRememberedIdsFollowTheParameterOrder)
{
    const auto ids = describePreamp (*processor);
    const juce::StringArray head { "preamp_gain", "preamp_smooth", "preamp_boost", "preamp_meas1",
                                   "preamp_meas2", "preamp_meas3", "preamp_meas4", "preamp_meas5",
                                   "preamp_meas6", "preamp_sel1", "preamp_sel2" };
    // Guarantees that the head can be compared by index and that something is left for the tail.
    ASSERT_GT (ids.size(), head.size());
    for (int i = 0; i < head.size(); ++i)
        EXPECT_EQ (ids[i], head[i]) << i;

    // The rest: every preamp_eq_ parameter once, in the order the processor lists them.
    juce::StringArray eq;
    // The expected tail is gathered from the processor itself, so the test holds when EQ
    // parameters are added. Parameters that are not ranged have no id to look at here and are
    // skipped.
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->getParameterID().startsWith ("preamp_eq_"))
                eq.add (ranged->getParameterID());
    // Keeps the comparison below from passing on two empty lists.
    ASSERT_FALSE (eq.isEmpty());
    juce::StringArray tail (ids);
    tail.removeRange (0, head.size());
    // Array equality also checks the order, and an id listed twice would make the lengths differ.
    EXPECT_EQ (tail, eq);

    // The plain value of each: the range's own conversion, snapped; 0 for a missing id.
    auto* gain = processor->parameters().getParameter ("preamp_gain");
    gain->setValueNotifyingHost (0.37f);
    const auto& range = gain->getNormalisableRange();
    EXPECT_FLOAT_EQ (parameterValueOf (*processor, "preamp_gain"), range.snapToLegalValue (range.convertFrom0to1 (0.37f)));
    EXPECT_EQ (parameterValueOf (*processor, "no_such_parameter"), 0.0f);
}

// A processor of a few parameters only, none of the amp EQ.
struct BareProcessor : qmtest::QuietProcessor
{
    BareProcessor()
    {
        // The tests reach these parameters by position, 0 for the gain and 1 for the steps, so the
        // order matters. The processor takes ownership of the pointers.
        addParameter (new juce::AudioParameterFloat (juce::ParameterID { "preamp_gain", 1 }, "Gain", 0.0f, 10.0f, 5.0f));
        addParameter (new juce::AudioParameterInt (juce::ParameterID { "steps", 1 }, "Steps", 0, 4, 2));
        // The id lacks the final underscore of "preamp_eq_", so it must not be counted among the
        // EQ parameters.
        addParameter (new juce::AudioParameterFloat (juce::ParameterID { "preamp_eq", 1 }, "Not the EQ", 0.0f, 1.0f, 0.0f));
    }
};

TEST (AmpChannelsBare, ElevenIdsWithoutTheAmpEq)
{
    BareProcessor bare;
    // The eleven are the fixed ids at the head of the list. They are listed even though this
    // processor has only preamp_gain among them.
    EXPECT_EQ (describePreamp (bare).size(), 11);
    // An int parameter's plain value is a whole step: 0.6 of 0..4 is 2.4, snapped to 2.
    bare.getParameters()[1]->setValue (0.6f);
    EXPECT_EQ (parameterValueOf (bare, "steps"), 2.0f);
    bare.getParameters()[0]->setValue (1.5f);
    EXPECT_EQ (parameterValueOf (bare, "preamp_gain"), 10.0f) << "the normalised value is clamped first";
}

TEST (AmpChannelTree, TheDeviceHoldingAPack)
{
    using Device = device::DeviceLibrary::Device;
    using Folder = device::DeviceLibrary::Folder;
    const auto deviceOf = [] (const char* title, std::initializer_list<int> packs) {
        Device d;
        d.title = title;
        for (auto p : packs)
            d.packs.add (p);
        return d;
    };
    device::DeviceLibrary::Tree tree;
    // Pack 1 is both here and in the user list, and the expected "F" shows that factory devices
    // are searched first.
    tree.factory = { deviceOf ("F", { 0, 1 }) };
    tree.user = { deviceOf ("U", { 2, 1 }) };
    Folder inner { "Inner", { deviceOf ("I", { 4 }) }, {} };
    // Pack 4 is in the folder inside this one and also in "Later". The expected "I" means that a
    // folder's subfolders are searched before the next folder beside it.
    Folder outer { "Outer", { deviceOf ("O", { 3 }) }, { inner } };
    Folder later { "Later", { deviceOf ("L", { 4, 5 }) }, {} };
    tree.folders = { outer, later };
    for (const auto& [pack, title] : std::vector<std::pair<int, const char*>> {
             { 0, "F" },
             { 1, "F" },
             { 2, "U" },
             { 3, "O" },
             { 4, "I" },
             { 5, "L" },
             { 6, nullptr } })
    {
        const auto* found = tree.entryHolding (pack);
        // Only the pack that no device holds, 6, may give null. The check is not fatal, so the
        // next line guards the access to the title.
        EXPECT_EQ (found == nullptr, title == nullptr) << pack;
        if (found != nullptr && title != nullptr)
        {
            EXPECT_EQ (found->title, title) << pack;
        }
    }
}

TEST_F (AmpChannels, TheMemoryTravelsWithTheStateAndTheHistory)
{
    remember ({ { "rig-alpha", 2 } });
    // The memory node has a turn of its own besides those of its channels. The returned tree is a
    // handle to shared data, so setting the property on the temporary changes the processor's
    // state.
    device::ampChannelsTree (*processor).setProperty ("turn", 2, nullptr);
    auto& workspace = processor->workspace();
    // Commits the turn of 2 as the point that the undo further down returns to.
    ASSERT_TRUE (workspace.commit());

    // The state a host saves brings the memory back in a new processor.
    processor->refreshStateCache (true);
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    // The second processor is given no memory by the test, so the turns checked below can only
    // come from the saved block.
    AmpProcessor reopened (products::varnel());
    reopened.setStateInformation (block.getData(), (int) block.getSize());
    const auto restored = device::ampChannelsTree (reopened);
    ASSERT_TRUE (restored.isValid());
    EXPECT_EQ ((int) restored.getProperty ("turn"), 2);
    // A missing channel would read as 0, so the check for 2 also proves that the channel is there.
    EXPECT_EQ ((int) restored.getChildWithProperty ("id", "rig-alpha").getProperty ("turn"), 2);

    // A later change of the memory is an undo step of its own.
    device::ampChannelsTree (*processor).getChild (0).setProperty ("turn", 7, nullptr);
    // This commit closes the change from 2 to 7 as a separate step. One undo must then bring back
    // 2 and leave the memory itself in place.
    ASSERT_TRUE (workspace.commit());
    ASSERT_TRUE (workspace.undo());
    // The tree is fetched again after the undo, so the check reads what the state holds now and
    // not an older handle.
    const auto after = device::ampChannelsTree (*processor);
    ASSERT_TRUE (after.isValid());
    EXPECT_EQ ((int) after.getChildWithProperty ("id", "rig-alpha").getProperty ("turn"), 2);
}
} // namespace
