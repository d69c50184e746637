// The legend: its line by ink, its gestures by synthesised events, its repaints counted on a
// real window, and its late flash repaint after it is gone.

#include "face/Fonts.h"
#include "face/Legend.h"

#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const juce::Colour none = juce::Colours::transparentBlack;

// The flag for a moved mouse is false in every event, so a drag shows only in the distance between
// at and down. Both are in the component's own coordinates.
juce::MouseEvent event (juce::Component& c, juce::Point<float> at, juce::Point<float> down)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &c, &c,
             juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, false };
}

/** What a legend told its owner: 'c' click, 'b' begin, 'e' end, 'd' drag. */
struct Heard
{
    std::string calls;
    std::vector<float> drags;
    // The callbacks hold this object's address, so it must stay where it is while the legend can
    // still call. Assigning a fresh Heard to it clears the records and keeps the address.
    void listen (face::Legend& legend)
    {
        legend.onClick = [this] { calls += 'c'; };
        legend.onBegin = [this] { calls += 'b'; };
        legend.onEnd = [this] { calls += 'e'; };
        legend.onDrag = [this] (float d) {
            calls += 'd';
            drags.push_back (d);
        };
    }
};

juce::Image drawn (face::Legend& legend)
{
    return legend.createComponentSnapshot (legend.getLocalBounds());
}

TEST (Legend, TheLineLeavesNoGapForAnEmptyTextAndTheDotSitsAfterIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::Legend legend (16.0f);
    legend.setSize (300, 30);
    legend.show ("gain", "");
    auto line = legend.layout();
    EXPECT_EQ (line.label, "GAIN");
    EXPECT_EQ (line.gap, 0.0f);
    EXPECT_EQ (line.valueWidth, 0.0f);
    EXPECT_EQ (legend.textWidth(), line.labelWidth);
    // Centred: the label's ink is centred too, nothing waits for a value.
    const auto alone = qmtest::inkBounds (drawn (legend), none, 40);
    EXPECT_NEAR (alone.getCentreX(), 150, 2);

    legend.show ("", "12 ms");
    line = legend.layout();
    EXPECT_EQ (line.gap, 0.0f);
    EXPECT_EQ (line.labelWidth, 0.0f);
    EXPECT_NEAR (qmtest::inkBounds (drawn (legend), none, 40).getCentreX(), 150, 2);

    legend.show ("gain", "12 ms");
    line = legend.layout();
    // The 14 px gap appears only when both texts are there; the two cases above have none.
    EXPECT_EQ (line.gap, 14.0f);
    EXPECT_FLOAT_EQ (line.total, line.labelWidth + 14.0f + line.valueWidth);
    // The widths are those of the upper-cased texts, and the label is spaced wider (0.08) than the
    // value (0.03).
    EXPECT_FLOAT_EQ (line.labelWidth, face::font (16.0f).withExtraKerningFactor (0.08f).getStringWidthFloat ("GAIN"));
    EXPECT_FLOAT_EQ (line.valueWidth, face::font (16.0f).withExtraKerningFactor (0.03f).getStringWidthFloat ("12 MS"));

    legend.setDot (true);
    // The dot adds 16 px to the line: 9 of space and 7 of dot. From here on the layout's total
    // counts them too, which is why they are taken off again below to find where the value ends.
    EXPECT_FLOAT_EQ (legend.textWidth(), line.total + 16.0f);
    // With the line starting at the left edge, a distance along it is also an x in the picture.
    legend.leftAligned = true;
    const auto image = drawn (legend);
    qmtest::saveShot (image, "dotted");
    // The dot: 7 px of orange, 9 px after the value.
    const float dotX = legend.layout().total - 16.0f + 9.0f;
    EXPECT_TRUE (qmtest::colourNear (image, (int) (dotX + 3.5f), 15, juce::Colour (0xffff8a3d), 8));
    juce::Rectangle<int> dot; // its solid pixels, inside its glow
    // Looks from 4 px before the dot to 16 px past its left edge. The alpha limit of 240 keeps the
    // fainter glow out of the measured size.
    for (int y = 0; y < 30; ++y)
        for (int x = (int) dotX - 4; x < (int) dotX + 16; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 240)
                dot = dot.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : dot.getUnion ({ x, y, 1, 1 });
    EXPECT_NEAR (dot.getWidth(), 7, 1);
    EXPECT_NEAR (dot.getHeight(), 7, 1);
}

TEST (Legend, ClicksDragsFromFourPixelsAndTheWheel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::Legend legend (16.0f);
    legend.setSize (120, 30);
    Heard heard;
    heard.listen (legend);
    const juce::Point<float> press (60, 15);
    legend.mouseDown (event (legend, press, press));
    legend.mouseDrag (event (legend, press.translated (0, -3), press));
    legend.mouseUp (event (legend, press.translated (0, -3), press));
    EXPECT_EQ (heard.calls, "c") << "3 px is still a click";

    heard = {};
    heard.listen (legend);
    legend.mouseDown (event (legend, press, press));
    // The fourth pixel begins the gesture and becomes its origin, with no drag told yet. The next
    // event, at -10, therefore tells 6 and not 10.
    legend.mouseDrag (event (legend, press.translated (0, -4), press));
    legend.mouseDrag (event (legend, press.translated (0, -10), press));
    // The same place again tells nothing, so the calls hold two drags for four drag events.
    legend.mouseDrag (event (legend, press.translated (0, -10), press));
    // Each drag is told as the step from the last one: from -10 down to 2 is -12. The release then
    // ends the gesture and is no click.
    legend.mouseDrag (event (legend, press.translated (0, 2), press));
    legend.mouseUp (event (legend, press.translated (0, 2), press));
    EXPECT_EQ (heard.calls, "bdde");
    EXPECT_EQ (heard.drags, (std::vector<float> { 6.0f, -12.0f })) << "from where the drag began, upwards positive";

    const struct
    {
        float delta;
        bool reversed;
        float drag;
    } wheels[] = { { 0.1f, false, 4.0f }, { 0.1f, true, -4.0f }, { -0.25f, false, -10.0f } };
    // Each turn of the wheel is a whole gesture of its own, begin, drag and end. The drag is the
    // delta times 40, with its sign turned when the wheel is reversed: 0.1 gives 4, and -4
    // reversed.
    for (const auto& w : wheels)
    {
        heard = {};
        heard.listen (legend);
        juce::MouseWheelDetails details {};
        details.deltaY = w.delta;
        details.isReversed = w.reversed;
        legend.mouseWheelMove (event (legend, press, press), details);
        EXPECT_EQ (heard.calls, "bde");
        ASSERT_EQ (heard.drags.size(), 1u);
        EXPECT_FLOAT_EQ (heard.drags[0], w.drag);
    }
    // Without a drag callback a drag is no gesture.
    legend.onDrag = nullptr;
    // Only the string is cleared here, since calling listen again would put the drag callback
    // back.
    heard.calls.clear();
    legend.mouseDown (event (legend, press, press));
    // 14 px is well past the four that begin a drag, yet the release still counts as a click.
    legend.mouseDrag (event (legend, press.translated (0, -14), press));
    legend.mouseUp (event (legend, press.translated (0, -14), press));
    EXPECT_EQ (heard.calls, "c");
    // A release outside is no click.
    heard.calls.clear();
    legend.mouseDown (event (legend, press, press));
    // The legend is 120 px wide, so x = 130 lies just beyond its right edge.
    legend.mouseUp (event (legend, { 130, 15 }, press));
    EXPECT_EQ (heard.calls, "");
}

/** A parent that hears the wheel its legend passes on. */
struct WheelParent : juce::Component
{
    int wheels = 0;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
};

TEST (Legend, AWheelWithoutVerticalDeltaGoesToTheParent)
{
    juce::ScopedJuceInitialiser_GUI gui;
    WheelParent parent;
    face::Legend legend (16.0f);
    parent.addAndMakeVisible (legend);
    Heard heard;
    heard.listen (legend);
    juce::MouseWheelDetails sideways {};
    // The vertical delta stays 0 from the initialisation above. The legend must not make an empty
    // gesture of it, or a sideways scroll would stop here and never reach the parent.
    sideways.deltaX = 0.5f;
    legend.mouseWheelMove (event (legend, {}, {}), sideways);
    EXPECT_EQ (parent.wheels, 1);
    EXPECT_EQ (heard.calls, "");
}

TEST (Legend, TintsFlashHoverAndShadow)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::Legend legend (16.0f);
    double now = 1000.0;
    // The legend reads the time through this reference, so the flash ages only when the test adds
    // to now.
    legend.clock = [&] { return now; };
    const juce::Colour c (0x80604020);
    EXPECT_EQ (legend.tint (c), c) << "at rest, unchanged";
    legend.flash();
    const auto flashed = legend.tint (c);
    EXPECT_EQ (flashed.getAlpha(), 0x80);
    // A flash goes 85 % of the way to white and leaves alpha alone: red 96 becomes 96 + 0.85 *
    // 159, about 231.
    EXPECT_NEAR (flashed.getRed(), 0x60 + 0.85 * (255 - 0x60), 2);
    EXPECT_NEAR (flashed.getGreen(), 0x40 + 0.85 * (255 - 0x40), 2);
    EXPECT_NEAR (flashed.getBlue(), 0x20 + 0.85 * (255 - 0x20), 2);
    // The flash has no fade-out to zero at its end: the tint still differs at 109 ms and is gone
    // at exactly 110.
    now += 109.0;
    EXPECT_NE (legend.tint (c), c);
    now += 1.0;
    EXPECT_EQ (legend.tint (c), c) << "110 ms on";

    // Hovered (a drag counts): a third towards white, or × 0.625 on a shaded legend.
    legend.setSize (100, 30);
    // Needed for the hover below, as a legend without a drag callback takes no drag.
    legend.onDrag = [] (float) {};
    legend.mouseDown (event (legend, { 50, 15 }, { 50, 15 }));
    legend.mouseDrag (event (legend, { 50, 5 }, { 50, 15 }));
    const auto lit = legend.tint (c);
    // Compared exactly, so the fractions must be cut off and not rounded: green 64 gives 255 - 191
    // * 0.6666667 = 127.67, which becomes 127.
    EXPECT_EQ (lit, juce::Colour ((juce::uint8) (255 - (255 - 0x60) * 0.6666667f), (juce::uint8) (255 - (255 - 0x40) * 0.6666667f),
                                  (juce::uint8) (255 - (255 - 0x20) * 0.6666667f), (juce::uint8) 0x80));
    legend.shadowColour = juce::Colour (0x40000000);
    // Setting a shadow colour is what turns the hover from lighter to darker: 96, 64 and 32 become
    // 60, 40 and 20, and alpha stays.
    EXPECT_EQ (legend.tint (c), juce::Colour ((juce::uint8) (0x60 * 0.625f), (juce::uint8) (0x40 * 0.625f), (juce::uint8) (0x20 * 0.625f), (juce::uint8) 0x80));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150); // let the flash's late repaint run
}

TEST (Legend, ShrinkToFitSqueezesAWideLineAboutItsAnchor)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::Legend legend (16.0f);
    legend.show ("reverb", "cathedral");
    const float width = legend.textWidth();
    // Half the line's width, so the text has to be squeezed to about half to fit.
    const int w = (int) std::round (width / 2.0f);
    legend.setSize (w, 30);
    legend.shrinkToFit = true;
    const auto centred = qmtest::inkBounds (drawn (legend), none, 40);
    qmtest::saveShot (drawn (legend), "shrunk");
    EXPECT_NEAR (centred.getWidth(), width / 2.0f, 3.0f);
    EXPECT_NEAR (centred.getCentreX(), w / 2.0f, 2.0f);
    legend.leftAligned = true;
    const auto left = qmtest::inkBounds (drawn (legend), none, 40);
    EXPECT_NEAR (left.getWidth(), width / 2.0f, 3.0f);
    // Left-aligned, the squeeze holds the left edge in place; centred, it holds the middle.
    EXPECT_LE (left.getX(), 2);
    legend.shrinkToFit = false;
    EXPECT_GT (qmtest::inkBounds (drawn (legend), none, 40).getWidth(), w - 2) << "cut at the edge instead";
}

TEST (Legend, ShadedTextHasItsShadowBelowAndHighlightAbove)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::Legend legend (16.0f);
    legend.setSize (200, 30);
    legend.show ("gain", "");
    // Measured before any shadow or highlight colour is set, as the base for the one pixel each
    // adds.
    const auto plain = qmtest::inkBounds (drawn (legend), none, 40);
    legend.shadowColour = juce::Colour (0xff0000ff);
    legend.highlightColour = juce::Colour (0xffff0000);
    const auto shaded = drawn (legend);
    qmtest::saveShot (shaded, "shaded");
    const auto ink = qmtest::inkBounds (shaded, none, 40);
    EXPECT_EQ (ink.getY(), plain.getY() - 1);
    EXPECT_EQ (ink.getBottom(), plain.getBottom() + 1);
}

class CountedLegend : public face::Legend
{
public:
    using Legend::Legend;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        Legend::paint (g);
    }
    int paints = 0;
};

// Puts a counted legend in a real window, where paints come only as the message loop turns. Tests
// therefore pump before they read the count.
class LegendOnScreen : public qmtest::ScreenTest
{
protected:
    CountedLegend* legend = nullptr;

    void open()
    {
        window = std::make_unique<juce::Component>();
        window->setBounds (200, 200, 240, 60);
        // The window does not own its children, so TearDown deletes the legend through it.
        legend = new CountedLegend (16.0f);
        window->addAndMakeVisible (legend);
        legend->setBounds (20, 15, 200, 30);
        // Keeps the pointer off the legend, as a hover could change its look and add paints.
        movePointer ({ 5, 5 }, 10);
        showWindow();
        legend->repaint();
        pump (100);
    }

    void TearDown() override
    {
        // The legend must go before the base class tears down, while the window still lists it.
        // The window is null if open never ran.
        if (window != nullptr)
            window->deleteAllChildren();
        ScreenTest::TearDown();
    }
};

TEST_F (LegendOnScreen, ShowWithTheSameTextsAsksNoRepaint)
{
    open();
    // A fatal failure inside open leaves only open, so the test has to stop itself.
    if (HasFatalFailure())
        return;
    legend->show ("delay", "1/8");
    pump (60);
    const int before = legend->paints;
    EXPECT_GT (before, 0);
    legend->show ("delay", "1/8");
    // Setting the dot to the state it already has must not ask for a repaint either.
    legend->setDot (false);
    pump (60);
    EXPECT_EQ (legend->paints, before);
    legend->show ("delay", "1/4");
    pump (60);
    EXPECT_GT (legend->paints, before);
}

TEST_F (LegendOnScreen, AFlashRepaintsNowAndAgainLater)
{
    open();
    if (HasFatalFailure())
        return;
    // Paints come as the loop turns; a loaded machine may take long.
    const auto paintsReach = [this] (int atLeast) {
        // Half a minute is only the limit; the wait ends as soon as the count is reached.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 30000.0;
        while (legend->paints < atLeast && juce::Time::getMillisecondCounterHiRes() < deadline)
            pump (5);
        return legend->paints >= atLeast;
    };
    pump (300);
    const int before = legend->paints;
    legend->flash();
    // The late repaint waits on the legend's one-shot timer, held here and stepped by hand so
    // that the two repaints cannot merge.
    ASSERT_TRUE (legend->isTimerRunning());
    EXPECT_EQ (legend->getTimerInterval(), 120);
    legend->stopTimer();
    ASSERT_TRUE (paintsReach (before + 1)) << "the repaint at once";
    // Read afresh, since the first repaint may have come as more than one paint.
    const int first = legend->paints;
    legend->timerCallback();
    EXPECT_FALSE (legend->isTimerRunning()) << "one late repaint, not a repeating one";
    EXPECT_TRUE (paintsReach (first + 1)) << "the repaint 120 ms later";

    // A flash during another's time moves the late repaint on to 120 ms after itself.
    legend->flash();
    // Shortens the pending wait so that the second flash has something to change: were it left at
    // 120, the check below would pass even if that flash did not restart the timer.
    legend->startTimer (50);
    legend->flash();
    EXPECT_EQ (legend->getTimerInterval(), 120);
}

// Run under AddressSanitizer: the late repaint of a legend that is gone would be caught.
TEST (LegendLifetime, ALegendDeletedBeforeItsLateRepaintIsLeftAlone)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto legend = std::make_unique<face::Legend> (16.0f);
    legend->setSize (100, 30);
    legend->flash();
    legend.reset();
    // Runs well past the 120 ms, so a late repaint still pending would have its turn.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
    SUCCEED();
}
} // namespace
