// The emblem: its polygon under a real pointer, its light by the spring, its images by scale,
// and the logo mask's one slot.

#include "face/Emblem.h"

#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
// A triangle in the parent's coordinates, its corner at the top left of a 100 × 80 box at (50, 40).
const std::vector<juce::Point<float>> triangle { { 50, 40 }, { 150, 40 }, { 50, 120 } };
// Also in the parent's coordinates. With the emblem at (44, 34), the logo starts at (16, 16)
// inside it.
const juce::Rectangle<float> logoArea (60, 50, 60, 50);

juce::MouseEvent on (juce::Component& c, juce::Point<float> p = { 5, 5 })
{
    return { juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0, 0, 0, 0, &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false };
}

/** Steps the light until its timer stops. */
void settle (face::Emblem& emblem)
{
    // The limit keeps a light that never rests from hanging the run; the caller must check the
    // timer where that matters.
    for (int i = 0; i < 600 && emblem.isTimerRunning(); ++i)
        emblem.timerCallback();
}

// Stands under the emblem and counts the presses that fall through it.
struct Below : juce::Component
{
    int presses = 0;
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
};

class EmblemOnScreen : public qmtest::ScreenTest
{
protected:
    Below* below = nullptr;
    face::Emblem* emblem = nullptr;
    int clicks = 0;

    void open()
    {
        auto owned = std::make_unique<Below>();
        below = owned.get();
        window = std::move (owned);
        window->setBounds (200, 200, 220, 180);
        // addAndMakeVisible does not take ownership, so this object belongs to the fixture until
        // TearDown deletes it.
        emblem = new face::Emblem (triangle, logoArea);
        window->addAndMakeVisible (emblem);
        emblem->setBounds (44, 34, 112, 92); // the polygon's bounds grown by 6
        emblem->onClick = [this] { ++clicks; };
        // Parks the pointer away from the window before it appears, so that the emblem does not
        // begin hovered.
        movePointer ({ 5, 5 }, 10);
        showWindow();
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->deleteAllChildren();
        ScreenTest::TearDown();
    }

    void click (juce::Point<int> inWindow)
    {
        movePointer (window->localPointToGlobal (inWindow), 20);
        pressButton (1, true, 20);
        pressButton (1, false, 20);
    }
};

TEST_F (EmblemOnScreen, APressOutsideThePolygonReachesWhatLiesBelow)
{
    open();
    if (HasFatalFailure())
        return;
    // At x 140 the slanted side is at y 48, so 110 is well below it. At x 70 it is at y 104, so
    // (70, 60) is inside.
    click ({ 140, 110 }); // inside the emblem's box, outside the triangle
    EXPECT_EQ (below->presses, 1);
    EXPECT_EQ (clicks, 0);
    click ({ 70, 60 });
    EXPECT_EQ (below->presses, 1);
    EXPECT_EQ (clicks, 1);
    EXPECT_GT (emblem->light().target, 0.5f) << "hovered";
    movePointer ({ 5, 5 }, 20);
    EXPECT_EQ (emblem->light().target, 0.0f);
}

TEST (Emblem, HoverRaisesTheLightLeavingLetsItFallAndAtRestNothingDraws)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    parent.setSize (220, 180);
    face::Emblem emblem (triangle, logoArea);
    parent.addAndMakeVisible (emblem);
    emblem.setBounds (44, 34, 112, 92);
    emblem.setColour (juce::Colour (0xff9778ff));
    const auto ink = [&] { return qmtest::peakAlpha (emblem.createComponentSnapshot (emblem.getLocalBounds())); };
    EXPECT_EQ (ink(), 0);
    emblem.mouseEnter (on (emblem));
    EXPECT_TRUE (emblem.isTimerRunning());
    // Ten ticks by hand stop the light partway, so the exit is tested on a light still rising.
    for (int i = 0; i < 10; ++i)
        emblem.timerCallback();
    const float partway = emblem.light().position;
    EXPECT_GT (partway, 0.3f);
    EXPECT_GT (ink(), 0);
    emblem.mouseExit (on (emblem));
    settle (emblem);
    EXPECT_FALSE (emblem.isTimerRunning());
    // Exactly zero: the falling light must end at rest and not stay faintly lit.
    EXPECT_EQ (emblem.light().position, 0.0f);
    EXPECT_EQ (ink(), 0);
    // Just under 0.004: still nothing.
    emblem.setGlow (0.0039f);
    settle (emblem);
    EXPECT_EQ (ink(), 0);
    emblem.setGlow (1.0f);
    settle (emblem);
    const auto lit = emblem.createComponentSnapshot (emblem.getLocalBounds());
    qmtest::saveShot (lit, "lit");
    EXPECT_GT (qmtest::peakAlpha (lit), 150);
}

TEST (Emblem, SettleTimeIsTheSpringsRiseCappedAtFiveSeconds)
{
    face::Emblem emblem (triangle, logoArea);
    // 21 ticks at 60 a second, which is the 0.35 s of the next line.
    EXPECT_NEAR (emblem.settleTime(), 21.0f / 60.0f, 1e-4f);
    EXPECT_NEAR (emblem.settleTime(), 0.35f, 1e-4f);
    // Extreme pairs of stiffness and damping, one with a zero, whose light may rise very late or
    // never. The cap must still end the count; the small tolerance is for adding up time steps in
    // floats.
    for (auto spring : { face::Glide { 0, 0, 0, 1.0f, 1000.0f }, face::Glide { 0, 0, 0, 0.0f, 1.0f }, face::Glide { 0, 0, 0, 5000.0f, 1.0f } })
    {
        const float t = face::Emblem::settleTime (spring);
        EXPECT_LE (t, 5.0f + 1e-3f) << spring.stiffness << " / " << spring.damping;
        EXPECT_GT (t, 0.0f);
    }
}

TEST (Emblem, TheLitImageIsKeptPerScaleAndATransparentColourShowsTheSheen)
{
    juce::ScopedJuceInitialiser_GUI gui;
    face::Emblem emblem (triangle, logoArea);
    EXPECT_FALSE (emblem.imageAt (1.0f).isValid()) << "no colour, no image";
    emblem.setColour (juce::Colour (0xffff8a3d));
    const auto one = emblem.imageAt (1.0f);
    ASSERT_TRUE (one.isValid());
    // The logo's 60 × 50 with 5 px added on each side. The border grows with the scale, so at 2 it
    // adds 20 in all.
    EXPECT_EQ (one.getWidth(), 60 + 10);
    EXPECT_EQ (one.getHeight(), 50 + 10);
    EXPECT_EQ (emblem.imageAt (1.0005f).getPixelData(), one.getPixelData()) << "within 0.001: kept";
    const auto two = emblem.imageAt (2.0f);
    EXPECT_NE (two.getPixelData(), one.getPixelData());
    EXPECT_EQ (two.getWidth(), 120 + 20);
    emblem.setColour (juce::Colours::transparentBlack);
    // Asked at the scale just kept, so an image left over from the earlier colour would show up
    // here.
    EXPECT_FALSE (emblem.imageAt (2.0f).isValid());

    // The sheen: 0x4a36a2 at half the light's level over the logo's light parts.
    juce::Component parent;
    parent.setSize (220, 180);
    parent.addAndMakeVisible (emblem);
    emblem.setBounds (44, 34, 112, 92);
    emblem.setGlow (1.0f);
    settle (emblem);
    const auto image = emblem.createComponentSnapshot (emblem.getLocalBounds());
    qmtest::saveShot (image, "sheen");
    // Half of 255, since the light has settled at 1.
    EXPECT_NEAR (qmtest::peakAlpha (image), 128, 3);
    const auto mask = face::logoMask (1.0f, logoArea);
    for (int y = 0; y < mask.getHeight(); ++y)
        for (int x = 0; x < mask.getWidth(); ++x)
            if (mask.getPixelAt (x, y).getAlpha() == 255)
            {
                // The mask begins at the logo's corner and the snapshot at the emblem's: (60, 50)
                // less (44, 34) is 16 both ways.
                const auto c = image.getPixelAt (x + 16, y + 16);
                EXPECT_TRUE (qmtest::near (c, juce::Colour (0xff4a36a2).withAlpha ((juce::uint8) 128), 4)) << x << ", " << y;
                return;
            }
    ADD_FAILURE() << "the logo has no light part";
}

TEST (LogoMask, OneSlotKeptForTheSameScaleAndRectangle)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Rectangle<float> a (0, 0, 85, 86.5f), b (10, 10, 40, 40);
    const auto first = face::logoMask (1.0f, a);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getFormat(), juce::Image::SingleChannel);
    EXPECT_EQ (first.getWidth(), 85);
    // 86.5 becomes 87 rows, while further down a width of 0.2 becomes 0 and gives no image.
    EXPECT_EQ (first.getHeight(), 87);
    EXPECT_GT (qmtest::peakAlpha (first), 200) << "its light parts opaque";
    EXPECT_EQ (first.getPixelAt (0, 0).getAlpha(), 0) << "the ground transparent";
    EXPECT_EQ (face::logoMask (1.0009f, a).getPixelData(), first.getPixelData());
    const auto other = face::logoMask (1.0f, b);
    // first still holds its pixels, so their address cannot be used again and a different pointer
    // does mean a new rendering.
    EXPECT_NE (other.getPixelData(), first.getPixelData());
    EXPECT_NE (face::logoMask (1.0f, a).getPixelData(), first.getPixelData()) << "taken in turn: rendered again";
    EXPECT_FALSE (face::logoMask (1.0f, { 0, 0, 0.2f, 40 }).isValid()) << "no pixels";
    EXPECT_EQ (face::logoMask (2.0f, b).getWidth(), 80);
}
} // namespace
