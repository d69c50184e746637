/*
 * Paints a slider as a dial or a vertical fader and turns drags, wheel notches and typed text into
 * its value. Nothing painted is stored: paint() and the value field read getValue() afresh and
 * pass it through formatValue. The caption strip, the body and the value band share the height
 * through bodyHeight(), which also sets how far a fader drag must travel. Typed text comes back
 * from the field through onTextChange to typed(), which parses it and sets the slider. Presses
 * that ask for a menu are kept away from the slider's own mouse handling from press to release.
 */
#include "editor/widgets/Knob.h"

#include "face/Theme.h"
#include "editor/widgets/BlockFrame.h"
#include "editor/widgets/RailPaint.h"
#include "editor/widgets/ToneColours.h"
#include "editor/widgets/ValueField.h"
#include "face/Text.h"

#include <cmath>

namespace
{
// The value inside the dial and the dial body's gradient.
const juce::Colour dialValueInk { 0xfff6f4fd };
const juce::Colour bodyTop { 0xff23222d };
const juce::Colour bodyBottom { 0xff0e0e14 };
// The band the value field takes under the dial, and the arc's segments in the meter look.
constexpr int valueBand = 16;
// At the default sweep of 1.5 pi, 72 segments are 3.75 degrees each.
constexpr int meterSegments = 72;

// Angles run clockwise from 12 o'clock, as in addCentredArc(), so ticks, arc ends and pointer meet
// at the same angle.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return centre.getPointOnCircumference (radius, angle);
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float width,
                juce::PathStrokeType::EndCapStyle caps)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, caps));
}
} // namespace

Knob::Knob (juce::String captionText, juce::Colour knobColour, int stepCount)
    : caption (std::move (captionText)), colour (knobColour), steps (stepCount)
{
    // Units and spaces are dropped before the number is read: "-3.5 dB" becomes "-3.5" and gives
    // -3.5.
    parseText = [] (const juce::String& text) { return text.retainCharacters ("+-.0123456789").getDoubleValue(); };
    formatValue = [] (double v) { return juce::String (v, 1); };
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRotaryParameters (startAngle, endAngle, true);
    setVelocityBasedMode (false);
    setTooltip (caption);
    // addChildComponent() leaves the field hidden, in step with valueShown starting as false.
    addChildComponent (field);
    field.onTextChange = [this] { typed(); };
}

Knob::~Knob()
{
    // The field is a member and is destroyed after this body, so its callback into the knob is cut
    // first.
    field.onTextChange = nullptr;
}

void Knob::setValueShown (bool shown)
{
    // The flag must change before resized(), which works out the fader's drag distance through
    // bodyHeight(), and that reads it.
    valueShown = shown;
    field.setVisible (shown);
    resized();
    repaint();
}

void Knob::setCaption (const juce::String& text)
{
    caption = text;
    setTooltip (text);
    repaint();
}

double Knob::snapValue (double attemptedValue, juce::Slider::DragMode)
{
    // Fewer than two steps give no grid, and one step would divide by zero below.
    if (! stepped || steps < 2)
        return attemptedValue;
    const double low = getMinimum(), high = getMaximum();
    const double step = (high - low) / (steps - 1);
    if (step <= 0.0)
        return attemptedValue;
    // With a range of 0 to 10 and 5 steps the grid is 2.5, so 6.1 is 2.44 steps, rounds to 2 and
    // gives 5. The limit keeps rounding errors and overshoot inside the range.
    return juce::jlimit (low, high, std::round ((attemptedValue - low) / step) * step + low);
}

void Knob::typed()
{
    const auto text = field.getText();
    // The label's own text stays empty between edits because the field paints the knob's value
    // instead. Clearing it without a notification keeps this from calling typed() again.
    field.setText ({}, juce::dontSendNotification);
    // Text without a digit leaves the value alone; "abc" would otherwise be read as 0 and move the
    // knob.
    if (text.containsAnyOf ("0123456789") && parseText)
        setValue (parseText (text), juce::sendNotificationSync);
    repaint();
}

// A height of 80 with an 11 px caption and the field shown leaves 80 - 11 - 16 = 53; a trim of 4
// makes it 57. Each subtraction is capped by what is left, so the result does not go below 0.
int Knob::bodyHeight() const
{
    int g = getHeight() - std::min (getHeight(), captionHeight);
    if (valueShown)
        g -= std::min (g, valueBand - valueBandTrim);
    return g;
}

int Knob::faderDragDistance() const
{
    // The 8 is the margin paint() also takes off the fader's height. A body of 53 gives 53 - 8 -
    // 12 = 33 px for the full range. The lower bound of 1 keeps the drag sensitivity positive on a
    // tiny knob.
    return std::max (1, juce::roundToInt (std::max (0, std::max (0, bodyHeight() - 8) - 12)));
}

void Knob::resized()
{
    juce::Slider::resized();
    const int band = std::min (getHeight(), valueBand);
    // The field keeps its full band whatever valueBandTrim is, so the body reaches under the
    // field's top by the trimmed pixels.
    field.setBounds (0, getHeight() - band, getWidth(), band);
    // The sensitivity is set only here, so faderLook has to be chosen before the knob is laid out.
    if (faderLook)
        setMouseDragSensitivity (faderDragDistance());
}

void Knob::paint (juce::Graphics& g)
{
    const int c = std::min (getHeight(), captionHeight);
    // A knob without a caption strip (the amp's GAIN) shows its caption as its tooltip only.
    if (c > 0)
    {
        g.setColour (ui::theme::textMuted);
        face::drawTrackedText (g, caption.toUpperCase(), { 0.0f, 0.0f, (float) getWidth(), (float) c },
                               ui::font (captionFont), captionTracking, juce::Justification::centred);
    }
    const int body = bodyHeight();
    if (faderLook)
    {
        ui::drawFader (g, { 0.0f, (float) c + 4.0f, (float) getWidth(), (float) std::max (0, body - 8) },
                       (float) valueToProportionOfLength (getValue()), colour, isMouseOver (false) || isMouseButtonDown());
        return;
    }
    paintDial (g, c, body);
}

// Radii and line widths are fractions of the smaller side, so the dial scales as one. With the
// default angles a proportion of 0.5 gives 1.25 pi + 0.75 pi = 2 pi, which points straight up.
void Knob::paintDial (juce::Graphics& g, int top, int height)
{
    const int d = std::min (height, getWidth());
    const float df = (float) d;
    const juce::Point<float> centre ((float) (getWidth() / 2), (float) (top + height / 2));
    const float r1 = 0.42f * df, r2 = 0.33f * df;
    const float proportion = (float) juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
    const float sweep = endAngle - startAngle;
    const float a = startAngle + sweep * proportion;

    if (steps > 1)
        for (int i = 0; i < steps; ++i)
        {
            const float ai = startAngle + sweep * (float) i / (float) (steps - 1);
            // The small tolerance lets the tick at the current position count as reached when
            // float rounding puts it a hair above the value's angle.
            g.setColour (a + 0.0001f >= ai ? colour.withAlpha ((juce::uint8) 0xbf) : ui::theme::accentLine);
            g.drawLine ({ onCircle (centre, r1 + 0.045f * df, ai), onCircle (centre, r1 + 0.095f * df, ai) }, 0.018f * df);
        }

    const float stroke = 0.055f * df;
    g.setColour (ui::theme::accentLine);
    strokeArc (g, centre, r1, startAngle, endAngle, stroke, juce::PathStrokeType::rounded);

    // At the minimum only the ground track shows.
    if (a > startAngle)
    {
        if (! meterArc)
        {
            g.setColour (colour);
            strokeArc (g, centre, r1, startAngle, a, stroke, juce::PathStrokeType::rounded);
        }
        else
        {
            // The segments below have flat ends, so a tiny round-capped stub at the start, and
            // another at the value, round off the arc in the matching colour.
            g.setColour (ui::meterColour (0.0f));
            strokeArc (g, centre, r1, startAngle - 0.002f, startAngle + 0.002f, stroke, juce::PathStrokeType::rounded);
            for (int i = 0; i < meterSegments; ++i)
            {
                const float from = (float) i / (float) meterSegments;
                if (from >= proportion)
                    break;
                // The last segment is cut at the value: at 0.1 the eighth one runs from 7/72,
                // about 0.097, to 0.1 instead of 0.111.
                const float to = std::min ((float) (i + 1) / (float) meterSegments, proportion);
                g.setColour (ui::meterColour ((from + to) / 2.0f));
                // Neighbours overlap by 0.01 radians on each side so no seam shows between their
                // flat ends.
                strokeArc (g, centre, r1, startAngle + sweep * from - 0.01f, startAngle + sweep * to + 0.01f, stroke,
                           juce::PathStrokeType::butt);
            }
            g.setColour (ui::meterColour (proportion));
            strokeArc (g, centre, r1, a - 0.002f, a + 0.002f, stroke, juce::PathStrokeType::rounded);
        }
    }

    const auto bodyArea = juce::Rectangle<float> (2.0f * r2, 2.0f * r2).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (bodyTop, 0.0f, bodyArea.getY(), bodyBottom, 0.0f, bodyArea.getBottom(), false));
    g.fillEllipse (bodyArea);
    g.setColour (ui::theme::accentLine);
    g.drawEllipse (bodyArea, 1.0f);

    g.setColour (meterArc ? ui::meterColour (proportion).brighter (0.15f) : colour.brighter (0.3f));
    g.drawLine ({ onCircle (centre, 0.55f * r2, a), onCircle (centre, 0.94f * r2, a) }, 0.035f * df);

    // With the field hidden the dial is the only place for the value, so valueInDial counts only
    // while the field is shown.
    if (! valueShown || valueInDial)
    {
        g.setColour (dialValueInk);
        face::drawTrackedText (g, formatValue ? formatValue (getValue()) : juce::String(), bodyArea, ui::font (0.19f * df), 0.01f,
                               juce::Justification::centred);
    }
}

// This runs while the owning knob is still being constructed, so the owner is only stored here and
// not used.
Knob::ValueField::ValueField (Knob& owner) : knob (owner)
{
    valuefield::setUp (*this);
    setVisible (false);
}

void Knob::ValueField::paint (juce::Graphics& g)
{
    if (! isBeingEdited())
        valuefield::paintValue (g, *this, knob.formatValue ? knob.formatValue (knob.getValue()) : juce::String());
}

// The text editor is a child and would cover anything paint() draws, so the edge goes on top of
// it.
void Knob::ValueField::paintOverChildren (juce::Graphics& g)
{
    if (isBeingEdited())
        valuefield::paintEditingEdge (g, getLocalBounds(), knob.colour);
}

void Knob::ValueField::editorShown (juce::TextEditor* textEditor)
{
    // The label's text is empty, so the current value is handed over separately for the editor.
    valuefield::dressEditor (*textEditor, knob.colour, knob.formatValue ? knob.formatValue (knob.getValue()) : juce::String());
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    // mouseDrag() and mouseUp() make the same test, so the slider does not see part of a menu
    // press.
    if (! e.mods.isPopupMenu())
    {
        juce::Slider::mouseDown (e);
        return;
    }
    if (const auto* frame = findParentComponentOfClass<BlockFrame>(); frame != nullptr && frame->catchesChildRightClicks())
        return;
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (editor == nullptr || hostParameter == nullptr)
        return;
    // The context is null when the host offers none. The menu wants its position relative to the
    // editor, hence the conversion from screen coordinates.
    if (auto* context = editor->getHostContext())
        if (const auto menu = context->getContextMenuForParameter (hostParameter))
            menu->showNativeMenu (editor->getLocalPoint (nullptr, e.getScreenPosition()));
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::Slider::mouseDrag (e);
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::Slider::mouseUp (e);
}

void Knob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! stepped || steps < 2 || ! isEnabled() || ! isScrollWheelEnabled())
    {
        juce::Slider::mouseWheelMove (e, wheel);
        return;
    }
    // One notch of a wheel is about 0.2 here; a touchpad's small moves add up to it.
    constexpr float notch = 0.15f;
    // Sideways movement takes precedence and counts reversed. Opposite moves cancel out in the
    // rest: three of 0.06 reach 0.18 and step once, while two do not.
    wheelRest += (wheel.deltaX != 0.0f ? -wheel.deltaX : wheel.deltaY) * (wheel.isReversed ? -1.0f : 1.0f);
    if (std::abs (wheelRest) < notch)
        return;
    const double step = (getMaximum() - getMinimum()) / (steps - 1);
    const double by = wheelRest > 0.0f ? step : -step;
    // The whole rest is dropped, so one large flick still moves a single step.
    wheelRest = 0.0f;
    // Announces a drag start now and its end on leaving the function, so listeners see the change
    // as one complete gesture.
    const ScopedDragNotification gesture (*this);
    setValue (getValue() + by, juce::sendNotificationSync);
}
