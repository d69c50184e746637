// The gear lever on Tamsel's notches, the header's fit and speed, the glass film and the speed
// display, over the test art.

#include "DashTestArt.h"

#include "amps/ostrel/ArtSet.h"
#include "amps/ostrel/GearLever.h"
#include "amps/ostrel/Screen.h"
#include "products/Skin.h"
#include "face/Theme.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Tamsel's notches and lever box top, as the layout gives them.
constexpr float notch[] = { 587.5f, 646.1f, 704.7f };
// Subtracted from a notch to give its height inside the lever's own box: 147.5, 206.1 and 264.7,
// which is 58.6 from one detent to the next.
constexpr float boxTop = 440.0f;

/** A mouse event on the lever, optionally one that has moved since its press. */
juce::MouseEvent leverEvent (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, bool dragged)
{
    // One time serves for both the event and its press, so no time passes between them. The
    // component is passed as both target and origin, so both points are in its own coordinates.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, qmtest::leftButton, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downAt, now, 1, dragged);
}

// The order of the members matters: the art sets the folder variables through which the lever
// finds its pictures, so it must be built first and is destroyed last.
struct Lever
{
    dashtest::TestArt art;
    ostrel::GearLever lever { ostrel::titan(), 3 };
    std::vector<int> detents;

    Lever()
    {
        lever.setBounds (0, 0, 130, 300);
        // The callback holds this, so a Lever has to stay where it was built and must not be
        // copied or moved.
        lever.onDetent = [this] (int d) { detents.push_back (d); };
    }
    void settle()
    {
        // Steps the glide by hand until its timer stops. The cap of 2000 steps turns a glide that
        // never ends into a failed check instead of a hang.
        for (int i = 0; i < 2000 && lever.isTimerRunning(); ++i)
            lever.timerCallback();
    }
    void click (juce::Point<float> at)
    {
        lever.mouseDown (leverEvent (lever, at, at, false));
        lever.mouseUp (leverEvent (lever, at, at, false));
        settle();
    }
};

// Checks the mapping both ways at the detents and between them. Position 0.5 is 176.8, midway
// between 147.5 and 206.1; position 1.25 is 206.1 + 0.25 * 58.6 = 220.75.
TEST (GearLever, PositionsAndHeightsAreInverse)
{
    Lever l;
    const struct
    {
        float position, y;
    } rows[] = { { 0.0f, notch[0] - boxTop }, { 1.0f, notch[1] - boxTop }, { 0.5f, (notch[0] + notch[1]) / 2 - boxTop }, { 1.25f, notch[1] + 0.25f * (notch[2] - notch[1]) - boxTop }, { 2.0f, notch[2] - boxTop } };
    for (const auto& r : rows)
    {
        EXPECT_NEAR (l.lever.positionToY (r.position), r.y, 1e-3f) << r.position;
        EXPECT_NEAR (l.lever.yToPosition (r.y), r.position, 1e-4f) << r.position;
    }
    // Outside the gate both directions clamp: -2 and 7 give the heights of the end notches, and
    // heights of 0 and 290 give the end positions.
    EXPECT_NEAR (l.lever.positionToY (-2.0f), notch[0] - boxTop, 1e-3f);
    EXPECT_NEAR (l.lever.positionToY (7.0f), notch[2] - boxTop, 1e-3f);
    EXPECT_EQ (l.lever.yToPosition (0.0f), 0.0f);
    EXPECT_EQ (l.lever.yToPosition (290.0f), 2.0f);
}

TEST (GearLever, HandleStepsIntoTheNotchOnADetent)
{
    Lever l;
    // The test lever is 88 x 240 pixels: drawn 44 units wide, 120 high.
    const auto onNotch = l.lever.handleBounds();
    // The slot's centre is at 463 - 410 = 53 and a notch lies 26 to its right. Less half the
    // handle's width that makes 53 + 26 - 22 = 57. The top is 147.5 + 10 - 120 = 37.5.
    EXPECT_NEAR (onNotch.getX(), (489.0f - 463.0f) + (463.0f - 410.0f) - 22.0f, 1e-3f);
    EXPECT_NEAR (onNotch.getY(), notch[0] - boxTop + 10.0f - 120.0f, 1e-3f);
    EXPECT_NEAR (onNotch.getWidth(), 44.0f, 1e-3f);
    EXPECT_NEAR (onNotch.getHeight(), 120.0f, 1e-3f);

    // Half way between detents it runs down the slot.
    const float press = onNotch.getY() + 20.0f;
    l.lever.mouseDown (leverEvent (l.lever, { onNotch.getCentreX(), press }, { onNotch.getCentreX(), press }, false));
    // The pointer keeps its distance from the notch line: pressed at 57.5 it is 90 above 147.5, so
    // for position 0.5 it must go to 176.8 - 90 = 86.8.
    const float half = l.lever.positionToY (0.5f) - (l.lever.positionToY (0.0f) - press);
    l.lever.mouseDrag (leverEvent (l.lever, { onNotch.getCentreX(), half }, { onNotch.getCentreX(), press }, true));
    EXPECT_NEAR (l.lever.handlePosition(), 0.5f, 1e-4f);
    // Between detents the step of 26 is gone, which leaves 53 - 22 = 31.
    EXPECT_NEAR (l.lever.handleBounds().getX(), 463.0f - 410.0f - 22.0f, 1e-3f);
}

TEST (GearLever, ClicksOnTheGateAndDrags)
{
    {
        // Below the last notch: the last detent; above the first: the first.
        Lever l;
        // The height 295 lies below the last notch at 264.7 and 20 lies above the first at 147.5,
        // so both clicks clamp to an end.
        l.click ({ 31.0f, 295.0f });
        EXPECT_EQ (l.lever.getDetent(), 2);
        EXPECT_EQ (l.lever.handlePosition(), 2.0f);
        l.click ({ 31.0f, 20.0f });
        EXPECT_EQ (l.lever.getDetent(), 0);
        // One report per click: the glide through detent 1 on the way must not be reported.
        EXPECT_EQ (l.detents, (std::vector<int> { 2, 0 }));
    }
    {
        // A drag on the handle keeps its grip and reports the detent it snaps to during the drag.
        Lever l;
        const auto h = l.lever.handleBounds();
        const juce::Point<float> press (h.getCentreX(), h.getY() + 30.0f);
        l.lever.mouseDown (leverEvent (l.lever, press, press, false));
        // The press is at 37.5 + 30 = 67.5, so the grip is 147.5 - 67.5 = 80; taking it off a
        // target height gives the pointer height that leads there.
        const float grip = l.lever.positionToY (0.0f) - press.y;
        // Position 0.8 is close enough to detent 1 for the handle to jump onto it and report it
        // with the button still down.
        l.lever.mouseDrag (leverEvent (l.lever, { press.x, l.lever.positionToY (0.8f) - grip }, press, true));
        EXPECT_EQ (l.detents, (std::vector<int> { 1 }));
        EXPECT_EQ (l.lever.handlePosition(), 1.0f);
        // At 1.7 the handle is too far from detent 2 to snap, so nothing new is reported until the
        // release, after which it settles there.
        l.lever.mouseDrag (leverEvent (l.lever, { press.x, l.lever.positionToY (1.7f) - grip }, press, true));
        EXPECT_EQ (l.detents, (std::vector<int> { 1 }));
        l.lever.mouseUp (leverEvent (l.lever, { press.x, l.lever.positionToY (1.7f) - grip }, press, true));
        l.settle();
        EXPECT_EQ (l.lever.getDetent(), 2);
    }
    {
        // A press below the upper 0.85 of the handle grabs without an offset: the lever goes
        // where the pointer is.
        Lever l;
        const auto h = l.lever.handleBounds();
        const juce::Point<float> press (h.getCentreX(), h.getY() + 0.95f * h.getHeight());
        l.lever.mouseDown (leverEvent (l.lever, press, press, false));
        // The press at 0.95 of the height is 151.5, 4 below the notch line. If that distance were
        // kept, this drag would end near 1.43 and not at 1.5.
        l.lever.mouseDrag (leverEvent (l.lever, { press.x, l.lever.positionToY (1.5f) }, press, true));
        EXPECT_NEAR (l.lever.handlePosition(), 1.5f, 1e-4f);
    }
}

TEST (GearLever, AtRestTheHandleIsDrawnWholeOverItsGlow)
{
    // The glow is drawn at 0.6 while the pointer is away; the handle's own picture at full
    // opacity over it, so that its pixels are the picture's, not a see-through blur.
    Lever l;
    // The glow's strength depends on the pointer, so the test first makes sure that the lever is
    // in its resting state.
    ASSERT_EQ (l.lever.hoverGlide().position, 0.0f);
    const auto r = l.lever.handleBounds();
    const auto image = qmtest::snapshot (l.lever, "at-rest");
    const auto& picture = ostrel::artSetFor (ostrel::titan()).lever;
    ASSERT_TRUE (picture.isValid());
    const juce::Point<float> shaft (r.getCentreX(), r.getY() + 0.6f * r.getHeight());
    // Turns the point on the lever into the same fraction of the picture: half of 88 and 0.6 of
    // 240 give pixel 44, 144.
    const auto expected = picture.getPixelAt ((int) ((shaft.x - r.getX()) / r.getWidth() * (float) picture.getWidth()),
                                              (int) ((shaft.y - r.getY()) / r.getHeight() * (float) picture.getHeight()));
    ASSERT_EQ (expected.getAlpha(), 255) << "the test picture is solid at the shaft";
    EXPECT_TRUE (qmtest::colourNear (image, (int) shaft.x, (int) shaft.y, expected, 6));
}

TEST (GearLever, WithoutArtTheHandleIsAPlainBar)
{
    dashtest::TestArt art;
    // Works on a copy of the skin, so titan() itself stays as it is for the other tests. The
    // copy's folder variable leads to the art written without lever pictures.
    auto bare = ostrel::titan();
    bare.name = "BareLeverAmp";
    bare.artDirVariable = "QM_TEST_BARE_ART_DIR";
    ostrel::GearLever lever (bare, 4);
    lever.setBounds (0, 0, 130, 300);
    const auto r = lever.handleBounds();
    // The plain bar is about 14.7 high, against 120 for the handle drawn from its picture.
    EXPECT_NEAR (r.getHeight(), 44.0f / 3.0f, 1e-3f);
    const auto image = qmtest::snapshot (lever, "bare");
    EXPECT_TRUE (qmtest::colourNear (image, (int) r.getCentreX(), (int) (r.getY() + 0.4f * r.getHeight()), juce::Colour (0xff2a2a30), 3));
}

// Each row gives a header size and a channel name with the lines expected and whether the name
// fits whole. Height decides the lines: the same long name in the same width gets one line at 44
// and three at 70, and is still cut.
TEST (NavHeader, FitsItsTexts)
{
    ostrel::NavHeader header;
    const juce::String gear ("HI-GAIN"), fits ("CLEAN"), longName ("A CHANNEL NAME FAR TOO LONG FOR THE HEADER");
    const struct
    {
        int w, h;
        bool speed;
        juce::String text;
        int lines;
        bool whole;
    } rows[] = {
        { 600, 44, true, "", 1, true },
        { 600, 44, true, fits, 1, true },
        { 300, 44, true, longName, 1, false },
        { 300, 70, true, longName, 3, false },
        { 40, 50, true, "", 2, true },
        { 300, 40, false, longName, 1, false },
    };
    for (const auto& r : rows)
    {
        header.setSize (r.w, r.h);
        header.showsSpeed = r.speed;
        const auto f = header.fit (gear, r.text, 88);
        EXPECT_EQ (f.lines, r.lines) << r.w << " x " << r.h << " " << r.text;
        EXPECT_GE (f.room, 0.0f);
        if (r.whole)
        {
            EXPECT_EQ (f.shown, r.text);
        }
        else
        {
            // A cut name ends in the single character U+2026. With that one removed, the rest must
            // be the beginning of the name, so text is lost only from the end.
            EXPECT_TRUE (f.shown.endsWith (juce::String::charToString ((juce::juce_wchar) 0x2026))) << f.shown;
            EXPECT_TRUE (r.text.startsWith (f.shown.dropLastCharacters (1))) << f.shown;
            EXPECT_LT (f.shown.length(), r.text.length());
        }
    }
    // Without the speed the header wants less and has more room; a narrow one has none.
    header.setSize (300, 44);
    header.showsSpeed = true;
    const auto with = header.fit (gear, fits, 88);
    header.showsSpeed = false;
    const auto without = header.fit (gear, fits, 88);
    EXPECT_GT (with.wanted, without.wanted + 30.0f);
    // What the hidden speed no longer needs goes to the room in full. This holds only while
    // neither room has been clamped to 0, as happens at a width of 10 below.
    EXPECT_EQ (without.room - with.room, with.wanted - without.wanted);
    header.setSize (10, 44);
    EXPECT_EQ (header.fit (gear, fits, 88).room, 0.0f);
}

TEST (NavHeader, HeaderAndSpeedDisplayShowTheRoundedSpeed)
{
    ostrel::NavHeader header;
    ostrel::SpeedHud hud;
    float speed = 0.0f;
    // Both displays read the same variable by reference, so the loop can change the speed without
    // setting the source again.
    header.speedSource = hud.speedSource = [&] { return speed; };
    // Before the first timer step the shown speed is -1, which tells "nothing read yet" from a
    // speed of 0.
    EXPECT_EQ (header.shownSpeed(), -1);
    // Halves go to the even neighbour: 0.5 shows 0, while 1.5 and 2.5 both show 2. A negative
    // speed shows as 0.
    for (const auto& [given, shown] : { std::pair { 0.5f, 0 }, { 1.5f, 2 }, { 2.5f, 2 }, { -4.0f, 0 }, { 87.6f, 88 } })
    {
        speed = given;
        header.timerCallback();
        hud.timerCallback();
        EXPECT_EQ (header.shownSpeed(), shown) << given;
        EXPECT_EQ (hud.shownSpeed(), shown) << given;
    }
    header.speedSource = nullptr;
    header.timerCallback();
    // Losing the source gives 0 and does not go back to the -1 of the start.
    EXPECT_EQ (header.shownSpeed(), 0);
}

TEST (GlassFilm, OneImagePerPixelScale)
{
    ostrel::GlassFilm film;
    film.setSize (80, 40);
    const auto a = film.imageAt (1.25f);
    // The image is in real pixels: 80 x 40 at a scale of 1.25 is 100 x 50.
    EXPECT_EQ (a.getWidth(), 100);
    EXPECT_EQ (a.getHeight(), 50);
    // Comparing juce images asks whether they share the same pixel data, so this shows that a
    // scale only 0.0005 away reuses the kept image.
    EXPECT_EQ (film.imageAt (1.2505f), a);
    const auto b = film.imageAt (2.0f);
    EXPECT_NE (b, a);
    EXPECT_EQ (b.getWidth(), 160);

    // The specks fall the same way every time.
    const auto one = film.picture (2.0f), two = film.picture (2.0f);
    EXPECT_TRUE (qmtest::sameWithin (one, two, { 0, 0.0 }));
    // Two blank pictures would also be equal, so at least one speck must be there.
    EXPECT_GT (qmtest::peakAlpha (one), 0);
}

TEST (SpeedHud, FiguresAndUnitCentredInTheirGlow)
{
    ostrel::SpeedHud hud;
    hud.setSize (140, 56);
    hud.speedSource = [] { return 88.0f; };
    hud.timerCallback();
    const auto image = qmtest::snapshot (hud, "speed");
    // Grows a box round the pixels close to the fill colour, which leaves the weaker glow out. The
    // result is empty if no pixel matches, hence the assertions before the centres are read.
    const auto fillBounds = [&] (juce::Rectangle<int> area) {
        juce::Rectangle<int> bounds;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (qmtest::near (image.getPixelAt (x, y), juce::Colour (0xd19dffc8), 40))
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
        return bounds;
    };
    // The figures and the unit are searched for in separate bands, above row 40 and from row 42
    // down, so neither box can take in the other's pixels. The centres expected are 22.4 and about
    // 48.2.
    const auto number = fillBounds ({ 0, 0, 140, 40 });
    const auto unit = fillBounds ({ 0, 42, 140, 14 });
    ASSERT_FALSE (number.isEmpty());
    ASSERT_FALSE (unit.isEmpty());
    EXPECT_NEAR (number.toFloat().getCentreX(), 70.0f, 1.5f);
    EXPECT_NEAR (number.toFloat().getCentreY(), 0.4f * 56, 1.5f);
    EXPECT_NEAR (unit.toFloat().getCentreX(), 70.0f, 1.5f);
    EXPECT_NEAR (unit.toFloat().getCentreY(), 0.86f * 56, 1.5f);
    // The glow reaches beyond the figures.
    EXPECT_GT (image.getPixelAt (number.getX() - 3, number.getCentreY()).getAlpha(), 0);
}
} // namespace

namespace
{
// The left 110 pixels must hold the gear's colour in both cases, in over 2 percent of the area,
// about 97 of 4840 pixels. The right 100 pixels must have ink exactly when the speed is shown.
TEST (NavHeader, PaintsTheGearLeftAndTheSpeedRight)
{
    ostrel::NavHeader header;
    header.setSize (250, 44);
    header.setGearName ("HI-GAIN");
    header.speedSource = [] { return 88.0f; };
    header.timerCallback();
    for (const bool speed : { true, false })
    {
        header.showsSpeed = speed;
        const auto image = qmtest::snapshot (header, speed ? "with-speed" : "without-speed");
        EXPECT_GT (qmtest::shareNear (image, { 0, 0, 110, 44 }, ui::theme::hot, 40), 0.02);
        EXPECT_EQ (qmtest::inkBounds (image, juce::Colours::transparentBlack, 40, { 150, 0, 100, 44 }).isEmpty(), ! speed);
    }
}
} // namespace
