/*
 * Fills a stroke's outline kept from the last build and works it out again when the key's value
 * has changed.
 */
#include "face/StrokeCache.h"

namespace face
{
void StrokeCache::stroke (juce::Graphics& g, DrawnKey key, const juce::PathStrokeType& type, const std::function<void (juce::Path&)>& make)
{
    // The scale sets how finely strokePath flattens curves.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    key.exact (scale).exact (type.getStrokeThickness()).add ((int) type.getJointStyle()).add ((int) type.getEndStyle());
    // The count covers the first call, when a key of value 0 would already match madeFor.
    if (built == 0 || key.value() != madeFor)
    {
        juce::Path path;
        make (path);
        outline.clear();
        type.createStrokedPath (outline, path, {}, scale);
        madeFor = key.value();
        ++built;
    }
    g.fillPath (outline);
}
} // namespace face
