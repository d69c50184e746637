/*
 * Shows a gain reduction as a bar, polling its source on a timer instead of being told of changes.
 * Each tick cleans and limits the reading and stores it in shown, and paint works from that stored
 * value alone, so drawing does not call the source.
 */
#include "amps/halvor/GrColumn.h"

#include "face/Theme.h"

#include <algorithm>
#include <cmath>

namespace solvey
{
namespace
{
const juce::Colour bar { 0xff8b6cff }, accent { ::ui::theme::argb::hot }, well { 0xff020205 };
constexpr float rangeDb = 24.0f;
// 0.05 dB is not shown; the margin keeps a step of 0.05 written in floats (a hair above it) out too.
constexpr float smallestChangeDb = 0.05f + 1.0e-4f;
} // namespace

GrColumn::GrColumn (std::function<float()> source) : levelSource (std::move (source))
{
    setInterceptsMouseClicks (false, false);
    startTimer (33);
}

GrColumn::~GrColumn()
{
    stopTimer();
}

void GrColumn::timerCallback()
{
    float g = levelSource ? levelSource() : 0.0f;
    // A source that reads nonsense shows no reduction rather than a stuck full bar.
    if (! std::isfinite (g))
        g = 0.0f;
    g = std::clamp (g, -rangeDb, 0.0f);
    // Compared with the value on screen, not the previous reading, so a slow drift adds up: at
    // 0.03 dB per tick the second tick repaints.
    if (std::abs (g - shown) > smallestChangeDb)
    {
        shown = g;
        repaint();
    }
}

void GrColumn::paint (juce::Graphics& g)
{
    // The sign is flipped to get a share of the range: -6 dB gives 0.25, a quarter of the column.
    const float f = std::clamp (-shown / rangeDb, 0.0f, 1.0f);
    const float width = (float) getWidth(), height = (float) getHeight();
    if (! framed)
    {
        const float h = height * f;
        if (h < 0.5f)
            return;
        g.setColour (bar);
        g.fillRoundedRectangle (0.0f, 0.0f, width, h, 2.0f);
        g.setColour (accent);
        // Two units tall and centred on the bar's lower end.
        g.fillRect (juce::Rectangle<float> (-1.0f, h - 1.0f, width + 2.0f, 2.0f));
        return;
    }
    g.setColour (well);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, height / 2.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x24));
    g.drawRoundedRectangle (0.5f, 0.5f, width - 1.0f, height - 1.0f, height / 2.0f, 1.0f);
    // The bar keeps 2 units clear at either end: a capsule 100 wide at -6 dB draws 96 × 0.25 = 24.
    const float length = std::max (width - 4.0f, 0.0f) * f;
    if (length < 0.5f)
        return;
    const float barHeight = std::max (height - 4.0f, 0.0f);
    g.setColour (bar);
    g.fillRoundedRectangle (2.0f, 2.0f, length, barHeight, barHeight / 2.0f);
    g.setColour (accent);
    g.fillRect (juce::Rectangle<float> (length + 1.0f, 1.0f, 2.0f, height - 2.0f));
}
} // namespace solvey
