/*
 * Drives the undo history and sound registers of a Workspace, first through a whole AmpProcessor
 * and then on a bare ValueTree. A test changes parameters, calls the timer callback by hand and
 * compares the active register's undo and redo lists with what should have been written. A change
 * becomes a step once enough ticks pass without movement, or earlier when an operation such as
 * undo, a gesture or a batch commits it first. History entries hold the state before a change,
 * which is why undoing the oldest one leads back to the sound before it.
 */
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "processor/Workspace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

namespace
{
// Gives the raw bit pattern, so that comparing two results demands the identical float and not
// merely an equal one: 0.0f and -0.0f compare equal but differ here. The memcpy reads the bits
// without breaking the aliasing rules.
std::uint32_t bits (float f)
{
    std::uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

// A flagship processor whose timer the test drives tick by tick.
class WorkspaceTest : public ::testing::Test
{
protected:
    // Must stay the first member: members are built in this order and destroyed in reverse, so
    // JUCE is up before the processor exists and stays up until it is gone.
    juce::ScopedJuceInitialiser_GUI juce;
    AmpProcessor processor { products::varnel() };
    Workspace& ws = processor.workspace();

    // Takes the value in the parameter's own units and normalises it for the host call. The
    // parameter's range may round it, so tests with uneven values read the result back through
    // get() instead of comparing with the literal. The assertion leaves only this helper; the
    // calling test runs on.
    void set (const char* id, float plain)
    {
        auto* p = processor.parameters().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
    float get (const char* id) { return processor.parameters().getRawParameterValue (id)->load(); }
    // Calls the timer callback directly, so tests count ticks and do not depend on elapsed time.
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            processor.timerCallback();
    }
    // The tick that sees the movement, then the still ticks that settle it.
    void settle() { tick (1 + ws.config().stillTicks); }
    size_t steps() { return ws.activeSlot().history.size(); }
    size_t redos() { return ws.activeSlot().redo.size(); }
};

TEST_F (WorkspaceTest, AChangeSettlesAfterTwelveStillTicks)
{
    const auto changes = ws.changeCount;
    set ("preamp_gain", 7.0f);
    tick (12); // the movement and 11 still ticks
    EXPECT_EQ (steps(), 0u);
    tick();
    ASSERT_EQ (steps(), 1u);
    EXPECT_EQ (ws.changeCount, changes + 1);

    // The label is empty because nobody named the change; only gestures and stores carry one.
    const auto& entry = ws.activeSlot().history.back();
    EXPECT_EQ (entry.kind, Workspace::Change);
    EXPECT_TRUE (entry.label.isEmpty());
    tick (40);
    EXPECT_EQ (steps(), 1u) << "a settled state writes nothing more";

    // A knob that moves on every tick writes nothing until it stops.
    for (int i = 0; i < 30; ++i)
    {
        // Alternates between 1.0 and 1.1, so each of the 30 ticks sees a state unlike the one
        // before and the still count never gets going.
        set ("preamp_gain", 1.0f + 0.1f * (float) (i % 2));
        tick();
    }
    EXPECT_EQ (steps(), 1u);
    // Twelve are enough here, not thirteen: the loop's last tick already saw the final movement.
    tick (12);
    EXPECT_EQ (steps(), 2u);
}

TEST_F (WorkspaceTest, ARevertedChangeLeavesNoStep)
{
    // The value is held for five ticks, one that sees it and four still ones, which is short of
    // settling. By the time the state does settle it equals the committed one again, so there is
    // nothing to write.
    set ("out_trim", 6.0f);
    tick (5);
    set ("out_trim", 0.0f);
    tick (40);
    EXPECT_EQ (steps(), 0u);
}

TEST_F (WorkspaceTest, UndoAndRedoRestoreValuesExactly)
{
    const float lo0 = get ("preamp_eq_lo_hz");
    set ("preamp_eq_lo_hz", 123.4f);
    settle();
    const float lo1 = get ("preamp_eq_lo_hz");
    // Both parameters move before the next tick, so they end up in one step and a single undo must
    // bring both back.
    set ("preamp_eq_lo_hz", 333.3f);
    set ("preamp_meas3", 0.777f);
    tick (2); // not settled: undo commits it first, then steps back over it
    const float lo2 = get ("preamp_eq_lo_hz");
    const float meas2 = get ("preamp_meas3");

    // The pending change is written as a second step and undone at once, leaving the first step in
    // the history. The next undo takes that one too, and the third finds nothing and returns
    // false.
    ASSERT_TRUE (ws.undo());
    EXPECT_EQ (ws.activeSlot().redo.back().kind, Workspace::Change);
    EXPECT_EQ (bits (get ("preamp_eq_lo_hz")), bits (lo1));
    EXPECT_EQ (get ("preamp_meas3"), 0.5f);
    ASSERT_TRUE (ws.undo());
    EXPECT_EQ (bits (get ("preamp_eq_lo_hz")), bits (lo0));
    EXPECT_FALSE (ws.undo());

    ASSERT_TRUE (ws.redo());
    ASSERT_TRUE (ws.redo());
    EXPECT_EQ (bits (get ("preamp_eq_lo_hz")), bits (lo2));
    EXPECT_EQ (bits (get ("preamp_meas3")), bits (meas2));
    EXPECT_FALSE (ws.redo());
    tick (40);
    EXPECT_EQ (steps(), 2u) << "an undo or redo is not a change of its own";
}

TEST_F (WorkspaceTest, ANewStepForgetsTheRedoList)
{
    set ("in_trim", 2.0f);
    settle();
    ASSERT_TRUE (ws.undo());
    EXPECT_EQ (redos(), 1u);
    // The first step was undone and waits in the redo list. Settling a different value writes a
    // new step, which makes that redo meaningless.
    set ("in_trim", -2.0f);
    settle();
    EXPECT_EQ (redos(), 0u);
    EXPECT_FALSE (ws.redo());

    // An unsettled change counts as a new step for a redo as well.
    ASSERT_TRUE (ws.undo());
    // The redo commits this change before it looks at its list. That commit empties the list, so
    // the redo returns false and 5.0 stays in place.
    set ("in_trim", 5.0f);
    EXPECT_FALSE (ws.redo());
    EXPECT_EQ (get ("in_trim"), 5.0f);
}

TEST_F (WorkspaceTest, TheSixtyFifthStepDropsTheOldest)
{
    // The values run from 41 to 105, and commit() writes each one at once without waiting for
    // still ticks. Each entry holds the state before its change, so the 65 entries start with the
    // original sound, and that is the one dropped at a depth of 64.
    for (int i = 1; i <= 65; ++i)
    {
        set ("delay_bpm", 40.0f + (float) i);
        ASSERT_TRUE (ws.commit());
    }
    ASSERT_EQ (steps(), 64u);
    // The oldest kept step goes back to the state after the first change, not the original.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (ws.undo());
    EXPECT_FALSE (ws.undo());
    EXPECT_EQ (get ("delay_bpm"), 41.0f);

    // The full depth must also survive in the redo direction: 64 steps up from 41 end at 105.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (ws.redo());
    EXPECT_EQ (get ("delay_bpm"), 105.0f);
}

TEST_F (WorkspaceTest, ABatchJoinsTheStepBeforeIt)
{
    // With a change pending: the batch's opening commit writes it, the batch joins it.
    set ("cab_ir", 3.0f);
    {
        Workspace::Batch batch (ws);
        set ("cab_hpf_on", 1.0f);
        // Thirty ticks would be more than enough to settle the change outside a batch; while one
        // is open, ticks write nothing.
        tick (30);
        EXPECT_EQ (steps(), 1u);
    }
    tick (30);
    EXPECT_EQ (steps(), 1u);
    // One undo takes back both the committed cab_ir change and the batch's cab_hpf_on, since the
    // batch added no entry of its own.
    ASSERT_TRUE (ws.undo());
    EXPECT_EQ (get ("cab_ir"), 29.0f);
    EXPECT_EQ (get ("cab_hpf_on"), 0.0f);

    // With nothing pending: the batch joins the last step, and forgets the redo list.
    ASSERT_TRUE (ws.redo());
    ASSERT_TRUE (ws.undo());
    ASSERT_TRUE (ws.redo());
    // Sets up one step in the history and one in the redo list: the gate change is settled as a
    // second step and then undone.
    set ("gate_on", 1.0f);
    settle();
    ASSERT_TRUE (ws.undo());
    ASSERT_EQ (redos(), 1u);
    const auto changes = ws.changeCount;
    {
        // Two nested batches count as one change: the counter goes up by one and the redo list is
        // emptied when both are closed.
        Workspace::Batch outer (ws);
        Workspace::Batch inner (ws);
        set ("limiter_on", 0.0f);
        EXPECT_EQ (ws.batches(), 2);
    }
    EXPECT_EQ (ws.batches(), 0);
    EXPECT_EQ (redos(), 0u);
    EXPECT_EQ (ws.changeCount, changes + 1);
    tick (30);
    EXPECT_EQ (steps(), 1u);
    // The limiter change went into the cab_ir step, so this undo returns to the state before that
    // step and reverts both.
    ASSERT_TRUE (ws.undo());
    EXPECT_EQ (get ("limiter_on"), 1.0f);
    EXPECT_EQ (get ("cab_ir"), 29.0f);

    // A batch that changes nothing counts nothing.
    const auto still = ws.changeCount;
    {
        Workspace::Batch idle (ws);
    }
    EXPECT_EQ (ws.changeCount, still);
}

TEST_F (WorkspaceTest, ABatchThatKeepsTheRedoListLeavesAnUndoneStepRedoable)
{
    set ("gate_on", 1.0f);
    settle();
    ASSERT_TRUE (ws.undo());
    ASSERT_EQ (redos(), 1u);

    // Like a drawing landing for the state the undo brought back: the tree moves, no step.
    const auto changes = ws.changeCount;
    {
        // The change counter still moves, since the tree did change, but the undone gate step
        // stays available. With no step before it to join, the batch leaves the history empty.
        Workspace::Batch adopt (ws, Workspace::Redos::Keep);
        set ("cab_hpf_on", 1.0f);
    }
    EXPECT_EQ (ws.changeCount, changes + 1);
    tick (30);
    EXPECT_EQ (steps(), 0u);
    ASSERT_EQ (redos(), 1u);
    ASSERT_TRUE (ws.redo());
    EXPECT_EQ (get ("gate_on"), 1.0f);
    ASSERT_TRUE (ws.undo());

    // The outermost batch decides: a keeping batch inside a user's change still forgets.
    {
        Workspace::Batch outer (ws);
        Workspace::Batch inner (ws, Workspace::Redos::Keep);
        set ("limiter_on", 0.0f);
    }
    EXPECT_EQ (redos(), 0u);

    // An unsettled change of the user's is written by the batch's opening commit, and that
    // step forgets the redo list whatever the batch keeps.
    set ("limiter_on", 1.0f);
    settle();
    ASSERT_TRUE (ws.undo());
    ASSERT_EQ (redos(), 1u);
    // Left unsettled on purpose, so the batch opens with something to commit.
    set ("cab_ir", 3.0f);
    {
        Workspace::Batch adopt (ws, Workspace::Redos::Keep);
        set ("cab_hpf_on", 0.0f);
    }
    EXPECT_EQ (redos(), 0u);
    // The single step is the cab_ir change written when the batch opened; cab_hpf_on joined it.
    EXPECT_EQ (steps(), 1u);
}

TEST_F (WorkspaceTest, ABatchInsideAnotherOperationDoesNothing)
{
    // Starts at -1 so that a 0 afterwards proves the callback really ran.
    int seen = -1;
    // The callback runs while undo or redo is still at work. A batch opened there is not counted,
    // so batches() reads 0 even while the object is alive.
    ws.onHistory = [&] (Workspace::Kind) {
        Workspace::Batch nested (ws);
        seen = ws.batches();
    };
    set ("in_trim", 1.0f);
    settle();
    ASSERT_TRUE (ws.undo());
    EXPECT_EQ (seen, 0);

    // Closing such a batch must not close one opened outside.
    {
        Workspace::Batch outer (ws);
        // The redo calls the callback, whose nested batch opens and closes within the outer one.
        // If its destructor lowered the count regardless, batches() would read 0 here and the
        // outer batch would have ended early.
        ASSERT_TRUE (ws.redo());
        EXPECT_EQ (ws.batches(), 1);
    }
    EXPECT_EQ (ws.batches(), 0);

    // Nor does a guarded operation started from a callback.
    bool nestedUndo = true;
    // Replaces the batch callback with one that tries an undo in the middle of a register switch.
    // The undo must be refused, and the switch must still finish on register 1.
    ws.onHistory = [&] (Workspace::Kind) { nestedUndo = ws.undo(); };
    ws.selectSnap (1);
    EXPECT_FALSE (nestedUndo);
    EXPECT_EQ (ws.active(), 1);
}

TEST_F (WorkspaceTest, AGestureIsOneLabelledStep)
{
    set ("preamp_gain", 2.0f); // unsettled before the gesture: a step of its own
    ws.beginGesture ("Drag gain");
    // Only raises the nesting depth: the step written at the end carries the outer label, not this
    // one.
    ws.beginGesture ("inner");
    EXPECT_EQ (steps(), 1u);
    for (int i = 0; i < 40; ++i)
    {
        set ("preamp_gain", 3.0f + (float) (i % 3));
        tick();
    }
    // A gesture may pause for longer than the settling time, such as a held knob, without being
    // split into several steps.
    tick (40);
    EXPECT_EQ (steps(), 1u);
    ws.endGesture();
    EXPECT_EQ (steps(), 1u) << "only the outermost end writes";
    ws.endGesture();
    // An unmatched end must not push the count below zero or write a step.
    ws.endGesture(); // one too many: nothing
    ASSERT_EQ (steps(), 2u);
    EXPECT_EQ (ws.activeSlot().history[0].kind, Workspace::Change);
    EXPECT_EQ (ws.activeSlot().history[1].kind, Workspace::Gesture);
    EXPECT_EQ (ws.activeSlot().history[1].label, "Drag gain");

    // An undo closes an open gesture first and steps back over it.
    ws.beginGesture ("Menu");
    set ("gate_on", 1.0f);
    ASSERT_TRUE (ws.undo());
    EXPECT_EQ (ws.gestures(), 0);
    EXPECT_EQ (get ("gate_on"), 0.0f);
    EXPECT_EQ (ws.activeSlot().redo.back().label, "Menu");
    EXPECT_EQ (ws.activeSlot().redo.back().kind, Workspace::Gesture);
}

TEST_F (WorkspaceTest, RegistersKeepTheirOwnSoundAndHistory)
{
    std::vector<Workspace::Kind> notes;
    ws.onHistory = [&] (Workspace::Kind k) { notes.push_back (k); };

    set ("reverb_mix", 55.5f);
    settle();
    const float mix0 = get ("reverb_mix");

    ws.selectSnap (1); // empty: keeps the current sound
    EXPECT_EQ (ws.active(), 1);
    EXPECT_EQ (get ("reverb_mix"), mix0);
    // Leaving a register stores its sound there. The active register has no stored tree, because
    // its sound is the live one.
    EXPECT_TRUE (ws.stored (0).isValid());
    EXPECT_FALSE (ws.stored (1).isValid());
    EXPECT_EQ (steps(), 0u) << "selecting writes no step, and register 1 has no history yet";

    set ("reverb_mix", 12.3f);
    settle();
    const float mix1 = get ("reverb_mix");
    EXPECT_EQ (steps(), 1u);

    const auto changes = ws.changeCount;
    ws.selectSnap (1); // already active: nothing
    // Registers run from 0 to 3, so 4 and -1 are out of range and must leave even the change
    // counter alone.
    ws.selectSnap (4);
    ws.selectSnap (-1);
    EXPECT_EQ (ws.changeCount, changes);

    ws.selectSnap (0);
    EXPECT_EQ (bits (get ("reverb_mix")), bits (mix0));
    EXPECT_EQ (steps(), 1u) << "register 0 kept its own step";
    ASSERT_TRUE (ws.undo());
    EXPECT_EQ (get ("reverb_mix"), 30.0f);
    ASSERT_TRUE (ws.redo());

    ws.selectSnap (1);
    EXPECT_EQ (bits (get ("reverb_mix")), bits (mix1));
    // Register 1 was entered with register 0's sound, so its first step leads back to mix0, not to
    // the default of 30.
    ASSERT_TRUE (ws.undo());
    EXPECT_EQ (bits (get ("reverb_mix")), bits (mix0));
    ASSERT_TRUE (ws.redo());
    EXPECT_EQ (bits (get ("reverb_mix")), bits (mix1));

    // The two settled knob changes send no notification, and neither do the three selections that
    // did nothing.
    EXPECT_EQ (notes, (std::vector<Workspace::Kind> { Workspace::Select, Workspace::Select, Workspace::Undo, Workspace::Redo,
                                                      Workspace::Select, Workspace::Undo, Workspace::Redo }));
}

TEST_F (WorkspaceTest, StoreIntoRegisters)
{
    int stores = 0;
    ws.onHistory = [&] (Workspace::Kind k) { stores += k == Workspace::Store ? 1 : 0; };
    // Taken before in_trim is changed, so this tree still holds the starting in_trim along with a
    // delay_mix of 44. Storing it into the live register later must therefore move both values.
    auto sound = processor.parameters().copyState();
    sound.getChildWithProperty ("id", "delay_mix").setProperty ("value", 44.0f, nullptr);

    // Out of range or invalid: nothing at all.
    const auto changes = ws.changeCount;
    // Stays pending through the refused stores: they return before committing anything, so the
    // history is still empty afterwards.
    set ("in_trim", 1.0f);
    ws.storeSnap (-1, sound, "x");
    ws.storeSnap (4, sound, "x");
    ws.storeSnap (2, {}, "x");
    EXPECT_EQ (ws.changeCount, changes);
    EXPECT_EQ (steps(), 0u);

    // Into an empty register: no step there, but a notification.
    ws.storeSnap (2, sound, "Load A");
    EXPECT_EQ (stores, 1);
    EXPECT_TRUE (ws.stored (2).isEquivalentTo (sound));
    EXPECT_TRUE (ws.slot (2).history.empty());
    EXPECT_EQ (steps(), 1u) << "the pending change was committed first";

    // The same tree again: nothing more.
    ws.storeSnap (2, sound, "Load A");
    // Storing an equivalent tree sends no second notification.
    EXPECT_EQ (stores, 1);

    // A different tree into a filled register: a Store step there.
    auto other = sound.createCopy();
    other.getChildWithProperty ("id", "delay_mix").setProperty ("value", 10.0f, nullptr);
    ws.storeSnap (2, other, "Load B");
    ASSERT_EQ (ws.slot (2).history.size(), 1u);
    EXPECT_EQ (ws.slot (2).history[0].label, "Load B");
    // The entry keeps the tree that was replaced, so the sound with 44 can be brought back after
    // the one with 10 took its place.
    EXPECT_TRUE (ws.slot (2).history[0].state.isEquivalentTo (sound));

    // Into the active register: the live sound, one labelled step that undo reverts.
    ws.storeSnap (0, sound, "Reset to default");
    EXPECT_EQ (get ("delay_mix"), 44.0f);
    ASSERT_EQ (steps(), 2u);
    EXPECT_EQ (ws.activeSlot().history.back().kind, Workspace::Store);
    EXPECT_EQ (ws.activeSlot().history.back().label, "Reset to default");
    tick (30);
    EXPECT_EQ (steps(), 2u);
    ASSERT_TRUE (ws.undo());
    EXPECT_EQ (get ("delay_mix"), 0.0f);
    EXPECT_EQ (get ("in_trim"), 1.0f);

    // Inside a batch the stored sound joins the step before it.
    const auto before = steps();
    {
        Workspace::Batch batch (ws);
        // At this point the history holds only the in_trim step. The store joins it instead of
        // adding a labelled one, so the count stays the same and one undo reverts the two
        // together.
        ws.storeSnap (0, other, "Load B");
    }
    EXPECT_EQ (steps(), before);
    EXPECT_EQ (get ("delay_mix"), 10.0f);
    ASSERT_TRUE (ws.undo());
    EXPECT_EQ (get ("delay_mix"), 0.0f);
    ASSERT_TRUE (ws.redo());

    // Copying a register: placeSnap from register 2 into register 0 (live).
    ASSERT_TRUE (ws.undo());
    ws.placeSnap (2, 0);
    EXPECT_EQ (get ("delay_mix"), 10.0f);
    // A copy onto itself and a copy from register 7, which does not exist, both change nothing.
    ws.placeSnap (0, 0);
    ws.placeSnap (7, 0);
    EXPECT_EQ (get ("delay_mix"), 10.0f);
}

TEST_F (WorkspaceTest, TreeFormat)
{
    set ("out_boost", 5.0f);
    ws.selectSnap (2);
    set ("out_boost", 7.0f);

    // Taken while the 7.0 is still unsettled: the Live child holds the sound as it is now, not the
    // last committed one.
    const auto tree = ws.toTree();
    EXPECT_TRUE (tree.hasType ("Workspace"));
    EXPECT_EQ ((int) tree["schema"], 1);
    EXPECT_EQ ((int) tree["count"], 4);
    EXPECT_EQ ((int) tree["active"], 2);
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_TRUE (tree.getChild (0).hasType ("Live"));
    EXPECT_TRUE (tree.getChild (1).hasType ("Snaps"));
    const auto live = tree.getChild (0).getChild (0);
    EXPECT_TRUE (live.hasType ("state"));
    EXPECT_EQ ((float) live.getChildWithProperty ("id", "out_boost")["value"], 7.0f);

    const auto snaps = tree.getChild (1);
    ASSERT_EQ (snaps.getNumChildren(), 4);
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_TRUE (snaps.getChild (n).hasType ("Snap"));
        EXPECT_EQ ((int) snaps.getChild (n)["i"], n);
        // Each register gets a Snap element with its index, but only a stored one has a child.
        // Register 0 was stored on leaving it, register 2 is active and appears under Live, and 1
        // and 3 were never used.
        EXPECT_EQ (snaps.getChild (n).getNumChildren(), n == 0 ? 1 : 0) << n;
    }
    EXPECT_EQ ((float) snaps.getChild (0).getChild (0).getChildWithProperty ("id", "out_boost")["value"], 5.0f);

    // Read back into a fresh processor.
    AmpProcessor other (products::varnel());
    auto& ows = other.workspace();
    ows.fromTree (tree);
    EXPECT_EQ (ows.active(), 2);
    EXPECT_EQ (other.parameters().getRawParameterValue ("out_boost")->load(), 7.0f);
    EXPECT_TRUE (ows.stored (0).isEquivalentTo (snaps.getChild (0).getChild (0)));
}

TEST_F (WorkspaceTest, FromTreeClampsWhatItReads)
{
    auto sound = processor.parameters().copyState();
    // Copies the tree for each value, because a ValueTree is a shared reference and changing it in
    // place would alter the earlier ones too.
    const auto withValue = [&] (float boost) {
        auto t = sound.createCopy();
        t.getChildWithProperty ("id", "out_boost").setProperty ("value", boost, nullptr);
        return t;
    };
    // A void index leaves out the "i" property and an empty optional leaves out the sound, which
    // gives the incomplete elements used below.
    const auto snap = [&] (juce::var i, std::optional<float> boost) {
        juce::ValueTree s ("Snap");
        if (! i.isVoid())
            s.setProperty ("i", i, nullptr);
        if (boost)
            s.appendChild (withValue (*boost), nullptr);
        return s;
    };

    juce::ValueTree tree ("Workspace");
    tree.setProperty ("active", 7, nullptr);
    juce::ValueTree live ("Live");
    live.appendChild (withValue (-2.0f), nullptr);
    tree.appendChild (live, nullptr);
    juce::ValueTree snaps ("Snaps");
    snaps.appendChild (snap (0, 1.0f), nullptr); // the active register (7 reads as 0): ignored
    snaps.appendChild (snap (1, std::nullopt), nullptr);
    snaps.appendChild (snap (9, 2.0f), nullptr);
    snaps.appendChild (snap (-1, 2.0f), nullptr);
    snaps.appendChild (snap ({}, 2.0f), nullptr); // no "i"
    snaps.appendChild (snap (3, 4.0f), nullptr);
    tree.appendChild (snaps, nullptr);

    ws.selectSnap (1);
    ws.selectSnap (2); // registers 0 and 1 now hold trees that fromTree must forget
    ws.fromTree (tree);
    EXPECT_EQ (ws.active(), 0);
    EXPECT_EQ (get ("out_boost"), -2.0f);
    EXPECT_FALSE (ws.stored (0).isValid());
    EXPECT_FALSE (ws.stored (1).isValid());
    EXPECT_FALSE (ws.stored (2).isValid());
    // Of the six elements only the last has a valid index, a sound and a register that is not
    // active, so 3 is the only register filled.
    ASSERT_TRUE (ws.stored (3).isValid());
    EXPECT_EQ ((float) ws.stored (3).getChildWithProperty ("id", "out_boost")["value"], 4.0f);

    // Not a Workspace tree: nothing.
    ws.fromTree (juce::ValueTree ("state"));
    EXPECT_TRUE (ws.stored (3).isValid());
}

TEST_F (WorkspaceTest, RestoreStartsHistoryAfresh)
{
    int mismatchFound = 0, mismatchOwn = 0;
    std::vector<Workspace::Kind> notes;
    ws.onCountMismatch = [&] (int found, int own) { mismatchFound = found; mismatchOwn = own; };
    ws.onHistory = [&] (Workspace::Kind k) { notes.push_back (k); };

    set ("gate_threshold", -20.0f);
    // Holds -20 with four registers. Each restore below starts from a copy of it, so one case
    // cannot change the input of the next.
    const auto saved = ws.toTree();
    set ("gate_threshold", -70.0f);
    settle();
    ws.beginGesture ("open");

    auto tree = saved.createCopy();
    // A count that differs from the four registers here is reported through the callback but does
    // not stop the restore.
    tree.setProperty ("count", 6, nullptr);
    EXPECT_TRUE (ws.restore (tree));
    EXPECT_EQ (get ("gate_threshold"), -20.0f);
    EXPECT_EQ (steps(), 0u);
    EXPECT_EQ (ws.gestures(), 0);
    EXPECT_EQ (mismatchFound, 6);
    EXPECT_EQ (mismatchOwn, 4);
    // Right after a restore nothing counts as changed, so the two counters must agree.
    EXPECT_EQ (ws.cleanChangeCount, ws.changeCount);
    EXPECT_EQ (notes, std::vector<Workspace::Kind> { Workspace::Restore });
    tick (30);
    EXPECT_EQ (steps(), 0u) << "the restored state is the committed one";

    // Without "count" the register count is the number of snaps.
    mismatchFound = 0;
    // The count property is gone and one of the four snaps is removed, so the count found falls
    // back to 3.
    auto noCount = saved.createCopy();
    noCount.removeProperty ("count", nullptr);
    noCount.getChildWithName ("Snaps").removeChild (3, nullptr);
    EXPECT_TRUE (ws.restore (noCount));
    EXPECT_EQ (mismatchFound, 3);

    // A newer schema is applied but reported.
    set ("gate_threshold", -60.0f);
    auto newer = saved.createCopy();
    newer.setProperty ("schema", 2, nullptr);
    // False here does not mean that nothing happened: the sound is back at -20. Only the two
    // refusals further down leave the sound alone and send no notification.
    EXPECT_FALSE (ws.restore (newer));
    EXPECT_EQ (get ("gate_threshold"), -20.0f);

    // Refused without effect: another type, no live tree.
    set ("gate_threshold", -60.0f);
    notes.clear();
    auto noLive = saved.createCopy();
    noLive.getChildWithName ("Live").removeAllChildren (nullptr);
    EXPECT_FALSE (ws.restore (noLive));
    EXPECT_FALSE (ws.restore (juce::ValueTree ("state")));
    EXPECT_EQ (get ("gate_threshold"), -60.0f);
    EXPECT_TRUE (notes.empty());
}

TEST_F (WorkspaceTest, ThePresetNameAndTheChangeMarksComeBackWithTheStateBlock)
{
    // Register A changed, register C changed and left, B never touched; D playing.
    set ("gate_threshold", -20.0f);
    settle();
    ws.selectSnap (2);
    set ("gate_threshold", -30.0f);
    settle();
    ws.selectSnap (3);
    processor.setPresetName ("My Crunch");
    EXPECT_TRUE (ws.hasChanges (0));
    EXPECT_FALSE (ws.hasChanges (1));
    EXPECT_TRUE (ws.hasChanges (2));
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    AmpProcessor reopened { products::varnel() };
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    auto& again = reopened.workspace();
    EXPECT_EQ (reopened.presetName(), juce::String ("My Crunch"));
    EXPECT_EQ (again.active(), 3);
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE (again.slot (r).history.empty()) << "history starts afresh";
    // The marks cannot come from the histories, which are empty after loading, so they must travel
    // in the saved block itself.
    EXPECT_TRUE (again.hasChanges (0));
    EXPECT_FALSE (again.hasChanges (1));
    EXPECT_TRUE (again.hasChanges (2));
    EXPECT_FALSE (again.hasChanges (3));

    // Saved again unchanged, the same marks; a state that names no preset reads "Default".
    juce::MemoryBlock twice;
    reopened.getStateInformation (twice);
    AmpProcessor third { products::varnel() };
    third.setStateInformation (twice.getData(), (int) twice.getSize());
    EXPECT_EQ (third.presetName(), juce::String ("My Crunch"));
    EXPECT_TRUE (third.workspace().hasChanges (2));
    third.setPresetName ({});
    EXPECT_EQ (third.presetName(), juce::String ("Default"));
    juce::MemoryBlock unnamed;
    third.getStateInformation (unnamed);
    // This processor still carries "My Crunch" from the first load. Loading a block without a name
    // must replace it, not leave the old name standing.
    reopened.setStateInformation (unnamed.getData(), (int) unnamed.getSize());
    EXPECT_EQ (reopened.presetName(), juce::String ("Default"));
}

TEST_F (WorkspaceTest, ResetForgetsEverything)
{
    set ("preamp_gain", 9.0f);
    settle();
    ws.selectSnap (3);
    set ("preamp_gain", 1.0f);
    settle();
    const auto changes = ws.changeCount;
    // Register 0 holds the stored 9.0 and register 3 plays 1.0. The reset makes register 0 active
    // and drops both histories, yet the sound being heard does not jump. It counts as one change.
    ws.reset();
    EXPECT_EQ (ws.active(), 0);
    EXPECT_EQ (steps(), 0u);
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_FALSE (ws.stored (n).isValid()) << n;
        EXPECT_TRUE (ws.slot (n).history.empty()) << n;
    }
    EXPECT_EQ (ws.changeCount, changes + 1);
    EXPECT_EQ (get ("preamp_gain"), 1.0f) << "the live sound stays";
    EXPECT_FALSE (ws.undo());
}

// The processor's stamp: still while nothing moves, so an idle tick copies nothing; moved by
// each kind of change soundState would show, from whichever thread it comes.
TEST_F (WorkspaceTest, TheSoundStampStandsStillUntilTheSoundMoves)
{
    // Lets whatever construction set in motion settle before the baseline stamp is read.
    tick (40);
    const auto idle = processor.soundStamp();
    tick (40);
    EXPECT_EQ (processor.soundStamp(), idle) << "idle ticks move nothing";

    struct Case
    {
        const char* change;
        std::function<void()> make;
    };
    const Case cases[] = {
        { "a knob", [&] { set ("preamp_gain", 6.5f); } },
        { "a knob moved by the host's thread",
          [&] { std::thread ([&] { set ("out_trim", -3.0f); }).join(); } },
        { "a setting in the tree beside the parameters",
          [&] { processor.parameters().state.setProperty ("test_note", "elsewhere", nullptr); } },
        { "a child of the tree",
          [&] { processor.parameters().state.appendChild (juce::ValueTree ("Extra"), nullptr); } },
        { "a restored state", [&] {
             AmpProcessor other { products::varnel() };
             auto* p = other.parameters().getParameter ("out_boost");
             p->setValueNotifyingHost (p->convertTo0to1 (4.0f));
             juce::MemoryBlock block;
             other.getStateInformation (block);
             processor.setStateInformation (block.getData(), (int) block.getSize());
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        const auto before = processor.soundState();
        const auto stamp = processor.soundStamp();
        c.make();
        // Compares the full state as well as the stamp: each row must be a change the sound really
        // shows, or a moved stamp would prove nothing.
        EXPECT_FALSE (processor.soundState().isEquivalentTo (before)) << "a change the workspace must see";
        EXPECT_NE (processor.soundStamp(), stamp);
        settle();
        // Read again after settling, so the check does not depend on whether settling itself moves
        // the stamp.
        const auto settled = processor.soundStamp();
        tick (20);
        EXPECT_EQ (processor.soundStamp(), settled) << "still again once it settled";
    }
}

/** A live tree with a workspace on it, the stamp counting the tree's changes when stamped. */
struct PlainRig : juce::ValueTree::Listener
{
    // Declared before the workspace, as are the two counters, because the functions handed to the
    // workspace's constructor read and write them.
    juce::ValueTree live { "state" };
    std::uint64_t changes = 0;
    int copies = 0;
    Workspace ws;

    // Two registers, a history depth of three and four still ticks keep the script below short
    // while still reaching each limit. Without a stamp the workspace has to copy the tree to find
    // out whether it moved.
    explicit PlainRig (bool stamped)
        : ws ([this] {
                  ++copies;
                  return live.createCopy(); },
              [this] (const juce::ValueTree& t) {
                  // Copies into the existing tree, so the listener sees each property and child
                  // that changes and the stamp moves. Assigning another tree would send a redirect
                  // callback instead, which this listener does not count.
                  live.copyPropertiesAndChildrenFrom (t, nullptr);
              },
              Workspace::Config { 2, 3, 4 })
    {
        live.addListener (this);
        if (stamped)
            ws.liveStamp = [this] { return changes; };
    }
    // JUCE sends no callback when a property is set to the value it already has, so such a write
    // leaves the stamp still.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++changes; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++changes; }
};

// A stamped workspace writes the same history as one that copies the tree on every tick,
// step by step through moves, gestures, batches, undo, redo and registers; and its idle
// ticks copy nothing.
TEST (Workspace, AStampedWorkspaceKeepsTheSameHistory)
{
    PlainRig plain (false), stamped (true);
    // Runs the same action on both rigs, so any difference between them can only come from the
    // stamp.
    const auto both = [&] (const std::function<void (PlainRig&)>& f) {
        f (plain);
        f (stamped);
    };
    const auto agree = [&] (const char* after) {
        SCOPED_TRACE (after);
        EXPECT_EQ (stamped.ws.changeCount, plain.ws.changeCount);
        EXPECT_EQ (stamped.ws.active(), plain.ws.active());
        EXPECT_TRUE (stamped.live.isEquivalentTo (plain.live));
        for (int n = 0; n < 2; ++n)
            for (auto list : { &Workspace::Slot::history, &Workspace::Slot::redo })
            {
                // The list is a pointer to a member of the slot, so one loop body compares both
                // the history and the redo list in each of the two registers.
                const auto& a = plain.ws.slot (n).*list;
                const auto& b = stamped.ws.slot (n).*list;
                ASSERT_EQ (b.size(), a.size()) << "register " << n;
                for (size_t i = 0; i < a.size(); ++i)
                {
                    EXPECT_TRUE (b[i].state.isEquivalentTo (a[i].state)) << "register " << n << " entry " << i;
                    EXPECT_EQ (b[i].label, a[i].label);
                    EXPECT_EQ (b[i].kind, a[i].kind);
                }
            }
    };
    const auto tick = [&] (int n) {
        for (int i = 0; i < n; ++i)
        {
            // Compares the rigs after each single tick, so a step written one tick early or late
            // is noticed even if both histories match again later.
            both ([] (PlainRig& r) { r.ws.historyStep(); });
            agree ("a tick");
        }
    };
    const auto set = [&] (const char* key, int v) { both ([&] (PlainRig& r) { r.live.setProperty (key, v, nullptr); }); };

    tick (3);
    set ("v", 1);
    tick (6); // settles after four still ticks
    set ("v", 2);
    tick (2);
    set ("v", 1); // back before it settled
    tick (6);
    for (int i = 0; i < 6; ++i)
    {
        set ("w", i % 2); // a knob moving every tick
        tick (1);
    }
    tick (6);
    both ([] (PlainRig& r) { r.ws.beginGesture ("drag"); });
    set ("v", 5);
    // Twice the settling time inside the open gesture, so a wrongly written step would show up in
    // one rig's history.
    tick (8);
    set ("v", 6);
    both ([] (PlainRig& r) { r.ws.endGesture(); });
    tick (6);
    both ([] (PlainRig& r) {
        Workspace::Batch batch (r.ws);
        r.live.setProperty ("x", 3, nullptr);
        // A tick inside the batch must not write the pending property as a step of its own.
        r.ws.historyStep();
    });
    tick (6);
    both ([] (PlainRig& r) { r.ws.undo(); });
    tick (6);
    both ([] (PlainRig& r) { r.ws.redo(); });
    tick (2);
    both ([] (PlainRig& r) { r.ws.undo(); });
    set ("v", 9); // forgets the redo once it settles
    tick (6);
    both ([] (PlainRig& r) { r.live.appendChild (juce::ValueTree ("child"), nullptr); });
    tick (6);
    both ([] (PlainRig& r) { r.ws.selectSnap (1); });
    set ("v", 11);
    tick (6);
    both ([] (PlainRig& r) { r.ws.selectSnap (0); });
    tick (6);
    for (int i = 0; i < 5; ++i) // past the history's depth of three
    {
        set ("v", 20 + i);
        // Exactly enough for one step: one tick sees the movement and four still ones settle it.
        // Five steps at a depth of three also compare which entries are dropped.
        tick (5);
    }
    EXPECT_EQ (plain.ws.activeSlot().history.size(), 3u) << "the script reached the depth";

    const int copies = stamped.copies;
    tick (40);
    EXPECT_EQ (stamped.copies, copies) << "idle ticks copy nothing";
    // The plain rig has copied its tree on idle ticks as well, so its total must lie above the
    // stamped one; equal totals would mean the stamp saved nothing.
    EXPECT_GT (plain.copies, copies);
}

TEST (Workspace, SizesAreRaisedToOne)
{
    juce::ValueTree live ("state");
    live.setProperty ("v", 0, nullptr);
    // The zero and negative sizes must each become 1, or there would be no register to play, no
    // room for a step and no tick to settle on.
    Workspace ws ([&] { return live.createCopy(); }, [&] (const juce::ValueTree& t) { live = t.createCopy(); },
                  Workspace::Config { 0, -3, 0 });
    EXPECT_EQ (ws.config().registers, 1);
    EXPECT_EQ (ws.config().historyDepth, 1);
    EXPECT_EQ (ws.config().stillTicks, 1);

    live.setProperty ("v", 1, nullptr);
    ws.historyStep(); // sees the movement
    ws.historyStep(); // one still tick settles
    live.setProperty ("v", 2, nullptr);
    ws.historyStep();
    ws.historyStep();
    ASSERT_EQ (ws.activeSlot().history.size(), 1u);
    // With a depth of one the second step pushes out the first. The entry left holds the state
    // before the second change, v = 1, and the original 0 can no longer be reached.
    EXPECT_EQ ((int) ws.activeSlot().history[0].state["v"], 1);
    // With a single register, index 1 is out of range and the selection does nothing.
    ws.selectSnap (1);
    EXPECT_EQ (ws.active(), 0);
}
} // namespace
