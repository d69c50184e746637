// The editor of every amp in the built CLAP file embedded in a host's X11 window, on a
// private X server when the test has no display of its own.

#include "ClapEditorWindow.h"
#include "ClapTestHost.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/HostWindow.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>

namespace
{
using namespace clapHost;

using qmtest::ScopedDisplay;

std::vector<Window> childrenOf (Display* display, Window parent)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree (display, parent, &root, &up, &children, &count) != 0)
    {
        result.assign (children, children + count);
        XFree (children);
    }
    return result;
}

class ClapGui : public ::testing::TestWithParam<const char*>
{
};

TEST_P (ClapGui, EditorLivesInTheHostsWindowAndPaintsThroughTheHostsLoop)
{
    ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    // The amps start on the factory folder the build writes, in a home of the test's own.
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));

    // Like any host, this one keeps X errors (of its own or of a plug-in's connection) from
    // ending the process; a plug-in installs no process-wide handler of its own.
    qmtest::HostWindow hostWindow ({ .quietErrors = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    const Window parent = hostWindow.openParent (1200, 900);

    {
        TestHost host;
        const auto* plugin = host.create (builtFactory(), GetParam());
        ASSERT_NE (plugin, nullptr);
        const auto* gui = extension<clap_plugin_gui> (plugin, CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);

        EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, true));
        EXPECT_FALSE (gui->is_api_supported (plugin, "cocoa", false));
        const char* api = nullptr;
        bool floating = true;
        ASSERT_TRUE (gui->get_preferred_api (plugin, &api, &floating));
        EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
        EXPECT_FALSE (floating);

        const std::set<int> fdsBefore (host.fds.begin(), host.fds.end());
        ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->create (plugin, CLAP_WINDOW_API_X11, false)) << "a second editor for one plug-in";
        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (plugin, &width, &height));
        EXPECT_GT (width, 0u);
        EXPECT_GT (height, 0u);

        ASSERT_TRUE (showIn (plugin, *gui, parent));

        // The framework's window requests reach the server as the host's loop serves its
        // connection; on a loaded machine that may take long, so each state is waited for.
        std::vector<Window> children;
        XWindowAttributes attributes {};
        const auto editorWindow = [&] {
            XSync (display, False);
            children = childrenOf (display, parent);
            return children.size() == 1u && XGetWindowAttributes (display, children[0], &attributes) != 0;
        };
        pumpUntil (host, plugin, [&] {
            return editorWindow() && attributes.map_state == IsViewable && (uint32_t) attributes.width == width
                   && (uint32_t) attributes.height == height;
        });

        // The framework's X11 connection is served by the host's loop.
        EXPECT_GT (host.fds.size(), fdsBefore.size());

        ASSERT_EQ (children.size(), 1u) << "the editor is not inside the host's window";
        ASSERT_NE (XGetWindowAttributes (display, children[0], &attributes), 0);
        EXPECT_EQ ((uint32_t) attributes.width, width);
        EXPECT_EQ ((uint32_t) attributes.height, height);
        EXPECT_EQ (attributes.map_state, IsViewable);

        // Painting on Linux runs from the framework's timer, so pixels mean timers fired.
        std::set<unsigned long> colours;
        pumpUntil (
            host, plugin, [&] {
                if (XImage* image = XGetImage (display, children[0], 0, 0, (unsigned) attributes.width,
                                               (unsigned) attributes.height, AllPlanes, ZPixmap))
                {
                    colours.clear();
                    for (int y = 0; y < image->height; y += 7)
                        for (int x = 0; x < image->width; x += 7)
                            colours.insert (XGetPixel (image, x, y));
                    XDestroyImage (image);
                }
                return colours.size() >= 2u;
            },
            60000, 100);
        EXPECT_GE (colours.size(), 2u) << "the editor never painted";

        EXPECT_TRUE (gui->hide (plugin));
        const auto editor = children[0];
        pumpUntil (host, plugin, [&] {
            XSync (display, False);
            return XGetWindowAttributes (display, editor, &attributes) == 0 || attributes.map_state != IsViewable;
        });
        EXPECT_NE (XGetWindowAttributes (display, editor, &attributes), 0) << "hiding destroyed the editor window";
        EXPECT_NE (attributes.map_state, IsViewable);

        gui->destroy (plugin);
        pumpUntil (host, plugin, [&] {
            XSync (display, False);
            return childrenOf (display, parent).empty();
        });
        EXPECT_TRUE (childrenOf (display, parent).empty()) << "the editor window outlived gui.destroy";
        plugin->destroy (plugin);
    }
}

INSTANTIATE_TEST_SUITE_P (SixAmps, ClapGui,
                          ::testing::Values ("com.quillmoor.varnelamp", "com.quillmoor.vintryamp", "com.quillmoor.ostrelamp",
                                             "com.quillmoor.kelbryamp", "com.quillmoor.tamselamp", "com.quillmoor.corvaneamp"),
                          [] (const auto& tested) { return juce::String (tested.param).fromLastOccurrenceOf (".", false, false).toStdString(); });
} // namespace
