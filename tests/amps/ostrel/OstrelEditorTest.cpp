// The family's editor over real, prepared Tamsel, Ostrel and Kelbry amps on the built test
// factory folder: what construction reads from the settings, the channel lever, TURBO and the
// channel keys, the column faders, the glass's rectangle and the window menu's sections.

#include "amps/ostrel/OstrelEditor.h"
#include "appkit/Prefs.h"
#include "appkit/SettingsStore.h"
#include "processor/ProductEngine.h"
#include "processor/ProductPrefs.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "products/Skin.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "face/console/Monitor.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <thread>

namespace
{
using ostrel::OstrelEditor;

// Drives the dashboard editor directly, without a host window, over real prepared amps and
// compares what it shows with the rules for its lever, keys, faders, glass and menus. A Rig sets
// up the GUI, a private home and the amp, writes any settings, and only then does open() make the
// editor, because construction reads those settings. Tests act through clicks, key presses,
// callbacks or parameter changes. They then read the results from the editor's own parts, the
// settings store, the amp's parameters and the values the windscreen holds for its renderer.
struct Amp
{
    const Product& product;
    // Expected number of lever positions; each one stands for a pair of channels, plain and turbo.
    int detents;
    bool claimsKeys; // searchlights and wipers
};

// The record is a function-local static because Rig keeps a reference to it; a temporary would
// dangle as soon as the Rig was built.
const Amp& tamsel()
{
    static const Amp a { products::tamsel(), 3, true };
    return a;
}
const Amp& ostrelAmp()
{
    static const Amp a { products::ostrel(), 2, false };
    return a;
}
const Amp& kelbry()
{
    static const Amp a { products::kelbry(), 3, false };
    return a;
}

// Looked up by the product's name, so a test reads back what the editor of that product stored.
// Use it only while a Rig is alive, since the Rig supplies the home.
mirelka::appkit::SettingsStore& storeOf (const Product& product)
{
    return mirelka::appkit::SettingsStore::storeFor (juce::String (product.name));
}

/** A prepared amp with its own home and factory folder, and its editor. */
struct Rig
{
    // The home and the amp already exist when the body runs, as members are built in declaration
    // order. The settings are written here and not in open(), so a test can take readings between
    // the two.
    explicit Rig (const Amp& which, const std::map<juce::String, juce::var>& settings = {}) : amp (which), played (which.product, 48000.0, 256, QM_TEST_FACTORY_DIR)
    {
        for (const auto& [key, value] : settings)
            storeOf (amp.product).set (juce::Identifier (key), value);
    }

    // Kept apart from the constructor so that a test can count undo steps before the editor
    // exists. A second call builds the new editor before the old one is destroyed.
    OstrelEditor& open()
    {
        editor = std::make_unique<OstrelEditor> (*played.processor);
        return *editor;
    }

    AmpProcessor& processor() { return *played.processor; }
    Workspace& workspace() { return processor().workspace(); }
    // Goes through the editor, so it needs open() first; processor() and workspace() do not.
    channels::Channels& channels() { return *editor->channels(); }
    // Commits pending edits before counting, so an edit not yet turned into a step is included.
    // This also means the reading taken before an action settles earlier changes, and the
    // difference afterwards belongs to that action alone.
    size_t undoSteps()
    {
        workspace().commit();
        return workspace().activeSlot().history.size();
    }

    const Amp& amp;
    // The order of these members matters: the GUI is initialised before anything that uses it, and
    // the editor, declared last, is destroyed before the amp it refers to.
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp played;
    std::unique_ptr<OstrelEditor> editor;
};

/** A left click in the middle of a part, as the framework delivers it. */
void click (juce::Component& part)
{
    // The handlers are called straight on the part, in its own coordinates, so nothing checks
    // whether the part is visible or covered. Tests that care about visibility must ask for it
    // separately.
    const auto at = part.getLocalBounds().getCentre().toFloat();
    part.mouseDown (qmtest::mouseAt (part, at, qmtest::leftButton, at));
    part.mouseUp (qmtest::mouseAt (part, at, qmtest::leftButton, at));
}

/** The item of a menu with this text; null when there is none. */
std::optional<juce::PopupMenu::Item> itemOf (const juce::PopupMenu& menu, const juce::String& text)
{
    // Looks at the top level only and takes the first match. The item is returned as a copy, so
    // its action can still be run after the menu itself is gone.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem();
    return std::nullopt;
}

// These rules are static functions of the editor, so they are checked with plain numbers and need
// neither an amp nor a display.
TEST (OstrelEditorRules, GearNamesDetentsRatesViewsAndTheGlass)
{
    // Gear names are read from the end of CLEAN, CRUNCH, HI-GAIN.
    const struct
    {
        // With fewer detents the names drop off the front: gear 0 of 2 is CRUNCH, the second of
        // the three names. Gears outside the lever are held to its ends, so 5 of 3 gives HI-GAIN
        // and -4 of 3 gives CLEAN.
        int gear, detents;
        const char* name;
    } gears[] = { { 0, 3, "CLEAN" }, { 1, 3, "CRUNCH" }, { 2, 3, "HI-GAIN" }, { 0, 2, "CRUNCH" }, { 1, 2, "HI-GAIN" }, { 0, 1, "HI-GAIN" }, { 5, 3, "HI-GAIN" }, { -4, 3, "CLEAN" } };
    for (const auto& g : gears)
        EXPECT_EQ (OstrelEditor::gearName (g.gear, g.detents), g.name) << g.gear << " of " << g.detents;

    const struct
    {
        // Two channels make one detent, limited by the notches and never below one: 6 channels
        // give 3, 10 would give 5 but are held to 4 notches, 3 give 1, and 0 still gives 1.
        int channels, notches, detents;
    } levers[] = { { 6, 4, 3 }, { 4, 4, 2 }, { 10, 4, 4 }, { 1, 4, 1 }, { 0, 4, 1 }, { 3, 4, 1 } };
    for (const auto& l : levers)
        EXPECT_EQ (OstrelEditor::detentsFor (l.channels, l.notches), l.detents) << l.channels << " channels";

    // Two rates exist, 30 and 60; a stored value counts as 60 from 60 upwards and as 30 below it,
    // so 59 gives 30 and 75 gives 60.
    for (auto [stored, cap] : { std::pair { 45, 30 }, { 75, 60 }, { 60, 60 }, { 30, 30 }, { 59, 30 }, { 0, 30 } })
        EXPECT_EQ (OstrelEditor::frameRateFor (stored), cap) << stored;

    // The match is exact and minds the case: "Still" is unknown and falls back to view 0, as other
    // unknown text does. The casts tie the test to the enum's numeric order.
    for (auto [text, view] : { std::pair { "plains", 0 }, { "1993", 1 }, { "still", 2 }, { "", 0 }, { "titan", 0 }, { "Still", 0 } })
        EXPECT_EQ (OstrelEditor::viewOf (text), static_cast<scenery::View> (view)) << text;
    // The reverse direction has no fallback: a value outside the three views gives an empty text
    // instead of the first view's name.
    for (auto [view, text] : { std::pair { 0, "plains" }, { 1, "1993" }, { 2, "still" }, { 3, "" }, { -1, "" } })
        EXPECT_EQ (OstrelEditor::landscapeText (static_cast<scenery::View> (view)), text) << view;

    // The glass by hand: at 1024 x 576 the stage fills the width (scale 1024/1672); at
    // 2048 x 1000 it is held by the height (1000/941) and centred, 135.6 px from the left.
    const juce::Rectangle<float> glass (0, 0, 1672, 418);
    EXPECT_EQ (OstrelEditor::glassAreaFor (glass, 1024, 576), juce::Rectangle<int> (0, 0, 1024, 256));
    // The scale is about 1.0627, which makes the stage about 1776.8 wide and leaves 271.2 to share
    // between the two sides.
    const double s = 1000.0 / 941.0;
    const int left = (int) std::lround ((2048.0 - 1672.0 * s) / 2.0);
    EXPECT_EQ (left, 136);
    EXPECT_EQ (OstrelEditor::glassAreaFor (glass, 2048, 1000),
               juce::Rectangle<int> (left, 0, (int) std::lround (1672.0 * s), (int) std::lround (418.0 * s)));
    // A glass away from the stage's corner shows that its offset is scaled as well as its size: x
    // is 136 + 106.3, rounded to 242, y is 21, and the size is 425 x 213.
    const juce::Rectangle<float> inset (100, 20, 400, 200);
    EXPECT_EQ (OstrelEditor::glassAreaFor (inset, 2048, 1000),
               juce::Rectangle<int> ((int) std::lround (left + 100.0 * s), (int) std::lround (20.0 * s), (int) std::lround (400.0 * s),
                                     (int) std::lround (200.0 * s)));
}

TEST (OstrelEditor, ConstructionReadsTheSettingsAndMakesNoUndoStep)
{
    for (const auto* amp : { &tamsel(), &ostrelAmp(), &kelbry() })
    {
        SCOPED_TRACE (amp->product.name);
        // Most of these values are out of range or unknown on purpose, to show how each is brought
        // back to a usable one. Searchlights 2 is valid and has only its second bit set, so the
        // two keys must come up different.
        Rig rig (*amp, { { "wipers", 7 }, { "landscape_fps", 45 }, { "landscape", "meadow" }, { "searchlights", 2 }, { "screen", 9 } });
        // Counted after the settings are written and before the editor exists, so that a step made
        // by construction itself would show.
        const auto before = rig.undoSteps();
        auto& editor = rig.open();
        EXPECT_EQ (rig.undoSteps(), before) << "opening the editor is no undo step";

        EXPECT_EQ (editor.gearLever.count, amp->detents);
        EXPECT_EQ (editor.monitor.getMode(), 5) << "a stored screen 9 is read as the last view";
        EXPECT_EQ (editor.monitor.getBounds(), editor.skin->layout->picture.toNearestInt());
        // The stored 45 is no rate of its own and drops to the lower cap.
        EXPECT_EQ (editor.windscreen->messageSide.frameRate, 30);
        // An unknown landscape asks for the GPU world; where it failed the glass shows 1993.
        EXPECT_EQ (editor.windscreen->messageSide.view, editor.windscreen->renderSide.failed ? scenery::View::cpu1993 : scenery::View::gpu);
        EXPECT_EQ (editor.navHeader.getGearName(), OstrelEditor::gearName (editor.gearLever.getDetent(), amp->detents));

        // Holds the indices of the channel keys that the layout takes over for the searchlights,
        // or -1 where the product claims none.
        const auto& claimed = editor.skin->layout->claimedKeys;
        if (amp->claimsKeys)
        {
            EXPECT_EQ (claimed[0], 4);
            EXPECT_EQ (claimed[1], 5);
            EXPECT_EQ (editor.keyNames()[4], "SEARCHLIGHT LEFT");
            EXPECT_EQ (editor.keyNames()[5], "SEARCHLIGHT RIGHT");
            EXPECT_TRUE (editor.keys()[4]->isVisible() && editor.keys()[5]->isVisible());
            EXPECT_FALSE (editor.keys()[4]->isOn()) << "bit 0 of 2 is off";
            EXPECT_TRUE (editor.keys()[5]->isOn()) << "bit 1 of 2 is on";
            EXPECT_EQ (editor.windscreen->messageSide.searchlights.load(), 2);
            // An ASSERT and not an EXPECT, because the loop below indexes all four keys.
            ASSERT_EQ (editor.wiperKeys.size(), 4u);
            EXPECT_EQ (editor.wipers, scenery::Wipers::high) << "a stored 7 is read as HI";
            EXPECT_EQ (editor.windscreen->messageSide.wipers.load(), scenery::Wipers::high);
            const auto& l = *editor.skin->layout;
            for (size_t i = 0; i < 4; ++i)
            {
                EXPECT_EQ (editor.wiperKeys[i]->getBounds().getCentre(), l.wiperKeys[i].toInt());
                // The key's width is a whole number of pixels while the layout's size is a float,
                // hence the tolerance of one pixel.
                EXPECT_NEAR ((float) editor.wiperKeys[i]->getWidth(), l.wiperKeySize, 1.0f);
            }
        }
        else
        {
            EXPECT_EQ (claimed[0], -1);
            EXPECT_TRUE (editor.wiperKeys.empty());
            // Where nothing is claimed, the key at index 4 keeps a name of its own.
            EXPECT_NE (editor.keyNames()[4], "SEARCHLIGHT LEFT");
        }
    }
}

// Key 4 flips bit 0 and key 5 flips bit 1 of a single stored number, so the clicks below take it
// from 0 to 1, then 3, then 2. The last step shows that clearing one bit leaves the other alone.
TEST (OstrelEditor, TheSearchlightKeysStoreTheirBitsAndTellTheGlassNotTheAmp)
{
    Rig rig (tamsel());
    auto& editor = rig.open();
    // The whole parameter state is kept as text, so a change to any parameter would be noticed,
    // not just one to those the test thought of.
    const auto parametersBefore = rig.processor().parameters().copyState().toXmlString();
    click (*editor.keys()[4]);
    // The default of -1 is never a valid set of bits, so a setting that was not stored fails the
    // check instead of passing as zero.
    EXPECT_EQ ((int) storeOf (tamsel().product).get ("searchlights", -1), 1);
    EXPECT_EQ (editor.windscreen->messageSide.searchlights.load(), 1);
    click (*editor.keys()[5]);
    EXPECT_EQ ((int) storeOf (tamsel().product).get ("searchlights", -1), 3);
    click (*editor.keys()[4]);
    EXPECT_EQ ((int) storeOf (tamsel().product).get ("searchlights", -1), 2);
    EXPECT_EQ (editor.windscreen->messageSide.searchlights.load(), 2);
    EXPECT_EQ (rig.processor().parameters().copyState().toXmlString(), parametersBefore) << "the claimed keys are bound to nothing";

    // The wiper keys run in the order of their stored values, so the first one is off and stores
    // 0.
    click (*editor.wiperKeys[0]);
    EXPECT_EQ (editor.wipers, scenery::Wipers::off);
    EXPECT_EQ ((int) storeOf (tamsel().product).get ("wipers", -1), 0);
    EXPECT_EQ (editor.windscreen->messageSide.wipers.load(), scenery::Wipers::off);
}

TEST (OstrelEditor, TheChannelEnvironmentVariableStartsOnItsChannel)
{
    {
        // The variable is declared before the Rig, so it is in place when the amp and editor are
        // made and is restored only after they are gone.
        qmtest::ScopedEnv channel ("ZIVUZ_CHANNEL", std::string ("5"));
        Rig rig (tamsel());
        auto& editor = rig.open();
        EXPECT_EQ (rig.channels().currentChannel(), 5);
        // Channel 5 is 2 x 2 + 1: detent 2 with turbo lit. The glide's target is read because it
        // gives the lever's destination even if the lever is still on its way.
        EXPECT_EQ (editor.gearLever.getGlide().target, 2.0f);
        EXPECT_TRUE (editor.turboKey.isOn());
    }
    {
        qmtest::ScopedEnv channel ("ZIVUZ_CHANNEL", std::string());
        Rig rig (tamsel());
        rig.open();
        EXPECT_EQ (rig.channels().currentChannel(), 0);
    }
}

// Channels are numbered 2 x detent + turbo, so an even channel is the plain member of a pair and
// an odd one the turbo member. Every way of switching must move the channel, the host's parameter,
// TURBO and the glass together.
TEST (OstrelEditor, LeverKeysAndTurboSwitchChannelsOneUndoStepEach)
{
    Rig rig (tamsel());
    auto& editor = rig.open();
    auto& ch = rig.channels();
    auto* parameter = rig.processor().parameters().getParameter ("zivuz_channel");
    ASSERT_NE (parameter, nullptr);
    qmtest::ParameterRecorder recorder (*parameter);

    // Runs one action and checks all that must follow from it. The undo count is taken first,
    // which commits earlier edits, and the recorder is cleared just before the action so that only
    // its own notifications are seen.
    const auto step = [&] (const char* what, const std::function<void()>& act, int expected) {
        SCOPED_TRACE (what);
        const auto before = rig.undoSteps();
        recorder.clear();
        act();
        EXPECT_EQ (ch.currentChannel(), expected);
        // The host's value is normalised to 0..1, so the way back to a channel number can be off
        // by a float's error and is rounded.
        EXPECT_EQ ((int) std::lround (parameter->convertFrom0to1 (parameter->getValue())), expected);
        EXPECT_FALSE (recorder.values.empty()) << "the host hears the channel";
        EXPECT_EQ (rig.undoSteps(), before + 1);
        EXPECT_EQ (editor.turboKey.isOn(), expected % 2 != 0);
        // The glass counts gears from 1 and no higher than its scene has: channel 4 asks for 4 / 2
        // + 1 = 3, but a scene with two gears shows 2. Without a scene the gear stays 1.
        const int gears = editor.windscreen->scene != nullptr ? editor.windscreen->scene->gearCount() : 1;
        EXPECT_EQ (editor.windscreen->messageSide.gear.load(), std::min (gears, expected / 2 + 1));
        EXPECT_EQ (editor.windscreen->messageSide.turbo.load(), expected % 2 != 0);
    };
    // The character is copied into the returned action, because the parameter is gone by the time
    // step runs it. The key code is 0, so the editor has only the text character to go by.
    const auto type = [&] (juce::juce_wchar c) { return [&editor, c] { editor.keyPressed (juce::KeyPress (0, {}, c)); }; };

    step (
        "TURBO on the clean gear", [&] { click (editor.turboKey); }, 1);
    // Turbo is not carried along with the lever: channel 1 was playing, yet the second pair starts
    // on its plain member, 2, because that pair has not been on turbo yet.
    step (
        "the lever to the second gear", [&] { editor.gearLever.setDetent (1, false, true); }, 2);
    step ("T", type ('T'), 3);
    step ("T again returns", type ('t'), 2);
    step ("the Cyrillic letter on the T key", type ((juce::juce_wchar) 0x0415), 3);
    // Each pair remembers the member played last: both were left on turbo.
    step ("1 picks the clean pair's remembered member", type ('1'), 1);
    step ("2 picks the crunch pair's remembered member", type ('2'), 3);
    // The third pair has never been on turbo, so its plain member, 2 x 2 = 4, is chosen.
    step ("3", type ('3'), 4);
    // A refused key returns false and must leave the channel alone; the gear name below is still
    // that of channel 4.
    EXPECT_FALSE (editor.channelKey (juce::KeyPress (0, {}, '4'))) << "three detents only";
    EXPECT_FALSE (editor.channelKey (juce::KeyPress (0, {}, '0')));
    EXPECT_EQ (editor.navHeader.getGearName(), "HI-GAIN");

    // A host or a program change moves the lever without a call back and lights TURBO.
    recorder.clear();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (1.0f));
    // Setting the parameter is only the host's half. This call lets the engine take up the new
    // channel, and the message loop then runs briefly so that the editor can catch up before it is
    // checked.
    rig.processor().productEngine()->followChannel();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (ch.currentChannel(), 1);
    EXPECT_EQ (editor.gearLever.getDetent(), 0);
    EXPECT_TRUE (editor.turboKey.isOn());
    EXPECT_EQ (editor.navHeader.getGearName(), "CLEAN");
    editor.chooseChannel (99);
    EXPECT_EQ (ch.currentChannel(), 1) << "a program past the lineup changes nothing";
    // setTurbo sets a state and does not toggle: from channel 1 it goes to 0, and asking for the
    // same again stays on 0.
    editor.setTurbo (false);
    EXPECT_EQ (ch.currentChannel(), 0);
    editor.setTurbo (false);
    EXPECT_EQ (ch.currentChannel(), 0);
}

// On a lever with two detents the names start at CRUNCH. Key 2 picks detent 1, whose plain member
// is channel 2 x 1 = 2.
TEST (OstrelEditor, TwoDetentsNameCrunchAndHiGain)
{
    Rig rig (ostrelAmp());
    auto& editor = rig.open();
    EXPECT_EQ (editor.navHeader.getGearName(), "CRUNCH");
    editor.keyPressed (juce::KeyPress (0, {}, '2'));
    EXPECT_EQ (editor.navHeader.getGearName(), "HI-GAIN");
    EXPECT_EQ (rig.channels().currentChannel(), 2);
}

TEST (OstrelEditor, ColumnFadersSetGateAndCeilingAsOneGestureAndDimWhenOff)
{
    Rig rig (tamsel());
    auto& editor = rig.open();
    // One row for each fader: its value parameter, its on/off parameter, the ends of the range and
    // the value expected halfway, for example (-70 - 40) / 2 = -55 dB for the gate.
    const struct
    {
        face::ColumnFader& fader;
        const char* value;
        const char* on;
        float low, high, atHalf;
        juce::Rectangle<float> place;
    } faders[] = { { editor.gateFader, "gate_threshold", "gate_on", -70.0f, -40.0f, -55.0f, editor.skin->layout->gateFader },
                   { editor.limiterFader, "limiter_ceiling", "limiter_on", -3.0f, -0.1f, -1.55f, editor.skin->layout->limiterFader } };
    const auto& l = *editor.skin->layout;
    for (const auto& f : faders)
    {
        SCOPED_TRACE (f.value);
        auto* parameter = rig.processor().parameters().getParameter (f.value);
        ASSERT_NE (parameter, nullptr);
        qmtest::ParameterRecorder recorder (*parameter);
        const auto before = rig.undoSteps();
        // The callbacks are called in the order of a drag. Begin and end bracket the change so
        // that the host records one gesture and the history gains one step.
        f.fader.onBegin();
        f.fader.setValue (0.5f, true);
        f.fader.onEnd();
        // The ceiling moves in tenths: -1.55 lands on a neighbouring tenth.
        const float step = parameter->getNormalisableRange().interval;
        // Half an interval is the furthest that snapping can move a value, so either neighbour of
        // -1.55 passes; the extra 0.001 absorbs float error.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), f.atHalf, step / 2.0f + 1e-3f);
        EXPECT_EQ (recorder.begins, 1);
        EXPECT_EQ (recorder.ends, 1);
        EXPECT_EQ (rig.undoSteps(), before + 1);

        // The strip: along the wider side, inset at both ends, faderCap x faderWidth across.
        EXPECT_EQ (f.fader.isHorizontal(), f.place.getWidth() > f.place.getHeight());
        const auto b = f.fader.getBounds().toFloat();
        EXPECT_NEAR (b.getCentreX(), f.place.getCentreX(), 1.0f);
        EXPECT_NEAR (b.getCentreY(), f.place.getCentreY(), 1.0f);
        const float along = f.fader.isHorizontal() ? b.getWidth() : b.getHeight();
        const float across = f.fader.isHorizontal() ? b.getHeight() : b.getWidth();
        EXPECT_NEAR (along, std::max (f.place.getWidth(), f.place.getHeight()) - 2.0f * l.faderInset, 1.0f);
        EXPECT_NEAR (across, l.faderCap * l.faderWidth, 1.0f);

        auto* on = rig.processor().parameters().getParameter (f.on);
        // The alpha is read right after this call with no message loop in between, so the dimming
        // has to happen within the notification itself.
        on->setValueNotifyingHost (0.0f);
        EXPECT_FLOAT_EQ (f.fader.getAlpha(), 0.6f);
        on->setValueNotifyingHost (1.0f);
        EXPECT_FLOAT_EQ (f.fader.getAlpha(), 1.0f);

        // The parameter moves the fader.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (f.low));
        EXPECT_NEAR (f.fader.getValue(), 0.0f, 1e-4f);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (f.high));
        EXPECT_NEAR (f.fader.getValue(), 1.0f, 1e-4f);
    }
}

// Ring 0 belongs to the drive knob, and ring r to the tone model's knob with index r - 1. A ring
// whose knob is missing from the model is hidden.
TEST (OstrelEditor, RingsFollowTheToneModelsKnobs)
{
    Rig rig (tamsel());
    auto& editor = rig.open();
    ASSERT_EQ (editor.rings.size(), 7u);
    const auto& t = editor.skin->layout->toneKnob;
    face::Console::ToneModel model;
    // Half scale, so that a ring which ignored the model's scale would come out too wide.
    model.knobScale = 0.5f;
    // Leaving out index 1 makes a gap, which shows that rings go by a knob's index and not by its
    // place in the list: rings 1 and 3 show, ring 2 does not.
    for (int i : { 0, 2 })
    {
        face::Console::ToneModel::Knob k;
        k.index = i;
        k.knob = juce::Rectangle<float> (100.0f + 100.0f * (float) i, 500.0f, 40.0f, 40.0f);
        model.knobRows.push_back (k);
    }
    editor.layoutToneModel (model);
    for (size_t r = 1; r < 7; ++r)
    {
        const bool shown = r == 1 || r == 3;
        EXPECT_EQ (editor.rings[r]->isVisible(), shown) << r;
        if (shown)
        {
            // The ring's square: 2 x (radius + width + 8) round the knob's centre.
            const auto b = editor.rings[r]->getBounds().toFloat();
            // Knob 0 starts at x 100 and is 40 wide, so ring 1 is centred on 120; knob 2 starts at
            // 300, so ring 3 is centred on 320.
            EXPECT_NEAR (b.getCentreX(), 120.0f + 100.0f * (float) (r - 1), 1.0f);
            EXPECT_NEAR (b.getCentreY(), 520.0f, 1.0f);
            EXPECT_NEAR (b.getWidth(), 2.0f * (0.5f * t.radius + 0.5f * t.width + 8.0f), 2.0f);
        }
    }
    EXPECT_TRUE (editor.rings[0]->isVisible()) << "the drive's ring stays";
}

TEST (OstrelEditorMenus, APlugInsWindowMenuStartsWithTheLandscape)
{
    Rig rig (tamsel());
    auto& editor = rig.open();
    auto& ws = *editor.windscreen;
    const auto& product = tamsel().product;

    // Ticks and greyed items are fixed when a menu is built, so a fresh one is needed after each
    // change of state.
    const auto sections = [&] {
        juce::PopupMenu menu;
        editor.addWindowSections (menu);
        return menu;
    };

    // Clears the failure flag by hand, so the GPU item is enabled even on a machine where GL did
    // not start.
    ws.renderSide.failed = false;
    ws.setMode (scenery::View::cpu1993);
    auto menu = sections();
    const auto entries = qmtest::entriesOf (menu);
    // The entries below are read by index up to 6, so a shorter menu has to stop the test here.
    ASSERT_GE (entries.size(), 7u);
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, "LANDSCAPE");
    EXPECT_EQ (entries[1].text, "Titan (GPU)");
    EXPECT_EQ (entries[2].text, "1993 (CPU)");
    EXPECT_EQ (entries[3].text, "Still");
    EXPECT_TRUE (entries[1].enabled);
    EXPECT_TRUE (entries[2].ticked);
    EXPECT_EQ (entries[4].text, "60 frames a second");
    EXPECT_EQ (entries[5].text, "30 frames a second");
    EXPECT_EQ (entries[6].text, "Lit by the guitar");

    // Choices store their settings.
    itemOf (menu, "Still")->action();
    EXPECT_EQ (storeOf (product).get ("landscape", {}).toString(), "still");
    EXPECT_EQ (ws.messageSide.view, scenery::View::still);
    itemOf (sections(), "1993 (CPU)")->action();
    EXPECT_EQ (storeOf (product).get ("landscape", {}).toString(), "1993");
    // The stored text is the view's own name and not the menu's label, which differs between
    // products.
    itemOf (sections(), "Titan (GPU)")->action();
    EXPECT_EQ (storeOf (product).get ("landscape", {}).toString(), "plains");
    itemOf (sections(), "30 frames a second")->action();
    EXPECT_EQ ((int) storeOf (product).get ("landscape_fps", 0), 30);
    EXPECT_EQ (ws.messageSide.frameRate, 30);

    // In the still view both rates are greyed and still show the cap.
    ws.setMode (scenery::View::still);
    menu = sections();
    EXPECT_FALSE (itemOf (menu, "60 frames a second")->isEnabled);
    // The 30 chosen above is still the stored cap, so it keeps its tick although it cannot be
    // chosen in this view.
    EXPECT_FALSE (itemOf (menu, "30 frames a second")->isEnabled);
    EXPECT_TRUE (itemOf (menu, "30 frames a second")->isTicked);
    EXPECT_FALSE (itemOf (menu, "60 frames a second")->isTicked);

    // After a GPU failure only the GPU world is greyed.
    ws.renderSide.failed = true;
    menu = sections();
    EXPECT_FALSE (itemOf (menu, "Titan (GPU)")->isEnabled);
    EXPECT_TRUE (itemOf (menu, "1993 (CPU)")->isEnabled);
    EXPECT_TRUE (itemOf (menu, "Still")->isEnabled);

    // "Lit by the guitar" flips the setting and the cell the render thread reads.
    auto* cell = prefs::viewLitByGuitar (product);
    const bool was = cell->load();
    EXPECT_EQ (itemOf (sections(), "Lit by the guitar")->isTicked, was);
    itemOf (sections(), "Lit by the guitar")->action();
    EXPECT_EQ (cell->load(), ! was);
    EXPECT_EQ ((bool) storeOf (product).get (prefs::keys::viewLitByGuitar, was), ! was);
    // The setting, the cell and the query the glass uses are three views of one choice, and one
    // click has to move all of them.
    EXPECT_EQ (ws.messageSide.litByGuitar(), ! was);
    itemOf (sections(), "Lit by the guitar")->action();
    EXPECT_EQ (cell->load(), was);
}

TEST (OstrelEditorMenus, ARightPressOnTheGlassShowsTheWindowMenu)
{
    Rig rig (kelbry());
    auto& editor = rig.open();
    // The hook has to exist before the press, since it records the menus shown. They arrive
    // through the message loop, which is why settleMenus comes before the check.
    qmtest::MenuHook hook;
    editor.glassClicks.onRightPress();
    qmtest::settleMenus();
    ASSERT_EQ (hook.menus.size(), 1u);
    EXPECT_EQ (hook.menus[0][0].text, "LANDSCAPE");
    // The name of the GPU world comes from the product: Kelbry says Ice where Tamsel says Titan.
    EXPECT_EQ (hook.menus[0][1].text, "Ice (GPU)");
}

TEST (OstrelEditor, TheLitQueryAnswersFromTheCellWhenTheStoreCannotBeRead)
{
    Rig rig (ostrelAmp());
    auto& editor = rig.open();
    auto* cell = prefs::viewLitByGuitar (ostrelAmp().product);
    const auto file = storeOf (ostrelAmp().product).file();
    file.deleteFile();
    // A directory in place of the settings file makes the store unreadable. If it cannot be made
    // the test stops, since the store would then not be broken at all.
    ASSERT_TRUE (file.createDirectory());
    // Both values are tried, and the first again, so that an answer stuck on a default or on the
    // last reading cannot pass.
    for (const bool on : { true, false, true })
    {
        cell->store (on);
        EXPECT_EQ (editor.windscreen->messageSide.litByGuitar(), on);
    }
    file.deleteRecursively();
}

// A scene peak of zero or more is a fresh reading that hear() takes once, leaving -1 behind. While
// it is -1, hear() falls back to the input meter with an attack of 1.
TEST (OstrelEditor, HearingTakesTheScenesLevelsOrFallsBackToTheInputPeak)
{
    Rig rig (kelbry());
    auto& editor = rig.open();
    auto& meters = rig.processor().chain().meters();
    meters.scenePeak = 0.25f;
    meters.sceneRatio = 3.0f;
    auto heard = editor.hear();
    EXPECT_FLOAT_EQ (heard.level, 0.25f);
    EXPECT_FLOAT_EQ (heard.attack, 3.0f);
    EXPECT_EQ (meters.scenePeak.load(), -1.0f) << "taken";
    // -20 dB is 10^(-20/20) = 0.1. The output is set far louder, about 0.71, so reading the wrong
    // meter would show at once.
    meters.inputLevelDb = -20.0f;
    meters.outputLevelDb = -3.0f;
    heard = editor.hear();
    EXPECT_NEAR (heard.level, 0.1f, 1e-5f) << "the input's peak, not the output's level";
    EXPECT_FLOAT_EQ (heard.attack, 1.0f);
    // Below the meter's floor the level is exactly 0, not the tiny value that -95 dB would convert
    // to.
    meters.inputLevelDb = -95.0f;
    EXPECT_EQ (editor.hear().level, 0.0f);
}

// The glass of a playing OstrelAmp: a take after the audio published, a second one with no
// block between (the input peak's gain), and the take of a silent block heard.
TEST (OstrelEditor, TheGlassHearsThePlayingAmpTwiceWithSilenceBetween)
{
    Rig rig (ostrelAmp());
    auto& editor = rig.open();
    auto* cell = prefs::viewLitByGuitar (ostrelAmp().product);
    const bool was = cell->load();
    cell->store (true);
    // The sine repeats about every 126 samples, so each block of 256 holds two full cycles and its
    // peak comes close to the amplitude of 0.5.
    rig.played.play (4, [] (int i) { return 0.5f * std::sin (0.05f * (float) i); });
    auto heard = editor.hear();
    EXPECT_NEAR (heard.level, 0.5f, 0.01f);
    heard = editor.hear();
    EXPECT_NEAR (heard.level, 0.5f, 0.01f) << "nothing published: the last block's input peak";
    EXPECT_FLOAT_EQ (heard.attack, 1.0f);

    rig.played.play (2, [] (int) { return 0.0f; });
    heard = editor.hear();
    // Silence that was published counts as a reading of 0. If it were mistaken for no reading, an
    // older peak could show here.
    EXPECT_EQ (heard.level, 0.0f) << "a silent block heard";
    EXPECT_EQ (editor.hear().level, 0.0f) << "the silent input peak, below -90 dB";

    cell->store (false);
    // A different amplitude from the first take, so that a level left over from it would fail.
    rig.played.play (2, [] (int i) { return 0.25f * std::sin (0.05f * (float) i); });
    heard = editor.hear();
    EXPECT_NEAR (heard.level, 0.25f, 0.01f) << "not listening: the input peak all the same";
    EXPECT_FLOAT_EQ (heard.attack, 1.0f);
    cell->store (was);
}

TEST (OstrelEditor, EveryDashboardOpensThroughTheProductsFactory)
{
    for (const auto* amp : { &tamsel(), &ostrelAmp(), &kelbry() })
    {
        Rig rig (*amp);
        // Made through the processor, as a host does it, instead of by Rig::open(). It is declared
        // after the Rig and so destroyed before the amp.
        std::unique_ptr<juce::AudioProcessorEditor> editor (rig.processor().createEditor());
        auto* ostrelEditor = dynamic_cast<OstrelEditor*> (editor.get());
        ASSERT_NE (ostrelEditor, nullptr) << amp->product.name;
        // At the design size one layout unit is one pixel, so the knob's layout position can be
        // used below to pick a pixel from the picture.
        editor->setSize (1672, 941);
        const auto shot = qmtest::snapshot (*editor, amp->product.name);
        qmtest::saveShot (shot, juce::String (amp->product.name) + "-editor");
        // The dashboard at the drive knob's centre is drawn, not the letterbox's black.
        const auto at = ostrelEditor->skin->layout->driveKnob.centre.toInt();
        EXPECT_NE (shot.getPixelAt (at.x, at.y).getARGB(), 0xff000000u) << amp->product.name;
    }
}

// The render thread asks "lit by the guitar" every frame while the menu item flips it.
TEST (OstrelEditorConcurrency, TheLitQueryIsReadWhileTheMenuItemToggles)
{
    Rig rig (tamsel());
    auto& editor = rig.open();
    std::atomic<bool> stop { false };
    std::atomic<int> answers { 0 };
    // A copy taken before the thread starts, so the thread calls its own query and does not touch
    // the editor's members.
    auto query = editor.windscreen->messageSide.litByGuitar;
    std::thread render ([&] {
        while (! stop.load())
        {
            query();
            answers.fetch_add (1);
        }
    });
    // An even number of flips leaves the choice as it was found.
    for (int i = 0; i < 40; ++i)
    {
        juce::PopupMenu menu;
        editor.addWindowSections (menu);
        itemOf (menu, "Lit by the guitar")->action();
    }
    // The thread may not have run at all while the menu was toggling, so its first answer is
    // awaited, for at most 20 seconds, before it is stopped.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    while (answers.load() == 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        std::this_thread::yield();
    stop = true;
    render.join();
    EXPECT_GT (answers.load(), 0);
    // With the thread joined and no more clicks to come, the query and the cell must agree on the
    // last choice.
    EXPECT_EQ (query(), prefs::viewLitByGuitar (tamsel().product)->load());
}

TEST (OstrelEditorMenus, ARightPressOnTheMonitorOrHeaderShowsTheScreenViews)
{
    Rig rig (tamsel());
    auto& editor = rig.open();
    // Modes count from 1 in the order of the menu, so 3 is Shape, and the ticked entry below is
    // the third after the header.
    EXPECT_EQ (editor.monitor.getMode(), 3) << "the skin's first screen";
    const auto& l = *editor.skin->layout;
    qmtest::MenuHook hook;
    // The return value says whether the press was used. False means no menu opens, which the empty
    // hook confirms once the message loop has run.
    EXPECT_FALSE (editor.clickOnPicture (l.driveKnob.centre.toInt())) << "elsewhere the stage keeps the press";
    qmtest::settleMenus();
    EXPECT_TRUE (hook.menus.empty());
    for (const auto at : { l.header.getCentre(), l.picture.getCentre() })
    {
        EXPECT_TRUE (editor.clickOnPicture (at.toInt()));
        qmtest::settleMenus();
    }
    ASSERT_EQ (hook.menus.size(), 2u);
    const auto& entries = hook.menus[0];
    // The five views, then the tuner's menu below a separator.
    ASSERT_EQ (entries.size(), 8u);
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, "SCREEN");
    EXPECT_TRUE (entries[6].separator);
    EXPECT_EQ (entries[7].text, "TUNER");
    const char* names[] = { "Spectrum", "Wave", "Shape", "Envelope", "Transfer" };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ (entries[i + 1].text, names[i]);
        EXPECT_EQ (entries[i + 1].ticked, i + 1 == 3);
    }
    // Run from the menu as it was shown, so this also covers the action attached to the item; Wave
    // is second in the list and stores 2.
    itemOf (hook.shown.back(), "Wave")->action();
    EXPECT_EQ (editor.monitor.getMode(), 2);
    EXPECT_EQ ((int) storeOf (tamsel().product).get ("screen", 0), 2);
}

// The monitor is hidden through its alpha, and dismissing the glass has to bring back both the
// alpha and the idle learner.
TEST (OstrelEditor, TheLearnGlassHidesTheMonitorAndLightsTheLearnKey)
{
    Rig rig (tamsel());
    auto& editor = rig.open();
    EXPECT_EQ (editor.learning, OstrelEditor::Learner::none);
    ASSERT_TRUE (editor.learnGateKey.isVisible());
    click (editor.learnGateKey);
    EXPECT_TRUE (editor.learnGlass().isShown());
    EXPECT_EQ (editor.learning, OstrelEditor::Learner::gate);
    EXPECT_EQ (editor.monitor.getAlpha(), 0.0f);
    EXPECT_EQ (editor.learnGlass().getBounds(), editor.skin->layout->learnGlass.toNearestInt());
    editor.learnGlass().dismiss();
    EXPECT_EQ (editor.learning, OstrelEditor::Learner::none);
    EXPECT_EQ (editor.monitor.getAlpha(), 1.0f);
}
TEST (OstrelEditor, PosingPutsTheLeverOnItsDetentAtOnceWithThePairsRememberedChannel)
{
    for (const auto* amp : { &tamsel(), &ostrelAmp() })
    {
        SCOPED_TRACE (amp->product.name);
        Rig rig (*amp);
        auto& editor = rig.open();
        const int n = editor.gearLever.count;
        // The first pair last played its turbo member.
        editor.keyPressed (juce::KeyPress (0, {}, 'T'));
        // Ends on the last pair's plain member, 2 x (n - 1), while the first pair still remembers
        // turbo. Posing must therefore give channel 1 at detent 0.
        editor.keyPressed (juce::KeyPress (0, {}, (juce::juce_wchar) ('0' + n)));
        // Places outside the lever are held to its ends. The rows alternate between the two ends,
        // so each pose really has to move the lever.
        const struct
        {
            int place, detent, channel;
        } poses[] = { { -3, 0, 1 }, { n + 5, n - 1, 2 * (n - 1) }, { 0, 0, 1 }, { n - 1, n - 1, 2 * (n - 1) } };
        for (const auto& p : poses)
        {
            editor.pose (p.place);
            EXPECT_EQ (editor.gearLever.getDetent(), p.detent) << p.place;
            // Position and target are equal and the timer is idle straight after the call, so a
            // picture taken now would not catch the lever halfway.
            EXPECT_EQ (editor.gearLever.getGlide().position, (float) p.detent) << "no glide";
            EXPECT_EQ (editor.gearLever.getGlide().target, (float) p.detent);
            EXPECT_FALSE (editor.gearLever.isTimerRunning());
            EXPECT_EQ (rig.channels().currentChannel(), p.channel) << p.place;
        }
    }
}
TEST (OstrelEditorMenus, TheFadersAndTurboOpenTheConsolesGateOutputAndBoostMenus)
{
    Rig rig (kelbry());
    auto& editor = rig.open();
    qmtest::MenuHook hook;
    // The callbacks are copied from the parts, so each right click can be run without a pointer
    // event; the header tells which menu should answer it.
    const struct
    {
        std::function<void()> press;
        const char* header;
    } cases[] = { { editor.gateFader.onRightClick, "GATE" }, { editor.limiterFader.onRightClick, "LIMITER" }, { editor.turboKey.onRightClick, "TURBO OUTPUT" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.header);
        // Calling an empty std::function throws, so a part without a right-click callback is
        // reported here instead.
        ASSERT_TRUE (c.press != nullptr);
        const auto before = hook.menus.size();
        c.press();
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), before + 1);
        bool found = false;
        // The whole menu is searched, because the section need not come first in it.
        for (const auto& entry : hook.menus.back())
            found = found || (entry.header && entry.text == c.header);
        EXPECT_TRUE (found);
    }
}
} // namespace
