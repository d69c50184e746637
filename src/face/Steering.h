#pragma once

#include <atomic>
#include <functional>

namespace face
{
/** The steering input of an editor that shows a moving scene: three inputs (the face's own
    steering control, a drag across the scene and the arrow keys), each -1..1, summed and
    clamped into one value. The editor sets the inputs on the message thread; the scene's
    render thread reads `value` every frame, hence the atomics. */
struct Steering
{
    enum Input
    {
        control = 0,
        drag = 1,
        keys = 2
    };

    /** Told the new steering value whenever an input is set, on the setting thread. */
    std::function<void (float)> onSteer;

    std::atomic<float> inputs[3] { 0.0f, 0.0f, 0.0f };

    /** Whether a key (a juce::KeyPress code) is down now: the framework's query of the
        keyboard's state, replaced by tests. */
    bool (*keyDown) (int keyCode) = defaultKeyDown;

    /** Stores x clamped to -1..1 into the input, then tells `onSteer` the new value. */
    void set (Input which, float x);

    /** control + drag + keys, clamped to -1..1. Any thread. */
    float value() const noexcept;

    /** Sets the key input from the arrow keys held now (right 1, left -1, both 0); true while
        either is held. For keyStateChanged, which says only that some key changed. */
    bool pollArrowKeys();

    static bool defaultKeyDown (int keyCode);
};
} // namespace face
