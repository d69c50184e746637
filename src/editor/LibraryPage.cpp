/*
 * Hands out slots along a page's bottom bar from a running x, and paints the well behind a list.
 */
#include "editor/LibraryPage.h"
#include "face/Theme.h"

namespace librarypage
{
Bar::Bar (int w, int h) : width (w), y (h - juce::jmin (h, 26)), height (juce::jmin (h, 26)) {}

juce::Rectangle<int> Bar::take (int gap, int wanted)
{
    // Gap and width are both cut to what is left. In a bar 80 px wide, 56 and then 96 after a gap
    // of 6 give widths of 56 and 18; later slots are empty.
    x += juce::jmin (width - x, gap);
    const int w = juce::jmin (width - x, wanted);
    const juce::Rectangle<int> slot (x, y, w, height);
    x += w;
    return slot;
}

juce::Rectangle<int> Bar::rest (int gap)
{
    // Asks for more than can be left, so take cuts it to the remainder.
    return take (gap, width);
}

void styleItem (mirelka::appkit::chrome::FlatItem& item)
{
    item.text = juce::Colour (0xffece9f6);
    item.mutedText = juce::Colour (0xffa6a2bd);
}

void paintWell (juce::Graphics& g, juce::Rectangle<float> area, bool dropHover, const juce::String& emptyText,
                juce::Rectangle<int> textArea)
{
    g.setColour (juce::Colour (0xff050509));
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (dropHover ? ui::theme::hot : ui::theme::accentLine);
    g.drawRoundedRectangle (area.reduced (0.5f), 5.0f, dropHover ? 1.5f : 1.0f);
    if (emptyText.isNotEmpty())
    {
        g.setColour (juce::Colour (0xff6f6b86));
        g.setFont (juce::Font (13.0f));
        g.drawFittedText (emptyText, textArea.reduced (8, 0), juce::Justification::centred, 3, 1.0f);
    }
}
} // namespace librarypage
