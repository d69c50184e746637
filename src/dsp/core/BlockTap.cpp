/*
 * Boils a stream of samples down to numbered peaks and hands them to readers without a lock. feed
 * gathers across calls, so an entry may span several blocks, while read copies a slot and keeps
 * the copy only if its number held throughout.
 */
#include "dsp/core/BlockTap.h"

#include <cmath>

namespace dsp
{
void BlockTap::prepare (const Spec& spec) noexcept
{
    const double rate = spec.sampleRateHz > 0.0 ? spec.sampleRateHz : 48000.0;
    // At 44100 Hz an entry covers 441 samples; the floor of 1 serves rates under 50 Hz.
    const long s = std::lround (0.01 * rate);
    step = s < 1 ? 1 : static_cast<int> (s);
    runningCount = 0;
    runningPeak = 0.0f;
    nextJoined = 0;
}

void BlockTap::feed (const float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float m = std::fabs (samples[i]);
        if (m > runningPeak) // a NaN never raises the peak
            runningPeak = m;
        if (++runningCount < step)
            continue;
        const int count = written.load (std::memory_order_relaxed) + 1;
        Entry& e = entries[(size_t) (count % ringSize)];
        // Zeroed before the new peak goes in, so a reader that picks up any of it fails its second
        // check.
        e.sequence.store (0, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        e.peak.store (runningPeak, std::memory_order_relaxed);
        e.joined.store (nextJoined, std::memory_order_relaxed);
        e.sequence.store (count, std::memory_order_release);
        written.store (count, std::memory_order_release);
        runningCount = 0;
        runningPeak = 0.0f;
        nextJoined = 0;
    }
}

bool BlockTap::read (int sequence, Reading& out) const noexcept
{
    const Entry& e = entries[(size_t) (sequence % ringSize)];
    // Entry 513 reuses the slot of entry 1, so asking for 1 then fails.
    if (sequence <= 0 || e.sequence.load (std::memory_order_acquire) != sequence)
        return false;
    Reading r { sequence, e.peak.load (std::memory_order_relaxed), e.joined.load (std::memory_order_relaxed) != 0 };
    // A writer that started on this entry meanwhile has cleared the sequence first.
    std::atomic_thread_fence (std::memory_order_acquire);
    if (e.sequence.load (std::memory_order_relaxed) != sequence)
        return false;
    out = r;
    return true;
}
} // namespace dsp
