// The processor's side of its plug-in state: the stamps, the state block written from the
// Workspace, the state cache, and the restore with its migrations of older states.

#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ParameterIds.h"
#include "processor/PluginState.h"

#include <cmath>

void AmpProcessor::stampState (juce::ValueTree& tree) const
{
    tree.setProperty (pluginstate::productKey, juce::String (product_.name), nullptr);
    tree.setProperty (pluginstate::chainKey, product_.kind == ProductKind::bass ? pluginstate::bassChain : pluginstate::guitarChain, nullptr);
}

bool AmpProcessor::stateIsBass (const juce::ValueTree& tree) const
{
    const bool treeIsBass = tree.getProperty (pluginstate::chainKey).toString() == pluginstate::bassChain;
    return treeIsBass == (product_.kind == ProductKind::bass);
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
    // The workspace keeps the view out of its history; the saved state carries it.
    auto live = tree.getChildWithName (pluginstate::liveType).getChild (0);
    if (live.isValid())
        keepViewState (live);
    embedCabinetIrs (tree);
    stampState (tree);
    const int choice = juce::jlimit (0, pluginstate::inputWords.size() - 1, inputChoice());
    tree.setProperty (pluginstate::inputKey, pluginstate::inputWords[choice], nullptr);
    // A sound from no preset leaves the property out, as states did before it existed.
    if (presetName_ != pluginstate::noPreset)
        tree.setProperty (pluginstate::presetKey, presetName_, nullptr);
    pluginstate::blockFromTree (tree, destination);
}

void AmpProcessor::setPresetName (const juce::String& name)
{
    const auto named = name.isEmpty() ? juce::String (pluginstate::noPreset) : name;
    if (named == presetName_)
        return;
    presetName_ = named;
    // Outside the parameters: the host's next save must carry it.
    refreshStateCache (true);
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

using pluginstate::parameterIdKey, pluginstate::parameterValueKey;

/** Drops the device and position names of a parameter tree whose device or position value no
    longer matches the live one: the restore finds a device by its name first, so a stale name
    would bring back the old choice. Without it the restore goes by the value. */
void dropMovedDeviceNames (juce::ValueTree parameterTree, juce::AudioProcessorValueTreeState& state)
{
    const auto moved = [&] (const juce::String& id) {
        const auto* live = state.getRawParameterValue (id);
        const auto child = parameterTree.getChildWithProperty (parameterIdKey, id);
        return live != nullptr && child.isValid() && (float) child.getProperty (parameterValueKey) != live->load();
    };
    const auto device = params::deviceId (params::preampPrefix);
    const bool deviceMoved = moved (device);
    if (deviceMoved)
        parameterTree.removeProperty (device + "_dev", nullptr);
    for (int n = 0; n < 6; ++n)
        if (deviceMoved || moved (params::measId (n)))
            parameterTree.removeProperty (params::measId (n) + "_pos", nullptr);
}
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
    auto values = parameterTreeOf (tree);
    if (values.isValid())
        for (const auto& p : treeParameters)
        {
            auto child = values.getChildWithProperty (parameterIdKey, p.parameter->getParameterID());
            if (child.isValid())
                child.setProperty (parameterValueKey, p.value->load(), nullptr);
        }
    const int choice = juce::jlimit (0, pluginstate::inputWords.size() - 1, inputChoice());
    tree.setProperty (pluginstate::inputKey, pluginstate::inputWords[choice], nullptr);
    return tree;
}

std::vector<float> AmpProcessor::targetValuesOf (const juce::ValueTree& savedValues) const
{
    // As the parameter tree itself takes a new tree: a parameter it does not name keeps its value.
    std::vector<float> target;
    target.reserve (treeParameters.size());
    for (const auto& p : treeParameters)
    {
        const auto child = savedValues.getChildWithProperty (parameterIdKey, p.parameter->getParameterID());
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

void AmpProcessor::applyNewestRestoreValues (std::uint64_t applied)
{
    // A newer restore sets its generation before it writes, so a pass that ends with the
    // generation unchanged wrote nothing after the newest restore's own writes.
    for (;;)
    {
        std::vector<float> newest;
        {
            const std::lock_guard<std::mutex> lock (restoreTargetLock);
            if (restoreGeneration.load() == applied)
                return;
            applied = restoreGeneration.load();
            newest = restoreTarget;
        }
        applyParameterValues (newest);
    }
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
    // writes the values of the moment into the cached block itself. Anything else in the tree
    // (a channel's memory, a device's name) it cannot write, so that is cached at once: else a
    // save right after a channel switch would pair the new channel with the old memory.
    if (! force && ! treeMoved_.load() && ! ((stateDirty_.load() || registersChanged) && stateRefreshCounter == 10))
        return;
    treeMoved_.store (false);

    // Taken before the serialisation: a value that moves meanwhile then shows as moved.
    auto values = currentParameterValues();
    const int choice = inputChoice();
    juce::MemoryBlock fresh;
    writeState (fresh);
    {
        const juce::ScopedLock sl (stateCacheLock);
        // A restore that arrived meanwhile keeps its bytes.
        if (restoresPending.load() > 0)
        {
            treeMoved_.store (true);
            return;
        }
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
    {
        // The device and cabinet as the pump leaves them, and the device and position names
        // of a choice made since the last tick (a moved factory choice drops a user IR). A
        // channel chosen since is left to the restore, which switches to it.
        pumpCapture();
        pumpCabinet();
        syncDevice();
        refreshStateCache (true);
    }

    bool behind = false;
    {
        const juce::ScopedLock sl (stateCacheLock);
        destination = cachedState;
        behind = cacheIsBehind();
    }
    // The cache serves only what has not moved since it was written; a host that saves right
    // after a change, on whatever thread, gets the change.
    // Off the message thread the device names cannot be brought up to date: a moved choice
    // leaves its old names out.
    if (behind)
    {
        auto tree = pluginstate::treeFromBlock (destination.getData(), (int) destination.getSize());
        dropMovedDeviceNames (parameterTreeOf (tree), state);
        pluginstate::blockFromTree (withCurrentValues (tree), destination);
    }
}

void AmpProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    stateRestored.store (true);

    const auto tree = pluginstate::treeFromBlock (data, sizeInBytes);
    if (! pluginstate::isRestorableTree (tree) || ! stateIsBass (tree))
        return;

    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    // Off the message thread, the amp's own tick waits until the values are set (see timerCallback).
    std::unique_lock<std::mutex> ticks (hostRestoreLock, std::defer_lock);
    if (! onMessageThread)
        ticks.lock();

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
    applyNewestRestoreValues (generation);
    // An offline render starts on the restored sound as it stands once settled.
    settleAsked.store (true);
    {
        auto values = currentParameterValues();
        const juce::ScopedLock sl (stateCacheLock);
        cachedState.replaceAll (data, (size_t) sizeInBytes);
        cachedParameterValues.swap (values);
        cachedInputChoice = inputChoice();
    }

    auto finish = [this, generation] (juce::ValueTree restored) {
        // Only the newest restore's tree is applied: an older one would put its values back
        // over the newer ones.
        if (restoreGeneration.load() == generation)
        {
            applyRestoredTree (std::move (restored));
            // A newer restore that began meanwhile on another thread may have had some of its
            // values overwritten by this tree: they go back to what it set.
            applyNewestRestoreValues (generation);
        }
        retryDeviceRestore();
        --restoresPending;
        refreshStateCache (true);
    };

    if (onMessageThread)
    {
        finish (tree.createCopy());
        return;
    }

    const std::weak_ptr<int> processorAlive = alive;
    const bool posted = juce::MessageManager::callAsync ([this, processorAlive, finish, copy = tree.createCopy()] {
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
    restoreInputSettings (tree);
    restoreCabinet (tree);
    if (product_.defaultDrawnCabinet != nullptr)
        resynthesiseDrawnCabinets (tree);
    else
        restoreCabinetIrs (tree);

    // Before the workspace tells the editors that the restore is done: they show the name.
    if (tree.hasType (pluginstate::workspaceType))
        presetName_ = tree.getProperty (pluginstate::presetKey, pluginstate::noPreset).toString();
    if (workspace_.restore (tree))
        return;
    if (tree.hasType (state.state.getType()))
    {
        ++cabinetGeneration;
        state.replaceState (tree);
        armDeviceRestore();
        workspace_.reset();
        workspace_.cleanChangeCount = workspace_.changeCount;
    }
}

// ---------------------------------------------------------------------------------------------
// Older states brought up to date, and the user IRs travelling with a state

namespace
{
using pluginstate::cabIrUserKey, pluginstate::cabIrNameKey, pluginstate::cabIrFromKey;
constexpr int oldDefaultFactoryRow = 21; // "DARK MATTER", the opening of a state without cab_opening

void collectUserIrIds (const juce::ValueTree& tree, juce::StringArray& ids)
{
    if (tree.hasType (pluginstate::parameterTreeType))
    {
        const auto id = tree[cabIrUserKey].toString();
        if (id.isNotEmpty())
            ids.addIfNotAlreadyThere (id);
        return;
    }
    for (const auto& child : tree)
        collectUserIrIds (child, ids);
}
} // namespace

void AmpProcessor::embedCabinetIrs (juce::ValueTree& tree) const
{
    juce::StringArray ids;
    collectUserIrIds (tree, ids);
    const auto embedded = embeddedIrStore.exportTree (ids);
    if (embedded.isValid() && tree.isValid())
        tree.appendChild (embedded, nullptr);
}

void AmpProcessor::shiftStoredParameter (juce::ValueTree& tree, const juce::String& id, float offset, float lo, float hi)
{
    auto child = tree.getChildWithProperty (parameterIdKey, id);
    if (! child.isValid())
        return;
    const float value = (float) child.getProperty (parameterValueKey) + offset;
    child.setProperty (parameterValueKey, juce::jlimit (lo, hi, value), nullptr);
}

void AmpProcessor::restoreInputSettings (juce::ValueTree& tree)
{
    if (product_.inputOffsetKey == nullptr || ! tree.isValid())
        return;
    const juce::Identifier key (product_.inputOffsetKey);
    if (tree.hasType (pluginstate::parameterTreeType) && tree.hasProperty (key))
    {
        // Older states kept the input's offset apart; it now lives in the trim and the gate.
        const auto offset = (float) (int) tree[key];
        shiftStoredParameter (tree, "in_trim", -offset, -24.0f, 24.0f);
        shiftStoredParameter (tree, "gate_threshold", -offset, -80.0f, -10.0f);
        tree.removeProperty (key, nullptr);
    }
    for (auto child : tree)
        restoreInputSettings (child);
}

void AmpProcessor::restoreCabinet (juce::ValueTree& tree)
{
    renameFormerFactoryIrs (tree);
    restoreCabinetOpening (tree);
}

void AmpProcessor::restoreCabinetOpening (juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;
    if (tree.hasType (pluginstate::parameterTreeType))
    {
        // States older than the current default factory cabinet opened on another one, which
        // becomes the default wherever the state still plays it.
        const int opening = tree.hasProperty (pluginstate::cabOpeningKey) ? (int) tree[pluginstate::cabOpeningKey] : oldDefaultFactoryRow;
        const int rows = (int) choices::cabinetIr.size();
        if (opening >= 0 && opening < rows && opening != pluginstate::defaultFactoryCabinetRow)
        {
            auto saved = tree.getChildWithProperty (parameterIdKey, "cab_ir");
            if (saved.isValid() && (int) std::nearbyint ((double) saved[parameterValueKey]) == opening)
                saved.setProperty (parameterValueKey, (double) pluginstate::defaultFactoryCabinetRow, nullptr);
            if (product_.makeEngine != nullptr)
            {
                const auto oldName = factoryIrBaseName (opening), newName = factoryIrBaseName (pluginstate::defaultFactoryCabinetRow);
                if (tree[cabIrNameKey].toString() == oldName)
                {
                    const auto bytes = factoryIrFor (product_, pluginstate::defaultFactoryCabinetRow);
                    const auto id = bytes != nullptr ? embeddedIrStore.add (*bytes) : juce::String();
                    if (id.isNotEmpty())
                    {
                        tree.setProperty (cabIrUserKey, id, nullptr);
                        tree.setProperty (cabIrNameKey, newName, nullptr);
                        const auto from = tree[cabIrFromKey].toString().replace (factoryIrFileName (opening),
                                                                                 factoryIrFileName (pluginstate::defaultFactoryCabinetRow));
                        tree.setProperty (cabIrFromKey, from, nullptr);
                    }
                    else
                    {
                        for (const auto& key : { cabIrUserKey, cabIrNameKey, cabIrFromKey })
                            tree.removeProperty (key, nullptr);
                    }
                }
                for (auto child : tree)
                    for (auto grandchild : child)
                        if (grandchild[keys::cabinet].toString() == oldName)
                            grandchild.setProperty (keys::cabinet, newName, nullptr);
            }
        }
        tree.setProperty (pluginstate::cabOpeningKey, pluginstate::defaultFactoryCabinetRow, nullptr);
    }
    for (auto child : tree)
        restoreCabinetOpening (child);
}

void AmpProcessor::resynthesiseDrawnCabinets (juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;
    if (! tree.hasType (pluginstate::parameterTreeType))
    {
        for (auto child : tree)
            resynthesiseDrawnCabinets (child);
        return;
    }
    const auto text = tree[cabIrFromKey].toString();
    const auto cabinet = loadCabinetDescription (text);
    const auto id = tree[cabIrUserKey].toString();
    // A drawn cabinet whose response did not travel with the state is drawn again.
    if (cabinet.valid && (id.isEmpty() || embeddedIrStore.lookup (id) == nullptr))
        requestDrawnOnce (cabinet.state, text);
}
