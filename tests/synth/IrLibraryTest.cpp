/*
 * Runs device::IrLibrary against real temporary folders: the test for response files, the ordered
 * scan tree, the flat file list, and the copying gather with its packed result. Small helpers
 * write files and flatten a tree or folder into strings, so an expectation is a plain ordered
 * list. The gather tests share a fixture whose source and destination folders do not exist until
 * something creates them. The last two tests call gather from two processes and from four threads
 * at once, and check that the calls together copy each file exactly once.
 */
#include "synth/IrLibrary.h"

#include "support/Fixtures.h"
#include "support/RunTogether.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using device::IrLibrary;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

juce::File fileOf (const fs::path& path)
{
    return juce::File (juce::String (path.string()));
}

void write (const fs::path& path, const std::string& bytes)
{
    // An ofstream does not create folders, so without this a nested path would yield no file and
    // no error.
    fs::create_directories (path.parent_path());
    // Opening truncates, so a second write to the same path replaces its bytes; the gather tests
    // use this to change Cab.wav between calls. The temporary stream closes at the end of the
    // statement, before the code under test reads the file.
    std::ofstream (path, std::ios::binary) << bytes;
}

std::string read (const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, so a missing copy shows up as a
    // failed comparison with the expected bytes.
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Each node as "name" or "name/" for a folder, with its children after it indented.
void describe (const IrLibrary::Node& node, const std::string& indent, std::vector<std::string>& out)
{
    // The starting node itself is not listed. Children keep the order the scan gave them, so
    // comparing the lines checks sorting as well as content.
    for (const auto& child : node.children)
    {
        out.push_back (indent + child.file.getFileName().toStdString() + (child.isFolder ? "/" : ""));
        describe (child, indent + "  ", out);
    }
}

std::vector<std::string> treeOf (const fs::path& folder)
{
    std::vector<std::string> out;
    describe (IrLibrary::scan (fileOf (folder)), "", out);
    return out;
}

std::vector<std::string> relativeFiles (const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& file : IrLibrary::files (fileOf (folder)))
        out.push_back (file.getRelativePathFrom (fileOf (folder)).toStdString());
    return out;
}

// Walks the disk directly instead of through IrLibrary, so a hidden or non-response file that
// gather copied by mistake would be seen. Directory iteration has no fixed order, hence the sort.
std::vector<std::string> filesBelow (const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator (folder))
        if (entry.is_regular_file())
            out.push_back (fs::relative (entry.path(), folder).string());
    std::sort (out.begin(), out.end());
    return out;
}

TEST (IrLibrary, IsIrFileTakesResponseFilesOnly)
{
    qmtest::TempDir temp;
    for (const char* name : { "b.wav", "A.WAV", "c.AiFf", "10.aif", "notes.txt", ".x.wav", "wav", "d.wav.bak" })
        write (temp.path() / name, "x");
    // A folder with a response extension: the name alone must not be enough.
    fs::create_directories (temp.path() / "folder.wav");
    const struct
    {
        const char* name;
        bool expected;
    } cases[] = { { "b.wav", true }, { "A.WAV", true }, { "c.AiFf", true }, { "10.aif", true }, { "notes.txt", false }, { ".x.wav", false }, { "wav", false }, { "d.wav.bak", false }, { "folder.wav", false }, { "missing.wav", false } };
    for (const auto& c : cases)
        EXPECT_EQ (IrLibrary::isIrFile (fileOf (temp.path() / c.name)), c.expected) << c.name;
}

TEST (IrLibrary, ScanPutsFoldersFirstThenNaturalOrderAndKeepsEmptyFolders)
{
    qmtest::TempDir temp;
    const auto root = temp.path();
    for (const char* name : { "b.wav", "A.WAV", "10.aif", "9.aif", "notes.txt", ".x.wav" })
        write (root / name, "x");
    fs::create_directories (root / "z");
    write (root / ".hidden" / "h.wav", "x");

    // "z/" leads because folders precede files, whatever their names. Numbers compare by value, so
    // 9 comes before 10, where plain text order would put "10.aif" first. The hidden folder is
    // left out along with the response inside it.
    EXPECT_THAT (treeOf (root), ElementsAre ("z/", "9.aif", "10.aif", "A.WAV", "b.wav"));
    const auto tree = IrLibrary::scan (fileOf (root));
    EXPECT_TRUE (tree.isFolder);
    EXPECT_EQ (tree.file, fileOf (root));
    ASSERT_FALSE (tree.children.empty());
    EXPECT_TRUE (tree.children[0].isFolder);
    EXPECT_THAT (tree.children[0].children, IsEmpty());

    // Case is ignored at both levels: byte order would put "Y2" before "y" and "IR 10" before "ir
    // 2". "Y2" holds no response at any depth, yet it and its empty child stay in the tree.
    write (root / "y" / "IR 10.wav", "x");
    write (root / "y" / "ir 2.wav", "x");
    fs::create_directories (root / "Y2" / "deeper");
    EXPECT_THAT (treeOf (root), ElementsAre ("y/", "  ir 2.wav", "  IR 10.wav", "Y2/", "  deeper/", "z/", "9.aif",
                                             "10.aif", "A.WAV", "b.wav"));
}

TEST (IrLibrary, FilesListsSubFoldersBeforeTheFolderOwnFiles)
{
    qmtest::TempDir temp;
    const auto root = temp.path();
    write (root / "a.wav", "x");
    write (root / "sub" / "inner" / "c.wav", "x");
    write (root / "sub" / "b.wav", "x");
    write (root / "sub" / "skip.txt", "x");
    write (root / "zz" / "d.aiff", "x");
    // The order is depth first: inner/c.wav comes before its parent's b.wav, and the root's own
    // a.wav comes last although its name sorts first.
    EXPECT_THAT (relativeFiles (root), ElementsAre ("sub/inner/c.wav", "sub/b.wav", "zz/d.aiff", "a.wav"));
    EXPECT_THAT (relativeFiles (root / "missing"), IsEmpty());
}

TEST (IrLibrary, LinkLoopsEndTheScanAndListEachFileOnce)
{
    qmtest::TempDir temp;
    const auto root = temp.path() / "IRs";
    write (root / "top.wav", "x");
    write (root / "a" / "x.wav", "x");
    write (root / "a" / "b" / "y.wav", "x");
    // Three kinds of loop: up to the scanned root, from a folder to itself through an absolute
    // target, and a relative "." that resolves to the folder holding the link. Following them
    // without noting visited folders would go round again and repeat files under longer paths.
    fs::create_directory_symlink (root, root / "a" / "b" / "toRoot");
    fs::create_directory_symlink (root / "a", root / "a" / "toParent");
    fs::create_directory_symlink (".", root / "a" / "b" / "self");

    EXPECT_THAT (relativeFiles (root), ElementsAre ("a/b/y.wav", "a/x.wav", "top.wav"));
    // The links do not appear as empty folders either.
    EXPECT_THAT (treeOf (root), ElementsAre ("a/", "  b/", "    y.wav", "  x.wav", "top.wav"));
}

class Gather : public ::testing::Test
{
protected:
    uint64_t gather (const fs::path& from, const fs::path& to, const juce::String& label = "Amp")
    {
        return IrLibrary::gather (fileOf (from), fileOf (to), label);
    }

    // Must stay declared before the two paths, which are initialised from it in declaration order.
    qmtest::TempDir temp;
    const fs::path source = temp.path() / "old";
    const fs::path destination = temp.path() / "shared";
};

TEST_F (Gather, CopiesTheResponseTreeAndSkipsIdenticalCopies)
{
    write (source / "Cab.wav", "cab");
    write (source / "sub" / "Room.aif", "room");
    write (source / "notes.txt", "n");
    write (source / ".hidden.wav", "h");
    write (source / "sub" / ".Trash" / "gone.wav", "g");

    // Comparing the whole packed value with 2 also asserts that nothing failed, since failures sit
    // in the upper 32 bits.
    EXPECT_EQ (gather (source, destination), 2u);
    EXPECT_THAT (filesBelow (destination), ElementsAre ("Cab.wav", "sub/Room.aif"));
    EXPECT_EQ (read (destination / "sub" / "Room.aif"), "room");

    EXPECT_EQ (gather (source, destination), 0u);
    EXPECT_THAT (filesBelow (destination), ElementsAre ("Cab.wav", "sub/Room.aif"));
}

TEST_F (Gather, ADifferentFileThereGetsTheLabelledNames)
{
    write (source / "Cab.wav", "mine");
    write (destination / "Cab.wav", "theirs");

    // Spaces around the label are trimmed, giving "Cab (Amp).wav" and not "Cab (  Amp ).wav". The
    // file already there is never overwritten.
    EXPECT_EQ (gather (source, destination, "  Amp "), 1u);
    EXPECT_EQ (read (destination / "Cab (Amp).wav"), "mine");
    EXPECT_EQ (read (destination / "Cab.wav"), "theirs");

    write (source / "Cab.wav", "mine, longer");
    // Both the plain and the labelled name now hold other bytes, so the next free name gets the
    // number 2.
    EXPECT_EQ (gather (source, destination, "Amp"), 1u);
    EXPECT_EQ (read (destination / "Cab (Amp) 2.wav"), "mine, longer");
    EXPECT_EQ (read (destination / "Cab (Amp).wav"), "mine");

    // The same bytes as one labelled copy: already there.
    write (source / "Cab.wav", "mine");
    EXPECT_EQ (gather (source, destination, "Amp"), 0u);
    // A space sorts before a dot, which puts the numbered copy first.
    EXPECT_THAT (filesBelow (destination), ElementsAre ("Cab (Amp) 2.wav", "Cab (Amp).wav", "Cab.wav"));

    // The label is made a legal part of a file name first.
    write (source / "Cab.wav", "other");
    // The slash and colon are dropped, so "A/m:p" becomes "Amp" and joins the same series; the
    // plain labelled name and number 2 are taken, which leads to 3.
    EXPECT_EQ (gather (source, destination, "A/m:p"), 1u);
    EXPECT_EQ (read (destination / "Cab (Amp) 3.wav"), "other");
    EXPECT_EQ (filesBelow (destination).size(), 4u);
}

TEST_F (Gather, IntoItselfOrItsOwnSubFolderDoesNothing)
{
    write (source / "Cab.wav", "cab");
    write (source / "sub" / "Room.wav", "room");
    // Copying into a folder below the source would add responses to the very tree being gathered,
    // so the call does nothing, whether or not that folder exists yet.
    EXPECT_EQ (gather (source, source / "sub"), 0u);
    EXPECT_EQ (gather (source, source / "new" / "deeper"), 0u);
    EXPECT_EQ (gather (source, source), 0u);
    // The source spelled another way must still be recognised as the source.
    EXPECT_EQ (gather (source, source / "sub" / ".."), 0u);
    EXPECT_EQ (gather (temp.path() / "missing", destination), 0u);
    EXPECT_THAT (filesBelow (source), ElementsAre ("Cab.wav", "sub/Room.wav"));
    // A missing source must not leave an empty destination behind.
    EXPECT_FALSE (fs::exists (destination));
}

TEST_F (Gather, CountsPackCopiedLowAndFailedHigh)
{
    for (int i = 0; i < 3; ++i)
        write (source / ("ir" + std::to_string (i) + ".wav"), std::string (10 + static_cast<size_t> (i), 'a'));
    write (source / "blocked" / "x.wav", "x");
    // A file where a destination sub-folder must go: its folder cannot be created.
    write (destination / "blocked", "file");

    const auto counts = gather (source, destination);
    EXPECT_EQ (IrLibrary::copiedOf (counts), 3u);
    EXPECT_EQ (IrLibrary::failedOf (counts), 1u);
    // Failures are in the high half and copies in the low half: one failure and three copies make
    // 4294967296 + 3. The blocked folder does not stop the other files. The one is a 64-bit value
    // because shifting a 32-bit int by 32 is undefined.
    EXPECT_EQ (counts, (uint64_t { 1 } << 32) | 3u);
}

TEST_F (Gather, AReadOnlyDestinationCountsAsFailed)
{
    write (source / "a.wav", "a");
    write (source / "b.wav", "b");
    fs::path readOnly = destination;
    if (::geteuid() == 0)
        readOnly = "/proc/quillmoor-ir-gather"; // permissions do not stop root
    else
    {
        fs::create_directories (readOnly);
        // Read and execute let gather list and enter the folder but create nothing in it. Root
        // would ignore that, so it gets a path under /proc, where new folders cannot be made.
        fs::permissions (readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    }
    // Both files count as failed and none as copied, so the low half is zero.
    EXPECT_EQ (gather (source, readOnly), uint64_t { 2 } << 32);
    if (::geteuid() != 0)
        fs::permissions (readOnly, fs::perms::owner_all);
}

TEST_F (Gather, TwoProcessesIntoOneDestinationTakeTurns)
{
    // Large enough that a copy still being written would look like a different file.
    std::mt19937 random (7);
    for (int i = 0; i < 24; ++i)
    {
        std::string bytes (256 * 1024, '\0');
        for (auto& b : bytes)
            b = static_cast<char> (random());
        write (source / ("ir" + std::to_string (i) + ".wav"), bytes);
    }
    // One pipe holds the child back until the parent is ready; the other returns the child's
    // counts, since memory is not shared after a fork.
    int start[2], result[2];
    ASSERT_EQ (::pipe (start), 0);
    ASSERT_EQ (::pipe (result), 0);
    // Files and pipes must exist before this, so that the child inherits the descriptors and finds
    // a complete source.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        char go = 0;
        // Blocks until the parent sends its byte. Every path of the child ends in _exit, so it
        // never runs the fixture's teardown or destructors on the folder the parent is still
        // using.
        if (::read (start[0], &go, 1) != 1)
            ::_exit (2);
        const uint64_t counts = IrLibrary::gather (fileOf (source), fileOf (destination), "Amp");
        const bool sent = ::write (result[1], &counts, sizeof (counts)) == static_cast<ssize_t> (sizeof (counts));
        ::_exit (sent ? 0 : 3);
    }
    ASSERT_EQ (::write (start[1], "g", 1), 1);
    const auto mine = gather (source, destination);
    // Starts with all bits set, so a failed read shows as a huge failure count instead of passing
    // as zero.
    uint64_t theirs = ~uint64_t { 0 };
    EXPECT_EQ (::read (result[0], &theirs, sizeof (theirs)), static_cast<ssize_t> (sizeof (theirs)));
    int status = -1;
    ::waitpid (child, &status, 0);
    for (int fd : { start[0], start[1], result[0], result[1] })
        ::close (fd);

    EXPECT_EQ (status, 0);
    EXPECT_EQ (IrLibrary::failedOf (mine) + IrLibrary::failedOf (theirs), 0u);
    // How the files are split between the processes is open, but the sum is not: a half-written
    // copy taken for a different file would add a labelled one and push the total above 24.
    EXPECT_EQ (IrLibrary::copiedOf (mine) + IrLibrary::copiedOf (theirs), 24u);
    EXPECT_EQ (filesBelow (destination).size(), 24u);
    for (int i = 0; i < 24; ++i)
    {
        const auto name = "ir" + std::to_string (i) + ".wav";
        EXPECT_EQ (read (destination / name), read (source / name)) << name;
    }
}
// Covers what two processes cannot: a lock owned by the whole process would not keep its threads
// apart. The "sub" folder is also absent at first, so its creation is contended too.
TEST (GatherConcurrency, FourThreadsIntoOneDestinationCopyEachFileOnce)
{
    qmtest::TempDir temp;
    const auto source = temp.path() / "old";
    const auto destination = temp.path() / "shared";
    std::mt19937 random (11);
    for (int i = 0; i < 12; ++i)
    {
        std::string bytes (128 * 1024, '\0');
        for (auto& b : bytes)
            b = static_cast<char> (random());
        write (source / "sub" / ("ir" + std::to_string (i) + ".wav"), bytes);
    }
    std::vector<uint64_t> counts (4, 0);
    qmtest::runTogether (4, [&] (int t) {
        // Each thread writes only its own slot of a vector sized beforehand, so no lock is needed.
        counts[static_cast<size_t> (t)] = IrLibrary::gather (fileOf (source), fileOf (destination), "Amp");
    });
    uint64_t copied = 0, failed = 0;
    for (const auto c : counts)
    {
        copied += IrLibrary::copiedOf (c);
        failed += IrLibrary::failedOf (c);
    }
    EXPECT_EQ (copied, 12u);
    EXPECT_EQ (failed, 0u);
    EXPECT_EQ (filesBelow (destination).size(), 12u);
}
} // namespace
