/*
 * Converts state trees to and from the framework's binary blocks, puts a nine-byte trailer with
 * the bypass switch behind saved bytes, and keeps impulse-response files under ids computed from
 * their content. The trailer records the length of what precedes it, so it goes on only once the
 * block is complete. The store's methods share one map behind one lock, and exportTree reads it
 * through find.
 */
#include "processor/PluginState.h"

#include "appkit/XmlText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cinttypes>
#include <cstring>
#include <cstdio>

namespace pluginstate
{
int inputChoiceForWord (const juce::String& word)
{
    // Exact words only: a state from elsewhere must not pick an input by accident.
    for (int i = 0; i < inputWords.size(); ++i)
        if (word == inputWords[i])
            return i;
    return -1;
}

bool isRestorableTree (const juce::ValueTree& tree)
{
    // A missing Live child comes back as an invalid tree with no children, so it is refused by the
    // same test as an empty one.
    if (tree.hasType (workspaceType))
        return tree.getChildWithName (liveType).getNumChildren() > 0;
    return tree.hasType (parameterTreeType);
}

juce::ValueTree treeFromBlock (const void* data, int sizeInBytes)
{
    // Eight bytes are the magic and the length alone; at least one byte of text must follow them.
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    // The framework's block is a magic, a text length and the text; text the XML reader cannot
    // safely take is no state.
    const auto* bytes = static_cast<const char*> (data);
    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    // The scan covers the smaller of the two lengths: a 100-byte block that declares 500 has 92
    // bytes checked. A zero or negative length skips the scan, and getXmlFromBinary then gives
    // null.
    if (declared > 0 && ! mirelka::appkit::isReadableXmlText (bytes + 8, (size_t) std::min (sizeInBytes - 8, declared)))
        return {};
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

void blockFromTree (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    // An invalid tree yields no XML, so the destination ends up empty instead of keeping its
    // earlier bytes.
    destination.reset();
    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

namespace
{
constexpr char trailerMagic[4] = { 'Q', 'M', 'b', 'y' };
}

void appendBypassTrailer (juce::MemoryBlock& saved, bool bypassed)
{
    // Taken before the append, so it counts the wrapped bytes only: 300 is written as 0x2c, 0x01,
    // 0, 0.
    const auto size = (uint32_t) saved.getSize();
    const char trailer[bypassTrailerBytes] = {
        (char) (bypassed ? 1 : 0),
        (char) (size & 0xff), (char) ((size >> 8) & 0xff), (char) ((size >> 16) & 0xff), (char) (size >> 24),
        trailerMagic[0], trailerMagic[1], trailerMagic[2], trailerMagic[3]
    };
    saved.append (trailer, sizeof (trailer));
}

Unwrapped withoutBypassTrailer (const void* data, size_t size) noexcept
{
    Unwrapped result { size, -1 };
    if (data == nullptr || size < bypassTrailerBytes)
        return result;
    const auto* end = static_cast<const uint8_t*> (data) + size;
    const uint32_t wrapped = (uint32_t) end[-8] | ((uint32_t) end[-7] << 8) | ((uint32_t) end[-6] << 16) | ((uint32_t) end[-5] << 24);
    // Magic, length and bypass byte must all fit: a 309-byte stream must declare 300. A plain
    // state that merely ends in the magic is still taken whole.
    if (std::memcmp (end - 4, trailerMagic, 4) == 0 && (size_t) wrapped == size - bypassTrailerBytes && end[-9] <= 1)
        result = { (size_t) wrapped, (int) end[-9] };
    return result;
}
} // namespace pluginstate

//==============================================================================
juce::String embeddedIrId (const void* data, size_t sizeInBytes)
{
    // States refer to responses by this id, so changing the constants or the xor-then-multiply
    // order would orphan the ids already saved. The product wraps modulo 2^64 by design of
    // unsigned arithmetic.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    for (size_t i = 0; i < sizeInBytes; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;

    // Room for 16 digits, the dash, up to 20 digits of a 64-bit count and the terminator.
    char text[48];
    std::snprintf (text, sizeof (text), "%016" PRIx64 "-%zu", hash, sizeInBytes);
    return text;
}

juce::String EmbeddedIrStore::add (const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() == 0 || bytes.getSize() > maxBytes)
        return {};
    auto id = embeddedIrId (bytes.getData(), bytes.getSize());
    const juce::ScopedLock sl (lock);
    // emplace leaves an existing entry untouched, which the pointers given out by lookup depend
    // on.
    entries.emplace (id, bytes);
    return id;
}

std::optional<juce::MemoryBlock> EmbeddedIrStore::find (const juce::String& id) const
{
    const juce::ScopedLock sl (lock);
    const auto it = entries.find (id);
    if (it == entries.end())
        return std::nullopt;
    // The copy is made while the lock is still held.
    return it->second;
}

const juce::MemoryBlock* EmbeddedIrStore::lookup (const juce::String& id) const
{
    // Entries are never removed or replaced, so the block stays where it is.
    const juce::ScopedLock sl (lock);
    // A std::map does not move its nodes when others are inserted, so the pointer outlives the
    // lock.
    const auto it = entries.find (id);
    return it != entries.end() ? &it->second : nullptr;
}

juce::ValueTree EmbeddedIrStore::exportTree (const juce::StringArray& ids) const
{
    juce::ValueTree tree (pluginstate::embeddedIrsType);
    for (int i = 0; i < ids.size(); ++i)
    {
        // For a, b, a the third entry is first found at 0, which is below 2, so it is skipped.
        if (ids.indexOf (ids[i]) < i)
            continue; // named before
        const auto bytes = find (ids[i]);
        if (! bytes.has_value())
            continue;
        juce::ValueTree ir (pluginstate::irType);
        // The id is not written, since embeddedIrId gives it again from the bytes.
        ir.setProperty (pluginstate::dataKey, *bytes, nullptr);
        tree.appendChild (ir, nullptr);
    }
    return tree.getNumChildren() > 0 ? tree : juce::ValueTree();
}

size_t EmbeddedIrStore::size() const
{
    const juce::ScopedLock sl (lock);
    return entries.size();
}
