// The channel lever: label clicks, grip drags with their snap and release, the column test,
// and its pixels: the chosen detent lit, the handle growing along the slot with its shaft on
// the slot's line, the grey capsule without the grip picture.

#include "amps/vintry/Lever.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const juce::Colour orange { 0xffff8a3d }, gripColour { 0xff20c0e0 }, shaftColour { 0xffe020c0 };

/** A lever whose callbacks are written down. */
struct Recorded
{
    vintry::CockpitArt art;
    vintry::Lever lever { art };
    std::vector<int> detents;
    int releases = 0, moves = 0;

    Recorded()
    {
        lever.setSize (295, 217);
        lever.onDetent = [this] (int d) { detents.push_back (d); };
        lever.onRelease = [this] { ++releases; };
        lever.onMove = [this] (float) { ++moves; };
    }
    void press (float x, float y) { lever.mouseDown (qmtest::mouseAt (lever, { x, y }, qmtest::leftButton)); }
    void drag (float x, float y) { lever.mouseDrag (qmtest::mouseAt (lever, { x, y }, qmtest::leftButton)); }
    void release (float x, float y) { lever.mouseUp (qmtest::mouseAt (lever, { x, y })); }
};

TEST (VintryLever, LabelClicksPickTheNearestDetentAndStartNoDrag)
{
    const struct
    {
        float y;
        int detent;
    } cases[] = { { 115.0f, 2 }, { 300.0f, 3 }, { 0.0f, 0 }, { 157.5f, 2 } }; // 157.5: exactly 2.5, to even
    Recorded r;
    int previous = 0;
    for (const auto& c : cases)
    {
        r.detents.clear();
        r.press (200.0f, c.y);
        EXPECT_EQ (r.lever.getDetent(), c.detent) << c.y;
        EXPECT_EQ (r.lever.getGlide().target, (float) c.detent) << c.y;
        EXPECT_FALSE (r.lever.isDragging()) << c.y;
        EXPECT_TRUE (r.lever.isTimerRunning()) << c.y;
        EXPECT_EQ (r.detents, c.detent == previous ? std::vector<int> {} : std::vector<int> { c.detent }) << c.y;
        r.release (200.0f, c.y);
        EXPECT_EQ (r.releases, 0) << c.y;
        previous = c.detent;
    }
}

TEST (VintryLever, GripPressesJumpOrKeepTheirOffsetDragsSnapAndReleaseReportsOnce)
{
    // 40 px below the handle: it jumps to the pointer, 0.93 of a detent on, and snaps there.
    {
        Recorded r;
        r.press (60.0f, 50.0f + 40.0f);
        EXPECT_TRUE (r.lever.isDragging());
        EXPECT_EQ (r.lever.handlePosition(), 1.0f);
        EXPECT_EQ (r.detents, std::vector<int> { 1 });
    }
    // 20 px below: the handle stays where it was grabbed and follows the pointer from there.
    Recorded r;
    r.press (60.0f, 70.0f);
    EXPECT_TRUE (r.lever.isDragging());
    EXPECT_EQ (r.lever.handlePosition(), 0.0f);
    EXPECT_TRUE (r.detents.empty());

    // 0.21 from detent 1 snaps onto it and reports during the drag; 0.23 does not snap.
    const int movesBefore = r.moves;
    r.drag (60.0f, 70.0f + 43.0f * 1.21f);
    EXPECT_EQ (r.lever.handlePosition(), 1.0f);
    EXPECT_EQ (r.detents, std::vector<int> { 1 });
    r.drag (60.0f, 70.0f + 43.0f * 1.77f);
    EXPECT_NEAR (r.lever.handlePosition(), 1.77f, 1.0e-4f);
    EXPECT_EQ (r.detents, std::vector<int> { 1 });
    EXPECT_GE (r.moves, movesBefore + 2);

    // Release: the nearest detent, reported, then onRelease once.
    r.release (60.0f, 70.0f + 43.0f * 1.77f);
    EXPECT_FALSE (r.lever.isDragging());
    EXPECT_EQ (r.lever.getDetent(), 2);
    EXPECT_EQ (r.detents, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (r.releases, 1);
    r.release (60.0f, 10.0f);
    EXPECT_EQ (r.releases, 1);
}

TEST (VintryLever, GeometryAndColumns)
{
    Recorded r;
    for (int d = 0; d < 4; ++d)
    {
        EXPECT_EQ (vintry::Lever::positionToY ((float) d), 50.0f + 43.0f * (float) d);
        EXPECT_EQ (vintry::Lever::yToPosition (50.0f + 43.0f * (float) d), (float) d);
    }
    EXPECT_EQ (vintry::Lever::yToPosition (-100.0f), 0.0f);
    EXPECT_EQ (vintry::Lever::yToPosition (900.0f), 3.0f);
    EXPECT_EQ (r.lever.detentAt ({ 117.9f, 93.0f }), -1);
    EXPECT_EQ (r.lever.detentAt ({ 118.0f, 93.0f }), 1);
    EXPECT_EQ (r.lever.detentAt ({ 250.0f, 1000.0f }), 3);
    EXPECT_EQ (r.lever.detentAt ({ 250.0f, 71.5f }), 0); // 0.5 to even
}

juce::Rectangle<int> inkOf (const juce::Image& image, juce::Colour colour, int tolerance = 24)
{
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (qmtest::near (image.getPixelAt (x, y), colour, tolerance))
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    return right < left ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

// A grip of the art's proportions: its shaft a stripe at 0.6297 of its width.
juce::Image gripPicture()
{
    juce::Image image (juce::Image::ARGB, 920, 360, true);
    juce::Graphics g (image);
    g.setColour (gripColour);
    g.fillRect (0, 0, 920, 360);
    g.setColour (shaftColour);
    g.fillRect (juce::Rectangle<float> (920.0f * 0.62974685f - 20.0f, 0.0f, 40.0f, 360.0f));
    return image;
}

TEST (VintryLever, ChosenDetentLitHandleGrowsShaftOnTheSlot)
{
    Recorded r;
    r.art.throttleGrip = gripPicture();
    r.lever.setDetent (2, false, false);
    const auto shot = qmtest::snapshot (r.lever, "detent-2");
    for (int d = 0; d < 4; ++d)
    {
        const int y = 50 + 43 * d;
        const auto lamp = shot.getPixelAt (126, y);
        if (d == 2)
        {
            EXPECT_TRUE (qmtest::near (lamp, orange, 8)) << d;
        }
        else
        {
            EXPECT_TRUE (qmtest::near (lamp, juce::Colour (0xff3a2a22), 8)) << d;
        }
        // The label's strongest pixel: full orange, or the lilac at 0xbf.
        int peak = 0;
        juce::Colour strongest;
        for (int py = y - 14; py < y + 14; ++py)
            for (int px = 136; px < 290; ++px)
                if (const auto c = shot.getPixelAt (px, py); c.getAlpha() > peak)
                {
                    peak = c.getAlpha();
                    strongest = c;
                }
        if (d == 2)
        {
            EXPECT_EQ (peak, 255) << d;
            EXPECT_TRUE (qmtest::near (strongest, orange, 24)) << d;
        }
        else
        {
            EXPECT_NEAR (peak, 0xbf, 2) << d;
            EXPECT_TRUE (qmtest::near (strongest.withAlpha ((juce::uint8) 255), juce::Colour (0xffb9a6ff), 24)) << d;
        }
    }

    // The handle: 92 wide at detent 0, 5 % wider a detent, its shaft on x 76.
    for (const auto& [detent, width] : { std::pair { 0, 92.0f }, std::pair { 3, 105.8f } })
    {
        r.lever.setDetent (detent, false, false);
        const auto frame = qmtest::snapshot (r.lever, "handle-" + juce::String (detent));
        const auto grip = inkOf (frame, gripColour).getUnion (inkOf (frame, shaftColour));
        EXPECT_NEAR ((float) grip.getWidth(), width, 1.0f) << detent;
        EXPECT_NEAR (grip.toFloat().getCentreY(), 50.0f + 43.0f * (float) detent, 1.0f) << detent;
        EXPECT_NEAR (inkOf (frame, shaftColour).toFloat().getCentreX(), 76.0f, 1.0f) << detent;
        EXPECT_NEAR ((float) grip.getHeight(), width * 360.0f / 920.0f, 1.5f) << detent;
    }
}

TEST (VintryLever, WithoutTheGripPictureAGreyCapsule)
{
    Recorded r;
    r.lever.setDetent (1, false, false);
    const auto shot = qmtest::snapshot (r.lever, "no-grip");
    const auto capsule = inkOf (shot, juce::Colour (0xff555555), 6);
    EXPECT_NEAR ((float) capsule.getHeight(), 26.0f, 1.0f);
    EXPECT_NEAR ((float) capsule.getWidth(), 96.6f, 2.0f); // less the rounded ends' partial pixels
    EXPECT_NEAR (capsule.toFloat().getCentreY(), 93.0f, 1.0f);
    EXPECT_NEAR ((float) capsule.getX(), 76.0f - 96.6f * 0.63f, 1.0f);
    qmtest::saveShot (shot, "lever");
}
} // namespace
