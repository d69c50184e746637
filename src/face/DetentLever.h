#pragma once

#include "face/Glide.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
/** The logic of a lever that rests on a fixed number of detents: the chosen detent, the
    handle's eased position between detents (in detent units: 0 is the first detent), drags
    with a snap zone round each detent, one-detent wheel steps and the spring that carries the
    handle home. It draws nothing and knows no geometry: a subclass paints the lever, maps
    positions to pixels along its travel and calls beginDrag, dragTo and release from its
    mouse handlers. Message thread only; the callbacks run inside the call that caused them. */
class DetentLever : public juce::Component, public juce::Timer
{
public:
    /** A lever of count detents (at least one) whose handle springs with these constants. */
    DetentLever (int count, float stiffness, float damping);
    ~DetentLever() override;

    /** The chosen detent changed (by a drag, a release, a wheel step or a notifying setDetent). */
    std::function<void (int)> onDetent;
    /** A drag ended, whether or not it chose another detent. */
    std::function<void()> onRelease;
    /** The lever asked for a repaint; the handle's position then. */
    std::function<void (float)> onMove;

    /** The number of detents, fixed at construction; detents are 0 … count − 1. */
    const int count;

    /** The chosen detent, always within 0 … count − 1. */
    int getDetent() const noexcept { return detent; }
    /** The handle's shown position, in detent units. */
    float handlePosition() const noexcept { return glide.position; }
    /** The spring behind the handle: its target is the detent it is heading for. */
    const Glide& getGlide() const noexcept { return glide; }
    /** True between beginDrag and release. */
    bool isDragging() const noexcept { return dragging; }

    /** Chooses detent n (clamped) from outside: the handle springs there when animate is set,
        else stands there at once; onDetent is told only when notify is set and it changed. */
    void setDetent (int n, bool animate, bool notify);

    /** Starts a drag at a pointer coordinate along the travel and freezes the handle. With
        keepOffset the handle keeps its distance from the pointer instead of jumping to it. */
    void beginDrag (bool keepOffset, float pixel);
    /** Moves the handle with the pointer; within 0.22 of a detent it snaps onto it and a new
        detent is reported at once. */
    void dragTo (float pixel);
    /** Ends a drag at a lever position (the handle's own): the nearest detent is chosen and the
        handle springs into it; onRelease is told in every case. */
    void release (float position);

    /** Forgets a drag in progress without choosing a detent or telling anyone. */
    void cancelDrag() noexcept { dragging = false; }

    /** Repaints the whole lever and reports the handle's position through onMove. */
    void refresh();

    /** One detent per event of the vertical wheel, towards the user adding one. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** The pixel along the travel at which the handle stands for a lever position. */
    virtual float pixelFor (float position) const = 0;
    /** The lever position for a pixel along the travel, clamped to 0 … count − 1. */
    virtual float positionAt (float pixel) const = 0;

    /** Steps the spring by 1/60 s and stops once it settled. */
    void timerCallback() override;

private:
    int clampDetent (int n) const noexcept;
    int detentNear (float position) const noexcept;
    /** Sets the detent and the spring's target; true when the detent changed. */
    bool choose (int n) noexcept;
    void tellDetent();

    int detent = 0;
    bool dragging = false;
    float grabOffset = 0.0f; // pixels from the pointer to the handle, taken at the press
    Glide glide;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetentLever)
};
} // namespace face
