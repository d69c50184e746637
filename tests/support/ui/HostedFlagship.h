#pragma once

// For the tests of VarnelAmp's editor inside a real host (the VST3 bundle through JUCE's
// hosting, the CLAP test host): where its controls lie, from an editor of the test's own at
// the same size, and the menus the plug-in's own copy of the framework opens, found as new
// windows on the X server (support/ui/XPointer.h). Include it last: Xlib's macros (None, Status) clash with other names.

#include "editor/AmpEditor.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "editor/blocks/CabinetBlock.h"
#include "editor/blocks/DelayBlock.h"
#include "editor/blocks/ReverbBlock.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/JuceFixtures.h"
#include "support/ui/MenuHook.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"
#include "support/ui/XPointer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace qmtest
{
/** The places of the flagship editor's controls at its design size, 884 x 540, read from an
    editor of the test's own on a prepared amp once its factory device has loaded (the BOOST
    key shows only then). */
struct FlagshipPlaces
{
    juce::Rectangle<int> boostKey;    ///< the BOOST key
    juce::Point<int> boostValue;      ///< a point on its level ("+3 ▾"), which opens its menu
    juce::Rectangle<int> captureName; ///< the AMP block's device name, which opens its menu
    juce::Rectangle<int> presetCell;  ///< the chrome bar's preset cell
    juce::Image presetCellPicture;    ///< the cell as this editor draws it for the named preset
    juce::Rectangle<int> reverbType;  ///< the REVERB block's type, which opens its menu
    juce::Rectangle<int> delayTime;   ///< the DELAY block's time, which opens its menu
    juce::Rectangle<int> ampGain;     ///< the AMP block's GAIN knob
    juce::Rectangle<int> cabinetIr;   ///< the CAB IR title, which opens the cabinet menu
    /** The way through the cabinet menu to a factory IR: the middle of "FACTORY IRS" down the
        menu, of the first folder down that submenu, and of the row down the folder's. */
    std::vector<int> factoryIrPath;
    int factoryIrRow = -1;      ///< the row chosen there: the folder's first that is not row 29
    juce::String factoryIrName; ///< its name in the menu
    bool found = false;

    /** Measured on an editor whose sound has the switches given turned off (as a project's
        are) and is then named after the preset. */
    static FlagshipPlaces measure (const juce::String& presetName, const juce::StringArray& off = {})
    {
        FlagshipPlaces places;
        AmpProcessor amp (products::varnel());
        amp.setRateAndBufferSizeDetails (48000.0, 256);
        amp.prepareToPlay (48000.0, 256);
        for (const auto& id : off)
            if (auto* p = amp.parameters().getParameter (id))
                p->setValueNotifyingHost (0.0f);
        amp.setPresetName (presetName);
        std::unique_ptr<juce::AudioProcessorEditor> made (amp.createEditorIfNeeded());
        auto* editor = dynamic_cast<AmpEditor*> (made.get());
        if (editor == nullptr)
            return places;
        editor->setSize (884, 540);
        auto& panel = editor->faceplate.ampBlock();
        places.found = runMessageLoopUntil ([&] { return panel.boostKey.isVisible() && panel.boostKey.valueText.isNotEmpty(); }, 60000);
        const auto inEditor = [editor] (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); };
        places.boostKey = inEditor (panel.boostKey);
        places.boostValue = places.boostKey.getPosition() + juce::Point<int> (panel.boostKey.valueStart() + 4, panel.boostKey.getHeight() / 2);
        places.captureName = inEditor (panel.deviceBox);
        places.presetCell = inEditor (editor->chrome.presetCell->item);
        places.presetCellPicture = editor->createComponentSnapshot (places.presetCell);
        auto& f = editor->faceplate;
        places.reverbType = inEditor (f.reverbBlock().typeSelector());
        places.delayTime = inEditor (f.delayBlock().timeSelector());
        places.ampGain = inEditor (panel.gain);
        auto& title = f.cabinetBlock().titleButton();
        places.cabinetIr = inEditor (title);
        ui::setListAnswerForTests ([&places] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) {
            // Down the menu, each level the first submenu of the name wanted, the last a row.
            const juce::PopupMenu* level = &menu;
            for (int depth = 0; depth < 3 && level != nullptr; ++depth)
            {
                const auto centres = rowCentresOf (*level, options);
                const juce::PopupMenu* next = nullptr;
                int index = 0;
                for (juce::PopupMenu::MenuItemIterator it (*level); it.next(); ++index)
                {
                    const auto& item = it.getItem();
                    const bool wanted = depth == 0   ? item.text == "FACTORY IRS" && item.subMenu != nullptr
                                        : depth == 1 ? item.subMenu != nullptr
                                                     : item.itemID >= 400 && item.itemID != 429;
                    if (! wanted)
                        continue;
                    places.factoryIrPath.push_back (centres[(size_t) index]);
                    if (depth == 2)
                    {
                        places.factoryIrRow = item.itemID - 400;
                        places.factoryIrName = item.text;
                    }
                    next = item.subMenu.get();
                    break;
                }
                level = next;
            }
            return 0;
        });
        if (title.onSelectorClick)
            title.onSelectorClick();
        ui::setListAnswerForTests ({});
        settleMenus();
        made.reset();
        amp.releaseResources();
        return places;
    }
};

/** A parameter's value in a saved amp state (the framework's PARAM entries); NaN for none. */
inline float parameterIn (const juce::ValueTree& tree, const juce::String& id)
{
    if (tree.getProperty ("id").toString() == id && tree.hasProperty ("value"))
        return (float) tree.getProperty ("value");
    for (const auto& child : tree)
        if (const auto v = parameterIn (child, id); ! std::isnan (v))
            return v;
    return std::numeric_limits<float>::quiet_NaN();
}

/** Through a hosted flagship editor at origin on the screen, with saved giving the amp state
    the host would save now: a right press on the AMP block's GAIN knob, moved while held, opens
    no menu (the hosts offer none for a parameter) and leaves the gain, where a left drag moves
    it; then the CAB IR menu, walked with the pointer through "FACTORY IRS" and a folder, chooses
    a factory IR and the saved state names its row. Shots are named after the host. */
inline void rightPressAndFactoryIr (Display* display, juce::Point<int> origin, const FlagshipPlaces& places,
                                    const std::function<void (int)>& pump,
                                    const std::function<juce::ValueTree()>& saved, const juce::String& host)
{
    // What the presses before left open closes with a press on the backdrop.
    pressAt (display, origin + juce::Point<int> (45, 300), pump);
    pump (200);

    {
        SCOPED_TRACE ("a right press on the GAIN knob");
        const auto gain = parameterIn (saved(), "preamp_gain");
        ASSERT_FALSE (std::isnan (gain)) << "the state holds the gain";
        // The knob's tooltip comes and goes, a new window each time: found first on hovering,
        // by its size; any other new window is a menu.
        auto before = topWindows (display);
        moveTo (display, origin + places.ampGain.getCentre(), pump);
        const auto tip = newWindowSince (display, before, pump, 3000);
        ASSERT_TRUE (tip.has_value()) << "the knob's tooltip shows on hovering";
        const auto isTip = [&tip] (const NewWindow& w) { return w.bounds.getWidth() == tip->bounds.getWidth() && w.bounds.getHeight() == tip->bounds.getHeight(); };
        before = topWindows (display);
        pressAt (display, origin + places.ampGain.getCentre(), pump, 40, 3, 40);
        std::optional<NewWindow> shown;
        const auto until = juce::Time::getMillisecondCounter() + 1500;
        while (! shown.has_value() && juce::Time::getMillisecondCounter() < until)
            if (const auto w = newWindowSince (display, before, pump, 100); w.has_value())
            {
                if (isTip (*w))
                    before.push_back (w->id);
                else
                    shown = w;
            }
        EXPECT_FALSE (shown.has_value()) << "no host menu, and no other: " << (shown ? shown->bounds.toString() : juce::String());
        EXPECT_EQ (parameterIn (saved(), "preamp_gain"), gain) << "moved while held, it drags nothing";
        pressAt (display, origin + places.ampGain.getCentre(), pump, 40, 1, 40);
        EXPECT_TRUE (pumpUntil ([&] { return parameterIn (saved(), "preamp_gain") != gain; }, pump))
            << "the same move with the left button drags the knob";
    }

    SCOPED_TRACE ("the CAB IR menu's FACTORY IRS");
    ASSERT_EQ (places.factoryIrPath.size(), 3u) << "the measured menu has FACTORY IRS, a folder and a row";
    ASSERT_GE (places.factoryIrRow, 0);
    const auto before = topWindows (display);
    pressAt (display, origin + places.cabinetIr.getCentre(), pump);
    auto menu = newWindowSince (display, before, pump);
    ASSERT_TRUE (menu.has_value()) << "the cabinet menu opened";
    // Under the title (its width follows the IR's name, which differs from the measuring editor's).
    const auto anchor = origin + places.cabinetIr.getBottomLeft();
    EXPECT_LE (std::abs (menu->bounds.getY() - anchor.y), 4) << menu->bounds.toString() << " at " << anchor.toString();
    for (size_t level = 0; level < 2; ++level)
    {
        const auto open = topWindows (display);
        const auto row = menu->bounds.getPosition() + juce::Point<int> (30, places.factoryIrPath[level]);
        moveTo (display, row, pump);
        auto sub = newWindowSince (display, open, pump, 2000);
        if (! sub.has_value())
        {
            pressAt (display, row, pump);
            sub = newWindowSince (display, open, pump);
        }
        ASSERT_TRUE (sub.has_value()) << "level " << level << "'s submenu opened";
        menu = sub;
    }
    qmtest::saveShot (qmtest::grabWindow (display, DefaultRootWindow (display), { 0, 0, 1280, 1024 }),
                      host + "-factory-irs-menu");
    // The framework's menu takes a release as a choice only a quarter second after the window
    // opened, and only once its polling saw the button down: a held press, a moment after.
    pump (300);
    pressAt (display, menu->bounds.getPosition() + juce::Point<int> (30, places.factoryIrPath[2]), pump, 400);
    EXPECT_TRUE (pumpUntil ([&] { return parameterIn (saved(), "cab_ir") == (float) places.factoryIrRow; }, pump))
        << "the saved state names row " << places.factoryIrRow << " (" << places.factoryIrName << "), not "
        << parameterIn (saved(), "cab_ir");
}

} // namespace qmtest
