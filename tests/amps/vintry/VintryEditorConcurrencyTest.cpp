// The Vintry editor's sky while it draws on the GL context's render thread, under
// ThreadSanitizer: the message thread flips the lit flag through the window menu, moves the
// lever, steers, lowers and raises the render scale and resizes the editor, while a host's
// audio thread plays the amp whose levels the lit sky hears. Every value the render thread
// reads is handed over atomically; a plain read of one of them is what the sanitizer catches.

#include "amps/vintry/VintryEditor.h"
#include "appkit/SettingsStore.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ui/DisplayTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
void chooseLit (vintry::VintryEditor& e)
{
    juce::PopupMenu menu;
    e.addWindowSections (menu);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Lit by the guitar" && it.getItem().action != nullptr)
            it.getItem().action();
}
} // namespace

TEST (VintryEditorConcurrency, TheLitFlagLeverSteeringScaleAndSizeChangeWhileTheSkyDrawsAndTheAmpPlays)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    // The software renderer draws on the render thread itself: its own worker threads, whose
    // sharing the sanitizer cannot see through, stay out of the run.
    setenv ("LP_NUM_THREADS", "0", 1);
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp played (products::vintry(), 48000.0, 256, QM_TEST_FACTORY_DIR);
    mirelka::appkit::SettingsStore::storeFor (juce::String (products::vintry().name)).set ("stars", "opengl");
    vintry::VintryEditor e (*played.processor);
    if (e.glFailed)
        GTEST_SKIP() << "this display offers no GL";
    e.addToDesktop (0);
    e.setVisible (true);
    auto* loop = juce::MessageManager::getInstance();
    for (int waited = 0; waited < 60000 && (e.glSky == nullptr || e.glSky->framesDrawn() < 2); waited += 20)
        loop->runDispatchLoopUntil (20);
    ASSERT_NE (e.glSky, nullptr);
    ASSERT_GE (e.glSky->framesDrawn(), 2) << "the sky draws on the render thread";

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        int n = 0;
        while (! stop.load())
            played.play (4, [&n] (int i) { return 0.4f * std::sin ((float) (i + n) * 0.05f); });
    });
    const int before = e.glSky->framesDrawn();
    for (int round = 0; round < 40; ++round)
    {
        chooseLit (e);
        ASSERT_TRUE (e.channelKey (juce::KeyPress ('1' + round % 4, {}, (juce::juce_wchar) ('1' + round % 4))));
        e.steering.set (face::Steering::keys, (float) (round % 3) - 1.0f);
        e.judgeSkyFrames (round % 8 < 4 ? 12.0f : 1.0f, 60);
        e.setSize (1024 + 8 * (round % 5), 576 + 4 * (round % 5));
        loop->runDispatchLoopUntil (20);
        ASSERT_NE (e.glSky, nullptr);
    }
    for (int waited = 0; waited < 30000 && e.glSky->framesDrawn() < before + 10; waited += 20)
        loop->runDispatchLoopUntil (20);
    stop = true;
    audio.join();
    EXPECT_GE (e.glSky->framesDrawn(), before + 10);
    EXPECT_FALSE (e.glSky->hasFailed());
    e.removeFromDesktop();
}
