// The Tamsel, Ostrel and Kelbry amps' dashboard editor as a VST3 host opens it: the built
// bundle through JUCE's VST3 hosting, on a private 1280 x 1024 X server with a temporary home.
// The window's pixels as the server holds them show the factory folder's dashboard picture
// below the glass, and a scene (not black) in the glass.

#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/FaceMatch.h"
#include "support/ui/ScopedDisplay.h"
#include "support/ui/SceneGlass.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>

namespace
{
TEST (Vst3DashboardEditors, EachOpensItsDashboardAndGlassInTheHostsWindow)
{
    qmtest::ScopedDisplay screen;
    if (! screen.available)
        GTEST_SKIP() << "no X display and no Xvfb";
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    juce::ScopedJuceInitialiser_GUI juce;
    const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (main == nullptr || main->userArea != juce::Rectangle<int> (0, 0, 1280, 1024))
        GTEST_SKIP() << "the display is not the private 1280 x 1024 server";

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, QM_VST3_BUNDLE);
    Display* display = qmtest::openDisplayPatiently();
    ASSERT_NE (display, nullptr);
    auto* loop = juce::MessageManager::getInstance();

    for (const juce::String name : { "TamselAmp", "OstrelAmp", "KelbryAmp" })
    {
        SCOPED_TRACE (name);
        const juce::PluginDescription* description = nullptr;
        for (const auto* d : found)
            if (d->name == name)
                description = d;
        ASSERT_NE (description, nullptr);
        const auto dashboard = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, name, "dashboard.webp");
        ASSERT_TRUE (dashboard.isValid());

        juce::String error;
        auto plugin = format.createInstanceFromDescription (*description, 48000.0, 256, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (48000.0, 256);
        {
            juce::DocumentWindow window (name, juce::Colours::black, 0, true);
            window.setUsingNativeTitleBar (true);
            auto* editor = plugin->createEditorIfNeeded();
            ASSERT_NE (editor, nullptr);
            // The console's opening size, the stage's aspect.
            EXPECT_EQ (editor->getWidth(), 1024);
            EXPECT_EQ (editor->getHeight(), 576);
            window.setContentNonOwned (editor, true);
            window.setVisible (true);
            auto* peer = window.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto xWindow = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();

            // The stage fills the width at 1024 / 1672; the glass is the top 418 units of it.
            const juce::Rectangle<int> stage (0, 0, 1024, 576);
            const juce::Rectangle<int> below (0, 262, 1024, 314), glass (0, 0, 1024, 250);
            juce::Image grab;
            // The scene's world may fail to build on this GL; the glass then falls to its "1993"
            // view after a window of a second.
            double like = 0.0, dark = 1.0;
            for (int attempt = 0; attempt < 150 && (like < 0.5 || dark >= 0.9); ++attempt)
            {
                loop->runDispatchLoopUntil (100);
                XSync (display, False);
                grab = qmtest::grabWindow (display, xWindow);
                like = qmtest::shareLike (grab, below, dashboard, stage, 40);
                dark = qmtest::shareNear (grab, glass, juce::Colours::black, 6);
            }
            ASSERT_TRUE (grab.isValid());
            qmtest::saveShot (grab, name + "-vst3");
            EXPECT_GE (like, 0.5) << "the dashboard does not show below the glass";
            EXPECT_LT (dark, 0.9) << "the glass shows nothing";
            EXPECT_EQ (qmtest::worldInGlass (grab, glass, name), "") << "the amp's own world in the glass";

            window.setVisible (false);
            window.clearContentComponent();
            delete editor;
            loop->runDispatchLoopUntil (100);
        }
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        plugin->releaseResources();
        plugin.reset();
        loop->runDispatchLoopUntil (50);
    }
    XCloseDisplay (display);
}
} // namespace
