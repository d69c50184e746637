#pragma once

#include "dsp/convolution/DirectHead.h"
#include "dsp/core/AlignedBuffer.h"
#include "dsp/core/Fft.h"

#include <array>
#include <atomic>
#include <vector>

namespace dsp
{
/** Zero-latency convolution of one or two channels with a response of up to 2^24 samples:
    the first 128 taps directly, the rest in frequency-domain stages of 128, 256, 512, 1024
    and then as many 2048-sample partitions as needed (overlap-save, a frequency-domain delay
    line per stage). The longest stage may spread its products evenly over its block, and
    the stages' block cycles are staggered so no two stages transform in the same 64 samples.

    Two sides hold transformed responses: the audio thread plays one while a loader fills the
    other; the swap (with its crossfade) runs in processSwapping. The hand-over word is state:
    0 idle, 1 a response waits in the inactive side, 2 swapping.
    Audio thread: safe (process, processSwapping, reset). */
class PartitionedConvolver
{
public:
    static constexpr int maxStages = 16;
    static constexpr int headLength = 128;
    static constexpr int maxLength = 16777216;

    /** One row of the partition plan. */
    struct PlanEntry
    {
        int partitionSize = 0; ///< P: samples per partition
        int count = 0;         ///< partitions in the stage
        int offset = 0;        ///< first response sample the stage covers
        int fftSize = 0;       ///< 2P
    };

    PartitionedConvolver();
    ~PartitionedConvolver();
    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    /** Plans and sizes everything for responses of up to maxLength samples (audio stopped).
        headSize must be 128. False for channels other than 1 or 2, a length above 2^24 or a
        failed FFT set-up. Both sides start empty (silent). */
    bool setup (int headSize, int maxResponseLength, int fadeLength, int channels);

    /** Loading thread: transforms one response per channel into the inactive side and marks it
        waiting. False (nothing changed) when unprepared, a swap is running or responses are
        missing. Samples beyond the planned length are ignored. */
    bool loadIr (const float* const* responses, int count, int length);

    /** Silences histories, outputs and spread work; the loaded responses stay. */
    void reset() noexcept;

    /** Plays the active side over samples [first, end) of every channel; in and out may alias.
        Ignores a waiting response (see processSwapping). */
    void process (const float* const* in, float* const* out, int first, int end) noexcept;

    /** process that also starts and runs a swap to a waiting response: catch-up of the spread
        stage when needed, then a smoothstep crossfade over the fade length. */
    void processSwapping (const float* const* in, float* const* out, int n) noexcept;

    /** Before any audio since setup or reset: plays a waiting response from now on, with no
        crossfade, as if it had been loaded first. Histories are silenced. Audio thread. */
    void takeWaitingAtOnce() noexcept;

    /** 0 idle, 1 a response waits, 2 swapping. */
    int swapState() const noexcept { return state.load (std::memory_order_acquire); }
    /** Whether setup succeeded. */
    bool isReady() const noexcept { return ready; }
    /** Channels set up (1 or 2). */
    int channelCount() const noexcept { return channels; }
    /** Stages in use and the plan rows. */
    int stageCountInUse() const noexcept { return stageCount; }
    const PlanEntry& planEntry (int stage) const noexcept { return plan[(size_t) stage]; }
    /** Index of the spread stage, or -1. */
    int spreadStageIndex() const noexcept { return spreadStage; }
    /** The fade length the next swap uses. */
    int fadeSamples() const noexcept { return fadeSetting; }
    /** Spread total of a side (set when its response is swapped in). */
    int spreadTotal (int side) const noexcept { return sides[(size_t) side].spreadTotal; }
    /** Active partitions of a stage in a side's first record. */
    int activePartitions (int side, int stage) const noexcept { return sides[(size_t) side].records[0].active[(size_t) stage]; }
    /** The side being played. */
    int activeSide() const noexcept { return active; }
    /** Samples of a stage's current block received so far (0 .. P - 1). */
    int stagePosition (int stage) const noexcept { return stages[(size_t) stage].position; }

private:
    struct Stage
    {
        Fft signalFft;
        Fft loaderFft;
        std::array<AlignedFloats, 2> input;   // [previous block | block being filled]
        std::array<AlignedFloats, 2> history; // count spectra per channel
        int position = 0;
        int slot = 0;
    };

    struct Record
    {
        std::array<float, headLength> reversedHead {};   // head taps, last first
        std::array<AlignedFloats, maxStages> partitions; // active spectra of each stage
        std::array<int, maxStages> active {};
    };

    struct Side
    {
        int recordsInUse = 0;
        std::array<Record, 2> records;
        std::array<std::array<AlignedFloats, 2>, maxStages> out; // stage output block per channel
        int spreadTotal = 0, spreadDone = 0, spreadRemainder = 0;
        std::array<AlignedFloats, 2> spreadAccumulator;
    };

    // Steps of the block engine.
    int chunkLimit() const noexcept;
    void pushInput (const float* const* in, int offset, int length) noexcept;
    void render (int side, float* left, float* right, int length) const noexcept;
    void shiftHead (int length) noexcept;
    void advanceSpread (int side, int n) noexcept;
    void spreadStep (int side, int partition, int historySlot, float* leftAcc, float* rightAcc) noexcept;
    void spreadBoundary (int side, int slot) noexcept;
    void resetSpread (int side) noexcept;
    void computeStage (int side, int stage, int slot) noexcept;
    void inverseInto (const float* spectrum, float* destination, int stage) noexcept;
    void inverseSpread (int side, int channel, const float* spectrum) noexcept;
    enum class Boundaries
    {
        activeOnly,
        catchUp,
        both
    };
    // Moves every stage on by length samples (never past a boundary) and handles boundaries;
    // returns whether the spread stage passed one.
    bool advanceStages (int length, Boundaries which) noexcept;
    void startSwap() noexcept;
    void finishCatchUp() noexcept;
    int stride (int stage) const noexcept { return strides[(size_t) stage]; }
    // Whether channel c has had at least `samples` silent input samples in a row: work whose
    // every term comes from that silence is known to be zero and is skipped.
    bool quietFor (int c, long long samples) const noexcept { return quiet[(size_t) c] >= samples; }
    // Where a stage's block cycle starts after setup or reset (staggered between stages).
    int startPosition (int stage) const noexcept;
    int lastSlot (int stage) const noexcept;

    std::array<PlanEntry, maxStages> plan {};
    std::array<int, maxStages> strides {}; // floats per stored spectrum (64-byte multiple)
    std::array<Stage, maxStages> stages;
    std::array<Side, 2> sides;
    std::array<AlignedFloats, 2> headHistory; // 128 past samples, then the current chunk
    AlignedFloats accumulator, inverseOut, loaderScratch;
    std::array<AlignedFloats, 2> renderOld, renderNew; // per-chunk outputs while crossfading

    std::atomic<int> state { 0 };
    bool ready = false;
    bool mono = true;
    bool wideHead = directhead::available(); // the direct taps in AVX2 and FMA where the processor has them
    int stageCount = 0;
    int channels = 1;
    int active = 0;
    int fadePosition = 0, fadeLength = 1, fadeSetting = 1;
    int spreadStage = -1;
    bool spreadFresh = true;

    // Catch-up of the new side's spread stage during a swap.
    std::array<AlignedFloats, 2> catchUpAccumulator;
    int catchUpDone = 0, catchUpRemainder = 0, catchUpSlot = 0, catchUpCountdown = 0;
    bool catchingUp = false, newSpreadRunning = false;

    // Silent input samples in a row per channel (a channel a mono chain leaves unfed).
    static constexpr long long quietCap = 1LL << 40;
    std::array<long long, 2> quiet { quietCap, quietCap };
};
} // namespace dsp
