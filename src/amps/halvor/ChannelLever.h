#pragma once

#include "face/DetentLever.h"
#include "face/Ink.h"

#include <functional>
#include <vector>

namespace solvey
{
/** The Corvane telegraph: a lever whose knob runs down through one detent per label (PARK,
    CLEAN, DIRTY) at given heights. A press on the knob grabs it; a press elsewhere jumps it
    under the pointer once dragged, and a still click lands on the nearest detent. With a
    painter the owner draws the stops itself; otherwise the labels are drawn at their spots.
    Coordinates are given on the stage and kept relative to the lever's origin. Message thread
    only. */
class ChannelLever : public face::DetentLever
{
public:
    ChannelLever (const face::Ink& ink, const juce::StringArray& labels, const std::vector<float>& detentYs, float knobX,
                  const std::vector<juce::Point<float>>& labelSpots, juce::Point<float> origin);
    ~ChannelLever() override;

    juce::Colour pressRing;                             ///< the glow round the knob while pressed; transparent: none
    float labelWidth = 80.0f;                           ///< wider labels are squeezed to this
    float labelHeight = 21.2265625f;                    ///< the labels' font height
    std::function<void (juce::Graphics&, int)> painter; ///< draws the stops in stage units, given the shown detent
    face::Ink ink;
    const juce::StringArray labels;
    std::vector<float> detentYs;                ///< each detent's knob y, in lever units
    float knobX;                                ///< the knob's centre x, in lever units
    std::vector<juce::Point<float>> labelSpots; ///< each label's centre, in lever units
    const juce::Point<float> origin;            ///< the lever's top left on the stage

    /** The knob's y for a position in detent units, along the detents' heights. */
    float pixelFor (float position) const override;
    /** The position in detent units for a knob y: 0 above the first detent, the last below it. */
    float positionAt (float y) const override;
    /** The knob's centre y now. */
    float knobY() const { return pixelFor (handlePosition()); }
    /** The knob's 44 × 28 box now. */
    juce::Rectangle<float> knobBox() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    /** True while some pointer over the lever holds a button, or touches it. */
    bool pressedNow() const;

    juce::Point<float> pressedAt;
    float pressOffset = 0.0f; // knob y − pointer y for a grab of the knob, else 0
    bool moved = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelLever)
};
} // namespace solvey
