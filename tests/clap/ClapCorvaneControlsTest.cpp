// The Corvane editor's controls in the CLAP test host, embedded in the host's X11 window on a
// private X server, the pointer moved and pressed through XTEST: a drag of the DELAY fader
// leaves the plug-in as one gesture of "Delay Mix"; with the cabinet off, a pick on the
// cabinet screen switches it on at the release.

#include "ClapEditorWindow.h"
#include "ClapTestHost.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/HostWindow.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <string>

namespace
{
using namespace clapHost;

clap_id idNamed (const clap_plugin* plugin, const std::string& name)
{
    const auto* params = extension<clap_plugin_params> (plugin, CLAP_EXT_PARAMS);
    for (uint32_t i = 0; params != nullptr && i < params->count (plugin); ++i)
    {
        clap_param_info info {};
        if (params->get_info (plugin, i, &info) && std::string (info.name) == name)
            return info.id;
    }
    return CLAP_INVALID_ID;
}

double valueOf (const clap_plugin* plugin, clap_id id)
{
    const auto* params = extension<clap_plugin_params> (plugin, CLAP_EXT_PARAMS);
    double value = -1.0;
    return params != nullptr && params->get_value (plugin, id, &value) ? value : -1.0;
}

/** A stage point of the 1672 x 941 stage in a window of the size, letterboxed as the console fits it. */
juce::Point<int> onStage (int width, int height, juce::Point<float> stagePoint)
{
    const float s = std::min ((float) width / 1672.0f, (float) height / 941.0f);
    const juce::Point<float> origin (((float) width - 1672.0f * s) / 2.0f, ((float) height - 941.0f * s) / 2.0f);
    return (origin + stagePoint * s).roundToInt();
}

TEST (ClapCorvaneControls, TheDelayFaderAndTheCabinetScreenReachTheHost)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));

    qmtest::HostWindow hostWindow ({ .xtest = true, .quietErrors = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    const Window parent = hostWindow.openParent (1024, 576);

    TestHost host;
    const auto* plugin = host.create (builtFactory(), "com.quillmoor.corvaneamp");
    ASSERT_NE (plugin, nullptr);
    const auto* gui = extension<clap_plugin_gui> (plugin, CLAP_EXT_GUI);
    const auto* params = extension<clap_plugin_params> (plugin, CLAP_EXT_PARAMS);
    ASSERT_NE (gui, nullptr);
    ASSERT_NE (params, nullptr);
    const auto delay = idNamed (plugin, "Delay Mix"), cabOn = idNamed (plugin, "Cabinet");
    ASSERT_NE (delay, CLAP_INVALID_ID);
    ASSERT_NE (cabOn, CLAP_INVALID_ID);
    ASSERT_TRUE (host.activate (plugin, 48000.0, 256, 256));
    {
        // The host sets the delay to 0 and the cabinet off, as a project would.
        InputEvents in;
        in.addValue (0, delay, 0.0);
        in.addValue (0, cabOn, 0.0);
        OutputEvents ignored;
        params->flush (plugin, in.clap(), ignored.clap());
        host.pump (plugin, 50);
    }
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin, &width, &height));
    ASSERT_TRUE (showIn (plugin, *gui, parent));
    host.pump (plugin, 500);
    XSync (display, False);

    const auto move = [&] (juce::Point<float> stagePoint) {
        const auto p = onStage ((int) width, (int) height, stagePoint);
        XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
        XSync (display, False);
        host.pump (plugin, 40);
    };
    const auto button = [&] (bool down) {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XSync (display, False);
        host.pump (plugin, 100);
    };
    const auto gestures = [&] (clap_id id, OutputEvents& out) {
        params->flush (plugin, nullptr, out.clap());
        int begins = 0, ends = 0;
        for (size_t i = 0; i < out.count; ++i)
            if (out.received[i].id == id)
            {
                begins += out.received[i].type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? 1 : 0;
                ends += out.received[i].type == CLAP_EVENT_PARAM_GESTURE_END ? 1 : 0;
            }
        return std::pair { begins, ends };
    };

    // DELAY pulled up through its travel: one gesture, and the host's value follows.
    move ({ 1082.0f, 880.0f });
    button (true);
    for (int dy = 8; dy <= 80; dy += 8)
        move ({ 1082.0f, 880.0f - (float) dy });
    button (false);
    OutputEvents out;
    EXPECT_TRUE (pumpUntil (
        host, plugin, [&] { return valueOf (plugin, delay) > 30.0; }, 5000, 20))
        << "the host's delay mix: " << valueOf (plugin, delay);
    // The release may reach the plug-in after the value on a loaded machine: its end is waited for.
    std::pair<int, int> heard;
    EXPECT_TRUE (pumpUntil (
        host, plugin, [&] {
            heard = gestures (delay, out);
            return heard.second > 0;
        },
        5000, 20));
    EXPECT_EQ (heard.first, 1);
    EXPECT_EQ (heard.second, 1);

    // The cabinet screen dragged across cabinets with the cabinet off: on at the release.
    EXPECT_LT (valueOf (plugin, cabOn), 0.5);
    move ({ 1250.0f, 803.0f });
    button (true);
    for (int dx = 10; dx <= 60; dx += 10)
        move ({ 1250.0f + (float) dx, 803.0f });
    EXPECT_LT (valueOf (plugin, cabOn), 0.5) << "nothing chosen before the release";
    button (false);
    EXPECT_TRUE (pumpUntil (
        host, plugin, [&] { return valueOf (plugin, cabOn) > 0.5; }, 5000, 20));
    host.pump (plugin, 500);
    XSync (display, False);
    qmtest::saveShot (qmtest::grabWindow (display, (unsigned long) qmtest::onlyChildOf (display, parent)), "CorvaneAmp-clap-controls");

    closeEditor (host, plugin, *gui);
}
} // namespace
