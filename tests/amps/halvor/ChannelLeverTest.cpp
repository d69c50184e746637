// The Corvane telegraph as the editor builds it (PARK, CLEAN, DIRTY at stage heights 796, 842
// and 888, knob x 210, origin (186, 776)): its travel as numbers, still clicks past both ends,
// drags with their snap, the wheel, the painter in place of the labels, the knob's pixels, and
// the press ring while a real pointer holds it.

#include "amps/halvor/ChannelLever.h"

#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const face::Ink cabinInk { juce::Colour (0xffefe4c9), juce::Colour (0xffefe4c9), juce::Colour (0xffff8a3d),
                           juce::Colour (0x99000000), 0.0f, 0.0f };

std::unique_ptr<solvey::ChannelLever> telegraph (const std::vector<juce::Point<float>>& spots = {},
                                                 face::Ink ink = cabinInk)
{
    auto lever = std::make_unique<solvey::ChannelLever> (ink, juce::StringArray { "PARK", "CLEAN", "DIRTY" },
                                                         std::vector<float> { 796.0f, 842.0f, 888.0f }, 210.0f, spots,
                                                         juce::Point<float> (186.0f, 776.0f));
    lever->setSize (158, 132);
    return lever;
}

/** What a lever told its owner. */
struct Heard
{
    std::vector<int> detents;
    int settles = 0;

    void listen (face::DetentLever& lever)
    {
        lever.onDetent = [this] (int n) { detents.push_back (n); };
        lever.onRelease = [this] { ++settles; };
    }
};

void settle (face::DetentLever& lever)
{
    for (int ticks = 0; lever.isTimerRunning() && ticks < 1000; ++ticks)
        lever.timerCallback();
}

void click (solvey::ChannelLever& lever, juce::Point<float> at)
{
    lever.mouseDown (qmtest::mouseAt (lever, at, qmtest::leftButton, at));
    lever.mouseUp (qmtest::mouseAt (lever, at, {}, at));
}

/** A press, drags through the points and a release at the last, all as the framework sends them. */
void drag (solvey::ChannelLever& lever, const std::vector<juce::Point<float>>& path)
{
    const auto from = path.front();
    lever.mouseDown (qmtest::mouseAt (lever, from, qmtest::leftButton, from));
    for (size_t i = 1; i < path.size(); ++i)
        lever.mouseDrag (qmtest::mouseAt (lever, path[i], qmtest::leftButton, from));
    lever.mouseUp (qmtest::mouseAt (lever, path.back(), {}, from));
}
} // namespace

TEST (HalvorChannelLever, TheKnobRunsThroughTwentySixtySixAndOneHundredTwelve)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto lever = telegraph();
    EXPECT_EQ (lever->count, 3);
    EXPECT_EQ (lever->knobX, 24.0f);
    // Two segments of 46 from y 20; the ends hold past both ends of the travel.
    const struct
    {
        float position, y;
    } travel[] = { { -1.0f, 20.0f }, { 0.0f, 20.0f }, { 0.25f, 31.5f }, { 1.0f, 66.0f }, { 1.5f, 89.0f }, { 2.0f, 112.0f }, { 3.5f, 112.0f } };
    for (const auto& t : travel)
        EXPECT_FLOAT_EQ (lever->pixelFor (t.position), t.y) << t.position;
    const struct
    {
        float y, position;
    } back[] = { { -40.0f, 0.0f }, { 20.0f, 0.0f }, { 43.0f, 0.5f }, { 66.0f, 1.0f }, { 77.5f, 1.25f }, { 112.0f, 2.0f }, { 500.0f, 2.0f } };
    for (const auto& b : back)
        EXPECT_FLOAT_EQ (lever->positionAt (b.y), b.position) << b.y;
}

TEST (HalvorChannelLever, AStillClickLandsOnTheNearestStopPastEitherEnd)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        int from;
        juce::Point<float> at;
        int to;
    } cases[] = {
        { 1, { 100.0f, 125.0f }, 2 }, // below DIRTY
        { 1, { 100.0f, 4.0f }, 0 },   // above PARK
        { 0, { 60.0f, 80.0f }, 1 },   // off the knob, nearer CLEAN
        { 2, { 24.0f, 112.0f }, 2 },  // on the knob: it stays
        { 1, { 30.0f, 72.0f }, 1 },   // on the knob off its centre: it stays too
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        auto lever = telegraph();
        lever->setDetent (c.from, false, false);
        Heard heard;
        heard.listen (*lever);
        click (*lever, c.at);
        EXPECT_FALSE (lever->isDragging());
        EXPECT_EQ (lever->getDetent(), c.to);
        EXPECT_EQ (heard.detents, c.to == c.from ? std::vector<int> {} : std::vector<int> { c.to });
        EXPECT_EQ (heard.settles, 1);
        settle (*lever);
        EXPECT_EQ (lever->handlePosition(), (float) c.to);
        EXPECT_EQ (lever->knobY(), 20.0f + 46.0f * (float) c.to);
    }
}

TEST (HalvorChannelLever, DragsSnapWithinTheZoneAndLetGoOnTheNearestStop)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Grabbed at the knob's centre on PARK, dragged to a position along the travel.
    const struct
    {
        float to;    // lever position dragged to
        float shown; // where the knob stands then
        int detent;  // what release chooses
        std::vector<int> heard;
    } cases[] = {
        { 0.79f, 1.0f, 1, { 1 } },
        { 1.21f, 1.0f, 1, { 1 } },
        { 1.23f, 1.23f, 1, { 1 } },
        { 0.5f, 0.5f, 0, {} },
        { 1.79f, 2.0f, 2, { 2 } },
        { 1.6f, 1.6f, 2, { 2 } },
        { 9.0f, 2.0f, 2, { 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.to);
        auto lever = telegraph();
        Heard heard;
        heard.listen (*lever);
        const juce::Point<float> knob (24.0f, 20.0f);
        const auto target = juce::Point<float> (24.0f, 20.0f + 46.0f * c.to);
        lever->mouseDown (qmtest::mouseAt (*lever, knob, qmtest::leftButton, knob));
        lever->mouseDrag (qmtest::mouseAt (*lever, target, qmtest::leftButton, knob));
        EXPECT_NEAR (lever->handlePosition(), c.shown, 1e-4f);
        lever->mouseUp (qmtest::mouseAt (*lever, target, {}, knob));
        EXPECT_EQ (lever->getDetent(), c.detent);
        EXPECT_EQ (heard.detents, c.heard);
        EXPECT_EQ (heard.settles, 1);
    }
    // Grabbed 10 below its centre, the knob keeps that distance from the pointer.
    auto lever = telegraph();
    drag (*lever, { { 24.0f, 30.0f }, { 24.0f, 40.0f }, { 24.0f, 60.0f } });
    EXPECT_EQ (lever->getDetent(), 1);
    lever->setDetent (0, false, false);
    lever->mouseDown (qmtest::mouseAt (*lever, { 24.0f, 30.0f }, qmtest::leftButton, { 24.0f, 30.0f }));
    lever->mouseDrag (qmtest::mouseAt (*lever, { 24.0f, 50.0f }, qmtest::leftButton, { 24.0f, 30.0f }));
    EXPECT_FLOAT_EQ (lever->knobY(), 40.0f);
}

TEST (HalvorChannelLever, TheWheelStepsOneStopAndNeverPastTheEnds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto lever = telegraph();
    Heard heard;
    heard.listen (*lever);
    juce::MouseWheelDetails down {};
    down.deltaY = -0.2f;
    for (int i = 0; i < 4; ++i)
        lever->mouseWheelMove (qmtest::mouseAt (*lever, { 24.0f, 20.0f }), down);
    EXPECT_EQ (heard.detents, (std::vector<int> { 1, 2 }));
    settle (*lever);
    EXPECT_EQ (lever->knobY(), 112.0f);
}

namespace
{
juce::Rectangle<int> inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    return qmtest::inkBounds (image, juce::Colours::transparentBlack, 8, area);
}
} // namespace

TEST (HalvorChannelLever, APainterDrawsInStageUnitsInPlaceOfTheLabels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Labels beside the knob, at stage x 300.
    const std::vector<juce::Point<float>> spots { { 300.0f, 796.0f }, { 300.0f, 842.0f }, { 300.0f, 888.0f } };
    const juce::Rectangle<int> labels (64, 0, 94, 132);
    {
        auto lever = telegraph (spots, { cabinInk.main, cabinInk.text, cabinInk.accent, {}, 0.0f, 0.0f });
        lever->setDetent (1, false, false);
        const auto shot = qmtest::snapshot (*lever, "labels");
        EXPECT_FALSE (inkIn (shot, labels).isEmpty());
        // The stop shown full, the others at the floor of 0.45.
        for (int i = 0; i < 3; ++i)
        {
            const auto row = juce::Rectangle<int> (64, 20 + 46 * i - 15, 94, 30);
            int peak = 0;
            for (int y = row.getY(); y < row.getBottom(); ++y)
                for (int x = row.getX(); x < row.getRight(); ++x)
                    peak = std::max (peak, (int) shot.getPixelAt (x, y).getAlpha());
            EXPECT_NEAR (peak, i == 1 ? 255 : 115, 2) << i;
        }
    }
    auto lever = telegraph (spots);
    std::vector<int> painted;
    lever->painter = [&painted] (juce::Graphics& g, int shown) {
        painted.push_back (shown);
        g.setColour (juce::Colours::red);
        g.fillRect (juce::Rectangle<float> (190.0f, 780.0f, 4.0f, 4.0f));
    };
    lever->setDetent (2, false, false);
    const auto shot = qmtest::snapshot (*lever, "painter");
    EXPECT_EQ (painted, std::vector<int> { 2 });
    EXPECT_TRUE (inkIn (shot, labels).isEmpty()) << "no labels beside the painter's drawing";
    EXPECT_TRUE (qmtest::colourNear (shot, 5, 5, juce::Colours::red, 2)) << "stage (190, 780) is lever (4, 4)";
}

TEST (HalvorChannelLever, TheKnobIsDrawnWhereItStands)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto lever = telegraph();
    lever->pressRing = juce::Colour (0xccff8a3d);
    for (int stop = 0; stop < 3; ++stop)
    {
        lever->setDetent (stop, false, false);
        const auto shot = qmtest::snapshot (*lever, "knob-" + juce::String (stop));
        const int y = 20 + 46 * stop;
        // The 44 × 28 knob on x 24: body, edge, grip and the shadow 2.5 below.
        EXPECT_TRUE (qmtest::colourNear (shot, 24, y - 7, juce::Colour (0xff22222e), 3));
        EXPECT_TRUE (qmtest::colourNear (shot, 24, y, juce::Colour (0xffff8a3d), 30));
        // The edge's 1.8 line from x 2 covers 0.8 of pixel 3, over the body.
        EXPECT_TRUE (qmtest::colourNear (shot, 3, y, juce::Colour (0xff8b6cff).interpolatedWith (juce::Colour (0xff22222e), 0.2f), 4));
        EXPECT_TRUE (qmtest::colourNear (shot, 24, y + 15, juce::Colour (0x73000000), 6));
        EXPECT_EQ (qmtest::inkBounds (shot, juce::Colours::transparentBlack, 4),
                   juce::Rectangle<int> (2, y - 14, 44, 31))
            << "nothing but the knob: no press ring unpressed";
        if (stop == 1)
            qmtest::saveShot (shot, "telegraph");
    }
}

// The same clicks and a held press made with a real pointer on a real window.
class HalvorChannelLeverOnScreen : public qmtest::ScreenTest
{
protected:
    solvey::ChannelLever* lever = nullptr;

    void open()
    {
        auto owned = telegraph();
        lever = owned.get();
        lever->pressRing = juce::Colour (0xccff8a3d);
        window = std::move (owned);
        window->setTopLeftPosition (240, 200);
        showWindow();
    }

    void moveTo (juce::Point<float> p) { movePointer (window->localPointToGlobal (p).roundToInt(), 20); }
};

TEST_F (HalvorChannelLeverOnScreen, StillClicksLandAsTheDirectCallsAndTheRingGlowsOnlyWhilePressed)
{
    open();
    if (HasFatalFailure())
        return;
    lever->setDetent (1, false, false);
    Heard real;
    real.listen (*lever);
    for (const auto at : { juce::Point<float> (100.0f, 125.0f), juce::Point<float> (100.0f, 4.0f) })
    {
        moveTo (at);
        pressButton (1, true, 20);
        pressButton (1, false, 20);
        settle (*lever); // stepped by hand from here, as the direct run is
    }
    auto direct = telegraph();
    direct->setDetent (1, false, false);
    Heard called;
    called.listen (*direct);
    click (*direct, { 100.0f, 125.0f });
    click (*direct, { 100.0f, 4.0f });
    EXPECT_EQ (real.detents, (std::vector<int> { 2, 0 }));
    EXPECT_EQ (real.detents, called.detents);
    EXPECT_EQ (real.settles, 2);
    EXPECT_EQ (lever->getDetent(), 0);

    // Held on the knob at PARK: the ring's glow round it; let go: gone.
    ASSERT_EQ (lever->knobY(), 20.0f);
    const auto ringSide = [&] (const juce::Image& shot) { return shot.getPixelAt (0, 20).getAlpha(); };
    moveTo ({ 24.0f, 20.0f });
    pressButton (1, true, 20);
    const auto held = window->createComponentSnapshot (window->getLocalBounds());
    qmtest::saveShot (held, "telegraph-pressed");

    pressButton (1, false, 20);
    const auto free = window->createComponentSnapshot (window->getLocalBounds());
    EXPECT_GT (ringSide (held), 60);
    EXPECT_EQ (ringSide (free), 0);
    EXPECT_EQ (lever->getDetent(), 0);
}
