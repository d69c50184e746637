#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <vector>

/** The user's sound in registers A to D, each with its own undo and redo history.

    Snapshots are whole parameter trees, taken and applied through two functions given at
    construction; the Workspace never looks inside them. A change becomes an undo step once the
    live tree has stood still for a number of timer ticks; a Batch folds the changes made on
    behalf of another change into the step before it. Message thread only: operations guard
    against re-entry from the callbacks they fire instead of locking. */
class Workspace
{
public:
    /** What a history entry records and what a notification reports. */
    enum Kind : int
    {
        Change = 0,
        Select = 1,
        Undo = 2,
        Redo = 3,
        Store = 4,
        Restore = 5,
        Gesture = 6
    };

    /** Sizes of the workspace; each is raised to 1 when below. */
    struct Config
    {
        /** Number of registers. */
        int registers = 4;
        /** Entries kept in each undo and each redo list. */
        int historyDepth = 64;
        /** Still timer ticks after which a change becomes an undo step. */
        int stillTicks = 12;
    };

    /** One step of a history. */
    struct Entry
    {
        /** The whole parameter tree as it was. */
        juce::ValueTree state;
        /** Label given by the code that made the step; may be empty. */
        juce::String label;
        /** A Kind. */
        int kind = Change;
    };

    /** The history of one register. */
    struct Slot
    {
        /** Oldest first; the last element is the next undo. */
        std::vector<Entry> history;
        /** Oldest first; the last element is the next redo. */
        std::vector<Entry> redo;
        /** The register's content as of its newest undo step; invalid until first sampled. */
        juce::ValueTree committed;
        /** The live tree at the latest sampling. */
        juce::ValueTree lastLive;
        /** Ticks the live tree has stood still while differing from the committed state. */
        int still = 0;
        /** The register had changes when its state was saved: a restore starts the history
            afresh, but the register keeps showing that it holds changes. */
        bool changedBefore = false;

        /** Appends an entry, trims the history to the depth and forgets what could be redone. */
        void push (Entry entry, int depth);
        /** Drops the oldest entries of a list beyond the depth. */
        static void trim (std::vector<Entry>& list, int depth);
    };

    /** What a batch that moved the live tree does with the redo list. */
    enum class Redos
    {
        /** A change of the user's: what was undone can no longer be redone. */
        Forget,
        /** A result the live tree already asked for (a drawing landing late): no edit, so
            what was undone stays ready to be redone. */
        Keep
    };

    /** Groups the changes made while it lives with the undo step before it. */
    class Batch
    {
    public:
        /** Opens a batch on the workspace; inside another workspace operation it does nothing.
            The outermost batch decides what happens to the redo list. */
        explicit Batch (Workspace& workspace, Redos redo = Redos::Forget);
        /** Closes the batch; the outermost one takes the live tree as committed. */
        ~Batch();

        Batch (const Batch&) = delete;
        Batch& operator= (const Batch&) = delete;

    private:
        Workspace& workspace;
    };

    /** Returns a copy of the live parameter tree. */
    using StateProvider = std::function<juce::ValueTree()>;
    /** Replaces the live parameter tree by the given tree. */
    using StateApplier = std::function<void (const juce::ValueTree&)>;

    /** Takes the two functions and the sizes, then the live tree as the committed state. */
    Workspace (StateProvider provider, StateApplier applier, Config config);

    /** Called with Select, Undo, Redo, Store or Restore after such an operation; may be empty. */
    std::function<void (Kind)> onHistory;
    /** Called after every change of the change count and at the end of a restore; may be empty. */
    std::function<void()> onChange;
    /** A number that moves whenever the live tree may have changed; may be empty. While it
        stands still, a tick takes its last sample again instead of asking the provider for a
        copy of the whole tree. */
    std::function<std::uint64_t()> liveStamp;
    /** Called by a restore with (registers found, own registers) when they differ; may be empty. */
    std::function<void (int, int)> onCountMismatch;
    /** Called after a store, select, undo, redo, reset or restore changed what toTree gives
        beyond the live parameter values; the processor's state cache, not the editors, uses
        it. May be empty. */
    std::function<void()> onRegistersChanged;

    /** Forgets every register and all history. */
    void reset();
    /** Opens a labelled gesture: everything until it ends becomes one step. */
    void beginGesture (const juce::String& label);
    /** Closes one gesture; closing the last writes its step. */
    void endGesture();
    /** Opens the bracket the editors put around one menu change: an unlabelled gesture. */
    void beginEdit() { beginGesture ({}); }
    /** Closes the bracket; the whole edit becomes one step when the sound changed. */
    void endEdit() { endGesture(); }
    /** Closes every open gesture, writing its step. */
    void closeGesture();
    /** Records an unsettled change of the live tree as a Change step; true when one was written. */
    bool commit();
    /** The same with the open gesture's label and kind Gesture; clears the label. */
    bool commitPending();
    /** Takes the live tree as the active register's committed state without a step. */
    void acceptLive();
    /** Stores a tree into register n as one Store step; into the active one it becomes the live sound. */
    void storeSnap (int n, const juce::ValueTree& tree, const juce::String& label);
    /** Makes register n the live one; an empty register starts as a copy of the one left. */
    void selectSnap (int n);
    /** Copies register source into register destination. */
    void placeSnap (int source, int destination);
    /** Steps the active register back; false when there is nothing to undo. */
    bool undo();
    /** Steps the active register forward; false when there is nothing to redo. */
    bool redo();
    /** One timer tick: turns a change that has stood still long enough into a step. */
    void historyStep();

    /** The "Workspace" tree of the plug-in state: live tree and stored registers. */
    juce::ValueTree toTree() const;
    /** Reads registers and the live tree from a "Workspace" tree. */
    void fromTree (const juce::ValueTree& tree);
    /** Reads a "Workspace" tree and starts all history afresh; false when refused or of a newer schema. */
    bool restore (const juce::ValueTree& tree);

    /** The history of the active register. */
    Slot& activeSlot() noexcept { return slots[(size_t) activeRegister]; }
    /** Whether register n holds changes: steps to undo, or changes it had when its state was
        saved. The chrome's change mark, which the state carries. */
    bool hasChanges (int n) const;
    /** The history of register n (0 .. registers - 1). */
    const Slot& slot (int n) const { return slots[(size_t) n]; }
    /** The sizes in use. */
    const Config& config() const noexcept { return cfg; }

    /** The register that lives in the parameter tree. */
    int active() const noexcept { return activeRegister; }
    /** Register n's stored tree; invalid for the active register and for an empty one. */
    const juce::ValueTree& stored (int n) const { return storedRegisters[(size_t) n]; }
    /** Whether a workspace operation is running (callbacks from inside it are ignored). */
    bool busy() const noexcept { return reentry; }
    /** Open gestures. */
    int gestures() const noexcept { return openGestures; }
    /** Open batches. */
    int batches() const noexcept { return openBatches; }

    /** Incremented by every change of the workspace that an editor may show or save. */
    std::uint64_t changeCount = 0;
    /** The change count at the last save or load; equal to changeCount when nothing is unsaved. */
    std::uint64_t cleanChangeCount = 0;

    /** Schema of the "Workspace" tree this code writes and fully understands. */
    static constexpr int schema = 1;

private:
    struct ScopedBusyFlag
    {
        explicit ScopedBusyFlag (bool& f) : flag (f) { flag = true; }
        ~ScopedBusyFlag() { flag = false; }
        bool& flag;
    };

    bool commitAs (const juce::String& label, int kind);
    /** Parks the live tree in the active register, makes n active and applies what n had parked. */
    void switchRegister (int n);
    /** Undo or redo: moves the newest entry of one list onto the other and applies it. */
    bool step (std::vector<Entry> Slot::*from, std::vector<Entry> Slot::*to, Kind kind);
    void changed();
    void registersChanged();
    /** A change of the registers or the history: counted, then told to every listener. */
    void announce (Kind kind);
    void freshSlots();
    void storeLive (const juce::ValueTree& tree, const juce::String& label);
    void beginBatch (Redos redo);
    void endBatch();

    StateProvider provider;
    StateApplier applier;
    Config cfg;
    std::vector<juce::ValueTree> storedRegisters;
    int activeRegister = 0;
    std::vector<Slot> slots;
    int openGestures = 0;
    int openBatches = 0;
    juce::String pendingLabel;
    bool batchKeepsRedo = false;
    juce::ValueTree batchStartLive;
    juce::ValueTree batchStartWorkspace;
    bool reentry = false;

    /** The live tree as a tick last sampled it, and the stamp it was sampled at. */
    juce::ValueTree sampled;
    std::uint64_t sampledStamp = 0;
    /** A tick's sample: the last one again while the stamp stands still. */
    juce::ValueTree sampleLive();
    /** The outcome of one of the tick's comparisons for the trees it last compared. Trees are
        never changed in place once taken, so the same two trees give the same answer. */
    struct Comparison
    {
        juce::ValueTree a, b;
        bool equal = false;
    };
    Comparison liveStill, liveCommitted;
    static bool sameAs (Comparison& last, const juce::ValueTree& a, const juce::ValueTree& b);
};
