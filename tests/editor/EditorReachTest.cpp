// Every panel of the flagship's editor reached as a host opens it: createEditor on a prepared
// amp (VarnelAmp, or the test bass amp on the flagship's editor factory) with the factory data
// installed in the test's own folder, the editor in a window on a private X server. Each panel
// is found inside the editor, showing and reached by a press at its centre, and answers one
// real interaction: a press sent through the window as the pointer would send it, a menu
// answered through the test hook, a value set reaching the processor's parameter, or a tick
// of its timer showing what the playing processor measured.

#include "editor/EditorOnAnAmp.h"

#include "editor/amp/CapturedBlockPanel.h"
#include "editor/blocks/CabinetBlock.h"
#include "editor/blocks/ChorusBlock.h"
#include "editor/blocks/CompBlock.h"
#include "editor/blocks/DelayBlock.h"
#include "editor/blocks/DriveBlock.h"
#include "editor/blocks/FilterBlock.h"
#include "editor/blocks/OctaveScope.h"
#include "editor/blocks/ReverbBlock.h"
#include "editor/widgets/Guard.h"

#include "panel/Catalogue.h"
#include "panel/ui/Sketch.h"
#include "processor/BassProduct.h"
#include "processor/PreampDevice.h"

#include "support/JuceFixtures.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace
{
using Rect = juce::Rectangle<int>;

/** The test bass amp on the flagship's editor factory, as a bass product row would have it. */
const Product& bassOnTheFlagshipEditor()
{
    static const Product product = [] {
        auto p = qmtest::bassProduct();
        p.makeEditor = products::varnel().makeEditor;
        return p;
    }();
    return product;
}

/** A point of the component where a press reaches the component itself, not a child. */
juce::Point<int> ownPoint (juce::Component& c)
{
    for (int y = 12; y < c.getHeight(); y += 3)
        for (int x = 4; x < c.getWidth(); x += 3)
            if (c.getComponentAt (x, y) == &c)
                return { x, y };
    ADD_FAILURE() << "no free point on " << c.getName();
    return {};
}

/** The first item of the menu or its submenus whose text is the word or starts with it and a
    space ("High" finds "High   6K", "1/8" not "1/8."); 0 for none. */
int idOf (const juce::PopupMenu& menu, const juce::String& prefix)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (const auto& item = it.getItem(); item.itemID > 0 && (item.text == prefix || item.text.startsWith (prefix + " ")))
            return item.itemID;
    return 0;
}

/** While it lives every menu shown is answered with the item whose text starts with the
    prefix (an empty prefix dismisses it); the texts of each menu's own items are kept. */
struct AnswerByText
{
    explicit AnswerByText (juce::String prefix)
    {
        ui::setListAnswerForTests ([this, prefix] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) {
            menus.push_back (qmtest::entriesOf (menu));
            return prefix.isEmpty() ? 0 : idOf (menu, prefix);
        });
    }
    ~AnswerByText() { ui::setListAnswerForTests ({}); }
    AnswerByText (const AnswerByText&) = delete;
    AnswerByText& operator= (const AnswerByText&) = delete;

    bool shownHolding (const juce::String& text) const
    {
        for (const auto& m : menus)
            for (const auto& e : m)
                if (e.text == text)
                    return true;
        return false;
    }

    std::vector<std::vector<qmtest::MenuEntry>> menus;
};

/** The editor in a window of its own, on screen at its design size. */
class EditorReach : public qmtest::EditorOnAnAmp
{
protected:
    /** Showing inside the editor, and a press at its centre lands on it or a control it holds. */
    void expectReachable (juce::Component* panel, const char* name)
    {
        SCOPED_TRACE (name);
        ASSERT_NE (panel, nullptr);
        EXPECT_TRUE (panel->isShowing());
        const auto area = editor->getLocalArea (panel, panel->getLocalBounds());
        EXPECT_FALSE (area.isEmpty());
        EXPECT_TRUE (editor->getLocalBounds().contains (area)) << area.toString();
        EXPECT_TRUE (editor->faceplate.getBoundsInParent().contains (area)) << area.toString();
        auto* hit = editor->getComponentAt (area.getCentre());
        EXPECT_TRUE (hit == panel || panel->isParentOf (hit)) << (hit != nullptr ? hit->getName() : "nothing");
    }

    /** A list opened in a panel and answered by item text. */
    struct Pick
    {
        const char* label;
        std::function<void()> open;
        const char* answer;
        const char* id;
        float expected;
        const char* lastMenu; // the block menu the faceplate is asked to open, if any
    };

    /** Each pick opens one menu, block menus with the block's switch first, and reaches its
        parameter in one host gesture. */
    void expectPicks (const std::vector<Pick>& cases)
    {
        auto& f = editor->faceplate;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            f.lastMenu = {};
            qmtest::ParameterRecorder heard (*processor().parameters().getParameter (c.id));
            {
                AnswerByText answer (c.answer);
                c.open();
                ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return std::abs (amp->plain (c.id) - c.expected) < 1e-3f; }))
                    << amp->plain (c.id);
                ASSERT_EQ (answer.menus.size(), 1u) << "one menu for one press";
                if (c.lastMenu != nullptr)
                {
                    EXPECT_EQ (answer.menus.front().front().text, "ON") << "the block's switch comes first";
                }
            }
            EXPECT_EQ (heard.begins, 1) << "one host gesture";
            EXPECT_EQ (heard.ends, 1);
            if (c.lastMenu != nullptr)
            {
                EXPECT_EQ (f.lastMenu, c.lastMenu);
            }
        }
    }

    /** Plays a sine of the amplitude for the seconds through processBlock. */
    void playSine (double hz, float amplitude, double seconds)
    {
        const int blocks = (int) std::ceil (seconds * 48000.0 / amp->blockSize);
        amp->play (blocks, [hz, amplitude] (int n) {
            return amplitude * (float) std::sin (2.0 * std::numbers::pi * hz * n / 48000.0);
        });
    }
};

class BassEditorReach : public EditorReach
{
protected:
    const Product& product() const override { return bassOnTheFlagshipEditor(); }
};

TEST_F (EditorReach, EveryBlockPanelShowsInItsRowAndTakesAPressAtItsCentre)
{
    amp->set ("comp_present", 1.0f);
    amp->set ("drive_present", 1.0f);
    auto& e = openInAWindow();
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&e] { return e.faceplate.compBlock() != nullptr && e.faceplate.compBlock()->isShowing(); }));
    for (const auto* name : { "COMP", "AMP", "DELAY", "REVERB", "CAB IR" })
        expectReachable (e.faceplate.blockNamed (name), name);
    expectReachable (e.faceplate.driveBlock(), "DRIVE");
    expectReachable (&e.faceplate.gateBlock(), "GATE");
    expectReachable (&e.faceplate.limiterBlock(), "LIMIT");
    qmtest::snapshot (e, "editor-with-every-guitar-block");
}

TEST_F (BassEditorReach, TheBassBlocksShowInTheFlagshipEditorAndTakeAPressAtTheirCentre)
{
    for (const auto* id : { "octave_present", "filter_present", "chorus_present" })
        amp->set (id, 1.0f);
    auto& e = openInAWindow();
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&e] { return e.faceplate.chorusBlock() != nullptr && e.faceplate.chorusBlock()->isShowing(); }));
    EXPECT_TRUE (e.faceplate.isBass());
    EXPECT_EQ (e.rowsHeight(), 588);
    for (const auto* name : { "OCTAVE", "ENVELOPE", "CHORUS", "AMP", "DELAY", "REVERB", "CAB IR" })
        expectReachable (e.faceplate.blockNamed (name), name);
    qmtest::snapshot (e, "editor-with-every-bass-block");

    // The octave scope asks the audio thread for its ring only while it shows in the editor.
    auto* octave = e.faceplate.octaveBlock();
    ASSERT_NE (octave, nullptr);
    OctaveScope* scope = nullptr;
    for (auto* child : octave->getChildren())
        if (auto* s = dynamic_cast<OctaveScope*> (child))
            scope = s;
    ASSERT_NE (scope, nullptr);
    auto& wanted = processor().chain().octaveScopeWanted;
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return wanted.load(); }));
    amp->set ("octave_present", 0.0f);
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return ! wanted.load(); })) << "hidden with its block";
}

TEST_F (EditorReach, APickInAPanelsListReachesItsParameter)
{
    amp->set ("comp_present", 1.0f);
    amp->set ("reverb_type", 0.0f);
    auto& e = openInAWindow();
    auto& f = e.faceplate;
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&f] { return f.compBlock() != nullptr && f.compBlock()->isShowing(); }));

    expectPicks ({
        { "COMP ratio box, pressed", [&] { clickCentre (f.compBlock()->ratioBox()); }, "7:1", "comp_ratio", 7.0f, nullptr },
        { "REVERB type pill, pressed", [&] { clickCentre (f.reverbBlock().typeSelector()); },
          ReverbBlock::typeNames()[1].toRawUTF8(), "reverb_type", 1.0f, nullptr },
        { "DELAY panel, right click", [&] { click (f.delayBlock(), ownPoint (f.delayBlock()), true); }, "1/8", "delay_div", 8.0f, "DELAY" },
        { "DELAY picture, right click", [&] { clickCentre (f.delayBlock().picture(), true); }, "POST", "delay_place", 1.0f, "DELAY" },
        { "REVERB picture, right click", [&] { clickCentre (f.reverbBlock().picture(), true); }, "POST", "reverb_place", 1.0f, "REVERB" },
    });
    EXPECT_EQ (amp->plain ("comp_on"), 1.0f) << "a ratio picked switches the compressor on";
}

TEST_F (BassEditorReach, APickInTheBassPanelsListsReachesItsParameter)
{
    amp->set ("filter_present", 1.0f);
    amp->set ("chorus_present", 1.0f);
    auto& e = openInAWindow();
    auto& f = e.faceplate;
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&f] { return f.chorusBlock() != nullptr && f.chorusBlock()->isShowing(); }));

    expectPicks ({
        { "ENVELOPE curve's list", [&] { f.envelopeBlock()->curve().openRangeList(); }, "High", "filter_range", 2.0f, nullptr },
        { "CHORUS crossover list", [&] { f.chorusBlock()->picture().openCrossoverList(); }, "300", "chorus_crossover_hz", 300.0f, nullptr },
    });

    // A right click in the chorus strip, sent through the window, opens CHORUS.
    {
        AnswerByText answer ("");
        auto& picture = f.chorusBlock()->picture();
        click (picture, picture.stripArea().getCentre(), true);
        qmtest::settleMenus();
        EXPECT_EQ (f.lastMenu, "CHORUS");
    }
}

TEST_F (EditorReach, AValueSetInAPanelReachesTheProcessor)
{
    amp->set ("drive_present", 1.0f);
    amp->set ("delay_sync", 0.0f);
    auto& e = openInAWindow();
    auto& f = e.faceplate;
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&f] { return f.driveBlock() != nullptr && f.driveBlock()->isShowing(); }));

    const auto typeInto = [] (juce::TextEditor* field, const juce::String& text) {
        ASSERT_NE (field, nullptr);
        field->setText (text, false);
        field->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    };
    struct Case
    {
        const char* label;
        std::function<void()> act;
        const char* id;
        float expected;
    };
    const Case cases[] = {
        { "DRIVE volume readout, typed", [&] {
             auto& readout = f.driveBlock()->volumeReadout();
             readout.showEditor();
             typeInto (readout.getCurrentTextEditor(), "+3,5 dB");
         },
          "drive_volume", 3.5f },
        { "DELAY time field, typed", [&] {
             auto& field = f.delayBlock().timeField();
             field.beginEdit();
             typeInto (field.textEditor(), "500");
         },
          "delay_time_ms", 500.0f },
        { "GATE rail", [&] { f.gateBlock().getRail().setValue (-50.0f); }, "gate_threshold", -50.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        c.act();
        EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return std::abs (amp->plain (c.id) - c.expected) < 1e-3f; }))
            << amp->plain (c.id);
    }

    // An upward drag on the drive's OUT hand raises the pedal's volume in one host gesture.
    {
        auto& columns = f.driveBlock()->levelColumns();
        amp->set ("drive_volume", 0.0f);
        qmtest::ParameterRecorder heard (*processor().parameters().getParameter ("drive_volume"));
        drag (columns, { columns.getWidth() - 6, juce::roundToInt (columns.handY()) + 2 }, -30);
        EXPECT_GT (amp->plain ("drive_volume"), 1.0f);
        EXPECT_EQ (heard.begins, 1);
        EXPECT_EQ (heard.ends, 1);
    }

    // An EQ knob of the amp block moves its own EQ parameter, nothing else.
    auto& eq = f.ampBlock().eq;
    ASSERT_FALSE (eq.knobs.empty());
    auto& knob = *eq.knobs.front();
    EXPECT_TRUE (knob.isShowing());
    qmtest::ParameterRecorder heard (processor().getParameters());
    knob.setValue (knob.getValue() + 0.5 * (knob.getMaximum() - knob.getValue()), juce::sendNotificationSync);
    ASSERT_FALSE (heard.events.empty());
    for (const auto& event : heard.events)
        EXPECT_TRUE (event.startsWith ("preamp_eq_")) << event;
}

TEST_F (EditorReach, ATickOfAPanelsTimerShowsWhatThePlayingAmpMeasured)
{
    amp->set ("drive_present", 1.0f);
    amp->set ("drive_on", 1.0f);
    amp->set ("comp_present", 1.0f);
    auto& e = openInAWindow();
    auto& f = e.faceplate;
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&f] { return f.compBlock() != nullptr && f.compBlock()->isShowing(); }));

    // The drive's IN column reads the -20 dBFS sine entering the pedal.
    auto& columns = f.driveBlock()->levelColumns();
    playSine (1000.0, 0.1f, 0.2);
    columns.timerCallback();
    EXPECT_NEAR (columns.shownDb[0], -20.0f, 0.5f);

    // The compressor's column follows the reduction the chain measured, deeper at 10:1 than 1.5:1.
    amp->set ("comp_on", 1.0f);
    amp->set ("comp_threshold", -40.0f);
    const auto reductionAt = [&] (const char* ratio) {
        AnswerByText answer (ratio);
        clickCentre (f.compBlock()->ratioBox());
        EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return std::abs (amp->plain ("comp_ratio") - juce::String (ratio).getFloatValue()) < 1e-3f; }));
        playSine (200.0, 0.7f, 1.0);
        auto& column = f.compBlock()->reductionColumn();
        const auto measured = processor().chain().meters().compReductionDb.load();
        // The column reads the newest entries the graph copied on its own tick.
        f.compBlock()->graph().refresh();
        column.timerCallback();
        EXPECT_NEAR (column.shownReduction(), measured, 0.5f) << ratio;
        return measured;
    };
    const auto gentle = reductionAt ("1.5:1");
    const auto hard = reductionAt ("10:1");
    EXPECT_LT (gentle, -1.0f);
    EXPECT_LT (hard, gentle - 3.0f);
}

TEST_F (EditorReach, APassageTheGateHeldDownLightsTheGateLampsDotAndAPressClearsIt)
{
    auto& e = openInAWindow();
    auto& f = e.faceplate;
    amp->set ("gate_on", 1.0f);
    amp->set ("gate_threshold", -40.0f);
    auto& hint = processor().chain().meters().gateHint;
    // Near silence, then a quiet note peaking 0.8 dB over the threshold: the gate opens on it
    // while the input is already above the threshold.
    playSine (220.0, 1e-6f, 0.3);
    hint.store (false);
    playSine (220.0, 0.011f, 0.1);
    playSine (220.0, 1e-6f, 0.3);
    ASSERT_TRUE (hint.load()) << "the gate held the note's start down";
    auto& lamp = f.gateBlock().getLamp();
    lamp.timerCallback();
    EXPECT_TRUE (lamp.shownLatch());
    click (lamp, lamp.dotArea().getCentre().roundToInt());
    EXPECT_FALSE (hint.load());
    lamp.timerCallback();
    EXPECT_FALSE (lamp.shownLatch());
}

TEST_F (EditorReach, TheCabinetTitleOpensItsMenuAndItsSketchDrawsTheCurrentCabinet)
{
    auto& e = openInAWindow();
    auto& cabinet = e.faceplate.cabinetBlock();
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return cabinet.currentIndex() >= 0; }));

    // The sketch shows the box the current cabinet's drawn state names.
    auto& sketch = cabinet.sketchView();
    EXPECT_TRUE (sketch.isShowing());
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return processor().cabStateFor (processor().currentCabinetIr()).valid; }))
        << "the default cabinet is a drawn one";
    const auto state = processor().cabStateFor (processor().currentCabinetIr());
    const auto expected = pallon::cabinetSketch (pallon::Panel::guitarSetup(), state.valid ? std::optional (state.state) : std::nullopt);
    EXPECT_GE (expected.index, 0);
    // The block reads the cabinet on its timer; the default cabinet may still be building.
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return sketch.index == expected.index; })) << sketch.index;
    EXPECT_FLOAT_EQ (sketch.setup.a.x, expected.setup.a.x) << "microphone places";
    EXPECT_FLOAT_EQ (sketch.setup.b.x, expected.setup.b.x);
    EXPECT_EQ (sketch.setup.bOn, expected.setup.bOn);

    // The title, pressed through the window, opens the cabinet menu; a pick of the next
    // catalogue entry (ids 500 + i) applies it.
    const auto first = cabinet.currentIndex();
    qmtest::MenuHook hook (500 + first + 1);
    clickCentre (cabinet.titleButton());
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return cabinet.currentIndex() == first + 1; })) << cabinet.currentIndex();
    ASSERT_FALSE (hook.menus.empty());
    EXPECT_EQ (hook.menus.front().front().text, "ON");
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] {
        const auto now = pallon::cabinetSketch (pallon::Panel::guitarSetup(), processor().cabStateFor (processor().currentCabinetIr()).state);
        return sketch.index == now.index;
    }));
}

TEST_F (EditorReach, TheFooterAndTheGearOpenTheirPanelsAndTheViewSwitchAddsTheDemoRow)
{
    qmtest::offerDemoTrack (product());
    auto& e = openInAWindow();
    EXPECT_EQ (e.getHeight(), 540);

    // DEVICES opens the devices panel; the DSP text the load call-out.
    clickCentre (e.footer.devicesTarget);
    EXPECT_TRUE (e.disclaimer.isVisible());
    e.disclaimer.setVisible (false);
    clickCentre (e.footer.dspTarget);
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&e] { return e.footer.callout != nullptr; }));
    if (e.footer.callout != nullptr)
        e.footer.callout->dismiss();
    qmtest::runMessageLoopUntil ([&e] { return e.footer.callout == nullptr; });

    // The gear opens the setup panel with the keyboard focus in it.
    clickCentre (e.chrome.gearButton);
    ASSERT_TRUE (e.setupPanel.isVisible());
    EXPECT_TRUE (e.setupPanel.hasKeyboardFocus (true));

    // SHOW DEMO PLAYER, switched on its view page, makes the editor one demo row taller.
    int viewPage = -1;
    for (size_t i = 0; i < e.setupPanel.pages().size(); ++i)
        if (e.setupPanel.pages()[i].title == "VIEW")
            viewPage = (int) i;
    ASSERT_GE (viewPage, 0);
    e.setupPanel.selectPage (viewPage);
    auto& list = e.setupPanel.viewList;
    int row = -1;
    for (size_t i = 0; i < list.rows.size(); ++i)
        if (list.rows[i].title.containsIgnoreCase ("demo"))
            row = (int) i;
    ASSERT_GE (row, 0);
    ASSERT_TRUE (list.isShowing());
    click (list, list.switchTrack (row).getCentre());
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&e] { return e.getHeight() == 566; })) << e.getHeight();
    EXPECT_EQ (e.designHeight(), 566);
    EXPECT_TRUE (e.demoStrip.isVisible());
}

TEST_F (EditorReach, APackDroppedOnTheDevicesPageIsListedAndChosenAsTheDevice)
{
    auto& e = openInAWindow();
    const auto drop = juce::File (juce::String ((amp->home.path() / "drop/Test Capture").string()));
    ASSERT_TRUE (drop.createDirectory().wasOk());
    ASSERT_TRUE (juce::File (juce::String (qmtest::fixture ("nam/wavenet.nam").string())).copyFileTo (drop.getChildFile ("cap.nam")));
    ASSERT_TRUE (drop.getChildFile ("rig.json")
                     .replaceWithText (R"({"format":"varnelrig","schema":1,"rig_id":"test-capture","name":"Test Capture",)"
                                       R"("chain":[{"kind":"nam","slot":"amp","tone_type":"crunch","files":[{"file":"cap.nam"}]}]})"));

    auto& list = e.setupPanel.devices;
    list.filesDropped ({ drop.getFullPathName() }, 10, 10);
    const auto addedIndex = [this] {
        const auto& packs = processor().capturedBlock().packs();
        for (int i = 0; i < packs.size(); ++i)
            if (packs.getReference (i).rigId == "test-capture")
                return i;
        return -1;
    };
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return addedIndex() >= 0; })) << "the editor rescans the amp's devices";
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] {
        for (const auto& r : list.rows())
            if (r->pack.name == "Test Capture")
                return true;
        return false;
    }));

    const auto added = addedIndex();
    e.faceplate.ampBlock().chooseDevice (added);
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return (int) std::lround (amp->plain ("preamp_device")) == added; }));
}
} // namespace
