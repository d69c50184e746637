// What the editors ask the processor: block presence, demo riffs and the register keys.

#include "chain/BlockTable.h"
#include "BassProduct.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "products/Products.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
using qmtest::bassProduct;

// Takes the host's 0 to 1 scale, not plain units. A failed ASSERT leaves only this helper, so the
// calling test carries on after an unknown id.
void setNormalised (AmpProcessor& processor, const char* id, float value)
{
    auto* p = processor.parameters().getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (value);
}

TEST (BlockPresence, FollowsThePresentSwitchOfOfferedBlocks)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const Product* product : { &products::varnel(), &bassProduct() })
    {
        SCOPED_TRACE (product->name);
        AmpProcessor processor (*product);
        for (int n = 0; n < blocks::count; ++n)
        {
            SCOPED_TRACE (blockTable[(size_t) n].label);
            const char* id = blockTable[(size_t) n].presentParameter;
            const bool offered = processor.hasBlock (n);
            // The null test must come before the lookup, because a table row may have no presence
            // parameter. An id alone is not enough either: the product must offer the block and
            // its processor must own the parameter.
            const bool switchable = offered && id != nullptr && processor.parameters().getParameter (id) != nullptr;
            EXPECT_EQ (processor.hasPresenceSwitch (n), switchable);
            if (! switchable)
            {
                // No switch: present exactly when offered, whatever a stray parameter says.
                EXPECT_EQ (processor.blockPresent (n), offered);
                continue;
            }
            // Going 0, 1, 0 exercises both directions whatever the parameter's initial value was.
            for (float v : { 0.0f, 1.0f, 0.0f })
            {
                setNormalised (processor, id, v);
                EXPECT_EQ (processor.blockPresent (n), v > 0.5f);
                EXPECT_EQ (processor.blockEnabled (n), processor.blockPresent (n));
            }
        }
        // PHASER and LIMIT have no presence switch; the bass amp offers no PHASER at all.
        EXPECT_FALSE (processor.hasPresenceSwitch (blocks::phaser));
        EXPECT_FALSE (processor.hasPresenceSwitch (blocks::limiter));
        EXPECT_TRUE (processor.blockPresent (blocks::limiter));
        // Block numbers just outside the table, -1 and count, must answer false.
        EXPECT_FALSE (processor.blockPresent (-1));
        EXPECT_FALSE (processor.blockPresent (blocks::count));
    }
    AmpProcessor bassAmp (bassProduct());
    EXPECT_FALSE (bassAmp.blockPresent (blocks::phaser));
}

TEST (DemoTracks, AvailableOnceOneRiffOfTheListIsAFile)
{
    qmtest::ScopedHome home;
    // Guitar runs first and leaves a valid riff behind, so the opening check of the bass round
    // also proves that one list's files don't make the other available.
    for (bool bass : { false, true })
    {
        SCOPED_TRACE (bass ? "bass" : "guitar");
        EXPECT_FALSE (demo::tracksAvailable (bass));
        const auto folder = demo::trackFile (bass);
        // A fatal check ahead of the first write: if the folder lay outside the scoped home, the
        // test would stop before creating anything there.
        ASSERT_TRUE (folder.isAChildOf (juce::File (home.path().string())));
        ASSERT_TRUE (folder.createDirectory());
        // A folder named like a riff is no riff.
        ASSERT_TRUE (folder.getChildFile (demo::trackTitles (bass).files[0]).createDirectory());
        EXPECT_FALSE (demo::tracksAvailable (bass));
        ASSERT_TRUE (folder.getChildFile ("other.wav").create());
        EXPECT_FALSE (demo::tracksAvailable (bass));
        // The last title is used because the first is now taken by a folder. The search therefore
        // has to go on past an unusable entry, and the list needs at least two titles for this to
        // pass.
        const auto& files = demo::trackTitles (bass).files;
        ASSERT_TRUE (folder.getChildFile (files[files.size() - 1]).create());
        EXPECT_TRUE (demo::tracksAvailable (bass));
    }
}

// Runs a fresh processor per test and counts the workspace's two notifications. Member order
// matters: JUCE must be initialised before the processor is built, and ws refers into that
// processor.
class RegisterKeys : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    AmpProcessor processor { products::varnel() };
    Workspace& ws = processor.workspace();
    int changes = 0, histories = 0;

    void SetUp() override
    {
        ws.onChange = [this] { ++changes; };
        ws.onHistory = [this] (Workspace::Kind) { ++histories; };
    }
    // Converts plain units through the parameter's own range, so set and get speak the same scale:
    // 41 goes in and 41 is read back. The id must exist, as the pointer is not checked.
    void set (const char* id, float plain)
    {
        auto* p = processor.parameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
    float get (const char* id) { return processor.parameters().getRawParameterValue (id)->load(); }
};

TEST_F (RegisterKeys, LeavingAndComingBackRestoresEachRegistersLiveSound)
{
    set ("reverb_mix", 41.0f); // unsettled: the register's live state, not yet a step
    ws.selectSnap (1);
    // History notifications are counted exactly, one per switch, while the change count only has a
    // lower bound here.
    EXPECT_EQ (histories, 1);
    EXPECT_GE (changes, 1);
    EXPECT_EQ (ws.active(), 1);
    set ("reverb_mix", 7.0f);
    ws.selectSnap (0);
    EXPECT_EQ (ws.active(), 0);
    EXPECT_FLOAT_EQ (get ("reverb_mix"), 41.0f);
    EXPECT_FALSE (ws.stored (0).isValid()) << "the active register's stash is emptied";
    ASSERT_TRUE (ws.stored (1).isValid()) << "register 1's live sound is parked";
    // A second visit to register 1 brings back 7, not the 41 that was live in register 0. It is
    // the third switch, hence three histories below.
    ws.selectSnap (1);
    EXPECT_FLOAT_EQ (get ("reverb_mix"), 7.0f);
    EXPECT_EQ (histories, 3);
}

TEST_F (RegisterKeys, SelectingTheActiveOneOrWhileBusyNotifiesNobody)
{
    // Three requests that must be ignored silently: the register already active, one past the last
    // (valid numbers end at registers - 1), and a negative one.
    ws.selectSnap (0);
    ws.selectSnap (ws.config().registers);
    ws.selectSnap (-1);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (histories, 0);

    // A listener that selects while the Workspace is still busy with its own operation.
    int inner = 0;
    // Replaces the fixture's handler, so it has to count histories itself. The calls inside would
    // recurse or open an edit if the busy state did not turn them away.
    ws.onHistory = [&] (Workspace::Kind) {
        ++histories;
        EXPECT_TRUE (ws.busy());
        ws.selectSnap (2);
        ws.beginEdit();
        ++inner;
    };
    ws.selectSnap (1);
    EXPECT_EQ (inner, 1);
    EXPECT_EQ (ws.active(), 1) << "the inner select did nothing";
    EXPECT_EQ (ws.gestures(), 0) << "the inner edit did not open";
    // The counts stay at one because only the outer select notifies.
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (histories, 1);
}

TEST_F (RegisterKeys, AnEditIsOneStep)
{
    const auto steps = ws.activeSlot().history.size();
    // Edits nest: two begins need two ends. The first endEdit leaves one level open, so 20 and
    // then 25 are both set without a new step, and the second endEdit records them as one.
    ws.beginEdit();
    ws.beginEdit();
    set ("reverb_mix", 20.0f);
    ws.endEdit();
    set ("reverb_mix", 25.0f);
    EXPECT_EQ (ws.activeSlot().history.size(), steps);
    ws.endEdit();
    ASSERT_EQ (ws.activeSlot().history.size(), steps + 1);
    ws.endEdit(); // unbalanced: nothing
    EXPECT_EQ (ws.activeSlot().history.size(), steps + 1);
    ASSERT_TRUE (ws.undo());
    // Undo goes back to 30, the value before the outer beginEdit, and not to the intermediate 20.
    EXPECT_FLOAT_EQ (get ("reverb_mix"), 30.0f);
}
} // namespace
