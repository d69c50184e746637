// The console's registers, history and presets on a real Ostrel amp with the sample console's
// art: the register menus and their copies as the workspace stores them, the refresh and its
// one channel repair per burst, and the presets as files in the product's folder with the
// preset menu, its prompts and its boxes answered through the test seams.

#include "appkit/Folders.h"
#include "face/Dialogs.h"
#include "processor/PluginState.h"
#include "processor/Workspace.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"
#include "processor/channels/Presets.h"
#include "products/Products.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/ui/DialogHook.h"
#include "support/ui/MenuHook.h"
#include "support/ui/SampleConsole.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace
{
using namespace qmtest;

// Runs a real amp processor with its sample console and checks registers, undo history and presets
// from the user's side. Each test builds an OstrelConsole, which waits until the opening work has
// settled and commits, so later steps belong to the test. Menus and boxes are answered by hooks
// that have to exist before the menu opens. Console work is partly posted to the message loop, so
// the tests drain it before they look. Results are read from the parameters, the workspace's
// slots, the picture's state and the preset files on disk.
channels::Channels& channelsOf (AmpProcessor& processor)
{
    return dynamic_cast<channels::Engine&> (*processor.productEngine()).channels();
}

/** A PARAM value of a state tree, as stored. */
double valueIn (const juce::ValueTree& tree, const juce::String& id)
{
    // An id the tree does not hold gives an invalid child and so reads as 0; tests that depend on
    // a value check first that the tree itself is valid.
    return (double) tree.getChildWithProperty (pluginstate::parameterIdKey, id)[pluginstate::parameterValueKey];
}

juce::File presetsFolder() { return mirelka::appkit::PresetFolder { "OstrelAmp", ".ostrelamp" }.folder(); }

/** Turns the message loop until everything posted so far, and what that posts in turn a few
    levels deep, has run: the queue is first in, first out. */
void drain()
{
    // Each round waits for a marker posted behind everything queued so far. Work posted by that
    // work lands behind the marker and needs the next round, so four rounds reach four levels.
    for (int round = 0; round < 4; ++round)
    {
        // The flag is shared with the posted call, which may still run after this round if the
        // wait gives up first.
        auto seen = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([seen] { *seen = true; });
        runMessageLoopUntil ([seen] { return *seen; });
    }
}

// The fixture the tests here share: one amp, its console, and short ways to the parts behind them.
struct OstrelConsole
{
    /** Opened and settled: the repairs and loads its opening posted have run. */
    OstrelConsole() : console (rig.open())
    {
        // The drawn cabinet arrives from its synthesis a moment later: a sound named before it
        // landed would read as changed when it does.
        EXPECT_TRUE (runMessageLoopUntil ([this] {
            // The wait pumps the cabinet itself on each turn, and ends once the state carries the
            // cabinet's key.
            processor().pumpCabinet();
            return processor().parameters().state.hasProperty (pluginstate::cabIrUserKey);
        }));
        // Order matters: the posted repairs have to run before the commit, so that what they
        // change is part of the settled state and does not become the test's first undo step.
        drain();
        processor().workspace().commit();
    }

    AmpProcessor& processor() { return *rig.amp.processor; }
    Workspace& workspace() { return processor().workspace(); }
    channels::Channels& memory() { return channelsOf (processor()); }
    channels::Presets& presets() { return *console->presets(); }
    /** A control of the sound the channel keeps. */
    juce::String tone() { return "preamp_gain"; }
    // Takes the normalised value from 0 to 1. The rig's own set and plain work in the parameter's
    // units instead, such as -4 for the input trim.
    void setShare (const juce::String& id, float v) { processor().parameters().getParameter (id)->setValueNotifyingHost (v); }
    float share (const juce::String& id) { return processor().parameters().getParameter (id)->getValue(); }
    /** Opens the preset menu and answers it with the item. */
    std::vector<MenuEntry> choose (int item)
    {
        // The hook has to be in place before the menu is shown, since it supplies the answer. Item
        // 0 chooses nothing, which lets a test just read the entries.
        MenuHook hook (item);
        console->menus().showPresetMenu();
        drain();
        // Returns the first menu that was shown, or an empty list if none opened, so callers check
        // for empty before they index.
        return hook.menus.empty() ? std::vector<MenuEntry>() : hook.menus.front();
    }

    // The order of these three members matters. The console is opened from the rig, so the rig
    // must be built first; on the way out the console goes first, then the rig, and JUCE's own
    // shutdown comes last.
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig { products::ostrel() };
    std::unique_ptr<SampleConsole> console;
};

// Opens the menus of three keys by a right press. An item's id is the target register's index plus
// one, and the key's own register is left out, so B offers ids 1, 3 and 4.
TEST (ConsoleRegisters, MenusOfferTheCopiesWithTheirRegistersIds)
{
    OstrelConsole c;
    struct Case
    {
        int key;
        std::vector<std::pair<int, const char*>> items;
    };
    const Case cases[] = {
        { 0, { { 2, "Copy A to B" }, { 3, "Copy A to C" }, { 4, "Copy A to D" } } },
        { 1, { { 1, "Copy B to A" }, { 3, "Copy B to C" }, { 4, "Copy B to D" } } },
        { 3, { { 1, "Copy D to A" }, { 2, "Copy D to B" }, { 3, "Copy D to C" } } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.key);
        MenuHook hook;
        // The key's right press opens its menu.
        c.console->registerKeys()[(size_t) k.key]->onRightClick();
        drain();
        // Stops here if no menu or more than one opened, because the lines below read the first.
        ASSERT_EQ (hook.menus.size(), 1u);
        const auto& entries = hook.menus.front();
        ASSERT_EQ (entries.size(), k.items.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ (entries[i].id, k.items[i].first);
            EXPECT_EQ (entries[i].text, k.items[i].second);
            EXPECT_TRUE (entries[i].enabled);
        }
    }
}

// Follows one sound through the copies: A goes to C by the menu, then empty, equal and out of
// range registers are tried, and at last a copy from C to D is asked for at a bad moment and again
// at a good one. D staying empty until the end is what shows the refusals.
TEST (ConsoleRegisters, CopiesTheLiveSoundLeaveEmptyOnesAloneAndDropCopiesWhileBusy)
{
    OstrelConsole c;
    auto& ws = c.workspace();
    const auto tone = c.tone();
    ASSERT_TRUE (tone.isNotEmpty());
    ws.commit();

    // A change not yet settled into a step goes along: the menu's choice "Copy A to C".
    c.setShare (tone, 0.8f);
    {
        // Id 3 is register C, which the workspace stores at index 2.
        MenuHook hook (3);
        c.console->menus().showRegisterMenu (0);
        drain();
    }
    ASSERT_TRUE (ws.stored (2).isValid());
    // The stored tree holds values in the parameter's units, so it is compared with plain and not
    // with the 0 to 1 share of 0.8.
    EXPECT_NEAR (valueIn (ws.stored (2), tone), c.rig.amp.plain (tone.toRawUTF8()), 1e-5);
    EXPECT_NEAR (c.share (tone), 0.8f, 0.01f);
    EXPECT_FALSE (ws.activeSlot().history.empty()) << "the pending change was committed first";

    // Register B holds nothing: copying it changes neither D nor the live sound.
    ASSERT_FALSE (ws.stored (1).isValid());
    // A copy taken now, to compare after both calls; the second one aims at A, the register being
    // played.
    const auto live = c.processor().parameters().copyState();
    c.console->copyRegister (1, 3);
    c.console->copyRegister (1, 0);
    EXPECT_FALSE (ws.stored (3).isValid());
    EXPECT_TRUE (c.processor().parameters().copyState().isEquivalentTo (live));

    // Onto itself or out of range: nothing.
    c.console->copyRegister (2, 2);
    c.console->copyRegister (5, 3);
    c.console->copyRegister (2, -1);
    EXPECT_FALSE (ws.stored (3).isValid());

    // Asked from inside another store (a workspace notification), the copy is dropped.
    int asked = 0;
    // The callback runs while the workspace is still switching registers. Its source, C, holds a
    // sound, so the busy store is the reason left for D to stay empty.
    ws.onHistory = [&] (Workspace::Kind) {
        ++asked;
        c.console->copyRegister (2, 3);
    };
    ws.selectSnap (1);
    // Removed before switching back, so the return to A does not ask again and no callback is left
    // holding this test's variables.
    ws.onHistory = nullptr;
    ws.selectSnap (0);
    // Shows that the callback did run; without this, the empty D below would prove nothing.
    EXPECT_GT (asked, 0);
    EXPECT_FALSE (ws.stored (3).isValid());
    // The same copy outside a store does land.
    c.console->copyRegister (2, 3);
    EXPECT_TRUE (ws.stored (3).isValid());
}

// Checks that the picture and the register keys follow the workspace, and that a channel memory
// lost through an undo is put back by a single posted repair, however often the history is
// refreshed meanwhile.
TEST (ConsoleHistory, RefreshFollowsTheWorkspaceAndRepairsTheChannelOncePerBurst)
{
    OstrelConsole c;
    auto& ws = c.workspace();
    auto& picture = c.console->samplePicture();
    const auto tone = c.tone();

    ws.commit();
    // The lists are emptied directly, past the workspace's own functions, so the refresh has to be
    // called by hand. The commit and undo further down reach the picture without it.
    ws.activeSlot().history.clear();
    ws.activeSlot().redo.clear();
    c.console->refreshHistory();
    EXPECT_FALSE (picture.canUndo);
    c.setShare (tone, 0.3f);
    ws.commit();
    EXPECT_TRUE (picture.canUndo) << "a settled change is an undo step the picture draws";
    EXPECT_FALSE (picture.canRedo);
    ws.undo();
    EXPECT_TRUE (picture.canRedo);

    // The lit register key follows the selection, the others go dark.
    for (int r : { 2, 1, 0 })
    {
        ws.selectSnap (r);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (c.console->registerKeys()[(size_t) k]->isOn(), k == r) << "register " << r << " key " << k;
        EXPECT_EQ (picture.activeRegister, r);
    }

    // An undo back to a sound without the channel memory: one repair for a burst of refreshes.
    ws.commit();
    auto bare = c.processor().parameters().copyState();
    // Takes out the child in which the state keeps the channel memory. The copy is separate, so
    // the live sound stays whole until the undo.
    bare.removeChild (bare.getChildWithName (c.memory().channelLineup().name), nullptr);
    {
        // The tuner is stored as off because the repair's reset turns it on again: each reset then
        // shows as one change to on, which the listener can count.
        auto tuner = bare.getChildWithProperty (pluginstate::parameterIdKey, "tuner_on");
        ASSERT_TRUE (tuner.isValid());
        tuner.setProperty (pluginstate::parameterValueKey, 0.0, nullptr);
    }
    // A step made by hand: undoing it puts the bare state in place, as an old step without channel
    // memory would.
    ws.activeSlot().history.push_back ({ bare, "bare", Workspace::Change });
    // Nothing may be pending beforehand, or the check after the undo could see an older repair.
    ASSERT_FALSE (c.console->fixPending());
    ASSERT_TRUE (ws.undo());
    ASSERT_FALSE (c.memory().hasChannelState()) << "the undo took the memory away";
    EXPECT_TRUE (c.console->fixPending());

    int resets = 0;
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int& count;
        explicit Counter (int& n) : count (n) {}
        // Counts changes to on and ignores those to off, so the number equals how often the tuner
        // was switched on.
        void parameterValueChanged (int, float v) override { count += v > 0.5f ? 1 : 0; }
        void parameterGestureChanged (int, bool) override {}
    } counter (resets);
    auto* tuner = c.processor().parameters().getParameter ("tuner_on");
    tuner->addListener (&counter);
    // Four refreshes while the repair is still pending: they must join it and not post more.
    for (int i = 0; i < 4; ++i)
        c.console->refreshHistory();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! c.console->fixPending(); }));
    // Gives a second repair, if one had been posted, the time to run before the count is read.
    drain();
    // The counter lives on this function's stack, so it has to leave the parameter's list before
    // the function ends.
    tuner->removeListener (&counter);
    EXPECT_TRUE (c.memory().hasChannelState());
    EXPECT_EQ (resets, 1) << "the channel was reset once";
    EXPECT_GT (tuner->getValue(), 0.5f);
    EXPECT_TRUE (c.console->channelInLine());

    // Smoothing moved by automation against the drive's steps comes back at the next change.
    ASSERT_FALSE (c.console->driveSnaps());
    c.rig.amp.set ("preamp_smooth", 0.0f);
    EXPECT_FALSE (c.console->channelInLine());
    // Any settled change will do: the commit leads to the check, which posts the repair of the
    // smoothing.
    c.setShare (tone, 0.6f);
    ws.commit();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return c.rig.amp.plain ("preamp_smooth") > 0.5f; }));
    EXPECT_FALSE (c.console->fixPending());
}

// Saves three presets and reads one back as text, as XML and as a state tree, then saves another
// with an impulse response in use.
TEST (ConsolePresets, SavedFilesAreStampedCrlfXmlInNaturalOrder)
{
    OstrelConsole c;
    auto& presets = c.presets();
    const auto [product, extension] = presets.location();
    EXPECT_EQ (product, "OstrelAmp");
    EXPECT_EQ (extension, ".ostrelamp");

    // Saved with "10 x" first, and a plain text sort would also put it before "9 x"; the list must
    // compare the numbers.
    for (const char* name : { "10 x", "9 x", "Clean" })
        EXPECT_TRUE (presets.save (name).ok) << name;
    EXPECT_EQ (presets.list(), juce::StringArray ({ "9 x", "10 x", "Clean" }));
    EXPECT_EQ (presets.current(), "Clean");
    EXPECT_FALSE (presets.changed());

    const auto file = presetsFolder().getChildFile ("Clean.ostrelamp");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // With the CR LF pairs taken out, any line feed left over would be one that stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    const auto tree = juce::ValueTree::fromXml (*xml);
    EXPECT_EQ (tree[pluginstate::productKey].toString(), "OstrelAmp");
    EXPECT_EQ (tree[pluginstate::chainKey].toString(), pluginstate::guitarChain);
    bool named = false;
    // The lineup's node has one child per entry with a name of its own, so it is enough that one
    // of them carries "Clean".
    for (const auto& child : tree.getChildWithName (c.memory().channelLineup().name))
        named = named || child["preset"].toString() == "Clean";
    EXPECT_TRUE (named) << "the file carries the channel's name for itself";

    // A user impulse response in use travels inside the file.
    ASSERT_TRUE (c.processor().loadUserIr (juce::File (fixture ("ir/cab_celestion_48k.wav").string())));
    ASSERT_TRUE (presets.save ("With IR").ok);
    const auto withIr = juce::parseXML (presetsFolder().getChildFile ("With IR.ostrelamp"));
    ASSERT_NE (withIr, nullptr);
    EXPECT_TRUE (juce::ValueTree::fromXml (*withIr).getChildWithName ("EmbeddedIRs").isValid());
}

// Saves a sound, moves away from it and loads it back. The knob must return, while the input trim
// must keep the value it had just before the load.
TEST (ConsolePresets, ALoadIsOneStepThatKeepsTrimAndSmoothingAndTracksChanges)
{
    OstrelConsole c;
    auto& presets = c.presets();
    auto& ws = c.workspace();
    const auto tone = c.tone();

    c.setShare (tone, 0.7f);
    // Read back from the parameter, which may have snapped 0.7 to a step of its own.
    const float saved = c.share (tone);
    c.rig.amp.set ("in_trim", 3.0f);
    ASSERT_TRUE (presets.save ("Lead").ok);
    // Forgets the name that saving had set, so the name found after the load comes from the load.
    presets.remember ({});

    c.setShare (tone, 0.1f);
    // The file holds 3 and the amp now stands at -4, so a load that touched the trim would show.
    c.rig.amp.set ("in_trim", -4.0f);
    const float trim = c.rig.amp.plain ("in_trim");
    // Settles the two changes first; otherwise they could be counted together with the load's own
    // step.
    ws.commit();
    const auto steps = ws.activeSlot().history.size();
    ASSERT_TRUE (presets.load ("Lead"));
    EXPECT_EQ (ws.activeSlot().history.size(), steps + 1);
    EXPECT_EQ (ws.activeSlot().history.back().label, "Load Lead");
    EXPECT_NEAR (c.share (tone), saved, 1e-5f);
    EXPECT_FLOAT_EQ (c.rig.amp.plain ("in_trim"), trim) << "the input trim is the player's";
    EXPECT_EQ (presets.current(), "Lead");
    EXPECT_FALSE (presets.changed());

    // Trim and smoothing are not the preset's; a tone knob is.
    c.rig.amp.set ("in_trim", 5.0f);
    c.rig.amp.set ("preamp_smooth", 0.0f);
    EXPECT_FALSE (presets.changed());
    c.setShare (tone, 0.2f);
    EXPECT_TRUE (presets.changed());
    // Called directly so that the legend's dot is brought up to date without waiting for the
    // timer.
    c.console->timerCallback();
    EXPECT_TRUE (c.console->presetLegend().hasDot());
    const auto entries = c.choose (0);
    ASSERT_FALSE (entries.empty());
    EXPECT_TRUE (entries.front().header);
    EXPECT_EQ (entries.front().text, "Lead  (changed)");
    // The row under the header is the first file, here "Lead", ticked even though the sound has
    // changed since.
    EXPECT_TRUE (entries[1].ticked);

    // Each channel keeps its own preset name (the two members of a pair are one channel).
    const int first = c.memory().currentChannel();
    // Channels 0 and 1 form a pair that shares its name, so from either of them the test goes to
    // 2; from any other it goes to 0.
    const int other = first < 2 ? 2 : 0;
    ASSERT_TRUE (c.console->selectChannel (other));
    EXPECT_EQ (presets.current(), "");
    ASSERT_TRUE (presets.save ("Second").ok);
    ASSERT_TRUE (c.console->selectChannel (first));
    EXPECT_EQ (presets.current(), "Lead");
    ASSERT_TRUE (c.console->selectChannel (other));
    EXPECT_EQ (presets.current(), "Second");
}

// Tries two files that cannot be loaded, then a load at a moment when the workspace is busy, then
// a name without a file. Sound, step count and current name are compared with what they were
// before.
TEST (ConsolePresets, RefusedLoadsChangeNothingAndRememberNothing)
{
    OstrelConsole c;
    auto& presets = c.presets();
    auto& ws = c.workspace();
    ASSERT_TRUE (presets.save ("Amp").ok);

    // A bass amp's preset: the menu says so and the sound stays.
    auto text = presetsFolder().getChildFile ("Amp.ostrelamp").loadFileAsString();
    // Starts from a file the amp wrote itself and changes just the chain, so the refusal can rest
    // on nothing else.
    text = text.replace ("chain=\"" + juce::String (pluginstate::guitarChain) + "\"", "chain=\"" + juce::String (pluginstate::bassChain) + "\"");
    ASSERT_TRUE (presetsFolder().getChildFile ("Bass.ostrelamp").replaceWithText (text));
    ASSERT_TRUE (presetsFolder().getChildFile ("Junk.ostrelamp").replaceWithText ("not a preset"));
    const auto before = c.processor().parameters().copyState();
    ws.commit();
    const auto steps = ws.activeSlot().history.size();
    for (const char* name : { "Bass", "Junk" })
    {
        SCOPED_TRACE (name);
        DialogHook dialogs;
        const auto names = presets.list();
        // The menu numbers the presets from 100 in the order of the list, so the second file is
        // 101. The list is read anew because the index depends on it.
        c.choose (100 + names.indexOf (name));
        ASSERT_EQ (dialogs.alerts.size(), 1u);
        EXPECT_EQ (dialogs.alerts[0].title, "Not loaded");
        EXPECT_EQ (dialogs.alerts[0].message, juce::String (name) + "\n\nThis preset is another amp's, or no preset at all.");
        EXPECT_TRUE (dialogs.alerts[0].warning);
        EXPECT_EQ (dialogs.alerts[0].buttons, juce::StringArray ("OK"));
        EXPECT_EQ (presets.current(), "Amp");
        EXPECT_EQ (ws.activeSlot().history.size(), steps);
    }
    EXPECT_TRUE (c.processor().parameters().copyState().isEquivalentTo (before));

    // A load asked for while another store runs is not a load.
    presets.remember ({});
    // Starts as true, so the check below fails if the callback never ran, as well as if the load
    // went through.
    bool loaded = true;
    ws.onHistory = [&] (Workspace::Kind) { loaded = presets.load ("Amp"); };
    // Selecting C triggers the callback in the middle of the switch, which is when the load must
    // be turned down.
    ws.selectSnap (2);
    ws.onHistory = nullptr;
    EXPECT_FALSE (loaded);
    EXPECT_EQ (presets.current(), "");
    EXPECT_FALSE (presets.load ("Missing"));
}

// Moves a knob, the trim and the reverb, then checks that Init adds one step and brings every
// ranged parameter except the trim to its default.
TEST (ConsolePresets, InitIsOneStepOfTheDefaultsKeepingTheTrim)
{
    OstrelConsole c;
    auto& presets = c.presets();
    auto& ws = c.workspace();
    c.setShare (c.tone(), 0.9f);
    c.rig.amp.set ("in_trim", 2.5f);
    c.rig.amp.set ("reverb_mix", 0.9f);
    const float trim = c.rig.amp.plain ("in_trim");
    ws.commit();
    const auto steps = ws.activeSlot().history.size();
    presets.init();
    ASSERT_EQ (ws.activeSlot().history.size(), steps + 1);
    EXPECT_EQ (ws.activeSlot().history.back().label, "Init");
    EXPECT_FLOAT_EQ (c.rig.amp.plain ("in_trim"), trim);
    EXPECT_FALSE (c.memory().hasChannelState()) << "the channel memory falls back to the lineup";

    auto* device = dynamic_cast<juce::RangedAudioParameter*> (c.processor().parameters().getParameter ("preamp_device"));
    // Defaults depend on the chosen device, so its index is read after Init and used for all the
    // parameters below.
    const int deviceIndex = juce::roundToInt (device->convertFrom0to1 (device->getValue()));
    const auto state = c.processor().parameters().copyState();
    for (auto* p : c.processor().getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() != "in_trim")
        {
            const auto& range = ranged->getNormalisableRange();
            // The default comes as a 0 to 1 value. It is limited, converted to the parameter's
            // units and snapped to a legal step, because the parameter can hold no value between
            // steps.
            const float expected = range.snapToLegalValue (
                range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, AmpProcessor::defaultForDevice (*ranged, deviceIndex))));
            // The tolerance grows with the value: 0.0001 around 0, but about 0.1 around 1000,
            // where a float passed through 0 to 1 loses more.
            EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getValue()), expected, 1e-4 * (1.0 + std::abs (expected)))
                << ranged->getParameterID();
        }
}

// Renames the current preset "Mine" and then works on presets whose files have been deleted behind
// the program's back.
TEST (ConsolePresets, RenameAndRemoveRefusals)
{
    OstrelConsole c;
    auto& presets = c.presets();
    ASSERT_TRUE (presets.save ("Other").ok);
    ASSERT_TRUE (presets.save ("Mine").ok);
    struct Case
    {
        const char* to;
        bool ok;
    };
    // The rows run one after another on the same preset, so the one that succeeds comes last. Its
    // own name and a taken one are refused, as are names that would form a path.
    const Case cases[] = {
        { "", false },
        { "Mine", false },
        { "Other", false },
        { "../../x", false },
        { "a/b", false },
        { "..", false },
        { "C:x", false },
        { "Renamed", true },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.to);
        const auto done = presets.rename (k.to);
        EXPECT_EQ (done.ok, k.ok);
        // A refusal always brings a message, and a success never does.
        EXPECT_EQ (done.message.isEmpty(), k.ok);
    }
    EXPECT_EQ (presets.current(), "Renamed");
    EXPECT_EQ (presets.list(), juce::StringArray ({ "Other", "Renamed" }));

    // A preset whose file is gone cannot be renamed or removed; removal forgets the name.
    ASSERT_TRUE (presetsFolder().getChildFile ("Renamed.ostrelamp").deleteFile());
    EXPECT_FALSE (presets.rename ("Again").ok);
    EXPECT_FALSE (presets.remove());
    EXPECT_EQ (presets.current(), "Renamed");
    // Sets the current name without loading the file, which is enough for the removal to find it.
    presets.remember ("Other");
    EXPECT_TRUE (presets.remove());
    EXPECT_EQ (presets.current(), "");
    EXPECT_TRUE (presets.list().isEmpty());
}

// Types names into the "Save as" prompt that would lead out of the preset folder, then one whose
// file cannot be written. The current preset must come through both untouched.
TEST (ConsolePresets, TypedNamesNeverWriteOutsideTheFolderAndFailedWritesKeepTheName)
{
    OstrelConsole c;
    auto& presets = c.presets();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Counts files at any depth under the home folder, so one written a few folders up by
    // "../../x" would be noticed too.
    const auto filesUnderHome = [&] { return home.findChildFiles (juce::File::findFiles, true, "*").size(); };
    ASSERT_TRUE (presets.save ("Kept").ok);
    // Taken after the first save, so that "Kept" is already in the number.
    const int before = filesUnderHome();

    for (const char* typed : { "../../x", "a/b", "..", "/tmp/abs", "C:drive", "  " })
    {
        SCOPED_TRACE (typed);
        DialogHook dialogs;
        dialogs.typed = juce::String (typed);
        // Item 2 is "Save as", which asks for a name each time; the hook types it.
        c.choose (2);
        EXPECT_EQ (dialogs.prompts.size(), 1u);
        const bool blank = juce::String (typed).trim().isEmpty();
        // A blank answer is no answer; the others are refused with why.
        ASSERT_EQ (dialogs.alerts.size(), blank ? 0u : 1u);
        if (! blank)
        {
            EXPECT_EQ (dialogs.alerts[0].title, "Not saved");
            EXPECT_TRUE (dialogs.alerts[0].message.isNotEmpty());
        }
        EXPECT_EQ (presets.current(), "Kept");
    }
    EXPECT_EQ (filesUnderHome(), before);
    EXPECT_EQ (presets.list(), juce::StringArray ("Kept"));

    // A write that fails (a folder stands where the file goes) keeps the name and says where.
    auto blocker = presetsFolder().getChildFile ("Blocked.ostrelamp");
    // Creating the inner file also creates the folder around it under the preset's file name.
    // Having content, that folder cannot be removed like an empty one to make room.
    ASSERT_TRUE (blocker.getChildFile ("inside").create().wasOk());
    {
        DialogHook dialogs;
        dialogs.typed = juce::String ("Blocked");
        c.choose (2);
        ASSERT_EQ (dialogs.alerts.size(), 1u);
        EXPECT_EQ (dialogs.alerts[0].title, "Not saved");
        // The message must name the folder, so the user knows which place refused the write.
        EXPECT_TRUE (dialogs.alerts[0].message.contains (presetsFolder().getFullPathName()));
    }
    EXPECT_EQ (presets.current(), "Kept");
    EXPECT_FALSE (presets.changed());
}

// Reads the menu while there are no presets, then follows what "Save" and "Delete" ask, depending
// on whether the file is there and how the box is answered.
TEST (ConsolePresets, TheMenuWithoutFilesAndItsSaveAndDeleteQuestions)
{
    OstrelConsole c;
    auto& presets = c.presets();
    const auto entries = c.choose (0);
    struct Row
    {
        const char* text;
        bool separator, header, enabled;
        int id;
    };
    // Without a current preset there is nothing to rename or delete, so those two rows are
    // disabled, while saving and Init stay open.
    const Row rows[] = {
        { "No preset", false, true, true, 0 },
        { "", true, false, true, 0 },
        { "Save", false, false, true, 1 },
        { "Save as\xe2\x80\xa6", false, false, true, 2 },
        { "Rename\xe2\x80\xa6", false, false, false, 3 },
        { "Delete", false, false, false, 4 },
        { "", true, false, true, 0 },
        { "Init", false, false, true, 5 },
    };
    ASSERT_EQ (entries.size(), std::size (rows));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (entries[i].separator, rows[i].separator);
        EXPECT_EQ (entries[i].header, rows[i].header);
        // A separator has no text or id worth comparing, so its row ends here.
        if (rows[i].separator)
            continue;
        // The ellipsis is three bytes of UTF-8, which the plain String constructor would not
        // decode.
        EXPECT_EQ (entries[i].text, juce::String::fromUTF8 (rows[i].text));
        EXPECT_EQ (entries[i].enabled, rows[i].enabled);
        if (! rows[i].header)
        {
            EXPECT_EQ (entries[i].id, rows[i].id);
        }
    }

    // "Save" over a preset whose file is there asks nothing; once deleted outside, it asks.
    ASSERT_TRUE (presets.save ("Here").ok);
    {
        DialogHook dialogs;
        c.choose (1);
        EXPECT_TRUE (dialogs.prompts.empty());
    }
    ASSERT_TRUE (presetsFolder().getChildFile ("Here.ostrelamp").deleteFile());
    {
        DialogHook dialogs;
        dialogs.typed = juce::String ("There");
        c.choose (1);
        ASSERT_EQ (dialogs.prompts.size(), 1u);
        EXPECT_EQ (dialogs.prompts[0].first, "Save preset");
        // The prompt starts with the old name "Here", although the answer typed is another.
        EXPECT_EQ (dialogs.prompts[0].second, "Here");
    }
    EXPECT_EQ (presets.current(), "There");

    // "Delete" asks first; only "Delete" removes the file.
    for (int answer : { 1, 0 })
    {
        DialogHook dialogs;
        dialogs.alertAnswer = answer;
        c.choose (4);
        ASSERT_EQ (dialogs.alerts.size(), 1u);
        EXPECT_EQ (dialogs.alerts[0].title, "Delete preset");
        EXPECT_EQ (dialogs.alerts[0].message, "Delete \"There\"? Its file is removed for good.");
        EXPECT_EQ (dialogs.alerts[0].buttons, juce::StringArray ({ "Delete", "Cancel" }));
        EXPECT_TRUE (dialogs.alerts[0].question);
        EXPECT_EQ (presets.exists ("There"), answer == 1);
        // Once the file is deleted the name goes with it, so the console no longer points at a
        // missing preset.
        EXPECT_EQ (presets.current(), answer == 1 ? "There" : "");
    }
}
} // namespace
