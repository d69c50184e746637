/*
 * Paints and handles two small controls, a pill switch and a stepped slot track. A click on a
 * bound switch does not flip it directly: the click writes the parameter, and the attachment's
 * callback then updates the state, repaints and calls onChange. The slot track keeps the pressed
 * slot apart from the selected one, so a drag can preview slots while the selection stays put
 * until the release.
 */
#include "editor/widgets/ZoneSwitch.h"

#include "face/Theme.h"

#include <cmath>

namespace
{
// The slots' knob fill and the ticks of slots not shown.
const juce::Colour slotKnob { 0xff15151f };
const juce::Colour otherTick = ui::theme::textDim.withAlpha ((juce::uint8) 0xb2);
const juce::Colour slotAccent = ui::theme::hot;
// The slots sit between 6 px margins.
constexpr float margin = 6.0f;
} // namespace

ZoneSwitch::ZoneSwitch()
{
    setInterceptsMouseClicks (true, false);
}

ZoneSwitch::~ZoneSwitch()
{
    // The callback captures this, so it is detached while the members it uses still exist.
    attachment.reset();
}

void ZoneSwitch::attach (juce::RangedAudioParameter& p)
{
    attachment.reset();
    parameter = &p;
    attachment = std::make_unique<juce::ParameterAttachment> (p, [this] (float value) {
        // An answer that matches the state ends here. setOn changes the state before it writes the
        // parameter, so its own write does not call onChange a second time.
        if ((value > 0.5f) == on)
            return;
        on = value > 0.5f;
        repaint();
        if (onChange)
            onChange (on);
    });
    attachment->sendInitialUpdate();
}

void ZoneSwitch::setOn (bool value, bool writeParameter)
{
    if (value == on)
        return;
    on = value;
    repaint();
    if (writeParameter && attachment != nullptr)
        attachment->setValueAsCompleteGesture (on ? 1.0f : 0.0f);
    if (onChange)
        onChange (on);
}

void ZoneSwitch::toggle()
{
    if (attachment == nullptr)
    {
        setOn (! on, true);
        return;
    }
    // Read from the parameter because on can lag behind it: a change made on another thread
    // reaches the callback later.
    const bool current = parameter != nullptr ? parameter->getValue() > 0.5f : on;
    attachment->setValueAsCompleteGesture (current ? 0.0f : 1.0f);
}

void ZoneSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        toggle();
}

void ZoneSwitch::paint (juce::Graphics& g)
{
    const float w = (float) std::max (getWidth() - 1, 0), h = (float) std::max (getHeight() - 1, 0);
    const float r = h / 2.0f;
    const juce::Rectangle<float> pill (0.5f, 0.5f, w, h);
    g.setColour (ui::theme::switchTrack);
    g.fillRoundedRectangle (pill, r);
    if (on)
    {
        g.setColour (colour.withAlpha (0.5f));
        g.fillRoundedRectangle (pill, r);
    }
    g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
    g.drawRoundedRectangle (pill, r, 1.2f);
    // For a 31 by 17 component w is 30, h 16 and d 12; the knob's left edge moves from 2.5 to
    // 16.5, which keeps it 2 px inside the pill at both ends.
    const float d = h - 4.0f;
    g.setColour (on ? juce::Colours::white : ui::theme::switchKnobOff);
    g.fillEllipse (on ? w + 0.5f - d - 2.0f : 2.5f, r + 0.5f - d / 2.0f, d, d);
}

CabinetSlots::CabinetSlots()
{
    // paint brightens the knob's outline under the mouse, which needs a repaint on enter and exit.
    setRepaintsOnMouseActivity (true);
}

CabinetSlots::~CabinetSlots() = default;

void CabinetSlots::refresh()
{
    const int now = currentIndex ? currentIndex() : -1;
    if (now != selected && pressed < 0)
    {
        selected = now;
        repaint();
    }
}

int CabinetSlots::slotAt (float x) const
{
    if (count <= 1)
        return 0;
    const float travel = (float) std::max (getWidth() - 12, 0);
    // A track with no length has nothing to divide: left of it is the first slot, else the last.
    if (travel <= 0.0f)
        return x < margin ? 0 : count - 1;
    // Inverse of tickX: 122 px with 12 slots gives a travel of 110, so x 37 becomes 31 / 110 * 11
    // = 3.1 and lands on slot 3.
    const float slot = std::round ((x - margin) / travel * (float) (count - 1));
    // Written as a negation so that a NaN position also gives slot 0 and never reaches the int
    // cast.
    if (! (slot > 0.0f))
        return 0;
    return slot >= (float) (count - 1) ? count - 1 : (int) slot;
}

float CabinetSlots::tickX (int i) const
{
    const float travel = (float) std::max (getWidth() - 12, 0);
    return margin + (count > 1 ? (float) i * travel / (float) (count - 1) : travel / 2.0f);
}

void CabinetSlots::pressAt (float x)
{
    const int slot = slotAt (x);
    if (slot == pressed)
        return;
    pressed = slot;
    repaint();
    if (onPreview)
        onPreview (slot);
}

void CabinetSlots::mouseDown (const juce::MouseEvent& e)
{
    pressAt (e.position.x);
}

void CabinetSlots::mouseDrag (const juce::MouseEvent& e)
{
    pressAt (e.position.x);
}

void CabinetSlots::mouseUp (const juce::MouseEvent&)
{
    if (pressed < 0)
        return;
    // Both fields are settled before onSelect runs, so a callback that calls refresh is not held
    // off by the press.
    selected = pressed;
    pressed = -1;
    repaint();
    if (onSelect)
        onSelect (selected);
}

void CabinetSlots::paint (juce::Graphics& g)
{
    const float travel = (float) std::max (getWidth() - 12, 0), h = (float) getHeight();
    g.setColour (ui::theme::accentLine);
    g.fillRoundedRectangle (margin, (h - 2.0f) / 2.0f, travel, 2.0f, 1.0f);

    const int shown = pressed >= 0 ? pressed : selected;
    for (int i = 0; i < count; ++i)
    {
        const bool lit = i == shown;
        const float tall = lit ? 9.0f : 6.0f;
        g.setColour (lit ? slotAccent : otherTick);
        g.fillRect (tickX (i) - 0.5f, h / 2.0f - tall / 2.0f, 1.0f, tall);
    }
    if (shown < 0)
        return;
    const juce::Rectangle<float> knob (tickX (shown) - 4.0f, h / 2.0f - 7.0f, 8.0f, 14.0f);
    g.setColour (slotKnob);
    g.fillRoundedRectangle (knob, 2.0f);
    g.setColour (isMouseOverOrDragging (true) ? slotAccent.brighter (0.25f) : slotAccent);
    g.drawRoundedRectangle (knob, 2.0f, 1.4f);
}
