// VintryAmp's cockpit opened and closed as a host does it, under the sanitizers: made by
// createEditor on a real amp, shown on the test's display with its sky drawing frames on Mesa's
// software renderer, its channel moved by the host and its sky switched to the CPU star field
// and back, then closed, twenty times over. The GL context and its sky are made and released
// each time; a use after free or a leak on any of those paths is what the sanitizer run catches.

#include "amps/vintry/GlSky.h"
#include "amps/vintry/VintryEditor.h"
#include "processor/AmpProcessor.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ui/DisplayTest.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace
{
/** Keeps the GL libraries the sky's context loaded mapped until the process ends, so that a
    leak inside them still names its library for the sanitizer runs' suppressions. */
void keepGlLibrariesMapped()
{
    for (const char* name : { "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so" })
        dlopen (name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

/** Turns the message loop until the condition holds, for at most this long. */
bool turnUntil (const std::function<bool()>& done, int timeoutMs)
{
    auto* loop = juce::MessageManager::getInstance();
    for (int waited = 0; waited < timeoutMs && ! done(); waited += 20)
        loop->runDispatchLoopUntil (20);
    return done();
}
} // namespace

TEST (VintryEditorLifetime, TheCockpitOpensFliesSwitchesAndClosesTwentyTimes)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp played (products::vintry(), 48000.0, 256, QM_TEST_FACTORY_DIR);
    auto& processor = *played.processor;
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* cockpit = dynamic_cast<vintry::VintryEditor*> (editor.get());
        ASSERT_NE (cockpit, nullptr);
        {
            juce::DocumentWindow window ("VintryAmp", juce::Colours::black, 0, true);
            window.setUsingNativeTitleBar (true);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);

            // A few frames of the GL sky; a loaded machine's software renderer is slow to start.
            ASSERT_NE (cockpit->glSky, nullptr) << "the test display offers GL";
            EXPECT_TRUE (turnUntil ([&] { return cockpit->glSky != nullptr && cockpit->glSky->framesDrawn() >= 3; }, 60000));
            ASSERT_NE (cockpit->glSky, nullptr);
            EXPECT_FALSE (cockpit->glSky->hasFailed());
            keepGlLibrariesMapped();

            // The host moves the channel under it; the sky goes to the CPU and comes back.
            ASSERT_NE (cockpit->channels(), nullptr);
            auto* channel = processor.parameters().getParameter (cockpit->channels()->channelLineup().channelParameterId);
            ASSERT_NE (channel, nullptr);
            channel->setValueNotifyingHost (channel->convertTo0to1 ((float) (round % 4)));
            cockpit->setSkyKind (1);
            EXPECT_EQ (cockpit->glSky, nullptr);
            turnUntil ([] { return false; }, 100);
            cockpit->setSkyKind (0);
            ASSERT_NE (cockpit->glSky, nullptr);
            EXPECT_TRUE (turnUntil ([&] { return cockpit->glSky != nullptr && cockpit->glSky->framesDrawn() >= 1; }, 60000));

            window.setVisible (false);
            window.clearContentComponent();
        }
        editor.reset();
        turnUntil ([] { return false; }, 40);
    }
    // The sky's last check after its start (a timer on a weak reference) runs out before the
    // framework goes, which would otherwise leave its callback behind.
    turnUntil ([] { return false; }, 1200);
}
