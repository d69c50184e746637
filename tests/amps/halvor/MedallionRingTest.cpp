// The medallion ring round the centre instrument: its glow's spring against the continuous
// solution, its timer stepped by hand, its pixels, and its place on a real CorvaneAmp editor.

#include "EditorRig.h"

#include "amps/halvor/MedallionRing.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using halvor::MedallionRing;

// The continuous spring x'' = k (1 - x) - c x' from rest at 0: the first time it reaches 0.95,
// from the closed form of an overdamped oscillator (220 and 30 give a damping ratio of 1.011).
double continuousRise (double k, double c)
{
    const double s = std::sqrt (c * c / 4.0 - k);
    const double r1 = -c / 2.0 + s, r2 = -c / 2.0 - s;
    const auto x = [&] (double t) { return 1.0 + (r2 * std::exp (r1 * t) - r1 * std::exp (r2 * t)) / (r1 - r2); };
    double t = 0.0;
    while (x (t) < 0.95)
        t += 1.0e-5;
    return t;
}

TEST (MedallionRing, GlowRisesAsItsTimerStepsIt)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MedallionRing ring;
    EXPECT_EQ (ring.getBounds(), juce::Rectangle<int> (766, 507, 140, 140));
    bool self = true, children = true;
    ring.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
    EXPECT_FLOAT_EQ (ring.glow.stiffness, 220.0f);
    EXPECT_FLOAT_EQ (ring.glow.damping, 30.0f);
    EXPECT_FALSE (ring.isTimerRunning());

    // The web export's rise time is what the timer's own steps give.
    ring.setTarget (1.0f);
    EXPECT_TRUE (ring.isTimerRunning());
    int ticks = 0;
    while (ring.glow.position < 0.95f && ticks < 1000)
    {
        ring.timerCallback();
        ++ticks;
    }
    EXPECT_FLOAT_EQ (ring.riseTime(), (float) ticks / 60.0f);
    // Within a step or two of the continuous spring's (0.32 s).
    EXPECT_NEAR (ring.riseTime(), continuousRise (220.0, 30.0), 2.0 / 60.0);

    // The timer runs only while the glow moves.
    while (ring.isTimerRunning() && ticks < 1000)
    {
        ring.timerCallback();
        ++ticks;
    }
    EXPECT_FALSE (ring.isTimerRunning());
    EXPECT_FLOAT_EQ (ring.glow.position, 1.0f);
    ring.setTarget (0.0f);
    EXPECT_TRUE (ring.isTimerRunning());

    // A spring too stiff to matter reaches 0.95 in one step; one that never does stops at 5 s.
    ring.glow.stiffness = 3600.0f;
    ring.glow.damping = 60.0f;
    EXPECT_FLOAT_EQ (ring.riseTime(), 1.0f / 60.0f);
    ring.glow.stiffness = 0.0f;
    EXPECT_FLOAT_EQ (ring.riseTime(), 5.0f);
}

TEST (MedallionRing, ACircleOfDiameter123RoundTheHub)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MedallionRing ring;
    ring.colour = juce::Colour (0xccff8a3d);
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = ring.image (scale);
        ASSERT_EQ (image.getWidth(), juce::roundToInt (140 * scale));
        ASSERT_EQ (image.getHeight(), juce::roundToInt (140 * scale));
        // On the circle (radius 61.5 about (70, 70)) the accent; the hub and the corners clear.
        for (const float degrees : { 0.0f, 45.0f, 100.0f, 200.0f, 300.0f })
        {
            const float a = juce::degreesToRadians (degrees);
            const int x = (int) std::floor ((70.0f + 61.5f * std::sin (a)) * scale);
            const int y = (int) std::floor ((70.0f - 61.5f * std::cos (a)) * scale);
            const auto c = image.getPixelAt (x, y);
            EXPECT_GT (c.getAlpha(), 90) << degrees << " at scale " << scale;
            EXPECT_GT (c.getRed(), c.getBlue()) << "the accent is orange";
        }
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (70 * scale), juce::roundToInt (70 * scale)).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (40 * scale), juce::roundToInt (70 * scale)).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 2, image.getHeight() - 2).getAlpha(), 0);
        // The stroke itself (its soft glow is fainter): 123 across, centred on the hub.
        int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 110)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
        EXPECT_NEAR ((left + right + 1) / 2.0f, 70.0f * scale, 1.0f);
        EXPECT_NEAR ((top + bottom + 1) / 2.0f, 70.0f * scale, 1.0f);
        EXPECT_NEAR ((float) (right + 1 - left), 123.0f * scale, 2.0f + 2.0f * scale);
    }

    // Unlit (glow under 0.004) it paints nothing; half lit, less than lit.
    const auto painted = [&] (float glow) {
        ring.glow.position = glow;
        juce::Image image (juce::Image::ARGB, 140, 140, true);
        juce::Graphics g (image);
        ring.paint (g);
        return qmtest::peakAlpha (image);
    };
    EXPECT_EQ (painted (0.003f), 0);
    EXPECT_LT (painted (0.5f), painted (1.0f));
    EXPECT_EQ (painted (1.0f), painted (1.5f)) << "the glow's overshoot is clamped";
}

TEST (MedallionRing, OnTheCorvaneEditorItLetsClicksThrough)
{
    qmtest::CorvaneRig rig;
    auto& e = rig.open();
    EXPECT_EQ (e.medallion.getParentComponent(), &e.stage());
    EXPECT_EQ (e.medallion.getBounds(), juce::Rectangle<int> (766, 507, 140, 140));
    EXPECT_EQ (e.medallion.getComponentID(), "medallion");
    EXPECT_EQ (e.medallion.colour, juce::Colour (0xccff8a3d));
    EXPECT_TRUE (e.medallion.isVisible());
    // A press on the hub reaches the stage, not the ring.
    EXPECT_EQ (e.stage().getComponentAt (836, 577), &e.stage());
    EXPECT_LT (e.stage().getIndexOfChildComponent (&e.medallion), e.stage().getIndexOfChildComponent (&e.nameTag()))
        << "the name tag stays on top";
}
} // namespace
