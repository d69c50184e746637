#include "synth/IrFiles.h"

#include "synth/IrLibrary.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#if JUCE_LINUX
#include <fcntl.h>
#endif

namespace irfiles
{
namespace
{
namespace fs = std::filesystem;

// The buffer between an archive entry or a source file and the file written.
constexpr int copyBufferBytes = 16384;

bool isZip (const juce::File& file)
{
    return file.existsAsFile() && file.hasFileExtension ("zip");
}

fs::path pathOf (const juce::File& file)
{
    return fs::path (file.getFullPathName().toStdString());
}

// The path with links and ".." resolved, or empty when it cannot be (a missing item).
fs::path realPathOf (const juce::File& file)
{
    std::error_code error;
    auto real = fs::canonical (pathOf (file), error);
    return error ? fs::path() : real;
}

// As realPathOf for a path that may not exist yet: its existing part resolved.
fs::path plannedPathOf (const juce::File& file)
{
    std::error_code error;
    auto real = fs::weakly_canonical (pathOf (file), error);
    return error ? fs::path() : real;
}

bool sameComponent (const fs::path& a, const fs::path& b)
{
    if (juce::File::areFileNamesCaseSensitive())
        return a == b;
    return juce::String (a.string()).equalsIgnoreCase (juce::String (b.string()));
}

// True when inner is outer or lies below it; both are resolved paths.
bool isWithin (const fs::path& inner, const fs::path& outer)
{
    auto in = inner.begin();
    for (auto out = outer.begin(); out != outer.end(); ++out, ++in)
    {
        // A trailing separator leaves an empty last component on the outer path.
        if (out->empty() && std::next (out) == outer.end())
            return true;
        if (in == inner.end() || ! sameComponent (*in, *out))
            return false;
    }
    return true;
}

// What one import has used of its limits.
struct Budget
{
    const Limits& limits;
    int entriesSeen = 0;
    uint64_t bytesWritten = 0;
    int filesWritten = 0;
    bool exhausted = false;
    // A folder was left out for its depth since this was last cleared.
    bool tooDeep = false;

    // False once the import has looked at as many entries as it may.
    bool takeEntry() noexcept
    {
        if (entriesSeen >= limits.entries)
            exhausted = true;
        else
            ++entriesSeen;
        return ! exhausted;
    }

    // The most bytes the next file may have.
    uint64_t fileCap() const noexcept
    {
        const auto left = limits.totalBytes > bytesWritten ? limits.totalBytes - bytesWritten : 0;
        return std::min (limits.fileBytes, left);
    }
};

// Writes the stream to target whole or not at all: the bytes go to a hidden sibling first,
// which replaces target only once complete. A stream stating more than the budget allows
// writes nothing; one that runs past its stated size (an archive entry that lies) or past
// the budget stops there and writes nothing, as does one that ends short of it.
bool copyStream (juce::InputStream& in, const juce::File& target, Budget& budget)
{
    if (budget.filesWritten >= budget.limits.files)
    {
        budget.exhausted = true;
        return false;
    }
    const auto stated = in.getTotalLength();
    if (stated >= 0 && static_cast<uint64_t> (stated) > budget.fileCap())
        return false;
    const auto cap = stated >= 0 ? static_cast<uint64_t> (stated) : budget.fileCap();

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    uint64_t written = 0;
    {
        // Unbuffered, so that every write reports its own failure; the copy has its own
        // buffer. No sync to disk: the source is still there should the copy be lost.
        juce::FileOutputStream out (temporary.getFile(), 0);
        if (! out.openedOk())
            return false;
        juce::HeapBlock<char> buffer (copyBufferBytes);
        for (;;)
        {
            const auto got = in.read (buffer.get(), copyBufferBytes);
            if (got <= 0)
                break;
            written += static_cast<uint64_t> (got);
            if (written > cap || ! out.write (buffer.get(), static_cast<size_t> (got)))
                return false;
        }
    }
    if (stated >= 0 && written != cap)
        return false;
    if (! temporary.overwriteTargetFileWithTemporary())
        return false;
    budget.bytesWritten += written;
    ++budget.filesWritten;
    return true;
}

bool copyFile (const juce::File& source, const juce::File& target, Budget& budget)
{
    // A pipe or device named like a response would block the read for ever.
    std::error_code error;
    if (! fs::is_regular_file (pathOf (source), error) || static_cast<uint64_t> (source.getSize()) > budget.fileCap())
        return false;
    juce::FileInputStream in (source);
    return in.openedOk() && copyStream (in, target, budget);
}

// One folder walk: the folders already entered, by resolved path, and the target tree,
// which is never walked even when it lies inside the source.
struct Walk
{
    Budget& budget;
    fs::path target;
    std::vector<fs::path> walked;
    // A whole copy takes every file, stays inside the source's resolved tree and fails as a
    // whole when any file or limit fails.
    bool whole = false;
    fs::path root;
    bool failed = false;
};

int copyTree (const juce::File& source, const juce::File& target, int depth, Walk& walk)
{
    const auto real = realPathOf (source);
    if (real.empty() || (! walk.target.empty() && isWithin (real, walk.target)))
        return 0;
    if (walk.whole && ! isWithin (real, walk.root))
        return 0;
    for (const auto& done : walk.walked)
        if (sameComponent (done, real))
            return 0;
    walk.walked.push_back (real);

    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (source, false, "*", juce::File::findFilesAndDirectories))
    {
        if (! walk.budget.takeEntry())
            break;
        if (entry.isHidden())
            continue;
        const auto child = entry.getFile();
        if (entry.isDirectory())
        {
            if (depth < walk.budget.limits.folderDepth)
                count += copyTree (child, target.getChildFile (child.getFileName()), depth + 1, walk);
            else
            {
                walk.failed = walk.whole;
                walk.budget.tooDeep = true;
            }
            if (walk.budget.exhausted || walk.failed)
                break;
        }
        else if (walk.whole)
        {
            const auto realChild = realPathOf (child);
            if (realChild.empty() || ! isWithin (realChild, walk.root))
                continue;
            if ((! target.isDirectory() && target.createDirectory().failed())
                || ! copyFile (child, target.getChildFile (child.getFileName()), walk.budget))
            {
                walk.failed = true;
                break;
            }
            ++count;
        }
        else if (device::IrLibrary::isIrFile (child))
        {
            if (! target.isDirectory() && target.createDirectory().failed())
                continue;
            if (copyFile (child, target.getChildFile (child.getFileName()), walk.budget))
                ++count;
            else if (walk.budget.exhausted)
                break;
        }
    }
    return count;
}

int copyFolderWithin (const juce::File& source, const juce::File& target, Budget& budget)
{
    Walk walk { budget, plannedPathOf (target), {}, false, {}, false };
    return copyTree (source, target, 0, walk);
}

bool copyWholeWithin (const juce::File& source, const juce::File& target, Budget& budget)
{
    if (target.exists())
        return false;
    Walk walk { budget, plannedPathOf (target), {}, true, realPathOf (source), false };
    if (walk.root.empty() || ! source.isDirectory())
        return false;
    copyTree (source, target, 0, walk);
    // An empty source still gives a folder; a partial copy leaves nothing behind.
    if (! walk.failed && ! budget.exhausted && (target.isDirectory() || target.createDirectory().wasOk()))
        return true;
    target.deleteRecursively();
    return false;
}

juce::String cleanName (const juce::String& name)
{
    return juce::File::createLegalFileName (name.trim());
}

// An accepted archive entry: its index and its cleaned path components.
struct Record
{
    int index = 0;
    juce::StringArray parts;
};

// The entry's cleaned components, or none when the entry is to be skipped: every component
// must be non-empty and not start with a dot, so that no entry can name a place outside the
// destination ("..", an absolute path, a drive letter loses its colon).
juce::StringArray cleanParts (const juce::String& name)
{
    juce::StringArray parts;
    const auto slashed = name.replaceCharacter ('\\', '/');
    int start = 0;
    for (;;)
    {
        const auto end = slashed.indexOfChar (start, '/');
        const auto part = cleanName (slashed.substring (start, end < 0 ? slashed.length() : end));
        if (part.isEmpty() || part.startsWithChar ('.'))
            return {};
        parts.add (part);
        if (end < 0)
            return parts;
        start = end + 1;
    }
}

bool isIrEntryName (const juce::String& name)
{
    const auto lower = name.toLowerCase();
    return lower.endsWith (".wav") || lower.endsWith (".aif") || lower.endsWith (".aiff");
}

int extractZip (const juce::File& archive, const juce::File& folder, Budget& budget)
{
    juce::ZipFile zip (archive);
    std::vector<Record> kept;
    for (int i = 0; i < zip.getNumEntries() && budget.takeEntry(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr || entry->isSymbolicLink || entry->filename.endsWithChar ('/')
            || ! isIrEntryName (entry->filename))
            continue;
        auto parts = cleanParts (entry->filename);
        if (! parts.isEmpty())
            kept.push_back ({ i, std::move (parts) });
    }
    if (kept.empty())
        return 0;

    bool hasRoot = true;
    for (const auto& record : kept)
        hasRoot = hasRoot && record.parts.size() >= 2 && record.parts[0] == kept.front().parts[0];
    const auto name = hasRoot ? kept.front().parts[0] : cleanName (archive.getFileName().dropLastCharacters (4));
    if (name.isEmpty() || name.startsWithChar ('.'))
        return 0;
    const auto destination = uniqueTarget (folder, name);

    int count = 0;
    for (const auto& record : kept)
    {
        auto target = destination;
        for (int p = hasRoot ? 1 : 0; p < record.parts.size(); ++p)
            target = target.getChildFile (record.parts[p]);
        // The cleaned components cannot climb out; this guards the rule itself.
        if (! target.isAChildOf (destination))
            continue;
        if (static_cast<uint64_t> (zip.getEntry (record.index)->uncompressedSize) > budget.fileCap())
            continue;
        if (target.getParentDirectory().createDirectory().failed())
            continue;
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (record.index));
        if (in != nullptr && copyStream (*in, target, budget))
            ++count;
        else if (budget.exhausted)
            break;
    }
    return count;
}

} // namespace

bool moveWithoutReplacing (const juce::File& item, const juce::File& target)
{
#if JUCE_LINUX
    return ::renameat2 (AT_FDCWD, item.getFullPathName().toRawUTF8(), AT_FDCWD, target.getFullPathName().toRawUTF8(),
                        RENAME_NOREPLACE)
           == 0;
#else
    return ! target.exists() && item.moveFileTo (target);
#endif
}

bool copyWholeFolder (const juce::File& source, const juce::File& target, const Limits& limits)
{
    Budget budget { limits };
    return copyWholeWithin (source, target, budget);
}

bool copyWholeFile (const juce::File& source, const juce::File& target, const Limits& limits)
{
    Budget budget { limits };
    return ! target.exists() && copyFile (source, target, budget);
}

namespace
{
int importWithin (const juce::File& item, const juce::File& folder, Budget& budget)
{
    if (device::IrLibrary::isIrFile (item))
    {
        if (! folder.isDirectory() && folder.createDirectory().failed())
            return 0;
        return copyFile (item, uniqueTarget (folder, item.getFileName()), budget) ? 1 : 0;
    }
    if (item.isDirectory())
        return copyFolderWithin (item, uniqueTarget (folder, item.getFileName()), budget);
    if (isZip (item))
        return extractZip (item, folder, budget);
    return 0;
}

} // namespace

int importFiles (const juce::File& item, const juce::File& folder, const Limits& limits)
{
    Budget budget { limits };
    return importWithin (item, folder, budget);
}

Imported importAll (const juce::Array<juce::File>& items, const juce::File& folder, const Limits& limits)
{
    Budget budget { limits };
    Imported result;
    for (const auto& item : items)
    {
        if (budget.exhausted)
        {
            result.leftOut.add (item.getFileName());
            continue;
        }
        budget.tooDeep = false;
        result.files += importWithin (item, folder, budget);
        // The budget runs out only when something more was there to take.
        if (budget.tooDeep || budget.exhausted)
            result.leftOut.add (item.getFileName());
    }
    return result;
}

juce::File uniqueTarget (const juce::File& folder, const juce::String& name)
{
    auto candidate = folder.getChildFile (name);
    if (! candidate.exists())
        return candidate;
    const auto dot = name.indexOfChar ('.');
    const auto base = dot < 0 ? name : name.substring (0, dot);
    const auto tail = dot < 0 ? juce::String() : name.substring (dot);
    for (int n = 2;; ++n)
    {
        candidate = folder.getChildFile (base + " " + juce::String (n) + tail);
        if (! candidate.exists())
            return candidate;
    }
}

int copyFolder (const juce::File& source, const juce::File& target, const Limits& limits)
{
    Budget budget { limits };
    return copyFolderWithin (source, target, budget);
}

bool renameInFolder (const juce::File& folder, const juce::File& item, const juce::String& newName)
{
    if (! isInside (folder, item))
        return false;
    auto name = cleanName (newName);
    // A name starting with a dot would hide the item from every list.
    if (name.isEmpty() || name.startsWithChar ('.'))
        return false;
    if (! item.isDirectory())
    {
        const auto itemName = item.getFileName();
        const auto extension = itemName.contains (".") ? itemName.fromLastOccurrenceOf (".", true, false) : juce::String();
        if (name.containsChar ('.'))
            name = name.upToLastOccurrenceOf (".", false, false);
        if (name.isEmpty())
            return false;
        name += extension;
    }
    const auto target = item.getSiblingFile (name);
    if (target.getFullPathName() == item.getFullPathName())
        return true;
    if (target.exists())
    {
        // On a file system that ignores case, a change of case alone names the item itself;
        // the framework's move would delete the target first, so rename it in place.
        std::error_code error;
        if (! target.getFullPathName().equalsIgnoreCase (item.getFullPathName())
            || ! fs::equivalent (pathOf (target), pathOf (item), error))
            return false;
        fs::rename (pathOf (item), pathOf (target), error);
        return ! error;
    }
    return moveWithoutReplacing (item, target);
}

bool isInside (const juce::File& folder, const juce::File& item)
{
    if (item == juce::File() || folder == juce::File() || ! item.exists())
        return false;
    const auto realItem = realPathOf (item);
    const auto realFolder = realPathOf (folder);
    if (realItem.empty() || realFolder.empty() || sameComponent (realItem, realFolder))
        return false;
    return isWithin (realItem, realFolder);
}

ConsoleChoice chooseForConsole (const juce::Array<juce::File>& dropped, const juce::File& irFolder)
{
    ConsoleChoice choice;
    for (const auto& item : dropped)
    {
        if (isInside (irFolder, item))
            continue;
        if (device::IrLibrary::isIrFile (item) && static_cast<uint64_t> (item.getSize()) > maxBytes)
            choice.tooLarge.add (item.getFileName());
        else
            choice.items.add (item);
    }
    return choice;
}

juce::String notAddedMessage (const juce::StringArray& tooLarge)
{
    return tooLarge.joinIntoString ("\n") + "\n\nA cabinet is kept inside the session it plays in, and an IR over "
           + juce::String (static_cast<int> (maxBytes / (1024 * 1024))) + " MB does not fit.";
}
} // namespace irfiles
