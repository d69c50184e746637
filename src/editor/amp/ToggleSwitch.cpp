#include "editor/amp/ToggleSwitch.h"

#include <algorithm>
#include <cmath>

namespace theme = ui::theme;

namespace
{
const juce::Colour trackFill { 0xff111117 };
const juce::Colour slidingKnob { 0xff22222e };
const juce::Colour slidingKnobRim { 0xff8b6cff };

juce::Font pillFont()
{
    return ui::font (13.0f);
}

juce::Font slidingFont()
{
    return ui::font (12.0f).withExtraKerningFactor (0.04f);
}

float widthIn (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
} // namespace

ToggleSwitch::ToggleSwitch() = default;
ToggleSwitch::~ToggleSwitch() = default;

void ToggleSwitch::setContent (const juce::String& newCaption, const juce::StringArray& newLabels, int k)
{
    caption = newCaption;
    labels = newLabels;
    position = std::clamp (k, 0, std::max (labels.size() - 1, 0));
    repaint();
}

void ToggleSwitch::setPosition (int k, bool notify)
{
    k = std::clamp (k, 0, std::max (labels.size() - 1, 0));
    if (k == position)
        return;
    position = k;
    repaint();
    if (notify && onChange)
        onChange (k);
}

bool ToggleSwitch::isOffLabel (const juce::String& label)
{
    const auto word = label.trim().toLowerCase();
    return word == "off" || word == "0";
}

juce::String ToggleSwitch::shownLabel (int i) const
{
    if (i < 0 || i >= labels.size())
        return {};
    return isOffLabel (labels[i]) ? juce::String ("0") : labels[i];
}

juce::String ToggleSwitch::shownCaption() const
{
    if (! sliding)
        return caption;
    const auto words = juce::StringArray::fromTokens (caption.trim(), " ", "");
    juce::StringArray parts;
    for (const auto& w : words)
        if (w.isNotEmpty())
            parts.add (w);
    if (parts.size() == 2 && caption.length() >= 6)
        return parts[0].substring (0, 1) + "-" + parts[1];
    return caption;
}

float ToggleSwitch::leftWidth() const
{
    const auto font = slidingFont();
    const auto shown = shownCaption();
    const float captionPart = shown.isEmpty() ? 0.0f : widthIn (font, shown) + 4.0f;
    return captionPart + widthIn (font, shownLabel (0)) + 3.0f;
}

float ToggleSwitch::rightWidth() const
{
    return widthIn (slidingFont(), shownLabel (labels.size() - 1)) + 3.0f;
}

float ToggleSwitch::labelWidth (int i) const
{
    if (i < 0 || i >= labels.size())
        return 0.0f;
    return widthIn (pillFont(), shownLabel (i));
}

float ToggleSwitch::captionTextWidth() const
{
    return widthIn (pillFont(), caption);
}

juce::Rectangle<float> ToggleSwitch::switchArea() const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (captionBeside)
    {
        const float d = std::min (widthIn (pillFont(), caption) + 6.0f, w);
        return { d, (h - 16.0f) / 2.0f, w - d, 16.0f };
    }
    const float strip = std::min (h, 16.0f);
    return { 0.0f, h - strip, w, strip };
}

float ToggleSwitch::knobCentre() const
{
    const float cw = captionWidth >= 0.0f ? captionWidth : leftWidth();
    return cw + 10.0f + (float) position * 20.0f / (float) std::max (labels.size() - 1, 1);
}

ToggleSwitch::Pill ToggleSwitch::pill() const
{
    const auto a = switchArea();
    const float lw = labelWidth (0), rw = labelWidth (labels.size() - 1);
    // The group [left name, 4, pill of 29, 5, right name] is centred in the area.
    const float px = a.getX() + a.getWidth() / 2.0f - (lw + 38.0f + rw) / 2.0f + lw + 4.0f;
    return { a, px, std::max (a.getHeight() - 1.0f, 0.0f) };
}

float ToggleSwitch::pillKnobCentre (const Pill& p) const
{
    const int n = labels.size();
    if (n < 2)
        return p.px + 0.5f + 14.5f;
    const float d = p.ph - 4.0f;
    return p.px + 0.5f + 2.0f + d / 2.0f + (float) position * (25.0f - d) / (float) (n - 1);
}

void ToggleSwitch::mouseDown (const juce::MouseEvent& e)
{
    dragged = false;
    rightClicked = e.mods.isPopupMenu() && onRightClick != nullptr;
    if (rightClicked)
        onRightClick();
}

void ToggleSwitch::mouseDrag (const juce::MouseEvent& e)
{
    if (rightClicked || dragged)
        return;
    const float d = std::nearbyint (e.position.x - e.mouseDownPosition.x);
    if (std::abs (d) > 5.0f)
    {
        dragged = true;
        setPosition (d < 1.0f ? position - 1 : position + 1, true);
    }
}

void ToggleSwitch::mouseUp (const juce::MouseEvent& e)
{
    const int n = labels.size();
    if (rightClicked || dragged || n < 2)
        return;
    const float kc = sliding ? knobCentre() : pillKnobCentre (pill());
    const bool left = kc > e.position.x;
    // Towards the press, but an end the knob cannot pass turns it back.
    int step = left ? -1 : 1;
    if (left && position == 0)
        step = 1;
    else if (! left && position == n - 1)
        step = -1;
    setPosition (position + step, true);
}

void ToggleSwitch::paint (juce::Graphics& g)
{
    if (labels.isEmpty())
        return;
    if (sliding)
        paintSliding (g);
    else
        paintPill (g);
}

void ToggleSwitch::paintSliding (juce::Graphics& g)
{
    const int n = labels.size();
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto font = slidingFont();
    g.setFont (font);
    const float cw = captionWidth >= 0.0f ? captionWidth : leftWidth();
    const auto dim = theme::textMuted.withMultipliedAlpha (0.7f);
    const float ty = h / 2.0f - 10.0f;

    const auto shown = shownCaption();
    if (shown.isNotEmpty())
    {
        g.setColour (theme::accentLight);
        g.drawText (shown, juce::Rectangle<float> (0.0f, 0.0f, widthIn (font, shown) + 2.0f, h),
                    juce::Justification::centredLeft, false);
    }
    g.setColour (position == 0 ? theme::text : dim);
    g.drawText (shownLabel (0), juce::Rectangle<float> (0.0f, 0.0f, cw - 3.0f, h), juce::Justification::centredRight,
                false);
    g.setColour (position == n - 1 ? theme::text : dim);
    g.drawText (shownLabel (n - 1), juce::Rectangle<float> (cw + 43.0f, 0.0f, w - cw - 43.0f, h),
                juce::Justification::centredLeft, false);

    g.setColour (trackFill);
    g.fillRoundedRectangle (cw, ty, 40.0f, 20.0f, 10.0f);
    g.setColour (juce::Colour (0x24ffffff));
    g.drawRoundedRectangle (cw, ty + 0.75f, 40.0f, 20.0f, 10.0f, 1.0f);
    g.setColour (juce::Colour (0xb2000000));
    g.drawRoundedRectangle (cw, ty, 40.0f, 20.0f, 10.0f, 1.0f);

    const float kx = knobCentre() - 7.0f, ky = ty + 3.0f;
    g.setColour (slidingKnob);
    g.fillEllipse (kx, ky, 14.0f, 14.0f);
    g.setColour (slidingKnobRim);
    g.drawEllipse (kx + 0.9f, ky + 0.9f, 12.2f, 12.2f, 1.8f);
    g.setColour (theme::hot);
    g.fillRoundedRectangle (kx + 5.7f, ky + 3.78f, 2.6f, 6.44f, 1.3f);
}

void ToggleSwitch::paintPill (juce::Graphics& g)
{
    const int n = labels.size();
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto font = pillFont();
    g.setFont (font);

    g.setColour (theme::textMuted);
    if (captionBeside)
        g.drawText (caption, juce::Rectangle<float> (0.0f, 0.0f, std::ceil (widthIn (font, caption)), h),
                    juce::Justification::centredLeft, false);
    else
        g.drawText (caption, juce::Rectangle<float> (0.0f, 0.0f, w, std::min (h, 14.0f)), juce::Justification::centred,
                    false);

    const auto p = pill();
    const auto& a = p.area;
    const juce::Rectangle<float> body (p.px + 0.5f, a.getY() + 0.5f, 29.0f, p.ph);
    const bool off = isOffLabel (labels[position]);
    g.setColour (off ? theme::switchTrack : theme::switchTrack.overlaidWith (colour.withAlpha ((juce::uint8) 0x80)));
    g.fillRoundedRectangle (body, p.ph / 2.0f);
    g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
    g.drawRoundedRectangle (body, p.ph / 2.0f, 1.2f);

    const float d = p.ph - 4.0f, r = d / 2.0f;
    const float cx = pillKnobCentre (p);
    g.setColour (off ? theme::switchKnobOff : juce::Colours::white);
    g.fillEllipse (cx - r, a.getY() + 0.5f + p.ph / 2.0f - r, d, d);

    g.setColour (position == 0 ? colour : theme::textMuted);
    g.drawText (shownLabel (0), juce::Rectangle<float> (a.getX(), a.getY(), p.px - 4.0f - a.getX(), a.getHeight()),
                juce::Justification::centredRight, false);
    g.setColour (position == n - 1 ? colour : theme::textMuted);
    g.drawText (shownLabel (n - 1),
                juce::Rectangle<float> (p.px + 34.0f, a.getY(), a.getRight() - p.px - 34.0f, a.getHeight()),
                juce::Justification::centredLeft, false);
}
