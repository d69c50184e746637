// The art knob: gestures by synthesised mouse events, paints counted on a real window, and its
// drawing by pixels.

#include "face/ArtKnob.h"

#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** Everything the knob told its owner, in order: 'b' begin, 'c' change, 'e' end. */
struct Heard
{
    std::string calls;
    std::vector<float> values;

    // The callbacks keep a pointer to this object, so it must stay where it is for as long as the
    // knob may call them. Only changes are logged with a value; calls holds the order of all three
    // kinds.
    void listen (face::ArtKnob& knob)
    {
        knob.onBegin = [this] { calls += 'b'; };
        knob.onEnd = [this] { calls += 'e'; };
        knob.onChange = [this] (float v) {
            calls += 'c';
            values.push_back (v);
        };
    }
};

/** A knob counting its paints. */
class CountedKnob : public face::ArtKnob
{
public:
    using ArtKnob::ArtKnob;
    void paint (juce::Graphics& g) override
    {
        // Counts before drawing as usual. A snapshot goes through paint too, so it would be
        // counted like a repaint of the window.
        ++paints;
        ArtKnob::paint (g);
    }
    int paints = 0;
};

// Start and tip of the bar come first, as shares of the radius. On a knob of radius 30 it runs
// from 6 to 24 px from the centre, which is where the pixel tests below look for it.
const face::ArtKnob::Pointer bar { 0.2f, 0.8f, 0.12f };

/** A mouse event on the knob at a point on the screen. */
juce::MouseEvent at (face::ArtKnob& knob, juce::Point<int> screen, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    // Converted afresh for each event, as for a real pointer: once the knob has moved, the same
    // screen point gives another local one.
    const auto local = knob.getLocalPoint (nullptr, screen).toFloat();
    // The press position equals the current one in every event, so the event's own drag distance
    // is zero. The knob has to work out the movement from the events it has seen.
    return { juce::Desktop::getInstance().getMainMouseSource(), local, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob,
             juce::Time::getCurrentTime(), local, juce::Time::getCurrentTime(), 1, false };
}

void wheel (face::ArtKnob& knob, float deltaY, bool reversed)
{
    juce::MouseWheelDetails details {};
    // The other fields stay zero from the braces. From the expected values, a whole unit of deltaY
    // turns the knob by 0.12, and isReversed flips the sign.
    details.deltaY = deltaY;
    details.isReversed = reversed;
    knob.mouseWheelMove (at (knob, knob.getScreenBounds().getCentre()), details);
}

// A knob inside a parent that is not on the desktop, which is enough for screen positions to be
// worked out from the bounds: the knob's centre is at (130, 330). The parent is declared first, so
// the knob is destroyed first and leaves it in good order.
struct Board
{
    juce::Component parent;
    face::ArtKnob knob { nullptr, bar };
    Board()
    {
        parent.setBounds (0, 0, 400, 600);
        parent.addAndMakeVisible (knob);
        knob.setBounds (100, 300, 60, 60);
    }
};

// Each case is one press, one jump and one release. 140 px up is 140 / 280 = 0.5 of the range, or
// 140 / 1400 = 0.1 with shift. The last two cases would run past an end, as 0.2 - 200 / 280 does,
// and stop there.
TEST (ArtKnob, DragsUpTurnItUpOver280PixelsOr1400WithShift)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        float from;
        int up;
        bool shift;
        float to;
    } cases[] = { { 0.5f, 140, false, 1.0f }, { 0.5f, 140, true, 0.6f }, { 0.5f, -70, false, 0.25f }, { 0.2f, -200, false, 0.0f }, { 0.9f, 300, false, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " up " + juce::String (c.up) + (c.shift ? " shift" : ""));
        Board board;
        // Set before the listener is attached, so the log holds the gesture alone.
        board.knob.setValueQuietly (c.from);
        Heard heard;
        heard.listen (board.knob);
        const auto start = board.knob.getScreenBounds().getCentre();
        const auto mods = c.shift ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)
                                  : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        board.knob.mouseDown (at (board.knob, start));
        EXPECT_TRUE (board.knob.isDragging());
        board.knob.mouseDrag (at (board.knob, start.translated (0, -c.up), mods));
        // The release comes without shift, yet the shift case must stay at 0.6: letting go adds no
        // movement of its own.
        board.knob.mouseUp (at (board.knob, start.translated (0, -c.up)));
        EXPECT_NEAR (board.knob.getValue(), c.to, 1e-5f);
        EXPECT_EQ (heard.calls, c.to == c.from ? "be" : "bce");
        EXPECT_FALSE (board.knob.isDragging());
    }
}

TEST (ArtKnob, AKnobMovedOnScreenMidDragDoesNotJump)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Board board;
    const auto start = board.knob.getScreenBounds().getCentre();
    board.knob.mouseDown (at (board.knob, start));
    board.knob.mouseDrag (at (board.knob, start.translated (0, -28)));
    EXPECT_NEAR (board.knob.getValue(), 0.6f, 1e-5f);
    // With the pointer still, the knob's move up makes its local y 50 px larger. A drag measured
    // in local coordinates would fall by 50 / 280, to about 0.42; measured on the screen it stays
    // at 0.6.
    board.knob.setTopLeftPosition (board.knob.getPosition().translated (0, -50)); // the layout moved it
    board.knob.mouseDrag (at (board.knob, start.translated (0, -28)));
    EXPECT_NEAR (board.knob.getValue(), 0.6f, 1e-5f);
    board.knob.mouseDrag (at (board.knob, start.translated (0, -56)));
    EXPECT_NEAR (board.knob.getValue(), 0.7f, 1e-5f);
}

TEST (ArtKnob, WheelAndDoubleClickAreWholeGestures)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        float from, delta;
        bool reversed;
        float to;
        const char* calls;
    } cases[] = { { 0.95f, 1.0f, false, 1.0f, "bce" }, { 1.0f, 1.0f, false, 1.0f, "be" }, { 0.5f, 0.5f, true, 0.44f, "bce" }, { 0.5f, -0.5f, false, 0.44f, "bce" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " by " + juce::String (c.delta) + (c.reversed ? " reversed" : ""));
        Board board;
        board.knob.setValueQuietly (c.from);
        Heard heard;
        heard.listen (board.knob);
        wheel (board.knob, c.delta, c.reversed);
        EXPECT_NEAR (board.knob.getValue(), c.to, 1e-5f);
        EXPECT_EQ (heard.calls, c.calls);
    }
    Board board;
    Heard heard;
    heard.listen (board.knob);
    board.knob.mouseDoubleClick (at (board.knob, board.knob.getScreenBounds().getCentre()));
    EXPECT_EQ (heard.calls, "be") << "already at its default";
    board.knob.setValueQuietly (0.1f);
    // Moving the default does not move the knob; the double click after it does. The log is not
    // cleared in between, so the "bce" follows the earlier "be".
    board.knob.defaultValue = 0.3f;
    board.knob.mouseDoubleClick (at (board.knob, board.knob.getScreenBounds().getCentre()));
    EXPECT_EQ (heard.calls, "bebce");
    EXPECT_NEAR (board.knob.getValue(), 0.3f, 1e-6f);
}

TEST (ArtKnob, AMapMovesTheValueStepToStepWhileTheRawValueAccumulates)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Board board;
    // Rounds to the nearest quarter, so the shown value changes where the raw one crosses 0.625
    // and 0.875.
    board.knob.map = [] (float v) { return std::floor (v * 4.0f + 0.5f) / 4.0f; };
    Heard heard;
    heard.listen (board.knob);
    const auto start = board.knob.getScreenBounds().getCentre();
    board.knob.mouseDown (at (board.knob, start));
    std::vector<float> raws;
    for (int step = 1; step <= 14; ++step)
    {
        // Each move adds 10 / 280, about 0.036. If the rounded value were carried on, every such
        // move would be rounded away and the knob would stick at 0.5. The raw value instead
        // reaches 0.643 at step 4, giving 0.75, and 0.893 at step 11, giving 1.0.
        board.knob.mouseDrag (at (board.knob, start.translated (0, -10 * step)));
        raws.push_back (board.knob.getRawValue());
        const float raw = 0.5f + 10.0f * (float) step / 280.0f;
        EXPECT_NEAR (board.knob.getRawValue(), std::min (raw, 1.0f), 1e-5f);
        EXPECT_NEAR (board.knob.getValue(), std::floor (std::min (raw, 1.0f) * 4.0f + 0.5f) / 4.0f, 1e-6f) << step;
    }
    // Released back at the starting point, which must not pull the value down: the log below has
    // no third change.
    board.knob.mouseUp (at (board.knob, start));
    EXPECT_EQ (heard.values, (std::vector<float> { 0.75f, 1.0f })) << "only the steps";
    EXPECT_EQ (heard.calls, "bcce");

    // A small wheel step moves the raw value alone.
    board.knob.setValueQuietly (0.5f);
    heard = {};
    heard.listen (board.knob);
    wheel (board.knob, 0.1f, false);
    // 0.1 × 0.12 = 0.012, far short of the 0.625 at which the map would go to the next quarter.
    EXPECT_NEAR (board.knob.getRawValue(), 0.512f, 1e-5f);
    EXPECT_EQ (board.knob.getValue(), 0.5f);
    EXPECT_EQ (heard.calls, "be");
    EXPECT_EQ (board.knob.shownValue(), 0.5f);
}

TEST (ArtKnob, ARightPressWithItsCallbackStartsNoDrag)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Board board;
    int menus = 0;
    board.knob.onRightClick = [&] { ++menus; };
    Heard heard;
    heard.listen (board.knob);
    const auto centre = board.knob.getScreenBounds().getCentre();
    board.knob.mouseDown (at (board.knob, centre, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (board.knob.isDragging());
    // The drag and release after the menu press must be ignored as well, or the value would have
    // risen by 100 / 280.
    board.knob.mouseDrag (at (board.knob, centre.translated (0, -100), juce::ModifierKeys::rightButtonModifier));
    board.knob.mouseUp (at (board.knob, centre));
    EXPECT_EQ (menus, 1);
    EXPECT_EQ (heard.calls, "");
    EXPECT_EQ (board.knob.getValue(), 0.5f);

    // Without the callback a right press turns the knob as a left one.
    board.knob.onRightClick = nullptr;
    board.knob.mouseDown (at (board.knob, centre, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (board.knob.isDragging());
    board.knob.mouseUp (at (board.knob, centre));
    EXPECT_EQ (heard.calls, "be");
}

TEST (ArtKnob, ValuesEnteringAreClamped)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::ArtKnob knob (nullptr, bar);
    Heard heard;
    heard.listen (knob);
    knob.setValueQuietly (3.0f);
    EXPECT_EQ (knob.getValue(), 1.0f);
    EXPECT_EQ (knob.getRawValue(), 1.0f);
    // The map's result is clamped as well as the value going in: -7 shows as 0.
    knob.map = [] (float) { return -7.0f; };
    EXPECT_EQ (knob.shownValue(), 0.0f);
    // The raw value is kept as given although the map turns it into 0. The owner hears the new
    // value, but no gesture is opened around it.
    knob.setRawValue (0.4f);
    EXPECT_EQ (knob.getValue(), 0.0f);
    EXPECT_EQ (knob.getRawValue(), 0.4f);
    EXPECT_EQ (heard.values, std::vector<float> { 0.0f });
    EXPECT_TRUE (heard.calls.find ('b') == std::string::npos);
}

/** A knob on a real window, its paints counted. */
class ArtKnobOnScreen : public qmtest::ScreenTest
{
protected:
    // Not an owner: the window's child list leads to the knob's deletion in TearDown.
    CountedKnob* knob = nullptr;

    void open (const juce::Image* art = nullptr)
    {
        window = std::make_unique<juce::Component>();
        window->setBounds (200, 200, 200, 120);
        auto owned = new CountedKnob (art, bar);
        knob = owned;
        window->addAndMakeVisible (owned);
        owned->setBounds (20, 20, 100, 60);
        // The pointer is parked outside the window before it opens, so the knob does not start out
        // hovered.
        movePointer ({ 10, 10 }, 10);
        showWindow();
        // Lets the first paints through before a test begins to count.
        pump (100);
    }

    void TearDown() override
    {
        // JUCE parents do not delete their children by themselves, so the knob made with new goes
        // here, while the window still exists. The window is null if a test ended before opening
        // it.
        if (window != nullptr)
            window->deleteAllChildren();
        ScreenTest::TearDown();
    }

    /** Paints that a step causes, once the window has had time to draw. */
    template <typename Step>
    int paintsOf (Step&& step)
    {
        // Paints still pending from earlier are let through before the count is read, and after
        // the step the pump gives its repaint time to arrive, since repaint only marks an area.
        // One change may arrive as several paints, so callers ask for none or for at least one.
        pump (40);
        const int before = knob->paints;
        step();
        pump (60);
        return knob->paints - before;
    }
};

TEST_F (ArtKnobOnScreen, QuietAndTinyChangesAndRefreshRepaintOnlyWhatMoved)
{
    open();
    // A fatal failure inside a helper returns only from that helper, so the test has to stop
    // itself.
    if (HasFatalFailure())
        return;
    Heard heard;
    heard.listen (*knob);
    EXPECT_GE (paintsOf ([&] { knob->setValueQuietly (0.8f); }), 1);
    EXPECT_EQ (paintsOf ([&] { knob->setValueQuietly (0.8f + 5e-7f); }), 0);
    EXPECT_EQ (paintsOf ([&] { knob->setValue (0.8f - 5e-7f, true); }), 0);
    EXPECT_EQ (heard.calls, "") << "never onChange from outside";

    EXPECT_EQ (paintsOf ([&] { knob->refresh(); }), 0) << "the map did not change";
    float offset = 5e-7f;
    // The map reads offset by reference, so its answer can change without the knob being told.
    // Only refresh makes the knob ask again and compare.
    knob->map = [&] (float v) { return v + offset; };
    EXPECT_EQ (paintsOf ([&] { knob->refresh(); }), 0) << "moved by less than 1e-6";
    offset = -0.1f;
    EXPECT_GE (paintsOf ([&] { knob->refresh(); }), 1);
    EXPECT_EQ (paintsOf ([&] { knob->refresh(); }), 0) << "painted already";
}

TEST_F (ArtKnobOnScreen, HoverBrightensTheBar)
{
    open();
    if (HasFatalFailure())
        return;
    // At 0.5 the angle is 0.5 × 270 - 135 = 0, so the bar stands upright.
    knob->setValueQuietly (0.5f);
    const auto shot = [&] { return knob->createComponentSnapshot (knob->getLocalBounds()); };
    const auto still = shot();
    // This point is on the knob but away from the bar, so hovering anywhere such as here must
    // brighten it.
    movePointer (knob->localPointToGlobal (juce::Point<int> (30, 50)), 40);
    ASSERT_TRUE (knob->isMouseOver());
    const auto hovered = shot();
    qmtest::saveShot (hovered, "hovered");
    // The bar points straight up: its middle is 15 px above the centre, columns 49 and 50.
    const juce::Colour fill (0xffd9c8ff);
    EXPECT_TRUE (qmtest::colourNear (still, 49, 15, fill, 2));
    // Brightening by 0.15 takes red from 217 to about 222, so the two tolerances of 2 do not
    // overlap.
    EXPECT_TRUE (qmtest::colourNear (hovered, 49, 15, fill.brighter (0.15f), 2));
    EXPECT_GT (hovered.getPixelAt (49, 15).getRed(), still.getPixelAt (49, 15).getRed());
}

juce::Image paintedKnob (face::ArtKnob& knob, float value)
{
    // Quiet setting is enough, as the snapshot draws the knob afresh and needs no window.
    knob.setValueQuietly (value);
    return knob.createComponentSnapshot (knob.getLocalBounds());
}

TEST (ArtKnobPainting, TheSquareTheBodyAndTheBarAtItsAngle)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::ArtKnob knob (nullptr, bar);
    // The drawing square is as wide as the shorter side: 60 px, centred, from x 20 to 80.
    knob.setSize (100, 60);
    const juce::Colour disc (0xff1a1822);
    for (float v : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (v);
        const auto image = paintedKnob (knob, v);
        const auto ink = qmtest::inkBounds (image, juce::Colours::transparentBlack, 0);
        EXPECT_TRUE (juce::Rectangle<int> (20, 0, 60, 60).contains (ink)) << ink.toString();
        // Just inside the tip (radius 0.8 × 30) at the value's angle, and at the opposite point.
        const float angle = juce::degreesToRadians (v * 270.0f - 135.0f);
        // Angle 0 points up and grows clockwise; y runs down the image, hence the minus. The three
        // values give -135, 0 and 135 degrees.
        const juce::Point<float> dir (std::sin (angle), -std::cos (angle));
        // 22.5 px is 1.5 px short of the tip at 24, so the sample falls on the bar and not on its
        // smoothed end.
        const auto tip = (juce::Point<float> (50, 30) + dir * 22.5f).toInt();
        const auto opposite = (juce::Point<float> (50, 30) - dir * 22.5f).toInt();
        EXPECT_GT (image.getPixelAt (tip.x, tip.y).getRed(), 0xa0) << "the bar";
        EXPECT_TRUE (qmtest::colourNear (image, opposite.x, opposite.y, disc, 4)) << "the plain disc";
    }
    // A picture's opaque part is fitted into the square, unturned.
    juce::Image art (juce::Image::ARGB, 40, 40, true);
    // The transparent border must be cut off first. The 30 px green part then doubles to fill the
    // 60 px square; scaling the whole picture would start the green at x 27.5 and leave the corner
    // samples empty.
    art.clear ({ 5, 5, 30, 30 }, juce::Colours::green);
    face::ArtKnob pictured (&art, bar);
    pictured.setSize (100, 60);
    // Value 0 would turn the bar by -135 degrees. A picture turned with it would miss the corners
    // tested next.
    const auto image = paintedKnob (pictured, 0.0f);
    EXPECT_TRUE (qmtest::colourNear (image, 22, 2, juce::Colours::green, 2));
    EXPECT_TRUE (qmtest::colourNear (image, 77, 57, juce::Colours::green, 2));
    // x 19 is just outside the square, where smoothing may leave a faint edge; two pixels further
    // out nothing may be drawn.
    EXPECT_LT (image.getPixelAt (19, 30).getAlpha(), 128) << "the picture's edge";
    EXPECT_EQ (image.getPixelAt (17, 30).getAlpha(), 0);
}
} // namespace
