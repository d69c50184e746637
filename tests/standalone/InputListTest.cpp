// The input list: its grid, its meters and markers in pixels, presses on and between
// cells, and a press whose callee deletes the list.

#include "standalone/inputs/InputList.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using mirelka::appkit::InputList;
using mirelka::appkit::InputListCallbacks;
using mirelka::appkit::InputListStyle;

TEST (InputList, GridsHoldAtMostEightRowsAndCentreUnderALongTitle)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        int count, cells, columns, rows, width, height;
    } cases[] = {
        { 8, 8, 1, 8, 176, 272 },
        { 9, 9, 2, 5, 332, 188 },
        { 64, 64, 8, 8, 1268, 272 },
        { 0, 1, 1, 1, 176, 76 },
        { -5, 1, 1, 1, 176, 76 },
        { 65, 64, 8, 8, 1268, 272 },
        { 17, 17, 3, 6, 488, 216 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.count);
        InputList list ("", c.count, {}, {});
        EXPECT_EQ (list.count(), c.cells);
        EXPECT_EQ (list.columns(), c.columns);
        EXPECT_EQ (list.rows(), c.rows);
        EXPECT_EQ (list.getWidth(), c.width);
        EXPECT_EQ (list.getHeight(), c.height);
        // The grid fills each column downwards first.
        EXPECT_EQ (list.cellBounds (c.cells - 1).getX(), list.cellBounds (0).getX() + (c.columns - 1) * 156);
        EXPECT_EQ (list.cellBounds (std::min (c.rows, c.cells) - 1).getY(), 38 + (std::min (c.rows, c.cells) - 1) * 28);
    }

    // A title wider than the grid widens the list and the grid sits in its middle.
    InputListStyle style;
    const juce::String title = "Focusrite Scarlett 18i20 USB Multichannel Audio Interface";
    const float titleWidth = style.textWidth (title.toUpperCase(), style.font (13.0f));
    InputList wide (title, 2, style, {});
    EXPECT_EQ (wide.getWidth(), juce::roundToInt (titleWidth) + 36);
    EXPECT_GT (wide.getWidth(), 176);
    const auto grid = wide.cellBounds (0);
    EXPECT_EQ (grid.getX(), (wide.getWidth() - 156) / 2);
    EXPECT_LE (std::abs (grid.getX() - (wide.getWidth() - grid.getRight())), 1);
}

/** A list of the picker's look with given levels, markers and selection. */
std::unique_ptr<InputList> listOf (int count, std::vector<float> levels, std::vector<juce::String> markers = {},
                                   std::vector<int> selected = {})
{
    InputListCallbacks callbacks;
    callbacks.level = [levels] (int i) { return i < (int) levels.size() ? levels[(size_t) i] : 0.0f; };
    callbacks.marker = [markers] (int i) { return i < (int) markers.size() ? markers[(size_t) i] : juce::String(); };
    callbacks.selected = [selected] (int i) { return std::find (selected.begin(), selected.end(), i) != selected.end(); };
    return std::make_unique<InputList> ("Test Device", count, InputListStyle {}, std::move (callbacks));
}

TEST (InputList, MetersShowTheLevelInDecibelsAboveTheFloor)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const InputListStyle style;
    // 0 dB, under -60 dB, a hair above -60 dB, -6 dB (half way on a 60 dB scale is -30).
    auto list = listOf (4, { 1.0f, 0.0009f, 0.00101f, 0.0316228f });
    const auto image = qmtest::snapshot (*list, "meters");

    const auto meterRow = [&] (int i) { return list->cellBounds (i).getY() + 14; };
    const auto meterX = [&] (int i) { return list->cellBounds (i).getX() + 58; };

    // Full scale: the whole 86-pixel meter in the hot colour.
    EXPECT_TRUE (qmtest::colourNear (image, meterX (0) + 4, meterRow (0), style.meterHot, 8));
    EXPECT_TRUE (qmtest::colourNear (image, meterX (0) + 82, meterRow (0), style.meterHot, 8));
    // Under the floor: the track alone.
    for (int dx : { 1, 3, 40, 84 })
        EXPECT_TRUE (qmtest::colourNear (image, meterX (1) + dx, meterRow (1), style.meterTrack, 8)) << dx;
    // Just above the floor: the six-pixel stub in the plain meter colour, then the track.
    EXPECT_TRUE (qmtest::colourNear (image, meterX (2) + 3, meterRow (2), style.meterFill, 24));
    EXPECT_TRUE (qmtest::colourNear (image, meterX (2) + 8, meterRow (2), style.meterTrack, 8));
    const auto stub = qmtest::inkBounds (image, style.meterTrack, 40, { meterX (2), meterRow (2), 86, 1 });
    EXPECT_NEAR (stub.getWidth(), 6, 1);
    // -30 dB: half the meter, below the hot level.
    const auto half = qmtest::inkBounds (image, style.meterTrack, 40, { meterX (3), meterRow (3), 86, 1 });
    EXPECT_NEAR (half.getWidth(), 43, 1);
    EXPECT_TRUE (qmtest::colourNear (image, meterX (3) + 20, meterRow (3), style.meterFill, 8));
}

TEST (InputList, MarkersShortenTheMeterAndSelectionTakesTheAccent)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const InputListStyle style;
    auto list = listOf (3, { 1.0f, 1.0f, 1.0f }, { "LR", "+", "" }, { 0 });
    const auto image = qmtest::snapshot (*list, "markers");
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        const auto cell = list->cellBounds (i);
        const bool marked = i < 2;
        if (marked)
        {
            const auto markerInk = qmtest::inkBounds (image, i == 0 ? style.selectedFill : style.background, 60,
                                                      { cell.getX() + 126, cell.getY() + 4, 18, 20 });
            EXPECT_FALSE (markerInk.isEmpty());
            // The six-pixel gap between meter and marker.
            EXPECT_TRUE (qmtest::colourNear (image, cell.getX() + 58 + 64, cell.getY() + 14,
                                             i == 0 ? style.selectedFill : style.background, 8));
        }
        // With a marker the meter ends at 62 pixels; without one it runs to 86.
        const int y = cell.getY() + 14;
        EXPECT_TRUE (qmtest::colourNear (image, cell.getX() + 58 + 58, y, style.meterHot, 8));
        EXPECT_EQ (qmtest::near (image.getPixelAt (cell.getX() + 58 + 75, y), style.meterHot, 8), ! marked);
    }
    // The selected cell's frame is drawn in the accent (half a pixel on each side of its
    // edge, so blended with the fill); the others have none.
    const auto c0 = list->cellBounds (0);
    const auto frame = image.getPixelAt (c0.getX() + 60, c0.getY() + 2);
    EXPECT_GT (frame.getRed(), 0x70);
    EXPECT_GT (frame.getRed(), frame.getBlue() + 0x30);
    const auto c1 = list->cellBounds (1);
    EXPECT_TRUE (qmtest::colourNear (image, c1.getX() + 60, c1.getY() + 2, style.background, 4));
}

TEST (InputList, PictureOfNineInputsMatchesItsGolden)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto list = listOf (9, { 0.9f, 0.2f, 0.0f, 0.03f, 1.0f, 0.001f, 0.5f, 0.0f, 0.1f }, { "L", "", "R", "", "", "", "", "", "" }, { 0, 2 });
    const auto image = qmtest::snapshot (*list, "nine-inputs");
    expectMatchesGolden (image, "standalone", "input-list-nine");
}

juce::MouseEvent pressAt (juce::Component& on, juce::Point<int> at, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &on, &on, now, at.toFloat(), now, 1, false };
}

TEST (InputList, PressesOnCellsReportTheCellAndPressesElsewhereNothing)
{
    qmtest::ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<std::pair<int, bool>> clicks;
    InputListCallbacks callbacks;
    callbacks.click = [&] (int i, juce::ModifierKeys mods) { clicks.emplace_back (i, mods.isShiftDown()); };
    InputList list ("", 9, {}, std::move (callbacks));

    const auto cell = [&] (int i) { return list.cellBounds (i); };
    const struct
    {
        juce::Point<int> at;
        int cell; // -1: nothing
    } presses[] = {
        { cell (0).getTopLeft(), 0 },
        { cell (6).getCentre(), 6 },
        { cell (4).getBottomRight() - juce::Point<int> (1, 1), 4 },
        { cell (4).getBottomRight(), -1 },                          // below the last row, right of column 0
        { { cell (0).getX() - 1, cell (0).getCentreY() }, -1 },     // the margin left of the grid
        { { cell (0).getCentreX(), 20 }, -1 },                      // the title
        { cell (8).getBottomLeft() + juce::Point<int> (2, 2), -1 }, // the empty place after cell 9
    };
    for (const auto& p : presses)
    {
        clicks.clear();
        list.mouseDown (pressAt (list, p.at, juce::ModifierKeys::shiftModifier));
        if (p.cell < 0)
            EXPECT_TRUE (clicks.empty()) << p.at.toString();
        else
            EXPECT_EQ (clicks, (std::vector<std::pair<int, bool>> { { p.cell, true } })) << p.at.toString();
    }
}

TEST (InputList, APressWhoseCalleeDeletesTheListIsSafe)
{
    qmtest::ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<InputList> list;
    int calls = 0;
    InputListCallbacks callbacks;
    callbacks.click = [&] (int, juce::ModifierKeys) {
        ++calls;
        list.reset(); // the menu rebuilt itself
    };
    list = std::make_unique<InputList> ("", 4, InputListStyle {}, std::move (callbacks));
    list->mouseDown (pressAt (*list, list->cellBounds (2).getCentre()));
    EXPECT_EQ (list, nullptr);
    EXPECT_EQ (calls, 1);
}
} // namespace
