#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace face
{
/** A strip in which a row of equal controls is laid out, in stage units. */
struct RowPlace
{
    juce::Rectangle<float> area;
    /** Distance between neighbouring centres at scale 1 (evenly: the width each needs). */
    float pitch = 0.0f;
    /** Width of one control at scale 1. */
    float itemWidth = 0.0f;
    /** The smallest scale the controls may shrink to before some are dropped. */
    float minScale = 1.0f;
    /** Packed at full scale, fewer controls spread over the span the strip holds. */
    bool spread = false;
    /** Equal cells across the strip instead of packing. */
    bool evenly = false;

    /** How many controls fit at minScale: 0 without a pitch or a width, or with a least scale
        of 0 or less (which would make the count unbounded). */
    int fitCount() const noexcept;

    bool operator== (const RowPlace& o) const
    {
        return area == o.area && pitch == o.pitch && itemWidth == o.itemWidth && minScale == o.minScale
               && spread == o.spread && evenly == o.evenly;
    }
};

/** Where a row's controls go: their centres, and the scale they are drawn at. */
struct RowLayout
{
    std::vector<juce::Point<float>> centres;
    float scale = 1.0f;
};

/** Lays out count equal controls in the strip: packed about its middle, shrunk down to
    minScale and dropping those that do not fit then (widened when spread), or evenly in equal
    cells. No centres and scale 1 for no controls, no pitch or no width. */
RowLayout layoutRow (const RowPlace& place, int count);
} // namespace face
