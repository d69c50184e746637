/*
 * Gives the current channel its cabinet: either a drawn cabinet of the lineup, whose description
 * is parsed and handed to the processor for synthesis, or an impulse-response file from a list of
 * factory entries followed by the user's. A drawing counts as pending until the cabIrFromKey
 * property changes. File entries are addressed by index, and irPaths, factoryIrCount and irIdCache
 * must agree, so loadUserIrs resets them together and indices taken earlier no longer hold. The
 * file in use is found from the processor's state tree, by name first and by content id second.
 */
#include "processor/channels/Channels.h"

#include "appkit/Folders.h"
#include "appkit/Trash.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/PluginState.h"
#include "processor/channels/UserIrList.h"
#include "synth/Cabinets.h"
#include "synth/IrFiles.h"

namespace channels
{
namespace
{
using pluginstate::cabIrUserKey, pluginstate::cabIrNameKey, pluginstate::cabIrFromKey;

// The file name without its extension, as the processor labels a user impulse response.
juce::String stemOf (const juce::String& path)
{
    return juce::File (path).getFileNameWithoutExtension();
}

// Points every stored channel that kept the named user impulse response at another name.
void renameStoredCabinets (juce::ValueTree node, const juce::String& oldName, const juce::String& newName)
{
    // Entries are matched by name alone. An empty new name stays stored as an empty text, which
    // matches no file later, so the channel falls back to the default entry.
    for (auto child : node)
        if (child.hasType (keys::channel) && child[keys::cabinet].toString() == oldName)
            child.setProperty (keys::cabinet, newName, nullptr);
}

juce::File factoryIrFolder()
{
    return mirelka::appkit::factoryFolder().getChildFile ("IRs");
}
} // namespace

// ---- Cabinet slots

int Channels::drawnCabinet() const
{
    const auto slot = channelValue (keys::cabinetSlot);
    // A missing property would convert to 0, just like a real choice of slot 0, so void is tested
    // first and gives way to the lineup's own slot.
    const int stored = slot.isVoid() ? entryOf (pairBase (currentChannel())).cabinetSlot : static_cast<int> (slot);
    const int count = static_cast<int> (lineup.cabinets.size());
    // With 4 cabinets a stored 9 gives 3 and a stored -1 gives 0. An empty lineup also gives 0, so
    // users of the result must still check it against the list, as cabinetDescription does.
    return count == 0 || stored < 0 ? 0 : juce::jmin (stored, count - 1);
}

juce::String Channels::cabinetName (int n) const
{
    if (n < 0 || n >= static_cast<int> (lineup.cabinets.size()))
        return {};
    const auto& entry = lineup.cabinets[static_cast<size_t> (n)];
    if (entry.builtinId.isEmpty())
        return {};
    // The index counts within the list of the found kind, so both parts of the result are needed
    // to reach the entry.
    const auto found = device::Cabinets::builtInIndexOf (entry.builtinId.toStdString());
    if (found.index < 0)
        return {};
    return juce::String::fromUTF8 (device::Cabinets::list (found.kind)[static_cast<size_t> (found.index)].name.c_str());
}

juce::String Channels::cabinetDescription (int n) const
{
    if (n < 0 || n >= static_cast<int> (lineup.cabinets.size()))
        return {};
    const auto& entry = lineup.cabinets[static_cast<size_t> (n)];
    if (entry.builtinId.isNotEmpty())
    {
        const auto found = device::Cabinets::builtInIndexOf (entry.builtinId.toStdString());
        // An id the catalogue does not know ends here with an empty text; it does not fall through
        // to the stored description or the sketch.
        if (found.index < 0)
            return {};
        return device::Cabinets::describe (device::Cabinets::list (found.kind)[static_cast<size_t> (found.index)]);
    }
    // A cabinet the lineup only sketches: the description a snapshot stored, else one made
    // from the sketch.
    const auto stored = channelValue (slotKey (n)).toString();
    if (AmpProcessor::loadCabinetDescription (stored).valid)
        return stored;
    device::Cabinets::Cabinet cabinet;
    cabinet.name = entry.name.toStdString();
    cabinet.state.horn = entry.horn;
    // These fixed values become part of the description text, which requestDrawn and applyChannel
    // compare with the one in effect. Changing one makes the text differ from drawings made
    // earlier and so leads to a new synthesis.
    if (entry.secondMic.isNotEmpty())
    {
        cabinet.state.b.on = true;
        cabinet.state.b.model = entry.secondMic.toStdString();
        cabinet.state.b.x = 0.0;
        cabinet.state.b.y = 0.0;
        cabinet.state.b.distance = 0.3;
        cabinet.state.b.angle = 0.0;
        cabinet.state.blend = 0.35;
        cabinet.state.align = true;
    }
    return device::Cabinets::describe (cabinet);
}

void Channels::requestDrawn (const juce::String& description)
{
    const auto parsed = AmpProcessor::loadCabinetDescription (description);
    // drawnDescription reports a pending request ahead of the cabinet in effect, so asking twice
    // while a synthesis runs sends one request.
    if (! parsed.valid || description == drawnDescription())
        return;
    // Read before the request goes out, because drawnDescription takes a later difference from
    // this value as the sign that the synthesis has landed.
    requestedFrom = processor.parameters().state[cabIrFromKey].toString();
    pendingDescription = description;
    processor.requestCabSynth (parsed.state, false);
}

juce::String Channels::drawnDescription()
{
    const auto from = processor.parameters().state[cabIrFromKey].toString();
    // Until its synthesis lands, the request stands for the cabinet in effect.
    if (pendingDescription.isNotEmpty() && from == requestedFrom)
        return pendingDescription;
    // Nothing is pending any more, so the request is forgotten. The label can also be a file path,
    // as relabelUserIr writes, so it is returned only if it parses as a description.
    pendingDescription = {};
    return AmpProcessor::loadCabinetDescription (from).valid ? from : juce::String();
}

void Channels::selectCabinet (int n)
{
    const int count = static_cast<int> (lineup.cabinets.size());
    n = count == 0 || n < 0 ? 0 : juce::jmin (n, count - 1);
    // Stored before the description is built, since drawnCabinet reads it back on the next line.
    // The choice stays even if the description does not parse and nothing is requested.
    ensureState().setProperty (keys::cabinetSlot, n, nullptr);
    const auto description = cabinetDescription (drawnCabinet());
    const auto parsed = AmpProcessor::loadCabinetDescription (description);
    if (! parsed.valid)
        return;
    // Asked for again even when in effect: the user chose it, so it is drawn afresh.
    requestedFrom = processor.parameters().state[cabIrFromKey].toString();
    pendingDescription = description;
    processor.requestCabSynth (parsed.state, false);
}

void Channels::previewCabinet (int n)
{
    // Neither the stored slot nor the pending request is touched, so drawnDescription does not
    // report a preview.
    if (const auto parsed = AmpProcessor::loadCabinetDescription (cabinetDescription (n)); parsed.valid)
        processor.requestCabSynth (parsed.state, true);
}

juce::Identifier Channels::slotKey (int n)
{
    // snapshot writes descriptions under these keys and cabinetDescription reads them back, so the
    // format is part of stored states: cabinet 2 uses cabinet_slot_2.
    return juce::Identifier ("cabinet_slot_" + juce::String (n));
}

// ---- User impulse responses

void Channels::loadUserIrs()
{
    irPaths.clear();
    factoryIrCount = 0;
    // Ids are tied to files by index only, so one kept across a new reading could belong to
    // another file.
    irIdCache.clear();
    // A lineup with drawn cabinets offers no files, and its list stays empty.
    if (lineup.cabinetSlots)
        return;
    const auto factory = factoryIrFolder();
    irPaths = filterIrFiles (factorySetIrs (processor.product().name), factory.getFullPathName());
    // Counted before the user's files are appended: this border is what keeps removeUserIr and
    // renameUserIr away from factory entries.
    factoryIrCount = irPaths.size();
    irPaths.addArray (listIrFiles (processor.userIrFolder()));
}

juce::String Channels::userIrId (int i)
{
    // Adds unknown entries after the cache was cleared and keeps the ids already worked out.
    irIdCache.resize (static_cast<size_t> (irPaths.size()));
    if (i < 0 || i >= irPaths.size())
        return {};
    auto& slot = irIdCache[static_cast<size_t> (i)];
    // A file is read at most once per reading of the list. One that is too large or unreadable is
    // remembered with an empty id, so it is not tried again until loadUserIrs runs.
    if (! slot.known)
    {
        const juce::File file (irPaths[i]);
        juce::MemoryBlock bytes;
        slot.id = {};
        if (file.getSize() <= static_cast<juce::int64> (irfiles::maxBytes) && file.loadFileAsData (bytes))
            slot.id = embeddedIrId (bytes.getData(), bytes.getSize());
        slot.known = true;
    }
    return slot.id;
}

juce::String Channels::userIrInUse() const
{
    const auto& tree = processor.parameters().state;
    // The name counts only beside a content id; a name left next to an empty id means that no user
    // response is in use.
    return tree[cabIrUserKey].toString().isNotEmpty() ? tree[cabIrNameKey].toString() : juce::String();
}

int Channels::userIrIndex()
{
    const auto name = userIrInUse();
    if (name.isEmpty())
        return -1;
    // Names are compared first because that reads no file. The first match wins, so a factory
    // entry comes before a user's file of the same name.
    for (int i = 0; i < irPaths.size(); ++i)
        if (stemOf (irPaths[i]) == name)
            return i;
    // Finds a file that now has another name but the same content. The id cannot be empty here, as
    // userIrInUse has checked it, so unreadable files do not match.
    const auto id = processor.parameters().state[cabIrUserKey].toString();
    for (int i = 0; i < irPaths.size(); ++i)
        if (userIrId (i) == id)
            return i;
    return -1;
}

bool Channels::userIrChanged()
{
    const int i = userIrIndex();
    if (i < 0)
        return false;
    // A different name means that the entry was found by its content id.
    if (stemOf (irPaths[i]) != userIrInUse())
        return true;
    const auto id = userIrId (i);
    // An empty id says only that the file could not be read or is too large, which does not count
    // as a change.
    return id.isNotEmpty() && id != processor.parameters().state[cabIrUserKey].toString();
}

void Channels::selectUserIr (int n)
{
    // The range check also absorbs the -1 that defaultUserIr returns for an empty list.
    if (n >= 0 && n < irPaths.size() && n != userIrIndex())
        processor.loadUserIr (juce::File (irPaths[n]));
}

void Channels::selectUserIrNamed (const juce::String& name)
{
    int i = -1;
    for (int k = 0; k < irPaths.size() && i < 0; ++k)
        if (stemOf (irPaths[k]) == name)
            i = k;
    if (i < 0)
        i = defaultUserIr();
    selectUserIr (i);
}

int Channels::defaultUserIr() const
{
    const auto wanted = lineup.defaultImpulseResponse;
    // Only factory entries can match the lineup's default name. Without a match the first entry
    // serves, which is a user's file when there are no factory entries.
    for (int i = 0; i < juce::jmin (factoryIrCount, irPaths.size()); ++i)
        if (plainName (irPaths[i]).equalsIgnoreCase (wanted))
            return i;
    return irPaths.isEmpty() ? -1 : 0;
}

juce::String Channels::factoryIrName (int n) const
{
    if (n < 0 || n >= juce::jmin (factoryIrCount, irPaths.size()))
        return {};
    const auto folder = factoryIrFolder();
    const juce::File file (irPaths[n]);
    if (! file.isAChildOf (folder))
        return {};
    return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
}

void Channels::relabelUserIr (const juce::String& path)
{
    const juce::File file (path);
    auto& tree = processor.parameters().state;
    // Only the labels change: nothing is loaded and the content id stays as it is.
    tree.setProperty (cabIrNameKey, file.getFileNameWithoutExtension(), nullptr);
    tree.setProperty (cabIrFromKey, file.getRelativePathFrom (processor.userIrFolder()).replaceCharacter ('\\', '/'),
                      nullptr);
}

bool Channels::removeUserIr (int n, juce::String* whyNot)
{
    const auto refuse = [whyNot] (const juce::String& why) {
        if (whyNot != nullptr)
            *whyNot = why;
        return false;
    };
    if (n < 0 || n >= irPaths.size())
        return refuse ("There is no such impulse response.");
    if (n < factoryIrCount)
        return refuse ("A factory impulse response cannot be removed.");
    const juce::File file (irPaths[n]);
    // The list may be older than the folder, so the file's place is checked again just before it
    // is moved.
    if (! irfiles::isInside (processor.userIrFolder(), file))
        return refuse (file.getFileName() + " is no longer in the impulse-response folder.");
    // Comes before the other changes, so a failed move leaves the channels and the list as they
    // were.
    if (! mirelka::appkit::trash::moveToTrash (file, whyNot))
        return false;
    // Channels that kept this response take the default one when they play again.
    renameStoredCabinets (channelState(), file.getFileNameWithoutExtension(), {});
    loadUserIrs();
    return true;
}

bool Channels::renameUserIr (int n, const juce::String& newName)
{
    // factoryIrCount is at least 0, so this also refuses negative indices.
    if (n < factoryIrCount || n >= irPaths.size())
        return false;
    // A plain file name: every separator and character a folder could not hold goes, and
    // with them any way out of the file's own folder.
    auto stem = juce::File::createLegalFileName (newName.trim());
    // A typed extension is dropped, since the file's own is added below: "Room.wav" becomes
    // "Room", and ".wav" becomes empty and is refused.
    if (stem.containsChar ('.'))
        stem = stem.upToLastOccurrenceOf (".", false, false);
    if (stem.isEmpty())
        return false;
    const juce::File file (irPaths[n]);
    // Named whole, so that the length limit keeps the extension and the rename cuts nothing more.
    const auto target = juce::File::createLegalFileName (stem + file.getFileExtension());
    // The stem is cut back out of the final name, so that channels store exactly what the file is
    // called: "Room.wav" less 4 characters is "Room".
    stem = target.substring (0, target.length() - file.getFileExtension().length());
    const auto oldName = file.getFileNameWithoutExtension();
    if (stem.isEmpty() || ! irfiles::renameInFolder (processor.userIrFolder(), file, target))
        return false;
    renameStoredCabinets (channelState(), oldName, stem);
    // The state still holds the old name at this point. Without new labels the response in use
    // could be found only by reading files for their ids.
    if (userIrInUse() == oldName)
        relabelUserIr (file.getSiblingFile (target).getFullPathName());
    loadUserIrs();
    return true;
}

ImportResult Channels::importUserIrs (const juce::StringArray& paths)
{
    // Kept to tell new entries from old ones after the list is read again.
    const auto before = irPaths;
    ImportResult result;
    const auto folder = processor.userIrFolder();
    juce::Array<juce::File> items;
    for (const auto& path : paths)
        if (juce::File::isAbsolutePath (path))
            items.add (juce::File (path));
    // Files over the size limit are named and left out before anything is copied.
    const auto choice = irfiles::chooseForConsole (items, folder);
    result.tooLarge = choice.tooLarge;
    // One drop is bounded: a home folder dropped by mistake must not be walked and copied
    // whole while the editor waits.
    irfiles::Limits limits;
    limits.files = consoleDropFiles;
    limits.folderDepth = consoleDropDepth;
    result.leftOut = irfiles::importAll (choice.items, folder, limits).leftOut;
    loadUserIrs();
    for (int i = factoryIrCount; i < irPaths.size(); ++i)
    {
        // Full paths are compared without regard to case. With 3 factory entries and new files at
        // 3 and 6, first becomes 3 and count 2.
        if (before.contains (irPaths[i], true))
            continue;
        if (result.first < 0)
            result.first = i;
        ++result.count;
    }
    return result;
}
} // namespace channels
