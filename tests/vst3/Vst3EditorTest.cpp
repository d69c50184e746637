// Every amp's editor opened, drawn and closed by JUCE's VST3 hosting of the built bundle, in
// a desktop window on a private X server, as a host's plug-in window shows it.

#include "vst3/HostedEditor.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/HostWindow.h"
#include "support/ui/WindowGrab.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <set>

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
/** The distinct colours on a 7-pixel grid of the window as the X server holds it, the
    plug-in's embedded window included. */
std::set<unsigned long> coloursOf (Display* display, Window window)
{
    std::set<unsigned long> colours;
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return colours;
    if (XImage* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap))
    {
        for (int y = 0; y < image->height; y += 7)
            for (int x = 0; x < image->width; x += 7)
                colours.insert (XGetPixel (image, x, y));
        XDestroyImage (image);
    }
    return colours;
}

TEST (Vst3Editors, EveryAmpsEditorOpensDrawsAndClosesInTheHostsWindow)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, QM_VST3_BUNDLE);
    ASSERT_EQ (found.size(), 6);

    qmtest::HostWindow hostWindow;
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    auto* loop = juce::MessageManager::getInstance();
    for (const auto* description : found)
    {
        SCOPED_TRACE (description->name);
        juce::String error;
        auto plugin = format.createInstanceFromDescription (*description, 48000.0, 256, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (48000.0, 256);
        {
            // The host's plug-in window: a top-level window holding the editor.
            qmtest::PluginWindow window (*plugin, description->name);
            auto* editor = window.editor();
            ASSERT_NE (editor, nullptr);
            window.show();
            loop->runDispatchLoopUntil (600);
            EXPECT_GT (editor->getWidth(), 100);
            EXPECT_GT (editor->getHeight(), 100);
            auto* peer = window.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto xWindow = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
            // Painting runs from the framework's timers in the plug-in, so pixels mean they ran.
            std::set<unsigned long> colours;
            for (int attempt = 0; attempt < 100 && colours.size() < 2; ++attempt)
            {
                loop->runDispatchLoopUntil (100);
                XSync (display, False);
                colours = coloursOf (display, xWindow);
            }
            EXPECT_GE (colours.size(), 2u) << "the editor never painted";

            window.close (100);
        }
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        plugin->releaseResources();
        plugin.reset();
        loop->runDispatchLoopUntil (50);
    }
}
} // namespace
