/*
 * Draws the glass film of the navigation screen, its header line with gear, channel and speed, and
 * a large separate speed readout. A speed flows from a source function through shownKmh, which
 * makes it a whole number, and takeSpeed, which tells the timer callback whether a repaint is due.
 * The header measures and draws with the same fonts, so fit and paint must change together. The
 * film is a fixed picture, redrawn only when its pixel size or scale changes. All three components
 * let mouse clicks through to what lies below.
 */
#include "amps/ostrel/Screen.h"

#include "face/Fonts.h"
#include "face/Text.h"
#include "face/Theme.h"

#include <cmath>
#include <cstdint>

namespace ostrel
{
namespace
{
// The web export writes these three values out as literals, so a change here has to be repeated
// there.
constexpr float bigPx = 24.4921875f, smallPx = 21.2265625f, tracking = 0.04f;

juce::Font headerFont (float px) { return face::font (px).withExtraKerningFactor (tracking); }

float widthOf (const juce::Font& font, const juce::String& text) { return font.getStringWidthFloat (text); }

// Where the dust specks fall: the 48-bit generator of java.util.Random, two steps a draw.
struct Specks
{
    std::uint64_t state;
    // The exclusive-or with the multiplier is the seed scrambling of java.util.Random, and the
    // mask keeps 48 bits. Both are needed to get the same sequence from the same seed.
    explicit Specks (std::uint64_t seed) : state ((seed ^ 0x5DEECE66DULL) & ((1ULL << 48) - 1)) {}
    int next (int bits)
    {
        state = (state * 0x5DEECE66DULL + 11) & ((1ULL << 48) - 1);
        // Takes the top bits of the 48, which are better mixed than the low ones. The argument
        // must lie between 1 and 32; unit asks for 26 and 27.
        return (int) (state >> (48 - bits));
    }
    // Joins 26 and 27 bits into a 53-bit whole number and divides by 2^53, so the result can be 0
    // but never reaches 1.
    double unit() { return (double) (((std::int64_t) next (26) << 27) + next (27)) * (1.0 / (double) (1LL << 53)); }
};

// Both speed readings repaint only when the shown number changes.
bool takeSpeed (int& shown, const std::function<float()>& source)
{
    // Compares the rounded figures, not the raw speeds: going from 42.2 to 42.4 shows 42 both
    // times and causes no repaint.
    const int now = shownKmh (source);
    const bool changed = now != shown;
    shown = now;
    return changed;
}

// Depends only on size, scale and fixed constants, so equal arguments give the same film. That is
// what lets GlassFilm keep a cached copy.
juce::Image drawFilm (int width, int height, float scale)
{
    // At least one pixel each way, so a component that has no size yet still gets a valid image.
    const int w = std::max (1, juce::roundToInt ((float) width * scale)), h = std::max (1, juce::roundToInt ((float) height * scale));
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    const float fw = (float) w, fh = (float) h;
    const auto accent = ui::theme::hot;
    g.setGradientFill (juce::ColourGradient (accent.withAlpha ((juce::uint8) 0x0b), 0.18f * fw, 0.15f * fh,
                                             accent.withAlpha ((juce::uint8) 0), 0.75f * fw, 0.9f * fh, true));
    g.fillAll();
    const juce::Colour shadow (ui::theme::argb::backdrop);
    // A radial gradient from the centre to the top left corner, so its radius is half the diagonal
    // and each corner gets the full shade, alpha 0x38.
    g.setGradientFill (juce::ColourGradient (shadow.withAlpha ((juce::uint8) 0), fw / 2.0f, fh / 2.0f,
                                             shadow.withAlpha ((juce::uint8) 0x38), 0.0f, 0.0f, true));
    g.fillAll();
    juce::ColourGradient sheen (juce::Colours::white.withAlpha ((juce::uint8) 0), 0.3f * fw, 0.0f,
                                juce::Colours::white.withAlpha ((juce::uint8) 0), 0.58f * fw, fh, false);
    sheen.addColour (0.5, accent.withAlpha ((juce::uint8) 0x08));
    g.setGradientFill (sheen);
    g.fillAll();
    // The fixed seed puts the specks in the same places each time. Each speck takes five draws, so
    // adding or dropping one moves all the specks after it.
    Specks random (0x51a55f11);
    for (int i = 0; i < 420; ++i)
    {
        const float x = (float) random.unit() * fw, y = (float) random.unit() * fh;
        const float r = (0.05f + 0.11f * (float) random.unit()) * scale;
        // Multiplying two draws makes faint specks far more common than bright ones. Draws of 0.5
        // and 0.5 give 0.25 * 1.6 * 0.5 = 0.2, and the result stays below 0.8.
        const float a = juce::jlimit (0.0f, 1.0f, (float) (random.unit() * random.unit()) * 1.6f * 0.5f);
        g.setColour (juce::Colour (0xffe8dccf).withAlpha (a));
        g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
    }
    return image;
}
} // namespace

int shownKmh (const std::function<float()>& source)
{
    if (! source)
        return 0;
    const float v = source();
    // Written as a negated test so that NaN, which fails every comparison, gives 0 along with zero
    // and negative speeds.
    if (! (v > 0.0f))
        return 0;
    // The cap comes before the cast because converting an infinite or huge float to int is
    // undefined. In the default rounding mode halves go to the even number: 42.5 shows 42 and 43.5
    // shows 44.
    return (int) std::nearbyint (std::min (v, 1.0e6f));
}

GlassFilm::GlassFilm() { setInterceptsMouseClicks (false, false); }

juce::Image GlassFilm::picture (float pixelScale) const { return drawFilm (getWidth(), getHeight(), pixelScale); }

juce::Image GlassFilm::imageAt (float pixelScale)
{
    const int w = std::max (1, juce::roundToInt ((float) getWidth() * pixelScale)),
              h = std::max (1, juce::roundToInt ((float) getHeight() * pixelScale));
    // Checks scale and pixel size, since either can change alone: a resize keeps the scale, and a
    // move to another display keeps the component's size.
    if (! cached.isValid() || std::abs (pixelScale - cachedScale) > 0.001f || cached.getWidth() != w || cached.getHeight() != h)
    {
        cached = drawFilm (getWidth(), getHeight(), pixelScale);
        cachedScale = pixelScale;
    }
    return cached;
}

void GlassFilm::paint (juce::Graphics& g)
{
    // The physical scale makes the film's pixels match the display's, so the fine specks aren't
    // blurred by stretching.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    g.drawImage (imageAt (scale), getLocalBounds().toFloat());
}

NavHeader::NavHeader() { setInterceptsMouseClicks (false, false); }

// The timer callback reads speedSource, so the timer is stopped before the members are destroyed.
NavHeader::~NavHeader() { stopTimer(); }

// Only stores the name; it shows at the next repaint, which this setter doesn't request.
void NavHeader::setGearName (const juce::String& name) { gearName = name; }
void NavHeader::setChannelName (const juce::String& name) { channelName = name; }
juce::String NavHeader::getGearName() const { return gearName; }
juce::String NavHeader::getChannelName() const { return channelName; }

// Works out whether the gear, channel name and speed fit on one line, and how the name reads once
// cut. At width 400, room0 is 384. With a gear of 60, a number of 30 and a unit of 50, speedPart
// is 98, gearPart 170 and room 214. A name 230 wide wants 402, more than 384, so extra lines are
// considered.
NavHeader::Fit NavHeader::fit (const juce::String& gear, const juce::String& text, int kmh) const
{
    const auto big = headerFont (bigPx), small = headerFont (smallPx);
    const float room0 = std::max (0.0f, (float) getWidth() - 16.0f);
    const float speedPart = showsSpeed ? widthOf (big, juce::String (std::max (kmh, 0))) + 2.0f + widthOf (small, "KM/H") + 2.0f + 8.0f + 6.0f : 0.0f;
    const float gearPart = widthOf (big, gear) + 2.0f + 10.0f + speedPart;
    Fit f;
    f.wanted = widthOf (small, text) + 2.0f + gearPart;
    f.room = std::max (0.0f, room0 - gearPart);
    if (room0 < f.wanted)
    {
        const int t = text.isNotEmpty() ? 3 : 2;
        // Extra lines need height: with a name, 3 * 21.2265625 is about 63.7, so a header 64 high
        // gets them and one 60 high keeps the default.
        if ((float) std::max (0, getHeight()) >= (float) t * smallPx)
            f.lines = t;
    }

    // The name as the framework cuts it to the room: the glyphs it keeps, then "…" when cut.
    juce::GlyphArrangement whole, cut;
    whole.addCurtailedLineOfText (small, text, 0.0f, 0.0f, 1.0e10f, false);
    cut.addCurtailedLineOfText (small, text, 0.0f, 0.0f, f.room, true);
    int matched = 0;
    // Walks both arrangements while character and position agree, so it stops where the
    // framework's own dots begin. "Crunch Lead" cut to "Crunch..." keeps six glyphs and becomes
    // "Crunch…".
    while (matched < cut.getNumGlyphs() && matched < whole.getNumGlyphs())
    {
        const auto& a = whole.getGlyph (matched);
        const auto& b = cut.getGlyph (matched);
        if (a.getCharacter() != b.getCharacter() || std::abs (a.getLeft() - b.getLeft()) > 1.0e-3f
            || std::abs (a.getRight() - b.getRight()) > 1.0e-3f)
            break;
        f.shown += juce::String::charToString (a.getCharacter());
        ++matched;
    }
    if (matched < cut.getNumGlyphs() || f.shown != text)
        f.shown += juce::String::charToString ((juce::juce_wchar) 0x2026);
    return f;
}

void NavHeader::timerCallback()
{
    if (takeSpeed (speed, speedSource))
        repaint();
}

void NavHeader::paint (juce::Graphics& g)
{
    const auto big = headerFont (bigPx), small = headerFont (smallPx);
    // The area is used up in order: left inset, speed from the right, gear from the left, and the
    // rest for the channel name. Moving a step changes the room of those after it.
    auto area = getLocalBounds().toFloat().withTrimmedLeft (8.0f);
    if (showsSpeed)
    {
        const auto number = juce::String (std::max (speed, 0));
        const float unitW = widthOf (small, "KM/H") + 2.0f;
        auto right = area.removeFromRight (widthOf (big, number) + 2.0f + 6.0f + unitW + 8.0f).withTrimmedRight (8.0f);
        g.setColour (ui::theme::plateText.withAlpha ((juce::uint8) 0xcc));
        g.setFont (small);
        g.drawText ("KM/H", right.removeFromRight (unitW), juce::Justification::centredRight, false);
        right.removeFromRight (6.0f);
        g.setColour (ui::theme::text);
        g.setFont (big);
        g.drawText (number, right, juce::Justification::centredRight, false);
    }
    g.setColour (ui::theme::hot);
    g.setFont (big);
    const float gearW = widthOf (big, gearName) + 2.0f;
    g.drawText (gearName, area.removeFromLeft (gearW), juce::Justification::centredLeft, false);
    area.removeFromLeft (10.0f);
    if (channelName.isEmpty())
        return;
    const auto f = fit (gearName, channelName, std::max (speed, 0));
    g.setColour (ui::theme::text);
    g.setFont (small);
    if (f.lines > 1)
    {
        // The channel name takes a second line under the gear.
        const auto below = getLocalBounds().toFloat().withTrimmedLeft (8.0f).withTrimmedTop ((float) getHeight() / 2.0f);
        g.drawText (f.shown, below, juce::Justification::centredLeft, false);
    }
    else
        g.drawText (f.shown, area, juce::Justification::centredLeft, false);
}

SpeedHud::SpeedHud() { setInterceptsMouseClicks (false, false); }

SpeedHud::~SpeedHud() { stopTimer(); }

void SpeedHud::timerCallback()
{
    if (takeSpeed (speed, speedSource))
        repaint();
}

void SpeedHud::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;
    // Each line's ink centred on its own point: the figures at 0.4 H, the unit at 0.86 H.
    const auto line = [] (const juce::String& text, const juce::Font& font, juce::Point<float> centre) {
        // Centres the outline of the glyphs rather than their text box. An outline centred on (20,
        // -8) and bound for (50, 40) is moved by (30, 48).
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        const auto b = path.getBounds();
        path.applyTransform (juce::AffineTransform::translation (centre.x - b.getCentreX(), centre.y - b.getCentreY()));
        return path;
    };
    juce::Path outline = line (juce::String (std::max (speed, 0)), face::font (0.62f * h).withExtraKerningFactor (0.06f), { w / 2.0f, 0.4f * h });
    outline.addPath (line ("KM/H", face::font (0.2f * h).withExtraKerningFactor (0.2f), { w / 2.0f, 0.86f * h }));
    // Both lines share one path, so a single shadow falls round them, and it is drawn first to lie
    // under the fill. At a height of 100 its radius is 16.
    juce::DropShadow (juce::Colour (0x8c9dffc8), juce::roundToInt (0.16f * h), {}).drawForPath (g, outline);
    g.setColour (juce::Colour (0xd19dffc8));
    g.fillPath (outline);
}
} // namespace ostrel
