#pragma once

#include "dsp/core/BlockPrimitives.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace dsp
{
/** Delays up to two channels by a variable amount, at most the history it carries, in place
    or into another buffer; further channels pass through. Keeps a block's dry signal aligned
    with its processed one when the block adds latency.

    It grows without allocating on the audio thread: the message thread sizes a spare set of
    buffers and publishes the new size (ensure); the next process call swaps the sets,
    keeping the recent history. A delay beyond what it carries is shortened to it and
    remembered as a shortfall.

    Audio thread: safe (process, push); reserve runs while audio is stopped, ensure and
    takeShortfallReport on the message thread. */
class DryDelay
{
public:
    /** The most history a line ever carries, in samples per channel. */
    static constexpr int maxCarried = BufferStore::maxLength;

    /** Carries clamp(n, 0, maxCarried) samples of silent history; drops any pending growth
        and clears the shortfall. Not while audio runs. */
    void reserve (int n);

    /** Message thread: when clamp(n, 0, maxCarried) exceeds what is carried and no growth is
        pending, sizes a zeroed spare set for it and publishes it; true when it did. */
    bool ensure (int n);

    /** Takes over pending growth, then delays channels 0 and 1 of `input` by
        min(max(delaySamples, 0), carried) into `output` (which may be `input`); with no
        output it only feeds the history. A null or absent input channel counts as silence;
        channels from 2 on are copied through. */
    void process (const float* const* input, float* const* output, int numChannels, int numSamples,
                  int delaySamples) noexcept;

    /** Feeds the history without producing output. */
    void push (const float* const* input, int numChannels, int numSamples) noexcept;

    /** Samples of history carried per channel: the longest delay it can apply now. */
    int carriedSamples() const noexcept { return carried.load (std::memory_order_acquire); }

    /** A larger size waiting to be taken over, 0 when none. */
    int pendingSamples() const noexcept { return requested.load (std::memory_order_acquire); }

    /** Whether a call asked for more delay than was carried since the last reserve. */
    bool hadShortfall() const noexcept { return shortfall.load (std::memory_order_acquire); }

    /** Message thread: the debugger message for a shortfall, the first time one is seen on
        this line (empty otherwise and ever after). `asked` is the delay the owner wants now. */
    juce::String takeShortfallReport (int lineIndex, double sampleRate, int asked);

    /** The text of the shortfall message for a line asked for `asked` samples that carries `carriedNow`. */
    static juce::String shortfallMessage (int lineIndex, double sampleRate, int asked, int carriedNow);

private:
    void takeOverGrowth() noexcept;

    // The rings in use and the larger set the message thread prepares. In each, ring[c] is
    // channel c's history, work[0] holds the delayed head of a block and readWriteState is
    // the next ring position written (the oldest sample), shared by both channels.
    BufferStore live, spare;
    std::atomic<int> carried { 0 };   // live.length, readable from the message thread
    std::atomic<int> requested { 0 }; // spare.length once the spare set is ready, 0 when none
    std::atomic<bool> shortfall { false };
    bool reported = false; // message thread only: the shortfall message goes out once
};
} // namespace dsp
