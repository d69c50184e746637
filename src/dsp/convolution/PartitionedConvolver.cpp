/*
 * Convolves in blocks that grow along the response: the first 128 taps as a dot product, later
 * ones as products of stored spectra. setup plans and sizes the stages; loadIr transforms a
 * response into the side that is not playing and hands it over through state. For each chunk the
 * audio path copies the input into the histories, renders the head plus stage blocks computed
 * earlier, then moves the stages on; a stage whose block is full computes its next P output
 * samples. Both sides read the same input histories, so a new response can take over in mid-stream
 * with its tail complete.
 */
#include "dsp/convolution/PartitionedConvolver.h"

#include "dsp/convolution/DirectHead.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace dsp
{
namespace
{
// Fewest products per block worth spreading. In mono that means 65 partitions of the 2048 stage,
// since partition 0 is left out of the count: 65 - 1 = 64.
constexpr int spreadMinimum = 64;

inline void zero (AlignedFloats& v) noexcept
{
    std::fill (v.begin(), v.end(), 0.0f);
}

// 128-tap dot product over contiguous data; the compiler vectorises it.
inline float dot128 (const float* __restrict x, const float* __restrict h) noexcept
{
    // Eight separate sums map onto vector lanes without reordering any float addition, which
    // strict floating-point rules would forbid for a single running sum.
    float s[8] = {};
    for (int i = 0; i < PartitionedConvolver::headLength; i += 8)
        for (int k = 0; k < 8; ++k)
            s[k] += x[i + k] * h[i + k];
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}
} // namespace

namespace directhead
{
bool available() noexcept
{
#if defined(__GNUC__) && defined(__x86_64__)
    // The processor is asked once, on the first call. Both features are required together, because
    // the result decides whether render may call runAvx2 at all.
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
    return runs;
#else
    // Other compilers and processors take the portable dot128 path.
    return false;
#endif
}
} // namespace directhead

PartitionedConvolver::PartitionedConvolver() = default;
PartitionedConvolver::~PartitionedConvolver() = default;

// ready drops first and rises last, so after any failure process and loadIr do nothing until a
// later setup succeeds. Buffers are allocated here and in loadIr, not on the audio path.
bool PartitionedConvolver::setup (int headSize, int maxResponseLength, int fadeLengthSamples, int channelCount)
{
    ready = false;
    if (headSize != headLength || (channelCount != 1 && channelCount != 2) || maxResponseLength > maxLength)
        return false;
    // A negative length counts as 0, which leaves an engine with the direct head and no stages.
    const int n = std::max (0, maxResponseLength);
    channels = channelCount;
    mono = channelCount == 1;

    // Partition plan: 128, 256, 512, 1024 once each, then 2048 as often as the length needs.
    stageCount = 0;
    plan = {};
    if (n > headLength)
    {
        // d runs along the response and equals p at the start of each stage: 128, 256, 512, 1024,
        // 2048. This equality gives zero latency: a block completed at a boundary first matters P
        // samples after its start, which is the sample that comes next.
        int p = headLength, d = headLength;
        for (int k = 0; k < maxStages; ++k)
        {
            // The last stage rounds up. For n = 10000 it starts at 2048 and needs (7952 + 2047) /
            // 2048 = 4 partitions, reaching 10240. For n = 300 the loop stops after the 256 stage,
            // at d = 512.
            const int count = p < 2048 ? 1 : std::max (1, (int) (((long long) n - d + p - 1) / p));
            plan[(size_t) k] = { p, count, d, 2 * p };
            ++stageCount;
            d += p * count;
            if (p >= 2048 || d >= n)
                break;
            p *= 2;
        }
        if (d < n)
        {
            stageCount = -1;
            return false;
        }
    }
    fadeSetting = std::max (1, fadeLengthSamples);

    int largest = 1;
    for (int k = 0; k < stageCount; ++k)
    {
        largest = std::max (largest, plan[(size_t) k].fftSize);
        // Spectra are fftSize + 2 floats, rounded up so each stays 64-byte aligned.
        strides[(size_t) k] = (plan[(size_t) k].fftSize + 2 + 15) / 16 * 16;
    }
    // The extra 16 floats leave room for the fftSize + 2 values of a spectrum.
    const size_t work = (size_t) largest + 16;
    accumulator.assign (work, 0.0f);
    inverseOut.assign (work, 0.0f);
    loaderScratch.assign (work, 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        // Room for 128 past samples and a chunk of at most 128, the cap chunkLimit sets. A channel
        // not in use gets empty buffers.
        headHistory[(size_t) c].assign (c < channels ? 2 * headLength : 0, 0.0f);
        renderOld[(size_t) c].assign (c < channels ? headLength : 0, 0.0f);
        renderNew[(size_t) c].assign (c < channels ? headLength : 0, 0.0f);
    }

    for (int k = 0; k < maxStages; ++k)
    {
        auto& s = stages[(size_t) k];
        s.slot = 0;
        s.position = k < stageCount ? startPosition (k) : 0;
        if (k >= stageCount)
        {
            // Stages left over from an earlier, longer plan give their memory back.
            s.signalFft.release();
            s.loaderFft.release();
            for (auto& v : s.input)
                AlignedFloats().swap (v);
            for (auto& v : s.history)
                AlignedFloats().swap (v);
            continue;
        }
        const auto& e = plan[(size_t) k];
        // Each stage has two transforms because loadIr may run while audio plays: the loader uses
        // loaderFft and loaderScratch, the audio path signalFft, accumulator and inverseOut.
        if (! s.signalFft.prepare (e.fftSize, Fft::real) || ! s.loaderFft.prepare (e.fftSize, Fft::real))
            return false;
        for (int c = 0; c < 2; ++c)
        {
            if (c < channels)
            {
                s.input[(size_t) c].assign ((size_t) e.fftSize, 0.0f);
                s.history[(size_t) c].assign ((size_t) e.count * (size_t) stride (k), 0.0f);
            }
            else
            {
                AlignedFloats().swap (s.input[(size_t) c]);
                AlignedFloats().swap (s.history[(size_t) c]);
            }
        }
    }

    for (auto& side : sides)
    {
        side.recordsInUse = 0;
        for (auto& r : side.records)
        {
            r.reversedHead.fill (0.0f);
            // Old spectra are dropped, as their layout belongs to the previous plan; loadIr
            // allocates what the next response needs.
            for (auto& p : r.partitions)
                AlignedFloats().swap (p);
            r.active.fill (0);
        }
        for (int k = 0; k < maxStages; ++k)
            for (int c = 0; c < 2; ++c)
                side.out[(size_t) k][(size_t) c].assign (k < stageCount && c < channels ? (size_t) plan[(size_t) k].partitionSize : 0, 0.0f);
        side.spreadTotal = side.spreadDone = side.spreadRemainder = 0;
        for (auto& a : side.spreadAccumulator)
            AlignedFloats().swap (a);
    }

    spreadStage = -1;
    if (stageCount > 0)
    {
        // The last stage is the one candidate for spreading, as the earlier ones hold a single
        // partition each. Whether a given response is really spread is settled per swap in
        // startSwap.
        const int last = stageCount - 1;
        const int c = plan[(size_t) last].count;
        if (c >= 2 && (mono ? c - 1 : 4 * (c - 1)) >= spreadMinimum)
            spreadStage = last;
    }
    for (int c = 0; c < 2; ++c)
    {
        const size_t size = spreadStage >= 0 && c < channels ? (size_t) stride (spreadStage) : 0;
        for (auto& side : sides)
            side.spreadAccumulator[(size_t) c].assign (size, 0.0f);
        catchUpAccumulator[(size_t) c].assign (size, 0.0f);
    }

    fadeLength = fadeSetting;
    catchUpDone = catchUpRemainder = catchUpSlot = catchUpCountdown = 0;
    catchingUp = newSpreadRunning = false;
    // Fresh means that no spread boundary has passed yet, so the history of that stage is still
    // all zeros and a swap needs no catch-up.
    spreadFresh = true;
    // The zeroed histories count as endless silence, so no transform or product runs before the
    // first non-zero input.
    quiet.fill (quietCap);
    active = 0;
    fadePosition = 0;
    state.store (0, std::memory_order_release);
    ready = true;
    return true;
}

// Loading is allowed in state 0 alone: in 1 or 2 the inactive side is waiting or already being
// read by the audio thread. The acquire load pairs with the release store that ends a swap, so the
// new value of active is seen here.
bool PartitionedConvolver::loadIr (const float* const* responses, int count, int length)
{
    if (! ready || responses == nullptr || state.load (std::memory_order_acquire) != 0)
        return false;
    const int r = mono ? 1 : 2;
    if (count < r)
        return false;
    for (int i = 0; i < r; ++i)
        if (responses[i] == nullptr && length > 0)
            return false;
    length = std::max (0, length);

    Side& side = sides[(size_t) (1 - active)];
    for (int i = 0; i < r; ++i)
    {
        Record& rec = side.records[(size_t) i];
        const float* h = responses[i];
        // Head taps, stored last first so the direct part is a forward dot product.
        rec.reversedHead.fill (0.0f);
        // Tap j lands at 127 - j, so h[0] is last. In render the window for sample i ends at
        // hist[128 + i], the current input, which therefore meets h[0]. A response shorter than
        // 128 leaves zeros at the front.
        for (int j = 0; j < std::min (length, headLength); ++j)
            rec.reversedHead[(size_t) (headLength - 1 - j)] = h[j];
        for (int k = 0; k < maxStages; ++k)
        {
            if (k >= stageCount)
            {
                rec.active[(size_t) k] = 0;
                continue;
            }
            const auto& e = plan[(size_t) k];
            // Partitions this response really fills, at most the planned count. Length 5000 in the
            // stage at offset 2048 gives (2952 + 2047) / 2048 = 2; a response ending at or before
            // the offset gives 0.
            const int m = length > e.offset ? std::min (e.count, (int) (((long long) length - e.offset + e.partitionSize - 1) / e.partitionSize)) : 0;
            auto& parts = rec.partitions[(size_t) k];
            // Storage grows but does not shrink, so spectra of an earlier, longer response may
            // remain past m. The active count keeps them from being read.
            if (parts.size() < (size_t) m * (size_t) stride (k))
                parts.resize ((size_t) m * (size_t) stride (k));
            // The inverse transform is unscaled: the 1 / (2P) goes into the response.
            const float scale = 1.0f / (float) e.fftSize;
            for (int j = 0; j < m; ++j)
            {
                // The taps fill at most the first P places and the rest stay zero. With this
                // padding the circular convolution is exact in its second half, the half the
                // inverse steps keep.
                std::fill (loaderScratch.begin(), loaderScratch.begin() + e.fftSize, 0.0f);
                const int from = e.offset + j * e.partitionSize;
                const int take = std::min (e.partitionSize, length - from);
                for (int t = 0; t < take; ++t)
                    loaderScratch[(size_t) t] = h[from + t] * scale;
                stages[(size_t) k].loaderFft.forward (loaderScratch.data(), parts.data() + (size_t) j * (size_t) stride (k));
            }
            rec.active[(size_t) k] = m;
        }
    }
    side.recordsInUse = r;
    // Everything written to the side must come before this release store; once the audio thread
    // reads 1 it may start to use the side.
    state.store (1, std::memory_order_release);
    return true;
}

// Leaves state and active alone, so a waiting response still waits. A swap caught in its catch-up
// goes on with the crossfade, as the zeroed outputs of the new side are already right for silent
// histories.
void PartitionedConvolver::reset() noexcept
{
    for (auto& h : headHistory)
        zero (h);
    for (int k = 0; k < stageCount; ++k)
    {
        auto& s = stages[(size_t) k];
        for (auto& v : s.input)
            zero (v);
        for (auto& v : s.history)
            zero (v);
        s.slot = 0;
        s.position = startPosition (k);
    }
    for (auto& side : sides)
    {
        for (auto& o : side.out)
            for (auto& v : o)
                zero (v);
        for (auto& a : side.spreadAccumulator)
            zero (a);
        // Marks the steps as done: the history is silent, so there is nothing to add before the
        // next boundary restarts the count.
        side.spreadDone = side.spreadTotal;
        side.spreadRemainder = 0;
    }
    for (auto& a : catchUpAccumulator)
        zero (a);
    catchUpDone = catchUpRemainder = catchUpCountdown = 0;
    catchingUp = newSpreadRunning = false;
    spreadFresh = true;
    quiet.fill (quietCap);
}

// The longest chunk that crosses no stage boundary and fits the head buffer. Positions stay below
// P, so the result is at least 1. Right after setup with a 256 stage in the plan it is 64, since
// that stage starts at position 192.
int PartitionedConvolver::chunkLimit() const noexcept
{
    int limit = headLength;
    for (int k = 0; k < stageCount; ++k)
        limit = std::min (limit, plan[(size_t) k].partitionSize - stages[(size_t) k].position);
    return limit;
}

int PartitionedConvolver::startPosition (int k) const noexcept
{
    // A stage of P samples first reaches its boundary after P / 2 - 64 samples, so boundaries
    // fall on the multiples of 64 that are 0 mod 128 (P = 128), 1 mod 4 (256), 3 mod 8 (512),
    // 7 mod 16 (1024) and 15 mod 32 (2048): no two stages ever share one, and any 64 samples
    // hold at most one stage's transforms instead of all of them every 2048 samples. The
    // samples before the first boundary are the silence before the start, so the output is
    // the same, with no latency, whatever the phase.
    const int p = plan[(size_t) k].partitionSize;
    return (p / 2 + 64) % p;
}

// slot is where the next spectrum will go, so the newest one sits just before it, wrapping round:
// slot 0 of 4 gives 3.
int PartitionedConvolver::lastSlot (int k) const noexcept
{
    const int count = plan[(size_t) k].count;
    return (stages[(size_t) k].slot - 1 + count) % count;
}

// Must run before render, which reads the chunk from headHistory. As the input of all channels is
// copied before any output is written, in and out may alias. position still marks the chunk's
// start here; advanceStages moves it later.
void PartitionedConvolver::pushInput (const float* const* in, int offset, int length) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        const float* x = in[c] + offset;
        bool silent = true;
        for (int i = 0; i < length; ++i)
            silent = silent && x[i] == 0.0f;
        // One non-zero sample sets the count to 0 even if the chunk ends in silence. The count can
        // thus be too low but not too high, and skipped work is truly zero.
        quiet[(size_t) c] = silent ? std::min (quietCap, quiet[(size_t) c] + length) : 0;
        std::memcpy (headHistory[(size_t) c].data() + headLength, x, sizeof (float) * (size_t) length);
        for (int k = 0; k < stageCount; ++k)
        {
            auto& s = stages[(size_t) k];
            std::memcpy (s.input[(size_t) c].data() + plan[(size_t) k].partitionSize + s.position, x, sizeof (float) * (size_t) length);
        }
    }
}

void PartitionedConvolver::render (int sideIndex, float* left, float* right, int length) const noexcept
{
    const Side& side = sides[(size_t) sideIndex];
    float* dest[2] = { left, right };
    for (int c = 0; c < channels; ++c)
    {
        // A mono engine's single record serves channel 0; a stereo engine has one per channel.
        const Record& rec = side.records[(size_t) c];
        const float* hist = headHistory[(size_t) c].data();
        float* y = dest[c];
        if (side.recordsInUse == 0)
        {
            std::fill (y, y + length, 0.0f);
            continue;
        }
        const float* outs[maxStages];
        // The output blocks were computed at each stage's last boundary; position picks the part
        // that belongs to this chunk.
        for (int k = 0; k < stageCount; ++k)
            outs[k] = side.out[(size_t) k][(size_t) c].data() + stages[(size_t) k].position;
        // The head reads 128 past samples as well as the chunk, and pushInput has already counted
        // the chunk as part of the silence.
        const bool headSilent = quietFor (c, headLength + length);
        if (headSilent)
            std::fill (y, y + length, 0.0f);
        else if (wideHead)
            directhead::runAvx2 (hist + 1, rec.reversedHead.data(), y, length);
        else
            for (int i = 0; i < length; ++i)
                y[i] = dot128 (hist + i + 1, rec.reversedHead.data());
        // The head's sum, then each sample's stage outputs added in stage order in one pass,
        // four samples to a vector: adding each stage over the whole chunk stored and reloaded
        // every output once per stage.
        int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        for (; i + 4 <= length; i += 4)
        {
            // Loads are unaligned because a chunk can start at any position within a stage's
            // block.
            __m128 v = _mm_loadu_ps (y + i);
            for (int k = 0; k < stageCount; ++k)
                v = _mm_add_ps (v, _mm_loadu_ps (outs[k] + i));
            _mm_storeu_ps (y + i, v);
        }
#endif
        for (; i < length; ++i)
        {
            // The last one to three samples, or all of them without SSE2, added in the same stage
            // order as above.
            float v = y[i];
            for (int k = 0; k < stageCount; ++k)
                v += outs[k][i];
            y[i] = v;
        }
    }
    if (mono && right != nullptr)
        std::fill (right, right + length, 0.0f);
}

// Runs after render and keeps the newest 128 samples at the front. The ranges overlap, hence
// memmove.
void PartitionedConvolver::shiftHead (int length) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        float* h = headHistory[(size_t) c].data();
        std::memmove (h, h + length, sizeof (float) * headLength);
    }
}

// Adds one product of the spread stage, partition times history spectrum, to each channel's
// accumulator. Callers pass the slot that lies partition blocks before the block being worked out.
void PartitionedConvolver::spreadStep (int sideIndex, int partition, int historySlot, float* leftAcc, float* rightAcc) noexcept
{
    Side& side = sides[(size_t) sideIndex];
    const int k = spreadStage;
    const int floats = plan[(size_t) k].fftSize + 2;
    float* acc[2] = { leftAcc, rightAcc };
    for (int c = 0; c < channels; ++c)
    {
        const Record& rec = side.records[(size_t) c];
        // Every block a step of this cycle reads lies within the last (active + 3) P samples.
        if (partition >= rec.active[(size_t) k] || quietFor (c, (long long) (rec.active[(size_t) k] + 3) * plan[(size_t) k].partitionSize))
            continue;
        Fft::multiplyAccumulate (stages[(size_t) k].history[(size_t) c].data() + (size_t) historySlot * (size_t) stride (k),
                                 rec.partitions[(size_t) k].data() + (size_t) partition * (size_t) stride (k), acc[c], floats);
    }
}

// Does the share of products that falls to n samples. Must run before advanceStages moves slot on,
// because partition j needs the block j before the one now being filled.
void PartitionedConvolver::advanceSpread (int sideIndex, int n) noexcept
{
    Side& side = sides[(size_t) sideIndex];
    if (side.spreadTotal <= 0 || spreadStage < 0)
        return;
    const int p = plan[(size_t) spreadStage].partitionSize;
    const int count = plan[(size_t) spreadStage].count;
    // Carrying the remainder makes the steps add up to exactly spreadTotal over P samples. With a
    // total of 80 and P = 2048, 64 samples add 5120, giving 2 steps and 1024 left over; the next
    // 64 reach 6144, giving 3 steps and nothing left.
    side.spreadRemainder += side.spreadTotal * n;
    const int steps = std::min (side.spreadTotal - side.spreadDone, side.spreadRemainder / p);
    side.spreadRemainder %= p;
    const int slot = stages[(size_t) spreadStage].slot;
    for (int i = 0; i < steps; ++i)
    {
        // Starts at 1: partition 0 needs the block still arriving and is added at the boundary.
        const int j = ++side.spreadDone;
        spreadStep (sideIndex, j, ((slot - j) % count + count) % count, side.spreadAccumulator[0].data(),
                    channels > 1 ? side.spreadAccumulator[1].data() : nullptr);
    }
}

void PartitionedConvolver::resetSpread (int sideIndex) noexcept
{
    Side& side = sides[(size_t) sideIndex];
    for (auto& a : side.spreadAccumulator)
        zero (a);
    side.spreadDone = 0;
    side.spreadRemainder = 0;
}

void PartitionedConvolver::inverseInto (const float* spectrum, float* destination, int k) noexcept
{
    const int p = plan[(size_t) k].partitionSize;
    stages[(size_t) k].signalFft.inverse (spectrum, inverseOut.data());
    // Overlap-save: the first P samples are wrapped round and wrong, the second P are the output.
    std::memcpy (destination, inverseOut.data() + p, sizeof (float) * (size_t) p);
}

void PartitionedConvolver::inverseSpread (int sideIndex, int c, const float* spectrum) noexcept
{
    // The accumulator was cleared at most 2 P samples ago and only took steps that read the
    // last (active + 3) P samples: all silent, it holds zeros.
    float* destination = sides[(size_t) sideIndex].out[(size_t) spreadStage][(size_t) c].data();
    const int stageActive = sides[(size_t) sideIndex].records[(size_t) c].active[(size_t) spreadStage];
    if (quietFor (c, (long long) (stageActive + 3) * plan[(size_t) spreadStage].partitionSize))
        std::fill (destination, destination + plan[(size_t) spreadStage].partitionSize, 0.0f);
    else
        inverseInto (spectrum, destination, spreadStage);
}

// Computes a stage's whole output block at once: partition j times the spectrum j blocks before
// slot, summed and inverted. With 4 slots and slot 1, j = 0 to 3 read slots 1, 0, 3 and 2.
void PartitionedConvolver::computeStage (int sideIndex, int k, int slot) noexcept
{
    Side& side = sides[(size_t) sideIndex];
    const auto& e = plan[(size_t) k];
    const int floats = e.fftSize + 2;
    for (int c = 0; c < channels; ++c)
    {
        const Record& rec = side.records[(size_t) c];
        const int m = side.recordsInUse > c ? rec.active[(size_t) k] : 0;
        // The m blocks summed cover (m + 1) P input samples up to the last boundary, at most
        // P ago (a swap computes a stage between boundaries).
        if (m == 0 || quietFor (c, (long long) (m + 2) * e.partitionSize))
        {
            // The block must still be cleared, because render adds it without checking whether it
            // was computed.
            zero (side.out[(size_t) k][(size_t) c]);
            continue;
        }
        std::fill (accumulator.begin(), accumulator.begin() + floats, 0.0f);
        const float* hist = stages[(size_t) k].history[(size_t) c].data();
        const float* parts = rec.partitions[(size_t) k].data();
        // The products go in groups, each bin summed in registers across a group: the
        // accumulator is read and written once per group instead of once per partition.
        constexpr int group = 16;
        const float* histories[group];
        const float* responses[group];
        for (int first = 0; first < m; first += group)
        {
            const int g = std::min (group, m - first);
            for (int q = 0; q < g; ++q)
            {
                const int j = first + q;
                const int h = ((slot - j) % e.count + e.count) % e.count;
                histories[q] = hist + (size_t) h * (size_t) stride (k);
                responses[q] = parts + (size_t) j * (size_t) stride (k);
            }
            Fft::multiplyAccumulate (histories, responses, g, accumulator.data(), floats);
        }
        // The accumulator is scratch: the inverse may work in it.
        const int p = e.partitionSize;
        stages[(size_t) k].signalFft.inverseOverwriting (accumulator.data(), inverseOut.data());
        std::memcpy (side.out[(size_t) k][(size_t) c].data(), inverseOut.data() + p, sizeof (float) * (size_t) p);
    }
}

// Completes a block of the spread stage. Partitions 1 to spreadTotal were added during the past P
// samples; partition 0 waited for the spectrum just stored. A side with no spread total computes
// everything here.
void PartitionedConvolver::spreadBoundary (int sideIndex, int slot) noexcept
{
    Side& side = sides[(size_t) sideIndex];
    if (side.spreadTotal < 1)
    {
        computeStage (sideIndex, spreadStage, slot);
        return;
    }
    spreadStep (sideIndex, 0, slot, side.spreadAccumulator[0].data(), channels > 1 ? side.spreadAccumulator[1].data() : nullptr);
    for (int c = 0; c < channels; ++c)
        inverseSpread (sideIndex, c, side.spreadAccumulator[(size_t) c].data());
}

bool PartitionedConvolver::advanceStages (int length, Boundaries which) noexcept
{
    bool spreadPassed = false;
    for (int k = 0; k < stageCount; ++k)
    {
        auto& s = stages[(size_t) k];
        const auto& e = plan[(size_t) k];
        s.position += length;
        if (s.position < e.partitionSize)
            continue;
        // chunkLimit ends chunks at boundaries, so position is exactly P here and no samples are
        // lost.
        s.position = 0;
        for (int c = 0; c < channels; ++c)
        {
            float* spectrum = s.history[(size_t) c].data() + (size_t) s.slot * (size_t) stride (k);
            // The transformed block is the last 2 P input samples.
            if (quietFor (c, e.fftSize))
                std::fill (spectrum, spectrum + stride (k), 0.0f);
            else
                s.signalFft.forward (s.input[(size_t) c].data(), spectrum);
        }
        const int sideA = active, sideB = 1 - active;
        // The new spectrum must be in the slot before either side computes with it.
        if (k == spreadStage)
        {
            spreadBoundary (sideA, s.slot);
            if (which == Boundaries::both)
                spreadBoundary (sideB, s.slot);
            spreadFresh = false;
            spreadPassed = true;
        }
        else
        {
            computeStage (sideA, k, s.slot);
            if (which == Boundaries::both)
                computeStage (sideB, k, s.slot);
        }
        // The block just filled becomes the previous half of the next transform.
        for (int c = 0; c < channels; ++c)
            std::memcpy (s.input[(size_t) c].data(), s.input[(size_t) c].data() + e.partitionSize, sizeof (float) * (size_t) e.partitionSize);
        s.slot = (s.slot + 1) % e.count;
        if (k == spreadStage)
        {
            // Clearing waits until spreadBoundary has inverted the sums; the next block then
            // accumulates from zero.
            if (sides[(size_t) sideA].spreadTotal > 0)
                resetSpread (sideA);
            if (which == Boundaries::both && sides[(size_t) sideB].spreadTotal > 0)
                resetSpread (sideB);
        }
    }
    return spreadPassed;
}

// The order within a chunk matters: the spread share uses the current slot, the input is stored
// before it is rendered, and the stages move on last, so blocks computed at a boundary are first
// heard in the next chunk.
void PartitionedConvolver::process (const float* const* in, float* const* out, int first, int end) noexcept
{
    if (! ready)
        return;
    while (first < end)
    {
        const int n = std::min (end - first, chunkLimit());
        advanceSpread (active, n);
        pushInput (in, first, n);
        render (active, out[0] + first, channels > 1 ? out[1] + first : nullptr, n);
        shiftHead (n);
        advanceStages (n, Boundaries::activeOnly);
        first += n;
    }
}

// Makes the waiting side ready to play. Its blocks are either computed at once or, when its spread
// stage has real history to work through, gathered over the next P samples while the old side
// plays on.
void PartitionedConvolver::startSwap() noexcept
{
    const int b = 1 - active;
    Side& sideB = sides[(size_t) b];
    fadeLength = fadeSetting;
    fadePosition = 0;
    int total = 0;
    if (spreadStage >= 0)
    {
        const int r = mono ? 1 : sideB.recordsInUse;
        // Counts the partitions of this response, not those of the plan, so a short response in a
        // long plan is not spread. In stereo 33 partitions give 32 * 2 = 64 products, just enough.
        const int c = sideB.records[0].active[(size_t) spreadStage];
        if (c >= 2 && (c - 1) * r >= spreadMinimum)
            total = c - 1;
    }
    sideB.spreadTotal = total;
    catchingUp = newSpreadRunning = false;
    if (total == 0 || spreadFresh)
    {
        // Give the new side its current output blocks at once.
        for (int k = 0; k < stageCount; ++k)
        {
            // No block of this stage has been completed yet, so its true output is silence.
            if (k == spreadStage && total > 0)
            {
                for (auto& o : sideB.out[(size_t) k])
                    zero (o);
                continue;
            }
            computeStage (b, k, lastSlot (k));
        }
        if (total > 0)
        {
            resetSpread (b);
            // The older blocks are silent, so the first boundary needs partition 0 alone.
            sideB.spreadDone = total;
        }
    }
    else
    {
        catchingUp = true;
        // The slot is fixed for the whole catch-up. The block being filled there completes within
        // the next P samples, and the spectra read for it are not overwritten before the countdown
        // ends.
        catchUpSlot = stages[(size_t) spreadStage].slot;
        catchUpDone = catchUpRemainder = 0;
        catchUpCountdown = plan[(size_t) spreadStage].partitionSize;
        for (auto& a : catchUpAccumulator)
            zero (a);
    }
    state.store (2, std::memory_order_release);
}

void PartitionedConvolver::takeWaitingAtOnce() noexcept
{
    if (! ready || state.load (std::memory_order_acquire) != 1)
        return;
    // From silence the new side's blocks are complete at once: no catch-up, no fade.
    reset();
    // reset has just set spreadFresh, so startSwap takes its direct path and the new side can
    // become active straight away.
    startSwap();
    catchingUp = false;
    active = 1 - active;
    fadePosition = 0;
    state.store (0, std::memory_order_release);
}

// Ends the catch-up by adding partition 0 of the block at catchUpSlot, whose boundary has passed
// by now. The other stages are computed here from their newest spectra, so every output block is
// current when the fade starts.
void PartitionedConvolver::finishCatchUp() noexcept
{
    const int b = 1 - active;
    spreadStep (b, 0, catchUpSlot, catchUpAccumulator[0].data(), channels > 1 ? catchUpAccumulator[1].data() : nullptr);
    for (int c = 0; c < channels; ++c)
        inverseSpread (b, c, catchUpAccumulator[(size_t) c].data());
    for (int k = 0; k < stageCount; ++k)
        if (k != spreadStage)
            computeStage (b, k, lastSlot (k));
    catchingUp = false;
    fadePosition = 0;
}

// Reads state again on each pass, so one call can start a swap, finish it and play the rest
// through process. Passes that use up no samples change state or catchingUp, so the loop moves on.
void PartitionedConvolver::processSwapping (const float* const* in, float* const* out, int n) noexcept
{
    if (! ready)
        return;
    int i = 0;
    while (i < n)
    {
        const int st = state.load (std::memory_order_acquire);
        if (st == 0)
        {
            process (in, out, i, n);
            return;
        }
        if (st == 1)
        {
            startSwap();
            continue;
        }
        const int b = 1 - active;
        if (catchingUp)
        {
            if (catchUpCountdown == 0)
            {
                finishCatchUp();
                continue;
            }
            const int len = std::min ({ n - i, catchUpCountdown, chunkLimit() });
            pushInput (in, i, len);
            render (active, out[0] + i, channels > 1 ? out[1] + i : nullptr, len);
            shiftHead (len);
            advanceSpread (active, len);
            // The new side's spread stage catches up with the blocks already in the history.
            const Side& sideB = sides[(size_t) b];
            const int p = plan[(size_t) spreadStage].partitionSize;
            const int count = plan[(size_t) spreadStage].count;
            if (catchUpDone < sideB.spreadTotal)
            {
                // Same even pacing as advanceSpread, but with its own counters and accumulator, so
                // the P samples of the countdown complete all of the new side's steps.
                catchUpRemainder += sideB.spreadTotal * len;
                const int steps = std::min (sideB.spreadTotal - catchUpDone, catchUpRemainder / p);
                catchUpRemainder %= p;
                for (int s = 0; s < steps; ++s)
                {
                    const int j = ++catchUpDone;
                    spreadStep (b, j, ((catchUpSlot - j) % count + count) % count, catchUpAccumulator[0].data(),
                                channels > 1 ? catchUpAccumulator[1].data() : nullptr);
                }
            }
            // Once the spread boundary has passed, the new side also gathers its following block
            // in its own accumulator; by the end of the countdown that work is as far on as the
            // stage's position.
            if (newSpreadRunning)
                advanceSpread (b, len);
            if (advanceStages (len, Boundaries::catchUp))
            {
                resetSpread (b);
                newSpreadRunning = true;
            }
            catchUpCountdown -= len;
            i += len;
            continue;
        }

        // Crossfade: both sides play, the new one rising along (3 - 2t) t^2.
        const int len = std::min ({ n - i, fadeLength - fadePosition, chunkLimit() });
        pushInput (in, i, len);
        render (active, renderOld[0].data(), channels > 1 ? renderOld[1].data() : nullptr, len);
        render (b, renderNew[0].data(), channels > 1 ? renderNew[1].data() : nullptr, len);
        shiftHead (len);
        // Dividing by fadeLength - 1 makes the last sample purely the new side. A fade of 5 gives
        // t = 0, 0.25, 0.5, 0.75, 1 and weights 0, 0.15625, 0.5, 0.84375, 1.
        const double span = (double) std::max (1, fadeLength - 1);
        for (int c = 0; c < channels; ++c)
        {
            const float* o = renderOld[(size_t) c].data();
            const float* w = renderNew[(size_t) c].data();
            float* y = out[c] + i;
            for (int j = 0; j < len; ++j)
            {
                const double t = (double) (fadePosition + j) / span;
                const float s = (float) ((3.0 - 2.0 * t) * t * t);
                y[j] = o[j] * (1.0f - s) + w[j] * s;
            }
        }
        // Both sides keep up their spread work and boundaries during the fade, since both are
        // heard and the new one plays on alone afterwards.
        advanceSpread (active, len);
        advanceSpread (b, len);
        advanceStages (len, Boundaries::both);
        fadePosition += len;
        i += len;
        if (fadePosition >= fadeLength)
        {
            // active changes before the release store of 0, which lets the loader write to the
            // side that has just fallen silent.
            active = b;
            state.store (0, std::memory_order_release);
        }
    }
}
} // namespace dsp
