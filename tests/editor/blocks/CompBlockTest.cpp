// The compressor panel: the static curve against NumPy, the layout as numbers, the ratio box
// and the transfer drag on a real amp with its history, the graph's copy, texts, colours,
// pictures and threshold handle, and the reduction column following the compressor.

#include "editor/blocks/CompBlock.h"
#include "editor/menus/BassMenus.h"
#include "face/PlainValue.h"
#include "face/Theme.h"

#include "support/Measure.h"
#include "support/PlayingAmp.h"
#include "editor/menus/RecordingOpener.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Checks the compressor panel from its maths upwards: pure functions are compared with separately
// worked numbers, then the panel's parts run against a real amp. A typical control test sets
// parameters on a CompAmp, calls settle() so that the start is its own history step, sends mouse
// events or a menu answer, and reads back parameters, gesture counts and one undo. Trace entries
// come from writeEntries or from played audio, pass through copyTrace or refresh into the graph's
// own copy, and from there reach the texts, the paths and the reduction column. The parts are
// built on the amp's processor, so the amp is created first and outlives them.
constexpr double twoPi = 6.283185307179586;

// Characters 0, 1 and 3 take the narrow knee, 2 and 4 the wide one. In the wide knee a = (R - 1) /
// 16, and at an overshoot of 4R the solution is m = 8, so the output lies m - 4 = 4 dB over the
// threshold, which is just 4R / R. That is why the script can switch to the straight line there
// without a step.
TEST (CompTransferCurve, BothKneesMatchNumpy)
{
    // An implementation of its own: the narrow quadratic knee, and the wide knee that solves
    // for the output overshoot m with m + a m^2 = o + 4, vectorised over the inputs.
    const auto numbers = qmtest::parseNumbers (qmtest::runPython (R"(
import numpy as np
x = np.arange(-60.0, 0.0001, 0.25)
for k in range(5):
    for r in (1.5, 2.0, 3.0, 4.0, 5.0, 7.0, 10.0):
        for t in (-48.0, -36.0, -24.0, -12.0, -3.0, 0.0):
            o = x - t
            if k in (0, 1, 3):
                q = np.where(o <= -4, 0.0, np.where(o < 4, (o + 4) ** 2 / 16, o))
                g = -(1 - 1 / r) * q
            else:
                a = (r - 1) / 16
                m = (np.sqrt(1 + 4 * a * np.maximum(o + 4, 0)) - 1) / (2 * a)
                g = np.where(o >= 4 * r, o / r - o, np.where(o > -4, m - 4 - o, 0.0))
            g = np.clip(g, -60, 0)
            print(k, r, t, ' '.join('%.17g' % v for v in x + g))
)"));
    // From -60 to 0 dB in steps of 0.25 there are 60 / 0.25 + 1 = 241 inputs; the script's upper
    // end of 0.0001 is there to include 0 itself.
    const int inputs = 241;
    // Checked before the loop, which reads whole records without looking at the size: 5
    // characters, 7 ratios and 6 thresholds, each with 3 leading numbers and 241 outputs.
    ASSERT_EQ (numbers.size(), (size_t) 5 * 7 * 6 * (3 + inputs));
    size_t at = 0;
    while (at < numbers.size())
    {
        const int k = (int) numbers[at];
        const double r = numbers[at + 1], t = numbers[at + 2];
        at += 3;
        for (int i = 0; i < inputs; ++i, ++at)
        {
            // Multiples of 0.25 are exact in binary, so both sides evaluate the very same input
            // and the tolerance is left for the curve alone.
            const double x = -60.0 + 0.25 * i;
            ASSERT_NEAR (CompTransfer::outputDbFor (k, x, t, r), numbers[at], 1e-9) << k << " " << r << " " << t << " " << x;
        }
    }
}

TEST (CompTransferCurve, WhereTheKneesBend)
{
    // Turns an overshoot into a gain: the threshold is fixed at -20 dB, so o = 6 feeds in -14 dB,
    // and subtracting the input leaves only the reduction.
    const auto gain = [] (int k, double o, double r) { return CompTransfer::outputDbFor (k, o - 20.0, -20.0, r) - (o - 20.0); };
    // Opto at 1.5:1 bends from 4 dB under to 6 dB over the threshold.
    EXPECT_EQ (gain (2, -4.0, 1.5), 0.0);
    EXPECT_LT (gain (2, -3.9, 1.5), 0.0);
    EXPECT_NEAR (gain (2, 6.0, 1.5), 6.0 / 1.5 - 6.0, 1e-12);
    EXPECT_LT (gain (2, 5.9, 1.5), 5.9 / 1.5 - 5.9) << "still in the knee, under the line it meets";
    // Smooth bends within 4 dB of it.
    EXPECT_EQ (gain (0, -4.0, 1.5), 0.0);
    EXPECT_LT (gain (0, -3.9, 1.5), 0.0);
    EXPECT_NEAR (gain (0, 4.0, 1.5), 4.0 / 1.5 - 4.0, 1e-12);
    // The wide knee meets the 1/R line at 4R with the line's slope.
    for (double r : { 1.5, 2.0, 4.0, 10.0 })
    {
        SCOPED_TRACE (r);
        // h is a compromise: the outputs are tens of dB, so their rounding error divided by 1e-7
        // stays well under the 1e-6 allowed, while a step of only 1e-12 dB at the join would
        // already shift a slope by 1e-5.
        const double o = 4.0 * r, h = 1e-7;
        const auto out = [&] (double overshoot) { return CompTransfer::outputDbFor (4, overshoot - 30.0, -30.0, r); };
        EXPECT_NEAR (out (o) - out (o - 1e-9), (out (o + 1e-9) - out (o)), 1e-6 * 1e-9 + 1e-12);
        EXPECT_NEAR ((out (o) - out (o - h)) / h, 1.0 / r, 1e-6);
        EXPECT_NEAR ((out (o + h) - out (o)) / h, 1.0 / r, 1e-6);
    }
}

TEST (CompTexts, RatioText)
{
    // One decimal is kept and a zero decimal is dropped, so 3.996 rounds to 4.0 and reads 4:1.
    // 2.25 is exact as a float, a true tie, and goes to the even digit: 2.2.
    for (const auto& [x, text] : { std::pair { 4.0f, "4:1" }, std::pair { 1.5f, "1.5:1" }, std::pair { 2.5f, "2.5:1" },
                                   std::pair { 10.0f, "10:1" }, std::pair { 3.996f, "4:1" }, std::pair { 2.25f, "2.2:1" } })
        EXPECT_EQ (ratioText (x), text) << x;
}

/** A VarnelAmp with its compressor in the strip, on its own factory data. */
struct CompAmp
{
    CompAmp()
    {
        amp.set ("comp_present", 1.0f);
        amp.set ("comp_on", 1.0f);
        amp.set ("comp", 1.0f);
    }
    AmpProcessor& processor() { return *amp.processor; }
    // The id has to name an existing parameter, because the lookup's pointer is dereferenced
    // unchecked.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor().parameters().getParameter (id); }
    float plain (const char* id) { return plainValue (parameter (id)); }
    void setPlain (const char* id, float v) { setPlainValue (parameter (id), v); }
    Workspace& workspace() { return processor().workspace(); }
    /** Records any change so far as its own step, as the history's timer would. */
    void settle() { workspace().commit(); }

    // Declared before the amp so that JUCE is initialised before the processor is built and shut
    // down only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp;
};

TEST (CompBlockLayout, BodiesAsNumbers)
{
    CompAmp a;
    CompBlock block (a.processor());
    // The widths and gaps use up the 600 px exactly: 30 + 10 + 410 + 6 + 8 + 10 + 70 + 10 + 46.
    // Changing one of them moves every part to its right.
    block.layoutBody ({ 7, 29, 600, 160 });
    EXPECT_EQ (block.graph().getBounds(), juce::Rectangle<int> (47, 29, 410, 160));
    EXPECT_EQ (block.reductionColumn().getBounds(), juce::Rectangle<int> (463, 30, 8, 146));
    EXPECT_EQ (block.ratioBox().getBounds(), juce::Rectangle<int> (481, 29, 70, 26));
    EXPECT_EQ (block.transferCurve().getBounds(), juce::Rectangle<int> (481, 62, 70, 115));
    EXPECT_EQ (block.mixRail().getBounds(), juce::Rectangle<int> (561, 29, 46, 160));
    EXPECT_EQ (block.unitLabel().getBounds(), juce::Rectangle<int> (7, 29, 30, 21));
    EXPECT_EQ (block.thresholdRail().getBounds(), juce::Rectangle<int> (7, 50, 30, 139));
    // The transfer curve's inner area lines up with the graph's plot.
    EXPECT_EQ (block.transferCurve().getY() + 1 - block.graph().getY(), 34);
    // Both are 113 px: the curve's 115 less a 1 px border at top and bottom, and the graph's 160
    // less 47. Equal heights keep a given level on the same row in both pictures.
    EXPECT_EQ (block.transferCurve().getHeight() - 2, (int) block.graph().plotHeight());

    // Too narrow for all the parts, down to nothing. Sizes must stop at zero instead of going
    // negative, and the threshold rail gets the first 30 px, so at 120 and 39 it is still whole.
    for (int w : { 120, 39, 0 })
    {
        SCOPED_TRACE (w);
        block.layoutBody ({ 7, 29, w, 160 });
        for (auto* child : block.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        EXPECT_EQ (block.thresholdRail().getWidth(), std::min (w, 30));
    }
}

TEST (CompRatioBox, APickIsOneUndoStepWithTheSwitch)
{
    CompAmp a;
    a.setPlain ("comp_ratio", 2.0f);
    a.setPlain ("comp_on", 0.0f);
    // Without this the two changes above would still be pending, and the undo below could not be
    // relied on to stop at 2:1 with the compressor off.
    a.settle();
    CompBlock block (a.processor());
    qmtest::ParameterRecorder heard ({ &a.parameter ("comp_on"), &a.parameter ("comp_ratio") });
    {
        // Answers the list with id 4. Ids count from 1, so this is the fourth ratio, 4:1, found at
        // index 3.
        qmtest::MenuHook hook (4);
        block.ratioBox().openList();
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        ASSERT_EQ (hook.menus[0].size(), 7u);
        EXPECT_EQ (hook.menus[0][1].text, "2:1");
        EXPECT_TRUE (hook.menus[0][1].ticked);
        EXPECT_EQ (hook.menus[0][3].id, 4);
    }
    EXPECT_FLOAT_EQ (a.plain ("comp_ratio"), 4.0f);
    EXPECT_FLOAT_EQ (a.plain ("comp_on"), 1.0f);
    // One gesture for each of the two parameters, yet a single undo has to bring both back.
    EXPECT_EQ (heard.begins, 2);
    EXPECT_EQ (heard.ends, 2);
    EXPECT_EQ (a.workspace().gestures(), 0);
    ASSERT_TRUE (a.workspace().undo());
    EXPECT_FLOAT_EQ (a.plain ("comp_ratio"), 2.0f);
    EXPECT_FLOAT_EQ (a.plain ("comp_on"), 0.0f);

    // Automation between the list's ratios: shown as it is, nothing ticked.
    a.setPlain ("comp_ratio", 2.5f);
    EXPECT_EQ (ratioText (plainValue (a.parameter ("comp_ratio"))), "2.5:1");
    // 2.5 lies between the entries 2:1 and 3:1; a tick needs a matching ratio, not merely the
    // nearest one.
    const auto ratios = block.ratioBox().ratioItems();
    for (juce::PopupMenu::MenuItemIterator it (ratios); it.next();)
        EXPECT_FALSE (it.getItem().isTicked) << it.getItem().text;
    // A dismissed list or an id past the list changes nothing.
    for (int answer : { 0, 8 })
    {
        // 0 is what a dismissed menu returns, and 8 is one past the seven ratios. Neither may open
        // even an empty gesture, so the recorder has to stay silent.
        qmtest::MenuHook hook (answer);
        heard.clear();
        block.ratioBox().openList();
        qmtest::settleMenus();
        EXPECT_TRUE (heard.events.empty()) << answer;
    }
}

/** A transfer curve whose end points for 4:1 and 5:1 lie 2 px apart: at a threshold of
    -48 dB the end sits at c + 1 - c / R with c = 40. */
struct Transfer
{
    // Leaves the amp at -48 dB with character 0, so a test that needs another threshold has to set
    // it after building this.
    explicit Transfer (CompAmp& a) : curve (a.processor())
    {
        a.setPlain ("comp_character", 0.0f);
        a.setPlain ("comp_threshold", -48.0f);
        // The height of 42 is the 40 px of c plus a 1 px border above and below.
        curve.setSize (70, 42);
    }
    // Presses at the first y and then moves through the whole list, so the first move stays on the
    // press point. With release false the button is left down and the gestures stay open.
    void drag (std::initializer_list<float> ys, bool release = true)
    {
        const juce::Point<float> down (20.0f, ys.begin()[0]);
        // Each event carries the press point as well, since a drag's distance is measured from
        // there.
        curve.mouseDown (qmtest::mouseAt (curve, down, qmtest::leftButton, down));
        for (float y : ys)
            curve.mouseDrag (qmtest::mouseAt (curve, { 20.0f, y }, qmtest::leftButton, down));
        if (release)
            curve.mouseUp (qmtest::mouseAt (curve, { 20.0f, *(ys.end() - 1) }, {}, down));
    }
    CompTransfer curve;
};

TEST (CompTransferDrag, PicksTheNearestRatioTiesKeepTheSmaller)
{
    CompAmp a;
    a.setPlain ("comp_ratio", 4.0f);
    a.settle();
    Transfer t (a);
    EXPECT_FLOAT_EQ (t.curve.endY (4.0f), 31.0f);
    EXPECT_FLOAT_EQ (t.curve.endY (5.0f), 33.0f);
    struct Case
    {
        float to;
        float ratio;
    };
    // The ends lie at 14.33 px for 1.5:1, 27.67 for 3:1, 31 for 4:1, 33 for 5:1 and 37 for 10:1.
    // So 32 is a tie between 4 and 5 and keeps 4, a hair more gives 5, 28 is nearest to 3:1, and
    // positions beyond either end take the last ratio on that side.
    for (const auto& c : { Case { 32.0f, 4.0f }, Case { 32.01f, 5.0f }, Case { 40.0f, 10.0f }, Case { 0.0f, 1.5f }, Case { 28.0f, 3.0f } })
    {
        SCOPED_TRACE (c.to);
        // Every case starts from 4:1 again, because its press point of 31 px is the end of that
        // ratio.
        a.setPlain ("comp_ratio", 4.0f);
        // Pressed on the end point, away past the 3 px slack, then to the target.
        t.drag ({ 31.0f, 45.0f, c.to });
        EXPECT_FLOAT_EQ (a.plain ("comp_ratio"), c.ratio);
        EXPECT_EQ (a.workspace().gestures(), 0);
    }
}

TEST (CompTransferDrag, AtAboutZeroDbItSwitchesOnAndKeepsTheRatio)
{
    CompAmp a;
    Transfer t (a);
    // So close to 0 dB the curves for all ratios end within a pixel of each other, and the
    // pointer's height cannot tell one from another. The drag therefore leaves the ratio alone,
    // however far it goes.
    a.setPlain ("comp_threshold", -0.4f);
    a.setPlain ("comp_ratio", 3.0f);
    a.setPlain ("comp_on", 0.0f);
    a.settle();
    qmtest::ParameterRecorder heard ({ &a.parameter ("comp_on"), &a.parameter ("comp_ratio") });
    t.drag ({ 20.0f, 2.0f, 40.0f });
    EXPECT_FLOAT_EQ (a.plain ("comp_ratio"), 3.0f);
    EXPECT_FLOAT_EQ (a.plain ("comp_on"), 1.0f);
    // Only the balance is required here: what was begun must be ended, whether or not the
    // untouched ratio took part.
    EXPECT_EQ (heard.begins, heard.ends);
    ASSERT_TRUE (a.workspace().undo());
    EXPECT_FLOAT_EQ (a.plain ("comp_on"), 0.0f);
}

TEST (CompTransferDrag, ACharacterReshapesTheCurveAtOnce)
{
    CompAmp a;
    Transfer t (a);
    a.setPlain ("comp_threshold", -40.0f);
    // A high ratio makes the difference plain. At 10:1 the wide knee runs from 4 dB under the
    // threshold to 4 x 10 = 40 dB over it, here from -44 up to 0 dB, while the narrow one is over
    // at -36 dB.
    a.setPlain ("comp_ratio", 10.0f);
    const auto before = qmtest::snapshot (t.curve, "smooth");
    const int repaints = t.curve.repaints;
    a.setPlain ("comp_character", 2.0f);
    // Compared straight after the change, with no refresh called by the test, so the curve has to
    // react to the parameter itself.
    EXPECT_GT (t.curve.repaints, repaints);
    const auto after = qmtest::snapshot (t.curve, "opto");
    int differing = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            differing += ! qmtest::near (before.getPixelAt (x, y), after.getPixelAt (x, y), 8);
    EXPECT_GT (differing, 40) << "the knee is drawn wider";
}

TEST (CompTransferDrag, APanelGoneMidDragClosesItsGestures)
{
    CompAmp a;
    a.setPlain ("comp_ratio", 4.0f);
    a.settle();
    qmtest::ParameterRecorder heard ({ &a.parameter ("comp_on"), &a.parameter ("comp_ratio") });
    {
        // The inner scope destroys the curve with the button still down. No mouse-up will come, so
        // its destructor has to end what the drag began, or the workspace would go on counting an
        // open gesture.
        Transfer t (a);
        t.drag ({ 31.0f, 40.0f }, false);
        // One drag counts once in the workspace, although it holds a gesture on both parameters.
        EXPECT_EQ (a.workspace().gestures(), 1);
    }
    EXPECT_EQ (a.workspace().gestures(), 0);
    EXPECT_EQ (heard.begins, 2);
    EXPECT_EQ (heard.ends, 2);
}

TEST (CompBlockClicks, EveryRightClickOpensTheCompMenu)
{
    CompAmp a;
    qmtest::RecordingOpener opener;
    CompBlock block (a.processor());
    opener.addAndMakeVisible (block);
    block.setBounds (0, 0, 660, 200);
    // Catches any popup list. The right clicks must go to the opener, the block's parent here, and
    // leave this hook empty, even on the ratio box, whose own list would otherwise show up.
    qmtest::MenuHook hook;
    std::vector<juce::Component*> targets { &block.graph(), &block.ratioBox(), &block.transferCurve(), &block.thresholdRail(),
                                            &block.mixRail(), &block };
    for (auto* c : targets)
        c->mouseDown (qmtest::mouseAt (*c, { 5.0f, 30.0f }, qmtest::rightButton));
    qmtest::settleMenus();
    EXPECT_EQ (opener.asked.size(), (int) targets.size());
    for (const auto& name : opener.asked)
        EXPECT_EQ (name, "COMP");
    EXPECT_TRUE (hook.menus.empty()) << "no list, no power menu";
    // A left click on the body opens nothing either.
    block.mouseDown (qmtest::mouseAt (block, { 5.0f, 100.0f }, qmtest::leftButton));
    qmtest::settleMenus();
    EXPECT_EQ (opener.asked.size(), (int) targets.size());
    EXPECT_TRUE (hook.menus.empty());
}

// A trace written by the test as the compressor writes it: arrays first, then the count.
void writeEntries (dsp::CompTrace& trace, int n, const std::function<CompGraph::Entry (std::uint32_t)>& entry)
{
    for (int i = 0; i < n; ++i)
    {
        const auto k = trace.writeCount.load();
        const auto e = entry (k);
        // The count never wraps back to the start of the ring; only the slot does. With 1024
        // slots, entry 1030 overwrites entry 6.
        const auto at = (size_t) (k % (std::uint32_t) dsp::CompTrace::ringSize);
        trace.input[at] = e.input;
        trace.mixed[at] = e.mix;
        trace.reduction[at] = e.reduction;
        trace.wet[at] = e.compressed;
        trace.continues[at] = e.joined ? 1 : 0;
        trace.writeCount = k + 1;
    }
}

TEST (CompGraphCopy, ATornCopyDropsTheOldestThatMayBeOverwritten)
{
    CompAmp a;
    CompGraph graph (a.processor());
    auto trace = std::make_unique<dsp::CompTrace>();
    struct Case
    {
        std::uint32_t written, moved;
        int kept;
    };
    // The writer may already be filling the slot after its last count, so one entry more than it
    // moved is at risk. After 1000 entries 24 slots are free: moving 23 loses nothing, moving 24
    // loses 24 + 1 - 24 = 1, and moving 30 loses 7. A full ring has no free slot, so 5000 with no
    // move already loses 1 and keeps 1023. The loss is held between 0 and the entries copied.
    for (const auto& c : { Case { 1000, 0, 1000 }, Case { 1000, 23, 1000 }, Case { 1000, 24, 999 }, Case { 1000, 30, 993 },
                           Case { 5000, 0, 1023 }, Case { 5000, 10, 1013 }, Case { 5000, 1023, 0 }, Case { 5000, 4000, 0 },
                           Case { 0, 0, 0 }, Case { 10, 2000, 0 } })
    {
        SCOPED_TRACE (juce::String (c.written) + " moved " + juce::String (c.moved));
        trace->writeCount = 0;
        // Each entry stores its own running number as the input level, so the checks can tell
        // which entries survived and not just how many.
        writeEntries (*trace, (int) c.written, [] (std::uint32_t k) { return CompGraph::Entry { (float) k, 0, 0, 0, true }; });
        // The two counts stand for the trace's count before and after the copy. Passing them in
        // lets the test play a writer that moved meanwhile without running a second thread.
        graph.copyTrace (*trace, c.written, c.written + c.moved);
        const int n = (int) std::min<std::uint32_t> (1024, c.written);
        EXPECT_EQ (graph.copied(), c.kept);
        EXPECT_EQ (CompGraph::tornEntries (c.written, c.written + c.moved, n), n - c.kept);
        if (c.kept > 0)
        {
            EXPECT_EQ (graph.entry (c.kept - 1).input, (float) (c.written - 1)) << "the newest stays";
            EXPECT_EQ (graph.entry (0).input, (float) (c.written - (std::uint32_t) c.kept));
        }
    }
}

TEST (CompGraphTexts, ReductionTextColourAndBuckets)
{
    CompAmp a;
    CompGraph graph (a.processor());
    auto trace = std::make_unique<dsp::CompTrace>();
    EXPECT_EQ (graph.reductionText(), "0 dB") << "no history";
    // Halves go to the even number, so -6.5 gives -6 and -7.5 gives -8, and small reductions must
    // not read "-0 dB". The text follows the newest entry only: -0.06 comes right after -7.5 and
    // still reads 0 dB.
    for (const auto& [r, text] : { std::pair { -0.04f, "0 dB" }, std::pair { -6.5f, "-6 dB" }, std::pair { -7.5f, "-8 dB" },
                                   std::pair { -0.06f, "0 dB" }, std::pair { -30.2f, "-30 dB" }, std::pair { 0.0f, "0 dB" } })
    {
        writeEntries (*trace, 1, [r = r] (std::uint32_t) { return CompGraph::Entry { 0.1f, 0.1f, r, 0.1f, true }; });
        graph.copyTrace (*trace, trace->writeCount, trace->writeCount);
        EXPECT_EQ (graph.reductionText(), text) << r;
    }
    EXPECT_EQ (CompGraph::reductionColour (0.0f).getARGB(), 0xffaf97ffu);
    EXPECT_EQ (CompGraph::reductionColour (-12.0f).getARGB(), 0xffff8a3du);
    EXPECT_EQ (CompGraph::reductionColour (-40.0f).getARGB(), 0xffff8a3du);
    // The colour runs evenly over 12 dB of reduction, so -6 dB is the exact half-way mix; deeper
    // than 12 dB it stays at the end colour.
    EXPECT_EQ (CompGraph::reductionColour (-6.0f), juce::Colour (0xffaf97ff).interpolatedWith (juce::Colour (0xffff8a3d), 0.5f));
    // The sizes fit 500 entries spread over the width less 2 px, never below 1: 500 / 298 = 1.68
    // gives 2 and 500 / 198 = 2.53 gives 3. A width of 0 must give a finite size too and not
    // divide by zero.
    for (const auto& [width, size] : { std::pair { 300, 2 }, std::pair { 1002, 1 }, std::pair { 1500, 1 }, std::pair { 502, 1 },
                                       std::pair { 200, 3 }, std::pair { 0, 500 } })
        EXPECT_EQ (CompGraph::bucketSize (width), size) << width;
}

/** A graph on screen over a real amp. */
struct ShownGraph
{
    explicit ShownGraph (int height = 160)
    {
        // Leaves graph and column null, which is how each test finds out that it has to skip.
        if (! screen.available)
            return;
        graph = std::make_unique<CompGraph> (a.processor());
        column = std::make_unique<CompGrColumn> (graph.get());
        window.setBounds (40, 40, 430, height);
        window.addAndMakeVisible (*graph);
        window.addAndMakeVisible (*column);
        graph->setBounds (0, 0, 410, height);
        column->setBounds (416, 1, 8, 146);
        // Only a component with a desktop window counts as showing in JUCE, and the graph's
        // request for the trace depends on that; the short message loop then lets the window
        // appear.
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    ~ShownGraph()
    {
        // The column was given a pointer to the graph, so it goes first, and both go before the
        // window leaves the desktop.
        column.reset();
        graph.reset();
        window.removeFromDesktop();
    }
    juce::MouseEvent at (float y, juce::ModifierKeys mods, float downY, int clicks = 1)
    {
        return qmtest::mouseAt (*graph, { 100.0f, y }, mods, { 100.0f, downY }, clicks);
    }

    // Declared first, so the display is there before the amp starts JUCE and lasts until all the
    // components are gone.
    qmtest::ScopedDisplay screen;
    CompAmp a;
    juce::Component window;
    std::unique_ptr<CompGraph> graph;
    std::unique_ptr<CompGrColumn> column;
};

TEST (CompGraphShown, AsksForTheTraceOnlyWhileShowing)
{
    ShownGraph s;
    if (s.graph == nullptr)
        GTEST_SKIP() << "no display";
    // The flag the graph uses to ask the audio side for entries. It has to follow visibility at
    // once, so each check comes directly after the change.
    auto& wanted = s.a.processor().chain().compGraphRequest;
    s.graph->refresh();
    EXPECT_TRUE (wanted.load());
    s.graph->setVisible (false);
    EXPECT_FALSE (wanted.load());
    s.graph->setVisible (true);
    EXPECT_TRUE (wanted.load());
    s.graph.reset();
    EXPECT_FALSE (wanted.load()) << "cleared once destroyed";
}

/** Noise bursts: 50 ms of noise, 50 ms of silence. */
float bursts (int i)
{
    // Fixed seed, but the state lives on between calls: the noise depends on how many samples were
    // drawn before, not only on i.
    static std::minstd_rand noise (81);
    // At 48 kHz 2400 samples are 50 ms, so samples 0 to 2399 are noise and 2400 to 4799 silent.
    // The cast to int comes before the subtraction because the generator is unsigned; values then
    // run from -0.5 to 0.5.
    return (i / 2400) % 2 == 0 ? 0.5f * (float) ((int) (noise() % 2001) - 1000) / 1000.0f : 0.0f;
}

int subPaths (const juce::Path& path)
{
    int n = 0;
    for (juce::Path::Iterator it (path); it.next();)
        n += it.elementType == juce::Path::Iterator::startNewSubPath;
    return n;
}

TEST (CompGraphShown, APauseStartsTheNewTraceApart)
{
    ShownGraph s;
    if (s.graph == nullptr)
        GTEST_SKIP() << "no display";
    s.a.setPlain ("comp_threshold", -30.0f);
    // Needed before playing: the refresh raises the request, and without it the compressor would
    // record nothing.
    s.graph->refresh();
    s.a.amp.play (200, bursts);
    s.graph->refresh();
    const int first = s.graph->copied();
    EXPECT_GT (first, 100);
    qmtest::snapshot (*s.graph, "before-the-pause");
    EXPECT_EQ (subPaths (s.graph->inputPath()), 1);

    s.graph->setVisible (false);
    s.a.amp.play (40, bursts);
    EXPECT_EQ (s.a.processor().chain().compTrace().writeCount.load(), s.graph->copiedTotal()) << "nothing recorded while hidden";
    s.graph->setVisible (true);
    s.a.amp.play (60, bursts);
    s.graph->refresh();
    // The entries from before the pause are still in the copy, so the two sub-paths counted below
    // are the two sides of the gap in one picture.
    EXPECT_GT (s.graph->copied(), first);
    qmtest::snapshot (*s.graph, "after-the-pause");
    EXPECT_EQ (subPaths (s.graph->inputPath()), 2) << "no line across the pause";
}

TEST (CompGraphShown, NoHistoryDrawsTheFrameLinesAndAZeroBox)
{
    ShownGraph s;
    if (s.graph == nullptr)
        GTEST_SKIP() << "no display";
    s.a.setPlain ("comp_threshold", -24.0f);
    s.graph->refresh();
    ASSERT_EQ (s.graph->copied(), 0);
    const auto image = qmtest::snapshot (*s.graph, "empty");
    const juce::Colour background (0xff121218);
    // Plot height 160 - 47 = 113: -12 dB at 34 + 28.25, the threshold at 34 + 56.5.
    EXPECT_FLOAT_EQ (s.graph->plotHeight(), 113.0f);
    // Well below the threshold line at 90.5, so this spot shows bare background unless a trace is
    // drawn.
    EXPECT_TRUE (qmtest::colourNear (image, 200, 120, background, 2));
    EXPECT_FALSE (qmtest::near (image.getPixelAt (200, 62), background, 2)) << "the -12 dB grid line";
    EXPECT_FALSE (qmtest::near (image.getPixelAt (200, 32), background, 2)) << "the band line";
    EXPECT_TRUE (qmtest::colourNear (image, 200, 90, juce::Colour (0xffb9a6ff), 24)) << "the threshold line";
    // Only the box holds text-coloured ink; no trace anywhere in the plot.
    const auto ink = qmtest::inkBounds (image, background, 40, { 2, 2, 406, 156 });
    EXPECT_TRUE (juce::Rectangle<int> (1, 23, 60, 19).contains (qmtest::inkBounds (image, background, 40, { 2, 2, 406, 30 })));
    // getBottom is exclusive: the last inked row is 91, the lower edge of the line around 90.5.
    EXPECT_EQ (ink.getBottom(), 92) << "nothing below the threshold line: no traces";
}

TEST (CompGraphShown, AGraphFedByTheTestMatchesItsGolden)
{
    ShownGraph s;
    if (s.graph == nullptr)
        GTEST_SKIP() << "no display";
    s.a.setPlain ("comp_threshold", -18.0f);
    auto trace = std::make_unique<dsp::CompTrace>();
    // A swell that compresses, a pause, then a short hit.
    writeEntries (*trace, 700, [] (std::uint32_t k) {
        // Rises from 0.02 to 0.52 at entry 350 and falls back. The reduction is that of 4:1 above
        // -18 dB: the peak is -5.7 dB, 12.3 dB over, and 12.3 x 0.75 gives about -9.2 dB.
        const float swell = 0.02f + 0.5f * (float) std::sin (twoPi * k / 1400.0) * (float) std::sin (twoPi * k / 1400.0);
        const float reduction = -std::max (0.0f, 20.0f * std::log10 (swell) + 18.0f) * 0.75f;
        const float out = swell * std::pow (10.0f, reduction / 20.0f);
        // Entries 0 and 450 do not continue the one before them, which makes the pause in the
        // middle of the swell. Every value comes from k alone, so each run draws the same picture.
        return CompGraph::Entry { swell, 0.5f * (swell + out), reduction, out, k != 0 && k != 450 };
    });
    s.graph->copyTrace (*trace, trace->writeCount, trace->writeCount);
    const auto image = qmtest::snapshot (*s.graph, "fed");
    expectMatchesGolden (image, "editor/blocks", "comp-graph");
}

TEST (CompGraphShown, ThresholdDragIsOneGestureAndOneStep)
{
    ShownGraph s;
    if (s.graph == nullptr)
        GTEST_SKIP() << "no display";
    s.a.setPlain ("comp_threshold", -24.0f);
    s.a.setPlain ("comp_on", 0.0f);
    s.a.settle();
    qmtest::ParameterRecorder heard ({ &s.a.parameter ("comp_threshold"), &s.a.parameter ("comp_on") });
    const float y0 = s.graph->thresholdY();
    s.graph->mouseDown (s.at (y0, qmtest::leftButton, y0));
    // 28.25 px is a quarter of the 113 px plot, which spans 48 dB, so the drag goes 12 dB down
    // from -24 to -36.
    for (float dy : { 1.0f, 2.0f, 10.0f, 28.25f })
        s.graph->mouseDrag (s.at (y0 + dy, qmtest::leftButton, y0));
    s.graph->mouseUp (s.at (y0 + 28.25f, {}, y0));
    EXPECT_NEAR (s.a.plain ("comp_threshold"), -36.0f, 0.05f);
    EXPECT_FLOAT_EQ (s.a.plain ("comp_on"), 1.0f);
    EXPECT_EQ (heard.begins, 2);
    EXPECT_EQ (heard.ends, 2);
    EXPECT_EQ (s.a.workspace().gestures(), 0);
    ASSERT_TRUE (s.a.workspace().undo());
    EXPECT_FLOAT_EQ (s.a.plain ("comp_threshold"), -24.0f);
    EXPECT_FLOAT_EQ (s.a.plain ("comp_on"), 0.0f);

    // A double click with the compressor off: the default threshold, on, one step.
    s.a.setPlain ("comp_threshold", -40.0f);
    s.a.settle();
    // At -40 dB the line lies near y = 128, so this double click at 50 also shows that the reset
    // does not need the handle under the pointer.
    s.graph->mouseDoubleClick (s.at (50.0f, qmtest::leftButton, 50.0f, 2));
    EXPECT_FLOAT_EQ (s.a.plain ("comp_threshold"), -24.0f);
    EXPECT_FLOAT_EQ (s.a.plain ("comp_on"), 1.0f);
    ASSERT_TRUE (s.a.workspace().undo());
    EXPECT_FLOAT_EQ (s.a.plain ("comp_threshold"), -40.0f);
    EXPECT_FLOAT_EQ (s.a.plain ("comp_on"), 0.0f);
}

TEST (CompGraphShown, ShortGraphsIgnoreTheDrag)
{
    struct Case
    {
        int height;
        bool moves;
    };
    // The plot is the height less 47 px: negative at 40, zero at 47 and a single pixel at 48.
    // Without a plot there is no scale to turn pixels into dB, so the drag must not touch the
    // parameter.
    for (const auto& c : { Case { 40, false }, Case { 47, false }, Case { 48, true } })
    {
        SCOPED_TRACE (c.height);
        ShownGraph s (c.height);
        if (s.graph == nullptr)
            GTEST_SKIP() << "no display";
        s.a.setPlain ("comp_threshold", -24.0f);
        qmtest::ParameterRecorder heard (s.a.parameter ("comp_threshold"));
        s.graph->mouseDown (s.at (34.0f, qmtest::leftButton, 34.0f));
        // The press point is given as 30, which makes this a move of 5.5 px, clear of any small
        // slack.
        s.graph->mouseDrag (s.at (35.5f, qmtest::leftButton, 30.0f));
        s.graph->mouseDrag (s.at (39.0f, qmtest::leftButton, 30.0f));
        s.graph->mouseUp (s.at (39.0f, {}, 30.0f));
        const float t = s.a.plain ("comp_threshold");
        EXPECT_TRUE (std::isfinite (t));
        EXPECT_EQ (heard.begins > 0, c.moves);
        EXPECT_EQ (t != -24.0f, c.moves);
        // With one pixel for 48 dB the last move asks for far more than the range holds, so the
        // result has to be clamped.
        EXPECT_GE (t, -48.0f);
        EXPECT_LE (t, 0.0f);
        EXPECT_EQ (s.a.workspace().gestures(), 0);
    }
}

TEST (CompGraphShown, AGraphGoneMidDragClosesItsGestures)
{
    ShownGraph s;
    if (s.graph == nullptr)
        GTEST_SKIP() << "no display";
    qmtest::ParameterRecorder heard ({ &s.a.parameter ("comp_threshold"), &s.a.parameter ("comp_on") });
    const float y0 = s.graph->thresholdY();
    s.graph->mouseDown (s.at (y0, qmtest::leftButton, y0));
    s.graph->mouseDrag (s.at (y0 + 20.0f, qmtest::leftButton, y0));
    EXPECT_EQ (s.a.workspace().gestures(), 1);
    s.column.reset();
    s.graph.reset();
    EXPECT_EQ (s.a.workspace().gestures(), 0);
    EXPECT_EQ (heard.begins, 2);
    EXPECT_EQ (heard.ends, 2);
}

TEST (CompGraphShown, TheColumnRepaintsOnlyForChangesWorthSeeing)
{
    ShownGraph s;
    if (s.graph == nullptr)
        GTEST_SKIP() << "no display";
    auto trace = std::make_unique<dsp::CompTrace>();
    struct Case
    {
        float reduction;
        bool repaints;
        float shown;
    };
    // A change is measured against the value shown, not the last one read: -3.04 is too close to
    // -3.0 and leaves it standing, while -3.1 is 0.1 away and repaints. The same holds at zero for
    // -0.05.
    for (const auto& c : { Case { -3.0f, true, -3.0f }, Case { -3.04f, false, -3.0f }, Case { -3.1f, true, -3.1f },
                           Case { 0.0f, true, 0.0f }, Case { -0.05f, false, 0.0f } })
    {
        SCOPED_TRACE (c.reduction);
        // Seven entries, because the column looks at the newest seven; fewer would leave deeper
        // values of the previous case in view.
        writeEntries (*trace, 7, [&] (std::uint32_t) { return CompGraph::Entry { 0.5f, 0.5f, c.reduction, 0.5f, true }; });
        s.graph->copyTrace (*trace, trace->writeCount, trace->writeCount);
        const int before = s.column->repaints;
        s.column->timerCallback();
        EXPECT_EQ (s.column->repaints > before, c.repaints);
        EXPECT_FLOAT_EQ (s.column->shownReduction(), c.shown);
    }
    // The deepest of the newest seven entries counts.
    writeEntries (*trace, 1, [] (std::uint32_t) { return CompGraph::Entry { 0.5f, 0.5f, -9.0f, 0.5f, true }; });
    // Six shallow entries leave -9 as the seventh newest, just inside the window. The single entry
    // written afterwards pushes it out, and the column falls back to -1.
    writeEntries (*trace, 6, [] (std::uint32_t) { return CompGraph::Entry { 0.5f, 0.5f, -1.0f, 0.5f, true }; });
    s.graph->copyTrace (*trace, trace->writeCount, trace->writeCount);
    s.column->timerCallback();
    EXPECT_FLOAT_EQ (s.column->shownReduction(), -9.0f);
    writeEntries (*trace, 1, [] (std::uint32_t) { return CompGraph::Entry { 0.5f, 0.5f, -1.0f, 0.5f, true }; });
    s.graph->copyTrace (*trace, trace->writeCount, trace->writeCount);
    s.column->timerCallback();
    EXPECT_FLOAT_EQ (s.column->shownReduction(), -1.0f);
}

float loudSine (int i) { return 0.7f * (float) std::sin (twoPi * 220.0 * i / 48000.0); }

TEST (CompBlockOnAnAmp, TheColumnFollowsTheCompressorAndARatioDeepensIt)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    CompAmp a;
    a.setPlain ("comp_threshold", -40.0f);
    a.setPlain ("comp_ratio", 1.5f);
    a.settle();
    juce::Component window;
    CompBlock block (a.processor());
    window.setBounds (40, 40, 640, 200);
    window.addAndMakeVisible (block);
    block.setBounds (0, 0, 640, 200);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Plays until the compressor has settled and returns its own meter as the reference. The
    // refresh has to come before the column's callback, since the column reads the graph's copy
    // and would otherwise show the round before.
    const auto steady = [&] {
        for (int i = 0; i < 10; ++i)
        {
            a.amp.play (40, loudSine);
            block.graph().refresh();
            block.reductionColumn().timerCallback();
        }
        return a.processor().chain().meters().compReductionDb.load();
    };
    const float gentle = steady();
    EXPECT_LT (gentle, -1.0f);
    EXPECT_NEAR (block.reductionColumn().shownReduction(), gentle, 0.5f);
    {
        // Id 7 is the last of the seven ratios, 10:1.
        qmtest::MenuHook hook (7);
        block.ratioBox().openList();
        qmtest::settleMenus();
    }
    EXPECT_FLOAT_EQ (a.plain ("comp_ratio"), 10.0f);
    const float hard = steady();
    EXPECT_LT (hard, gentle - 3.0f);
    EXPECT_NEAR (block.reductionColumn().shownReduction(), hard, 0.5f);
    const auto shot = qmtest::snapshot (block, "comp-block");
    // The column's bar reaches down by its share of 24 dB.
    const auto& column = block.reductionColumn();
    // A reduction of 12 dB would end half-way down the column, and anything past 24 dB fills it.
    // The pixel tested is 3 px above that end and in the middle of the 8 px width, away from soft
    // edges.
    const int barEnd = column.getY() + (int) (std::min (-hard, 24.0f) / 24.0f * (float) column.getHeight());
    EXPECT_FALSE (qmtest::near (shot.getPixelAt (column.getX() + 4, barEnd - 3), juce::Colour (0xff121218), 30));
}
} // namespace
