// The octave scope over a ring filled by the test: the lock on a low E, the window it shows,
// the guard against torn entries, the crossing list's room, note names and the wanted flag.

#include "editor/blocks/OctaveScope.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/BassProduct.h"
#include "processor/ProductPrefs.h"
#include "products/Products.h"

#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 6.283185307179586;

TEST (OctaveScopeNotes, NamesFollowTheReference)
{
    struct Case
    {
        double hz, reference;
        const char* name;
    };
    for (const auto& c : { Case { 41.2, 440.0, "E1" }, Case { 20.6, 440.0, "E0" }, Case { 39.6, 440.0, "D#1" },
                           Case { 39.6, 432.0, "E1" }, Case { 440.0, 440.0, "A4" }, Case { 261.63, 440.0, "C4" },
                           Case { 7.7, 440.0, "B-2" }, Case { 27.5, 440.0, "A0" } })
        EXPECT_EQ (OctaveScope::noteName (c.hz, c.reference), c.name) << c.hz << " at " << c.reference;
}

// A ring the test writes, with its flags, and a scope on screen reading it.
struct Bench
{
    qmtest::ScopedDisplay screen;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    dsp::OctaveScopeRing ring;
    std::atomic<bool> wanted { false }, running { true }, tracking { true };
    float reference = 440.0f;
    juce::Component window;
    std::unique_ptr<OctaveScope> scope;
    std::uint32_t written = 0;

    bool open()
    {
        if (! screen.available)
            return false;
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        ring.rateHz.store ((float) rate);
        scope = std::make_unique<OctaveScope> (OctaveScope::Source { ring, wanted, running, tracking, [this] { return reference; } });
        window.setBounds (50, 50, 240, 120);
        window.addAndMakeVisible (*scope);
        scope->setBounds (0, 0, 240, 120);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        return true;
    }
    ~Bench()
    {
        scope.reset();
        if (gui != nullptr)
            window.removeFromDesktop();
    }
    /** Writes entries as the audio thread would, its reserve raised first. */
    void write (int n, const std::function<float (double)>& dry, const std::function<float (double)>& octave)
    {
        ring.reserve.store (written + (std::uint32_t) n);
        for (int i = 0; i < n; ++i, ++written)
        {
            const double t = written / rate;
            ring.dry[written % OctaveScope::ringSize].store (dry (t));
            ring.octave[written % OctaveScope::ringSize].store (octave (t));
        }
        ring.running.store (written);
    }
    static std::function<float (double)> sine (double hz, float amplitude)
    {
        return [hz, amplitude] (double t) { return amplitude * (float) std::sin (twoPi * hz * t); };
    }
};

TEST (OctaveScope, LocksOnALowEAndShowsFourPeriods)
{
    Bench b;
    if (! b.open())
        GTEST_SKIP() << "no X display and no Xvfb";
    EXPECT_TRUE (b.wanted.load()) << "showing, the scope asks for the ring";
    b.write (OctaveScope::ringSize, Bench::sine (41.2, 0.5f), Bench::sine (20.6, 0.3f));
    b.scope->refresh();
    ASSERT_TRUE (b.scope->isLocked());
    EXPECT_NEAR (b.scope->detectedHz(), 41.2, 0.05);
    const double periods = 4.0 * rate / 41.2;
    EXPECT_NEAR (b.scope->windowSpan(), periods, 1.0);
    EXPECT_NEAR (b.scope->windowStart(), b.scope->triggerAt() - b.scope->windowSpan() / 16.0, 1e-9);
    // The trigger is an upward zero crossing of the octave signal.
    const auto& octave = b.scope->octaveCopy();
    const int t = (int) std::floor (b.scope->triggerAt());
    EXPECT_LT (octave[(size_t) t], 0.0f);
    EXPECT_GE (octave[(size_t) t + 1], 0.0f);
    EXPECT_EQ (OctaveScope::noteName (b.scope->detectedHz(), 440.0), "E1");
    EXPECT_EQ (OctaveScope::noteName (b.scope->detectedHz() / 2.0, 440.0), "E0");

    // The header in the accent colours, the band and the octave line below it.
    const auto picture = qmtest::snapshot (*b.scope, "locked");
    EXPECT_GT (qmtest::shareNear (picture, { 0, 0, 240, 20 }, ui::theme::hot, 40), 0.005);
    EXPECT_GT (qmtest::shareNear (picture, { 0, 20, 240, 100 }, ui::theme::accent, 40), 0.01);

    // A note above 600 Hz: no lock, the last span kept, no header.
    const double kept = b.scope->windowSpan();
    b.write (OctaveScope::ringSize, Bench::sine (700.0, 0.5f), Bench::sine (350.0, 0.3f));
    b.scope->refresh();
    EXPECT_FALSE (b.scope->isLocked());
    EXPECT_DOUBLE_EQ (b.scope->windowSpan(), kept);
    EXPECT_DOUBLE_EQ (b.scope->windowStart(), b.scope->copied() - 1 - kept);
    const auto free = qmtest::snapshot (*b.scope, "free");
    EXPECT_LT (qmtest::shareNear (free, { 0, 0, 240, 20 }, ui::theme::hot, 40), 0.001);
    EXPECT_LT (qmtest::shareNear (free, { 0, 20, 240, 100 }, ui::theme::accent, 40), 0.001);

    // Nothing new in the ring (the quiet stop holds the counts): no repaint.
    const int repaints = b.scope->repaints;
    b.scope->refresh();
    b.scope->refresh();
    EXPECT_EQ (b.scope->repaints, repaints);
    b.tracking.store (false);
    b.scope->refresh();
    EXPECT_EQ (b.scope->repaints, repaints + 1);

    // Hidden: it stops asking; destroyed: the flag is cleared.
    b.scope->setVisible (false);
    EXPECT_FALSE (b.wanted.load());
    b.scope->setVisible (true);
    EXPECT_TRUE (b.wanted.load());
    b.scope.reset();
    EXPECT_FALSE (b.wanted.load());
}

TEST (OctaveScope, TornEntriesAreDroppedAndShortCopiesDrawOnlyTheCentre)
{
    Bench b;
    if (! b.open())
        GTEST_SKIP() << "no X display and no Xvfb";
    b.write (
        OctaveScope::ringSize + 100, [] (double t) { return (float) (t * rate); }, Bench::sine (20.6, 0.3f));
    const auto k0 = b.written;
    // The writer reserved 10 entries beyond the room: the 10 oldest copied may be torn.
    b.ring.reserve.store (k0 + 10);
    b.scope->refresh();
    EXPECT_EQ (b.scope->copied(), OctaveScope::ringSize - 10);
    EXPECT_FLOAT_EQ (b.scope->dryCopy()[0], (float) (k0 - OctaveScope::ringSize + 10));
    // Reserved beyond everything: nothing is kept.
    b.ring.running.store (++b.written);
    b.ring.reserve.store (b.written + OctaveScope::ringSize);
    b.scope->refresh();
    EXPECT_EQ (b.scope->copied(), 0);
    EXPECT_DOUBLE_EQ (b.scope->windowSpan(), 0.0);

    // 64 entries, or no rate: the frame holds only its centre line.
    for (bool noRate : { false, true })
    {
        Bench fresh;
        ASSERT_TRUE (fresh.open());
        fresh.write (noRate ? 5000 : 64, Bench::sine (41.2, 0.5f), Bench::sine (20.6, 0.3f));
        if (noRate)
            fresh.ring.rateHz.store (0.0f);
        fresh.scope->refresh();
        EXPECT_DOUBLE_EQ (fresh.scope->windowSpan(), 0.0);
        const auto picture = qmtest::snapshot (*fresh.scope, noRate ? "no-rate" : "short");
        EXPECT_LT (qmtest::shareNear (picture, picture.getBounds(), ui::theme::hot, 60), 0.0005);
    }
}

// A busy octave signal crosses far more often than the list holds: the newest 512 are kept.
TEST (OctaveScope, BusySignalKeepsTheNewestCrossings)
{
    Bench b;
    if (! b.open())
        GTEST_SKIP() << "no X display and no Xvfb";
    for (double hz : { 4000.0, 6000.0 })
    {
        b.write (OctaveScope::ringSize, Bench::sine (hz, 0.5f), Bench::sine (hz, 0.3f));
        b.scope->refresh();
        EXPECT_EQ (b.scope->crossingCount(), OctaveScope::crossingRoom) << hz;
        EXPECT_FALSE (b.scope->isLocked()) << hz;
    }
}

// The test bass amp playing a low E through its octave: the scope names it.
TEST (OctaveScope, BassAmpPlayingALowE)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (qmtest::bassProduct());
    for (const char* off : { "gate_on", "comp_on", "delay_on", "reverb_on", "limiter_on", "tuner_mute", "cab_on" })
        if (auto* p = processor.parameters().getParameter (off))
            p->setValueNotifyingHost (0.0f);
    auto* amount = processor.parameters().getParameter ("octave");
    ASSERT_NE (amount, nullptr);
    amount->setValueNotifyingHost (1.0f);
    processor.prepareToPlay (rate, 256);

    juce::Component window;
    OctaveScope scope (processor);
    window.setBounds (50, 50, 240, 120);
    window.addAndMakeVisible (scope);
    scope.setBounds (0, 0, 240, 120);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (processor.chain().octaveScopeWanted.load());

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    long long n = 0;
    // Two seconds of a sine at the frequency, in blocks of 256, as a host plays them.
    const auto play = [&] (double hz) {
        for (int block = 0; block < 48000 * 2 / 256; ++block)
        {
            for (int i = 0; i < 256; ++i, ++n)
            {
                const float x = 0.4f * (float) std::sin (twoPi * hz * (double) n / rate);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor.processBlock (buffer, midi);
        }
    };
    play (41.2);
    scope.refresh();
    ASSERT_TRUE (scope.isLocked()) << "running " << processor.chain().meters().octaveRunning.load() << ", tracking "
                                   << processor.chain().meters().octaveTracking.load();
    EXPECT_EQ (OctaveScope::noteName (scope.detectedHz(), 440.0), "E1");
    EXPECT_EQ (OctaveScope::noteName (scope.detectedHz() / 2.0, 440.0), "E0");
    EXPECT_NEAR (scope.windowSpan(), 4.0 * rate / 41.2, 1.0);
    EXPECT_EQ (scope.headerNames(), std::make_pair (juce::String ("E1"), juce::String ("E0")));
    qmtest::snapshot (scope, "bass-low-e");

    // 39.6 Hz is a D#1 by A = 440 and an E1 by A = 432, as the tuner's setting says.
    play (39.6);
    scope.refresh();
    ASSERT_TRUE (scope.isLocked());
    auto* reference = prefs::humtune::tunerReferenceHz (processor.product());
    const int before = *reference;
    *reference = 440;
    EXPECT_EQ (scope.headerNames().first, "D#1");
    *reference = 432;
    EXPECT_EQ (scope.headerNames().first, "E1");
    *reference = before;
    window.removeChildComponent (&scope);
    window.removeFromDesktop();
}

TEST (OctaveScope, ProcessorsFlagFollowsShowingAndItsReferenceTheSetting)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto& wanted = processor.chain().octaveScopeWanted;
    {
        juce::Component window;
        OctaveScope scope (processor);
        EXPECT_FALSE (wanted.load());
        window.setBounds (50, 50, 200, 100);
        window.addAndMakeVisible (scope);
        scope.setBounds (0, 0, 200, 100);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        EXPECT_TRUE (wanted.load());
        window.setVisible (false);
        EXPECT_FALSE (wanted.load());
        window.setVisible (true);
        EXPECT_TRUE (wanted.load());
        window.removeChildComponent (&scope);
        window.removeFromDesktop();
    }
    EXPECT_FALSE (wanted.load());
}
} // namespace
