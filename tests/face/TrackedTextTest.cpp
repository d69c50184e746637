// Tracked text against the framework's own one-line glyph layout.

#include "face/Text.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
float naturalSpan (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, false).getWidth();
}

TEST (TrackedText, WidthAddsOneGapPerGlyphAfterTheFirst)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Font font (10.0f);
    EXPECT_EQ (face::trackedTextWidth ("", font, 0.2f), 0.0f);
    EXPECT_NEAR (face::trackedTextWidth ("A", font, 0.2f), naturalSpan ("A", font), 1e-4f);
    EXPECT_NEAR (face::trackedTextWidth ("AB", font, 0.2f), naturalSpan ("AB", font) + 2.0f, 1e-4f);
    EXPECT_NEAR (face::trackedTextWidth ("AB ", font, 0.2f) - face::trackedTextWidth ("AB ", font, 0.0f), 4.0f, 1e-4f);
}

// Ink of the text drawn alone on a transparent image.
juce::Rectangle<int> inkOf (const juce::String& text, float tracking, int justification, juce::Rectangle<float> area)
{
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        face::drawTrackedText (g, text, area, juce::Font (20.0f), tracking, justification);
    }
    return qmtest::inkBounds (image, juce::Colours::transparentBlack, 60);
}

TEST (TrackedText, TrackingMovesLaterGlyphsAndJustificationPlacesTheLine)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Rectangle<float> area (20.0f, 10.0f, 160.0f, 40.0f);
    const auto plain = inkOf ("AB", 0.0f, juce::Justification::centredLeft, area);
    const auto tracked = inkOf ("AB", 0.2f, juce::Justification::centredLeft, area);
    EXPECT_EQ (tracked.getX(), plain.getX());
    EXPECT_EQ (tracked.getRight() - plain.getRight(), 4); // the B moves 0.2 × 20

    const juce::Font font (20.0f);
    const float width = face::trackedTextWidth ("AB", font, 0.2f);
    const auto right = inkOf ("AB", 0.2f, juce::Justification::centredRight, area);
    EXPECT_NEAR ((float) right.getRight(), area.getRight(), 2.0f);
    const auto centred = inkOf ("AB", 0.2f, juce::Justification::centred, area);
    EXPECT_NEAR ((float) centred.getX() - area.getX(), (area.getWidth() - width) / 2.0f + (float) (plain.getX() - area.getX()), 1.0f);
    // Top and bottom: the ink moves with the baseline, ascent below the top, descent above the bottom.
    const auto top = inkOf ("AB", 0.2f, juce::Justification::topLeft, area);
    const auto bottom = inkOf ("AB", 0.2f, juce::Justification::bottomLeft, area);
    EXPECT_NEAR ((float) (bottom.getY() - top.getY()), area.getHeight() - font.getAscent() - font.getDescent(), 1.0f);
    EXPECT_TRUE (inkOf ("   ", 0.2f, 0, area).isEmpty());
    // Too wide for the area and right-justified: starts left of it.
    const auto wide = inkOf ("WWWWWWWWWW", 0.3f, juce::Justification::centredRight, { 150.0f, 10.0f, 40.0f, 40.0f });
    EXPECT_LT (wide.getX(), 150);
}
// Left and vertically centred (33) in a 20 px area: the baseline sits 10 + (ascent − descent) / 2
// below the top. An "H" has no descender, so its ink ends on the baseline.
TEST (TrackedText, CentredLineSitsOnTheMiddleBaselineAndKeepsTheColour)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::Font font (16.0f);
    const juce::Rectangle<float> area (10.0f, 12.0f, 100.0f, 20.0f);
    juce::Image image (juce::Image::ARGB, 140, 50, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xff3366cc));
        face::drawTrackedText (g, "HHH", area, font, 0.1f, 33);
        // The context's colour is still the one set before the call.
        g.fillRect (120, 40, 4, 4);
    }
    const auto rows = qmtest::inkRows (image, juce::Colours::transparentBlack, 60, { 0, 0, 110, 50 });
    int lastInk = -1;
    for (int y = 0; y < (int) rows.size(); ++y)
        if (rows[(size_t) y])
            lastInk = y;
    const float baseline = area.getY() + 10.0f + (font.getAscent() - font.getDescent()) / 2.0f;
    EXPECT_NEAR ((float) (lastInk + 1), baseline, 1.0f);
    EXPECT_TRUE (qmtest::colourNear (image, 121, 41, juce::Colour (0xff3366cc), 0));
}
} // namespace
