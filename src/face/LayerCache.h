#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
/** A component's still layer (a grid and its labels under a live trace) painted once into an
    image at the screen's pixel scale and drawn from it while the size and scale stay, so a
    panel repainted for what moves over it does not paint what stands still again.

    At a whole pixel scale the drawing skips what the layer left empty and copies what it
    covered fully, blending only its edges and see-through parts: the same pixels as blending
    the whole image, at a fraction of the cost for a panel repainted 30 times a second. Each
    part is drawn on its own, cut to the clip's bounds first: a clip of the whole picture to
    the parts' outline cost more than the copies. */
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

    /** Where the painted layer covers every pixel fully, in image pixels. */
    const juce::RectangleList<int>& opaqueArea() const noexcept { return opaque; }
    /** Where it holds ink that lets what lies under it show, in image pixels. */
    const juce::RectangleList<int>& blendArea() const noexcept { return blended; }

    /** Where a draw of a width x height layer at this pixel scale copies the picture over
        whatever lies under it, in the draw's own units, whole units only: what lies there
        need not be painted first. Empty unless the picture is painted for that size and
        scale and the scale is one that copies. */
    juce::RectangleList<int> coveredArea (int width, int height, float pixelScale) const;

private:
    // Sorts the painted image's pixels into the opaque and blended areas and keeps the opaque
    // ones in a copy without alpha, which draws as a plain copy.
    void split();
    // Whether a draw at this pixel scale copies and blends image pixels one to one.
    static bool copies (float pixelScale) noexcept;

    juce::Image image, solid;
    juce::RectangleList<int> opaque, blended;
    int w = 0, h = 0;
    float scale = 0.0f;
    int painted = 0;
};
} // namespace face
