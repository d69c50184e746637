// The web faceplate export on the flagship's editor as a host opens it, over a real, prepared
// VarnelAmp: the folder after the developer switch's delay, read back with the framework's
// JSON parser and PNG reader; folders that cannot be written; the look against a small golden
// text; the freeze and thaw heard by a recording listener; and the shared operations.

#include "editor/EditorOnAnAmp.h"
#include "editor/WebExportKit.h"
#include "editor/WebFaceplate.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "editor/widgets/ToneColours.h"

#include "face/WebJson.h"
#include "processor/AmpChannels.h"

#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/OrdinaryUser.h"
#include "support/ScopedEnv.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace
{
using qmtest::webdoc::folderOf;
using qmtest::webdoc::keysOf;
using qmtest::webdoc::pngOf;
using qmtest::webdoc::rectOf;

/** Calls back on every value change of the parameters it watches. */
struct Heard : juce::AudioProcessorParameter::Listener
{
    // Called with no check for an empty function, and calling an empty std::function throws, so it
    // has to be set before the listener is added to a parameter.
    std::function<void (int, float)> onValue;
    void parameterValueChanged (int index, float value) override { onValue (index, value); }
    void parameterGestureChanged (int, bool) override {}
};

/** A plain colour over a part of the editor, to see it come and go in pictures. */
struct Swatch : juce::Component
{
    explicit Swatch (juce::Colour c) : colour (c) {}
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

// Points into the source tree, so a rewrite of the golden text lands on the same file that the
// next comparison reads.
const juce::File goldenFolder { juce::String (QM_SOURCE_DIR) + "/tests/editor/golden" };

// The tests take everything() before an operation and compare it with a second snapshot through
// expectSame(). Both snapshots read the amp and the open editor, so an editor has to be open each
// time.
class WebExportOnAnAmp : public qmtest::EditorOnAnAmp
{
protected:
    /** What the user had: every parameter, the device memory, the editor's flags. */
    struct Everything
    {
        // Normalised values in the order of getParameters(); expectSame() relies on that order to
        // name a parameter by its index.
        std::vector<float> values;
        juce::String channels;
        // hasViz is kept apart from the value below, so that a property left behind in the state
        // is told from no property at all.
        bool fullHeight, eqOnTop, demo, spectra, loudness, hasViz;
        int viz;
        juce::var vizValue;
    };

    Everything everything()
    {
        Everything e {};
        for (auto* p : processor().getParameters())
            e.values.push_back (p->getValue());
        // A missing child gives an empty string, while a child with nothing in it still gives XML.
        // A thaw that leaves an empty device memory where there was none therefore shows as a
        // difference.
        const auto channels = processor().parameters().state.getChildWithName (device::ampChannelsId());
        e.channels = channels.isValid() ? channels.toXmlString() : juce::String();
        auto& panel = editor->faceplate.ampBlock();
        e.fullHeight = editor->faceplate.fullHeight;
        e.eqOnTop = panel.eqRowOnTop;
        e.demo = editor->demoShownNow();
        e.spectra = prefs::showSpectra (product())->load();
        e.loudness = panel.showLoudness;
        e.viz = panel.viz;
        const auto key = device::vizKey (panel.prefix);
        e.hasViz = processor().parameters().state.hasProperty (key);
        e.vizValue = processor().parameters().state.getProperty (key);
        return e;
    }

    // The ASSERT leaves this helper alone and not the test that called it. It is there to keep the
    // loop from indexing past the end of a shorter list.
    void expectSame (const Everything& before, const Everything& after)
    {
        ASSERT_EQ (before.values.size(), after.values.size());
        const auto& list = processor().getParameters();
        // Compared exactly, without a tolerance: a value that comes back slightly rounded, say by
        // a trip through its text, counts as a change to the user's settings.
        for (size_t i = 0; i < before.values.size(); ++i)
            EXPECT_EQ (before.values[i], after.values[i]) << list[(int) i]->getName (64);
        EXPECT_EQ (before.channels, after.channels);
        EXPECT_EQ (before.fullHeight, after.fullHeight);
        EXPECT_EQ (before.eqOnTop, after.eqOnTop);
        EXPECT_EQ (before.demo, after.demo);
        EXPECT_EQ (before.spectra, after.spectra);
        EXPECT_EQ (before.loudness, after.loudness);
        EXPECT_EQ (before.viz, after.viz);
        EXPECT_EQ (before.hasViz, after.hasViz);
        EXPECT_EQ (before.vizValue, after.vizValue);
    }

    /** An editor that is not in its frozen state: the demo strip shown, the EQ row on top,
        picture mode 3 kept in the state, a device memory and parameters off their freeze. */
    AmpEditor& openUnfrozen (bool withChannels)
    {
        // The track and the flag are in place before the editor opens, and the view settings are
        // read once more after it, because the tests need the strip showing at the start: a freeze
        // that hides nothing would prove nothing.
        qmtest::offerDemoTrack (product());
        prefs::writeBool (product(), keys::showDemoPlayer, true);
        auto& e = open();
        e.reloadViewSettings();
        auto& panel = e.faceplate.ampBlock();
        // The field is set directly, so resized() is called by hand to lay the panel out with the
        // row in its new place.
        panel.eqRowOnTop = true;
        panel.resized();
        panel.setViz (3);
        // Each value differs from what freeze() is expected to set or keep: the gate is on where
        // the freeze has it off, and the gain is 3 where the freeze has 5.
        amp->set ("gate_on", 1.0f);
        amp->set ("reverb_mix", 55.0f);
        amp->set ("preamp_gain", 3.0f);
        auto& state = processor().parameters().state;
        // With no such child the lookup gives an invalid tree and the removal does nothing, so
        // either start is fine. The nullptr means that no undo manager records the change.
        state.removeChild (state.getChildWithName (device::ampChannelsId()), nullptr);
        if (withChannels)
        {
            // A memory of one channel, enough for the XML comparison in expectSame() to notice a
            // child that was dropped, emptied or changed.
            juce::ValueTree channels (device::ampChannelsId());
            juce::ValueTree one (device::channelNodeId());
            one.setProperty ("key", "name:Test", nullptr);
            one.setProperty ("turn", 4, nullptr);
            channels.appendChild (one, nullptr);
            state.appendChild (channels, nullptr);
        }
        return e;
    }
};

// Runs the export the way a user of the switch gets it, from the environment variable through the
// message loop, and then checks the timing, the user's state and the files in turn.
TEST_F (WebExportOnAnAmp, TheSwitchWritesTheWholeFolderAfterTheDelayWithDoneLast)
{
    qmtest::TempDir out;
    const auto folder = folderOf (out, "export");
    ASSERT_TRUE (folder.createDirectory());
    // A leftover from an earlier export. Whoever waits for "done.txt" would take it for the end of
    // this one, so the export has to delete it before it touches anything else.
    ASSERT_TRUE (folder.getChildFile ("done.txt").replaceWithText ("old"));

    qmtest::offerDemoTrack (product());
    prefs::writeBool (product(), keys::showDemoPlayer, true);
    AmpEditor* e = nullptr;
    {
        // The variable is set just while the editor opens. The export starts later, from the
        // message loop, when the variable is gone again, so the folder has to be taken at opening
        // time.
        qmtest::ScopedEnv exportTo ("VARNELAMP_WEB_EXPORT", folder.getFullPathName().toStdString());
        e = &open();
    }
    ASSERT_TRUE (e->demoShownNow()) << "the strip shows before the export";
    const auto before = everything();

    // The old "done.txt" is gone by the freeze's first change.
    int changes = 0;
    bool oldDoneSeen = false;
    Heard heard;
    // The post-increment makes the file check run on the first change alone. The lambda holds
    // references to locals of this test, which is why the listener comes off before they go.
    heard.onValue = [&] (int, float) {
        if (changes++ == 0)
            oldDoneSeen = folder.getChildFile ("done.txt").exists();
    };
    // Added after the snapshot and before the message loop runs, so what is counted is the work of
    // the export and not the opening of the editor.
    for (auto* p : processor().getParameters())
        p->addListener (&heard);
    // Waits for the new text and not for the file, since the old "done.txt" would satisfy a check
    // for existence at once. A file that is missing in between reads as an empty string and the
    // wait goes on.
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return folder.getChildFile ("done.txt").loadFileAsString() == "done"; }, 20000));
    for (auto* p : processor().getParameters())
        p->removeListener (&heard);
    EXPECT_GT (changes, 0);
    EXPECT_FALSE (oldDoneSeen);
    EXPECT_EQ (folder.getChildFile ("done.txt").loadFileAsString(), "done");
    expectSame (before, everything());

    // The files, "done.txt" last of them.
    namespace fs = std::filesystem;
    const fs::path root = folder.getFullPathName().toStdString();
    EXPECT_TRUE (fs::is_directory (root / "sprites"));
    // Times are compared with "not later than": two files written in quick succession can carry
    // the same time stamp on a file system with a coarse clock.
    const fs::path order[] = { root / "cabin.png", root / "cabin@1x.png", root / "places.json", root / "done.txt" };
    for (size_t i = 1; i < std::size (order); ++i)
        EXPECT_LE (fs::last_write_time (order[i - 1]), fs::last_write_time (order[i])) << order[i];

    // CR LF on every line.
    juce::MemoryBlock bytes;
    // Read as raw bytes, so that the line ends are judged as they lie on the disk.
    ASSERT_TRUE (folder.getChildFile ("places.json").loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_TRUE (text.endsWith ("}\r\n"));
    int lines = 0;
    for (int i = 0; i < text.length(); ++i)
        if (text[i] == '\n')
        {
            // The index is tested before the character in front of it is read, so a line feed at
            // the very start fails the check and nothing is read from before the text.
            ++lines;
            EXPECT_TRUE (i > 0 && text[i - 1] == '\r') << "line " << lines;
        }
    EXPECT_GT (lines, 100);
    // A float constant is written as the double of that float, to 15 places.
    EXPECT_TRUE (text.contains ("\"offAlpha\": 0.330000013113022\r\n"));

    const auto doc = juce::JSON::parse (text);
    // Compared as a list, so the order of the keys counts as well as their names.
    const std::vector<juce::String> keys { "format", "schema", "stage", "scale", "places", "cabin", "cabin1x",
                                           "posters", "device", "lineup", "look", "posterPatches", "sprites" };
    EXPECT_EQ (keysOf (doc), keys);
    EXPECT_EQ (doc["format"].toString(), "varnelamp-web-faceplate");
    // The type is checked apart from the value, because a number written as 1.0 would also give 1
    // after the cast below.
    EXPECT_TRUE (doc["schema"].isInt());
    EXPECT_EQ ((int) doc["schema"], 1);
    // The freeze hides the demo strip before the stage is measured: the two rows and the bars.
    EXPECT_EQ (rectOf (doc["stage"]), juce::Rectangle<float> (0, 0, 884, 416 + 124));
    EXPECT_EQ ((double) doc["scale"], 2.0);
    EXPECT_EQ (doc["cabin"].toString(), "cabin.png");
    EXPECT_EQ (doc["cabin1x"].toString(), "cabin@1x.png");
    EXPECT_EQ (keysOf (doc["look"]).back(), "references");
    EXPECT_TRUE (doc["posterPatches"].isArray());
    EXPECT_GT (doc["posterPatches"].size(), 20);

    const auto cabin = pngOf (folder.getChildFile ("cabin.png"));
    const auto cabin1x = pngOf (folder.getChildFile ("cabin@1x.png"));
    // The stage of 884 by 540 (416 for the rows and 124 more) at the scale of 2 named in the
    // document; the second picture is the same stage at 1.
    EXPECT_EQ (cabin.getBounds(), juce::Rectangle<int> (0, 0, 1768, 1080));
    EXPECT_EQ (cabin1x.getBounds(), juce::Rectangle<int> (0, 0, 884, 540));
    qmtest::saveShot (cabin1x, "web-cabin");
}

// One editor serves all the cases, so each of them also has to leave the user's state as it was,
// or the next one starts from a frozen editor.
TEST_F (WebExportOnAnAmp, AFolderThatCannotBeWrittenGetsNothingAndNothingIsLost)
{
    qmtest::TempDir out;
    // The writes below run under another user's rights when the tests run as root, so the
    // temporary folder has to let that user in first.
    qmtest::OrdinaryUser::openToOthers (out.path());
    auto& e = openUnfrozen (true);

    struct Case
    {
        const char* name;
        std::function<juce::File()> make;
        std::function<void (const juce::File&)> check;
    };
    const Case cases[] = {
        { "a file in the folder's place",
          [&] {
              const auto f = folderOf (out, "taken");
              EXPECT_TRUE (f.replaceWithText ("mine"));
              return f;
          },
          [] (const juce::File& f) {
              EXPECT_TRUE (f.existsAsFile());
              EXPECT_EQ (f.loadFileAsString(), "mine");
              // Looks beside the blocked path as well: an export that fell back to the parent
              // folder would leave its files there.
              EXPECT_FALSE (f.getSiblingFile ("done.txt").exists());
          } },
        { "a read-only folder",
          [&] {
              const auto f = folderOf (out, "read-only");
              EXPECT_TRUE (f.createDirectory());
              // Written while the folder still takes files; the mode 0555 set next allows listing
              // and reading but no new entries.
              EXPECT_TRUE (f.getChildFile ("keep.txt").replaceWithText ("kept"));
              ::chmod (f.getFullPathName().toRawUTF8(), 0555);
              return f;
          },
          [] (const juce::File& f) {
              ::chmod (f.getFullPathName().toRawUTF8(), 0755);
              // The single entry is the file put there beforehand, so neither a picture nor a
              // "sprites" folder nor a "done.txt" got in. The folder is made writable again first,
              // so that it can be cleared away.
              EXPECT_EQ (f.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
              EXPECT_EQ (f.getChildFile ("keep.txt").loadFileAsString(), "kept");
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = c.make();
        const auto before = everything();
        {
            // Permission bits do not hold root back, so the export has to run with ordinary rights
            // for the folder to refuse it. The braces end that before check() changes the mode and
            // reads the files.
            qmtest::OrdinaryUser nobody;
            WebFaceplate (e, folder).write();
        }
        c.check (folder);
        expectSame (before, everything());
    }

    // A "places.json" that cannot be replaced keeps its old text; "done.txt" still says the
    // export ran to its end. As root: root's file in a sticky folder open to all, which
    // "nobody" may write beside but not over; otherwise a folder in the file's place.
    const auto folder = folderOf (out, "stuck");
    ASSERT_TRUE (folder.createDirectory());
    const auto places = folder.getChildFile ("places.json");
    // For an ordinary user a folder stands in for the file: a file cannot be renamed over a
    // folder, and the "old.txt" inside keeps it from being removed as an empty one.
    if (qmtest::OrdinaryUser::needed())
    {
        ASSERT_TRUE (places.replaceWithText ("old text"));
        ::chmod (folder.getFullPathName().toRawUTF8(), 01777);
    }
    else
        ASSERT_TRUE (places.getChildFile ("old.txt").replaceWithText ("old text"));
    {
        qmtest::OrdinaryUser nobody;
        WebFaceplate (e, folder).write();
    }
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    // The old text lies in the file itself in one arrangement and one level deeper in the other.
    EXPECT_EQ ((qmtest::OrdinaryUser::needed() ? places : places.getChildFile ("old.txt")).loadFileAsString(), "old text");
    EXPECT_EQ (folder.getChildFile ("done.txt").loadFileAsString(), "done");
    // The picture shows that one file which cannot be written does not stop the others.
    EXPECT_TRUE (folder.getChildFile ("cabin.png").existsAsFile());
}

TEST_F (WebExportOnAnAmp, TheLookIsTheSameConstantTextInEveryExport)
{
    auto& e = open();
    // The look is only described here and not written, so an empty File will do for the folder.
    const auto look = WebFaceplate (e, {}).describeLook();
    const auto text = face::webJsonText (look, WebFaceplate::documentDecimals) + "\n";
    const auto golden = goldenFolder.getChildFile ("web-look.json");
    if (juce::SystemStats::getEnvironmentVariable ("QM_UPDATE_GOLDEN", {}) == "1")
    {
        // The "\n" is given because JUCE's own choice of line end for text files is CR LF, while
        // the text compared here has plain line feeds. After a rewrite the comparison below still
        // runs, now against the new file.
        ASSERT_TRUE (golden.replaceWithText (text, false, false, "\n"));
    }
    EXPECT_EQ (text, golden.loadFileAsString()) << "key order, colours and numbers as the page reads them";

    // Opacities rounded in single precision, halves to even.
    EXPECT_EQ (look["tuner"]["majorTick"].toString(), "#ff8a3de6");
    // The last pair of digits is the opacity: 80 is 128 of 255, and the e6 above is 230.
    EXPECT_EQ (look["tuner"]["tick"].toString(), "#ff8a3d80");
    const auto* heat = look["knob"]["heatRamp"].getArray();
    // getArray() gives null for a value that is not an array, so this has to stop the test before
    // the pointer is used.
    ASSERT_NE (heat, nullptr);
    ASSERT_EQ (heat->size(), 9);
    // Nine stops from 0 to 1 in steps of an eighth: k = 2 is the meter's colour at 0.25. This ties
    // the ramp to the meter's own colours, which the golden text alone would not do.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ ((*heat)[k].toString(), face::colourText (ui::meterColour ((float) k / 8.0f))) << k;

    // Settings the user changes between two exports do not reach the look.
    e.faceplate.ampBlock().eqRowOnTop = true;
    prefs::showSpectra (product())->store (false);
    amp->set ("reverb_mix", 80.0f);
    EXPECT_EQ (face::webJsonText (WebFaceplate (e, {}).describeLook(), WebFaceplate::documentDecimals) + "\n", text);
    // The flag is looked up by product and not held by the editor, so closing the editor would not
    // turn it on again.
    prefs::showSpectra (product())->store (true);
}

TEST_F (WebExportOnAnAmp, FreezeFixesTheStateAndThawGivesEverythingBackTellingTheHost)
{
    for (const bool withChannels : { false, true })
    {
        SCOPED_TRACE (withChannels ? "with a device memory and a picture mode kept" : "with neither");
        auto& e = openUnfrozen (withChannels);
        auto& panel = e.faceplate.ampBlock();
        auto& state = processor().parameters().state;
        // openUnfrozen() leaves both a picture mode on the panel and its property in the state.
        // With the property taken away, thaw() has to bring back mode 3 on the panel without
        // leaving a property behind.
        if (! withChannels)
            state.removeProperty (device::vizKey (panel.prefix), nullptr);
        // Off before the freeze, so that the tag being on after thaw() can be told from a value
        // that was merely put back.
        panel.showLoudness = false;
        auto before = everything();

        // Attached after the set-up, so the events it holds come from freeze() and not from
        // openUnfrozen().
        qmtest::ParameterRecorder heard (processor().getParameters());
        WebFaceplate f (e, {});
        f.freeze();
        EXPECT_EQ (f.paramPlain ("gate_on"), 0.0f);
        EXPECT_EQ (f.paramPlain ("reverb_on"), 1.0f);
        EXPECT_EQ (f.paramPlain ("tuner_mute"), 0.0f);
        EXPECT_EQ (f.paramText ("preamp_eq_mode"), "Device Tone");
        EXPECT_EQ (f.paramText ("reverb_type"), "Plate");
        EXPECT_EQ (f.paramText ("delay_div"), "1/4");
        EXPECT_EQ (f.paramPlain ("preamp_gain"), 5.0f);
        EXPECT_EQ (f.paramPlain ("cab_ir"), 29.0f);
        EXPECT_EQ (f.paramPlain ("delay_bpm"), 120.0f);
        EXPECT_TRUE (e.faceplate.fullHeight);
        EXPECT_FALSE (panel.eqRowOnTop);
        EXPECT_FALSE (e.demoShownNow());
        EXPECT_FALSE (e.demoStrip.isVisible());
        EXPECT_FALSE (prefs::showSpectra (product())->load());
        EXPECT_EQ (panel.viz, 0);
        EXPECT_FALSE (panel.showLoudness);
        // The stage comes from the rows plus 124 and not from the editor's height before, since
        // the freeze has just taken the demo strip away.
        EXPECT_EQ (f.stage(), juce::Rectangle<int> (0, 0, 884, e.rowsHeight() + 124));
        EXPECT_EQ (e.getHeight(), e.rowsHeight() + 124) << "fitted at scale 1";
        EXPECT_FALSE (heard.events.empty()) << "each change told to the host";

        // A describer changes a frozen parameter again and makes a device memory.
        f.setParam ("reverb_mix", 0.9f);
        // The first value saved for a parameter has to stay. If this second change saved again,
        // thaw() would bring back the frozen reverb mix and not the user's 55.
        EXPECT_EQ (f.savedValues.at ("reverb_mix"), before.values[(size_t) processor().parameters().getParameter ("reverb_mix")->getParameterIndex()]);
        // Works whether or not the freeze left a child there. In the round without a memory thaw()
        // has to remove the child, and in the other one it has to bring back the old content
        // without "made".
        state.getOrCreateChildWithName (device::ampChannelsId(), nullptr).setProperty ("made", true, nullptr);
        // Restorers run last first: the later one sees the freeze's flags still in place.
        // One put before the freeze's own sees them undone; one added after, not yet.
        std::vector<juce::String> ran;
        // The demo strip serves as the probe: the freeze hides it, so it shows again just when the
        // freeze's own restorers have run.
        f.restorers.insert (f.restorers.begin(), [&] { ran.push_back (e.demoShownNow() ? "earliest, last" : "earliest, too soon"); });
        f.restorers.push_back ([&] { ran.push_back (e.demoShownNow() ? "latest, too late" : "latest, first"); });

        // Copied because thaw() empties the map. The recorder is cleared next, so that what is
        // searched below comes from the thaw alone.
        const auto changed = f.savedValues;
        heard.clear();
        f.thaw();
        EXPECT_EQ (ran, (std::vector<juce::String> { "latest, first", "earliest, last" }));
        EXPECT_TRUE (f.savedValues.empty());
        EXPECT_TRUE (f.restorers.empty());

        // The loudness tag comes back on whatever it was.
        EXPECT_TRUE (panel.showLoudness);
        before.loudness = true;
        expectSame (before, everything());
        // The saved values are the user's, so each must turn up among the thaw's events. The four
        // decimals match the text the recorder keeps for an event.
        for (const auto& [id, value] : changed)
        {
            const auto heardBack = std::find (heard.events.begin(), heard.events.end(),
                                              juce::String (id) + " value " + juce::String (value, 4));
            EXPECT_NE (heardBack, heard.events.end()) << id << " is told back to the host";
        }
        // Without this the loop above would also pass on an empty map.
        EXPECT_TRUE (changed.count ("gate_on") && changed.count ("preamp_gain") && changed.count ("reverb_type"));
        EXPECT_EQ (e.getHeight(), e.designHeight()) << "refitted with the demo strip";
        EXPECT_TRUE (e.demoStrip.isVisible());

        e.faceplate.ampBlock().showLoudness = true;
        // The next round opens an editor of its own, so nothing the first one held can carry over.
        editor.reset();
    }
}

TEST_F (WebExportOnAnAmp, TheSharedOperations)
{
    auto& e = open();
    // Every pixel size further down rests on this stage of 884 by 540 at scale 1.
    e.setSize (884, 540);
    WebFaceplate f (e, {});

    struct Slug
    {
        const char* text;
        const char* slug;
    };
    // Letters go to lower case, a run of other characters becomes one hyphen, and none is left at
    // either end: "--Ab  Cd--" loses its outer hyphens and its two spaces give a single one.
    for (const auto& s : { Slug { "--Ab  Cd--", "ab-cd" }, Slug { "", "" }, Slug { "Crunch #2", "crunch-2" },
                           Slug { "---", "" }, Slug { "A/B_c", "a-b-c" } })
        EXPECT_EQ (web::slug (s.text), s.slug) << s.text;

    // Red, green, blue and then opacity, unlike the text of juce::Colour itself, which puts the
    // alpha first.
    EXPECT_EQ (web::colourText (juce::Colour (0xffu, 0x8au, 0x3du)), "#ff8a3dff");

    struct Box
    {
        const char* name;
        juce::Image image;
        juce::Rectangle<float> box;
    };
    // The two images differ in one pixel, 129 against 128, which pins the limit: 128 still counts
    // as see-through and 129 as opaque.
    juce::Image faint (juce::Image::ARGB, 20, 20, true), one (juce::Image::ARGB, 20, 20, true);
    faint.clear (faint.getBounds(), juce::Colours::white.withAlpha ((juce::uint8) 128));
    one.clear (one.getBounds(), juce::Colours::white.withAlpha ((juce::uint8) 128));
    one.setPixelAt (5, 7, juce::Colours::white.withAlpha ((juce::uint8) 129));
    juce::Image mask (juce::Image::SingleChannel, 9, 9, true);
    // Two corners that lie apart: columns 2 to 4 and rows 1 to 3 give the box (2, 1, 3, 3).
    mask.setPixelAt (2, 3, juce::Colours::white.withAlpha ((juce::uint8) 200));
    mask.setPixelAt (4, 1, juce::Colours::white.withAlpha ((juce::uint8) 200));
    const Box boxes[] = {
        { "every alpha 128 or less", faint, {} },
        { "one 129 at (5, 7)", one, { 5, 7, 1, 1 } },
        { "RGB", juce::Image (juce::Image::RGB, 8, 6, true), { 0, 0, 8, 6 } },
        { "a mask", mask, { 2, 1, 3, 3 } },
    };
    for (const auto& b : boxes)
        EXPECT_EQ (web::opaqueBox (b.image), b.box) << b.name;

    // Parameters: by text, snapped plain values, the first value kept, missing ones skipped.
    const auto reverbBefore = processor().parameters().getParameter ("reverb_type")->getValue();
    // A text the parameter does not know must change nothing, and must not save a value either, or
    // the thaw would touch a parameter that was never set.
    f.setParamText ("reverb_type", "No such type");
    EXPECT_EQ (f.savedValues.count ("reverb_type"), 0u);
    f.setParamText ("reverb_type", "Plate");
    EXPECT_EQ (f.paramText ("reverb_type"), "Plate");
    f.setParamPlain ("delay_repeats", 35.04f);
    EXPECT_FLOAT_EQ (f.paramPlain ("delay_repeats"), 35.0f);
    f.setParamPlain ("cab_ir", 29.4f);
    EXPECT_EQ (f.paramPlain ("cab_ir"), 29.0f);
    f.setParam ("no_such_parameter", 1.0f);
    EXPECT_EQ (f.savedValues.count ("no_such_parameter"), 0u);
    EXPECT_EQ (f.paramText ("no_such_parameter"), "");
    EXPECT_EQ (f.paramPlain ("no_such_parameter"), 0.0f);
    // The second change in this test to the same parameter: the saved value is still the one from
    // before "Plate".
    f.setParamText ("reverb_type", "Hall");
    EXPECT_EQ (f.savedValues.at ("reverb_type"), reverbBefore);
    // No freeze() came first, so this also shows that the setters alone save enough for the thaw.
    f.thaw();

    // The editor at twice the stage, the same at any zoom; odd halves go to the even side.
    const auto atOne = f.renderEditor (2.0f);
    EXPECT_EQ (atOne.getBounds(), juce::Rectangle<int> (0, 0, 1768, 1080));
    EXPECT_EQ (f.renderEditor (0.125f).getBounds(), juce::Rectangle<int> (0, 0, 110, 68)) << "110.5 and 67.5";
    // 1326 / 884 and 810 / 540 are both 1.5. The factor given to renderEditor() counts from the
    // stage and not from the size on screen, so the picture stays 1768 by 1080.
    e.setSize (1326, 810);
    ASSERT_FLOAT_EQ (e.scaleNow(), 1.5f);
    const auto atOneAndAHalf = f.renderEditor (2.0f);
    EXPECT_EQ (atOneAndAHalf.getBounds(), atOne.getBounds());
    EXPECT_TRUE (qmtest::sameWithin (atOneAndAHalf, atOne, { 40, 0.01 }));
    // Doubled, the left edge is 100.5, which goes to the even 100; the top is 140, the width 200
    // and the height 81. The crop has to equal that part of the whole picture.
    const auto crop = f.cabinCrop ({ 50.25f, 70.0f, 100.0f, 40.5f });
    EXPECT_EQ (crop.getBounds(), juce::Rectangle<int> (0, 0, 200, 81));
    EXPECT_TRUE (qmtest::sameWithin (crop, atOneAndAHalf.getClippedImage ({ 100, 140, 200, 81 }), {}));
    e.setSize (884, 540);

    // Places and poster patches: a part under a hidden parent and one drawn under a unit wide
    // are left out.
    juce::Component holder, inHidden, narrow, shown;
    e.faceplate.addAndMakeVisible (holder);
    holder.setBounds (10, 20, 200, 100);
    holder.addAndMakeVisible (shown);
    shown.setBounds (5, 6, 30, 40);
    holder.addAndMakeVisible (narrow);
    narrow.setBounds (50, 6, 1, 10);
    // One unit wide before the transform and half a unit after it, so the width has to be judged
    // as drawn and not from the bounds.
    narrow.setTransform (juce::AffineTransform::scale (0.5f));
    juce::Component hiddenHolder;
    e.faceplate.addChildComponent (hiddenHolder);
    // The part is visible by its own flag while its parent is not, so a check of the part alone
    // would let it through.
    hiddenHolder.addAndMakeVisible (inHidden);
    inHidden.setBounds (0, 0, 20, 20);
    // The holder sits at (10, 20) in the faceplate, so places on the stage are the faceplate's
    // position plus that, plus the part's own.
    const auto base = e.faceplate.getPosition().toFloat() + juce::Point<float> (10, 20);
    EXPECT_EQ (rectOf (f.placeOf (shown, {})), juce::Rectangle<float> (base.x + 5, base.y + 6, 30, 40));
    // The area is given in the part's own units: 5 + 1.5 gives 6.5 across and 6 + 2 gives 8 down.
    EXPECT_EQ (rectOf (f.placeOf (shown, { 1.5f, 2, 3, 4 })), juce::Rectangle<float> (base.x + 6.5f, base.y + 8, 3, 4));
    f.addPosterPatch ("hidden", inHidden, {});
    f.addPosterPatch ("narrow", narrow, {});
    f.addPosterPatch ("shown", shown, {});
    ASSERT_EQ (f.posterPatches.size(), 1);
    EXPECT_EQ (keysOf (f.posterPatches[0]), (std::vector<juce::String> { "x", "y", "w", "h", "name" }));
    EXPECT_EQ (f.posterPatches[0]["name"].toString(), "shown");
    EXPECT_EQ (rectOf (f.posterPatches[0]), juce::Rectangle<float> (base.x + 5, base.y + 6, 30, 40));
    e.faceplate.removeChildComponent (&holder);
    e.faceplate.removeChildComponent (&hiddenHolder);
}

TEST_F (WebExportOnAnAmp, PartsHiddenForTheCabinAreLeftOutOfItAndSpritesAreListed)
{
    auto& e = open();
    qmtest::TempDir out;
    const auto folder = folderOf (out, "export");
    Swatch green (juce::Colours::lime), red (juce::Colours::red);
    e.addAndMakeVisible (green);
    green.setBounds (300, 300, 40, 20);
    e.addChildComponent (red);
    red.setBounds (400, 300, 40, 20);

    {
        WebFaceplate f (e, folder);
        // One part is showing and the other is hidden already. A restore that simply showed
        // everything in the list would bring the red one up.
        f.hiddenForCabin = { &green, &red };
        f.write();
    }
    const auto cabin = pngOf (folder.getChildFile ("cabin.png"));
    ASSERT_TRUE (cabin.isValid());
    // The swatch at (300, 300), 40 by 20, covers (600, 600), 80 by 40, in the picture at twice the
    // stage.
    EXPECT_LT (qmtest::shareNear (cabin, { 600, 600, 80, 40 }, juce::Colours::lime, 8), 0.01);
    EXPECT_LT (qmtest::shareNear (cabin, { 800, 600, 80, 40 }, juce::Colours::red, 8), 0.01);
    EXPECT_TRUE (green.isVisible());
    EXPECT_FALSE (red.isVisible());
    WebFaceplate after (e, folder);
    // The counterpart of the check above: the same area is green when nothing is hidden, so its
    // absence from the cabin was not a matter of looking in the wrong place.
    EXPECT_GT (qmtest::shareNear (after.renderEditor (2.0f), { 600, 600, 80, 40 }, juce::Colours::lime, 8), 0.99);

    // A sprite of part of a component, at twice its units, listed with its opaque box; a
    // second one of the same name replaces it and keeps its place in the list.
    const auto path = after.spriteOf ("swatch.png", green, { 10.25f, 0, 20, 20 });
    EXPECT_EQ (path, "sprites/swatch.png");
    after.spriteOf ("swatch.png", green, { 10.25f, 0, 20, 20 });
    after.writeSprite ("empty.png", juce::Image (juce::Image::ARGB, 3, 3, true));
    // An empty area stands for the whole component: 40 by 20 units give 80 by 40 pixels. The box
    // listed has to be the one of this last picture.
    after.spriteOf ("swatch.png", green, {});
    EXPECT_EQ (keysOf (after.sprites), (std::vector<juce::String> { "sprites/swatch.png", "sprites/empty.png" }));
    EXPECT_EQ (rectOf (after.sprites["sprites/swatch.png"]), juce::Rectangle<float> (0, 0, 80, 40));
    EXPECT_EQ (rectOf (after.sprites["sprites/empty.png"]), juce::Rectangle<float>());
    EXPECT_EQ (pngOf (folder.getChildFile ("sprites/swatch.png")).getBounds(), juce::Rectangle<int> (0, 0, 80, 40));
    // The part runs from 10.25 to 30.25, which doubled is 20.5 to 60.5, so it takes 41 columns to
    // hold it, the outer ones partly filled.
    const auto partOf = after.spriteOf ("part.png", green, { 10.25f, 0, 20, 20 });
    EXPECT_EQ (pngOf (folder.getChildFile (partOf)).getBounds(), juce::Rectangle<int> (0, 0, 41, 40)) << "20.5 to 61 doubled";
    e.removeChildComponent (&green);
    e.removeChildComponent (&red);
}

TEST_F (WebExportOnAnAmp, AnEditorShrunkToNoHeightIsDrawnFromItsLogicalHeight)
{
    auto& e = open();
    e.setSize (884, 540);
    WebFaceplate f (e, {});
    const auto whole = f.renderEditor (2.0f);
    // The width stays, so the scale does too, and just the height is lost. The picture has to come
    // out at the full 1080 rows, equal to the one taken before.
    e.setSize (884, 0);
    const auto shrunk = f.renderEditor (2.0f);
    EXPECT_EQ (shrunk.getBounds(), juce::Rectangle<int> (0, 0, 1768, 1080));
    EXPECT_TRUE (qmtest::sameWithin (shrunk, whole, {}));
}
} // namespace
