#pragma once

#include "capture/rig/Rig.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace device
{
/** Tone type of a pack; the device tree orders a device's packs by it. */
enum class ToneType : std::int32_t
{
    clean = 0,
    edge = 1,
    crunch = 2,
    hiGain = 3,
    modern = 4
};

/** Start positions of a capture pack's controls. */
struct StartSettings
{
    /** The six knob values, 0..1. */
    std::array<float, 6> knobs { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    /** The two selector positions. */
    std::array<int, 2> selectors { 0, 0 };
};

/** Finds the capture packs a product can play (factory packs named by its set list, and
    the user's Devices folder) and reads files out of them. Holds no state: every scan reads
    the disk again. */
struct DeviceLibrary
{
    /** Where a pack's capture belongs in the chain; as a filter, which packs to keep. */
    enum class Slot : std::int32_t
    {
        pedal = 0,
        preamp = 1,
        any = 2,
        unknown = 3
    };

    /** One capture pack: a rig archive, a pack folder or a single model. A plain value,
        never changed once scan returns it. */
    struct Pack
    {
        /** The pack's name. */
        juce::String name;
        /** A second name: the rig's name, or the model's "alias" tag. */
        juce::String alias;
        /** The archive, the pack folder or the model file. */
        juce::File file;
        /** The pack is a ".varnelrig.zip" archive. */
        bool isArchive = false;
        /** The pack is a single ".nam" or ".namz" model. */
        bool isModel = false;
        /** The pack was found in the factory folder. */
        bool isFactory = false;
        /** A ToneType value. */
        std::int32_t toneType = (std::int32_t) ToneType::clean;
        /** A Slot value. */
        std::int32_t slot = (std::int32_t) Slot::any;
        /** The rig's rig_id, trimmed; empty for a single model. */
        juce::String rigId;
        /** The rig's family_id, trimmed; empty for a single model. */
        juce::String familyId;
        /** Sub-folders between the Devices folder and the pack, outermost first. */
        juce::StringArray folders;
        /** Last modification of file, ms since 1970; 0 when unknown and for a single model. */
        std::int64_t modified = 0;
        /** The rig description; for a single model, one nam stage made from its tags. */
        Rig rig;

        /** The name, or the alias when the name is empty. */
        const juce::String& displayName() const noexcept { return name.isEmpty() ? alias : name; }
        /** The bytes of one file of the pack (a single model gives its file whatever the
            name); empty when missing, unreadable, over the read limit or outside the pack. */
        juce::MemoryBlock readFile (const juce::String& fileName) const;
        /** Start positions of the controls of the rig's first nam stage. */
        StartSettings startSettings() const;
    };

    /** One entry of the device menu: packs of one family under one title. */
    struct Device
    {
        /** Menu text. */
        juce::String title;
        /** Pack indices in device order; never empty. */
        juce::Array<std::int32_t> packs;
        /** One label per pack, same order. */
        juce::StringArray labels;
    };

    /** A user sub-folder of the Devices folder that holds packs somewhere below it. */
    struct Folder
    {
        /** The folder's name on disk. */
        juce::String name;
        /** One device per pack lying directly in the folder, sorted by title. */
        std::vector<Device> devices;
        /** Sub-folders holding packs, sorted by name. */
        std::vector<Folder> folders;
    };

    /** The device menu of a pack list; pack indices refer to that list. */
    struct Tree
    {
        /** Devices of factory packs, sorted by title. */
        std::vector<Device> factory;
        /** Devices of user packs directly in the Devices folder, sorted by title. */
        std::vector<Device> user;
        /** User sub-folders holding packs, sorted by name. */
        std::vector<Folder> folders;

        /** Pack indices from the top of the menu to the bottom. */
        juce::Array<std::int32_t> packOrder() const;
        /** The first device listing the pack index: factory devices, then user devices, then
            the folders depth first (a folder's own devices before its sub-folders); null when
            none does. Points into this tree. */
        const Device* entryHolding (std::int32_t packIndex) const;
    };

    /** Builds the device tree of a pack list. */
    static Tree buildTree (const juce::Array<Pack>& packs);
    /** Sorts folders by name, and each folder's devices by title and sub-folders, recursively. */
    static void sortFolders (std::vector<Folder>& folders);

    /** The product's packs in device-tree order, unknown slots removed, superseded packs
        dropped on request, filtered by slot (any keeps all). */
    static juce::Array<Pack> scan (const juce::String& productName, Slot filter, bool dropSuperseded);
    /** Appends the packs of one folder, descending depth levels of sub-folders; a set list
        (may be null) limits the folder's own entries to the names it holds. */
    static void scanFolder (const juce::File& folder, bool factory, juce::Array<Pack>& packs,
                            const juce::StringArray& folderPath, int depth, const juce::StringArray* setList);
    /** The product's maker folder / "Devices", created when missing. */
    static juce::File userDevicesFolder (const juce::String& productName);

    /** A slot word (trimmed, any case) to its slot; the empty word is any, others unknown. */
    static Slot slotOf (const std::string& text);
    /** A tone word (trimmed, any case) to its tone type; unknown words are clean. */
    static ToneType toneTypeOf (const std::string& text);

    /** Destroys the packs and frees the array's storage. */
    static void clearPacks (juce::Array<Pack>& packs);

private:
    static void scanFolder (const juce::File& folder, bool factory, juce::Array<Pack>& packs,
                            const juce::StringArray& folderPath, int depth, const juce::StringArray* setList,
                            std::set<std::string>& walked);
};
} // namespace device
