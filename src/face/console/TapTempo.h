#pragma once

#include "face/console/After.h"

#include <functional>
#include <vector>

class Workspace;

namespace face
{
/** Tap tempo: the first tap opens a "Tap tempo" step of the workspace, each later one within
    2000 ms sets the tempo of the last four intervals, and the step closes 2000 ms after the
    last tap (or at the next tap after a longer pause). */
class TapTempo
{
public:
    /** Sets a tempo in beats per minute as one complete gesture. */
    using SetTempo = std::function<void (float bpm)>;
    TapTempo (Workspace& workspace, SetTempo setTempo);

    /** One tap, at the clock's time now. */
    void tap();
    /** Closes an open sequence as one history step; nothing when none is open. */
    void finish();

    /** A sequence is open; its intervals so far (ms). */
    bool pending() const noexcept { return pending_; }
    const std::vector<double>& intervals() const noexcept { return intervals_; }
    /** Marks a sequence open without a tap, for a test that opened its step itself. */
    void setPending (bool open) noexcept { pending_ = open; }
    /** The clock of the taps in milliseconds: the high-resolution counter unless set. */
    void setClock (std::function<double()> clock) { clock_ = std::move (clock); }
    /** The one-shot delay that ends a sequence. */
    After& closing() noexcept { return closing_; }

private:
    Workspace& workspace;
    SetTempo setTempo;
    After closing_;
    bool pending_ = false;
    std::vector<double> intervals_;
    /** The time of the latest tap, ms. */
    double lastTap = 0.0;
    /** The sequence opened a workspace gesture, which its end closes. */
    bool scopeOpen = false;
    std::function<double()> clock_;
};
} // namespace face
