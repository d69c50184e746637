/*
 * Finds capture packs on disk and turns each archive, pack folder or model file into a Pack with a
 * Rig. scan drives the work: it walks the factory folder, then the user's Devices folder, and
 * removes, filters and finally reorders what it found through the device tree. Pack::readFile goes
 * back to the disk whenever a pack's bytes are wanted, and addRigPack uses that same path to load
 * the rig description. Reads stop at namz::kLoadTextLimit, and a failed read shows up as an empty
 * block, not as an exception or error code. The walk's only shared state is the output list and
 * the set of folders already visited.
 */
#include "capture/device/DeviceLibrary.h"

#include "appkit/Folders.h"
#include "capture/namz/Container.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace device
{
namespace
{
using Pack = DeviceLibrary::Pack;
using Slot = DeviceLibrary::Slot;
using Tags = std::map<std::string, std::string>;

constexpr const char* archiveEnding = ".varnelrig.zip";
constexpr const char* rigFileName = "rig.json";

// Goes through juce::String so that trimming and lower case work on characters and not on single
// UTF-8 bytes.
std::string lowerTrimmed (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str()).trim().toLowerCase().toStdString();
}

// Reads a stream to its end into a block, or gives an empty block when it holds more than
// the limit: a capture or rig description never comes near it, a zip bomb always does.
juce::MemoryBlock readBounded (juce::InputStream& stream)
{
    juce::MemoryBlock block;
    constexpr std::size_t chunk = 65536;
    for (;;)
    {
        const auto had = block.getSize();
        // The check comes before the block grows, so it can pass the limit by at most one chunk
        // before the read is given up.
        if (had > namz::kLoadTextLimit)
            return {};
        // The block is grown by a whole chunk first and cut back to the bytes really read, since a
        // stream may deliver less than was asked for.
        block.setSize (had + chunk);
        const int got = stream.read (static_cast<char*> (block.getData()) + had, (int) chunk);
        if (got <= 0)
        {
            block.setSize (had);
            break;
        }
        block.setSize (had + (std::size_t) got);
    }
    // The last chunk may have crossed the limit just before the stream ended, so the final size is
    // tested once more. A stream of exactly the limit is still accepted.
    if (block.getSize() > namz::kLoadTextLimit)
        return {};
    return block;
}

juce::MemoryBlock readWholeFile (const juce::File& file)
{
    // The size on disk is tested before opening, so an oversized file costs no read. readBounded
    // still counts the bytes, because the file can grow in between.
    if (! file.existsAsFile() || file.getSize() > (juce::int64) namz::kLoadTextLimit)
        return {};
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return {};
    return readBounded (stream);
}

// Entry names are compared without regard to case and the first match wins. A file that is no
// readable zip has no entries and so falls through to the empty block.
juce::MemoryBlock readArchiveEntry (const juce::File& archive, const juce::String& name)
{
    juce::ZipFile zip (archive);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr || ! entry->filename.equalsIgnoreCase (name))
            continue;
        // The stated size is checked first; the read stops at the limit whatever it states.
        if (entry->uncompressedSize > (juce::int64) namz::kLoadTextLimit)
            return {};
        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
        if (stream == nullptr)
            return {};
        return readBounded (*stream);
    }
    return {};
}

// A file name of a rig description may only name something inside its pack folder.
juce::MemoryBlock readFolderChild (const juce::File& folder, const juce::String& name)
{
    // The name comes from the rig description, so it is first tested as text: absolute paths and
    // ".." parts are refused. Only a whole part counts, so "a..b.nam" passes while "x/../b.nam"
    // does not.
    if (name.isEmpty() || juce::File::isAbsolutePath (name) || name.startsWithChar ('/') || name.startsWithChar ('\\'))
        return {};
    juce::StringArray parts;
    parts.addTokens (name, "/\\", "");
    if (parts.contains (".."))
        return {};
    const auto child = folder.getChildFile (name);
    std::error_code error;
    // canonical resolves symbolic links on both sides, which the text test above cannot see. It
    // also fails for a path that does not exist, so a missing file ends here with an empty block.
    const auto root = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    if (error)
        return {};
    const auto real = std::filesystem::canonical (child.getFullPathName().toStdString(), error);
    if (error)
        return {};
    // Paths are compared part by part, not by characters: with the root /packs/Lead, the file
    // /packs/Lead2/a.nam differs at the last root part and is refused. The whole root must match
    // and at least one part must follow it, so the folder itself is refused too.
    const auto [rootEnd, realAt] = std::mismatch (root.begin(), root.end(), real.begin(), real.end());
    if (rootEnd != root.end() || realAt == real.end())
        return {};
    return readWholeFile (child);
}

juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str(), (int) text.size()); }

// A missing tag and an empty tag look the same to callers, which then use their fallback.
std::string tag (const Tags& tags, const char* key)
{
    const auto found = tags.find (key);
    return found == tags.end() ? std::string() : found->second;
}

// Flattens the model's top-level "metadata" object into text tags. Text that is not JSON, or has
// no such object, gives no tags.
Tags namTags (const juce::MemoryBlock& bytes)
{
    Tags tags;
    const auto parsed = juce::JSON::parse (bytes.toString());
    if (auto* object = parsed.getDynamicObject())
        if (auto* metadata = object->getProperty ("metadata").getDynamicObject())
            for (const auto& property : metadata->getProperties())
                tags[property.name.toString().toStdString()] = property.value.toString().toStdString();
    return tags;
}

// Adds an archive or pack folder, or nothing when its description is missing, invalid or has an
// empty chain.
void addRigPack (const juce::File& child, bool factory, juce::Array<Pack>& packs, const juce::StringArray& folderPath)
{
    Pack pack;
    // file and isArchive must be set before readFile below, which chooses its way of reading by
    // them.
    pack.file = child;
    pack.isArchive = ! child.isDirectory();
    pack.isFactory = factory;
    pack.folders = folderPath;
    pack.modified = child.getLastModificationTime().toMilliseconds();

    const auto text = pack.readFile (rigFileName).toString();
    if (text.isEmpty())
        return;
    bool valid = false;
    const auto utf8 = text.toStdString();
    pack.rig = readRigJson (utf8, &valid);

    // The name stops at the first dot, so "Lead.varnelrig.zip" becomes "Lead". The rig's own name
    // is kept as the alias and steps in when nothing is left before the dot.
    pack.name = child.getFileName().upToFirstOccurrenceOf (".", false, false).trim();
    pack.alias = fromUtf8 (pack.rig.name).trim();
    pack.rigId = fromUtf8 (pack.rig.rig_id).trim();
    pack.familyId = fromUtf8 (pack.rig.family_id).trim();
    if (pack.name.isEmpty())
        pack.name = pack.alias;

    // The first nam, ir or eq stage decides tone type and slot for the whole pack; stages of other
    // kinds before it are passed over. With no such stage the defaults stay: clean, and a slot of
    // any.
    for (const auto& stage : pack.rig.chain)
        if (stage.kind == RigStage::Kind::nam || stage.kind == RigStage::Kind::ir || stage.kind == RigStage::Kind::eq)
        {
            pack.toneType = (std::int32_t) DeviceLibrary::toneTypeOf (stage.tone_type);
            pack.slot = (std::int32_t) DeviceLibrary::slotOf (stage.slot);
            break;
        }

    if (valid && ! pack.rig.chain.empty())
        packs.add (std::move (pack));
}

// Wraps a single model in a one-stage rig, so later code can treat it like a rig pack. A .nam file
// without tags still becomes a pack, named after its file, with a clean tone and a slot of any.
void addModelPack (const juce::File& model, bool factory, juce::Array<Pack>& packs, const juce::StringArray& folderPath)
{
    // A model too large to load is no pack at all.
    if (model.getSize() > (juce::int64) namz::kLoadTextLimit)
        return;

    Tags tags;
    const auto bytes = readWholeFile (model);
    if (model.hasFileExtension ("namz"))
        tags = namz::readTags (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
    else if (bytes.getSize() > 0)
        tags = namTags (bytes);

    Pack pack;
    pack.file = model;
    pack.isModel = true;
    pack.isFactory = factory;
    pack.folders = folderPath;
    pack.toneType = (std::int32_t) DeviceLibrary::toneTypeOf (tag (tags, "tone_type"));
    const auto slotWord = tag (tags, "slot");
    // The "slot" tag has priority and "gear_type" is read only when it is empty. A word slotOf
    // does not know gives unknown, and scan then removes the pack.
    pack.slot = (std::int32_t) DeviceLibrary::slotOf (slotWord.empty() ? tag (tags, "gear_type") : slotWord);
    const auto gearModel = tag (tags, "gear_model");
    pack.name = gearModel.empty() ? model.getFileNameWithoutExtension() : fromUtf8 (gearModel);
    pack.alias = fromUtf8 (tag (tags, "alias")).trim();

    // displayName needs name and alias, so both are set before the rig and stage titles are taken
    // from it.
    const auto display = pack.displayName().toStdString();
    pack.rig.name = display;
    RigStage stage;
    stage.kind = RigStage::Kind::nam;
    stage.kind_name = "nam";
    stage.tone_type = tag (tags, "tone_type");
    stage.circuit = tag (tags, "device");
    stage.captures.title = display;
    RigFile file;
    file.file = model.getFileName().toStdString();
    stage.captures.files.push_back (std::move (file));
    pack.rig.chain.push_back (std::move (stage));
    packs.add (std::move (pack));
}

// The survivor of two packs of one rig id: the factory one, else the later one, else on
// equal times the one whose name sorts first (the first met on equal names).
bool replaces (const Pack& later, const Pack& kept)
{
    if (later.isFactory != kept.isFactory)
        return later.isFactory;
    if (later.modified != kept.modified)
        return later.modified > kept.modified;
    return std::strcmp (later.name.toRawUTF8(), kept.name.toRawUTF8()) < 0;
}

// Keeps one pack per rig id. Models and packs without an id are copied through, since they have
// nothing to be matched by.
juce::Array<Pack> dropSuperseded (const juce::Array<Pack>& packs)
{
    juce::Array<Pack> kept;
    for (const auto& pack : packs)
    {
        int same = -1;
        if (! pack.isModel && pack.rigId.isNotEmpty())
            for (int k = 0; k < kept.size() && same < 0; ++k)
                if (! kept.getReference (k).isModel && kept.getReference (k).rigId == pack.rigId)
                    same = k;
        // A winner takes over the place of the pack it beats, so the order of the list does not
        // depend on which of the two survives.
        if (same < 0)
            kept.add (pack);
        else if (replaces (pack, kept.getReference (same)))
            kept.getReference (same) = pack;
    }
    return kept;
}
} // namespace

juce::MemoryBlock DeviceLibrary::Pack::readFile (const juce::String& fileName) const
{
    if (isModel)
        return readWholeFile (file);
    if (isArchive)
        return readArchiveEntry (file, fileName);
    return readFolderChild (file, fileName);
}

// Also creates the user's Devices folder when it is missing, through userDevicesFolder.
juce::Array<DeviceLibrary::Pack> DeviceLibrary::scan (const juce::String& productName, Slot filter, bool drop)
{
    const auto devices = userDevicesFolder (productName);
    const auto factory = mirelka::appkit::factoryFolder();
    const auto setList = mirelka::appkit::readSetLines (factory, productName);

    juce::Array<Pack> found;
    // Depth 0 takes packs lying directly in the factory folder; depth 8 lets the user nest folders
    // eight levels below Devices.
    scanFolder (factory, true, found, {}, 0, &setList);
    scanFolder (devices, false, found, {}, 8, nullptr);

    // Unknown slots go before duplicates are dropped, so a pack that cannot be placed never
    // replaces a usable one with the same rig id.
    juce::Array<Pack> packs;
    for (const auto& pack : found)
        if (pack.slot != (std::int32_t) Slot::unknown)
            packs.add (pack);
    if (drop)
        packs = dropSuperseded (packs);
    // Filtering comes after the duplicates are dropped, so the survivor of a rig id is the same
    // for each filter. Packs with a slot of any pass whatever the filter is.
    if (filter != Slot::any)
        packs.removeIf ([filter] (const Pack& p) { return p.slot != (std::int32_t) filter && p.slot != (std::int32_t) Slot::any; });

    // The tree's indices refer to packs, so that list must stay as it is until the copy is
    // finished.
    juce::Array<Pack> ordered;
    for (const auto index : buildTree (packs).packOrder())
        ordered.add (packs.getReference (index));
    return ordered;
}

void DeviceLibrary::scanFolder (const juce::File& folder, bool factory, juce::Array<Pack>& packs,
                                const juce::StringArray& folderPath, int depth, const juce::StringArray* setList)
{
    // The visited set lives for one walk, so the factory and user scans do not hide folders from
    // each other.
    std::set<std::string> walked;
    scanFolder (folder, factory, packs, folderPath, depth, setList, walked);
}

void DeviceLibrary::scanFolder (const juce::File& folder, bool factory, juce::Array<Pack>& packs,
                                const juce::StringArray& folderPath, int depth, const juce::StringArray* setList,
                                std::set<std::string>& walked)
{
    if (! folder.isDirectory())
        return;
    // A link back to a folder already walked would list its packs again under another path.
    std::error_code error;
    // The resolved path is the key, so two links to one folder count as the same folder. This also
    // ends the walk when a link points back to a parent.
    const auto real = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    if (error || ! walked.insert (real.string()).second)
        return;

    const auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::yes);
    for (const auto& child : children)
    {
        const auto fileName = child.getFileName();
        // Names in the set list must match exactly, including case.
        if (setList != nullptr && ! setList->contains (fileName, false))
            continue;
        // The pack test comes before the descent: a folder holding rig.json is taken as one pack
        // and its inside is not searched, so its model files do not appear as packs of their own.
        const bool isFolder = child.isDirectory();
        if ((! isFolder && fileName.endsWithIgnoreCase (archiveEnding))
            || (isFolder && child.getChildFile (rigFileName).existsAsFile()))
        {
            addRigPack (child, factory, packs, folderPath);
            continue;
        }
        if (child.existsAsFile() && (child.hasFileExtension ("nam") || child.hasFileExtension ("namz")))
        {
            addModelPack (child, factory, packs, folderPath);
            continue;
        }
        if (isFolder && depth > 0)
        {
            // The path is copied for each branch, so siblings do not see each other's names. A
            // model at Devices/Amps/Old/a.nam ends up with the folders "Amps" and "Old".
            auto path = folderPath;
            path.add (fileName);
            // The set list is not passed down, as it names entries of the top folder only. The
            // visited set is, so that it covers the whole walk.
            scanFolder (child, factory, packs, path, depth - 1, nullptr, walked);
        }
    }
}

juce::File DeviceLibrary::userDevicesFolder (const juce::String& productName)
{
    // The path is returned even if the folder could not be created; scanFolder then finds no
    // directory and adds nothing.
    const auto folder = mirelka::appkit::makerFolderOf (productName).getChildFile ("Devices");
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder;
}

DeviceLibrary::Slot DeviceLibrary::slotOf (const std::string& text)
{
    const auto word = lowerTrimmed (text);
    if (word.empty())
        return Slot::any;
    if (word == "pedal")
        return Slot::pedal;
    if (word == "preamp" || word == "amp")
        return Slot::preamp;
    return Slot::unknown;
}

ToneType DeviceLibrary::toneTypeOf (const std::string& text)
{
    const auto word = lowerTrimmed (text);
    if (word == "edge")
        return ToneType::edge;
    if (word == "crunch")
        return ToneType::crunch;
    if (word == "hi-gain" || word == "high-gain")
        return ToneType::hiGain;
    if (word == "modern")
        return ToneType::modern;
    return ToneType::clean;
}

void DeviceLibrary::clearPacks (juce::Array<Pack>& packs)
{
    packs.clear();
    packs.minimiseStorageOverheads();
}

StartSettings DeviceLibrary::Pack::startSettings() const
{
    StartSettings start;

    // Settings come from the first nam stage; a rig without one keeps the defaults of 0.5 for
    // knobs and 0 for selectors.
    const RigStage* stage = nullptr;
    for (const auto& s : rig.chain)
        if (s.kind == RigStage::Kind::nam)
        {
            stage = &s;
            break;
        }
    if (stage == nullptr)
        return start;

    // Extra tones beyond the six knobs are ignored, and knobs without a tone keep 0.5.
    for (size_t k = 0; k < stage->tones.size() && k < start.knobs.size(); ++k)
    {
        const auto& control = stage->tones[k];
        const auto& text = control.default_value.empty() ? control.reference : control.default_value;
        if (control.sweep > 0)
        {
            const int number = trimmedNumber (text);
            // A negative result leaves the knob at 0.5. With a sweep of 10, "3" gives 0.3 and "15"
            // is held at 1.0.
            if (number >= 0)
                start.knobs[k] = (float) std::clamp ((double) number / (double) control.sweep, 0.0, 1.0);
            continue;
        }
        const auto count = control.positions.size();
        for (size_t p = 0; p < count; ++p)
            if (control.positions[p].value == text)
                start.knobs[k] = count > 1 ? (float) ((double) p / (double) (count - 1)) : 0.0f;
    }

    // Counts the selectors that take a place, not the controls looked at. Gain controls and those
    // with fewer than two values are skipped without using one: after a gain control, a three-way
    // selector still fills selectors[0].
    size_t considered = 0;
    for (const auto& selector : stage->captures.controls)
    {
        if (considered >= start.selectors.size())
            break;
        if (selector.role == RigControl::Role::gain || selector.values.size() < 2)
            continue;
        const auto text = selector.defaultValue();
        for (size_t v = 0; v < selector.values.size(); ++v)
            if (selector.values[v] == text)
                start.selectors[considered] = (int) v;
        // The place is used up even when the default matches no value, in which case the selector
        // stays at 0.
        ++considered;
    }
    return start;
}
} // namespace device
