// The knob ring on a real knob: what it repaints, its halo on an injected clock, and its arc.

#include "face/ArtKnob.h"
#include "face/Draw.h"
#include "face/KnobRing.h"

#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const face::ArtKnob::Pointer bar { 0.2f, 0.8f, 0.12f };
const juce::Colour ringColour (0xff5ec8ff);

// Counts the paints that really reach the ring and still draws it, so a test can tell a requested
// repaint from none.
class CountedRing : public face::KnobRing
{
public:
    using KnobRing::KnobRing;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        KnobRing::paint (g);
    }
    int paints = 0;
};

// The position does not matter here: the events only start and end the knob's drag.
juce::MouseEvent on (juce::Component& c)
{
    const juce::Point<float> p (10, 10);
    return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &c, &c,
             juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
}

/** A ring of radius 40 on a window, following a knob kept off it, so the knob's own repaints
    never paint the ring. */
class KnobRingOnScreen : public qmtest::ScreenTest
{
protected:
    std::unique_ptr<face::ArtKnob> knob;
    // Owned by the window's child list and deleted in TearDown(); the knob is never added to the
    // window.
    CountedRing* ring = nullptr;
    double now = 5000.0;

    // Each test calls this first and then checks HasFatalFailure(), because a fatal assertion in a
    // helper leaves only the helper, not the test.
    void open()
    {
        window = std::make_unique<juce::Component>();
        window->setBounds (200, 200, 300, 140);
        knob = std::make_unique<face::ArtKnob> (nullptr, bar);
        knob->setBounds (10, 40, 60, 60);
        ring = new CountedRing (*knob, ringColour, { 200, 70 }, 40.0f, 4.0f);
        window->addAndMakeVisible (ring);
        // The ring reads its time from the fixture, so holding for a second takes no real second.
        ring->clock = [this] { return now; };
        ring->stopTimer(); // stepped by hand
        movePointer ({ 5, 5 }, 10);
        showWindow();
        // Lets the first paints of the new window happen now, so that tick() does not count them.
        pump (100);
    }

    void TearDown() override
    {
        // The window may be null if a test stopped before open() made it. The ring goes first,
        // while the knob it follows still exists.
        if (window != nullptr)
            window->deleteAllChildren();
        knob.reset();
        ScreenTest::TearDown();
    }

    /** One tick 33 ms on, and the paints it caused. */
    int tick()
    {
        now += 33.0;
        const int before = ring->paints;
        ring->timerCallback();
        // repaint() only asks for a paint; the message loop has to run before the count can
        // change.
        pump (15);
        return ring->paints - before;
    }
};

TEST_F (KnobRingOnScreen, UntouchedItRepaintsOnlyWhenTheValueMovesPastATenThousandth)
{
    open();
    if (HasFatalFailure())
        return;
    // The half side is 40 + 4 + 8 = 52, so the corner is at 200 - 52 = 148 and 70 - 52 = 18.
    EXPECT_EQ (ring->getBounds(), juce::Rectangle<int> (148, 18, 104, 104)) << "2 × (40 + 4 + 8) round the centre";
    int paints = 0;
    for (int i = 0; i < 30; ++i)
        paints += tick();
    EXPECT_EQ (paints, 0);
    EXPECT_EQ (ring->halo().position, 0.0f);
    EXPECT_EQ (ring->halo().target, 0.0f);

    // Half the limit away from the value last drawn, so even 30 ticks must not add up to a
    // repaint.
    knob->setValueQuietly (0.5f + 5e-5f);
    for (int i = 0; i < 30; ++i)
        paints += tick();
    EXPECT_EQ (paints, 0) << "under 1e-4";
    knob->setValueQuietly (0.5f + 3e-4f);
    for (int i = 0; i < 30; ++i)
        paints += tick();
    EXPECT_GE (paints, 1) << "past 1e-4";
    EXPECT_LE (paints, 2) << "once, not at every tick";
}

TEST_F (KnobRingOnScreen, TheHaloHoldsWhileDraggedAndASecondAfterThenFades)
{
    open();
    if (HasFatalFailure())
        return;
    knob->mouseDown (on (*knob));
    ASSERT_TRUE (knob->isDragging());
    // 90 ticks of 33 ms are nearly three seconds, so the halo is held by the drag itself and not
    // by the second that follows one.
    for (int i = 0; i < 90; ++i)
        tick();
    EXPECT_EQ (ring->halo().target, 1.0f);
    EXPECT_NEAR (ring->halo().position, 1.0f, 1e-3f);
    knob->mouseUp (on (*knob));
    tick(); // the release is seen here
    const double released = now;
    // Stops before a tick would reach 1000 ms. The 30th tick is at 990 ms and still holds; the
    // next, at 1023 ms, is the one that lets the halo go.
    while (now + 33.0 - released < 1000.0)
    {
        tick();
        ASSERT_EQ (ring->halo().target, 1.0f) << (now - released) << " ms after the release";
    }
    tick();
    EXPECT_EQ (ring->halo().target, 0.0f);
    float previous = ring->halo().position;
    int ticks = 0;
    while (ring->halo().position > 0.0f && ticks < 600)
    {
        tick();
        // The small allowance accepts slight unevenness in the glide but not a halo that comes
        // back.
        EXPECT_LE (ring->halo().position, previous + 0.05f) << "fades";
        previous = ring->halo().position;
        ++ticks;
    }
    EXPECT_EQ (ring->halo().position, 0.0f);
    EXPECT_GT (ticks, 10) << "with the glide, not at once";
}

// Run under AddressSanitizer: a ring reading its knob after the knob went would be caught.
TEST (KnobRingLifetime, ARingWhoseKnobIsGoneStopsWithoutTouchingIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    parent.setSize (200, 200);
    auto knob = std::make_unique<face::ArtKnob> (nullptr, bar);
    face::KnobRing ring (*knob, ringColour, { 100, 100 }, 40.0f, 4.0f);
    parent.addAndMakeVisible (ring);
    ring.timerCallback();
    EXPECT_TRUE (ring.isTimerRunning());
    knob.reset();
    // This tick is where the ring finds its knob gone: it must stop its own timer and not read a
    // value.
    ring.timerCallback();
    EXPECT_FALSE (ring.isTimerRunning());
    EXPECT_EQ (qmtest::peakAlpha (ring.createComponentSnapshot (ring.getLocalBounds())), 0) << "nothing to draw";
}

// With the centre at 52, 52, equal to the half side, the ring's bounds start at 0, 0, and points
// in the image can be given as points round the centre.
juce::Image ringAt (float value)
{
    face::ArtKnob knob (nullptr, bar);
    knob.setSize (60, 60);
    knob.setValueQuietly (value);
    face::KnobRing ring (knob, ringColour, { 52, 52 }, 40.0f, 4.0f);
    ring.stopTimer();
    return ring.createComponentSnapshot (ring.getLocalBounds());
}

TEST (KnobRingPainting, TrackArcEndsAndColours)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Point<float> centre (52, 52);
    // Turns an angle, clockwise from the top, into the pixel on the middle of the stroke. As y
    // grows downwards the cosine is negated: -90 degrees gives 12, 52, the leftmost point.
    const auto atAngle = [&] (float degrees) {
        const float a = juce::degreesToRadians (degrees);
        return (centre + juce::Point<float> (std::sin (a), -std::cos (a)) * 40.0f).toInt();
    };
    const auto track = face::darken (ringColour);
    const auto arcFill = face::withAlphaOf (ringColour, 0.7f);
    const auto zero = ringAt (0.0f), full = ringAt (1.0f), half = ringAt (0.5f);
    qmtest::saveShot (half, "half");

    // The track: the ring colour 62 % of the way to 0xff05090b, where no arc lies.
    EXPECT_TRUE (qmtest::colourNear (zero, atAngle (180.0f).x, atAngle (180.0f).y, track, 3));
    EXPECT_TRUE (qmtest::colourNear (zero, atAngle (0.0f).x, atAngle (0.0f).y, track, 3));
    // Value 0: only the round cap at −135°; value 1 ends at +135°.
    const auto capPoint = atAngle (-135.0f), endPoint = atAngle (135.0f);
    qmtest::saveShot (zero, "zero");
    // Blue tells the two apart: the ring colour has 255 and the darkened track about 104, so a
    // difference above 40 means the arc covers the pixel.
    const auto isArc = [&] (const juce::Image& image, juce::Point<int> p) {
        const auto c = image.getPixelAt (p.x, p.y);
        return std::abs (c.getBlue() - track.getBlue()) > 40;
    };
    EXPECT_TRUE (isArc (zero, capPoint));
    EXPECT_FALSE (isArc (zero, atAngle (-120.0f)));
    EXPECT_FALSE (isArc (zero, endPoint));
    EXPECT_TRUE (isArc (full, endPoint));
    EXPECT_TRUE (isArc (full, atAngle (0.0f)));
    EXPECT_FALSE (isArc (full, atAngle (180.0f)));
    EXPECT_FALSE (isArc (full, atAngle (150.0f))) << "no further than +135°";
    // The arc covers 270 degrees from -135, so 0.5 ends at -135 + 135 = 0, the top. The samples 10
    // degrees to either side leave room for the round cap.
    EXPECT_TRUE (isArc (half, atAngle (-10.0f)));
    EXPECT_FALSE (isArc (half, atAngle (10.0f)));
    // The arc's fill over the track, at rest: the ring colour at 0.7.
    const auto mid = atAngle (-90.0f);
    // The order of the layers matters: first the shadow at 0.35 over the track, then the arc at
    // 0.7 over both.
    const auto over = track.overlaidWith (face::withAlphaOf (ringColour, 0.35f)).overlaidWith (arcFill); // over its shadow
    EXPECT_TRUE (qmtest::colourNear (half, mid.x, mid.y, over, 6));
}
} // namespace
