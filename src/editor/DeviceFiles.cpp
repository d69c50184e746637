/*
 * Decides which files and folders count as devices and copies one into the Devices folder,
 * replacing packs of the same rig. importItem runs the whole path: it checks the item, reads its
 * rig id, compares that with the factory packs and then with the user's own, copies, and only then
 * hands the older copies to the caller's removal. The rig id, not the file name, decides what is
 * the same pack. Bare models have none, so they skip both comparisons.
 */
#include "editor/DeviceFiles.h"

#include "appkit/Folders.h"
#include "capture/device/DeviceLibrary.h"
#include "synth/IrFiles.h"

#include <filesystem>

namespace devfiles
{
namespace
{
constexpr const char* rigFileName = "rig.json";

bool isRigArchive (const juce::File& file)
{
    return file.existsAsFile() && file.getFileName().endsWithIgnoreCase (".varnelrig.zip");
}

bool isPackFolder (const juce::File& folder)
{
    return folder.isDirectory() && folder.getChildFile (rigFileName).existsAsFile();
}

// The bounds of one pack copy: a pack holds a few captures, each well below the reader's cap.
const irfiles::Limits& packLimits()
{
    static const irfiles::Limits limits { uint64_t { 1 } << 30, 16, 10000, uint64_t { 1 } << 30 };
    return limits;
}

bool samePlace (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    // Catches one file reached by two paths, such as through a link. With the error code a
    // failure, for instance a path that does not exist, gives false instead of an exception.
    std::error_code error;
    return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

// True when the folder is inner or holds it, links resolved: a pack folder holding the Devices
// folder would be copied into itself.
bool holds (const juce::File& folder, const juce::File& inner)
{
    return samePlace (folder, inner) || irfiles::isInside (folder, inner);
}
} // namespace

bool isDeviceItem (const juce::File& item)
{
    if (item.isDirectory())
        return isPackFolder (item);
    if (! item.existsAsFile())
        return false;
    return item.hasFileExtension ("nam;namz") || isRigArchive (item);
}

juce::String rigIdOf (const juce::File& item)
{
    device::DeviceLibrary::Pack pack;
    pack.file = item;
    pack.isArchive = isRigArchive (item);
    if (! pack.isArchive && ! isPackFolder (item))
        return {};
    const auto text = pack.readFile (rigFileName).toString();
    if (text.isEmpty())
        return {};
    const auto rig = device::readRigJson (text.toStdString());
    return juce::String::fromUTF8 (rig.rig_id.c_str(), (int) rig.rig_id.size()).trim();
}

juce::Array<juce::File> findRigItems (const juce::File& folder, const juce::String& rigId, int depth)
{
    juce::Array<juce::File> found;
    if (! folder.isDirectory())
        return found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto child = entry.getFile();
        // A pack is not searched further, even when its id differs; only other folders are, and
        // depth 0 stops at the folder's own children.
        if (isRigArchive (child) || isPackFolder (child))
        {
            if (rigIdOf (child) == rigId)
                found.add (child);
        }
        else if (child.isDirectory() && depth > 0)
            found.addArray (findRigItems (child, rigId, depth - 1));
    }
    return found;
}

int keepListed (juce::Array<juce::File>& items, const juce::StringArray& names)
{
    // Backwards, because remove shifts the later items down and a forward loop would skip the one
    // after each removal.
    int removed = 0;
    for (int i = items.size(); --i >= 0;)
        if (! names.contains (items.getReference (i).getFileName()))
        {
            items.remove (i);
            ++removed;
        }
    return removed;
}

juce::Array<juce::File> findShipped (const juce::File& factoryFolder, const juce::String& productName,
                                     const juce::String& rigId)
{
    auto shipped = findRigItems (factoryFolder, rigId, 0);
    keepListed (shipped, mirelka::appkit::readSetLines (factoryFolder, productName));
    return shipped;
}

juce::File importItem (const juce::String& productName, const juce::File& item, const juce::File& devices,
                       const juce::File& factory, const Removal& remove, juce::String* shippedAs)
{
    if (! isDeviceItem (item))
        return {};
    juce::Array<juce::File> older;
    // An empty id must not get through: findRigItems would match it with every pack that has no
    // readable id.
    if (const auto id = rigIdOf (item); id.isNotEmpty())
    {
        const auto shipped = findShipped (factory, productName, id);
        if (! shipped.isEmpty())
        {
            if (shippedAs != nullptr)
                *shippedAs = shipped.getFirst().getFileName().upToFirstOccurrenceOf (".", false, false);
            return {};
        }
        older = findRigItems (devices, id, 0);
        // An item that already lies in the Devices folder is returned as it is; without this check
        // it would be among the older copies handed to remove.
        for (const auto& copy : older)
            if (samePlace (copy, item))
                return item;
    }
    if (item.isDirectory() && holds (item, devices))
        return {};

    const auto target = irfiles::uniqueTarget (devices, item.getFileName());
    const bool copied = item.isDirectory() ? irfiles::copyWholeFolder (item, target, packLimits())
                                           : irfiles::copyWholeFile (item, target, packLimits());
    if (! copied)
        return {};
    // Only after a complete copy, so that a failed one leaves the user's old pack in place.
    for (const auto& copy : older)
        if (remove)
            remove (copy);

    // If an old pack held the item's name, the copy went to another name and moves to the plain
    // one now that it is free. If the plain name is still taken, because remove is empty or
    // failed, the copy stays at target.
    const auto plain = devices.getChildFile (item.getFileName());
    if (target != plain && ! plain.exists() && irfiles::moveWithoutReplacing (target, plain))
        return plain;
    return target;
}

juce::String shippedText (const juce::String& productName, const juce::StringArray& shippedNames)
{
    if (shippedNames.isEmpty())
        return {};
    if (shippedNames.size() == 1)
        return shippedNames[0] + " already ships with " + productName + " - not added";
    return shippedNames.joinIntoString (", ") + " already ship with " + productName + " - not added";
}
} // namespace devfiles
