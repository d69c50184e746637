#include "face/Covering.h"

namespace face
{
void skipCoveredChildren (juce::Graphics& g, const juce::Component& parent)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    for (const auto* child : parent.getChildren())
    {
        const auto* covers = dynamic_cast<const CoversBelow*> (child);
        // A child drawn through a layer of its own (alpha, effect, cached image) or a
        // transform blends that layer over the parent: the parent's pixels still show.
        if (covers == nullptr || ! child->isVisible() || child->getAlpha() < 1.0f || child->isTransformed()
            || child->getComponentEffect() != nullptr || child->getCachedComponentImage() != nullptr)
            continue;
        auto area = covers->coveredArea (scale);
        area.clipTo (child->getLocalBounds());
        area.offsetAll (child->getPosition());
        for (const auto& r : area)
            g.excludeClipRegion (r);
    }
}
} // namespace face
