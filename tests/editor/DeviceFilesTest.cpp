// The devices page's import on temporary folders: archives written by Python's zipfile, pack
// folders, a factory set list; every removal the import asks for is recorded.

#include "editor/DeviceFiles.h"

#include "../capture/device/DeviceTestUtil.h"
#include "appkit/Trash.h"
#include "support/Fixtures.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace
{
using devicetest::Zip;
// SetUp builds the set list's file name from this same string, sets/TestAmp.txt, so the importer
// is asked about the product whose list the fixture wrote.
constexpr const char* product = "TestAmp";

// Turns the temporary folders' std::filesystem paths into juce::File, which expects an absolute
// path.
juce::File fileOf (const std::filesystem::path& path)
{
    return juce::File (juce::String (path.string()));
}

// The id is the part that matters to the import: two packs with one id count as the same rig,
// whatever their file names or models. The name stays "Rig" unless a test passes another.
std::string rigText (const std::string& rigId, const std::string& name = "Rig")
{
    return devicetest::rigJson (rigId, name, devicetest::namChain (R"("slot":"amp")"));
}

// A rig archive by Python's zipfile with rig.json and one model.
void writeArchive (const juce::File& archive, const std::string& rigId, const std::string& model = "weights")
{
    // The model text varies independently of the id, so a test can write two copies of one rig
    // that differ in their bytes, as with "old" and "new".
    devicetest::writeZip (archive, { { "rig.json", rigText (rigId) }, { "m.nam", model } }, Zip::pythonDeflated);
}

// A pack folder with rig.json (when given) and one model.
void writePackFolder (const juce::File& folder, const std::string& rigJson)
{
    // An empty string leaves rig.json out altogether. Text that is not JSON is still written,
    // which gives the different case of a rig file that exists but cannot be parsed.
    if (! rigJson.empty())
        devicetest::writeText (folder.getChildFile ("rig.json"), rigJson);
    devicetest::writeText (folder.getChildFile ("m.nam"), "weights");
}

// The names in a folder, sorted.
std::vector<std::string> listing (const juce::File& folder)
{
    // The iterator promises no order, so the names are sorted to compare equal from run to run.
    // They sort by byte: capitals come before small letters, and a space before a dot, so "Amp
    // 2.varnelrig.zip" precedes "Amp.varnelrig.zip". Subfolders are listed but not entered.
    std::vector<std::string> names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.push_back (entry.getFile().getFileName().toStdString());
    std::sort (names.begin(), names.end());
    return names;
}

// Each test gets its own temporary tree in which Devices, Factory, drops and bin are siblings.
// What the user adds lies in drops and what the import removes ends in bin, so neither shows up in
// a listing of Devices.
class DeviceImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (devices.createDirectory().wasOk());
        // Three archives lie in the factory folder but the list names two of them. The third,
        // Unlisted, tells a lookup by the list from a lookup by whatever the folder holds.
        devicetest::writeText (factory.getChildFile ("sets").getChildFile (juce::String (product) + ".txt"),
                               "# factory packs\nCrunch.varnelrig.zip\nClean.varnelrig.zip\n");
        writeArchive (factory.getChildFile ("Crunch.varnelrig.zip"), "factory-crunch");
        writeArchive (factory.getChildFile ("Clean.varnelrig.zip"), "factory-clean");
        writeArchive (factory.getChildFile ("Unlisted.varnelrig.zip"), "factory-unlisted");
    }

    // Imports the item; the removal moves each item it is given into the bin and records it,
    // with what the Devices folder held at that moment.
    juce::File import (const juce::File& item)
    {
        // Cleared before each import, so a name reported by an earlier refusal cannot be taken for
        // this one's.
        shipped = {};
        return devfiles::importItem (
            product, item, devices, factory,
            [this] (const juce::File& gone) {
                removed.push_back (gone.getFileName().toStdString());
                // The listing is taken before the move below, so it still holds the old copy next
                // to whatever the import has already written.
                seenAtRemoval = listing (devices);
                bin.createDirectory();
                // The move's result goes back to the importer as the outcome of the removal.
                return gone.moveFileTo (bin.getChildFile (gone.getFileName()));
            },
            &shipped);
    }

    // Members are initialised in the order they are declared: root needs temp, and the four
    // folders need root. Keep temp first; it is then also destroyed last.
    qmtest::TempDir temp;
    juce::File root = fileOf (temp.path());
    juce::File devices = root.getChildFile ("Devices");
    juce::File factory = root.getChildFile ("Factory");
    juce::File drops = root.getChildFile ("drops");
    juce::File bin = root.getChildFile ("bin");
    juce::String shipped;
    // Both start empty for each test. The names in removed add up over all its imports, while
    // seenAtRemoval keeps just the listing from the latest removal.
    std::vector<std::string> removed, seenAtRemoval;
};

TEST_F (DeviceImport, WhatCountsAsADevice)
{
    const auto at = [this] (const char* name) { return drops.getChildFile (name); };
    // The capitals check that the ending is matched without regard to case. The same content under
    // a plain .zip name is turned down below, so the ending decides for archives, not what is
    // inside.
    writeArchive (at ("Lead.VARNELRIG.ZIP"), "lead");
    writeArchive (at ("Lead.zip"), "lead");
    devicetest::writeText (at ("model.NAM"), "{}");
    devicetest::writeText (at ("model.namz"), "x");
    devicetest::writeText (at ("notes.txt"), "x");
    writePackFolder (at ("Pack"), rigText ("pack"));
    writePackFolder (at ("NoRig"), "");
    // Here rig.json is a directory: a check that merely asks whether the name exists would wrongly
    // take this folder for a pack.
    ASSERT_TRUE (at ("Fake").getChildFile ("rig.json").createDirectory().wasOk());

    struct Case
    {
        const char* name;
        bool isDevice;
        const char* rigId;
    };
    // Each row is checked three ways that must agree: the yes or no, the rig id and a real import.
    // Lone models count as devices yet have an empty id, so an empty id alone does not mean an
    // item is refused.
    for (const auto& c : { Case { "Lead.VARNELRIG.ZIP", true, "lead" }, Case { "Lead.zip", false, "" },
                           Case { "model.NAM", true, "" }, Case { "model.namz", true, "" }, Case { "notes.txt", false, "" },
                           Case { "Pack", true, "pack" }, Case { "NoRig", false, "" }, Case { "Fake", false, "" },
                           Case { "missing.nam", false, "" } })
    {
        EXPECT_EQ (devfiles::isDeviceItem (at (c.name)), c.isDevice) << c.name;
        EXPECT_EQ (devfiles::rigIdOf (at (c.name)), c.rigId) << c.name;
        const auto result = import (at (c.name));
        EXPECT_EQ (result.existsAsFile() || result.isDirectory(), c.isDevice) << c.name;
        if (c.isDevice)
        {
            // The copy keeps the item's name as it was, capitals included.
            EXPECT_EQ (result, devices.getChildFile (c.name)) << c.name;
        }
    }
    EXPECT_EQ (listing (devices), (std::vector<std::string> { "Lead.VARNELRIG.ZIP", "Pack", "model.NAM", "model.namz" }));
    EXPECT_EQ (listing (devices.getChildFile ("Pack")), (std::vector<std::string> { "m.nam", "rig.json" }));
    // No two items share a name, so there was never an older copy to remove.
    EXPECT_TRUE (removed.empty());
}

TEST_F (DeviceImport, ShippedRigsAreRefusedByTheSetList)
{
    // The dropped file names differ from the factory's, so a match can come only from the rig id
    // inside.
    writeArchive (drops.getChildFile ("My Crunch.varnelrig.zip"), "factory-crunch");
    writeArchive (drops.getChildFile ("Mine.varnelrig.zip"), "factory-unlisted");

    EXPECT_EQ (import (drops.getChildFile ("My Crunch.varnelrig.zip")), juce::File());
    // The name reported is the factory pack's, without .varnelrig.zip, and not the dropped file's
    // "My Crunch".
    EXPECT_EQ (shipped, "Crunch");
    EXPECT_EQ (import (drops.getChildFile ("Mine.varnelrig.zip")), devices.getChildFile ("Mine.varnelrig.zip"));
    EXPECT_EQ (shipped, "") << "an unlisted factory pack ships with another product";
    EXPECT_EQ (listing (devices), (std::vector<std::string> { "Mine.varnelrig.zip" }));

    // The verb follows the count: "ships" for one name, "ship" for two, and no names give an empty
    // text.
    EXPECT_EQ (devfiles::shippedText ("VarnelAmp", { "Crunch" }), "Crunch already ships with VarnelAmp - not added");
    EXPECT_EQ (devfiles::shippedText ("KelbryAmp", { "Crunch", "Clean" }), "Crunch, Clean already ship with KelbryAmp - not added");
    EXPECT_EQ (devfiles::shippedText ("TamselAmp", {}), "");

    juce::Array<juce::File> items { juce::File ("/a/One.zip"), juce::File ("/b/Two.zip"), juce::File ("/c/one.zip") };
    // The result counts the items dropped. Two.zip is not listed and one.zip differs in case, so 2
    // go and One.zip stays. Three.zip is listed but matches no item, which changes nothing.
    EXPECT_EQ (devfiles::keepListed (items, { "One.zip", "Three.zip" }), 2) << "names compare exactly";
    ASSERT_EQ (items.size(), 1);
    EXPECT_EQ (items[0].getFileName(), "One.zip");
    // An empty list keeps nothing, so the one item left is dropped and counted.
    EXPECT_EQ (devfiles::keepListed (items, {}), 1);
}

TEST_F (DeviceImport, ANewerCopyReplacesTheOlderOne)
{
    writeArchive (devices.getChildFile ("Amp.varnelrig.zip"), "amp", "old");
    writeArchive (drops.getChildFile ("Amp.varnelrig.zip"), "amp", "new");
    // Read before the import, because afterwards this path holds the new copy.
    const auto oldBytes = devices.getChildFile ("Amp.varnelrig.zip").loadFileAsString();

    const auto result = import (drops.getChildFile ("Amp.varnelrig.zip"));
    EXPECT_EQ (result, devices.getChildFile ("Amp.varnelrig.zip"));
    EXPECT_EQ (removed, (std::vector<std::string> { "Amp.varnelrig.zip" }));
    // Shows the order of a replacement: the new copy is first written as "Amp 2", then the old
    // "Amp" is removed, and then the new one takes over the freed name. A copy that fails part way
    // therefore never costs the user the old pack.
    EXPECT_EQ (seenAtRemoval, (std::vector<std::string> { "Amp 2.varnelrig.zip", "Amp.varnelrig.zip" }))
        << "the copy lands beside the old one before the old one goes";
    EXPECT_EQ (listing (devices), (std::vector<std::string> { "Amp.varnelrig.zip" }));
    EXPECT_EQ (result.loadFileAsString(), drops.getChildFile ("Amp.varnelrig.zip").loadFileAsString());
    EXPECT_EQ (bin.getChildFile ("Amp.varnelrig.zip").loadFileAsString(), oldBytes) << "the removal got the old copy";
}

TEST_F (DeviceImport, CopiesOfOtherRigsAndOfPacksInPlace)
{
    writeArchive (devices.getChildFile ("Amp.varnelrig.zip"), "amp-one");
    writeArchive (drops.getChildFile ("Amp.varnelrig.zip"), "amp-two");
    // The file name is the same but the rig ids differ, so this is another rig: it gets the next
    // number and the first one is left alone.
    EXPECT_EQ (import (drops.getChildFile ("Amp.varnelrig.zip")), devices.getChildFile ("Amp 2.varnelrig.zip"));
    EXPECT_TRUE (removed.empty());

    // A pack already in the folder stays; a lone model there is copied under a number.
    const auto before = listing (devices);
    // The source is already the installed pack. Treating it as a newer copy of itself would remove
    // the very file being imported, so it is handed back as it is.
    EXPECT_EQ (import (devices.getChildFile ("Amp.varnelrig.zip")), devices.getChildFile ("Amp.varnelrig.zip"));
    EXPECT_EQ (listing (devices), before);
    devicetest::writeText (devices.getChildFile ("lone.nam"), "{}");
    // A lone model carries no rig id by which it could be known as the same device, so even a file
    // from this folder gets a numbered copy.
    EXPECT_EQ (import (devices.getChildFile ("lone.nam")), devices.getChildFile ("lone 2.nam"));
    EXPECT_TRUE (removed.empty());
}

TEST_F (DeviceImport, AnUnreadableRigCopiesPlainlyAndRemovesNothing)
{
    // The installed rig has the id "amp", and so does the text in the Huge archive below. Were
    // that text read, the import would see the same rig and ask for a removal; the empty list at
    // the end shows that it does not.
    writeArchive (devices.getChildFile ("Amp.varnelrig.zip"), "amp");
    writePackFolder (drops.getChildFile ("Broken"), "{ not json");
    // A rig.json stating more than the pack reader takes is not read at all.
    devicetest::writeZip (drops.getChildFile ("Huge.varnelrig.zip"),
                          { { "rig.json", rigText ("amp"), 0, 70'000'000 }, { "m.nam", "w" } }, Zip::pythonStored);
    ASSERT_EQ (devfiles::rigIdOf (drops.getChildFile ("Huge.varnelrig.zip")), "");

    // A rig.json that exists is enough for a folder to be taken, even though no id can be read
    // from it.
    EXPECT_EQ (import (drops.getChildFile ("Broken")), devices.getChildFile ("Broken"));
    EXPECT_EQ (import (drops.getChildFile ("Huge.varnelrig.zip")), devices.getChildFile ("Huge.varnelrig.zip"));
    EXPECT_TRUE (removed.empty());
    EXPECT_EQ (listing (devices), (std::vector<std::string> { "Amp.varnelrig.zip", "Broken", "Huge.varnelrig.zip" }));
}

TEST_F (DeviceImport, AFailedCopyChangesNothing)
{
    writeArchive (devices.getChildFile ("Amp.varnelrig.zip"), "amp");
    // A pipe in the pack cannot be copied: the whole pack is not.
    const auto pack = drops.getChildFile ("Amp");
    // The pack has the installed rig's id, so a successful copy would lead to a replacement. That
    // removed stays empty shows that nothing is given up before the copy is complete.
    writePackFolder (pack, rigText ("amp"));
    ASSERT_EQ (::mkfifo (pack.getChildFile ("pipe.nam").getFullPathName().toRawUTF8(), 0600), 0);
    const auto before = listing (devices);
    EXPECT_EQ (import (pack), juce::File());
    EXPECT_EQ (listing (devices), before);
    EXPECT_TRUE (removed.empty());

    // A Devices folder that cannot be written to takes nothing (where permissions hold: not
    // for the super-user).
    writeArchive (drops.getChildFile ("Amp.varnelrig.zip"), "amp");
    // Mode 0555 keeps the folder readable, so it can still be listed, but no entry can be created
    // in it.
    ASSERT_EQ (::chmod (devices.getFullPathName().toRawUTF8(), 0555), 0);
    if (::access (devices.getFullPathName().toRawUTF8(), W_OK) != 0)
    {
        EXPECT_EQ (import (drops.getChildFile ("Amp.varnelrig.zip")), juce::File());
        EXPECT_EQ (listing (devices), before);
        EXPECT_TRUE (removed.empty());
    }
    ::chmod (devices.getFullPathName().toRawUTF8(), 0755);
}

TEST_F (DeviceImport, APackFolderIsCopiedWithinItsBounds)
{
    namespace fs = std::filesystem;
    // A link out to a folder of private files, a link back to the pack itself (a loop),
    // and files of every kind.
    const auto privateFolder = root.getChildFile ("private");
    devicetest::writeText (privateFolder.getChildFile ("secret.txt"), "secret");
    const auto pack = drops.getChildFile ("Linked");
    writePackFolder (pack, rigText ("linked"));
    devicetest::writeText (pack.getChildFile ("docs/readme.txt"), "read me");
    devicetest::writeText (pack.getChildFile ("docs/cab.wav"), "RIFF");
    fs::create_directory_symlink (privateFolder.getFullPathName().toStdString(), (fs::path (pack.getFullPathName().toStdString()) / "out"));
    fs::create_directory_symlink (pack.getFullPathName().toStdString(), (fs::path (pack.getFullPathName().toStdString()) / "docs/loop"));
    fs::create_symlink (privateFolder.getChildFile ("secret.txt").getFullPathName().toStdString(),
                        (fs::path (pack.getFullPathName().toStdString()) / "secret.nam"));

    // That this call returns at all shows that the loop under docs is not followed.
    const auto copy = import (pack);
    ASSERT_EQ (copy, devices.getChildFile ("Linked"));
    // Neither "out" nor "secret.nam" is in the copy: links are left out, whether they lead to a
    // folder or to a file, while the text and wave files in docs come along.
    EXPECT_EQ (listing (copy), (std::vector<std::string> { "docs", "m.nam", "rig.json" }));
    EXPECT_EQ (listing (copy.getChildFile ("docs")), (std::vector<std::string> { "cab.wav", "readme.txt" }));

    // Past the count cap the pack is refused whole.
    const auto many = drops.getChildFile ("Many");
    writePackFolder (many, rigText ("many"));
    for (int i = 0; i < 20000; ++i)
        ASSERT_TRUE (many.getChildFile ("f" + juce::String (i)).create().wasOk());
    // The folder holds 20,002 files, counting rig.json and m.nam. The refusal must also leave no
    // partial copy behind, which the next line checks.
    EXPECT_EQ (import (many), juce::File());
    EXPECT_FALSE (devices.getChildFile ("Many").exists());

    // A folder that holds the Devices folder is never copied into it.
    writePackFolder (root, rigText ("root"));
    // The root has just been given a rig.json, so it would pass as a pack; it is refused for
    // containing the target, since the copy would otherwise take in its own output.
    EXPECT_EQ (import (root), juce::File());
    EXPECT_EQ (listing (devices), (std::vector<std::string> { "Linked" }));
}

TEST (DeviceImportTrash, TheReplacedCopyLiesInTheHomeTrash)
{
    // Must come before the paths below, which are built from it, and before the trash is used, so
    // that the files land in a temporary home.
    qmtest::ScopedHome home;
    const auto devices = fileOf (home.path() / ".config/Quillmoor/TestAmp/Devices");
    const auto drops = fileOf (home.path() / "drops");
    writeArchive (devices.getChildFile ("Amp.varnelrig.zip"), "amp", "old");
    writeArchive (drops.getChildFile ("Amp.varnelrig.zip"), "amp", "new");
    const auto oldBytes = devices.getChildFile ("Amp.varnelrig.zip").loadFileAsString();

    // The factory folder named here does not exist, so no set list can refuse the rig. The
    // argument for shipped names is left out, as it is optional.
    const auto result = devfiles::importItem (product, drops.getChildFile ("Amp.varnelrig.zip"), devices,
                                              fileOf (home.path() / "no-factory"),
                                              [] (const juce::File& f) { return mirelka::appkit::trash::moveToTrash (f); });
    EXPECT_EQ (result, devices.getChildFile ("Amp.varnelrig.zip"));
    const auto trash = mirelka::appkit::trash::homeTrashFolder();
    EXPECT_EQ (trash.getChildFile ("files/Amp.varnelrig.zip").loadFileAsString(), oldBytes);

    const auto info = trash.getChildFile ("info/Amp.varnelrig.zip.trashinfo");
    // The .trashinfo file is in INI form with a percent-encoded path. Python reads it as an
    // independent parser; interpolation is turned off because configparser would otherwise treat
    // each percent sign as its own syntax.
    const auto answer = qmtest::runPython ("import configparser, urllib.parse\n"
                                           "c = configparser.ConfigParser(interpolation=None)\n"
                                           "c.read('"
                                           + info.getFullPathName().toStdString()
                                           + "')\n"
                                             "print(urllib.parse.unquote(c['Trash Info']['Path']))\n");
    // The recorded path has to be the place the old copy was taken from, or a restore would put it
    // elsewhere. The trim drops the newline that print adds.
    EXPECT_EQ (juce::String (answer).trim(), devices.getChildFile ("Amp.varnelrig.zip").getFullPathName());
}
} // namespace
