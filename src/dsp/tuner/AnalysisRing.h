#pragma once

#include <array>
#include <atomic>
#include <cstdint>

/** Carries the tuner's input from the audio thread to the message thread without locks: the
    newest 32768 samples, one writer, any number of readers that each keep their own cursor
    and learn how many samples they missed.

    The writer publishes where its copy will end before it copies and the new total after it,
    so that a reader can drop whatever the writer may have overwritten while it copied.
    Samples are relaxed atomic floats, so that a copy racing a push is well defined.
    Audio thread: safe (push only). */
class AnalysisRing
{
public:
    /** Samples held. */
    static constexpr int capacity = 32768;
    /** The most one readLatest returns. */
    static constexpr int maxRead = 24576;

    AnalysisRing() noexcept;
    /** A ring whose count starts at startTotal, as if that many samples (of silence) had
        gone by; the counters wrap at 2^32, which a long session reaches in a day. */
    explicit AnalysisRing (uint32_t startTotal) noexcept;

    /** Appends n samples (audio thread, the one writer). A push longer than the ring keeps
        its newest samples only; the total still counts them all. */
    void push (const float* samples, int n) noexcept;

    /** Copies the samples that arrived since cursor, at most min(maximum, maxRead) of them
        (the newest), into destination; skipped receives how many were lost (too old, or
        overwritten during the copy). Moves cursor to the total read and returns the count. */
    int readLatest (uint32_t& cursor, float* destination, int maximum, uint32_t& skipped) const noexcept;

    /** Copies the whole ring oldest first (capacity samples) into destination. */
    void copyAll (float* destination) const noexcept;
    /** Copies the newest n samples (clamped to 0..capacity) oldest first into destination: the
        last n that copyAll would give. */
    void copyNewest (float* destination, int n) const noexcept;

    /** Samples pushed since construction, modulo 2^32. */
    uint32_t total() const noexcept { return totalCount.load (std::memory_order_acquire); }

    /** Whether anything was ever pushed. */
    bool everWritten() const noexcept { return sequence.load (std::memory_order_acquire) != 0; }

private:
    std::array<std::atomic<float>, capacity> data;
    int writeIndex = 0; // the writer's own: where the next sample goes
    std::atomic<int32_t> sequence { 0 };
    std::atomic<uint32_t> totalCount { 0 };
    std::atomic<uint32_t> writeEnd { 0 };
};
