#include "editor/amp/LatchKey.h"

#include "face/Text.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>

namespace theme = ui::theme;

namespace
{
constexpr float pillHeight = 23.0f;

/** The room of the value part: the text's, an arrow and margins. */
float valueRoom (float valueWidth)
{
    return std::max (1.0f, valueWidth) + 29.0f;
}
} // namespace

LatchKey::LatchKey (juce::String text) : caption (std::move (text))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);
}

LatchKey::~LatchKey() = default;

int LatchKey::valueStart() const
{
    if (valueText.isEmpty())
        return getWidth();
    return getWidth() - juce::roundToInt (valueRoom (valueWidth));
}

bool LatchKey::isOverValue() const
{
    return valueText.isNotEmpty() && pointerInside && pointer.x >= (float) valueStart();
}

juce::String LatchKey::getTooltip()
{
    if (isOverValue() && valueTip.isNotEmpty())
        return valueTip;
    return juce::SettableTooltipClient::getTooltip();
}

void LatchKey::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void LatchKey::mouseMove (const juce::MouseEvent& e)
{
    pointer = e.position;
    pointerInside = true;
    const bool over = isOverValue();
    if (over != overValue)
    {
        overValue = over;
        repaint();
    }
}

void LatchKey::mouseExit (const juce::MouseEvent&)
{
    pointerInside = false;
    overValue = false;
}

void LatchKey::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (onRightClick)
            onRightClick();
        return;
    }
    const auto& chosen = valueText.isNotEmpty() && e.position.x >= (float) valueStart() ? onValueClick : onPress;
    if (chosen)
        chosen();
}

void LatchKey::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float x0 = 0.5f, y0 = (h - 24.0f) / 2.0f + 0.5f, kw = std::max (w - 1.0f, 0.0f);
    const juce::Rectangle<float> pill (x0, y0, kw, pillHeight);

    g.setColour (theme::buttonFill.withAlpha ((juce::uint8) 0xd9));
    g.fillRoundedRectangle (pill, 11.5f);
    if (on)
    {
        g.setColour (theme::hot);
        g.drawRoundedRectangle (pill, 11.5f, 1.2f);
    }
    else
    {
        g.setColour (pointerInside ? theme::accent.withAlpha ((juce::uint8) 0x99) : theme::accentLine);
        g.drawRoundedRectangle (pill, 11.5f, 1.0f);
    }

    float mainWidth = kw;
    if (valueText.isNotEmpty())
    {
        const float vw = std::min (kw, valueRoom (valueWidth));
        const float vx = x0 + kw - vw;
        mainWidth = kw - vw;
        g.setColour (on ? theme::hot.withAlpha ((juce::uint8) 0x99) : theme::accentLine);
        g.fillRect ((float) juce::roundToInt (vx), y0 + 5.0f, 1.0f, 13.0f);

        const float tx = vx + 8.0f;
        const float ta = std::max (std::max (vx + vw - tx, 0.0f) - 10.0f, 0.0f);
        const float aw = std::min (ta, 7.0f);
        const float ax = tx + ta - aw + (aw - 7.0f) / 2.0f, ay = y0 + 9.5f;
        juce::Path arrow;
        arrow.addTriangle (ax, ay, ax + 7.0f, ay, ax + 3.5f, ay + 4.0f);
        g.setColour (on ? theme::hot.withAlpha ((juce::uint8) 0xb2) : theme::textDim);
        g.fillPath (arrow);

        g.setColour (on ? theme::hot : overValue ? theme::text
                                                 : theme::textMuted);
        face::drawTrackedText (g, valueText, { tx, y0, std::max (ta - aw - 4.0f, 0.0f), pillHeight }, ui::font (13.0f),
                               0.06f, juce::Justification::centred);
    }

    const float m = std::max (mainWidth - 20.0f, 0.0f);
    const float s = std::min (m, 12.0f);
    const float lx = x0 + 10.0f + (s - 6.0f) / 2.0f, ly = y0 + 8.5f;
    if (on)
    {
        g.setColour (theme::hot);
        g.fillEllipse (lx, ly, 6.0f, 6.0f);
    }
    else
    {
        g.setColour (theme::textDim);
        g.drawEllipse (lx + 0.5f, ly + 0.5f, 5.0f, 5.0f, 1.0f);
    }

    g.setColour (on ? theme::hot : pointerInside && ! overValue ? theme::text
                                                                : theme::textMuted);
    face::drawTrackedText (g, caption.toUpperCase(), { x0 + 10.0f + s, y0, m - s, pillHeight }, ui::font (13.0f), 0.1f,
                           juce::Justification::centred);
}
