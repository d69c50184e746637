/*
 * Keeps the newest samples in a circular buffer addressed by running totals: sample number s lives
 * in slot s modulo the capacity, for writer and readers alike. push stores its samples between two
 * counter updates, writeEnd before and totalCount after. Readers take totalCount as the end of the
 * finished data and work from there, and readLatest afterwards compares writeEnd with its start to
 * find what was overtaken.
 */
#include "dsp/tuner/AnalysisRing.h"

#include <algorithm>

AnalysisRing::AnalysisRing() noexcept : AnalysisRing (0u) {}

// writeIndex starts at startTotal modulo the ring (32770 gives slot 2), in step with the slots
// readers compute. sequence stays 0, so everWritten is still false.
AnalysisRing::AnalysisRing (uint32_t startTotal) noexcept
    : writeIndex ((int) (startTotal & (uint32_t) (capacity - 1))), totalCount (startTotal), writeEnd (startTotal)
{
    for (auto& x : data)
        x.store (0.0f, std::memory_order_relaxed);
}

void AnalysisRing::push (const float* samples, int n) noexcept
{
    if (samples == nullptr || n <= 0)
        return;

    sequence.fetch_add (1, std::memory_order_acq_rel);
    const uint32_t end = totalCount.load (std::memory_order_relaxed) + (uint32_t) n;
    writeEnd.store (end, std::memory_order_release);
    // Older samples of a push longer than the ring would be overwritten by its own newer ones.
    const int skip = std::max (0, n - capacity);
    writeIndex = (int) ((writeIndex + (uint32_t) skip) % (uint32_t) capacity);
    for (int i = skip; i < n; ++i)
    {
        data[(size_t) writeIndex].store (samples[i], std::memory_order_relaxed);
        writeIndex = (writeIndex + 1) & (capacity - 1);
    }
    totalCount.store (end, std::memory_order_release);
    sequence.fetch_add (1, std::memory_order_acq_rel);
}

int AnalysisRing::readLatest (uint32_t& cursor, float* destination, int maximum, uint32_t& skipped) const noexcept
{
    const uint32_t available = totalCount.load (std::memory_order_acquire);
    const uint32_t limit = (uint32_t) std::clamp (maximum, 0, maxRead);
    const uint32_t pending = available - cursor;
    skipped = pending > limit ? pending - limit : 0;
    uint32_t n = pending - skipped;
    const uint32_t start = cursor + skipped;
    if (destination == nullptr)
        n = 0;

    for (uint32_t i = 0; i < n; ++i)
        destination[i] = data[(start + i) & (uint32_t) (capacity - 1)].load (std::memory_order_relaxed);

    // Whatever lies more than a ring behind the writer's end may have changed under the copy.
    const auto overwritten = (int32_t) (writeEnd.load (std::memory_order_acquire) - start - (uint32_t) capacity);
    if (overwritten > 0 && n > 0)
    {
        // With start 10000 and a write end of 43000, the 232 oldest copied samples are dropped:
        // the rest move to the front.
        const uint32_t lost = std::min ((uint32_t) overwritten, n);
        std::copy (destination + lost, destination + n, destination);
        skipped += lost;
        n -= lost;
    }
    cursor = available;
    return (int) n;
}

void AnalysisRing::copyAll (float* destination) const noexcept
{
    copyNewest (destination, capacity);
}

void AnalysisRing::copyNewest (float* destination, int n) const noexcept
{
    // The write index always equals the total modulo the ring size (2^32 is a multiple of it).
    const uint32_t count = (uint32_t) std::clamp (n, 0, capacity);
    // Before count samples have been pushed this wraps below zero and still masks to valid slots,
    // which hold the constructor's zeros.
    const uint32_t start = totalCount.load (std::memory_order_acquire) - count;
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = data[(start + i) & (uint32_t) (capacity - 1)].load (std::memory_order_relaxed);
}
