/*
 * Runs the irfiles functions against real files in a temporary folder and judges them by what is
 * then on disk. Inputs are made with outside tools: sox writes the responses, and Python's zipfile
 * writes archives, including names and sizes that an ordinary packer would not produce. Most tests
 * build a Places, import from its source side into its IR folder, and compare the returned count
 * with a sorted listing of that folder. The rules checked throughout are that nothing existing is
 * replaced, nothing lands outside the IR folder, and the limits on size, count and depth hold.
 * sox, python3 and a POSIX system with a case-sensitive file system are required.
 */
#include "synth/IrFiles.h"

#include "support/Fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// An empty path becomes an empty juce::File, which some cases use as an item that names nothing.
juce::File fileOf (const fs::path& path)
{
    return juce::File (juce::String (path.string()));
}

// Single quotes make the shell take spaces, backslashes and question marks literally, which the
// archive entry names rely on. The text itself must not contain a single quote.
std::string shellQuoted (const std::string& text)
{
    return "'" + text + "'";
}

std::string shellQuoted (const fs::path& path)
{
    return shellQuoted (path.string());
}

// A short sine response written by sox, in the format its extension names.
void soxWrite (const fs::path& path, const char* frequency = "1000")
{
    fs::create_directories (path.parent_path());
    const auto command = "sox -q -n -r 48000 -c 1 -b 24 " + shellQuoted (path) + " synth 0.01 sine " + frequency;
    // A fatal assertion leaves only this helper. The calling test is marked as failed but carries
    // on.
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
}

// The stream is a temporary, so it is closed by the end of the statement and the bytes are in
// place for the next command that opens the file.
void writeBytes (const fs::path& path, const std::string& bytes)
{
    fs::create_directories (path.parent_path());
    std::ofstream (path, std::ios::binary) << bytes;
}

// A sox response padded with zeros to exactly size bytes.
void soxWriteOfSize (const fs::path& path, std::uintmax_t size)
{
    soxWrite (path);
    // Growing a file this way fills it with zeros. A size below that of the sox output, about 1.5
    // KB, would cut it instead.
    fs::resize_file (path, size);
}

// A file that cannot be opened reads as an empty string.
std::string read (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Every entry below folder, relative, folders marked with a trailing "/", sorted.
std::vector<std::string> listing (const fs::path& folder)
{
    // A missing folder lists as empty, since the directory iterator would throw on it.
    std::vector<std::string> out;
    if (! fs::exists (folder))
        return out;
    for (const auto& entry : fs::recursive_directory_iterator (folder))
        out.push_back (fs::relative (entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
    // Directory iteration has no set order, so sorting is what makes listings comparable. The
    // order is by bytes: "Cabs 2/" comes before "Cabs/" because a space sorts before a slash, and
    // expected lists have to follow that.
    std::sort (out.begin(), out.end());
    return out;
}

// Writes a zip with Python's zipfile, which stores any name as given ("../x.wav" too). Each
// entry's bytes come from a file or, for "zeros:N", N zero bytes.
void writeZip (const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // The arguments after the archive are pairs of name and source, picked apart by taking every
    // second one. Building each ZipInfo by hand and using writestr is what lets the stored name
    // differ from any real path.
    std::string script = "import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                         "a = sys.argv[2:]\n"
                         "for name, src in zip(a[0::2], a[1::2]):\n"
                         "    data = bytes(int(src[6:])) if src.startswith('zeros:') else open(src, 'rb').read()\n"
                         "    z.writestr(zipfile.ZipInfo(name), data, zipfile.ZIP_DEFLATED)\n"
                         "z.close()\n";
    const auto scriptPath = archive.parent_path() / "make_zip.py";
    writeBytes (scriptPath, script);
    std::string command = "python3 " + shellQuoted (scriptPath) + " " + shellQuoted (archive);
    for (const auto& [name, source] : entries)
        command += " " + shellQuoted (name) + " " + shellQuoted (source);
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
    // Removed so that the helper script does not show up among the source files that a test
    // imports or lists.
    fs::remove (scriptPath);
}

// Rewrites the uncompressed size that the archive's first entry states, in its local and
// central headers, so the entry inflates to far more than it claims.
void understateFirstEntry (const fs::path& archive, uint32_t statedBytes)
{
    // Offsets 22 and 24 are where the ZIP format keeps the uncompressed size in the local and the
    // central header. Both must be changed, or a reader could still learn the true size from the
    // other one. The compressed size and the data stay as they were, so the entry still inflates.
    std::string script = "import sys, struct\n"
                         "p = sys.argv[1]; b = bytearray(open(p, 'rb').read()); n = int(sys.argv[2])\n"
                         "l = b.find(b'PK\\x03\\x04'); struct.pack_into('<I', b, l + 22, n)\n"
                         "c = b.find(b'PK\\x01\\x02'); struct.pack_into('<I', b, c + 24, n)\n"
                         "open(p, 'wb').write(b)\n";
    const auto scriptPath = archive.parent_path() / "patch_zip.py";
    writeBytes (scriptPath, script);
    const auto command = "python3 " + shellQuoted (scriptPath) + " " + shellQuoted (archive) + " " + std::to_string (statedBytes);
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
    fs::remove (scriptPath);
}

// A temporary place with a source side and the user's IR folder.
struct Places
{
    // Must stay the first member: source and irs are initialised from it, and members are
    // initialised in the order of their declaration.
    qmtest::TempDir temp;
    fs::path source = temp.path() / "src";
    fs::path irs = temp.path() / "Quillmoor" / "IRs";

    Places()
    {
        fs::create_directories (source);
        fs::create_directories (irs);
    }

    // Returns the number of files imported. Without limits given, the defaults of irfiles::Limits
    // apply.
    int import (const fs::path& item, const irfiles::Limits& limits = {}) const
    {
        return irfiles::importFiles (fileOf (item), fileOf (irs), limits);
    }
};

// The number goes before the first dot, not before the extension, and counts up until a name is
// free: with "Room.wav" and "Room 2.wav" present the next is "Room 3.wav", and "My IR.take.wav"
// becomes "My IR 2.take.wav".
TEST (IrFiles, ASingleFileLandsUnderAFreeNameAndReplacesNothing)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> present;
        const char* expected;
    };
    const Case cases[] = {
        { "Room.wav", {}, "Room.wav" },
        { "Room.wav", { "Room.wav", "Room 2.wav" }, "Room 3.wav" },
        { "My IR.take.wav", { "My IR.take.wav" }, "My IR 2.take.wav" },
        { "Hall.aiff", { "Hall.aiff" }, "Hall 2.aiff" },
    };
    for (const auto& c : cases)
    {
        // A fresh place for each case, so files from one cannot occupy names in the next. The
        // files already present contain their own names as text, which makes a replaced one easy
        // to recognise.
        Places places;
        for (const char* present : c.present)
            writeBytes (places.irs / present, present);
        const auto source = places.source / c.name;
        soxWrite (source);
        EXPECT_EQ (places.import (source), 1) << c.name;
        EXPECT_EQ (read (places.irs / c.expected), read (source)) << c.name;
        for (const char* present : c.present)
            EXPECT_EQ (read (places.irs / present), present) << "replaced " << present;
        // Exactly one more entry than before, so no temporary file may be left behind either.
        EXPECT_EQ (listing (places.irs).size(), c.present.size() + 1) << c.name;
    }
}

// Refusal here is a count of 0 and an untouched IR folder. The hidden file and the FLAC hold real
// audio, so they are turned down for their names.
TEST (IrFiles, AnythingElseImportsNothing)
{
    Places places;
    writeBytes (places.source / "notes.txt", "text");
    soxWrite (places.source / ".hidden.wav");
    soxWrite (places.source / "take.flac");
    // Opening a named pipe that has no writer blocks. The import has to notice that this is not a
    // regular file before it opens it, or the test hangs.
    ASSERT_EQ (::mkfifo ((places.source / "pipe.wav").c_str(), 0600), 0);
    for (const auto& item : { places.source / "notes.txt", places.source / ".hidden.wav", places.source / "take.flac",
                              places.source / "pipe.wav", places.source / "missing.wav", fs::path() })
        EXPECT_EQ (places.import (item), 0) << item;
    EXPECT_THAT (listing (places.irs), IsEmpty());
}

// The count is of responses, not of entries, so "Cabs" with one visible wav gives 1. Hidden files,
// other types and empty folders stay behind without a trace.
TEST (IrFiles, AFolderBringsItsResponsesOnlyUnderAFreeName)
{
    Places places;
    const auto cabs = places.source / "Cabs";
    soxWrite (cabs / "a.wav");
    soxWrite (cabs / ".b.wav");
    writeBytes (cabs / "notes.txt", "text");
    fs::create_directories (cabs / "empty");

    EXPECT_EQ (places.import (cabs), 1);
    EXPECT_THAT (listing (places.irs), ElementsAre ("Cabs/", "Cabs/a.wav"));
    EXPECT_EQ (read (places.irs / "Cabs" / "a.wav"), read (cabs / "a.wav"));
    // The whole folder gets a free name; the second import is not merged into the first.
    EXPECT_EQ (places.import (cabs), 1);
    EXPECT_THAT (listing (places.irs), ElementsAre ("Cabs 2/", "Cabs 2/a.wav", "Cabs/", "Cabs/a.wav"));

    // Deeper folders come along where they hold a response, and only then.
    const auto deep = places.source / "Deep";
    fs::create_directories (deep / "none" / "still none");
    // The folder "hidden" has a plain name but holds only a hidden file, so it must not be
    // created. In the opposite case below, ".sub" holds a visible file and is skipped because the
    // folder itself is hidden.
    soxWrite (deep / "4x12" / "hidden" / ".c.aif");
    soxWrite (deep / "4x12" / "c.aif");
    soxWrite (deep / ".sub" / "d.wav");
    EXPECT_EQ (places.import (deep), 1);
    EXPECT_THAT (listing (places.irs / "Deep"), ElementsAre ("4x12/", "4x12/c.aif"));

    const auto none = places.source / "None";
    writeBytes (none / "readme.txt", "text");
    fs::create_directories (none / "sub" / "subsub");
    // With nothing to bring, not even an empty top folder may appear.
    EXPECT_EQ (places.import (none), 0);
    EXPECT_FALSE (fs::exists (places.irs / "None"));
}

// When all accepted entries share a first folder, that folder names the result and is not nested
// again; otherwise the archive's name without its extension is used.
TEST (IrFiles, AnArchiveExtractsIntoAFolderNamedAfterItsRootOrItself)
{
    struct Case
    {
        const char* label;
        std::vector<std::string> entries;
        int expectedCount;
        std::vector<std::string> expected;
    };
    // Entries that are skipped have no say in the root: "__MACOSX" does not stop "x" from being
    // the common one. Spaces around each part of a path are trimmed, so " x / C .aif" lands as
    // "x/C .aif". A trailing slash marks a folder even in "x/folder.wav/". An entry with ".." in
    // it is dropped rather than resolved, although "x/../A.wav" would stay inside.
    const Case cases[] = {
        { "common root names the folder", { "Pack/4x12/A.wav", "Pack/B.WAV" }, 2, { "Pack/", "Pack/4x12/", "Pack/4x12/A.wav", "Pack/B.WAV" } },
        { "no root: named after the archive", { "A.wav", "sub/B.aiff" }, 2, { "Pack/", "Pack/A.wav", "Pack/sub/", "Pack/sub/B.aiff" } },
        { "roots differing in case are no root", { "Cabs/A.wav", "cabs/B.wav" }, 2, { "Pack/", "Pack/Cabs/", "Pack/Cabs/A.wav", "Pack/cabs/", "Pack/cabs/B.wav" } },
        { "skipped entries", { "x/A.wav", "__MACOSX/._A.wav", "x/readme.txt", "x//A.wav", "x/folder.wav/", " x / C .aif" }, 2, { "x/", "x/A.wav", "x/C .aif" } },
        { "backslashes and illegal characters", { "Pack\\Rooms\\Big:Hall?.wav" }, 1, { "Pack/", "Pack/Rooms/", "Pack/Rooms/BigHall.wav" } },
        { "nothing acceptable", { "readme.txt", ".hidden/A.wav", "x/../A.wav" }, 0, {} },
    };
    for (const auto& c : cases)
    {
        Places places;
        soxWrite (places.source / "ir.wav");
        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& name : c.entries)
            entries.emplace_back (name, (places.source / "ir.wav").string());
        // The archive is called Pack.zip in every case, so a result folder "Pack" without such a
        // root in the entries comes from the archive's name.
        const auto archive = places.source / "Pack.zip";
        writeZip (archive, entries);

        EXPECT_EQ (places.import (archive), c.expectedCount) << c.label;
        EXPECT_THAT (listing (places.irs), ElementsAreArray (c.expected)) << c.label;
        for (const auto& entry : c.expected)
        {
            // Names ending in a slash are folders and have no bytes to compare.
            if (entry.back() != '/')
            {
                EXPECT_EQ (read (places.irs / entry), read (places.source / "ir.wav")) << c.label << ": " << entry;
            }
        }
    }

    // A second import of the same archive goes beside the first.
    Places places;
    soxWrite (places.source / "ir.wav");
    writeZip (places.source / "Pack.zip", { { "Pack/A.wav", (places.source / "ir.wav").string() } });
    EXPECT_EQ (places.import (places.source / "Pack.zip"), 1);
    EXPECT_EQ (places.import (places.source / "Pack.zip"), 1);
    EXPECT_THAT (listing (places.irs), ElementsAre ("Pack 2/", "Pack 2/A.wav", "Pack/", "Pack/A.wav"));
}

TEST (IrFiles, ArchiveEntriesNeverLeaveTheTarget)
{
    Places places;
    soxWrite (places.source / "ir.wav");
    const auto ir = (places.source / "ir.wav").string();
    // An absolute path within the temporary folder, so that if it were followed the stray file
    // would show in the listing below.
    const auto absolute = (places.temp.path() / "abs" / "x.wav").string();
    writeZip (places.source / "Evil.zip", { { "../x.wav", ir },
                                            { "/abs/x.wav", ir },
                                            { absolute, ir },
                                            { "a/../../x.wav", ir },
                                            { "..\\..\\y.wav", ir },
                                            { "a/./b.wav", ir },
                                            { "C:\\z.wav", ir } });
    // Taken after the archive is written, so the archive and the source response do not count as
    // added.
    const auto before = listing (places.temp.path());

    EXPECT_EQ (places.import (places.source / "Evil.zip"), 1);

    // Only the drive-letter entry stays: its colon removed, it is the root of the new folder.
    auto after = listing (places.temp.path());
    // std::set_difference needs both ranges sorted, which listing guarantees. Listing the whole
    // temporary folder, not just the IR folder, is what reveals a file that escaped upwards.
    std::vector<std::string> added;
    std::set_difference (after.begin(), after.end(), before.begin(), before.end(), std::back_inserter (added));
    EXPECT_THAT (added, ElementsAre ("Quillmoor/IRs/C/", "Quillmoor/IRs/C/z.wav"));
}

// The bound is inclusive on all three routes: a file of exactly irfiles::maxBytes is taken, and
// one byte more is refused. In a folder or an archive, the oversized member is left out while its
// neighbour still arrives.
TEST (IrFiles, EveryFileWrittenKeepsTheSizeLimit)
{
    Places places;
    const auto limit = irfiles::maxBytes;
    soxWriteOfSize (places.source / "Exact.wav", limit);
    soxWriteOfSize (places.source / "Over.wav", limit + 1);

    // Single files.
    EXPECT_EQ (places.import (places.source / "Exact.wav"), 1);
    EXPECT_EQ (places.import (places.source / "Over.wav"), 0);
    EXPECT_EQ (fs::file_size (places.irs / "Exact.wav"), limit);
    EXPECT_FALSE (fs::exists (places.irs / "Over.wav"));

    // Folder members.
    const auto folder = places.source / "Big";
    fs::create_directories (folder);
    fs::copy_file (places.source / "Exact.wav", folder / "Exact.wav");
    fs::copy_file (places.source / "Over.wav", folder / "Over.wav");
    EXPECT_EQ (places.import (folder), 1);
    EXPECT_THAT (listing (places.irs / "Big"), ElementsAre ("Exact.wav"));

    // Archive entries, honest about their size.
    writeZip (places.source / "Sizes.zip", { { "Sizes/Exact.wav", "zeros:" + std::to_string (limit) },
                                             { "Sizes/Over.wav", "zeros:" + std::to_string (limit + 1) } });
    EXPECT_EQ (places.import (places.source / "Sizes.zip"), 1);
    EXPECT_THAT (listing (places.irs / "Sizes"), ElementsAre ("Exact.wav"));
    EXPECT_EQ (fs::file_size (places.irs / "Sizes" / "Exact.wav"), limit);
}

// Shows that the size an entry claims cannot be relied on: both claims are far below the limit, so
// the import must react to the bytes that really come out.
TEST (IrFiles, AZipBombWritesNothingLarge)
{
    // 64 MiB of zeros deflate to about 64 KiB; the headers claim 4 KiB and 16 bytes.
    Places places;
    writeZip (places.source / "Bomb.zip", { { "Bomb/A.wav", "zeros:67108864" } });
    understateFirstEntry (places.source / "Bomb.zip", 4096);
    writeZip (places.source / "Tiny.zip", { { "Tiny/A.wav", "zeros:67108864" } });
    understateFirstEntry (places.source / "Tiny.zip", 16);

    EXPECT_EQ (places.import (places.source / "Bomb.zip"), 0);
    EXPECT_EQ (places.import (places.source / "Tiny.zip"), 0);
    // Only regular files count as a failure here; an empty folder left by the attempt is allowed.
    for (const auto& entry : fs::recursive_directory_iterator (places.irs))
        EXPECT_FALSE (entry.is_regular_file()) << "wrote " << entry.path();
}

// Reaching a bound ends the import but keeps what was already written, and the return value counts
// just that.
TEST (IrFiles, AnImportStopsAtItsEntryAndByteBounds)
{
    Places places;
    soxWrite (places.source / "ir.wav");
    const auto irBytes = fs::file_size (places.source / "ir.wav");
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 6; ++i)
        entries.emplace_back ("Set/" + std::to_string (i) + ".wav", (places.source / "ir.wav").string());
    writeZip (places.source / "Set.zip", entries);

    irfiles::Limits fewEntries;
    fewEntries.entries = 4;
    EXPECT_EQ (places.import (places.source / "Set.zip", fewEntries), 4);

    irfiles::Limits fewBytes;
    // One byte short of three copies: two fit whole, and the third would pass the total, so it is
    // not written even in part.
    fewBytes.totalBytes = 3 * irBytes - 1;
    EXPECT_EQ (places.import (places.source / "Set.zip", fewBytes), 2);
    // The earlier import of the same archive already took the name "Set", so this one went to "Set
    // 2". The entries are taken in archive order.
    EXPECT_THAT (listing (places.irs / "Set 2"), ElementsAre ("0.wav", "1.wav"));
}

TEST (IrFiles, AFolderWalkIsBoundedInCountAndDepthAndEndsOnLinkLoops)
{
    // Default limits, read from the struct so that the expected counts follow when the defaults
    // change.
    const irfiles::Limits limits;

    // 20000 files in 20 folders: the walk stops at the entry bound.
    {
        Places places;
        const auto tree = places.source / "Huge";
        for (int f = 0; f < 20; ++f)
        {
            const auto folder = tree / ("f" + std::to_string (f));
            fs::create_directories (folder);
            for (int i = 0; i < 1000; ++i)
                std::ofstream (folder / (std::to_string (i) + ".wav")) << "x";
        }
        const auto count = places.import (tree);
        EXPECT_LE (count, limits.entries);
        // The tolerance of 20 leaves room for the twenty folders to use up entries of the bound
        // themselves.
        EXPECT_GE (count, limits.entries - 20);
        int written = 0;
        for (const auto& entry : fs::recursive_directory_iterator (places.irs))
            written += entry.is_regular_file() ? 1 : 0;
        // The returned count must match what is on disk, also when the walk was cut short.
        EXPECT_EQ (written, count);
    }

    // A chain of nested folders, a response in each: levels past the depth bound are left.
    {
        Places places;
        auto folder = places.source / "Deep";
        for (int level = 0; level < limits.folderDepth + 10; ++level)
        {
            soxWrite (folder / "ir.wav");
            folder /= "next";
        }
        // The top folder is level 0, so a depth bound of n lets n + 1 folders through, each with
        // one response. The chain is ten levels longer than the bound to make sure it is reached.
        EXPECT_EQ (places.import (places.source / "Deep"), limits.folderDepth + 1);
    }

    // Links back up the tree and to a sibling: every real folder is walked once.
    {
        Places places;
        const auto loop = places.source / "Loop";
        soxWrite (loop / "a.wav");
        soxWrite (loop / "sub" / "b.wav");
        // "self" and "up" lead back to the top, and "again" is a second way into "sub". The count
        // of 2 means that a.wav and b.wav were each taken once, whichever way "sub" was entered.
        fs::create_directory_symlink (loop, loop / "self");
        fs::create_directory_symlink (loop, loop / "sub" / "up");
        fs::create_directory_symlink (loop / "sub", loop / "again");
        EXPECT_EQ (places.import (loop), 2);
    }

    // A folder holding the IR folder: the copy never walks into what it writes.
    {
        Places places;
        // This is the parent of the IR folder, so the destination lies within the tree being
        // copied. Without a guard, the walk would find its own new "Quillmoor" folder and copy it
        // into itself.
        const auto library = places.temp.path() / "Quillmoor";
        soxWrite (library / "a.wav");
        EXPECT_EQ (places.import (library), 1);
        EXPECT_THAT (listing (places.irs), ElementsAre ("Quillmoor/", "Quillmoor/a.wav"));
    }
}

// Paths are judged by where they lead, after links and ".." are resolved, and not by their
// spelling. The item has to exist and must lie strictly below the folder.
TEST (IrFiles, IsInsideComparesAsTheFileSystemDoes)
{
    qmtest::TempDir temp;
    const auto base = temp.path() / "Quillmoor";
    const auto irs = base / "IRs";
    soxWrite (irs / "x.wav");
    soxWrite (irs / "sub" / "y.wav");
    soxWrite (base / "irs" / "x.wav");
    // Its path begins with the same characters as the IR folder's, so a bare prefix comparison
    // would wrongly accept it. The "irs" folder above does the same job for a comparison that
    // ignores case.
    soxWrite (base / "IRs2" / "x.wav");
    soxWrite (temp.path() / "outside.wav");
    fs::create_symlink (temp.path() / "outside.wav", irs / "link-out.wav");
    fs::create_symlink (irs / "x.wav", irs / "link-in.wav");
    fs::create_directory_symlink (temp.path(), irs / "up");

    struct Case
    {
        fs::path item;
        bool inside;
    };
    // The folder itself is not inside itself, whether written directly or as "sub/..". A link
    // inside the folder counts by its target: "link-in.wav" is inside, while "link-out.wav" and
    // anything reached through "up" are not.
    const Case cases[] = {
        { irs / "x.wav", true },
        { irs / "sub" / "y.wav", true },
        { irs / "sub", true },
        { irs / "sub" / ".." / "x.wav", true },
        { irs / "link-in.wav", true },
        { irs, false },
        { irs / "sub" / "..", false },
        { irs / "missing.wav", false },
        { base / "irs" / "x.wav", false },
        { base / "IRs2" / "x.wav", false },
        { irs / ".." / "IRs2" / "x.wav", false },
        { irs / "link-out.wav", false },
        { irs / "up" / "outside.wav", false },
        { fs::path(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (irfiles::isInside (fileOf (irs), fileOf (c.item)), c.inside) << c.item;
    // An empty folder path contains nothing.
    EXPECT_FALSE (irfiles::isInside (juce::File(), fileOf (irs / "x.wav")));
}

// The typed extension is dropped and the file's own put back, so "Bright.txt" gives "Bright.wav".
// Surrounding spaces and illegal characters go as well. Keeping the same name or changing only its
// case counts as a success, whereas a name in use, a blank one or one starting with a dot is
// refused and leaves the file as it was.
TEST (IrFiles, RenameKeepsTheExtensionAndNeverReplaces)
{
    struct Case
    {
        const char* typed;
        bool renamed;
        const char* expected;
    };
    const Case cases[] = {
        { " Bright.txt ", true, "Bright.wav" },
        { "Bright", true, "Bright.wav" },
        { "old.WAV", true, "old.wav" },
        { "Old.wav", true, "Old.wav" },
        { "Big:Room?", true, "BigRoom.wav" },
        { "Taken.wav", false, "Old.wav" },
        { "   ", false, "Old.wav" },
        { ".txt", false, "Old.wav" },
        { ".hidden", false, "Old.wav" },
    };
    for (const auto& c : cases)
    {
        qmtest::TempDir temp;
        const auto irs = temp.path() / "IRs";
        soxWrite (irs / "Old.wav");
        // The other frequency gives this file different bytes from Old.wav, so the checks can tell
        // the two apart if one replaced the other.
        soxWrite (irs / "Taken.wav", "500");
        const auto oldBytes = read (irs / "Old.wav");
        const auto takenBytes = read (irs / "Taken.wav");

        EXPECT_EQ (irfiles::renameInFolder (fileOf (irs), fileOf (irs / "Old.wav"), c.typed), c.renamed) << c.typed;
        std::vector<std::string> expected { c.expected, "Taken.wav" };
        // Sorted to match listing: capitals come before small letters, so "old.wav" follows
        // "Taken.wav" while "Old.wav" precedes it.
        std::sort (expected.begin(), expected.end());
        EXPECT_THAT (listing (irs), ElementsAreArray (expected)) << c.typed;
        EXPECT_EQ (read (irs / c.expected), oldBytes) << c.typed;
        EXPECT_EQ (read (irs / "Taken.wav"), takenBytes) << c.typed;
    }

    qmtest::TempDir temp;
    const auto irs = temp.path() / "IRs";
    soxWrite (irs / "Cabs" / "a.wav");
    soxWrite (temp.path() / "Outside.wav");
    // A folder has no extension to keep, so the dot in "My.Cabs" is simply part of its new name;
    // only the spaces are trimmed.
    EXPECT_TRUE (irfiles::renameInFolder (fileOf (irs), fileOf (irs / "Cabs"), " My.Cabs "));
    EXPECT_TRUE (fs::exists (irs / "My.Cabs" / "a.wav"));
    // Only items inside the folder can be renamed: neither a file elsewhere nor the IR folder
    // itself, which is not inside itself.
    EXPECT_FALSE (irfiles::renameInFolder (fileOf (irs), fileOf (temp.path() / "Outside.wav"), "Moved"));
    EXPECT_FALSE (irfiles::renameInFolder (fileOf (irs), fileOf (irs), "Other"));
    EXPECT_TRUE (fs::exists (temp.path() / "Outside.wav"));
    EXPECT_TRUE (fs::exists (irs));
}

TEST (IrFiles, TheConsoleLeavesOutLargeFilesAndItemsAlreadyInTheFolder)
{
    Places places;
    // 8388608 is 8 * 1024 * 1024, the largest size accepted; the next file is one byte over.
    soxWriteOfSize (places.source / "Exact.wav", 8388608);
    soxWriteOfSize (places.source / "Huge One.wav", 8388609);
    soxWriteOfSize (places.source / "Huge Two.aiff", 9000000);
    soxWrite (places.irs / "Mine.wav");
    fs::create_directories (places.source / "Folder");
    writeZip (places.source / "Pack.zip", { { "Pack/A.wav", "zeros:10" } });

    const juce::Array<juce::File> dropped { fileOf (places.source / "Exact.wav"), fileOf (places.source / "Huge One.wav"),
                                            fileOf (places.irs / "Mine.wav"), fileOf (places.source / "Folder"),
                                            fileOf (places.source / "Huge Two.aiff"), fileOf (places.source / "Pack.zip") };
    const auto choice = irfiles::chooseForConsole (dropped, fileOf (places.irs));

    // The order of the drop is kept. Mine.wav, dropped[2], is in neither list: it is already in
    // the folder, so it is passed over without a complaint.
    EXPECT_EQ (choice.items, (juce::Array<juce::File> { dropped[0], dropped[3], dropped[5] }));
    EXPECT_EQ (choice.tooLarge, (juce::StringArray { "Huge One.wav", "Huge Two.aiff" }));
    // One name per line, then a blank line and the reason.
    EXPECT_EQ (irfiles::notAddedMessage (choice.tooLarge),
               juce::String ("Huge One.wav\nHuge Two.aiff\n\nA cabinet is kept inside the session it plays in, and an IR over "
                             "8 MB does not fit."));
}
// Items are handled in order and draw on one budget, limits.files. The folder and the archive hold
// 3 files each and the single file makes 7. With a budget of 4, the folder takes 3 and the archive
// 1, so the archive is named as cut and the single file as left out.
TEST (IrFiles, SeveralItemsShareOneFileBudgetAndTheCutOnesAreNamed)
{
    Places places;
    soxWrite (places.source / "ir.wav");
    const auto ir = (places.source / "ir.wav").string();
    for (int i = 0; i < 3; ++i)
        soxWrite (places.source / "Folder" / (std::to_string (i) + ".wav"));
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 3; ++i)
        entries.emplace_back ("Pack/" + std::to_string (i) + ".wav", ir);
    writeZip (places.source / "Pack.zip", entries);
    const juce::Array<juce::File> items { fileOf (places.source / "Folder"), fileOf (places.source / "Pack.zip"),
                                          fileOf (places.source / "ir.wav") };

    struct Case
    {
        // Here files is the budget allowed, and written is how many files should arrive.
        int files, written;
        juce::StringArray leftOut;
    } cases[] = {
        { 100, 7, {} },                               // everything fits
        { 7, 7, {} },                                 // exactly: the last file uses the budget up
        { 6, 6, { "ir.wav" } },                       // the single file is left out
        { 4, 4, { "Pack.zip", "ir.wav" } },           // the archive is cut, what follows left out
        { 2, 2, { "Folder", "Pack.zip", "ir.wav" } }, // the folder is cut
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.files);
        // Emptied for each case, since the count on disk below takes in everything under the IR
        // folder.
        fs::remove_all (places.irs);
        fs::create_directories (places.irs);
        irfiles::Limits limits;
        limits.files = c.files;
        const auto imported = irfiles::importAll (items, fileOf (places.irs), limits);
        EXPECT_EQ (imported.files, c.written);
        EXPECT_EQ (imported.leftOut, c.leftOut);
        int onDisk = 0;
        for (const auto& entry : fs::recursive_directory_iterator (places.irs))
            onDisk += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ (onDisk, c.written);
    }

    // A folder deeper than the walk enters is named even when the budget lasts.
    soxWrite (places.source / "Deep" / "a" / "b" / "c.wav");
    fs::remove_all (places.irs);
    fs::create_directories (places.irs);
    irfiles::Limits shallow;
    // Depth 1 lets the walk enter "a" but not "b", where the only response lies. Nothing is
    // imported, and "Deep" is still reported, so the user learns that something was left behind.
    shallow.folderDepth = 1;
    const auto deep = irfiles::importAll ({ fileOf (places.source / "Deep") }, fileOf (places.irs), shallow);
    EXPECT_EQ (deep.files, 0);
    EXPECT_EQ (deep.leftOut, juce::StringArray ("Deep"));
}
} // namespace
