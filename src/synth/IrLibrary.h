#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace device
{
/** The user's impulse-response files: the tree of a folder, its files as one list, and the
    gathering of one folder tree into another. Keeps no state; safe from any thread. */
class IrLibrary
{
public:
    /** A folder or a response file of a scanned tree. */
    struct Node
    {
        /** The folder or file. */
        juce::File file;
        /** True for a folder. */
        bool isFolder = false;
        /** A folder's sub-folders, then its files, each in natural name order. */
        std::vector<Node> children;

        /** 1 for a file; for a folder the files anywhere below it (0 for empty ones). */
        int fileCount() const;

        /** Appends the files below this node, each sub-folder's at its place before the
            folder's own files. */
        void collectFiles (juce::Array<juce::File>& result) const;
    };

    /** True for an existing file (not a folder) ending in wav, aif or aiff in any case, whose
        name does not start with a dot. */
    static bool isIrFile (const juce::File& file);

    /** The folder's tree. Hidden entries and files that are not responses are left out; a
        folder reached again through a link to one of its ancestors is not entered. */
    static Node scan (const juce::File& folder);

    /** The response files of the folder's tree, in tree order. */
    static juce::Array<juce::File> files (const juce::File& folder);

    /** Copies the response files below source to the same places below destination; a
        different file already there is kept, and the copy takes the name "base (label).ext",
        then "base (label) 2.ext" and on. Identical copies are skipped. Nothing happens when
        destination is source or lies inside it. Gathers into one destination, from this
        process or another, run one at a time. Returns the number of files copied in the low
        32 bits and of files that failed in the high 32 bits. */
    static uint64_t gather (const juce::File& source, const juce::File& destination, const juce::String& label);

    /** The copied count of a gather's result. */
    static uint32_t copiedOf (uint64_t counts) noexcept { return static_cast<uint32_t> (counts); }
    /** The failed count of a gather's result. */
    static uint32_t failedOf (uint64_t counts) noexcept { return static_cast<uint32_t> (counts >> 32); }
};
} // namespace device
