// VarnelAmp's editor in the CLAP test host, embedded in the host's X11 window on a private
// 1280 x 1024 server with a temporary home, pressed with the display's pointer: the BOOST
// level and the capture name open their menus at their buttons (found as the plug-in's new
// windows on the server), as do the type and time of the REVERB and DELAY blocks the state
// switched off; a state whose sound came from a preset loads with the preset bar naming it and
// saves the name again; a right press on a knob drags nothing (the test host offers no
// parameter menu); and the CAB IR menu's FACTORY IRS, walked with the pointer, chooses a
// factory IR the saved state names.

#include "ClapEditorWindow.h"
#include "ClapTestHost.h"
#include "appkit/Folders.h"
#include "processor/PluginState.h"
#include "support/ScopedEnv.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/HostWindow.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Status) would clash with the names above.
#include "support/ui/HostedFlagship.h"

namespace
{
using namespace clapHost;

const juce::Colour backdrop { 0xff08080d };
/** The blocks the project has switched off: their type and time still open their menus. */
const juce::StringArray offBlocks { "reverb_on", "delay_on" };

TEST (ClapFlagshipMenus, MenusOpenAtTheirButtonsOnOffBlocksTooAFactoryIrIsChosenAndALoadedStateNamesItsPreset)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    juce::ScopedJuceInitialiser_GUI juce;

    qmtest::HostWindow hostWindow ({ .privateScreen = true, .xtest = true, .quietErrors = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();

    // Where the controls lie, from an editor of the test's own drawn for the same preset.
    const auto places = qmtest::FlagshipPlaces::measure ("My Crunch", offBlocks);
    ASSERT_TRUE (places.found) << "the factory device did not load";
    // The state the editor's preset menu leaves: a sound named after its preset.
    juce::MemoryBlock named;
    {
        AmpProcessor own (products::varnel());
        for (const auto& id : offBlocks)
            own.parameters().getParameter (id)->setValueNotifyingHost (0.0f);
        own.setPresetName ("My Crunch");
        own.getStateInformation (named);
    }

    const Window parent = hostWindow.openParent (900, 560);
    {
        TestHost host;
        const auto* plugin = host.create (builtFactory(), "com.quillmoor.varnelamp");
        ASSERT_NE (plugin, nullptr);
        const auto pump = [&host, plugin] (int ms) { host.pump (plugin, ms); };
        const auto& state = *extension<clap_plugin_state> (plugin, CLAP_EXT_STATE);
        const auto* bytes = static_cast<const char*> (named.getData());
        MemoryIn in (std::vector<char> (bytes, bytes + named.getSize()), 500);
        ASSERT_TRUE (state.load (plugin, in.clap()));
        ASSERT_TRUE (host.activate (plugin, 48000.0, 256, 256));
        ASSERT_TRUE (plugin->start_processing (plugin));
        pump (100);
        {
            MemoryOut again;
            ASSERT_TRUE (state.save (plugin, again.clap()));
            const auto unwrapped = pluginstate::withoutBypassTrailer (again.bytes.data(), again.bytes.size());
            const auto tree = pluginstate::treeFromBlock (again.bytes.data(), (int) unwrapped.size);
            EXPECT_EQ (tree.getProperty (pluginstate::presetKey).toString(), "My Crunch") << "saved again, the name stays";
        }

        const auto* gui = extension<clap_plugin_gui> (plugin, CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        const auto child = (Window) embedEditor (host, plugin, *gui, display, parent);
        ASSERT_NE (child, 0u) << "the editor is not inside the host's window";
        ASSERT_TRUE (pumpUntil (
            host, plugin, [&] {
                XSync (display, False);
                const auto image = qmtest::grabWindow (display, child);
                return image.isValid() && image.getWidth() >= 884 && qmtest::near (image.getPixelAt (45, 300), backdrop, 3);
            },
            60000, 100));
        const auto origin = qmtest::screenBoundsOf (display, child).getPosition();

        // The preset bar: the cell as the editor draws "My Crunch".
        juce::Image cell;
        pumpUntil (
            host, plugin, [&] {
                XSync (display, False);
                cell = qmtest::grabWindow (display, child, places.presetCell);
                return cell.isValid() && qmtest::sameWithin (cell, places.presetCellPicture, { 40, 0.03 });
            },
            5000, 100);
        qmtest::saveShot (qmtest::grabWindow (display, child, { 0, 0, 884, 70 }), "clap-preset-bar-loaded");
        EXPECT_TRUE (qmtest::sameWithin (cell, places.presetCellPicture, { 40, 0.03 })) << "the cell names the preset";

        // The menus the BOOST level and the capture name open: under their buttons.
        ASSERT_TRUE (pumpUntil (
            host, plugin, [&] {
                XSync (display, False);
                const auto key = qmtest::grabWindow (display, child, places.boostKey);
                return key.isValid() && ! qmtest::near (key.getPixelAt (places.boostKey.getWidth() / 2, 12), backdrop, 3);
            },
            60000, 100))
            << "the amp shows its BOOST key";
        struct Case
        {
            const char* label;
            juce::Point<int> press;
            juce::Rectangle<int> button;
        };
        for (const auto& c : { Case { "BOOST level", places.boostValue, places.boostKey },
                               Case { "capture name", places.captureName.getCentre(), places.captureName },
                               Case { "reverb type, the block off", places.reverbType.getCentre(), places.reverbType },
                               Case { "delay time, the block off", places.delayTime.getCentre(), places.delayTime } })
        {
            SCOPED_TRACE (c.label);
            const auto before = qmtest::topWindows (display);
            qmtest::pressAt (display, origin + c.press, pump);
            const auto shown = qmtest::newWindowSince (display, before, pump);
            ASSERT_TRUE (shown.has_value()) << "a menu opened";
            const auto menu = shown->bounds;
            if (juce::String (c.label) == "BOOST level")
                qmtest::saveShot (qmtest::grabWindow (display, DefaultRootWindow (display), { 0, 0, 1280, 700 }), "clap-boost-menu");
            const auto anchor = origin + c.button.getBottomLeft();
            EXPECT_LE (std::abs (menu.getX() - anchor.x), 4) << menu.toString() << " at " << anchor.toString();
            EXPECT_LE (std::abs (menu.getY() - anchor.y), 4) << menu.toString() << " at " << anchor.toString();
        }

        // A right press on a knob, then a factory IR out of the cabinet menu, as the host saves it.
        qmtest::rightPressAndFactoryIr (
            display, origin, places, pump, [&state, plugin] {
                MemoryOut saved;
                if (! state.save (plugin, saved.clap()))
                    return juce::ValueTree();
                const auto unwrapped = pluginstate::withoutBypassTrailer (saved.bytes.data(), saved.bytes.size());
                return pluginstate::treeFromBlock (saved.bytes.data(), (int) unwrapped.size);
            },
            "clap");

        closeEditor (host, plugin, *gui, true);
    }
}
} // namespace
