#pragma once

#include "face/Glide.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvor
{
/** The glowing ring round the cabin's centre instrument: a circle of diameter 123 about the
    wheel's hub (836, 577) that brightens while the pointer rests within 60 units of it. Its
    glow springs towards its target on a 16 ms timer that runs only while it moves. It takes no
    clicks: the editor hears them on the stage. Message thread only. */
class MedallionRing : public juce::Component, public juce::Timer
{
public:
    /** Unlit, at rest, on its stage bounds (766, 507, 140, 140). */
    MedallionRing();
    ~MedallionRing() override;

    /** ARGB of the ring at full glow (the editor gives it the accent at 80 %). */
    juce::Colour colour;
    /** The ring's brightness, softer than the face kit's glides. */
    face::Glide glow;

    /** The glow's new target (0 unlit, 1 lit); the timer starts. */
    void setTarget (float x);
    /** The ring at brightness a (0 … 1) in its own coordinates. */
    void drawRing (juce::Graphics& g, float a) const;
    /** The lit ring on a cleared ARGB image of its size times the scale. */
    juce::Image image (float scale) const;
    /** Seconds the glow takes from 0 to 0.95 of the way to 1 as its timer steps it; at most 5. */
    float riseTime() const;

    void paint (juce::Graphics& g) override;
    /** One 1/60 s step of the glow; the timer stops once it rests. */
    void timerCallback() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MedallionRing)
};
} // namespace halvor
