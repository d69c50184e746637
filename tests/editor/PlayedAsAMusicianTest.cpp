// VarnelAmp as a musician plays it: the editor from createEditor on a prepared amp with the
// factory data installed in the test's own folder, in a window on a private X server, every
// press sent through the window as the pointer would send it. The factory content where the
// musician looks for it, menus that never lock a block out, menus that open at their buttons
// (the framework's own placement of real menus), the preset bar after a restart, a right
// press on a knob, and the checks made through the editor while the amp plays.

#include "editor/EditorOnAnAmp.h"

#include "editor/amp/CapturedBlockPanel.h"
#include "editor/blocks/CabinetBlock.h"
#include "editor/blocks/CompBlock.h"
#include "editor/blocks/DelayBlock.h"
#include "editor/blocks/DriveBlock.h"
#include "editor/blocks/ReverbBlock.h"
#include "editor/LayoutStrip.h"
#include "synth/FactoryIrTable.h"

#include "support/Fixtures.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>

namespace
{
/** The "ON" item block menus put first. */
constexpr int onItem = 0x3f000001;

/** The first item of the menu or its submenus whose text is the text; 0 for none. */
int idOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (const auto& item = it.getItem(); item.itemID > 0 && item.text == text)
            return item.itemID;
    return 0;
}

/** The submenu of that name at the menu's top level, or null. */
const juce::PopupMenu* submenuOf (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name && it.getItem().subMenu != nullptr)
            return it.getItem().subMenu.get();
    return nullptr;
}

/** The menu window the framework shows: on the desktop, or inside a window it was given as
    the menu's parent; null when none shows. */
juce::Component* shownMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing())
        {
            if (c->getName() == "menu")
                return c;
            for (auto* child : c->getChildren())
                if (child->getName() == "menu" && child->isShowing())
                    return child;
        }
    return nullptr;
}

/** Puts the display's pointer at a screen point: a menu that opens at the pointer reads the
    pointer itself, which the presses sent through the window do not move. */
void warpPointerTo (juce::Point<int> screen)
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XWarpPointer (display, 0, DefaultRootWindow (display), 0, 0, 0, 0, screen.x, screen.y);
        XSync (display, False);
        XCloseDisplay (display);
    }
}

/** Root mean square of a run of samples. */
double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, to - from));
}

/** A host's context menu as JUCE's host context hands one over: it records what it was asked. */
struct RecordingHostContext : juce::AudioProcessorEditorHostContext
{
    struct Menu : juce::HostProvidedContextMenu
    {
        explicit Menu (const RecordingHostContext& c) : context (c) {}
        juce::PopupMenu getEquivalentPopupMenu() const override { return {}; }
        void showNativeMenu (juce::Point<int> at) const override { context.shownAt.push_back (at); }
        const RecordingHostContext& context;
    };

    std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (const juce::AudioProcessorParameter* p) const override
    {
        asked.push_back (p);
        return std::make_unique<Menu> (*this);
    }

    mutable std::vector<const juce::AudioProcessorParameter*> asked;
    mutable std::vector<juce::Point<int>> shownAt;
};

class PlayedAsAMusician : public qmtest::EditorOnAnAmp
{
protected:
    void SetUp() override
    {
        EditorOnAnAmp::SetUp();
        if (IsSkipped())
            return;
        recording = qmtest::readWavFixture ("audio/di_guitar_lead.wav", 48000 * 6);
        ASSERT_EQ (recording.size(), (size_t) 48000 * 6);
    }

    /** Plays the recording from a sample on for the seconds, keeping the output. */
    std::vector<float> playRecording (double seconds, size_t from = 0)
    {
        std::vector<float> out;
        const int blocks = (int) std::ceil (seconds * 48000.0 / amp->blockSize);
        juce::AudioBuffer<float> buffer (1, amp->blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < amp->blockSize; ++i)
                buffer.setSample (0, i, recording[(from + (size_t) (b * amp->blockSize + i)) % recording.size()]);
            processor().processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + amp->blockSize);
        }
        return out;
    }

    /** The amp block has settled on its factory device with its BOOST key. */
    void waitForTheDevice()
    {
        auto& panel = editor->faceplate.ampBlock();
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return panel.boostKey.isShowing() && panel.boostKey.valueText.isNotEmpty(); }))
            << "the factory device loads and shows its BOOST key";
    }

    float parameterOn (juce::RangedAudioParameter* p) const { return p == nullptr ? -1.0f : p->getValue(); }

    std::vector<float> recording;
};

// ---------------------------------------------------------------------------------------------
// 1. The factory content

TEST_F (PlayedAsAMusician, TheLibraryPagesSayTheyHoldTheUsersOwnAndWhereTheFactoryContentIs)
{
    auto& e = openInAWindow();
    clickCentre (e.chrome.gearButton);
    ASSERT_TRUE (e.setupPanel.isVisible());
    e.setupPanel.selectPage (0);

    e.setupPanel.selectSubPage (0);
    auto& devices = e.setupPanel.devices;
    EXPECT_TRUE (devices.rows().empty()) << "no device of the user's own";
    EXPECT_TRUE (devices.emptyText().startsWith (juce::String::fromUTF8 ("No devices of your own yet"))) << devices.emptyText();
    EXPECT_TRUE (devices.emptyText().contains ("Varnel Crunch")) << "the loaded factory device is named where it is chosen";
    EXPECT_TRUE (devices.emptyText().contains ("AMP block's device menu"));
    qmtest::snapshot (e.setupPanel, "library-amp-page");

    // The factory device it names is the one the AMP block's menu offers.
    e.setupPanel.setVisible (false);
    {
        qmtest::MenuHook hook;
        clickCentre (e.faceplate.ampBlock().deviceBox);
        qmtest::settleMenus();
        ASSERT_EQ (hook.shown.size(), 1u);
        EXPECT_GT (idOf (hook.shown.front(), "Varnel Crunch"), 0);
    }
    clickCentre (e.chrome.gearButton);

    e.setupPanel.selectSubPage (1);
    auto& irs = e.setupPanel.irs;
    EXPECT_FALSE (irs.hasItems());
    EXPECT_TRUE (irs.emptyText().startsWith ("No IRs of your own yet")) << irs.emptyText();
    EXPECT_TRUE (irs.emptyText().contains ("The 31 factory IRs are in the CAB IR menu, under FACTORY IRS.")) << irs.emptyText();
    qmtest::snapshot (e.setupPanel, "library-ir-page");
}

TEST_F (PlayedAsAMusician, TheCabinetMenuOffersEveryInstalledFactoryIrAndAPickPlaysIt)
{
    auto& e = openInAWindow();
    auto& cabinet = e.faceplate.cabinetBlock();
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return processor().currentCabinetIr().userIr != nullptr; }))
        << "the default drawn cabinet stands in front of factory row 29";
    EXPECT_EQ (processor().currentCabinetIr().factoryIndex, 29);

    const auto pick = [&] (int row) {
        qmtest::MenuHook hook (400 + row);
        clickCentre (cabinet.titleButton());
        qmtest::settleMenus();
        EXPECT_EQ (hook.shown.size(), 1u);
        return hook.shown.empty() ? juce::PopupMenu() : hook.shown.front();
    };

    // The menu's FACTORY IRS: the table's rows by their folder, every one the data installed.
    const auto menu = pick (29);
    const auto* factory = submenuOf (menu, "FACTORY IRS");
    ASSERT_NE (factory, nullptr);
    juce::StringArray groups;
    int rows = 0;
    for (juce::PopupMenu::MenuItemIterator it (*factory); it.next();)
    {
        groups.add (it.getItem().text);
        for (juce::PopupMenu::MenuItemIterator row (*it.getItem().subMenu); row.next();)
        {
            const int index = row.getItem().itemID - 400;
            ASSERT_GE (index, 0);
            ASSERT_LT (index, 31);
            EXPECT_EQ (row.getItem().text, juce::String (factoryIrTable()[(size_t) index].displayName));
            EXPECT_EQ (juce::String (factoryIrTable()[(size_t) index].group).toUpperCase(), it.getItem().text);
            ++rows;
        }
    }
    juce::StringArray tableGroups;
    for (const auto& row : factoryIrTable())
        tableGroups.addIfNotAlreadyThere (juce::String (row.group).toUpperCase());
    EXPECT_EQ (groups, tableGroups) << "the table's folders, in its order";
    EXPECT_EQ (rows, 31);

    // Row 29, the default, is what cab_ir already names: the pick still drops the drawn cabinet.
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return processor().currentCabinetIr().userIr == nullptr; }));
    EXPECT_EQ (cabinet.titleText(), juce::String (factoryIrTable()[29].displayName));

    // Row 21 plays its own file: the convolver's response is the factory file's bytes.
    pick (21);
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return processor().currentCabinetIr().factoryIndex == 21; }));
    const auto expected = AmpProcessor::factoryIrFor (processor().product(), 21);
    ASSERT_NE (expected, nullptr);
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] {
        const auto& installed = processor().installedCabinetIr();
        return installed.bytes != nullptr && *installed.bytes == *expected;
    }));
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return cabinet.titleText() == juce::String (factoryIrTable()[21].displayName); }));
    {
        qmtest::MenuHook hook;
        clickCentre (cabinet.titleButton());
        qmtest::settleMenus();
        ASSERT_EQ (hook.shown.size(), 1u);
        for (juce::PopupMenu::MenuItemIterator it (hook.shown.front(), true); it.next();)
        {
            if (it.getItem().itemID == 421)
            {
                EXPECT_TRUE (it.getItem().isTicked) << "the playing row is ticked";
            }
        }
    }

    // The picker as the musician sees it: the menu, then its factory rows, shown for real.
    for (const auto* shot : { "cabinet-menu", "cabinet-menu-factory-irs" })
    {
        const auto* lastGroup = submenuOf (*factory, groups[groups.size() - 1]);
        ASSERT_NE (lastGroup, nullptr);
        juce::PopupMenu real = juce::String (shot) == "cabinet-menu" ? menu : *lastGroup;
        real.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&cabinet.titleButton()));
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([] { return shownMenuWindow() != nullptr; }));
        qmtest::runMessageLoopUntil ([] { return false; }, 100);
        auto* window = shownMenuWindow();
        qmtest::saveShot (window->createComponentSnapshot (window->getLocalBounds()), shot);
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([] { return shownMenuWindow() == nullptr; }));
    }
}

// ---------------------------------------------------------------------------------------------
// 2. No menu locks its block out

TEST_F (PlayedAsAMusician, AMenuWhoseOnSwitchedItsBlockOffOpensAgainFromTheSameControl)
{
    amp->set ("comp_present", 1.0f);
    auto& e = openInAWindow();
    auto& f = e.faceplate;
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&f] { return f.compBlock() != nullptr && f.compBlock()->isShowing(); }));
    struct Case
    {
        const char* label;
        BlockFrame* block;
        juce::Component* opener;
    };
    const Case cases[] = {
        { "the capture name", &f.ampBlock(), &f.ampBlock().deviceBox },
        { "the cabinet title", &f.cabinetBlock(), &f.cabinetBlock().titleButton() },
        { "the delay time", &f.delayBlock(), &f.delayBlock().timeSelector() },
        { "the reverb type", &f.reverbBlock(), &f.reverbBlock().typeSelector() },
        { "the compressor character", f.compBlock(), &f.compBlock()->characterSelector() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto* power = c.block->powerParameter();
        ASSERT_NE (power, nullptr);
        power->setValueNotifyingHost (1.0f);
        qmtest::MenuHook hook (onItem);
        clickCentre (*c.opener);
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return power->getValue() < 0.5f; })) << "its ON item switched it off";
        ASSERT_FALSE (c.block->isOn());
        clickCentre (*c.opener);
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return hook.menus.size() == 2; })) << "the same press opens the menu again";
        EXPECT_EQ (hook.menus[1].front().text, "ON");
        EXPECT_FALSE (hook.menus[1].front().ticked);
        EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return power->getValue() > 0.5f; })) << "and its ON item switches it on";
    }
    // The rest of a switched-off block still takes no presses: the gain knob stays where it is.
    auto& panel = f.ampBlock();
    panel.powerParameter()->setValueNotifyingHost (0.0f);
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return ! panel.isOn(); }));
    const auto gain = panel.gain.getValue();
    drag (panel.gain, panel.gain.getLocalBounds().getCentre(), -40);
    EXPECT_EQ (panel.gain.getValue(), gain);
}

// ---------------------------------------------------------------------------------------------
// 3. Menus open at their buttons

TEST_F (PlayedAsAMusician, EveryMenuOpensAtItsButtonOrAtThePointerThatOpenedIt)
{
    amp->set ("comp_present", 1.0f);
    auto& e = openInAWindow();
    auto& f = e.faceplate;
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&f] { return f.compBlock() != nullptr && f.compBlock()->isShowing(); }));
    waitForTheDevice();
    auto& boost = f.ampBlock().boostKey;

    struct Case
    {
        const char* label;
        juce::Component* at;
        juce::Point<int> press; // in the component
        bool right;
        bool atPointer; // a menu of a right press opens at the pointer, others under their button
    };
    const auto centre = [] (juce::Component& c) { return c.getLocalBounds().getCentre(); };
    auto& delay = f.delayBlock();
    const juce::Point<int> delayFree { 8, delay.getHeight() - 8 };
    const Case cases[] = {
        { "BOOST level", &boost, { boost.valueStart() + 4, boost.getHeight() / 2 }, false, false },
        { "capture name", &f.ampBlock().deviceBox, centre (f.ampBlock().deviceBox), false, false },
        { "cabinet title", &f.cabinetBlock().titleButton(), centre (f.cabinetBlock().titleButton()), false, false },
        { "delay time", &delay.timeSelector(), centre (delay.timeSelector()), false, false },
        { "reverb type", &f.reverbBlock().typeSelector(), centre (f.reverbBlock().typeSelector()), false, false },
        { "compressor character", &f.compBlock()->characterSelector(), centre (f.compBlock()->characterSelector()), false, false },
        { "compressor ratio", &f.compBlock()->ratioBox(), centre (f.compBlock()->ratioBox()), false, false },
        { "preset cell", &e.chrome.presetCell->item, centre (e.chrome.presetCell->item), false, false },
        { "register B", e.chrome.registerButtons[1].get(), centre (*e.chrome.registerButtons[1]), true, false },
        { "delay panel", &delay, delayFree, true, true },
        { "tuner strip", &e.tunerStrip, centre (e.tunerStrip), true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_TRUE (c.at->isShowing());
        warpPointerTo (c.at->localPointToGlobal (c.press));
        click (*c.at, c.press, c.right);
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([] { return shownMenuWindow() != nullptr; })) << "a menu opened";
        // Its top-left at the anchor; or, where there is no room below, its bottom-left at the
        // anchor's top, as the framework flips a menu upwards.
        const auto menu = shownMenuWindow()->getScreenBounds();
        const auto button = c.at->getScreenBounds();
        const auto below = c.atPointer ? c.at->localPointToGlobal (c.press) : button.getBottomLeft();
        const auto above = c.atPointer ? below : button.getTopLeft();
        EXPECT_LE (std::abs (menu.getX() - below.x), 4) << menu.toString() << " at " << below.toString();
        EXPECT_TRUE (std::abs (menu.getY() - below.y) <= 4 || std::abs (menu.getBottom() - above.y) <= 4)
            << menu.toString() << " at " << below.toString();
        if (juce::String (c.label) == "BOOST level")
            qmtest::saveShot (e.createComponentSnapshot (e.getLocalBounds()), "boost-menu-editor");
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([] { return shownMenuWindow() == nullptr; }));
    }
}

TEST_F (PlayedAsAMusician, TheBoostMenuShowsUnderItsKey)
{
    auto& e = openInAWindow();
    waitForTheDevice();
    auto& boost = e.faceplate.ampBlock().boostKey;
    click (boost, { boost.valueStart() + 4, boost.getHeight() / 2 });
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([] { return shownMenuWindow() != nullptr; }));
    qmtest::runMessageLoopUntil ([] { return false; }, 100);
    // The editor and the menu as the screen shows them, the menu pasted where it stands.
    auto* window = shownMenuWindow();
    const auto origin = e.getScreenPosition();
    juce::Image picture (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (picture);
        g.drawImageAt (e.createComponentSnapshot (e.getLocalBounds()), 0, 0);
        const auto at = window->getScreenPosition() - origin;
        g.drawImageAt (window->createComponentSnapshot (window->getLocalBounds()), at.x, at.y);
    }
    const auto area = boost.getScreenBounds().translated (-origin.x, -origin.y).expanded (240, 0).withHeight (180);
    qmtest::saveShot (picture.getClippedImage (area.getIntersection (picture.getBounds())), "boost-menu-under-its-key");
    juce::PopupMenu::dismissAllActiveMenus();
    qmtest::runMessageLoopUntil ([] { return shownMenuWindow() == nullptr; });
}

// ---------------------------------------------------------------------------------------------
// 4. The preset bar after a restart, 6. the preset menu and register B

TEST_F (PlayedAsAMusician, ThePresetItsChangeMarkAndTheRegisterComeBackWhenTheProgramReopens)
{
    auto& e = openInAWindow();
    auto& chrome = e.chrome;
    // Save as… "My Crunch", through the menu and the prompt.
    {
        qmtest::MenuHook hook (0);
        clickCentre (chrome.presetCell->item);
        qmtest::settleMenus();
        ASSERT_EQ (hook.shown.size(), 1u);
        hook.answer = idOf (hook.shown.front(), juce::String::fromUTF8 ("Save as\xe2\x80\xa6"));
        clickCentre (chrome.presetCell->item);
        juce::AlertWindow* prompt = nullptr;
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] {
            prompt = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            return prompt != nullptr;
        }));
        prompt->getTextEditor ("v")->setText ("My Crunch");
        prompt->exitModalState (1);
    }
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return chrome.presetCell->name == "My Crunch"; }));

    // A turn of the gain after the save marks register A; register B gets a sound of its own.
    amp->set ("preamp_gain", 7.0f);
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return processor().workspace().hasChanges (0); }));
    clickCentre (*chrome.registerButtons[1]);
    ASSERT_EQ (processor().workspace().active(), 1);
    amp->set ("preamp_gain", 3.0f);
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return processor().workspace().hasChanges (1); }));
    clickCentre (*chrome.registerButtons[0]);
    EXPECT_NEAR (amp->plain ("preamp_gain"), 7.0f, 1e-3f) << "A keeps its own";
    clickCentre (*chrome.registerButtons[1]);
    EXPECT_NEAR (amp->plain ("preamp_gain"), 3.0f, 1e-3f) << "B restores its own";

    // The preset menu loads the saved preset into B: the gain it was saved with.
    {
        qmtest::MenuHook hook (0);
        clickCentre (chrome.presetCell->item);
        qmtest::settleMenus();
        hook.answer = idOf (hook.shown.front(), "My Crunch");
        ASSERT_GT (hook.answer, 0);
        clickCentre (chrome.presetCell->item);
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return std::abs (amp->plain ("preamp_gain") - 3.0f) > 1e-3f; }));
    }
    const auto loadedGain = amp->plain ("preamp_gain");
    amp->set ("preamp_gain", 4.0f);
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return processor().workspace().slot (1).history.size() >= 3; }));

    // The program quits: the holder keeps the state; the next start hands it back.
    juce::MemoryBlock saved;
    processor().getStateInformation (saved);
    e.removeFromDesktop();
    editor.reset();
    amp.reset();
    amp = std::make_unique<qmtest::PlayingAmp> (product());
    processor().setStateInformation (saved.getData(), (int) saved.getSize());
    qmtest::runMessageLoopUntil ([] { return false; }, 50);

    auto& again = openInAWindow();
    EXPECT_EQ (again.chrome.presetCell->name, juce::String ("My Crunch"));
    EXPECT_EQ (processor().workspace().active(), 1) << "register B is still the one playing";
    EXPECT_TRUE (again.chrome.registerButtons[1]->getToggleState());
    EXPECT_TRUE (again.chrome.registerButtons[0]->stored) << "A's change mark";
    EXPECT_TRUE (again.chrome.registerButtons[1]->stored) << "B's change mark";
    EXPECT_FALSE (again.chrome.registerButtons[2]->stored);
    EXPECT_NEAR (amp->plain ("preamp_gain"), 4.0f, 1e-3f);
    EXPECT_NE (loadedGain, 4.0f);
    qmtest::saveShot (again.createComponentSnapshot (again.chrome.getBoundsInParent()), "preset-bar-after-restart");
}

// ---------------------------------------------------------------------------------------------
// 5. A right press on a knob

TEST_F (PlayedAsAMusician, ARightPressOnAKnobOpensTheHostsMenuForItsParameterAndMovesNothing)
{
    amp->set ("drive_present", 1.0f);
    auto& e = openInAWindow();
    auto& f = e.faceplate;
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&f] { return f.driveBlock() != nullptr && f.driveBlock()->isShowing(); }));
    auto& knob = f.driveBlock()->gainKnob();
    const auto before = amp->plain ("drive_gain");

    // Without a host menu (a standalone program) nothing happens.
    qmtest::MenuHook none;
    clickCentre (knob, true);
    qmtest::settleMenus();
    EXPECT_TRUE (none.menus.empty());
    EXPECT_EQ (amp->plain ("drive_gain"), before);

    RecordingHostContext host;
    e.setHostContext (&host);
    for (auto* k : { &knob, &f.ampBlock().gain })
    {
        host.asked.clear();
        host.shownAt.clear();
        clickCentre (*k, true);
        ASSERT_EQ (host.asked.size(), 1u);
        EXPECT_EQ (host.asked.front(), k->hostParameter);
        ASSERT_EQ (host.shownAt.size(), 1u);
        EXPECT_EQ (host.shownAt.front(), e.getLocalPoint (k, k->getLocalBounds().getCentre())) << "at the press, in the editor";
    }
    EXPECT_EQ (host.asked.front(), processor().parameters().getParameter ("preamp_gain"));
    EXPECT_EQ (amp->plain ("drive_gain"), before) << "the press moved nothing";

    // A knob of a block whose right presses open the block's own menu opens that menu only.
    host.asked.clear();
    f.lastMenu = {};
    clickCentre (f.delayBlock().repsKnob(), true);
    qmtest::settleMenus();
    EXPECT_TRUE (host.asked.empty());
    EXPECT_EQ (f.lastMenu, "DELAY");
    e.setHostContext (nullptr);
}

TEST_F (PlayedAsAMusician, AWheelNotchOnTheSteppedGainMovesItOneStepInOneGesture)
{
    auto& e = openInAWindow();
    waitForTheDevice();
    auto& gain = e.faceplate.ampBlock().gain;
    ASSERT_TRUE (gain.stepped);
    ASSERT_GE (gain.steps, 2);
    const double step = (gain.getMaximum() - gain.getMinimum()) / (gain.steps - 1);
    const auto wheelOnce = [&] (float deltaY) {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = deltaY;
        auto* peer = e.getPeer();
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                                e.getLocalPoint (&gain, gain.getLocalBounds().getCentre()).toFloat(), juce::Time::currentTimeMillis(),
                                wheel);
    };
    gain.setValue (gain.getMinimum() + 2.0 * step, juce::sendNotificationSync);
    const auto before = gain.getValue();
    qmtest::ParameterRecorder heard (*processor().parameters().getParameter ("preamp_gain"));
    // One notch as X11 sends it (50 / 256) up, then two down.
    wheelOnce (50.0f / 256.0f);
    EXPECT_NEAR (gain.getValue(), before + step, 1e-6);
    wheelOnce (-50.0f / 256.0f);
    wheelOnce (-50.0f / 256.0f);
    EXPECT_NEAR (gain.getValue(), before - step, 1e-6);
    EXPECT_EQ (heard.begins, 3) << "a gesture a notch";
    EXPECT_EQ (heard.ends, 3);
}

// ---------------------------------------------------------------------------------------------
// 6. Checks through the editor while the amp plays the recording

TEST_F (PlayedAsAMusician, TheGateLearnerHearsTheRecordingAndSetsTheThreshold)
{
    auto& e = openInAWindow();
    auto& gate = e.faceplate.gateBlock();
    {
        qmtest::MenuHook hook (0);
        click (gate, { 8, gate.getHeight() / 2 }, true);
        qmtest::settleMenus();
        ASSERT_EQ (hook.shown.size(), 1u);
        hook.answer = idOf (hook.shown.front(), "LEARN");
        ASSERT_GT (hook.answer, 0);
        click (gate, { 8, gate.getHeight() / 2 }, true);
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return e.learnOverlay.isVisible(); })) << "the overlay opens";
    }
    auto& learner = e.gate.learner();
    ASSERT_TRUE (learner.active());
    // The strings held quiet while it listens: the recording's own hiss, the quietest 33 ms
    // of it, over and over. The learner's ticks are stepped by hand, each after 33 ms of it.
    size_t quietest = 0;
    double lowest = 1.0;
    for (size_t at = 0; at + 1584 < recording.size(); at += 1584)
        if (const auto r = rms (recording, at, at + 1584); r < lowest && r > 0.0)
        {
            lowest = r;
            quietest = at;
        }
    const std::vector<float> hiss (recording.begin() + (long) quietest, recording.begin() + (long) quietest + 1584);
    int n = 0;
    for (int tick = 0; tick < 400 && learner.active(); ++tick)
    {
        amp->play ((1584 + amp->blockSize - 1) / amp->blockSize, [&] (int) { return hiss[(size_t) (n++ % 1584)]; });
        learner.timerCallback();
    }
    ASSERT_FALSE (learner.active());
    const auto threshold = amp->plain ("gate_threshold");
    EXPECT_EQ (e.learnOverlay.message, "SET " + juce::String (juce::roundToInt (threshold)) + " DB");
    EXPECT_GT (amp->plain ("gate_on"), 0.5f);
    // The IN meter's reading of the hiss, 6 dB over it: the hiss's own level as a bound.
    const auto hissDb = juce::Decibels::gainToDecibels ((float) lowest);
    EXPECT_GT (threshold, hissDb) << "above the hiss";
    EXPECT_LT (threshold, hissDb + 20.0f) << "and not far above it";
}

TEST_F (PlayedAsAMusician, ADragOnTheInColumnMovesTheTrimAndTheMeterFollows)
{
    auto& e = openInAWindow();
    auto& column = e.inputColumn;
    playRecording (1.0);
    column.timerCallback();
    const auto levelAtZero = column.shownLevel();
    EXPECT_GT (levelAtZero, -60.0f) << "the recording lights the meter";

    const auto grip = column.gripArea().getCentre().roundToInt();
    drag (column, grip, -60);
    const auto trim = amp->plain ("in_trim");
    EXPECT_GT (trim, 3.0f) << "dragged up, the trim rises";
    // The meter reads the trimmed input: the same passage reads higher by about the trim.
    for (int i = 0; i < 60; ++i)
        column.timerCallback();
    playRecording (1.0);
    column.timerCallback();
    EXPECT_NEAR (column.shownLevel() - levelAtZero, trim, 3.0f);
}

TEST_F (PlayedAsAMusician, TheTunerStripNamesAPlayedA)
{
    auto& e = openInAWindow();
    amp->set ("tuner_on", 1.0f);
    // An open A string: 110 Hz with its first overtones, fading.
    int n = 0;
    const auto note = [&n]() {
        const double t = n++ / 48000.0;
        double s = 0.0;
        for (int k = 1; k <= 4; ++k)
            s += std::sin (2.0 * std::numbers::pi * 110.0 * k * t) / k;
        return (float) (0.25 * s * std::exp (-0.5 * t));
    };
    TunerStrip::Frame shown;
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] {
        amp->play (8, [&] (int) { return note(); });
        shown = TunerStrip::frame (processor().tunerReading().view(), e.tunerStrip.getWidth(), e.tunerStrip.getHeight());
        return shown.held;
    })) << "the tuner holds a pitch";
    EXPECT_EQ (shown.name, "A");
    EXPECT_EQ (shown.note % 12, 9);
    EXPECT_LT (std::abs (shown.needleCents), 5.0f);
    qmtest::snapshot (e.tunerStrip, "tuner-strip-a");
}

TEST_F (PlayedAsAMusician, APressOnTheReverbChevronChangesWhatTheAmpPlays)
{
    amp->set ("reverb_on", 0.0f);
    auto& e = openInAWindow();
    // The tail after a phrase: silence in, what the amp still plays out.
    const auto tail = [&] {
        playRecording (2.0);
        amp->play ((int) std::ceil (0.5 * 48000.0 / amp->blockSize), [] (int) { return 0.0f; });
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (1, amp->blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < 48000 / amp->blockSize; ++b)
        {
            buffer.clear();
            processor().processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + amp->blockSize);
        }
        return rms (out, 0, out.size());
    };
    const auto dry = tail();
    ASSERT_NE (e.layoutStrip, nullptr);
    click (*e.layoutStrip, e.layoutStrip->cellOf (blocks::reverb).getCentre());
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return amp->plain ("reverb_on") > 0.5f; })) << "the switch, pressed";
    const auto wet = tail();
    EXPECT_GT (wet, dry * 4.0 + 1e-5) << "the reverb rings on after the phrase: " << dry << " then " << wet;
}

TEST_F (PlayedAsAMusician, AnIrDraggedOntoAFolderOfTheIrPageMovesIntoIt)
{
    const auto folder = processor().userIrFolder();
    ASSERT_TRUE (folder.getChildFile ("Cabs").createDirectory().wasOk());
    ASSERT_TRUE (juce::File (juce::String (qmtest::fixture ("ir/cab_celestion_48k.wav").string())).copyFileTo (folder.getChildFile ("Celestion.wav")));
    auto& e = openInAWindow();
    clickCentre (e.chrome.gearButton);
    e.setupPanel.selectPage (0);
    e.setupPanel.selectSubPage (1);
    auto& page = e.setupPanel.irs;
    ASSERT_TRUE (page.hasItems());
    EXPECT_TRUE (page.emptyText().isEmpty());

    // The rows as the tree lays them out: "Cabs" first, then the file.
    auto* tree = &page.tree;
    auto* root = page.rootItem();
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumSubItems(), 2);
    const auto rowCentre = [&] (int i) {
        auto* row = tree->getItemComponent (root->getSubItem (i));
        EXPECT_NE (row, nullptr);
        return row == nullptr ? juce::Point<int>() : row->getScreenPosition() + juce::Point<int> (60, row->getHeight() / 2);
    };
    ASSERT_EQ (dynamic_cast<IrTreeItem*> (root->getSubItem (0))->node.file, folder.getChildFile ("Cabs"));
    // The file's row dragged onto the folder's row: what the tree hands over as the drag, and
    // the folder's row taking it as the drop (the pointer's own drag is the tree's, which the
    // tree's suite drives with the display's pointer).
    auto* file = dynamic_cast<IrTreeItem*> (root->getSubItem (1));
    auto* cabs = dynamic_cast<IrTreeItem*> (root->getSubItem (0));
    ASSERT_NE (file, nullptr);
    ASSERT_NE (cabs, nullptr);
    file->setSelected (true, true);
    const juce::DragAndDropTarget::SourceDetails dragged (file->getDragSourceDescription(), tree, rowCentre (0));
    ASSERT_TRUE (cabs->isInterestedInDragSource (dragged));
    cabs->itemDropped (dragged, 0);
    EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return folder.getChildFile ("Cabs/Celestion.wav").existsAsFile(); }))
        << "the file moved into the folder";
    EXPECT_FALSE (folder.getChildFile ("Celestion.wav").exists());
}
} // namespace
