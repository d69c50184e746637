// The word key under a real pointer, and its colours by pixel.

#include "face/WordKey.h"

#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour orange (0xffff8a3d);
const juce::Colour violet (0xff9778ff);

// Each test calls open() itself and must return if HasFatalFailure(), since a fatal failure inside
// a helper ends only that helper and key could still be null.
class WordKeyOnScreen : public qmtest::ScreenTest
{
protected:
    face::panel::WordKey* key = nullptr;
    int clicks = 0;

    void open()
    {
        window = std::make_unique<juce::Component>();
        window->setBounds (200, 200, 200, 80);
        // The window gets the key as a plain child, which a juce::Component does not delete;
        // TearDown has to do it.
        key = new face::panel::WordKey ("Save");
        window->addAndMakeVisible (key);
        key->setBounds (20, 20, 80, 28);
        key->onClick = [this] { ++clicks; };
        // The pointer is parked outside the window, which starts at (200, 200), so the key begins
        // without a hover.
        movePointer ({ 5, 5 }, 10);
        showWindow();
    }

    void TearDown() override
    {
        // Deletes the key while the window still exists, before the base class tears down.
        if (window != nullptr)
            window->deleteAllChildren();
        ScreenTest::TearDown();
    }

    juce::Point<int> inKey (int x, int y) { return key->localPointToGlobal (juce::Point<int> (x, y)); }
    // The key covers x 20 to 99 and y 20 to 47 of the window, so (160, 70) is in the window but
    // off the key.
    juce::Point<int> away() { return window->localPointToGlobal (juce::Point<int> (160, 70)); }

    void gesture (juce::Point<int> from, juce::Point<int> to)
    {
        movePointer (from, 20);
        pressButton (1, true, 20);
        movePointer (to, 20);
        pressButton (1, false, 20);
    }

    // Draws the key alone without its window, so pixels it leaves unpainted have alpha 0.
    juce::Image shot() { return key->createComponentSnapshot (key->getLocalBounds()); }
};

TEST_F (WordKeyOnScreen, ClicksOnAReleaseInsideUpToTheLastColumn)
{
    open();
    if (HasFatalFailure())
        return;
    gesture (inKey (40, 14), away());
    EXPECT_EQ (clicks, 0);
    gesture (inKey (40, 14), inKey (79, 14));
    EXPECT_EQ (clicks, 1) << "x = W - 1 is inside";
    gesture (inKey (40, 14), inKey (80, 14));
    EXPECT_EQ (clicks, 1) << "x = W is not";
}

TEST_F (WordKeyOnScreen, DisabledItselfOrByItsParentItNeitherLightsNorClicks)
{
    open();
    if (HasFatalFailure())
        return;
    movePointer (inKey (40, 14), 30);
    const auto hovered = shot();
    // (10, 14) lies between the outline and the word, so only the hover fill can give it alpha.
    EXPECT_GT (hovered.getPixelAt (10, 14).getAlpha(), 0) << "the hover fill";
    for (bool byParent : { false, true })
    {
        SCOPED_TRACE (byParent ? "parent disabled" : "disabled");
        // A component counts as enabled only while its parents are too, so disabling the window
        // must act on the key as well.
        auto& off = byParent ? *window : static_cast<juce::Component&> (*key);
        off.setEnabled (false);
        EXPECT_EQ (key->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
        // One pixel beside the previous position, so that a real move reaches the key while it is
        // disabled.
        movePointer (inKey (41, 14), 30);
        EXPECT_EQ (shot().getPixelAt (10, 14).getAlpha(), 0) << "no hover fill";
        gesture (inKey (40, 14), inKey (42, 14));
        EXPECT_EQ (clicks, 0);
        off.setEnabled (true);
        EXPECT_EQ (key->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }
}

TEST_F (WordKeyOnScreen, OutlineAndTextColoursByState)
{
    open();
    if (HasFatalFailure())
        return;
    // The outline's top edge covers row 0 in full; read it where no hover fill lies under it.
    const auto outlineAt = [&] { return shot().getPixelAt (40, 0); };
    const auto expectOutline = [&] (juce::Colour expected, const char* what) {
        const auto c = outlineAt();
        EXPECT_TRUE (qmtest::near (c, expected, 3)) << what << ": " << c.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    };
    expectOutline (violet.withAlpha (0.55f), "unlit");
    key->setLit (true);
    expectOutline (orange.withAlpha (0.85f), "lit");
    movePointer (inKey (40, 14), 30);
    expectOutline (orange, "lit, hovered");
    // The pointer has not moved since the lit case, so the hover carries over.
    key->setLit (false);
    expectOutline (violet.withAlpha (0.9f), "unlit, hovered");
    // Leaves first, so that the disabled outline is read without a hover.
    movePointer (away(), 30);
    key->setEnabled (false);
    expectOutline (violet.withAlpha (0.22f), "disabled");

    // The disabled word: the faint ink at 0.7, 0x50c9b8f5, where a glyph covers a pixel whole.
    const auto image = shot();
    // Glyph edges are blended, so the highest alpha inside the outline marks a fully covered
    // pixel.
    int peak = 0;
    juce::Colour strongest;
    for (int y = 3; y < 25; ++y)
        for (int x = 3; x < 77; ++x)
            if (image.getPixelAt (x, y).getAlpha() > peak)
            {
                peak = image.getPixelAt (x, y).getAlpha();
                strongest = image.getPixelAt (x, y);
            }
    EXPECT_NEAR (peak, 0x50, 2);
    // Compares the hue alone. At alpha 80 one step of a premultiplied channel becomes about 255 /
    // 80 = 3 steps, hence the wider tolerance.
    EXPECT_TRUE (qmtest::near (strongest.withAlpha ((juce::uint8) 0xff), juce::Colour (0xffc9b8f5), 6)) << strongest.toDisplayString (true);
    qmtest::saveShot (image, "disabled");
}

TEST (WordKey, AFlashShowsFor1400MsThenTheWordAndASecondRestartsIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::panel::WordKey key ("Copy");
    key.setSize (80, 28);
    EXPECT_EQ (key.shownText(), "Copy");
    key.flash ("Copied");
    EXPECT_EQ (key.shownText(), "Copied");
    EXPECT_TRUE (key.isTimerRunning());
    EXPECT_EQ (key.getTimerInterval(), 1400);
    key.flash ("Not saved");
    EXPECT_EQ (key.shownText(), "Not saved");
    EXPECT_EQ (key.getTimerInterval(), 1400);
    // Taken before the callback, which puts the word back.
    const auto flashing = key.createComponentSnapshot (key.getLocalBounds());
    // Called by hand, as no message loop runs here to fire the timer.
    key.timerCallback();
    EXPECT_EQ (key.shownText(), "Copy");
    EXPECT_FALSE (key.isTimerRunning());
    // The flash is drawn in orange.
    int orangeish = 0;
    for (int y = 4; y < 24; ++y)
        for (int x = 4; x < 76; ++x)
        {
            const auto c = flashing.getPixelAt (x, y);
            // The orange ff8a3d passes with red 0xff and blue 0x3d; the violet 9778ff fails on
            // both.
            orangeish += c.getAlpha() > 200 && c.getRed() > 0xf0 && c.getBlue() < 0x60 ? 1 : 0;
        }
    EXPECT_GT (orangeish, 10);
}
} // namespace
