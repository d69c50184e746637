// VarnelAmp's editor in JUCE's own VST3 hosting of the built bundle, on a private 1280 x 1024
// X server with a temporary home, pressed with the display's pointer: the BOOST level and the
// capture name open their menus at their buttons (found as the plug-in's new windows on the
// server), as do the type and time of the REVERB and DELAY blocks the project switched off; a
// project whose sound came from a preset reopens with the preset bar naming it; a right press
// on a knob drags nothing (JUCE's host offers no parameter menu); and the CAB IR menu's
// FACTORY IRS, walked with the pointer, chooses a factory IR the host's saved state names.

#include "vst3/HostedEditor.h"
#include "appkit/Folders.h"
#include "processor/PluginState.h"
#include "support/ScopedEnv.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/HostWindow.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"
#include "vst3/HostedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Status) would clash with the names above.
#include "support/ui/HostedFlagship.h"

namespace
{
const juce::Colour backdrop { 0xff08080d };
/** The blocks the project has switched off: their type and time still open their menus. */
const juce::StringArray offBlocks { "reverb_on", "delay_on" };

TEST (Vst3FlagshipMenus, MenusOpenAtTheirButtonsOnOffBlocksTooAFactoryIrIsChosenAndTheReopenedProjectNamesItsPreset)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    juce::ScopedJuceInitialiser_GUI juce;
    const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (main == nullptr || main->userArea != juce::Rectangle<int> (0, 0, 1280, 1024))
        GTEST_SKIP() << "the display is not the private 1280 x 1024 server";
    qmtest::HostWindow hostWindow ({ .xtest = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    auto* loop = juce::MessageManager::getInstance();
    const auto pump = [loop] (int ms) { loop->runDispatchLoopUntil (ms); };

    // Where the controls lie, from an editor of the test's own drawn for the same preset.
    const auto places = qmtest::FlagshipPlaces::measure ("My Crunch", offBlocks);
    ASSERT_TRUE (places.found) << "the factory device did not load";

    juce::VST3PluginFormat format;
    const auto description = qmtest::bundledAmp (format, "VarnelAmp");
    ASSERT_EQ (description.name, "VarnelAmp");
    const auto* varnel = &description;
    juce::String why;

    // A project whose sound came from the preset "My Crunch": the amp's block as the editor's
    // preset menu leaves it, inside the state the host keeps.
    juce::MemoryBlock project;
    {
        auto first = format.createInstanceFromDescription (*varnel, 48000.0, 256, why);
        ASSERT_NE (first, nullptr) << why;
        AmpProcessor own (products::varnel());
        for (const auto& id : offBlocks)
            own.parameters().getParameter (id)->setValueNotifyingHost (0.0f);
        own.setPresetName ("My Crunch");
        juce::MemoryBlock block;
        own.getStateInformation (block);
        juce::MemoryBlock empty;
        first->getStateInformation (empty);
        project = qmtest::withAmpBlock (empty, block);
        ASSERT_GT (project.getSize(), 0u);
    }

    auto plugin = format.createInstanceFromDescription (*varnel, 48000.0, 256, why);
    ASSERT_NE (plugin, nullptr) << why;
    plugin->setStateInformation (project.getData(), (int) project.getSize());
    plugin->prepareToPlay (48000.0, 256);
    pump (200);
    // Saved again by the host, the name is still there.
    {
        juce::MemoryBlock again;
        plugin->getStateInformation (again);
        EXPECT_EQ (qmtest::ampTreeOf (again).getProperty (pluginstate::presetKey).toString(), "My Crunch");
    }
    {
        qmtest::PluginWindow window (*plugin, "VarnelAmp");
        auto* editor = window.editor();
        ASSERT_NE (editor, nullptr);
        window.show();
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto xWindow = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        juce::Image idle;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            pump (100);
            XSync (display, False);
            idle = qmtest::grabWindow (display, xWindow);
            if (idle.isValid() && idle.getWidth() >= 884 && qmtest::near (idle.getPixelAt (45, 300), backdrop, 3))
                break;
        }
        ASSERT_TRUE (idle.isValid());
        const auto origin = qmtest::screenBoundsOf (display, xWindow).getPosition();

        // The preset bar of the reopened project: the cell as the editor draws "My Crunch".
        juce::Image cell;
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            pump (100);
            XSync (display, False);
            cell = qmtest::grabWindow (display, xWindow, places.presetCell);
            if (cell.isValid() && qmtest::sameWithin (cell, places.presetCellPicture, { 40, 0.03 }))
                break;
        }
        qmtest::saveShot (qmtest::grabWindow (display, xWindow, { 0, 0, 884, 70 }), "vst3-preset-bar-reopened");
        EXPECT_TRUE (qmtest::sameWithin (cell, places.presetCellPicture, { 40, 0.03 })) << "the cell names the preset";

        // The menus the BOOST level and the capture name open: under their buttons.
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] {
            XSync (display, False);
            return ! qmtest::near (qmtest::grabWindow (display, xWindow, places.boostKey).getPixelAt (places.boostKey.getWidth() / 2, 12),
                                   backdrop, 3);
        },
                                                  60000))
            << "the hosted amp shows its BOOST key";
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
                qmtest::saveShot (qmtest::grabWindow (display, DefaultRootWindow (display), { 0, 0, 1280, 700 }), "vst3-boost-menu");
            const auto anchor = origin + c.button.getBottomLeft();
            EXPECT_LE (std::abs (menu.getX() - anchor.x), 4) << menu.toString() << " at " << anchor.toString();
            EXPECT_LE (std::abs (menu.getY() - anchor.y), 4) << menu.toString() << " at " << anchor.toString();
        }

        // A right press on a knob, then a factory IR out of the cabinet menu, as the host saves it.
        qmtest::rightPressAndFactoryIr (
            display, origin, places, pump, [&plugin] {
                juce::MemoryBlock saved;
                plugin->getStateInformation (saved);
                return qmtest::ampTreeOf (saved);
            },
            "vst3");

        window.close (100);
    }
    plugin->releaseResources();
    plugin.reset();
    pump (50);
}
} // namespace
