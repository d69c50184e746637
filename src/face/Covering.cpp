#include "face/Covering.h"

namespace face
{
namespace
{
// Takes out what a component painted after this paint covers, placed at offset in the
// painting component's coordinates.
void skipCoveredBy (juce::Graphics& g, const juce::Component& over, juce::Point<int> offset, float scale)
{
    const auto* covers = dynamic_cast<const CoversBelow*> (&over);
    // A component drawn through a layer of its own (alpha, effect, cached image) or a
    // transform blends that layer over what lies under it: those pixels still show.
    if (covers == nullptr || ! over.isVisible() || over.getAlpha() < 1.0f || over.isTransformed()
        || over.getComponentEffect() != nullptr || over.getCachedComponentImage() != nullptr)
        return;
    auto area = covers->coveredArea (scale);
    area.clipTo (over.getLocalBounds());
    area.offsetAll (offset);
    for (const auto& r : area)
        g.excludeClipRegion (r);
}

// A paint kept in a picture (a cached image, an effect's) may be shown again where the
// component over it no longer paints.
bool paintIsKept (const juce::Component& c)
{
    return c.getCachedComponentImage() != nullptr || c.getComponentEffect() != nullptr;
}
} // namespace

void skipCoveredChildren (juce::Graphics& g, const juce::Component& parent)
{
    if (paintIsKept (parent))
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    for (const auto* child : parent.getChildren())
        skipCoveredBy (g, *child, child->getPosition(), scale);
}

void skipCoveredSiblingsAbove (juce::Graphics& g, const juce::Component& component)
{
    const auto* parent = component.getParentComponent();
    // Painted straight onto the parent beside its siblings: with a transform of its own the
    // siblings' places do not map onto this paint's pixels.
    if (parent == nullptr || component.isTransformed() || paintIsKept (component))
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& siblings = parent->getChildren();
    for (int i = siblings.indexOf (const_cast<juce::Component*> (&component)) + 1; i > 0 && i < siblings.size(); ++i)
        skipCoveredBy (g, *siblings[i], siblings[i]->getPosition() - component.getPosition(), scale);
}
} // namespace face
