#include "appkit/SharedTimer.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mirelka::appkit
{
namespace
{
SharedTimer::Clock& clockCell()
{
    static SharedTimer::Clock clock;
    return clock;
}

int64_t clockNow()
{
    if (const auto& clock = clockCell())
        return clock();
    // The framework's counter wraps after 49 days; the wraps are counted here.
    static uint32_t last = 0;
    static int64_t high = 0;
    const uint32_t now = juce::Time::getMillisecondCounter();
    if (now < last)
        high += int64_t { 1 } << 32;
    last = now;
    return high + now;
}
} // namespace

std::mutex& hubLock()
{
    static std::mutex lock;
    return lock;
}

/** The one framework timer behind every running shared timer. It lives while one runs and
    ends with the last stop on the message thread, so nothing of the framework outlives the
    last part. A processor may be made or ended on a host's thread: the list is locked, and a
    callback runs with the lock released, as the framework's own timers do. */
struct SharedTimerHub final : private juce::Timer
{
    using Lock = std::unique_lock<std::mutex>;

    static SharedTimerHub*& instance()
    {
        static SharedTimerHub* hub = nullptr;
        return hub;
    }

    // The frame clock: frame k falls at the whole millisecond at or after k / 60 s.
    static constexpr int64_t frameThirds = 50; // a frame in thirds of a millisecond
    int64_t frameAt (int64_t now) const noexcept { return (now - originMs) * 3 / frameThirds; }
    int64_t timeOf (int64_t frame) const noexcept { return originMs + (frame * frameThirds + 2) / 3; }
    // A period in whole frames, rounded up: no part runs sooner than it asked.
    static int64_t framesOf (int period) noexcept { return std::max<int64_t> (1, ((int64_t) period * 3 + frameThirds - 1) / frameThirds); }
    // The next frame after now on which a part of the period falls due.
    int64_t nextDue (int64_t now, int period) const noexcept
    {
        const int64_t every = framesOf (period);
        return timeOf ((frameAt (now) / every + 1) * every);
    }

    static void add (SharedTimer& timer, int period)
    {
        Lock lock (hubLock());
        auto*& hub = instance();
        if (hub == nullptr)
            hub = new SharedTimerHub();
        timer.periodMs.store (period, std::memory_order_relaxed);
        timer.dueMs = hub->nextDue (clockNow(), period);
        if (std::find (hub->running.begin(), hub->running.end(), &timer) == hub->running.end())
            hub->running.push_back (&timer);
        hub->schedule();
    }

    static void remove (SharedTimer& timer)
    {
        Lock lock (hubLock());
        timer.periodMs.store (0, std::memory_order_relaxed);
        auto* hub = instance();
        if (hub == nullptr)
            return;
        // Stopped on another thread while its callback runs: the part's owner is about to end
        // what the callback uses, so the stop waits for the callback to return.
        if (hub->calling == &timer && std::this_thread::get_id() != hub->servingThread)
            hub->returned.wait (lock, [hub, &timer] { return hub->calling != &timer; });
        const auto at = std::find (hub->running.begin(), hub->running.end(), &timer);
        if (at == hub->running.end())
            return;
        // A callback may stop another part while the list is walked: its place is cleared.
        if (hub->serving)
            *at = nullptr;
        else
        {
            hub->running.erase (at);
            hub->settle (lock);
        }
    }

    static void regrid()
    {
        Lock lock (hubLock());
        auto* hub = instance();
        if (hub == nullptr)
            return;
        const int64_t now = clockNow();
        hub->originMs = now;
        for (auto* timer : hub->running)
            if (timer != nullptr)
                timer->dueMs = hub->nextDue (now, timer->periodMs.load (std::memory_order_relaxed));
        hub->schedule();
    }

    static int64_t serve()
    {
        Lock lock (hubLock());
        auto* hub = instance();
        if (hub == nullptr || hub->serving)
            return -1;
        const int64_t now = clockNow();
        hub->serving = true;
        hub->servingThread = std::this_thread::get_id();
        for (size_t i = 0; i < hub->running.size(); ++i)
            if (auto* timer = hub->running[i]; timer != nullptr && timer->dueMs <= now)
            {
                timer->dueMs = hub->nextDue (now, timer->periodMs.load (std::memory_order_relaxed));
                hub->calling = timer;
                lock.unlock();
                timer->timerCallback(); // may stop, restart or delete any part, this one too
                lock.lock();
                hub->calling = nullptr;
                hub->returned.notify_all();
            }
        hub->serving = false;
        hub->running.erase (std::remove (hub->running.begin(), hub->running.end(), nullptr), hub->running.end());
        return hub->settle (lock);
    }

private:
    SharedTimerHub() : originMs (clockNow())
    {
        running.reserve (64);
        watchWakeFd();
    }

    ~SharedTimerHub() override
    {
#if JUCE_LINUX
        if (wakeFd >= 0)
        {
            if (! wakeWatched.expired())
                juce::LinuxEventLoop::unregisterFdCallback (wakeFd);
            ::close (wakeFd);
        }
#endif
    }

    void timerCallback() override { serve(); }

    // On Linux the wake is a timer descriptor that the message loop polls with its others, so
    // a frame costs the message thread one return from poll, instead of the framework timer
    // thread's wake and the message it posts through the loop's socket. The loop's list is
    // changed only on the message thread (its poll holds the list's lock), so a hub first made
    // elsewhere, or living on without a loop, keeps the framework timer.
    void watchWakeFd()
    {
#if JUCE_LINUX
        auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        if (messages == nullptr || ! messages->isThisTheMessageThread())
            return;
        wakeFd = ::timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (wakeFd < 0)
            return;
        // The loop keeps the callback, and with it the token, until the descriptor leaves it
        // or the loop ends with its message manager: then the framework timer takes over.
        auto token = std::make_shared<int> (0);
        wakeWatched = token;
        juce::LinuxEventLoop::registerFdCallback (wakeFd, [token] (int fd) {
            // A host may call every descriptor's callback on its own timer: a read that finds
            // nothing is fine, and serving with nothing due only schedules the next wake.
            uint64_t expiries = 0;
            [[maybe_unused]] const auto got = ::read (fd, &expiries, sizeof (expiries));
            serve();
        });
#endif
    }

    bool armWakeFd (int64_t inMs)
    {
#if JUCE_LINUX
        if (wakeFd < 0 || wakeWatched.expired())
            return false;
        itimerspec when {};
        if (inMs >= 0)
        {
            when.it_value.tv_sec = (time_t) (inMs / 1000);
            when.it_value.tv_nsec = (long) (inMs % 1000) * 1000000L;
        }
        return ::timerfd_settime (wakeFd, 0, &when, nullptr) == 0;
#else
        juce::ignoreUnused (inMs);
        return false;
#endif
    }

    int64_t earliest() const noexcept
    {
        int64_t due = -1;
        for (const auto* timer : running)
            if (timer != nullptr && (due < 0 || timer->dueMs < due))
                due = timer->dueMs;
        return due;
    }

    void schedule()
    {
        if (serving)
            return;
        const int64_t due = earliest();
        const int64_t inMs = due >= 0 ? std::clamp<int64_t> (due - clockNow(), 1, 1 << 30) : -1;
        if (armWakeFd (inMs))
            return;
        if (inMs >= 0)
            startTimer ((int) inMs);
        else
            stopTimer();
    }

    // Schedules the next wake and gives the next due time, or -1 when nothing runs; then the
    // hub ends when that was the message thread's last stop (any thread's without one).
    int64_t settle (Lock& lock)
    {
        schedule();
        const int64_t due = earliest();
        const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        if (running.empty() && (messages == nullptr || messages->isThisTheMessageThread()))
        {
            instance() = nullptr;
            lock.unlock();
            delete this;
        }
        return due;
    }

    std::vector<SharedTimer*> running;
    int64_t originMs;
    bool serving = false;
    SharedTimer* calling = nullptr;
    std::thread::id servingThread;
    std::condition_variable returned;
    int wakeFd = -1;
    std::weak_ptr<int> wakeWatched;
};

SharedTimer::~SharedTimer()
{
    stopTimer();
}

void SharedTimer::startTimer (int period)
{
    if (period <= 0)
        stopTimer();
    else
        SharedTimerHub::add (*this, period);
}

void SharedTimer::stopTimer() noexcept
{
    SharedTimerHub::remove (*this);
}

void SharedTimer::setClock (Clock clock)
{
    {
        const std::lock_guard<std::mutex> lock (hubLock());
        clockCell() = std::move (clock);
    }
    SharedTimerHub::regrid();
}

int64_t SharedTimer::serveDue()
{
    return SharedTimerHub::serve();
}
} // namespace mirelka::appkit
