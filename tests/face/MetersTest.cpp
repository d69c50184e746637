// The segment meter and the lamp: their levels tick by tick, their drawing by pixels, and the
// lamp's envelope on an injected clock.

#include "face/Meters.h"

#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
// Both components are driven by hand here: a test changes the level its callback returns, calls
// timerCallback() and then reads the shown level or the drawn pixels. A new level therefore has no
// effect until the next tick. The colours are the three zones of the meter's scale from the bottom
// up, and the lamp test borrows red.
const juce::Colour violet (0xff9778ff), orange (0xffff8a3d), red (0xffff4646);

// The snapshot covers the whole component at scale 1, so pixel positions in the tests are the
// component's own coordinates.
juce::Image drawn (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds());
}

/** Ticks until the shown level stops moving (at most n). */
void settle (face::SegmentMeter& meter, int n = 200)
{
    // All n ticks run. At 1.3 dB a tick, 200 of them cover 260 dB; the fall from 12 to -27 below
    // needs 30.
    for (int i = 0; i < n; ++i)
        meter.timerCallback();
}

TEST (SegmentMeter, SegmentsLightBottomUpInTheirZoneColours)
{
    // Declared first so that it is destroyed last: JUCE must be up for as long as a component or
    // its timer lives.
    juce::ScopedJuceInitialiser_GUI gui;
    float level = -90.0f;
    face::SegmentMeter meter ([&] { return level; });
    // Both start true, so the check passes only if the meter itself reports false for each.
    bool self = true, children = true;
    meter.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "takes no clicks";
    EXPECT_TRUE (meter.isTimerRunning());
    meter.setSize (40, 288); // d = 260: segments 10 px apart
    // Centre of segment i, counted from the bottom with a 14 px margin: segment 0 is at y = 269,
    // segment 25 at y = 19.
    const auto segmentAt = [] (int i) { return juce::Point<int> (20, (int) (14.0f + 260.0f - ((float) i + 0.5f) * 10.0f)); };
    // The zone follows the height of the segment's middle: 0 to 20 are violet, 21 to 23 orange
    // (21.5 / 26 = 0.827), 24 and 25 red (24.5 / 26 = 0.942).
    const auto zone = [] (int i) {
        const float h = ((float) i + 0.5f) / 26.0f;
        return h > 0.94f ? red : h > 0.8f ? orange
                                          : violet;
    };
    // The ends of the scale, a value beyond each end to show the clamping, and the middle. Coming
    // after 12, -27 is reached by falling, not by a jump.
    for (float dB : { -60.0f, -75.0f, 6.0f, 12.0f, -27.0f })
    {
        SCOPED_TRACE (dB);
        level = dB;
        settle (meter);
        const auto image = drawn (meter);
        const float f = juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 66.0f);
        for (int i = 0; i < 26; ++i)
        {
            // A segment lights once the level reaches its middle: at -27 dB f is 0.5, so segment
            // 12 (0.481) is lit and 13 (0.519) is not.
            const bool lit = ((float) i + 0.5f) / 26.0f <= f;
            const auto p = segmentAt (i);
            EXPECT_TRUE (qmtest::colourNear (image, p.x, p.y, lit ? zone (i) : zone (i).withAlpha ((juce::uint8) 0x1a), lit ? 2 : 8)) << i; // faint pixels read back coarsely
        }
        if (dB == -27.0f)
            qmtest::saveShot (image, "bars");
    }
}

TEST (SegmentMeter, AWellWiderThanTallReadsFromTheLeft)
{
    juce::ScopedJuceInitialiser_GUI gui;
    float level = -27.0f; // half way up the meter's 66 dB
    face::SegmentMeter meter ([&] { return level; });
    meter.setSize (288, 12); // the upright drawing turned: d = 260 along x, segments 10 px apart
    settle (meter);
    const auto image = drawn (meter);
    const float f = (level + 60.0f) / 66.0f;
    for (int i = 0; i < 26; ++i)
    {
        const bool lit = ((float) i + 0.5f) / 26.0f <= f;
        const int x = (int) (14.0f + ((float) i + 0.5f) * 10.0f);
        // The threshold lies between an opaque lit segment and an unlit one, which is still drawn
        // at alpha 0x1a.
        EXPECT_EQ (image.getPixelAt (x, 6).getAlpha() > 0xc0, lit) << i;
    }
    qmtest::saveShot (image, "across");
}

TEST (SegmentMeter, APeakFalls13TenthsOfADecibelATickUntilItMeetsTheLevel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    float level = 0.0f;
    face::SegmentMeter meter ([&] { return level; });
    meter.timerCallback();
    EXPECT_EQ (meter.shownDb(), 0.0f) << "a rise shows at once";
    level = -20.0f;
    // Fifteen ticks fall 19.5 dB; a full sixteenth step would overshoot to -20.8, so the meter
    // must stop at the level.
    for (int tick = 1; tick <= 15; ++tick)
    {
        meter.timerCallback();
        EXPECT_NEAR (meter.shownDb(), -1.3f * (float) tick, 1e-4f) << tick;
    }
    meter.timerCallback();
    EXPECT_EQ (meter.shownDb(), -20.0f) << "meets the level";
    meter.timerCallback();
    EXPECT_EQ (meter.shownDb(), -20.0f);
    // Moves of 0.05 dB or less are not taken (and so ask no repaint).
    level = -19.95f;
    meter.timerCallback();
    EXPECT_EQ (meter.shownDb(), -20.0f);
    level = -19.9f;
    meter.timerCallback();
    EXPECT_EQ (meter.shownDb(), -19.9f);

    // With no level callback the meter rests at -90 dB, below the -60 dB foot of the scale, so its
    // fill is 0.
    face::SegmentMeter silent ({});
    settle (silent, 5);
    EXPECT_EQ (silent.shownDb(), -90.0f);
    EXPECT_EQ (silent.fill(), 0.0f);
}

TEST (SegmentMeter, DotModeDrawsTheShareOfItsDots)
{
    juce::ScopedJuceInitialiser_GUI gui;
    float level = 6.0f;
    face::SegmentMeter meter ([&] { return level; });
    meter.setSize (20, 200);
    meter.setDots (10, 8.0f);
    // Ten dots share 200 px, 20 px each: dot 0 is centred at y = 190, dot 9 at y = 10. Each call
    // draws afresh, so it counts what the last tick left.
    const auto dotsLit = [&] {
        const auto image = drawn (meter);
        int n = 0;
        for (int k = 0; k < 10; ++k)
            n += image.getPixelAt (10, (int) (200.0f - ((float) k + 0.5f) * 20.0f)).getAlpha() > 200 ? 1 : 0;
        return n;
    };
    settle (meter);
    EXPECT_EQ (dotsLit(), 10);
    qmtest::saveShot (drawn (meter), "dots");
    const auto image = drawn (meter);
    EXPECT_TRUE (qmtest::colourNear (image, 10, 10, red, 4)) << "the top dot";
    EXPECT_TRUE (qmtest::colourNear (image, 10, 30, orange, 4)) << "the ninth: 9 / 10 > 0.8";
    EXPECT_TRUE (qmtest::colourNear (image, 10, 190, violet, 4));
    level = -60.0f;
    settle (meter);
    EXPECT_EQ (dotsLit(), 0);
    // Unlike unlit segments, unlit dots leave no faint trace.
    EXPECT_EQ (qmtest::peakAlpha (drawn (meter)), 0);
    level = -27.0f; // half: dots 0 … 4
    settle (meter);
    EXPECT_EQ (dotsLit(), 5);
}

// The callbacks capture this, so a ClockedLamp must stay where it was built and not be copied or
// moved. Times are in milliseconds.
struct ClockedLamp
{
    double now = 10000.0;
    float level = 0.0f;
    face::Lamp lamp;
    ClockedLamp (double hold, double fade, const juce::Image* art = nullptr) : lamp (
        art, [this] { return level; }, hold, fade)
    {
        lamp.clock = [this] { return now; };
    }
    // One tick at the given time. Set level before calling, since the lamp reads it during the
    // tick.
    float at (double ms)
    {
        now = ms;
        lamp.timerCallback();
        return lamp.shownLevel();
    }
};

TEST (Lamp, APeakHoldsThenFadesLinearlyAndANewPeakRestartsTheHold)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ClockedLamp c (1000.0, 500.0);
    bool self = true, children = true;
    c.lamp.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "takes no clicks";
    c.level = 1.0f;
    EXPECT_EQ (c.at (10000.0), 1.0f);
    c.level = 0.0f;
    EXPECT_EQ (c.at (10500.0), 1.0f);
    EXPECT_EQ (c.at (11000.0), 1.0f) << "the whole hold";
    // The fade counts from the end of the hold at 11000: 250 of 500 ms leaves 0.5, 400 ms leaves
    // 0.2.
    EXPECT_NEAR (c.at (11250.0), 0.5f, 0.01f) << "half way through the fade";
    EXPECT_NEAR (c.at (11400.0), 0.2f, 0.01f);
    EXPECT_EQ (c.at (11500.0), 0.0f);
    EXPECT_EQ (c.at (12000.0), 0.0f);

    c.level = 0.8f;
    EXPECT_NEAR (c.at (13000.0), 0.8f, 1e-6f);
    c.level = 0.0f;
    EXPECT_NEAR (c.at (13600.0), 0.8f, 1e-6f);
    c.level = 0.8f; // at the held peak again: the hold starts anew
    c.at (13900.0);
    c.level = 0.0f;
    // The peak seen again at 13900 holds until 14900. Counted from 13000, the fade would already
    // have ended at 14500.
    EXPECT_NEAR (c.at (14800.0), 0.8f, 1e-6f);
    EXPECT_NEAR (c.at (15150.0), 0.4f, 0.01f);
}

TEST (Lamp, AFadeOfNothingIsOneMillisecondAndSmallMovesAreNotTaken)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ClockedLamp c (100.0, 0.0);
    EXPECT_EQ (c.lamp.fadeTime(), 1.0);
    c.level = 1.0f;
    c.at (10000.0);
    c.level = 0.0f;
    EXPECT_EQ (c.at (10100.0), 1.0f);
    // The 1 ms fade begins at 10100, so half a millisecond later half the level remains.
    EXPECT_NEAR (c.at (10100.5), 0.5f, 0.01f);
    EXPECT_EQ (c.at (10101.0), 0.0f);

    ClockedLamp d (0.0, 1.0);
    d.level = 0.3f;
    EXPECT_NEAR (d.at (20000.0), 0.3f, 1e-6f);
    d.level = 0.305f;
    EXPECT_NEAR (d.at (20010.0), 0.3f, 1e-6f) << "within 0.01: not taken";
    d.level = 0.32f;
    EXPECT_NEAR (d.at (20020.0), 0.32f, 1e-6f);
    // A fresh lamp, because the exception is for moves from or to zero: 0.004 is under the 0.01
    // step, yet it must show, and must go out fully.
    ClockedLamp e (0.0, 1.0);
    e.level = 0.004f;
    EXPECT_NEAR (e.at (30000.0), 0.004f, 1e-6f) << "from zero: taken";
    e.level = 0.0f;
    EXPECT_EQ (e.at (30100.0), 0.0f) << "to zero: taken";
}

TEST (Lamp, DrawnJewelOrPictureAtItsLevel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ClockedLamp bare (100.0, 100.0);
    bare.lamp.setSize (30, 30);
    // Full level, so that the empty drawing can't be put down to a dark lamp.
    bare.level = 1.0f;
    bare.at (10000.0);
    EXPECT_EQ (qmtest::peakAlpha (drawn (bare.lamp)), 0) << "no picture and no size";

    ClockedLamp jewel (100.0, 100.0);
    jewel.lamp.setSize (40, 40);
    jewel.lamp.size = 30.0f;
    jewel.lamp.colour = red;
    const auto dark = drawn (jewel.lamp);
    EXPECT_TRUE (qmtest::colourNear (dark, 20, 20, juce::Colour (0xff070709), 2));
    // The 30 px jewel is centred in 40 px, so its radius is 15; this corner pixel lies about 25 px
    // from the centre.
    EXPECT_EQ (dark.getPixelAt (2, 2).getAlpha(), 0);
    jewel.level = 1.0f;
    jewel.at (10000.0);
    const auto lit = drawn (jewel.lamp);
    qmtest::saveShot (lit, "jewel");
    EXPECT_TRUE (qmtest::colourNear (lit, 20, 20, red, 2));

    // Opaque white, so the alpha drawn is the lamp's level alone: 0.5 gives about 128. At 10 px it
    // is half the lamp's width, so both far corners are covered only if it is stretched.
    juce::Image art (juce::Image::ARGB, 10, 10, true);
    art.clear (art.getBounds(), juce::Colours::white);
    ClockedLamp pictured (100.0, 100.0, &art);
    pictured.lamp.setSize (20, 20);
    EXPECT_EQ (qmtest::peakAlpha (drawn (pictured.lamp)), 0) << "nothing at 0";
    pictured.level = 0.5f;
    pictured.at (10000.0);
    const auto half = drawn (pictured.lamp);
    EXPECT_NEAR (qmtest::peakAlpha (half), 128, 2);
    EXPECT_NEAR (half.getPixelAt (0, 0).getAlpha(), 128, 2) << "stretched over the bounds";
    EXPECT_NEAR (half.getPixelAt (19, 19).getAlpha(), 128, 2);
}
} // namespace
