/*
 * Paints the rails, grips, faders and accent curves from the values passed in, keeping nothing
 * between calls. Callers give positions in two ways: the rail functions take a pixel row that is
 * already worked out, while the fader takes a share from 0 to 1 and turns it into a row itself.
 * Colours shared by several functions are constants at the top.
 */
#include "editor/widgets/RailPaint.h"

#include "face/Theme.h"
#include "face/Text.h"

#include <cmath>

namespace
{
// The orange end of the rails and the accent strokes.
const juce::Colour orange = ui::theme::hot;
const juce::Colour violet = ui::theme::accent;
// The hot ramp's own stops, from its deep foot to its red top.
const juce::Colour deepViolet { 0xff443a7d };
const juce::Colour hotRed { 0xffff4646 };
const juce::Colour hotGreen { 0xff5fc97a };
const juce::Colour hotYellow { 0xffe9c94c };
// The fader thumb's body, top to bottom.
const juce::Colour thumbTop { 0xff2c2a38 };
const juce::Colour thumbBottom { 0xff111018 };
// Halo and shadow under grips and thumbs.
const juce::Colour shade = juce::Colours::black.withAlpha ((juce::uint8) 0x73);
} // namespace

namespace meterrail
{
// The ramp is anchored to the whole rail and the clip reveals its lower part, so a given height
// keeps its colour whatever the level. Anchoring it to topY would slide the orange end down with a
// falling level.
float paintLevel (juce::Graphics& g, juce::Rectangle<float> rail, float topY, float dim, bool hot)
{
    const float bottom = rail.getBottom();
    if (topY >= bottom - 1.0f)
        return bottom - 1.0f;

    const float saturation = 1.0f - juce::jlimit (0.0f, 1.0f, dim);
    const auto tone = [saturation] (juce::Colour c) { return c.withMultipliedSaturation (saturation); };

    juce::ColourGradient ramp;
    ramp.point1 = { rail.getX(), bottom };
    ramp.point2 = { rail.getX(), rail.getY() };
    ramp.isRadial = false;
    if (hot)
    {
        ramp.addColour (0.0, tone (deepViolet.withAlpha ((juce::uint8) 0x8c)));
        ramp.addColour (0.4, tone (violet.withAlpha ((juce::uint8) 0x99)));
        ramp.addColour (0.52, tone (hotGreen.withAlpha ((juce::uint8) 0xbf)));
        ramp.addColour (0.7, tone (hotGreen.withAlpha ((juce::uint8) 0xc7)));
        ramp.addColour (0.8, tone (hotYellow.withAlpha ((juce::uint8) 0xd9)));
        ramp.addColour (0.88, tone (orange));
        ramp.addColour (1.0, tone (hotRed));
    }
    else
    {
        ramp.addColour (0.0, tone (violet.withAlpha ((juce::uint8) 0x80)));
        ramp.addColour (0.58, tone (violet.withAlpha ((juce::uint8) 0x99)));
        ramp.addColour (1.0, tone (orange));
    }

    juce::Graphics::ScopedSaveState saved (g);
    // The clip takes whole pixels and its top is cut down to an integer, so the extra row keeps
    // the foot inside: topY 10.6 and bottom 50.5 give 10 + 40 = 50, half a pixel short without it.
    g.reduceClipRegion ((int) std::floor (rail.getX()), (int) topY, (int) std::ceil (rail.getWidth()) + 1,
                        (int) std::ceil (bottom - topY) + 1);
    g.setGradientFill (ramp);
    g.fillRoundedRectangle (rail, 2.0f);
    return bottom - 1.0f;
}

void paintGrip (juce::Graphics& g, juce::Rectangle<float> rail, float centreY, const juce::String& text,
                juce::Colour colour, bool hot, float fontHeight)
{
    // The box is inset by 0.75 px at each side, so the 1.4 px frame, which straddles its outline,
    // stays within the rail's width.
    const juce::Rectangle<float> r (rail.getX() + 0.75f, centreY - 11.0f, rail.getWidth() - 1.5f, 22.0f);
    g.setColour (shade);
    g.drawRoundedRectangle (r, 2.5f, 3.0f);

    const auto ink = hot ? colour.brighter (0.25f) : colour;
    g.setColour (ink);
    g.drawRoundedRectangle (r, 2.5f, 1.4f);
    g.fillRect (r.getX(), centreY - 0.75f, 4.0f, 1.5f);
    g.fillRect (r.getRight() - 4.0f, centreY - 0.75f, 4.0f, 1.5f);
    face::drawTrackedText (g, text, r, ui::font (fontHeight), 0.02f, juce::Justification::centred);
}
} // namespace meterrail

namespace ui
{
// The 12 px thumb keeps 6 px free at each end of its travel. With y 0 and h 112 the travel is 100
// and bottom is 106, so position 0.25 puts the thumb's centre v at 81.
void drawFader (juce::Graphics& g, juce::Rectangle<float> area, float position, juce::Colour colour, bool active)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float travel = std::max (h - 12.0f, 0.0f);
    const float bottom = y + 6.0f + travel;
    const float v = bottom - travel * juce::jlimit (0.0f, 1.0f, position);
    const float cx = x + w / 2.0f;

    g.setColour (theme::well);
    g.fillRoundedRectangle (cx - 5.0f, y, 10.0f, h, 5.0f);
    g.setColour (colour.withMultipliedAlpha (0.55f));
    g.fillRoundedRectangle (cx - 3.0f, v, 6.0f, std::max (y + h - 2.0f - v, 0.0f), 3.0f);
    g.setColour (violet.withAlpha ((juce::uint8) 0x73));
    g.drawRoundedRectangle (cx - 4.5f, y + 0.5f, 9.0f, std::max (h - 1.0f, 0.0f), 5.0f, 1.2f);
    g.setColour (theme::accentLine);
    // The ticks divide the thumb's travel and not the slot, so they meet its centre at 0, 0.25,
    // 0.5, 0.75 and 1.
    for (int i = 0; i <= 4; ++i)
        g.fillRect (cx - 9.0f, bottom - (float) i * travel / 4.0f - 0.5f, 18.0f, 1.0f);

    // The thumb is 30 px wide at most and leaves 2 px at each side of a narrower area: a 24 px
    // area gives 20.
    const float grip = std::min (w - 4.0f, 30.0f);
    const float x0 = cx - grip / 2.0f;
    const float top = v - 6.0f;
    g.setColour (shade);
    g.fillRoundedRectangle (x0 - 1.0f, top + 1.0f, grip + 2.0f, 14.0f, 7.0f);
    g.setGradientFill (juce::ColourGradient (thumbTop, 0.0f, top, thumbBottom, 0.0f, top + 12.0f, false));
    g.fillRoundedRectangle (x0, top, grip, 12.0f, 6.0f);
    g.setColour (active ? colour.withMultipliedAlpha (0.8f) : theme::accentLine);
    g.drawRoundedRectangle (x0 + 0.5f, top + 0.5f, grip - 1.0f, 11.0f, 6.0f, 1.0f);
    g.setColour (active ? colour.brighter (0.3f) : colour);
    g.fillRect (cx - (grip - 10.0f) / 2.0f, v - 0.75f, grip - 10.0f, 1.5f);
}

void drawFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float largestTracking)
{
    const auto type = font (13.0f);
    const float natural = face::trackedTextWidth (text, type, 0.0f);
    const int n = text.length();
    // The spare width is shared among the n - 1 gaps as a part of the 13 px font height: 26 px
    // spare over five letters is 26 / (4 * 13) = 0.5 before the limit. Text wider than the area
    // gives a negative share, which becomes 0, so the letters are not squeezed. The inner max
    // avoids a division by zero for one letter or none.
    const float tracking = juce::jlimit (0.0f, std::max (largestTracking, 0.0f),
                                         (area.getWidth() - natural) / ((float) std::max (n - 1, 1) * 13.0f));
    face::drawTrackedText (g, text, area, type, tracking, juce::Justification::centred);
}

void strokeAccentCurve (juce::Graphics& g, const juce::Path& path)
{
    if (g.getClipBounds().isEmpty() || path.isEmpty())
        return;
    g.setColour (orange.withAlpha ((juce::uint8) 217));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}
} // namespace ui
