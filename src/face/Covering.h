#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace face
{
/** A component whose paint copies a still picture over part of its bounds, replacing every
    pixel there whatever lay under it (a LayerCache's covered area): its parent need not paint
    under that part first. */
class CoversBelow
{
public:
    virtual ~CoversBelow() = default;
    /** Where this component's next paint at the pixel scale replaces every pixel, in its own
        coordinates; empty when that is not known. */
    virtual juce::RectangleList<int> coveredArea (float pixelScale) const = 0;
};

/** Takes out of the clip the parts of the parent that its direct children covering below
    will replace when painted: only children painted straight onto the parent (visible, fully
    opaque alpha, no transform, effect or cached image), whose paint then copies over them.
    Called by the parent's paint before it draws; the pixels come out the same. */
void skipCoveredChildren (juce::Graphics& g, const juce::Component& parent);

/** The same for the siblings painted after the component over it (a drawing laid over a live
    view): called by the component's paint, in its own coordinates. */
void skipCoveredSiblingsAbove (juce::Graphics& g, const juce::Component& component);
} // namespace face
