/*
 * Saves, loads, renames and removes preset files, and keeps the current preset's name and sound
 * text in the channel memory. changed() compares that remembered text with a fresh soundText(), so
 * both have to be made by the same method. Loading and Init build a whole state tree and hand it
 * to storeAsStep(), which refuses while the workspace is busy. Saving goes the other way: the name
 * enters the live state first, then a copy of that state is written to the file.
 */
#include "processor/channels/Presets.h"

#include "appkit/Folders.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/PluginState.h"
#include "processor/Presets.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"

namespace channels
{
namespace
{
const juce::Identifier &presetKey = keys::preset, &presetSoundKey = keys::presetSound;

juce::String folderPath (const juce::File& file) { return file.getParentDirectory().getFullPathName(); }
} // namespace

Presets::Presets (AmpProcessor& owner, Channels& memory) : processor (owner), channels (memory) {}

std::pair<juce::String, juce::String> Presets::location() const
{
    const juce::String name (processor.product().name);
    return { name, "." + name.toLowerCase() };
}

// An empty File stands for a refused name, so callers test for it before they touch the disk.
juce::File Presets::fileOf (const juce::String& name) const
{
    // A typed name is a file name in the folder, never a path out of it.
    if (presets::whyNotAName (name).isNotEmpty())
        return {};
    const auto [product, extension] = location();
    const auto folder = mirelka::appkit::PresetFolder { product, extension }.folder();
    const auto file = folder.getChildFile (name.trim() + extension);
    // A check on the resolved path, apart from the name check above: a child that would land in
    // another folder, above or below, is refused too.
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::String Presets::current() const { return channels.ownValue (presetKey).toString(); }

bool Presets::exists (const juce::String& name) const
{
    const auto file = name.isNotEmpty() ? fileOf (name) : juce::File();
    return file != juce::File() && file.existsAsFile();
}

juce::StringArray Presets::list() const
{
    const auto [product, extension] = location();
    auto names = mirelka::appkit::PresetFolder { product, extension }.names();
    names.sortNatural();
    return names;
}

// An exact text comparison, so it is false without a preset name and true after any difference
// soundText() lets through.
bool Presets::changed() const
{
    return current().isNotEmpty() && channels.ownValue (presetSoundKey).toString() != soundText();
}

void Presets::remember (const juce::String& name)
{
    if (! channels.hasChannelState())
        return;
    // The batch joins the name and the sound text into one change.
    Workspace::Batch batch (processor.workspace());
    channels.setOwnValue (presetKey, name);
    // The sound text leaves the channel memory out, so the name written just before does not
    // affect it.
    channels.setOwnValue (presetSoundKey, name.isEmpty() ? juce::String() : soundText());
}

// Works on a copy of the state. Parameters that must not count are set to fixed values: with the
// trim at 3 or at -3 the text reads the same.
juce::String Presets::soundText() const
{
    auto tree = processor.parameters().copyState();
    setParameter (tree, "in_trim", 0.0f);
    setParameter (tree, "preamp_smooth", 1.0f);
    setParameter (tree, "preamp_device", 0.0f);
    if (const char* zero = processor.product().inputOffsetKey)
        tree.removeProperty (zero, nullptr);
    const auto& lineup = channels.channelLineup();
    tree.removeChild (tree.getChildWithProperty (pluginstate::parameterIdKey, lineup.channelParameterId), nullptr);
    // The channel memory holds the preset names themselves: the sound is compared without it.
    tree.removeChild (tree.getChildWithName (lineup.name), nullptr);
    const auto xml = tree.createXml();
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String();
}

// Returns early for a refused name or a folder that cannot be found, before the state is touched.
// After that point a failure has to put the old name and sound text back.
Presets::Result Presets::save (const juce::String& typed)
{
    const auto name = typed.trim();
    if (const auto why = presets::whyNotAName (name); why.isNotEmpty())
        return { false, why };
    const auto file = fileOf (name);
    if (file == juce::File())
        return { false, "The presets folder cannot be found." };

    // The device names as a host's state request has them, before the sound is taken: else
    // the preset would read as changed right after its save.
    processor.pumpCapture();
    processor.pumpCabinet();
    // Kept ahead of remember(), which takes the sound text from the live state.
    processor.syncDevice();
    // The name goes into the state first so the file carries it; taken back when the write fails.
    const auto oldName = channels.ownValue (presetKey), oldSound = channels.ownValue (presetSoundKey);
    remember (name);
    auto tree = processor.parameters().copyState();
    // Embedding and stamping act on the copy, so the live state does not receive what is meant for
    // the file.
    processor.embedCabinetIrs (tree);
    processor.stampState (tree);
    const auto xml = tree.isValid() ? tree.createXml() : nullptr;
    bool written = false;
    if (xml != nullptr)
    {
        const auto text = xml->toString();
        // Written whole beside its place first: a failed write never leaves half a preset.
        juce::TemporaryFile temporary (file);
        written = temporary.getFile().replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8())
                  && temporary.overwriteTargetFileWithTemporary();
    }
    if (! written)
    {
        // Without a channel state remember() wrote nothing, so there is nothing to put back.
        if (channels.hasChannelState())
        {
            Workspace::Batch batch (processor.workspace());
            channels.setOwnValue (presetKey, oldName);
            channels.setOwnValue (presetSoundKey, oldSound);
        }
        return { false, "\"" + name + "\" could not be written to " + folderPath (file) + "." };
    }
    markSaved();
    return { true, {} };
}

bool Presets::load (const juce::String& name)
{
    const auto file = fileOf (name);
    // The size is checked before the file is read into memory.
    if (file == juce::File() || ! file.existsAsFile() || file.getSize() > presets::maxBytes)
        return false;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    juce::String why;
    auto tree = presets::parse (bytes.getData(), bytes.getSize(), why);
    if (! tree.isValid() || ! processor.stateIsBass (tree))
        return false;
    // Another store running would drop this one: report it as not loaded, remember nothing.
    if (processor.workspace().busy())
        return false;
    // From here the calls act on the processor as well as on the tree, so the tests that can
    // refuse the file stand above.
    processor.unstampState (tree);
    processor.takeEmbeddedIrs (tree);
    processor.restoreInputSettings (tree);
    processor.restoreCabinet (tree);
    processor.restoreCabinetIrs (tree);

    // The player's own settings stay as they are.
    if (auto* trim = processor.parameters().getParameter ("in_trim"))
        setParameter (tree, "in_trim", trim->convertFrom0to1 (trim->getValue()));
    if (auto* smooth = processor.parameters().getParameter ("preamp_smooth"))
        setParameter (tree, "preamp_smooth", smooth->getValue());

    if (! storeAsStep (tree, "Load " + name.trim()))
        return false;
    // Follows the store because the sound text is read from the live state; taken earlier, it
    // would describe the sound before the load and changed() would answer true.
    remember (name.trim());
    markSaved();
    return true;
}

// The file is moved before the name is changed, so a failed move leaves the channel with its old
// name. The remembered sound text stays, and with it the answer of changed(). The state inside the
// file is not rewritten; load() remembers the name it was asked for.
Presets::Result Presets::rename (const juce::String& typed)
{
    const auto newName = typed.trim();
    const auto name = current();
    if (const auto why = presets::whyNotAName (newName); why.isNotEmpty())
        return { false, why };
    if (newName == name)
        return { false, "The preset is already called \"" + name + "\"." };
    if (! exists (name))
        return { false, "There is no preset file to rename." };
    if (exists (newName))
        return { false, "A preset called \"" + newName + "\" exists already." };
    const auto to = fileOf (newName);
    if (to == juce::File() || ! fileOf (name).moveFileTo (to))
        return { false, "\"" + name + "\" could not be renamed in " + folderPath (fileOf (name)) + "." };
    Workspace::Batch batch (processor.workspace());
    channels.setOwnValue (presetKey, newName);
    return { true, {} };
}

bool Presets::remove()
{
    const auto name = current();
    // Deletion comes first: when it fails, the name is kept and still leads to the file.
    if (! exists (name) || ! fileOf (name).deleteFile())
        return false;
    remember ({});
    return true;
}

// Starts from the processor's channel state and overwrites the parameters in it, so the input trim
// keeps its value by being skipped.
void Presets::init()
{
    auto tree = processor.channelState (true);
    auto* device = processor.parameters().getParameter ("preamp_device");
    const int deviceIndex = device != nullptr
                                ? juce::roundToInt (static_cast<juce::RangedAudioParameter*> (device)->convertFrom0to1 (device->getValue()))
                                : 0;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || ranged->getParameterID() == "in_trim")
            continue;
        // The default arrives normalised; it is clamped, converted to plain units and snapped to a
        // legal value, the form setParameter() writes.
        const float normalised = juce::jlimit (0.0f, 1.0f, AmpProcessor::defaultForDevice (*ranged, deviceIndex));
        const float plain = ranged->getNormalisableRange().snapToLegalValue (ranged->convertFrom0to1 (normalised));
        setParameter (tree, ranged->getParameterID(), plain);
    }
    // The preset names live in this child, so the stored tree names no preset.
    tree.removeChild (tree.getChildWithName (channels.channelLineup().name), nullptr);
    processor.restoreCabinetIrs (tree);
    if (storeAsStep (tree, "Init"))
        markSaved();
}

void Presets::setParameter (juce::ValueTree& tree, const juce::String& id, float value)
{
    // A ValueTree is a handle to shared data, so writing to the child changes the caller's tree.
    // The null undo manager keeps the write out of undo; storeAsStep() makes the step.
    auto child = tree.getChildWithProperty (pluginstate::parameterIdKey, id);
    if (child.isValid())
        child.setProperty (pluginstate::parameterValueKey, (double) value, nullptr);
}

bool Presets::storeAsStep (const juce::ValueTree& tree, const juce::String& label)
{
    auto& workspace = processor.workspace();
    if (workspace.busy())
        return false;
    // Pending edits are committed before the store, so they do not end up in the step that carries
    // this label.
    workspace.commitPending();
    workspace.storeSnap (workspace.active(), tree, label);
    return true;
}

// Called after remember() in save() and load(), so the mark also covers the name written there.
// While a store is running the mark is left as it was.
void Presets::markSaved()
{
    auto& workspace = processor.workspace();
    if (! workspace.busy())
        workspace.cleanChangeCount = workspace.changeCount;
}
} // namespace channels
