/*
 * Checks the folder functions of appkit against real files placed in temporary folders. The
 * fixtures redirect the home folder or the factory-folder variable first, and the functions are
 * called after that, so each expected path can be built by hand from the fixture's own path. Set
 * lists flow from a text file under "sets" through readSetLines to setIrNames, and presets go
 * through PresetFolder to files under the home. Results are turned into standard strings before
 * they are matched. Most tests also plant files that must not be found, so that a rule applied too
 * loosely shows up as an extra entry.
 */
#include "appkit/Folders.h"

#include "support/Fixtures.h"
#include "support/ScopedEnv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
namespace appkit = mirelka::appkit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

juce::File fileOf (const std::filesystem::path& path)
{
    return juce::File (juce::String (path.string()));
}

// Copies into standard strings so that the gmock matchers compare whole lists, order and
// duplicates included, and print readable text on a mismatch.
std::vector<std::string> texts (const juce::StringArray& list)
{
    std::vector<std::string> result;
    for (const auto& s : list)
        result.push_back (s.toStdString());
    return result;
}

std::vector<std::string> paths (const juce::Array<juce::File>& list)
{
    std::vector<std::string> result;
    for (const auto& f : list)
        result.push_back (f.getFullPathName().toStdString());
    return result;
}

TEST (UserAppDataFolder, IsTheConfigFolderOfTheHome)
{
    qmtest::ScopedHome home;
    EXPECT_EQ (appkit::userAppDataFolder(), fileOf (home.path() / ".config"));
}

// Each block holds one state of the variable, and its ScopedEnv lasts only to the closing brace,
// so the blocks do not affect one another.
TEST (FactoryFolder, TheOverrideComesFirstAndAMissingFolderIsStillAnswered)
{
    qmtest::TempDir temp;
    const auto machineWide = juce::File ("/opt").getChildFile ("Quillmoor").getChildFile ("Factory");
    {
        qmtest::ScopedEnv unset (appkit::factoryFolderVariable, std::nullopt);
        EXPECT_THAT (paths (appkit::factoryFolderCandidates()), ElementsAre (machineWide.getFullPathName().toStdString()));
        if (! machineWide.isDirectory())
        {
            EXPECT_EQ (appkit::factoryFolder(), machineWide);
        }
    }
    {
        qmtest::ScopedEnv set (appkit::factoryFolderVariable, temp.path().string());
        // The override is put in front of the machine-wide folder and does not replace it, so two
        // candidates are expected in this order.
        EXPECT_THAT (paths (appkit::factoryFolderCandidates()),
                     ElementsAre (temp.path().string(), machineWide.getFullPathName().toStdString()));
        EXPECT_EQ (appkit::factoryFolder(), fileOf (temp.path()));
    }
    {
        // With no candidate on disk the first one is answered, not an empty File. The check is
        // skipped where the machine-wide folder exists, because then one candidate is present and
        // this case does not arise.
        const auto missing = temp.path() / "missing";
        qmtest::ScopedEnv set (appkit::factoryFolderVariable, missing.string());
        if (! machineWide.isDirectory())
        {
            EXPECT_EQ (appkit::factoryFolder(), fileOf (missing));
        }
    }
}

TEST (ReadSetLines, TrimsAndDropsCommentsAndEmptyLines)
{
    qmtest::TempDir temp;
    const auto folder = fileOf (temp.path());
    // Neither the "sets" folder nor the list exists yet, and that reads as an empty list, not as
    // an error.
    EXPECT_THAT (texts (appkit::readSetLines (folder, "VarnelAmp")), IsEmpty());

    const auto sets = folder.getChildFile ("sets");
    ASSERT_TRUE (sets.createDirectory().wasOk());
    // Trimming comes before the comment test: "  # x" becomes "# x" and is dropped, and the tab
    // line becomes empty and is dropped. In "a#b" the sign is not at the start, so the whole line
    // stays. "last" has no line end after it and still counts.
    ASSERT_TRUE (sets.getChildFile ("VarnelAmp.txt").replaceWithText ("  # x\r\n  word  \n\na#b\n#c\n\t\nlast"));
    EXPECT_THAT (texts (appkit::readSetLines (folder, "VarnelAmp")), ElementsAre ("word", "a#b", "last"));

    // The name is made a legal file name first.
    ASSERT_TRUE (sets.getChildFile ("Bad Name.txt").replaceWithText ("entry\n"));
    // The colon, the quotes, the question mark and the star are removed, which leaves "Bad Name"
    // and so finds "Bad Name.txt".
    EXPECT_THAT (texts (appkit::readSetLines (folder, "Bad: \"Name\"?*")), ElementsAre ("entry"));
}

/** A factory folder of a few files with one set list, pointed to by the factory-folder
    override as the products find it. */
class SetIrNamesTest : public ::testing::Test
{
protected:
    // The order of these members matters: the two below are initialised from temp.path(), so temp
    // must be declared first. It is also destroyed last.
    qmtest::TempDir temp;
    qmtest::ScopedEnv override { appkit::factoryFolderVariable, temp.path().string() };
    juce::File folder = fileOf (temp.path());

    // "outside.wav" and "Other/stray.wav" lie outside "IRs" but do exist, so a list line that
    // wrongly reaches them yields a name instead of being dropped as missing. The content is a
    // mere placeholder, as the tests look only at names.
    void SetUp() override
    {
        for (const char* path : { "IRs/Room/01-near.wav", "IRs/Room/02-far.wav", "IRs/Hall/big.wav", "outside.wav",
                                  "Other/stray.wav" })
        {
            const auto file = folder.getChildFile (path);
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (file.replaceWithText ("RIFF"));
        }
    }

    void writeList (const juce::String& text)
    {
        const auto sets = folder.getChildFile ("sets");
        ASSERT_TRUE (sets.createDirectory().wasOk());
        ASSERT_TRUE (sets.getChildFile ("TestAmp.txt").replaceWithText (text));
    }

    std::string full (const char* relative) const { return folder.getChildFile (relative).getFullPathName().toStdString(); }
};

// Three ways to get nothing: no factory folder, a folder without a list, and a list whose lines
// are all dropped. Only the last one needs writeList, so it has to come after the other two.
TEST_F (SetIrNamesTest, AMissingFolderOrListGivesNothing)
{
    EXPECT_THAT (texts (appkit::setIrNames (fileOf (temp.path() / "missing"), "TestAmp")), IsEmpty());
    EXPECT_THAT (texts (appkit::setIrNames (appkit::factoryFolder(), "TestAmp")), IsEmpty());
    writeList ("# only a comment\n\n");
    EXPECT_THAT (texts (appkit::setIrNames (appkit::factoryFolder(), "TestAmp")), IsEmpty());
}

// Six lines give five names. The zip line is not under "IRs/" and drops out, the repeated
// "02-far.wav" stays twice, and "IRs/Room/../Hall/big.wav" is resolved first, still lies under
// "IRs" and comes out as the plain path of big.wav.
TEST_F (SetIrNamesTest, KeepsExistingFilesUnderIrsInLineOrderWithDuplicates)
{
    writeList ("pack.varnelrig.zip\n"
               "IRs/Room/02-far.wav\n"
               "IRs/Hall/big.wav\n"
               "IRs/Room/01-near.wav\n"
               "IRs/Room/02-far.wav\n"
               "IRs/Room/../Hall/big.wav\n");
    EXPECT_THAT (texts (appkit::setIrNames (appkit::factoryFolder(), "TestAmp")),
                 ElementsAre (full ("IRs/Room/02-far.wav"), full ("IRs/Hall/big.wav"), full ("IRs/Room/01-near.wav"),
                              full ("IRs/Room/02-far.wav"), full ("IRs/Hall/big.wav")));
}

// The prefix must be exactly "IRs/", with that case and a forward slash. Having it is not enough:
// "IRs/../outside.wav" starts correctly but resolves outside. The last line puts an absolute path
// behind the prefix, which would name outside.wav if the remainder were taken on its own.
TEST_F (SetIrNamesTest, LeavesOutLinesOutsideIrsMissingFilesAndFolders)
{
    // Every line names a file or folder that exists, or would exist if the line were followed.
    writeList ("Other/stray.wav\n"
               "outside.wav\n"
               "irs/Room/01-near.wav\n"
               "IRS/Room/01-near.wav\n"
               "IRs\\Room\\01-near.wav\n"
               "IRs/../outside.wav\n"
               "IRs/Room/../../outside.wav\n"
               "IRs/../Other/stray.wav\n"
               "IRs/Room/missing.wav\n"
               "IRs/Room\n"
               "IRs/\n"
               "/IRs/Room/01-near.wav\n"
               + juce::String ("IRs/") + full ("outside.wav") + "\n");
    EXPECT_THAT (texts (appkit::setIrNames (appkit::factoryFolder(), "TestAmp")), IsEmpty());
}

// The home is declared before the preset folder because members are initialised in order and the
// folder must resolve under the temporary home.
class PresetFolderTest : public ::testing::Test
{
protected:
    qmtest::ScopedHome home;
    appkit::PresetFolder presets { "PresetTestAmp", ".varnelamp" };
    juce::File expectedFolder = fileOf (home.path() / ".config" / "Quillmoor" / "PresetTestAmp" / "Presets");
};

TEST_F (PresetFolderTest, AnEmptyFolderIsCreatedAndListsNothing)
{
    EXPECT_THAT (texts (appkit::presetNames ("PresetTestAmp")), IsEmpty());
    EXPECT_TRUE (expectedFolder.isDirectory());
    EXPECT_EQ (presets.folder(), expectedFolder);
}

// Only files directly in the folder whose last extension matches are listed. The ".bak" file, the
// directory named like a preset and the file in "sub" are decoys. "b" before "Clean" shows that
// case is ignored, since plain byte order would put the capital first, and "My.Tone" loses only
// its final extension.
TEST_F (PresetFolderTest, ListsTheNamesOfItsFilesSortedIgnoringCase)
{
    const auto folder = presets.folder();
    for (const char* name : { "Clean.varnelamp", "b.varnelamp", "Lead.varnelamp.bak", "notes.txt", "My.Tone.varnelamp" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("<x/>"));
    ASSERT_TRUE (folder.getChildFile ("Folder.varnelamp").createDirectory().wasOk());
    ASSERT_TRUE (folder.getChildFile ("sub").getChildFile ("Deep.varnelamp").create().wasOk());

    EXPECT_THAT (texts (presets.names()), ElementsAre ("b", "Clean", "My.Tone"));
    EXPECT_THAT (texts (appkit::presetNames ("PresetTestAmp")), ElementsAre ("b", "Clean", "My.Tone"));
    EXPECT_THAT (texts ((appkit::PresetFolder { "PresetTestAmp", ".txt" }).names()), ElementsAre ("notes"));
}

// Separators are removed rather than followed, so "a/b" becomes "ab.varnelamp". Names that are
// empty or only dots must also end up as a file directly in the folder.
TEST_F (PresetFolderTest, FileForKeepsEveryNameInsideTheFolder)
{
    const auto folder = presets.folder();
    for (const char* name : { "Clean", "../../escape", "a/b", "..", ".", "", "/etc/passwd", "x\\y" })
    {
        const auto file = presets.fileFor (name);
        EXPECT_EQ (file.getParentDirectory(), folder) << name;
        EXPECT_TRUE (file.getFileName().endsWith (".varnelamp")) << name;
    }
    EXPECT_EQ (presets.fileFor ("Clean"), folder.getChildFile ("Clean.varnelamp"));
    EXPECT_EQ (presets.fileFor ("a/b"), folder.getChildFile ("ab.varnelamp"));
}

TEST_F (PresetFolderTest, LoadReadsTheStateTreeOrNothing)
{
    juce::ValueTree state ("PARAMETERS");
    state.setProperty ("gate_threshold", -40.5, nullptr);
    state.appendChild (juce::ValueTree ("Workspace"), nullptr);
    ASSERT_TRUE (presets.fileFor ("Lead").replaceWithText (state.toXmlString()));
    ASSERT_TRUE (presets.fileFor ("Broken").replaceWithText ("not a document"));

    // isEquivalentTo compares type, properties and children. The == of ValueTree would ask whether
    // both refer to the same node, which a tree read from a file never does.
    EXPECT_TRUE (presets.load ("Lead").isEquivalentTo (state));
    EXPECT_FALSE (presets.load ("Broken").isValid());
    EXPECT_FALSE (presets.load ("Missing").isValid());
}
TEST (UserFolderFor, AskedTwiceCreatesTheFolderOnceAtOnePlace)
{
    qmtest::ScopedHome home;
    const auto expected = fileOf (home.path() / ".config" / "Quillmoor" / "Bass IRs");
    const auto first = appkit::userFolderFor ("Bass IRs");
    EXPECT_EQ (first, expected);
    ASSERT_TRUE (first.isDirectory());
    // This file is the witness: had the second call recreated or emptied the folder, it would be
    // gone.
    ASSERT_TRUE (first.getChildFile ("kept.wav").replaceWithText ("x"));

    const auto second = appkit::userFolderFor ("Bass IRs");
    EXPECT_EQ (second, first);
    EXPECT_TRUE (second.getChildFile ("kept.wav").existsAsFile());
}

// The path is still returned although it is no folder, so a caller cannot take the result as proof
// that a directory exists there.
TEST (UserFolderFor, AFileStandingThereIsNotReplaced)
{
    qmtest::TempDir base;
    const auto appData = fileOf (base.path());
    const auto standing = appData.getChildFile ("Quillmoor").getChildFile ("IRs");
    ASSERT_TRUE (standing.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (standing.replaceWithText ("not a folder"));

    EXPECT_EQ (appkit::userFolderFor (appData, "IRs"), standing);
    EXPECT_TRUE (standing.existsAsFile());
    EXPECT_EQ (standing.loadFileAsString(), "not a folder");
}

TEST (UserFolderFor, AnUnknownApplicationDataFolderCreatesNothing)
{
    // The working directory is moved to an empty folder because a relative path built from the
    // empty File would be created there, where the last check can see it. It is process-wide, so
    // it is put back before the checks and before the temporary folder goes away.
    qmtest::TempDir cwd;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (fileOf (cwd.path()).setAsCurrentWorkingDirectory());
    const auto folder = appkit::userFolderFor (juce::File(), "IRs");
    previous.setAsCurrentWorkingDirectory();

    EXPECT_EQ (folder, juce::File());
    EXPECT_TRUE (std::filesystem::is_empty (cwd.path()));
}
} // namespace
