#pragma once

#include "amps/vintry/CockpitArt.h"
#include "face/DetentLever.h"

namespace vintry
{
/** The channel lever: a throttle with four detents, CLEAN, EDGE, CRUNCH and HI-GAIN, each with
    a lamp and a label beside the slot. The grip column (x < 118) drags the handle; a click on a
    label picks its detent. It never changes the channel itself: it reports through the base's
    callbacks. Drawn from the art set it is given, which must outlive it. Message thread only. */
class Lever : public face::DetentLever
{
public:
    explicit Lever (const CockpitArt& art = cockpitArt());
    ~Lever() override;

    /** The handle's y for a position in detent units: 50 + 43 per detent. */
    static float positionToY (float position) noexcept;
    /** The position for a y, clamped to 0 … 3. */
    static float yToPosition (float y) noexcept;

    /** -1 in the grip column, else the detent nearest the point's y (halves to even). */
    int detentAt (juce::Point<float> point) const noexcept;

    float pixelFor (float position) const override;
    float positionAt (float pixel) const override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** The right edge of the grip column. */
    static constexpr float gripColumn = 118.0f;
    /** The slot's centre line, on which the grip's shaft stands. */
    static constexpr float slotX = 76.0f;
    /** Detent 0's y and the distance between detents. */
    static constexpr float firstY = 50.0f, detentStep = 43.0f;
    /** The centre of the detent lamps and where the detent names begin. */
    static constexpr float lampX = 126.0f, namesX = 136.0f;
    /** The grip's length at detent 0, its growth per detent, and the share of its length
        left of the slot line. */
    static constexpr float gripLength = 92.0f, gripGrowth = 0.05f, gripAxis = 0.62974685f;
    /** The handle's spring. */
    static constexpr float stiffness = 260.0f, damping = 22.0f;

private:
    const CockpitArt& art;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lever)
};
} // namespace vintry
