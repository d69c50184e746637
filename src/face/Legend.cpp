/*
 * Draws a label and a value as one measured line and turns pointer input into callbacks. Painting
 * starts from layout, whose widths place the texts and the dot, and passes each text colour
 * through tint, where a flash wins over hovering. Press, drag and release share dragging and
 * lastY: a drag brackets its steps with onBegin and onEnd, and a release without one can be a
 * click. A wheel step sends begin, movement and end in one go.
 */
#include "face/Legend.h"

#include "face/Draw.h"
#include "face/Fonts.h"
#include "face/Theme.h"
#include "face/Gestures.h"

#include <algorithm>
#include <cmath>

namespace face
{
namespace
{
constexpr double flashMs = 110.0;
// Must stay above flashMs: a repaint before the 110 ms are over would draw the text still flashed,
// with none to follow.
constexpr int flashRepaintMs = 120;
constexpr int dragThresholdPx = 4;
constexpr float wheelPx = 40.0f;
} // namespace

Legend::Legend (float height) : clock ([] { return juce::Time::getMillisecondCounterHiRes(); }), fontHeight (height)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

Legend::~Legend() = default;

void Legend::show (juce::String newLabel, juce::String newValue)
{
    if (newLabel == label && newValue == value)
        return;
    label = std::move (newLabel);
    value = std::move (newValue);
    repaint();
}

void Legend::setDot (bool lit)
{
    if (lit == dot)
        return;
    dot = lit;
    repaint();
}

void Legend::flash()
{
    flashUntil = clock() + flashMs;
    repaint();
    // The legend's own timer: it ends with the legend, and a newer flash moves it on.
    startTimer (flashRepaintMs);
}

void Legend::timerCallback()
{
    stopTimer();
    repaint();
}

Legend::Layout Legend::layout() const
{
    Layout line;
    line.label = upperCase ? label.toUpperCase() : label;
    line.value = upperCase ? value.toUpperCase() : value;
    line.labelFont = font (fontHeight).withExtraKerningFactor (0.08f);
    line.valueFont = font (fontHeight).withExtraKerningFactor (0.03f);
    line.labelWidth = line.label.isEmpty() ? 0.0f : line.labelFont.getStringWidthFloat (line.label);
    line.valueWidth = line.value.isEmpty() ? 0.0f : line.valueFont.getStringWidthFloat (line.value);
    line.gap = line.labelWidth > 0.0f && line.valueWidth > 0.0f ? 14.0f : 0.0f;
    // The 16 are the dot's 9 px distance and 7 px width in paint: texts of 50 and 30 with a lit
    // dot make 14 + 50 + 30 + 16 = 110.
    line.total = line.gap + line.labelWidth + line.valueWidth + (dot ? 16.0f : 0.0f);
    return line;
}

bool Legend::hovered() const
{
    // A drag may leave the legend's bounds; the legend stays lit until the release.
    return isMouseOver (false) || dragging;
}

bool Legend::flashing() const
{
    return clock() < flashUntil;
}

juce::Colour Legend::tint (juce::Colour colour) const
{
    if (flashing())
        // Mixed on the straight channels: the alpha stays as it is.
        return colour.withAlpha ((juce::uint8) 0xff).interpolatedWith (juce::Colours::white, 0.85f).withAlpha (colour.getAlpha());
    if (! hovered())
        return colour;
    // On a shaded plate the text darkens, on a plain one it lightens.
    const auto channel = [this] (juce::uint8 c) {
        // A channel of 200 darkens to 125; one of 100 lightens to 151, and 255 stays 255.
        return shadowColour.getAlpha() > 0 ? (juce::uint8) ((float) c * 0.625f)
                                           : (juce::uint8) (255.0f - (float) (255 - c) * 0.6666667f);
    };
    return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()), colour.getAlpha());
}

juce::Colour Legend::shadowShown() const
{
    return hovered() ? shadowColour.withMultipliedAlpha (1.6f) : shadowColour;
}

void Legend::drawShaded (juce::Graphics& g, const juce::String& text, const juce::Font& textFont, juce::Colour colour,
                         juce::Rectangle<float> area) const
{
    const float k = colour.getFloatAlpha();
    if (highlightColour.getAlpha() > 0)
    {
        g.setColour (highlightColour.withMultipliedAlpha (k));
        drawText (g, text, textFont, area.translated (0.0f, -1.0f), boldness);
    }
    if (const auto shadow = shadowShown(); shadow.getAlpha() > 0)
    {
        g.setColour (shadow.withMultipliedAlpha (k));
        drawText (g, text, textFont, area.translated (0.0f, 1.0f), boldness);
    }
    g.setColour (colour);
    drawText (g, text, textFont, area, boldness);
}

void Legend::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto line = layout();
    const float t = line.total;
    if (shrinkToFit && t > w && t > 0.0f)
    {
        const float s = w / t;
        const float anchor = leftAligned ? 0.0f : w / 2.0f;
        // Squeezes x around the anchor and leaves the height alone. A centred line of 125 in a
        // width of 100 starts at -12.5; with s = 0.8 that lands at 0.8 * -12.5 + 0.2 * 50 = 0, and
        // its end at 112.5 lands at 100.
        g.addTransform (juce::AffineTransform (s, 0.0f, (1.0f - s) * anchor, 0.0f, 1.0f, 0.0f));
    }
    float x = leftAligned ? 0.0f : (w - t) / 2.0f;
    float rest = t;
    if (line.labelWidth > 0.0f)
    {
        const float width = std::min (rest, line.labelWidth);
        drawShaded (g, line.label, line.labelFont, tint (labelColour), { x - 2.0f, 0.0f, std::max (0.0f, width + 4.0f), h });
        rest -= width;
        const float gap = std::min (rest, line.gap);
        rest -= gap;
        x += width + gap;
    }
    if (line.valueWidth > 0.0f)
    {
        const float width = std::min (rest, line.valueWidth);
        drawShaded (g, line.value, line.valueFont, tint (valueColour), { x - 2.0f, 0.0f, std::max (0.0f, width + 4.0f), h });
        x += width;
    }
    if (dot)
    {
        juce::Path disc;
        disc.addEllipse (x + 9.0f, h / 2.0f - 3.5f, 7.0f, 7.0f);
        juce::DropShadow (ui::theme::hot, 5, {}).drawForPath (g, disc);
        g.setColour (ui::theme::hot);
        g.fillPath (disc);
    }
}

void Legend::mouseEnter (const juce::MouseEvent&)
{
    repaint();
    if (onHover)
        onHover (true);
}

void Legend::mouseExit (const juce::MouseEvent&)
{
    repaint();
    if (onHover)
        onHover (false);
}

void Legend::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    lastY = e.getScreenY();
}

void Legend::mouseDrag (const juce::MouseEvent& e)
{
    // Without onDrag no drag begins, so a release inside counts as a click however far the pointer
    // went.
    if (! onDrag)
        return;
    const int y = e.getScreenY();
    if (! dragging)
    {
        if (std::abs (e.getDistanceFromDragStartY()) < dragThresholdPx)
            return;
        dragging = true;
        // The pixels up to the threshold are dropped so that the value does not jump: pressed at
        // 200 and moved to 196, the drag begins without a step, and going on to 190 sends 6.
        lastY = y;
        if (onBegin)
            onBegin();
    }
    if (y != lastY)
    {
        const int moved = lastY - y;
        lastY = y;
        onDrag ((float) moved);
    }
}

void Legend::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        dragging = false;
        if (onEnd)
            onEnd();
    }
    else if (liesOn (*this, e.position) && onClick)
        onClick();
    repaint();
}

void Legend::mouseDoubleClick (const juce::MouseEvent&)
{
    // The framework calls this after mouseUp, so onClick may already have run for both clicks.
    if (onDoubleClick)
        onDoubleClick();
}

void Legend::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! onDrag || juce::approximatelyEqual (wheel.deltaY, 0.0f))
    {
        Component::mouseWheelMove (e, wheel); // to the parent
        return;
    }
    if (onBegin)
        onBegin();
    // Undoes a reversed system scroll direction: a deltaY of 0.25 gives 10 px, and so does a
    // reversed -0.25.
    onDrag (wheelPx * (wheel.isReversed ? -wheel.deltaY : wheel.deltaY));
    if (onEnd)
        onEnd();
}
} // namespace face
