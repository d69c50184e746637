// The push button: its drawing by pixels, its behaviour under a real pointer.

#include "face/Draw.h"
#include "face/PushButton.h"

#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// Reference colours for the pixel checks. none is the ground of a freshly cleared image, so
// inkBounds against it finds whatever was drawn; wellFill is the dark ground round the cap, and
// the ring's centre line must match ringUnlit at lit 0 and accent at lit 1.
const juce::Colour none = juce::Colours::transparentBlack;
const juce::Colour wellFill { 0xff07060a };
const juce::Colour accent { 0xff9778ff };
const juce::Colour ringUnlit { 0xff2a2140 };

// Draws straight into a cleared square image, with no component involved. press and lit go
// directly to drawPushButton, so a test can look at one stage of the animation without running a
// timer.
juce::Image button (float size, float press, float lit)
{
    juce::Image image (juce::Image::ARGB, (int) size, (int) size, true);
    juce::Graphics g (image);
    face::drawPushButton (g, { 0, 0, size, size }, press, lit);
    return image;
}

/** The cap's extent: what differs from the dark well along the row and the column through
    the cap's centre, short of the ring. */
juce::Rectangle<int> capInk (const juce::Image& image, float size, float press)
{
    // The cap shrinks and moves down when pressed, so the scan lines have to pass through its
    // centre for this same press value; callers must pass the press they drew with.
    const auto cap = face::pushButtonGeometry ({ 0, 0, size, size }, press).cap.getCentre();
    // The reach must stop inside the ring. At size 40 it is 11 px, so the scan covers pixels 9 to
    // 30, while the ring's line ends at 8.4 on the left and starts again at 31.6 on the right. One
    // pixel more on the left would count ring ink as cap.
    const int reach = (int) std::lround (11.0f * size / 40.0f);
    const int cx = (int) cap.x, cy = (int) cap.y, mid = (int) (size / 2.0f);
    const auto across = qmtest::inkBounds (image, wellFill, 5, { mid - reach, cy, 2 * reach, 1 });
    const auto down = qmtest::inkBounds (image, wellFill, 5, { cx, mid - reach, 1, 2 * reach });
    // The row supplies left and width, the column top and height. Bounds taken over a whole area
    // would take in the ring as well.
    return { across.getX(), down.getY(), across.getWidth(), down.getHeight() };
}

TEST (PushButtonDrawing, GeometryFollowsTheSmallerSide)
{
    const auto rest = face::pushButtonGeometry ({ 0, 0, 40, 40 }, 0.0f);
    EXPECT_EQ (rest.bezel, juce::Rectangle<float> (3, 3, 34, 34));
    EXPECT_EQ (rest.well, juce::Rectangle<float> (6, 6, 28, 28));
    EXPECT_EQ (rest.ring, juce::Rectangle<float> (7.5f, 7.5f, 25, 25));
    EXPECT_FLOAT_EQ (rest.ringThickness, 1.8f);
    EXPECT_EQ (rest.cap, juce::Rectangle<float> (10, 10, 20, 20));
    const auto held = face::pushButtonGeometry ({ 0, 0, 40, 40 }, 1.0f);
    EXPECT_FLOAT_EQ (held.cap.getWidth(), 18.0f);
    EXPECT_FLOAT_EQ (held.cap.getCentreY(), 20.8f);
    // The cap loses a tenth of its width per unit of press: 20 becomes 18 at 1, and a press of 3
    // is held at 1.2, which gives 20 * (1 - 0.12) = 17.6.
    EXPECT_FLOAT_EQ (face::pushButtonGeometry ({ 0, 0, 40, 40 }, 3.0f).cap.getWidth(), 20.0f * 0.88f) << "press limited to 1.2";
    const auto wide = face::pushButtonGeometry ({ 10, 0, 200, 80 }, 0.0f);
    // The unit is the smaller side over 40, here 80 / 40 = 2. The drawing stays centred in the
    // long area, so its middle is at x = 10 + 200 / 2 = 110.
    EXPECT_FLOAT_EQ (wide.unit, 2.0f);
    EXPECT_EQ (wide.bezel.getCentre(), juce::Point<float> (110, 40));
}

TEST (PushButtonDrawing, BezelRingAndCapByPixelsAt40)
{
    // JUCE's GUI side has to be running while components and graphics are used. Declared first, it
    // is also destroyed last, after the images below.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto unlit = button (40, 0.0f, 0.0f), lit = button (40, 0.0f, 1.0f);
    const auto bezel = qmtest::inkBounds (unlit, none, 0);
    EXPECT_EQ (bezel.getWidth(), 34);
    EXPECT_EQ (bezel.getCentreX(), 20);

    // The ring's centre line runs through pixel 7 on the middle row: unlit, then fully lit.
    EXPECT_TRUE (qmtest::colourNear (unlit, 7, 20, ringUnlit, 6));
    EXPECT_TRUE (qmtest::colourNear (lit, 7, 20, accent, 6));
    EXPECT_TRUE (qmtest::colourNear (unlit, 32, 19, ringUnlit, 6));
    // Its line is 1.8 px: the coverage over the well across the row, read in blue.
    float coverage = 0.0f;
    // The line is centred at 7.5 and reaches from 6.6 to 8.4. It covers 0.4 of pixel 6, all of
    // pixel 7 and 0.4 of pixel 8, which adds up to 1.8. Blue rises from 10 in the well to 64 in
    // the ring, so a pixel's place between the two is its coverage.
    for (int x = 6; x <= 9; ++x) // the well's edge to the cap's
        coverage += juce::jlimit (0.0f, 1.0f, (unlit.getPixelAt (x, 20).getBlue() - wellFill.getBlue()) / (float) (ringUnlit.getBlue() - wellFill.getBlue()));
    EXPECT_NEAR (coverage, 1.8f, 0.15f);
    EXPECT_TRUE (qmtest::colourNear (unlit, 9, 20, wellFill, 3)) << "the well between ring and cap";

    const auto rest = capInk (unlit, 40, 0.0f), held = capInk (button (40, 1.0f, 0.0f), 40, 1.0f);
    EXPECT_EQ (rest.getHeight(), rest.getWidth());
    EXPECT_NEAR (rest.getWidth(), 20, 1);
    EXPECT_NEAR (held.getWidth(), 18, 1);
    // The difference between the midpoints of the two caps, each (top + bottom) / 2. Comparing top
    // edges alone would mix the shrinking with the movement.
    const float moved = (held.getY() + held.getBottom() - rest.getY() - rest.getBottom()) / 2.0f;
    // Ink bounds are whole pixels, so a midpoint moves in steps of half a pixel and 0.8 cannot be
    // read exactly at this size.
    EXPECT_NEAR (moved, 0.8f, 0.5f);
    // Ten times larger the move reads to a pixel.
    const auto restLarge = capInk (button (400, 0.0f, 0.0f), 400, 0.0f), heldLarge = capInk (button (400, 1.0f, 0.0f), 400, 1.0f);
    EXPECT_NEAR ((heldLarge.getY() + heldLarge.getBottom() - restLarge.getY() - restLarge.getBottom()) / 2.0f, 8.0f, 1.0f);
    EXPECT_NEAR (heldLarge.getWidth(), 180, 2);
}

/** Runs a timer by hand until it stops; the ticks it ran. */
int settle (face::PushButton& b)
{
    int ticks = 0;
    // The limit ends the loop for a glow that never comes to rest, so such a button fails the
    // checks that follow instead of hanging the run.
    while (b.isTimerRunning() && ticks < 1000)
    {
        // Calling the callback directly needs no message loop and no waiting; the loop ends when
        // the button stops its own timer.
        b.timerCallback();
        ++ticks;
    }
    return ticks;
}

// Fixture with a button in a shown window, and counters fed by its callbacks. A test calls open()
// first, then drives the pointer and reads the button through b(). buttonUnderTest does not own
// the button; TearDown deletes it as a child of the window.
class PushButtonOnScreen : public qmtest::ScreenTest
{
protected:
    face::PushButton* buttonUnderTest = nullptr;
    int toggles = 0, clicks = 0, rightClicks = 0;
    // The values passed to onToggle and onHover, in order of arrival, so a test can check repeats
    // as well as the last state.
    std::vector<bool> toggled, hovers;

    void open (bool toggling)
    {
        window = std::make_unique<juce::Component>();
        window->setBounds (200, 200, 160, 100);
        // addAndMakeVisible with a pointer does not take ownership, so the button lives until
        // TearDown or until a test deletes it.
        auto owned = new face::PushButton ("REDO");
        buttonUnderTest = owned;
        window->addAndMakeVisible (owned);
        owned->setBounds (20, 20, 40, 40);
        owned->togglesOnClick = toggling;
        // The callbacks capture the fixture, which outlives the button because TearDown deletes
        // the window's children.
        owned->onToggle = [this] (bool on) {
            ++toggles;
            toggled.push_back (on);
        };
        owned->onClick = [this] { ++clicks; };
        owned->onHover = [this] (bool over) { hovers.push_back (over); };
        showWindow();
    }

    void TearDown() override
    {
        // The window is null if open() was not called. A button that a test has already deleted
        // has left its parent's child list, so it is not deleted twice.
        if (window != nullptr)
            window->deleteAllChildren();
        ScreenTest::TearDown();
    }

    face::PushButton& b() { return *buttonUnderTest; }
    // The offsets count from the centre of the 40 x 40 button, so values from -20 to 19 stay
    // within its bounds.
    juce::Point<int> inButton (int dx = 0, int dy = 0) { return b().localPointToGlobal (juce::Point<int> (20 + dx, 20 + dy)); }
    // Still over the 160 x 100 window but clear of the button, which ends at 60 in both
    // directions.
    juce::Point<int> outside() { return window->localPointToGlobal (juce::Point<int> (130, 80)); }

    // Presses at from, drags through path and releases at its last point, so that point decides
    // whether the release is inside. An empty path releases where it pressed.
    void gesture (juce::Point<int> from, std::vector<juce::Point<int>> path, unsigned int which = 1)
    {
        movePointer (from, 20);
        pressButton (which, true, 20);
        for (auto p : path)
            movePointer (p, 20);
        pressButton (which, false, 20);
    }
};

TEST_F (PushButtonOnScreen, ADragOffCancelsTheClickAndTheGlowReturnsToItsLevel)
{
    open (true);
    // A fatal failure inside a helper returns from the helper alone, so the test has to ask for it
    // before it uses the button.
    if (HasFatalFailure())
        return;
    for (bool wasOn : { false, true })
    {
        SCOPED_TRACE (wasOn ? "on" : "off");
        b().setOn (wasOn, false);
        // Lets the glow reach the level for wasOn first, so the drag starts from rest and the
        // later comparison is with that same level.
        settle (b());
        toggles = clicks = 0;
        movePointer (inButton(), 20);
        pressButton (1, true, 20);
        EXPECT_TRUE (b().isPressed());
        EXPECT_EQ (b().pressGlow().target, 1.0f);
        movePointer (outside(), 20);
        pressButton (1, false, 20);
        EXPECT_FALSE (b().isPressed());
        EXPECT_EQ (b().isOn(), wasOn);
        EXPECT_EQ (toggles, 0);
        EXPECT_EQ (clicks, 0);
        settle (b());
        // Compared exactly: a settled glow stands on its target, 0.45 when on and 0 when off, not
        // just near it.
        EXPECT_EQ (b().pressGlow().position, wasOn ? 0.45f : 0.0f);
        EXPECT_EQ (b().litLevel().position, wasOn ? 1.0f : 0.0f);
    }
    // Released inside: a click flips it and tells the owner.
    b().setOn (false, false);
    gesture (inButton(), { inButton (6, 4) });
    EXPECT_TRUE (b().isOn());
    // The single entry also shows that the cancelled drags and the setOn calls with false as
    // second argument reported nothing.
    EXPECT_EQ (toggled, std::vector<bool> { true });
    EXPECT_EQ (clicks, 0) << "a toggle never clicks";
}

TEST_F (PushButtonOnScreen, SetOnTellsOnlyAChangeAndRefreshesAHover)
{
    open (true);
    if (HasFatalFailure())
        return;
    // The state is already off, so even a call that asks for notification starts no timer and
    // calls nobody.
    b().setOn (false, true);
    EXPECT_FALSE (b().isTimerRunning());
    EXPECT_EQ (toggles, 0);
    EXPECT_TRUE (hovers.empty());

    movePointer (inButton(), 30);
    EXPECT_EQ (hovers, std::vector<bool> { true });
    b().setOn (true, false);
    EXPECT_EQ (toggles, 0);
    EXPECT_EQ (hovers, (std::vector<bool> { true, true })) << "told again so a hover label shows the new state";
    EXPECT_TRUE (b().isTimerRunning());
    EXPECT_EQ (b().pressGlow().target, 0.45f);
    b().setOn (true, true);
    EXPECT_EQ (toggles, 0);
    EXPECT_EQ (hovers.size(), 2u);
    b().setOn (false, true);
    // The earlier silent change to true is missing from the list; the change made with
    // notification is the one entry.
    EXPECT_EQ (toggled, std::vector<bool> { false });
    movePointer (outside(), 30);
    EXPECT_EQ (hovers.back(), false);
}

TEST_F (PushButtonOnScreen, ARightPressWithItsCallbackOnlyCallsIt)
{
    open (true);
    if (HasFatalFailure())
        return;
    b().onRightClick = [this] { ++rightClicks; };
    movePointer (inButton(), 20);
    pressButton (3, true, 20);
    // Checked before the release: the callback runs on the press itself.
    EXPECT_EQ (rightClicks, 1);
    EXPECT_FALSE (b().isPressed());
    EXPECT_FALSE (b().isTimerRunning());
    EXPECT_EQ (b().pressGlow().target, 0.0f);
    pressButton (3, false, 20);
    EXPECT_FALSE (b().isOn());
    EXPECT_EQ (toggles, 0);
}

TEST_F (PushButtonOnScreen, ACommandButtonClicksOnlyOnAReleaseInside)
{
    open (false);
    if (HasFatalFailure())
        return;
    gesture (inButton(), { inButton (5, 5) });
    EXPECT_EQ (clicks, 1);
    gesture (inButton(), { outside() });
    EXPECT_EQ (clicks, 1);
    // Leaving does not end the gesture for good; the place of the release decides. clicks is never
    // reset here, so the counts run 1, 1, 2.
    gesture (inButton(), { outside(), inButton (-3, 2) });
    EXPECT_EQ (clicks, 2) << "back inside before the release";
    EXPECT_EQ (toggles, 0);
    EXPECT_FALSE (b().isOn());
}

TEST_F (PushButtonOnScreen, DisabledItselfOrByItsParentItIgnoresPressesAndPaintsFaint)
{
    open (true);
    if (HasFatalFailure())
        return;
    // The enabled button's strongest alpha is the base for the 0.3 ratio below, which keeps that
    // check independent of the drawing's own alpha.
    const int enabledPeak = qmtest::peakAlpha (b().createComponentSnapshot (b().getLocalBounds()));
    EXPECT_EQ (b().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // A JUCE component counts as enabled only while its parents are too, so disabling the window
    // must have the same effect as disabling the button.
    for (bool byParent : { false, true })
    {
        SCOPED_TRACE (byParent ? "parent disabled" : "disabled");
        (byParent ? *window : static_cast<juce::Component&> (b())).setEnabled (false);
        EXPECT_EQ (b().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
        gesture (inButton(), { inButton (2, 2) });
        EXPECT_FALSE (b().isOn());
        EXPECT_FALSE (b().isPressed());
        EXPECT_EQ (toggles, 0);
        const auto faint = b().createComponentSnapshot (b().getLocalBounds());
        qmtest::saveShot (faint, byParent ? "disabled-by-parent" : "disabled");
        EXPECT_NEAR (qmtest::peakAlpha (faint) / (double) enabledPeak, 0.3, 0.02);
        (byParent ? *window : static_cast<juce::Component&> (b())).setEnabled (true);
        EXPECT_EQ (b().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }
    gesture (inButton(), { inButton (2, 2) });
    EXPECT_TRUE (b().isOn()) << "enabled again";
}

TEST_F (PushButtonOnScreen, AnOwnerCanDropTheButtonFromItsClick)
{
    open (false);
    if (HasFatalFailure())
        return;
    // Replaces the counter that open() installed, so clicks has to be raised here.
    b().onClick = [this] {
        ++clicks;
        // Deleting the button deletes this callback too: nothing of it may be touched after.
        delete std::exchange (buttonUnderTest, nullptr);
    };
    movePointer (inButton(), 20);
    pressButton (1, true, 20);
    // The callback runs during the release, so the button is deleted while its own mouse handling
    // is still on the stack. It must not touch its members after calling onClick.
    pressButton (1, false, 40);
    EXPECT_EQ (clicks, 1);
    // The window has no child left for TearDown to delete, and b() must not be called from here
    // on.
    EXPECT_EQ (window->getNumChildComponents(), 0);
}

TEST (PushButton, GlowsSettleAndStopTheTimer)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::PushButton pushButton ("A");
    EXPECT_FALSE (pushButton.isTimerRunning());
    pushButton.setOn (true, false);
    EXPECT_TRUE (pushButton.isTimerRunning());
    const int ticks = settle (pushButton);
    // More than one tick means the glow moves to its level over time instead of jumping there.
    EXPECT_GT (ticks, 1);
    EXPECT_EQ (pushButton.pressGlow().position, 0.45f);
    EXPECT_EQ (pushButton.litLevel().position, 1.0f);
    EXPECT_EQ (pushButton.pressGlow().velocity, 0.0f);
}

TEST (PushButton, APainterDrawsInsteadWithTheActiveFlagAndTheLight)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::PushButton pushButton ("A");
    pushButton.setSize (30, 20);
    // One entry per paint. The test takes two snapshots, one before and one after the button is
    // switched on, and expects exactly two entries.
    std::vector<std::tuple<juce::Rectangle<float>, bool, float>> calls;
    pushButton.painter = [&] (juce::Graphics& g, juce::Rectangle<float> r, bool active, float lit) {
        calls.emplace_back (r, active, lit);
        g.fillAll (juce::Colours::red);
    };
    pushButton.createComponentSnapshot (pushButton.getLocalBounds());
    pushButton.setOn (true, false);
    settle (pushButton);
    const auto image = pushButton.createComponentSnapshot (pushButton.getLocalBounds());
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0], std::make_tuple (juce::Rectangle<float> (0, 0, 30, 20), false, 0.0f));
    EXPECT_EQ (calls[1], std::make_tuple (juce::Rectangle<float> (0, 0, 30, 20), true, 1.0f));
    // Red at the centre shows that the standard cap is not drawn over the painter's result.
    EXPECT_TRUE (qmtest::colourNear (image, 15, 10, juce::Colours::red, 0));
}

TEST_F (PushButtonOnScreen, AssistiveTechnologySeesAToggleWithItsCaptionAndCanPressIt)
{
    open (true);
    if (HasFatalFailure())
        return;
    auto* handler = b().getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ (handler->getTitle(), "REDO");
    EXPECT_TRUE (handler->getCurrentState().isCheckable());
    EXPECT_FALSE (handler->getCurrentState().isChecked());
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (b().isOn());
    // A press through accessibility takes the notifying path, so the owner hears of it as it does
    // of a click.
    EXPECT_EQ (toggled, std::vector<bool> { true });
    EXPECT_TRUE (handler->getCurrentState().isChecked());
    b().setEnabled (false);
    // The return value is left unchecked; what counts is that the state stays on.
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_TRUE (b().isOn()) << "disabled: no press";
}

/** The kit's drawings side by side: icons, capsules and the button's states. */
class Gallery : public juce::Component
{
public:
    Gallery()
    {
        for (auto* b : { &rest, &held, &lit, &disabled })
            addAndMakeVisible (b);
        rest.setBounds (20, 70, 40, 40);
        held.setBounds (70, 70, 40, 40);
        lit.setBounds (120, 70, 40, 40);
        disabled.setBounds (170, 70, 40, 40);
        setSize (360, 120);
        // A hand-made event at the button's centre, so the gallery needs no window and no pointer.
        const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), { 20, 20 }, {}, 1.0f, 0, 0, 0, 0, &held, &held,
                                      juce::Time(), { 20, 20 }, juce::Time(), 1, false);
        // No mouseUp follows, so this button stays pressed for the picture.
        held.mouseDown (press);
        lit.setOn (true, false);
        disabled.setOn (true, false);
        disabled.setEnabled (false);
        // Runs the animations to their end, so the picture shows resting levels and does not
        // depend on how far a timer got.
        for (auto* b : { &rest, &held, &lit, &disabled })
            settle (*b);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff111119));
        const juce::Colour ink (0xffb9a6ff);
        face::drawCurveIcon (g, { 10, 10, 60, 40 }, { 0.1f, 0.3f, 0.8f, 0.6f, 0.9f }, ink, 24.0f);
        face::drawKneeIcon (g, { 80, 0, 60, 60 }, true, ink);
        face::drawKneeIcon (g, { 140, 0, 60, 60 }, false, ink);
        face::drawCapsule (g, { 210, 18, 64, 24 }, 0.0f, 0.0f);
        face::drawCapsule (g, { 284, 18, 64, 24 }, 0.45f, 1.0f);
        const face::TextShade shade { juce::Colour (0xff05090b), juce::Colour (0x809778ff), 0.4f };
        face::drawShadedText (shade, g, "gain", { 230, 75, 110, 30 }, 18.0f, juce::Colour (0xffece9f6), 0.06f);
    }

    face::PushButton rest { "REST" }, held { "HELD" }, lit { "ON" }, disabled { "OFF" };
};

TEST (PushButtonGallery, IconsCapsulesAndButtonStates)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Gallery gallery;
    EXPECT_TRUE (gallery.held.isPressed());
    const auto image = qmtest::snapshot (gallery, "gallery");
    // The whole gallery is compared with one stored picture, so a change to any drawing in it
    // shows up here.
    expectMatchesGolden (image, "face", "drawing-gallery");
}
} // namespace
