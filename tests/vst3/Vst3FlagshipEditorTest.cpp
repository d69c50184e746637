// VarnelAmp's own editor as a VST3 host opens it: the built bundle through JUCE's VST3
// hosting, on a private 1280 x 1024 X server with a temporary home. The window's pixels as
// the server holds them show the editor's backdrop beside the level columns and the chrome
// bar's ink at the layout's places, and the IN column lights while the hosted amp plays a
// direct-input recording. A live shot inside the host writes its files and leaves the host's
// loop and the amp running.

#include "vst3/HostedEditor.h"
#include "appkit/Folders.h"
#include "vst3/HostedState.h"
#include "support/Fixtures.h"
#include "support/JuceFixtures.h"
#include "support/ScopedEnv.h"
#include "support/WavBytes.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/HostWindow.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Status) would clash with the names above.
#include <X11/Xlib.h>

namespace
{
const juce::Colour backdrop { 0xff08080d };

/** How many pixels of two grabs of one size differ by more than a little. */
int changedPixels (const juce::Image& a, const juce::Image& b)
{
    int changed = 0;
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
            changed += qmtest::near (a.getPixelAt (x, y), b.getPixelAt (x, y), 12) ? 0 : 1;
    return changed;
}

TEST (Vst3FlagshipEditor, OpensAtItsDesignSizeDrawsItsFaceAndTheInColumnFollowsThePlayedRecording)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    juce::ScopedJuceInitialiser_GUI juce;
    const auto* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (main == nullptr || main->userArea != juce::Rectangle<int> (0, 0, 1280, 1024))
        GTEST_SKIP() << "the display is not the private 1280 x 1024 server";

    juce::VST3PluginFormat format;
    const auto description = qmtest::bundledAmp (format, "VarnelAmp");
    ASSERT_EQ (description.name, "VarnelAmp");
    const auto* varnel = &description;

    const auto recording = qmtest::readWavFixture ("audio/di_guitar_lead.wav", 48000 * 3);
    ASSERT_EQ (recording.size(), (size_t) 48000 * 3);

    qmtest::HostWindow hostWindow;
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    Display* display = hostWindow.display();
    auto* loop = juce::MessageManager::getInstance();

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*varnel, 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 256);
    {
        qmtest::PluginWindow window (*plugin, "VarnelAmp");
        auto* editor = window.editor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 884);
        EXPECT_EQ (editor->getHeight(), 540);
        window.show();
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto xWindow = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();

        // Wait for the face: the backdrop in the gap between the IN column (x 2 .. 40) and the
        // block strip (from x 50).
        juce::Image idle;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            loop->runDispatchLoopUntil (100);
            XSync (display, False);
            idle = qmtest::grabWindow (display, xWindow);
            if (idle.isValid() && idle.getWidth() >= 884 && qmtest::near (idle.getPixelAt (45, 300), backdrop, 3))
                break;
        }
        ASSERT_TRUE (idle.isValid());
        qmtest::saveShot (idle, "vst3-varnelamp");
        // The gaps either side of the block strip (W = 880: the strip ends at 834, OUT starts at 844).
        for (const int y : { 100, 200, 300, 400, 470 })
        {
            EXPECT_TRUE (qmtest::colourNear (idle, 45, y, backdrop, 3));
            EXPECT_TRUE (qmtest::colourNear (idle, 839, y, backdrop, 3));
        }
        // The blocks fill the faceplate's place, (50, 70, W - 96, R) = (50, 70, 784, 416): the
        // outlines at its sides and bottom, the first row's titles within its 22 px header at y 72.
        const auto blocks = qmtest::inkBounds (idle, backdrop, 20, { 42, 71, 800, 420 });
        EXPECT_NEAR (blocks.getX(), 50, 3) << blocks.toString();
        EXPECT_NEAR (blocks.getRight(), 834, 3) << blocks.toString();
        EXPECT_GE (blocks.getY(), 72) << blocks.toString();
        EXPECT_LE (blocks.getY(), 72 + 13) << "the titles and outlines of the first row's 22 px header";
        EXPECT_NEAR (blocks.getBottom(), 486, 3) << blocks.toString();
        // The chrome bar (2, 2, 880, 68) carries ink across most of its width.
        const auto chromeInk = qmtest::inkBounds (idle, backdrop, 20, { 2, 2, 880, 68 });
        EXPECT_GT (chromeInk.getWidth(), 600) << chromeInk.toString();

        // Play the recording through the hosted amp while the editor's timers run.
        const juce::Rectangle<int> inColumn { 2, 84, 38, 400 };
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        int changed = 0;
        for (int at = 0; at + 256 <= (int) recording.size() && changed < 40; at += 256)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, recording.data() + at, 256);
            plugin->processBlock (block, midi);
            if ((at / 256) % 8 == 7)
            {
                loop->runDispatchLoopUntil (30);
                XSync (display, False);
                changed = changedPixels (idle.getClippedImage (inColumn), qmtest::grabWindow (display, xWindow, inColumn));
            }
        }
        EXPECT_GE (changed, 40) << "the IN column never lit";
        qmtest::saveShot (qmtest::grabWindow (display, xWindow), "vst3-varnelamp-playing");

        window.close (100);
    }
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    plugin->releaseResources();
    plugin.reset();
    loop->runDispatchLoopUntil (50);
}
TEST (Vst3FlagshipEditor, ALiveShotInsideTheHostWritesItsFilesAndTheHostRunsOnWithTheAmpPlaying)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::TempDir out;
    const juce::File shots (juce::String ((out.path() / "live").string()));
    const juce::File riff (juce::String ((out.path() / "pluck.wav").string()));
    ASSERT_TRUE (qmtest::writePluckWav (riff, 48000.0, 2.0));
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    qmtest::ScopedEnv at ("VARNELAMP_LIVE_SHOT", shots.getFullPathName().toStdString());
    qmtest::ScopedEnv di ("VARNELAMP_LIVE_SHOT_DI", riff.getFullPathName().toStdString());
    qmtest::ScopedEnv scale ("VARNELAMP_LIVE_SHOT_SCALE", "1");
    juce::ScopedJuceInitialiser_GUI juce;

    juce::VST3PluginFormat format;
    const auto description = qmtest::bundledAmp (format, "VarnelAmp");
    ASSERT_EQ (description.name, "VarnelAmp");
    const auto* varnel = &description;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*varnel, 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 256);
    // The server's atoms made first, as a desktop's would be.
    qmtest::HostWindow hostWindow;
    QM_HOST_WINDOW_OR_SKIP (hostWindow);
    auto* loop = juce::MessageManager::getInstance();
    {
        qmtest::PluginWindow window (*plugin, "VarnelAmp");
        auto* editor = window.editor();
        ASSERT_NE (editor, nullptr);
        window.show();

        // The host's own loop turns on through the shot and after it.
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return shots.getChildFile ("done.txt").existsAsFile(); }, 60000));
        EXPECT_EQ (shots.getChildFile ("done.txt").loadFileAsString(), "done");
        EXPECT_TRUE (shots.getChildFile ("live.png").existsAsFile());
        EXPECT_TRUE (shots.getChildFile ("live-16x9.png").existsAsFile());
        bool later = false;
        loop->callAsync ([&later] { later = true; });
        EXPECT_TRUE (qmtest::runMessageLoopUntil ([&] { return later; }, 5000)) << "the host's loop still runs";

        // The amp is the host's again: a block of the riff comes out as sound, not silence.
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        float loudest = 0.0f;
        for (int b = 0; b < 40; ++b)
        {
            for (int i = 0; i < 256; ++i)
            {
                const float v = qmtest::pluckAt (b * 256 + i, 48000.0);
                block.setSample (0, i, v);
                block.setSample (1, i, v);
            }
            plugin->processBlock (block, midi);
            loudest = std::max (loudest, block.getMagnitude (0, 256));
        }
        EXPECT_GT (loudest, 1.0e-3f);

        window.close (100);
    }
    plugin->releaseResources();
    plugin.reset();
    loop->runDispatchLoopUntil (50);
}

} // namespace
