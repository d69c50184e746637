#pragma once

// What the chrome widget tests share: pictures on a known backdrop and mouse events made by
// hand for components that are not on screen.

#include "face/Fonts.h"
#include "support/ui/UiKit.h"

namespace chrometest
{
/** The backdrop the widgets are painted over. */
inline const juce::Colour backdrop { 0xff0e1014 };

/** The component's snapshot laid over the backdrop, saved under ui-shots like a snapshot. */
inline juce::Image onBackdrop (juce::Component& component, const juce::String& name, juce::Colour background = backdrop)
{
    face::useLookAndFeel();
    component.sendLookAndFeelChange();
    const auto picture = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    juce::Image out (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);
    juce::Graphics g (out);
    g.fillAll (background);
    g.drawImageAt (picture, 0, 0);
    qmtest::saveShot (out, name);
    return out;
}

/** A mouse event at the point of the component, as the framework would deliver it. */
using qmtest::mouseAt;

/** The colour shown where the colour is laid over the backdrop. */
inline juce::Colour over (juce::Colour colour, juce::Colour background = backdrop)
{
    return background.overlaidWith (colour);
}
} // namespace chrometest
