// The console editor over real Tamsel and Vintry processors on the tests' factory folder:
// what its construction leaves in the history and in its hooks, its fit, keys, mouse, file
// drags and readings, with every timer stepped by hand; and its pictures.

#include "processor/EditorView.h"
#include "processor/channels/Engine.h"
#include "products/Products.h"
#include "support/ui/MenuHook.h"
#include "support/ui/SampleConsole.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace qmtest;
using face::Console;

// The value is the host's 0 to 1 range, not the plain unit that rig.amp.plain() gives. The id must
// exist, since the pointer is used unchecked.
float normalised (AmpProcessor& processor, const char* id) { return processor.parameters().getParameter (id)->getValue(); }

// Goes the way a host's change goes, so listeners such as the console's attachments hear of it.
void setNormalised (AmpProcessor& processor, const char* id, float v)
{
    processor.parameters().getParameter (id)->setValueNotifyingHost (v);
}

// A press as the framework delivers it to the console as a listener of its stage (on the
// stage) or as itself (on the bars); position in the receiving component's coordinates.
juce::MouseEvent pressOn (juce::Component& receiver, juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1)
{
    // The press position is passed as the event position as well, so the event reads as a click
    // without movement. The click count is what marks a double click.
    return mouseAt (receiver, at, mods, at, clicks);
}

// The product is held as a function and fetched when a case runs, so the table does not depend on
// products being built during static initialisation.
struct ProductCase
{
    const char* name;
    const Product& (*product)();
};
const ProductCase consoleProducts[] = { { "TamselAmp", products::tamsel }, { "VintryAmp", products::vintry } };

TEST (ConsoleEditor, ConstructionIsOneHistoryStepAndHooksTheWorkspaceAndEngine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto& c : consoleProducts)
    {
        SCOPED_TRACE (c.name);
        SampleRig rig (c.product());
        auto& workspace = rig.amp.processor->workspace();
        // Closes off whatever the processor's own start left uncommitted, so a step found later
        // belongs to the console's construction.
        workspace.commit();
        const auto before = workspace.slot (workspace.active()).history.size();
        auto* engine = dynamic_cast<channels::Engine*> (rig.amp.processor->productEngine());
        ASSERT_NE (engine, nullptr);
        {
            // The inner scope ends the console's life while the processor lives on, which is what
            // lets the hooks be checked after it.
            auto console = rig.open();
            EXPECT_EQ (workspace.batches(), 0) << "the construction's batch is closed";
            workspace.commit();
            // No step at all is fine too, when the construction changed nothing; what must not
            // happen is a step for each value it sets.
            EXPECT_LE (workspace.slot (workspace.active()).history.size(), before + 1);

            EXPECT_EQ (console->ticks(), 1) << "the reading timer ran once at construction";
            EXPECT_TRUE (console->isTimerRunning());
            EXPECT_EQ (console->getTimerInterval(), 250);
            EXPECT_EQ (console->pulse().getTimerInterval(), 10);
            EXPECT_EQ (console->getWidth(), 1024);
            EXPECT_EQ (console->getHeight(), 576);
            EXPECT_TRUE (static_cast<bool> (workspace.onChange));
            EXPECT_TRUE (static_cast<bool> (engine->onChannelFollowed));

            // The stage is scaled, not laid out again: 1024 / 1672 from the top-left corner.
            EXPECT_EQ (console->stage().getBounds(), juce::Rectangle<int> (0, 0, 1672, 941));
            const auto t = console->stage().getTransform();
            // The width sets the scale here: 1024 / 1672 is about 0.6124, and 941 units at that
            // scale come to 576.3, which matches the window's height to within a pixel. Hence both
            // offsets are zero.
            EXPECT_FLOAT_EQ (t.mat00, 1024.0f / 1672.0f);
            EXPECT_FLOAT_EQ (t.mat11, 1024.0f / 1672.0f);
            EXPECT_FLOAT_EQ (t.mat02, 0.0f);
            EXPECT_FLOAT_EQ (t.mat12, 0.0f);
            // An editor's own layout follows every resize (the base's own slot during construction).
            console->setSize (2048, 1000);
            EXPECT_EQ (console->layouts, 1);
            // In a wide window the height sets the scale: 1000 / 941 is about 1.063, which makes
            // the stage 1776.8 wide. Half of the remaining 271.2 is 135.6, rounded to a whole
            // pixel, 136.
            EXPECT_FLOAT_EQ (console->stage().getTransform().mat00, 1000.0f / 941.0f);
            EXPECT_FLOAT_EQ (console->stage().getTransform().mat02, std::round ((2048.0f - 1000.0f / 941.0f * 1672.0f) / 2.0f));

            // Limits and aspect of the default constrainer.
            auto* constrainer = console->getConstrainer();
            ASSERT_NE (constrainer, nullptr);
            // The height limits follow from the width limits through this ratio: 960 gives 540.3
            // and 2048 gives 1152.6, rounded to 540 and 1153.
            EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1672.0 / 941.0, 1e-9);
            EXPECT_EQ (constrainer->getMinimumWidth(), 960);
            EXPECT_EQ (constrainer->getMinimumHeight(), 540);
            EXPECT_EQ (constrainer->getMaximumWidth(), 2048);
            EXPECT_EQ (constrainer->getMaximumHeight(), 1153);

            // Every part lies on the stage, the hover tag above all of them.
            EXPECT_EQ (console->stage().getChildren().getLast(), &console->nameTag());
            // Children are painted from first to last, so the first lies behind all the others and
            // the last on top.
            EXPECT_EQ (console->stage().getChildren().getFirst(), console->picture());

            std::vector<juce::String> names;
            for (const auto& sprite : console->sprites())
                names.push_back (sprite.name);
            const std::vector<juce::String> expected { "knob-drive", "knob-tone", "slider-cap", "fader-cap",
                                                       "lamp-0", "lamp-1", "lamp-2", "lamp-3" };
            EXPECT_EQ (names, expected);
            EXPECT_TRUE (console->sprites()[0].image.isValid()) << "the sample art was found";
        }
        // Both hooks belong to objects that outlive the console; one left set would call into a
        // destroyed editor at the next change.
        EXPECT_FALSE (static_cast<bool> (workspace.onChange)) << "unhooked from the workspace";
        EXPECT_FALSE (static_cast<bool> (engine->onChannelFollowed)) << "unhooked from the engine";
    }
}

TEST (ConsoleEditor, ALampArtThatIsNotSetGivesNoSprite)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto look = rig.art.look();
    // The two missing images are treated differently: a lamp without art is left out of the
    // sprites, while a knob without art keeps its place with an invalid image.
    look.lamps[1] = nullptr;
    look.knobTone = nullptr;
    // Built directly from the changed look; rig.open() is the way the other tests get the sample
    // console.
    Console console (*rig.amp.processor, std::make_unique<SamplePicture> (rig.art.face), factoryart::samplePlaces(), look);
    std::vector<juce::String> names;
    for (const auto& sprite : console.sprites())
        names.push_back (sprite.name);
    // The remaining lamps keep their own numbers: lamp-2 follows lamp-0 and is not renumbered to
    // fill the gap.
    const std::vector<juce::String> expected { "knob-drive", "knob-tone", "slider-cap", "fader-cap", "lamp-0", "lamp-2", "lamp-3" };
    EXPECT_EQ (names, expected);
    EXPECT_FALSE (console.sprites()[1].image.isValid());
}

TEST (ConsoleEditor, OperationsOnKnownAndUnknownParameters)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    auto& processor = *rig.amp.processor;

    console->setParameter ("out_trim", -6.0f);
    // Read back twice, through the console and through the amp, so a value that only the console
    // remembered would not pass.
    EXPECT_NEAR (console->parameterValue ("out_trim"), -6.0f, 1e-3f);
    EXPECT_NEAR (rig.amp.plain ("out_trim"), -6.0f, 1e-3f);
    // Unknown ids are tolerated throughout: setting does nothing, reading gives 0, and attaching
    // below gives a null pointer.
    console->setParameter ("no_such_parameter", 1.0f);
    EXPECT_EQ (console->parameterValue ("no_such_parameter"), 0.0f);

    std::vector<float> seen;
    auto* attachment = console->attach ("gate_on", [&] (float v) { seen.push_back (v); });
    ASSERT_NE (attachment, nullptr);
    ASSERT_FALSE (seen.empty()) << "the initial update is sent";
    // The new value is the opposite of the last one seen, because setting the same value again
    // would send no update to count.
    setNormalised (processor, "gate_on", seen.back() > 0.5f ? 0.0f : 1.0f);
    // The loop is turned for 20 ms so that a late or repeated callback is counted as well: one
    // initial update and one change make exactly two.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (seen.size(), 2u);
    EXPECT_EQ (console->attach ("no_such_parameter", [] (float) {}), nullptr);
}

TEST (ConsoleEditor, KeysAsATable)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    auto& processor = *rig.amp.processor;
    auto& workspace = processor.workspace();
    workspace.commit();

    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    auto key = [] (int code, int mods = 0) { return juce::KeyPress (code, juce::ModifierKeys (mods), (juce::juce_wchar) code); };

    // Undo and redo of one committed change of the output trim.
    const float trim = rig.amp.plain ("out_trim");
    // One change and one commit make a single history step, which the four rows below walk back
    // and forth.
    rig.amp.set ("out_trim", trim - 3.0f);
    workspace.commit();
    struct HistoryCase
    {
        const char* label;
        juce::KeyPress press;
        float expected;
    };
    // The rows share one history and depend on their order. Ctrl+Shift+Z also holds Ctrl and Z, so
    // a check for Ctrl+Z alone, made first, would undo where the second row expects a redo.
    const HistoryCase history[] = {
        { "Ctrl+Z undoes", key ('Z', ctrl), trim },
        { "Ctrl+Shift+Z redoes (before Ctrl+Z)", key ('Z', ctrl | shift), trim - 3.0f },
        { "Ctrl+Z again", key ('Z', ctrl), trim },
        { "Ctrl+Y redoes", key ('Y', ctrl), trim - 3.0f },
    };
    for (const auto& c : history)
    {
        EXPECT_TRUE (console->keyPressed (c.press)) << c.label;
        EXPECT_NEAR (rig.amp.plain ("out_trim"), c.expected, 1e-3f) << c.label;
    }

    // Register keys, Latin and the Cyrillic letters on the same keys.
    struct RegisterCase
    {
        juce::juce_wchar letter;
        int selected;
    };
    // Upper and lower case are mixed on purpose. Register 0 comes last in each half, so it is
    // reached from register 3 and not simply found selected at the start.
    const RegisterCase registers[] = { { 'b', 1 }, { 'C', 2 }, { 'd', 3 }, { 'a', 0 }, { 0x0418, 1 }, { 0x0441, 2 }, { 0x0412, 3 }, { 0x0444, 0 } };
    for (const auto& c : registers)
    {
        EXPECT_TRUE (console->keyPressed (key ((int) c.letter))) << (int) c.letter;
        EXPECT_EQ (workspace.active(), c.selected) << (int) c.letter;
    }

    // G and its Cyrillic key flip the gate: exactly 0.5 counts as off. The hint sits at the
    // gate legend.
    const auto gateHint = Console::hintPoint (console->places().gateDoor, console->places().gateDoorAngle);
    // Exactly one half decides the direction of the flip: it counts as off, so the first key gives
    // 1 and the second gives 0.
    setNormalised (processor, "gate_on", 0.5f);
    EXPECT_TRUE (console->keyPressed (key ('g')));
    EXPECT_EQ (normalised (processor, "gate_on"), 1.0f);
    EXPECT_EQ (console->nameTag().text(), "GATE ON");
    // Component bounds are whole pixels while the hint point is not, hence the tolerance of one
    // unit.
    EXPECT_NEAR ((float) console->nameTag().getBounds().getCentreX(), gateHint.x, 1.0f);
    EXPECT_TRUE (console->keyPressed (key (0x043f)));
    EXPECT_EQ (normalised (processor, "gate_on"), 0.0f);
    EXPECT_EQ (console->nameTag().text(), "GATE OFF");

    // In a plug-in full screen does nothing, though the keys are consumed.
    for (const auto& press : { key ('F', ctrl), juce::KeyPress (juce::KeyPress::F11Key) })
    {
        EXPECT_TRUE (console->keyPressed (press));
        EXPECT_FALSE (console->isFullScreen());
    }
    // Other modified keys and unknown keys pass.
    EXPECT_FALSE (console->keyPressed (key ('A', shift)));
    EXPECT_FALSE (console->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys (shift), 0)));
    EXPECT_FALSE (console->keyPressed (key ('Q')));
    EXPECT_EQ (workspace.active(), 0);

    // The amp's own channel keys come first: a key they take selects no register.
    console->channelKeys = [] (const juce::KeyPress& k) { return k.getKeyCode() == 'B'; };
    // The key is still reported as used, but register 1, which B would otherwise select, stays
    // unselected.
    EXPECT_TRUE (console->keyPressed (key ('B')));
    EXPECT_EQ (workspace.active(), 0);

    // Every key action ends an open tap sequence first, as one history step.
    workspace.beginGesture ("Tap tempo");
    // An open tap sequence is set up by hand in its three parts: a gesture in the workspace, the
    // console's flag, and the timer that is still running. The key has to clear all three.
    console->setGesturePending (true);
    console->after().startTimer (2000);
    EXPECT_TRUE (console->keyPressed (key ('C')));
    EXPECT_FALSE (console->gesturePending());
    EXPECT_FALSE (console->after().isTimerRunning());
    EXPECT_EQ (workspace.gestures(), 0);
    // Ending the taps does not use up the key: C still selects its register.
    EXPECT_EQ (workspace.active(), 2);
}

TEST (ConsoleEditor, MousePressesAsATable)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto& processor = *rig.amp.processor;
    // The menus the presses open are read by the hook, not shown.
    MenuHook hook;

    for (const bool menuClick : { false, true })
    {
        SCOPED_TRACE (menuClick ? "tuner click menu" : "tuner click switches");
        // A fresh copy of the places for each pass, so the changed flag does not carry over. The
        // console closes with the pass, while the rig and its processor stay.
        auto places = factoryart::samplePlaces();
        places.tunerClickMenu = menuClick;
        auto console = rig.open (places);
        const auto tuner = console->tunerFace().getBounds().toFloat().getCentre();

        // A left press in the tuner switches it: exactly 0.5 counts as off.
        setNormalised (processor, "tuner_on", 0.5f);
        hook.menus.clear();
        console->mouseDown (pressOn (console->stage(), tuner, leftButton));
        // With the menu variant the value must stay at exactly 0.5: a press that both opened the
        // menu and switched the tuner would show here.
        EXPECT_EQ (normalised (processor, "tuner_on"), menuClick ? 0.5f : 1.0f);
        EXPECT_EQ (hook.menus.size(), menuClick ? 1u : 0u) << "the tuner menu instead of the switch";
        EXPECT_TRUE (console->picturePresses.empty());
    }

    auto console = rig.open();
    const auto bare = juce::Point<float> (8.0f, 470.0f);
    // Makes sure that no part covers this point; otherwise the presses below would land on a
    // control and say nothing about the bare art.
    ASSERT_EQ (console->stage().getComponentAt (bare.toInt()), &console->stage()) << "a bare spot of the stage";

    // A left press on the bare art goes to the picture; one on the bars does not.
    console->mouseDown (pressOn (console->stage(), bare, leftButton));
    ASSERT_EQ (console->picturePresses.size(), 1u);
    EXPECT_EQ (console->picturePresses[0], bare.toInt());
    // In this taller window the art is about 576 high, which leaves bars of some 112 pixels above
    // and below it; y = 10 is on the upper one.
    console->setSize (1024, 800);
    console->mouseDown (pressOn (*console, { 500.0f, 10.0f }, leftButton));
    EXPECT_EQ (console->picturePresses.size(), 1u);

    // A right press on the bare stage asks the picture first; on the bars it does not, and
    // the settings menu opens there.
    hook.menus.clear();
    // The picture is made to claim the click, so the console must not open its own menu for it.
    console->clickTaken = true;
    console->mouseDown (pressOn (console->stage(), bare, rightButton));
    ASSERT_EQ (console->pictureClicks.size(), 1u);
    EXPECT_EQ (console->pictureClicks[0], bare.toInt());
    console->mouseDown (pressOn (*console, { 500.0f, 10.0f }, rightButton));
    EXPECT_EQ (console->pictureClicks.size(), 1u);
    // The press position is in stage units whatever the window's scale.
    const auto inWindow = bare.transformedBy (console->stage().getTransform());
    console->mouseDown (pressOn (*console, inWindow, rightButton));
    EXPECT_EQ (console->pictureClicks.size(), 1u) << "a press on the console itself is not on the stage";
    // Two menus for three right presses: the one the picture took opened none, and the two
    // delivered to the console itself opened one each.
    ASSERT_EQ (hook.menus.size(), 2u);
    EXPECT_EQ (hook.menus[1][0].text, "INPUT");
}

TEST (ConsoleEditor, ADoubleClickOnTheGateLampStartsTheGateLearn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    const auto lamp = console->lamps()[2]->getBounds().toFloat().getCentre();
    const auto elsewhere = console->lamps()[0]->getBounds().toFloat().getCentre();

    // The hum learn is started first to show both outcomes: another lamp leaves it running, and
    // the gate lamp ends it before its own learn begins.
    console->humLearner().start();
    ASSERT_TRUE (console->humLearner().active());
    console->mouseDoubleClick (pressOn (console->stage(), elsewhere, leftButton, 2));
    EXPECT_TRUE (console->humLearner().active()) << "another lamp does nothing";
    EXPECT_FALSE (console->gateLearner().active());

    console->mouseDoubleClick (pressOn (console->stage(), lamp, leftButton, 2));
    EXPECT_FALSE (console->humLearner().active());
    EXPECT_TRUE (console->gateLearner().active());
    // Stops the learn so that it is not still running when the console and the processor are torn
    // down.
    console->gateLearner().cancel();
}

TEST (ConsoleEditor, FileDragsOnADrawnLineupAndTheHint)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempDir folder;
    const juce::File wav ((folder.path() / "room.wav").string());
    // Four characters are enough, as the console is only asked about the path and the file is not
    // loaded in this test.
    ASSERT_TRUE (wav.replaceWithText ("RIFF"));
    for (const auto& c : consoleProducts)
    {
        SCOPED_TRACE (c.name);
        SampleRig rig (c.product());
        auto console = rig.open();
        // Every shipped console draws its cabinets: it takes no dropped files.
        EXPECT_FALSE (console->isInterestedInFileDrag ({ wav.getFullPathName(), folder.path().c_str() }));

        const auto legend = console->cabinetLegend().getBounds().toFloat();
        // Called directly although the console has just declined such files; this tests the hint
        // alone, whatever the lineup would accept.
        console->fileDragEnter ({ wav.getFullPathName() }, 0, 0);
        EXPECT_EQ (console->nameTag().text(), "DROP TO ADD A CABINET");
        EXPECT_TRUE (console->nameTag().isVisible());
        EXPECT_NEAR ((float) console->nameTag().getBounds().getCentreX(), legend.getCentreX(), 1.0f);
        // The hint is centred 22 units above the legend's upper edge, with one unit allowed for
        // whole-pixel bounds.
        EXPECT_NEAR ((float) console->nameTag().getBounds().getCentreY(), legend.getY() - 22.0f, 1.0f);
        console->fileDragExit ({ wav.getFullPathName() });
        EXPECT_TRUE (console->nameTag().text().isEmpty());
        EXPECT_FALSE (console->nameTag().isVisible());
    }
}

TEST (ConsoleEditor, ReadingsFollowLoadMemoryAndTheStoredRelease)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    auto& processor = *rig.amp.processor;
    // The meter value is written straight in, so the reading can be tested at chosen loads without
    // playing audio.
    auto& load = EditorView (processor).loadMeters().dspLoad;
    const auto& look = console->look();

    struct LoadCase
    {
        float percent;
        juce::Colour colour;
        const char* text;
    };
    // The rows sit on the edges of the colour bands: 80 still belongs to the middle band and 50 to
    // the lowest, so both limits must be exceeded to change colour. The text is rounded, 12.4 to
    // 12%.
    const LoadCase loads[] = {
        { 81.0f, look.state, "81%" },
        { 80.0f, look.values, "80%" },
        { 50.0f, Console::accentColourOf (look), "50%" },
        { 12.4f, Console::accentColourOf (look), "12%" },
    };
    for (const auto& c : loads)
    {
        load.store (c.percent);
        console->timerCallback();
        EXPECT_EQ (console->loadLegend().valueColour, c.colour) << c.percent;
        EXPECT_EQ (console->loadLegend().labelText(), "CPU");
        EXPECT_EQ (console->loadLegend().valueText(), c.text);
    }

    // A plug-in shows no memory; a program's reading comes every fourth tick.
    EXPECT_FALSE (console->memoryLegend().isVisible());
    double megabytes = 999.4;
    // The variable is captured by reference, so changing it below changes what the next reading
    // finds.
    console->setMemoryMegabytes ([&] { return megabytes; });
    // Brings the tick count to a multiple of four, where the next tick takes a reading. One tick
    // from construction and four from the load table make five, so this runs three times.
    while (console->ticks() % 4 != 0)
        console->timerCallback();
    console->timerCallback();
    EXPECT_TRUE (console->memoryLegend().isVisible());
    EXPECT_EQ (console->memoryLegend().labelText(), "MEM");
    EXPECT_EQ (console->memoryLegend().valueText(), "999 MB");
    megabytes = 1000.0;
    console->timerCallback();
    EXPECT_EQ (console->memoryLegend().valueText(), "999 MB") << "not before the fourth tick";
    // With the tick just above, these three complete the four after the last reading, so the new
    // value appears now. From 1000 MB on, the text changes to gigabytes with one decimal.
    for (int i = 0; i < 3; ++i)
        console->timerCallback();
    EXPECT_EQ (console->memoryLegend().valueText(), "1.0 GB");

    // The version marker follows a newer release stored by any window's check.
    auto& checker = processor.updateChecker();
    auto* store = checker.config().store();
    ASSERT_NE (store, nullptr);
    EXPECT_FALSE (console->versionLegend().hasDot());
    // Written straight into the store, as a check made in another window would leave it; the
    // console has to find it on its next tick.
    store->setValue (checker.config().lastSeenKey, "99.0.0");
    console->timerCallback();
    EXPECT_TRUE (console->versionLegend().hasDot());
    // An older release takes the dot away again, so the marker is worked out from the stored
    // version each time and does not stay once shown.
    store->setValue (checker.config().lastSeenKey, "0.0.1");
    console->timerCallback();
    EXPECT_FALSE (console->versionLegend().hasDot());
}

TEST (ConsoleEditor, PicturesAtTheInitialAndAWideSize)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::vintry());
    auto console = rig.open();
    const auto panel = factoryart::panelColour();

    struct SizeCase
    {
        int w, h;
        const char* name;
    };
    for (const auto& c : { SizeCase { 1024, 576, "console-1024x576" }, SizeCase { 2048, 1000, "console-2048x1000" } })
    {
        SCOPED_TRACE (c.name);
        console->setSize (c.w, c.h);
        const auto image = snapshot (*console, c.name);
        // The scale and the origin come from the console's own fitting functions, so the expected
        // bars follow the same rule as the layout.
        const float s = Console::fitScale (c.w, c.h);
        const auto o = Console::fitOrigin (c.w, c.h);
        // A bare spot of the panel shows the sample face through the stage's transform.
        const auto bare = juce::Point<float> (8.0f, 470.0f).transformedBy (console->stage().getTransform());
        EXPECT_TRUE (colourNear (image, juce::roundToInt (bare.x), juce::roundToInt (bare.y), panel, 40));
        // At 1024 by 576 the art begins at the left edge and there are no side bars to look at;
        // only the wide size enters this block.
        if (o.x > 0.0f)
        {
            EXPECT_TRUE (colourNear (image, 2, c.h / 2, juce::Colours::black, 0)) << "the left bar";
            EXPECT_TRUE (colourNear (image, c.w - 3, c.h / 2, juce::Colours::black, 0)) << "the right bar";
            EXPECT_NEAR (o.x, (c.w - s * 1672.0f) / 2.0f, 0.5f);
        }
        // The counter runs over both sizes of the one console: 1 after the first picture and 2
        // after the second, whose scale is new.
        EXPECT_EQ (console->samplePicture().artPaints, 1 + (c.w == 2048 ? 1 : 0)) << "the art is drawn once per scale";
    }
}
} // namespace
