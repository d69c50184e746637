// The turbo guard: presses by where they land in the art area, setOn with and without a
// report, the right press and the disabled guard, the springs' timer, and the three layers
// blended by the lid and the light.

#include "amps/vintry/GuardButton.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Far apart in hue, so a single pixel tells which layer is showing.
const juce::Colour closedColour { 0xffd02020 }, openColour { 0xff20d020 }, onColour { 0xff2020d0 };

juce::Image solid (juce::Colour colour)
{
    // The art's canvas: the art area of a 165 x 180 frame at two pixels a unit.
    juce::Image image (juce::Image::ARGB, 290, 336, false);
    // The image is created without being cleared, so this fill is what gives its pixels a defined
    // value.
    image.clear (image.getBounds(), colour);
    return image;
}

struct Recorded
{
    // Must stand before the guard, which is built on it. The guard reads its pictures from here
    // when it paints, so a test can change them afterwards.
    vintry::CockpitArt art;
    vintry::GuardButton guard { art };
    std::vector<bool> toggles;
    int menus = 0;

    Recorded()
    {
        art.guardClosed = solid (closedColour);
        art.guardOpen = solid (openColour);
        art.guardOn = solid (onColour);
        guard.setSize (165, 180);
        guard.onToggle = [this] (bool on) { toggles.push_back (on); };
        guard.onMenu = [this] { ++menus; };
    }
    // The raised guard is the upper 36 % of the art area: above y 6 + 0.36 × 168 = 66.48.
    void upper() { guard.mouseDown (qmtest::mouseAt (guard, { 82.0f, 60.0f }, qmtest::leftButton)); }
    // Heights 60 and 70 lie on either side of the 66.48 boundary, so the two presses differ only
    // in the part they hit.
    void lower() { guard.mouseDown (qmtest::mouseAt (guard, { 82.0f, 70.0f }, qmtest::leftButton)); }
    // Ticks the springs by hand, without waiting for real time. The cap ends the loop if a spring
    // never comes to rest.
    void settle()
    {
        for (int i = 0; i < 2000 && guard.isTimerRunning(); ++i)
            guard.timerCallback();
    }
};

TEST (VintryGuard, PressesOpenSwitchAndClose)
{
    const struct
    {
        const char* what;
        bool startOpen, startOn;
        bool upperPress;
        bool open, on;
        std::vector<bool> toggles;
    } cases[] = {
        { "closed, lower: only opens", false, false, false, true, false, {} },
        { "open, lower: switches on", true, false, false, true, true, { true } },
        { "open and on, lower: switches off", true, true, false, true, false, { false } },
        { "open and on, raised guard: off, then closed", true, true, true, false, false, { false } },
        { "open and off, raised guard: only closes", true, false, true, false, false, {} },
        { "closed, upper: opens too", false, false, true, true, false, {} },
    };
    for (const auto& c : cases)
    {
        Recorded r;
        // Switching on also opens the guard, so a case that starts on must list startOpen as true
        // as well.
        if (c.startOn)
            r.guard.setOn (true, false);
        else if (c.startOpen)
            r.lower();
        // Keeps only the reports of the press under test.
        r.toggles.clear();
        ASSERT_EQ (r.guard.isOpen(), c.startOpen) << c.what;
        c.upperPress ? r.upper() : r.lower();
        EXPECT_EQ (r.guard.isOpen(), c.open) << c.what;
        EXPECT_EQ (r.guard.isOn(), c.on) << c.what;
        // No tick has run since the press, so the targets are checked here and not the positions.
        EXPECT_EQ (r.guard.lidGlide().target, c.open ? 1.0f : 0.0f) << c.what;
        EXPECT_EQ (r.guard.lightGlide().target, c.on ? 1.0f : 0.0f) << c.what;
        EXPECT_EQ (r.toggles, c.toggles) << c.what;
        EXPECT_TRUE (r.guard.isTimerRunning()) << c.what;
    }

    // Two lower clicks on a closed guard: open, then on, reporting true.
    Recorded r;
    r.lower();
    r.lower();
    EXPECT_EQ (r.toggles, std::vector<bool> { true });
}

TEST (VintryGuard, SetOnFollowsOrLeavesTheGuard)
{
    Recorded r;
    r.guard.setOn (true, false);
    EXPECT_TRUE (r.guard.isOpen());
    EXPECT_TRUE (r.guard.isOn());
    EXPECT_TRUE (r.toggles.empty());
    r.guard.setOn (true, true); // unchanged: nothing
    EXPECT_TRUE (r.toggles.empty());
    // Switching off with a report leaves the guard open, as a press on the lower part does.
    // Switching off without one, at the end of this test, closes it.
    r.guard.setOn (false, true);
    EXPECT_TRUE (r.guard.isOpen());
    EXPECT_FALSE (r.guard.isOn());
    EXPECT_EQ (r.toggles, std::vector<bool> { false });
    r.guard.setOn (false, false);
    EXPECT_TRUE (r.guard.isOpen()); // already off: the guard stays as it is

    Recorded closed;
    closed.guard.setOn (true, true);
    EXPECT_TRUE (closed.guard.isOpen());
    EXPECT_EQ (closed.toggles, std::vector<bool> { true });
    closed.guard.setOn (false, false);
    EXPECT_FALSE (closed.guard.isOpen());
}

TEST (VintryGuard, RightPressAlwaysMenusDisabledLeftPressDoesNothing)
{
    juce::Component parent;
    Recorded r;
    parent.addAndMakeVisible (r.guard);
    EXPECT_EQ (r.guard.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // Disabled through the parent, because a JUCE component counts as enabled only if its parents
    // are too. The cursor and the left press must both follow that.
    parent.setEnabled (false);
    EXPECT_EQ (r.guard.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    r.guard.mouseDown (qmtest::mouseAt (r.guard, { 82.0f, 150.0f }, qmtest::rightButton));
    EXPECT_EQ (r.menus, 1);
    r.lower();
    EXPECT_FALSE (r.guard.isOpen());
    EXPECT_FALSE (r.guard.isTimerRunning());
    parent.setEnabled (true);
    EXPECT_EQ (r.guard.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    r.lower();
    EXPECT_TRUE (r.guard.isOpen());
    EXPECT_EQ (r.menus, 1);

    Recorded noMenu;
    noMenu.guard.onMenu = nullptr;
    noMenu.guard.mouseDown (qmtest::mouseAt (noMenu.guard, { 82.0f, 150.0f }, qmtest::rightButton));
    EXPECT_TRUE (noMenu.guard.isOpen()); // without a menu a right press is a press
}

TEST (VintryGuard, TheTimerStopsOnceBothSpringsSettle)
{
    Recorded r;
    r.guard.setOn (true, false);
    int ticks = 0;
    // The cap turns springs that never settle into a failed check below instead of an endless
    // loop.
    while (r.guard.isTimerRunning() && ticks < 2000)
    {
        r.guard.timerCallback();
        ++ticks;
    }
    EXPECT_FALSE (r.guard.isTimerRunning());
    // More than ten ticks shows that the lid glides instead of jumping. The exact 1.0 below needs
    // the springs to land on their target when they stop, not merely near it.
    EXPECT_GT (ticks, 10);
    EXPECT_EQ (r.guard.lidGlide().position, 1.0f);
    EXPECT_EQ (r.guard.lightGlide().position, 1.0f);
    EXPECT_EQ (r.guard.artArea(), juce::Rectangle<float> (10, 6, 145, 168));
    r.guard.setSize (12, 8);
    // The margins take 20 across and 12 down, so 12 x 8 would leave -8 x -4; the size must stop at
    // zero.
    EXPECT_EQ (r.guard.artArea(), juce::Rectangle<float> (10, 6, 0, 0));
}

juce::Colour centreOf (vintry::GuardButton& guard, const juce::String& name)
{
    return qmtest::snapshot (guard, name).getPixelAt (82, 90);
}

TEST (VintryGuard, LayersBlendByLidAndLight)
{
    Recorded r;
    EXPECT_TRUE (qmtest::near (centreOf (r.guard, "closed"), closedColour, 4));
    // The art fills the art area and no more.
    const auto shot = qmtest::snapshot (r.guard, "closed-area");
    EXPECT_EQ (qmtest::inkBounds (shot, juce::Colours::transparentBlack, 8), juce::Rectangle<int> (10, 6, 145, 168));

    r.lower();
    r.settle();
    EXPECT_TRUE (qmtest::near (centreOf (r.guard, "open"), openColour, 4));
    r.lower();
    r.settle();
    EXPECT_TRUE (qmtest::near (centreOf (r.guard, "on"), onColour, 4));

    // On the way down both layers show by the lid's position.
    r.guard.setOn (false, false);
    bool seen = false;
    while (r.guard.isTimerRunning())
    {
        r.guard.timerCallback();
        // Springs can overshoot, and an opacity outside 0 to 1 has no meaning.
        const float e = std::clamp (r.guard.lidGlide().position, 0.0f, 1.0f), s = std::clamp (r.guard.lightGlide().position, 0.0f, 1.0f);
        if (e > 0.3f && e < 0.7f && ! seen)
        {
            seen = true;
            // Rebuilds the blend on one clear pixel in the order closed, open, on. With e and s
            // both 0.5 the opacities are 0.5, 0.25 and 0.25, each laid over the one before, so the
            // order matters.
            juce::Image expected (juce::Image::ARGB, 1, 1, true);
            {
                juce::Graphics g (expected);
                for (const auto& [colour, alpha] : { std::pair { closedColour, 1.0f - e }, { openColour, (1.0f - s) * e }, { onColour, s * e } })
                {
                    g.setColour (colour.withMultipliedAlpha (alpha));
                    g.fillAll();
                }
            }
            EXPECT_TRUE (qmtest::near (centreOf (r.guard, "half"), expected.getPixelAt (0, 0), 6)) << e << " " << s;
        }
    }
    // Without this the test would pass even if no tick ever fell in the middle range and the blend
    // went unchecked.
    EXPECT_TRUE (seen);
    EXPECT_TRUE (qmtest::near (centreOf (r.guard, "closed-again"), closedColour, 4));

    // Without the open guard's picture there is no placement: nothing at all.
    r.art.guardOpen = {};
    EXPECT_EQ (qmtest::peakAlpha (qmtest::snapshot (r.guard, "no-open")), 0);
}
} // namespace
