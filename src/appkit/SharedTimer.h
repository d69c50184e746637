#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace mirelka::appkit
{
/** A message-thread timer with juce::Timer's calls, served with every other running one by a
    single framework timer on one frame clock of 60 frames a second, counted from a common
    origin. A period is rounded up to whole frames (33 ms to two, 50 ms to three, 16 ms to
    one, 20 ms to two), so no part runs sooner than it asked, and a part falls due on the
    frames that are multiples of its count: parts of one period run in the same wake wherever
    they were started, and the message loop and the framework's timer thread wake at most
    once a frame for all of them, instead of once per part at each part's own phase.
    A late wake runs each due part once and skips the frames it missed. It is a repeating
    tick: the first call comes on the next such frame, up to a period sooner than a one-shot
    wait would, so a wait keeps a juce::Timer. Callbacks run on the message thread; a part
    may be started and stopped on another (a processor made or ended on a host's thread),
    where a stop waits for a callback of that part that is running; a part that ends on
    another thread stops in its own destructor, before its members go. */
class SharedTimer
{
public:
    SharedTimer() = default;
    SharedTimer (const SharedTimer&) = delete;
    SharedTimer& operator= (const SharedTimer&) = delete;
    virtual ~SharedTimer();

    virtual void timerCallback() = 0;

    /** Starts or restarts the timer: the first call falls on the period's next grid point. */
    void startTimer (int periodMs);
    void stopTimer() noexcept;
    bool isTimerRunning() const noexcept { return periodMs.load (std::memory_order_relaxed) > 0; }
    int getTimerInterval() const noexcept { return periodMs.load (std::memory_order_relaxed); }

    /** A millisecond clock that only ever rises. */
    using Clock = std::function<int64_t()>;
    /** Replaces the clock for every shared timer (empty: the framework's millisecond counter)
        and starts the grids afresh from its time; timers running keep their periods. */
    static void setClock (Clock clock);
    /** Runs every callback due by the clock's time, as the framework timer does. Tests step
        the clock and call it; it returns the time of the next due callback, or -1 for none. */
    static int64_t serveDue();

private:
    friend struct SharedTimerHub;
    std::atomic<int> periodMs { 0 };
    int64_t dueMs = 0;
};
} // namespace mirelka::appkit
