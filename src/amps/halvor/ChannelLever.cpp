/*
 * Turns presses and drags into positions along a column of detents that may be unevenly spaced,
 * and draws the knob and labels there. The constructor moves all stage coordinates into lever
 * units once, so the mouse and paint code work relative to the lever's own corner. pixelFor and
 * positionAt convert between position and height in opposite directions over the same detentYs,
 * which have to run downwards for that to hold. The base class holds the handle position; the
 * mouse methods feed it through beginDrag, dragTo and release, and knobY reads it back.
 */
#include "amps/halvor/ChannelLever.h"

#include "amps/halvor/InkText.h"
#include "face/Draw.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>

namespace solvey
{
namespace
{
// The hit test in mouseDown and the border and ring in paint hold numbers worked out from these
// sizes, such as 22 and 14 for the half sizes, so a new knob size has to be carried there as well.
constexpr float knobWidth = 44.0f, knobHeight = 28.0f, corner = 6.0f;

std::vector<float> minus (const std::vector<float>& values, float by)
{
    auto out = values;
    for (auto& v : out)
        v -= by;
    return out;
}

std::vector<juce::Point<float>> minus (const std::vector<juce::Point<float>>& points, juce::Point<float> by)
{
    auto out = points;
    for (auto& p : out)
        p -= by;
    return out;
}
} // namespace

ChannelLever::ChannelLever (const face::Ink& inkToUse, const juce::StringArray& names, const std::vector<float>& ys,
                            float x, const std::vector<juce::Point<float>>& spots, juce::Point<float> topLeft)
    : face::DetentLever (names.size(), 260.0f, 22.0f),
      ink (inkToUse),
      labels (names),
      detentYs (minus (ys, topLeft.y)),
      knobX (x - topLeft.x),
      labelSpots (minus (spots, topLeft)),
      origin (topLeft)
{
}

ChannelLever::~ChannelLever() = default;

// Interpolates linearly between neighbouring detents. With detents at 100, 150 and 230, position
// 1.25 gives i = 1 and 150 + 0.25 × 80 = 170.
float ChannelLever::pixelFor (float p) const
{
    if (detentYs.empty())
        return 0.0f;
    const int n = (int) detentYs.size() - 1;
    if (n < 1)
        return detentYs.front();
    // NaN goes to the first detent rather than through the index below.
    p = std::isnan (p) ? 0.0f : std::clamp (p, 0.0f, (float) n);
    // Capped at n - 1 so that i + 1 stays a valid index: at p = n the fraction becomes 1 and the
    // result is the last detent.
    const int i = std::min ((int) std::floor (p), n - 1);
    return detentYs[(size_t) i] + (p - (float) i) * (detentYs[(size_t) i + 1] - detentYs[(size_t) i]);
}

// The inverse of pixelFor: with detents at 100, 150 and 230, y = 170 passes the first gap and
// gives 1 + 20 / 80 = 1.25.
float ChannelLever::positionAt (float y) const
{
    // Written as a negated comparison so that a NaN height also ends at 0.
    if (detentYs.empty() || ! (y > detentYs.front()))
        return 0.0f;
    const int n = (int) detentYs.size() - 1;
    for (int i = 0; i < n; ++i)
    {
        const float top = detentYs[(size_t) i], bottom = detentYs[(size_t) i + 1];
        if (y <= bottom)
            return bottom > top ? (float) i + (y - top) / (bottom - top) : (float) i + 1.0f;
    }
    return (float) n;
}

juce::Rectangle<float> ChannelLever::knobBox() const
{
    return { knobX - knobWidth / 2.0f, knobY() - knobHeight / 2.0f, knobWidth, knobHeight };
}

void ChannelLever::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const float y = knobY();
    // Left and top edges count as the knob, right and bottom edges do not.
    const bool grab = p.x >= knobX - 22.0f && p.x < knobX + 22.0f && p.y >= y - 14.0f && p.y < y + 14.0f;
    pressedAt = p;
    // Lets a still click on the knob resolve to the knob's own height: knob at 150, press at 145,
    // offset 5, and mouseUp looks up 145 + 5.
    pressOffset = grab ? y - p.y : 0.0f;
    moved = false;
    beginDrag (grab, p.y);
    repaint(); // the press ring
}

void ChannelLever::mouseDrag (const juce::MouseEvent& e)
{
    if (! isDragging())
        return;
    // Once set it stays set until the release, so a drag that returns to its starting point is
    // still a drag and not a click.
    moved = moved || e.position != pressedAt;
    if (moved)
        dragTo (e.position.y);
}

void ChannelLever::mouseUp (const juce::MouseEvent& e)
{
    if (isDragging())
    {
        // A still click jumps to the detent nearest the pointer; a drag lets go where it is.
        release (moved ? handlePosition() : positionAt (e.position.y + pressOffset));
    }
    moved = false;
    repaint();
}

bool ChannelLever::pressedNow() const
{
    // A mouse can rest over the lever without a button down, so it must also be dragging; for
    // other pointer types being over the lever is enough.
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.getComponentUnderMouse() == this
            && (source.isDragging() || source.getType() != juce::MouseInputSource::InputSourceType::mouse))
            return true;
    return false;
}

void ChannelLever::paint (juce::Graphics& g)
{
    // Rounds to the nearest detent, so the lit label changes halfway through a drag: 0.4 shows
    // detent 0 and 0.5 shows detent 1.
    const int shown = (int) std::lround (handlePosition());

    if (painter)
    {
        // Confines the shift to the painter; without it the knob below would be drawn displaced as
        // well.
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::translation (-origin.x, -origin.y));
        painter (g, shown);
    }
    else
    {
        // Takes the shorter of the two lists, so a label without a spot is not drawn.
        const int n = std::min (labels.size(), (int) labelSpots.size());
        const float floor = std::max (ink.dim, 0.45f);
        for (int i = 0; i < n; ++i)
        {
            const auto spot = labelSpots[(size_t) i];
            const float w = inkTextWidth (labels[i], labelHeight) + 2.0f;
            const auto colour = i == shown ? ink.main : ink.main.withAlpha (floor);
            juce::Graphics::ScopedSaveState saved (g);
            // Squeezes about the label's centre, which therefore stays put: a width of 100 against
            // 80 scales by 0.8.
            if (w > labelWidth)
                g.addTransform (juce::AffineTransform::scale (labelWidth / w, 1.0f, spot.x, 0.0f));
            const float boxWidth = std::max (w, labelWidth);
            drawInkText (g, labels[i], { spot.x - boxWidth / 2.0f, spot.y - 15.0f, boxWidth, 30.0f }, labelHeight,
                         colour, ink);
        }
    }

    const auto box = knobBox();
    const float x0 = box.getX(), y0 = box.getY();
    g.setColour (juce::Colour (0x73000000));
    g.fillRoundedRectangle (x0, y0 + 2.5f, knobWidth, knobHeight, corner);
    g.setColour (juce::Colour (0xff22222e));
    g.fillRoundedRectangle (x0, y0, knobWidth, knobHeight, corner);
    g.setColour (juce::Colour (0xff8b6cff));
    // The 1.8 stroke is inset by half its width, so its outer edge meets the 44 × 28 box.
    g.drawRoundedRectangle (x0 + 0.9f, y0 + 0.9f, 42.2f, 26.2f, corner, 1.8f);
    g.setColour (::ui::theme::hot);
    g.fillRoundedRectangle (x0 + 9.0f, y0 + 12.7f, 26.0f, 2.6f, 1.3f);

    if (pressRing.getAlpha() != 0 && pressedNow())
    {
        juce::Path ring;
        ring.addRoundedRectangle (x0 - 1.5f, y0 - 1.5f, 47.0f, 31.0f, 7.0f);
        face::glowStroke (g, ring, pressRing);
    }
}
} // namespace solvey
