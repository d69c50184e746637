/*
 * Keeps one live parameter tree beside a row of parked ones and turns changes of the live tree
 * into undo steps. A step is written when a tick finds the tree settled, when a gesture closes,
 * when an operation commits before it acts, or by a store itself. Each entry holds the state
 * before its change while the slot's committed tree holds the state after it, so undo and redo
 * trade the live tree for the newest entry. The active register's content lives in the live tree
 * alone and its parked tree stays invalid. Guarded operations called from a callback return at
 * once, while the unguarded helpers still run inside them.
 */
#include "processor/Workspace.h"

namespace
{
// Invalid equals only invalid; the same object needs no deep comparison.
bool same (const juce::ValueTree& a, const juce::ValueTree& b)
{
    return a.isEquivalentTo (b);
}

// These names are the saved format: a renamed one would no longer be found in state saved earlier.
// Registers are matched by the "i" property, not by their position among the children.
const juce::Identifier workspaceType { "Workspace" };
const juce::Identifier liveType { "Live" };
const juce::Identifier snapsType { "Snaps" };
const juce::Identifier snapType { "Snap" };
const juce::Identifier schemaKey { "schema" };
const juce::Identifier countKey { "count" };
const juce::Identifier activeKey { "active" };
const juce::Identifier indexKey { "i" };
const juce::Identifier changedKey { "changed" };
} // namespace

//==============================================================================
void Workspace::Slot::push (Entry entry, int depth)
{
    history.push_back (std::move (entry));
    trim (history, depth);
    redo.clear();
}

// With a depth of 64 and 65 entries, the one at the front goes, so the step lost is the one
// furthest from the present.
void Workspace::Slot::trim (std::vector<Entry>& list, int depth)
{
    if ((int) list.size() > depth)
        list.erase (list.begin(), list.begin() + ((int) list.size() - depth));
}

//==============================================================================
Workspace::Batch::Batch (Workspace& w, Redos redo) : workspace (w) { workspace.beginBatch (redo); }

Workspace::Batch::~Batch() { workspace.endBatch(); }

void Workspace::beginBatch (Redos redo)
{
    if (reentry)
        return;
    ScopedBusyFlag busyFlag (reentry);
    if (openBatches == 0)
    {
        // An unsettled change from before the batch gets its own step here, or the acceptLive()
        // that ends the batch would swallow it. It must come before the batch is counted, since
        // commitAs() refuses while one is open. Inside a gesture the gesture's step will cover it.
        if (openGestures == 0)
            commit();
        batchKeepsRedo = redo == Redos::Keep;
        batchStartLive = provider();
        batchStartWorkspace = toTree();
    }
    ++openBatches;
}

void Workspace::endBatch()
{
    if (reentry)
        return;
    ScopedBusyFlag busyFlag (reentry);
    // reset() and restore() zero the count while a Batch object may still be alive; its destructor
    // then ends here.
    if (openBatches <= 0)
        return;
    if (--openBatches > 0)
        return;

    const bool liveChanged = batchStartLive.isValid() && ! same (provider(), batchStartLive);
    // toTree() contains the live tree as well, so this notices a moved live tree and a rewritten
    // parked register alike.
    const bool workspaceChanged = batchStartWorkspace.isValid() && ! same (toTree(), batchStartWorkspace);
    batchStartLive = {};
    batchStartWorkspace = {};

    if (liveChanged && ! batchKeepsRedo)
        activeSlot().redo.clear();
    if (workspaceChanged)
        changed();
    // Folds the batch into the step before it. With X in the history and Y committed, a batch that
    // moves the live tree to Z leaves X in the history and commits Z, so the next undo goes from Z
    // straight to X. An open gesture keeps its older committed state, and its own step then spans
    // the batch.
    if (openGestures == 0)
        acceptLive();
}

//==============================================================================
Workspace::Workspace (StateProvider p, StateApplier a, Config c)
    : provider (std::move (p)), applier (std::move (a)), cfg (c)
{
    // At least one register must exist, because activeSlot() indexes the slots without a check.
    cfg.registers = juce::jmax (1, cfg.registers);
    cfg.historyDepth = juce::jmax (1, cfg.historyDepth);
    cfg.stillTicks = juce::jmax (1, cfg.stillTicks);
    storedRegisters.resize ((size_t) cfg.registers);
    freshSlots();
    acceptLive();
}

void Workspace::freshSlots()
{
    slots.assign ((size_t) cfg.registers, Slot {});
}

bool Workspace::hasChanges (int n) const
{
    // Redo entries do not count: a register undone back to its first state reads as unchanged
    // unless changedBefore is set.
    const auto& s = slots[(size_t) n];
    return ! s.history.empty() || s.changedBefore;
}

void Workspace::changed()
{
    ++changeCount;
    // The change mark travels with the state: a register's first step changes what it saves.
    if (const auto& s = activeSlot(); s.history.size() == 1 && ! s.changedBefore)
        registersChanged();
    if (onChange)
        onChange();
}

void Workspace::registersChanged()
{
    if (onRegistersChanged)
        onRegistersChanged();
}

void Workspace::announce (Kind kind)
{
    // The count moves before any callback runs, so a listener that reads it sees the new value.
    ++changeCount;
    registersChanged();
    if (onHistory)
        onHistory (kind);
    if (onChange)
        onChange();
}

void Workspace::acceptLive()
{
    auto& s = activeSlot();
    s.lastLive = provider();
    s.committed = s.lastLive;
    s.still = 0;
}

// Pushes the committed state, not the current one, and then commits the current one: with X
// committed and Y live, the history gains X and Y becomes committed. It has no busy check because
// guarded operations call it with the flag raised and would otherwise lose their commit.
bool Workspace::commitAs (const juce::String& label, int kind)
{
    if (openBatches > 0)
        return false;
    auto& s = activeSlot();
    if (! s.committed.isValid())
        return false;
    auto sample = provider();
    if (same (sample, s.committed))
        return false;
    s.push ({ s.committed, label, kind }, cfg.historyDepth);
    s.lastLive = sample;
    s.committed = sample;
    s.still = 0;
    changed();
    return true;
}

bool Workspace::commit()
{
    return commitAs ({}, Change);
}

bool Workspace::commitPending()
{
    const bool written = commitAs (pendingLabel, Gesture);
    // Cleared even when nothing was written, so the label cannot end up on a later step.
    pendingLabel.clear();
    return written;
}

void Workspace::closeGesture()
{
    if (openGestures <= 0)
        return;
    // Drops all nesting at once. If two gestures were open, their later endGesture() calls find
    // zero and do nothing.
    openGestures = 0;
    commitPending();
}

void Workspace::reset()
{
    if (reentry)
        return;
    ScopedBusyFlag busyFlag (reentry);
    openGestures = 0;
    openBatches = 0;
    pendingLabel.clear();
    activeRegister = 0;
    for (auto& r : storedRegisters)
        r = {};
    freshSlots();
    acceptLive();
    registersChanged();
    changed();
}

void Workspace::beginGesture (const juce::String& label)
{
    if (reentry)
        return;
    ScopedBusyFlag busyFlag (reentry);
    if (openGestures++ == 0)
    {
        // What changed before the gesture becomes a step of its own instead of joining the
        // gesture's. A nested gesture skips this, so the outermost label is the one kept.
        commit();
        acceptLive();
        pendingLabel = label;
    }
}

void Workspace::endGesture()
{
    if (reentry)
        return;
    ScopedBusyFlag busyFlag (reentry);
    if (openGestures <= 0)
        return;
    if (--openGestures <= 0)
        commitPending();
}

void Workspace::storeLive (const juce::ValueTree& tree, const juce::String& label)
{
    commit();
    const auto before = provider();
    applier (tree);
    // The result is sampled again instead of trusting the given tree, so a store that leaves the
    // live state equal makes no step and no notification.
    const auto after = provider();
    if (same (after, before))
        return;

    auto& s = activeSlot();
    s.lastLive = after;
    s.committed = after;
    s.still = 0;
    if (openBatches > 0)
        return;
    s.push ({ before, label, Store }, cfg.historyDepth);
    announce (Store);
}

void Workspace::storeSnap (int n, const juce::ValueTree& tree, const juce::String& label)
{
    if (n < 0 || n >= cfg.registers || ! tree.isValid())
        return;
    if (n == activeRegister)
    {
        storeLive (tree, label);
        return;
    }

    commit();
    auto& held = storedRegisters[(size_t) n];
    if (held.isValid() && same (held, tree))
        return;
    if (openBatches > 0)
    {
        // The register's content is replaced without a step, so its redo entries would no longer
        // lead on from what it holds. The change count follows in endBatch().
        slots[(size_t) n].redo.clear();
        held = tree.createCopy();
        registersChanged();
        return;
    }
    // An empty register gets no step: there is nothing to go back to.
    if (held.isValid())
        slots[(size_t) n].push ({ held, label, Store }, cfg.historyDepth);
    // A ValueTree is a handle to shared data. Without the copy, a register placed into another
    // would share its nodes with the source.
    held = tree.createCopy();
    announce (Store);
}

void Workspace::selectSnap (int n)
{
    if (reentry)
        return;
    ScopedBusyFlag busyFlag (reentry);
    if (n < 0 || n >= cfg.registers || n == activeRegister)
        return;
    // Both steps belong to the register being left and must be written before the switch, because
    // activeSlot() follows activeRegister.
    closeGesture();
    commit();
    switchRegister (n);
    acceptLive();
    announce (Select);
}

void Workspace::switchRegister (int n)
{
    storedRegisters[(size_t) activeRegister] = provider();
    activeRegister = n;
    if (storedRegisters[(size_t) n].isValid())
        applier (storedRegisters[(size_t) n]);
    // An empty target applied nothing, so the live tree stays as it was and becomes its content.
    // Either way the parked tree is dropped, as the live tree now stands for register n.
    storedRegisters[(size_t) n] = {};
}

void Workspace::placeSnap (int source, int destination)
{
    if (reentry)
        return;
    ScopedBusyFlag busyFlag (reentry);
    if (source < 0 || source >= cfg.registers || source == destination)
        return;
    closeGesture();
    const auto tree = source == activeRegister ? provider() : storedRegisters[(size_t) source];
    storeSnap (destination, tree, {});
}

bool Workspace::undo()
{
    return step (&Slot::history, &Slot::redo, Undo);
}

bool Workspace::redo()
{
    // An unsettled change is a new step, and a new step leaves nothing to redo: step()
    // commits it first.
    return step (&Slot::redo, &Slot::history, Redo);
}

// The state left behind goes onto the other list with the same label and kind, so a step keeps its
// name through undo and redo. The commit first means that undoing in the middle of an unsettled
// change takes back just that change.
bool Workspace::step (std::vector<Entry> Slot::*from, std::vector<Entry> Slot::*to, Kind kind)
{
    if (reentry)
        return false;
    ScopedBusyFlag busyFlag (reentry);
    closeGesture();
    commit();
    auto& s = activeSlot();
    auto& source = s.*from;
    if (source.empty())
        return false;
    auto entry = std::move (source.back());
    source.pop_back();
    auto& target = s.*to;
    target.push_back ({ provider(), entry.label, entry.kind });
    Slot::trim (target, cfg.historyDepth);
    applier (entry.state);
    // Without this the next ticks would see the applied state as a fresh change, and the step
    // written for it would clear the redo list.
    acceptLive();
    announce (kind);
    return true;
}

juce::ValueTree Workspace::sampleLive()
{
    if (! liveStamp)
        return provider();
    // Read before the copy: a change while it is taken moves the stamp for the next tick.
    const auto stamp = liveStamp();
    if (! sampled.isValid() || stamp != sampledStamp)
    {
        sampled = provider();
        sampledStamp = stamp;
    }
    return sampled;
}

bool Workspace::sameAs (Comparison& last, const juce::ValueTree& a, const juce::ValueTree& b)
{
    // This compares handles, not content, so it costs little. The remembered trees keep their
    // nodes alive, so a new tree cannot pass for an old one.
    if (a != last.a || b != last.b)
        last = { a, b, same (a, b) };
    return last.equal;
}

void Workspace::historyStep()
{
    if (reentry)
        return;
    ScopedBusyFlag busyFlag (reentry);
    auto& s = activeSlot();
    auto sample = sampleLive();

    if (! s.committed.isValid())
    {
        s.lastLive = sample;
        s.committed = sample;
        s.still = 0;
        return;
    }
    if (openBatches > 0)
    {
        // Changes during a batch are accepted without a step, but not inside a gesture, whose step
        // needs the committed state from before it began.
        if (openGestures == 0)
        {
            s.lastLive = sample;
            s.committed = sample;
            s.still = 0;
        }
        return;
    }
    if (openGestures > 0)
    {
        s.lastLive = sample;
        return;
    }
    // Any movement restarts the count. With 12 still ticks, a change seen at tick 1 sets it to 0,
    // ticks 2 to 13 raise it to 12, and the step is written at tick 13.
    if (! sameAs (liveStill, sample, s.lastLive))
    {
        s.lastLive = sample;
        s.still = 0;
        return;
    }
    // A control moved and brought back to where it was leaves no step.
    if (sameAs (liveCommitted, sample, s.committed))
        return;
    if (++s.still >= cfg.stillTicks)
    {
        s.push ({ s.committed, {}, Change }, cfg.historyDepth);
        s.committed = sample;
        s.still = 0;
        changed();
    }
}

//==============================================================================
juce::ValueTree Workspace::toTree() const
{
    juce::ValueTree tree (workspaceType);
    tree.setProperty (schemaKey, schema, nullptr);
    tree.setProperty (countKey, cfg.registers, nullptr);
    tree.setProperty (activeKey, juce::jlimit (0, cfg.registers - 1, activeRegister), nullptr);

    juce::ValueTree live (liveType);
    live.appendChild (provider(), nullptr);
    tree.appendChild (live, nullptr);

    juce::ValueTree snaps (snapsType);
    for (int n = 0; n < cfg.registers; ++n)
    {
        juce::ValueTree snap (snapType);
        snap.setProperty (indexKey, n, nullptr);
        if (hasChanges (n))
            snap.setProperty (changedKey, true, nullptr);
        const auto& held = storedRegisters[(size_t) n];
        // The active register is written without a child, since its content is already under
        // "Live". Parked trees are copied because a node can have only one parent.
        if (n != activeRegister && held.isValid())
            snap.appendChild (held.createCopy(), nullptr);
        snaps.appendChild (snap, nullptr);
    }
    tree.appendChild (snaps, nullptr);
    return tree;
}

void Workspace::fromTree (const juce::ValueTree& tree)
{
    if (! tree.hasType (workspaceType))
        return;

    const int wanted = (int) tree.getProperty (activeKey, 0);
    // Set before the registers are read, because the loop below skips the active one. An index out
    // of range falls back to register 0.
    activeRegister = wanted >= 0 && wanted < cfg.registers ? wanted : 0;

    for (auto& r : storedRegisters)
        r = {};
    const auto snaps = tree.getChildWithName (snapsType);
    for (const auto& snap : snaps)
    {
        const int n = (int) snap.getProperty (indexKey, -1);
        if (n < 0 || n >= cfg.registers)
            continue;
        if (n != activeRegister && snap.getNumChildren() > 0)
            storedRegisters[(size_t) n] = snap.getChild (0).createCopy();
    }
    storedRegisters[(size_t) activeRegister] = {};

    const auto live = tree.getChildWithName (liveType);
    if (live.getNumChildren() > 0)
        applier (live.getChild (0).createCopy());
}

bool Workspace::restore (const juce::ValueTree& tree)
{
    if (reentry)
        return false;
    ScopedBusyFlag busyFlag (reentry);
    // Refused before anything is touched, so the workspace keeps its registers and history.
    if (! tree.hasType (workspaceType) || tree.getChildWithName (liveType).getNumChildren() == 0)
        return false;

    openGestures = 0;
    openBatches = 0;
    pendingLabel.clear();

    const auto snaps = tree.getChildWithName (snapsType);
    int found = cfg.registers;
    if (tree.hasProperty (countKey))
        found = (int) tree.getProperty (countKey);
    else if (snaps.isValid())
        found = snaps.getNumChildren();

    fromTree (tree);
    // The slots are replaced before the saved change marks are set, which would otherwise be
    // wiped, and before acceptLive(), which writes into the new active slot.
    freshSlots();
    for (const auto& snap : snaps)
        if (const int n = (int) snap.getProperty (indexKey, -1); n >= 0 && n < cfg.registers)
            slots[(size_t) n].changedBefore = (bool) snap.getProperty (changedKey, false);
    acceptLive();
    registersChanged();
    if (onHistory)
        onHistory (Restore);
    if (onChange)
        onChange();
    if (found != cfg.registers && onCountMismatch)
        onCountMismatch (found, cfg.registers);
    // Taken after the callbacks, so a count they moved still reads as saved.
    cleanChangeCount = changeCount;
    // A tree of a newer schema has been loaded by now all the same; false only reports it. A tree
    // without a schema counts as 0 and gives true.
    return (int) tree.getProperty (schemaKey, 0) <= schema;
}
