#pragma once

#include <juce_graphics/juce_graphics.h>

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

    bool operator== (const RowPlace& o) const
    {
        return area == o.area && pitch == o.pitch && itemWidth == o.itemWidth && minScale == o.minScale
               && spread == o.spread && evenly == o.evenly;
    }
};

} // namespace face
