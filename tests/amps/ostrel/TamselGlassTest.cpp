// TamselAmp's editor as a host opens it: createEditor on a prepared amp on the built test
// factory folder, shown in a desktop window on a private X server with the software renderer.
// The windscreen stays in its GPU view and draws the Titan world; a still read back from the
// scene shows the Titan sky's hues in its top rows, not the "1993" view's.

#include "amps/ostrel/OstrelEditor.h"
#include "gl/Gpu.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/SceneGlass.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
/** Runs the message loop until done says so or two minutes have passed. */
template <typename Done>
bool pumpUntil (Done&& done)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return true;
}

TEST (TamselGlass, TheEditorAHostOpensDrawsTheTitanWorld)
{
    qmtest::ScopedDisplay display;
    QM_SOFTWARE_GL_OR_SKIP (display);
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp played (products::tamsel(), 48000.0, 256, QM_TEST_FACTORY_DIR);
    std::unique_ptr<juce::AudioProcessorEditor> editor (played.processor->createEditor());
    auto* dashboard = dynamic_cast<ostrel::OstrelEditor*> (editor.get());
    ASSERT_NE (dashboard, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& glass = *dashboard->windscreen;

    // Frames come from the editor's render thread: wait for the scene's own frame to exist.
    ASSERT_TRUE (pumpUntil ([&] { return glass.renderSide.renderWidth.load() > 0 || glass.renderSide.failed.load(); }));
    const auto stats = glass.stats();
    EXPECT_EQ (stats.view, scenery::View::gpu);
    EXPECT_FALSE (stats.failed) << stats.status;
    EXPECT_GT (glass.renderSide.renderWidth.load(), 1);
    EXPECT_STREQ (glass.scene->name(), "Titan");

    glass.messageSide.captureRequested = true;
    ASSERT_TRUE (pumpUntil ([&] { return glass.renderSide.pixelsReady.load(); }));
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    {
        const juce::ScopedLock lock (glass.renderSide.pixelLock);
        pixels = glass.renderSide.pixels;
        width = glass.renderSide.pixelWidth;
        height = glass.renderSide.pixelHeight;
    }
    ASSERT_GT (width, 100);
    ASSERT_GT (height, 20);
    ASSERT_EQ (pixels.size(), (size_t) (width * height * 4));
    qmtest::saveShot (gpu::imageFromPixels (pixels, width, height), "TamselAmp-glass");

    // The top rows far from the sun and the planet: the sky's hues between its zenith and
    // horizon colours (about 25 and 31 degrees), saturated; the "1993" view has none of these.
    const double zenith = qmtest::hueOf (62, 36, 18), horizon = qmtest::hueOf (206, 138, 64);
    for (double share : { 0.04, 0.12, 0.9, 0.96 })
    {
        const int x = (int) (share * width), row = height - 1 - height / 60;
        const auto* p = &pixels[((size_t) row * (size_t) width + (size_t) x) * 4];
        const double hue = qmtest::hueOf (p[0], p[1], p[2]);
        EXPECT_GE (hue, zenith - 4.0) << share;
        EXPECT_LE (hue, horizon + 4.0) << share;
        EXPECT_GT ((std::max ({ p[0], p[1], p[2] }) - std::min ({ p[0], p[1], p[2] })) / (double) std::max<int> (1, std::max ({ p[0], p[1], p[2] })), 0.4) << share;
    }
    editor.reset();
}
} // namespace
