/*
 * Shared drawing helpers for pictures, glows, text, curve glyphs and capsule buttons. Pictures are
 * placed by their opaque part, whose bounds are measured once and cached, so transparent margins
 * affect neither size nor centring. Shaded text is built from labels and labels from drawText,
 * while both icon helpers end in drawCurve. Drawing a picture puts the graphics state back
 * afterwards; the label and curve helpers leave their colour set, so callers choose their own
 * again.
 */
#include "face/Draw.h"

#include "face/Fonts.h"
#include "face/PushButton.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace face
{
namespace
{
/** The fill of a missing cap picture. */
const juce::Colour placeholder { 0xff808080 };
/** Stroke of the curve glyphs: the float 0x3fe6f1ec the faces were tuned with. */
constexpr float iconStroke = 1.8042579f;

// 128 is out and 129 is in, so soft shadows and faint edges do not widen the measured bounds.
bool opaqueEnough (juce::uint8 alpha) noexcept { return alpha > 128; }

/** The scale and placement that put the opaque part b centred in the area, aspect kept. */
juce::Rectangle<float> fitted (juce::Rectangle<float> b, juce::Rectangle<float> area)
{
    // A 100 x 50 part in a 60 x 60 area gets min (1.2, 0.6) = 0.6 and becomes 60 x 30. Both sides
    // of b must be above zero, so callers test for empty bounds first.
    const float s = std::min (area.getHeight() / b.getHeight(), area.getWidth() / b.getWidth());
    return juce::Rectangle<float> (b.getWidth() * s, b.getHeight() * s).withCentre (area.getCentre());
}

struct CachedBounds
{
    juce::ImagePixelData::Ptr pixels; // keeps the key's address from being reused while listed
    juce::Rectangle<float> bounds;
};

// Keyed by the pixel data's address, so copies of an Image that share pixels share one entry. A
// picture altered in place after measuring keeps its first bounds.
std::map<const juce::ImagePixelData*, CachedBounds>& boundsCache()
{
    static std::map<const juce::ImagePixelData*, CachedBounds> cache;
    return cache;
}
} // namespace

juce::uint8 alphaOf (float fraction) noexcept
{
    if (! (fraction > 0.0f))
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return (juce::uint8) std::lround (fraction * 255.0f);
}

// Replaces the colour's own alpha rather than multiplying it.
juce::Colour withAlphaOf (juce::Colour colour, float fraction) noexcept
{
    return colour.withAlpha (alphaOf (fraction));
}

// Visits every pixel, so paint code should go through cachedImageBounds instead.
juce::Rectangle<float> imageBounds (const juce::Image& image)
{
    if (! image.isValid())
        return {};
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // The limits start inside out, so the first pixel that counts sets all four; right still at -1
    // after the loops means that none did.
    int left = data.width, right = -1, top = data.height, bottom = -1;
    for (int y = 0; y < data.height; ++y)
    {
        const auto* row = data.getLinePointer (y);
        for (int x = 0; x < data.width; ++x)
        {
            // Premultiplication scales the colour, not the alpha, so the alpha reads straight.
            juce::uint8 alpha = 255;
            // A format without alpha keeps the 255 set above, so an RGB picture measures its full
            // size.
            if (image.getFormat() == juce::Image::ARGB)
                alpha = reinterpret_cast<const juce::PixelARGB*> (row + x * data.pixelStride)->getAlpha();
            else if (image.getFormat() == juce::Image::SingleChannel)
                alpha = row[x * data.pixelStride];
            if (! opaqueEnough (alpha))
                continue;
            left = std::min (left, x);
            right = std::max (right, x);
            top = std::min (top, y);
            bottom = std::max (bottom, y);
        }
    }
    if (right < 0)
        return {};
    // Both edges are inclusive, hence the one added: columns 3 to 7 are 5 wide.
    return { (float) left, (float) top, (float) (right - left + 1), (float) (bottom - top + 1) };
}

// The clean-up runs only when a new picture is measured, so one that nobody else uses stays in
// memory until then.
juce::Rectangle<float> cachedImageBounds (const juce::Image& image)
{
    auto* pixels = image.getPixelData();
    if (pixels == nullptr)
        return {};
    auto& cache = boundsCache();
    if (auto found = cache.find (pixels); found != cache.end())
        return found->second.bounds;
    // An editor that loads its art at every opening would otherwise keep one more copy of it
    // per opening for the life of the host: drop the pictures nobody else holds any more.
    for (auto it = cache.begin(); it != cache.end();)
        it = it->second.pixels->getReferenceCount() == 1 ? cache.erase (it) : std::next (it);
    const auto bounds = imageBounds (image);
    // Empty bounds are stored too, so a fully transparent picture is not scanned again at each
    // paint.
    cache[pixels] = { pixels, bounds };
    return bounds;
}

void drawArt (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float opacity)
{
    // Written as a negation so that a NaN opacity draws nothing.
    if (! image.isValid() || ! (opacity > 0.0f))
        return;
    const auto b = cachedImageBounds (image);
    if (b.isEmpty())
        return;
    const auto to = fitted (b, area);
    const float s = to.getWidth() / b.getWidth();
    const juce::Graphics::ScopedSaveState keep (g);
    g.setOpacity (std::min (opacity, 1.0f));
    // The opaque part's corner goes to the origin before scaling; otherwise the margin's offset
    // would be scaled wrongly. The whole image is drawn, so faint pixels outside the measured part
    // can fall outside the area.
    g.drawImageTransformed (image, juce::AffineTransform::translation (-b.getX(), -b.getY())
                                       .scaled (s)
                                       .translated (to.getX(), to.getY()));
}

// Uses the same fit as drawArt, so the result is where the picture's opaque part lands. With
// nothing to measure it is the whole area.
juce::Rectangle<float> fitArtBounds (const juce::Image& image, juce::Rectangle<float> area)
{
    const auto b = image.isValid() ? cachedImageBounds (image) : juce::Rectangle<float>();
    return b.isEmpty() ? area : fitted (b, area);
}

// The width is that of the opaque part before turning, and the turn is about that part's centre.
void drawArtRotated (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float width,
                     float angleRadians, float verticalStretch)
{
    if (! image.isValid())
    {
        g.setColour (placeholder);
        g.fillRoundedRectangle (juce::Rectangle<float> (width, 0.4f * width).withCentre (centre), 4.0f);
        return;
    }
    const auto b = cachedImageBounds (image);
    if (b.isEmpty())
        return;
    const float s = width / b.getWidth();
    const juce::Graphics::ScopedSaveState keep (g);
    g.setOpacity (1.0f);
    // The stretch comes before the rotation, so it acts along the picture's own vertical axis and
    // not the screen's.
    g.drawImageTransformed (image, juce::AffineTransform::translation (-b.getCentreX(), -b.getCentreY())
                                       .scaled (s, s * verticalStretch)
                                       .rotated (angleRadians)
                                       .translated (centre));
}

void glowArtOutline (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float width,
                     float angleRadians, juce::Colour colour, float verticalStretch)
{
    if (colour.getAlpha() == 0 || ! image.isValid())
        return;
    const auto b = cachedImageBounds (image);
    if (b.isEmpty())
        return;
    const float w = width;
    // Matches the height drawArtRotated gives: an opaque part of 200 x 50 at width 100 and stretch
    // 1 is 25 high.
    const float h = b.getHeight() * (width / b.getWidth()) * verticalStretch;
    juce::Path outline;
    // The inset of 0.8 is half the 1.6 stroke of glowStroke, so the line's outer edge meets the
    // picture's box. The clamps keep tiny pictures from giving negative sides.
    outline.addRoundedRectangle (-w / 2.0f + 0.8f, -h / 2.0f + 0.8f, std::max (0.0f, w - 1.6f),
                                 std::max (0.0f, h - 1.6f), 0.12f * std::min (w, h));
    outline.applyTransform (juce::AffineTransform::rotation (angleRadians).translated (centre));
    glowStroke (g, outline, colour);
}

void glowPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float radius)
{
    // The shadow takes a whole-number radius, and a small one such as 0.3 would round to 0 without
    // the lower bound.
    juce::DropShadow (colour, std::max (1, (int) std::lround (radius)), {}).drawForPath (g, path);
}

void glowStroke (juce::Graphics& g, const juce::Path& path, juce::Colour colour)
{
    juce::Path outline;
    // Turns the line into a shape of its own, so that the shadow and the fill follow the stroke
    // and not the inside of the path.
    juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (outline, path);
    juce::DropShadow (colour, 6, {}).drawForPath (g, outline);
    g.setColour (colour.withMultipliedAlpha (0.75f));
    g.fillPath (outline);
}

void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
               float boldness)
{
    if (! (boldness > 0.0f))
    {
        g.setFont (font);
        g.drawText (text, area, juce::Justification::centred, false);
        return;
    }
    juce::GlyphArrangement glyphs;
    // Laid out at the origin first, because the box needed for centring is known only afterwards.
    // Text wider than the area is cut without an ellipsis.
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), false);
    const auto box = glyphs.getBoundingBox (0, -1, true);
    glyphs.moveRangeOfGlyphs (0, -1, area.getCentreX() - box.getCentreX(), area.getCentreY() - box.getCentreY());
    // Drawn as glyphs, so that it reaches the graphics context as text, and then thickened by
    // stroking the same outline.
    glyphs.draw (g);
    juce::Path shape;
    glyphs.createPath (shape);
    // The stroke straddles the outline, so each edge grows by half the boldness.
    g.strokePath (shape, juce::PathStrokeType (boldness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float heightPx,
                juce::Colour colour, float kerning, float boldness)
{
    g.setColour (colour);
    // Kerning is a share of the font's height, so the spacing grows with the text.
    drawText (g, text.toUpperCase(), font (heightPx).withExtraKerningFactor (kerning), area, boldness);
}

void fillKeyShape (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float size,
                   juce::Colour colour, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (font (size).withExtraKerningFactor (0.08f));
    // Text that does not fit ends in an ellipsis here, unlike in drawText.
    g.drawText (text.toUpperCase(), area, justification, true);
}

void drawShadedText (const TextShade& style, juce::Graphics& g, const juce::String& text,
                     juce::Rectangle<float> area, float heightPx, juce::Colour colour, float kerning)
{
    // The shades must be drawn before the text, which then covers their middle. Their alpha is
    // multiplied by the text's, so they fade along with it: 0.6 under a text at 0.5 gives 0.3.
    const auto shade = [&] (juce::Colour tint, float dy) {
        if (tint.getAlpha() > 0)
            drawLabel (g, text, area.translated (0.0f, dy), heightPx, tint.withMultipliedAlpha (colour.getFloatAlpha()),
                       kerning, style.boldness);
    };
    shade (style.upper, -1.0f);
    shade (style.lower, 1.0f);
    drawLabel (g, text, area, heightPx, colour, kerning, style.boldness);
}

// Spreads the values evenly from edge to edge, 0 at the bottom and 1 at the top: three values
// across 100 stand at 0, 50 and 100. Fewer than two are refused, which also keeps n - 1 above
// zero.
void drawCurve (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& values, float thickness,
                juce::Colour colour)
{
    const size_t n = values.size();
    if (n < 2)
        return;
    juce::Path line;
    for (size_t i = 0; i < n; ++i)
    {
        const float x = area.getX() + area.getWidth() * (float) i / (float) (n - 1);
        const float y = area.getBottom() - area.getHeight() * std::clamp (values[i], 0.0f, 1.0f);
        if (i == 0)
            line.startNewSubPath (x, y);
        else
            line.lineTo (x, y);
    }
    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Fewer than two values show as a flat line at half height, where drawCurve alone would draw
// nothing.
void drawCurveIcon (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& values,
                    juce::Colour colour, float heightPx)
{
    static const std::vector<float> flat { 0.5f, 0.5f };
    const auto icon = juce::Rectangle<float> (std::min (area.getWidth(), 52.0f), heightPx).withCentre (area.getCentre());
    drawCurve (g, icon, values.size() < 2 ? flat : values, iconStroke, colour);
}

void drawKneeIcon (juce::Graphics& g, juce::Rectangle<float> area, bool rising, juce::Colour colour)
{
    constexpr int points = 48;
    // These three depend on each other: the slope reaches 1 at 0.42, which must be midway between
    // the bend's start, 0.36, and the knee, 0.48. Changing one alone puts a kink in the curve.
    constexpr float knee = 0.48f, width = 0.12f, slope = 0.42f;
    constexpr float start = knee - width; // where the slope begins to bend
    std::vector<float> values ((size_t) points);
    for (int i = 0; i < points; ++i)
    {
        const float along = (float) i / (float) (points - 1);
        // The falling icon is the rising one mirrored from left to right.
        const float t = rising ? along : 1.0f - along;
        float v = 1.0f;
        if (t <= start)
            v = t / slope;
        else if (t < knee)
        {
            // A quadratic from the slope into the flat top, joining both without a kink.
            const float e = (t - start) / width;
            // Runs from about 0.857 at e = 0 through 0.964 at e = 0.5 to 1 at e = 1.
            v = (1.0f - e) * (1.0f - e) * (start / slope) + 2.0f * e * (1.0f - e) + e * e;
        }
        values[(size_t) i] = v;
    }
    const float side = std::min (area.getWidth(), area.getHeight());
    drawCurve (g, juce::Rectangle<float> (0.52f * side, 0.25f * side).withCentre (area.getCentre()), values, iconStroke,
               colour);
}

// An area wider than it is high gets a round button drawn into an image, split in two, with its
// middle column stretched between the halves; this keeps the ends round.
void drawCapsule (juce::Graphics& g, juce::Rectangle<float> area, float press, float lit)
{
    if (area.getHeight() >= area.getWidth())
    {
        drawPushButton (g, area, press, lit);
        return;
    }
    const float scale = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    // Sized in physical pixels to stay sharp: a height of 20 at scale 2 gives a side of 40.
    const int side = std::max (8, (int) std::lround (scale * area.getHeight()));
    juce::Image round (juce::Image::ARGB, side, side, true);
    {
        juce::Graphics ig (round);
        drawPushButton (ig, juce::Rectangle<float> ((float) side, (float) side), press, lit);
    }
    const int m = side / 2;
    const float h = area.getHeight();
    const auto place = [&] (juce::Rectangle<int> from, juce::Rectangle<float> to) {
        g.drawImageTransformed (round.getClippedImage (from),
                                juce::AffineTransform::scale (to.getWidth() / (float) from.getWidth(),
                                                              to.getHeight() / (float) from.getHeight())
                                    .translated (to.getX(), to.getY()));
    };
    // The quarter-pixel overlaps hide the seams between the three slices.
    place ({ 0, 0, m, side }, { area.getX(), area.getY(), h / 2.0f, h });
    // For an area 60 wide and 20 high starting at 0, the middle runs from 9.75 to 50.25, while the
    // halves end at 10 and begin at 50.
    place ({ m, 0, 1, side }, { area.getX() + h / 2.0f - 0.25f, area.getY(), area.getWidth() - h + 0.5f, h });
    place ({ m, 0, side - m, side }, { area.getRight() - h / 2.0f, area.getY(), h / 2.0f, h });
}

// The empty case must leave early, since front() needs at least one point. The shape is closed, so
// the first point need not be repeated at the end.
juce::Path pathFromPoints (const std::vector<juce::Point<float>>& points)
{
    juce::Path path;
    if (points.empty())
        return path;
    path.startNewSubPath (points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo (points[i]);
    path.closeSubPath();
    return path;
}

// Moves 62 % of the way to the dark face colour: between opaque colours, a channel at 200 against
// a dark of 100 ends near 138.
juce::Colour darken (juce::Colour colour)
{
    return colour.interpolatedWith (ui::theme::faceDark, 0.62f);
}
} // namespace face
