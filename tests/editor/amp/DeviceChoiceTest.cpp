// The amp block's device choice on a real VarnelAmp: the per-device memory as a host hears it,
// the device menu through the test hook, channels, selectors and the BOOST key, the tone switch
// texts and the nameplate lines, on packs written for the test (families, selectors, gear
// texts, pictures) that the factory stand-ins cannot be.

#include "editor/amp/CapturedBlockPanel.h"
#include "editor/amp/DeviceMemory.h"

#include "AmpRig.h"
#include "TestPacks.h"
#include "editor/widgets/ToneColours.h"
#include "processor/AmpChannels.h"
#include "processor/BassProduct.h"
#include "processor/ParameterIds.h"
#include "processor/Workspace.h"

#include "support/Gestures.h"
#include "support/ui/MenuHook.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
using qmtest::PackSpec;
// Three blanks, a middle dot in UTF-8, three blanks: the separator the panel's tooltips put
// between positions, as in "OFF   ·   ON". The nameplate uses narrower spacing, so those
// expectations spell their own separators out.
const juce::String dot = juce::String::fromUTF8 ("   \xc2\xb7   ");

/** A panel on a real amp, with the V4 Copper stand-in added to the amp's set list. */
struct ChoiceRig
{
    // Member order matters. JUCE is started before the rig and the panel are built, and
    // destruction runs in reverse, so the panel goes before the processor it refers to and JUCE is
    // shut down last.
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::AmpRig rig;
    std::unique_ptr<CapturedBlockPanel> panel;

    // Builds the rig in a fixed order: let the first pack load, extend the set list, rescan, and
    // create the panel last, so that it starts out with the full list of devices. Tests that want
    // no extra pack pass false for copper.
    explicit ChoiceRig (const Product& product = products::varnel(), bool copper = true) : rig (product)
    {
        // A bass rig is not waited for: it can start with no pack at all, as
        // UserListFirstAndNoPacks shows, and then there is no load to wait for.
        if (product.kind != ProductKind::bass)
        {
            EXPECT_TRUE (rig.playUntilLoaded());
        }
        if (copper)
        {
            // The set list is a text file named after the product, with one pack to a line. The
            // line break in front of the appended name keeps it apart from a last line that has no
            // break of its own, and the rescan makes the processor take up the change.
            const auto list = mirelka::appkit::factoryFolder().getChildFile ("sets").getChildFile (juce::String (product.name) + ".txt");
            EXPECT_TRUE (list.appendText ("\nv4-copper-4ae0.varnelrig.zip\n"));
            rig.processor().rescanDevices();
        }
        auto& p = rig.processor();
        auto& chain = p.chain();
        panel = std::make_unique<CapturedBlockPanel> (p, p.capturedBlock(), "Amp", "preamp", 0,
                                                      chain.tap (chain::ChainCore::Tap::ampEq),
                                                      chain.tap (chain::ChainCore::Tap::ampOutput));
        // The panel needs a real size before areas such as a selector's labelArea can be clicked.
        panel->setSize (724, 334);
    }

    AmpProcessor& processor() { return rig.processor(); }
    core::CapturedBlock& block() { return processor().capturedBlock(); }
    int indexOf (const juce::String& name) { return block().indexOf (name); }

    // Writes the pack and refreshes the panel, which would otherwise still show the list from
    // before. Look indexes up by name after the last add, as the tests do, and do not carry them
    // over from before it.
    void add (const PackSpec& spec, const juce::String& folder = {})
    {
        qmtest::addTestPack (rig, spec, folder);
        panel->refreshNameplate();
    }

    // The id must name a parameter of this processor. The message carries the id, so a mistyped
    // one can be found from the test's output.
    juce::RangedAudioParameter& p (const juce::String& id)
    {
        auto* parameter = processor().parameters().getParameter (id);
        EXPECT_NE (parameter, nullptr) << id;
        return *parameter;
    }
    // Reads and writes in the parameter's own units (−3 for −3 dB, 2 for a third selector
    // position) and not in the host's 0 to 1.
    float plain (const juce::String& id) { return p (id).convertFrom0to1 (p (id).getValue()); }
    // Tells the host about the value but opens no gesture, so edits made through here do not add
    // to the gesture counts the tests take.
    void set (const juce::String& id, float v) { p (id).setValueNotifyingHost (p (id).convertTo0to1 (v)); }

    /** Ticks the processor until the chosen pack is the loaded one. */
    bool settle (const juce::String& name)
    {
        return rig.playUntilLoaded (name, 20000);
    }
};

// Follows one round trip: leave values on A, visit B for the first time, return to A, then try
// choices that must change nothing, and last carry the memory into another processor. Every stage
// relies on the values and turn counts the previous one left.
TEST (DeviceChoice, MemoryPerDeviceAsTheHostHearsIt)
{
    ChoiceRig r;
    auto& processor = r.processor();
    const int a = r.indexOf ("Varnel Crunch");
    const int b = r.indexOf ("v4-copper-4ae0");
    ASSERT_GE (a, 0);
    ASSERT_GE (b, 0);
    // A has to be the current device, since what is set next is meant to be remembered under it.
    ASSERT_EQ (device::selectedDevice (processor), a);

    // What the user leaves on A.
    r.set ("preamp_gain", 0.7f);
    r.set ("preamp_eq_lo_db", -3.0f);
    r.set ("preamp_boost", 1.0f);
    // Any value other than the start setting of 0.5 will do: the first visit to B then has
    // something to reset, and the return to A something to bring back.
    r.set ("preamp_meas1", 0.8f);
    auto& workspace = processor.workspace();
    // Runs the history far enough for the edits above to be in it before the steps are counted.
    // The same forty steps follow the choice, so the difference between the two counts belongs to
    // the choice alone.
    for (int i = 0; i < 40; ++i)
        workspace.historyStep();
    const auto steps = workspace.activeSlot().history.size();

    {
        // Counts gestures while it is in scope, so it is created after the edits above and just
        // before the choice.
        qmtest::Gestures gestures (processor);
        r.panel->chooseDevice (b);
        // The block plays B at once, before any timer tick.
        EXPECT_EQ (r.block().selectedIndex(), b);
        EXPECT_EQ (device::selectedDevice (processor), b);
        // First visit: the start settings that differ, a gesture each; the boost cleared.
        EXPECT_FLOAT_EQ (r.plain ("preamp_meas1"), 0.5f);
        // The value goes from 0.8 to 0.5, one change and so one gesture. Nothing above touched
        // preamp_meas2, so its start value is no change and must not appear to the host as one.
        EXPECT_EQ (gestures.whole["preamp_meas1"], 1);
        EXPECT_EQ (gestures.whole["preamp_meas2"], 0) << "already at its start";
        EXPECT_FLOAT_EQ (r.plain ("preamp_boost"), 0.0f);
        EXPECT_EQ (gestures.whole["preamp_boost"], 1);
        EXPECT_EQ (gestures.whole["preamp_device"], 1);
        EXPECT_FLOAT_EQ (r.plain ("preamp_eq_lo_db"), -3.0f) << "a first visit keeps the EQ";
    }
    for (int i = 0; i < 40; ++i)
        workspace.historyStep();
    // The choice made at least three gestures (device, boost and preamp_meas1), yet undo has to
    // take them back together. A count of steps + 3 would mean the user had to undo a device
    // change piece by piece.
    EXPECT_EQ (workspace.activeSlot().history.size(), steps + 1) << "one choice, one undo step";

    // Each device's values sit in a child of this tree, found by the device's key. The last
    // argument of memoryChild says whether a missing child is created; false keeps these checks
    // from making the very entry they look for.
    auto root = device::ampChannelsTree (processor);
    ASSERT_TRUE (root.isValid());
    auto memoryA = ampmemory::memoryChild (root, device::deviceKey (r.block().packs()[a]), false);
    ASSERT_TRUE (memoryA.isValid());
    // The root counts departures and a device's child keeps the count at which it was last left.
    // Leaving A is the first departure, so both read 1. Leaving B later makes the root and B's
    // child 2 while A's child stays at 1, so the higher number is the device left more recently.
    EXPECT_EQ ((int) memoryA.getProperty ("turn"), 1);
    EXPECT_EQ ((int) root.getProperty ("turn"), 1);
    EXPECT_NEAR ((double) memoryA.getProperty ("preamp_gain"), 0.7, 1e-6);
    EXPECT_NEAR ((double) memoryA.getProperty ("preamp_eq_lo_db"), -3.0, 1e-6);

    // What the user leaves on B; back on A, A's values return, boost and EQ too.
    r.set ("preamp_eq_lo_db", 5.0f);
    // B gets values unlike A's (0.2 against 0.7, and 5 dB against −3 dB), so what is read after
    // the return must have come from A's memory and cannot be left over from B.
    r.set ("preamp_gain", 0.2f);
    r.panel->chooseDevice (a);
    EXPECT_NEAR (r.plain ("preamp_gain"), 0.7f, 1e-4);
    EXPECT_FLOAT_EQ (r.plain ("preamp_eq_lo_db"), -3.0f);
    // The first visit to B cleared the boost, so a 1 here shows that it was stored on leaving A,
    // before the clearing.
    EXPECT_FLOAT_EQ (r.plain ("preamp_boost"), 1.0f);
    EXPECT_NEAR (r.plain ("preamp_meas1"), 0.8f, 1e-4);
    EXPECT_EQ ((int) root.getProperty ("turn"), 2);
    EXPECT_EQ ((int) ampmemory::memoryChild (root, device::deviceKey (r.block().packs()[b]), false).getProperty ("turn"), 2);
    // A ValueTree is a handle to shared data, so memoryA shows the present state without being
    // fetched again. Arriving at A does not stamp it; its turn changes when it is left.
    EXPECT_EQ ((int) memoryA.getProperty ("turn"), 1);

    // Out of range, or the chosen device: nothing.
    {
        qmtest::Gestures gestures (processor);
        // The indexes just below and just past the list, and the device already chosen. An
        // unchanged turn shows that a refused choice does not count as a departure either, so the
        // memory of the current device is not rewritten.
        for (int n : { -1, r.block().packs().size(), a })
            r.panel->chooseDevice (n);
        EXPECT_EQ (gestures.total(), 0);
        EXPECT_EQ ((int) root.getProperty ("turn"), 2);
        // The value a parameter has: no gesture.
        ampmemory::setParameterValue (processor, "preamp_gain", r.plain ("preamp_gain"));
        // An unknown id is passed over without a gesture, so values can be applied without first
        // checking that the parameter exists.
        ampmemory::setParameterValue (processor, "no_such_parameter", 1.0);
        EXPECT_EQ (gestures.total(), 0);
        // The counter-check: a value that does differ makes exactly one gesture, so the zeros
        // above come from the rule and not from a recorder that hears nothing.
        ampmemory::setParameterValue (processor, "preamp_gain", 0.25);
        EXPECT_EQ (gestures.whole["preamp_gain"], 1);
    }
    // Looking a device up without create leaves the memory as it is.
    const int children = root.getNumChildren();
    EXPECT_FALSE (ampmemory::memoryChild (root, "nobody", false).isValid());
    // The number of children is compared as well as the result, because a lookup that created an
    // entry and still returned an invalid tree would otherwise pass.
    EXPECT_EQ (root.getNumChildren(), children);
    EXPECT_TRUE (ampmemory::memoryChild (root, "somebody", true).isValid());
    EXPECT_EQ (root.getNumChildren(), children + 1);

    // The memory survives a save.
    qmtest::PlayingAmp other;
    qmtest::saveInto (processor, *other.processor);
    const auto otherRoot = device::ampChannelsTree (*other.processor);
    ASSERT_TRUE (otherRoot.isValid());
    EXPECT_EQ ((int) otherRoot.getProperty ("turn"), 2);
    // Reads the value from the other processor's tree, with the key taken from this one's pack:
    // the key has to mean the same device in both for a saved memory to be found again.
    EXPECT_NEAR ((double) ampmemory::memoryChild (otherRoot, device::deviceKey (r.block().packs()[a]), false)
                     .getProperty ("preamp_eq_lo_db"),
                 -3.0, 1e-6);
}

// Checks the menu as one flat line of text first, then walks its folder, then answers it. The hook
// stands in for the user: it records the menu and hands back the id it was built with.
TEST (DeviceChoiceMenus, FactoryUserAndFolderEntries)
{
    ChoiceRig r;
    r.add ({ "solo-one", "Solo One", "", "crunch" });
    // Two packs sharing the third field, the family, become a single "fam" entry in the menu,
    // while a pack without a family is listed by itself.
    r.add ({ "fam-clean", "Clean", "fam", "clean" });
    r.add ({ "fam-lead", "Lead", "fam", "hi-gain" });
    r.add ({ "deep-one", "Deep One", "", "modern" }, "Mine/Deeper");
    auto& panel = *r.panel;
    const int deep = r.indexOf ("deep-one");
    ASSERT_GE (deep, 0);
    // The current device is put two folders down, so that the ticks of the entries above it can be
    // checked as well as its own.
    panel.chooseDevice (deep);
    ASSERT_EQ (device::selectedDevice (r.processor()), deep);

    // Zero is JUCE's result for a menu dismissed without a choice, so this hook looks at the menu
    // and leaves the device alone.
    qmtest::MenuHook hook (0);
    panel.showDeviceMenu();
    qmtest::settleMenus();
    ASSERT_EQ (hook.menus.size(), 1u);
    juce::StringArray shape;
    // Flattens the menu for one comparison: "ON" for the on item, "|" for a separator, otherwise
    // the item's text with "*" when it is ticked. A tick in the wrong place or a doubled separator
    // then shows up in the same string as a wrong order.
    for (const auto& e : hook.menus[0])
        shape.add (e.id == onfirst::onItemId ? "ON" : e.separator ? "|"
                                                                  : e.text + (e.ticked ? "*" : ""));
    // Factory devices (sorted by title), then the user's own, then the folder, ticked above
    // the current device.
    EXPECT_EQ (shape.joinIntoString (" "), "ON | v4-copper-4ae0 Varnel Crunch | fam solo-one | Mine*") << shape.joinIntoString (" ");

    // Colours by the tone type of the pack each item chooses.
    const auto& packs = r.block().packs();
    for (const auto& e : hook.menus[0])
        if (e.text == "solo-one")
        {
            EXPECT_EQ (e.colour, ui::levelColour (packs[r.indexOf ("solo-one")].toneType));
        }

    // The folder's sub-menus: ticked at every level above the current device.
    juce::PopupMenu::MenuItemIterator top (hook.shown[0]);
    // Points into the menu that the hook keeps in shown, so the hook has to outlive the walk
    // below. The iterator stays on one level by default, hence a new one for each sub-menu.
    const juce::PopupMenu* mine = nullptr;
    while (top.next())
        if (top.getItem().text == "Mine")
            mine = top.getItem().subMenu.get();
    ASSERT_NE (mine, nullptr);
    juce::PopupMenu::MenuItemIterator inner (*mine);
    ASSERT_TRUE (inner.next());
    EXPECT_EQ (inner.getItem().text, "Deeper");
    EXPECT_TRUE (inner.getItem().isTicked);
    ASSERT_NE (inner.getItem().subMenu, nullptr);
    juce::PopupMenu::MenuItemIterator deepest (*inner.getItem().subMenu);
    ASSERT_TRUE (deepest.next());
    EXPECT_EQ (deepest.getItem().text, "deep-one");
    EXPECT_TRUE (deepest.getItem().isTicked);

    // Answering a family's item chooses the pack it was left on last, else its first.
    int familyId = 0;
    for (const auto& e : hook.menus[0])
        if (e.text == "fam")
            familyId = e.id;
    // An id of zero would be read as a dismissal and the choice below would test nothing, so a
    // family item that was not found stops the test here.
    ASSERT_GT (familyId, 0);
    const int lead = r.indexOf ("fam-lead"), clean = r.indexOf ("fam-clean");
    // Visits lead and leaves it again, so that the family has a pack it was left on and is not
    // itself current when its item is answered. The pack is deliberately not the family's first,
    // because falling back to the first would then give a different device.
    panel.chooseDevice (lead);
    panel.chooseDevice (deep);
    {
        qmtest::MenuHook answer (familyId);
        panel.showDeviceMenu();
        qmtest::settleMenus();
    }
    EXPECT_EQ (device::selectedDevice (r.processor()), lead) << "left there last";
    EXPECT_NE (lead, clean);

    // An answer after the panel went does nothing.
    {
        qmtest::MenuHook answer (1);
        r.panel->showDeviceMenu();
        // The panel is destroyed between showing the menu and settleMenus, where the answer
        // arrives. The pending callback must therefore notice that its panel is gone before it
        // touches anything.
        r.panel.reset();
        qmtest::settleMenus();
    }
    EXPECT_EQ (device::selectedDevice (r.processor()), lead);
}

// Starts from a rig with no packs and adds one of the user's own, so the same panel is seen with
// an empty list and then with a list that has no factory part.
TEST (DeviceChoiceMenus, UserListFirstAndNoPacks)
{
    ChoiceRig r (qmtest::bassProduct(), false);
    {
        qmtest::MenuHook hook (0);
        r.panel->showDeviceMenu();
        qmtest::settleMenus();
        EXPECT_TRUE (hook.menus.empty()) << "no packs, no menu";
    }
    // With nothing to choose the box is empty; once a device is chosen it holds one item, however
    // many packs there are, as NameplateStrings checks.
    EXPECT_EQ (r.panel->deviceBox.getItems().size(), 0u);
    qmtest::snapshot (*r.panel, "no-device");

    r.add ({ "only-mine", "Only Mine", "", "edge" });
    qmtest::MenuHook hook (0);
    r.panel->showDeviceMenu();
    qmtest::settleMenus();
    ASSERT_EQ (hook.menus.size(), 1u);
    juce::StringArray shape;
    for (const auto& e : hook.menus[0])
        shape.add (e.id == onfirst::onItemId ? "ON" : e.separator ? "|"
                                                                  : e.text);
    EXPECT_EQ (shape.joinIntoString (" "), "ON | only-mine") << "no separator of its own before a list that comes first";
}

// A family's packs act as channels of one device: choosing any of them brings up the lever, and
// leaving the family removes it. The test calls onChange directly, in place of a mouse gesture on
// the lever.
TEST (DeviceChoice, ChannelLeverOfAFamily)
{
    ChoiceRig r;
    r.add ({ "fam-clean", "Clean", "fam", "clean" });
    r.add ({ "fam-lead", "Lead", "fam", "hi-gain" });
    auto& panel = *r.panel;
    const int clean = r.indexOf ("fam-clean"), lead = r.indexOf ("fam-lead");
    EXPECT_EQ (panel.channelLever, nullptr) << "Varnel Crunch is one pack";
    panel.chooseDevice (clean);
    ASSERT_NE (panel.channelLever, nullptr);
    EXPECT_EQ (panel.channelLever->count, 2);
    EXPECT_EQ (panel.channelLever->getTooltip(), "CHANNEL: CLEAN" + dot + "LEAD");
    EXPECT_EQ (panel.channelLever->selected, 0);
    EXPECT_TRUE (panel.channelLever->isVisible());
    // The same lever can serve a selector or a family's channels. −1 says no selector is behind
    // it, so its positions choose packs and do not write a selector parameter.
    EXPECT_EQ (panel.leverSelector, -1);
    qmtest::snapshot (panel, "family-lever");

    // The lever's choice plays the other channel, and the lever stays with it.
    auto* lever = panel.channelLever.get();
    lever->onChange (1);
    EXPECT_EQ (device::selectedDevice (r.processor()), lead);
    // The same object has to survive the choice. onChange runs from inside the lever, so a panel
    // that rebuilt it on every device change would destroy it in the middle of its own callback.
    EXPECT_EQ (panel.channelLever.get(), lever);
    EXPECT_EQ (lever->selected, 1);
    // The lever has two positions, 0 and 1, so 5 names no pack of the family and must leave the
    // device as it is.
    lever->onChange (5);
    EXPECT_EQ (device::selectedDevice (r.processor()), lead) << "a position the device lacks";

    panel.chooseDevice (r.indexOf ("Varnel Crunch"));
    EXPECT_EQ (panel.channelLever, nullptr);
}

// Goes through three sources for the BOOST key and the switches: a pack without selectors, a pack
// whose selector takes over the key, and a pack whose boost-like selector comes too late in the
// list to do so.
TEST (DeviceChoice, SelectorsAndTheBoostKey)
{
    ChoiceRig r;
    auto& panel = *r.panel;
    auto& processor = r.processor();

    // Varnel Crunch has no selector: BOOST is the processor's own boost.
    EXPECT_EQ (panel.boostSelector, -1);
    EXPECT_TRUE (panel.boostShown);
    EXPECT_EQ (panel.boostKey.getTooltip(), "BOOST:   two captures up the GAIN dial, past its top 3 dB harder a step");
    r.set ("preamp_boost", 0.0f);
    panel.boostKey.onPress();
    EXPECT_FLOAT_EQ (r.plain ("preamp_boost"), 1.0f);
    // The key lights straight after the press, with no timer tick in between, and it has to agree
    // with the parameter both ways.
    EXPECT_TRUE (panel.boostKey.on);
    panel.boostKey.onPress();
    EXPECT_FLOAT_EQ (r.plain ("preamp_boost"), 0.0f);
    EXPECT_FALSE (panel.boostKey.on);

    // V4 Copper's "Boost" selector drives the key through preamp_sel1; a press steps it.
    panel.chooseDevice (r.indexOf ("v4-copper-4ae0"));
    // The order used throughout these tests: choose, wait until the pack is loaded, refresh the
    // nameplate, and then read what the panel shows for the pack.
    ASSERT_TRUE (r.settle ("v4-copper-4ae0"));
    panel.refreshNameplate();
    // Selector indexes count from 0 and parameter ids from 1, so selector 0 is driven through
    // preamp_sel1. Its plain value is the position itself: 0 for OFF and 1 for ON.
    EXPECT_EQ (panel.boostSelector, 0);
    EXPECT_EQ (panel.boostKey.getTooltip(), "BOOST:   OFF" + dot + "ON");
    EXPECT_EQ (panel.selectorSlots[0].vswitch, nullptr) << "the boost selector has no switch";
    // Remembered because the key now belongs to the pack's selector: pressing it must not also
    // move the processor's own boost, or both would act at once.
    const float boostBefore = r.plain ("preamp_boost");
    {
        qmtest::Gestures gestures (processor);
        panel.boostKey.onPress();
        EXPECT_EQ (gestures.whole["preamp_sel1"], 1);
    }
    EXPECT_FLOAT_EQ (r.plain ("preamp_sel1"), 1.0f);
    EXPECT_TRUE (panel.boostKey.on);
    EXPECT_FLOAT_EQ (r.plain ("preamp_boost"), boostBefore);
    panel.boostKey.onPress();
    EXPECT_FLOAT_EQ (r.plain ("preamp_sel1"), 0.0f);
    EXPECT_FALSE (panel.boostKey.on);

    // Selectors of a rig of our own: " BOOST " third is no boost; off/on and on/off.
    nlohmann::json controls = nlohmann::json::array (
        { { { "name", "Bright" }, { "values", { "off", "on" } } }, { { "name", "Voice" }, { "values", { "on", "off" } } }, { { "name", " BOOST " }, { "values", { "off", "on" } } } });
    PackSpec spec { "selectors", "Selectors" };
    spec.controls = controls;
    // Emptied first, so that the settings are just the 2 × 2 × 2 = 8 combinations added below, one
    // for every state the three selectors can be in. The keys must match the control names
    // exactly, blanks in " BOOST " included.
    spec.settings.clear();
    for (const char* bright : { "off", "on" })
        for (const char* voice : { "on", "off" })
            for (const char* boost : { "off", "on" })
                spec.settings.push_back ({ { "Bright", bright }, { "Voice", voice }, { " BOOST ", boost } });
    r.add (spec);
    panel.chooseDevice (r.indexOf ("selectors"));
    ASSERT_TRUE (r.settle ("selectors"));
    panel.refreshNameplate();
    EXPECT_EQ (panel.boostSelector, -1) << "a third selector is not the boost";
    ASSERT_NE (panel.selectorSlots[0].vswitch, nullptr);
    ASSERT_NE (panel.selectorSlots[1].vswitch, nullptr);
    // The order of the values decides: "off" then "on" makes position 1 mean on, whereas Voice has
    // "on" at position 0 and would read the wrong way round as an on/off switch.
    EXPECT_TRUE (panel.selectorSlots[0].onOff);
    EXPECT_FALSE (panel.selectorSlots[1].onOff) << "on before off is not an on/off selector";
    EXPECT_EQ (panel.selectorSlots[0].vswitch->getTooltip(), "BRIGHT:   OFF" + dot + "ON");
    EXPECT_EQ (panel.leverSelector, -1) << "no selector lever on guitar";

    // A click on an on/off label flips it; on the switch itself it is the switch's own.
    const auto label = panel.selectorSlots[0].labelArea;
    // An empty area would put the click at a meaningless point, so the test stops here when the
    // label was not laid out.
    ASSERT_FALSE (label.isEmpty());
    r.set ("preamp_sel1", 0.0f);
    // Two pixels in from the label's right edge and at its mid-height: inside the label area.
    // Starting from 0, the flip has to give 1, and the switch must follow the parameter at once.
    panel.mouseDown (qmtest::mouseAt (panel, { (float) label.getRight() - 2.0f, (float) label.getCentreY() }));
    EXPECT_FLOAT_EQ (r.plain ("preamp_sel1"), 1.0f);
    EXPECT_EQ (panel.selectorSlots[0].vswitch->position, 1);
    qmtest::snapshot (panel, "selectors");
}

// On a bass the number of positions picks the control: three go to the lever and five to a toggle
// in the EQ row. Switching from one pack to the other also shows that the lever is taken away
// again.
TEST (DeviceChoice, BassSelectorsToLeverOrToggle)
{
    ChoiceRig r (qmtest::blendBass(), false);
    auto& panel = *r.panel;
    // Makes a pack with one selector, "Mode", whose values are p0, p1 and so on, with one setting
    // per value so that every position has a capture behind it.
    const auto selector = [] (const char* id, int positions) {
        PackSpec spec { id, id };
        nlohmann::json values = nlohmann::json::array();
        spec.settings.clear();
        for (int i = 0; i < positions; ++i)
        {
            values.push_back ("p" + std::to_string (i));
            spec.settings.push_back ({ { "Mode", "p" + std::to_string (i) } });
        }
        spec.controls = nlohmann::json::array ({ { { "name", "Mode" }, { "values", values } } });
        return spec;
    };
    r.add (selector ("three-way", 3));
    r.add (selector ("five-way", 5));

    panel.chooseDevice (r.indexOf ("three-way"));
    ASSERT_TRUE (r.settle ("three-way"));
    panel.refreshNameplate();
    // Here the lever stands for selector 0, so a choice on it writes that selector's position to
    // preamp_sel1 and does not change the device.
    EXPECT_EQ (panel.leverSelector, 0);
    ASSERT_NE (panel.channelLever, nullptr);
    EXPECT_EQ (panel.channelLever->count, 3);
    EXPECT_FALSE (panel.boostShown);
    panel.channelLever->onChange (2);
    EXPECT_FLOAT_EQ (r.plain ("preamp_sel1"), 2.0f);
    EXPECT_EQ (panel.channelLever->selected, 2);

    panel.chooseDevice (r.indexOf ("five-way"));
    ASSERT_TRUE (r.settle ("five-way"));
    panel.refreshNameplate();
    EXPECT_EQ (panel.leverSelector, -1);
    EXPECT_EQ (panel.channelLever, nullptr);
    ASSERT_NE (panel.selectorSlots[0].toggle, nullptr);
    EXPECT_EQ (panel.selectorSlots[0].toggle->labels.size(), 5);
    // Compared as pointers: the EQ section refers to the very toggle the slot owns, so a change
    // reaches one control and not a copy of it.
    EXPECT_EQ (panel.eq.extraSwitch[0], panel.selectorSlots[0].toggle.get()) << "it goes in the EQ row";
    panel.selectorSlots[0].toggle->onChange (3);
    EXPECT_FLOAT_EQ (r.plain ("preamp_sel1"), 3.0f);
    qmtest::snapshot (panel, "bass-five-way");
}

// Checks the wording without a rig: each position becomes its label and a few words on what its
// sections do to the sound, taken from their type, frequency and sign.
TEST (DeviceChoice, ToneSwitchTexts)
{
    using T = device::ToneSection::Type;
    const auto section = [] (T type, double hz, double db) {
        device::ToneSection s;
        s.type = type;
        s.hz = hz;
        s.gain_db = db;
        return s;
    };
    const auto position = [] (const char* label, std::vector<device::ToneSection> sections) {
        device::TonePosition p;
        p.value = label;
        p.label = label;
        p.sections = std::move (sections);
        return p;
    };
    struct Case
    {
        std::vector<device::TonePosition> positions;
        juce::String text;
    };
    // The cases sit around the limits between words. A bell at 200 Hz gives "low mids" and one at
    // 250 Hz "mids"; a bell at 2499 Hz is still "mids" while the tilt at 2500 Hz gives "highs".
    // The sign of the gain picks "more" or "less", and a position without sections reads "flat".
    const Case cases[] = {
        { { position ("off", {}), position ("on", { section (T::high_shelf, 4000.0, 3.0) }) },
          "BRIGHT:   OFF  flat" + dot + "ON  more highs" },
        { { position ("cut", { section (T::low_shelf, 100.0, -2.0), section (T::bell, 200.0, 1.0) }) },
          "BRIGHT:   CUT  less lows, more low mids" },
        // Two sections saying the same thing say it once; 0.5 dB counts, 0.49 does not.
        { { position ("mid", { section (T::bell, 800.0, 2.0), section (T::bell, 1200.0, 0.5), section (T::bell, 3000.0, 0.49) }) },
          "BRIGHT:   MID  more mids" },
        { { position ("x", { section (T::bell, 250.0, -1.0), section (T::tilt, 2500.0, -1.0), section (T::bell, 2499.0, 1.0) }) },
          "BRIGHT:   X  less mids, less highs, more mids" },
    };
    for (const auto& c : cases)
    {
        device::ToneControl control;
        control.name = "Bright";
        control.positions = c.positions;
        EXPECT_EQ (ampmemory::toneSwitchText ("Bright", control), c.text);
    }
    // The index counts from 0 and the id from 1, so 0 gives preamp_meas1. The form without a
    // prefix has to give the same id as the one with "preamp".
    EXPECT_EQ (params::measId ("preamp", 0), "preamp_meas1");
    EXPECT_EQ (params::measId ("preamp", 5), "preamp_meas6");
    EXPECT_EQ (params::measId (5), "preamp_meas6");
}

TEST (DeviceChoice, NameplateStrings)
{
    ChoiceRig r;
    auto& panel = *r.panel;
    // References to the panel's own lists, so that the checks in the loop see what each refresh
    // wrote.
    const auto& lines = panel.plateLines;
    const auto& details = panel.plateDetails;
    EXPECT_EQ (lines.joinIntoString ("|"), "VARNEL CRUNCH|QUILLMOOR|5 CAPTURES ON THE DIAL");
    EXPECT_EQ (details.joinIntoString ("|"), "CAPTURED BY QUILLMOOR FACTORY DATA (SYNTHETIC STAND-IN)");
    EXPECT_EQ (panel.gain.caption, "GAIN");
    // The number of steps on the dial is the number of captures along it, the same 5 the last
    // nameplate line states.
    EXPECT_EQ (panel.gain.steps, 5);
    EXPECT_EQ (panel.gearName, "Quillmoor Varnel Crunch (synthetic stand-in)");

    struct Case
    {
        PackSpec spec;
        juce::String lines, details;
    };
    const auto pack = [] (const char* id, nlohmann::json gear, const char* circuit = "") {
        PackSpec s { id, "" };
        s.gear = std::move (gear);
        s.circuit = circuit;
        return s;
    };
    // Each case leaves out some gear fields, and a missing one takes its whole line with it. Text
    // is trimmed and put in capitals, so " acme " gives ACME. A comma in the circuit becomes " · "
    // and a blank after it stays, which is why "tube, transformer" has two blanks after the dot.
    // Equal origins are said once, as MADE IN, and a year of 0 is not printed.
    std::vector<Case> cases {
        // No name: the alias (the rig's name) stands in; here the rig's name is empty too, so
        // the pack's own name is the file's stem.
        { pack ("year-serial", { { "make", " acme " }, { "year", 1965 }, { "serial_number", " ab123 " } }, "tube,transformer"),
          "YEAR-SERIAL|ACME|TUBE" + juce::String::fromUTF8 (" \xc2\xb7 ") + "TRANSFORMER|2 CAPTURES ON THE DIAL", "1965" + juce::String::fromUTF8 (" \xc2\xb7 ") + "S/N AB123" },
        { pack ("same-origin", { { "designed_in", "usa" }, { "made_in", "usa" } }, "tube, transformer"),
          "SAME-ORIGIN|TUBE" + juce::String::fromUTF8 (" \xc2\xb7  ") + "TRANSFORMER|2 CAPTURES ON THE DIAL", "MADE IN USA" },
        { pack ("two-origins", { { "designed_in", "usa" }, { "made_in", "mexico" } }), "TWO-ORIGINS|2 CAPTURES ON THE DIAL",
          "DESIGNED IN USA" + juce::String::fromUTF8 (" \xc2\xb7 ") + "MADE IN MEXICO" },
        { pack ("designed-only", { { "designed_in", "usa" }, { "year", 0 } }), "DESIGNED-ONLY|2 CAPTURES ON THE DIAL",
          "DESIGNED IN USA" },
    };
    for (auto& c : cases)
    {
        // Two captures along a gain control named Drive.
        c.spec.controls = nlohmann::json::array ({ { { "name", "Drive" }, { "role", "gain" }, { "sweep", 10 }, { "values", { "1", "2" } } } });
        c.spec.settings = { { { "Drive", "1" } }, { { "Drive", "2" } } };
        r.add (c.spec);
        const juce::String id (c.spec.id);
        panel.chooseDevice (r.indexOf (id));
        ASSERT_TRUE (r.settle (id)) << id;
        panel.refreshNameplate();
        EXPECT_EQ (lines.joinIntoString ("|"), c.lines) << id;
        EXPECT_EQ (details.joinIntoString ("|"), c.details) << id;
        EXPECT_EQ (panel.gain.caption, "DRIVE") << id;
        EXPECT_EQ (panel.deviceBox.getItems().size(), 1u);
    }
    panel.setViz (5);
    qmtest::snapshot (panel, "device-view");

    // One capture on a dial; a rig with no stage of a known kind first.
    PackSpec single { "single", "Single" };
    single.controls = nlohmann::json::array ({ { { "name", "Drive" }, { "role", "gain" }, { "sweep", 10 }, { "values", { "1", "2" } } } });
    // The dial names two values but one has a capture, so the line counts captures and not dial
    // values, and uses the singular.
    single.settings = { { { "Drive", "1" } } };
    r.add (single);
    panel.chooseDevice (r.indexOf ("single"));
    ASSERT_TRUE (r.settle ("single"));
    panel.refreshNameplate();
    EXPECT_EQ (lines.joinIntoString ("|"), "SINGLE|1 CAPTURE ON THE DIAL");
}

// Returns the bytes of a plain orange PNG. With claimHuge the pixels stay as small as asked for
// and the size written in the header alone is changed.
std::string pngText (int w, int h, bool claimHuge)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    auto block = out.getMemoryBlock();
    if (claimHuge)
    {
        // A PNG starts with 8 bytes of signature, then the first chunk's length and name at 4
        // bytes each, so the width begins at byte 16 and the height at 20. Both are four bytes
        // with the highest first.
        auto* b = static_cast<juce::uint8*> (block.getData());
        for (int at : { 16, 20 })
        {
            b[at] = 0;
            b[at + 1] = 0;
            b[at + 2] = 0xea;
            b[at + 3] = 0x60; // 60000 a side
        }
    }
    // The size is passed along because PNG data contains zero bytes; built from the pointer alone,
    // the string would end at the first of them.
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Three packs that differ in their picture: one that can be shown, one whose header claims too
// much, and one whose name points out of the pack.
TEST (DeviceChoice, PicturesThroughTheCappedReaderKeptPerPack)
{
    ChoiceRig r;
    auto& panel = *r.panel;
    PackSpec pictured { "pictured", "Pictured" };
    pictured.picture = "photo.png";
    pictured.extraFiles = { { "photo.png", pngText (40, 30, false) } };
    PackSpec claiming { "claiming", "Claiming" };
    claiming.picture = "photo.png";
    claiming.extraFiles = { { "photo.png", pngText (4, 4, true) } };
    PackSpec leaving { "leaving", "Leaving" };
    leaving.picture = "../photo.png";
    r.add (pictured);
    r.add (claiming);
    r.add (leaving);

    panel.chooseDevice (r.indexOf ("pictured"));
    ASSERT_TRUE (panel.hasPhoto());
    const auto& picture = panel.scopes[6]->picture().picture;
    EXPECT_EQ (picture.getWidth(), 40);
    EXPECT_EQ (picture.getHeight(), 30);
    // A juce::Image is a handle to shared pixels, so equal pixel pointers mean the views hold one
    // decoded picture and not a copy each.
    for (auto& s : panel.scopes)
        EXPECT_EQ (s->picture().picture.getPixelData(), picture.getPixelData()) << "one picture for all views";
    // Kept to compare after two refreshes: a second decode would make new pixels and the pointer
    // would differ.
    const auto* pixels = picture.getPixelData();
    panel.refreshNameplate();
    panel.refreshNameplate();
    EXPECT_EQ (panel.scopes[6]->picture().picture.getPixelData(), pixels) << "read once per pack";
    // PHOTO is in the cycle unless the DEVICE view shows the picture already.
    EXPECT_EQ (panel.nextViz (5), panel.deviceShowsPhoto() ? 7 : 6);
    // The PHOTO view is left open on purpose: the next pack has no usable picture, and the panel
    // has to move from view 6 back to view 5 by itself.
    panel.setViz (6);
    qmtest::snapshot (panel, "photo");

    // A header claiming 60000 x 60000 is refused before anything is decoded; the PHOTO view
    // falls back to DEVICE.
    panel.chooseDevice (r.indexOf ("claiming"));
    EXPECT_FALSE (panel.hasPhoto());
    EXPECT_EQ (panel.viz, 5);
    panel.chooseDevice (r.indexOf ("leaving"));
    EXPECT_FALSE (panel.hasPhoto()) << "a name leaving the pack is not read";
}

// The model is tagged with −18.04 and shown with one decimal, so the text reads −18.0.
TEST (DeviceChoice, LoudnessTagOfATaggedCapture)
{
    ChoiceRig r;
    PackSpec tagged { "tagged", "Tagged" };
    tagged.model = qmtest::taggedModel (-18.04);
    r.add (tagged);
    r.panel->chooseDevice (r.indexOf ("tagged"));
    ASSERT_TRUE (r.settle ("tagged"));
    // The tag is read from the stage the player has committed, which follows the load.
    const auto until = juce::Time::getMillisecondCounter() + 20000;
    // A loaded pack is not enough here, so the loop goes on ticking until the text appears or
    // twenty seconds have passed. The expectation after it then reports the text that was actually
    // shown.
    while (r.panel->loudnessText (1000.0f) != "-18.0 dB tagged" && juce::Time::getMillisecondCounter() < until)
        r.settle ("tagged");
    EXPECT_EQ (r.panel->loudnessText (1000.0f), "-18.0 dB tagged");
    r.panel->setSize (724, 334);
    qmtest::snapshot (*r.panel, "tagged");
    EXPECT_TRUE (r.panel->rawTagArea.isEmpty());
}

// A sectioned tone control becomes a bass tone switch: its positions set 0, 0.5 and 1.
TEST (DeviceChoice, BassToneSwitchOfThreePositions)
{
    ChoiceRig r (qmtest::blendBass(), false);
    auto& panel = *r.panel;
    PackSpec spec { "toned", "Toned" };
    spec.tones = nlohmann::json::array ({ { { "name", "Bright" },
                                            { "reference", "off" },
                                            { "positions",
                                              { { { "value", "off" }, { "label", "off" }, { "sections", nlohmann::json::array() } },
                                                { { "value", "mid" },
                                                  { "label", "mid" },
                                                  { "sections", { { { "type", "bell" }, { "hz", 800 }, { "q", 1 }, { "gain_db", 2 } } } } },
                                                { { "value", "on" },
                                                  { "label", "on" },
                                                  { "sections",
                                                    { { { "type", "high_shelf" }, { "hz", 4000 }, { "q", 0.7 }, { "gain_db", 3 } } } } } } } } });
    r.add (spec);
    panel.chooseDevice (r.indexOf ("toned"));
    ASSERT_TRUE (r.settle ("toned"));
    panel.refreshNameplate();
    ASSERT_NE (panel.toneSwitches[0].toggle, nullptr);
    auto& toggle = *panel.toneSwitches[0].toggle;
    EXPECT_EQ (toggle.labels.joinIntoString ("|"), "OFF|MID|ON");
    EXPECT_EQ (toggle.getTooltip(), "BRIGHT:   OFF  flat" + dot + "MID  more mids" + dot + "ON  more highs");
    // Position k of n sets k / (n − 1), so the middle one of three gives 1 / 2 = 0.5. Position 0
    // comes last, which leaves the parameter at 0 and makes the 0.5 set below a real change for
    // the switch to follow.
    for (const auto& [k, value] : { std::pair { 1, 0.5f }, std::pair { 2, 1.0f }, std::pair { 0, 0.0f } })
    {
        toggle.onChange (k);
        EXPECT_FLOAT_EQ (r.plain ("preamp_meas1"), value) << k;
    }
    r.set ("preamp_meas1", 0.5f);
    EXPECT_EQ (toggle.position, 1) << "the switch follows its parameter";
    EXPECT_TRUE (panel.eq.eqMode == 0) << "a bass rig with tone controls plays its own tone";
    EXPECT_FALSE (panel.eq.deviceToneOffered);
}

// Stepped level controls become EQ bands placed where their ends differ most.
TEST (DeviceChoice, NativeBandsAndTheEqMode)
{
    ChoiceRig r;
    auto& panel = *r.panel;
    // Describes a level control by its two ends: flat at 0 and the given three values at 10, on a
    // grid from 100 Hz to 10 kHz. The trusted range is written when one is given and otherwise
    // left out of the pack.
    const auto level = [] (const char* name, std::vector<double> last, nlohmann::json trusted = nullptr) {
        nlohmann::json tone { { "name", name },
                              { "sweep", 10 },
                              { "reference", "0" },
                              { "grid", { { "f_lo", 100.0 }, { "f_hi", 10000.0 }, { "points", 3 } } },
                              { "positions",
                                { { { "value", "0" }, { "norm", 0.0 }, { "db", { 0.0, 0.0, 0.0 } } },
                                  { { "value", "10" }, { "norm", 1.0 }, { "db", last } } } } };
        if (! trusted.is_null())
            tone["trusted"] = trusted;
        return tone;
    };
    PackSpec spec { "banded", "Banded" };
    // Treble differs most at the first grid point (6 dB), so its band belongs at 100 Hz whatever
    // its name suggests. Bass differs most at the last (−8 dB, larger than +1 because the sign
    // does not count), so it lands at 10 kHz. Skip's trusted range runs from 500 down to 200 Hz,
    // which holds no point, and it yields no band.
    spec.tones = nlohmann::json::array ({ level ("Treble", { 6.0, 0.0, 1.0 }),
                                          level ("Skip", { 1.0, 1.0, 1.0 }, { { "lo_hz", 500.0 }, { "hi_hz", 200.0 }, { "levels", 3 } }),
                                          level ("Bass", { 0.0, 1.0, -8.0 }) });
    r.add (spec);
    r.set ("preamp_eq_mode", 0.0f);
    panel.chooseDevice (r.indexOf ("banded"));
    ASSERT_TRUE (r.settle ("banded"));
    panel.refreshNameplate();

    const auto bands = panel.nativeBands();
    ASSERT_EQ (bands.size(), 2u);
    struct Expected
    {
        const char* name;
        const char* id;
        double hz;
        size_t colour;
    };
    // BASS is the third control but the second band. Its parameter keeps the control's place,
    // preamp_meas3, while its colour goes by the band's place, 1. Numbering both alike would tie
    // the band to the parameter of the control that was passed over.
    const Expected expected[] = { { "TREBLE", "preamp_meas1", 100.0, 0 }, { "BASS", "preamp_meas3", 10000.0, 1 } };
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ (bands[i].name, expected[i].name);
        EXPECT_EQ (bands[i].parameterId, expected[i].id);
        EXPECT_NEAR (bands[i].frequency, expected[i].hz, 1e-6) << expected[i].name;
        EXPECT_EQ (bands[i].colour, EqSection::bandColours()[expected[i].colour]);
        EXPECT_EQ (bands[i].steps, 2);
        EXPECT_FALSE (bands[i].isGain);
    }
    // Device tone: the device's bands and its own curve; universal: the standard bands.
    EXPECT_EQ (panel.eq.eqMode, 0);
    EXPECT_TRUE (panel.eq.deviceToneOffered);
    EXPECT_EQ (panel.eq.bands.size(), 2u);
    EXPECT_TRUE ((bool) panel.eq.nativeResponse);
    panel.setViz (7);
    EXPECT_EQ (panel.pageTag.text, "EQ RIG");
    // Changing the mode swaps the bands and drops the device's curve, yet deviceToneOffered stays
    // true so that the user can go back. The page tag has to change with it, without the view
    // being chosen again.
    panel.chooseEqMode (1);
    EXPECT_EQ (panel.eq.eqMode, 1);
    EXPECT_TRUE (panel.eq.deviceToneOffered);
    EXPECT_FALSE ((bool) panel.eq.nativeResponse);
    EXPECT_EQ (panel.eq.bands.size(), panel.eq.standardBands().size());
    EXPECT_EQ (panel.pageTag.text, "EQ");
}
} // namespace
