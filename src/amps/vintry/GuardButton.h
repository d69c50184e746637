#pragma once

#include "amps/vintry/CockpitArt.h"
#include "face/Glide.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vintry
{
/** The turbo switch under a flip-up guard: a first click lifts the guard, a click on the switch
    beneath turns it on or off, a click on the raised guard closes it (turning the switch off
    first). The lid and the light ease on springs; the three guard pictures of the art set it is
    given (which must outlive it) blend by them. Message thread only. */
class GuardButton : public juce::Component, public juce::Timer
{
public:
    explicit GuardButton (const CockpitArt& art = cockpitArt());
    ~GuardButton() override;

    /** The switch changed through a click or a notifying setOn; its new state. */
    std::function<void (bool)> onToggle;
    /** A right press, enabled or not. */
    std::function<void()> onMenu;

    bool isOpen() const noexcept { return open; }
    bool isOn() const noexcept { return on; }
    const face::Glide& lidGlide() const noexcept { return lid; }
    const face::Glide& lightGlide() const noexcept { return light; }

    /** Turns the switch on or off. Without notify the guard follows the switch; with it, turning
        on opens a closed guard and turning off leaves the guard as it is, and onToggle is told.
        Nothing when the switch already is so. */
    void setOn (bool shouldBeOn, bool notify);
    /** Where the pictures go: the bounds less 10 left and right and 6 top and bottom. */
    juce::Rectangle<float> artArea() const;
    /** Draws one guard picture at the opacity, placed by guard-open's opaque part fitted into
        the art area; nothing for a null picture, a faint opacity or no such part. */
    void paintLayer (juce::Graphics& g, const juce::Image& picture, float opacity) const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;
    void enablementChanged() override;

private:
    const CockpitArt& art;
    bool open = false, on = false;
    face::Glide lid { 0.0f, 0.0f, 0.0f, 700.0f, 40.0f };
    face::Glide light { 0.0f, 0.0f, 0.0f, 900.0f, 60.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardButton)
};
} // namespace vintry
