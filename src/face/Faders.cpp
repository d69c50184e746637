/*
 * Two sliders that hold a value from 0 to 1 and draw a picture as their handle: one runs along a
 * column or, turned, a row, the other along a plate, optionally in steps. A press opens a gesture
 * with onBegin, jumps the handle if it is far away, and remembers the value; drags are measured
 * from that value, and the release closes the gesture with onEnd. Double clicks and wheel moves
 * open and close a gesture of their own. The mouse code and paint share the same travel geometry,
 * so a change to one margin moves both the handle and the spot where it can be grabbed.
 */
#include "face/Faders.h"

#include "face/Draw.h"
#include "face/Theme.h"
#include "face/Gestures.h"

#include <algorithm>
#include <cmath>

namespace face
{
namespace
{
constexpr float smallestChange = 0.000001f;
/** A press farther than this from the handle first jumps it under the pointer. */
constexpr float grabReachPx = 16.0f;

const juce::Colour slot { 0xff020205 };
// From the palette's words: these are made before any other file's colours may be.
const juce::Colour tick { ui::theme::argb::hot };
const juce::Colour unlitStep = juce::Colour (ui::theme::argb::accentLight).withAlpha ((juce::uint8) 0x73);

float unit01 (float v) { return std::clamp (v, 0.0f, 1.0f); }
} // namespace

// Only the pointer is kept, so the picture must outlive the fader; null is allowed and paints a
// placeholder handle.
ColumnFader::ColumnFader (const juce::Image* picture) : art (picture)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

ColumnFader::~ColumnFader() = default;

void ColumnFader::setValue (float v, bool notify)
{
    // An unchanged value ends here, with neither a repaint nor onChange, so repeated drag events
    // at one position stay silent.
    if (! changeUnitValue (value, v))
        return;
    repaint();
    if (notify && onChange)
        onChange (value);
}

void ColumnFader::setHorizontal (bool shouldBeHorizontal)
{
    horizontal = shouldBeHorizontal;
    setMouseCursor (horizontal ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::UpDownResizeCursor);
    repaint();
}

// The handle's range along the fader: start is where value 1 lies, end is where value 0 lies. A
// fader too short for two margins gets end equal to start, so the span is never negative but can
// be 0, and callers check it before dividing.
ColumnFader::Travel ColumnFader::travel() const
{
    float margin = 26.0f * unit;
    if (handleScale < 1.0f && art != nullptr && art->isValid())
    {
        const float drawnWidth = handleWidth > 0.0f ? handleWidth : (float) (horizontal ? getHeight() : getWidth()) - 8.0f;
        // Half the drawn handle's height plus a small gap. A 100 × 60 picture drawn 40 px wide at
        // handleScale 0.5 and unit 1 gives 30 × 40 / 100 × 0.5 + 3 = 9 px.
        margin = (float) art->getHeight() * 0.5f * drawnWidth / (float) std::max (art->getWidth(), 1) * handleScale + 3.0f * unit;
    }
    const float length = (float) (horizontal ? getWidth() : getHeight());
    return { margin, std::max (length - margin, margin) };
}

void ColumnFader::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void ColumnFader::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void ColumnFader::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onRightClick)
    {
        // With no drag marked, the release that follows does not call onEnd for a gesture that
        // never began.
        dragging = false;
        onRightClick();
        return;
    }
    dragging = true;
    const auto [start, end] = travel();
    const float span = end - start;
    if (onBegin)
        onBegin();
    // A sideways fader is measured from its right edge, so that in both directions a smaller
    // number means a higher value. With a length of 200 and margins of 26, a press at 63 gives
    // (174 - 63) / 148 = 0.75.
    const float press = horizontal ? (float) getWidth() - e.position.x : e.position.y;
    const float handle = end - span * value;
    // Without travel (a fader no longer than its two margins) there is nowhere to jump to.
    if (span > 0.0f && std::abs (press - handle) > grabReachPx)
        setValue ((end - press) / span, true);
    // Read after the jump, so the drag goes on from where the handle now is. A press within reach
    // leaves the handle still and keeps its offset from the pointer.
    dragStartValue = value;
}

void ColumnFader::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const auto [start, end] = travel();
    const float span = end - start;
    if (! (span > 0.0f))
        return;
    // Counted from the press, not from the last event, so rounding does not add up. Upwards or
    // rightwards is negative: 74 px up on a span of 148 adds 0.5.
    const int moved = horizontal ? -e.getDistanceFromDragStartX() : e.getDistanceFromDragStartY();
    setValue (dragStartValue - (float) moved / span, true);
}

void ColumnFader::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
    {
        dragging = false;
        if (onEnd)
            onEnd();
    }
    repaint();
}

void ColumnFader::mouseDoubleClick (const juce::MouseEvent&)
{
    // JUCE reports the double click after the second release, when that press's gesture is closed,
    // so the reset needs its own begin and end.
    if (onBegin)
        onBegin();
    setValue (defaultValue, true);
    if (onEnd)
        onEnd();
}

void ColumnFader::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel that only turns sideways moves a fader that lies sideways.
    const float delta = wheel.deltaY != 0.0f ? wheel.deltaY : (horizontal ? wheel.deltaX : 0.0f);
    // The base class passes the wheel on to the parent. Doing so during a drag also keeps a second
    // gesture from opening inside the first.
    if (delta == 0.0f || dragging)
    {
        Component::mouseWheelMove (e, wheel);
        return;
    }
    if (onBegin)
        onBegin();
    setValue (value + 0.12f * (wheel.isReversed ? -delta : delta), true);
    if (onEnd)
        onEnd();
}

void ColumnFader::paint (juce::Graphics& g)
{
    // Turns the upright drawing a quarter clockwise and shifts it back into view, so the rest of
    // paint knows only the upright case. At a width of 200, y = 26 lands at x = 174, which puts
    // value 1 on the right, as mouseDown expects.
    if (horizontal)
        g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi).translated ((float) getWidth(), 0.0f));
    const float cross = (float) (horizontal ? getHeight() : getWidth());
    const float c = cross / 2.0f;
    const float u = unit;
    const auto [start, end] = travel();
    const float span = end - start;

    g.setColour (slot);
    g.fillRoundedRectangle (c - 3.0f * u, start - 8.0f * u, 6.0f * u, span + 16.0f * u, 3.0f * u);

    for (int i = 0; i <= tickCount; ++i)
    {
        // There is one mark more than tickCount, counted from the value 0 end; a count of 0 draws
        // a single mark there.
        const float y = end - span * (float) i / (float) std::max (tickCount, 1);
        const bool major = i == majorTick;
        const float length = (major ? 12.0f : 7.0f) * u;
        g.setColour (withAlphaOf (tick, major ? 0.95f : 0.6f));
        g.fillRect (juce::Rectangle<float> (cross - 6.0f * u - length, y - 0.8f, length, 1.6f));
    }

    const juce::Point<float> at (c, end - span * value);
    const float width = handleWidth > 0.0f ? handleWidth : cross - 8.0f;
    const juce::Image none;
    const auto& picture = art != nullptr ? *art : none;
    drawArtRotated (g, picture, at, width, 0.0f, handleScale);
    if (isMouseOver (true) || dragging)
        glowArtOutline (g, picture, at, width, 0.0f, hoverColour, handleScale);
}

PlateSlider::PlateSlider (const juce::Image* picture, juce::Colour a, juce::Colour b, int steps)
    : art (picture), colourA (a), colourB (b), stepCount (steps)
{
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

PlateSlider::~PlateSlider() = default;

float PlateSlider::travelLength() const noexcept
{
    // Leaves 26 px at each end: a width of 200 gives 148, and a width of 52 or less gives 0, which
    // the mouse code tests before dividing.
    return std::max ((float) getWidth() - 26.0f, 26.0f) - 26.0f;
}

void PlateSlider::setValue (float v, bool notify)
{
    if (! changeUnitValue (value, v))
        return;
    repaint();
    if (notify && onChange)
        onChange (value);
}

int PlateSlider::step() const
{
    // The step is not stored but derived from the value: with 5 steps, 0.6 gives 2.4 and so step
    // 2.
    return stepped() ? (int) std::lround ((float) (stepCount - 1) * value) : 0;
}

void PlateSlider::setStep (int n, bool notify)
{
    if (! stepped())
        return;
    const int before = step();
    n = std::clamp (n, 0, stepCount - 1);
    const float position = (float) n / (float) (stepCount - 1);
    // The value settles on the step's exact position even when the step stays the same: with 5
    // steps, setStep (2) moves 0.6 to 0.5 and repaints, but does not call onStep.
    if (std::abs (position - value) >= smallestChange)
    {
        value = position;
        repaint();
    }
    if (notify && step() != before && onStep)
        onStep (step());
}

void PlateSlider::setStepCount (int count)
{
    if (count == stepCount)
        return;
    // Must be read before stepCount changes, since step() uses both. The index is kept, not the
    // position: step 3 of 5 (0.75) becomes 3 / 8 = 0.375 with 9 steps, and is clamped to the last
    // step, 1.0, with 3. No callback is made.
    const int kept = step();
    stepCount = count;
    value = stepped() ? (float) std::clamp (kept, 0, stepCount - 1) / (float) (stepCount - 1) : 0.0f;
    repaint();
}

void PlateSlider::moveTo (float position)
{
    if (! stepped())
        setValue (position, true);
    else
        setStep ((int) std::lround ((float) (stepCount - 1) * unit01 (position)), true);
}

void PlateSlider::mouseEnter (const juce::MouseEvent&)
{
    repaint();
    if (onHover)
        onHover (true);
}

void PlateSlider::mouseExit (const juce::MouseEvent& e)
{
    repaint();
    // A drag that leaves the slider still belongs to it: the release tells the end of the hover.
    if (onHover && ! e.mods.isAnyMouseButtonDown())
        onHover (false);
}

void PlateSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onRightClick)
    {
        dragging = false;
        onRightClick();
        return;
    }
    dragging = true;
    if (onBegin)
        onBegin();
    const float length = travelLength();
    if (length > 0.0f && std::abs (e.position.x - handleX()) > grabReachPx)
        moveTo ((e.position.x - travelStart()) / length);
    dragStartValue = value;
}

void PlateSlider::mouseDrag (const juce::MouseEvent& e)
{
    const float length = travelLength();
    if (! dragging || ! (length > 0.0f))
        return;
    // Measured from the value at the press, so small moves add up until they reach the next step.
    // With 5 steps and a length of 148, 20 px from 0.5 gives 0.635, which rounds to step 3.
    const float p = (float) e.getDistanceFromDragStartX() / length + dragStartValue;
    if (! stepped())
        setValue (p, true);
    else
        setStep ((int) std::lround ((float) (stepCount - 1) * unit01 (p)), true);
}

void PlateSlider::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        dragging = false;
        if (onEnd)
            onEnd();
    }
    // Ends the hover that mouseExit left open while the button was down; a release on the slider
    // keeps it.
    if (! liesOn (*this, e.position) && onHover)
        onHover (false);
    repaint();
}

void PlateSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // A stepped slider has no reset: defaultValue applies to the continuous one only.
    if (stepped())
        return;
    if (onBegin)
        onBegin();
    setValue (defaultValue, true);
    if (onEnd)
        onEnd();
}

void PlateSlider::paint (juce::Graphics& g)
{
    const float h = (float) getHeight();
    const float mid = h / 2.0f;
    const float length = travelLength();
    const float x = handleX();

    g.setColour (slot);
    g.fillRoundedRectangle (20.0f, mid - 3.5f, length + 12.0f, 7.0f, 3.5f);

    // Near the left end the bar is left out, so the gradient's two points, 26 and x, stay more
    // than a pixel apart.
    if (x > 27.0f)
    {
        juce::Path bar;
        bar.addRoundedRectangle (22.0f, mid - 1.8f, x - 22.0f, 3.6f, 1.8f);
        juce::DropShadow (withAlphaOf (colourB, 0.9f), 7, {}).drawForPath (g, bar);
        g.setGradientFill (juce::ColourGradient (colourA, 26.0f, mid, colourB, x, mid, false));
        g.fillPath (bar);
    }

    if (stepped())
    {
        const int current = step();
        for (int i = 0; i < stepCount; ++i)
        {
            g.setColour (i == current ? colourB : unlitStep);
            // Each mark is centred on the place where the handle rests for that step, hence the
            // 1.5 px taken off, half its width.
            g.fillRoundedRectangle (travelStart() + length * (float) i / (float) (stepCount - 1) - 1.5f, mid + 10.5f, 3.0f, 9.0f, 1.5f);
        }
    }

    const float width = handleWidth > 0.0f ? handleWidth : h - 4.0f;
    const juce::Image none;
    const auto& picture = art != nullptr ? *art : none;
    drawArtRotated (g, picture, { x, mid }, width, handleAngle, 1.0f);
    // Testing dragging too keeps the glow on while a drag runs outside the slider.
    if (isMouseOver (true) || dragging)
        glowArtOutline (g, picture, { x, mid }, width, handleAngle, hoverColour, 1.0f);
}
} // namespace face
