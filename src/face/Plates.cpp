/*
 * Draws metal plates in layers: gradient, sheen, wear, outline, screws and last the engraved logo.
 * drawScrewPlate runs the whole sequence and hands the wear to drawPlateWear, which strokes the
 * marks that plateWear computes, and the logo to drawEngravedLogo. The wear is pseudo-random but
 * repeatable, because WearRandom is seeded from the plate's bounds alone. Moving or resizing a
 * plate can therefore change its scratches, while repainting it in place does not.
 */
#include "face/Plates.h"

#include "face/Draw.h"
#include "face/Emblem.h"

#include <algorithm>
#include <cmath>

namespace face
{
namespace
{
constexpr std::uint64_t mask48 = (std::uint64_t (1) << 48) - 1;

const juce::Colour sheenTop { 0x0dffffff };
const juce::Colour plateEdge { 0xcc4a4757 };
const juce::Colour screwLight { 0xff6d6a78 };
const juce::Colour screwDark { 0xff141318 };
const juce::Colour screwSlot { 0xff09080c };
} // namespace

// A negative seed, possible for a plate at negative coordinates, wraps to unsigned and keeps its
// low 48 bits.
WearRandom::WearRandom (std::int64_t seed) noexcept : state ((std::uint64_t) seed & mask48)
{
}

float WearRandom::next() noexcept
{
    // The product can exceed 64 bits, but unsigned overflow wraps and the low 48 bits kept by the
    // mask stay exact.
    state = (state * 0x5DEECE66DULL + 11) & mask48;
    const auto bits = (std::uint32_t) (state >> 16);
    // Bits near 2^32 would round up to 1.0 as a float; the cap keeps the result below 1.
    return std::min (0.9999999f, (float) ((double) bits / 4294967296.0));
}

int WearRandom::nextTopBits() noexcept
{
    state = (state * 0x5DEECE66DULL + 11) & mask48;
    return (int) ((state >> 46) & 3);
}

// The order of the draws is the pattern: adding, removing or moving one call on the generator
// changes the marks that follow. Draws therefore sit in separate statements or declarators, whose
// order the language fixes, and not together in one argument list.
std::vector<WearMark> plateWear (juce::Rectangle<float> bounds, const PlateStyle& style)
{
    std::vector<WearMark> marks;
    const float wear = style.wear;
    // Written as a negated comparison so that a NaN wear also gives no marks.
    if (! (wear > 0.0f))
        return marks;
    const float left = bounds.getX(), top = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    // Seeded by where the plate is, so it wears the same way at every repaint.
    WearRandom random ((std::int64_t) (top * 7919.0f + left * 131.0f + w * 31.0f));
    const auto light = style.top.brighter (0.9f);
    const auto dark = style.bottom.darker (0.6f);

    // A 220 x 100 plate at wear 1 gets 100 scratches and, by integer division, 12 speck clusters.
    const int scratches = (int) std::lround (w * wear * h / 220.0f);
    // Seven is the largest cluster (4 + 3), so the vector does not grow while it is filled.
    marks.reserve ((size_t) scratches + (size_t) (scratches / 8) * 7);
    for (int i = 0; i < scratches; ++i)
    {
        // About three quarters of the scratches lean around -0.35 radians and the rest around 1.1,
        // each varied by up to 0.25 either way.
        const float base = random.next() < 0.75f ? -0.35f : 1.1f;
        const float angle = base + (random.next() - 0.5f) * 0.5f;
        const float r3 = random.next(), r4 = random.next();
        // Multiplying two draws favours short scratches; lengths run from 4 % to just under 22 %
        // of the plate's width.
        const float length = (0.18f * r3 * r4 + 0.04f) * w;
        const float y0 = top + h * random.next();
        const float x0 = left + w * random.next();
        const float c = std::cos (angle), s = std::sin (angle);
        const juce::Point<float> start (x0, y0), end (x0 + c * length, y0 + s * length);
        const float bend = length * 0.06f * (random.next() - 0.5f);
        const auto mid = (start + end) / 2.0f;
        WearMark mark;
        mark.start = start;
        mark.end = end;
        // The midpoint pushed sideways along the scratch's normal by at most 3 % of its length,
        // which gives a slight bow.
        mark.control = { mid.x - s * bend, mid.y + c * bend };
        const bool isDark = random.next() >= 0.7f;
        const float r9 = random.next();
        mark.colour = withAlphaOf (isDark ? dark : light, (isDark ? 0.12f + 0.12f * r9 : 0.09f + 0.11f * r9) * wear);
        mark.thickness = 0.3f + 0.4f * random.next();
        marks.push_back (mark);
    }
    const auto speckColour = withAlphaOf (light, 0.1f * wear);
    for (int i = 0; i < scratches / 8; ++i)
    {
        const float cy = top + h * random.next();
        const float cx = left + w * random.next();
        // One direction for the whole cluster, so its specks lie parallel; their starts scatter up
        // to 1.5 units from the centre on each axis.
        const float direction = random.next() * juce::MathConstants<float>::twoPi;
        const int count = 4 + random.nextTopBits();
        for (int k = 0; k < count; ++k)
        {
            const float y = cy + (random.next() - 0.5f) * 3.0f;
            const float x = cx + (random.next() - 0.5f) * 3.0f;
            const float length = 1.5f + 2.5f * random.next();
            WearMark mark;
            mark.speck = true;
            mark.start = { x, y };
            mark.end = { x + std::cos (direction) * length, y + std::sin (direction) * length };
            mark.control = (mark.start + mark.end) / 2.0f;
            mark.colour = speckColour;
            mark.thickness = 0.4f;
            marks.push_back (mark);
        }
    }
    return marks;
}

void drawPlateWear (juce::Graphics& g, const juce::Path& plate, const PlateStyle& style)
{
    if (! (style.wear > 0.0f))
        return;
    const auto marks = plateWear (plate.getBounds(), style);
    // Restores the caller's clip region and colour on leaving, as the clip is narrowed to the
    // plate below.
    const juce::Graphics::ScopedSaveState keep (g);
    g.reduceClipRegion (plate);
    for (const auto& mark : marks)
    {
        juce::Path stroke;
        stroke.startNewSubPath (mark.start);
        if (mark.speck)
            stroke.lineTo (mark.end);
        else
            stroke.quadraticTo (mark.control, mark.end);
        g.setColour (mark.colour);
        g.strokePath (stroke, mark.speck ? juce::PathStrokeType (mark.thickness)
                                         : juce::PathStrokeType (mark.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void drawEngravedLogo (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, const Engraving& engraving)
{
    const auto mask = logoMask (pixelScale, area);
    if (! mask.isValid())
        return;
    // The edge offset shrinks as the pixel scale grows: 1.6 units at scale 1 or less, 0.8 at scale
    // 2.
    const float d = 1.6f / std::max (pixelScale, 1.0f);
    // The final true makes drawImage use the mask's alpha as a stencil for the current colour or
    // gradient. The two shifted copies go first, so the last fill covers all but their edges.
    const auto fill = [&] (juce::Rectangle<float> where) { g.drawImage (mask, where, juce::RectanglePlacement::stretchToFit, true); };
    g.setColour (withAlphaOf (juce::Colours::black, engraving.shadowAlpha));
    fill (area.translated (-d / 2.0f, -d));
    g.setColour (withAlphaOf (engraving.highlight, engraving.highlightAlpha));
    fill (area.translated (0.4f * d, d));
    g.setGradientFill (juce::ColourGradient (engraving.top, area.getCentreX(), area.getY(), engraving.bottom, area.getCentreX(),
                                             area.getBottom(), false));
    fill (area);
}

void drawScrewPlate (juce::Graphics& g, const juce::Path& plate, const std::vector<juce::Point<float>>& screws,
                     float screwDiameter, juce::Rectangle<float> label, float pixelScale, const PlateStyle& style)
{
    const auto b = plate.getBounds();
    g.setGradientFill (juce::ColourGradient (style.top, b.getCentreX(), b.getY(), style.bottom, b.getCentreX(), b.getBottom(), false));
    g.fillPath (plate);
    g.setGradientFill (juce::ColourGradient (sheenTop, b.getX(), b.getY(), juce::Colours::white.withAlpha ((juce::uint8) 0),
                                             b.getCentreX(), b.getY() + b.getHeight() / 2.0f, false));
    g.fillPath (plate);
    drawPlateWear (g, plate, style);
    g.setColour (plateEdge);
    g.strokePath (plate, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Screw details are measured in eighths of the diameter, so highlight and slot length scale
    // with it; the slot stays 1 unit thick.
    const float d = screwDiameter, u = d / 8.0f;
    for (const auto p : screws)
    {
        g.setGradientFill (juce::ColourGradient (screwLight, p.x - 1.5f * u, p.y - 2.0f * u, screwDark, p.x + 2.5f * u, p.y + 3.0f * u, true));
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (p));
        g.setColour (screwSlot);
        g.drawLine (p.x - 2.2f * u, p.y - 2.2f * u, p.x + 2.2f * u, p.y + 2.2f * u, 1.0f);
    }
    drawEngravedLogo (g, label, pixelScale, style.engraving);
}
} // namespace face
