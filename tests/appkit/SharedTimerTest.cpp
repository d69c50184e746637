#include "appkit/SharedTimer.h"

#include <juce_events/juce_events.h>
#if JUCE_LINUX
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using mirelka::appkit::SharedTimer;

/** A timer that writes the clock's time of each call into a log under its name. */
struct Probe final : SharedTimer
{
    Probe (std::string n, const int64_t& clock, std::map<std::string, std::vector<int64_t>>& calls)
        : name (std::move (n)), now (clock), log (calls)
    {
    }
    void timerCallback() override
    {
        log[name].push_back (now);
        if (then)
            then();
    }
    std::string name;
    const int64_t& now;
    std::map<std::string, std::vector<int64_t>>& log;
    std::function<void()> then;
};

/** The clock the timers read, stepped a millisecond at a time, serving what is due at each
    step as the framework timer would when it wakes; the times at which anything ran. */
struct SteppedClock
{
    SteppedClock()
    {
        SharedTimer::setClock ([this] { return now; });
    }
    ~SteppedClock() { SharedTimer::setClock ({}); }

    void runTo (int64_t end)
    {
        while (now < end)
        {
            ++now;
            const auto before = calls;
            SharedTimer::serveDue();
            if (before != calls)
                wakes.insert (now);
        }
    }

    int64_t now = 1000;
    std::map<std::string, std::vector<int64_t>> calls;
    std::set<int64_t> wakes;
};

// The frame clock the parts share, worked out here apart: frame k at the whole millisecond at
// or after k / 60 s from the origin.
std::set<int64_t> frameTimes (int64_t origin, int64_t end)
{
    std::set<int64_t> times;
    for (int k = 0; origin + (int64_t) std::ceil (k * 1000.0 / 60.0) <= end; ++k)
        times.insert (origin + (int64_t) std::ceil (k * 1000.0 / 60.0));
    return times;
}

// Parts of the editor's rates, started at odd moments: no call of a part comes sooner than its
// period after the one before, none later than a frame beyond it; the parts of one period run
// together however they were started; and every wake falls on the frame clock, so the wakes
// are far fewer than the calls.
TEST (SharedTimer, ThePartsRunOnOneFrameClockNeverSoonerThanTheirPeriods)
{
    SteppedClock clock;
    const int64_t origin = clock.now;
    struct Part
    {
        const char* name;
        int periodMs;
        int64_t startedAt;
    };
    // In the order they start.
    const std::vector<Part> parts { { "tuner", 33, 1000 }, { "footer", 250, 1000 }, { "lamps", 50, 1003 }, { "columnIn", 33, 1007 }, { "settings", 100, 1011 }, { "scope", 16, 1012 }, { "chorus", 20, 1019 }, { "columnOut", 33, 1029 } };
    std::vector<std::unique_ptr<Probe>> probes;
    for (const auto& part : parts)
    {
        clock.runTo (part.startedAt);
        probes.push_back (std::make_unique<Probe> (part.name, clock.now, clock.calls));
        probes.back()->startTimer (part.periodMs);
    }
    const int64_t end = 3000;
    clock.runTo (end);

    size_t calls = 0;
    for (const auto& part : parts)
    {
        SCOPED_TRACE (part.name);
        const auto& times = clock.calls[part.name];
        ASSERT_FALSE (times.empty());
        EXPECT_GT (times.front(), part.startedAt);
        EXPECT_LE (times.front(), part.startedAt + part.periodMs + 17);
        for (size_t i = 1; i < times.size(); ++i)
        {
            EXPECT_GE (times[i] - times[i - 1], part.periodMs) << times[i];
            EXPECT_LE (times[i] - times[i - 1], part.periodMs + 17) << times[i];
        }
        EXPECT_GE (times.back(), end - part.periodMs - 17);
        calls += times.size();
    }
    const auto& tuner = clock.calls["tuner"];
    const auto tail = [] (const std::vector<int64_t>& times, size_t n) { return std::vector<int64_t> (times.end() - (long) n, times.end()); };
    EXPECT_EQ (tail (clock.calls["columnIn"], 50), tail (tuner, 50));
    EXPECT_EQ (tail (clock.calls["columnOut"], 50), tail (tuner, 50));

    const auto frames = frameTimes (origin, end);
    for (const auto wake : clock.wakes)
        EXPECT_EQ (frames.count (wake), 1u) << wake << " is no frame of the clock";
    EXPECT_LE (clock.wakes.size(), frames.size());
    EXPECT_LT (clock.wakes.size() * 2, calls);
}

// A wake that comes late runs each due part once and skips the frames it missed; the next
// calls keep to the frame clock (a 33 ms part on every second frame).
TEST (SharedTimer, ALateWakeRunsEachPartOnceAndKeepsTheClock)
{
    SteppedClock clock;
    Probe meter ("meter", clock.now, clock.calls);
    meter.startTimer (33);
    clock.now += 200; // the message loop was held
    SharedTimer::serveDue();
    ASSERT_EQ (clock.calls["meter"], (std::vector<int64_t> { 1200 }));
    clock.runTo (1300);
    // Frames 14, 16 and 18 of the clock: 1000 + ceil (k * 50 / 3).
    EXPECT_EQ (clock.calls["meter"], (std::vector<int64_t> { 1200, 1234, 1267, 1300 }));
}

// What callbacks may do to the running set while it is served: stop themselves, restart at
// another period, stop or delete a part not yet served, start a new one (first due on its
// grid, not in the same wake); and with every part stopped nothing is due.
TEST (SharedTimer, CallbacksMayStopStartAndDeletePartsWhileTheyAreServed)
{
    SteppedClock clock;
    auto once = std::make_unique<Probe> ("once", clock.now, clock.calls);
    auto slower = std::make_unique<Probe> ("slower", clock.now, clock.calls);
    auto doomed = std::make_unique<Probe> ("doomed", clock.now, clock.calls);
    std::unique_ptr<Probe> late;
    once->then = [&] { once->stopTimer(); };
    slower->then = [&] {
        if (slower->getTimerInterval() == 10)
            slower->startTimer (40);
    };
    // Started first, so it is served before the part it deletes.
    auto killer = std::make_unique<Probe> ("killer", clock.now, clock.calls);
    killer->then = [&] {
        doomed.reset();
        if (late == nullptr)
        {
            late = std::make_unique<Probe> ("late", clock.now, clock.calls);
            late->startTimer (10);
        }
    };
    killer->startTimer (10);
    once->startTimer (10);
    slower->startTimer (10);
    doomed->startTimer (10);

    // 10 ms is one frame (16.7 ms), 40 ms three (50 ms).
    clock.runTo (1100);
    EXPECT_EQ (clock.calls["once"], (std::vector<int64_t> { 1017 }));
    EXPECT_EQ (clock.calls["slower"], (std::vector<int64_t> { 1017, 1050, 1100 }));
    EXPECT_TRUE (clock.calls["doomed"].empty());
    ASSERT_FALSE (clock.calls["late"].empty());
    EXPECT_EQ (clock.calls["late"].front(), 1034);
    EXPECT_FALSE (once->isTimerRunning());
    EXPECT_EQ (slower->getTimerInterval(), 40);

    killer->stopTimer();
    slower.reset();
    late->stopTimer();
    EXPECT_EQ (SharedTimer::serveDue(), -1);
}
} // namespace

namespace
{
// A processor is made and ended on a host's thread while the message thread serves the
// running parts: the list stays whole (the sanitizers' runs watch the locking).
TEST (SharedTimerConcurrency, PartsStartAndStopOnAnotherThreadWhileTheOthersAreServed)
{
    SteppedClock clock;
    std::atomic<int> served { 0 };
    struct Counter final : SharedTimer
    {
        explicit Counter (std::atomic<int>& n) : count (n) {}
        ~Counter() override { stopTimer(); } // as every part does before its members go
        void timerCallback() override { ++count; }
        std::atomic<int>& count;
    };
    Counter steady (served);
    steady.startTimer (1);
    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; i < 2000; ++i)
        {
            Counter made (served);
            made.startTimer (1 + i % 3);
        }
        done = true;
    });
    std::atomic<int64_t> step { clock.now };
    SharedTimer::setClock ([&step] { return step.load(); });
    while (! done)
    {
        ++step;
        SharedTimer::serveDue();
    }
    host.join();
    const int before = served;
    step += 17; // a frame at least, and one serve runs a due part once
    SharedTimer::serveDue();
    EXPECT_EQ (served, before + 1) << "only the steady part runs after the host's parts ended";
}
} // namespace

#if JUCE_LINUX
// On Linux the message loop polls the timers' wake descriptor itself: one descriptor joins
// the loop's list while a part runs and leaves it with the last stop, and the parts are
// called from the loop with no framework timer behind them.
TEST (SharedTimer, TheMessageLoopPollsTheWakeWhileAPartRuns)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto fds = [] {
        auto list = juce::LinuxEventLoopInternal::getRegisteredFds();
        std::sort (list.begin(), list.end());
        return list;
    };
    const auto before = fds();

    struct Counter final : SharedTimer
    {
        void timerCallback() override { ++calls; }
        int calls = 0;
    };
    Counter a, b;
    a.startTimer (16);
    b.startTimer (33);
    const auto running = fds();
    ASSERT_EQ (running.size(), before.size() + 1);
    int wake = -1;
    for (const int fd : running)
        if (! std::binary_search (before.begin(), before.end(), fd))
            wake = fd;
    ASSERT_GE (wake, 0);

    // Waits on the counts, bounded (a loaded machine may hold the loop for seconds).
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while ((a.calls < 6 || b.calls < 3) && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_GE (a.calls, 6);
    EXPECT_GE (b.calls, 3);

    // A host that calls every descriptor's callback on a timer of its own: nothing is due,
    // nothing runs, nothing blocks.
    const int calls = a.calls;
    a.startTimer (1000);
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (wake);
    EXPECT_EQ (a.calls, calls);

    a.stopTimer();
    EXPECT_EQ (fds().size(), before.size() + 1);
    b.stopTimer();
    EXPECT_EQ (fds(), before);
}
#endif
