#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
/** A component's still layer (a grid and its labels under a live trace) painted once into an
    image at the screen's pixel scale and drawn from it while the size and scale stay, so a
    panel repainted for what moves over it does not paint what stands still again. */
class LayerCache
{
public:
    /** Draws the layer of a width x height component at the origin, painting it into the
        image first when the size or the pixel scale changed or after clear. */
    void draw (juce::Graphics& g, int width, int height, const std::function<void (juce::Graphics&)>& paintLayer);
    /** Forgets the image: the next draw paints the layer again. */
    void clear() noexcept { image = {}; }
    /** How often the layer was painted into the image. */
    int paints() const noexcept { return painted; }

private:
    juce::Image image;
    int w = 0, h = 0;
    float scale = 0.0f;
    int painted = 0;
};
} // namespace face
