/*
 * Paints one device as a row and places its parts by widths taken from the right end inwards.
 * layoutOf works out the rectangles from the row's size and the any-slot flag alone, so paint and
 * resized cannot disagree. Mouse enter and exit only flip hovered and repaint.
 */
#include "editor/DeviceRow.h"

#include "editor/widgets/ToneColours.h"

namespace
{
constexpr int dotSize = 6;

juce::Font tagFont()
{
    return juce::Font (13.0f, juce::Font::bold);
}
} // namespace

DeviceRow::DeviceRow (device::DeviceLibrary::Pack shown) : pack (std::move (shown))
{
    removeButton.colour = juce::Colour (0xffe06a6a);
    addAndMakeVisible (removeButton);
}

DeviceRow::Layout DeviceRow::layoutOf (int w, int h, bool anySlot)
{
    Layout layout;
    // The text runs 8 px in from each end, less the remove button's column.
    int c = juce::jmax (0, w - 16);
    // Each column takes at most what is left, and the name gets the remainder, so it shrinks first
    // in a narrow row. A row of 400 by 26 with anySlot has c = 360 here; kind then spans 312 to
    // 368, any 268 to 312 and the name 26 to 268.
    c -= juce::jmin (c, 24);
    const int m = juce::jmin (c, 56);
    layout.kind = { c - m + 8, 0, m, h };
    int d = c - m;
    if (anySlot)
    {
        const int m2 = juce::jmin (d, 44);
        layout.any = { d - m2 + 8, 0, m2, h };
        d -= m2;
    }
    const int m3 = juce::jmin (d, 14);
    layout.dotCentre = { (float) (m3 - dotSize) / 2.0f + 8.0f + dotSize / 2.0f, (float) h / 2.0f };
    d -= m3;
    layout.name = { m3 + 12, 0, d < 5 ? 0 : d - 4, h };

    const int b = juce::jmin (w, 24);
    layout.remove = { w - b + 2, 4, b <= 4 ? 0 : b - 4, h < 9 ? 0 : h - 8 };
    return layout;
}

void DeviceRow::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void DeviceRow::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void DeviceRow::paint (juce::Graphics& g)
{
    // The cast picks the overload that counts from 0 to 255: 0x10 is about 6 percent white.
    if (hovered)
        g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0x10));
    const bool anySlot = pack.slot == (std::int32_t) device::DeviceLibrary::Slot::any;
    const auto layout = layoutOf (getWidth(), getHeight(), anySlot);

    g.setFont (tagFont());
    g.setColour (ui::theme::textDim);
    g.drawText (pack.isModel ? "NAM" : "PACK", layout.kind, juce::Justification::centredRight, false);
    if (anySlot)
        g.drawText ("ANY", layout.any, juce::Justification::centredRight, false);

    g.setColour (ui::levelColour (pack.toneType));
    g.fillEllipse (juce::Rectangle<float> ((float) dotSize, (float) dotSize).withCentre (layout.dotCentre));

    g.setFont (juce::Font (13.0f));
    g.setColour (ui::theme::text);
    g.drawText (pack.displayName(), layout.name, juce::Justification::centredLeft, true);
}

void DeviceRow::resized()
{
    // The remove button's place does not depend on anySlot, so false serves for every row.
    removeButton.setBounds (layoutOf (getWidth(), getHeight(), false).remove);
}
