#pragma once

#include "face/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mirelka::appkit
{
/** Colours, font and text drawing of an InputList. */
struct InputListStyle
{
    /** Fill behind everything. */
    juce::Colour background { ui::theme::buttonFill };
    /** The title's colour. */
    juce::Colour titleColour { ui::theme::textDim };
    /** Labels and markers of unselected cells. */
    juce::Colour textColour { ui::theme::textMuted };
    /** The selected cell's frame and text. */
    juce::Colour accent { ui::theme::hot };
    /** The selected cell's fill. */
    juce::Colour selectedFill { 0xff15151f };
    /** The meter's empty track. */
    juce::Colour meterTrack { ui::theme::well };
    /** The meter's bar below the hot level. */
    juce::Colour meterFill { ui::theme::accent };
    /** The meter's bar from the hot level on. */
    juce::Colour meterHot { ui::theme::hot };
    /** Levels at or below this show an empty meter. */
    float floorDb = -60.0f;
    /** From this level on the bar takes the hot colour. */
    float hotDb = -3.0f;
    /** Height of the title, labels and markers. */
    float fontSize = 13.0f;
    /** The font at a height. */
    std::function<juce::Font (float)> font = [] (float size) { return juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", size); };
    /** Draws one line of text into a rectangle, without ellipsis. */
    std::function<void (juce::Graphics&, const juce::String&, juce::Rectangle<float>, const juce::Font&, juce::Justification)> drawText =
        [] (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& f, juce::Justification j) {
            g.setFont (f);
            g.drawText (text, area, j, false);
        };
    /** The width a line of text takes in a font. */
    std::function<float (const juce::String&, const juce::Font&)> textWidth = [] (const juce::String& text, const juce::Font& f) {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (f, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    };
};

/** What an InputList shows and reports; any of them may be empty. */
struct InputListCallbacks
{
    /** Whether input i is drawn as selected. */
    std::function<bool (int)> selected;
    /** A short mark at the right end of input i's cell ("L", "R", "LR", "+"). */
    std::function<juce::String (int)> marker;
    /** Input i's linear level 0..1. */
    std::function<float (int)> level;
    /** A press on input i's cell; the callee may delete the list. */
    std::function<void (int, juce::ModifierKeys)> click;
};

/** A grid of input cells with live meters, for a popup menu: columns of at most eight
    cells, each with its label, marker and meter. Everything shown is asked from the
    callbacks at each repaint, every 33 ms. */
class InputList : public juce::Component, private juce::Timer
{
public:
    /** Cell size in pixels. */
    static constexpr int cellWidth = 156, cellHeight = 28;

    /** A list of count cells (clamped to 1..64), sized to fit its grid and title. */
    InputList (const juce::String& title, int count, InputListStyle style, InputListCallbacks callbacks);
    ~InputList() override;

    /** Number of cells. */
    int count() const noexcept { return cells; }
    /** Columns of the grid. */
    int columns() const noexcept { return numColumns; }
    /** Rows of the grid. */
    int rows() const noexcept { return numRows; }
    /** Cell i's area. */
    juce::Rectangle<int> cellBounds (int i) const noexcept;

    /** Draws the title and every cell. */
    void paint (juce::Graphics& g) override;
    /** Reports a press on a cell to the click callback. */
    void mouseDown (const juce::MouseEvent& event) override;

private:
    void timerCallback() override { repaint(); }

    juce::String title;
    int cells;
    int numColumns;
    int numRows;
    int leftMargin = 0;
    InputListStyle style;
    InputListCallbacks callbacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputList)
};
} // namespace mirelka::appkit
