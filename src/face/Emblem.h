#pragma once

#include "face/Glide.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace face
{
/** The maker's logo as an alpha mask drawn at a pixel scale into a rectangle's size: its light
    parts opaque, the ground transparent. One mask is kept for the process (asked again with the
    same scale, within 0.001, and the same rectangle, it is not drawn again); empty without the
    logo drawing or for a rectangle of no pixels. Message thread only. */
juce::Image logoMask (float scale, juce::Rectangle<float> area);

/** The maker's logo on a drawn face made into a button: a transparent component over the
    painted logo that lights it while the pointer is over its polygon and calls onClick on a
    click inside it. Presses outside the polygon fall through to what lies below. The light is
    an image of the logo rendered at the screen's pixel scale and kept; without a colour a faint
    violet sheen shows instead. Message thread only. */
class Emblem : public juce::Component, public juce::Timer
{
public:
    /** An emblem clickable inside the polygon through the points, lighting the logo at the
        rectangle; both in the parent's coordinates. The owner places the component. */
    Emblem (const std::vector<juce::Point<float>>& outline, juce::Rectangle<float> logoArea);
    ~Emblem() override;

    /** A click inside the polygon. */
    std::function<void()> onClick;

    /** The light's colour; transparent shows the sheen. Drops the kept image. */
    void setColour (juce::Colour lightColour);
    juce::Colour getColour() const noexcept { return colour; }
    /** Lights the logo to a level as a hover would. */
    void setGlow (float level);

    /** The lit image for a pixel scale, made once per scale (within 0.001); empty for a
        transparent colour or a logo of no pixels. */
    juce::Image imageAt (float scale);

    /** How long the light takes to reach 0.95 from nothing, in steps of 1/60 s, at most 5 s. */
    static float settleTime (Glide spring);
    /** The same for this emblem's spring. */
    float settleTime() const { return settleTime (glide); }
    /** The light's level and spring. */
    const Glide& light() const noexcept { return glide; }

    /** The clickable polygon and the logo's place, in the parent's coordinates. */
    const juce::Path& getShape() const noexcept { return shape; }
    juce::Rectangle<float> getArtBounds() const noexcept { return artBounds; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    /** Steps the light by 1/60 s and stops once it settled. */
    void timerCallback() override;

private:
    bool insideShape (juce::Point<float> local) const;

    juce::Path shape;
    juce::Rectangle<float> artBounds;
    Glide glide { 0.0f, 0.0f, 0.0f, 220.0f, 30.0f };
    juce::Colour colour;
    juce::Image cachedImage;
    float cachedScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Emblem)
};
} // namespace face
