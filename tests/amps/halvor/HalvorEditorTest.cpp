// The Corvane editor over a real, prepared CorvaneAmp on the built test factory folder: the
// console set-up it hands the base, the factory's choice of editor, the developer switches,
// the lever with "bypass" and the channel, the animation step on a test clock, the window
// menu through its sections, the cabin's light source and the scene's viewport.

#include "EditorRig.h"
#include "amps/halvor/ConsoleSetup.h"
#include "amps/halvor/HalvorEditor.h"
#include "appkit/Folders.h"
#include "face/MidiPanel.h"
#include "face/RowPlace.h"
#include "processor/ProductPrefs.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/StandInProgram.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>

namespace
{
using halvor::HalvorEditor;

using Rig = qmtest::CorvaneRig;

// Looks an entry up by its exact text and returns the first match, or null when there is none. The
// pointer leads into the caller's vector, so it holds only while that vector is alive and
// unchanged.
const qmtest::MenuEntry* entryOf (const std::vector<qmtest::MenuEntry>& entries, const juce::String& text)
{
    for (const auto& e : entries)
        if (e.text == text)
            return &e;
    return nullptr;
}

// Pins the numbers that the console set-up hands to the base, so a moved knob, key or colour in
// the cabin's table shows up here before anyone has to look at a picture.
TEST (CorvaneConsoleSetup, PlacesFollowTheCabinsTable)
{
    const auto p = halvor::consolePlaces();
    EXPECT_EQ (p.drive, juce::Rectangle<float> (436.83334f, 794.5f, 97.0f, 97.0f));
    // The face kit's row layout with equal cells puts n knobs at 572 + 468 / n (i + 0.5), y 843.
    for (int n = 1; n <= 6; ++n)
    {
        // Each count from 1 to 6 is laid out afresh. With one knob the centre is 572 + 468 x 0.5 =
        // 806; with six the cells are 78 wide and the first centre is 611.
        const auto row = face::layoutRow (p.knobRow, n);
        // Stops the test on a wrong count, since the loop below indexes the centres up to n - 1.
        ASSERT_EQ ((int) row.centres.size(), n) << n;
        // A knob needs 88 units at full size. Five need 440 and stay at scale 1 through the cap;
        // six need 528, so the row shrinks to 468 / 528, about 0.886.
        EXPECT_NEAR (row.scale, std::min (468.0f / (88.0f * (float) n), 1.0f), 1e-5f) << n;
        for (int i = 0; i < n; ++i)
        {
            EXPECT_NEAR (row.centres[(size_t) i].x, 572.0f + 468.0f / (float) n * ((float) i + 0.5f), 1e-3f) << n << " " << i;
            EXPECT_NEAR (row.centres[(size_t) i].y, 843.0f, 1e-3f);
        }
    }
    // The keys' bounds: 3 units inside their drawn 80 x 36 and 54 x 36 art.
    const juce::Rectangle<float> keys[] = { { 1195, 692, 74, 30 }, { 1285, 692, 74, 30 }, { 1375, 692, 48, 30 }, { 1439, 692, 48, 30 }, { 1503, 692, 48, 30 }, { 1567, 692, 48, 30 } };
    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ (p.keyRects[k], keys[k]) << k;
        // Each hole sits at the middle of its key: the first at 1195 + 37 = 1232 and 692 + 15 =
        // 707. Both sides are cut to whole units, so a fraction in the hole's position does not
        // count.
        EXPECT_EQ (p.holes[k].toInt(), keys[k].getCentre().toInt()) << k;
    }
    EXPECT_FALSE (p.effectsShown);
    EXPECT_FALSE (p.filterKeysShown);
    EXPECT_EQ (p.tuner, juce::Rectangle<float> (117, 610, 300, 135));
    // The sweep is kept in radians, hence the conversion and the small tolerance.
    EXPECT_NEAR (p.tunerSweep, juce::degreesToRadians (40.0f), 1e-6f);
    EXPECT_STREQ (p.limiterLabel, "");

    const auto look = halvor::consoleLook();
    EXPECT_EQ (look.handLight, juce::Colour (0xccff8a3d));
    EXPECT_EQ (look.words, juce::Colour (0xffefe4c9));
    EXPECT_EQ (look.shade, juce::Colour (0x99000000));
    // An ARGB of 0 is fully transparent: the console asks for no lamp in the emblem.
    EXPECT_EQ (look.emblemLamp.getARGB(), 0u);
    // The mark is the SVG text itself rather than a file name; a prolog before the tag is allowed.
    EXPECT_TRUE (look.mark.startsWith ("<svg") || look.mark.contains ("<svg"));
    EXPECT_FLOAT_EQ (look.tonePointer.outer, 0.64f);
    EXPECT_EQ (look.lamps[0], look.lamps[3]);
    // The console's text has its shadow; the cabinet screen's dark ink has none.
    EXPECT_EQ (halvor::lightInk().shadow, juce::Colour (0x99000000));
    // Here too a zero ARGB means that no shadow is seen.
    EXPECT_EQ (halvor::darkInk().shadow.getARGB(), 0u);
    EXPECT_EQ (halvor::darkInk().main, juce::Colour (0xff120a05));
}

// Walks through the sources of art in turn: the built factory folder, no art at all, a folder
// posing as the dashboard, and a dashboard file that cannot be decoded. Whether createEditor gives
// a HalvorEditor or some other editor is read off the dynamic_cast.
TEST (HalvorEditorFactory, TheArtDecidesWhichEditorOpens)
{
    Rig rig;
    {
        // The built factory folder: the Corvane editor, its controls where the cabin has them.
        std::unique_ptr<juce::AudioProcessorEditor> e (rig.processor().createEditor());
        auto* h = dynamic_cast<HalvorEditor*> (e.get());
        ASSERT_NE (h, nullptr);
        EXPECT_EQ (h->getWidth(), 1024);
        EXPECT_EQ (h->getHeight(), 576);
        // These bounds are in the cabin picture's own units, not in window pixels: the fader
        // starts at x 1062 although the editor is 1024 wide. A change of the window's size must
        // therefore leave them alone.
        EXPECT_EQ (h->delayFader.getBounds(), juce::Rectangle<int> (1062, 789, 40, 116));
        EXPECT_EQ (h->reverbFader.getBounds(), juce::Rectangle<int> (1142, 789, 40, 116));
        EXPECT_EQ (h->compKnob.getBounds(), juce::Rectangle<int> (323, 812, 63, 63));
        EXPECT_EQ (h->lever.getBounds(), juce::Rectangle<int> (186, 776, 158, 132));
        EXPECT_EQ (h->cabinetScreen.getBounds(), juce::Rectangle<int> (1244, 797, 220, 12));
        // The same rectangle as the first key in the console's table, which ties the placed
        // component to that table.
        EXPECT_EQ (h->undoKey().getBounds(), juce::Rectangle<int> (1195, 692, 74, 30));
        // The learn glass takes the tuner's rectangle; the tuner's face has to be hidden at first,
        // as the next check asks.
        EXPECT_EQ (h->learnGlass().getBounds(), juce::Rectangle<int> (117, 610, 300, 135));
        EXPECT_FALSE (h->tunerFace().isVisible());
        EXPECT_TRUE (h->phaserFader.isEnabled()) << "the Corvane has a phaser";
    }

    const juce::TemporaryFile artDir;
    ASSERT_TRUE (artDir.getFile().createDirectory());
    // Points the factory folder at a child that is never created. The override lives to the end of
    // the test, so all the blocks below run without a factory folder.
    const qmtest::ScopedEnv noFactory (mirelka::appkit::factoryFolderVariable, artDir.getFile().getChildFile ("none").getFullPathName().toStdString());
    {
        // Neither: the 720 x 420 explanation.
        const qmtest::ScopedEnv noArt ("HALVOR_ART_DIR", std::nullopt);
        // The processor still has to hand out an editor when there is no art: a null here would
        // leave the host without a window.
        std::unique_ptr<juce::AudioProcessorEditor> e (rig.processor().createEditor());
        ASSERT_NE (e, nullptr);
        EXPECT_EQ (dynamic_cast<HalvorEditor*> (e.get()), nullptr);
        EXPECT_EQ (e->getWidth(), 720);
        EXPECT_EQ (e->getHeight(), 420);
    }
    {
        // A dashboard that is a folder is none.
        ASSERT_TRUE (artDir.getFile().getChildFile ("dashboard.webp").createDirectory());
        // Set before createEditor, because the choice between the editors is made in that call.
        const qmtest::ScopedEnv art ("HALVOR_ART_DIR", artDir.getFile().getFullPathName().toStdString());
        std::unique_ptr<juce::AudioProcessorEditor> e (rig.processor().createEditor());
        EXPECT_EQ (dynamic_cast<HalvorEditor*> (e.get()), nullptr);
        // The folder has to go first, since the next block writes a plain file under the same
        // name.
        ASSERT_TRUE (artDir.getFile().getChildFile ("dashboard.webp").deleteRecursively());
    }
    {
        // An undecodable dashboard under HALVOR_ART_DIR opens the editor without a factory folder.
        ASSERT_TRUE (artDir.getFile().getChildFile ("dashboard.webp").replaceWithText ("not a picture"));
        const qmtest::ScopedEnv art ("HALVOR_ART_DIR", artDir.getFile().getFullPathName().toStdString());
        std::unique_ptr<juce::AudioProcessorEditor> e (rig.processor().createEditor());
        auto* h = dynamic_cast<HalvorEditor*> (e.get());
        ASSERT_NE (h, nullptr);
        // A fixed clock in place of the real one makes the single blank below repeatable.
        h->now = [] { return 1.0; };
        h->onVBlank();
        // Painting is the real check here: with a picture that cannot be decoded, a blank and a
        // full paint must still get through.
        juce::Image shot = h->createComponentSnapshot (h->getLocalBounds());
        EXPECT_TRUE (shot.isValid());
    }
}

// Building the editor sets up controls bound to parameters. If that wrote to a parameter as a
// user's gesture does, the first undo after opening would take back something the player never
// did.
TEST (HalvorEditorFactory, BuildingLeavesNoUndoStep)
{
    Rig rig;
    const auto before = rig.undoSteps();
    rig.open();
    EXPECT_EQ (rig.undoSteps(), before);
}

TEST (HalvorEditorSwitches, TheEnvironmentAsReadOnce)
{
    // One row for each setting of the three variables, with the state expected right after
    // opening. An empty optional leaves the variable unset, and a tuner note of -1 means that no
    // note is forced.
    struct Case
    {
        const char* name;
        std::optional<std::string> pose, steer, tuner;
        const char* poseName;
        float steerValue, steerAngle, steerTilt;
        int tunerNote;
        float tunerCents;
    };
    // Steer is limited to 1 either way and then scaled: "2" becomes 1, giving 90 degrees and a
    // tilt of 18, while -0.5 gives -45 and -9. The tuner's text is a note and optional cents,
    // parted by an underscore or a comma, so "3_12.5" is note 3 at 12.5 cents. The pose's name
    // collects a suffix for each switch in use.
    const Case cases[] = {
        { "none", {}, {}, {}, "face", 0.0f, 0.0f, 0.0f, -1, 0.0f },
        { "steer 2", {}, "2", {}, "face-steer", 1.0f, 90.0f, 18.0f, -1, 0.0f },
        { "steer -0.5", {}, "-0.5", {}, "face-steer", -0.5f, -45.0f, -9.0f, -1, 0.0f },
        { "tuner 3_12.5", {}, {}, "3_12.5", "face-tuner", 0.0f, 0.0f, 0.0f, 3, 12.5f },
        { "tuner 3", {}, {}, "3", "face-tuner", 0.0f, 0.0f, 0.0f, 3, 0.0f },
        { "park and tuner", "park", {}, "3,1", "face-park-tuner", 0.0f, 0.0f, 0.0f, 3, 1.0f },
    };
    for (const auto& c : cases)
    {
        const qmtest::ScopedEnv pose ("HALVOR_POSE", c.pose), steer ("HALVOR_STEER", c.steer), tuner ("HALVOR_TUNER", c.tuner);
        // Cleared so that a variable left in the developer's shell cannot turn on still mode or
        // the web export, which are expected off below.
        const qmtest::ScopedEnv shot ("HALVOR_SNAPSHOT", std::nullopt), web ("VARNELAMP_WEB_EXPORT", std::nullopt), tour ("HALVOR_TOUR", std::nullopt);
        Rig rig;
        auto& e = rig.open();
        EXPECT_EQ (e.poseName, c.poseName) << c.name;
        EXPECT_FLOAT_EQ (e.steerValue, c.steerValue) << c.name;
        EXPECT_FLOAT_EQ (e.steerAngle, c.steerAngle) << c.name;
        EXPECT_FLOAT_EQ (e.steerTilt, c.steerTilt) << c.name;
        // Only the presence of the variable fixes the wheel, whatever its value.
        EXPECT_EQ (e.steerFixed, c.steer.has_value()) << c.name;
        EXPECT_EQ (e.tunerNote, c.tunerNote) << c.name;
        EXPECT_FLOAT_EQ (e.tunerCents, c.tunerCents) << c.name;
        EXPECT_FALSE (e.stillMode) << c.name;
        EXPECT_FALSE (e.webExport) << c.name;
    }

    {
        // park turns "bypass" on through the lever and keeps the channel; dirty selects 1.
        const qmtest::ScopedEnv pose ("HALVOR_POSE", std::string ("park"));
        Rig rig;
        const int channelBefore = rig.processor().productEngine() != nullptr ? 0 : -1;
        auto& e = rig.open();
        EXPECT_GT (rig.parameter ("bypass").getValue(), 0.5f);
        EXPECT_TRUE (e.parked);
        // The lever's detents are 0 for PARK, 1 for CLEAN and 2 for DIRTY.
        EXPECT_EQ (e.lever.getDetent(), 0);
        EXPECT_EQ (rig.channel(), channelBefore);
        EXPECT_TRUE (e.windscreen->messageSide.parked.load());
    }
    {
        const qmtest::ScopedEnv pose ("HALVOR_POSE", std::string ("dirty"));
        Rig rig;
        auto& e = rig.open();
        EXPECT_EQ (rig.channel(), 1);
        EXPECT_EQ (e.lever.getDetent(), 2);
        // No blank has been run by this test, so the light has to start at DIRTY's 0 instead of
        // easing there from 1.
        EXPECT_FLOAT_EQ (e.shownLight, 0.0f);
        EXPECT_EQ (e.windscreen->messageSide.gear.load(), 2);
    }
}

// Stored settings are read when the editor is built, and odd values must fall back to something
// usable.
TEST (HalvorEditorSwitches, LandscapeSettingsAtConstruction)
{
    const struct
    {
        juce::var fps;
        juce::var landscape;
        int rate, mode;
    } cases[] = { { 59, "1993", 30, 1 }, { 60, "still", 60, 2 }, { 120, "Still", 60, 0 }, { 45, "world", 30, 0 }, { "fast", "nothing", 60, 0 } };
    // In these rows a rate below 60 becomes 30 (59, 45), and 60, 120 or a word becomes 60. The
    // view's names are matched with their case: "still" gives mode 2, but "Still" is unknown and
    // gives mode 0.
    for (const auto& c : cases)
    {
        Rig rig;
        auto& store = mirelka::appkit::SettingsStore::storeFor ("CorvaneAmp");
        // Both values must be in the store before open, which builds the editor that reads them.
        store.set ("landscape_fps", c.fps);
        store.set ("landscape", c.landscape);
        auto& e = rig.open();
        EXPECT_EQ (e.windscreen->messageSide.frameRate, c.rate) << c.fps.toString() << " " << c.landscape.toString();
        // Where the display offers no GL the windscreen stands in with the "1993" view.
        const int shown = c.mode == 0 && e.windscreen->stats().failed ? 1 : c.mode;
        EXPECT_EQ ((int) e.windscreen->messageSide.view, shown) << c.landscape.toString();
    }
}

// The snapshot waits for a set number of blanks, so the test counts them exactly: 44 must write
// nothing and the next one must write both pictures.
TEST (HalvorEditorSwitches, SnapshotAfterTheFortyFifthBlank)
{
    const juce::TemporaryFile folder;
    // Only the folder of this path is used. It does not exist yet, and the pictures get their own
    // names inside it.
    const auto named = folder.getFile().getChildFile ("shots").getChildFile ("named.png");
    const qmtest::ScopedEnv shot ("HALVOR_SNAPSHOT", named.getFullPathName().toStdString());
    Rig rig;
    auto& e = rig.open();
    EXPECT_TRUE (e.stillMode);
    EXPECT_FALSE (e.webExport);
    e.setSize (1024, 576);
    for (int i = 0; i < 44; ++i)
    {
        // The clock moves a sixtieth of a second before each blank, as on a 60 Hz display.
        rig.clock += 1.0 / 60.0;
        e.onVBlank();
    }
    EXPECT_FALSE (named.getSiblingFile ("face-1x.png").exists());
    rig.clock += 1.0 / 60.0;
    e.onVBlank();
    for (const auto* name : { "face-1x.png", "face-2x.png" })
    {
        const auto image = juce::ImageFileFormat::loadFrom (named.getSiblingFile (name));
        ASSERT_TRUE (image.isValid()) << name;
        // The larger picture is drawn at twice the editor's 1024 width.
        EXPECT_EQ (image.getWidth(), juce::String (name).contains ("2x") ? 2048 : 1024);
    }
    // The file named in the variable is itself never written.
    EXPECT_FALSE (named.exists());
}

// The lever stands for two parameters at once, "bypass" and the channel. The test moves it from
// each side in turn (a program change, the host, the keyboard) and checks that the parameters, the
// detent and the windscreen's gear agree after each.
TEST (HalvorEditorLever, ProgramsHostBypassAndTheGear)
{
    Rig rig;
    auto& e = rig.open();
    auto& bypass = rig.parameter ("bypass");
    auto& channel = rig.parameter ("halvor_channel");
    qmtest::ParameterRecorder recorder ({ &bypass, &channel });
    int detentCalls = 0;
    // The editor's own handler is copied before it is replaced, and the counter calls it on.
    // Without that, the lever would no longer switch anything.
    const auto follower = e.lever.onDetent;
    e.lever.onDetent = [&] (int s) {
        ++detentCalls;
        follower (s);
    };
    ASSERT_EQ (rig.channel(), 0);

    // Program 2 on the two channels parks; 3 does nothing; 0 selects CLEAN and clears bypass.
    e.chooseChannel (2);
    EXPECT_EQ (e.lever.getDetent(), 0);
    EXPECT_GT (bypass.getValue(), 0.5f);
    EXPECT_TRUE (e.windscreen->messageSide.parked.load());
    // Emptied after parking, so that the check below sees only what program 3 causes.
    recorder.clear();
    e.chooseChannel (3);
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (e.lever.getDetent(), 0);

    // DIRTY while parked: bypass 0 first, then the channel.
    e.chooseChannel (1);
    EXPECT_LT (bypass.getValue(), 0.5f);
    EXPECT_EQ (rig.channel(), 1);
    // Asserted because front() on an empty list has nothing to give.
    ASSERT_FALSE (recorder.events.empty());
    // The order matters: were the channel to change first, the new channel would be chosen while
    // the amp is still bypassed.
    EXPECT_TRUE (recorder.events.front().contains ("bypass") || recorder.events.front().startsWith ("0")) << recorder.events.front();
    EXPECT_EQ (e.windscreen->messageSide.gear.load(), 2);

    e.chooseChannel (2);
    recorder.clear();
    e.chooseChannel (0);
    EXPECT_LT (bypass.getValue(), 0.5f);
    EXPECT_EQ (rig.channel(), 0);
    EXPECT_EQ (e.lever.getDetent(), 1);
    EXPECT_EQ (e.windscreen->messageSide.gear.load(), 1);

    // The host switches bypass on: the lever glides to PARK without onDetent.
    detentCalls = 0;
    bypass.setValueNotifyingHost (1.0f);
    EXPECT_EQ (e.lever.getDetent(), 0);
    // The follower writes to the parameters. If a host's change ran it, the editor would answer
    // the host's automation with a write of its own.
    EXPECT_EQ (detentCalls, 0);
    EXPECT_TRUE (e.parked);
    EXPECT_TRUE (e.windscreen->messageSide.parked.load());

    // Keys: "2" is DIRTY; while dragging it is taken but nothing moves.
    bypass.setValueNotifyingHost (0.0f);
    EXPECT_TRUE (e.channelKey (juce::KeyPress ('2', {}, '2')));
    EXPECT_EQ (rig.channel(), 1);
    // A key that is not taken returns false, so it can travel on to whoever else wants it.
    EXPECT_FALSE (e.channelKey (juce::KeyPress ('3', {}, '3')));
    e.lever.beginDrag (false, 100.0f);
    // Returning true keeps the key from going elsewhere, though the channel stays at 1 until the
    // drag is over.
    EXPECT_TRUE (e.channelKey (juce::KeyPress ('1', {}, '1')));
    EXPECT_EQ (rig.channel(), 1);
    e.lever.cancelDrag();
}

// Compares the editor's light with a second copy of the same easing, worked out beside it step by
// step.
TEST (HalvorEditorAnimation, BlanksOnATestClock)
{
    Rig rig;
    auto& e = rig.open();
    ASSERT_FALSE (e.skyShowing()) << "no GL context here: the painted sky and the CPU cabin";
    EXPECT_FLOAT_EQ (e.shownLight, 1.0f);

    // CLEAN shows light 1 once settled.
    e.onVBlank();
    EXPECT_EQ (e.frameClock, rig.clock);
    // At rest on CLEAN only light set 1 is held, which the count on the next line confirms.
    EXPECT_TRUE (e.lightSets.isCurrent (1));
    EXPECT_EQ (e.lightSets.loadedCount(), 1);

    // CLEAN -> DIRTY: light 0 is made at once only when none is loaded, else asked for; the
    // mix eases by two 0.5 s approaches only once light 0 exists.
    e.chooseChannel (1);
    ASSERT_EQ (rig.channel(), 1);
    // Drops the loaded sets, so that light 0 is made at once in the next blank and the easing
    // starts without a wait.
    e.lightSets.keepOnly ({});
    float channelMix = 1.0f, shown = 1.0f;
    // The clock moves by the first number; the second is the step the editor should count. One
    // approach goes to the channel's 0, and the other follows the first one's new value. After
    // 0.05 s the mix is exp(-0.1) = 0.905 and the shown light 0.905 + 0.095 x 0.905 = 0.991;
    // swapping the two lines would give other values.
    const auto step = [&] (double seconds, float dt) {
        rig.clock += seconds;
        e.onVBlank();
        channelMix = channelMix * std::exp (-dt / 0.5f);
        shown = channelMix + (shown - channelMix) * std::exp (-dt / 0.5f);
        EXPECT_NEAR (e.channelLight, channelMix, 1e-5f);
        EXPECT_NEAR (e.shownLight, shown, 1e-5f);
    };
    step (0.05, 0.05f);
    step (3.0, 0.1f); // a pause counts 0.1 s
    // Five seconds, or ten time constants, brings the shown light to about 0.0004, well under the
    // 1/128 asked for below.
    for (int i = 0; i < 300; ++i)
        step (1.0 / 60.0, 1.0f / 60.0f);
    EXPECT_LT (e.shownLight, 1.0f / 128.0f);
    // One more blank after settling lets the editor let go of the set it no longer shows.
    rig.clock += 0.02;
    e.onVBlank();
    EXPECT_TRUE (e.lightSets.isCurrent (0));
    EXPECT_EQ (e.lightSets.loadedCount(), 1) << "only the shown set stays";
    // Compares addresses: at rest the cabin is painted from the loaded set itself, not from a
    // blended copy.
    EXPECT_EQ (e.cabinLight(), e.lightSets.get (0, false));

    // A negative step (the clock going back) counts as 0.
    const float before = e.shownLight;
    // Without the floor at 0, a negative step would make the exponential larger than 1 and push
    // the light away from its goal.
    rig.clock -= 1.0;
    e.onVBlank();
    EXPECT_FLOAT_EQ (e.shownLight, before);
}

// The first blank has no earlier time to measure from. Taking the clock's whole value as its step
// would make the light jump.
TEST (HalvorEditorAnimation, FirstBlankHasNoStepAndTheTourFiresOnce)
{
    Rig rig;
    const juce::TemporaryFile tour;
    auto& e = rig.open();
    e.chooseChannel (1);
    const float light = e.shownLight;
    e.onVBlank();
    EXPECT_FLOAT_EQ (e.shownLight, light) << "the first blank steps by 0";

    // Setting the file by hand stands in for the environment variable, and the steps below are
    // called with times of the test's choosing.
    e.tourFile = tour.getFile();
    e.tourStep (50.0);
    e.tourStep (80.0); // a long pause: every passed step once, in order
    // Everything has fired by now, so this call must not add a sixth line.
    e.tourStep (81.0);
    juce::StringArray lines;
    lines.addLines (tour.getFile().loadFileAsString());
    // The line count below is then the number of steps that fired.
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 5);
    const char* order[] = { "clean-idle", "switching", "dirty-idle", "flash", "end" };
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (lines[i].startsWith (order[i])) << lines[i];
    EXPECT_EQ (e.lever.getDetent(), 2);
    EXPECT_FLOAT_EQ (e.glowLight, 0.0f);
}

TEST (HalvorEditorMenu, SectionsStillRatesAndTheGuitarsLight)
{
    Rig rig;
    auto& e = rig.open();
    // Builds the menu anew on each call, because ticks and greyed entries are fixed when it is
    // filled and an older list would not show a changed setting.
    const auto entries = [&] {
        juce::PopupMenu menu;
        e.addWindowSections (menu);
        return qmtest::entriesOf (menu);
    };
    auto plugIn = entries();
    ASSERT_GE (plugIn.size(), 7u);
    EXPECT_TRUE (plugIn[0].header);
    EXPECT_EQ (plugIn[0].text, "LANDSCAPE");
    EXPECT_EQ (plugIn[1].text, "The view");
    EXPECT_EQ (plugIn[2].text, "1993");
    EXPECT_EQ (plugIn[3].text, "Still");
    EXPECT_EQ (plugIn[4].text, "60 frames a second");
    EXPECT_EQ (plugIn[5].text, "30 frames a second");
    EXPECT_EQ (plugIn[6].text, "Lit by the guitar");

    // Mode 2 is stored under its lower-case name, the spelling that is recognised when the editor
    // is next built.
    e.setLandscape (2);
    EXPECT_EQ (mirelka::appkit::SettingsStore::storeFor ("CorvaneAmp").get ("landscape", "").toString(), "still");
    auto still = entries();
    EXPECT_TRUE (entryOf (still, "Still")->ticked);
    // A still picture has no frame rate to choose, so both rates are greyed. The rate can still be
    // set from code, as the call with 30 shows.
    EXPECT_FALSE (entryOf (still, "60 frames a second")->enabled);
    EXPECT_FALSE (entryOf (still, "30 frames a second")->enabled);
    e.setLandscapeFps (30);
    EXPECT_EQ (e.windscreen->messageSide.frameRate, 30);

    auto* cell = prefs::viewLitByGuitar (products::corvane());
    ASSERT_NE (cell, nullptr);
    const bool was = cell->load();
    // Running the entry's own action does what a click would, without putting a menu on the
    // screen.
    juce::PopupMenu menu;
    e.addWindowSections (menu);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Lit by the guitar" && it.getItem().action)
            it.getItem().action();
    EXPECT_EQ (cell->load(), ! was);
}

// The same sections in a program, where the window's own entries come ahead of the landscape's.
TEST (HalvorEditorMenu, AProgramsMenuStartsWithTheWindow)
{
    // The wrapper type is taken by the next processor built, so it must be set before the rig.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    const qmtest::StandInProgram program;
    Rig rig;
    // Put back at once; otherwise processors built later could take themselves for a program.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (rig.processor().wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    auto& e = rig.open();
    juce::PopupMenu menu;
    e.addWindowSections (menu);
    const auto entries = qmtest::entriesOf (menu);
    ASSERT_GE (entries.size(), 3u);
    EXPECT_EQ (entries[0].text, "WINDOW");
    EXPECT_EQ (entries[1].text, "Full screen");
    EXPECT_EQ (entries[2].text, "LANDSCAPE");
}

// As a program the console's MIDI panel is the wide one with the program's inputs beside the
// amp's commands; as a plug-in the narrow one, and a press there switches nothing.
TEST (HalvorEditorMidiPanel, WideWithTheProgramsInputsNarrowInAPlugIn)
{
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        qmtest::StandInProgram program;
        // The input is plugged in before the editor opens, so that the panel finds it when it is
        // shown.
        program.midi.plug ("Keys", "keys");
        Rig rig;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        auto& e = rig.open();
        // The flag marks the first run's choice as made, and the parameter check below it reads
        // the plain value 2, not the 0 to 1 one.
        EXPECT_TRUE (program.store.getBoolValue ("stereoSpaceSet"));
        EXPECT_NEAR (e.parameterValue ("stereo_mode"), 2.0f, 1e-4f) << "the first run's stereo space";
        e.showMidiPanel();
        ASSERT_NE (e.sheet(), nullptr);
        auto* panel = dynamic_cast<face::MidiPanel*> (e.sheet()->content());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getWidth(), 720);
        // The save key keeps its distance from the right edge in both widths: 720 - 618 and 400 -
        // 298 are both 102.
        EXPECT_EQ (panel->save().getX(), 618);
        ASSERT_EQ (panel->shownDevices().size(), 1u);
        // In the wide panel this point falls on the first input's row, so the press switches that
        // input on and saves the device state once.
        panel->mouseDown (qmtest::mouseAt (*panel, { 100.0f, 40.0f }));
        EXPECT_TRUE (program.midi.isEnabled ("keys"));
        EXPECT_EQ (program.deviceStateSaves, 1);
    }
    {
        Rig rig;
        auto* mode = rig.processor().parameters().getParameter ("stereo_mode");
        ASSERT_NE (mode, nullptr);
        // Read before opening, since opening is when a program would set its stereo space.
        const float before = mode->getValue();
        auto& e = rig.open();
        e.showMidiPanel();
        ASSERT_NE (e.sheet(), nullptr);
        auto* panel = dynamic_cast<face::MidiPanel*> (e.sheet()->content());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getWidth(), 400);
        EXPECT_EQ (panel->save().getX(), 298);
        // The very same point as in the wide panel; here there is no input beneath it.
        panel->mouseDown (qmtest::mouseAt (*panel, { 100.0f, 40.0f }));
        EXPECT_TRUE (panel->shownDevices().empty());
        EXPECT_EQ (mode->getValue(), before) << "no first-run stereo space in a plug-in";
    }
}

// Three small matters of the cabin's light and its picture: which scale the sets are made at, what
// is painted while one of them is missing, and where the scene lies in the window.
TEST (HalvorEditorLight, ScaleHysteresisUnblendedLightAndTheViewport)
{
    Rig rig;
    auto& e = rig.open();
    e.lightSets.setScale (2.0f);
    // Scales go up to the next eighth: 1.3 gives 1.375 and 1.4 gives 1.5. 1.2 would give 1.25,
    // only one eighth lower, and the present scale stays. This keeps small changes of size from
    // making the light sets again.
    e.drawnAtScale (1.3f);
    EXPECT_FLOAT_EQ (e.lightSets.scale(), 1.375f);
    e.drawnAtScale (1.2f);
    EXPECT_FLOAT_EQ (e.lightSets.scale(), 1.375f);
    e.drawnAtScale (1.4f);
    EXPECT_FLOAT_EQ (e.lightSets.scale(), 1.5f);

    // Half way with light 1 still being prepared: light 0 as it is.
    e.lightSets.keepOnly ({});
    // Asks for light 0 to be made at once; light 1 stays unloaded, so there is nothing to blend
    // with.
    const auto* zero = e.lightSets.get (0, true);
    ASSERT_NE (zero, nullptr);
    e.shownLight = 0.5f;
    e.glowLight = 0.0f;
    // The same address again: the one loaded set is used as it stands, so the cabin never goes
    // blank while the other is being made.
    EXPECT_EQ (e.cabinLight(), zero);

    // At 16 to 9, a width of 1000 asks for a height of 562.5, so 563 is the nearest whole size.
    // The viewport must then cover the whole window from 0, 0, with no strip left at an edge.
    e.setSize (1000, 563);
    e.layoutPicture();
    EXPECT_EQ (e.sceneViewport[0].load(), 0);
    EXPECT_EQ (e.sceneViewport[1].load(), 0);
    EXPECT_EQ (e.sceneViewport[2].load(), 1000);
    EXPECT_EQ (e.sceneViewport[3].load(), 563);
    EXPECT_EQ (e.editorSize[0].load(), 1000);
    EXPECT_EQ (e.editorSize[1].load(), 563);
}
} // namespace
