#pragma once

#include "dsp/core/Spec.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace dsp
{
/** Peak history of a chain stage for its editor view: one entry per step samples in a ring
    of 512. The audio thread writes; editor timers read without a lock, telling a finished
    entry from one being written by its sequence number. Audio thread: safe (feed). */
struct BlockTap
{
    static constexpr int ringSize = 512;

    /** One history entry; sequence 0 while it is being written. */
    struct Entry
    {
        std::atomic<int> sequence { 0 };  ///< count of entries written when this one was finished
        std::atomic<float> peak { 0.0f }; ///< largest magnitude over the entry's samples
        std::atomic<int> joined { 0 };    ///< the entry continues the previous one
    };

    /** A finished entry as a reader sees it. */
    struct Reading
    {
        int sequence = 0;
        float peak = 0.0f;
        bool joined = false;
    };

    std::array<Entry, ringSize> entries; ///< the ring
    std::atomic<int> written { 0 };      ///< entries written so far
    int step = 480;                      ///< samples per entry
    int runningCount = 0;                ///< samples in the current entry
    float runningPeak = 0.0f;            ///< peak of the current entry
    std::uint8_t nextJoined = 0;         ///< joined flag of the next entry

    /** step = max(1, lround(0.01 rate)), 48000 Hz when the rate is not positive; clears the
        running entry. The ring and the written count stay. */
    void prepare (const Spec& spec) noexcept;

    /** Takes n samples' magnitudes into the running entry, finishing entries every step samples. */
    void feed (const float* samples, int n) noexcept;

    /** The entry written as number sequence (1-based), or nothing when it was overwritten or
        is being written. */
    bool read (int sequence, Reading& out) const noexcept;
};
} // namespace dsp
