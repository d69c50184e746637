// The EQ curve: hits by handle kind, drags and slope steps framed by gestures, the delayed
// single click against double clicks, drags and deletion, the wheel and right click, and the
// drawing (an analytic bell's curve, the level and frequency labels by panel size, a golden).

#include "editor/widgets/EqCurve.h"

#include "face/Theme.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace
{
using qmtest::leftButton;
using qmtest::mouseAt;
using qmtest::rightButton;
using Handle = EqCurve::Handle;

// The x of a frequency and the y of a level on a panel, from the plot's formulas.
float xAt (double hz, float w) { return (float) (std::log (hz / 20.0) / std::log (1000.0) * w); }
float yAt (double db, float h) { return (float) (h / 2.0 - (h / 2.0 - 6.0) * db / 15.0); }

// Every callback the curve makes, in order.
struct Heard
{
    std::vector<juce::String> calls;
    std::vector<double> dragHz, dragDb;
    int slopeSteps = 0;

    void attach (EqCurve& c)
    {
        c.onDrag = [this] (int h, double hz, double db) {
            calls.push_back ("drag " + juce::String (h));
            dragHz.push_back (hz);
            dragDb.push_back (db);
        };
        c.onGesture = [this] (int h, bool starting) { calls.push_back ((starting ? "begin " : "end ") + juce::String (h)); };
        c.onWheel = [this] (int h, float dy) { calls.push_back ("wheel " + juce::String (h) + " " + juce::String (dy)); };
        c.onSlopeStep = [this] (int h, int steps) {
            calls.push_back ("slope " + juce::String (h) + " " + juce::String (steps));
            slopeSteps += steps;
        };
        c.onAddAt = [this] (double hz) { calls.push_back ("add " + juce::String (juce::roundToInt (hz))); };
        c.onHandleDoubleClick = [this] (int h) { calls.push_back ("double " + juce::String (h)); };
        c.onRightClick = [this] (juce::Point<int>) { calls.push_back ("right"); };
        c.onEmptyClick = [this] { calls.push_back ("empty"); };
    }
};

// A 600 x 200 curve with a cut at 1 kHz, a bell at 200 Hz and +6 dB, a fixed band at 5 kHz
// and -3 dB, and a hidden bell at 60 Hz.
struct Curve
{
    Curve()
    {
        curve.setSize (600, 200);
        curve.response = [] (double) { return 0.0; };
        curve.handles = { Handle { 1000.0, 0.0, EqCurve::cut, true, 0xff66ccff }, Handle { 200.0, 6.0, EqCurve::bell, true, 0xffffcc66 },
                          Handle { 5000.0, -3.0, EqCurve::fixedBand, true, 0xff99ff99 },
                          Handle { 60.0, 0.0, EqCurve::bell, false, 0xffff6699 } };
        heard.attach (curve);
    }

    juce::Point<float> at (int handle, float dx = 0.0f, float dy = 0.0f) const
    {
        const auto& h = curve.handles[(size_t) handle];
        return { xAt (h.hz, 600.0f) + dx, yAt (h.gainDb, 200.0f) + dy };
    }

    void press (juce::Point<float> p, int clicks = 1) { curve.mouseDown (mouseAt (curve, p, leftButton, p, clicks)); }
    void drag (juce::Point<float> from, juce::Point<float> to) { curve.mouseDrag (mouseAt (curve, to, leftButton, from)); }
    void release (juce::Point<float> from, juce::Point<float> to, int clicks = 1)
    {
        curve.mouseUp (mouseAt (curve, to, {}, from, clicks));
    }

    juce::ScopedJuceInitialiser_GUI gui;
    EqCurve curve;
    Heard heard;
};

TEST (EqCurve, BandAtFindsTheNearestVisibleHandle)
{
    Curve c;
    const float cutX = xAt (1000.0, 600.0f);
    struct Case
    {
        const char* name;
        juce::Point<float> at;
        int expected;
    };
    const Case cases[] {
        { "on the cut's line, any height", { cutX, 20.0f }, 0 },
        { "5 px beside the cut (4 * 25 < 121)", { cutX + 5.0f, 150.0f }, 0 },
        { "5 px to its left", { cutX - 5.0f, 150.0f }, 0 },
        { "6 px beside the cut (144)", { cutX + 6.0f, 150.0f }, -1 },
        { "on the bell", c.at (1), 1 },
        { "7 px off the bell in both axes (98)", c.at (1, 7.0f, 7.0f), 1 },
        { "8 px off the bell in both axes (128)", c.at (1, 8.0f, 8.0f), -1 },
        { "10.9 px above the bell", c.at (1, 0.0f, -10.9f), 1 },
        { "11 px above the bell", c.at (1, 0.0f, -11.0f), -1 },
        { "on the fixed band", c.at (2, 3.0f, -4.0f), 2 },
        { "on the hidden bell", c.at (3), -1 },
        { "empty space", { 40.0f, 180.0f }, -1 },
    };
    for (const auto& k : cases)
        EXPECT_EQ (c.curve.bandAt (k.at), k.expected) << k.name;

    // Equally near: the earlier handle stays; nearer wins whatever the order.
    c.curve.handles = { Handle { 500.0, 0.0, EqCurve::bell }, Handle { 500.0, 0.0, EqCurve::bell }, Handle { 500.0, 2.0, EqCurve::bell } };
    EXPECT_EQ (c.curve.bandAt ({ xAt (500.0, 600.0f), yAt (0.0, 200.0f) }), 0);
    EXPECT_EQ (c.curve.bandAt ({ xAt (500.0, 600.0f), yAt (2.0, 200.0f) }), 2);
    // A hidden first handle passes the hit to the next one on the same spot.
    c.curve.handles[0].visible = false;
    EXPECT_EQ (c.curve.bandAt ({ xAt (500.0, 600.0f), yAt (0.0, 200.0f) }), 1);
}

TEST (EqCurve, DragsReportByKindBetweenTheGestureEdges)
{
    Curve c;
    const auto check = [&] (int handle, juce::Point<float> to, double hz, double db) {
        SCOPED_TRACE (handle);
        c.heard = {};
        c.heard.attach (c.curve);
        const auto from = c.at (handle);
        c.press (from);
        EXPECT_EQ (c.curve.getDragged(), handle);
        c.drag (from, to);
        c.release (from, to);
        EXPECT_EQ (c.heard.calls, (std::vector<juce::String> { "begin " + juce::String (handle), "drag " + juce::String (handle),
                                                               "end " + juce::String (handle) }));
        ASSERT_EQ (c.heard.dragHz.size(), 1u);
        EXPECT_NEAR (c.heard.dragHz[0], hz, hz * 1e-5);
        EXPECT_NEAR (c.heard.dragDb[0], db, 1e-4);
        EXPECT_EQ (c.curve.getDragged(), -1);
    };
    // x 400 is 2 kHz on 600 px; y 56 is +6 dB on 200 px ((100 - 56) / 94 * 15 = 7.02 dB).
    check (1, { 400.0f, 56.0f }, 2000.0, (100.0 - 56.0) / 94.0 * 15.0);
    check (2, { 400.0f, 150.0f }, 5000.0, (100.0 - 150.0) / 94.0 * 15.0);
    check (0, { 400.0f, c.at (0).y + 10.0f }, 2000.0, 0.0);
    // Beyond the panel the frequency stops at the range's ends.
    check (1, { -30.0f, 100.0f }, 20.0, 0.0);
    check (1, { 900.0f, 100.0f }, 20000.0, 0.0);
}

TEST (EqCurve, ACutDraggedDownStepsItsSlopeWhileItsFrequencyMoves)
{
    Curve c;
    const auto from = c.at (0);
    c.press (from);
    // Six moves of 10 px down and 10 px right: 60 px are two steps of 28, at 30 and 60 px.
    for (int k = 1; k <= 6; ++k)
        c.drag (from, from + juce::Point<float> (10.0f * (float) k, 10.0f * (float) k));
    c.release (from, from + juce::Point<float> (60.0f, 60.0f));
    EXPECT_EQ (c.heard.slopeSteps, 2);
    EXPECT_EQ (c.heard.calls, (std::vector<juce::String> { "begin 0", "drag 0", "drag 0", "slope 0 1", "drag 0", "drag 0", "drag 0",
                                                           "slope 0 1", "drag 0", "end 0" }));
    ASSERT_EQ (c.heard.dragHz.size(), 6u);
    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_NEAR (c.heard.dragHz[k], 20.0 * std::pow (1000.0, (from.x + 10.0 * (double) (k + 1)) / 600.0), 1e-3) << k;
        EXPECT_EQ (c.heard.dragDb[k], 0.0) << "a cut keeps its stored gain";
    }

    // Dragged up by 30 px: one step back.
    c.heard = {};
    c.heard.attach (c.curve);
    c.press (from);
    c.drag (from, from + juce::Point<float> (0.0f, -30.0f));
    c.release (from, from + juce::Point<float> (0.0f, -30.0f));
    EXPECT_EQ (c.heard.slopeSteps, -1);
}

TEST (EqCurve, ClicksOnEmptySpaceWaitForTheSecondClick)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    Curve c;
    c.curve.setTopLeftPosition (40, 40);
    c.curve.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    c.curve.setVisible (true);
    const juce::Point<float> empty (60.0f, 170.0f);

    // One click: nothing until the 400 ms are stepped, then onEmptyClick once.
    c.press (empty);
    c.release (empty, empty);
    EXPECT_TRUE (c.curve.isClickWaiting());
    EXPECT_TRUE (c.heard.calls.empty());
    c.curve.fireClickWait();
    EXPECT_EQ (c.heard.calls, std::vector<juce::String> { "empty" });
    c.curve.fireClickWait();
    EXPECT_EQ (c.heard.calls.size(), 1u);

    // A double click adds a band once where it is, and cancels the first click's wait.
    c.heard.calls.clear();
    c.press (empty);
    c.release (empty, empty);
    c.press (empty, 2);
    c.release (empty, empty, 2);
    c.curve.mouseDoubleClick (mouseAt (c.curve, empty, leftButton, empty, 2));
    c.curve.fireClickWait();
    EXPECT_EQ (c.heard.calls, std::vector<juce::String> { "add " + juce::String (juce::roundToInt (20.0 * std::pow (1000.0, 0.1))) });

    // A double click on a handle is the handle's.
    c.heard.calls.clear();
    c.curve.mouseDoubleClick (mouseAt (c.curve, c.at (1), leftButton, c.at (1), 2));
    EXPECT_EQ (c.heard.calls, std::vector<juce::String> { "double 1" });

    // A press dragged on empty space is neither a click nor a drag.
    c.heard.calls.clear();
    c.press (empty);
    c.drag (empty, empty + juce::Point<float> (30.0f, -20.0f));
    c.release (empty, empty + juce::Point<float> (30.0f, -20.0f));
    EXPECT_FALSE (c.curve.isClickWaiting());
    c.curve.fireClickWait();
    EXPECT_TRUE (c.heard.calls.empty());

    // A click on a handle is a drag of nothing, not an empty click.
    c.press (c.at (1));
    c.release (c.at (1), c.at (1));
    c.curve.fireClickWait();
    EXPECT_EQ (c.heard.calls, (std::vector<juce::String> { "begin 1", "end 1" }));

    // A right click reports its screen position only and leaves no click waiting.
    c.heard.calls.clear();
    juce::Point<int> where;
    c.curve.onRightClick = [&] (juce::Point<int> p) {
        where = p;
        c.heard.calls.push_back ("right");
    };
    c.curve.mouseDown (mouseAt (c.curve, empty, rightButton, empty));
    c.curve.mouseUp (mouseAt (c.curve, empty, rightButton, empty));
    c.curve.fireClickWait();
    EXPECT_EQ (c.heard.calls, std::vector<juce::String> { "right" });
    EXPECT_EQ (where, c.curve.localPointToGlobal (empty.toInt()));

    // A click whose wait ends once the curve no longer shows calls nothing.
    c.heard.calls.clear();
    c.press (empty);
    c.release (empty, empty);
    c.curve.setVisible (false);
    c.curve.fireClickWait();
    EXPECT_TRUE (c.heard.calls.empty());
    c.curve.removeFromDesktop();
}

TEST (EqCurveLifetime, ACurveDeletedWhileAClickWaitsCallsNothing)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    juce::ScopedJuceInitialiser_GUI gui;
    int called = 0;
    {
        auto curve = std::make_unique<EqCurve>();
        curve->setBounds (40, 40, 300, 120);
        curve->response = [] (double) { return 0.0; };
        curve->onEmptyClick = [&] { ++called; };
        curve->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        curve->setVisible (true);
        const juce::Point<float> p (50.0f, 60.0f);
        curve->mouseDown (mouseAt (*curve, p, leftButton, p));
        curve->mouseUp (mouseAt (*curve, p, {}, p));
        ASSERT_TRUE (curve->isClickWaiting());
    }
    // The real 400 ms pass on the message loop with the curve gone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
    EXPECT_EQ (called, 0);
}

TEST (EqCurve, TheWheelAndTheHoverFollowTheHandleUnderThePointer)
{
    Curve c;
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.25f;
    c.curve.mouseWheelMove (mouseAt (c.curve, c.at (2)), wheel);
    c.curve.mouseWheelMove (mouseAt (c.curve, { 30.0f, 30.0f }), wheel);
    EXPECT_EQ (c.heard.calls, std::vector<juce::String> { "wheel 2 0.25" });

    c.curve.mouseMove (mouseAt (c.curve, c.at (1, 2.0f, 0.0f)));
    EXPECT_EQ (c.curve.getHovered(), 1);
    EXPECT_EQ (c.curve.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor));
    c.curve.mouseMove (mouseAt (c.curve, { 30.0f, 30.0f }));
    EXPECT_EQ (c.curve.getHovered(), -1);
    EXPECT_EQ (c.curve.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    c.curve.mouseMove (mouseAt (c.curve, c.at (0)));
    c.curve.mouseExit (mouseAt (c.curve, { -5.0f, 30.0f }));
    EXPECT_EQ (c.curve.getHovered(), -1);
}

// The level in dB of a peaking biquad (the cookbook's) at 48 kHz: an analytic response
// independent of the curve.
double bellDb (double hz, double centreHz, double gainDb, double q)
{
    const double a = std::pow (10.0, gainDb / 40.0), w0 = 2.0 * std::numbers::pi * centreHz / 48000.0;
    const double alpha = std::sin (w0) / (2.0 * q), c = std::cos (w0);
    const std::complex<double> z = std::polar (1.0, -2.0 * std::numbers::pi * hz / 48000.0);
    const auto h = (1.0 + alpha * a - 2.0 * c * z + (1.0 - alpha * a) * z * z) / (1.0 + alpha / a - 2.0 * c * z + (1.0 - alpha / a) * z * z);
    return 20.0 * std::log10 (std::abs (h));
}

// The centre of the curve's bright core in column x: the mean row of its accent pixels.
std::optional<float> coreAt (const juce::Image& image, int x)
{
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        if (qmtest::near (image.getPixelAt (x, y), ui::theme::hot, 40))
        {
            sum += y;
            ++count;
        }
    if (count == 0)
        return std::nullopt;
    return (float) (sum / count);
}

TEST (EqCurve, TheCurveFollowsTheResponseItIsHanded)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EqCurve curve;
    curve.setSize (600, 220);
    curve.response = [] (double hz) { return bellDb (hz, 1000.0, 9.0, 1.0); };
    const auto image = qmtest::snapshot (curve, "bell");
    for (int x : { 60, 200, 300, 340, 380, 480 })
    {
        SCOPED_TRACE (x);
        const double hz = 20.0 * std::pow (1000.0, x / 600.0);
        const auto core = coreAt (image, x);
        ASSERT_TRUE (core.has_value());
        // Pixel rows are sampled at their centres: row r covers r .. r + 1.
        EXPECT_NEAR (*core + 0.5f, yAt (bellDb (hz, 1000.0, 9.0, 1.0), 220.0f), 1.0f);
    }
    // The peak, 9 dB at 1 kHz, is 9/15 of the way up from the middle.
    EXPECT_NEAR (*coreAt (image, juce::roundToInt (xAt (1000.0, 600.0f))) + 0.5f, 110.0f - 104.0f * 0.6f, 1.0f);
}

// Whether the rectangle holds text in the label colour.
bool labelInk (const juce::Image& image, juce::Rectangle<float> box)
{
    return qmtest::shareNear (image, box.getSmallestIntegerContainer().getIntersection (image.getBounds()), ui::theme::textDim, 40) > 0.0;
}

TEST (EqCurve, LevelLabelsNeedTheirRoom)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EqCurve curve;
    curve.response = [] (double) { return 0.0; };
    // yl(v) = y(v) + 2 above 0 dB, y(v) - 15 below; a pair stands only when yl(t) >= 26 and
    // yl(-t) + 13 <= h - 20.
    const auto box = [] (double v, float h) { return juce::Rectangle<float> (6.0f, v > 0 ? yAt (v, h) + 2.0f : yAt (v, h) - 15.0f, 40.0f, 13.0f); };
    struct Case
    {
        int height;
        bool six, twelve;
    };
    // 100 px: yl(12) = 16.8 < 26, yl(6) = 34.4. 220 px: both. 70 px: yl(6) = 22.2 < 26, neither.
    for (const auto& c : { Case { 100, true, false }, Case { 220, true, true }, Case { 70, false, false } })
    {
        SCOPED_TRACE (c.height);
        curve.setSize (300, c.height);
        const auto image = qmtest::snapshot (curve, "levels-" + juce::String (c.height));
        const auto h = (float) c.height;
        EXPECT_EQ (labelInk (image, box (6, h)), c.six);
        EXPECT_EQ (labelInk (image, box (-6, h)), c.six);
        if (c.height >= 100)
        {
            EXPECT_EQ (labelInk (image, box (12, h)), c.twelve);
            EXPECT_EQ (labelInk (image, box (-12, h)), c.twelve);
        }
    }
}

// The label row's ink as runs of columns; columns closer than 4 px belong to one label.
std::vector<juce::Range<int>> labelRuns (const juce::Image& image)
{
    const int top = image.getHeight() - 18;
    std::vector<juce::Range<int>> runs;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        bool ink = false;
        for (int y = top; y < top + 13 && ! ink; ++y)
            ink = qmtest::near (image.getPixelAt (x, y), ui::theme::textDim, 40);
        if (! ink)
            continue;
        if (! runs.empty() && x - runs.back().getEnd() < 4)
            runs.back().setEnd (x + 1);
        else
            runs.emplace_back (x, x + 1);
    }
    return runs;
}

TEST (EqCurve, NarrowPanelsDropTheFrequencyLabelsThatWouldTouch)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EqCurve curve;
    curve.response = [] (double) { return 0.0; };
    for (int w : { 900, 300, 160 })
    {
        SCOPED_TRACE (w);
        curve.setSize (w, 120);
        const auto runs = labelRuns (qmtest::snapshot (curve, "labels-" + juce::String (w)));
        ASSERT_GE (runs.size(), 2u);
        // "20" from x = 6 and "20K" ending 6 px from the right always stand.
        EXPECT_NEAR (runs.front().getStart(), 7, 2);
        EXPECT_NEAR (runs.back().getEnd(), w - 7, 2);
        // Labels that stand keep 10 px apart (5 px of room on each side).
        for (size_t i = 1; i < runs.size(); ++i)
            EXPECT_GE (runs[i].getStart() - runs[i - 1].getEnd(), 9) << i;
        if (w == 900)
            EXPECT_EQ (runs.size(), 10u) << "all ten labels fit";
        else
            EXPECT_LT (runs.size(), 10u);
    }
    // The boxes themselves: "20" at 6, "20K" 6 px from the right, "1K" centred on 1 kHz.
    curve.setSize (600, 120);
    EXPECT_FLOAT_EQ (curve.placeFrequencyLabel ("20", 20.0).getX(), 6.0f);
    EXPECT_FLOAT_EQ (curve.placeFrequencyLabel ("20K", 20000.0).getRight(), 594.0f);
    EXPECT_FLOAT_EQ (curve.placeFrequencyLabel ("1K", 1000.0).getCentreX(), xAt (1000.0, 600.0f));
    EXPECT_FLOAT_EQ (curve.placeFrequencyLabel ("1K", 1000.0).getY(), 102.0f);
}

// The curve is kept as a picture between paints; the faults such a picture brings are a
// stale curve after a change nobody announced (a device's own tone moves with its knobs) and
// a curve drawn dim or wrong over what the owner paints behind it.
TEST (EqCurve, TheKeptCurveFollowsEveryChangeOfItsResponseAndOnlyThose)
{
    juce::ScopedJuceInitialiser_GUI gui;
    double gain = 9.0;
    int behinds = 0;
    const auto dress = [&gain] (EqCurve& c) {
        c.setSize (600, 220);
        c.response = [&gain] (double hz) { return bellDb (hz, 1000.0, gain, 1.0); };
    };
    // A spectrum stand-in that moves with every paint, over the left part of the panel.
    const auto behind = [&behinds] (juce::Graphics& g, juce::Rectangle<float> area) {
        g.setColour (juce::Colour (0x80ff8a3d));
        g.fillRect (area.withWidth (30.0f).translated ((float) (behinds++ % 8) * 20.0f, 0.0f));
    };
    EqCurve curve;
    dress (curve);
    const auto plain = qmtest::snapshot (curve, "kept-plain");
    curve.paintBehind = behind;
    const auto first = qmtest::snapshot (curve, "kept-first");
    // Right of the moving trace the picture is the one without it, the curve at full strength.
    const juce::Rectangle<int> clear { 200, 0, 400, 220 };
    EXPECT_TRUE (qmtest::sameWithin (first.getClippedImage (clear), plain.getClippedImage (clear), { 2, 0.0 }));
    EXPECT_EQ (curve.curveRenders(), 1) << "the trace behind does not draw the curve again";
    const int kept = curve.curveRenders();
    for (int i = 0; i < 6; ++i)
        qmtest::snapshot (curve, "kept-again");
    EXPECT_EQ (curve.curveRenders(), kept) << "repaints for what moves behind draw no curve again";

    const struct
    {
        const char* what;
        std::function<void (EqCurve&)> change;
    } changes[] = {
        { "the gain the response reads, unannounced", [&gain] (EqCurve&) { gain = -6.0; } },
        { "another response", [] (EqCurve& c) { c.response = [] (double hz) { return bellDb (hz, 200.0, 4.0, 2.0); }; } },
        { "size", [] (EqCurve& c) { c.setSize (480, 180); } },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        const int before = curve.curveRenders();
        c.change (curve);
        curve.paintBehind = nullptr;
        const auto changed = qmtest::snapshot (curve, "kept-changed");
        EXPECT_EQ (curve.curveRenders(), before + 1);
        // A fresh curve handed the same state, painted once.
        EqCurve fresh;
        fresh.setSize (curve.getWidth(), curve.getHeight());
        fresh.response = curve.response;
        EXPECT_TRUE (qmtest::sameWithin (changed, qmtest::snapshot (fresh, "kept-fresh"), { 2, 0.0 }));
        curve.paintBehind = behind;
    }
    // Without a response there is no curve at all: the panel is the fresh one's.
    curve.response = nullptr;
    curve.paintBehind = nullptr;
    EqCurve bare;
    bare.setSize (curve.getWidth(), curve.getHeight());
    EXPECT_TRUE (qmtest::sameWithin (qmtest::snapshot (curve, "kept-none"), qmtest::snapshot (bare, "kept-bare"), { 0, 0.0 }));
}

TEST (EqCurve, GoldenPanel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EqCurve curve;
    curve.setSize (560, 220);
    curve.response = [] (double hz) {
        const double cut = hz < 80.0 ? 12.0 * std::log2 (hz / 80.0) : 0.0;
        return bellDb (hz, 250.0, 5.0, 1.2) + bellDb (hz, 3000.0, -6.0, 0.8) + cut;
    };
    curve.handles = { Handle { 80.0, 0.0, EqCurve::cut, true, 0xff7fd4ff }, Handle { 250.0, 5.0, EqCurve::bell, true, 0xffffc266 },
                      Handle { 3000.0, -6.0, EqCurve::bell, true, 0xffb9a6ff }, Handle { 8000.0, 0.0, EqCurve::fixedBand, true, 0xff8fe3a1 } };
    curve.setPoints ({ { 250.0, 0xffffc266 }, { 3000.0, 0xffb9a6ff } });
    // Something behind the curve, as the section's spectra would be.
    curve.paintBehind = [] (juce::Graphics& g, juce::Rectangle<float> area) {
        g.setColour (juce::Colour (0x339778ff));
        g.fillRect (area.withTrimmedTop (area.getHeight() * 0.7f));
    };
    curve.mouseMove (mouseAt (curve, { xAt (250.0, 560.0f), yAt (5.0, 220.0f) }));
    expectMatchesGolden (qmtest::snapshot (curve, "panel"), "editor/widgets", "eq-curve");
}
} // namespace
