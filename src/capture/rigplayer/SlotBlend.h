#pragma once

#include <cstdint>

namespace mirelka::rigplayer
{
/** What the control side wants the two play slots to play: a model each (1-based, 0 none)
    and the share of slot 1. */
struct BlendTarget
{
    std::uint64_t model0 = 0; ///< model wanted in play slot 0
    std::uint64_t model1 = 0; ///< model wanted in play slot 1
    double weight = 0.0;      ///< share of play slot 1, 0 to 1
};

/** The result of one blend step, with the slot flags the mix needs. */
struct BlendStep
{
    double posOld = 0.0;         ///< slot 1's share at the start of the chunk
    double posNew = 0.0;         ///< slot 1's share at its end
    double fadeOld = 0.0;        ///< mix gain at the start of the chunk
    double fadeNew = 0.0;        ///< mix gain at its end
    bool load = false;           ///< a load is asked for
    std::int32_t loadSlot = 0;   ///< the play slot to load into
    std::uint64_t loadModel = 0; ///< the model to load (1-based)
    bool runA = true;            ///< play slot 0 runs this chunk
    bool runB = true;            ///< play slot 1 runs this chunk
};

/** Moves the share of two play slots and their common fade at a bounded speed, decides when
    a slot may take share, asks for missing captures and parks slots that stay silent.
    Every field is 0 or false after construction and after reset.
    Audio thread: safe. */
struct BlendState
{
    std::uint64_t model[2] {};       ///< model installed in each slot (0 none)
    std::int64_t played[2] {};       ///< samples run since installed or woken
    std::int64_t warmup[2] {};       ///< samples to run before taking share
    bool pending[2] {};              ///< a load is out for the slot
    bool parked[2] {};               ///< the slot is not run
    std::int64_t idle[2] {};         ///< samples spent ready without share
    std::uint64_t targetModel[2] {}; ///< wanted models seen at the last step
    double targetWeight = 0.0;       ///< wanted share seen at the last step
    std::uint64_t requested[2] {};   ///< model asked for by the pending request
    std::uint64_t refused[2] {};     ///< model whose request failed; not asked again while wanted
    double position = 0.0;           ///< share of slot 1 in force
    double fade = 0.0;               ///< gain of the slot mix

    /** One chunk of n samples toward the target, moving share and fade by at most
        stepLimit (clamped to 1e-9 .. 1); parks a slot idle for parkSamples (0: never). */
    BlendStep step (const BlendTarget& target, int n, double stepLimit, std::int64_t parkSamples) noexcept;
    /** A capture went live in the slot: it warms up for warmupSamples before taking share. */
    void install (int slot, std::uint64_t modelNumber, std::int64_t warmupSamples) noexcept;
    /** The slot's request failed: its model is refused until the slot's target changes. */
    void fail (int slot) noexcept;
    /** Every field back to 0 or false. */
    void reset() noexcept;
};

/** A short delay line per play slot whose delay changes by a crossfade.
    Audio thread: safe. */
struct LagLine
{
    /** Longest delay in samples. */
    static constexpr int maxDelay = 128;

    float history[2][maxDelay] {}; ///< the last inputs of each channel
    std::int32_t delayNow = 0;     ///< delay in force
    std::int32_t delayBefore = 0;  ///< delay being faded out
    std::int32_t delayWanted = 0;  ///< delay to reach
    std::int32_t fadePos = 0;      ///< samples of the running crossfade done
    std::int32_t fadeLength = 0;   ///< length of the running crossfade; 0 none

    /** History zero; the wanted delay in force at once, no crossfade. */
    void clear() noexcept;
    /** Clears one channel's history. */
    void clearChannel (int channel) noexcept;
    /** Starts (or queues behind a running one) a crossfade to the delay clamped to
        0 .. maxDelay; fadeSamples 0 or less sets it at once. */
    void setDelay (int delaySamples, int fadeSamples) noexcept;
    /** Delays n samples of a channel (0 or 1) in place; scratch holds n floats. */
    void process (int channel, float* samples, int n, float* scratch) noexcept;
    /** Moves the crossfade once every channel of a chunk was processed. */
    void advance (int n) noexcept;
};

/** Writes the mix of slot 0 (destination, in place) and slot 1 (source) for one chunk:
    crossfade by the step's shares, then its fade. */
void mixSlots (float* destination, const float* source, int n, const BlendStep& step) noexcept;
} // namespace mirelka::rigplayer
