#include "face/LayerCache.h"

#include <cmath>

namespace face
{
void LayerCache::draw (juce::Graphics& g, int width, int height, const std::function<void (juce::Graphics&)>& paintLayer)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (width <= 0 || height <= 0 || s <= 0.0f)
        return;
    if (! image.isValid() || width != w || height != h || s != scale)
    {
        w = width;
        h = height;
        scale = s;
        image = juce::Image (juce::Image::ARGB, (int) std::ceil ((float) width * s), (int) std::ceil ((float) height * s), true);
        juce::Graphics layer (image);
        layer.addTransform (juce::AffineTransform::scale (s));
        paintLayer (layer);
        ++painted;
    }
    // Back at one image pixel per screen pixel: a plain copy, nothing resampled. Whole: an
    // image takes the opacity of the colour last set, which a trace drawn before may have left.
    juce::Graphics::ScopedSaveState keep (g);
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / s));
}
} // namespace face
