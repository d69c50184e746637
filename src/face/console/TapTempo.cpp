#include "face/console/TapTempo.h"

#include "face/console/ConsoleRules.h"
#include "processor/Workspace.h"

namespace face
{
namespace
{
// A tap later than this after the one before starts a sequence over; the sequence's step
// closes this long after its last tap.
constexpr int tapPauseMs = 2000;
constexpr size_t tapIntervalsKept = 4;
} // namespace

TapTempo::TapTempo (Workspace& w, SetTempo set) : workspace (w), setTempo (std::move (set))
{
    closing_.action = [this] { finish(); };
}

void TapTempo::tap()
{
    const double now = clock_ ? clock_() : juce::Time::getMillisecondCounterHiRes();
    // A sequence whose closing timer has not run yet still ends at a long pause.
    if (pending_ && now - lastTap > (double) tapPauseMs)
        finish();
    if (pending_)
    {
        intervals_.push_back (now - lastTap);
        if (intervals_.size() > tapIntervalsKept)
            intervals_.erase (intervals_.begin());
        if (setTempo)
            setTempo (ConsoleRules::tappedTempo (intervals_));
    }
    else
    {
        // The sequence's changes become one step; a busy workspace opens nothing to close.
        const int open = workspace.gestures();
        workspace.beginGesture ("Tap tempo");
        scopeOpen = workspace.gestures() > open;
        pending_ = true;
        intervals_.clear();
    }
    lastTap = now;
    closing_.startTimer (tapPauseMs);
}

void TapTempo::finish()
{
    if (! pending_)
        return;
    pending_ = false;
    closing_.stopTimer();
    intervals_.clear();
    if (scopeOpen && ! workspace.busy())
        workspace.endGesture();
    scopeOpen = false;
}
} // namespace face
