/*
 * Builds the device menu from a flat pack list and reads it back in menu order. Packs at the top
 * level are grouped by family id into factory and user devices, while a pack in a sub-folder
 * becomes a device of its own inside nested Folder nodes. The tree stores indices and not packs,
 * so it has meaning only beside the unchanged list it was built from. packOrder and entryHolding
 * walk it in the same order: factory, user, then folders depth first.
 */
#include "capture/device/DeviceLibrary.h"

#include <algorithm>

namespace device
{
namespace
{
using Pack = DeviceLibrary::Pack;
using Device = DeviceLibrary::Device;
using Folder = DeviceLibrary::Folder;

// Words split at blanks, line breaks and tabs; two breaks in a row give an empty word.
juce::StringArray wordsOf (const juce::String& text)
{
    juce::StringArray words;
    words.addTokens (text, " \n\r\t", "");
    return words;
}

bool isBlankWord (const juce::String& word) { return word.trim().isEmpty(); }

juce::StringArray withoutBlanks (const juce::StringArray& words)
{
    juce::StringArray kept;
    for (const auto& word : words)
        if (! isBlankWord (word))
            kept.add (word);
    return kept;
}

// Numbers inside names compare by value and case is ignored, so "Amp 2" comes before "amp 10".
bool naturallyBefore (const juce::String& a, const juce::String& b) { return a.compareNatural (b, false) < 0; }

void sortByTitle (std::vector<Device>& devices)
{
    // A stable sort, so devices with equal titles stay in the order of the pack list.
    std::stable_sort (devices.begin(), devices.end(),
                      [] (const Device& a, const Device& b) { return naturallyBefore (a.title, b.title); });
}

// Orders a device's packs, then gives it its title (the words its display names share)
// and a label per pack (its alias, or what its display name adds to the title).
void finish (Device& device, const juce::Array<Pack>& packs)
{
    // Tone type decides first, from clean to modern, and the name only within one tone. Title and
    // labels below are built from this order, so the sort has to come first.
    std::sort (device.packs.begin(), device.packs.end(), [&packs] (int a, int b) {
        const auto& p = packs.getReference (a);
        const auto& q = packs.getReference (b);
        if (p.toneType != q.toneType)
            return p.toneType < q.toneType;
        return naturallyBefore (p.name, q.name);
    });

    juce::StringArray common;
    bool first = true;
    for (const auto index : device.packs)
    {
        const auto words = wordsOf (packs.getReference (index).displayName());
        if (first)
        {
            common = words;
            first = false;
            continue;
        }
        // Cuts common back to the leading words it shares with this name. "Red Lead Edge" and "Red
        // Lead Crunch" leave "Red Lead"; a device with one pack keeps its full name.
        int same = 0;
        while (same < common.size() && same < words.size() && common[same] == words[same])
            ++same;
        common.removeRange (same, common.size() - same);
    }
    // Blanks are dropped only after the comparison. As common is a leading part of each name, its
    // c words are also the first c non-blank words of each name, which the label code below relies
    // on.
    common = withoutBlanks (common);
    const int c = common.size();

    // The pack that sorted first lends its family id or name when the names share no leading word.
    const auto& head = packs.getReference (device.packs.getFirst());
    if (c > 0)
        device.title = common.joinIntoString (" ");
    else if (head.familyId.isNotEmpty())
        device.title = head.familyId;
    else
        device.title = head.displayName();

    // Aliases are used for all packs or for none: one that is empty, or equal to another apart
    // from case, would leave labels that cannot be told apart.
    bool aliasesServe = true;
    juce::StringArray aliases;
    for (const auto index : device.packs)
    {
        const auto& alias = packs.getReference (index).alias;
        if (alias.isEmpty() || aliases.contains (alias, true))
            aliasesServe = false;
        aliases.add (alias);
    }

    device.labels.clear();
    for (const auto index : device.packs)
    {
        const auto& pack = packs.getReference (index);
        if (aliasesServe)
        {
            device.labels.add (pack.alias);
            continue;
        }
        auto words = withoutBlanks (wordsOf (pack.displayName()));
        // With the title "Red Lead", the name "Red Lead Edge" is labelled "Edge". A name with
        // nothing beyond the title is shown in full, so no label is cut to nothing.
        words.removeRange (0, c);
        device.labels.add (words.isEmpty() ? pack.displayName() : words.joinIntoString (" "));
    }
}

// Only packs outside sub-folders are taken, from either the factory or the user side.
std::vector<Device> devicesOf (const juce::Array<Pack>& packs, bool factory)
{
    std::vector<Device> devices;
    // Runs parallel to devices: families[n] is the family of devices[n].
    std::vector<juce::String> families;
    for (int i = 0; i < packs.size(); ++i)
    {
        const auto& pack = packs.getReference (i);
        if (pack.isFactory != factory || ! pack.folders.isEmpty())
            continue;
        if (pack.familyId.isNotEmpty())
        {
            const auto found = std::find (families.begin(), families.end(), pack.familyId);
            if (found != families.end())
            {
                devices[(size_t) (found - families.begin())].packs.add (i);
                continue;
            }
        }
        // An empty id is stored too, to keep both lists in step, but it is never searched for, so
        // each pack without a family gets its own device.
        families.push_back (pack.familyId);
        Device device;
        device.packs.add (i);
        devices.push_back (std::move (device));
    }
    // Titles must exist before sorting, and sorting must wait until grouping is done, since it
    // breaks the match with families.
    for (auto& device : devices)
        finish (device, packs);
    sortByTitle (devices);
    return devices;
}

void addPackOrder (const std::vector<Device>& devices, juce::Array<std::int32_t>& order)
{
    for (const auto& device : devices)
        order.addArray (device.packs);
}

void addPackOrder (const std::vector<Folder>& folders, juce::Array<std::int32_t>& order)
{
    for (const auto& folder : folders)
    {
        addPackOrder (folder.devices, order);
        addPackOrder (folder.folders, order);
    }
}
// The result points into the given vector and is valid only while that vector is left unchanged.
const Device* holding (const std::vector<Device>& devices, std::int32_t packIndex)
{
    for (const auto& device : devices)
        if (device.packs.contains (packIndex))
            return &device;
    return nullptr;
}

const Device* holding (const std::vector<Folder>& folders, std::int32_t packIndex)
{
    for (const auto& folder : folders)
    {
        if (const auto* found = holding (folder.devices, packIndex))
            return found;
        if (const auto* found = holding (folder.folders, packIndex))
            return found;
    }
    return nullptr;
}
} // namespace

// Each pack index lands in exactly one device, so packOrder gives back the whole list without
// repeats.
DeviceLibrary::Tree DeviceLibrary::buildTree (const juce::Array<Pack>& packs)
{
    Tree tree;
    tree.factory = devicesOf (packs, true);
    tree.user = devicesOf (packs, false);

    for (int i = 0; i < packs.size(); ++i)
    {
        const auto& pack = packs.getReference (i);
        if (pack.folders.isEmpty())
            continue;
        // Each pack starts again at the root. Adding a folder may move its siblings but not its
        // parents, so level stays valid during the descent, and folder is taken again after the
        // push.
        auto* level = &tree.folders;
        Folder* folder = nullptr;
        for (const auto& name : pack.folders)
        {
            const auto found = std::find_if (level->begin(), level->end(),
                                             [&name] (const Folder& f) { return f.name == name; });
            if (found != level->end())
                folder = &*found;
            else
            {
                level->push_back (Folder { name, {}, {} });
                folder = &level->back();
            }
            level = &folder->folders;
        }
        Device device;
        device.title = pack.displayName();
        device.packs.add (i);
        device.labels.add (pack.displayName());
        // folder is set here, because packs without folders were skipped and the loop ran at least
        // once.
        folder->devices.push_back (std::move (device));
    }
    sortFolders (tree.folders);
    return tree;
}

void DeviceLibrary::sortFolders (std::vector<Folder>& folders)
{
    std::stable_sort (folders.begin(), folders.end(),
                      [] (const Folder& a, const Folder& b) { return naturallyBefore (a.name, b.name); });
    for (auto& folder : folders)
    {
        sortByTitle (folder.devices);
        sortFolders (folder.folders);
    }
}

const Device* DeviceLibrary::Tree::entryHolding (std::int32_t packIndex) const
{
    if (const auto* found = holding (factory, packIndex))
        return found;
    if (const auto* found = holding (user, packIndex))
        return found;
    return holding (folders, packIndex);
}

juce::Array<std::int32_t> DeviceLibrary::Tree::packOrder() const
{
    juce::Array<std::int32_t> order;
    addPackOrder (factory, order);
    addPackOrder (user, order);
    addPackOrder (folders, order);
    return order;
}
} // namespace device
