// The circuit strip: the parser as a table, the cell arithmetic, the strip's twelve-cell
// limit by ink, and a golden of the eight icons.

#include "face/Circuit.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
using scope::Circuit;

TEST (Circuit, TextsParseIntoKnownElements)
{
    struct Case
    {
        const char* text;
        Circuit expected;
    };
    // Entries are split at commas into word and count: "Tube:3, PNP, fet:0, laser:2" keeps the
    // tube at 3 and PNP at 1, the count when none is given, and drops the zero count and the
    // unknown word. Counts stop at 12, and text after the leading digits is ignored, so "2x" is 2.
    // Repeats of one kind stay separate, as with bjt and NPN.
    const Case cases[] {
        { "Tube:3, PNP, fet:0, laser:2", { { 1, 3 }, { 2, 1 } } },
        { " tape : 2 ", { { 8, 2 } } },
        { "tube:x", {} },
        // Saturates: a count too large for an int is still "many", never a wrapped negative.
        { "tube:99999999999", { { 1, 12 } } },
        { "diode:-2, ic:+3", { { 6, 3 } } },
        { "bjt,NPN:2,,  ,dsp:13 cells", { { 2, 1 }, { 2, 2 }, { 4, 12 } } },
        { "Transformer, tape:1:5, fet:2x", { { 7, 1 }, { 8, 1 }, { 3, 2 } } },
        { "", {} },
        { "valve:2, tubes", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (scope::parseCircuit (c.text), c.expected) << c.text;

    // Case and surrounding blanks do not matter, but the word has to match whole: "tubes" gives 0,
    // the kind for unknown words.
    const std::pair<const char*, int> words[] { { " TUBE ", 1 }, { "npn", 2 }, { "Fet", 3 }, { "DSP", 4 }, { "diode", 5 }, { "ic", 6 }, { "transformer", 7 }, { "tape", 8 }, { "tubes", 0 }, { "", 0 } };
    for (const auto& [word, kind] : words)
        EXPECT_EQ (scope::elementKind (word), kind) << word;
}

TEST (Circuit, CountsAndCellsHaveTheirLimits)
{
    EXPECT_EQ (scope::circuitCount ({ { 1, 3 }, { 2, 1 } }), 4);
    EXPECT_EQ (scope::circuitCount ({ { 1, 12 }, { 5, 4 } }), 12);
    // Entries of kind 0 or with a negative count add nothing, so only the 2 remains; the row above
    // sums to 16 and is cut to 12.
    EXPECT_EQ (scope::circuitCount ({ { 0, 5 }, { 3, -1 }, { 3, 2 } }), 2);
    EXPECT_EQ (scope::circuitCount ({}), 0);

    // The arguments are the count, the length available and the largest cell. 20 / 3 is about 6.7
    // and is raised to 9, 90 / 3 = 30 is cut to 23, and 80 / 4 = 20 passes through. A count of
    // zero or less gives the largest cell.
    EXPECT_FLOAT_EQ (scope::cellSize (3, 20.0f, 46.0f), 9.0f);
    EXPECT_FLOAT_EQ (scope::cellSize (3, 90.0f, 23.0f), 23.0f);
    EXPECT_FLOAT_EQ (scope::cellSize (4, 80.0f, 46.0f), 20.0f);
    EXPECT_FLOAT_EQ (scope::cellSize (0, 80.0f, 46.0f), 46.0f);
    EXPECT_FLOAT_EQ (scope::cellSize (-2, 5.0f, 46.0f), 46.0f);
}

// The ink of each cell of a row strip, by kind colour.
int cellsInColour (const juce::Image& image, juce::Colour colour, float cell)
{
    int cells = 0;
    for (int c = 0; c * cell < (float) image.getWidth(); ++c)
    {
        const auto box = juce::Rectangle<float> ((float) c * cell, 0.0f, cell, (float) image.getHeight()).toNearestInt();
        if (qmtest::shareNear (image, box.getIntersection (image.getBounds()), colour, 30) > 0.01)
            ++cells;
    }
    return cells;
}

TEST (Circuit, TheStripDrawsTwelveCellsAtMost)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Room for fourteen cells, two more than the limit, so a strip running past twelve would leave
    // ink to find.
    juce::Image image (juce::Image::ARGB, 14 * 20, 20, true);
    {
        juce::Graphics g (image);
        juce::Rectangle<float> area (0.0f, 0.0f, 14.0f * 20.0f, 20.0f);
        scope::paintCircuit (g, area, { { 1, 12 }, { 5, 4 } }, false, 20.0f);
        // Twelve cells were taken from the area's left.
        EXPECT_FLOAT_EQ (area.getX(), 240.0f);
        EXPECT_FLOAT_EQ (area.getWidth(), 40.0f);
    }
    qmtest::saveShot (image, "circuit-twelve-tubes");
    EXPECT_EQ (cellsInColour (image, scope::circuitColour (1), 20.0f), 12);
    EXPECT_EQ (cellsInColour (image, scope::circuitColour (5), 20.0f), 0) << "no diode past the twelfth cell";

    // A column takes its cells from the top; an empty circuit takes nothing.
    juce::Image column (juce::Image::ARGB, 20, 100, true);
    juce::Graphics g (column);
    juce::Rectangle<float> down (0.0f, 0.0f, 20.0f, 100.0f);
    // The area is shrunk in place: two cells of 30 take 60 from the top and leave 40.
    scope::paintCircuit (g, down, { { 3, 2 } }, true, 30.0f);
    EXPECT_EQ (down, juce::Rectangle<float> (0.0f, 60.0f, 20.0f, 40.0f));
    juce::Rectangle<float> untouched (0.0f, 0.0f, 20.0f, 100.0f);
    scope::paintCircuit (g, untouched, {}, true, 30.0f);
    EXPECT_EQ (untouched, juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 100.0f));
}

TEST (Circuit, GoldenIcons)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& icons = scope::circuitIcons();
    ASSERT_EQ (icons.size(), 8u);
    EXPECT_EQ (&icons, &scope::circuitIcons()) << "built once";
    juce::Image image (juce::Image::ARGB, 8 * 48, 48, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff050509));
        juce::Rectangle<float> area (0.0f, 0.0f, 8.0f * 48.0f, 48.0f);
        // One of each kind in ascending order, so a kind fills the 48 pixels from (kind - 1) * 48,
        // where the loop below looks for its colour.
        scope::paintCircuit (g, area, { { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 1 }, { 8, 1 } }, false, 48.0f);
    }
    qmtest::saveShot (image, "circuit-icons");
    for (int kind = 1; kind <= 8; ++kind)
        EXPECT_GT (qmtest::shareNear (image, { (kind - 1) * 48, 0, 48, 48 }, scope::circuitColour (kind), 30), 0.01) << kind;
    expectMatchesGolden (image, "face", "circuit-icons");
}
} // namespace
