// The learn overlay and the drag ruler measured on their pictures, their timers stepped by hand.

#include "editor/widgets/LearnOverlay.h"

#include "face/Theme.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace qmtest;
namespace theme = ui::theme;

const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
// The panel's own fill where nothing is drawn on it.
const juce::Colour panel = juce::Colours::black.overlaidWith (theme::buttonFill.withAlpha ((juce::uint8) 0xf5));

TEST (LearnOverlay, HeadingsByTitleAndMessage)
{
    LearnOverlay overlay;
    EXPECT_EQ (overlay.heading(), "LEARN");
    overlay.title = "HUM LEARN";
    EXPECT_EQ (overlay.heading(), "HUM LEARN " + dash + " STAY QUIET");
    overlay.message = "HUM 50 Hz -52 dB";
    EXPECT_EQ (overlay.heading(), "HUM LEARN");
    overlay.title = "LEARN";
    overlay.message.clear();
    EXPECT_EQ (overlay.heading(), "LEARN");
}

TEST (LearnOverlay, GraphTraceAndSuggestionAt420By220)
{
    const auto l = LearnOverlay::layout (420, 220);
    EXPECT_EQ (l.title, juce::Rectangle<float> (18, 14, 384, 22));
    EXPECT_EQ (l.graph, juce::Rectangle<float> (18, 42, 384, 164));
    EXPECT_FLOAT_EQ (l.levelY (0.0f), 42.0f);
    EXPECT_FLOAT_EQ (l.levelY (-80.0f), 206.0f);
    EXPECT_FLOAT_EQ (l.levelY (-120.0f), 206.0f);
    EXPECT_FLOAT_EQ (l.levelY (-40.0f), 124.0f);
    const auto tiny = LearnOverlay::layout (20, 10);
    EXPECT_GE (tiny.graph.getWidth(), 0.0f);
    EXPECT_GE (tiny.graph.getHeight(), 0.0f);

    // A known history: a stretch at -30 dB, then one at -60 dB.
    std::vector<float> history;
    for (int i = 0; i < 45; ++i)
        history.push_back (i < 20 ? -30.0f : -60.0f);
    for (int count : { 90, 45 })
    {
        SCOPED_TRACE (count);
        LearnOverlay overlay;
        overlay.setSize (420, 220);
        overlay.history = &history;
        if (count != 90)
            overlay.count = [count] { return count; };
        const auto image = snapshot (overlay, "trace-" + juce::String (count));
        const float step = 384.0f / (float) (count - 1);
        // The trace's violet stroke at reading i, and the faint fill below it.
        for (int i : { 2, 10, 30, 43 })
        {
            const int x = (int) std::lround (18.0f + (float) i * step);
            const int y = (int) std::floor (l.levelY (history[(size_t) i]));
            EXPECT_GT (image.getPixelAt (x, y).getBlue(), 0xb0) << i;
            EXPECT_LT (image.getPixelAt (x, y + 8).getBlue(), 0x80) << i;
            EXPECT_LT (image.getPixelAt (x, y - 8).getBlue(), image.getPixelAt (x, y + 8).getBlue()) << "filled below only";
        }
        // Nothing past the last reading.
        const int end = (int) std::ceil (18.0f + 44.0f * step) + 3;
        if (end < 400)
        {
            EXPECT_TRUE (inkBounds (image, panel, 30, { end, 60, 400 - end, 110 }).isEmpty());
        }
        if (count == 90)
        {
            expectMatchesGolden (image, "editor/widgets", "learn-overlay");
        }
    }

    // Fewer than two readings: no trace.
    std::vector<float> one { -30.0f };
    LearnOverlay overlay;
    overlay.setSize (420, 220);
    overlay.history = &one;
    const auto empty = snapshot (overlay, "one-reading");
    EXPECT_LT (shareNear (empty, { 20, 50, 380, 140 }, theme::accent, 60), 0.001);

    // The suggestion: none at -999, a dash and its number at -45.
    overlay.suggestion = [] { return -999.0f; };
    const auto none = snapshot (overlay, "no-suggestion");
    overlay.suggestion = [] { return -45.0f; };
    const auto shown = snapshot (overlay, "suggestion");
    const int y = (int) std::lround (l.levelY (-45.0f));
    EXPECT_FALSE (colourNear (none, 20, y, theme::accentLight, 40));
    EXPECT_TRUE (colourNear (shown, 20, y, theme::accentLight, 60)) << "the dash starts at the graph's left";
    const auto number = inkBounds (shown, panel, 30, { 300, y - 19, 102, 16 });
    EXPECT_FALSE (number.isEmpty()) << "-45 DB above the line at the right";
    EXPECT_LE (number.getRight(), 18 + 384 - 4 + 1);
    // Hidden while a message shows.
    overlay.message = "SET -45 DB";
    EXPECT_FALSE (colourNear (snapshot (overlay, "message"), 20, y, theme::accentLight, 40));
}

TEST (LearnOverlay, AMessageHidesTheOverlayAfterItsHoldTicks)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    parent.setSize (500, 300);
    LearnOverlay overlay;
    parent.addChildComponent (overlay);
    overlay.setSize (420, 220);
    overlay.message = "old";
    overlay.holdTicks = 7;
    overlay.show();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.message.isEmpty());
    EXPECT_EQ (overlay.holdTicks, 0);
    for (int tick = 0; tick < 100; ++tick)
        overlay.timerCallback();
    EXPECT_TRUE (overlay.isVisible()) << "no message: it stays while learning";

    overlay.message = "NOTHING HEARD";
    overlay.holdTicks = 3;
    overlay.timerCallback();
    overlay.timerCallback();
    EXPECT_TRUE (overlay.isVisible());
    overlay.timerCallback();
    EXPECT_FALSE (overlay.isVisible());
    bool self = true, children = true;
    overlay.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

// A ruler over -24 .. +24 dB across its area.
float mapped (juce::Rectangle<float> a, float v)
{
    return a.getBottom() - (v + 24.0f) / 48.0f * a.getHeight();
}

TEST (DragRuler, MarksLabelsAndTheValueLine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    DragRuler ruler;
    ruler.setSize (60, 200);
    ruler.marks = { { 24.0f, true }, { 12.0f, false }, { 2.0f, true }, { 0.0f, true }, { -3.7f, true }, { -24.0f, true } };
    EXPECT_EQ (peakAlpha (snapshot (ruler, "unmapped")), 0) << "no mapping, nothing painted";

    EXPECT_EQ (ruler.label (-3.7f), "-3");
    EXPECT_EQ (ruler.label (2.0f), "+2");
    EXPECT_EQ (ruler.label (0.0f), "0");
    EXPECT_EQ (ruler.label (0.4f), "+0");
    ruler.oneDecimal = true;
    EXPECT_EQ (ruler.label (-3.7f), "-3.7");
    EXPECT_EQ (ruler.label (2.0f), "2.0");
    ruler.oneDecimal = false;

    ruler.mapping = mapped;
    EXPECT_EQ (ruler.area(), juce::Rectangle<float> (2, 2, 56, 196));
    const auto bg = juce::Colours::black.overlaidWith (theme::buttonFill.withAlpha ((juce::uint8) 0xe0));
    for (const bool left : { true, false })
    {
        SCOPED_TRACE (left ? "left" : "right");
        ruler.ticksAtLeft = left;
        const auto image = snapshot (ruler, left ? "ticks-left" : "ticks-right");
        // The +12 minor tick, 4.5 long, at the chosen edge.
        const int y = (int) std::floor (mapped (ruler.area(), 12.0f));
        const auto tick = inkBounds (image, bg, 45, { 1, y - 1, 58, 2 });
        EXPECT_EQ (left ? tick.getX() : tick.getRight(), left ? 2 : 58);
        EXPECT_NEAR (tick.getWidth(), 5, 1);
        // A labelled mark's text sits beside its tick.
        const int y0 = (int) std::lround (mapped (ruler.area(), -3.7f));
        EXPECT_FALSE (inkBounds (image, bg, 30, left ? juce::Rectangle<int> { 12, y0 - 6, 40, 12 } : juce::Rectangle<int> { 8, y0 - 6, 40, 12 }).isEmpty());
    }
    ruler.value = [] { return 6.0f; };
    const auto image = snapshot (ruler, "value");
    const float y = mapped (ruler.area(), 6.0f) - 1.0f;
    EXPECT_TRUE (colourNear (image, 30, (int) std::floor (y) + 1, theme::hot, 30));
    expectMatchesGolden (image, "editor/widgets", "drag-ruler");

    // The timer runs only while the ruler shows.
    juce::Component parent;
    parent.addChildComponent (ruler);
    EXPECT_FALSE (ruler.ticking());
    ruler.setVisible (true);
    EXPECT_TRUE (ruler.ticking());
    ruler.setVisible (false);
    EXPECT_FALSE (ruler.ticking());
}
} // namespace
