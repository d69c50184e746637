#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <limits>

/** File operations on the user's impulse-response folders: bringing in dropped or picked
    files, folders and zip archives, renaming, and the containment test that guards every
    action on the folder. Nothing already there is ever replaced. No state; the calling
    thread (the message thread) waits until the copying is done. */
namespace irfiles
{
/** Largest impulse-response file taken in, in bytes: a cabinet travels inside the session it
    plays in, so a larger file is neither imported nor embedded. */
inline constexpr size_t maxBytes = 8 * 1024 * 1024;

/** The bounds of one import, so that no folder tree or archive can fill the disk or walk
    without end. */
struct Limits
{
    /** Largest single file written; larger ones are skipped. */
    uint64_t fileBytes = maxBytes;
    /** Folder levels entered below a dropped folder. */
    int folderDepth = 16;
    /** Folder children or archive entries looked at in one import; the rest are left out. */
    int entries = 10000;
    /** Bytes written by one import in all; the file that would pass it and all after it are
        left out. */
    uint64_t totalBytes = uint64_t { 1 } << 30;
    /** Files written by one import in all; the walk stops at the file that would pass it. */
    int files = std::numeric_limits<int>::max();
};

/** What one import of several items brought, all of them sharing one set of limits. */
struct Imported
{
    /** Files written. */
    int files = 0;
    /** File names of the items not taken whole: a limit was reached in them, a folder in them
        lay deeper than allowed, or the limits were used up before them. In the order given. */
    juce::StringArray leftOut;
};

/** Brings several dropped or picked items into folder as importFiles does, one after the
    other, within one budget of limits. */
Imported importAll (const juce::Array<juce::File>& items, const juce::File& folder, const Limits& limits = {});

/** Brings one dropped or picked item into folder: an impulse-response file under a free
    name, a folder's impulse responses under a free folder name, or a zip archive's
    impulse responses in a new folder named after its root folder or the archive. Returns
    the number of files written; 0, touching nothing, for anything else. */
int importFiles (const juce::File& item, const juce::File& folder, const Limits& limits = {});

/** The path in folder under which a new entry called name may be created: the name itself
    when free, else name with " 2", " 3" and on put before its first dot. */
juce::File uniqueTarget (const juce::File& folder, const juce::String& name);

/** Copies the impulse-response files of the source tree to the same places below target,
    creating a folder only when a file goes into it. Hidden entries are skipped, a folder
    reached a second time (through a link) is not entered again. Returns the files copied. */
int copyFolder (const juce::File& source, const juce::File& target, const Limits& limits = {});

/** Copies a whole folder tree, every kind of file, to target, which must not exist yet: the
    same bounded walk as copyFolder, entering only folders and files whose resolved path lies
    inside source, so a link out of the tree is left out. All or nothing: when a file cannot
    be copied or a limit is reached, what was written is removed again and false returned. */
bool copyWholeFolder (const juce::File& source, const juce::File& target, const Limits& limits = {});

/** Copies one regular file to target whole or not at all (a hidden sibling replaces nothing
    but target), up to limits.fileBytes. */
bool copyWholeFile (const juce::File& source, const juce::File& target, const Limits& limits = {});

/** Renames item to target, failing instead of replacing an entry that stands at target, even
    one that appeared since the caller looked. */
bool moveWithoutReplacing (const juce::File& item, const juce::File& target);

/** Renames an item inside folder to the cleaned new name, keeping a file's extension. True
    when the item now bears the new name; false for an item outside the folder, an empty
    name or a name already taken. */
bool renameInFolder (const juce::File& folder, const juce::File& item, const juce::String& newName);

/** True when item exists, is not folder itself and lies inside it at any depth, after links
    and ".." are resolved, with letter case compared as the file system does. */
bool isInside (const juce::File& folder, const juce::File& item);

/** What the console takes of a drop or a choice of files. */
struct ConsoleChoice
{
    /** The items to import, in the order given. */
    juce::Array<juce::File> items;
    /** File names of the impulse responses left out for their size, in the order given. */
    juce::StringArray tooLarge;
};

/** The console's filter: every single impulse-response file over maxBytes and every item
    already inside irFolder are left out. */
ConsoleChoice chooseForConsole (const juce::Array<juce::File>& dropped, const juce::File& irFolder);

/** The title of the console's alert about files left out for their size. */
inline constexpr const char* notAddedTitle = "Not added";
/** The button of that alert. */
inline constexpr const char* notAddedButton = "OK";
/** The alert's message naming the files left out for their size. */
juce::String notAddedMessage (const juce::StringArray& tooLarge);
} // namespace irfiles
