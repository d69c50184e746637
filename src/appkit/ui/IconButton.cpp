/*
 * Draws buttons as vector shapes. iconOf builds the paths of a kind in a 24 by 24 square, and
 * IconButton::paintButton draws the frame or wash, fits that square into the inset area and fills
 * both paths with one transform, so a new shape needs design coordinates alone. FullScreenIcon
 * works directly in pixels and does not scale. Paths are rebuilt at each paint, so a change of
 * kind or colour shows at the next repaint.
 */
#include "appkit/ui/IconButton.h"

#include <cmath>

namespace mirelka::appkit
{
namespace
{
/** An icon in its 24 × 24 design square: the strokes (2 wide, curved joints, rounded ends) and
    the filled shapes. */
struct Icon
{
    juce::Path stroked;
    juce::Path filled;
};

// Needs at least one point, because the first is read without a check.
void polyline (juce::Path& path, std::initializer_list<juce::Point<float>> points, bool closed = false)
{
    auto at = points.begin();
    path.startNewSubPath (*at);
    for (++at; at != points.end(); ++at)
        path.lineTo (*at);
    if (closed)
        path.closeSubPath();
}

void line (juce::Path& path, float x1, float y1, float x2, float y2)
{
    path.startNewSubPath (x1, y1);
    path.lineTo (x2, y2);
}

Icon clockwiseArrow()
{
    Icon icon;
    constexpr float radius = 6.6f;
    const float end = juce::degreesToRadians (345.0f);
    // Sweeps clockwise from 60 to 345 degrees, leaving a gap of 75 degrees at the top right for
    // the head.
    icon.stroked.addCentredArc (12.0f, 12.0f, radius, radius, 0.0f, juce::degreesToRadians (60.0f), end, true);
    // Angles run clockwise from twelve o'clock, y downwards.
    const juce::Point<float> tip { 12.0f + radius * std::sin (end), 12.0f - radius * std::cos (end) };
    const juce::Point<float> tangent { std::cos (end), std::sin (end) };
    const juce::Point<float> outward { std::sin (end), -std::cos (end) };
    // The head straddles the arc's end: its point lies 3.3 ahead along the tangent and its base
    // 2.7 behind, 3.6 to either side, so it is 6 long and 7.2 wide.
    icon.filled.addTriangle (tip + tangent * 3.3f, tip - tangent * 2.7f - outward * 3.6f, tip - tangent * 2.7f + outward * 3.6f);
    return icon;
}

Icon iconOf (int kind)
{
    Icon icon;
    auto& s = icon.stroked;
    switch (kind)
    {
        case 0:
            polyline (s, { { 5, 14 }, { 5, 21 }, { 19, 21 }, { 19, 14 } });
            line (s, 12, 16, 12, 4);
            polyline (s, { { 8, 8 }, { 12, 4 }, { 16, 8 } });
            break;
        case 2:
        {
            icon = clockwiseArrow();
            // Maps x to 24 - x, so the mirrored arrow stays inside the square; x = 10.3 becomes
            // 13.7.
            const auto mirror = juce::AffineTransform::scale (-1.0f, 1.0f).translated (24.0f, 0.0f);
            icon.stroked.applyTransform (mirror);
            icon.filled.applyTransform (mirror);
            break;
        }
        case 3:
            icon = clockwiseArrow();
            break;
        case 4:
        {
            auto& f = icon.filled;
            for (int i = 0; i < 16; ++i)
            {
                const float angle = juce::degreesToRadians (22.5f * (float) i);
                // Sixteen points 22.5 degrees apart alternate between the radii 10.5 and 8, which
                // gives eight teeth.
                const float radius = i % 2 == 0 ? 10.5f : 8.0f;
                const juce::Point<float> p { 12.0f + radius * std::cos (angle), 12.0f + radius * std::sin (angle) };
                if (i == 0)
                    f.startNewSubPath (p);
                else
                    f.lineTo (p);
            }
            f.closeSubPath();
            f.addEllipse (12.0f - 3.7f, 12.0f - 3.7f, 7.4f, 7.4f);
            // Under the even-odd rule the circle, lying inside the outline, is cut out as a hole;
            // with non-zero winding it could be filled in.
            f.setUsingNonZeroWinding (false);
            break;
        }
        case 5:
            line (s, 4, 7, 20, 7);
            polyline (s, { { 9.5f, 7 }, { 9.5f, 4.5f }, { 14.5f, 4.5f }, { 14.5f, 7 } });
            polyline (s, { { 6.5f, 7 }, { 7.6f, 21 }, { 16.4f, 21 }, { 17.5f, 7 } });
            for (float x : { 10.0f, 12.0f, 14.0f })
                line (s, x, 10, x, 18);
            break;
        case 6:
        case 7:
            polyline (s, { { 4, 4 }, { 15, 4 }, { 20, 9 }, { 20, 20 }, { 4, 20 } }, true);
            polyline (s, { { 8, 4 }, { 8, 8.5f }, { 14, 8.5f }, { 14, 4 } });
            if (kind == 6)
                polyline (s, { { 7, 20 }, { 7, 13 }, { 17, 13 }, { 17, 20 } });
            else
            {
                line (s, 12, 12.5f, 12, 18.5f);
                line (s, 9, 15.5f, 15, 15.5f);
            }
            break;
        default:
            polyline (s, { { 5, 14 }, { 5, 21 }, { 19, 21 }, { 19, 14 } });
            line (s, 12, 4, 12, 16);
            polyline (s, { { 8, 12 }, { 12, 16 }, { 16, 12 } });
            break;
    }
    return icon;
}
} // namespace

IconButton::IconButton (int kindToDraw) : juce::Button ("icon"), kind (kindToDraw)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void IconButton::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool enabled = isEnabled();
    const auto wash = juce::Colours::white.withAlpha ((juce::uint8) (hovered ? 0x1e : 0x14));
    if (framed)
    {
        // Half a pixel in, so the 1 px outline covers whole pixels instead of straddling two.
        const juce::Rectangle<float> frame (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
        g.setColour (frameFill);
        g.fillRoundedRectangle (frame, 4.0f);
        if (hovered || pressed)
        {
            g.setColour (wash);
            g.fillRoundedRectangle (frame, 4.0f);
        }
        g.setColour (iconColour.withAlpha (enabled ? 0.85f : 0.4f));
        g.drawRoundedRectangle (frame, 4.0f, 1.0f);
    }
    else if (hovered || pressed)
    {
        g.setColour (wash);
        g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 4.0f);
    }

    // An unframed 30 px button has an inset of 6 and an 18 px area, so the icon scales by 0.75 and
    // its 2-unit strokes come out 1.5 px wide. Framed, the inset is 8.4 and the scale 0.55.
    const float inset = (framed ? 0.28f : 0.2f) * juce::jmin (w, h);
    const juce::Rectangle<float> area (inset, inset, juce::jmax (0.0f, w - 2.0f * inset), juce::jmax (0.0f, h - 2.0f * inset));
    if (area.isEmpty())
        return;
    const auto toArea = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                            .getTransformToFit (juce::Rectangle<float> (24.0f, 24.0f), area);

    // Scales the colour's own alpha instead of replacing it: 255 gives 209 at rest and 89 when
    // disabled. A half-transparent icon colour thus stays fainter in each state.
    const float share = ! enabled ? 0.35f : (hovered ? 1.0f : 0.82f);
    const int alpha = juce::jmin (255, juce::roundToInt ((float) iconColour.getAlpha() * share));
    g.setColour (iconColour.withAlpha ((juce::uint8) alpha));

    auto icon = iconOf (kind);
    // Stroked in the design square, so the line width scales with the icon.
    juce::Path outline;
    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, icon.stroked);
    g.fillPath (outline, toArea);
    g.fillPath (icon.filled, toArea);
}

FullScreenIcon::FullScreenIcon() : juce::Button ("fullscreen") {}

void FullScreenIcon::paintButton (juce::Graphics& g, bool hovered, bool pressed)
{
    g.setColour (colour.withAlpha (pressed ? 1.0f : (hovered ? 0.95f : 0.7f)));
    const float x0 = ((float) getWidth() - 15.0f) / 2.0f, y0 = ((float) getHeight() - 13.0f) / 2.0f;
    // Each row is a corner and the directions from it into the box. In a 30 px square the box
    // starts at (7.5, 8.5), so the top right mark runs from (18, 8.5) to (22.5, 8.5) and down to
    // (22.5, 13).
    const float marks[4][4] = { { x0, y0, 1, 1 }, { x0 + 15, y0, -1, 1 }, { x0, y0 + 13, 1, -1 }, { x0 + 15, y0 + 13, -1, -1 } };
    juce::Path path;
    for (const auto& m : marks)
    {
        const float cx = m[0], cy = m[1], dx = m[2], dy = m[3];
        path.startNewSubPath (cx + dx * 4.5f, cy);
        // One subpath through the corner lets the mitred joint draw it sharp.
        path.lineTo (cx, cy);
        path.lineTo (cx, cy + dy * 4.5f);
    }
    g.strokePath (path, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}
} // namespace mirelka::appkit
