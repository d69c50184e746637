/*
 * Checks how the factory response list is put together from the built-in table, a folder of files
 * and a set list named after a product. FactoryFolder lays out one file per table row and sets the
 * override that lets irs::listFor find them, while irs::readFactoryList is handed the folder
 * directly. A test writes its set list, asks for the list and compares it row by row with the
 * source files. Because listFor keeps what it built for a name, each test that calls it uses a
 * product name of its own.
 */
#include "synth/FactoryIrTable.h"
#include "synth/IrLists.h"

#include "appkit/Folders.h"

#include "support/Fixtures.h"
#include "support/RunTogether.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

std::vector<char> bytesOf (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::vector<char> bytesOf (const irs::FactoryIr& entry)
{
    const auto* begin = static_cast<const char*> (entry.data);
    // An entry without data becomes an empty vector, so no pointer arithmetic is done on null.
    return begin == nullptr ? std::vector<char>() : std::vector<char> (begin, begin + entry.size);
}

// Serves both as the file's place below the factory folder and as its line in a set list, so the
// two always agree.
std::string tablePath (size_t row)
{
    const auto& r = factoryIrTable()[row];
    return std::string ("IRs/") + r.group + "/" + r.file;
}

/** A factory folder holding a copy of one of the shared cabinet responses at every table
    path (they take turns), pointed to by the factory-folder override. */
class FactoryFolder
{
public:
    FactoryFolder() : override (mirelka::appkit::factoryFolderVariable, temp.path().string())
    {
        std::vector<fs::path> sources;
        for (const auto& entry : fs::directory_iterator (qmtest::fixture ("ir")))
            if (entry.path().extension() == ".wav")
                sources.push_back (entry.path());
        // Directory order is unspecified; sorting gives each row the same response on every run.
        std::sort (sources.begin(), sources.end());
        for (size_t row = 0; row < factoryIrTable().size(); ++row)
        {
            const auto target = temp.path() / tablePath (row);
            fs::create_directories (target.parent_path());
            // With three sources, row 4 would get sources[1]. At least one .wav must be in the
            // fixture folder, as its count is the divisor.
            fs::copy_file (sources[row % sources.size()], target);
            rowSources.push_back (sources[row % sources.size()]);
        }
        // Created empty: a product has no set list until writeSets is called for it.
        fs::create_directories (temp.path() / "sets");
    }

    void writeSets (const std::string& product, const std::vector<std::string>& lines) const
    {
        std::ofstream out (temp.path() / "sets" / (product + ".txt"));
        for (const auto& line : lines)
            out << line << "\n";
    }

    juce::File folder() const { return juce::File (juce::String (temp.path().string())); }

    // Declared before the override, whose constructor needs the path; destruction runs in reverse,
    // so the override ends before the folder does.
    qmtest::TempDir temp;
    qmtest::ScopedEnv override;
    std::vector<fs::path> rowSources;
};

std::vector<std::string> allTablePaths()
{
    std::vector<std::string> lines;
    for (size_t row = 0; row < factoryIrTable().size(); ++row)
        lines.push_back (tablePath (row));
    return lines;
}

TEST (FactoryList, ExactSetLinesSelectTheirRowsInTableOrder)
{
    FactoryFolder factory;
    // Only two lines match: the exact path and the one with spaces around it, which are trimmed. A
    // leading #, a different case in any part, backslashes or a missing extension each prevent a
    // match.
    factory.writeSets ("Picky", { "# IRs/Other/02-solar-wind.wav",
                                  "IRs/Other/01-comet-tail.wav",
                                  "   IRs/Deep Field/12-pulsar-beam.wav  ",
                                  "irs/Deep Field/11-red-giant.wav",
                                  "IRs/other/04-gas-giant.wav",
                                  "IRs\\Other\\03-nebula-drift.wav",
                                  "IRs/Other/05-ice-moon" });
    const auto list = irs::readFactoryList (factory.folder(), "Picky");

    const std::set<size_t> selected { 0, 30 };
    for (size_t row = 0; row < list.size(); ++row)
    {
        SCOPED_TRACE (row);
        const auto& entry = list[row];
        // The group stays set for unselected rows too; only the name, data and size are empty.
        ASSERT_NE (entry.group, nullptr);
        EXPECT_STREQ (entry.group, factoryIrTable()[row].group);
        if (selected.count (row) != 0)
        {
            EXPECT_EQ (entry.fileName, juce::String (factoryIrTable()[row].file));
            EXPECT_EQ (bytesOf (entry), bytesOf (factory.rowSources[row]));
            ASSERT_NE (entry.block, nullptr);
            // The data points into the entry's own block and is not a second copy, so it is valid
            // only while that block lives.
            EXPECT_EQ (entry.data, entry.block->getData());
        }
        else
        {
            EXPECT_TRUE (entry.fileName.isEmpty());
            EXPECT_EQ (entry.data, nullptr);
            EXPECT_EQ (entry.size, 0);
        }
    }
}

TEST (FactoryList, ANamedButMissingOrEmptyFileLeavesItsEntryEmpty)
{
    FactoryFolder factory;
    factory.writeSets ("Gaps", allTablePaths());
    fs::remove (factory.temp.path() / tablePath (3));
    // Truncates the file to zero bytes. It must end up like the deleted one, and the rows after it
    // must keep their positions.
    std::ofstream (factory.temp.path() / tablePath (4), std::ios::trunc).close();
    const auto list = irs::readFactoryList (factory.folder(), "Gaps");
    for (size_t row = 0; row < list.size(); ++row)
    {
        SCOPED_TRACE (row);
        const bool read = row != 3 && row != 4;
        EXPECT_EQ (list[row].data != nullptr, read);
        EXPECT_EQ (list[row].fileName.isNotEmpty(), read);
    }
}

TEST (FactoryList, WithoutASetListEveryEntryIsEmptyAndTheDiskIsReadOnce)
{
    FactoryFolder factory;
    // Asked for before the set list exists, so the empty result is what gets kept; the list
    // written next must not change it.
    const auto& first = irs::listFor ("Unlisted");
    factory.writeSets ("Unlisted", allTablePaths());
    const auto& second = irs::listFor ("Unlisted");
    EXPECT_EQ (&first, &second);
    for (size_t row = 0; row < first.size(); ++row)
    {
        EXPECT_STREQ (first[row].group, factoryIrTable()[row].group);
        EXPECT_EQ (first[row].data, nullptr);
        EXPECT_EQ (first[row].size, 0);
        EXPECT_TRUE (first[row].fileName.isEmpty());
    }
}

TEST (FactoryList, ASecondCallKeepsTheBytesAfterTheFilesAreGone)
{
    FactoryFolder factory;
    factory.writeSets ("Keeper", allTablePaths());
    const auto& first = irs::listFor ("Keeper");
    for (size_t row = 0; row < first.size(); ++row)
        ASSERT_EQ (bytesOf (first[row]), bytesOf (factory.rowSources[row])) << row;

    // With the files and set list gone, the second call can only succeed from memory.
    fs::remove_all (factory.temp.path() / "IRs");
    fs::remove_all (factory.temp.path() / "sets");
    const auto& second = irs::listFor ("Keeper");
    EXPECT_EQ (&first, &second);
    for (size_t row = 0; row < second.size(); ++row)
        EXPECT_EQ (bytesOf (second[row]), bytesOf (factory.rowSources[row])) << row;
}

TEST (FactoryListConcurrency, EightFirstCallsAtOnceBuildOneList)
{
    FactoryFolder factory;
    factory.writeSets ("Crowd", allTablePaths());
    constexpr int threads = 8;
    std::vector<const irs::FactoryList*> seen (threads, nullptr);
    std::vector<const void*> firstData (threads, nullptr);
    qmtest::runTogether (threads, [&] (int t) {
        const auto& list = irs::listFor ("Crowd");
        seen[static_cast<size_t> (t)] = &list;
        // The address of the first row's bytes is kept as well: a list rebuilt in place would have
        // the same address but could hold new blocks.
        firstData[static_cast<size_t> (t)] = list[0].data;
    });
    for (int t = 1; t < threads; ++t)
    {
        EXPECT_EQ (seen[static_cast<size_t> (t)], seen[0]);
        EXPECT_EQ (firstData[static_cast<size_t> (t)], firstData[0]);
    }
    // Eight null slots would also compare equal above, so this shows that a list was really
    // returned before it is read.
    ASSERT_NE (seen[0], nullptr);
    for (size_t row = 0; row < seen[0]->size(); ++row)
        EXPECT_EQ (bytesOf ((*seen[0])[row]), bytesOf (factory.rowSources[row])) << row;
}
} // namespace
