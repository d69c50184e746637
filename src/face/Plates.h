#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

// Metal plates with screws, surface wear and the maker's logo engraved into them. Message
// thread only; nothing is kept between calls.
namespace face
{
/** How the logo is cut into a plate. */
struct Engraving
{
    juce::Colour top;            ///< the cut's fill at its top
    juce::Colour bottom;         ///< and at its bottom
    float shadowAlpha = 0.0f;    ///< the dark edge above-left, 0 … 1
    float highlightAlpha = 0.0f; ///< the lit edge below-right, 0 … 1
    juce::Colour highlight;      ///< the lit edge's colour
};

/** The look of a metal plate. */
struct PlateStyle
{
    juce::Colour top;    ///< the plate at its top edge
    juce::Colour bottom; ///< and at its bottom edge
    Engraving engraving; ///< how the logo is cut into it
    juce::Colour accent; ///< carried with the style for its owner; the plate does not use it
    float wear = 0.0f;   ///< surface wear: 0 none, 1 the normal amount
};

/** One stroke of a plate's wear, in the plate's coordinates: a scratch is a quadratic curve
    through its control point with rounded ends, a speck a short straight line. */
struct WearMark
{
    bool speck = false;
    juce::Point<float> start, control, end;
    juce::Colour colour;
    float thickness = 0.0f;
};

/** The wear of a plate with these bounds, the same every time for the same bounds: a plate
    of w × h gets round (w × wear × h / 220) scratches and an eighth as many speck clusters.
    None for no wear. */
std::vector<WearMark> plateWear (juce::Rectangle<float> bounds, const PlateStyle& style);

/** The 48-bit generator the wear draws from: multiplier 0x5DEECE66D, increment 11, the seed
    taken as the state directly. */
class WearRandom
{
public:
    explicit WearRandom (std::int64_t seed) noexcept;
    /** Advances once: bits 16 … 47 of the state as a share of 2^32, below 1. */
    float next() noexcept;
    /** Advances once: the state's top two bits, 0 … 3. */
    int nextTopBits() noexcept;

private:
    std::uint64_t state;
};

/** Draws the plate's wear, clipped to the path; nothing at all (the context untouched) for no wear. */
void drawPlateWear (juce::Graphics& g, const juce::Path& plate, const PlateStyle& style);

/** The maker's logo cut into the plate in the rectangle: dark above-left, lit below-right, filled
    with the engraving's gradient. Nothing without the logo or for a rectangle of no pixels. */
void drawEngravedLogo (juce::Graphics& g, juce::Rectangle<float> area, float pixelScale, const Engraving& engraving);

/** A metal plate: its gradient and sheen, its wear, its outline, the screws at the points and the
    logo engraved in the label rectangle. */
void drawScrewPlate (juce::Graphics& g, const juce::Path& plate, const std::vector<juce::Point<float>>& screws,
                     float screwDiameter, juce::Rectangle<float> label, float pixelScale, const PlateStyle& style);
} // namespace face
