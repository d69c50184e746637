// The star field's component and the still sky on snapshots: stars where the projection puts
// them, the gradient's ends, the glow, the bank, the window, the skip at the edges; steps on a
// clock of the test's; the still picture's loading, release and device grid.

#include "VintryTestArt.h"

#include "amps/vintry/Layout.h"
#include "amps/vintry/Space.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::Colour farEnd { 0xff010104 };

/** A glass-sized field whose stars are all parked out of sight but the ones a test places. */
struct Field
{
    vintry::Space space;
    double now = 100.0;

    explicit Field (int w = 838, int h = 148)
    {
        space.clock = [this] { return now; };
        space.setSize (w, h);
        space.setVisible (true);
        for (auto& star : space.field.stars)
            star = { 50.0f, 0.0f, 0.5f, 0.5f };
        for (auto& cloud : space.field.clouds)
            cloud.phase = 0.0f; // no opacity
    }
    /** The centre of the bright ink around a point. */
    juce::Point<float> inkCentre (const juce::Image& image, juce::Point<float> near, int radius = 6, int threshold = 120)
    {
        double sx = 0, sy = 0, sw = 0;
        for (int y = (int) near.y - radius; y <= (int) near.y + radius; ++y)
            for (int x = (int) near.x - radius; x <= (int) near.x + radius; ++x)
                if (image.getBounds().contains (x, y))
                {
                    const auto c = image.getPixelAt (x, y);
                    const int level = c.getRed() + c.getGreen() + c.getBlue();
                    if (level > threshold * 3)
                    {
                        sx += (x + 0.5) * level;
                        sy += (y + 0.5) * level;
                        sw += level;
                    }
                }
        return sw > 0 ? juce::Point<float> ((float) (sx / sw), (float) (sy / sw)) : juce::Point<float> (-1000.0f, -1000.0f);
    }
};

juce::Point<float> headOf (const vintry::Star& s, float hw, float fx, float cy)
{
    return { s.x / s.z * hw + fx, s.y / s.z * hw + cy };
}
} // namespace

TEST (VintrySpace, AStarsHeadAndTailLieWhereTheProjectionPutsThem)
{
    Field f;
    auto& field = f.space.field;
    field.speed = 0.05f;
    field.drift = 0.0f;
    field.stars[0] = { 0.2f, 0.05f, 0.3f, 0.5f };
    field.stars[1] = { -0.15f, -0.04f, 0.4f, 0.05f };
    const float hw = 419.0f, fx = 419.0f, cy = 74.0f;
    auto image = qmtest::snapshot (f.space, "heads");

    for (int i = 0; i < 2; ++i)
    {
        const auto head = headOf (field.stars[(size_t) i], hw, fx, cy);
        const auto ink = f.inkCentre (image, head, 3, 60);
        EXPECT_NEAR (ink.x, head.x, 1.0f) << i;
        EXPECT_NEAR (ink.y, head.y, 1.0f) << i;
    }
    // At speed the first star's streak runs back to where it was: B = 0.13 of its speed ago.
    field.speed = 1.6f;
    image = qmtest::snapshot (f.space, "head-and-tail");
    const auto& s = field.stars[0];
    const float back = s.z + 0.13f * 1.6f;
    const juce::Point<float> tail (s.x / back * hw + fx, s.y / back * hw + cy);
    const auto streak = qmtest::inkBounds (image, juce::Colours::black, 150, juce::Rectangle<int> (419, 0, 419, 148));
    EXPECT_NEAR ((float) streak.getX(), tail.x, 1.5f);
    const auto middle = (tail + headOf (s, hw, fx, cy)) / 2.0f;
    EXPECT_GT (image.getPixelAt ((int) middle.x, (int) middle.y).getBrightness(), 0.5f);
}

TEST (VintrySpace, TheGradientEndsAtTheCornersAndTheGlowLiftsTheCentreAtSpeed)
{
    Field slow;
    slow.space.field.speed = 0.05f;
    const auto still = qmtest::snapshot (slow.space, "no-warp");
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 837, 0 }, { 0, 147 }, { 837, 147 } })
        EXPECT_TRUE (qmtest::colourNear (still, x, y, farEnd, 1));
    EXPECT_TRUE (qmtest::colourNear (still, 419, 74, juce::Colour (0xff070616), 1));

    Field fast;
    fast.space.field.speed = 1.6f;
    const auto glow = qmtest::snapshot (fast.space, "warp");
    const auto centre = glow.getPixelAt (419, 74);
    EXPECT_GT (centre.getRed(), 0x07 + 50);
    EXPECT_GT (centre.getBlue(), 0x16 + 50);
    // The glow fades to nothing 1.4 heights out; the corners keep close to the far end.
    EXPECT_LT (glow.getPixelAt (0, 0).getRed(), 0x01 + 6);
}

TEST (VintrySpace, SteeringTurnsTheStarsAboutTheFocus)
{
    Field f;
    auto& field = f.space.field;
    field.smoother = { 1.0f, 1.0f, 1.0f };
    field.stars[0] = { 0.12f, 0.03f, 0.4f, 0.5f };
    field.stars[1] = { -0.25f, -0.02f, 0.35f, 0.5f };
    const float hw = 419.0f, cy = 74.0f, fx = 419.0f + 0.75f * 148.0f;
    const auto image = qmtest::snapshot (f.space, "banked");
    const auto turn = juce::AffineTransform::rotation (-0.19198623f, fx, cy);
    for (int i = 0; i < 2; ++i)
    {
        const auto turned = headOf (field.stars[(size_t) i], hw, fx, cy).transformedBy (turn);
        const auto ink = f.inkCentre (image, turned, 3, 60);
        EXPECT_NEAR (ink.x, turned.x, 1.0f) << i;
        EXPECT_NEAR (ink.y, turned.y, 1.0f) << i;
    }
}

TEST (VintrySpace, AnEmptyWindowComposesOverTheWholeComponentAndTheEditorsWindowCentresTheFocus)
{
    Field whole;
    whole.space.field.stars[0] = { 0.2f, 0.1f, 0.5f, 0.5f };
    whole.space.setWindow ({});
    EXPECT_EQ (whole.space.composedArea(), whole.space.getLocalBounds().toFloat());
    const auto a = qmtest::snapshot (whole.space, "empty-window");
    whole.space.setWindow (whole.space.getLocalBounds().toFloat());
    const auto b = qmtest::snapshot (whole.space, "whole-window");
    for (int y = 0; y < a.getHeight(); y += 3)
        for (int x = 0; x < a.getWidth(); x += 3)
            ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << ", " << y;

    // The editor's window on a glass-sized field: the windshield's centre.
    const auto& glass = vintry::layout::glass;
    const auto& shield = vintry::layout::windshield;
    Field editor ((int) glass.getWidth(), (int) glass.getHeight());
    editor.space.setWindow (shield - glass.getPosition());
    editor.space.field.stars[0] = { 0.0f, 0.0f, 0.35f, 0.5f };
    const auto image = qmtest::snapshot (editor.space, "editor-window");
    const auto ink = editor.inkCentre (image, { 684.0f, 136.0f }, 3, 60);
    EXPECT_NEAR (ink.x, shield.getCentreX() - glass.getX(), 1.0f);
    EXPECT_NEAR (ink.y, shield.getCentreY() - glass.getY(), 1.0f);
}

TEST (VintrySpace, AStarOutsideTheBoundsGrownByFourIsSkipped)
{
    Field f (400, 100);
    auto& field = f.space.field;
    const float hw = 200.0f, fx = 200.0f;
    const float z = 0.5f;
    // Heads at x = 403.5 (inside the margin) and 404.5 (outside), and above the top by 3 and 5.
    field.stars[0] = { (403.5f - fx) / hw * z, 0.0f, z, 0.5f };
    field.stars[1] = { (404.5f - fx) / hw * z, 0.0f, z, 0.5f };
    field.stars[2] = { 0.0f, (-3.0f - 50.0f) / hw * z, z, 0.5f };
    field.stars[3] = { 0.0f, (-5.0f - 50.0f) / hw * z, z, 0.5f };
    qmtest::snapshot (f.space, "edges");
    EXPECT_EQ (f.space.starsPainted, 2);
}

TEST (VintrySpace, StepsComeAtMost62ASecondOnlyWhileVisibleAndClampedAfterAPause)
{
    Field f;
    auto& space = f.space;
    space.drive = 1.0f;
    const auto speedAfter = [] (float speed, float dt) { return speed + (1.0f - std::exp (-dt / 0.9f)) * (1.6f - speed); };

    space.step(); // the first step only starts the clock
    EXPECT_EQ (space.field.speed, 0.04f);
    f.now += 0.01;
    space.step(); // closer than 1/62 s: nothing
    EXPECT_EQ (space.field.speed, 0.04f);
    f.now += 0.01;
    space.step();
    EXPECT_NEAR (space.field.speed, speedAfter (0.04f, 0.02f), 1e-6f);

    const float before = space.field.speed;
    space.setVisible (false);
    f.now += 1.0;
    space.step();
    EXPECT_EQ (space.field.speed, before);
    f.now += 1.0;
    space.setVisible (true);
    space.step(); // two seconds since the last: clamped to 0.05
    EXPECT_NEAR (space.field.speed, speedAfter (before, 0.05f), 1e-6f);

    // A clock running backwards advances nothing (and waits until it has caught up).
    const float now = space.field.speed;
    f.now -= 5.0;
    space.step();
    EXPECT_EQ (space.field.speed, now);
}

TEST (VintrySpace, ScreenshotsAfterTwoSecondsOfFlight)
{
    for (const auto& [drive, name] : { std::pair { 0.0f, "star-field-clean" }, { 1.0f, "star-field-hi-gain" } })
    {
        vintry::Space space;
        double now = 10.0;
        space.clock = [&now] { return now; };
        space.setSize (838, 148);
        space.setVisible (true);
        space.drive = drive;
        for (int i = 0; i < 121; ++i, now += 1.0 / 60.0)
            space.step();
        const auto image = qmtest::snapshot (space, name);
        // Stars drawn, and at HI-GAIN the glow at the focus.
        EXPECT_GT (space.starsPainted, 40);
        if (drive > 0.5f)
        {
            EXPECT_GT (image.getPixelAt (419, 74).getBlue(), 60);
        }
    }
}

namespace
{
struct StillFolder : vintrytest::ArtFolder
{
    void writeStill (const char* name, juce::Colour colour, int w = 100, int h = 40)
    {
        auto image = vintrytest::solid (w, h, colour);
        image.clear ({ 0, 0, 8, h }, juce::Colours::white); // a bright first column block
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.95f);
        juce::MemoryOutputStream out;
        ASSERT_TRUE (jpeg.writeImageToStream (image.convertedToFormat (juce::Image::RGB), out));
        vintrytest::writeBytes (art.getChildFile (name), out.getData(), out.getDataSize());
    }
};

/** The component painted into an image at a scale, inside a parent at an offset. */
juce::Image paintAt (juce::Component& parent, float scale, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    parent.paintEntireComponent (g, false);
    return image;
}
} // namespace

TEST (VintryStillSky, ShowsTheChannelsPictureOrItsFillAndGivesThePicturesBackWhenHidden)
{
    StillFolder folder;
    folder.writeStill ("sky-hi-gain.jpg", juce::Colour (0xffc03020));
    folder.writeStill ("sky-crunch.jpg", juce::Colour (0xff20a040));
    vintrytest::writeBytes (folder.art.getChildFile ("sky-edge.jpg"), "not a jpeg", 10);

    vintry::StillSky sky;
    sky.setSize (100, 40);
    sky.setVisible (true);
    sky.setChannel (7);
    auto image = qmtest::snapshot (sky, "channel-7");
    EXPECT_TRUE (qmtest::colourNear (image, 60, 20, juce::Colour (0xffc03020), 12));

    sky.setChannel (1); // corrupt: the fill alone
    image = qmtest::snapshot (sky, "corrupt");
    EXPECT_TRUE (qmtest::colourNear (image, 60, 20, farEnd, 0));
    sky.setChannel (0); // missing
    image = qmtest::snapshot (sky, "missing");
    EXPECT_TRUE (qmtest::colourNear (image, 60, 20, farEnd, 0));

    sky.setChannel (2);
    image = qmtest::snapshot (sky, "still-crunch");
    EXPECT_TRUE (qmtest::colourNear (image, 60, 20, juce::Colour (0xff20a040), 12));
    EXPECT_TRUE (sky.holdsPicture());

    // Hidden it lets both pictures go; shown again it reads the folder anew.
    sky.setVisible (false);
    EXPECT_FALSE (sky.holdsPicture());
    folder.writeStill ("sky-crunch.jpg", juce::Colour (0xff2040c0));
    sky.setVisible (true);
    image = qmtest::snapshot (sky, "reloaded");
    EXPECT_TRUE (qmtest::colourNear (image, 60, 20, juce::Colour (0xff2040c0), 12));
}

TEST (VintryStillSky, ResampledOncePerDeviceSizeWithItsCornerOnTheDeviceGrid)
{
    StillFolder folder;
    folder.writeStill ("sky-clean.jpg", juce::Colour (0xff101060), 200, 80);

    juce::Component top;
    top.setSize (120, 60);
    vintry::StillSky sky;
    top.addAndMakeVisible (sky);
    sky.setBounds (0, 0, 80, 32);

    auto image = paintAt (top, 1.25f, 150, 75);
    EXPECT_EQ (sky.resamples, 1);
    image = paintAt (top, 1.25f, 150, 75);
    EXPECT_EQ (sky.resamples, 1);
    // The picture's bright first columns from device x 0: 8 of 200 columns over 100 device pixels.
    EXPECT_GT (image.getPixelAt (0, 20).getBrightness(), 0.9f);
    EXPECT_GT (image.getPixelAt (3, 20).getBrightness(), 0.9f);
    EXPECT_LT (image.getPixelAt (6, 20).getBrightness(), 0.5f);
    EXPECT_GT (image.getPixelAt (99, 20).getBlue(), 0x40);
    EXPECT_EQ (image.getPixelAt (100, 20).getAlpha(), 0); // nothing past the component

    // At an offset of 3 units the corner stands at 3.75 device pixels and is put on 4.
    sky.setTopLeftPosition (3, 0);
    image = paintAt (top, 1.25f, 150, 75);
    EXPECT_EQ (sky.resamples, 1) << "the same device size needs no new picture";
    EXPECT_GT (image.getPixelAt (4, 20).getBrightness(), 0.9f);
    EXPECT_LT (image.getPixelAt (2, 20).getAlpha(), 10);

    sky.setSize (96, 32);
    paintAt (top, 1.25f, 150, 75);
    EXPECT_EQ (sky.resamples, 2);
}
