#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The cabinet drawings are written against this small surface so that the catalogue, the
// sketch painters and their tests stay free of any GUI framework: geometry in float pixels,
// colours as ARGB words, text as UTF-8.
namespace pallon::ui
{
/** Text of the drawing layer, UTF-8. */
using String = std::string;

/** A rectangle in pixels. */
struct Rect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

/** A rectangle in whole pixels. */
struct IntRect
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

/** A point in pixels. */
struct Point
{
    float x = 0.0f;
    float y = 0.0f;
};

/** A two-stop gradient: colour1 at (x1, y1), colour2 at (x2, y2), linear or radial. */
struct Gradient
{
    std::uint32_t colour1 = 0;
    float x1 = 0.0f;
    float y1 = 0.0f;
    std::uint32_t colour2 = 0;
    float x2 = 0.0f;
    float y2 = 0.0f;
    bool radial = false;
};

/** One step of a path. Kind 0 moves to (a, b), kind 1 draws a line to (a, b); any other kind
    appends an elliptical arc: centre (a, b), radii (c, d), rotation e, from angle f to angle g
    (radians), starting a new sub-path when newSubPath is set. */
struct PathSegment
{
    std::uint8_t kind = 0;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
    float e = 0.0f;
    float f = 0.0f;
    float g = 0.0f;
    bool newSubPath = false;
};

/** A path: its steps in order. */
using Path = std::vector<PathSegment>;

/** How a path is stroked. A join or cap outside the listed codes counts as 0. */
struct Stroke
{
    float width = 1.0f;
    std::int32_t join = 0; ///< 0 mitred, 1 rounded, 2 bevelled
    std::int32_t cap = 0;  ///< 0 butt, 1 square, 2 round
};

/** The font of a text; surfaces read only the size. */
struct FontSpec
{
    float size = 12.0f;
    bool bold = false;
};

/** What the cabinet drawings draw on. Every drawing operation uses the colour or gradient last
    set, until the next setColour or setGradient. */
class Graphics
{
public:
    virtual ~Graphics() = default;

    virtual void setColour (std::uint32_t argb) = 0;
    virtual void setGradient (const Gradient& gradient) = 0;
    virtual void fillRect (const Rect& rect) = 0;
    virtual void fillRoundedRect (const Rect& rect, float corner) = 0;
    virtual void drawRoundedRect (const Rect& rect, float corner, float thickness) = 0;
    virtual void drawLine (float x1, float y1, float x2, float y2, float thickness) = 0;
    virtual void fillEllipse (const Rect& bounds) = 0;
    virtual void drawEllipse (const Rect& bounds, float thickness) = 0;
    virtual void strokePath (const Path& path, const Stroke& stroke) = 0;
    virtual void clipTo (const IntRect& rect) = 0;
    /** Keeps colour, clip and transform; every save needs one restore. */
    virtual void save() = 0;
    virtual void restore() = 0;
    /** Tracking is in font heights added between neighbouring glyphs; justification takes
        the framework's justification flags. */
    virtual void drawText (const String& text, const Rect& area, const FontSpec& font, float tracking,
                           std::int32_t justification) = 0;
    /** Draws the microphone drawing of the key in one colour, fitted into the area and turned
        by the angle (radians) about the pivot. */
    virtual void drawIcon (const String& key, const Rect& area, std::uint32_t argb, float angle, Point pivot) = 0;
};

/** The colours and text metrics the cabinet drawings use. */
struct Look
{
    static constexpr int colourCount = 11;

    std::uint32_t accent = 0xffff8a3d;      ///< microphone A's marker
    std::uint32_t violet = 0xff9778ff;      ///< driver outlines
    std::uint32_t violetLight = 0xffb9a6ff; ///< a horn that is on; microphone B's marker
    std::uint32_t background = 0xff111119;
    std::uint32_t surface = 0xff15151f; ///< a cabinet's outer fill
    std::uint32_t sunken = 0xff050509;  ///< a cabinet's inner fill
    std::uint32_t violetFaint = 0x1f9778ff;
    std::uint32_t violetSoft = 0x3d9778ff; ///< a cabinet's frame
    std::uint32_t text = 0xffece9f6;
    std::uint32_t textDim = 0xffa6a2bd;
    std::uint32_t textFaint = 0xff6f6b86; ///< a horn that is off

    /** Width in pixels of a text at a size with a tracking. */
    std::function<float (const String& text, float size, float tracking)> textWidth =
        [] (const String& words, float size, float tracking) { return (float) words.size() * size * (tracking + 0.6f); };
    /** Ascent in pixels at a size. */
    std::function<float (float size)> ascent = [] (float size) { return size * 0.8f; };

    /** The colour of a slot, 0 … 10 in the order above. */
    std::uint32_t& colour (int slot);
    std::uint32_t colour (int slot) const;
};

/** The process's one drawing look, made with the defaults on first use. Message thread. */
Look& look();

/** The colour's red, green and blue at the alpha. */
constexpr std::uint32_t withAlpha (std::uint32_t argb, std::uint32_t alpha)
{
    return (argb & 0x00ffffffu) | ((alpha & 0xffu) << 24);
}

/** The colour with its alpha times the factor, rounded half to even, kept to 0 … 255. */
std::uint32_t scaled (std::uint32_t argb, double factor);

/** The colour with red, green and blue each moved from c to 255 − (255 − c) × k, cut to an
    integer; alpha kept. */
std::uint32_t lightened (std::uint32_t argb, float k);

/** The square of the given diameter centred on the point. */
constexpr Rect circle (Point centre, float diameter)
{
    return { centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter };
}
} // namespace pallon::ui
