#pragma once

// The amp block's controls draw on a transparent ground: their tests look at them laid on
// the editor's backdrop, as they stand in the panel.

#include "face/Theme.h"

#include "support/ui/UiKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace amptest
{
/** The component painted on the backdrop, saved under ui-shots/ with the name. */
inline juce::Image onBackdrop (juce::Component& component, const juce::String& name)
{
    const auto picture = qmtest::snapshot (component, name + "-bare");
    juce::Image image (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (ui::theme::backdrop);
        g.drawImageAt (picture, 0, 0);
    }
    qmtest::saveShot (image, name);
    return image;
}

/** The share of the area's pixels close to the colour, as a count of pixels. */
inline int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    return juce::roundToInt (qmtest::shareNear (image, area, colour, tolerance) * area.getWidth() * area.getHeight());
}
} // namespace amptest
