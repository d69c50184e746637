// The bass effect panels on the test bass amp: the envelope filter's curve (texts, readout,
// range list, its trail of bursts through the filter, its timers and flag) and panel, the
// chorus picture (trail, torn entries, gaps, mix 0, mono, crossover list) and panel, and the
// layout both panels share.

#include "editor/blocks/ChorusBlock.h"
#include "editor/blocks/FilterBlock.h"
#include "editor/menus/BassMenus.h"
#include "face/PlainValue.h"
#include "processor/BassProduct.h"

#include "support/PlayingAmp.h"
#include "editor/menus/RecordingOpener.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/ScopedDisplay.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;

/** The test bass amp, prepared, on its own factory data; stereo when asked. */
struct BassAmp
{
    // The amp comes up prepared in its default layout. For stereo it is released first, since JUCE
    // wants the bus layout changed only while a processor is not prepared, and then prepared again
    // at 48 kHz in blocks of 256, the size play() sends.
    explicit BassAmp (bool stereo = false) : amp (qmtest::bassProduct())
    {
        if (stereo)
        {
            auto& p = processor();
            p.releaseResources();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::stereo());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used
            // in a constructor.
            EXPECT_TRUE (p.setBusesLayout (layout));
            p.setRateAndBufferSizeDetails (48000.0, 256);
            p.prepareToPlay (48000.0, 256);
        }
    }
    AmpProcessor& processor() { return *amp.processor; }
    // The id must name a parameter of this amp: getParameter gives null for an unknown one, and
    // the result is dereferenced at once.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor().parameters().getParameter (id); }
    float plain (const char* id) { return plainValue (parameter (id)); }
    void setPlain (const char* id, float v) { setPlainValue (parameter (id), v); }
    Workspace& workspace() { return processor().workspace(); }
    /** Plays blocks of a signal on every channel the processor has. */
    void play (int blocks, const std::function<float (int)>& signal)
    {
        const int channels = std::max (processor().getTotalNumOutputChannels(), 1);
        juce::AudioBuffer<float> buffer (channels, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            // The played count runs on across blocks and calls, so a signal stays continuous:
            // after 100 blocks the next call starts at sample 25600. Processing overwrites the
            // buffer in place, so every sample is written anew for each block.
            for (int i = 0; i < 256; ++i, ++played)
                for (int c = 0; c < channels; ++c)
                    buffer.setSample (c, i, signal (played));
            processor().processBlock (buffer, midi);
        }
    }

    // The display outlives the framework's connection to it.
    qmtest::ScopedDisplay screen;
    juce::ScopedJuceInitialiser_GUI gui;
    // Declared after the display and the GUI initialiser, so it is built on top of them and
    // destroyed before them.
    qmtest::PlayingAmp amp;
    int played = 0;
};

/** A window on the amp's display holding the panel under test. */
struct OnScreen
{
    // Without a display nothing is attached and available() is false, so tests check it before
    // going on. Otherwise the panel gets a real desktop window, which it needs to count as
    // showing, and the message loop runs for 50 ms to let the window appear.
    OnScreen (BassAmp& amp, juce::Component& c, int w, int h) : shown (amp.screen.available)
    {
        if (! shown)
            return;
        window.setBounds (40, 40, w, h);
        window.addAndMakeVisible (c);
        c.setBounds (0, 0, w, h);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    ~OnScreen()
    {
        // Deletes the panel if it is still a child, for instance after a failed ASSERT, so panels
        // are made with new. A test that deletes its own panel is fine too: a JUCE component
        // leaves its parent when destroyed. Declare this after the amp, so that the panel goes
        // before the processor it refers to.
        window.deleteAllChildren();
        window.removeFromDesktop();
    }
    bool available() const { return shown; }
    bool shown;
    juce::Component window;
};

/** A low A plucked every 200 ms, dying away in between: the envelope keeps the filter moving. */
float bursts (int i)
{
    // 9600 samples are 200 ms. With a time constant of 40 ms the level falls to e^-5, under 1 % of
    // the pluck, before the next one. 110 Hz fits exactly 22 cycles into that time, so each pluck
    // starts at a zero of the sine.
    const double t = (i % 9600) / 48000.0;
    return (float) (0.3 * std::exp (-t / 0.04) * std::sin (twoPi * 110.0 * i / 48000.0));
}

TEST (FilterCurveTexts, HzText)
{
    // Below 1000 the value is rounded to a whole number, halves to even: 100.5 gives 100 and 101.5
    // gives 102. From 1000 up it is in K with one decimal, and a zero decimal is dropped: 2960
    // gives 3K.
    for (const auto& [hz, text] : { std::pair { 150.0, "150" }, std::pair { 3000.0, "3K" }, std::pair { 1500.0, "1.5K" },
                                    std::pair { 6000.0, "6K" }, std::pair { 999.4, "999" }, std::pair { 100.5, "100" },
                                    std::pair { 101.5, "102" }, std::pair { 2960.0, "3K" }, std::pair { 2940.0, "2.9K" },
                                    std::pair { 12000.0, "12K" } })
        EXPECT_EQ (hzText (hz), text) << hz;
}

TEST (FilterCurveOnABass, RestReachReadoutAndRanges)
{
    BassAmp a;
    FilterCurve curve (a.processor());
    curve.setSize (300, 160);
    struct Case
    {
        float range, direction, mix;
        double rest, reach;
        const char* readout;
        std::vector<juce::String> items;
    };
    // Direction 0 sweeps up from 100, 150 or 300 Hz and direction 1 down from 1.5, 3 or 6 kHz; the
    // list's texts follow the direction. Full mix reaches a factor of 20 (150 to 3000, 6000 to
    // 300) and mix 0 stays at rest. A mix of 0.25 gives 20^0.4, about 3.31, so 150 reaches about
    // 497 Hz.
    for (const auto& c : { Case { 1, 0, 1.0f, 150, 3000, "150", { "Low   100", "Mid   150", "High   300" } },
                           Case { 2, 1, 1.0f, 6000, 300, "6K", { "Low   1.5K", "Mid   3K", "High   6K" } },
                           Case { 0, 0, 0.0f, 100, 100, "100", { "Low   100", "Mid   150", "High   300" } },
                           Case { 1, 0, 0.25f, 150, 150.0 * std::pow (20.0, 0.4), "150", { "Low   100", "Mid   150", "High   300" } } })
    {
        SCOPED_TRACE (juce::String (c.range) + " " + juce::String (c.direction) + " " + juce::String (c.mix));
        a.setPlain ("filter_range", c.range);
        a.setPlain ("filter_direction", c.direction);
        a.setPlain ("filter", c.mix);
        EXPECT_NEAR (curve.restHz(), c.rest, 1e-6);
        EXPECT_NEAR (curve.reachHz(), c.reach, 1e-3);
        EXPECT_EQ (hzText (curve.restHz()), c.readout);
        std::vector<juce::String> items;
        int ticked = -1;
        // Kept in a variable because the iterator walks the menu it is given and must not outlive
        // it.
        const auto ranges = curve.rangeItems();
        for (juce::PopupMenu::MenuItemIterator it (ranges); it.next();)
        {
            items.push_back (it.getItem().text);
            if (it.getItem().isTicked)
                ticked = it.getItem().itemID;
        }
        EXPECT_EQ (items, c.items);
        // Item ids start at 1, since JUCE uses 0 for a dismissed menu; range 1 is therefore item
        // 2.
        EXPECT_EQ (ticked, (int) c.range + 1);
    }
}

TEST (FilterCurveOnABass, TheReadoutStaysInsideThePlot)
{
    BassAmp a;
    FilterCurve curve (a.processor());
    for (int width : { 300, 120, 60 })
        for (const auto& [range, direction] : { std::pair { 0.0f, 0.0f }, std::pair { 2.0f, 1.0f }, std::pair { 1.0f, 1.0f } })
        {
            SCOPED_TRACE (juce::String (width) + " " + juce::String (range) + " " + juce::String (direction));
            a.setPlain ("filter_range", range);
            a.setPlain ("filter_direction", direction);
            curve.setSize (width, 160);
            const auto box = curve.readoutArea();
            EXPECT_GE (box.getX(), 4.0f);
            // A box that fits must keep 4 px clear on both sides: at width 300 its right edge may
            // reach 296. One that is too wide has just its left edge held at 4.
            if (box.getWidth() <= (float) width - 8.0f)
            {
                EXPECT_LE (box.getRight(), (float) (width - 2 - 6 + 4) + 1e-3f);
            }
            EXPECT_FLOAT_EQ (box.getY(), 3.0f);
            EXPECT_FLOAT_EQ (box.getHeight(), 18.0f);
        }
}

TEST (FilterCurveOnABass, ARangePickIsOneUndoStep)
{
    BassAmp a;
    a.setPlain ("filter_range", 1.0f);
    // Commits range 1 as the state that the undo further down must return to.
    a.workspace().commit();
    FilterCurve curve (a.processor());
    curve.setSize (300, 160);
    qmtest::ParameterRecorder heard (a.parameter ("filter_range"));
    {
        // Answers the menu with item 3, which is range 2. The braces end this hook before the loop
        // below installs its own.
        qmtest::MenuHook hook (3);
        curve.openRangeList();
        // The pick arrives asynchronously, so the parameter is checked only after the menus have
        // settled.
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
    }
    EXPECT_FLOAT_EQ (a.plain ("filter_range"), 2.0f);
    // One begin and one end: the host sees the pick as a single gesture.
    EXPECT_EQ (heard.begins, 1);
    EXPECT_EQ (heard.ends, 1);
    ASSERT_TRUE (a.workspace().undo());
    EXPECT_FLOAT_EQ (a.plain ("filter_range"), 1.0f);
    // 0 is a dismissed menu, while 4 and -1 lie outside the three items. None may touch the
    // parameter, not even with an empty gesture.
    for (int answer : { 0, 4, -1 })
    {
        qmtest::MenuHook hook (answer);
        heard.clear();
        curve.openRangeList();
        qmtest::settleMenus();
        EXPECT_TRUE (heard.events.empty()) << answer;
    }
}

TEST (FilterCurveOnABass, APressOffTheReadoutOpensTheBlockMenu)
{
    BassAmp a;
    qmtest::RecordingOpener opener;
    auto* block = new FilterBlock (a.processor());
    // The opener has to be the block's parent, as it stands in for the component that opens block
    // menus and notes the name asked for.
    opener.addAndMakeVisible (block);
    block->setBounds (0, 0, 400, 200);
    auto& curve = block->curve();
    qmtest::MenuHook hook;
    const auto readout = curve.readoutArea().getCentre();
    // Same x as the readout but at y 120, far below its 18 px, so it counts as a press on the
    // plot.
    curve.mouseDown (qmtest::mouseAt (curve, { readout.x, 120.0f }, qmtest::leftButton));
    curve.mouseDown (qmtest::mouseAt (curve, readout, qmtest::rightButton));
    block->mouseDown (qmtest::mouseAt (*block, { 60.0f, 5.0f }, qmtest::leftButton));
    // The rails' click callbacks are called directly; they must lead to the same block menu as the
    // curve and the header.
    block->mixRail().onClickAt ({});
    block->releaseRail().onClickAt ({});
    qmtest::settleMenus();
    EXPECT_EQ (opener.asked, juce::StringArray ({ "ENVELOPE", "ENVELOPE", "ENVELOPE", "ENVELOPE", "ENVELOPE" }));
    EXPECT_TRUE (hook.menus.empty());
    // A left press on the readout opens the range list instead.
    curve.mouseDown (qmtest::mouseAt (curve, readout, qmtest::leftButton));
    qmtest::settleMenus();
    EXPECT_EQ (hook.menus.size(), 1u);
    // Still the five requests from before: the readout's left press went to the range list alone.
    EXPECT_EQ (opener.asked.size(), 5);
    delete block;
}

TEST (FilterCurveOnABass, TheTrailOfBurstsThroughTheFilter)
{
    BassAmp a;
    a.setPlain ("filter", 1.0f);
    a.setPlain ("filter_range", 1.0f);
    auto* curve = new FilterCurve (a.processor());
    OnScreen screen (a, *curve, 300, 160);
    if (! screen.available())
        GTEST_SKIP() << "no display";
    // A reference into the chain, not into the curve, so it can still be read at the end of the
    // test when the curve is gone.
    auto& wanted = a.processor().chain().filterTrailWanted;
    // Called by hand, as the message loop is not running here to fire the timer. It raises the
    // flag that makes the chain record, so it must come before play().
    curve->refresh();
    EXPECT_TRUE (curve->isShowingNow());
    EXPECT_TRUE (wanted.load());
    EXPECT_EQ (curve->timerInterval(), 33);

    // 100 blocks are 25600 samples, a little over half a second and more than two plucks, enough
    // to fill the trail.
    a.play (100, bursts);
    curve->refresh();
    const auto& ring = a.processor().chain().filterTrail();
    ASSERT_GT (ring.count.load(), 40u);
    EXPECT_EQ (curve->trail().size(), 33u) << "at most 33 entries";
    // Entries are numbered from 0, so the newest is one below the count.
    EXPECT_EQ (curve->trail().back().number, ring.count.load() - 1);
    EXPECT_DOUBLE_EQ (curve->currentHz(), curve->trail().back().hz);
    qmtest::snapshot (*curve, "bursts");

    // A slot being written while the curve reads it is skipped.
    auto& writable = const_cast<dsp::SweepTrace&> (ring);
    // The fifth newest entry, well inside the 33 the curve holds. A finished slot carries its
    // number + 1, so 0 can't be mistaken for one.
    const auto torn = ring.count.load() - 5;
    writable.sequence[torn % dsp::SweepTrace::ringSize].store (0);
    curve->refresh();
    EXPECT_EQ (curve->trail().size(), 32u);
    for (const auto& e : curve->trail())
        EXPECT_NE (e.number, torn);

    // Hidden: the slow poll, no recording; shown again: nothing older is drawn as current.
    curve->setVisible (false);
    EXPECT_FALSE (wanted.load());
    EXPECT_EQ (curve->timerInterval(), 200);
    // The count is also the number the next entry will get, which the check for new entries below
    // relies on.
    const auto before = ring.count.load();
    // The filter runs on for 40 blocks, but with the flag down the ring must not grow.
    a.play (40, bursts);
    EXPECT_EQ (ring.count.load(), before);
    curve->setVisible (true);
    EXPECT_EQ (curve->timerInterval(), 33);
    EXPECT_TRUE (wanted.load());
    curve->refresh();
    EXPECT_DOUBLE_EQ (curve->currentHz(), (double) a.processor().chain().meters().filterHz.load())
        << "until a new entry, the current curve follows the filter";
    a.play (30, bursts);
    curve->refresh();
    ASSERT_FALSE (curve->trail().empty());
    // After the pause the newest entry has to come from the new recording.
    EXPECT_GE (curve->trail().back().number, before);
    EXPECT_DOUBLE_EQ (curve->currentHz(), curve->trail().back().hz);

    // Deleting the curve also takes it out of the window, so OnScreen does not delete it again.
    delete curve;
    EXPECT_FALSE (wanted.load()) << "cleared once destroyed";
}

TEST (FilterBlockLayout, RailsAroundThePicture)
{
    BassAmp a;
    FilterBlock block (a.processor());
    // The release rail's width is read from the block and not written as a number; the cases below
    // hold for 46 or more.
    const int release = block.releaseRail().preferredWidth;
    EXPECT_GE (release, 46);
    const int mix = block.mixRail().preferredWidth;
    EXPECT_EQ (mix, 46);
    struct Case
    {
        int width;
        juce::Rectangle<int> mix, curve, release;
    };
    // The mix rail is placed first, 10 px follow, the release rail sits at the right edge and the
    // curve gets the rest. At 300 with a 46 px release rail the curve is 188 wide. At 100 only 100
    // - 46 - 10 = 44 px remain, which the release rail takes whole. At 40 the mix rail shrinks to
    // 40 and the others to 0.
    for (const auto& c : { Case { 300, { 10, 20, 46, 150 }, { 66, 20, 300 - 46 - 10 - release - 10, 150 }, { 310 - release, 20, release, 150 } },
                           Case { 100, { 10, 20, 46, 150 }, { 66, 20, 0, 150 }, { 110 - std::min (release, 44), 20, std::min (release, 44), 150 } },
                           Case { 40, { 10, 20, 40, 150 }, { 50, 20, 0, 150 }, { 50, 20, 0, 150 } } })
    {
        SCOPED_TRACE (c.width);
        // Called directly with an origin other than 0, so that a layout ignoring the area's x or y
        // fails.
        block.layoutBody ({ 10, 20, c.width, 150 });
        EXPECT_EQ (block.mixRail().getBounds(), c.mix);
        EXPECT_EQ (block.curve().getBounds(), c.curve);
        EXPECT_EQ (block.releaseRail().getBounds(), c.release);
    }
    // The release rail's scale: 30 ms at the bottom, 1000 ms at the top, 173 ms half-way.
    auto& rail = block.releaseRail();
    // The scale is logarithmic: half-way is the geometric mean, the square root of 30 * 1000, and
    // not the average of 515 ms. The checks at 172 and 174 pin the middle from both sides.
    EXPECT_NEAR (rail.positionOf (30.0f), 0.0f, 1e-6f);
    EXPECT_NEAR (rail.positionOf (1000.0f), 1.0f, 1e-6f);
    EXPECT_NEAR (std::sqrt (30.0 * 1000.0), 173.2, 0.1);
    EXPECT_NEAR (rail.positionOf (173.2f), 0.5f, 0.002f);
    EXPECT_LT (rail.positionOf (172.0f), 0.5f);
    EXPECT_GT (rail.positionOf (174.0f), 0.5f);
    a.setPlain ("filter_release_ms", 120.4f);
    EXPECT_EQ (rail.currentText(), "120 ms");
}

TEST (FilterBlockPicture, PanelAndGolden)
{
    BassAmp a;
    a.setPlain ("filter", 1.0f);
    a.setPlain ("filter_range", 1.0f);
    auto* block = new FilterBlock (a.processor());
    OnScreen screen (a, *block, 420, 200);
    if (! screen.available())
        GTEST_SKIP() << "no display";
    // The trail as the test writes it: a sweep up from the rest.
    auto& ring = const_cast<dsp::SweepTrace&> (a.processor().chain().filterTrail());
    for (int k = 0; k < 40; ++k)
    {
        const auto n = ring.count.load();
        // Sequence 0 marks the slot as being written, then come the value, the sequence n + 1 and
        // at last the count, so a reader never takes a half-written slot for a finished one.
        ring.sequence[n % 256] = 0;
        // A tenth of an octave per entry: from 150 Hz to 150 * 2^3.9, about 2239 Hz, below the
        // 3000 Hz that this range reaches. The curve keeps the newest 33, k from 7 to 39.
        ring.values[n % 256] = (float) (150.0 * std::pow (2.0, k * 0.1));
        ring.sequence[n % 256] = n + 1;
        ring.count = n + 1;
    }
    // The trail is copied from the ring on a refresh, so this comes after the writing and before
    // the snapshot.
    block->curve().refresh();
    const auto shot = qmtest::snapshot (*block, "envelope-block");
    expectMatchesGolden (shot, "editor/blocks", "envelope-block");
    screen.window.removeChildComponent (block);
    delete block;
}

// The chorus.

/** Writes ring entries as the chorus stage does: sequence 0, the fields, sequence k + 1. */
void writeChorus (dsp::ChorusTrace& ring, const std::vector<float>& phases, bool joined = true)
{
    for (float p : phases)
    {
        // Numbering goes on from the ring's count, so a second call appends and entries already
        // there stay in sequence.
        const int k = ring.count.load();
        auto& e = ring.entries[(size_t) (k % dsp::ChorusTrace::ringSize)];
        e.sequence = 0;
        e.phase = p;
        // Says whether the entry follows on from the one before it; with 0 the two are not to be
        // joined.
        e.continues = joined ? 1 : 0;
        e.sequence = k + 1;
        ring.count = k + 1;
    }
}

TEST (ChorusPictureOnABass, TheRunningChorusInStereo)
{
    BassAmp a (true);
    ASSERT_EQ (a.processor().workChannelCount(), 2);
    a.setPlain ("chorus", 0.8f);
    auto* picture = new ChorusPicture (a.processor());
    OnScreen screen (a, *picture, 240, 200);
    if (! screen.available())
        GTEST_SKIP() << "no display";
    // The first tick raises the flag that makes the chain record, so it has to come before play().
    // The second one, after it, collects the trail.
    picture->timerCallback();
    EXPECT_TRUE (a.processor().chain().chorusTrailWanted.load());
    a.play (60, [] (int i) { return 0.5f * (float) std::sin (twoPi * 55.0 * i / 48000.0); });
    const auto& ring = a.processor().chain().chorusTrail();
    // More than 41 entries, so the trail is at its full length and the counts below are exact.
    ASSERT_GT (ring.count.load(), 41);
    picture->timerCallback();
    EXPECT_EQ (picture->trailLength(), 41);
    EXPECT_EQ (picture->channels(), 2);
    // Arcs are counted while painting, so a snapshot must come before arcsDrawn() is read; the
    // image itself is not compared.
    qmtest::snapshot (*picture, "stereo");
    EXPECT_EQ (picture->arcsDrawn(), 2 * 40) << "two channels, every pair joined";
    EXPECT_FLOAT_EQ (picture->currentPhase(), ring.entries[(size_t) ((ring.count.load() - 1) % 256)].phase.load());

    // A torn entry breaks the trail at its two pairs, and is never the current phase.
    auto& writable = const_cast<dsp::ChorusTrace&> (ring);
    a.processor().chain().chorusTrailWanted.store (false);
    const int n = ring.count.load();
    // Steps run from the oldest, n - 41, to the newest, n - 1, so entry n - 10 is step 31 and
    // entry n - 1 is step 40.
    writable.entries[(size_t) ((n - 10) % 256)].sequence.store (0);
    writable.entries[(size_t) ((n - 1) % 256)].sequence.store (0);
    picture->timerCallback();
    EXPECT_FALSE (picture->step (31).valid);
    EXPECT_FALSE (picture->step (40).valid);
    // With the newest entry torn, the phase falls back to the last valid step.
    EXPECT_FLOAT_EQ (picture->currentPhase(), picture->step (39).phase);
    qmtest::snapshot (*picture, "torn");
    // Step 31 breaks the pairs 30-31 and 31-32. Step 40 is the last and breaks only 39-40, so 37
    // of 40 pairs remain in each channel.
    EXPECT_EQ (picture->arcsDrawn(), 2 * (40 - 3));
    delete picture;
    EXPECT_FALSE (a.processor().chain().chorusTrailWanted.load());
}

TEST (ChorusPictureOnABass, QuarterTurnGapsMixZeroAndMono)
{
    BassAmp a (true);
    a.setPlain ("chorus", 1.0f);
    auto* block = new ChorusBlock (a.processor());
    OnScreen screen (a, *block, 360, 220);
    if (! screen.available())
        GTEST_SKIP() << "no display";
    auto& picture = block->picture();
    auto& ring = const_cast<dsp::ChorusTrace&> (a.processor().chain().chorusTrail());
    // Steps of 0.02 cycles, one jump of 0.3: that pair leaves a gap.
    std::vector<float> phases;
    // From 0.38 at entry 19 to 0.68 at entry 20 is the jump. The wrap from about 0.98 back to 0
    // near entry 36 is still a step of 0.02 and must stay joined.
    for (int i = 0; i < 41; ++i)
        phases.push_back (std::fmod (0.02f * (float) i + (i >= 20 ? 0.28f : 0.0f), 1.0f));
    // All entries are marked as joined, so the gap can come only from the size of the phase step.
    writeChorus (ring, phases);
    a.processor().chain().chorusTrailWanted.store (false);
    picture.timerCallback();
    qmtest::snapshot (picture, "gap");
    EXPECT_EQ (picture.arcsDrawn(), 2 * 39);

    // Mix 0: no circle, no trail, the dots at the centre and the letters 12 px out; dimmed.
    a.setPlain ("chorus", 0.0f);
    // Painted again after the mix change, as the arc count and the alpha checked below follow from
    // drawing.
    const auto image = qmtest::snapshot (picture, "mix-zero");
    EXPECT_EQ (picture.arcsDrawn(), 0);
    const auto centre = picture.dotPosition (picture.currentPhase(), 0, 0.0f);
    EXPECT_FLOAT_EQ (centre.x, picture.getWidth() / 2.0f);
    // The lowest 36 px are not part of the circle's area, so its centre lies 18 px above the
    // picture's middle.
    EXPECT_FLOAT_EQ (centre.y, (picture.getHeight() - 36) / 2.0f);
    // Phase 0 points right. A quarter turn ahead points up, which is negative y on the screen.
    EXPECT_EQ (picture.dotPosition (0.0f, 0, 12.0f), centre + juce::Point<float> (12.0f, 0.0f));
    EXPECT_EQ (picture.dotPosition (0.0f, 1, 12.0f), centre + juce::Point<float> (0.0f, -12.0f)) << "the right channel a quarter ahead";
    EXPECT_LT (picture.getAlpha(), 0.5f) << "dimmed by the frame";
    EXPECT_FALSE (qmtest::near (image.getPixelAt ((int) centre.x, (int) centre.y), juce::Colour (0xff000000), 10));
    screen.window.removeChildComponent (block);
    delete block;

    // Mono: one dot and no letters.
    BassAmp mono;
    ChorusPicture single (mono.processor());
    EXPECT_EQ (mono.processor().workChannelCount(), 1);
    EXPECT_EQ (single.channels(), 1);
}

TEST (ChorusPictureOnABass, CrossoverListAndClicks)
{
    BassAmp a;
    // 275 Hz is not one of the listed crossovers, so the list must show no tick instead of the
    // nearest entry.
    a.setPlain ("chorus_crossover_hz", 275.0f);
    a.workspace().commit();
    qmtest::RecordingOpener opener;
    auto* block = new ChorusBlock (a.processor());
    opener.addAndMakeVisible (block);
    opener.setSize (360, 220);
    block->setBounds (0, 0, 360, 220);
    auto& picture = block->picture();
    const auto crossovers = picture.crossoverItems();
    for (juce::PopupMenu::MenuItemIterator it (crossovers); it.next();)
        EXPECT_FALSE (it.getItem().isTicked) << it.getItem().text;

    qmtest::ParameterRecorder heard (a.parameter ("chorus_crossover_hz"));
    const auto strip = picture.stripArea().getCentre().toFloat();
    {
        // Item 3 is at index 2 in the recorded menu, as ids start at 1.
        qmtest::MenuHook hook (3);
        picture.mouseDown (qmtest::mouseAt (picture, strip, qmtest::leftButton));
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        EXPECT_EQ (hook.menus[0][2].text, "300 Hz");
    }
    EXPECT_FLOAT_EQ (a.plain ("chorus_crossover_hz"), 300.0f);
    EXPECT_EQ (heard.begins, 1);
    // The pick is a workspace step of its own: one undo returns to the 275 Hz committed above.
    ASSERT_TRUE (a.workspace().undo());
    EXPECT_FLOAT_EQ (a.plain ("chorus_crossover_hz"), 275.0f);

    // A right click in the strip, a press elsewhere on the picture and on the header: the menu.
    qmtest::MenuHook hook;
    const float wasOn = a.plain ("chorus_on");
    picture.mouseDown (qmtest::mouseAt (picture, strip, qmtest::rightButton));
    picture.mouseDown (qmtest::mouseAt (picture, { 20.0f, 20.0f }, qmtest::leftButton));
    // The centre of the header's switch, where a press could toggle the chorus; here it must open
    // the block menu and leave chorus_on alone.
    const auto header = block->switchRect().getCentre().toFloat();
    block->mouseDown (qmtest::mouseAt (*block, header, qmtest::leftButton));
    qmtest::settleMenus();
    EXPECT_EQ (opener.asked, juce::StringArray ({ "CHORUS", "CHORUS", "CHORUS" }));
    EXPECT_TRUE (hook.menus.empty()) << "not the crossover list";
    EXPECT_EQ (a.plain ("chorus_on"), wasOn) << "not the switch";
    delete block;
}

TEST (ChorusBlockPicture, PanelAndGolden)
{
    BassAmp a (true);
    a.setPlain ("chorus", 0.7f);
    a.setPlain ("chorus_crossover_hz", 300.0f);
    auto* block = new ChorusBlock (a.processor());
    OnScreen screen (a, *block, 360, 220);
    if (! screen.available())
        GTEST_SKIP() << "no display";
    auto& ring = const_cast<dsp::ChorusTrace&> (a.processor().chain().chorusTrail());
    std::vector<float> phases;
    // 41 phases from 0.1 to 0.58, 0.012 apart: a full trail with neither a wrap nor a gap.
    for (int i = 0; i < 41; ++i)
        phases.push_back (std::fmod (0.1f + 0.012f * (float) i, 1.0f));
    writeChorus (ring, phases);
    a.processor().chain().chorusTrailWanted.store (false);
    // Takes the written entries into the picture, so it must come before the snapshot.
    block->picture().timerCallback();
    const auto shot = qmtest::snapshot (*block, "chorus-block");
    expectMatchesGolden (shot, "editor/blocks", "chorus-block");
    // The test never sets the rate, so this text comes from the data the amp starts with.
    EXPECT_EQ (block->rateRail().currentText(), "0.8 Hz");
    // Taken out of the window before it is deleted, so the window holds no pointer to it.
    screen.window.removeChildComponent (block);
    delete block;
}
} // namespace
