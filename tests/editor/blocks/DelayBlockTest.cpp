// The DELAY panel over a real VarnelAmp on the installed factory data: the echoes' picture as
// numbers and as ink, the level history, tap tempo on an injected clock with its undo step, the
// time field's texts, drags and typing, the time menu as plug-in and as standalone program, the
// layout, and the echo of a typed time heard through processBlock. The audio thread plays while
// the panel ticks and paints (ThreadSanitizer).

#include "editor/blocks/DelayBlock.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/Workspace.h"
#include "products/Products.h"

#include "support/HostTempo.h"
#include "support/PlayingAmp.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/RepaintLog.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using qmtest::leftButton;
using qmtest::mouseAt;
using qmtest::PlayingAmp;
namespace theme = ui::theme;
using Wrapper = juce::AudioProcessor::WrapperType;
using qmtest::AsWrapper;
using qmtest::TempoHead;

/** The block's size for a body of w x h. */
juce::Rectangle<int> blockFor (int w, int h)
{
    // The body sits 12 px in from either side and 23 px from the top, so a body of 400 x 180 needs
    // a block of 424 x 214 and comes out at (12, 23).
    return { 0, 0, w + 24, h + 34 };
}

/** A DelayBlock on a playing VarnelAmp, in a window on the test's display so that the
    picture counts as showing; its tap clock is the test's. */
struct Delay
{
    // wrapper is declared before amp, so the processor is built with the chosen wrapper type
    // already in force. Tests rely on this to get the plug-in or the standalone panel.
    explicit Delay (Wrapper type = juce::AudioProcessor::wrapperType_VST3) : wrapper (type)
    {
        // The processor holds a pointer to head, which the destructor has to take back.
        amp.processor->setPlayHead (&head);
        block = std::make_unique<DelayBlock> (*amp.processor);
        // The clock reads now through this, so a test moves time by assigning to now and no real
        // waiting enters the BPM.
        block->tapClock = [this] { return now; };
        block->setBounds (blockFor (400, 180));
    }
    ~Delay()
    {
        // The panel goes first, while the processor it refers to and the window that may hold it
        // both still exist. Its own destructor still writes to the workspace when a tap sequence
        // is open.
        block.reset();
        if (shown)
            window.removeFromDesktop();
        // head is declared after amp and so dies before it. Without this the processor would keep
        // a pointer to a dead play head while it is torn down.
        amp.processor->setPlayHead (nullptr);
    }
    bool show()
    {
        // Callers skip their test on false, so a machine without a display reports a skip and not
        // a failure.
        if (! screen.available)
            return false;
        window.setBounds (60, 60, 440, 230);
        window.addAndMakeVisible (*block);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        shown = true;
        // The window becomes visible through messages, so the loop has to run for a moment. The
        // panel's timer can tick in these 50 ms, which is why tests read newestLevel() again after
        // show().
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return block->picture().isShowing();
    }
    /** One block through processBlock, so the play head's tempo is read. */
    void playBlock()
    {
        // The block is silent, so it brings in the tempo without adding a peak to the delay's
        // input.
        amp.play (1, [] (int) { return 0.0f; });
    }

    // The order of these members matters: the display has to be there before JUCE starts up, and
    // JUCE before any component or processor. They are destroyed in the reverse order.
    qmtest::ScopedDisplay screen;
    juce::ScopedJuceInitialiser_GUI gui;
    AsWrapper wrapper;
    PlayingAmp amp;
    TempoHead head;
    juce::Component window;
    std::unique_ptr<DelayBlock> block;
    // Milliseconds, as tapClock returns them.
    double now = 1000.0;
    bool shown = false;
};

// combOf is called directly with plain numbers, so this needs no processor or window. The area has
// the size the picture gets in a body of 400 x 180.
TEST (DelayBlockPicture, EchoesStandAtTheirTimesAndFadeWithTheRepeats)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 344.0f, 90.0f);
    DelayBlock::LevelRing silent {};
    // left 6, W' 332, H' 74, base 82.
    const float wide = 332.0f, high = 74.0f;
    const auto centre = [] (const DelayBlock::Echo& e) { return e.bar.getCentreX(); };

    // 1000 ms: a 3500 ms span, repeats at 2/7, 4/7 and 6/7, the fourth beyond the edge.
    DelayBlock::Readings r { 1000.0f, 0.0f, 35.0f, 45.0f, 50.0f };
    // The readings are, in order, time in ms, offset in ms, repeats, dark and mix, the last three
    // in percent.
    auto c = DelayBlock::combOf (area, r, silent, 0);
    // The span is 3.5 times the delay time, but at least 2000 ms: 400 ms would give 1400 and still
    // shows 2000, as the ink test below expects.
    EXPECT_FLOAT_EQ (c.spanMs, 3500.0f);
    EXPECT_FLOAT_EQ (c.base, 82.0f);
    ASSERT_EQ (c.count, 3);
    // An echo's centre is the left edge plus its share of the span: 6 + 332 x 2/7 = 100.9 for the
    // first and 6 + 332 x 6/7 = 290.6 for the third.
    EXPECT_NEAR (centre (c.echoes[0]), 6.0f + wide * 2.0f / 7.0f, 1e-3f);
    EXPECT_NEAR (centre (c.echoes[2]), 6.0f + wide * 6.0f / 7.0f, 1e-3f);
    // Each bar as tall as it sounds: H' L K at silence, K = 0.5 x 0.65 + 0.3.
    const float k = 0.5f * 0.65f + 0.3f;
    // With repeats at 35 each bar is 0.35 of the one before. K is 0.625, so the three heights are
    // about 46.3, 16.2 and 5.7 px.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (c.echoes[(size_t) i].bar.getHeight(), high * std::pow (0.35f, (float) i) * k, 1e-3f) << i;
    EXPECT_NEAR (c.dry.getHeight(), 0.25f * high, 1e-4f) << "a silent dry bar at its least";

    // Repeats 0: the first echo alone; 100: on to 24 or the edge.
    struct Count
    {
        // The expected count comes from whichever limit is met first: the right edge, the cap of
        // 24 or a bar too faint to draw. 100 ms fits 20 times into 2000 ms; 50 ms would fit 40
        // times and is cut at 24.
        float timeMs, repeats, mix;
        int echoes;
    };
    // With the mix at 0, K = 0.3: repeats 50 stop at the first L below 0.02 / 0.3, 0.5^4; at
    // the mix of 100, K = 0.95, at the first below 0.02 / 0.95, 0.5^6.
    for (const auto& n : { Count { 1000.0f, 0.0f, 50.0f, 1 }, Count { 100.0f, 100.0f, 50.0f, 20 }, Count { 50.0f, 100.0f, 0.0f, 24 },
                           Count { 100.0f, 50.0f, 0.0f, 4 }, Count { 100.0f, 50.0f, 100.0f, 6 } })
    {
        // A bar is dropped once L x K is below 0.02. At repeats 50 and mix 0 the fourth is 0.125 x
        // 0.3 = 0.0375 and stays, the fifth is 0.0625 x 0.3 = 0.019 and goes.
        r = { n.timeMs, 0.0f, n.repeats, 45.0f, n.mix };
        EXPECT_EQ (DelayBlock::combOf (area, r, silent, 0).count, n.echoes) << n.timeMs << " ms, repeats " << n.repeats << ", mix " << n.mix;
    }

    // The darker the setting, the further each repeat goes towards the dark ground.
    r = { 100.0f, 0.0f, 100.0f, 100.0f, 50.0f };
    // Repeats at 100 keep every bar at full strength, so only the darkening changes from one echo
    // to the next.
    c = DelayBlock::combOf (area, r, silent, 0);
    const auto target = theme::accent.interpolatedWith (juce::Colour (0xff3a3350), 0.85f);
    // At dark 100 the first echo has gone 0.3 of the way to the target and the sixth has arrived
    // there. The sixth is compared without its alpha, as the colour alone is in question.
    EXPECT_EQ (c.echoes[0].colour, theme::accent.interpolatedWith (target, 0.3f).withAlpha (0.55f));
    EXPECT_EQ (c.echoes[5].colour.withAlpha (1.0f), target);
}

TEST (DelayBlockPicture, RepeatsReadTheLevelTheyWereSentAt)
{
    // Every ring entry gets a value of its own, its index over 1000, so an echo that reads the
    // wrong entry shows up as a wrong level.
    const juce::Rectangle<float> area (0.0f, 0.0f, 344.0f, 90.0f);
    DelayBlock::LevelRing ring {};
    for (int i = 0; i < DelayBlock::levelCount; ++i)
        ring[(size_t) i] = (float) i / 1000.0f;

    // 100 ms: 2000 ms across, 20 echoes 3, 6, 9 ... ticks back; at the ring's first entry
    // every one of them lies before it and wraps to the ring's end.
    const DelayBlock::Readings r { 100.0f, 0.0f, 100.0f, 0.0f, 100.0f };
    // The three starts cover the wrap: from 0 every echo wraps, from 7 the first two read entries
    // 4 and 1 and the third wraps to 254, from 255 none does.
    for (const int newest : { 0, 7, 255 })
    {
        const auto c = DelayBlock::combOf (area, r, ring, newest);
        EXPECT_FLOAT_EQ (c.spanMs, 2000.0f);
        ASSERT_EQ (c.count, 20);
        for (int i = 1; i <= 20; ++i)
        {
            // echoes[0] is the first repeat, so the loop counts from 1 and subtracts one for the
            // index. 100 ms is three ticks of the panel's timer.
            const auto& e = c.echoes[(size_t) i - 1];
            EXPECT_EQ (e.ticksBack, 3 * i);
            // In C++ the remainder of a negative number is negative: -3 % 256 is -3. Adding 256
            // and taking the remainder again brings it to 253.
            const int at = ((newest - 3 * i) % 256 + 256) % 256;
            EXPECT_FLOAT_EQ (e.sentLevel, ring[(size_t) at]) << "newest " << newest << ", echo " << i;
            // A louder send lifts the bar: S = H' K (0.18 A + 1) with L = 1, K = 0.95.
            EXPECT_NEAR (e.bar.getHeight(), 74.0f * 0.95f * (0.18f * std::pow (e.sentLevel, 0.4f) + 1.0f), 1e-3f);
        }
        // The dry bar shows the newest level, not a past one, and never falls below a quarter of
        // the height.
        EXPECT_FLOAT_EQ (c.dry.getHeight(), (0.2f * std::pow (ring[(size_t) newest], 0.4f) + 0.25f) * 74.0f);
    }
    // The arguments are the newest index and the ticks to go back: 0 - 3 wraps to 253, while 200 -
    // 3 needs no wrap.
    EXPECT_EQ (DelayBlock::ringIndex (0, 3), 253);
    EXPECT_EQ (DelayBlock::ringIndex (0, 255), 1);
    EXPECT_EQ (DelayBlock::ringIndex (200, 3), 197);

    // Repeats sent more than 255 ticks ago read silence: the third of 3000 ms is 270 ticks back.
    const DelayBlock::Readings slow { 3000.0f, 0.0f, 100.0f, 0.0f, 100.0f };
    // 3000 ms gives a span of 10500 ms, so the repeats at 3000, 6000 and 9000 ms fit and a fourth
    // at 12000 does not.
    const auto far = DelayBlock::combOf (area, slow, ring, 100);
    ASSERT_EQ (far.count, 3);
    EXPECT_EQ (far.echoes[1].ticksBack, 180);
    // 180 ticks back from entry 100 is -80, which wraps to 176.
    EXPECT_FLOAT_EQ (far.echoes[1].sentLevel, ring[176]);
    // 270 ticks is more than the ring remembers. Wrapped blindly it would land on entry 86, a much
    // newer level, so the echo has to read silence instead.
    EXPECT_EQ (far.echoes[2].ticksBack, 270);
    EXPECT_EQ (far.echoes[2].sentLevel, 0.0f);
}

TEST (DelayBlockPicture, GhostsShowTheOffsetOnlyBeyondAHundredthOfAMillisecond)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 344.0f, 90.0f);
    DelayBlock::LevelRing silent {};
    // An offset of 0.05 ms in either direction still draws no ghosts; 0.06 ms, in the next loop,
    // does.
    for (const float off : { 0.0f, 0.05f, -0.05f })
        EXPECT_FALSE (DelayBlock::combOf (area, { 1000.0f, off, 35.0f, 0.0f, 50.0f }, silent, 0).ghosts) << off;
    for (const float off : { 10.0f, -10.0f, 0.06f })
    {
        const auto c = DelayBlock::combOf (area, { 1000.0f, off, 35.0f, 0.0f, 50.0f }, silent, 0);
        ASSERT_TRUE (c.ghosts) << off;
        for (int i = 0; i < c.count; ++i)
        {
            const auto& e = c.echoes[(size_t) i];
            // The ghost moves by the offset at the picture's own time scale and keeps its sign: 10
            // ms in a 3500 ms span is 0.95 px to the right, -10 ms as much to the left.
            EXPECT_NEAR (e.ghost.getCentreX() - e.bar.getCentreX(), off / 3500.0f * 332.0f, 1e-3f) << off;
            EXPECT_EQ (e.ghost.getHeight(), e.bar.getHeight());
        }
    }
}

/** Runs of columns in the row that hold ink (more than the tolerance from the fill). */
std::vector<float> inkColumns (const juce::Image& image, int row, int from, int to)
{
    // Holds the middle of each run, in pixel-edge coordinates: a run over pixels 10 and 11 starts
    // at 10, ends before 12 and is reported as 11.
    std::vector<float> centres;
    int start = -1;
    for (int x = from; x <= to; ++x)
    {
        // The loop goes one step past the last column, where ink is false without reading a pixel.
        // A run that reaches the end of the range is closed by that step.
        const bool ink = x < to && ! qmtest::near (image.getPixelAt (x, row), juce::Colour (0xff101016), 30);
        if (ink && start < 0)
            start = x;
        if (! ink && start >= 0)
        {
            centres.push_back ((float) (start + x) / 2.0f);
            start = -1;
        }
    }
    return centres;
}

// Compares what is painted with the positions combOf gives, so an error between the numbers and
// the drawing is caught too.
TEST (DelayBlockPicture, InkColumnsStandWhereTheNumbersSay)
{
    Delay d;
    auto& meters = d.amp.processor->chain().meters();
    // A full mix makes the bars tall: the third echo at repeats 35 is 74 x 0.95 x 0.1225 = 8.6 px
    // high, enough to cross the row that is read. Dark at 0 keeps the later echoes' colour away
    // from the ground.
    d.amp.set ("delay_dark", 0.0f);
    d.amp.set ("delay_mix", 100.0f);
    auto& picture = d.block->picture();
    // The expected columns are worked out for this size, so another layout stops the test here.
    ASSERT_EQ (picture.getBounds(), juce::Rectangle<int> (68, 113, 344, 90));
    struct Case
    {
        float timeMs, repeats;
        int echoes;
        float span;
    };
    for (const auto& c : { Case { 1000.0f, 35.0f, 3, 3500.0f }, Case { 100.0f, 100.0f, 20, 2000.0f }, Case { 400.0f, 0.0f, 1, 2000.0f } })
    {
        SCOPED_TRACE (juce::String (c.timeMs) + " ms");
        // No block is played, so the time is put straight into the meter the picture reads.
        meters.delayTimeMs.store (c.timeMs);
        d.amp.set ("delay_repeats", c.repeats);
        const auto image = qmtest::snapshot (picture, "echoes-" + juce::String ((int) c.timeMs));
        // Above the base (82), past the dry bar (6..8) and inside the border.
        const auto columns = inkColumns (image, 79, 11, 341);
        // The count has to match before the loop indexes columns by echo number.
        ASSERT_EQ ((int) columns.size(), c.echoes);
        for (int i = 0; i < c.echoes; ++i)
            EXPECT_NEAR (columns[(size_t) i], 6.0f + (float) (i + 1) * c.timeMs / c.span * 332.0f, 1.0f) << "echo " << i + 1;
    }
}

TEST (DelayBlockLevels, AHeldLevelFallsBySevenTenthsATick)
{
    Delay d;
    auto& b = *d.block;
    // The index moves on before the level is written, so the first level lands in entry 1 and
    // entry 0 stays at its starting value.
    b.noteLevel (0.8f);
    EXPECT_EQ (b.newestLevel(), 1);
    EXPECT_FLOAT_EQ (b.levelHistory()[1], 0.8f);
    b.noteLevel (0.0f);
    b.noteLevel (0.5f);
    // One tick after 0.8 a silent input still gives 0.8 x 0.72 = 0.576: the history keeps a
    // falling hold, not the bare input.
    EXPECT_FLOAT_EQ (b.levelHistory()[2], 0.8f * 0.72f);
    EXPECT_FLOAT_EQ (b.levelHistory()[3], 0.8f * 0.72f * 0.72f) << "0.5 is below the falling hold";
    for (int i = 0; i < 300; ++i)
        b.noteLevel (0.0f);
    // 303 levels have been noted by now, more than the ring holds, so the index has wrapped to 47.
    EXPECT_EQ (b.newestLevel(), (3 + 300) % 256);
}

TEST (DelayBlockLevels, TheTickTakesTheInputPeakWhileOnAndShowing)
{
    Delay d;
    auto& b = *d.block;
    auto& meters = d.amp.processor->chain().meters();
    // The peak goes straight into the meter, in place of the audio thread.
    meters.delayInputPeak.store (0.6f);
    b.timerCallback();
    // The timer callback leaves both the index and the ring alone while the picture is not
    // showing.
    EXPECT_EQ (b.newestLevel(), 0) << "not showing: the history waits";
    if (! d.show())
        GTEST_SKIP() << "no X display and no Xvfb";
    // The panel's own timer may have ticked while the window opened: a louder peak now.
    const int before = b.newestLevel();
    // 0.9 is above whatever the hold kept of the 0.6, so the next entry has to be the new peak
    // itself. No message loop runs from here on, so the calls below are the only ticks.
    meters.delayInputPeak.store (0.9f);
    b.timerCallback();
    EXPECT_EQ (b.newestLevel(), before + 1);
    EXPECT_FLOAT_EQ (b.levelHistory()[(size_t) before + 1], 0.9f);
    // While the block is off the history still moves on by one entry a tick, with a level of zero
    // coming in: the hold falls from 0.9 to 0.648.
    d.amp.set ("delay_on", 0.0f);
    b.timerCallback();
    EXPECT_FLOAT_EQ (b.levelHistory()[(size_t) before + 2], 0.9f * 0.72f) << "switched off it hears nothing";
}

// A host that stops calling blocks leaves the delay's last input peak in the meter: the tick
// takes it once, so the comb sinks as in silence and comes to rest instead of swinging
// between that peak and 0.72 of it and asking for a repaint at every tick.
TEST (DelayBlockLevels, AStoppedHostsLastPeakIsTakenOnceAndTheCombComesToRest)
{
    Delay d;
    auto& b = *d.block;
    if (! d.show())
        GTEST_SKIP() << "no X display and no Xvfb";
    auto& meters = d.amp.processor->chain().meters();
    // Counts the repaints asked of the picture, which is how the test sees whether the comb still
    // moves.
    auto& log = qmtest::RepaintLog::on (b.picture());
    meters.delayInputPeak.store (0.6f);
    b.timerCallback();
    EXPECT_FLOAT_EQ (b.levelHistory()[(size_t) b.newestLevel()], 0.6f);
    // The tick reads the peak and leaves zero behind, so a second tick finds nothing unless
    // another block has played.
    EXPECT_EQ (meters.delayInputPeak.load(), 0.0f) << "taken";
    // The held level falls as in silence; the echoes show it for as long as they look back
    // (the ring's 256 ticks at most), then nothing moves.
    int lastRepaint = 0;
    // 400 ticks are well past the limit checked at the end, so a comb that never came to rest
    // would show up as a late repaint.
    for (int tick = 1; tick <= 400; ++tick)
    {
        // Cleared before every tick, so a count above zero belongs to this tick alone.
        log.clear();
        b.timerCallback();
        if (tick <= 20)
        {
            EXPECT_NEAR (b.levelHistory()[(size_t) b.newestLevel()], 0.6 * std::pow (0.72, tick), 1e-6) << tick;
        }
        if (log.count() > 0)
            lastRepaint = tick;
    }
    EXPECT_GT (lastRepaint, 0) << "the comb sank";
    // The last audible level needs up to 256 ticks to leave the ring. The 30 more give the hold
    // time to sink: 0.6 x 0.72^30 is about 0.00003.
    EXPECT_LE (lastRepaint, 256 + 30) << "and then rested";
}

TEST (DelayBlockTaps, TheBpmComesFromTheLastFourIntervals)
{
    Delay d;
    auto& b = *d.block;
    d.amp.set ("delay_sync", 1.0f);
    d.amp.set ("delay_host_tempo", 0.0f);
    // Sets the clock, taps once and returns the BPM as it stands after that tap.
    const auto tapAt = [&] (double ms) {
        d.now = ms;
        b.tap();
        return d.amp.plain ("delay_bpm");
    };
    struct Case
    {
        double interval;
        float bpm;
    };
    // 200 ms would be 300 BPM, 1900 ms 31.6 BPM: both clamped.
    double t = 10000.0;
    // 60000 over the interval gives the BPM, rounded to a whole number: 700 ms is 85.7 and becomes
    // 86.
    for (const auto& c : { Case { 500.0, 120.0f }, Case { 200.0, 240.0f }, Case { 1900.0, 40.0f }, Case { 700.0, 86.0f } })
    {
        SCOPED_TRACE (c.interval);
        // Back to 100, which no case expects, so a first tap that did set the BPM would be seen.
        d.amp.set ("delay_bpm", 100.0f);
        // Five seconds are longer than the pause that ends a sequence, so no interval from the
        // case before is counted.
        t += 5000.0;
        EXPECT_FLOAT_EQ (tapAt (t), 100.0f) << "a first tap sets nothing";
        // The second tap already sets the BPM from a single interval; later taps average as many
        // as there are, up to four. Even taps therefore give the same result from the second on.
        for (int i = 1; i <= 6; ++i)
            EXPECT_FLOAT_EQ (tapAt (t += c.interval), c.bpm) << "tap " << i + 1;
    }
    // After a pause of 2.1 s the first tap sets nothing; the next counts from it.
    d.amp.set ("delay_bpm", 100.0f);
    // 1900 ms still counted as an interval above and 2100 ms does not: the limit between them is
    // the same two seconds that close the undo group.
    EXPECT_FLOAT_EQ (tapAt (t += 2100.0), 100.0f);
    EXPECT_FLOAT_EQ (tapAt (t += 750.0), 80.0f);
    // Uneven taps: the mean of the last four intervals.
    for (const double gap : { 400.0, 500.0, 600.0, 700.0, 800.0 })
        tapAt (t += gap);
    // The last four gaps are 500, 600, 700 and 800, mean 650, which gives 92.3. Counting the 400
    // as well would give 600 and 100 BPM, so the window's length is tested too.
    EXPECT_FLOAT_EQ (d.amp.plain ("delay_bpm"), 92.0f) << "60000 / 650, rounded";

    // Free, or following the host: taps do nothing.
    d.amp.set ("delay_sync", 0.0f);
    // Had this tap counted, the last four gaps would have a mean of 600 and the BPM would be 100.
    EXPECT_FLOAT_EQ (tapAt (t += 300.0), 92.0f);
    d.amp.set ("delay_sync", 1.0f);
    d.amp.set ("delay_host_tempo", 1.0f);
    d.head.bpm = 98.6;
    // The processor learns the host's tempo inside processBlock, so setting head.bpm has no effect
    // until a block is played.
    d.playBlock();
    EXPECT_FLOAT_EQ (tapAt (t += 300.0), 92.0f);
    EXPECT_FLOAT_EQ (tapAt (t += 300.0), 92.0f);
}

TEST (DelayBlockTaps, TenTapsAreOneUndoStepClosedAfterTwoSeconds)
{
    Delay d;
    auto& workspace = d.amp.processor->workspace();
    d.amp.set ("delay_sync", 1.0f);
    d.amp.set ("delay_host_tempo", 0.0f);
    // Closes off the parameter changes made above, so the steps counted from here hold nothing but
    // the taps.
    workspace.commit();
    const auto steps = workspace.activeSlot().history.size();
    for (int i = 0; i < 10; ++i)
    {
        // 450 ms apart is 133.3 BPM, rounded to 133.
        d.now = 5000.0 + 450.0 * i;
        d.block->tap();
    }
    EXPECT_FLOAT_EQ (d.amp.plain ("delay_bpm"), 133.0f);
    EXPECT_EQ (workspace.gestures(), 1);
    const double last = d.now;
    // Exactly 2000 ms is not yet past the limit. Half a millisecond more is, and then the group
    // closes on the next tick, since no further tap comes to do it.
    d.now = last + 2000.0;
    d.block->timerCallback();
    EXPECT_EQ (workspace.gestures(), 1) << "2 s after the last tap the group is still open";
    d.now = last + 2000.5;
    d.block->timerCallback();
    EXPECT_EQ (workspace.gestures(), 0);
    // Ten taps leave one entry in the history, so one undo takes back the whole sequence.
    ASSERT_EQ (workspace.activeSlot().history.size(), steps + 1);
    EXPECT_EQ (workspace.activeSlot().history.back().label, "Tap tempo");
    EXPECT_EQ (workspace.activeSlot().history.back().kind, (int) Workspace::Gesture);

    // A panel destroyed in the middle of a sequence closes its group.
    d.now = last + 10000.0;
    d.block->tap();
    d.now += 500.0;
    d.block->tap();
    EXPECT_EQ (workspace.gestures(), 1);
    // The workspace belongs to the processor and outlives the panel. A group left open here would
    // stay open with nobody to close it.
    d.block.reset();
    EXPECT_EQ (workspace.gestures(), 0);
    EXPECT_EQ (workspace.activeSlot().history.back().label, "Tap tempo");
}

// The field has three modes: the time in ms while free, the block's own BPM while synced, and the
// host's tempo, which can be read but not dragged.
TEST (DelayBlockField, TextsAndDragsFollowTheTimeMode)
{
    Delay d;
    auto& field = d.block->timeField();
    d.amp.set ("delay_time_ms", 350.0f);
    d.amp.set ("delay_bpm", 120.0f);
    auto& timeMs = *d.amp.processor->parameters().getParameter ("delay_time_ms");
    auto& bpm = *d.amp.processor->parameters().getParameter ("delay_bpm");

    // A 50 px drag up: 2 ms or 0.25 BPM a pixel, one gesture from press to release.
    const auto drag = [&] (float up) {
        // Up is towards smaller y. The move comes in two steps, both measured from the same start,
        // so the test sees that several drag events still make one gesture.
        const juce::Point<float> start (40.0f, 11.0f);
        field.mouseDown (mouseAt (field, start, leftButton, start));
        field.mouseDrag (mouseAt (field, start - juce::Point<float> (0.0f, up / 2.0f), leftButton, start));
        field.mouseDrag (mouseAt (field, start - juce::Point<float> (0.0f, up), leftButton, start));
        field.mouseUp (mouseAt (field, start - juce::Point<float> (0.0f, up), {}, start));
    };
    struct Case
    {
        bool sync;
        double hostBpm;
        const char* text;
        float timeAfter, bpmAfter;
        int gestures;
    };
    // 50 px give 100 ms, from 350 to 450, or 12.5 BPM, from 120 to 132.5. A host tempo of 0 stands
    // for a host that gives none, and the field falls back to its own BPM. While free the host's
    // tempo makes no difference.
    for (const auto& c : { Case { false, 0.0, "350 MS", 450.0f, 120.0f, 1 }, Case { true, 0.0, "120 BPM", 350.0f, 132.5f, 1 },
                           Case { true, 98.6, "HOST 99", 350.0f, 120.0f, 0 }, Case { false, 98.6, "350 MS", 450.0f, 120.0f, 1 } })
    {
        SCOPED_TRACE (c.text);
        d.amp.set ("delay_sync", c.sync ? 1.0f : 0.0f);
        d.head.bpm = c.hostBpm;
        d.playBlock();
        EXPECT_FLOAT_EQ (d.amp.processor->hostTempo(), (float) c.hostBpm);
        ASSERT_TRUE (field.text);
        EXPECT_EQ (field.text(), c.text);
        // Made after the parameters are set up, so its counts hold the drag alone.
        qmtest::ParameterRecorder heard ({ &timeMs, &bpm });
        drag (50.0f);
        EXPECT_FLOAT_EQ (d.amp.plain ("delay_time_ms"), c.timeAfter);
        EXPECT_FLOAT_EQ (d.amp.plain ("delay_bpm"), c.bpmAfter);
        EXPECT_EQ (heard.begins, c.gestures);
        EXPECT_EQ (heard.ends, c.gestures);
        // Both values go back to where the next case expects to start.
        d.amp.set ("delay_time_ms", 350.0f);
        d.amp.set ("delay_bpm", 120.0f);
    }

    // The BPM's texts round halves to even; the drag stays inside the range.
    d.amp.set ("delay_sync", 1.0f);
    d.head.bpm = 0.0;
    d.playBlock();
    d.amp.set ("delay_bpm", 120.5f);
    EXPECT_EQ (field.text(), "120 BPM");
    d.amp.set ("delay_bpm", 230.0f);
    // 200 px would add 50 BPM and reach 280; the range ends at 240.
    drag (200.0f);
    EXPECT_FLOAT_EQ (d.amp.plain ("delay_bpm"), 240.0f);
}

TEST (DelayBlockField, HostTempoShowsWithAnArrowWhileThePictureShows)
{
    Delay d;
    if (! d.show())
        GTEST_SKIP() << "no X display and no Xvfb";
    auto& field = d.block->timeField();
    d.amp.set ("delay_sync", 1.0f);
    d.amp.set ("delay_host_tempo", 1.0f);
    d.head.bpm = 98.6;
    d.playBlock();
    // shownHostTempo is refreshed by the tick, so the callback has to run after the block that
    // read the tempo.
    d.block->timerCallback();
    EXPECT_FLOAT_EQ (d.block->shownHostTempo(), 98.6f);
    EXPECT_EQ (field.text(), "HOST 99");
    // The plain arrow tells the user that the host's tempo cannot be dragged; the up-down cursor
    // returns with the block's own BPM.
    EXPECT_TRUE (field.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
    d.amp.set ("delay_host_tempo", 0.0f);
    d.block->timerCallback();
    // The head still gives 98.6, but with the block on its own tempo the panel shows none from the
    // host.
    EXPECT_FLOAT_EQ (d.block->shownHostTempo(), 0.0f);
    EXPECT_TRUE (field.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    EXPECT_EQ (field.text(), "120 BPM");
}

TEST (DelayBlockTyping, ADoubleClickOpensAnEditorThatGoesAfterItsCallback)
{
    Delay d;
    if (! d.show())
        GTEST_SKIP() << "no X display and no Xvfb";
    auto& field = d.block->timeField();
    // The last argument is the click count; 2 makes the press a double click. Returns the editor
    // it opened, or null.
    const auto doubleClick = [&] {
        const juce::Point<float> at (30.0f, 10.0f);
        field.mouseDown (mouseAt (field, at, leftButton, at, 2));
        field.mouseUp (mouseAt (field, at, {}, at, 2));
        return field.textEditor();
    };
    // Return and Escape answer on the next turn of the loop, from inside the editor.
    juce::Component::SafePointer<juce::TextEditor> alive;
    int typedWhileAlive = 0;
    // The panel's own handler is kept and called from the wrapper, so the typed value still
    // reaches the parameter while the test counts the calls.
    auto typed = field.onTyped;
    field.onTyped = [&] (const juce::String& text) {
        typedWhileAlive += alive != nullptr ? 1 : 0;
        typed (text);
    };
    const auto press = [&] (juce::TextEditor* editor, int key) {
        alive = editor;
        editor->keyPressed (juce::KeyPress (key));
        // Runs the message loop, on which the editor's answer and its removal arrive.
        qmtest::settleMenus();
        EXPECT_EQ (alive, nullptr) << "the editor is gone once its callback returned";
    };
    struct Case
    {
        bool sync;
        const char* shown;
        int key;
        const char* param;
        float after;
    };
    // Return takes the typed 120 into the parameter of the current mode; Escape drops it and the
    // time stays at 350.
    for (const auto& c : { Case { false, "350", juce::KeyPress::returnKey, "delay_time_ms", 120.0f },
                           Case { true, "120", juce::KeyPress::returnKey, "delay_bpm", 120.0f },
                           Case { false, "350", juce::KeyPress::escapeKey, "delay_time_ms", 350.0f } })
    {
        SCOPED_TRACE (c.shown);
        d.amp.set ("delay_sync", c.sync ? 1.0f : 0.0f);
        d.amp.set ("delay_time_ms", 350.0f);
        d.amp.set ("delay_bpm", c.sync ? 120.0f : 100.0f);
        auto* editor = doubleClick();
        ASSERT_NE (editor, nullptr);
        // The editor opens with the bare number, without MS or BPM.
        EXPECT_EQ (editor->getText(), c.shown);
        EXPECT_EQ (editor->getBounds(), field.getLocalBounds());
        editor->setText ("120", false);
        press (editor, c.key);
        EXPECT_EQ (field.textEditor(), nullptr);
        EXPECT_FLOAT_EQ (d.amp.plain (c.param), c.after);
    }
    EXPECT_EQ (typedWhileAlive, 2) << "both Returns were told while their editor still lived";
    // Typed values that are not above 0 change nothing; the range keeps the rest inside.
    d.amp.set ("delay_sync", 0.0f);
    // "0" and "." both fail the test for a value above 0. 9999 passes it and is held at the
    // range's end of 2000.
    for (const auto& [text, after] : { std::pair { "0", 350.0f }, std::pair { ".", 350.0f }, std::pair { "9999", 2000.0f } })
    {
        d.amp.set ("delay_time_ms", 350.0f);
        auto* editor = doubleClick();
        ASSERT_NE (editor, nullptr);
        editor->setText (text, false);
        press (editor, juce::KeyPress::returnKey);
        EXPECT_FLOAT_EQ (d.amp.plain ("delay_time_ms"), after) << text;
    }
    // A second double click replaces an open editor; the panel may go with one open.
    auto* first = doubleClick();
    // Opening the second editor removes the first, so first is compared as an address and not used
    // again.
    auto* second = doubleClick();
    EXPECT_NE (second, nullptr);
    EXPECT_NE (first, second);
    // The loop runs once more after the panel has gone, so a message still waiting for the editor
    // would be delivered here and must cope with that.
    d.block.reset();
    qmtest::settleMenus();
}

// Turns a menu into plain strings that compare in one go: "--" for a separator, brackets round a
// header, " *" after a ticked entry.
std::vector<juce::String> textsOf (const std::vector<qmtest::MenuEntry>& menu)
{
    std::vector<juce::String> texts;
    for (const auto& e : menu)
        texts.push_back (e.separator ? juce::String ("--") : e.header ? "[" + e.text + "]"
                                                                      : e.text + (e.ticked ? " *" : ""));
    return texts;
}

TEST (DelayBlockMenu, APlugInOffersTheHostsTempoAndItsOwn)
{
    Delay d (juce::AudioProcessor::wrapperType_VST3);
    QM_SKIP_WITHOUT_DISPLAY (d.screen);
    EXPECT_FALSE (d.block->tapButton().isVisible());
    // The row starts at 68 and the body ends at 412.
    EXPECT_EQ (d.block->timeField().getWidth(), 344) << "without TAP the field takes the row";
    d.head.bpm = 98.6;
    d.playBlock();
    d.amp.set ("delay_on", 1.0f);
    d.amp.set ("delay_sync", 1.0f);
    d.amp.set ("delay_host_tempo", 1.0f);
    // Divisions count from 0 at 1/1, so 5 is the 1/4 that has to carry the tick below.
    d.amp.set ("delay_div", 5.0f);
    // The hook records the menus while it lives, so it has to exist before the press that opens
    // one.
    qmtest::MenuHook hook;
    d.block->timeSelector().mouseDown (mouseAt (d.block->timeSelector(), { 8.0f, 8.0f }, leftButton));
    qmtest::settleMenus();
    ASSERT_EQ (hook.menus.size(), 1u);
    EXPECT_EQ (textsOf (hook.menus[0]),
               (std::vector<juce::String> { "ON *", "--", "1/1", "1/2.", "1/2", "1/2T", "1/4.", "1/4 *", "1/4T", "1/8.", "1/8",
                                            "1/8T", "1/16.", "1/16", "1/16T", "--", "FREE", "[TEMPO]", "HOST  98.6 BPM *",
                                            "OWN  120 BPM" }));
    for (const auto& e : hook.menus[0])
        if (! e.separator && ! e.header && e.text != "ON")
        {
            EXPECT_EQ (e.colour, theme::accentLight) << e.text;
        }

    // Without a tempo from the host; OWN chosen.
    d.head.bpm = 0.0;
    d.playBlock();
    d.amp.set ("delay_host_tempo", 0.0f);
    d.amp.set ("delay_bpm", 97.5f);
    d.block->showTimeMenu();
    qmtest::settleMenus();
    const auto& tempo = hook.menus.back();
    EXPECT_EQ (textsOf (tempo).back(), "OWN  98 BPM *");
    // A host without a tempo keeps its entry, with a note in place of the number, so the menu's
    // length stays the same.
    EXPECT_EQ (textsOf (tempo)[tempo.size() - 2], "HOST  (no tempo)");
}

TEST (DelayBlockMenu, ChoicesSetTheTimeModeInOneGestureEach)
{
    Delay d (juce::AudioProcessor::wrapperType_Standalone);
    QM_SKIP_WITHOUT_DISPLAY (d.screen);
    auto& tap = d.block->tapButton();
    auto& b = *d.block;
    // Opens the menu, answers it with id and returns the entries as they stood when it opened. An
    // id of 0 closes it without a choice.
    const auto choose = [&] (int id) {
        qmtest::MenuHook hook (id);
        b.showTimeMenu();
        qmtest::settleMenus();
        return hook.menus.empty() ? std::vector<qmtest::MenuEntry>() : hook.menus[0];
    };
    d.amp.set ("delay_on", 1.0f);
    d.amp.set ("delay_sync", 0.0f);
    d.amp.set ("delay_div", 5.0f);
    const auto standalone = choose (0);
    EXPECT_EQ (textsOf (standalone).back(), "FREE *") << "no TEMPO section in the standalone program";
    // The thirteen divisions take 0 to 12, so FREE is 13 in the selector, though its id in the
    // menu is 100.
    EXPECT_EQ (b.timeSelector().getSelected(), 13);
    EXPECT_FALSE (tap.isEnabled());
    EXPECT_EQ (tap.getTooltip(), "TAP counts a BPM, and the time is FREE");

    auto& div = *d.amp.processor->parameters().getParameter ("delay_div");
    auto& sync = *d.amp.processor->parameters().getParameter ("delay_sync");
    struct Case
    {
        int id;
        float div, sync;
        int selected;
        std::vector<juce::String> heard;
    };
    // A division's menu id is its index plus one, and the recorded value is the index over 12: id
    // 9 is index 8 and 0.6667. The cases build on each other: the first also switches sync on, so
    // the second hears the division alone, and FREE leaves the division as it was.
    const Case cases[] {
        { 9, 8.0f, 1.0f, 8, { "delay_div begin", "delay_div value 0.6667", "delay_div end", "delay_sync begin", "delay_sync value 1.0000", "delay_sync end" } },
        { 12, 11.0f, 1.0f, 11, { "delay_div begin", "delay_div value 0.9167", "delay_div end" } },
        { 100, 11.0f, 0.0f, 13, { "delay_sync begin", "delay_sync value 0.0000", "delay_sync end" } },
        { 0, 11.0f, 0.0f, 13, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        qmtest::ParameterRecorder heard ({ &div, &sync });
        choose (c.id);
        EXPECT_FLOAT_EQ (d.amp.plain ("delay_div"), c.div);
        EXPECT_FLOAT_EQ (d.amp.plain ("delay_sync"), c.sync);
        // The texts check the order as well: the division's gesture ends before the one for sync
        // begins, so the two never nest.
        EXPECT_EQ (heard.events, c.heard);
        EXPECT_EQ (b.timeSelector().getSelected(), c.selected);
    }
    // Synced, TAP works and says so; "ON" leads and switches the block.
    choose (9);
    EXPECT_TRUE (tap.isEnabled());
    EXPECT_EQ (tap.getTooltip(), "TAP: the block's own BPM, from the last few taps");
    // The entries returned are those from before the choice, while delay_on shows the state after
    // it.
    const auto synced = choose (onfirst::onItemId);
    EXPECT_EQ (synced.front().text, "ON");
    EXPECT_FLOAT_EQ (d.amp.plain ("delay_on"), 0.0f);
}

TEST (DelayBlockMenu, ThePicturesRightClickPlacesTheDelay)
{
    Delay d;
    QM_SKIP_WITHOUT_DISPLAY (d.screen);
    auto& picture = d.block->picture();
    auto& place = *d.amp.processor->parameters().getParameter ("delay_place");
    d.amp.set ("delay_on", 1.0f);
    d.amp.set ("delay_place", 0.0f);
    struct Case
    {
        int answer;
        float place;
        int gestures;
    };
    // 9002 and 9001 set the place to 1 and 0. The dismissed menu in between changes nothing and
    // must not leave an empty gesture behind.
    for (const auto& c : { Case { 9002, 1.0f, 1 }, Case { 0, 1.0f, 0 }, Case { 9001, 0.0f, 1 } })
    {
        SCOPED_TRACE (c.answer);
        qmtest::MenuHook hook (c.answer);
        qmtest::ParameterRecorder heard (place);
        picture.mouseDown (mouseAt (picture, { 50.0f, 40.0f }, qmtest::rightButton));
        // The left press follows the right one under the same hook, so the single menu counted
        // below belongs to the right press.
        picture.mouseDown (mouseAt (picture, { 50.0f, 40.0f }, leftButton));
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u) << "a left press opens nothing";
        const auto texts = textsOf (hook.menus[0]);
        EXPECT_EQ (texts.front(), "ON *");
        EXPECT_NE (std::find (texts.begin(), texts.end(), "[PLACE]"), texts.end());
        EXPECT_EQ (hook.menus[0].back().id, 9002);
        EXPECT_FLOAT_EQ (d.amp.plain ("delay_place"), c.place);
        EXPECT_EQ (heard.ends, c.gestures);
    }
    // The frame's own right click, when set, is called in its place.
    int frameMenus = 0;
    d.block->onRightClick = [&] { ++frameMenus; };
    // Armed with an answer that would move the delay, so a menu of the picture's own would show up
    // in the hook.
    qmtest::MenuHook hook (9002);
    picture.mouseDown (mouseAt (picture, { 50.0f, 40.0f }, qmtest::rightButton));
    qmtest::settleMenus();
    EXPECT_EQ (frameMenus, 1);
    EXPECT_TRUE (hook.menus.empty());
}

TEST (DelayBlockTaps, TheTapKeyTapsOnALeftPressAndFlashes)
{
    Delay d (juce::AudioProcessor::wrapperType_Standalone);
    auto& key = d.block->tapButton();
    d.amp.set ("delay_sync", 1.0f);
    d.amp.set ("delay_host_tempo", 0.0f);
    d.amp.set ("delay_bpm", 100.0f);
    const auto press = [&] (double at, juce::ModifierKeys button) {
        d.now = at;
        key.mouseDown (mouseAt (key, { 5.0f, 5.0f }, button));
    };
    press (1000.0, leftButton);
    EXPECT_FLOAT_EQ (key.flash, 1.0f);
    // If the right press counted, the gaps would be 400 and 100 ms, mean 250, and the BPM would
    // end at 240 instead of 120.
    press (1400.0, qmtest::rightButton);
    press (1500.0, leftButton);
    EXPECT_FLOAT_EQ (d.amp.plain ("delay_bpm"), 120.0f) << "the right press was no tap";
    // The flash fades by 0.8 a tick and stops below 0.05.
    int ticks = 0;
    // The limit of 100 ends the loop should the flash never reach zero. It fades although the
    // panel is in no window, so this part of the tick does not depend on showing.
    while (key.flash > 0.0f && ticks < 100)
    {
        d.block->timerCallback();
        ++ticks;
    }
    EXPECT_EQ (ticks, 15) << "0.8^13 is the last above 0.05";
    // While free the key is disabled and takes no press.
    d.amp.set ("delay_sync", 0.0f);
    EXPECT_FALSE (key.isEnabled());
    // mouseDown is called directly, so it is the key's own handler that has to turn the press away
    // while it is disabled.
    press (1900.0, leftButton);
    EXPECT_FLOAT_EQ (key.flash, 0.0f);
}

TEST (DelayBlockLayout, RowsFromTheBodyRectangle)
{
    for (const auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        const bool standalone = type == juce::AudioProcessor::wrapperType_Standalone;
        SCOPED_TRACE (standalone ? "standalone" : "plug-in");
        Delay d (type);
        auto& b = *d.block;
        ASSERT_EQ (b.bodyArea(), juce::Rectangle<int> (12, 23, 400, 180));
        EXPECT_EQ (b.mixFader().getBounds(), juce::Rectangle<int> (12, 23, 46, 180));
        EXPECT_EQ (b.repsKnob().getBounds(), juce::Rectangle<int> (68, 23, 114, 59));
        EXPECT_EQ (b.darkKnob().getBounds(), juce::Rectangle<int> (182, 23, 114, 59));
        // The three knobs share 344 px: two take 114 and the last takes the remaining 116, so the
        // row ends exactly at the body's right edge.
        EXPECT_EQ (b.offsetKnob().getBounds(), juce::Rectangle<int> (296, 23, 116, 59));
        // The heights add up to the body: 59 for the knobs, 3 between, 22 for the time row, 6
        // between and 90 for the picture make 180.
        EXPECT_EQ (b.picture().getBounds(), juce::Rectangle<int> (68, 113, 344, 90));
        EXPECT_EQ (b.tapButton().isVisible(), standalone);
        // TAP is as wide as its text plus 20 px. It is worked out from the font here, as the
        // text's width is not a fixed number.
        const int t = standalone ? juce::roundToInt (face::trackedTextWidth ("TAP", ui::font (13.0f), 0.08f) + 20.0f) : 0;
        EXPECT_EQ (b.timeField().getBounds(), juce::Rectangle<int> (68, 85, standalone ? 344 - t - 4 : 344, 22));
        if (standalone)
        {
            EXPECT_EQ (b.tapButton().getBounds(), juce::Rectangle<int> (412 - t, 85, t, 22));
        }
        const auto slot = b.headerSlot();
        // The selector takes the width it prefers, but no more than the header's slot, so it
        // cannot run over what follows the slot.
        EXPECT_EQ (b.timeSelector().getBounds(),
                   juce::Rectangle<int> (slot.getX(), 1, std::min (b.timeSelector().preferredWidth(), slot.getWidth()), slot.getHeight()));
        EXPECT_EQ (b.headerGap, b.timeSelector().getBounds());
        // The controls over the picture come after it among the children.
        EXPECT_GT (b.getIndexOfChildComponent (&b.timeField()), b.getIndexOfChildComponent (&b.picture()));
        EXPECT_GT (b.getIndexOfChildComponent (&b.repsKnob()), b.getIndexOfChildComponent (&b.picture()));
    }
}

TEST (DelayBlockLayout, KnobsTextsAndTheirBindings)
{
    Delay d;
    auto& b = *d.block;
    struct Case
    {
        Knob& knob;
        const char* id;
        float value;
        const char* text;
        const char* help;
    };
    // Halves round to even, so 42.5 gives 42 and 35.5 gives 36. The offset carries its sign,
    // except at zero.
    for (const auto& c : { Case { b.mixFader(), "delay_mix", 42.5f, "42%", "MIX:   how loud the echoes ride over the dry, which stays untouched" },
                           Case { b.repsKnob(), "delay_repeats", 35.5f, "36", "REPS:   how much of every echo comes back for another, in percent" },
                           Case { b.darkKnob(), "delay_dark", 45.0f, "45", "DARK:   how much darker every repeat comes back, in percent" },
                           Case { b.offsetKnob(), "delay_offset", 5.0f, "+5", "OFFSET:   one side's repeats held back against the other's, in ms: the delay's stereo" },
                           Case { b.offsetKnob(), "delay_offset", -5.0f, "-5", "OFFSET:   one side's repeats held back against the other's, in ms: the delay's stereo" },
                           Case { b.offsetKnob(), "delay_offset", 0.0f, "0", "OFFSET:   one side's repeats held back against the other's, in ms: the delay's stereo" } })
    {
        SCOPED_TRACE (c.id);
        d.amp.set (c.id, c.value);
        EXPECT_NEAR (c.knob.getValue(), c.value, 1e-4);
        EXPECT_EQ (c.knob.formatValue (c.knob.getValue()), c.text);
        EXPECT_EQ (c.knob.getTooltip(), c.help);
        // The value's field is a component of its own, so it needs the help text too or the hint
        // would vanish over the number.
        EXPECT_EQ (c.knob.getValueField().getTooltip(), c.help);
        EXPECT_TRUE (c.knob.isValueShown());
        EXPECT_EQ (c.knob.captionHeight, 13);
    }
    EXPECT_TRUE (b.mixFader().faderLook);
    EXPECT_EQ (b.repsKnob().valueBandTrim, 6);
    d.amp.set ("delay_on", 0.0f);
    EXPECT_FALSE (b.isOn());
}

TEST (DelayBlockLayout, PictureOfThePanel)
{
    Delay d (juce::AudioProcessor::wrapperType_Standalone);
    auto& meters = d.amp.processor->chain().meters();
    d.amp.set ("delay_mix", 60.0f);
    d.amp.set ("delay_sync", 0.0f);
    d.amp.set ("delay_time_ms", 420.0f);
    // With no audio played, the meters are filled by hand. That also keeps the image the same from
    // run to run.
    meters.delayTimeMs.store (420.0f);
    meters.delayOffsetMs.store (12.0f);
    // 256 levels fill the whole ring: a peak of 0.9 every 40 ticks with the hold falling between
    // them, so the echoes differ in height.
    for (int i = 0; i < 256; ++i)
        d.block->noteLevel (i % 40 == 0 ? 0.9f : 0.0f);
    const auto picture = qmtest::snapshot (*d.block, "delay-block");
    expectMatchesGolden (picture, "editor/blocks", "delay-block");
}

/** The lag, in samples, at which b best matches the first n samples of a within the window. */
int bestLag (const std::vector<float>& a, int n, const std::vector<float>& b, int from, int to)
{
    // A plain cross-correlation. to is included, and of equal sums the smallest lag wins, since a
    // later one has to be strictly larger. a must hold at least n samples.
    int best = from;
    double top = -1.0;
    for (int lag = from; lag <= to; ++lag)
    {
        double sum = 0.0;
        // The second condition cuts the sum short where the lagged window would run past the end
        // of b.
        for (size_t i = 0; i < (size_t) n && i + (size_t) lag < b.size(); ++i)
            sum += (double) a[i] * b[i + (size_t) lag];
        if (sum > top)
        {
            top = sum;
            best = lag;
        }
    }
    return best;
}

TEST (DelayBlockSound, ATypedTimeIsTheEchosLag)
{
    Delay d (juce::AudioProcessor::wrapperType_Standalone);
    if (! d.show())
        GTEST_SKIP() << "no X display and no Xvfb";
    // With the other blocks off the output is the dry signal and its echo, so the correlation has
    // two clean peaks to find.
    for (const char* id : { "preamp_on", "cab_on", "limiter_on", "reverb_on", "gate_on" })
        d.amp.set (id, 0.0f);
    d.amp.set ("delay_on", 1.0f);
    d.amp.set ("delay_mix", 100.0f);
    // Repeats at 0 leave a single echo, and dark at 0 keeps it as close to the burst as the delay
    // allows.
    d.amp.set ("delay_repeats", 0.0f);
    d.amp.set ("delay_dark", 0.0f);
    // FREE through the menu, then 500 typed into the field.
    {
        // 100 is the menu's id for FREE. The typed number would go to the BPM if the block were
        // still synced.
        qmtest::MenuHook hook (100);
        d.block->showTimeMenu();
        qmtest::settleMenus();
    }
    ASSERT_FALSE (d.block->synced());
    auto& field = d.block->timeField();
    field.mouseDown (mouseAt (field, { 20.0f, 10.0f }, leftButton, { 20.0f, 10.0f }, 2));
    field.mouseUp (mouseAt (field, { 20.0f, 10.0f }, {}, { 20.0f, 10.0f }, 2));
    ASSERT_NE (field.textEditor(), nullptr);
    field.textEditor()->setText ("500", false);
    field.textEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    qmtest::settleMenus();
    ASSERT_FLOAT_EQ (d.amp.plain ("delay_time_ms"), 500.0f);

    // Settled: three seconds of silence let the time glide there and the old echoes die.
    d.amp.play (3 * 48000 / d.amp.blockSize, [] (int) { return 0.0f; });
    // The meter gives the time the delay really uses. If it were still gliding, the echo's lag
    // would be off.
    EXPECT_NEAR (d.amp.processor->chain().meters().delayTimeMs.load(), 500.0f, 0.01f);
    // A 10 ms burst of noise, then 0.7 s more.
    juce::Random random (7);
    std::vector<float> input, output;
    // 38400 samples cover the largest lag searched: 2000 + 28000 plus the 480 of the burst.
    const int total = 48000 * 8 / 10;
    juce::AudioBuffer<float> buffer (1, d.amp.blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < total; done += d.amp.blockSize)
    {
        for (int i = 0; i < d.amp.blockSize; ++i)
        {
            const float x = done + i < 480 ? random.nextFloat() - 0.5f : 0.0f;
            buffer.setSample (0, i, x);
            // Kept before processBlock, which writes its output over the same buffer.
            input.push_back (x);
        }
        d.amp.processor->processBlock (buffer, midi);
        for (int i = 0; i < d.amp.blockSize; ++i)
            output.push_back (buffer.getSample (0, i));
    }
    // The input is silent after the burst: the cross-correlation needs its first 480 samples only.
    const int dry = bestLag (input, 480, output, 0, 2000);
    // The search starts well after the dry burst, so the louder direct sound cannot win. It spans
    // 4000 samples on either side of the lag expected.
    const int echo = bestLag (input, 480, output, dry + 20000, dry + 28000);
    // 500 ms at 48 kHz is 24000 samples. Taking the dry lag away removes any delay the rest of the
    // chain adds to both.
    EXPECT_NEAR (echo - dry, 24000, 1);
}

// The audio thread plays while the message thread ticks the panel and paints its picture.
TEST (DelayBlockConcurrency, AudioPlaysWhileThePanelTicksAndPaints)
{
    Delay d (juce::AudioProcessor::wrapperType_Standalone);
    if (! d.show())
        GTEST_SKIP() << "no X display and no Xvfb";
    d.amp.set ("delay_mix", 50.0f);
    d.amp.set ("delay_sync", 1.0f);
    // Set before the thread starts, since processBlock reads the head from the audio thread.
    d.head.bpm = 133.0;
    std::atomic<bool> stop { false };
    std::atomic<int> played { 0 };
    auto& processor = *d.amp.processor;
    // The thread works on this function's locals by reference, so nothing may return before the
    // join below; leaving with the thread still joinable would end the program.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (1, d.amp.blockSize);
        juce::MidiBuffer midi;
        int n = 0;
        while (! stop.load())
        {
            // n runs on from block to block, so the sine has no jumps, and its level of 0.3 gives
            // the panel something to show.
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (0, i, 0.3f * (float) std::sin (0.05 * n++));
            processor.processBlock (buffer, midi);
            ++played;
        }
    });
    // Ticks and paints overlap the audio thread's blocks, from its tenth block on.
    while (played.load() < 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // The picture's own size, painted into memory so that each tick is followed by a real paint
    // without waiting for the window.
    juce::Image image (juce::Image::ARGB, 344, 90, true);
    for (int tick = 0; tick < 60; ++tick)
    {
        d.block->timerCallback();
        juce::Graphics g (image);
        d.block->picture().paintEntireComponent (g, false);
        // The text depends on the host's tempo, so reading it here adds one more meeting point
        // with the audio thread.
        juce::ignoreUnused (d.block->timeField().text());
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    stop.store (true);
    // Joined before the checks, so the panel and the processor are no longer in use by another
    // thread when the test ends.
    audio.join();
    EXPECT_GT (d.block->levelHistory()[(size_t) d.block->newestLevel()], 0.0f);
    EXPECT_FLOAT_EQ (d.block->shownHostTempo(), 133.0f);
}
} // namespace
