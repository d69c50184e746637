// Steering input: three clamped inputs summed, the arrow keys, and the render thread's reads.

#include "face/Steering.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// The keyboard as a test sets it.
bool rightHeld = false;
bool leftHeld = false;
// Answers from the two flags above, so a test sets them before it polls. A key code other than
// left or right reads as up.
bool fakeKeys (int code)
{
    return (code == juce::KeyPress::rightKey && rightHeld) || (code == juce::KeyPress::leftKey && leftHeld);
}

// The inputs keep their values from one step to the next, so each expected sum depends on the
// calls before it and the steps can't be reordered.
TEST (Steering, InputsClampAndSumIntoOneValueTheListenerHears)
{
    face::Steering steering;
    std::vector<float> heard;
    steering.onSteer = [&] (float v) { heard.push_back (v); };

    steering.set (face::Steering::control, 3.0f);
    EXPECT_EQ (steering.inputs[face::Steering::control].load(), 1.0f) << "3 is stored as 1";
    steering.set (face::Steering::drag, 1.0f);
    EXPECT_EQ (steering.value(), 1.0f) << "control 1 and drag 1";
    steering.set (face::Steering::drag, 0.0f);
    steering.set (face::Steering::keys, -1.0f);
    EXPECT_EQ (steering.value(), 0.0f) << "control 1 and keys -1";
    // Control -0.75, drag 0 and keys -1 add up to -1.75, which is past the lower end.
    steering.set (face::Steering::control, -0.75f);
    EXPECT_EQ (steering.value(), -1.0f) << "the sum clamps at -1";
    steering.set (face::Steering::keys, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (steering.value(), -0.75f) << "a NaN input steers as 0";

    // One entry per set, even when the sum stays the same: raising drag to 1 and dropping it to 0
    // both leave 1.
    EXPECT_EQ (heard, (std::vector<float> { 1.0f, 1.0f, 1.0f, 0.0f, -1.0f, -0.75f }));

    face::Steering quiet; // no listener: setting must not call an empty one
    quiet.set (face::Steering::drag, -2.0f);
    EXPECT_EQ (quiet.value(), -1.0f);
}

TEST (Steering, ArrowKeysSetTheKeyInputFromTheKeyboardsState)
{
    face::Steering steering;
    steering.keyDown = fakeKeys;
    steering.set (face::Steering::drag, 0.25f);
    // With both arrows down the input is 0 yet the poll still returns true, so held can't be
    // worked out from the input's value.
    const struct
    {
        bool right, left;
        float keys;
        bool held;
    } cases[] = {
        { true, true, 0.0f, true },
        { false, false, 0.0f, false },
        { true, false, 1.0f, true },
        { false, true, -1.0f, true }
    };
    for (const auto& c : cases)
    {
        rightHeld = c.right;
        leftHeld = c.left;
        steering.set (face::Steering::keys, 0.5f); // a stale value the poll must replace
        EXPECT_EQ (steering.pollArrowKeys(), c.held) << c.right << c.left;
        EXPECT_EQ (steering.inputs[face::Steering::keys].load(), c.keys) << c.right << c.left;
        EXPECT_EQ (steering.inputs[face::Steering::drag].load(), 0.25f) << "the other inputs stay";
    }
    // The flags outlive this test, so they go back to released.
    rightHeld = leftHeld = false;
}

// The editor sets the inputs on the message thread while the render thread reads the value.
TEST (SteeringConcurrency, RenderThreadReadsWhileTheMessageThreadSets)
{
    face::Steering steering;
    std::atomic<bool> done { false };
    std::atomic<int> outOfRange { 0 };
    // Raising done only after the last read keeps the other loop setting inputs for the whole run
    // of reads.
    std::thread render ([&] {
        for (int i = 0; i < 1000000; ++i)
        {
            const float v = steering.value();
            // Written as a negated range so that a NaN counts too; v < -1 || v > 1 would let it
            // through.
            if (! (v >= -1.0f && v <= 1.0f))
                ++outOfRange;
        }
        done = true;
    });
    for (int i = 0; ! done; ++i)
    {
        // Runs from -2 at i = 0 to 2 at i = 400, so many of the values need clamping. As 401 is
        // not a multiple of 3, each input gets the whole range in time.
        const float x = (float) (i % 401 - 200) / 100.0f;
        steering.set (face::Steering::Input (i % 3), x);
    }
    render.join();
    EXPECT_EQ (outOfRange.load(), 0);
}
} // namespace
