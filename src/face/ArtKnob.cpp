/*
 * Turns drags, wheel steps and double clicks into a value and paints it as a glowing bar over a
 * still picture. User input lands in rawValue, passes through the map and reaches setValue, which
 * repaints and reports changes. These gestures are bracketed by onBegin and onEnd. Painting
 * records the value it showed, and refresh compares against that to see whether a changed map
 * needs a repaint.
 */
#include "face/ArtKnob.h"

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
constexpr float travelPx = 280.0f;
constexpr float fineTravelPx = 1400.0f;
constexpr float wheelStep = 0.12f;

const juce::Colour plainBody { 0xff1a1822 };
const juce::Colour barFill { 0xffd9c8ff };

float unit (float v) { return std::clamp (v, 0.0f, 1.0f); }
} // namespace

ArtKnob::ArtKnob (const juce::Image* picture, Pointer bar) : art (picture), pointer (bar)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

ArtKnob::~ArtKnob() = default;

float ArtKnob::mapped (float raw) const
{
    return map ? unit (map (raw)) : raw;
}

void ArtKnob::setValue (float v, bool notify)
{
    if (! changeUnitValue (value, v))
        return;
    repaint();
    if (notify && onChange)
        onChange (value);
}

void ArtKnob::setValueQuietly (float v)
{
    // The raw value follows too, so the next wheel step continues from the outside change.
    rawValue = unit (v);
    setValue (rawValue, false);
}

void ArtKnob::setRawValue (float v)
{
    rawValue = unit (v);
    setValue (mapped (rawValue), true);
}

float ArtKnob::shownValue() const
{
    return map ? unit (map (value)) : value;
}

void ArtKnob::refresh()
{
    if (std::abs (shownValue() - paintedValue) > smallestChange)
        repaint();
}

void ArtKnob::mouseEnter (const juce::MouseEvent&)
{
    repaint();
    if (onHover)
        onHover (true);
}

void ArtKnob::mouseExit (const juce::MouseEvent&)
{
    repaint();
    if (onHover)
        onHover (false);
}

void ArtKnob::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onRightClick)
    {
        // Leaving before dragging is set makes mouseDrag and mouseUp ignore this press, so onEnd
        // is not called without onBegin.
        onRightClick();
        return;
    }
    dragging = true;
    dragStartValue = shownValue();
    dragStartY = e.getScreenY();
    if (onBegin)
        onBegin();
}

void ArtKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    const float travel = e.mods.isShiftDown() ? fineTravelPx : travelPx;
    // Measured from the press, with up positive: 70 px up from 0.5 gives 0.75, or 0.55 with Shift.
    rawValue = unit (dragStartValue + (float) (dragStartY - e.getScreenY()) / travel);
    setValue (mapped (rawValue), true);
}

void ArtKnob::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    if (onEnd)
        onEnd();
}

void ArtKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onBegin)
        onBegin();
    setRawValue (defaultValue);
    if (onEnd)
        onEnd();
}

void ArtKnob::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (onBegin)
        onBegin();
    const float step = wheelStep * (wheel.isReversed ? -wheel.deltaY : wheel.deltaY);
    // Steps add up in the raw value, so a coarse map cannot swallow them. A deltaY of 0.5 adds
    // 0.06: with a map that rounds to quarters, 0.5 goes to 0.56, 0.62 and 0.68, and the third
    // step reaches 0.75.
    setRawValue (rawValue + step);
    if (onEnd)
        onEnd();
}

void ArtKnob::paint (juce::Graphics& g)
{
    const float s = (float) std::min (getWidth(), getHeight());
    const juce::Rectangle<float> square ((float) getWidth() / 2.0f - s / 2.0f, (float) getHeight() / 2.0f - s / 2.0f, s, s);
    const float r = s / 2.0f;

    if (art != nullptr && art->isValid())
        drawArt (g, *art, square, 1.0f);
    else
    {
        g.setColour (plainBody);
        g.fillEllipse (square);
    }

    const float shown = shownValue();
    paintedValue = shown;
    // 0 points at -135 degrees, 0.5 straight up and 1 at 135.
    const float angle = juce::degreesToRadians (shown * 270.0f - 135.0f);
    const float w = pointer.width * r;
    juce::Path bar;
    // Built pointing up from the origin, so the rotation turns it about the knob's centre before
    // it is moved there.
    bar.addRoundedRectangle (-w / 2.0f, -pointer.outer * r, w, (pointer.outer - pointer.inner) * r, w / 2.0f);
    bar.applyTransform (juce::AffineTransform::rotation (angle).translated (square.getCentre()));

    // A drag keeps the bar lit after the pointer has left the knob.
    const bool hot = isMouseOver (false) || dragging;
    glowPath (g, bar, withAlphaOf (ui::theme::accent, hot ? 1.0f : 0.85f), r * 0.1f);
    g.setColour (hot ? barFill.brighter (0.15f) : barFill);
    g.fillPath (bar);
}
} // namespace face
