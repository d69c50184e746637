// The Corvane editor in the built VST3 bundle through JUCE's hosting, in a window on a display
// of its own: the pointer resting on the compressor knob brings up the COMP tag over it.

#include "vst3/HostedEditor.h"
#include "appkit/Folders.h"
#include "support/JuceFixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/CorvaneTag.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/HostWindow.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
using namespace qmtest::corvaneTag;

// Takes the same tagShare measure twice, with the pointer away from the knob and then resting on
// it. It must be under 0.2 first and over 0.3 after, so a picture that never changes cannot pass
// both checks.
TEST (Vst3CorvaneSpots, RestingOnTheCompressorKnobShowsItsTag)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    juce::ScopedJuceInitialiser_GUI juce;
    // XTEST is asked for here because the pointer is moved with fake motion events on this
    // window's display connection.
    qmtest::HostWindow hostWindow ({ .xtest = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();

    juce::VST3PluginFormat format;
    const auto description = qmtest::bundledAmp (format, "CorvaneAmp");
    ASSERT_EQ (description.name, "CorvaneAmp");
    auto* loop = juce::MessageManager::getInstance();
    juce::String problem;
    auto plugin = format.createInstanceFromDescription (description, 48000.0, 256, problem);
    ASSERT_NE (plugin, nullptr) << problem;
    plugin->prepareToPlay (48000.0, 256);
    {
        qmtest::PluginWindow window (*plugin, "CorvaneAmp");
        auto* editor = window.editor();
        ASSERT_NE (editor, nullptr);
        // Fatal on a mismatch, since the crop and the pointer positions below are fixed pixels of
        // a 1024 x 576 editor.
        ASSERT_EQ (editor->getWidth(), 1024);
        window.showAt ({ 20, 20 });
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return editor->isShowing(); }));
        const auto xWindow = (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
        // The X window can be larger than the editor, so the grab is cut at the editor's offset
        // within it; positions in the result are then editor coordinates.
        const auto grabEditor = [&] {
            XSync (display, False);
            const auto whole = qmtest::grabWindow (display, xWindow);
            const auto at = window.getLocalPoint (editor, juce::Point<int>());
            return whole.getClippedImage ({ at.x, at.y, 1024, 576 });
        };
        // Takes editor coordinates and turns them into the screen coordinates XTEST expects. It
        // does not run the message loop, so the editor reacts only in the polling that follows.
        const auto move = [&] (juce::Point<int> p) {
            const auto global = editor->localPointToGlobal (p);
            XTestFakeMotionEvent (display, -1, global.x, global.y, CurrentTime);
            XSync (display, False);
        };

        // Away from every part first, until the cabin shows.
        move ({ 512, 150 });
        juce::Image before;
        // Waits up to 150 x 100 ms, about 15 s, and stops once under 60 % of the editor is near
        // black. On a timeout the last grab is used.
        for (int attempt = 0; attempt < 150; ++attempt)
        {
            loop->runDispatchLoopUntil (100);
            before = grabEditor();
            if (qmtest::shareNear (before, { 0, 0, 1024, 576 }, juce::Colours::black, 8) < 0.6)
                break;
        }
        EXPECT_LT (tagShare (before), 0.2) << "no tag before the pointer rests";

        move (compKnob());
        juce::Image after;
        double share = 0.0;
        // Up to about 5 s; the last grab and its share are what is saved and checked.
        for (int attempt = 0; attempt < 50 && share <= 0.3; ++attempt)
        {
            loop->runDispatchLoopUntil (100);
            after = grabEditor();
            share = tagShare (after);
        }
        qmtest::saveShot (after, "CorvaneAmp-vst3-comp-tag");
        EXPECT_GT (share, 0.3) << "the COMP tag over the knob";

        window.close (50);
    }
    // The editor's window is already gone here, before its plugin is released.
    plugin->releaseResources();
    plugin.reset();
    loop->runDispatchLoopUntil (50);
}
} // namespace
