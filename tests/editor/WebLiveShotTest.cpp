// The live shot on a real amp as a program runs it (its loop's end counted, not made): riffs
// that cannot be read, the switches as a table, the riff played and shot, and the editor
// closed under the shot; the page's live view in Chromium; the 16:9 canvas and the switches'
// readings as numbers.

#include "capture/device/DeviceTestUtil.h"
#include "editor/RiffPlayer.h"
#include "editor/WebExportKit.h"
#include "editor/WebPageKit.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "processor/AmpChannels.h"

#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"
#include "support/WavBytes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace
{
using qmtest::ScopedEnv;
using qmtest::webdoc::folderOf;
using Env = std::optional<std::string>;

/** The amp as the program's factory makes it. */
std::unique_ptr<AmpProcessor> programAmp (const Product& product)
{
    // JUCE's AudioProcessor constructor picks this type up for the processor being made. It is set
    // back right after, so that later processors are not taken for standalone ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto amp = std::make_unique<AmpProcessor> (product);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return amp;
}

/** Every live-shot switch unset for its lifetime but the ones a case sets after it. */
struct NoSwitches
{
    // A switch set in the shell that runs the tests would otherwise leak into every case. A case's
    // own ScopedEnv is made later and ends sooner, so the two nest properly.
    ScopedEnv width { "VARNELAMP_LIVE_SHOT_WIDTH", std::nullopt }, pack { "VARNELAMP_LIVE_SHOT_PACK", std::nullopt },
        glyphs { "VARNELAMP_LIVE_SHOT_GLYPHS", std::nullopt }, open { "VARNELAMP_LIVE_SHOT_OPEN", std::nullopt },
        picture { "VARNELAMP_LIVE_SHOT_PICTURE", std::nullopt }, comp { "VARNELAMP_LIVE_SHOT_COMP", std::nullopt },
        drive { "VARNELAMP_LIVE_SHOT_DRIVE", std::nullopt }, scale { "VARNELAMP_LIVE_SHOT_SCALE", std::nullopt };
};

// Replaces the base fixture's amp with one made as the program makes it, and puts a counter where
// the program's message loop would be stopped, so that a test can go on after the shot has ended.
class LiveShotOnAnAmp : public qmtest::EditorOnAnAmp
{
protected:
    qmtest::TempDir out;
    NoSwitches none;
    int ends = 0;

    void SetUp() override
    {
        EditorOnAnAmp::SetUp();
        // A skip in the base SetUp() does not end this function by itself, so it has to return
        // before it builds an amp.
        if (IsSkipped())
            return;
        // The old amp goes before the new one is built; with the assignment alone both would exist
        // for a while.
        amp.reset();
        amp = std::make_unique<qmtest::PlayingAmp> (product(), 48000.0, 256, QM_FACTORY_BUILD_DIR, programAmp);
        web::setLoopStopForTests ([this] { ++ends; });
    }

    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it is taken out before the fixture is
        // destroyed.
        web::setLoopStopForTests ({});
        EditorOnAnAmp::TearDown();
    }

    juce::File file (const char* name) { return folderOf (out, name); }
    // The normalised value from 0 to 1, where plainOf() below gives the parameter's own units.
    // Both expect an id that exists, since the pointer is not checked.
    float value (const juce::String& id) { return processor().parameters().getParameter (id)->getValue(); }
    float plainOf (const juce::String& id)
    {
        auto* p = processor().parameters().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    /** Two seconds of the plucked note at 44.1 kHz, another rate than the amp's. */
    juce::File pluck()
    {
        const auto riff = file ("pluck.wav");
        // An EXPECT because the function returns a value, and a failing ASSERT can leave only a
        // void function.
        EXPECT_TRUE (qmtest::writePluckWav (riff, 44100.0, 2.0));
        return riff;
    }
};

/** The same tests where the riff player and the editor's end meet the sanitizers. */
class LiveShotLifetime : public LiveShotOnAnAmp
{
};
} // namespace

// Each riff has to fail before anything is changed: the reason goes into "done.txt", the program
// ends, and the amp and the editor stay as the user had them.
TEST_F (LiveShotOnAnAmp, ARiffThatCannotBeReadEndsTheShotWithNoRiffAndItsPathAndFreezesNothing)
{
    auto& e = open();
    auto& panel = e.faceplate.ampBlock();
    amp->set ("gate_on", 1.0f);
    const auto riffs = file ("riffs");
    ASSERT_TRUE (riffs.createDirectory());
    const auto good = pluck();
    juce::MemoryBlock head;
    ASSERT_TRUE (good.loadFileAsData (head));
    // Thirty bytes are fewer than the 44 of the plainest WAV header, so the file begins like a
    // riff but cannot hold any samples.
    head.setSize (30);
    // The long one is sized for 601 seconds of 1000 frames at two bytes each, one second over the
    // limit of ten minutes.
    const struct
    {
        const char* label;
        juce::MemoryBlock bytes; // empty: no file
    } cases[] = {
        { "missing", {} },
        { "truncated", head },
        { "no samples", qmtest::wavBytes (1, 48000, 0, 0) },
        { "over ten minutes", qmtest::wavBytes (1, 1000, 601u * 1000u * 2u, 64) },
        { "rate 0", qmtest::wavBytes (1, 0, 2000, 2000) },
    };
    // An empty path comes first; its "done.txt" ends right after "no riff: ".
    std::vector<std::pair<juce::String, juce::File>> riffFiles { { "DI empty", juce::File() } };
    for (const auto& c : cases)
    {
        const auto riff = riffs.getChildFile (juce::String (c.label).replaceCharacter (' ', '-') + ".wav");
        // The missing riff has no bytes here and is never written, yet its path still goes into
        // the list.
        if (! c.bytes.isEmpty())
        {
            ASSERT_TRUE (riff.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        }
        riffFiles.emplace_back (c.label, riff);
    }
    int n = 0;
    for (const auto& [label, riff] : riffFiles)
    {
        SCOPED_TRACE (label);
        // A new folder for each riff, so that a "done.txt" from the round before cannot pass for
        // this one's. The same counter is compared with the number of ends below: one for each
        // riff, no more.
        const auto folder = file (("shot-" + juce::String (++n)).toRawUTF8());
        WebFaceplate shot (e, folder);
        shot.playAndShoot (riff);
        EXPECT_EQ (folder.getChildFile ("done.txt").loadFileAsString(), "no riff: " + riff.getFullPathName());
        EXPECT_EQ (ends, n) << "the program ends";
        EXPECT_EQ (shot.livePlayer(), nullptr);
        EXPECT_FALSE (folder.getChildFile ("live.png").exists());
        // Nothing frozen: the gate the freeze switches off is on, the loudness tag still shown.
        EXPECT_EQ (value ("gate_on"), 1.0f);
        EXPECT_TRUE (panel.showLoudness);
        EXPECT_FALSE (processor().isSuspended());
    }

    // A shot folder that cannot be made: nothing written anywhere, and the program still ends.
    const auto blocker = file ("blocker");
    // A folder cannot be made below a plain file. The riff used here is a good one, so the folder
    // is the only thing that can stop the shot.
    ASSERT_TRUE (blocker.replaceWithText ("a file where the folder would go"));
    WebFaceplate shot (e, blocker.getChildFile ("shots"));
    shot.playAndShoot (good);
    EXPECT_EQ (ends, n + 1);
    EXPECT_EQ (shot.livePlayer(), nullptr);
    EXPECT_FALSE (blocker.getChildFile ("shots").exists());
    EXPECT_EQ (value ("gate_on"), 1.0f);
}

// Each case sets one variable and runs freeze() and applyLiveSwitches() on a shot of its own, all
// over the same editor, so what one case switched on must not show in the next.
TEST_F (LiveShotOnAnAmp, TheSwitchesSetTheEditorAndTheAmpForTheShot)
{
    auto& e = open();
    auto& panel = e.faceplate.ampBlock();
    const auto& product = processor().product();
    struct Case
    {
        const char* label;
        const char* variable;
        Env value;
        std::function<void()> check;
    };
    // Taken before any case runs, because the switch flips the panel from whatever state it has
    // and does not set a fixed one.
    const bool expandedBefore = panel.expanded;
    // Some expectations follow the product: a bass counts as having a compressor but no drive
    // whatever its flags say, and a width below the editor's minimum is raised to it. A picture
    // name that is not known leaves the mode 0 of the freeze, not the 7 of the case before.
    const Case cases[] = {
        { "PICTURE \" EQ \" gives mode 7", "VARNELAMP_LIVE_SHOT_PICTURE", " EQ ", [&] { EXPECT_EQ (panel.viz, 7); } },
        { "PICTURE eq changes nothing", "VARNELAMP_LIVE_SHOT_PICTURE", "eq", [&] { EXPECT_EQ (panel.viz, 0); } },
        { "PICTURE WAVE", "VARNELAMP_LIVE_SHOT_PICTURE", "WAVE", [&] { EXPECT_EQ (panel.viz, 4); } },
        { "GLYPHS 1", "VARNELAMP_LIVE_SHOT_GLYPHS", "1", [&] { EXPECT_TRUE (panel.holdTags); } },
        { "GLYPHS yes", "VARNELAMP_LIVE_SHOT_GLYPHS", "yes", [&] { EXPECT_FALSE (panel.holdTags); } },
        { "OPEN 1 expands the panel once", "VARNELAMP_LIVE_SHOT_OPEN", "1", [&] { EXPECT_NE (panel.expanded, expandedBefore); } },
        { "COMP 1", "VARNELAMP_LIVE_SHOT_COMP", "1",
          [&] { EXPECT_EQ (plainOf ("comp_present"), product.hasComp || product.kind == ProductKind::bass ? 1.0f : 0.0f); } },
        { "DRIVE 1", "VARNELAMP_LIVE_SHOT_DRIVE", "1",
          [&] { EXPECT_EQ (plainOf ("drive_present"), product.hasDrive && product.kind != ProductKind::bass ? 1.0f : 0.0f); } },
        { "WIDTH \"  +900x\" gives 900", "VARNELAMP_LIVE_SHOT_WIDTH", "  +900x",
          [&] { EXPECT_EQ (e.contentWidthNow(), juce::jmax (900, e.minimumWidth())); } },
        { "no switch: the shot's own settings", "VARNELAMP_LIVE_SHOT_GLYPHS", std::nullopt,
          [&] {
              // The freeze puts this gain at 5, so 6 shows that the live settings go on top of the
              // frozen ones.
              EXPECT_FLOAT_EQ (plainOf ("preamp_gain"), 6.0f);
              EXPECT_FLOAT_EQ (plainOf ("delay_mix"), 22.0f);
              const float tone[] = { 0.78f, 0.28f, 0.74f };
              // Panels may have fewer than three bands. The values are normalised, with some room
              // for a parameter that snaps to its steps.
              for (size_t b = 0; b < 3 && b < panel.eq.bands.size(); ++b)
                  EXPECT_NEAR (value (panel.eq.bands[b].parameterId), tone[b], 0.02f) << panel.eq.bands[b].parameterId;
              EXPECT_TRUE (panel.showLoudness);
              EXPECT_TRUE (prefs::showSpectra (product)->load());
              EXPECT_FALSE (panel.holdTags);
          } },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ScopedEnv set (c.variable, c.value);
        WebFaceplate shot (e, file (("switch-" + juce::String (++n)).toRawUTF8()));
        // The freeze goes first; the other way round it would overwrite what the switches had just
        // set.
        shot.freeze();
        shot.applyLiveSwitches();
        c.check();
    }
    // The loop over the bands would pass without checking anything on a panel that had none.
    EXPECT_GT (panel.eq.bands.size(), 0u);
}

TEST_F (LiveShotOnAnAmp, PackNamesAnEntrysChannelOrAnEntryAndNothingNamedIsWrittenDown)
{
    // Three more packs in the user's devices: copies of the factory's with ids of their own.
    const juce::File stand (juce::String (QM_FACTORY_BUILD_DIR) + "/revolt-clean-poweramp-bf62.varnelrig.zip");
    juce::ZipFile zip (stand);
    // A zip that is missing or cannot be read opens with no entries, so this stops the test with
    // the path in its message.
    ASSERT_GT (zip.getNumEntries(), 1) << stand.getFullPathName();
    for (const char* id : { "live-test-a", "live-test-b", "live-test-c" })
    {
        std::vector<devicetest::Entry> entries;
        for (int k = 0; k < zip.getNumEntries(); ++k)
        {
            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (k));
            auto text = in->readEntireStreamAsString().toStdString();
            // Only the description is changed. Every other entry is copied as it is, so the copies
            // remain complete packs.
            if (zip.getEntry (k)->filename == "rig.json")
            {
                auto rig = nlohmann::json::parse (text);
                rig["rig_id"] = id;
                rig["name"] = id;
                text = rig.dump();
            }
            entries.push_back ({ zip.getEntry (k)->filename.toStdString(), text });
        }
        devicetest::writeZip (device::DeviceLibrary::userDevicesFolder (product().name).getChildFile (juce::String (id) + ".varnelrig.zip"),
                              entries);
    }
    // The packs were written after the processor was made, so it has to look through the folders
    // again before the editor lists them.
    processor().rescanDevices();
    auto& e = open();
    auto& panel = e.faceplate.ampBlock();
    // The cases address packs 0, 1 and 2 by index.
    ASSERT_GE (panel.captured.packs().size(), 3);
    // Pack 1 is used, then left for pack 2: the last used of a group of packs 0 and 1.
    panel.chooseDevice (1);
    panel.chooseDevice (2);
    using Device = device::DeviceLibrary::Device;
    // Chosen to be ambiguous: "Amp Lead" is the name of the first entry and also the name "Amp"
    // with the label "Lead" of the second. The pack numbers and the labels run in parallel, so
    // "Lead" is pack 1 in the first entry and pack 2 in the other.
    const Device ampLead { "Amp Lead", { 0, 1 }, { "Clean", "Lead" } }, ampOnly { "Amp", { 2 }, { "Lead" } };
    struct Case
    {
        const char* label;
        Env pack;
        std::vector<Device> entries;
        int selectedFirst, chosen;
        const char* noPack; // null: no "no-pack.txt"
    };
    // The spaces around "  Amp Lead Clean " are dropped, which leaves the entry "Amp Lead" with
    // the label "Clean", pack 0. For the empty text pack 2 is up, and its entry has "Crunch" at
    // pack 0. With no match the pack that was up stays.
    const Case cases[] = {
        { "an entry's name alone takes its last used pack", "Amp Lead", { ampLead }, 0, 1, nullptr },
        { "an exact entry-and-label pair wins over an entry's name", "Amp Lead", { ampLead, ampOnly }, 0, 2, nullptr },
        { "an entry and its label", "  Amp Lead Clean ", { ampLead, ampOnly }, 2, 0, nullptr },
        { "nothing of that name", "Amp Lead Crunch", { ampLead, ampOnly }, 2, 2, "no channel named Amp Lead Crunch; played what was up" },
        { "empty: the Crunch channel of the entry up", "", { { "Amp", { 2, 0 }, { "Clean", "Crunch" } } }, 2, 0, nullptr },
        { "unset, no Crunch channel: nothing", std::nullopt, { ampLead }, 1, 1, nullptr },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        if (device::selectedDevice (processor()) != c.selectedFirst)
            panel.chooseDevice (c.selectedFirst);
        ASSERT_EQ (device::selectedDevice (processor()), c.selectedFirst);
        // Choosing builds the panel's library again: the entries go in after.
        panel.deviceGroups.factory = c.entries;
        // The user's own groups and folders are emptied, so that a name can be found in the case's
        // entries and nowhere else.
        panel.deviceGroups.user.clear();
        panel.deviceGroups.folders.clear();
        ScopedEnv set ("VARNELAMP_LIVE_SHOT_PACK", c.pack);
        const auto folder = file (("pack-" + juce::String (++n)).toRawUTF8());
        // Made by hand, since the switches are applied here without playAndShoot(), and the note
        // needs a folder to go into.
        ASSERT_TRUE (folder.createDirectory());
        WebFaceplate shot (e, folder);
        shot.applyLiveSwitches();
        EXPECT_EQ (device::selectedDevice (processor()), c.chosen);
        const auto noPack = folder.getChildFile ("no-pack.txt");
        // Checked both ways: a name that was found, or none asked for, must leave no note.
        EXPECT_EQ (noPack.existsAsFile(), c.noPack != nullptr);
        if (c.noPack != nullptr)
        {
            EXPECT_EQ (noPack.loadFileAsString(), c.noPack);
        }
    }
}

TEST (LiveShotSwitches, ScaleWidthAndPictureReadTheirTextsAsThePageSays)
{
    // The scale is held between 1 and 8. A text that is no number, even an empty one, ends at 1,
    // while the usual 2 is kept for a variable that is not set.
    const struct
    {
        Env text;
        float scale;
    } scales[] = { { "0.5", 1.0f }, { "20", 8.0f }, { std::nullopt, 2.0f }, { "abc", 1.0f }, { "3.5", 3.5f }, { "", 1.0f } };
    for (const auto& s : scales)
    {
        ScopedEnv set ("VARNELAMP_LIVE_SHOT_SCALE", s.text);
        // getenv() gives null for an unset variable, which is how liveScale() tells it from an
        // empty text.
        EXPECT_EQ (web::liveScale (std::getenv ("VARNELAMP_LIVE_SHOT_SCALE")), s.scale) << s.text.value_or ("unset");
    }
    // Reads like a plain integer scan: blanks and a sign first, then digits up to the first other
    // character, so "1e3" gives 1. No digits give 0, and a number too large stops at the largest
    // int.
    const std::pair<const char*, int> widths[] = { { "  +900x", 900 }, { "abc", 0 }, { "-5", -5 }, { "", 0 }, { "\t12", 12 }, { "1e3", 1 }, { "99999999999", 2147483647 }, { "+", 0 } };
    for (const auto& [text, width] : widths)
        EXPECT_EQ (web::leadingInteger (text), width) << text;
    // The names are matched in their exact case with the outer blanks dropped; -1 means that no
    // picture has that name, which leaves it apart from mode 0.
    const std::pair<const char*, int> pictures[] = { { "SHAPE", 0 }, { "ENVELOPE", 1 }, { "TRANSFER", 2 }, { "TONE", 3 }, { "WAVE", 4 }, { "DEVICE", 5 }, { "PHOTO", 6 }, { " EQ ", 7 }, { "eq", -1 }, { "", -1 }, { "E Q", -1 } };
    for (const auto& [name, mode] : pictures)
        EXPECT_EQ (web::pictureMode (name), mode) << name;
    // Paths as a shell gives them: relative ones from the working directory.
    const auto here = juce::File::getCurrentWorkingDirectory();
    // An empty text has to give no file at all. Resolved like the others against the working
    // directory, it would name that directory itself.
    const std::pair<const char*, juce::File> paths[] = { { "/tmp/shots", juce::File ("/tmp/shots") },
                                                         { "shots", here.getChildFile ("shots") },
                                                         { "../riff.wav", here.getParentDirectory().getChildFile ("riff.wav") },
                                                         { "", juce::File() } };
    for (const auto& [text, file] : paths)
        EXPECT_EQ (web::switchFile (text), file) << text;
}

TEST (LiveCanvas, APicture1000HighSitsCentred98FromTheTopOfA2126By1196CanvasAndAWiderOneIsCut)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // Each column of the picture has its own colour, so where it lands can be read back.
    const auto columns = [] (int width, int height) {
        // Left uncleared because the loops below write every pixel.
        juce::Image picture (juce::Image::ARGB, width, height, false);
        // Red counts from 0 to 250 and green goes up by one at each wrap, so column 300 is (49, 1)
        // and no two columns of a picture 3000 wide look alike.
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x % 251), (juce::uint8) (x / 251), 200));
        return picture;
    };
    const juce::Colour ground (0xff08080d);
    for (const int width : { 800, 3000 })
    {
        SCOPED_TRACE (width);
        const auto picture = columns (width, 1000);
        const auto canvas = web::liveCanvas (picture);
        EXPECT_EQ (canvas.getHeight(), 1196);
        EXPECT_EQ (canvas.getWidth(), 2126); // 1196 x 16 / 9 = 2126.2
        EXPECT_EQ (canvas.getFormat(), juce::Image::RGB);
        const int left = (2126 - width) / 2; // 663, or -437: cut at both sides
        // Row 97 is the last above the picture and row 1098, which is 98 + 1000, the first below
        // it.
        EXPECT_EQ (canvas.getPixelAt (1000, 97), ground);
        EXPECT_EQ (canvas.getPixelAt (1000, 1098), ground);
        // For the narrow picture columns 0 and 2125 fall outside, at -663 and 1462, and show the
        // ground. For the wide one they are its columns 437 and 2562, and the ground shows above
        // and below alone.
        for (const int x : { 0, 1000, 2125 })
            for (const int y : { 98, 600, 1097 })
            {
                const int px = x - left;
                const auto expected = px >= 0 && px < width ? picture.getPixelAt (px, y - 98) : ground;
                EXPECT_EQ (canvas.getPixelAt (x, y), expected) << x << ", " << y;
            }
    }
    // Halves go to the even neighbour: a picture 2 high gives 198 x 16 / 9 = 352.
    EXPECT_EQ (web::liveCanvas (columns (10, 2)).getWidth(), 352);
    EXPECT_EQ (web::liveCanvas (columns (10, 5)).getWidth(), 357); // 201 x 16 / 9 = 357.33
}

TEST_F (LiveShotOnAnAmp, TheRiffPlaysThroughTheAmpAtItsRateAndTheEditorIsShotWhileItPlays)
{
    auto& e = open();
    const auto folder = file ("live");
    WebFaceplate shot (e, folder);
    shot.playAndShoot (pluck());
    // An ASSERT, because the player is used through this pointer in the lines that follow.
    ASSERT_NE (shot.livePlayer(), nullptr);
    EXPECT_TRUE (shot.livePlayer()->isThreadRunning());
    EXPECT_EQ (processor().getSampleRate(), 44100.0);
    EXPECT_EQ (processor().getBlockSize(), RiffPlayer::blockSize);
    EXPECT_TRUE (processor().isSuspended()) << "the host's own callback is kept off";
    EXPECT_FALSE (folder.getChildFile ("done.txt").exists());

    // Nothing moves without the message loop. The limit is the playing time and a good margin on
    // top for a slow machine.
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return folder.getChildFile ("done.txt").existsAsFile(); },
                                              WebFaceplate::livePlayMs + 20000));
    EXPECT_EQ (folder.getChildFile ("done.txt").loadFileAsString(), "done");
    EXPECT_EQ (ends, 1);
    // Nine seconds at 44100 and 256 samples a block are 1550 blocks; half of them, 775, is asked
    // for, which leaves room for a slow machine. The riff lasts about 344 blocks, so it must also
    // have started over.
    EXPECT_GT (shot.livePlayer()->blocksPlayed(), 9 * 44100 / 256 / 2) << "it played for the nine seconds";
    EXPECT_FALSE (shot.livePlayer()->isThreadRunning());
    EXPECT_FALSE (processor().isSuspended());
    EXPECT_EQ (processor().getSampleRate(), 48000.0) << "given back at the host's rate";

    const auto live = qmtest::webdoc::pngOf (folder.getChildFile ("live.png"));
    const auto wide = qmtest::webdoc::pngOf (folder.getChildFile ("live-16x9.png"));
    ASSERT_TRUE (live.isValid() && wide.isValid());
    // Twice the stage, since the fixture unsets the scale switch and 2 is then used.
    EXPECT_EQ (live.getWidth(), 2 * shot.stage().getWidth());
    EXPECT_EQ (live.getHeight(), 2 * shot.stage().getHeight());
    // The canvas adds 98 above and 98 below whatever the size of the picture.
    EXPECT_EQ (wide.getHeight(), live.getHeight() + 196);
    EXPECT_EQ (wide.getWidth(), (int) std::nearbyint (wide.getHeight() * 16.0 / 9.0));
    const int left = (wide.getWidth() - live.getWidth()) / 2;
    EXPECT_TRUE (qmtest::near (wide.getPixelAt (5, 5), juce::Colour (0xff08080d), 1));
    for (const auto p : { juce::Point<int> (40, 40), { live.getWidth() / 2, live.getHeight() / 2 }, { 300, 700 } })
    {
        const auto c = live.getPixelAt (p.x, p.y);
        // The canvas has no alpha of its own, so a pixel that is partly clear is blended with the
        // ground there and would not compare equal.
        if (c.getAlpha() == 255)
        {
            EXPECT_EQ (wide.getPixelAt (left + p.x, 98 + p.y), c) << p.toString();
        }
    }
}

TEST_F (LiveShotLifetime, AnEditorClosedUnderTheShotStopsThePlayerAtOnceAndTheShotWritesEditorClosed)
{
    open();
    const auto folder = file ("closed");
    // Held apart from the editor, because here the shot has to outlive it.
    auto shot = std::make_unique<WebFaceplate> (*editor, folder);
    shot->playAndShoot (pluck());
    ASSERT_NE (shot->livePlayer(), nullptr);
    EXPECT_TRUE (processor().isSuspended());
    // The checks follow at once, with no turn of the message loop between, so the player's thread
    // has to be stopped and the processor released while the editor is being destroyed.
    editor.reset();
    // The player must not outlive a host's processor, which goes right after its editor.
    EXPECT_FALSE (shot->livePlayer()->isThreadRunning());
    EXPECT_FALSE (processor().isSuspended());
    // The end is written later, from the message loop, by a shot whose editor is already gone.
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return folder.getChildFile ("done.txt").existsAsFile(); },
                                              WebFaceplate::livePlayMs + 20000));
    EXPECT_EQ (folder.getChildFile ("done.txt").loadFileAsString(), "editor closed");
    EXPECT_FALSE (folder.getChildFile ("live.png").exists());
    EXPECT_EQ (ends, 1);
    // Destroyed while the amp is still there and the editor is not, an order the shot has to
    // stand.
    shot.reset();
}

TEST_F (LiveShotOnAnAmp, TheLiveViewShowsTheShotsCanvasPixelForPixelWithTheLitInColumnAtItsPlace)
{
    // At scale 1 one pixel of the shot is one pixel of the page, so the two can be compared
    // without resizing either.
    ScopedEnv scale ("VARNELAMP_LIVE_SHOT_SCALE", "1");
    auto& e = open();
    const auto folder = file ("live");
    auto shot = std::make_unique<WebFaceplate> (e, folder);
    shot->playAndShoot (pluck());
    ASSERT_NE (shot->livePlayer(), nullptr);
    // A second of the riff and the editor's meters following it, then the shot at once.
    const auto* player = shot->livePlayer();
    // 44100 / 256 is 172 blocks, about a second of sound. Blocks are counted rather than time, so
    // a slow start of the player does not shorten it.
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return player->blocksPlayed() >= 44100 / 256; }, 20000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    // Called directly, without waiting out the full playing time. "done.txt" is checked on the
    // next line with no message loop between, so the shot has to be finished when this returns.
    shot->shootLive (*shot->livePlayer());
    ASSERT_EQ (folder.getChildFile ("done.txt").loadFileAsString(), "done");
    // Copied out before the shot is destroyed on the next line.
    const auto stage = shot->stage();
    shot.reset();

    const auto live = qmtest::webdoc::pngOf (folder.getChildFile ("live.png"));
    const auto wide = qmtest::webdoc::pngOf (folder.getChildFile ("live-16x9.png"));
    ASSERT_TRUE (live.isValid() && wide.isValid());
    ASSERT_EQ (live.getBounds(), stage.withZeroOrigin());
    std::unique_ptr<qmtest::Browser> browser;
    // A browser that does not start, or a page that does not become ready, throws. Caught here, it
    // becomes a failure that says what was needed.
    try
    {
        browser = std::make_unique<qmtest::Browser> (out.path() / "live", qmtest::webdoc::page);
        // The window is 40 higher than the canvas. The page counts as loaded when it says it is
        // ready and has nothing pending.
        browser->load ("faceplate.html?live", wide.getWidth(), wide.getHeight() + 40,
                       "window.faceplateReady === true && window.faceplatePending === 0");
    }
    catch (const std::exception& failure)
    {
        FAIL() << "the page needs a browser: " << failure.what();
    }
    const auto report = browser->evaluate ("window.faceplateReport");
    EXPECT_TRUE (report["failures"].empty()) << report.dump();
    EXPECT_EQ (report["live"]["w"], wide.getWidth());
    EXPECT_EQ (report["live"]["h"], wide.getHeight());
    const auto page = browser->screenshot (wide.getBounds());
    qmtest::saveShot (page, "live");
    ASSERT_EQ (page.getBounds(), wide.getBounds());
    // The mean over the whole canvas catches a shift or a wrong scale, but a small wrong spot
    // would drown in it, hence the single points after it.
    EXPECT_LT (qmtest::webdoc::meanDifference (page, wide.getBounds(), wide, wide.getBounds().toFloat()), 0.5);

    // The shot's own picture, 98 from the top and centred, at chosen points.
    const int left = (wide.getWidth() - live.getWidth()) / 2;
    for (const auto p : { juce::Point<int> (30, 30), { live.getWidth() / 2, 100 }, { live.getWidth() / 3, live.getHeight() / 2 }, { live.getWidth() - 20, live.getHeight() - 20 } })
        EXPECT_TRUE (qmtest::colourNear (page, left + p.x, 98 + p.y, live.getPixelAt (p.x, p.y).withAlpha ((juce::uint8) 255), 2))
            << p.toString();
    EXPECT_TRUE (qmtest::colourNear (page, 3, 3, juce::Colour (0xff08080d), 2));

    // The IN column's meter, (2, 84) on the stage with its meter 12 in and 2 down, 20 wide and
    // as high as the rows less 20: lit by the riff in the meter's colours.
    const juce::Rectangle<int> meter (left + 14, 98 + 86, 20, e.rowsHeight() - 20);
    int lit = 0;
    for (int y = meter.getY(); y < meter.getBottom(); ++y)
        for (int x = meter.getX(); x < meter.getRight(); ++x)
        {
            const auto c = page.getPixelAt (x, y);
            // The gap between the strongest and the weakest channel measures how coloured a pixel
            // is. White and grey have a gap near 0 and the dark ground, at most 13 in a channel,
            // is too dim, so neither counts as lit.
            const int top = std::max ({ c.getRed(), c.getGreen(), c.getBlue() }), low = std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
            lit += top > 90 && top - low > 60 ? 1 : 0;
        }
    // The meter is 20 wide, so this asks for more than 160 lit pixels, as many as eight full rows.
    EXPECT_GT (lit, meter.getWidth() * 8) << "the IN meter lit above its floor";
}
