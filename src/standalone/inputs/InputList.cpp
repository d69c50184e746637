/*
 * Draws a titled grid of audio inputs with level meters and reports clicks on them. The
 * constructor fixes the grid and the component's size from the input count and title; paint and
 * mouseDown then both place cells through cellBounds, so what is drawn and what is hit agree.
 * Selection, markers and levels are not stored but asked of the callbacks during each paint.
 */
#include "standalone/inputs/InputList.h"

#include <cmath>

namespace mirelka::appkit
{
namespace
{
constexpr int titleHeight = 38;
}

// The grid has at most 8 rows per column: a count of 20 gives (20 + 7) / 8 = 3 columns and (20 +
// 2) / 3 = 7 rows. Each value reads the one before it, so the members must be declared in this
// order.
InputList::InputList (const juce::String& titleToShow, int count, InputListStyle styleToUse, InputListCallbacks callbacksToUse)
    : title (titleToShow),
      cells (juce::jlimit (1, 64, count)),
      numColumns ((cells + 7) / 8),
      numRows ((cells + numColumns - 1) / numColumns),
      style (std::move (styleToUse)),
      callbacks (std::move (callbacksToUse))
{
    const auto font = style.font (style.fontSize);
    // Measured in upper case because paint draws it so; the 36 is the 18 pixels left free on each
    // side.
    const int titleWidth = (int) std::lround (style.textWidth (title.toUpperCase(), font)) + 36;
    const int width = std::max (numColumns * cellWidth + 20, titleWidth);
    // A long title can make the list wider than its cells, which are then centred.
    leftMargin = (width - numColumns * cellWidth) / 2;
    setSize (width, numRows * cellHeight + 48);
    startTimer (33);
}

InputList::~InputList() = default;

juce::Rectangle<int> InputList::cellBounds (int i) const noexcept
{
    // Cells run down each column first: with 7 rows, index 9 lands in column 1, row 2.
    return { leftMargin + (i / numRows) * cellWidth, titleHeight + (i % numRows) * cellHeight, cellWidth, cellHeight };
}

void InputList::paint (juce::Graphics& g)
{
    g.fillAll (style.background);
    const auto font = style.font (style.fontSize);

    g.setColour (style.titleColour);
    style.drawText (g, title.toUpperCase(),
                    { 18.0f, 0.0f, (float) std::max (0, getWidth() - 36), (float) std::min (std::max (getHeight(), 0), titleHeight) },
                    font, juce::Justification::centredLeft);

    for (int i = 0; i < cells; ++i)
    {
        const auto cell = cellBounds (i).toFloat();
        const float x = cell.getX(), y = cell.getY();

        const bool selected = callbacks.selected && callbacks.selected (i);
        auto text = style.textColour;
        if (selected)
        {
            const juce::Rectangle<float> frame (x + 2.0f, y + 2.0f, 152.0f, 24.0f);
            g.setColour (style.selectedFill);
            g.fillRoundedRectangle (frame, 4.0f);
            g.setColour (style.accent);
            g.drawRoundedRectangle (frame, 4.0f, 1.0f);
            text = style.accent;
        }

        g.setColour (text);
        style.drawText (g, "IN " + juce::String (i + 1), { x + 10.0f, y, 44.0f, 28.0f }, font, juce::Justification::centredLeft);

        float meterWidth = 86.0f;
        const auto marker = callbacks.marker ? callbacks.marker (i) : juce::String();
        if (marker.isNotEmpty())
        {
            style.drawText (g, marker, { x + 126.0f, y, 18.0f, 28.0f }, font, juce::Justification::centredRight);
            // The marker starts at x + 126, so the meter shrinks to end at 58 + 62 = 120 instead
            // of 144.
            meterWidth = 62.0f;
        }

        g.setColour (style.meterTrack);
        g.fillRoundedRectangle ({ x + 58.0f, y + 11.0f, meterWidth, 6.0f }, 3.0f);

        const float level = callbacks.level ? callbacks.level (i) : 0.0f;
        // Zero has no logarithm, so silence gets a fixed low value. With a floor of -60, a level
        // of 0.5 is about -6 dB and fills 0.9 of the meter. The floor must lie below 0, or the
        // division fails.
        const float db = level > 0.0f ? 20.0f * std::log10 (level) : -200.0f;
        const float fraction = juce::jlimit (0.0f, 1.0f, (db - style.floorDb) / (0.0f - style.floorDb));
        if (fraction > 0.0f)
        {
            g.setColour (db >= style.hotDb ? style.meterHot : style.meterFill);
            // Any visible level is at least 6 pixels wide, matching the bar's height so its
            // rounded ends fit.
            g.fillRoundedRectangle ({ x + 58.0f, y + 11.0f, std::max (meterWidth * fraction, 6.0f), 6.0f }, 3.0f);
        }
    }
}

void InputList::mouseDown (const juce::MouseEvent& event)
{
    const auto at = event.getPosition();
    for (int i = 0; i < cells; ++i)
    {
        if (! cellBounds (i).contains (at))
            continue;
        // The callee may rebuild the menu and delete this list with it.
        juce::Component::SafePointer<InputList> alive (this);
        // The local copy keeps the callable alive if the list, and its member with it, is deleted
        // during the call.
        auto click = callbacks.click;
        if (click)
            click (i, event.mods);
        if (alive != nullptr)
            repaint();
        return;
    }
}
} // namespace mirelka::appkit
