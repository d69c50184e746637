/*
 * Moves real files with trash::moveToTrash and reads the outcome back from disk. The fixture
 * derives the expected trash folder and a source folder from one home folder. After a move the
 * content must lie in files/ under the trash, and a restore record in info/ under the same name
 * plus .trashinfo. Some tests point XDG_DATA_HOME elsewhere for a scope, which takes the trash
 * with it. Failing moves are judged by what stays behind: the item itself, and no leftover record.
 */
#include "appkit/Trash.h"

#include "support/Fixtures.h"
#include "support/ScopedEnv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace
{
namespace fs = std::filesystem;
namespace trash = mirelka::appkit::trash;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

juce::File fileOf (const fs::path& path)
{
    return juce::File (juce::String (path.string()));
}

// The restore record's lines by key.
juce::String recordValue (const juce::File& record, const juce::String& key)
{
    juce::StringArray lines;
    record.readLines (lines);
    // The key is matched together with its equals sign, so Path does not match a longer key that
    // starts the same way. The value begins after the first equals sign, and later ones stay part
    // of it.
    for (const auto& line : lines)
        if (line.startsWith (key + "="))
            return line.fromFirstOccurrenceOf ("=", false, false);
    // A missing key reads like an empty value, so the comparisons in the tests fail on it.
    return {};
}

std::string text (const juce::String& s)
{
    return s.toStdString();
}

fs::perms permissionsOf (const juce::File& folder)
{
    // The mask drops the set-user-ID, set-group-ID and sticky bits, so a bit inherited from a
    // parent folder cannot upset a comparison with owner_all.
    return fs::status (folder.getFullPathName().toStdString()).permissions() & fs::perms::all;
}

class TrashTest : public ::testing::Test
{
protected:
    // Must stay ahead of the two folders below: members are initialised in order, and both are
    // built from home.path().
    qmtest::ScopedHome home;
    juce::File trashFolder = fileOf (home.path() / ".local/share/Trash");
    // A folder with a space and a letter outside ASCII, which the record must encode.
    juce::File irFolder = fileOf (home.path() / ".config/Quillmoor/IRs/B\xc3\xbcro 2");

    // Creates missing parent folders and replaces an existing file. The checks are EXPECT, since
    // ASSERT cannot be used in a function that returns a value.
    juce::File makeFile (const juce::File& folder, const juce::String& name, const juce::String& content)
    {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (folder.createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithText (content));
        return file;
    }
};

TEST_F (TrashTest, CreatesTheMissingTrashAndWritesTheRestoreRecord)
{
    // Only a trash that is missing here lets the permission checks below show how moveToTrash
    // creates it.
    ASSERT_FALSE (trashFolder.exists());
    const auto item = makeFile (irFolder, "IR 1.wav", "first");
    const auto before = juce::Time::getCurrentTime();

    juce::String why;
    ASSERT_TRUE (trash::moveToTrash (item, &why)) << why;

    EXPECT_FALSE (item.exists());
    EXPECT_EQ (trashFolder.getChildFile ("files/IR 1.wav").loadFileAsString(), "first");
    for (const auto& folder : { trashFolder, trashFolder.getChildFile ("files"), trashFolder.getChildFile ("info") })
        EXPECT_EQ (permissionsOf (folder), fs::perms::owner_all) << folder.getFullPathName();

    const auto record = trashFolder.getChildFile ("info/IR 1.wav.trashinfo");
    ASSERT_TRUE (record.existsAsFile());
    juce::StringArray lines;
    record.readLines (lines);
    EXPECT_EQ (lines[0], "[Trash Info]");
    const auto path = recordValue (record, "Path");
    EXPECT_THAT (text (path), HasSubstr ("/B%C3%BCro%202/IR%201.wav"));
    // Decoding must give back the exact path, so the encoding loses nothing that a restore needs.
    EXPECT_EQ (juce::URL::removeEscapeChars (path), item.getFullPathName());

    const auto date = recordValue (record, "DeletionDate");
    // The fixed widths carry the substring positions below: the month sits at 5 and 6, the hour at
    // 11 and 12.
    ASSERT_THAT (text (date), MatchesRegex ("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"));
    // The date is local time, as the file managers read it.
    const auto stamped = juce::Time (date.substring (0, 4).getIntValue(), date.substring (5, 7).getIntValue() - 1,
                                     date.substring (8, 10).getIntValue(), date.substring (11, 13).getIntValue(),
                                     date.substring (14, 16).getIntValue(), date.substring (17, 19).getIntValue(), 0, true);
    // The record holds whole seconds, so the stamp can lie up to a second before the earlier clock
    // reading; hence the absolute difference. juce::Time counts months from 0, hence the minus one
    // above.
    EXPECT_LE (std::abs ((stamped - before).inSeconds()), 5.0);
}

TEST_F (TrashTest, AThirdPartyTrashReaderListsTheItemWithItsPlaceAndDate)
{
    if (! juce::File ("/usr/bin/trash-list").existsAsFile())
        GTEST_SKIP() << "trash-cli is not installed (scripts/setup installs it)";
    const auto item = makeFile (irFolder, "Stack #1 (dark).wav", "x");
    ASSERT_TRUE (trash::moveToTrash (item));
    const auto date = recordValue (trashFolder.getChildFile ("info/Stack #1 (dark).wav.trashinfo"), "DeletionDate");

    juce::ChildProcess reader;
    ASSERT_TRUE (reader.start ("/usr/bin/trash-list"));
    const auto listed = reader.readAllProcessOutput();
    EXPECT_THAT (text (listed), HasSubstr (text (date.replaceCharacter ('T', ' ') + " " + item.getFullPathName())));
}

TEST_F (TrashTest, ANameAlreadyInTheTrashGetsANumber)
{
    const auto first = makeFile (irFolder, "IR 1.wav", "first");
    const auto second = makeFile (irFolder.getChildFile ("sub"), "IR 1.wav", "second");
    const auto third = makeFile (irFolder.getChildFile ("other"), "IR 1.wav", "third");
    // A record without its file still holds the name.
    makeFile (trashFolder.getChildFile ("info"), "IR 1 3.wav.trashinfo", "[Trash Info]\n");

    // The order decides the names: first finds IR 1.wav free, second becomes IR 1 2.wav, and third
    // finds 2 taken and 3 held by the lone record, so it becomes IR 1 4.wav.
    ASSERT_TRUE (trash::moveToTrash (first));
    ASSERT_TRUE (trash::moveToTrash (second));
    ASSERT_TRUE (trash::moveToTrash (third));

    EXPECT_EQ (trashFolder.getChildFile ("files/IR 1.wav").loadFileAsString(), "first");
    EXPECT_EQ (trashFolder.getChildFile ("files/IR 1 2.wav").loadFileAsString(), "second");
    EXPECT_FALSE (trashFolder.getChildFile ("files/IR 1 3.wav").exists());
    EXPECT_EQ (trashFolder.getChildFile ("files/IR 1 4.wav").loadFileAsString(), "third");
    // The number belongs to the name in the trash alone; Path keeps the original name for the
    // restore.
    EXPECT_EQ (juce::URL::removeEscapeChars (recordValue (trashFolder.getChildFile ("info/IR 1 2.wav.trashinfo"), "Path")),
               second.getFullPathName());
    EXPECT_EQ (juce::URL::removeEscapeChars (recordValue (trashFolder.getChildFile ("info/IR 1 4.wav.trashinfo"), "Path")),
               third.getFullPathName());
}

TEST_F (TrashTest, FollowsTheDataHomeAndFallsBackToTheHomeFolder)
{
    qmtest::TempDir data;
    {
        qmtest::ScopedEnv set ("XDG_DATA_HOME", data.path().string());
        EXPECT_EQ (trash::homeTrashFolder(), fileOf (data.path() / "Trash"));
        ASSERT_TRUE (trash::moveToTrash (makeFile (irFolder, "a.wav", "a")));
        EXPECT_TRUE (fileOf (data.path() / "Trash/files/a.wav").existsAsFile());
        EXPECT_TRUE (fileOf (data.path() / "Trash/info/a.wav.trashinfo").existsAsFile());
    }
    // Neither an absent value nor a relative path counts as a data home.
    for (const std::optional<std::string>& value : { std::optional<std::string>(), std::optional<std::string> ("relative/data") })
    {
        qmtest::ScopedEnv set ("XDG_DATA_HOME", value);
        EXPECT_EQ (trash::homeTrashFolder(), trashFolder);
    }
}

TEST_F (TrashTest, AFailedMoveIsReportedAndLeavesEverythingInPlace)
{
    const auto item = makeFile (irFolder, "kept.wav", "kept");
    juce::String why;

    EXPECT_FALSE (trash::moveToTrash (irFolder.getChildFile ("gone.wav"), &why));
    EXPECT_THAT (text (why), HasSubstr ("gone.wav"));

    // A file standing where the trash's record folder belongs.
    makeFile (trashFolder, "info", "not a folder");
    // Emptied so that the text of the previous failure cannot satisfy the next check.
    why = {};
    EXPECT_FALSE (trash::moveToTrash (item, &why));
    EXPECT_THAT (text (why), HasSubstr ("trash"));
    EXPECT_EQ (item.loadFileAsString(), "kept");

    // The move itself fails: a folder cannot be moved below itself.
    ASSERT_TRUE (trashFolder.getChildFile ("info").deleteFile());
    // The trash now lies inside the folder to be moved. Its own folders can still be created, so
    // the call gets as far as the move.
    qmtest::ScopedEnv inside ("XDG_DATA_HOME", irFolder.getChildFile ("data").getFullPathName().toStdString());
    why = {};
    EXPECT_FALSE (trash::moveToTrash (irFolder, &why));
    EXPECT_THAT (text (why), HasSubstr ("could not be moved"));
    EXPECT_EQ (item.loadFileAsString(), "kept");
    // A record left here would list an item that the trash does not hold.
    EXPECT_EQ (irFolder.getChildFile ("data/Trash/info").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (TrashTest, AFileOnAnotherFileSystemIsCopiedOverAndAFolderIsRefused)
{
    const fs::path shm = "/dev/shm";
    struct stat a
    {
    }, b {};
    if (::stat (shm.c_str(), &a) != 0 || ::stat (home.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to trash across";
    const auto data = fileOf (shm).getNonexistentChildFile ("qmtest-trash", "");
    ASSERT_TRUE (data.createDirectory().wasOk());
    qmtest::ScopedEnv set ("XDG_DATA_HOME", data.getFullPathName().toStdString());

    const auto item = makeFile (irFolder, "far.wav", "far");
    EXPECT_TRUE (trash::moveToTrash (item));
    EXPECT_FALSE (item.exists());
    EXPECT_EQ (data.getChildFile ("Trash/files/far.wav").loadFileAsString(), "far");

    const auto folder = irFolder.getChildFile ("pack");
    makeFile (folder, "inside.wav", "inside");
    juce::String why;
    // A rename cannot cross file systems. A single file is copied and its source removed, but a
    // folder is turned down whole, with no partial copy and no record.
    EXPECT_FALSE (trash::moveToTrash (folder, &why));
    EXPECT_FALSE (why.isEmpty());
    EXPECT_EQ (folder.getChildFile ("inside.wav").loadFileAsString(), "inside");
    EXPECT_FALSE (data.getChildFile ("Trash/files/pack").exists());
    EXPECT_FALSE (data.getChildFile ("Trash/info/pack.trashinfo").exists());
    // This folder lies outside the fixture's home, so the test removes it itself.
    data.deleteRecursively();
}
} // namespace
