#pragma once

#include "amps/ostrel/Skin.h"
#include "face/DetentLever.h"
#include "face/Glide.h"

#include <vector>

namespace ostrel
{
/** The channel lever of the family's dashboard: a handle that runs down the gate's slot and
    steps sideways into a notch at each detent. The component's top-left corner is the layout's
    lever box; positions are in detent units. Message thread only. */
class GearLever : public face::DetentLever
{
public:
    /** A lever of the skin's first `detents` notches (at least one). */
    GearLever (const Skin& skin, int detents);

    /** The stage y of each detent, one per detent. */
    const std::vector<float> notches;
    /** The hover light, 0 … 1. */
    const face::Glide& hoverGlide() const noexcept { return hover; }

    /** The handle's foot for a position, in component y. */
    float positionToY (float position) const;
    /** The position for a component y, 0 above the first notch, the last below the last. */
    float yToPosition (float y) const;
    /** Where the handle is drawn now, in component coordinates. */
    juce::Rectangle<float> handleBounds() const;

    float pixelFor (float position) const override { return positionToY (position); }
    float positionAt (float pixel) const override { return yToPosition (pixel); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    /** Steps the handle and the hover light by 1/60 s; stops once neither moves. */
    void timerCallback() override;

private:
    void aimHover (float target);

    const Skin& skin;
    face::Glide hover { 0.0f, 0.0f, 0.0f, 40.0f, 13.0f };
    float pressOffset = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GearLever)
};
} // namespace ostrel
