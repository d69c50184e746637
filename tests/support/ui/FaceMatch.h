#pragma once

// How much of a drawn picture a window shows: for editors opened by a host, whose pixels the
// test reads back from the X server and checks against the art they should show.

#include "face/Art.h"
#include "support/ui/UiKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qmtest
{
/** The share of the grab's pixels inside area (on a 3-pixel grid) that lie within tolerance of
    the picture stretched over box, both in the grab's coordinates. */
inline double shareLike (const juce::Image& grab, juce::Rectangle<int> area, const juce::Image& picture,
                         juce::Rectangle<int> box, int tolerance)
{
    if (! grab.isValid() || ! picture.isValid() || box.isEmpty())
        return 0.0;
    const auto drawn = picture.rescaled (box.getWidth(), box.getHeight(), juce::Graphics::highResamplingQuality);
    area = area.getIntersection (grab.getBounds()).getIntersection (box);
    int near = 0, all = 0;
    for (int y = area.getY(); y < area.getBottom(); y += 3)
        for (int x = area.getX(); x < area.getRight(); x += 3)
        {
            ++all;
            near += qmtest::near (grab.getPixelAt (x, y), drawn.getPixelAt (x - box.getX(), y - box.getY()), tolerance) ? 1 : 0;
        }
    return all > 0 ? (double) near / all : 0.0;
}

/** An art picture of the built factory folder (webp or png), decoded without the amps' code. */
inline juce::Image factoryPicture (const juce::String& factoryFolder, const juce::String& product, const juce::String& file)
{
    juce::MemoryBlock bytes;
    if (! juce::File (factoryFolder).getChildFile ("Faces").getChildFile (product).getChildFile (file).loadFileAsData (bytes))
        return {};
    return art::decodeImage (file, bytes.getData(), bytes.getSize());
}
} // namespace qmtest
