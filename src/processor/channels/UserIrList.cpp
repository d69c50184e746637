/*
 * Picks out impulse-response files, puts them in natural order and derives their short names. A
 * folder scan gathers full paths and hands them to filterIrFiles, which drops the unlisted ones
 * and sorts the rest through sortUserIrs and userIrBefore, down to compareNaturally. The naming
 * functions work on the path text alone and never touch the disk.
 */
#include "processor/channels/UserIrList.h"

#include "appkit/Folders.h"
#include "synth/IrFiles.h"
#include "synth/IrLibrary.h"

#include <algorithm>
#include <vector>

namespace channels
{
namespace
{
// The text after the last separator of either platform's kind.
juce::String fileNameOf (const juce::String& path)
{
    // A missing separator gives -1, so a path with neither kind yields -1 + 1 = 0 and comes back
    // whole.
    const auto at = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (at + 1);
}

juce::String withoutExtension (const juce::String& name)
{
    // Only the last dot counts: "Room.v2.wav" becomes "Room.v2".
    const auto dot = name.lastIndexOfChar ('.');
    return dot < 0 ? name : name.substring (0, dot);
}

// The end of the run of digits that starts at i.
int digitsEnd (const juce::String& s, int i)
{
    while (i < s.length() && juce::CharacterFunctions::isDigit (s[i]))
        ++i;
    return i;
}

// Compares two runs of digits by value: the longer run without leading zeros is larger, and
// runs of the same length compare digit by digit.
int compareNumbers (const juce::String& a, int aStart, int aEnd, const juce::String& b, int bStart, int bEnd)
{
    // Stopping one digit short of the end leaves "000" as "0", so a run of zeros still has a digit
    // to compare.
    while (aStart < aEnd - 1 && a[aStart] == '0')
        ++aStart;
    while (bStart < bEnd - 1 && b[bStart] == '0')
        ++bStart;
    // With leading zeros gone, more digits mean a larger value. The digits are never converted to
    // an integer, so a run of any length cannot overflow.
    if (aEnd - aStart != bEnd - bStart)
        return aEnd - aStart < bEnd - bStart ? -1 : 1;
    for (; aStart < aEnd; ++aStart, ++bStart)
        if (a[aStart] != b[bStart])
            return a[aStart] < b[bStart] ? -1 : 1;
    return 0;
}
} // namespace

bool isListedIrFile (const juce::File& file)
{
    // A size that cannot be read reads as 0 and keeps the file.
    return device::IrLibrary::isIrFile (file) && static_cast<juce::uint64> (file.getSize()) <= irfiles::maxBytes;
}

int compareNaturally (const juce::String& a, const juce::String& b)
{
    int i = 0, j = 0;
    while (i < a.length() && j < b.length())
    {
        // Runs compare by value only where both names have a digit; a digit against a letter falls
        // through to the character comparison. "IR 2" and "IR 10" agree up to the space, then 2
        // against 10 gives -1.
        if (juce::CharacterFunctions::isDigit (a[i]) && juce::CharacterFunctions::isDigit (b[j]))
        {
            const auto aEnd = digitsEnd (a, i), bEnd = digitsEnd (b, j);
            if (const auto order = compareNumbers (a, i, aEnd, b, j, bEnd); order != 0)
                return order;
            // Runs of equal value can differ in length, so each index jumps to its own end: "IR
            // 02" moves i to 5 while "IR 2" moves j to 4, and the two rank alike.
            i = aEnd;
            j = bEnd;
            continue;
        }
        const auto ca = juce::CharacterFunctions::toLowerCase (a[i]);
        const auto cb = juce::CharacterFunctions::toLowerCase (b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is used up without a difference, and the shorter comes first: "Room" before "Room
    // 2".
    if (i < a.length())
        return 1;
    return j < b.length() ? -1 : 0;
}

bool userIrBefore (const juce::String& root, const juce::String& a, const juce::String& b)
{
    if (root.isNotEmpty())
    {
        const juce::File folder (root);
        const auto order = compareNaturally (juce::File (a).getRelativePathFrom (folder),
                                             juce::File (b).getRelativePathFrom (folder));
        if (order != 0)
            return order < 0;
    }
    // Must be false for names that rank alike, since std::stable_sort needs a strict ordering.
    return compareNaturally (fileNameOf (a), fileNameOf (b)) < 0;
}

void sortUserIrs (juce::StringArray& paths, int first, int count, const juce::String& root)
{
    // first is limited before count, whose upper bound depends on it: with 5 paths, first 3 and
    // count 10 sort only the last 2.
    first = juce::jlimit (0, paths.size(), first);
    count = juce::jlimit (0, paths.size() - first, count);
    auto* begin = paths.begin() + first;
    std::stable_sort (begin, begin + count,
                      [&root] (const juce::String& a, const juce::String& b) { return userIrBefore (root, a, b); });
}

juce::StringArray filterIrFiles (const juce::StringArray& paths, const juce::String& root)
{
    juce::StringArray kept;
    for (const auto& path : paths)
        if (juce::File::isAbsolutePath (path) && isListedIrFile (juce::File (path)))
            kept.add (path);
    sortUserIrs (kept, 0, kept.size(), root);
    return kept;
}

juce::StringArray listIrFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                                                            juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                            juce::File::FollowSymlinks::noCycles))
        paths.add (entry.getFile().getFullPathName());
    // The empty root makes userIrBefore skip the relative paths and go by file name alone.
    return filterIrFiles (paths, {});
}

juce::StringArray factorySetIrs (const juce::String& productName)
{
    return mirelka::appkit::setIrNames (mirelka::appkit::factoryFolder(), productName);
}

juce::String plainName (const juce::String& path)
{
    const auto name = withoutExtension (fileNameOf (path));
    const auto digits = digitsEnd (name, 0);
    // A name made only of digits stays whole, so "1960.wav" gives "1960", while "01-Room_A.wav"
    // goes on below to give "Room_A".
    if (digits == 0 || digits == name.length())
        return name;
    int start = digits;
    while (start < name.length() && juce::CharPointer_ASCII ("-_. ").indexOf (name[start]) >= 0)
        ++start;
    return name.substring (start);
}

juce::String displayName (const juce::String& path)
{
    return plainName (path).replaceCharacter ('-', ' ').replaceCharacter ('_', ' ').trim();
}
} // namespace channels
