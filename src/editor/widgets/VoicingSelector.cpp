/*
 * Keeps a list of entries and one selected index, and derives the text, colour and width it shows
 * from them at each call. Painting fits the text between the margins and then adds the chevron. A
 * click goes to the owner's own handler if there is one, otherwise to a menu whose answer changes
 * the index, repaints and then tells the owner. Setting the items or the index from code repaints
 * without telling anyone.
 */
#include "editor/widgets/VoicingSelector.h"

#include "face/Theme.h"
#include "editor/widgets/OnFirst.h"
#include "editor/widgets/ToneColours.h"
#include "face/Text.h"

namespace
{
const juce::Colour boxFill { 0xff0d0d14 };
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
const juce::String emDash = juce::String::charToString ((juce::juce_wchar) 0x2014);
// The smallest height a long text shrinks to before it is cut.
constexpr float leastFitHeight = 11.0f;
} // namespace

void VoicingSelector::setItems (std::vector<Entry> entries)
{
    items = std::move (entries);
    // An index past the end moves to the last entry: 5 with three entries becomes 2. The inner max
    // keeps the upper limit at 0 for an empty list, so the index is then 0 and still points at
    // nothing, which the readers check for.
    selected = juce::jlimit (0, std::max ((int) items.size() - 1, 0), selected);
    repaint();
}

void VoicingSelector::setSelected (int index)
{
    selected = index;
    repaint();
}

juce::Colour VoicingSelector::colourOf (const Entry& entry) const
{
    return colourOverride ? *colourOverride : ui::levelColour (entry.colourIndex);
}

juce::Colour VoicingSelector::shownColour() const
{
    if (selected < 0 || selected >= (int) items.size())
        return ui::theme::textMuted;
    return colourOf (items[(size_t) selected]);
}

juce::String VoicingSelector::shownText() const
{
    if (selected < 0 || selected >= (int) items.size())
        return emDash;
    return items[(size_t) selected].text.toUpperCase();
}

int VoicingSelector::preferredWidth() const
{
    // The 34 is the two 10 px margins plus 14 px for the chevron; without a chevron only the
    // margins remain. These must match what textBox takes off.
    return juce::roundToInt (face::trackedTextWidth (shownText(), ui::font (fontHeight), tracking)) + (interactive ? 34 : 20);
}

juce::Rectangle<float> VoicingSelector::textBox() const
{
    // At 100 px wide an interactive box gives the text 66 px, from 10 to 76, clear of the chevron
    // at 85 to 91. Both maxes stop a very narrow component from getting a negative width.
    const int t = std::max (0, std::max (0, getWidth() - 20) - (interactive ? 14 : 0));
    return { 10.0f, 0.0f, (float) t, (float) getHeight() };
}

VoicingSelector::Fit VoicingSelector::fitText() const
{
    // preferredWidth rounds the text's width, down as often as up: half a pixel of the margin
    // is given to the text so that a selector sized to it never cuts its own text.
    const float room = textBox().getWidth() + 0.5f;
    auto text = shownText();
    float height = fontHeight;
    const auto wide = [&] { return face::trackedTextWidth (text, ui::font (height), tracking) > room; };
    // Shrinks a whole pixel at a time and only from above the limit, so the default 8 px text is
    // never shrunk and goes straight to cutting.
    while (height > leastFitHeight && wide())
        height -= 1.0f;
    // Each pass takes off the old ellipsis and one more letter, then puts the ellipsis back:
    // "CRUNCH" becomes "CRUNC…", "CRUN…", "CRU…", "CR…". It stops at three characters even if
    // those are still too wide.
    while (text.length() >= 4 && wide())
    {
        if (text.endsWith (ellipsis))
            text = text.dropLastCharacters (1);
        text = text.dropLastCharacters (1) + ellipsis;
    }
    return { text, height };
}

void VoicingSelector::paint (juce::Graphics& g)
{
    const auto c = shownColour();
    const auto bounds = getLocalBounds().toFloat();
    auto ink = c;
    if (boxed)
    {
        g.setColour (boxFill);
        g.fillRoundedRectangle (bounds, 5.0f);
        g.setColour (hover ? c : c.withAlpha ((juce::uint8) 0x73));
        g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, 1.0f);
    }
    else
    {
        g.setColour (boxFill);
        g.fillRoundedRectangle (bounds, bounds.getHeight() / 2.0f);
        if (! hover)
            ink = c.withMultipliedAlpha (0.85f);
    }

    const auto fit = fitText();
    g.setColour (ink);
    face::drawTrackedText (g, fit.text, textBox(), ui::font (fit.height), tracking, juce::Justification::centred);

    if (interactive)
    {
        const float w = (float) getWidth(), mid = (float) getHeight() / 2.0f;
        juce::Path chevron;
        chevron.startNewSubPath (w - 15.0f, mid - 1.0f);
        chevron.lineTo (w - 12.0f, mid + 2.0f);
        chevron.lineTo (w - 9.0f, mid - 1.0f);
        g.strokePath (chevron, juce::PathStrokeType (1.2f));
    }
}

void VoicingSelector::mouseDown (const juce::MouseEvent& e)
{
    if (! interactive || ! getLocalBounds().contains (e.getPosition()))
        return;
    if (onSelectorClick)
    {
        onSelectorClick();
        return;
    }
    openMenu();
}

void VoicingSelector::openMenu()
{
    if (items.empty())
        return;
    juce::PopupMenu menu;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& entry = items[i];
        if (entry.separatorBefore && i > 0)
            menu.addSeparator();
        juce::PopupMenu::Item item (entry.text);
        // IDs start at 1 because a JUCE menu reports 0 when it is dismissed; the callback takes
        // the 1 off again.
        item.setID ((int) i + 1).setColour (colourOf (entry)).setTicked ((int) i == selected);
        menu.addItem (std::move (item));
    }
    onfirst::show (menu, this, juce::PopupMenu::Options().withTargetComponent (this),
                   [self = juce::Component::SafePointer<VoicingSelector> (this)] (int id) {
                       // The selector may be deleted while the menu is open, which turns the safe
                       // pointer null.
                       if (self == nullptr || id <= 0)
                           return;
                       // The index is stored before onChange runs, so an owner that calls
                       // getSelected from there reads the new choice.
                       self->selected = id - 1;
                       self->repaint();
                       if (self->onChange)
                           self->onChange (id - 1);
                   });
}

void VoicingSelector::mouseMove (const juce::MouseEvent& e)
{
    const bool over = interactive && getLocalBounds().contains (e.getPosition());
    if (over != hover)
    {
        hover = over;
        repaint();
    }
}

void VoicingSelector::mouseExit (const juce::MouseEvent&)
{
    if (hover)
    {
        hover = false;
        repaint();
    }
}
