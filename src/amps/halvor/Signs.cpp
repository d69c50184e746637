/*
 * Builds the small control signs from vector paths and paints them with a drop shadow. partsOf
 * gives a sign as fills and strokes in its own units about the origin, y downwards; boundsOf
 * measures what those parts cover once stroked, and fitScale and draw rely on that measure to size
 * and centre a sign. The lever's marks take the same route, except the letter P, which comes from
 * a font glyph and is built once. Apart from that letter and the name table, nothing is kept
 * between calls.
 */
#include "amps/halvor/Signs.h"

#include "face/Fonts.h"

#include <algorithm>
#include <cmath>

namespace halvor::signs
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// parkX is markX plus 0.55, half the letter's 1.1 outline, so the outlined P starts at markX like
// the other two marks.
constexpr float parkX = 237.55f, markX = 237.0f;
constexpr float stopYs[] = { 796.0f, 842.0f, 888.0f };

juce::Path line (juce::Point<float> a, juce::Point<float> b)
{
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    return p;
}

juce::Path circle (juce::Point<float> centre, float r)
{
    juce::Path p;
    p.addEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
    return p;
}

// A square from (-15, -5) to (-5, 5), each corner a cubic from 1 before it to 1 after it.
juce::Path jackSquare()
{
    // k is how far the control points lie from the corner. With corners of radius 1, 0.45 comes
    // close to a quarter circle, whose control points lie about 0.448 away.
    constexpr float l = -15.0f, r = -5.0f, t = -5.0f, b = 5.0f, k = 0.45f;
    juce::Path p;
    p.startNewSubPath (l + 1.0f, t);
    p.lineTo (r - 1.0f, t);
    p.cubicTo (r - k, t, r, t + k, r, t + 1.0f);
    p.lineTo (r, b - 1.0f);
    p.cubicTo (r, b - k, r - k, b, r - 1.0f, b);
    p.lineTo (l + 1.0f, b);
    p.cubicTo (l + k, b, l, b - k, l, b - 1.0f);
    p.lineTo (l, t + 1.0f);
    p.cubicTo (l, t + k, l + k, t, l + 1.0f, t);
    p.closeSubPath();
    return p;
}

// Angles are in radians, clockwise from twelve o'clock.
juce::Path arc (juce::Point<float> centre, float r, float from, float to)
{
    juce::Path p;
    p.addCentredArc (centre.x, centre.y, r, r, 0.0f, from, to, true);
    return p;
}

void rosette (Parts& parts)
{
    // Five rings 72 degrees apart on a circle of radius 4.6 about (-5, 0). The quarter turn taken
    // off puts the first at the top, at (-5, -4.6).
    for (int i = 0; i < 5; ++i)
    {
        const float a = (float) i * 2.0f * pi / 5.0f - pi / 2.0f;
        parts.strokes.push_back ({ circle ({ -5.0f + 4.6f * std::cos (a), 4.6f * std::sin (a) }, 3.6f), 2.0f, false });
    }
    parts.fills.push_back (circle ({ -5.0f, 0.0f }, 2.2f));
    parts.fills.push_back (circle ({ 8.0f, 0.0f }, 2.3f));
}

// The bounds of the drawn shape itself: the path's own bounds also hold its curves' control
// points, which reach past a round end.
juce::Rectangle<float> shapeBounds (const juce::Path& path)
{
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    // Until a point has been seen the zeros above mean nothing; without this flag a shape lying
    // from x 5 to 9 would be measured from 0. A path with no segments gives an empty rectangle at
    // the origin.
    bool any = false;
    for (juce::PathFlatteningIterator it (path, {}, 0.001f); it.next();)
        for (const auto& [x, y] : { std::pair { it.x1, it.y1 }, std::pair { it.x2, it.y2 } })
        {
            left = any ? std::min (left, x) : x;
            right = any ? std::max (right, x) : x;
            top = any ? std::min (top, y) : y;
            bottom = any ? std::max (bottom, y) : y;
            any = true;
        }
    return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom);
}

juce::Rectangle<float> outlineOf (const Stroke& stroke)
{
    juce::Path outline;
    juce::PathStrokeType (stroke.width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, stroke.path);
    return shapeBounds (outline);
}

juce::Colour alphaTimes (juce::Colour colour, float factor)
{
    // Clamped before the cast, as 256 would wrap to 0 in eight bits. Alpha 255 times 0.45 is
    // 114.75, which rounds to 115.
    const long alpha = std::lround ((double) colour.getAlpha() * (double) factor);
    return colour.withAlpha ((juce::uint8) std::clamp (alpha, 0L, 255L));
}

// Fades the shadow along with the sign it belongs to: a shadow of alpha 128 under a colour of
// alpha 128 gets 64.
juce::Colour shadowFor (juce::Colour shadow, juce::Colour colour)
{
    return alphaTimes (shadow, (float) colour.getAlpha() / 255.0f);
}


juce::Path makeParkLetter()
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (face::font (100.0f), "P", 0.0f, 0.0f);
    juce::Path p;
    glyphs.createPath (p);
    const auto b = p.getBounds();
    // A glyph without an outline would make the division below fail; written this way round, the
    // test also turns away NaN.
    if (! (b.getWidth() > 0.0f && b.getHeight() > 0.0f))
        return p;
    // Scales the letter to 14 units high, centres it on the origin, then slants it. Centring comes
    // first so that the shear acts evenly about the middle: the top at y -7 moves 1.4 to the
    // right, the foot at y 7 moves 1.4 to the left.
    const float k = 14.0f / b.getHeight();
    p.applyTransform (juce::AffineTransform::scale (k, k, b.getCentreX(), b.getCentreY())
                          .translated (-b.getCentreX(), -b.getCentreY())
                          .followedBy (juce::AffineTransform::shear (-0.2f, 0.0f)));
    // The slant has changed the width, so the bounds are taken afresh to bring the left edge to x
    // 0.
    p.applyTransform (juce::AffineTransform::translation (-p.getBounds().getX(), 0.0f));
    return p;
}
} // namespace

float brightness (juce::Colour c)
{
    const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
    // The weights add up to 1, so white gives 1 and black 0; pure red gives about 0.49 and pure
    // blue about 0.26. Alpha plays no part.
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
}

std::optional<Kind> kindOf (const juce::String& text)
{
    static const std::pair<const char*, Kind> names[] = {
        { "in", Kind::input },
        { "input", Kind::input },
        { "gain", Kind::gain },
        { "bass", Kind::bass },
        { "middle", Kind::middle },
        { "mid", Kind::middle },
        { "treble", Kind::treble },
        { "presence", Kind::presence },
        { "reverb", Kind::reverb },
        { "out", Kind::output },
        { "output", Kind::output },
        { "gate", Kind::gate },
        { "limiter", Kind::limiter },
        { "delay", Kind::delay },
        { "phaser", Kind::phaser },
        { "comp", Kind::comp },
        { "tone", Kind::tone },
        { "bass cut", Kind::bassCut },
        { "bright", Kind::bright },
    };
    // Case and outer spaces do not matter, but the rest must match in full, so "bass cut" is never
    // taken for "bass". The clean and dirty signs have no name here and are reached by their Kind
    // alone.
    const auto key = text.trim().toLowerCase();
    for (const auto& [name, kind] : names)
        if (key == name)
            return kind;
    return std::nullopt;
}

juce::Path plot (const std::function<float (float)>& f, float x0, float x1, int n)
{
    juce::Path p;
    // At least one segment, which also keeps the division by n sound. n segments make n + 1
    // points; 84 over -14 to 14 put one at every third of a unit.
    n = std::max (n, 1);
    for (int i = 0; i <= n; ++i)
    {
        // Each x is worked out from i rather than added up, so rounding does not build up along
        // the curve.
        const float x = x0 + (float) i * (x1 - x0) / (float) n;
        if (i == 0)
            p.startNewSubPath (x, f (x));
        else
            p.lineTo (x, f (x));
    }
    return p;
}

juce::Path polyline (const std::vector<juce::Point<float>>& points)
{
    juce::Path p;
    for (size_t i = 0; i < points.size(); ++i)
    {
        if (i == 0)
            p.startNewSubPath (points[i]);
        else
            p.lineTo (points[i]);
    }
    return p;
}

juce::Path closedPolyline (const std::vector<juce::Point<float>>& points)
{
    auto p = polyline (points);
    if (! p.isEmpty())
        p.closeSubPath(); // adds nothing when the path already ends closed
    return p;
}

// Draws k whole waves across 28 units. The minus makes the first half wave rise on screen, where y
// grows downwards: k 1 with a 5.5 peaks at (-7, -5.5). The step count grows with k, so the fast
// waves stay smooth: k 4 gets 120 segments, 30 to a wave.
juce::Path sine (int k, float a)
{
    return plot ([k, a] (float x) { return -a * std::sin (2.0f * pi * (float) k * (x + 14.0f) / 28.0f); }, -14.0f, 14.0f,
                 24 * k + 24);
}

// Order matters within the lists: drawParts paints the fills first and then the strokes as they
// were added, so a later stroke covers an earlier one.
Parts partsOf (Kind kind)
{
    Parts parts;
    auto stroke = [&parts] (juce::Path path, float width, bool dark = false) {
        parts.strokes.push_back ({ std::move (path), width, dark });
    };
    switch (kind)
    {
        case Kind::input:
            parts.fills.push_back (jackSquare());
            stroke (line ({ -5.0f, 0.0f }, { 7.0f, 0.0f }), 3.2f);
            stroke (line ({ 7.0f, 0.0f }, { 10.0f, 0.0f }), 2.2f);
            parts.fills.push_back (closedPolyline ({ { 10.0f, -2.6f }, { 13.5f, 0.0f }, { 10.0f, 2.6f } }));
            // Added last so that the dark bar lies on top of the 3.2 wide stroke it crosses.
            stroke (line ({ 3.0f, -3.0f }, { 3.0f, 3.0f }), 1.4f, true);
            break;
        case Kind::gain:
            parts.fills.push_back (closedPolyline ({ { -13.0f, 6.5f }, { 13.0f, 6.5f }, { 13.0f, -7.0f } }));
            break;
        case Kind::bass:
            stroke (sine (1, 5.5f), 2.6f);
            break;
        case Kind::middle:
        case Kind::clean:
            stroke (sine (2, 4.5f), 2.6f);
            break;
        case Kind::treble:
            stroke (sine (4, 3.2f), 2.2f);
            break;
        case Kind::presence:
            stroke (plot (
                        [] (float x) {
                            // A smooth step between x -5 and 5, flat on both sides: y goes from
                            // 4.5 through 0 at the middle to -4.5.
                            const float t = std::clamp ((x + 5.0f) / 10.0f, 0.0f, 1.0f);
                            return 4.5f - 9.0f * t * t * (3.0f - 2.0f * t);
                        },
                        -14.0f, 14.0f, 84),
                    2.6f);
            break;
        case Kind::reverb:
            // Three and a half waves under a decay that falls to 1/e every 8 units, from 6.5 at
            // the left to about 0.2 at the right.
            stroke (plot ([] (float x) { return -6.5f * std::exp (-(x + 14.0f) / 8.0f) * std::sin (7.0f * pi * (x + 14.0f) / 28.0f); },
                          -14.0f, 14.0f, 120),
                    2.2f);
            break;
        case Kind::output:
            parts.fills.push_back (closedPolyline (
                { { -13.0f, -3.6f }, { -8.5f, -3.6f }, { -3.0f, -8.5f }, { -3.0f, 8.5f }, { -8.5f, 3.6f }, { -13.0f, 3.6f } }));
            // The arcs span 0.8 radians either side of a quarter turn, so they bulge to the right,
            // away from the fill's flared side.
            for (float r : { 4.5f, 8.5f, 12.5f })
                stroke (arc ({ -1.0f, 0.0f }, r, 0.7707964f, 2.3707964f), 2.2f);
            break;
        case Kind::gate:
            // One and a half waves end at y 0 where x is 0, just where the flat line takes over.
            stroke (plot ([] (float x) { return -5.0f * std::sin (3.0f * pi * (x + 14.0f) / 14.0f); }, -14.0f, 0.0f, 40), 2.6f);
            stroke (line ({ 0.0f, 0.0f }, { 14.0f, 0.0f }), 2.6f);
            stroke (line ({ 0.0f, -7.5f }, { 0.0f, 7.5f }), 2.2f);
            break;
        case Kind::limiter:
            stroke (line ({ -15.0f, -6.5f }, { 15.0f, -6.5f }), 1.6f);
            // Upwards is negative, so max cuts the crests flat at -3.6 while the troughs still
            // reach 6.5.
            stroke (plot ([] (float x) { return std::max (-6.5f * std::sin (4.0f * pi * (x + 14.0f) / 28.0f), -3.6f); },
                          -14.0f, 14.0f, 90),
                    2.6f);
            break;
        case Kind::dirty:
            stroke (polyline ({ { -14.0f, 0.0f },
                                { -12.5f, -5.0f },
                                { -7.5f, -5.0f },
                                { -6.0f, 0.0f },
                                { -4.5f, 5.0f },
                                { 0.5f, 5.0f },
                                { 2.0f, 0.0f },
                                { 3.5f, -5.0f },
                                { 8.5f, -5.0f },
                                { 10.0f, 0.0f },
                                { 11.5f, 5.0f },
                                { 14.0f, 5.0f } }),
                    2.6f);
            break;
        case Kind::delay:
            rosette (parts);
            break;
        case Kind::phaser:
            rosette (parts);
            parts.fills.push_back (circle ({ 14.0f, 0.0f }, 2.3f));
            break;
        case Kind::comp:
            stroke (line ({ -15.0f, 0.0f }, { -4.0f, 0.0f }), 2.6f);
            stroke (polyline ({ { -8.0f, -4.0f }, { -4.0f, 0.0f }, { -8.0f, 4.0f } }), 2.6f);
            stroke (line ({ 15.0f, 0.0f }, { 4.0f, 0.0f }), 2.6f);
            stroke (polyline ({ { 8.0f, -4.0f }, { 4.0f, 0.0f }, { 8.0f, 4.0f } }), 2.6f);
            stroke (line ({ 0.0f, -7.0f }, { 0.0f, 7.0f }), 2.2f);
            break;
        case Kind::tone:
        {
            // The unit vector along the slanted line from (-14, 5) to (14, -5), whose length is
            // the root of 28² + 10² = 884. Both halves stop 3.2 from the centre, on the ring, and
            // leave its inside open.
            const juce::Point<float> u (28.0f / std::sqrt (884.0f), -10.0f / std::sqrt (884.0f));
            stroke (line ({ -14.0f, 5.0f }, u * -3.2f), 2.6f);
            stroke (line (u * 3.2f, { 14.0f, -5.0f }), 2.6f);
            stroke (circle ({}, 3.2f), 2.0f);
            break;
        }
        case Kind::bassCut:
            // Climbs steeply from y 5.5 and levels out near -4.5; after the first 2.6 units it is
            // already at about -0.8.
            stroke (plot ([] (float x) { return 5.5f - 10.0f * (1.0f - std::exp (-(x + 14.0f) / 2.6f)); }, -14.0f, 14.0f, 84),
                    2.6f);
            break;
        case Kind::bright:
            stroke (closedPolyline ({ { 0.0f, -6.0f },
                                      { 1.6f, -1.6f },
                                      { 6.0f, 0.0f },
                                      { 1.6f, 1.6f },
                                      { 0.0f, 6.0f },
                                      { -1.6f, 1.6f },
                                      { -6.0f, 0.0f },
                                      { -1.6f, -1.6f } }),
                    1.8f);
            break;
        default:
            break;
    }
    return parts;
}

juce::Rectangle<float> boundsOf (Kind kind)
{
    const auto parts = partsOf (kind);
    // Starts with no box rather than an empty one, which would pull the origin into the union. A
    // kind without parts ends as an empty rectangle, which fitScale answers with 0. The outlines
    // are built anew on each call.
    std::optional<juce::Rectangle<float>> box;
    const auto add = [&box] (juce::Rectangle<float> r) { box = box ? box->getUnion (r) : r; };
    for (const auto& fill : parts.fills)
        add (shapeBounds (fill));
    for (const auto& s : parts.strokes)
        add (outlineOf (s));
    return box.value_or (juce::Rectangle<float>());
}

float fitScale (Kind kind, juce::Rectangle<float> area)
{
    const auto b = boundsOf (kind);
    if (b.isEmpty())
        return 0.0f;
    // Leaves 14 units of the width and 6 of the height free and never enlarges. A sign 32 by 16 in
    // an area 46 by 14 allows 1 and 0.5, so 0.5 is used.
    const float s = std::min ({ (area.getWidth() - 14.0f) / b.getWidth(), (area.getHeight() - 6.0f) / b.getHeight(), 1.0f });
    // Too small an area would otherwise give a scale below 0, which draws the sign mirrored.
    return std::isfinite (s) ? std::max (s, 0.0f) : 0.0f;
}

void drawParts (juce::Graphics& g, const Parts& parts, const juce::AffineTransform& transform, float scale,
                juce::Colour colour)
{
    g.setColour (colour);
    for (const auto& fill : parts.fills)
        g.fillPath (fill, transform);
    // Dark strokes keep their own ink but take the colour's alpha, so they fade with the rest of
    // the sign.
    const auto dark = juce::Colour (accentInk).withAlpha (colour.getAlpha());
    for (const auto& s : parts.strokes)
    {
        g.setColour (s.dark ? dark : colour);
        // The transform is applied to the path before it is stroked and leaves the pen alone, so
        // the width is scaled by hand: 2.6 at scale 1.2 becomes 3.12. The scale passed in must
        // match the transform's.
        g.strokePath (s.path, juce::PathStrokeType (s.width * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      transform);
    }
}

void draw (juce::Graphics& g, Kind kind, juce::Point<float> centre, float scale, juce::Colour colour, juce::Colour shadow)
{
    // Also turns away NaN, for which the first comparison is false.
    if (! (scale > 0.0f) || ! std::isfinite (scale))
        return;
    const auto parts = partsOf (kind);
    const auto b = boundsOf (kind);
    // Puts the middle of the inked bounds on the centre, not the sign's own origin; signs such as
    // the phaser are lopsided about it.
    const auto transform = juce::AffineTransform::scale (scale).translated (centre.x - b.getCentreX() * scale,
                                                                            centre.y - b.getCentreY() * scale);
    // A light colour replaces the caller's shadow, even a transparent one; a darker colour keeps
    // what was passed, and a transparent shadow then draws nothing.
    if (brightness (colour) > 0.4f)
        shadow = juce::Colour (shadowInk);
    if (shadow.getAlpha() != 0)
        drawParts (g, parts, transform.translated (0.0f, 1.0f), scale, shadowFor (shadow, colour));
    drawParts (g, parts, transform, scale, colour);
}

const juce::Path& parkLetter()
{
    static const juce::Path letter = makeParkLetter();
    return letter;
}

void drawParkLetter (juce::Graphics& g, juce::Point<float> offset, juce::Colour colour)
{
    const auto at = juce::AffineTransform::translation (parkX + offset.x, stopYs[0] + offset.y);
    g.setColour (colour);
    g.fillPath (parkLetter(), at);
    // The outline thickens the letter by 0.55 on every side, which parkX and leverMarkArea allow
    // for.
    g.strokePath (parkLetter(), juce::PathStrokeType (1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::square),
                  at);
}

juce::Rectangle<float> leverMarkArea (int stop)
{
    if (stop == 0)
    {
        const auto p = parkLetter().getBounds();
        // The outline adds 0.55 at each edge, 1.1 in all; x needs no shift because parkX already
        // holds it.
        return { markX, stopYs[0] + p.getY() - 0.55f, std::max (p.getWidth() + 1.1f, 0.0f),
                 std::max (p.getHeight() + 1.1f, 0.0f) };
    }
    const auto b = boundsOf (stop == 1 ? Kind::clean : Kind::dirty);
    // 1.2 is the scale drawLeverMarks draws at. The left edge is fixed at markX, so the centre
    // moves with the width, and the two figures must change together.
    const float w = b.getWidth() * 1.2f, h = b.getHeight() * 1.2f;
    const float y = stopYs[std::clamp (stop, 0, 2)];
    return { markX, y - h / 2.0f, w, h };
}

void drawLeverMarks (juce::Graphics& g, int chosenStop, juce::Colour colour)
{
    // Marks not chosen get 45 % of the colour's alpha; a chosenStop outside 0 to 2 dims all three.
    const auto dim = alphaTimes (colour, 0.45f);
    const auto park = chosenStop == 0 ? colour : dim;
    // The letter bypasses draw, so its shadow is laid here, one unit lower and before the letter
    // itself.
    drawParkLetter (g, { 0.0f, 1.0f }, shadowFor (juce::Colour (shadowInk), park));
    drawParkLetter (g, {}, park);
    draw (g, Kind::clean, leverMarkArea (1).getCentre(), 1.2f, chosenStop == 1 ? colour : dim, {});
    draw (g, Kind::dirty, leverMarkArea (2).getCentre(), 1.2f, chosenStop == 2 ? colour : dim, {});
}
} // namespace halvor::signs
