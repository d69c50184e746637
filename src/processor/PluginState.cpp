#include "processor/PluginState.h"

#include "processor/AmpProcessor.h"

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
    if (tree.hasType (workspaceType))
        return tree.getChildWithName (liveType).getNumChildren() > 0;
    return tree.hasType (parameterTreeType);
}

juce::ValueTree treeFromBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    // The framework's XML parser trusts its text to be UTF-8: a bad lead byte makes it step
    // over the end of the text and read past its buffer. Text that is not UTF-8 is no state.
    const auto* bytes = static_cast<const char*> (data);
    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declared > 0 && ! juce::CharPointer_UTF8::isValidString (bytes + 8, std::min (sizeInBytes - 8, declared)))
        return {};
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

void blockFromTree (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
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
    const auto size = (uint32_t) saved.getSize();
    const char trailer[bypassTrailerBytes] = {
        (char) (bypassed ? 1 : 0),
        (char) (size & 0xff), (char) ((size >> 8) & 0xff), (char) ((size >> 16) & 0xff), (char) (size >> 24),
        trailerMagic[0], trailerMagic[1], trailerMagic[2], trailerMagic[3] };
    saved.append (trailer, sizeof (trailer));
}

Unwrapped withoutBypassTrailer (const void* data, size_t size) noexcept
{
    Unwrapped result { size, -1 };
    if (data == nullptr || size < bypassTrailerBytes)
        return result;
    const auto* end = static_cast<const uint8_t*> (data) + size;
    const uint32_t wrapped = (uint32_t) end[-8] | ((uint32_t) end[-7] << 8) | ((uint32_t) end[-6] << 16) | ((uint32_t) end[-5] << 24);
    if (std::memcmp (end - 4, trailerMagic, 4) == 0 && (size_t) wrapped == size - bypassTrailerBytes && end[-9] <= 1)
        result = { (size_t) wrapped, (int) end[-9] };
    return result;
}
} // namespace pluginstate

//==============================================================================
juce::String embeddedIrId (const void* data, size_t sizeInBytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    for (size_t i = 0; i < sizeInBytes; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;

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
    entries.emplace (id, bytes);
    return id;
}

std::optional<juce::MemoryBlock> EmbeddedIrStore::find (const juce::String& id) const
{
    const juce::ScopedLock sl (lock);
    const auto it = entries.find (id);
    if (it == entries.end())
        return std::nullopt;
    return it->second;
}

const juce::MemoryBlock* EmbeddedIrStore::lookup (const juce::String& id) const
{
    // Entries are never removed or replaced, so the block stays where it is.
    const juce::ScopedLock sl (lock);
    const auto it = entries.find (id);
    return it != entries.end() ? &it->second : nullptr;
}

juce::ValueTree EmbeddedIrStore::exportTree (const juce::StringArray& ids) const
{
    juce::ValueTree tree (pluginstate::embeddedIrsType);
    for (int i = 0; i < ids.size(); ++i)
    {
        if (ids.indexOf (ids[i]) < i)
            continue; // named before
        const auto bytes = find (ids[i]);
        if (! bytes.has_value())
            continue;
        juce::ValueTree ir (pluginstate::irType);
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

//==============================================================================
void AmpProcessor::stampState (juce::ValueTree& tree) const
{
    tree.setProperty (pluginstate::productKey, juce::String (product_.name), nullptr);
    tree.setProperty (pluginstate::chainKey, product_.kind == bass ? pluginstate::bassChain : pluginstate::guitarChain, nullptr);
}

bool AmpProcessor::stateIsBass (const juce::ValueTree& tree) const
{
    const bool treeIsBass = tree.getProperty (pluginstate::chainKey).toString() == pluginstate::bassChain;
    return treeIsBass == (product_.kind == bass);
}

void AmpProcessor::unstampState (juce::ValueTree& tree) const
{
    tree.removeProperty (pluginstate::productKey, nullptr);
    tree.removeProperty (pluginstate::chainKey, nullptr);
}

void AmpProcessor::takeEmbeddedIrs (juce::ValueTree& tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        if (! child.hasType (pluginstate::embeddedIrsType))
            continue;
        for (const auto& ir : child)
            if (const auto* bytes = ir.getProperty (pluginstate::dataKey).getBinaryData())
                embeddedIrStore.add (*bytes);
        tree.removeChild (i, nullptr);
    }
}

void AmpProcessor::writeState (juce::MemoryBlock& destination)
{
    auto tree = workspace_.toTree();
    // User impulse responses are appended here as "EmbeddedIRs" once the cabinet can hold them.
    stampState (tree);
    const int choice = juce::jlimit (0, pluginstate::inputWords.size() - 1, inputChoice());
    tree.setProperty (pluginstate::inputKey, pluginstate::inputWords[choice], nullptr);
    pluginstate::blockFromTree (tree, destination);
}

namespace
{
/** The parameter tree inside a state tree: the Live child of a Workspace tree, or a bare one. */
juce::ValueTree parameterTreeOf (const juce::ValueTree& tree)
{
    if (tree.hasType (pluginstate::workspaceType))
        return tree.getChildWithName (pluginstate::liveType).getChild (0);
    return tree.hasType (pluginstate::parameterTreeType) ? tree : juce::ValueTree();
}

const juce::Identifier parameterIdKey { "id" };
const juce::Identifier parameterValueKey { "value" };
} // namespace

std::vector<float> AmpProcessor::currentParameterValues() const
{
    std::vector<float> values;
    values.reserve (treeParameters.size());
    for (const auto& p : treeParameters)
        values.push_back (p.value->load());
    return values;
}

bool AmpProcessor::cacheIsBehind() const noexcept
{
    if (cachedInputChoice != inputChoice() || cachedParameterValues.size() != treeParameters.size())
        return true;
    for (size_t i = 0; i < treeParameters.size(); ++i)
        if (treeParameters[i].value->load() != cachedParameterValues[i])
            return true;
    return false;
}

juce::ValueTree AmpProcessor::withCurrentValues (juce::ValueTree tree) const
{
    auto parameterTree = parameterTreeOf (tree);
    if (parameterTree.isValid())
        for (const auto& p : treeParameters)
        {
            auto child = parameterTree.getChildWithProperty (parameterIdKey, p.parameter->getParameterID());
            if (child.isValid())
                child.setProperty (parameterValueKey, p.value->load(), nullptr);
        }
    const int choice = juce::jlimit (0, pluginstate::inputWords.size() - 1, inputChoice());
    tree.setProperty (pluginstate::inputKey, pluginstate::inputWords[choice], nullptr);
    return tree;
}

std::vector<float> AmpProcessor::targetValuesOf (const juce::ValueTree& parameterTree) const
{
    // As the parameter tree itself takes a new tree: a parameter it does not name keeps its value.
    std::vector<float> target;
    target.reserve (treeParameters.size());
    for (const auto& p : treeParameters)
    {
        const auto child = parameterTree.getChildWithProperty (parameterIdKey, p.parameter->getParameterID());
        if (! child.isValid())
        {
            target.push_back (p.parameter->getValue());
            continue;
        }
        const float plainDefault = p.parameter->convertFrom0to1 (p.parameter->getDefaultValue());
        target.push_back (p.parameter->convertTo0to1 ((float) child.getProperty (parameterValueKey, plainDefault)));
    }
    return target;
}

void AmpProcessor::applyParameterValues (const std::vector<float>& target)
{
    for (size_t i = 0; i < treeParameters.size() && i < target.size(); ++i)
        // Compared as the host reads it: a switch set to 0.3 reads 0 in the tree but 0.3 here.
        if (target[i] != treeParameters[i].parameter->getValue())
            treeParameters[i].parameter->setValueNotifyingHost (target[i]);
}

void AmpProcessor::refreshStateCache (bool force)
{
    // While a restore waits the cache holds the host's own bytes.
    if (restoresPending.load() > 0)
        return;

    stateRefreshCounter = std::min (stateRefreshCounter + 1, 10);

    const int registers = workspace_.config().registers;
    bool registersChanged = workspace_.active() != lastActiveRegister
                         || (int) cachedRegisterTrees.size() != registers;
    for (int n = 0; n < registers && ! registersChanged; ++n)
        registersChanged = workspace_.stored (n) != cachedRegisterTrees[(size_t) n];

    // Parameter values alone do not make the cache due: a request off the message thread
    // writes the values of the moment into the cached block itself.
    if (! force && ! ((stateDirty_.load() || registersChanged) && stateRefreshCounter == 10))
        return;

    // Taken before the serialisation: a value that moves meanwhile then shows as moved.
    auto values = currentParameterValues();
    const int choice = inputChoice();
    juce::MemoryBlock fresh;
    writeState (fresh);
    {
        const juce::ScopedLock sl (stateCacheLock);
        // A restore that arrived meanwhile keeps its bytes.
        if (restoresPending.load() > 0)
            return;
        cachedState.swapWith (fresh);
        cachedParameterValues.swap (values);
        cachedInputChoice = choice;
    }
    stateDirty_.store (false);
    stateRefreshCounter = 0;
    lastActiveRegister = workspace_.active();
    cachedRegisterTrees.resize ((size_t) registers);
    for (int n = 0; n < registers; ++n)
        cachedRegisterTrees[(size_t) n] = workspace_.stored (n);
}

void AmpProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (juce::MessageManager::existsAndIsCurrentThread() && restoresPending.load() < 1)
        refreshStateCache (true);

    bool behind = false;
    {
        const juce::ScopedLock sl (stateCacheLock);
        destination = cachedState;
        behind = cacheIsBehind();
    }
    // The cache serves only what has not moved since it was written; a host that saves right
    // after a change, on whatever thread, gets the change.
    if (behind)
        pluginstate::blockFromTree (withCurrentValues (pluginstate::treeFromBlock (destination.getData(), (int) destination.getSize())),
                                    destination);
}

void AmpProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    stateRestored.store (true);

    const auto tree = pluginstate::treeFromBlock (data, sizeInBytes);
    if (! pluginstate::isRestorableTree (tree) || ! stateIsBass (tree))
        return;

    if (const int choice = pluginstate::inputChoiceForWord (tree.getProperty (pluginstate::inputKey).toString()); choice >= 0)
        setInputChoice (choice);

    ++restoresPending;
    // A host reads the parameters (or renders) as soon as this returns, on whatever thread it
    // called: their values are set here, and off the message thread only the tree around
    // them waits.
    auto target = targetValuesOf (parameterTreeOf (tree));
    std::uint64_t generation = 0;
    {
        const std::lock_guard<std::mutex> lock (restoreTargetLock);
        restoreTarget = target;
        generation = ++restoreGeneration;
    }
    applyParameterValues (target);
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    {
        auto values = currentParameterValues();
        const juce::ScopedLock sl (stateCacheLock);
        cachedState.replaceAll (data, (size_t) sizeInBytes);
        cachedParameterValues.swap (values);
        cachedInputChoice = inputChoice();
    }

    auto finish = [this, generation] (juce::ValueTree restored)
    {
        // Only the newest restore's tree is applied: an older one would put its values back
        // over the newer ones.
        if (restoreGeneration.load() == generation)
        {
            applyRestoredTree (std::move (restored));
            // A newer restore that began meanwhile on another thread may have had some of its
            // values overwritten by this tree: they go back to what it set.
            std::vector<float> newest;
            {
                const std::lock_guard<std::mutex> lock (restoreTargetLock);
                if (restoreGeneration.load() != generation)
                    newest = restoreTarget;
            }
            if (! newest.empty())
                applyParameterValues (newest);
        }
        // The device restore is retried here once devices remember their positions.
        --restoresPending;
        refreshStateCache (true);
    };

    if (onMessageThread)
    {
        finish (tree.createCopy());
        return;
    }

    const std::weak_ptr<int> processorAlive = alive;
    const bool posted = juce::MessageManager::callAsync ([this, processorAlive, finish, copy = tree.createCopy()]
    {
        // Destruction runs on this thread too, so the processor cannot go while this runs.
        if (processorAlive.lock() == nullptr)
            return;
        // The values were applied when the state arrived; a host may have moved some since.
        finish (withCurrentValues (copy));
    });
    if (! posted)
        --restoresPending; // no message loop to apply it on: the cache must not stay frozen
}

void AmpProcessor::applyRestoredTree (juce::ValueTree tree)
{
    // The user IRs are in the store before anything refers to them.
    takeEmbeddedIrs (tree);
    unstampState (tree);
    // The input settings and the cabinet are restored here once the cabinet choice exists.

    if (workspace_.restore (tree))
        return;
    if (tree.hasType (state.state.getType()))
    {
        state.replaceState (tree);
        workspace_.reset();
        workspace_.cleanChangeCount = workspace_.changeCount;
    }
}
