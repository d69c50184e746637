// The Corvane editor's web export in the CLAP test host: the built plug-in's editor, embedded in
// the host's X11 window on a private server with a temporary home, asked for the export through
// VARNELAMP_WEB_EXPORT, writes its document with the Corvane world and ends with "done.txt".

#include "ClapEditorWindow.h"
#include "ClapTestHost.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/HostWindow.h"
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

    qmtest::HostWindow hostWindow ({ .quietErrors = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    const Window parent = hostWindow.openParent (1200, 700);

    TestHost host;
    const auto* plugin = host.create (builtFactory(), "com.quillmoor.corvaneamp");
    ASSERT_NE (plugin, nullptr);
    const auto* gui = extension<clap_plugin_gui> (plugin, CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    ASSERT_TRUE (host.activate (plugin, 48000.0, 256, 256));
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (showIn (plugin, *gui, parent));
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

    closeEditor (host, plugin, *gui);
}
} // namespace
