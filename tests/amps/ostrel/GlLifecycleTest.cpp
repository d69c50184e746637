// The editors' lifecycles as a host drives them, under the sanitizers: each amp's editor made by
// createEditor on a real amp that plays on a thread of its own, shown on the test's display, its
// scene drawing frames on Mesa's software renderer, its view and channel switched, then closed,
// ten times over. The dashboards' GL context is created, draws, is released and made again each
// time; a fault in any of those paths (a use after free, a leak, a race with the audio thread)
// is what the sanitizer runs catch.

#include "amps/ostrel/OstrelEditor.h"
#include "processor/AmpProcessor.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/gl/GlKit.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace
{
constexpr int rounds = 10;

/** Plays a quiet chord through the amp, block by block at about real time, on a thread of its
    own, for as long as it lives. */
class AudioThread
{
public:
    explicit AudioThread (AmpProcessor& amp) : processor (amp)
    {
        audio = std::thread ([this] {
            juce::AudioBuffer<float> buffer (1, 256);
            juce::MidiBuffer midi;
            int n = 0;
            while (! stop.load())
            {
                for (int i = 0; i < 256; ++i, ++n)
                    buffer.setSample (0, i, 0.1f * std::sin (0.0575f * (float) n) + 0.05f * std::sin (0.0862f * (float) n));
                processor.processBlock (buffer, midi);
                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (4));
            }
        });
    }
    ~AudioThread()
    {
        stop.store (true);
        audio.join();
    }

    std::atomic<int> blocks { 0 };

private:
    AmpProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread audio;
};

/** Turns the message loop until the condition holds, for at most this long. */
bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    auto* loop = juce::MessageManager::getInstance();
    for (int waited = 0; waited < timeoutMs && ! done(); waited += 20)
        loop->runDispatchLoopUntil (20);
    return done();
}

/** The editor in a window of its own on the test's display, as a host shows it. */
struct Shown
{
    explicit Shown (AmpProcessor& processor) : editor (processor.createEditor()), window ("editor", juce::Colours::black, 0, true)
    {
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
    }
    ~Shown()
    {
        window.setVisible (false);
        window.clearContentComponent();
        editor.reset();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::DocumentWindow window;
};

int channelOf (AmpProcessor& processor, const juce::String& id)
{
    auto* p = processor.parameters().getParameter (id);
    return p == nullptr ? -1 : (int) std::nearbyint (p->convertFrom0to1 (p->getValue()));
}

/** One dashboard product per test, so that the sanitizer runs (the thread one above all, whose
    software renderer is slow) run the products side by side. */
struct Console
{
    const char* name;
    const Product& (*product)();
};

void PrintTo (const Console& console, std::ostream* out)
{
    *out << console.name;
}

class DashboardGlConcurrency : public ::testing::TestWithParam<Console>
{
};

/** The cheapest open that still takes every step: the least size the editor allows, and the
    world drawn at the windscreen's lowest render scale from its first frame. It is kept in the
    GPU view, as it is for a musician who chose that view again: the sanitizer runs' slow
    software renderer would otherwise make it fall to the "1993" view during the test. */
void lean (Shown& shown, scenery::Windscreen& ws)
{
    auto& editor = *shown.editor;
    const auto* limits = editor.getConstrainer();
    ASSERT_NE (limits, nullptr);
    editor.setSize (limits->getMinimumWidth(), limits->getMinimumHeight());
    ASSERT_EQ (editor.getWidth(), limits->getMinimumWidth());
    ws.messageSide.maxScale = 0.5f;
    ws.messageSide.scale = 0.5f;
    ws.messageSide.keepsGpuView = true;
}

TEST_P (DashboardGlConcurrency, TheDashboardOpensDrawsSwitchesAndClosesTenTimesWhileTheAmpPlays)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    const Product* product = &GetParam().product();
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp played (*product, 48000.0, 256, QM_TEST_FACTORY_DIR);
    auto& processor = *played.processor;
    const AudioThread playing (processor);
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        Shown shown (processor);
        auto* console = dynamic_cast<ostrel::OstrelEditor*> (shown.editor.get());
        ASSERT_NE (console, nullptr);
        ASSERT_TRUE (console->paintsThroughGl()) << "the test display offers GL";
        auto& ws = *console->windscreen;
        lean (shown, ws);

        // Several frames of the world's scene. The software renderer's scene frames come a share
        // of a core apart (up to 2 s each), so five, not the thirty of a paced GPU; a loaded
        // machine's software renderer is slow to start, so the bound is generous.
        const unsigned first = ws.renderSide.ringWritten.load();
        ASSERT_TRUE (waitFor ([&] { return ws.renderSide.ringWritten.load() >= first + 5; }, 60000))
            << ws.renderSide.ringWritten.load() - first << " frames; " << ws.stats().status;
        EXPECT_FALSE (ws.stats().failed) << ws.stats().status;
        qmtest::keepGlLibrariesMapped();

        // The "1993" view, painted on the CPU until its camera has moved, and back to the
        // world's scene, drawing again.
        ws.setMode (scenery::View::cpu1993);
        EXPECT_TRUE (waitFor ([&] { return ws.stats().view == scenery::View::cpu1993; }, 10000)) << ws.stats().status;
        const double from = ws.messageSide.forward;
        EXPECT_TRUE (waitFor ([&] { return ws.messageSide.forward != from && ws.messageSide.cpuImage.isValid(); }, 60000))
            << "no moving \"1993\" frame";
        ws.setMode (scenery::View::gpu);
        const unsigned back = ws.renderSide.ringWritten.load();
        EXPECT_TRUE (waitFor ([&] { return ws.stats().view == scenery::View::gpu && ws.renderSide.ringWritten.load() > back + 2; }, 20000))
            << ws.stats().status;

        // The next channel, chosen as a host does; the amp's timer follows it under the editor.
        ASSERT_NE (console->channels(), nullptr);
        const auto& lineup = console->channels()->channelLineup();
        const int count = (int) lineup.channels.size();
        const int next = (channelOf (processor, lineup.channelParameterId) + 1) % count;
        auto* channel = processor.parameters().getParameter (lineup.channelParameterId);
        channel->setValueNotifyingHost (channel->convertTo0to1 ((float) next));
        EXPECT_TRUE (waitFor ([&] { return console->channels()->currentChannel() == next; }, 10000));
        const unsigned afterSwitch = ws.renderSide.ringWritten.load();
        EXPECT_TRUE (waitFor ([&] { return ws.renderSide.ringWritten.load() > afterSwitch + 2; }, 20000));
    }
    EXPECT_GT (playing.blocks.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (Consoles, DashboardGlConcurrency,
                          ::testing::Values (Console { "TamselAmp", &products::tamsel }, Console { "OstrelAmp", &products::ostrel },
                                             Console { "KelbryAmp", &products::kelbry }),
                          [] (const auto& tested) { return std::string (tested.param.name); });

#if defined(__SANITIZE_THREAD__)
/** The planted fault: while the dashboard draws, a thread that never synchronises with its
    render thread sets the world's gear, which the render thread sets every frame too. Ends the
    process with 0 when no report stopped it first. */
[[noreturn]] void raceTheRenderThread()
{
    {
        // A display of this process's own, whose X errors it answers itself.
        ::unsetenv ("DISPLAY");
        qmtest::ScopedDisplay screen;
        if (! screen.available)
            std::_Exit (0);
        qmtest::useSoftwareGl();
        juce::ScopedJuceInitialiser_GUI gui;
        qmtest::ScopedHome home;
        qmtest::PlayingAmp played (products::ostrel(), 48000.0, 256, QM_TEST_FACTORY_DIR);
        Shown shown (*played.processor);
        auto* console = dynamic_cast<ostrel::OstrelEditor*> (shown.editor.get());
        if (console == nullptr || ! console->paintsThroughGl())
            std::_Exit (0);
        auto& ws = *console->windscreen;
        lean (shown, ws);
        waitFor ([&] { return ws.renderSide.ringWritten.load() >= 3; }, 120000);
        std::atomic<bool> done { false };
        std::thread racer ([&] {
            // Relaxed reads only: an acquire would order the render thread's writes before ours.
            const unsigned from = ws.renderSide.ringWritten.load (std::memory_order_relaxed);
            for (int i = 0; ! done.load (std::memory_order_relaxed) && ws.renderSide.ringWritten.load (std::memory_order_relaxed) < from + 10; ++i)
                ws.scene->setGear (1 + (i & 1));
        });
        waitFor ([&] { return ws.renderSide.ringWritten.load() >= 13; }, 120000);
        done = true;
        racer.join();
    }
    std::_Exit (0);
}
#endif

// The thread sanitizer run reaches the dashboard's render thread: a race planted against it
// is reported. The plant runs in a process of its own that its first report ends.
TEST (PlantedRenderThreadRace, ThreadSanitizerReportsAWriteOffTheRenderThread)
{
#if ! defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "only a ThreadSanitizer build sees the planted race";
#else
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const char* before = std::getenv ("TSAN_OPTIONS");
    const std::string kept = before != nullptr ? before : "";
    setenv ("TSAN_OPTIONS", (kept + ":halt_on_error=1:exitcode=66").c_str(), 1);
    EXPECT_EXIT (raceTheRenderThread(), ::testing::ExitedWithCode (66), "ThreadSanitizer: data race.*Windscreen::renderFrame");
    if (before != nullptr)
        setenv ("TSAN_OPTIONS", kept.c_str(), 1);
    else
        unsetenv ("TSAN_OPTIONS");
#endif
}

TEST (FlagshipGlConcurrency, TheEditorOpensAndClosesTenTimesWhileTheAmpPlays)
{
    qmtest::ScopedDisplay screen;
    QM_SOFTWARE_GL_OR_SKIP (screen);
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp played (products::varnel(), 48000.0, 256, QM_TEST_FACTORY_DIR);
    auto& processor = *played.processor;
    const AudioThread playing (processor);
    auto* reverb = processor.parameters().getParameter ("reverb_on");
    ASSERT_NE (reverb, nullptr);
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        Shown shown (processor);
        ASSERT_NE (shown.editor, nullptr);
        // Shown and painted, its meters fed by the playing amp, a block switched under it.
        const int before = playing.blocks.load();
        EXPECT_TRUE (waitFor ([&] { return shown.window.isShowing() && playing.blocks.load() > before + 20; }, 20000));
        reverb->setValueNotifyingHost (reverb->getValue() < 0.5f ? 1.0f : 0.0f);
        waitFor ([] { return false; }, 200);
    }
}
} // namespace
