// The cabinets of a console amp's channels: cabinet slots with their drawn-cabinet requests,
// and the user impulse-response list with its import, rename and removal, each followed
// through channel switches.

#include "../CabinetPlay.h"
#include "appkit/Folders.h"
#include "appkit/Trash.h"
#include "processor/AmpProcessor.h"
#include "processor/PluginState.h"
#include "processor/channels/Channels.h"
#include "products/Lineups.h"
#include "products/Products.h"
#include "support/CabinetRigs.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "synth/Cabinets.h"
#include "synth/WavWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs channels::Channels against a processor under a scoped home folder and compares three
// things: what Channels answers, the cab_ir properties in the processor's state tree, and the
// files on disk. The slot tests use a recording processor whose cabinet requests pass through a
// background pool, so they drain the pool before reading what arrived. The response tests copy
// real WAV files into the user folder first and build Channels afterwards, because its list is
// made from that folder. Indexes in that list run through the factory entries first, then the
// user's files. The channel tests select on one channel, switch to another, and look at what was
// stored and what comes back.
const juce::Identifier cabIrUser { "cab_ir_user" }, cabIrName { "cab_ir_name" }, cabIrFrom { "cab_ir_from" };

juce::String text (const std::string& s)
{
    return juce::String::fromUTF8 (s.c_str());
}

/** The Vintry amp without an engine of its own or a first-run gathering, so that only the
    test's channels act on the processor. */
const Product& bareVintry()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid in
    // every test. The changes are made to a copy, which leaves the product from the catalogue as
    // it is.
    static const Product p = [] {
        Product b = products::vintry();
        b.makeEngine = nullptr;
        b.earlyInit = nullptr;
        return b;
    }();
    return p;
}

using qmtest::RecordingProcessor;

const channels::Lineup& fileLineup() { return qmtest::fileModeLineup(); }

// Base members are constructed before those of a derived fixture and destroyed after them. The
// JUCE runtime, the home folder and the factory folder variable are therefore in place before a
// derived fixture builds its processor, which asks for its user folder straight away.
class ChannelCabinetsTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory { mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR) };

    // Gives the live state tree, not a snapshot, so a property read through it shows what the
    // latest selection or landed drawing has written.
    juce::ValueTree& tree (AmpProcessor& processor) { return processor.parameters().state; }
};

// ---------------------------------------------------------------------------------------------
// Cabinet slots

class CabinetSlotsTest : public ChannelCabinetsTest
{
protected:
    // Must stay ahead of channels, which takes the processor in its constructor and has to be
    // destroyed before it.
    RecordingProcessor processor { bareVintry() };
    channels::Channels channels { processor, channels::vintryLineup() };

    // The index is not checked here, so n has to lie within the list; the tests pass 0 to 11. This
    // text is what a request carries and what ends up in cab_ir_from, which makes it the common
    // yardstick of the slot tests.
    juce::String slotText (int n) { return device::Cabinets::describe (device::Cabinets::list (2)[(size_t) n]); }

    // The request the processor received last, once every queued one has landed.
    RecordingProcessor::Request settle()
    {
        // Draining comes first because requests arrive from the pool; reading at once could return
        // an earlier request or none at all.
        qmtest::drainCabinetPool (processor);
        const auto all = processor.requests();
        // Calling back() on an empty vector is undefined, so with nothing recorded a default
        // request is returned and the caller's comparison fails normally.
        return all.empty() ? RecordingProcessor::Request {} : all.back();
    }
};

TEST_F (CabinetSlotsTest, SlotsNameTheFeaturedGuitarCabinetsInCatalogueOrder)
{
    // An ASSERT, since the loop to 11 and the outside indexes -1 and 12 below all depend on there
    // being twelve slots.
    ASSERT_EQ (channels::vintryLineup().cabinets.size(), 12u);
    for (int n = 0; n < 12; ++n)
    {
        EXPECT_EQ (channels.cabinetName (n), text (device::Cabinets::list (2)[(size_t) n].name));
        EXPECT_EQ (channels.cabinetDescription (n), slotText (n));
        // The description has to be readable by the processor too, not merely equal to the
        // catalogue's text.
        EXPECT_TRUE (AmpProcessor::loadCabinetDescription (channels.cabinetDescription (n)).valid);
    }
    // The nearest indexes on either side of the valid range 0 to 11 give empty text rather than a
    // clamped slot, unlike selectCabinet.
    for (int n : { -1, 12 })
    {
        EXPECT_EQ (channels.cabinetName (n), "");
        EXPECT_EQ (channels.cabinetDescription (n), "");
    }
    EXPECT_EQ (channels::Channels::slotKey (7).toString(), "cabinet_slot_7");
    // A lineup with slots lists no files.
    channels.loadUserIrs();
    EXPECT_EQ (channels.userIrIndex(), -1);
    EXPECT_EQ (channels.defaultUserIr(), -1);
}

TEST_F (CabinetSlotsTest, SelectingASlotClampsItRemembersItAndDrawsIt)
{
    // Before anything is selected the slot comes from the lineup's entry for channel 0.
    EXPECT_EQ (channels.drawnCabinet(), channels::vintryLineup().channels[0].cabinetSlot);
    // Out-of-range choices go to the nearest end: 40 becomes 11 and -3 becomes 0, while 4 is kept.
    channels.selectCabinet (40);
    EXPECT_EQ (channels.drawnCabinet(), 11);
    channels.selectCabinet (-3);
    EXPECT_EQ (channels.drawnCabinet(), 0);
    channels.selectCabinet (4);
    EXPECT_EQ (channels.drawnCabinet(), 4);
    // While the drawing is on its way the request stands for the cabinet in effect.
    EXPECT_EQ (channels.drawnDescription(), slotText (4));

    // Three selections were made in a row without waiting, yet the last request to land must be
    // that of slot 4, and not a live one.
    const auto last = settle();
    EXPECT_EQ (last.description, slotText (4));
    EXPECT_FALSE (last.live);
    EXPECT_EQ (tree (processor)[cabIrFrom].toString(), slotText (4));
    EXPECT_EQ (channels.drawnDescription(), slotText (4));
}

TEST_F (CabinetSlotsTest, ACabinetInEffectIsNotRequestedAgainUnlessChosen)
{
    channels.selectCabinet (2);
    settle();
    // Counted after settling, so the request for slot 2 itself is already included and any
    // increase comes from the calls below.
    const auto before = processor.requests().size();

    // Neither call may add a request: the first names the cabinet already in effect, the second is
    // text that describes no cabinet.
    channels.requestDrawn (slotText (2));
    channels.requestDrawn ("not a cabinet");
    EXPECT_EQ (settle().description, slotText (2));
    EXPECT_EQ (processor.requests().size(), before);

    // The user choosing the same slot again draws it afresh.
    channels.selectCabinet (2);
    settle();
    // selectCabinet requests even when the slot is unchanged, where requestDrawn with the same
    // description did not.
    EXPECT_EQ (processor.requests().size(), before + 1);

    // A second request for a cabinet still on its way is not queued.
    channels.requestDrawn (slotText (6));
    channels.requestDrawn (slotText (6));
    EXPECT_EQ (settle().description, slotText (6));
    // One more than after the repeated choice of slot 2: the two calls for slot 6 end in a single
    // request.
    EXPECT_EQ (processor.requests().size(), before + 2);
}

TEST_F (CabinetSlotsTest, APreviewIsLiveAndLeavesTheChosenCabinetAlone)
{
    channels.selectCabinet (1);
    settle();
    // Slot 1 is settled beforehand, so the request seen next can be told apart as the preview's.
    // The live flag marks it, and the chosen slot, its description and cab_ir_from all stay with
    // slot 1.
    channels.previewCabinet (9);
    const auto preview = settle();
    EXPECT_EQ (preview.description, slotText (9));
    EXPECT_TRUE (preview.live);
    EXPECT_EQ (channels.drawnCabinet(), 1);
    EXPECT_EQ (channels.drawnDescription(), slotText (1));
    EXPECT_EQ (tree (processor)[cabIrFrom].toString(), slotText (1));
}

TEST_F (CabinetSlotsTest, EachChannelKeepsItsOwnCabinetThroughSwitches)
{
    ASSERT_TRUE (channels.initState());
    // Lets any request made by the initial state land before the test makes its own choices.
    settle();
    const int first = channels.currentChannel();
    // Wraps around the four channels: if first is 2, second is 3 and third is 0.
    const int second = (first + 1) % 4, third = (first + 2) % 4;
    channels.selectCabinet (3);
    EXPECT_EQ (settle().description, slotText (3));

    // Switched away before the first drawing lands: the channel asks for its own cabinet.
    ASSERT_TRUE (channels.select (second));
    EXPECT_EQ (channels.drawnCabinet(), channels::vintryLineup().channels[(size_t) second].cabinetSlot);
    // No settle between this choice and the next switch, so the drawing for slot 8 may still be
    // pending when the third channel asks for slot 10. The last request must nevertheless be the
    // one for slot 10.
    channels.selectCabinet (8);
    ASSERT_TRUE (channels.select (third));
    channels.selectCabinet (10);
    EXPECT_EQ (settle().description, slotText (10));

    // First and second are each visited twice and reached from different channels, so a slot
    // carried over from the channel just left would show up as a mismatch.
    const struct
    {
        int channel, slot;
    } visits[] = { { first, 3 }, { second, 8 }, { third, 10 }, { second, 8 }, { first, 3 } };
    for (const auto& visit : visits)
    {
        ASSERT_TRUE (channels.select (visit.channel));
        EXPECT_EQ (channels.drawnCabinet(), visit.slot) << "channel " << visit.channel;
        const auto last = settle();
        EXPECT_EQ (last.description, slotText (visit.slot)) << "channel " << visit.channel;
        EXPECT_FALSE (last.live);
        EXPECT_EQ (tree (processor)[cabIrFrom].toString(), slotText (visit.slot)) << "channel " << visit.channel;
    }

    // A preset of the channels keeps every channel's slot and every slot's description.
    const auto snapshot = channels.snapshot();
    for (const auto& visit : visits)
        EXPECT_EQ ((int) snapshot.getChildWithProperty ("i", visit.channel)["cabinet_slot"], visit.slot);
    EXPECT_EQ (snapshot[channels::Channels::slotKey (5)].toString(), slotText (5));
}

// ---------------------------------------------------------------------------------------------
// User impulse responses

class UserIrsTest : public ChannelCabinetsTest
{
protected:
    AmpProcessor processor { bareVintry() };
    // Initialised from the processor, so it has to be declared after it.
    juce::File userFolder = processor.userIrFolder();
    // A path alone; nothing is created here, and the removal test relies on the trash folder not
    // existing at first.
    juce::File trashFiles = juce::File (juce::String ((home.path() / ".local/share/Trash/files").string()));

    // Runs after the members are built but before a test creates its Channels, so the files are
    // there when the list is first made.
    void SetUp() override
    {
        // Two real responses under names that sort apart only by number.
        copyFixture ("cab_celestion_48k.wav", "IR 10.wav");
        copyFixture ("cab_eminence_44k1.wav", "IR 2.wav");
        // Has the same bytes as IR 10.wav, so two entries share one content id. It also sits in a
        // subfolder, yet is expected between 2 and 10, which shows that the order follows the file
        // name and not the folder.
        copyFixture ("cab_celestion_48k.wav", "sub/IR 3.wav");
    }

    // Creates missing folders on the way, as sub/ needs. A failed copy is recorded as a test
    // failure, but the target is still returned.
    juce::File copyFixture (const char* fixture, const juce::String& relative)
    {
        const auto target = userFolder.getChildFile (relative);
        EXPECT_TRUE (target.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (juce::File (juce::String (qmtest::fixture (std::string ("ir/") + fixture).string())).copyFileTo (target));
        return target;
    }

    // Starts at index from, so passing 31 skips the factory entries. Folders are dropped: sub/IR
    // 3.wav comes out as IR 3.wav.
    static std::vector<std::string> userNames (const juce::StringArray& paths, int from)
    {
        std::vector<std::string> names;
        for (int i = from; i < paths.size(); ++i)
            names.push_back (juce::File (paths[i]).getFileName().toStdString());
        return names;
    }

    // The index of the entry with this file name, or -1.
    static int indexOf (const channels::Channels& c, const juce::String& fileName)
    {
        // Searches the factory entries as well and returns the first match. The comparison is
        // case-sensitive, so "ir 3.wav" and "IR 3.wav" are different entries.
        const auto& paths = c.userIrPaths();
        for (int i = 0; i < paths.size(); ++i)
            if (juce::File (paths[i]).getFileName() == fileName)
                return i;
        return -1;
    }
};

TEST_F (UserIrsTest, TheListHoldsTheSetListsFactoryFilesThenTheUsersInNaturalOrder)
{
    channels::Channels channels (processor, fileLineup());
    // Factory entries take indexes 0 to 30, so the three user files are 31, 32 and 33; the numbers
    // below depend on this.
    ASSERT_EQ (channels.factoryIrEntries(), 31);
    EXPECT_EQ (channels.factoryIrName (0), "Deep Field/02-dark-matter.wav");
    EXPECT_EQ (channels.factoryIrName (30), "Other/21-supernova.wav");
    // Indexes 31 and 32 do exist in the full list, but as user files, so they have no factory
    // name.
    for (int n : { -1, 31, 32 })
        EXPECT_EQ (channels.factoryIrName (n), "") << n;
    // The lineup's default names a factory file by its plain name.
    EXPECT_EQ (channels.factoryIrName (channels.defaultUserIr()), "Deep Field/11-red-giant.wav");
    EXPECT_THAT (userNames (channels.userIrPaths(), 31), ElementsAre ("IR 2.wav", "IR 3.wav", "IR 10.wav"));

    // Index 32 is the second user file. The name property takes the stem alone, while cab_ir_from
    // keeps the path relative to the user folder, including sub/.
    channels.selectUserIr (32);
    EXPECT_EQ (tree (processor)[cabIrName].toString(), "IR 3");
    EXPECT_EQ (tree (processor)[cabIrFrom].toString(), "sub/IR 3.wav");
    EXPECT_EQ (channels.userIrIndex(), 32);
    EXPECT_EQ (channels.userIrInUse(), "IR 3");
    EXPECT_FALSE (channels.userIrChanged());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (userFolder.getChildFile ("sub/IR 3.wav").loadFileAsData (bytes));
    // The id is computed from the file's bytes, so it is checked against an independent read of
    // the same file.
    EXPECT_EQ (channels.userIrId (32), embeddedIrId (bytes.getData(), bytes.getSize()));
    EXPECT_EQ (tree (processor)[cabIrUser].toString(), channels.userIrId (32));
    // One past the last entry: 31 factory files plus 3 user files make 34.
    EXPECT_EQ (channels.userIrId (34), "");

    // The same bytes under another name are found by content, and count as changed.
    channels.relabelUserIr (userFolder.getChildFile ("elsewhere.wav").getFullPathName());
    EXPECT_EQ (tree (processor)[cabIrFrom].toString(), "elsewhere.wav");
    EXPECT_EQ (channels.userIrIndex(), 32);
    EXPECT_TRUE (channels.userIrChanged());
    // Applying the channel again replaces the foreign label with the response the channel holds.
    channels.applyChannel();
    EXPECT_EQ (tree (processor)[cabIrName].toString(), "IR 3");
    EXPECT_FALSE (channels.userIrChanged());

    // A file changed on disk under its name is loaded again.
    ASSERT_TRUE (juce::File (juce::String (qmtest::fixture ("ir/cab_eminence_44k1.wav").string()))
                     .copyFileTo (userFolder.getChildFile ("sub/IR 3.wav")));
    // Rereading the folder updates the list but not the processor, which still holds the old
    // bytes; the difference counts as changed until the channel is applied.
    channels.loadUserIrs();
    EXPECT_TRUE (channels.userIrChanged());
    channels.applyChannel();
    EXPECT_FALSE (channels.userIrChanged());
    // loadFileAsData appends to the block, so without the reset the id would be computed over the
    // old bytes followed by the new ones.
    bytes.reset();
    ASSERT_TRUE (userFolder.getChildFile ("sub/IR 3.wav").loadFileAsData (bytes));
    EXPECT_EQ (tree (processor)[cabIrUser].toString(), embeddedIrId (bytes.getData(), bytes.getSize()));
}
/** The file lineup with its state made on its default channel, which plays the lineup's
    default response. */
class UserIrChannelsTest : public UserIrsTest
{
protected:
    // Held by pointer because it can be built only once SetUp has copied the files.
    std::unique_ptr<channels::Channels> channels;
    int first = 0, second = 1;

    void SetUp() override
    {
        // The order matters: copy the files, build Channels over them, then make the state, whose
        // default channel becomes first.
        UserIrsTest::SetUp();
        channels = std::make_unique<channels::Channels> (processor, fileLineup());
        ASSERT_TRUE (channels->initState());
        first = channels->currentChannel();
        second = (first + 1) % (int) fileLineup().channels.size();
        EXPECT_EQ (tree (processor)[cabIrName].toString(), "11-red-giant");
    }

    // A channel with no stored cabinet yields an empty string, which the removal test reads as the
    // lineup's default being in force.
    juce::String storedCabinet (int channel) const
    {
        return channels->channelState().getChildWithProperty ("i", channel)["cabinet"].toString();
    }

    // Plays the response on the first channel and keeps it there by switching to the second.
    void keepOnFirst (const juce::String& stem)
    {
        // Selection acts on the current channel, so the first one must be current when this is
        // called. A failing ASSERT leaves this helper but not the test that called it.
        channels->selectUserIrNamed (stem);
        ASSERT_EQ (channels->userIrInUse(), stem);
        ASSERT_TRUE (channels->select (second));
        ASSERT_EQ (storedCabinet (first), stem);
    }
};

TEST_F (UserIrChannelsTest, ARenameMovesTheFileAndEveryChannelThatKeptIt)
{
    keepOnFirst ("IR 2");
    // The second channel plays it too, so the labels in use follow as well.
    channels->selectUserIrNamed ("IR 2");
    // Taken before the rename to show that the id follows the content and not the name.
    const auto id = tree (processor)[cabIrUser].toString();

    // The blanks at the ends are trimmed, the part after the last dot is taken for an extension
    // and dropped, and the file's own extension is put back: "  Room.v2.final " becomes
    // Room.v2.wav.
    ASSERT_TRUE (channels->renameUserIr (indexOf (*channels, "IR 2.wav"), "  Room.v2.final "));
    EXPECT_FALSE (userFolder.getChildFile ("IR 2.wav").exists());
    EXPECT_TRUE (userFolder.getChildFile ("Room.v2.wav").existsAsFile());
    EXPECT_THAT (userNames (channels->userIrPaths(), 31), ElementsAre ("IR 3.wav", "IR 10.wav", "Room.v2.wav"));
    EXPECT_EQ (storedCabinet (first), "Room.v2");
    EXPECT_EQ (tree (processor)[cabIrName].toString(), "Room.v2");
    EXPECT_EQ (tree (processor)[cabIrFrom].toString(), "Room.v2.wav");
    EXPECT_EQ (tree (processor)[cabIrUser].toString(), id);
    // The entry moves when renamed, from 31 as IR 2.wav to 33 behind IR 10.wav, so an index kept
    // from before the rename would point at another file.
    EXPECT_EQ (channels->userIrIndex(), indexOf (*channels, "Room.v2.wav"));
    EXPECT_FALSE (channels->userIrChanged());

    // The channel that kept it plays it again under its new name.
    channels->selectUserIrNamed ("IR 3");
    ASSERT_TRUE (channels->select (first));
    EXPECT_EQ (tree (processor)[cabIrName].toString(), "Room.v2");
    EXPECT_EQ (tree (processor)[cabIrUser].toString(), id);
    ASSERT_TRUE (channels->select (second));
    EXPECT_EQ (tree (processor)[cabIrName].toString(), "IR 3");
}

TEST_F (UserIrChannelsTest, ARenameStaysInTheFilesFolderOrIsRefused)
{
    const auto homeFolder = juce::File (juce::String (home.path().string()));
    // Counts WAV files through the whole home folder, which would reveal a file moved outside the
    // user folder as well as a stray copy.
    const auto wavFiles = [&] { return homeFolder.findChildFiles (juce::File::findFiles, true, "*.wav").size(); };
    const int filesBefore = wavFiles();

    struct Case
    {
        juce::String newName;
        const char* fileName; // nullptr when refused
    };
    // Illegal characters are removed rather than read as folders: "sub/../../../x" becomes
    // "sub......x", loses ".x" as its extension and ends as "sub......wav". Names that are blank,
    // empty after this or start with a dot are refused, and so is "IR 10", which is taken in the
    // same folder. "ir 3.aiff" passes, because IR 3.wav is in sub/, and keeps the file's .wav.
    const Case cases[] = {
        { "../../escape", nullptr },
        { "..", nullptr },
        { "   ", nullptr },
        { "\"#@,;:<>*^|?\\/", nullptr },
        { ".hidden", nullptr },
        { "IR 10", nullptr },
        { "ir 3.aiff", "ir 3.wav" },
        { "sub/../../../x", "sub......wav" },
        { "/tmp/absolute", "tmpabsolute.wav" },
        { "C:\\Users\\x", "CUsersx.wav" },
        // The length limit keeps the extension.
        { juce::String::repeatedString ("a", 200), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.wav" },
    };
    for (const auto& c : cases)
    {
        // Looked up again on every round, since each accepted rename and the rename back reorder
        // the list.
        const int index = indexOf (*channels, "IR 2.wav");
        ASSERT_GE (index, 31);
        const auto before = channels->userIrPaths();
        const bool renamed = channels->renameUserIr (index, c.newName);
        if (c.fileName == nullptr)
        {
            EXPECT_FALSE (renamed) << c.newName;
            EXPECT_EQ (channels->userIrPaths(), before) << c.newName;
            EXPECT_TRUE (userFolder.getChildFile ("IR 2.wav").existsAsFile()) << c.newName;
            continue;
        }
        ASSERT_TRUE (renamed) << c.newName;
        EXPECT_TRUE (userFolder.getChildFile (c.fileName).existsAsFile()) << c.newName;
        // Restores the starting name so that the next case begins with the same files.
        ASSERT_TRUE (channels->renameUserIr (indexOf (*channels, c.fileName), "IR 2")) << c.newName;
    }
    // No file left its folder or came to be anywhere else in the home folder.
    EXPECT_EQ (wavFiles(), filesBefore);
    EXPECT_THAT (userNames (channels->userIrPaths(), 31), ElementsAre ("IR 2.wav", "IR 3.wav", "IR 10.wav"));
    // Factory entries cannot be renamed, and neither can the index one past the end.
    EXPECT_FALSE (channels->renameUserIr (0, "factory"));
    EXPECT_FALSE (channels->renameUserIr (channels->userIrPaths().size(), "past the end"));
}

TEST_F (UserIrChannelsTest, ARemoveMovesTheFileToTheTrashAndTheChannelsThatKeptItTakeTheDefault)
{
    keepOnFirst ("IR 10");
    const auto original = userFolder.getChildFile ("IR 10.wav");
    // The trash folder does not exist yet, so the removal also has to create it.
    ASSERT_FALSE (trashFiles.getParentDirectory().exists());
    juce::String why;
    ASSERT_TRUE (channels->removeUserIr (indexOf (*channels, "IR 10.wav"), &why)) << why;

    EXPECT_FALSE (original.exists());
    EXPECT_TRUE (trashFiles.getChildFile ("IR 10.wav").existsAsFile());
    // The trash keeps a record for the file in info/, next to files/, named after the trashed file
    // with .trashinfo added.
    const auto record = trashFiles.getSiblingFile ("info").getChildFile ("IR 10.wav.trashinfo");
    ASSERT_TRUE (record.existsAsFile());
    // The record holds the original full path with blanks written as %20, so the name ends in
    // IR%2010.wav. The closing line break makes sure that the path stops there.
    EXPECT_THAT (record.loadFileAsString().toStdString(),
                 HasSubstr ("Path=" + original.getFullPathName().replace (" ", "%20").toStdString() + "\n"));
    EXPECT_THAT (userNames (channels->userIrPaths(), 31), ElementsAre ("IR 2.wav", "IR 3.wav"));
    // The stored name is cleared while the second channel is playing; the default is taken when
    // the first channel is next selected.
    EXPECT_EQ (storedCabinet (first), "");

    ASSERT_TRUE (channels->select (first));
    EXPECT_EQ (tree (processor)[cabIrName].toString(), "11-red-giant");
}

TEST_F (UserIrChannelsTest, AFailedRemoveIsReportedAndChangesNothing)
{
    juce::String why;
    EXPECT_FALSE (channels->removeUserIr (0, &why));
    EXPECT_THAT (why.toStdString(), HasSubstr ("factory"));
    // Cleared before each attempt, so that a message left from the previous failure cannot satisfy
    // the next check.
    why = {};
    EXPECT_FALSE (channels->removeUserIr (channels->userIrPaths().size(), &why));
    EXPECT_FALSE (why.isEmpty());

    // Gone behind the list's back.
    const auto before = channels->userIrPaths();
    // The list is not reread after this, so the entry is still found and the removal meets a file
    // that is no longer there.
    ASSERT_TRUE (userFolder.getChildFile ("sub/IR 3.wav").deleteFile());
    why = {};
    EXPECT_FALSE (channels->removeUserIr (indexOf (*channels, "IR 3.wav"), &why));
    EXPECT_THAT (why.toStdString(), HasSubstr ("IR 3.wav"));
    EXPECT_EQ (channels->userIrPaths(), before);

    // The trash cannot take it: its record folder is a file.
    keepOnFirst ("IR 2");
    // A plain file where the info folder belongs keeps the record from being written. The response
    // must then stay in place, in the list and on the channel that kept it.
    const auto info = trashFiles.getSiblingFile ("info");
    ASSERT_TRUE (info.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (info.replaceWithText ("in the way"));
    why = {};
    EXPECT_FALSE (channels->removeUserIr (indexOf (*channels, "IR 2.wav"), &why));
    EXPECT_THAT (why.toStdString(), HasSubstr ("trash"));
    EXPECT_TRUE (userFolder.getChildFile ("IR 2.wav").existsAsFile());
    // Still equal to the list taken earlier, including the entry for the deleted IR 3.wav: neither
    // a failed removal nor a channel switch rereads the folder.
    EXPECT_EQ (channels->userIrPaths(), before);
    EXPECT_EQ (storedCabinet (first), "IR 2");
}

TEST_F (UserIrChannelsTest, AnImportTakesFilesAndFoldersAndRefusesOversizedFilesBeforeCopying)
{
    // 8 times 1024 times 1024 bytes; a file of exactly this size is accepted and one byte more is
    // refused.
    constexpr juce::int64 limit = 8388608;
    qmtest::TempDir source;
    const auto from = juce::File (juce::String (source.path().string()));
    // Makes a file of an exact size by seeking to the last byte and writing it: for limit + 1 the
    // seek goes to 8388608 and the file ends up 8388609 bytes long.
    const auto sized = [] (const juce::File& file, juce::int64 bytes) {
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk());
        EXPECT_TRUE (out.setPosition (bytes - 1));
        out.writeByte (0);
        return file;
    };
    const auto big = sized (from.getChildFile ("big.wav"), limit + 1);
    const auto atLimit = sized (from.getChildFile ("atlimit.wav"), limit);
    sized (from.getChildFile ("pack/huge.aif"), limit + 1);
    ASSERT_TRUE (juce::File (juce::String (qmtest::fixture ("ir/cab_eminence_44k1.wav").string()))
                     .copyFileTo (from.getChildFile ("pack/a.wav")));
    ASSERT_TRUE (from.getChildFile ("notes.txt").replaceWithText ("no response"));

    // Two of these come in: atlimit.wav and pack/a.wav. The text file, the file already in the
    // user folder and the relative path are passed over, and pack/huge.aif stays out without being
    // named in tooLarge.
    const auto result = channels->importUserIrs ({ big.getFullPathName(), atLimit.getFullPathName(),
                                                   from.getChildFile ("pack").getFullPathName(),
                                                   from.getChildFile ("notes.txt").getFullPathName(),
                                                   userFolder.getChildFile ("IR 2.wav").getFullPathName(), "relative.wav" });
    EXPECT_EQ (result.tooLarge, juce::StringArray ("big.wav"));
    EXPECT_EQ (result.count, 2);
    EXPECT_THAT (userNames (channels->userIrPaths(), 31),
                 ElementsAre ("a.wav", "atlimit.wav", "IR 2.wav", "IR 3.wav", "IR 10.wav"));
    // The lowest list index among the new files, here a.wav, although atlimit.wav at 32 was handed
    // over before it.
    EXPECT_EQ (result.first, 31);

    // Nothing of the refused files reached the folder, not even a part under another name.
    for (const auto& file : userFolder.findChildFiles (juce::File::findFiles, true, "*"))
        EXPECT_LE (file.getSize(), limit) << file.getFullPathName();
    // The name that a second copy of IR 2.wav would be given; importing a file from the user
    // folder itself must not duplicate it.
    EXPECT_FALSE (userFolder.getChildFile ("IR 2 2.wav").exists());

    const auto none = channels->importUserIrs ({ from.getChildFile ("notes.txt").getFullPathName() });
    EXPECT_EQ (none.count, 0);
    EXPECT_EQ (none.first, -1);
    EXPECT_TRUE (none.tooLarge.isEmpty());
}
TEST_F (UserIrChannelsTest, OneImportStopsAtItsFileCountAndFolderDepthAndNamesWhatItLeftOut)
{
    qmtest::TempDir source;
    const auto from = juce::File (juce::String (source.path().string()));
    // Four samples are enough for a valid response and keep the several hundred files below small.
    const auto wav = pallon::writeWav (std::vector<float> { 0.5f, 0.25f, 0.0f, 0.0f });
    const auto put = [&wav] (const juce::File& file) {
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithData (wav.data(), wav.size()));
    };
    // A folder with a response at its top, one 8 folders down (entered) and one 9 down (not).
    const auto deep = from.getChildFile ("deep");
    put (deep.getChildFile ("top.wav"));
    auto below = deep;
    // Each round goes one folder deeper and puts a file there, so "at 8.wav" lies eight folders
    // below deep and "at 9.wav" nine.
    for (int level = 1; level <= 9; ++level)
    {
        below = below.getChildFile ("level " + juce::String (level));
        put (below.getChildFile ("at " + juce::String (level) + ".wav"));
    }
    // 300 small responses: more than one import adds.
    const auto many = from.getChildFile ("many");
    for (int i = 0; i < 300; ++i)
        put (many.getChildFile ("ir " + juce::String (i) + ".wav"));
    const auto after = from.getChildFile ("after.wav");
    put (after);

    const int before = channels->userIrPaths().size();
    // The order of the paths decides who loses out: deep brings in 9 files, many uses up the rest
    // of the count, and nothing remains for after.wav.
    const auto result = channels->importUserIrs ({ deep.getFullPathName(), many.getFullPathName(), after.getFullPathName() });

    // The three files copied by SetUp are subtracted, leaving those that this import wrote.
    const auto written = userFolder.findChildFiles (juce::File::findFiles, true, "*.wav").size() - 3;
    EXPECT_EQ (written, channels::consoleDropFiles);
    EXPECT_EQ (result.count, channels::consoleDropFiles);
    EXPECT_EQ (channels->userIrPaths().size(), before + channels::consoleDropFiles);
    // Named for different reasons: deep for the level not entered, many for being cut off partway,
    // after.wav for not being reached.
    EXPECT_EQ (result.leftOut, juce::StringArray ({ "deep", "many", "after.wav" }));
    EXPECT_TRUE (result.tooLarge.isEmpty());
    // Everything of the deep folder down to the eighth level came in, nothing below it.
    juce::File copied = userFolder.getChildFile ("deep");
    EXPECT_TRUE (copied.getChildFile ("top.wav").existsAsFile());
    for (int level = 1; level <= 9; ++level)
    {
        copied = copied.getChildFile ("level " + juce::String (level));
        EXPECT_EQ (copied.getChildFile ("at " + juce::String (level) + ".wav").existsAsFile(), level <= 8) << level;
    }
    EXPECT_FALSE (userFolder.getChildFile ("after.wav").exists());

    // Within the limits nothing is named.
    const auto small = from.getChildFile ("small");
    put (small.getChildFile ("one.wav"));
    // The count starts afresh with each call, so this import succeeds although the previous one
    // used up its whole allowance.
    const auto fits = channels->importUserIrs ({ small.getFullPathName() });
    EXPECT_EQ (fits.count, 1);
    EXPECT_TRUE (fits.leftOut.isEmpty());
}
} // namespace
