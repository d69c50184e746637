#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The drawing functions the drawn faces share: art placed by its opaque part, soft glows, face
// text, small curve glyphs, the capsule button and two colour and path helpers. They hold no
// state but the opaque-bounds cache. Message thread only.
namespace face
{
/** A fraction as an alpha: round (fraction × 255), 0 at or below 0 and 255 at or above 1. */
juce::uint8 alphaOf (float fraction) noexcept;

/** The colour with its alpha given as a fraction, by alphaOf. */
juce::Colour withAlphaOf (juce::Colour colour, float fraction) noexcept;

/** The style of shaded plate text: a darker shade drawn a pixel below the text and a lighter
    one a pixel above, and the faux bold of all three. */
struct TextShade
{
    juce::Colour lower;    ///< the shade one pixel below; transparent draws none
    juce::Colour upper;    ///< the shade one pixel above; transparent draws none
    float boldness = 0.0f; ///< outline thickness of the faux bold, 0 for plain text
};

/** The bounding box of the image's opaque pixels (alpha 129 or more), measured now; empty for
    an invalid image or one without an opaque pixel. */
juce::Rectangle<float> imageBounds (const juce::Image& image);

/** imageBounds, measured once per image's pixel data and kept while that data lives elsewhere:
    entries whose pixels only the cache still holds are dropped as new images come in. */
juce::Rectangle<float> cachedImageBounds (const juce::Image& image);

/** Draws the image so that its opaque part fills the area, centred, its aspect kept, at the
    opacity. Nothing for an invalid image, one without opaque pixels, or opacity 0 or less. */
void drawArt (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float opacity);

/** Where drawArt puts the image's opaque part in the area; the area itself without an image. */
juce::Rectangle<float> fitArtBounds (const juce::Image& image, juce::Rectangle<float> area);

/** Draws the image's opaque part centred on the point, scaled to the width, stretched
    vertically and turned by the angle (clockwise for positive radians). Without an image, a
    grey placeholder width × 0.4 width. */
void drawArtRotated (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float width,
                     float angleRadians, float verticalStretch);

/** A glowing rounded outline round the area drawArtRotated covers with the same arguments.
    Nothing for a transparent colour or an invalid image. */
void glowArtOutline (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float width,
                     float angleRadians, juce::Colour colour, float verticalStretch);

/** A soft shadow of the path in the colour, radius rounded and at least one pixel. */
void glowPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float radius);

/** A thin glowing line along the path: its 1.6 px outline glowed and filled in the colour. */
void glowStroke (juce::Graphics& g, const juce::Path& path, juce::Colour colour);

/** One line of text centred in the area in the current colour, never cut with an ellipsis.
    A boldness above 0 draws it as a path thickened by an outline of that width (cut where it
    would leave the area). */
void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
               float boldness);

/** Face text: upper-cased, in the plate typeface at the height with the extra kerning. */
void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float heightPx,
                juce::Colour colour, float kerning, float boldness);

/** Key and caption text: upper-cased, in the face font at the size with an extra kerning of
    0.08, in the colour, placed in the area by the justification and shortened with an
    ellipsis when it does not fit. */
void fillKeyShape (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float size,
                   juce::Colour colour, juce::Justification justification);

/** A label with the style's upper shade a pixel above and lower shade a pixel below it, each
    shade's alpha scaled by the colour's. */
void drawShadedText (const TextShade& style, juce::Graphics& g, const juce::String& text,
                     juce::Rectangle<float> area, float heightPx, juce::Colour colour, float kerning);

/** A polyline of values 0 … 1 (clamped) spread evenly across the area, bottom to top; needs
    two values at least. */
void drawCurve (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& values, float thickness,
                juce::Colour colour);

/** A small curve glyph at most 52 px wide and the height high, centred; fewer than two values
    draw a flat line through the middle. */
void drawCurveIcon (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& values,
                    juce::Colour colour, float heightPx);

/** A soft-knee glyph: a slope that bends into a flat top, mirrored when not rising. */
void drawKneeIcon (juce::Graphics& g, juce::Rectangle<float> area, bool rising, juce::Colour colour);

/** The round push button; in an area wider than tall, cut in halves with its middle column
    stretched between them into a capsule. */
void drawCapsule (juce::Graphics& g, juce::Rectangle<float> area, float press, float lit);

/** A closed polygon through the points; an empty path for none. */
juce::Path pathFromPoints (const std::vector<juce::Point<float>>& points);

/** The colour moved 0.62 of the way towards the faces' near-black. */
juce::Colour darken (juce::Colour colour);
} // namespace face
