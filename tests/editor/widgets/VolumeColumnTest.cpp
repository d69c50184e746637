// The volume columns on a real VarnelAmp's trims: geometry from the formulas, the meter's
// ballistics on a level the test holds, the lamp and guard by pixel, the grip under
// synthesised mouse events, and the IN column fed by the processor's own meter.

#include "editor/widgets/VolumeColumn.h"

#include "editor/widgets/LearnOverlay.h"
#include "face/Theme.h"
#include "support/Gestures.h"
#include "support/PlayingAmp.h"
#include "support/ui/RepaintLog.h"
#include "support/ui/ScreenTest.h"
#include "support/ui/TextRuns.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
using namespace qmtest;
using Side = VolumeColumn::Side;
namespace theme = ui::theme;

struct Column
{
    explicit Column (Side side = Side::in, int w = 30, int h = 200)
        : column (side, level, clip, *amp.processor->parameters().getParameter (side == Side::in ? "in_trim" : "out_trim"))
    {
        column.setSize (w, h);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    PlayingAmp amp;
    std::atomic<float> level { -90.0f };
    std::atomic<bool> clip { false };
    VolumeColumn column;
};

TEST (VolumeColumn, GeometryFromTheFormulas)
{
    struct Case
    {
        Side side;
        int w, h;
        juce::Rectangle<float> meter;
        float y0, y80, y100, trimTop, trimBottom;
    };
    const Case cases[] {
        { Side::in, 30, 200, { 12, 2, 12, 196 }, 2, 198, 198, 8, 192 },
        { Side::out, 30, 200, { 6, 2, 12, 196 }, 2, 198, 198, 8, 192 },
        { Side::in, 16, 40, { 12, 2, 0, 36 }, 2, 38, 38, 8, 32 },
        { Side::out, 16, 40, { 6, 2, 0, 36 }, 2, 38, 38, 8, 32 },
        { Side::in, 4, 4, { 12, 2, 0, 0 }, 2, 2, 2, 8, -4 },
        { Side::out, 0, 0, { 6, 2, 0, 0 }, 2, 2, 2, 8, -4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.side == Side::in ? "IN " : "OUT ") + juce::String (c.w) + "x" + juce::String (c.h));
        const auto l = VolumeColumn::layout (c.side, c.w, c.h);
        EXPECT_EQ (l.meter, c.meter);
        EXPECT_FLOAT_EQ (l.levelY (0.0f), c.y0);
        EXPECT_FLOAT_EQ (l.levelY (-80.0f), c.y80);
        EXPECT_FLOAT_EQ (l.levelY (-100.0f), c.y100);
        EXPECT_FLOAT_EQ (l.trimY (24.0f), c.trimTop);
        EXPECT_FLOAT_EQ (l.trimY (-24.0f), c.trimBottom);
        EXPECT_FLOAT_EQ (l.trimY (0.0f), 2.0f + l.e / 2.0f);
    }

    Column c;
    c.amp.set ("in_trim", 24.0f);
    EXPECT_EQ (c.column.gripArea(), juce::Rectangle<float> (0, -3, 30, 22));
    c.amp.set ("in_trim", -6.0f);
    EXPECT_EQ (c.column.gripArea(), juce::Rectangle<float> (0, 2 + 98 + 23 - 11, 30, 22));

    // The scale's labels, with the grip at the foot: "6" at y (-6); none below e - 22 (the
    // -72 would sit at 178.4).
    c.amp.set ("in_trim", -24.0f);
    const auto image = snapshot (c.column, "scale");
    const auto l = VolumeColumn::layout (Side::in, 30, 200);
    const int y6 = (int) std::lround (l.levelY (-6.0f));
    EXPECT_FALSE (inkBounds (image, theme::well, 20, { 0, y6 - 4, 30, 8 }).isEmpty());
    EXPECT_TRUE (inkBounds (image, theme::well, 20, { 0, 173, 30, 6 }).isEmpty());
    // The zero notch at the middle line, at W - 7 for IN and x 0 for OUT.
    EXPECT_TRUE (colourNear (image, 26, 100, theme::well.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x99)), 8));
    Column out (Side::out);
    out.amp.set ("out_trim", 24.0f);
    const auto outImage = snapshot (out.column, "scale-out");
    EXPECT_TRUE (colourNear (outImage, 3, 100, theme::well.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x99)), 8));
    EXPECT_FALSE (colourNear (outImage, 26, 100, theme::well.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x99)), 30));
}

TEST (VolumeColumn, AMarkTheGripWouldCrossIsLeftOut)
{
    Column c;
    const auto l = VolumeColumn::layout (Side::in, 30, 200);
    for (const float trim : { -24.0f, -15.0f, -6.0f, 0.0f, 6.0f, 15.0f, 24.0f })
    {
        SCOPED_TRACE (trim);
        c.amp.set ("in_trim", trim);
        const auto grip = c.column.gripArea();
        EXPECT_TRUE (legible (c.column));
        // Every mark left is clear of the grip's frame; those it would cross are not drawn.
        for (const auto& run : textRuns (c.column))
        {
            const int db = -run.text.getIntValue();
            if (run.text.containsOnly ("0123456789") && db < 0)
            {
                const float yv = l.levelY ((float) db);
                EXPECT_FALSE (yv + 3.5f > grip.getY() && yv - 3.5f < grip.getBottom()) << run.text;
            }
        }
    }
}

TEST (VolumeColumn, BallisticsLampAndGuard)
{
    Column c;
    const auto tick = [&] (float db) {
        c.level.store (db);
        c.column.timerCallback();
    };
    tick (-10.0f);
    EXPECT_FLOAT_EQ (c.column.shownLevel(), -10.0f) << "an instant rise";
    tick (-50.0f);
    EXPECT_FLOAT_EQ (c.column.shownLevel(), -11.4f);
    tick (-50.0f);
    EXPECT_FLOAT_EQ (c.column.shownLevel(), -12.8f);
    tick (-12.0f);
    EXPECT_FLOAT_EQ (c.column.shownLevel(), -12.0f) << "the fall never goes below the level";
    // The peak held -10 since the first tick; 60 ticks after it, it falls 0.8 a tick.
    for (int t = 4; t <= 60; ++t)
        tick (-90.0f);
    EXPECT_FLOAT_EQ (c.column.heldPeak(), -10.0f);
    tick (-90.0f);
    EXPECT_FLOAT_EQ (c.column.heldPeak(), -10.8f);
    tick (-90.0f);
    EXPECT_FLOAT_EQ (c.column.heldPeak(), -11.6f);
    for (int t = 0; t < 200; ++t)
        tick (-90.0f);
    EXPECT_FLOAT_EQ (c.column.heldPeak(), -80.0f) << "and stops at -80";

    // The held bar at y (held), the lamp, the guard.
    tick (-20.0f);
    for (int t = 0; t < 20; ++t)
        tick (-90.0f);
    auto& gateOn = *c.amp.processor->parameters().getParameter ("gate_on");
    auto& threshold = *c.amp.processor->parameters().getParameter ("gate_threshold");
    c.column.showGuard (threshold, gateOn);
    c.amp.set ("gate_threshold", -50.0f);
    c.amp.set ("gate_on", 0.0f);
    const auto l = VolumeColumn::layout (Side::in, 30, 200);
    const int heldY = (int) std::floor (l.levelY (-20.0f));
    const int guardY = (int) std::floor (l.levelY (-50.0f));
    auto image = snapshot (c.column, "quiet");
    EXPECT_GT (image.getPixelAt (18, heldY).getBrightness(), 0.5f) << "the held bar";
    EXPECT_LT (image.getPixelAt (18, heldY + 3).getBrightness(), 0.2f);
    EXPECT_TRUE (colourNear (image, 18, 3, theme::well.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x0f)), 4));
    EXPECT_FALSE (colourNear (image, 18, guardY, theme::accentLight, 30)) << "no guard while the gate is off";
    c.clip.store (true);
    c.amp.set ("gate_on", 1.0f);
    image = snapshot (c.column, "clipped");
    EXPECT_TRUE (colourNear (image, 18, 3, theme::clip, 4));
    EXPECT_TRUE (colourNear (image, 18, guardY, theme::accentLight, 30));
    expectMatchesGolden (image, "editor/widgets", "volume-column");
}

TEST (VolumeColumn, ATickRepaintsOnlyWhatAPixelOrTheClipFlagShows)
{
    Column c;
    const auto ticks = [&] (float db, int n) {
        c.column.repaints = 0;
        c.level.store (db);
        for (int t = 0; t < n; ++t)
            c.column.timerCallback();
        return c.column.repaints;
    };
    EXPECT_EQ (ticks (-90.0f, 100), 1) << "silence is drawn once";
    // A steady level: the rise and the held line at once, then nothing while it stays.
    EXPECT_EQ (ticks (-30.0f, 50), 1);
    EXPECT_EQ (ticks (-30.01f, 10), 0) << "a hundredth of a dB is under a pixel";
    c.clip.store (true);
    EXPECT_EQ (ticks (-30.0f, 10), 1) << "the clip flag";
    c.clip.store (false);
    EXPECT_EQ (ticks (-30.0f, 10), 1);
    // The fall to the floor from -30: 196 rows for 80 dB, 1.4 dB a tick, so every tick shows;
    // then the held line's fall, 0.8 dB a tick after its hold; then nothing.
    const int fall = ticks (-90.0f, 400);
    EXPECT_GE (fall, 36 + 60);
    EXPECT_LE (fall, 36 + 60 + 63);
    EXPECT_EQ (ticks (-90.0f, 100), 0);
}

// The column as its paint draws it now.
juce::Image pictureOf (VolumeColumn& column)
{
    juce::Image image (juce::Image::ARGB, column.getWidth(), column.getHeight(), true);
    juce::Graphics g (image);
    column.paint (g);
    return image;
}

// A tick repaints the rows its change crosses, not the whole column: every pixel that the
// tick changed lies in what it asked to repaint (the framework paints the rest of the window
// as it was), for a rise, falls of the level and of the held line, and the clip lamp.
TEST (VolumeColumn, ATickRepaintsTheRowsItsChangeCrosses)
{
    for (const auto side : { Side::in, Side::out })
    {
        SCOPED_TRACE (side == Side::in ? "IN" : "OUT");
        Column c (side, 30, 200);
        c.column.setVisible (true);
        auto& log = RepaintLog::on (c.column);
        struct Step
        {
            float db;
            bool clip;
            int ticks;
            int tallestBand; ///< the most rows a tick of the step may repaint
        };
        // 200 px for 80 dB: 2.45 px a dB; a fall of 1.4 dB a tick crosses 3.4 rows.
        const Step steps[] { { -90.0f, false, 1, 200 }, { -30.0f, false, 1, 200 }, { -60.0f, false, 20, 10 }, { -60.0f, true, 1, 10 }, { -24.0f, true, 1, 200 }, { -24.0f, false, 2, 10 }, { -90.0f, false, 140, 10 } };
        int partial = 0;
        for (const auto& step : steps)
            for (int t = 0; t < step.ticks; ++t)
            {
                const auto before = pictureOf (c.column);
                log.clear();
                c.level.store (step.db);
                c.clip.store (step.clip);
                c.column.timerCallback();
                const auto after = pictureOf (c.column);
                juce::RectangleList<int> asked;
                for (const auto& area : log.areas)
                {
                    asked.add (area);
                    EXPECT_LE (area.getHeight(), step.tallestBand) << step.db << " dB, tick " << t;
                    partial += area.getHeight() < c.column.getHeight() ? 1 : 0;
                }
                for (int y = 0; y < after.getHeight(); ++y)
                    for (int x = 0; x < after.getWidth(); ++x)
                        if (after.getPixelAt (x, y) != before.getPixelAt (x, y))
                        {
                            ASSERT_TRUE (asked.containsPoint ({ x, y })) << step.db << " dB, tick " << t << ": (" << x << ", " << y << ") changed unasked";
                        }
            }
        EXPECT_GT (partial, 100) << "the falls repaint bands";
    }
}

// A left press, move or release at a point of the column, the press made at downAt.
juce::MouseEvent leftAt (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, int clicks = 1)
{
    return mouseAt (c, at, juce::ModifierKeys::leftButtonModifier, downAt, clicks);
}

TEST (VolumeColumn, DraggingTheGripSetsTheTrimInOneGesture)
{
    Column c;
    auto& column = c.column;
    c.amp.set ("in_trim", 0.0f);
    c.level.store (-30.0f);
    column.timerCallback();
    std::vector<bool> drags;
    column.onDrag = [&] (bool on) { drags.push_back (on); };
    const auto l = VolumeColumn::layout (Side::in, 30, 200);

    {
        Gestures gestures (*c.amp.processor);
        const juce::Point<float> down (15.0f, 100.0f);
        column.mouseDown (leftAt (column, down, down));
        column.mouseDrag (leftAt (column, { 15.0f, 104.0f }, down));
        EXPECT_FALSE (column.dragging()) << "4 px is no drag";
        column.mouseDrag (leftAt (column, { 15.0f, 105.0f }, down));
        EXPECT_TRUE (column.dragging());
        EXPECT_NEAR (c.amp.plain ("in_trim"), l.trimAt (105.0f), 0.05f);
        // The value follows the pointer's place: 6 px below the top is +24, above it too.
        column.mouseDrag (leftAt (column, { 15.0f, l.trimY (12.0f) }, down));
        EXPECT_NEAR (c.amp.plain ("in_trim"), 12.0f, 0.05f);
        const auto image = snapshot (column, "dragging");
        // The forecast: where the held -30 dB peak sits with 12 dB more.
        const int forecastY = (int) std::floor (l.levelY (-30.0f + 12.0f));
        EXPECT_GT (shareNear (image, { 12, forecastY, 12, 2 }, theme::well.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x8c)), 40), 0.2);
        column.mouseDrag (leftAt (column, { 15.0f, -40.0f }, down));
        EXPECT_FLOAT_EQ (c.amp.plain ("in_trim"), 24.0f);
        column.mouseUp (leftAt (column, { 15.0f, -40.0f }, down));
        EXPECT_FALSE (column.dragging());
        EXPECT_EQ (gestures.whole["in_trim"], 1);
        EXPECT_EQ (gestures.total(), 1);
    }
    EXPECT_EQ (drags, (std::vector<bool> { true, false }));

    // A press on the lit lamp clears it and drags nothing.
    c.clip.store (true);
    {
        Gestures gestures (*c.amp.processor);
        const juce::Point<float> down (15.0f, 5.0f);
        column.mouseDown (leftAt (column, down, down));
        EXPECT_FALSE (c.clip.load());
        column.mouseDrag (leftAt (column, { 15.0f, 60.0f }, down));
        column.mouseUp (leftAt (column, { 15.0f, 60.0f }, down));
        EXPECT_EQ (gestures.total(), 0);
        EXPECT_FLOAT_EQ (c.amp.plain ("in_trim"), 24.0f);
    }

    // A right press goes to the callback with the screen position.
    std::vector<juce::Point<int>> rights;
    column.onRightClick = [&] (juce::Point<int> p) { rights.push_back (p); };
    column.mouseDown (mouseAt (column, { 10.0f, 150.0f }, juce::ModifierKeys::rightButtonModifier, { 10.0f, 150.0f }));
    column.mouseUp (mouseAt (column, { 10.0f, 150.0f }, juce::ModifierKeys::rightButtonModifier, { 10.0f, 150.0f }));
    ASSERT_EQ (rights.size(), 1u);
    EXPECT_EQ (rights[0], column.localPointToGlobal (juce::Point<int> (10, 150)));

    // A double click off the grip: 0 dB in one gesture.
    {
        Gestures gestures (*c.amp.processor);
        const juce::Point<float> at (15.0f, 150.0f);
        column.mouseDown (leftAt (column, at, at));
        column.mouseUp (leftAt (column, at, at));
        column.mouseDown (leftAt (column, at, at, 2));
        column.mouseDoubleClick (leftAt (column, at, at, 2));
        column.mouseUp (leftAt (column, at, at, 2));
        EXPECT_FLOAT_EQ (c.amp.plain ("in_trim"), 0.0f);
        EXPECT_EQ (gestures.total(), 1);
    }
    EXPECT_EQ (drags.size(), 2u);
}

TEST (VolumeColumn, TheInColumnShowsTheProcessorsInputMeter)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PlayingAmp amp;
    auto& processor = *amp.processor;
    amp.set ("in_trim", 0.0f);
    auto& meters = processor.chain().meters();
    VolumeColumn column (Side::in, meters.inputLevelDb, meters.inputClip, *processor.parameters().getParameter ("in_trim"));
    column.setSize (30, 200);
    const float amplitude = std::pow (10.0f, -6.0f / 20.0f);
    for (int tick = 0; tick < 3; ++tick)
    {
        amp.play (7, [amplitude] (int i) { return amplitude * (float) std::sin (2.0 * std::numbers::pi * 441.0 * i / 48000.0); });
        column.timerCallback();
    }
    EXPECT_NEAR (column.shownLevel(), -6.0f, 0.5f);
    EXPECT_FALSE (meters.inputClip.load());
    const float loud = std::pow (10.0f, 1.5f / 20.0f);
    amp.play (1, [loud] (int i) { return i % 64 == 10 ? loud : 0.0f; });
    column.timerCallback();
    const auto image = snapshot (column, "processor-clip");
    EXPECT_TRUE (colourNear (image, 18, 3, theme::clip, 4));
}

// The IN column and a drag ruler in a window, as the editor will place them, dragged with the
// display's own pointer.
class VolumeColumnOnScreen : public ScreenTest
{
protected:
    std::unique_ptr<PlayingAmp> amp;
    VolumeColumn* column = nullptr;
    DragRuler* ruler = nullptr;

    void TearDown() override
    {
        if (window != nullptr)
            window->deleteAllChildren();
        ScreenTest::TearDown();
        amp.reset();
    }
};

TEST_F (VolumeColumnOnScreen, AnXtestDragMovesTheTrimInOneGestureWithTheRulerShown)
{
    amp = std::make_unique<PlayingAmp>();
    auto& processor = *amp->processor;
    amp->set ("in_trim", 0.0f);
    auto& meters = processor.chain().meters();
    window = std::make_unique<juce::Component>();
    window->setBounds (200, 150, 120, 240);
    column = new VolumeColumn (Side::in, meters.inputLevelDb, meters.inputClip, *processor.parameters().getParameter ("in_trim"));
    window->addAndMakeVisible (column);
    column->setBounds (10, 20, 30, 200);
    ruler = new DragRuler();
    window->addChildComponent (ruler);
    ruler->setBounds (44, 20, 50, 200);
    const auto l = VolumeColumn::layout (Side::in, 30, 200);
    ruler->marks = { { 24.0f, true }, { 12.0f, true }, { 0.0f, true }, { -12.0f, true }, { -24.0f, true } };
    ruler->mapping = [l] (juce::Rectangle<float> a, float v) { return a.getY() - 2.0f + l.trimY (v); };
    ruler->value = [this] { return amp->plain ("in_trim"); };
    std::vector<bool> seen;
    column->onDrag = [&] (bool on) {
        seen.push_back (on);
        ruler->setVisible (on);
        if (on)
            ruler->toFront (false);
    };
    showWindow();
    if (HasFatalFailure())
        return;

    Gestures gestures (processor);
    const auto at = [&] (float trim) { return column->localPointToGlobal (juce::Point<int> (15, (int) std::lround (l.trimY (trim)))); };
    movePointer (at (0.0f), 30);
    pressButton (1, true, 30);
    movePointer (at (0.0f) + juce::Point<int> (0, -3), 30);
    EXPECT_FALSE (ruler->isVisible()) << "3 px is not a drag yet";
    movePointer (at (6.0f), 30);
    movePointer (at (12.0f), 60);
    EXPECT_TRUE (ruler->isVisible());
    EXPECT_TRUE (ruler->ticking());
    EXPECT_NEAR (amp->plain ("in_trim"), 12.0f, 0.6f);
    saveShot (window->createComponentSnapshot (window->getLocalBounds()), "dragging");
    pressButton (1, false, 60);
    EXPECT_FALSE (ruler->isVisible());
    EXPECT_FALSE (ruler->ticking());
    EXPECT_EQ (seen, (std::vector<bool> { true, false }));
    EXPECT_EQ (gestures.whole["in_trim"], 1);
    EXPECT_EQ (gestures.total(), 1);
    EXPECT_NEAR (amp->plain ("in_trim"), 12.0f, 0.6f);
}
} // namespace
