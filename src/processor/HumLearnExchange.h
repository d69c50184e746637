#pragma once

#include <atomic>

/** What a hum learner and the processor's hum listening tell each other: the learner writes
    requests, the processor answers with how long it has listened and, when asked, a verdict.

    Every field is atomic, since the processor may be prepared on a host's thread while an
    editor's learner reads. A verdict is published as a sequence: the counter turns odd, the
    fields are written, the counter turns even (with release); a reader (acquire) takes the
    fields only between two equal even counts, so it never sees half of one verdict and half
    of the next. One publisher at a time; any thread. */
struct HumLearnExchange
{
    /** What the learner asks. */
    enum Request : int
    {
        noRequest = 0,
        listen = 1,
        giveVerdict = 2,
        stopListening = 3
    };
    /** What a verdict says. */
    enum Outcome : int
    {
        noOutcome = -1,
        heard = 0,
        disturbed = 1,
        noHum = 2,
        tooShort = 3
    };

    /** One verdict's fields. */
    struct Verdict
    {
        int outcome = noOutcome;    ///< an Outcome
        bool found = false;         ///< the hum heard is at the frequency the remover is set to
        int heardHz = 0;            ///< mains fundamental heard: 50, 60, 0 none
        float levelDb = -200.0f;    ///< level of the hum heard; -200 none
        float measuredHz = -1.0f;   ///< the fundamental as measured; -1 none
        float quietestDb = -200.0f; ///< the quietest input block while listening; -200 none
    };

    std::atomic<int> request { noRequest }; ///< written by the learner
    std::atomic<bool> listening { false };  ///< the processor listens for this request
    std::atomic<bool> prepared { false };   ///< set by a preparation; the listening restarts on it
    std::atomic<float> elapsedMs { -1.0f }; ///< listened so far; negative until listening begins
    std::atomic<float> extraMs { -1.0f };   ///< the processor's own lag, added to the learner's wait; negative while unknown
    std::atomic<int> outcome { noOutcome };
    std::atomic<bool> found { false };
    std::atomic<int> heardHz { 0 };
    std::atomic<float> levelDb { -200.0f };
    std::atomic<float> measuredHz { -1.0f };
    std::atomic<float> quietestDb { -200.0f };
    std::atomic<int> verdictCount { 0 }; ///< changes with every verdict; even between them

    /** A preparation: the flags are cleared and nothing has been listened to. */
    void onPrepared() noexcept
    {
        listening.store (false);
        prepared.store (true);
        elapsedMs.store (-1.0f);
    }

    /** Publishes a verdict (the one publisher). */
    void publish (const Verdict& v) noexcept
    {
        const int count = verdictCount.load (std::memory_order_relaxed);
        verdictCount.store (count + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        outcome.store (v.outcome, std::memory_order_relaxed);
        found.store (v.found, std::memory_order_relaxed);
        heardHz.store (v.heardHz, std::memory_order_relaxed);
        levelDb.store (v.levelDb, std::memory_order_relaxed);
        measuredHz.store (v.measuredHz, std::memory_order_relaxed);
        quietestDb.store (v.quietestDb, std::memory_order_relaxed);
        verdictCount.store (count + 2, std::memory_order_release);
    }

    /** The count of the latest complete verdict, or -1 while one is being written. */
    int completedCount() const noexcept
    {
        const int count = verdictCount.load (std::memory_order_acquire);
        return (count & 1) != 0 ? -1 : count;
    }

    /** Reads the verdict of a complete count; false when another was published meanwhile. */
    bool read (int count, Verdict& v) const noexcept
    {
        v.outcome = outcome.load (std::memory_order_relaxed);
        v.found = found.load (std::memory_order_relaxed);
        v.heardHz = heardHz.load (std::memory_order_relaxed);
        v.levelDb = levelDb.load (std::memory_order_relaxed);
        v.measuredHz = measuredHz.load (std::memory_order_relaxed);
        v.quietestDb = quietestDb.load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        return verdictCount.load (std::memory_order_relaxed) == count;
    }
};
