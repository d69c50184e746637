#pragma once

// An editor painted through a GL context draws a whole frame (a composite of the window and a
// swap) for each repaint one of its parts asks for; the meters, the monitor and the tuner each
// repaint on their own timers, so on a software renderer their sum, not the picture, set the
// frame rate. The gate keeps the parts' requests and hands them on together at most once a
// frame, so all the repaints between two frames are drawn in the next one.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace scenery
{
/** Gathers the repaint requests of the components it gates and passes them to their parents
    once a frame. A gated component paints as before; only when its parent hears of the
    request changes. Message thread only. */
class FrameGate : private juce::Timer
{
public:
    FrameGate();
    ~FrameGate() override;

    /** Gates each child of the editor that has no cached image of its own (a child's requests
        include its own children's). */
    void gateChildrenOf (juce::Component& editor);
    /** Hands on what was kept and lets every gated component's requests through again. */
    void release();
    /** Passes each gated component's kept areas to its parent, overlapping ones merged. */
    void flush();
    /** True while a request waits for the next frame. */
    bool holdsRequests() const noexcept;

    /** Frames a second: at most this many flushes. Read when a request starts a wait. */
    std::function<int()> frameRate = [] { return 60; };

    struct Gated;
    struct Shared;

private:
    void timerCallback() override;
    void requested();

    std::shared_ptr<Shared> shared;
};
} // namespace scenery
