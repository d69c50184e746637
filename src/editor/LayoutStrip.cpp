/*
 * Draws the shown entries as a row of interlocking chevrons and turns clicks on them into calls of
 * the owner's callback. Painting and hit testing both take their geometry from cellOf, which
 * shares the width out by display position, so they agree as long as the owner repaints after
 * changing entries, order or insets. A click changes no entry: it reports the opposite of the
 * current state, and the owner writes that back.
 */
#include "editor/LayoutStrip.h"

#include "face/Text.h"
#include "face/Theme.h"

namespace
{
const juce::Colour chevronFill { 0xff1b1b22 };

// Rounds and clamps to a byte: an outline at 0.8 × 0.33 gives 67.
juce::uint8 alphaOf (float v)
{
    return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v * 255.0f));
}
} // namespace

LayoutStrip::ChecklistButton::ChecklistButton() : juce::Button ("chain")
{
    setTooltip ("In the strip");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void LayoutStrip::ChecklistButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    if (highlighted || down)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (highlighted ? 0x1e : 0x14)));
        g.fillRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f);
    }
    juce::Path icon;
    for (int row = 0; row < 3; ++row)
    {
        // The lines sit at y = 5, 12 and 19 in the design box.
        const auto y = 5.0f + 7.0f * (float) row;
        if (row < 2)
        {
            icon.startNewSubPath (2.0f, y);
            icon.lineTo (4.5f, y + 2.5f);
            icon.lineTo (8.5f, y - 3.0f);
        }
        icon.startNewSubPath (11.5f, y);
        icon.lineTo (22.0f, y);
    }
    // Drawn in a 24 × 24 design box fitted into the button less 2 px all round.
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                         .getTransformToFit ({ 0.0f, 0.0f, 24.0f, 24.0f }, { 2.0f, 2.0f, w - 4.0f, h - 4.0f });
    icon.applyTransform (fit);
    g.setColour (highlighted || down ? ui::theme::text : ui::theme::textMuted);
    g.strokePath (icon, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

LayoutStrip::LayoutStrip (std::vector<Entry> rows) : entries (std::move (rows))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void LayoutStrip::setChecklist (std::function<void (juce::Component&)> callback)
{
    checklistCallback = std::move (callback);
    if (checklistButton == nullptr)
    {
        checklistButton = std::make_unique<ChecklistButton>();
        // The callback is looked up at click time, so replacing it later needs no new wiring.
        checklistButton->onClick = [this] {
            if (checklistCallback)
                checklistCallback (*checklistButton);
        };
        addAndMakeVisible (*checklistButton);
    }
    // Adding the button does not lay the strip out, so it is placed here.
    resized();
}

int LayoutStrip::shownCount() const
{
    int k = 0;
    for (const auto& e : entries)
        k += e.shown ? 1 : 0;
    return k;
}

// Counts the shown entries ahead of the block. The order is used when it has as many numbers as
// there are entries; otherwise, as with the empty default, block numbers decide. With order 2, 0,
// 1 and all shown, block 0 is at position 1. Numbers outside the table are passed over.
int LayoutStrip::displayPosition (int block) const
{
    int p = 0;
    if (order.size() == entries.size())
    {
        for (const auto n : order)
        {
            if (n == block)
                return p;
            if (n >= 0 && n < (int) entries.size() && entries[(size_t) n].shown)
                ++p;
        }
        return p;
    }
    for (int n = 0; n < block; ++n)
        p += entries[(size_t) n].shown ? 1 : 0;
    return p;
}

juce::Rectangle<int> LayoutStrip::cellOf (int block) const
{
    // Past this check at least one entry is shown, so the divisions by k below are never by zero.
    if (block < 0 || block >= (int) entries.size() || ! entries[(size_t) block].shown)
        return {};
    const auto w = getWidth();
    const auto available = rightLimit < 0 ? juce::jmax (w - leftInset - 14, 0) : juce::jmax (rightLimit + 2 - leftInset, 0);
    // The 8 pixels left over take the last chevron's point.
    const auto span = available - 8;
    const auto left = rightLimit >= 0 && rightLimit + 2 < leftInset ? rightLimit + 2 : leftInset;
    const auto k = shownCount();
    const auto p = displayPosition (block);
    // Both edges are computed from the whole span, so neighbours share an edge and rounding leaves
    // no gap. At width 400 with default insets the span is 364; three cells then have edges 14,
    // 135, 256 and 378, the last one a pixel wider.
    const auto x0 = left + span * p / k;
    const auto x1 = left + span * (p + 1) / k;
    return { x0, getHeight() / 2 - 11, x1 - x0, 22 };
}

void LayoutStrip::paint (juce::Graphics& g)
{
    const auto font = ui::font (10.0f);
    for (int n = 0; n < (int) entries.size(); ++n)
    {
        const auto& entry = entries[(size_t) n];
        if (! entry.shown)
            continue;
        const auto cell = cellOf (n).toFloat();
        const auto x = cell.getX(), y = cell.getY(), c = cell.getWidth();
        juce::Path chevron;
        // The point reaches 6 px into the next cell, whose notch is 10 px in, which leaves the
        // same 4 px between the points as between the straight edges.
        chevron.startNewSubPath (x + 2.0f, y);
        chevron.lineTo (x + c - 2.0f, y);
        chevron.lineTo (x + c + 6.0f, y + 11.0f);
        chevron.lineTo (x + c - 2.0f, y + 22.0f);
        chevron.lineTo (x + 2.0f, y + 22.0f);
        chevron.lineTo (x + 10.0f, y + 11.0f);
        chevron.closeSubPath();
        g.setColour (chevronFill);
        g.fillPath (chevron);

        const auto v = entry.on ? 1.0f : 0.33f;
        g.setColour (juce::Colour (entry.colour).withAlpha (alphaOf (0.8f * v)));
        g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered));
        g.setColour ((entry.on ? ui::theme::text : ui::theme::textMuted).withAlpha (alphaOf (v)));
        // The text runs from the notch to where the point begins, so it stays clear of both.
        face::drawTrackedText (g, entry.name, { x + 10.0f, y, c - 12.0f, 22.0f }, font, 0.12f, juce::Justification::centred);
    }
}

void LayoutStrip::resized()
{
    if (checklistButton == nullptr)
        return;
    // The button is 20 px wide: 10 is half of it, and 34 is its width plus the 14 px margin.
    const auto x = checklistCentreX >= 0 ? checklistCentreX - 10 : getWidth() - 34;
    checklistButton->setBounds (x, (getHeight() - 20) / 2, 20, 20);
}

void LayoutStrip::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    const auto point = e.getPosition();
    for (int n = 0; n < (int) entries.size(); ++n)
    {
        // The whole rectangle of the cell counts, not the chevron, so a click on a point that
        // reaches into the next cell switches the next block.
        if (entries[(size_t) n].shown && cellOf (n).contains (point))
        {
            if (onToggle)
                onToggle (n, ! entries[(size_t) n].on);
            return;
        }
    }
}
