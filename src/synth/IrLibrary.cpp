/*
 * Builds a sorted tree of the impulse responses below a folder, flattens such a tree to a list,
 * and copies the responses of one folder tree into another without overwriting. Scanning recurses
 * with the real paths of the open folders as its guard against link cycles; counting and
 * flattening then recurse over the finished nodes. Gathering does not use that tree: it runs its
 * own search, which follows no links, and takes two locks before it looks at the destination. Both
 * walks share isIrFile as the test of what counts as a response.
 */
#include "synth/IrLibrary.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>

namespace device
{
namespace
{
// The real path of a folder, or empty when it cannot be resolved.
std::string realPathOf (const juce::File& folder)
{
    // The error_code form reports a path that is missing or cannot be resolved instead of
    // throwing.
    std::error_code error;
    const auto real = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    return error ? std::string() : real.string();
}

// onWalk holds the real paths of the folders being scanned, from the root down: a link back
// to one of them would otherwise recurse without end.
IrLibrary::Node scanFolder (const juce::File& folder, std::vector<std::string>& onWalk)
{
    IrLibrary::Node node { folder, true, {} };
    onWalk.push_back (realPathOf (folder));
    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                    juce::File::FollowSymlinks::yes))
    {
        if (child.isHidden())
            continue;
        if (child.isDirectory())
        {
            const auto real = realPathOf (child);
            // A folder without a real path could not be recognised again further down, so it is
            // not entered either.
            if (real.empty() || std::find (onWalk.begin(), onWalk.end(), real) != onWalk.end())
                continue;
            node.children.push_back (scanFolder (child, onWalk));
        }
        else if (IrLibrary::isIrFile (child))
        {
            node.children.push_back ({ child, false, {} });
        }
    }
    // Only ancestors are refused: once a folder is finished, a sibling that links to it is scanned
    // as a node of its own.
    onWalk.pop_back();
    // Folders come first, and the natural comparison puts "Cab 2" before "Cab 10".
    std::sort (node.children.begin(), node.children.end(), [] (const IrLibrary::Node& a, const IrLibrary::Node& b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return a.file.getFileName().compareNatural (b.file.getFileName(), false) < 0;
    });
    return node;
}

// True when inner is outer or lies below it, comparing real paths so that links and ".."
// cannot hide it.
bool isSameOrInside (const juce::File& inner, const juce::File& outer)
{
    // The weakly canonical form accepts a path whose last parts do not exist yet, as a new
    // destination's may not. A path that cannot be resolved counts as inside, which makes gather
    // refuse to copy.
    std::error_code error;
    const auto in = std::filesystem::weakly_canonical (inner.getFullPathName().toStdString(), error);
    if (error)
        return true;
    const auto out = std::filesystem::weakly_canonical (outer.getFullPathName().toStdString(), error);
    if (error)
        return true;
    // Compares whole path components, not characters: "/a/irs2" is not inside "/a/irs", while
    // "/a/irs/x" uses up all of the outer path and is.
    const auto mismatch = std::mismatch (out.begin(), out.end(), in.begin(), in.end());
    return mismatch.first == out.end();
}

// The name depends only on the full path, so separate processes given the same path meet at the
// same lock.
juce::String lockNameFor (const juce::File& destination)
{
    return "quillmoor.irs." + juce::String::toHexString (destination.getFullPathName().hashCode64());
}

// How long a gather waits for another one into the same destination before giving up.
constexpr int lockWaitMs = 30000;
} // namespace

int IrLibrary::Node::fileCount() const
{
    if (! isFolder)
        return 1;
    int count = 0;
    for (const auto& child : children)
        count += child.fileCount();
    return count;
}

// Appends without clearing result. A node that is itself a file adds nothing, since only children
// are added.
void IrLibrary::Node::collectFiles (juce::Array<juce::File>& result) const
{
    for (const auto& child : children)
    {
        if (child.isFolder)
            child.collectFiles (result);
        else
            result.add (child.file);
    }
}

bool IrLibrary::isIrFile (const juce::File& file)
{
    return file.existsAsFile() && file.hasFileExtension ("wav;aif;aiff") && ! file.getFileName().startsWithChar ('.');
}

IrLibrary::Node IrLibrary::scan (const juce::File& folder)
{
    std::vector<std::string> onWalk;
    return scanFolder (folder, onWalk);
}

juce::Array<juce::File> IrLibrary::files (const juce::File& folder)
{
    juce::Array<juce::File> result;
    scan (folder).collectFiles (result);
    return result;
}

uint64_t IrLibrary::gather (const juce::File& source, const juce::File& destination, const juce::String& label)
{
    if (! source.isDirectory() || isSameOrInside (destination, source))
        return 0;
    // A slash left in the label would act as a folder boundary when the name goes through
    // getChildFile.
    const auto legalLabel = juce::File::createLegalFileName (label.trim());

    juce::Array<juce::File> candidates;
    for (const auto& file : source.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true, "*",
                                                   juce::File::FollowSymlinks::no))
        if (isIrFile (file))
            candidates.add (file);

    // Record locks are per process, so two gathers of this process need the mutex as well.
    static std::mutex processMutex;
    const std::scoped_lock processGuard (processMutex);
    juce::InterProcessLock lock (lockNameFor (destination));
    // Only this lock has a time limit; the mutex above is waited for without one. On a timeout
    // every candidate counts as failed: three files give 3 << 32.
    if (! lock.enter (lockWaitMs))
        return static_cast<uint64_t> (candidates.size()) << 32;

    uint64_t copied = 0;
    uint64_t failed = 0;
    for (const auto& file : candidates)
    {
        const auto first = destination.getChildFile (file.getRelativePathFrom (source));
        const auto folder = first.getParentDirectory();
        auto target = first;
        bool alreadyThere = false;
        // Ends at the first free name or the first identical copy. For "x.wav" and the label "L"
        // it tries "x.wav", "x (L).wav", then "x (L) 2.wav". Because each name tried is also
        // compared by content, a repeated gather finds its earlier renamed copy and adds no
        // further one.
        for (int attempt = 1; target.exists(); ++attempt)
        {
            if (target.existsAsFile() && target.getSize() == file.getSize() && target.hasIdenticalContentTo (file))
            {
                alreadyThere = true;
                break;
            }
            const auto suffix = attempt == 1 ? juce::String() : " " + juce::String (attempt);
            target = folder.getChildFile (file.getFileNameWithoutExtension() + " (" + legalLabel + ")" + suffix
                                          + file.getFileExtension());
        }
        if (alreadyThere)
            continue;
        // The folder is made only when a file is about to go into it, and a failure is counted
        // without stopping the rest.
        if (folder.createDirectory().wasOk() && file.copyFileTo (target))
            ++copied;
        else
            ++failed;
    }
    lock.exit();
    return copied | (failed << 32);
}
} // namespace device
