/*
 * Two small displays that poll a level on their own 33 ms timers and repaint when what they show
 * has changed enough. The segment meter jumps up to a louder level and falls at a limited rate;
 * the lamp holds a peak, then fades it. In both, the timer callback works out the shown value and
 * paint reads it.
 */
#include "face/Meters.h"

#include "face/Draw.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace face
{
namespace
{
constexpr int tickMs = 33;
constexpr int segments = 26;
// Tied to tickMs: 1.3 dB every 33 ms is about 39 dB a second.
constexpr float fallDbPerTick = 1.3f;

const juce::Colour lampBody { 0xff070709 };
const juce::Colour lampRim { 0x29ffffff }; // white at 0.16

/** The colour of a place up the column, 0 … 1: red at the top, orange below it, else violet. */
juce::Colour zoneColour (float h)
{
    // Of the 26 segments, coloured by their middles, the top two are red, the three below orange
    // and the other 21 violet.
    if (h > 0.94f)
        return ui::theme::faceClip;
    if (h > 0.8f)
        return ui::theme::hot;
    return ui::theme::accent;
}
} // namespace

SegmentMeter::SegmentMeter (std::function<float()> levelDb) : source (std::move (levelDb))
{
    setInterceptsMouseClicks (false, false);
    startTimer (tickMs);
}

SegmentMeter::~SegmentMeter()
{
    stopTimer();
}

void SegmentMeter::setDots (int count, float diameter)
{
    dots = count;
    dotSize = diameter;
    repaint();
}

float SegmentMeter::fill() const noexcept
{
    // -60 dB is empty and +6 dB full: 0 dB fills 60 / 66, about 0.91.
    return std::clamp ((shown + 60.0f) / 66.0f, 0.0f, 1.0f);
}

void SegmentMeter::timerCallback()
{
    const float level = source ? source() : -90.0f;
    const float candidate = std::max (shown - fallDbPerTick, level);
    if (std::abs (candidate - shown) > 0.05f)
    {
        shown = candidate;
        repaint();
    }
}

void SegmentMeter::paint (juce::Graphics& g)
{
    auto w = (float) getWidth(), h = (float) getHeight();
    // A meter in a well wider than tall reads from left to right: the upright drawing turned a
    // quarter turn, its foot at the left. Upright, such a well would leave no room for a segment.
    if (w > h)
    {
        // Takes (x, y) to (w - y, x) with w still the real width, so the swap has to come after:
        // in a 200 x 20 well the foot at (10, 200) lands at (0, 10), the left edge.
        g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi).translated (w, 0.0f));
        std::swap (w, h);
    }
    const float f = fill();
    if (dots > 0)
    {
        const float pitch = h / (float) dots;
        // A dot lights as soon as the fill passes its lower edge: a fill of 0.25 lights three of
        // ten. Unlit dots are not drawn.
        for (int k = 0; k < dots && (float) k / (float) dots < f; ++k)
        {
            const auto colour = zoneColour ((float) (k + 1) / (float) dots);
            juce::Path dot;
            dot.addEllipse (juce::Rectangle<float> (dotSize, dotSize).withCentre ({ w / 2.0f, h - ((float) k + 0.5f) * pitch }));
            glowPath (g, dot, colour, 0.6f * dotSize);
            g.setColour (colour);
            g.fillPath (dot);
        }
        return;
    }
    const float margin = w >= 36.0f ? 12.0f : 0.2f * w;
    const float d = std::max (0.0f, h - 28.0f);
    const float pitch = d / (float) segments;
    for (int i = 0; i < segments; ++i)
    {
        const float place = ((float) i + 0.5f) / (float) segments;
        const auto colour = zoneColour (place);
        // A segment lights once the fill reaches its middle: at 0 dB 24 are lit and the two red
        // ones stay faint.
        g.setColour (place <= f ? colour : colour.withAlpha ((juce::uint8) 0x1a));
        g.fillRoundedRectangle (margin, 14.0f + d - (float) (i + 1) * pitch + 1.5f, std::max (0.0f, w - 2.0f * margin), pitch - 3.0f, 1.5f);
    }
}

// The tick divides by the fade, hence its least value of 1 ms. The picture is kept as a pointer
// and must outlive the lamp.
Lamp::Lamp (const juce::Image* picture, std::function<float()> level, double holdMs, double fadeMs)
    : art (picture), clock ([] { return juce::Time::getMillisecondCounterHiRes(); }), source (std::move (level)), hold (holdMs),
      fade (std::max (fadeMs, 1.0))
{
    setInterceptsMouseClicks (false, false);
    startTimer (tickMs);
}

Lamp::~Lamp()
{
    stopTimer();
}

void Lamp::timerCallback()
{
    const double now = clock();
    const float v = source ? std::clamp (source(), 0.0f, 1.0f) : 0.0f;
    // An equal or higher level starts a new peak, as does any level once the old peak has run out.
    // With hold 100, fade 200 and the source back at 0, a peak of 1 shows 0.5 at 200 ms and 0 at
    // 300 ms.
    if (v >= peak || now - peakTime > hold + fade)
    {
        peak = v;
        peakTime = now;
    }
    float envelope = peak;
    if (now - peakTime > hold)
        envelope = peak * (float) std::max (0.0, 1.0 - (now - peakTime - hold) / fade);
    const float target = std::max (envelope, v);
    // The second test lets a step of 0.01 or less through when it reaches or leaves 0, so the lamp
    // can go fully dark.
    if (std::abs (target - shown) > 0.01f || ((target == 0.0f) != (shown == 0.0f)))
    {
        shown = target;
        repaint();
    }
}

void Lamp::paint (juce::Graphics& g)
{
    if (art != nullptr && art->isValid())
    {
        if (shown > 0.0f)
        {
            g.setOpacity (shown);
            g.drawImage (*art, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        }
        return;
    }
    const float a = size;
    // Written this way round, a size that is not a number also draws nothing.
    if (! (a > 0.0f))
        return;
    const auto square = juce::Rectangle<float> (a, a).withCentre (getLocalBounds().toFloat().getCentre());
    g.setColour (lampBody);
    g.fillEllipse (square);
    g.setColour (lampRim);
    const float rim = std::max (0.0f, a - 1.2f);
    g.drawEllipse (juce::Rectangle<float> (rim, rim).withCentre (square.getCentre()), 0.9f);
    if (shown > 0.0f)
    {
        juce::Path glow;
        glow.addEllipse (square.reduced (0.12f * a));
        const auto lit = withAlphaOf (colour, shown);
        glowPath (g, glow, lit, 0.9f * a);
        g.setColour (lit);
        g.fillPath (glow);
    }
}
} // namespace face
