#pragma once

#include "face/ArtKnob.h"
#include "face/Glide.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
/** A value arc round an art knob: a dim track, a bright arc from the knob's minimum to its
    value and an orange halo that lights while the knob is touched and fades a second after.
    It polls the knob every 33 ms, repaints only when something it draws moved, and takes no
    clicks. It follows the knob through a safe pointer and stops once the knob is gone.
    Message thread only. */
class KnobRing : public juce::Component, public juce::Timer
{
public:
    /** A ring of the colour round the knob, centred on the point in its parent's coordinates. */
    KnobRing (ArtKnob& knob, juce::Colour colour, juce::Point<float> centre, float radius, float width);
    ~KnobRing() override;

    /** Places the ring again: the square of side 2 × (radius + width + 8) round the centre. */
    void place (juce::Point<float> centre, float radius, float width);

    /** The clock the one-second hold after a release reads, in milliseconds; the
        high-resolution counter unless a test sets another. */
    std::function<double()> clock;

    /** The halo's level: 0 at rest, 1 while the knob is touched. */
    const Glide& halo() const noexcept { return glow; }

    void paint (juce::Graphics&) override;
    /** Aims the halo, steps it by 1/30 s and repaints if it or the knob's value moved. */
    void timerCallback() override;

private:
    juce::Colour colour;
    juce::Component::SafePointer<ArtKnob> knob;
    float radius = 0.0f;
    float width = 0.0f;
    float shown = -1.0f; // the value last drawn; none yet
    Glide glow { 0.0f, 0.0f, 0.0f, 40.0f, 13.0f };
    double lastActive = 0.0; // when the knob stopped being touched, on the clock
    bool wasActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobRing)
};
} // namespace face
