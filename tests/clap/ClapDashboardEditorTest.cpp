// The Tamsel, Ostrel and Kelbry amps' dashboard editor in the CLAP test host, embedded in the
// host's X11 window on a private 1280 x 1024 server with a temporary home: the size it asks
// for, the factory folder's dashboard picture below the glass and a scene in the glass.
// VintryAmp's cockpit the same way: its picture below the glass and a sky that moves.

#include "ClapEditorWindow.h"
#include "ClapTestHost.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/CockpitGlass.h"
#include "support/ui/CorvaneGlass.h"
#include "support/ui/FaceMatch.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/HostWindow.h"
#include "support/ui/SceneGlass.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <optional>
#include <string>


namespace
{
using namespace clapHost;

/** The plug-in's "Stereo Mode" as the host reads it, or -1 when it has none. */
double stereoModeOf (const clap_plugin* plugin)
{
    const auto* params = extension<clap_plugin_params> (plugin, CLAP_EXT_PARAMS);
    for (uint32_t i = 0; params != nullptr && i < params->count (plugin); ++i)
    {
        clap_param_info info {};
        double value = -1.0;
        if (params->get_info (plugin, i, &info) && std::string (info.name) == "Stereo Mode")
            return params->get_value (plugin, info.id, &value) ? value : -1.0;
    }
    return -1.0;
}

TEST (ClapDashboardEditors, EachOpensItsDashboardAndGlassInTheHostsWindow)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));

    qmtest::HostWindow hostWindow ({ .privateScreen = true, .quietErrors = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    const Window parent = hostWindow.openParent (1200, 700);

    const struct
    {
        const char* id;
        const char* name;
    } amps[] = { { "com.quillmoor.tamselamp", "TamselAmp" }, { "com.quillmoor.ostrelamp", "OstrelAmp" }, { "com.quillmoor.kelbryamp", "KelbryAmp" } };
    for (const auto& amp : amps)
    {
        SCOPED_TRACE (amp.name);
        const auto dashboard = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, amp.name, "dashboard.webp");
        ASSERT_TRUE (dashboard.isValid());
        TestHost host;
        const auto* plugin = host.create (builtFactory(), amp.id);
        ASSERT_NE (plugin, nullptr);
        const auto* gui = extension<clap_plugin_gui> (plugin, CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
        ASSERT_TRUE (host.activate (plugin, 48000.0, 256, 256));

        const double mode = stereoModeOf (plugin);
        ASSERT_GE (mode, 0.0) << "the host sees the stereo mode";
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));
        EXPECT_EQ (width, 1024u);
        EXPECT_EQ (height, 576u);

        const auto child = (Window) embedEditor (host, plugin, *gui, display, parent);
        ASSERT_NE (child, 0u) << "the editor is not inside the host's window";

        const juce::Rectangle<int> stage (0, 0, 1024, 576);
        const juce::Rectangle<int> below (0, 262, 1024, 314), glass (0, 0, 1024, 250);
        juce::Image grab;
        // The scene's world may fail to build on this GL; the glass then falls to its "1993"
        // view after a window of a second. Until the world has joined the frames the glass
        // shows the still picture.
        double like = 0.0, dark = 1.0;
        pumpUntil (
            host, plugin, [&] {
                XSync (display, False);
                grab = qmtest::grabWindow (display, child);
                like = qmtest::shareLike (grab, below, dashboard, stage, 40);
                dark = qmtest::shareNear (grab, glass, juce::Colours::black, 6);
                return like >= 0.5 && dark < 0.9 && qmtest::worldInGlass (grab, glass, amp.name).empty();
            },
            60000, 100);
        ASSERT_TRUE (grab.isValid());
        qmtest::saveShot (grab, juce::String (amp.name) + "-clap");
        EXPECT_GE (like, 0.5) << "the dashboard does not show below the glass";
        EXPECT_LT (dark, 0.9) << "the glass shows nothing";
        EXPECT_EQ (qmtest::worldInGlass (grab, glass, amp.name), "") << "the amp's own world in the glass";
        // A plug-in's console leaves the stereo mode as the host has it: no first run.
        EXPECT_EQ (stereoModeOf (plugin), mode);

        closeEditor (host, plugin, *gui);
        EXPECT_FALSE (juce::File (home.path().string()).getChildFile (".config/" + juce::String (amp.name) + ".settings").exists())
            << "a plug-in writes no program settings";
    }
}
TEST (ClapDashboardEditors, VintryOpensItsCockpitWithAMovingSkyInTheHostsWindow)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));

    qmtest::HostWindow hostWindow ({ .privateScreen = true, .quietErrors = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    const Window parent = hostWindow.openParent (1200, 700);
    const auto cockpit = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, "VintryAmp", "cockpit.webp");
    ASSERT_TRUE (cockpit.isValid());

    TestHost host;
    const auto* plugin = host.create (builtFactory(), "com.quillmoor.vintryamp");
    ASSERT_NE (plugin, nullptr);
    const auto* gui = extension<clap_plugin_gui> (plugin, CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (host.activate (plugin, 48000.0, 256, 256));

    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin, &width, &height));
    EXPECT_EQ (width, 1024u);
    EXPECT_EQ (height, 576u);
    const auto child = (Window) embedEditor (host, plugin, *gui, display, parent);
    ASSERT_NE (child, 0u) << "the editor is not inside the host's window";

    const juce::Rectangle<int> stage (0, 0, 1024, 576);
    juce::Image grab;
    qmtest::CockpitView view;
    pumpUntil (
        host, plugin, [&] {
            XSync (display, False);
            grab = qmtest::grabWindow (display, child);
            view = qmtest::viewOfCockpit (grab, stage, cockpit);
            return view.like >= 0.5 && view.dark < 0.9;
        },
        60000, 100);
    ASSERT_TRUE (grab.isValid());
    qmtest::saveShot (grab, "VintryAmp-clap");
    EXPECT_GE (view.like, 0.5) << "the cockpit does not show below the glass";
    EXPECT_LT (view.dark, 0.9) << "the glass shows nothing";
    // Half a second later the sky has flown on: the still picture never moves, and its dark nebula
    // lies within tolerance of the flying sky's over most of the glass, so this is what tells them apart.
    // A loaded machine's software GL may miss one such interval, so it is asked a few times.
    double moved = 0.0;
    for (int pair = 0; pair < 20 && moved <= 0.003; ++pair)
    {
        host.pump (plugin, 500);
        XSync (display, False);
        const auto later = qmtest::grabWindow (display, child);
        moved = qmtest::shareMoved (grab, later, qmtest::cockpitGlassIn (stage), 16);
        grab = later;
    }
    EXPECT_GT (moved, 0.003) << "the sky stands still: " << moved;

    closeEditor (host, plugin, *gui);
}

/** The plug-in's parameter of this name as the host reads it, or -1 when it has none. */
double valueNamed (const clap_plugin* plugin, const std::string& name)
{
    const auto* params = extension<clap_plugin_params> (plugin, CLAP_EXT_PARAMS);
    for (uint32_t i = 0; params != nullptr && i < params->count (plugin); ++i)
    {
        clap_param_info info {};
        double value = -1.0;
        if (params->get_info (plugin, i, &info) && std::string (info.name) == name)
            return params->get_value (plugin, info.id, &value) ? value : -1.0;
    }
    return -1.0;
}

// CorvaneAmp's cabin editor in the host's X11 window: once shown, its window rows hold the sky on OpenGL and its panel the factory folder's cabin art; the telegraph lever
// pulled to DIRTY through the X server sets the host's channel, and the sky leaves the storm.
TEST (ClapDashboardEditors, CorvaneShowsItsSkyAndItsLeverSwitchesTheHostsChannel)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    // The cabin's art in CLEAN's light (the second of the cabin's lights).
    const auto art = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, "CorvaneAmp", "dashboard_dirty.webp");
    ASSERT_TRUE (art.isValid());

    qmtest::HostWindow hostWindow ({ .xtest = true, .quietErrors = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    const Window parent = hostWindow.openParent (1200, 700);

    TestHost host;
    const auto* plugin = host.create (builtFactory(), "com.quillmoor.corvaneamp");
    ASSERT_NE (plugin, nullptr);
    const auto* gui = extension<clap_plugin_gui> (plugin, CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (host.activate (plugin, 48000.0, 256, 256));
    EXPECT_EQ (valueNamed (plugin, "Channel"), 0.0) << "CLEAN to begin with";
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin, &width, &height));
    // The Corvane editor's own size: the framework's generic editor has another.
    EXPECT_EQ (width, 1024u);
    EXPECT_EQ (height, 576u);
    const auto shown = juce::Time::getMillisecondCounterHiRes();
    const auto child = (Window) embedEditor (host, plugin, *gui, display, parent);
    ASSERT_NE (child, 0u) << "the editor is not inside the host's window";

    const juce::Rectangle<int> stage (0, 0, 1024, 576);
    juce::Image grab;
    qmtest::CorvaneView view;
    const auto look = [&] {
        XSync (display, False);
        grab = qmtest::grabWindow (display, child);
        view = qmtest::viewOfCorvane (grab, stage, art);
        return view.like >= 0.5 && view.sky.empty();
    };
    // The scene builds beside the frames on a software renderer; the cabin waits for it.
    pumpUntil (host, plugin, look, 60000, 100);
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - shown) / 1000.0;
    ASSERT_TRUE (grab.isValid());
    qmtest::saveShot (grab, "CorvaneAmp-clap");
    EXPECT_GE (view.like, 0.5) << "the cabin's panel does not show";
    EXPECT_EQ (view.sky, "") << "the sky on OpenGL in the window";
    // The wait is bounded by the 20 s the bench confirms on two cores; beside other GL tests
    // a loaded software renderer takes longer, so it is only recorded here.
    ::testing::Test::RecordProperty ("sky_seconds", std::to_string (seconds));

    // The lever's knob pressed on CLEAN and pulled down past DIRTY, in the root's coordinates.
    int left = 0, top = 0;
    Window through = 0;
    XTranslateCoordinates (display, child, DefaultRootWindow (display), 0, 0, &left, &top, &through);
    const double s = 1024.0 / 1672.0;
    const auto at = juce::Point<double> (210.0 * s, 842.0 * s).roundToInt().translated (left, top);
    const auto move = [&] (juce::Point<int> p) {
        XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
        XSync (display, False);
        host.pump (plugin, 40);
    };
    const double storm = view.brightness;
    move (at);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XSync (display, False);
    host.pump (plugin, 100);
    for (int dy = 4; dy <= 40; dy += 4)
        move (at.translated (0, dy));
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
    EXPECT_TRUE (pumpUntil (
        host, plugin, [&] { return valueNamed (plugin, "Channel") == 1.0; }, 10000, 50))
        << "the host's channel follows the lever: " << valueNamed (plugin, "Channel");
    pumpUntil (
        host, plugin, [&] {
            look();
            return view.brightness >= storm + 40.0;
        },
        30000, 100);
    qmtest::saveShot (grab, "CorvaneAmp-clap-dirty");
    EXPECT_GE (view.brightness, storm + 40.0) << "the sky stays in the storm";

    closeEditor (host, plugin, *gui);
}
// CorvaneAmp's cabin editor in the host's X11 window on bad ground: on a display without GLX,
// and with the art folder override holding undecodable wheels, it still opens the CPU
// cabin (the panel as the art has it, the window neither black nor the sky on OpenGL), and the
// lever still sets the host's channel.
void corvaneOnTheCpu (bool glx)
{
    qmtest::ScopedDisplay screen (glx);
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    qmtest::TempDir dir;
    const juce::File artDir (juce::String (dir.path().string()));
    // Both lights' wheels: a software renderer's world opens settled in the storm, whose light
    // is the dirty set's, and the clean one is not read until the calm.
    for (const char* name : { "wheel_clean.webp", "wheel_dirty.webp" })
        ASSERT_TRUE (artDir.getChildFile (name).replaceWithText ("RIFF not a picture"));
    qmtest::ScopedEnv artOverride ("HALVOR_ART_DIR", glx ? std::optional<std::string> (artDir.getFullPathName().toStdString()) : std::nullopt);
    // The cabin's art in CLEAN's light (the second of the cabin's lights).
    const auto art = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, "CorvaneAmp", "dashboard_dirty.webp");
    ASSERT_TRUE (art.isValid());

    qmtest::HostWindow hostWindow ({ .xtest = true, .quietErrors = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    const Window parent = hostWindow.openParent (1200, 700);

    TestHost host;
    const auto* plugin = host.create (builtFactory(), "com.quillmoor.corvaneamp");
    ASSERT_NE (plugin, nullptr);
    const auto* gui = extension<clap_plugin_gui> (plugin, CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (host.activate (plugin, 48000.0, 256, 256));
    EXPECT_EQ (valueNamed (plugin, "Channel"), 0.0) << "CLEAN to begin with";
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (plugin, &width, &height));
    // The Corvane editor's own size: the framework's generic editor has another.
    EXPECT_EQ (width, 1024u);
    EXPECT_EQ (height, 576u);
    const auto shown = juce::Time::getMillisecondCounterHiRes();
    const auto child = (Window) embedEditor (host, plugin, *gui, display, parent);
    ASSERT_NE (child, 0u) << "the editor is not inside the host's window";

    const juce::Rectangle<int> stage (0, 0, 1024, 576);
    juce::Image grab;
    qmtest::CorvaneView view;
    double dark = 1.0;
    // Past the cabin's 3 s wait for a sky that cannot show.
    pumpUntil (
        host, plugin,
        [&] {
            XSync (display, False);
            grab = qmtest::grabWindow (display, child);
            view = qmtest::viewOfCorvane (grab, stage, art);
            dark = qmtest::shareNear (grab, qmtest::corvaneWindowIn (stage), juce::Colours::black, 8);
            return view.like >= 0.5 && dark <= 0.3 && juce::Time::getMillisecondCounterHiRes() - shown > 8000;
        },
        60000, 100);
    ASSERT_TRUE (grab.isValid());
    qmtest::saveShot (grab, glx ? "CorvaneAmp-clap-broken-wheel" : "CorvaneAmp-clap-no-glx");
    EXPECT_GE (view.like, 0.5) << "the CPU cabin's panel does not show";
    EXPECT_LT (dark, 0.3) << "the window is black";
    EXPECT_NE (view.sky, "") << "the sky on OpenGL cannot show here";

    // The lever's knob pressed on CLEAN and pulled down past DIRTY, in the root's coordinates.
    int left = 0, top = 0;
    Window through = 0;
    XTranslateCoordinates (display, child, DefaultRootWindow (display), 0, 0, &left, &top, &through);
    const double s = 1024.0 / 1672.0;
    const auto at = juce::Point<double> (210.0 * s, 842.0 * s).roundToInt().translated (left, top);
    const auto move = [&] (juce::Point<int> p) {
        XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
        XSync (display, False);
        host.pump (plugin, 40);
    };
    move (at);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XSync (display, False);
    host.pump (plugin, 100);
    for (int dy = 4; dy <= 40; dy += 4)
        move (at.translated (0, dy));
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
    EXPECT_TRUE (pumpUntil (
        host, plugin, [&] { return valueNamed (plugin, "Channel") == 1.0; }, 10000, 50))
        << "the host's channel follows the lever: " << valueNamed (plugin, "Channel");

    closeEditor (host, plugin, *gui);
}

TEST (ClapDashboardEditors, CorvaneOpensOnTheCpuWithoutGlx)
{
    corvaneOnTheCpu (false);
}

TEST (ClapDashboardEditors, CorvaneOpensOnTheCpuWithAnUndecodableWheel)
{
    corvaneOnTheCpu (true);
}
} // namespace
