/*
 * Draws a knob's value as an arc, with control running from the timer to the painting. Each tick
 * turns hover or drag into a target for the glow spring, steps it and records the knob's value
 * when a repaint is due; painting then reads the spring's position and that recorded value.
 */
#include "face/KnobRing.h"

#include "face/Draw.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>

namespace face
{
namespace
{
constexpr double holdMs = 1000.0;
constexpr float tickSeconds = 1.0f / 30.0f;
} // namespace

KnobRing::KnobRing (ArtKnob& followed, juce::Colour ringColour, juce::Point<float> centre, float r, float w)
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); }), colour (ringColour), knob (&followed)
{
    // Mouse events fall through, so a ring lying over the knob does not take the hover that
    // timerCallback tests.
    setInterceptsMouseClicks (false, false);
    place (centre, r, w);
    startTimer (33);
}

KnobRing::~KnobRing()
{
    stopTimer();
}

void KnobRing::place (juce::Point<float> centre, float r, float w)
{
    radius = r;
    width = w;
    // The stroke reaches only width / 2 beyond the radius, so the margin leaves room for the arc's
    // shadow: radius 30 and width 4 give a side of 84.
    const float side = 2.0f * (radius + width + 8.0f);
    setBounds (juce::Rectangle<float> (side, side).withCentre (centre).getSmallestIntegerContainer());
    repaint();
}

void KnobRing::timerCallback()
{
    if (knob == nullptr)
    {
        // The ring must not outlive its knob; if it does, it stays still instead of reading freed memory.
        stopTimer();
        return;
    }
    const double now = clock();
    const bool active = knob->isMouseOver (false) || knob->isDragging();
    // Only the change from touched to untouched stamps the time, so the hold counts from the
    // release.
    if (wasActive && ! active)
        lastActive = now;
    wasActive = active;
    glow.target = active || now - lastActive < holdMs ? 1.0f : 0.0f;
    const bool moving = glow.step (tickSeconds);
    if (moving || std::abs (knob->getValue() - shown) > 1e-4f)
    {
        shown = knob->getValue();
        repaint();
    }
}

void KnobRing::paint (juce::Graphics& g)
{
    if (knob == nullptr)
        return;
    // A negative value means no tick has recorded one yet, so the first paint fetches it itself.
    if (shown < 0.0f)
        shown = knob->getValue();
    const float level = std::clamp (glow.position, 0.0f, 1.0f);
    const auto centre = getLocalBounds().toFloat().getCentre();

    if (level > 0.01f)
    {
        const float haloRadius = 0.46f * (float) knob->getWidth();
        juce::Path circle;
        circle.addEllipse (juce::Rectangle<float> (2.0f * haloRadius, 2.0f * haloRadius).withCentre (centre));
        glowStroke (g, circle, withAlphaOf (ui::theme::hot, 0.8f * level));
    }

    juce::Path track;
    track.addEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
    g.setColour (darken (colour));
    g.strokePath (track, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const float v = std::clamp (shown, 0.0f, 1.0f);
    // Angles run clockwise from twelve o'clock: 0 gives -135 degrees, 0.5 the top and 1 gives 135.
    const float from = juce::degreesToRadians (-135.0f), to = juce::degreesToRadians (270.0f * v - 135.0f);
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    juce::Path outline;
    // The product is the arc's length in pixels.
    if (radius * (to - from) < 0.01f)
        // At zero the arc has no length and strokes to nothing: what shows is its rounded cap.
        outline.addEllipse (juce::Rectangle<float> (width, width).withCentre (arc.getCurrentPosition()));
    else
        juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, arc);
    // The blur radius grows from 3 at rest to 7 at full glow, within the margin that place adds.
    juce::DropShadow (withAlphaOf (colour, 0.35f + 0.4f * level), (int) std::lround (3.0f + 4.0f * level), {})
        .drawForPath (g, outline);
    g.setColour (withAlphaOf (colour, 0.7f + 0.3f * level));
    g.fillPath (outline);
}
} // namespace face
