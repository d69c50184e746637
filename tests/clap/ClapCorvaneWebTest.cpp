// The Corvane editor's web export in the CLAP test host: the built plug-in's editor, embedded in
// the host's X11 window on a private server with a temporary home, asked for the export through
// VARNELAMP_WEB_EXPORT, writes its document with the Corvane world and ends with "done.txt".

#include "ClapTestHost.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
using namespace clapHost;

TEST (ClapCorvaneWeb, TheHostedEditorsExportEndsWithDone)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    qmtest::TempDir dir;
    const auto folder = juce::File (dir.path().string()).getChildFile ("face");
    qmtest::ScopedEnv variable ("VARNELAMP_WEB_EXPORT", folder.getFullPathName().toStdString());

    const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1200, 700, 0, 0, 0);
    XMapWindow (display, parent);
    XSync (display, False);

    TestHost host;
    const auto* plugin = host.create (builtFactory(), "com.quillmoor.corvaneamp");
    ASSERT_NE (plugin, nullptr);
    const auto* gui = extension<clap_plugin_gui> (plugin, CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (host.activate (plugin, 48000.0, 256, 256));
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    clap_window window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (plugin, &window));
    ASSERT_TRUE (gui->show (plugin));
    // The posters wait for the software renderer's frames; the export takes minutes.
    EXPECT_TRUE (pumpUntil (
        host, plugin, [&] { return folder.getChildFile ("done.txt").existsAsFile(); }, 600000, 100));

    const auto doc = juce::JSON::parse (folder.getChildFile ("places.json"));
    ASSERT_TRUE (doc.isObject());
    EXPECT_EQ (doc["emblemFace"].size(), 48);
    EXPECT_EQ ((int) doc["world"]["gears"], 2);
    EXPECT_EQ (doc["world"]["lever"]["names"].size(), 3);
    EXPECT_EQ (doc["posters"].size(), 3);
    EXPECT_TRUE (folder.getChildFile ("still.webp").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("cabin.webp").existsAsFile());

    gui->destroy (plugin);
    host.pump (plugin, 100);
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    XSetErrorHandler (previousHandler);
}
} // namespace
