// The Corvane editor's controls as a VST3 host sees them: the built bundle through JUCE's VST3
// hosting on a private X server, the pointer moved and pressed through XTEST. A drag of the
// DELAY fader reaches the host as one gesture of "Delay Mix"; with the cabinet off, a pick on
// the cabinet screen switches it on at the release.

#include "vst3/HostedEditor.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/HostWindow.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& amp, const juce::String& name)
{
    for (auto* p : amp.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

/** A stage point of the 1672 x 941 stage in the editor's window, letterboxed as the console fits it. */
juce::Point<int> onWindow (juce::Component& editor, juce::Point<float> stagePoint)
{
    const float w = (float) editor.getWidth(), h = (float) editor.getHeight();
    const float s = std::min (w / 1672.0f, h / 941.0f);
    const juce::Point<float> origin ((w - 1672.0f * s) / 2.0f, (h - 941.0f * s) / 2.0f);
    return editor.localPointToGlobal ((origin + stagePoint * s).roundToInt());
}

TEST (Vst3CorvaneControls, TheDelayFaderAndTheCabinetScreenReachTheHost)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::HostWindow hostWindow ({ .xtest = true });
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();

    juce::VST3PluginFormat format;
    const auto description = qmtest::bundledAmp (format, "CorvaneAmp");
    ASSERT_EQ (description.name, "CorvaneAmp");
    juce::String why;
    auto plugin = format.createInstanceFromDescription (description, 48000.0, 256, why);
    ASSERT_NE (plugin, nullptr) << why;
    plugin->prepareToPlay (48000.0, 256);
    auto* loop = juce::MessageManager::getInstance();
    auto* delay = parameterNamed (*plugin, "Delay Mix");
    auto* cabOn = parameterNamed (*plugin, "Cabinet");
    ASSERT_NE (delay, nullptr);
    ASSERT_NE (cabOn, nullptr);
    delay->setValueNotifyingHost (0.0f);
    cabOn->setValueNotifyingHost (0.0f);
    {
        qmtest::PluginWindow window (*plugin, "CorvaneAmp");
        auto* editor = window.editor();
        ASSERT_NE (editor, nullptr);
        window.showAt ({ 20, 20 });
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return editor->isShowing(); }));
        loop->runDispatchLoopUntil (500);

        const auto move = [&] (juce::Point<int> p) {
            XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
            XSync (display, False);
            loop->runDispatchLoopUntil (40);
        };
        const auto button = [&] (bool down) {
            XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
            XSync (display, False);
            loop->runDispatchLoopUntil (100);
        };

        // DELAY: pressed at its foot (the handle, at 0) and pulled up through its travel.
        qmtest::ParameterRecorder heard (*delay);
        const auto foot = onWindow (*editor, { 1082.0f, 897.0f });
        move (foot);
        button (true);
        for (int dy = 8; dy <= 80; dy += 8)
            move (onWindow (*editor, { 1082.0f, 897.0f - (float) dy }));
        button (false);
        EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return heard.ends > 0; }, 5000));
        EXPECT_EQ (heard.begins, 1) << "one gesture";
        EXPECT_EQ (heard.ends, 1);
        EXPECT_GT (delay->getValue(), 0.3f) << "the host's delay mix follows the fader";
        ASSERT_FALSE (heard.events.empty());
        EXPECT_EQ (heard.events.front(), "begin");
        EXPECT_EQ (heard.events.back(), "end");

        // The cabinet screen dragged from its handle across two cabinets: on at the release.
        EXPECT_LT (cabOn->getValue(), 0.5f);
        const auto grab = onWindow (*editor, { 1250.0f, 803.0f });
        move (grab);
        button (true);
        for (int dx = 10; dx <= 60; dx += 10)
            move (onWindow (*editor, { 1250.0f + (float) dx, 803.0f }));
        EXPECT_LT (cabOn->getValue(), 0.5f) << "nothing chosen before the release";
        button (false);
        EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return cabOn->getValue() > 0.5f; }, 5000))
            << "the pick switches the cabinet on";
        loop->runDispatchLoopUntil (500);
        XSync (display, False);
        qmtest::saveShot (qmtest::grabWindow (display, (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle()),
                          "CorvaneAmp-vst3-controls");

        window.close (100);
    }
    plugin->releaseResources();
    plugin.reset();
    loop->runDispatchLoopUntil (50);
}
} // namespace
