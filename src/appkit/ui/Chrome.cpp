/*
 * Draws and drives the text widgets of the top bar. FlatItem places its own glyphs when letters
 * are spaced, PresetCell forwards clicks from the item inside it, and RegisterButton adds a stored
 * mark, a menu press and drag-and-drop to a toggle button. A register drag carries its index as
 * text behind a fixed prefix: mouseDrag writes that text, and the target's
 * isInterestedInDragSource and itemDropped parse it back through registerIndexOf, so both sides
 * must keep the same format.
 */
#include "appkit/ui/Chrome.h"

#include "BrandFontData.h"
#include "face/Fonts.h"

namespace mirelka::appkit::chrome
{
namespace
{
juce::Font fontFor (const juce::Typeface::Ptr& typeface, float heightPx, bool boldFallback)
{
    if (typeface != nullptr)
    {
        juce::Font f (typeface);
        f.setHeight (heightPx);
        return f;
    }
    return juce::Font (heightPx, boldFallback ? juce::Font::bold : juce::Font::plain);
}

/** The register index at the end of a drag description: its trailing digits, negative after a
    "-"; false when the description is not a register's or the number is out of range. */
bool registerIndexOf (const juce::String& description, int& indexOut)
{
    const juce::String prefix (registerDragPrefix);
    if (! description.startsWith (prefix))
        return false;
    // With "12" after the prefix the scan stops at the prefix and gives 12; with "-3" it stops at
    // the minus sign, which is applied further down.
    int end = description.length(), start = end;
    while (start > prefix.length() && juce::CharacterFunctions::isDigit (description[start - 1]))
        --start;
    const int digits = end - start;
    // Nine digits at most keep the value within int, whose largest value has ten.
    if (digits == 0 || digits > 9)
        return false;
    const int value = description.substring (start).getIntValue();
    indexOut = start > 0 && description[start - 1] == '-' ? -value : value;
    return true;
}
} // namespace

juce::Typeface::Ptr brandTypeface()
{
    // A function-local static is initialised once even when threads race for it; a null result is
    // kept too, so a failed load is not tried again.
    static const juce::Typeface::Ptr typeface = face::typefaceFrom (brandFontData::LeagueSpartanRegular_otf,
                                                                    (size_t) brandFontData::LeagueSpartanRegular_otfSize);
    return typeface;
}

FlatItem::FlatItem() : FlatItem (juce::String()) {}

FlatItem::FlatItem (const juce::String& buttonText) : juce::TextButton (buttonText) {}

juce::Font FlatItem::font() const
{
    return fontFor (typeface, fontHeight, false);
}

void FlatItem::paintButton (juce::Graphics& g, bool hovered, bool)
{
    const auto label = getButtonText();
    if (label.isEmpty())
        return;
    g.setColour ((hovered ? text : mutedText).withAlpha (isEnabled() ? 1.0f : 0.4f));
    const auto font = this->font();
    g.setFont (font);
    if (tracking <= 0.0f)
    {
        g.drawText (label, getLocalBounds(), juce::Justification::centred, false);
        return;
    }
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, label, 0.0f, 0.0f);
    // Glyph i moves right by i steps, so the first stays put and no gap trails the last. At a
    // height of 12 and a tracking of 0.1 a step is 1.2 px and the third glyph moves 2.4 px.
    const float step = font.getHeight() * tracking;
    for (int i = 1; i < glyphs.getNumGlyphs(); ++i)
        glyphs.moveRangeOfGlyphs (i, 1, (float) i * step, 0.0f);
    const auto box = glyphs.getBoundingBox (0, -1, true);
    // The line was laid out with its baseline at y = 0, so this shift sets the baseline. With
    // height 24, ascent 9 and descent 3 it lands at 15, and the text spans 6 to 18.
    glyphs.moveRangeOfGlyphs (0, -1, (float) getWidth() / 2.0f - box.getWidth() / 2.0f - box.getX(),
                              (float) getHeight() / 2.0f + (font.getAscent() - font.getDescent()) / 2.0f);
    glyphs.draw (g);
}

PresetCell::PresetCell (const ChromeTheme& themeToUse) : theme (themeToUse)
{
    // Copies just the theme part into the item; a later change to theme does not reach it.
    static_cast<ChromeTheme&> (item) = theme;
    item.setButtonText ("Default");
    // Looks up onClick at click time, so the owner may set or replace it after construction.
    item.onClick = [this] {
        if (onClick)
            onClick();
    };
    addAndMakeVisible (item);
}

void PresetCell::setText (const juce::String& presetName)
{
    name = presetName;
    item.setButtonText (presetName);
}

void PresetCell::resized()
{
    item.setBounds (0, 4, getWidth(), getHeight() - 8);
}

RegisterButton::RegisterButton() = default;

void RegisterButton::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool active = getToggleState();
    if (active)
    {
        g.setColour (accent.withAlpha (pressed ? 0.7f : 1.0f));
        g.drawRoundedRectangle (1.5f, 1.5f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f), 4.0f, 1.5f);
    }
    else if (hovered || pressed)
    {
        g.setColour (text.withAlpha (pressed ? 0.16f : 0.08f));
        g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 4.0f);
    }

    g.setColour (active ? bright : (hovered ? text : mutedText));
    g.setFont (fontFor (typeface, fontHeight, true));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);

    if (stored)
    {
        g.setColour (hot.withAlpha (isEnabled() ? 0.95f : 0.4f));
        g.fillEllipse (w - 7.0f, 3.0f, 4.0f, 4.0f);
    }
    if (dragOver)
    {
        g.setColour (hot.withAlpha ((juce::uint8) 0xe6));
        g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 4.0f, 2.0f);
    }
}

void RegisterButton::mouseDown (const juce::MouseEvent& e)
{
    // Kept for the whole gesture: the base class does not see this press, so mouseDrag and mouseUp
    // must withhold their events too.
    rightPressed = e.mods.isRightButtonDown();
    if (rightPressed)
    {
        if (onMenu)
            onMenu();
        return;
    }
    juce::TextButton::mouseDown (e);
}

void RegisterButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging && ! rightPressed && juce::roundToInt (e.getDistanceFromDragStart()) > 6)
    {
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        {
            dragging = true;
            // The base class saw the press but will not see the release, so the pressed look is
            // cleared here and no click follows.
            setState (juce::Button::buttonNormal);
            container->startDragging (juce::String (registerDragPrefix) + juce::String (index), this, juce::ScaledImage(), false);
        }
    }
    if (dragging || rightPressed)
        return;
    juce::TextButton::mouseDrag (e);
}

void RegisterButton::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        dragging = false;
        return;
    }
    if (rightPressed)
    {
        rightPressed = false;
        return;
    }
    juce::TextButton::mouseUp (e);
}

bool RegisterButton::isInterestedInDragSource (const SourceDetails& details)
{
    int source = 0;
    return registerIndexOf (details.description.toString(), source) && source != index;
}

void RegisterButton::itemDragEnter (const SourceDetails&)
{
    dragOver = true;
    repaint();
}

void RegisterButton::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void RegisterButton::itemDropped (const SourceDetails& details)
{
    dragOver = false;
    repaint();
    int source = 0;
    if (onDrop && registerIndexOf (details.description.toString(), source))
        onDrop (source, index);
}
} // namespace mirelka::appkit::chrome
