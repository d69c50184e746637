/*
 * Shows a column of option rows whose values live behind the rows' own callbacks, so the list
 * itself stores only what it last saw of them. A press runs through mouseDown to a row's setter
 * and asks for a repaint, and paint then reads the getters afresh. The last values read are kept
 * in seen, which setRows, paint and timerCallback all fill through valueOf; it has to stay as long
 * as rows, since they share one index. Geometry comes from band, choiceControl and switchTrack,
 * and the height follows from the number of rows.
 */
#include "editor/SettingsList.h"
#include "face/Showing.h"

#include "face/Theme.h"

#include <cmath>

namespace
{
const juce::Colour hoverFill { 0xff15151f };
const juce::Colour controlFill { 0xff17171d };
const juce::Colour switchOnOutline { ui::theme::argb::accentLight };

juce::Font rowFont()
{
    return juce::Font (13.0f);
}

// Rounded up, so a text of 41.2 px counts as 42 and is not cut for want of a fraction.
int widestText (const juce::StringArray& texts)
{
    auto widest = 0.0f;
    for (const auto& t : texts)
        widest = juce::jmax (widest, rowFont().getStringWidthFloat (t));
    return (int) std::ceil (widest);
}
} // namespace

SettingsList::SettingsList()
{
    startTimer (100);
}

void SettingsList::setRows (std::vector<Row> newRows)
{
    rows = std::move (newRows);
    // Resized before setSize and repaint, because paint and the timer index seen by row number
    // without a check.
    seen.resize (rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        seen[i] = valueOf (rows[i]);
    // Only the height is decided here; the width stays whatever the owner gave. The repaint below
    // covers new rows that happen to need the same size.
    setSize (getWidth(), rowHeight * (int) rows.size());
    repaint();
}

// Squeezes a row's state into one byte for comparing. A selected that returns -1 becomes 255
// through the mask, the same value as a choice row with no selected at all. A switch without isOn
// counts as off.
juce::uint8 SettingsList::valueOf (const Row& row) const
{
    if (! row.choices.isEmpty())
        return row.selected ? (juce::uint8) (row.selected() & 0xff) : (juce::uint8) 255;
    return row.isOn && row.isOn() ? 1 : 0;
}

juce::Rectangle<int> SettingsList::band (int row) const
{
    const auto y = rowHeight * row;
    // The last band shrinks when the component is too short: at a height of 100, row 2 starts at
    // 80 and gets 20 px.
    return { 0, y, getWidth(), juce::jmin (rowHeight, getHeight() - y) };
}

juce::Rectangle<int> SettingsList::choiceControl (int row) const
{
    if (row < 0 || row >= (int) rows.size() || rows[(size_t) row].choices.isEmpty())
        return {};
    const auto& choices = rows[(size_t) row].choices;
    const auto b = band (row);
    // All segments are as wide as the widest text needs. Three choices with a widest text of 50
    // give 3 × 62 = 186 px; two would give 124, so the minimum of 168 applies.
    const auto width = juce::jmax (168, choices.size() * (widestText (choices) + 12));
    return { getWidth() - width - 7, b.getY() + (b.getHeight() - 22) / 2, width, 22 };
}

juce::Rectangle<int> SettingsList::switchTrack (int row) const
{
    const auto b = band (row);
    return { getWidth() - 41, b.getY() + (b.getHeight() - 18) / 2, 34, 18 };
}

void SettingsList::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        seen[(size_t) i] = valueOf (row);
        const auto b = band (i);
        const auto y = b.getY(), h = b.getHeight();
        if (i == hoverRow)
        {
            g.setColour (hoverFill);
            g.fillRoundedRectangle (2.0f, (float) y + 1.0f, (float) w - 4.0f, (float) h - 2.0f, 5.0f);
        }

        int reserved = 0;
        g.setFont (rowFont());
        if (! row.choices.isEmpty())
        {
            const auto control = choiceControl (i).toFloat();
            const auto n = row.choices.size();
            // With -1 no segment matches below, so none is highlighted.
            const auto current = row.selected ? row.selected() : -1;
            g.setColour (controlFill);
            g.fillRoundedRectangle (control, 11.0f);
            const auto segment = control.getWidth() / (float) n;
            for (int k = 0; k < n; ++k)
            {
                const juce::Rectangle<float> part (control.getX() + (float) k * segment, control.getY(), segment, 22.0f);
                if (k == current)
                {
                    g.setColour (ui::theme::accent.withAlpha ((juce::uint8) 0xd9));
                    g.fillRoundedRectangle (part.getX() + 2.0f, part.getY() + 2.0f, segment - 4.0f, 18.0f, 9.0f);
                }
                g.setColour (k == current ? juce::Colours::white : ui::theme::textMuted);
                g.drawText (row.choices[k], part, juce::Justification::centred, true);
            }
            g.setColour (ui::theme::accentLine);
            g.drawRoundedRectangle (control.getX() + 0.5f, control.getY() + 0.5f, control.getWidth() - 1.0f, 21.0f, 11.0f, 1.0f);
            // The 7 px right margin plus 14 px that keep the row's text away from the control.
            reserved = (int) control.getWidth() + 21;
        }
        else
        {
            const auto on = row.isOn && row.isOn();
            const auto track = switchTrack (i).toFloat();
            g.setColour (on ? ui::theme::accent.withAlpha ((juce::uint8) 0xd9) : controlFill);
            g.fillRoundedRectangle (track, 9.0f);
            g.setColour (on ? switchOnOutline : ui::theme::accentLine);
            g.drawRoundedRectangle (track.getX() + 0.5f, track.getY() + 0.5f, 33.0f, 17.0f, 9.0f, 1.0f);
            g.setColour (on ? juce::Colours::white : ui::theme::textMuted);
            // The knob is 12 px wide, so a left offset of 19 in the 34 px track leaves the same 3
            // px on the right as the off position leaves on the left.
            g.fillEllipse (track.getX() + (on ? 19.0f : 3.0f), track.getY() + 3.0f, 12.0f, 12.0f);
            reserved = 48;
        }

        // The 24 px are 12 on either side of the text. In a 600 px list with a 168 px control,
        // reserved is 189 and the text gets 387. If the list is narrower than reserved, the
        // reservation is dropped and the text may use the full width less its margins.
        auto textWidth = juce::jmax ((w < reserved ? w : w - reserved) - 24, 0);
        const auto textTop = y + 4;
        // Keeps the height from going negative in a clipped band; a full 40 px row gives 32.
        const auto textHeight = h < 9 ? 0 : h - 8;
        auto x = 12;
        if (row.hasDot)
        {
            // The dot takes a 14 px column from the left of the text: it is drawn at x = 15, and
            // the text moves from 12 to 26 and loses the same width.
            const auto column = juce::jmin (textWidth, 14);
            g.setColour (juce::Colour (row.dotColour));
            g.fillRect ((column - 7) / 2 + 12, (textHeight - 7) / 2 + textTop, 7, 7);
            textWidth -= column;
            x += column;
        }
        g.setColour (ui::theme::text);
        if (row.detail.isEmpty())
        {
            g.drawText (row.title, x, textTop, textWidth, textHeight, juce::Justification::centredLeft, true);
        }
        else
        {
            // The detail line takes the remainder, so an odd height loses no pixel.
            const auto half = textHeight / 2;
            g.drawText (row.title, x, textTop, textWidth, half, juce::Justification::centredLeft, true);
            g.setColour (ui::theme::textMuted);
            g.drawText (row.detail, x, textTop + half, textWidth, textHeight - half, juce::Justification::centredLeft, true);
        }
    }
}

void SettingsList::mouseMove (const juce::MouseEvent& e)
{
    const auto row = e.y / rowHeight;
    // The test for negative y is needed because integer division rounds towards zero: -5 / 40 is 0
    // and would light the first row.
    const auto now = e.y >= 0 && row < (int) rows.size() ? row : -1;
    if (now != hoverRow)
    {
        hoverRow = now;
        repaint();
    }
}

void SettingsList::mouseExit (const juce::MouseEvent&)
{
    if (hoverRow != -1)
    {
        hoverRow = -1;
        repaint();
    }
}

void SettingsList::mouseDown (const juce::MouseEvent& e)
{
    if (e.y < 0)
        return;
    const auto i = e.y / rowHeight;
    if (i >= (int) rows.size())
        return;
    auto& row = rows[(size_t) i];
    if (! row.choices.isEmpty())
    {
        // The control counts over the whole 40 px of its row.
        const auto control = choiceControl (i);
        const juce::Rectangle<int> hit (control.getX(), rowHeight * i, control.getWidth(), rowHeight);
        if (hit.contains (e.getPosition()) && row.select)
        {
            const auto n = row.choices.size();
            // Maps the press to a segment: 100 px into a 168 px control with three choices gives
            // 300 / 168 = 1, the middle one. The limit keeps the index valid at the edges.
            row.select (juce::jlimit (0, n - 1, (e.x - control.getX()) * n / control.getWidth()));
            repaint();
        }
        // A choice row ends here even when the press missed its control, so it never acts as a
        // switch.
        return;
    }
    if (row.setOn)
    {
        // The new state is the opposite of what isOn says now, not of what was last painted. The
        // whole row is the target, not just the track.
        row.setOn (! (row.isOn && row.isOn()));
        repaint();
    }
}

// Lets a parent set any width but puts the height back to the rows' total. The inner setSize calls
// this method again, and the recursion ends there because the height then matches.
void SettingsList::resized()
{
    if (getHeight() != rowHeight * (int) rows.size())
        setSize (getWidth(), rowHeight * (int) rows.size());
}

void SettingsList::timerCallback()
{
    // While hidden, no getter is called and seen may fall behind; clearing wasShowing makes the
    // first poll after reappearing read and repaint everything.
    if (! face::showing (*this))
    {
        wasShowing = false;
        return;
    }
    if (wasShowing)
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto now = valueOf (rows[i]);
            if (now != seen[i])
            {
                seen[i] = now;
                repaint (band ((int) i));
            }
        }
    }
    else
    {
        for (size_t i = 0; i < rows.size(); ++i)
            seen[i] = valueOf (rows[i]);
        repaint();
    }
    wasShowing = true;
}
