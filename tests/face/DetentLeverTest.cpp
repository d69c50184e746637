// The detent lever's logic through a plain test lever: 100 px per detent along x, 20 px in,
// clamped at both ends, with the mouse handlers every real lever has.

#include "face/DetentLever.h"

#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Detent n lies at pixel 20 + 100 n: a lever of four has its detents at 20, 120, 220 and 320 and
// is 340 px wide.
constexpr float margin = 20.0f;
constexpr float perDetent = 100.0f;

// Supplies the mapping between pixels and positions that the base leaves open, and turns mouse
// events into the base's beginDrag, dragTo and release. Tests can therefore drive it through the
// handlers or call those three directly.
class TestLever : public face::DetentLever
{
public:
    explicit TestLever (int detents) : DetentLever (detents, 260.0f, 22.0f)
    {
        // The width uses the base's count and not the argument, because the base raises 0 or a
        // negative number to 1. Asked for -3, the lever is 40 px wide, where the raw argument
        // would give a negative width.
        setSize ((int) (2.0f * margin + perDetent * (float) (count - 1)), 40);
    }

    float pixelFor (float position) const override { return margin + perDetent * position; }
    float positionAt (float pixel) const override
    {
        // Pixel 300 is position 2.8 on a lever of four detents, but 0 on a lever of one, where
        // both limits are 0. pixelFor does not clamp, so the two are inverses only between the
        // first and the last detent.
        return std::clamp ((pixel - margin) / perDetent, 0.0f, (float) (count - 1));
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        const float x = e.position.x;
        // A press within 12 px of the handle keeps its distance to the pointer; from farther away
        // the handle goes to the pointer. With the handle at 20, a press at 23 keeps 3 px. The
        // dragTo that follows applies this at the press, before any movement.
        beginDrag (std::abs (x - pixelFor (handlePosition())) <= 12.0f, x);
        dragTo (x);
    }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (isDragging())
            dragTo (e.position.x);
    }
    void mouseUp (const juce::MouseEvent&) override
    {
        // Releases at the position shown, not at the pointer's, so a kept offset and a snap both
        // count in the choice of detent.
        if (isDragging())
            release (handlePosition());
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff111119));
        g.setColour (juce::Colour (0xff6f6b86));
        for (int i = 0; i < count; ++i)
            g.fillRect (pixelFor ((float) i) - 1.0f, 28.0f, 2.0f, 8.0f);
        g.setColour (juce::Colour (0xff9778ff));
        g.fillRoundedRectangle (pixelFor (handlePosition()) - 8.0f, 6.0f, 16.0f, 20.0f, 3.0f);
    }
};

/** Everything a lever told its owner. */
struct Heard
{
    std::vector<int> detents;
    int releases = 0;
    std::vector<float> moves;
    // How many moves had been heard when the release came. Later ones come from the timer, and how
    // many there are depends on real time, so two runs can be compared only up to here.
    size_t movesAtRelease = 0;

    // The callbacks point back to this object, so it must stay where it is for as long as the
    // lever may call them.
    void listen (face::DetentLever& lever)
    {
        lever.onDetent = [this] (int n) { detents.push_back (n); };
        lever.onRelease = [this] {
            ++releases;
            movesAtRelease = moves.size();
        };
        lever.onMove = [this] (float p) { moves.push_back (p); };
    }
};

/** Runs the lever's timer by hand until it stops; the number of ticks it ran. */
int settle (face::DetentLever& lever)
{
    int ticks = 0;
    // The tests that use this dispatch no messages, so the ticks counted are the only ones that
    // run. The limit of 1000 ends the loop if the handle never comes to rest.
    while (lever.isTimerRunning() && ticks < 1000)
    {
        lever.timerCallback();
        ++ticks;
    }
    return ticks;
}

void wheel (face::DetentLever& lever, float deltaY, bool reversed)
{
    juce::MouseWheelDetails details {};
    details.deltaX = 0.3f; // a horizontal part never counts
    details.deltaY = deltaY;
    details.isReversed = reversed;
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              &lever, &lever, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    lever.mouseWheelMove (e, details);
}

TEST (DetentLever, WheelStepsOneDetentPerEventAndNeverPastTheEnds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        int from;
        float deltaY;
        bool reversed;
        int to;
        // Whether the event starts the timer. It does so even at an end, where the detent stays as
        // it is; only an event without a vertical part leaves the timer alone.
        bool timer;
    } cases[] = {
        { 1, 0.0f, false, 1, false }, // a purely horizontal scroll
        { 1, 0.0f, true, 1, false },
        { 1, -0.1f, false, 2, true },  // towards the user: one up
        { 1, -40.0f, false, 2, true }, // whatever the size
        { 1, 5.0f, false, 0, true },
        { 1, 0.001f, false, 0, true },
        { 1, -0.1f, true, 0, true }, // reversed: the other way
        { 1, 5.0f, true, 2, true },
        { 3, -0.1f, false, 3, true }, // past the last detent
        { 0, 0.5f, false, 0, true },  // past the first
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " by " + juce::String (c.deltaY) + (c.reversed ? " reversed" : ""));
        TestLever lever (4);
        // Placed before the listener is attached, so nothing of the starting position gets into
        // what was heard.
        lever.setDetent (c.from, false, false);
        Heard heard;
        heard.listen (lever);
        wheel (lever, c.deltaY, c.reversed);
        EXPECT_EQ (lever.getDetent(), c.to);
        EXPECT_EQ (lever.isTimerRunning(), c.timer);
        EXPECT_EQ (heard.detents, c.to == c.from ? std::vector<int> {} : std::vector<int> { c.to });
        EXPECT_EQ (heard.releases, 0);
        const int ticks = settle (lever);
        if (c.timer && c.to == c.from)
        {
            EXPECT_EQ (ticks, 1) << "already home: one tick, then the timer stops";
        }
        // Compared exactly: the animation must finish on the detent itself, not merely close to
        // it.
        EXPECT_EQ (lever.handlePosition(), (float) c.to);
    }
}

TEST (DetentLever, ReleaseChoosesTheNearestDetentHalvesToEvenAndAlwaysTellsTheRelease)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // 1.5 and 2.5 both go to 2, and 0.5 goes to 0. Rounding halves upwards would fail the rows for
    // 0.5 and 2.5.
    const struct
    {
        int from;
        float at; // lever position let go at
        int to;
    } cases[] = {
        { 0, 1.5f, 2 },
        { 0, 2.5f, 2 },
        { 0, 0.5f, 0 },
        { 0, 1.49f, 1 },
        { 0, 2.51f, 3 },
        { 2, 2.4f, 2 }, // the detent already chosen: a release, no detent
        { 1, 0.0f, 0 },
        { 1, 3.0f, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " let go at " + juce::String (c.at));
        TestLever lever (4);
        lever.setDetent (c.from, false, false);
        Heard heard;
        heard.listen (lever);
        // With no offset kept, the pointer's pixel is the handle's position. The halves survive
        // the way through pixels exactly: 1.5 is pixel 170, and 150 / 100 is 1.5 again, so they
        // are true ties.
        lever.beginDrag (false, lever.pixelFor (c.at));
        EXPECT_TRUE (lever.isDragging());
        EXPECT_FALSE (lever.isTimerRunning());
        lever.dragTo (lever.pixelFor (c.at));
        // A drag that snaps has already told its detent. What was heard so far is set aside to
        // find out what the release itself may add.
        const auto duringDrag = heard.detents;
        lever.release (lever.handlePosition());
        EXPECT_FALSE (lever.isDragging());
        EXPECT_EQ (lever.getDetent(), c.to);
        EXPECT_EQ (heard.releases, 1);
        auto expected = duringDrag;
        // The release adds a detent only if it differs from the last one known. From 1 to 3.0 the
        // drag has told 3 and nothing is added; from 0 to 1.5 the drag told nothing, so the
        // release adds 2.
        if ((duringDrag.empty() ? c.from : duringDrag.back()) != c.to)
            expected.push_back (c.to);
        EXPECT_EQ (heard.detents, expected);
        settle (lever);
        EXPECT_EQ (lever.handlePosition(), (float) c.to);
        EXPECT_EQ (lever.getGlide().velocity, 0.0f);
    }
}

TEST (DetentLever, ADragSnapsWithinTheZoneAndReportsTheDetentWhileItGoesOn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The rows close in on the edge of the snap zone from both sides: 0.21 of a detent away still
    // snaps, 0.23 does not.
    const struct
    {
        float at;
        float shown;
        std::vector<int> detents;
    } cases[] = {
        { 1.21f, 1.0f, { 1 } },
        { 0.79f, 1.0f, { 1 } },
        { 1.0f, 1.0f, { 1 } },
        { 1.23f, 1.23f, {} },
        { 0.77f, 0.77f, {} },
        { 0.21f, 0.0f, {} }, // back on the detent it had
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at);
        TestLever lever (4);
        Heard heard;
        heard.listen (lever);
        lever.beginDrag (false, lever.pixelFor (0.0f));
        lever.dragTo (lever.pixelFor (c.at));
        EXPECT_NEAR (lever.handlePosition(), c.shown, 1e-5f);
        // A snapped handle must sit on the whole number exactly. Elsewhere the way through pixels
        // may leave a small rounding error, which the tolerance above allows.
        if (c.shown == std::round (c.shown))
        {
            EXPECT_EQ (lever.handlePosition(), c.shown) << "snapped exactly";
        }
        EXPECT_EQ (heard.detents, c.detents);
        // A snap changes the lever's detent at once, before the release. At 1.23 it is still 0
        // although 1 is nearest, because choosing the nearest waits for the release.
        EXPECT_EQ (lever.getDetent(), c.detents.empty() ? 0 : c.detents.back());
        // Stops the case here when nothing was heard, since back() on an empty vector is
        // undefined.
        ASSERT_FALSE (heard.moves.empty());
        EXPECT_EQ (heard.moves.back(), lever.handlePosition());
        EXPECT_EQ (heard.releases, 0);
    }
}

TEST (DetentLever, SetDetentClampsPlacesOrAnimatesAndNotifiesOnlyAChange)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        TestLever lever (4);
        Heard heard;
        heard.listen (lever);
        lever.setDetent (5, false, false);
        EXPECT_EQ (lever.getDetent(), 3);
        EXPECT_EQ (lever.handlePosition(), 3.0f);
        EXPECT_FALSE (lever.isTimerRunning());
        // Placing the handle tells its move even when the detent is not to be told.
        EXPECT_EQ (heard.moves, std::vector<float> { 3.0f });
        EXPECT_TRUE (heard.detents.empty());

        lever.setDetent (-2, true, true);
        EXPECT_EQ (lever.getDetent(), 0);
        EXPECT_TRUE (lever.isTimerRunning());
        // The new detent is told at the call, while the handle still has its whole way to go.
        EXPECT_EQ (heard.detents, std::vector<int> { 0 });
        EXPECT_EQ (lever.handlePosition(), 3.0f) << "animated: the handle starts where it was";
        const int ticks = settle (lever);
        EXPECT_EQ (lever.handlePosition(), 0.0f);
        // One move from the placing at 3, then one for each tick of the animation, the last
        // included.
        EXPECT_EQ ((int) heard.moves.size(), 1 + ticks);

        // -2 is clamped to 0 before it is compared with the present detent, so this counts as no
        // change.
        lever.setDetent (-2, true, true);
        EXPECT_EQ (heard.detents, std::vector<int> { 0 }) << "unchanged: not told again";
        EXPECT_EQ (heard.releases, 0);
    }
}

TEST (DetentLever, KeepOffsetMovesTheHandleWithThePointerWithoutAJump)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TestLever lever (4);
    lever.setDetent (1, false, false);
    const float handle = lever.pixelFor (1.0f);

    lever.beginDrag (true, handle + 5.0f);
    lever.dragTo (handle + 5.0f);
    EXPECT_EQ (lever.handlePosition(), 1.0f) << "no jump at the press";
    // The pointer at 155 less the kept 5 px puts the handle at 150, position 1.3. That is outside
    // the snap zone, which would otherwise pull it back to 120.
    lever.dragTo (handle + 35.0f);
    EXPECT_NEAR (lever.pixelFor (lever.handlePosition()) - handle, 30.0f, 1e-3f);
    lever.release (lever.handlePosition());

    // The release left the handle at 1.3 on its way back, so it is placed on detent 1 again before
    // the second drag.
    lever.setDetent (1, false, false);
    lever.beginDrag (false, handle + 40.0f);
    lever.dragTo (handle + 40.0f);
    EXPECT_NEAR (lever.pixelFor (lever.handlePosition()), handle + 40.0f, 1e-3f) << "the handle goes to the pointer";
}

TEST (DetentLever, ALeverOfNoDetentsBehavesAsOne)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (int asked : { 0, -3 })
    {
        TestLever lever (asked);
        Heard heard;
        heard.listen (lever);
        EXPECT_EQ (lever.count, 1);
        lever.setDetent (2, true, true);
        wheel (lever, -1.0f, false);
        // Far beyond the lever's 40 px: positionAt clamps it to 0, and the release is still told
        // although no detent changes.
        lever.beginDrag (false, 300.0f);
        lever.dragTo (300.0f);
        lever.release (lever.handlePosition());
        settle (lever);
        EXPECT_EQ (lever.getDetent(), 0);
        EXPECT_EQ (lever.handlePosition(), 0.0f);
        EXPECT_TRUE (heard.detents.empty());
        EXPECT_EQ (heard.releases, 1);
    }
}

// The same gestures made with a real pointer on a real window.
class DetentLeverOnScreen : public qmtest::ScreenTest
{
protected:
    TestLever* lever = nullptr;

    void open()
    {
        auto owned = std::make_unique<TestLever> (4);
        // The plain pointer is taken before the window takes ownership, and is valid only as long
        // as the window is.
        lever = owned.get();
        window = std::move (owned);
        window->setTopLeftPosition (200, 200);
        showWindow();
    }

    // The pointer lands on whole screen pixels, so the paths use whole numbers; the moves can then
    // equal those of the direct calls exactly.
    void moveTo (float x) { movePointer (window->localPointToGlobal (juce::Point<float> (x, 16.0f)).roundToInt(), 20); }
};

TEST_F (DetentLeverOnScreen, PressDragAndReleaseTellTheSameAsTheDirectCalls)
{
    open();
    // A fatal failure inside open() returns only from the function it happened in, so the test has
    // to ask before it goes on.
    if (HasFatalFailure())
        return;
    // Pressed 3 px from the handle (kept offset), through a snap onto detent 1, let go at 1.5.
    const std::vector<float> path { 23.0f, 60.0f, 100.0f, 144.0f, 173.0f };
    Heard real;
    real.listen (*lever);
    moveTo (path.front());
    pressButton (1, true, 20);
    for (size_t i = 1; i < path.size(); ++i)
        moveTo (path[i]);
    EXPECT_TRUE (lever->isDragging());
    pressButton (1, false, 20);
    EXPECT_FALSE (lever->isDragging());
    lever->stopTimer(); // the rest is stepped by hand, as in the direct run
    qmtest::saveShot (window->createComponentSnapshot (window->getLocalBounds()), "released");

    TestLever direct (4);
    Heard called;
    called.listen (direct);
    direct.beginDrag (true, path.front());
    // Begins with the press point again, because mouseDown also calls dragTo with it right after
    // beginDrag.
    for (float x : path)
        direct.dragTo (x);
    direct.release (direct.handlePosition());

    // Less the kept 3 px, the path is 0, 0.37, 0.77, 1.21 and 1.5. 0.77 is just too far to snap,
    // 1.21 snaps and tells 1, and the release at 1.5 tells 2.
    EXPECT_EQ (real.detents, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (real.detents, called.detents);
    EXPECT_EQ (real.releases, 1);
    EXPECT_EQ (real.releases, called.releases);
    // Only the moves up to the release: after it the real lever's timer may have ticked before it
    // was stopped.
    EXPECT_EQ (std::vector<float> (real.moves.begin(), real.moves.begin() + (long) real.movesAtRelease),
               std::vector<float> (called.moves.begin(), called.moves.begin() + (long) called.movesAtRelease));
    EXPECT_EQ (lever->getDetent(), 2);
}
} // namespace
