#include "amps/halvor/MedallionRing.h"

#include "face/Draw.h"

#include <algorithm>

namespace halvor
{
namespace
{
constexpr float stepSeconds = 1.0f / 60.0f;
constexpr float diameter = 123.0f;
// The hub, in the ring's own coordinates.
constexpr float centreX = 836.0f - 766.0f, centreY = 577.0f - 507.0f;
// Below this the ring would not change a pixel.
constexpr float faintest = 0.004f;
} // namespace

MedallionRing::MedallionRing()
{
    glow.stiffness = 220.0f;
    glow.damping = 30.0f;
    setInterceptsMouseClicks (false, false);
    setBounds (766, 507, 140, 140);
}

MedallionRing::~MedallionRing() { stopTimer(); }

void MedallionRing::setTarget (float x)
{
    glow.target = x;
    // Started again while running, the timer would wait afresh: pointer moves faster than
    // 16 ms would hold the glow still.
    if (! isTimerRunning())
        startTimer (16);
}

void MedallionRing::timerCallback()
{
    if (! glow.step (stepSeconds))
        stopTimer();
    repaint();
}

void MedallionRing::paint (juce::Graphics& g)
{
    const float a = std::clamp (glow.position, 0.0f, 1.0f);
    if (a >= faintest)
        drawRing (g, a);
}

void MedallionRing::drawRing (juce::Graphics& g, float a) const
{
    juce::Path ring;
    ring.addEllipse (centreX - diameter / 2, centreY - diameter / 2, diameter, diameter);
    face::glowStroke (g, ring, colour.withMultipliedAlpha (std::clamp (a, 0.0f, 1.0f)));
}

juce::Image MedallionRing::image (float scale) const
{
    juce::Image out (juce::Image::ARGB, std::max (1, juce::roundToInt ((float) getWidth() * scale)),
                     std::max (1, juce::roundToInt ((float) getHeight() * scale)), true);
    juce::Graphics g (out);
    g.addTransform (juce::AffineTransform::scale (scale));
    drawRing (g, 1.0f);
    return out;
}

float MedallionRing::riseTime() const
{
    face::Glide rise;
    rise.stiffness = glow.stiffness;
    rise.damping = glow.damping;
    rise.target = 1.0f;
    for (int n = 1; n <= 300; ++n)
    {
        rise.step (stepSeconds);
        if (rise.position >= 0.95f)
            return (float) n * stepSeconds;
    }
    return 5.0f;
}
} // namespace halvor
