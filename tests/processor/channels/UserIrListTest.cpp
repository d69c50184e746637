#include "processor/channels/UserIrList.h"

#include "appkit/Folders.h"

#include "support/Fixtures.h"
#include "support/ScopedEnv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::vector<std::string> texts (const juce::StringArray& list)
{
    std::vector<std::string> result;
    for (const auto& s : list)
        result.push_back (s.toStdString());
    return result;
}

int sign (int v)
{
    return (v > 0) - (v < 0);
}

TEST (UserIrOrder, NaturalOrderComparesRunsOfDigitsByValueIgnoringCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        { "IR 2", "IR 10", -1 },
        { "ir 10", "IR 2", 1 },
        { "IR 02", "IR 2", 0 },
        { "IR 010", "IR 9", 1 },
        { "Cab", "cab", 0 },
        { "Cab", "cab 1", -1 },
        { "x9y", "x10a", -1 },
        { "x10a", "x10b", -1 },
        { "", "a", -1 },
        { "2 b", "10 a", -1 },
        // Longer than any machine integer.
        { "IR 99999999999999999999", "IR 100000000000000000000", -1 },
        { "IR 2.wav", "IR 2 b.wav", 1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (sign (channels::compareNaturally (c.a, c.b)), c.order) << c.a << " | " << c.b;
        EXPECT_EQ (sign (channels::compareNaturally (c.b, c.a)), -c.order) << c.b << " | " << c.a;
    }
}

/** A folder of response files and others, some at the size limit. */
class UserIrFolder : public ::testing::Test
{
protected:
    qmtest::TempDir temp;
    juce::File folder { juce::String (temp.path().string()) };

    juce::String make (const juce::String& relative, size_t bytes = 4)
    {
        const auto file = folder.getChildFile (relative);
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        juce::MemoryBlock data (bytes, true);
        EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
        return file.getFullPathName();
    }
};

TEST_F (UserIrFolder, UserEntriesSortByFileNameAcrossFolders)
{
    const auto ten = make ("a/IR 10.wav");
    const auto two = make ("z/IR 2.wav");
    const auto plain = make ("IR 3.aif");
    const auto last = make ("b/deep/zz 1.AIFF");
    EXPECT_THAT (texts (channels::listIrFiles (folder)),
                 ElementsAre (two.toStdString(), plain.toStdString(), ten.toStdString(), last.toStdString()));
}

TEST_F (UserIrFolder, FactoryEntriesSortByFolderFirst)
{
    const auto laterTen = make ("IRs/Other/10-x.wav");
    const auto laterTwo = make ("IRs/Other/2-y.wav");
    const auto firstLate = make ("IRs/Group A/zz.wav");
    const auto firstEarly = make ("IRs/Group A/aa.wav");
    const auto root = folder.getChildFile ("IRs").getFullPathName();
    EXPECT_THAT (texts (channels::filterIrFiles ({ laterTen, laterTwo, firstLate, firstEarly }, root)),
                 ElementsAre (firstEarly.toStdString(), firstLate.toStdString(), laterTwo.toStdString(),
                              laterTen.toStdString()));
    // Without a root the file names alone decide.
    EXPECT_THAT (texts (channels::filterIrFiles ({ laterTen, laterTwo, firstLate, firstEarly }, {})),
                 ElementsAre (laterTwo.toStdString(), laterTen.toStdString(), firstEarly.toStdString(),
                              firstLate.toStdString()));
}

TEST_F (UserIrFolder, OnlyResponseFilesUpToTheSizeLimitAreListed)
{
    constexpr size_t limit = 8388608;
    const auto atLimit = make ("at limit.wav", limit);
    make ("over limit.wav", limit + 1);
    const auto upper = make ("UPPER.WAV");
    make (".hidden.wav");
    make (".cache/inside.wav");
    make ("notes.txt");
    make ("wav");
    ASSERT_TRUE (folder.getChildFile ("folder.wav").createDirectory().wasOk());
    EXPECT_THAT (texts (channels::listIrFiles (folder)), ElementsAre (atLimit.toStdString(), upper.toStdString()));
    EXPECT_THAT (texts (channels::filterIrFiles ({ folder.getChildFile ("missing.wav").getFullPathName(), upper, upper }, {})),
                 ElementsAre (upper.toStdString(), upper.toStdString()));
    EXPECT_THAT (texts (channels::listIrFiles (folder.getChildFile ("missing"))), IsEmpty());
    EXPECT_THAT (texts (channels::listIrFiles (folder.getChildFile ("notes.txt"))), IsEmpty());
}

TEST (UserIrNames, PlainAndDisplayNamesDropTheLeadingNumber)
{
    struct Case
    {
        const char* path;
        const char* plain;
        const char* display;
    };
    const Case cases[] = {
        { "/irs/12 - word.wav", "word", "word" },
        { "/irs/123.wav", "123", "123" },
        { "/irs/07_dark-matter.wav", "dark-matter", "dark matter" },
        { "/irs/01-comet-tail.wav", "comet-tail", "comet tail" },
        { "/irs/3. _-Room.aif", "Room", "Room" },
        { "/irs/01-.wav", "", "" },
        { "/irs/IR 2.wav", "IR 2", "IR 2" },
        { "/irs/-edge_ .wav", "-edge_ ", "edge" },
        { "C:\\irs\\05 cab.v2.wav", "cab.v2", "cab.v2" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (channels::plainName (c.path), juce::String (c.plain)) << c.path;
        EXPECT_EQ (channels::displayName (c.path), juce::String (c.display)) << c.path;
    }
}

TEST (UserIrFactory, TheBuildsFactoryFolderListsEachGroupInNumberOrder)
{
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    const auto root = mirelka::appkit::factoryFolder().getChildFile ("IRs");
    const auto listed = channels::filterIrFiles (channels::factorySetIrs ("CorvaneAmp"), root.getFullPathName());
    std::vector<std::string> relative;
    for (const auto& path : listed)
        relative.push_back (juce::File (path).getRelativePathFrom (root).toStdString());
    ASSERT_EQ (relative.size(), 31u);
    EXPECT_EQ (relative.front(), "Deep Field/02-dark-matter.wav");
    EXPECT_EQ (relative[9], "Deep Field/12-pulsar-beam.wav");
    EXPECT_EQ (relative[10], "Other/01-comet-tail.wav");
    EXPECT_EQ (relative[18], "Other/09-white-dwarf.wav");
    EXPECT_EQ (relative[19], "Other/10-parsec.wav");
    EXPECT_EQ (relative.back(), "Other/21-supernova.wav");
}
} // namespace
