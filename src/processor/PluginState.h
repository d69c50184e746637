#pragma once

#include "synth/IrFiles.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <map>
#include <optional>

/** Names and words of the plug-in state tree that the processor writes around the
    Workspace tree, and of the user impulse responses that travel inside it. */
namespace pluginstate
{
/** The property naming the product that wrote a state or preset. */
inline const juce::Identifier productKey { "product" };
/** The property naming the chain ("bass" or "guitar") that wrote a state or preset. */
inline const juce::Identifier chainKey { "chain" };
/** The property holding the name of the preset the sound came from ("Default" for none). */
inline const juce::Identifier presetKey { "preset" };
/** The preset name of a sound that came from no preset. */
inline constexpr const char* noPreset = "Default";
/** The property holding the input choice as a word. */
inline const juce::Identifier inputKey { "input" };
/** The child that carries the user impulse responses of a state or preset. */
inline const juce::Identifier embeddedIrsType { "EmbeddedIRs" };
/** One user impulse response inside it. */
inline const juce::Identifier irType { "IR" };
/** The property holding an impulse response's file bytes. */
inline const juce::Identifier dataKey { "data" };
/** The type of the Workspace tree, the outermost tree of a state. */
inline const juce::Identifier workspaceType { "Workspace" };
/** The Workspace child that holds the live parameter tree. */
inline const juce::Identifier liveType { "Live" };
/** The type of the parameter tree, which a state may also be on its own. */
inline const juce::Identifier parameterTreeType { "state" };
/** The parameter tree's property holding the id of the user impulse response in use (empty for none). */
inline const juce::Identifier cabIrUserKey { "cab_ir_user" };
/** The parameter tree's property holding the name shown for the impulse response in use. */
inline const juce::Identifier cabIrNameKey { "cab_ir_name" };
/** The parameter tree's property holding where that impulse response came from: its path in the
    user folder, or the description of the drawn cabinet. */
inline const juce::Identifier cabIrFromKey { "cab_ir_from" };
/** The id and the value of each parameter's child of the parameter tree. */
inline const juce::Identifier parameterIdKey { "id" }, parameterValueKey { "value" };
/** The parameter tree's property holding the factory cabinet row a state opens on, so that a
    state from before a change of that default can be brought up to date. */
inline const juce::Identifier cabOpeningKey { "cab_opening" };
/** The factory cabinet row states open on now. */
inline constexpr int defaultFactoryCabinetRow = 29;

/** The chain word of a bass product. */
inline constexpr const char* bassChain = "bass";
/** The chain word of every other product. */
inline constexpr const char* guitarChain = "guitar";

/** The input choices 0, 1, 2 as the state writes them. */
inline const juce::StringArray inputWords { "left", "right", "both" };

/** The input choice a word stands for, or -1 for anything but the three words. */
int inputChoiceForWord (const juce::String& word);

/** Whether a restored tree can be applied: a Workspace tree whose Live child holds a
    tree, or a bare parameter tree. */
bool isRestorableTree (const juce::ValueTree& tree);

/** The tree inside a state block (the framework's binary XML wrapper); invalid when the
    block is too short, lacks the magic, declares no text, holds text that is not UTF-8,
    or holds no XML. A declared
    length beyond the block is cut to the bytes present. Any thread. */
juce::ValueTree treeFromBlock (const void* data, int sizeInBytes);

/** Wraps a tree as a state block: magic, text length, the XML on one line, a zero byte. */
void blockFromTree (const juce::ValueTree& tree, juce::MemoryBlock& destination);

/** Bytes of the trailer the plug-in wrappers put after what they save: the bypass switch,
    which lives outside the processor's state, and the length of what came before. */
inline constexpr size_t bypassTrailerBytes = 1 + 4 + 4;

/** Appends the trailer: the bypass byte, the length of the bytes before it (32-bit
    little-endian) and a magic. */
void appendBypassTrailer (juce::MemoryBlock& saved, bool bypassed);

/** What a saved stream holds: the length of the wrapped bytes, and the bypass switch when
    the stream ends in a trailer (-1 without one: then the whole stream is the wrapped bytes). */
struct Unwrapped
{
    size_t size = 0;
    int bypassed = -1;
};

/** Finds the trailer at the end of a saved stream. */
Unwrapped withoutBypassTrailer (const void* data, size_t size) noexcept;
} // namespace pluginstate

/** The id of a user impulse response's file bytes: their 64-bit FNV-1a hash as 16
    lower-case hex digits, "-", and the byte count; equal files get equal ids. */
juce::String embeddedIrId (const void* data, size_t sizeInBytes);

/** The file bytes of the user impulse responses this processor has met, by id. Entries are
    never removed, so an id once handed out stays valid. Any thread: every call takes the
    store's own lock. */
class EmbeddedIrStore
{
public:
    /** Largest impulse-response file kept, in bytes: the import's limit. */
    static constexpr size_t maxBytes = irfiles::maxBytes;

    /** Stores a copy of the bytes and returns their id; empty or oversized files are not
        stored and give an empty id. An id already present keeps its entry. */
    juce::String add (const juce::MemoryBlock& bytes);
    /** The bytes stored under an id, or none. */
    std::optional<juce::MemoryBlock> find (const juce::String& id) const;
    /** The stored bytes of an id without a copy, or null; valid as long as the store. */
    const juce::MemoryBlock* lookup (const juce::String& id) const;
    /** An "EmbeddedIRs" tree with one "IR" child per stored id of the list, in the order of
        first mention; invalid when none of the ids is stored. */
    juce::ValueTree exportTree (const juce::StringArray& ids) const;
    /** Number of distinct files stored. */
    size_t size() const;

private:
    mutable juce::CriticalSection lock;
    std::map<juce::String, juce::MemoryBlock> entries;
};
