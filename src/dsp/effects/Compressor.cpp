/*
 * Compresses one or two channels in place. A block is cut into sub-blocks on a grid of about 1 ms,
 * where settings glide and coefficients are renewed, and these into pieces of at most runLength
 * samples. Per piece the dry copy goes through the side-chain high-pass and detector, the static
 * curve, the gain smoother, an optional colour stage, and last the make-up gain, mix and output
 * ramp. The array levels is reused along the way: linear levels, then target gains in dB, then wet
 * samples, so the steps must keep their order. The two-channel forms repeat the one-channel
 * operations in SIMD lanes, and CompTrace keeps a lock-free history of peaks and gain reduction.
 */
#include "dsp/effects/Compressor.h"

#include "dsp/core/DecibelLanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace dsp
{
namespace
{
constexpr double pi = 3.141592653589793;

// Used in front of recursive states: one NaN or infinity fed into a one-pole or a filter would
// stay in its state for good.
float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// 1 - exp(-1 / (ms * 0.001 * fs)): the fraction of the distance a one-pole covers per sample.
double onePoleShare (double ms, double fs) noexcept
{
    // For 10 ms at 48000 Hz this is 1 - exp(-1 / 480), about 0.00208 per sample, which covers some
    // 63 % of a step after 480 samples. A time of 0 gives a share of 1, an immediate jump.
    return 1.0 - std::exp (-1.0 / (ms * 0.001 * fs));
}

// The steps over a piece, written once for any width of lanes (two for every processor, four
// where it has them). The four-wide forms are always inlined into the functions built for
// them, so no call passes a four-wide value.
using Quad = double __attribute__ ((vector_size (32)));
// Maps a count of double lanes to the float vector with the same count, since
// __builtin_convertvector needs equal lane counts on both sides.
template <int width>
struct FloatLanes;
template <>
struct FloatLanes<2>
{
    typedef float Type __attribute__ ((vector_size (8)));
};
template <>
struct FloatLanes<4>
{
    typedef float Type __attribute__ ((vector_size (16)));
};

// A __m128d gives 16 / 8 = 2 lanes and a Quad 32 / 8 = 4.
template <typename V>
constexpr int widthOf = (int) (sizeof (V) / sizeof (double));
template <typename V>
using FloatsOf = typename FloatLanes<widthOf<V>>::Type;

// memcpy allows any alignment. A whole vector is read even at the end of a run, so the array must
// have readable entries up to the next multiple of the width.
template <typename V>
QM_LANES_INLINE V doublesAt (const double* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

// Reads a whole vector like doublesAt. The channel buffers carry three spare floats at the end for
// the last read of a four-wide loop.
template <typename V>
QM_LANES_INLINE V floatsAt (const float* p) noexcept
{
    FloatsOf<V> v;
    std::memcpy (&v, p, sizeof v);
    return __builtin_convertvector(v, V);
}

// Writes every lane, so up to three entries past the run are overwritten. Use it on scratch arrays
// with room for that and storeFloats where the samples after the run must survive.
template <typename V>
QM_LANES_INLINE void store (double* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

// The lanes rounded to floats, the first count of them stored.
template <typename V>
QM_LANES_INLINE void storeFloats (float* p, V v, int count) noexcept
{
    const FloatsOf<V> f = __builtin_convertvector(v, FloatsOf<V>);
    // A short count occurs in the last vector of a run: with 6 samples and four lanes the second
    // vector stores 2 floats and leaves the next two alone.
    if (count >= widthOf<V>)
        std::memcpy (p, &f, sizeof f);
    else
        std::memcpy (p, &f, sizeof (float) * (size_t) count);
}

// Goes through float and back, so a value kept in a double array has exactly the precision it
// would have had in a float buffer.
template <typename V>
QM_LANES_INLINE V rounded (V v) noexcept
{
    return __builtin_convertvector(__builtin_convertvector(v, FloatsOf<V>), V);
}

// 0, 1, ... in the lanes.
template <typename V>
QM_LANES_INLINE V countingUp() noexcept
{
    V v;
    for (int i = 0; i < widthOf<V>; ++i)
        v[i] = i;
    return v;
}

// The level in dB and the static curve of n levels in place.
template <typename V>
QM_LANES_INLINE void curveLanes (const CompressorChannel::Core& core, double* levels, int n) noexcept
{
    // A ratio of 4 gives 0.75 dB of reduction per dB over the threshold. apply keeps the ratio at
    // 1 or more, so the slope stays within 0..1 and the division is defined.
    const double slope = 1.0 - 1.0 / core.ratio;
    // Keeps a silent level of 0 away from the logarithm, which would give minus infinity.
    const V floor = V {} + 1e-12;
    // Fills the last vector by repeating the final level: for n = 5 and four lanes the entries 5,
    // 6 and 7 are written. The loop below can then work on whole vectors without reading stale
    // values.
    for (int k = n; k % widthOf<V> != 0; ++k)
        levels[k] = levels[n - 1];
    for (int k = 0; k < n; k += widthOf<V>)
    {
        const V level = doublesAt<V> (levels + k);
        store (levels + k, core.staticGain (lanes::decibelsOfLanes (floor > level ? floor : level), slope));
    }
}

// The core's wet samples of n dry samples at their gains in dB (as floats, then doubles).
template <typename V>
QM_LANES_INLINE void wetLanes (const float* dry, const float* gainsDb, double* wet, int n) noexcept
{
    // The gain is held to -400..400 dB before it is turned into a factor, the same bound that
    // apply sets for the range.
    const V high = V {} + 400.0, low = V {} - 400.0;
    for (int k = 0; k < n; k += widthOf<V>)
    {
        const V g = floatsAt<V> (gainsDb + k);
        const V below = high < g ? high : g;
        const V gain = lanes::gainOfLanes (low > below ? low : below);
        store (wet + k, rounded (floatsAt<V> (dry + k) * gain));
    }
}

// n make-up gains from dB, in place.
template <typename V>
QM_LANES_INLINE void gainsLanes (double* values, int n) noexcept
{
    // Padding as in curveLanes: for n = 7 and four lanes entry 7 gets a copy of entry 6.
    for (int k = n; k % widthOf<V> != 0; ++k)
        values[k] = values[n - 1];
    for (int k = 0; k < n; k += widthOf<V>)
        store (values + k, lanes::gainOfLanes (doublesAt<V> (values + k)));
}

// The inputs dry, wet, makeUps and mixes point at the piece and are indexed from 0. The outputs
// out, mixed and wetPlain point at the start of the block and are indexed by start + k, so an
// offset added to the wrong group shifts the sound against its gain.
struct OutputPiece
{
    const float* dry;
    const double *wet, *makeUps, *mixes;
    float *out, *mixed, *wetPlain; // mixed and wetPlain null when no trace follows
    int start, n, subBlockStart;
    // True once the fade-in has ended by the first sample of the piece. The loop then leaves the
    // weight at 1.
    bool faded;
    // All three are counted in samples. The first is the count since reset at the start of the
    // sub-block, not of the piece.
    double since, fadeDelay, fadeLength;
    // The output ramp over the block: rampStart + rampSlope * j for the first rampCount samples,
    // rampEnd from there on.
    float rampStart, rampEnd, rampSlope;
    int rampCount;
};

// The output of a piece: the make-up gain, the fade-in, mix and ramp; and for the trace the
// mixed and wet samples without the make-up.
template <typename V>
QM_LANES_INLINE void outputLanes (const OutputPiece& p) noexcept
{
    using Floats = FloatsOf<V>;
    const V step = countingUp<V>();
    const Floats stepFloats = __builtin_convertvector(step, Floats);
    for (int k = 0; k < p.n; k += widthOf<V>)
    {
        const int j = p.start + k;
        const int count = std::min (widthOf<V>, p.n - k);
        const V d = floatsAt<V> (p.dry + k);
        V fade = V {} + 1.0;
        if (! p.faded)
        {
            // The weight rises in a line from 0 at fadeDelay to 1 at fadeDelay + fadeLength and is
            // clamped outside. At 48000 Hz with a delay of 3600 and a length of 720 samples,
            // sample 3960 after reset gives 360 / 720 = 0.5.
            const V f = (p.since + ((double) (j - p.subBlockStart) + step) - p.fadeDelay) / p.fadeLength;
            const V zero {};
            const V below = fade < f ? fade : f;
            fade = zero > below ? zero : below;
        }
        // The ramp uses the position in the block, not in the piece, so it runs on unbroken from
        // one piece to the next.
        const Floats jf = (float) j + stepFloats;
        // Lanes at or past rampCount take rampEnd itself rather than start plus slope times count,
        // which might miss it by a rounding error.
        const Floats r = jf < (float) p.rampCount ? p.rampStart + p.rampSlope * jf : Floats {} + p.rampEnd;
        // Fade, mix and ramp are one product: when any of them is 0 the output is exactly the dry
        // sample, and at 1 it is the compressed sample with its make-up.
        const V q = fade * doublesAt<V> (p.mixes + k) * __builtin_convertvector(r, V);
        const V wet = doublesAt<V> (p.wet + k);
        storeFloats (p.out + j, d + (wet * doublesAt<V> (p.makeUps + k) - d) * q, count);
        if (p.mixed != nullptr)
        {
            storeFloats (p.mixed + j, d + (wet - d) * q, count);
            storeFloats (p.wetPlain + j, wet, count);
        }
    }
}

void curveNarrow (const CompressorChannel::Core& core, double* levels, int n) noexcept { curveLanes<__m128d> (core, levels, n); }
// The target attribute builds just this function for AVX2. Calling it on a processor without AVX2
// would raise an illegal instruction, so callers choose between the narrow and wide forms through
// wideLanes().
__attribute__ ((target ("avx2"))) void curveWide (const CompressorChannel::Core& core, double* levels, int n) noexcept
{
    curveLanes<Quad> (core, levels, n);
}
void wetNarrow (const float* dry, const float* gainsDb, double* wet, int n) noexcept { wetLanes<__m128d> (dry, gainsDb, wet, n); }
__attribute__ ((target ("avx2"))) void wetWide (const float* dry, const float* gainsDb, double* wet, int n) noexcept
{
    wetLanes<Quad> (dry, gainsDb, wet, n);
}
void gainsNarrow (double* values, int n) noexcept { gainsLanes<__m128d> (values, n); }
__attribute__ ((target ("avx2"))) void gainsWide (double* values, int n) noexcept { gainsLanes<Quad> (values, n); }
void outputNarrow (const OutputPiece& p) noexcept { outputLanes<__m128d> (p); }
__attribute__ ((target ("avx2"))) void outputWide (const OutputPiece& p) noexcept { outputLanes<Quad> (p); }

// The harmonics' half-band interpolator, out[i] = the sum over t of taps[t] in[i - t] (in
// the order of t), and its filter down, y[i] += half between[i - 7] and the sum over t of
// taps[t] delayed[i - t]: n outputs a vector at a time, each lane by the operations of one.
template <typename V>
QM_LANES_INLINE void interpolateLanes (const double* taps, const float* in, double* out, int n) noexcept
{
    // Output i reads in[i] back to in[i - 15], so in must point at least 15 samples into its line.
    // The last vector also reads up to three inputs past n and stores whole lanes, hence the extra
    // entries in the callers' arrays.
    for (int i = 0; i < n; i += widthOf<V>)
    {
        // Floating-point sums depend on their order. Adding the taps one after another in each
        // lane gives the same bits for two lanes and for four.
        V sum {};
        for (int t = 0; t < 16; ++t)
            sum = sum + taps[t] * floatsAt<V> (in + i - t);
        store (out + i, sum);
    }
}

template <typename V>
QM_LANES_INLINE void filterDownLanes (const double* taps, const float* between, const float* delayed, float* y, int n) noexcept
{
    using Floats = FloatsOf<V>;
    for (int i = 0; i < n; i += widthOf<V>)
    {
        // At the doubled rate between[i] sits at position 2i and delayed[i] at 2i + 1. Seen from
        // 2i + 1, the centre tap 15 falls on 2i - 14, which is between[i - 7], and an even tap 2t
        // falls on delayed[i - t].
        V sum = 0.5 * floatsAt<V> (between + i - 7);
        for (int t = 0; t < 16; ++t)
            sum = sum + taps[t] * floatsAt<V> (delayed + i - t);
        Floats out {};
        // y belongs to the caller's signal, so the last vector loads and stores just the samples
        // of the run.
        const int count = std::min (widthOf<V>, n - i);
        std::memcpy (&out, y + i, sizeof (float) * (size_t) count);
        storeFloats (y + i, __builtin_convertvector(out + __builtin_convertvector(sum, Floats), V), count);
    }
}

void interpolateNarrow (const double* taps, const float* in, double* out, int n) noexcept
{
    interpolateLanes<__m128d> (taps, in, out, n);
}
__attribute__ ((target ("avx2"))) void interpolateWide (const double* taps, const float* in, double* out, int n) noexcept
{
    interpolateLanes<Quad> (taps, in, out, n);
}
void filterDownNarrow (const double* taps, const float* between, const float* delayed, float* y, int n) noexcept
{
    filterDownLanes<__m128d> (taps, between, delayed, y, n);
}
__attribute__ ((target ("avx2"))) void filterDownWide (const double* taps, const float* between, const float* delayed, float* y,
                                                       int n) noexcept
{
    filterDownLanes<Quad> (taps, between, delayed, y, n);
}

// Read once at load, so the audio thread never waits on a first-use guard.
const bool haveWideLanes = [] {
    // This runs during static initialisation, when the processor data behind
    // __builtin_cpu_supports may not have been filled in yet.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
// A run-time switch that wideLanes() combines with the processor check. Relaxed order is enough,
// because no other data is published through it.
std::atomic<bool> wideAllowed { true };

// Attack times in ms, by character (row) and attack index (column): character 3 at index 1 gives 1
// ms.
constexpr double attackTable[5][3] = {
    { 30.0, 15.0, 5.0 },
    { 30.0, 15.0, 5.0 },
    { 20.0, 10.0, 5.0 },
    { 3.0, 1.0, 0.3 },
    { 12.0, 6.0, 3.0 },
};
// Release times in ms by character: the first for release index 1, the second for index 2. Index 0
// moves between them with the average reduction.
constexpr double releasePairs[5][2] = {
    { 80.0, 400.0 },
    { 80.0, 400.0 },
    { 400.0, 2000.0 },
    { 50.0, 500.0 },
    { 250.0, 900.0 },
};
} // namespace

// ---------------------------------------------------------------------------------------------
void CompTrace::prepare (double sampleRateHz) noexcept
{
    // 5 ms, which is 240 samples at 48000 Hz. At least 1, because with a period of 0 feed would
    // take stretches of no samples and never finish.
    periodSamples = std::max (1, (int) std::lround (0.005 * sampleRateHz));
    // A 10 ms mean square. The rate is held to 1 or more so that a rate of 0 does not divide by
    // zero.
    msCoefficient = 1.0 - std::exp (-1.0 / (std::max (sampleRateHz, 1.0) * 0.01));
    restart();
    // Starts as if a long silence had just passed, so quiet periods before the first sound write
    // no entries.
    quietCount = quietLimit + 1;
    nextContinues = false;
}

// Empties the running period and the mean squares but leaves the entries already written. A
// minimum gain of 0 dB stands for no reduction.
void CompTrace::restart() noexcept
{
    msInput = msWet = msMixed = 0.0;
    maxInput = maxWet = maxMixed = 0.0f;
    minGain = 0.0f;
    sampleCount = 0;
}

void CompTrace::feed (float dry, float wetSample, float mixedSample, float gainDb, bool meanSquare) noexcept
{
    feed (&dry, &wetSample, &mixedSample, &gainDb, 1, meanSquare);
}

namespace
{
using Floats4 = float __attribute__ ((vector_size (16)));
using Ints4 = int __attribute__ ((vector_size (16)));

// |x| of each lane, NaN and infinities kept (they fail x <= the largest float).
Floats4 magnitudes (const float* x) noexcept
{
    // Clears the sign bit of each lane. The cast between vector types of equal size keeps the bits
    // and converts nothing.
    Ints4 bits;
    std::memcpy (&bits, x, sizeof bits);
    return (Floats4) (bits & 0x7fffffff);
}

// The largest magnitude of n samples (a non-finite one counting as 0), four at a time: the
// largest of a set does not depend on the order it is taken in.
float largestMagnitude (const float* x, int n) noexcept
{
    const Floats4 largest = Floats4 {} + std::numeric_limits<float>::max();
    Floats4 top {};
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        const Floats4 a = magnitudes (x + j);
        const Floats4 m = a <= largest ? a : Floats4 {};
        top = top < m ? m : top;
    }
    float result = std::max ({ top[0], top[1], top[2], top[3] });
    // The up to three samples left over from the vectors: with n = 10 the loop above covers 0 to 7
    // and this one 8 and 9.
    for (; j < n; ++j)
        result = std::max (result, std::fabs (finiteOrZero (x[j])));
    return result;
}

// The smallest finite value of n and of the start, four at a time.
float smallestFinite (const float* x, int n, float start) noexcept
{
    const Floats4 largest = Floats4 {} + std::numeric_limits<float>::max();
    Floats4 low = Floats4 {} + start;
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        Floats4 v;
        std::memcpy (&v, x + j, sizeof v);
        // A lane is replaced where its value is both finite and lower than the minimum so far, so
        // a NaN or minus infinity cannot become the minimum. The result never rises above start.
        low = ((magnitudes (x + j) <= largest) & (v < low)) ? v : low;
    }
    float result = std::min ({ low[0], low[1], low[2], low[3] });
    for (; j < n; ++j)
        if (std::isfinite (x[j]))
            result = std::min (result, x[j]);
    return result;
}
} // namespace

void CompTrace::feed (const float* dry, const float* wetSamples, const float* mixedSamples, const float* gainDb, int n,
                      bool meanSquare) noexcept
{
    for (int i = 0; i < n;)
    {
        // Cuts the input at period ends. With a period of 240, 200 samples already counted and n =
        // 128, the stretches are 40 and 88. k is at least 1, since endPeriod sets sampleCount back
        // to 0 as soon as the period is full.
        const int k = std::min (n - i, periodSamples - sampleCount);
        // The largest level of the stretch: the square root and the rounding to float keep the
        // order, so the root of the largest mean square is the largest root.
        double largestIn = 0.0, largestWet = 0.0, largestMixed = 0.0;
        if (meanSquare)
        {
            // The three mean squares side by side in lanes, each by its own operations.
            __m128d first { msInput, msWet }, second { msMixed, 0.0 }, topFirst {}, topSecond {};
            for (int j = i; j < i + k; ++j)
            {
                const __m128d u { finiteOrZero (dry[j]), finiteOrZero (wetSamples[j]) };
                const __m128d v { finiteOrZero (mixedSamples[j]), 0.0 };
                first += (u * u - first) * msCoefficient;
                second += (v * v - second) * msCoefficient;
                topFirst = topFirst < first ? first : topFirst;
                topSecond = topSecond < second ? second : topSecond;
            }
            // The mean squares run on over stretches and periods; endPeriod clears just the peaks.
            // Each entry therefore holds the peak of a continuous 10 ms level.
            msInput = first[0], msWet = first[1], msMixed = second[0];
            const double top[3] = { topFirst[0], topFirst[1], topSecond[0] };
            largestIn = top[0], largestWet = top[1], largestMixed = top[2];
        }
        else
        {
            largestIn = largestMagnitude (dry + i, k);
            largestWet = largestMagnitude (wetSamples + i, k);
            largestMixed = largestMagnitude (mixedSamples + i, k);
        }
        // Starts from the minimum of the earlier stretches, so the period keeps its deepest
        // reduction even when it is spread over several calls.
        minGain = smallestFinite (gainDb + i, k, minGain);
        const auto level = [meanSquare] (double v) { return (float) (meanSquare ? std::sqrt (v) : v); };
        maxInput = std::max (maxInput, level (largestIn));
        maxWet = std::max (maxWet, level (largestWet));
        maxMixed = std::max (maxMixed, level (largestMixed));
        i += k;
        sampleCount += k;
        if (sampleCount >= periodSamples)
            endPeriod();
    }
}

// Closes a period and writes it to the ring unless silence has lasted too long. After a sound the
// first quietLimit quiet periods are still written, so the history shows the level fall away;
// later ones are dropped.
void CompTrace::endPeriod() noexcept
{
    sampleCount = 0;
    bool write = true;
    // Quiet means input and mix both below 1e-4 (-80 dB) and less than 0.05 dB of reduction. A
    // release that is still under way counts as activity.
    if (maxInput < 1e-4f && maxMixed < 1e-4f && minGain > -0.05f)
    {
        const int was = quietCount;
        // Capped one above the limit, so a long silence cannot overflow the counter.
        quietCount = std::min (quietCount + 1, quietLimit + 1);
        write = was < quietLimit;
    }
    else
    {
        quietCount = 0;
    }
    if (write)
    {
        // Relaxed is enough for this load, because the writer is reading back its own count.
        const auto count = writeCount.load (std::memory_order_relaxed);
        const auto i = (size_t) (count % (std::uint32_t) ringSize);
        input[i].store (maxInput, std::memory_order_release);
        mixed[i].store (maxMixed, std::memory_order_release);
        reduction[i].store (minGain, std::memory_order_release);
        wet[i].store (maxWet, std::memory_order_release);
        continues[i].store (nextContinues ? 1 : 0, std::memory_order_release);
        // Raised after the fields of the entry and with release order: a reader that loads the
        // count with acquire order and sees the new value also sees the values stored for this
        // entry.
        writeCount.store (count + 1, std::memory_order_release);
    }
    // A dropped period leaves a gap, so the next entry written is marked as not joined to the one
    // before it.
    nextContinues = write;
    maxInput = maxWet = maxMixed = 0.0f;
    minGain = 0.0f;
}

// ---------------------------------------------------------------------------------------------
double CompressorChannel::OnePoleShare::of (double timeMs, double rateHz) noexcept
{
    // Remembers the last time and rate, so the exponential is worked out again just when one of
    // them changes. The tick asks about every millisecond, mostly with the same values.
    if (timeMs != ms || rateHz != rate)
    {
        ms = timeMs, rate = rateHz;
        share = onePoleShare (timeMs, rateHz);
    }
    return share;
}

bool CompressorChannel::Core::prepare (double sampleRateHz) noexcept
{
    // Cleared first, so a refused rate leaves the core unprepared even after an earlier success.
    // CompressorChannel::prepare copies the result, and startBlock then turns blocks away.
    prepared = false;
    if (! std::isfinite (sampleRateHz) || sampleRateHz > 3000000.0 || ! (sampleRateHz > 0.0))
        return false;
    sampleRate = sampleRateHz;
    detector.sampleRate = sampleRateHz;
    smoother.sampleRate = sampleRateHz;
    apply (pendingSettings);
    reset();
    prepared = true;
    return true;
}

void CompressorChannel::Core::reset() noexcept
{
    detector.state = 0.0f;
    smoother.state = 0.0f;
    apply (pendingSettings);
}

void CompressorChannel::Core::apply (const CoreSettings& s) noexcept
{
    // Kept so that prepare and reset can apply the same settings again. They pass pendingSettings
    // itself, which makes this line a self-assignment in that case.
    pendingSettings = s;
    settings = s;
    detector.requestedMode = s.detectorMode == 1 ? 1 : 0;
    detector.rmsWindowMs = s.rmsWindowMs;
    detector.applyMode();
    thresholdDb = s.thresholdDb;
    // Written as a comparison that a NaN fails, so a NaN ratio becomes 1, no compression. The knee
    // below falls back to 0 in the same way.
    ratio = s.ratio > 1.0 ? s.ratio : 1.0;
    kneeDb = s.kneeDb > 0.0 ? s.kneeDb : 0.0;
    // A range that is zero, negative, infinite or NaN becomes 0; a finite one is capped at 400 dB.
    // Infinity therefore does not mean the largest range.
    rangeDb = (s.rangeDb > 0.0 && std::isfinite (s.rangeDb)) ? std::min (s.rangeDb, 400.0) : 0.0;
    curveMode = s.curveMode;
    smoother.riseMs = s.attackMs;
    smoother.fallMs = s.releaseMs;
    // Rise belongs to a gain moving away from 0 dB and takes the attack time; fall belongs to its
    // return and takes the release time.
    smoother.riseCoefficient = smoother.coefficientFor (s.attackMs);
    smoother.fallCoefficient = smoother.coefficientFor (s.releaseMs);
}

void CompressorChannel::Core::flush() noexcept
{
    // In mean-square mode the state is a squared level, so its limit is the square of the other
    // one: 1e-30 against 1e-15. Setting such tails to 0 stops them from decaying into denormal
    // numbers, which are slow to compute.
    const bool meanSquare = detector.mode == 1;
    if (! std::isfinite (detector.state) || (meanSquare ? detector.state < 1e-30f : std::fabs (detector.state) < 1e-15f))
        detector.state = 0.0f;
    if (! std::isfinite (smoother.state) || std::fabs (smoother.state) < 1e-15f)
        smoother.state = 0.0f;
}

double CompressorChannel::Core::staticGainDb (double levelDb) const noexcept
{
    return staticGain (_mm_set1_pd (levelDb), 1.0 - 1.0 / ratio)[0];
}

// ---------------------------------------------------------------------------------------------
void CompressorChannel::Colour::prepare (double sampleRateHz) noexcept
{
    // A rate that is zero, negative or NaN falls back to 48000 Hz.
    sampleRate = sampleRateHz > 0.0 ? sampleRateHz : 48000.0;
    msCoefficient = 1.0 - std::exp (-1.0 / (0.01 * sampleRate));
    envelopeRelease = 1.0 - std::exp (-1.0 / (0.1 * sampleRate));
    slow = 1.0 - std::exp (-1.0 / (slowMs * 0.001 * sampleRate));
    // No tone setting equals -1, so the next configure works out the tone share again for the new
    // rate.
    toneFor = -1.0;
    designHalfBand();
    clear();
}

void CompressorChannel::Colour::clear() noexcept
{
    G = P = ms = E = T = 0.0;
    inputLine.fill (0.0f);
    betweenLine.fill (0.0f);
    delayedLine.fill (0.0f);
}

void CompressorChannel::Colour::configure (int character, double attackTimeMs, double releaseTimeMs, double thresholdDb,
                                           double ratioValue) noexcept
{
    // The three characters differ here. 2 has a mean-square detector, feedback and a
    // programme-dependent release; 3 has a peak detector and the stronger harmonics; 4 has a peak
    // detector, feedback, weaker harmonics and the darkening.
    meanSquare = character == 2;
    feedback = character == 2 || character == 4;
    attackMs = attackTimeMs;
    // Character 2 releases quickly, in 60 ms, down to the floor P. The release time from the tick
    // goes to programMs instead and sets how fast that floor falls.
    releaseMs = character == 2 ? 60.0 : releaseTimeMs;
    programMs = character == 2 ? releaseTimeMs : 0.0;
    harmonicsAmount = character == 3 ? 0.16 : character == 4 ? 0.08
                                                             : 0.0;
    toneHz = character == 4 ? 3000.0 : 0.0;
    threshold = thresholdDb;
    ratio = std::max (ratioValue, 1.0);
    // A time of 0 means a share of 1, an immediate move, for attack and release. For the programme
    // time 0 means a share of 0, which switches that part off.
    attack = attackMs == 0.0 ? 1.0 : attackShare.of (attackMs, sampleRate);
    release = releaseMs == 0.0 ? 1.0 : releaseShare.of (releaseMs, sampleRate);
    program = programMs == 0.0 ? 0.0 : programShare.of (programMs, sampleRate);
    slow = slowShare.of (slowMs, sampleRate);
    if (toneHz != toneFor)
    {
        // Share of a one-pole low-pass: 3000 Hz at 48000 Hz gives 1 - exp(-0.393), about 0.325. 0
        // switches the darkening off.
        tone = toneHz == 0.0 ? 0.0 : 1.0 - std::exp (-2.0 * pi * toneHz / sampleRate);
        toneFor = toneHz;
    }
}

// Builds a 31-tap half-band low-pass as a windowed sinc. Apart from the centre, its odd taps are
// zero, so the callers need just the 16 even taps and the centre.
void CompressorChannel::Colour::designHalfBand() noexcept
{
    double evenSum = 0.0;
    for (int i = 0; i < 31; ++i)
    {
        double tap = 0.0;
        if (i % 2 == 0)
        {
            // i is even here, so x is an odd multiple of 0.5 and never 0; the division is defined
            // without a special case for the centre.
            const double x = (i - 15) * 0.5;
            const double sinc = std::sin (pi * x) / (pi * x);
            const double window = 0.42 - 0.5 * std::cos (2.0 * pi * i / 30.0) + 0.08 * std::cos (4.0 * pi * i / 30.0);
            tap = sinc * window * 0.5;
            evenSum += tap;
        }
        halfBand[(size_t) i] = (float) tap;
    }
    // Scales the even taps to a sum of 0.5. With the centre tap of 0.5 the filter passes a
    // constant at a gain of 1.
    for (int i = 0; i < 31; i += 2)
        halfBand[(size_t) i] = (float) (halfBand[(size_t) i] * 0.5 / evenSum);
    halfBand[15] = 0.5f;
    for (int i = 0; i < 16; ++i)
        evenTapsWide[(size_t) i] = evenTaps[(size_t) i] = halfBand[(size_t) (2 * i)];
}

// Works in runs of at most runLength, the size of the fixed arrays in processRun. samples is
// overwritten, and gainDb may be null when the gain is not wanted.
void CompressorChannel::Colour::process (float* samples, const float* sideChain, int n, float* gainDb) noexcept
{
    for (int start = 0; start < n; start += runLength)
    {
        float* const out[1] = { samples + start };
        const float* const side[1] = { sideChain + start };
        float* const gains[1] = { gainDb == nullptr ? nullptr : gainDb + start };
        processRun (*this, nullptr, out, side, std::min (runLength, n - start), gains);
    }
}

// Compares which steps run, not their strengths: stages with different thresholds or times still
// pair up, since such values have a lane each.
bool CompressorChannel::Colour::sameSteps (const Colour& a, const Colour& b) noexcept
{
    return a.meanSquare == b.meanSquare && a.feedback == b.feedback && (a.program > 0.0) == (b.program > 0.0)
           && (a.harmonicsAmount > 0.0) == (b.harmonicsAmount > 0.0) && (a.tone > 0.0) == (b.tone > 0.0);
}

// Call it with stages for which sameSteps holds, because processRun picks the detector, feedback,
// harmonics and tone steps from the first stage alone.
void CompressorChannel::Colour::process (Colour& a, Colour& b, float* samplesA, float* samplesB, const float* sideA,
                                         const float* sideB, int n, float* gainDbA, float* gainDbB) noexcept
{
    for (int start = 0; start < n; start += runLength)
    {
        float* const out[2] = { samplesA + start, samplesB + start };
        const float* const side[2] = { sideA + start, sideB + start };
        float* const gains[2] = { gainDbA == nullptr ? nullptr : gainDbA + start, gainDbB == nullptr ? nullptr : gainDbB + start };
        processRun (a, &b, out, side, std::min (runLength, n - start), gains);
    }
}

namespace
{
using Colour = CompressorChannel::Colour;

// The levels in dB and the gain computer of one run, each stage in a lane (the second lane
// repeats the first when it runs alone): the operations of the one-stage loop, its branches
// as choices, so each lane keeps its bits.
template <bool meanSquare, bool feedback, bool withProgram>
void reductionsInLanes (Colour& a, Colour& b, const float* const* side, int n, double (*reduction)[Colour::runLength + 1]) noexcept
{
    using namespace lanes;
    const auto lanesOf = [&] (double Colour::*member) { return pair (a.*member, b.*member); };
    const Pair msShare = lanesOf (&Colour::msCoefficient), threshold = lanesOf (&Colour::threshold);
    const Pair w = lanesOf (&Colour::knee), minusW = pair (-a.knee, -b.knee);
    // Factor of the quadratic knee (w + f)^2 / (4w), which joins both straight parts: for w = 4 an
    // excess of -4 gives 0, 0 gives 1 and 4 gives 4.
    const Pair inverse = pair (1.0 / (4.0 * a.knee), 1.0 / (4.0 * b.knee));
    const Pair ratioLess = lanesOf (&Colour::ratio) - both (1.0);
    const Pair slope = pair (1.0 - 1.0 / a.ratio, 1.0 - 1.0 / b.ratio);
    const Pair attack = lanesOf (&Colour::attack), release = lanesOf (&Colour::release);
    const Pair program = lanesOf (&Colour::program), slow = lanesOf (&Colour::slow);
    const Pair zero = both (0.0), sixty = both (60.0);
    Pair ms = lanesOf (&Colour::ms), G = lanesOf (&Colour::G), P = lanesOf (&Colour::P);
    const auto softKnee = [&] (Pair f) {
        return choose (_mm_cmple_pd (f.v, minusW.v), zero, choose (_mm_cmpge_pd (f.v, w.v), f, (w + f) * (w + f) * inverse));
    };
    for (int i = 0; i < n; ++i)
    {
        const Pair s = pair (finiteOrZero (side[0][i]), finiteOrZero (side[1][i]));
        Pair L;
        if constexpr (meanSquare)
        {
            ms = ms + (s * s - ms) * msShare;
            // ms is a squared level, so half its dB value is the level of its root: 0.01 gives -40
            // dB, halved -20 dB, the level of 0.1. The floor 1e-14 is the square of the 1e-7 used
            // for peaks, so both detectors bottom out at the same level.
            L = decibelsOf (maxOf (ms, both (1e-14))) * both (0.5);
        }
        else
        {
            L = decibelsOf (maxOf (absOf (s), both (1e-7))) * both (1.0);
        }
        Pair d, e;
        if constexpr (feedback)
        {
            // Feedback measures the level after the present reduction G, so the reduction wanted
            // is ratio - 1 times the excess that remains. At ratio 4 and 12 dB over, past the
            // knee, it settles at G = 9: 3 dB remain, and 3 * 3 = 9.
            const Pair f = L - G - threshold;
            d = minOf (softKnee (f) * ratioLess, sixty);
            // Each dB of G lowers d by up to ratio - 1 dB, so the loop would close in up to ratio
            // times faster than its set time. Dividing the steps by e makes up for that: at ratio
            // 4 it runs from 1 at f = -4 through 2.5 at 0 to 4 at f = 4.
            e = both (1.0) + ratioLess * clampOf ((both (4.0) + f) * both (0.125), zero, both (1.0));
        }
        else
        {
            // Feed-forward works from the input level: 12 dB over at ratio 4, past the knee, asks
            // for 0.75 * 12 = 9 dB. The reduction is limited to 60 dB.
            d = minOf (slope * softKnee (L - threshold), sixty);
        }
        const __m128d rising = _mm_cmpgt_pd (d.v, G.v);
        // With the programme part the release stops at the floor P while P is above d, and G then
        // follows the slow fall of P.
        const Pair aim = withProgram ? maxOf (P, d) : d;
        const __m128d moving = _mm_or_pd (rising, _mm_cmpgt_pd (G.v, aim.v));
        const Pair share = choose (rising, attack, release);
        const Pair step = feedback ? share / e : share;
        // G moves to d at the attack share when more reduction is wanted and to aim at the release
        // share when G lies above it. Otherwise it holds its value.
        G = choose (moving, G + step * (choose (rising, d, aim) - G), G);
        if constexpr (withProgram)
        {
            const Pair fall = (d - P) * (feedback ? program / e : program);
            // While d is at or above P, the floor creeps up towards G; below that it falls towards
            // d at the programme share. The longer the compression lasts, the more of the release
            // becomes slow.
            P = P + choose (_mm_cmpge_pd (d.v, P.v), maxOf (G - P, zero) * slow, fall);
        }
        reduction[0][i] = lane0 (G);
        reduction[1][i] = lane1 (G);
    }
    a.ms = lane0 (ms), a.G = lane0 (G), a.P = lane0 (P);
    if (&b != &a)
        b.ms = lane1 (ms), b.G = lane1 (G), b.P = lane1 (P);
}

template <bool meanSquare, bool feedback>
void reductionsInLanes (Colour& a, Colour& b, const float* const* side, int n, double (*reduction)[Colour::runLength + 1]) noexcept
{
    a.program > 0.0 ? reductionsInLanes<meanSquare, feedback, true> (a, b, side, n, reduction)
                    : reductionsInLanes<meanSquare, feedback, false> (a, b, side, n, reduction);
}
} // namespace

void CompressorChannel::Colour::processRun (Colour& a, Colour* second, float* const* samples, const float* const* sides, int n,
                                            float* const* gainDb) noexcept
{
    using namespace lanes;
    // An empty run must stop here: the padding below reads entry n - 1.
    if (n < 1)
        return;
    // The level in dB and the gain computer in order, the stages side by side; then each
    // stage's gain two samples at a time; the harmonics and the darkening after that, each over
    // the run (their recursions side by side again).
    const int count = second != nullptr ? 2 : 1;
    // With one stage both lanes work on the same stage and samples, so the lane code needs no
    // second form.
    Colour& b = second != nullptr ? *second : a;
    Colour* stages[2] = { &a, &b };
    const float* side[2] = { sides[0], sides[count - 1] };
    // One entry more than a run, as room for the partner of the last sample when the run has an
    // odd length.
    double reduction[2][runLength + 1], depth[2][runLength];
    if (a.meanSquare)
        a.feedback ? reductionsInLanes<true, true> (a, b, side, n, reduction) : reductionsInLanes<true, false> (a, b, side, n, reduction);
    else
        a.feedback ? reductionsInLanes<false, true> (a, b, side, n, reduction) : reductionsInLanes<false, false> (a, b, side, n, reduction);

    for (int c = 0; c < count; ++c)
    {
        float* y = samples[c];
        double* r = reduction[c];
        r[n] = r[n - 1]; // the odd run's last pair
        for (int i = 0; i < n; i += 2)
        {
            // Flipping the sign bit turns the positive reduction into a negative gain in dB before
            // it becomes a factor.
            const Pair gain = gainOf (Pair { _mm_xor_pd (pair (r[i], r[i + 1]).v, _mm_set1_pd (-0.0)) });
            y[i] = (float) (y[i] * lane0 (gain));
            if (i + 1 < n)
                y[i + 1] = (float) (y[i + 1] * lane1 (gain));
        }
        for (int i = 0; i < n; ++i)
            depth[c][i] = std::clamp (r[i] / 12.0, 0.0, 1.0);
    }
    // The steps below read both lanes, so the second needs defined values even when one stage runs
    // alone.
    if (count == 1)
        std::copy_n (depth[0], n, depth[1]);
    if (a.harmonicsAmount > 0.0)
        addHarmonics (stages, samples, depth, count, n);
    if (a.tone > 0.0)
    {
        const Pair share = pair (a.tone, b.tone);
        Pair T = pair (a.T, b.T);
        for (int i = 0; i < n; ++i)
        {
            const float y0 = samples[0][i], y1 = samples[count - 1][i];
            const Pair y = pair (y0, y1);
            // The low-pass state takes 0 for a non-finite sample, so the state survives it.
            T = T + (pair (finiteOrZero (y0), finiteOrZero (y1)) - T) * share;
            // Blends towards the low-passed signal by depth: without reduction the sample stays as
            // it is, and at 12 dB or more it is fully darkened.
            const Pair out = y + (T - y) * pair (depth[0][i], depth[1][i]);
            samples[0][i] = (float) lane0 (out);
            if (count == 2)
                samples[1][i] = (float) lane1 (out);
        }
        a.T = lane0 (T);
        if (count == 2)
            b.T = lane1 (T);
    }
    for (int c = 0; c < count; ++c)
        if (gainDb[c] != nullptr)
            for (int i = 0; i < n; ++i)
                gainDb[c][i] = (float) -reduction[c][i];
}

void CompressorChannel::Colour::addHarmonics (Colour* const* stages, float* const* y, const double (*depth)[runLength], int count,
                                              int n) noexcept
{
    using namespace lanes;
    // At twice the rate: each base sample gives the sample between (the even taps on the last
    // 16 inputs) and the input 7 samples back; each of the two makes a harmonic (the stages'
    // envelopes side by side); the half-band filter brings them down. The lines keep the last
    // 15 of each before the run.
    double interpolated[2][runLength + 3];
    const bool wide = wideLanes();
    for (int c = 0; c < count; ++c)
    {
        Colour& s = *stages[c];
        // The first entries of each line hold the end of the previous run. The filters reach back
        // into them, so a signal sounds the same wherever the runs are cut.
        float* in = s.inputLine.data() + history;
        for (int i = 0; i < n; ++i)
            in[i] = finiteOrZero (y[c][i]);
        std::fill_n (in + n, 3, in[n - 1]); // the last vector's lanes past the run
        wide ? interpolateWide (s.evenTapsWide.data(), in, interpolated[c], n)
             : interpolateNarrow (s.evenTapsWide.data(), in, interpolated[c], n);
    }
    Colour& a = *stages[0];
    Colour& b = *stages[count - 1];
    const float* in[2] = { a.inputLine.data() + history, b.inputLine.data() + history };
    float* between[2] = { a.betweenLine.data() + history, b.betweenLine.data() + history };
    float* delayed[2] = { a.delayedLine.data() + history, b.delayedLine.data() + history };
    const double* interpolation[2] = { interpolated[0], interpolated[count - 1] };
    const Pair amount = pair (a.harmonicsAmount, b.harmonicsAmount), release = pair (a.envelopeRelease, b.envelopeRelease);
    Pair E = pair (a.E, b.E);
    for (int i = 0; i < n; ++i)
    {
        const Pair k = amount * pair (depth[0][i], depth[1][i]);
        // The even taps sum to 0.5, so the interpolated sample is doubled to full level. It lies
        // 7.5 samples back, just before the input 7 samples back, so the two are taken in time
        // order.
        const Pair twice[2] = { both (2.0) * pair (interpolation[0][i], interpolation[1][i]), pair (in[0][i - 7], in[1][i - 7]) };
        float* const* into[2] = { between, delayed };
        for (int h = 0; h < 2; ++h)
        {
            const Pair v = twice[h];
            const Pair magnitude = absOf (v);
            // The envelope jumps up to a new peak at once, which keeps v / E within -1..1, and
            // falls by the release share. It is updated twice per base sample.
            E = choose (_mm_cmpgt_pd (magnitude.v, E.v), magnitude, E + (magnitude - E) * release);
            // Near silence the quotient is replaced by 0, which also discards the 0 / 0 of an
            // empty envelope.
            const Pair u = choose (_mm_cmpgt_pd (E.v, both (1e-9).v), v / E, both (0.0));
            // For a sine of peak E, u^3 - 0.75 u is a quarter of its third harmonic with no
            // fundamental left. At full depth an amount of 0.16 thus adds a third harmonic of 0.04
            // E.
            const Pair harmonic = Pair { _mm_xor_pd (k.v, _mm_set1_pd (-0.0)) } * E * (u * u * u - both (0.75) * u);
            into[h][0][i] = (float) lane0 (harmonic);
            into[h][1][i] = (float) lane1 (harmonic);
        }
    }
    a.E = lane0 (E);
    if (count == 2)
        b.E = lane1 (E);
    for (int c = 0; c < count; ++c)
    {
        Colour& s = *stages[c];
        // Fills the entries that the last four-wide read takes past the run. They end in lanes
        // that are not stored.
        std::fill_n (between[c] + n, 3, between[c][n - 1]);
        std::fill_n (delayed[c] + n, 3, delayed[c][n - 1]);
        // Only the even taps and the centre of a half-band filter are non-zero.
        wide ? filterDownWide (s.evenTapsWide.data(), between[c], delayed[c], y[c], n)
             : filterDownNarrow (s.evenTapsWide.data(), between[c], delayed[c], y[c], n);
        for (auto* line : { &s.inputLine, &s.betweenLine, &s.delayedLine })
            std::copy_n (line->begin() + n, history, line->begin());
    }
}

void CompressorChannel::Colour::flush() noexcept
{
    // Tails this small are set to 0 before they can decay into denormal numbers.
    if (std::fabs (T) < 1e-15)
        T = 0.0;
    if (std::fabs (E) < 1e-15)
        E = 0.0;
}

// ---------------------------------------------------------------------------------------------
bool CompressorChannel::prepare (const Spec& spec, SideChain chain)
{
    sampleRate = spec.sampleRateHz > 0.0 ? spec.sampleRateHz : 48000.0;
    maxBlock = std::max (1, spec.maxBlockSize);
    // 48 samples at 48000 Hz. At least 1, because the sub-block arithmetic divides by it.
    samplesPerTick = std::max (1, (int) std::lround (0.001 * sampleRate));
    // Takes the mix over its full range of 0..1 in 20 ms.
    mixStep = 1.0 / (0.02 * sampleRate);
    // The largest move per tick, so that the full range of 48 dB takes 20 ms: 48 * 48 / 960 = 2.4
    // dB at 48000 Hz. The ratio glides likewise over its range of 8.5 (1.5 to 10), by 0.425 per
    // tick.
    thresholdGlide = samplesPerTick * 48.0 * mixStep;
    ratioGlide = samplesPerTick * 8.5 * mixStep;
    // Stands until the first tick, which derives the delay from the attack time. An attack of 15
    // ms gives the same 75 ms.
    fadeDelay = 0.075 * sampleRate;
    fadeLength = 0.015 * sampleRate;
    averageCoefficient = 1.0 - std::exp (-1.0 / (0.5 * sampleRate));
    gatedCoefficient = 1.0 - std::exp (-1.0 / (0.4 * sampleRate));
    peakDecay = std::exp (-1.0 / (0.15 * sampleRate));

    // The three extra floats let the four-wide loops read whole vectors at the end of a full
    // block.
    for (auto* buffer : { &sideBuffer, &dryBuffer, &colourBuffer, &gainBuffer, &colourGainBuffer, &mixedBuffer, &wetPlainBuffer })
        buffer->assign ((size_t) maxBlock + 3, 0.0f);

    sideChain.sections = std::clamp (chain.sections, 1, 2);
    // The upper bound keeps the cut-off below half the sample rate, where the design below would
    // break down.
    sideChain.frequencyHz = std::clamp (chain.frequencyHz, 1.0, 0.45 * sampleRate);
    {
        const double w = 2.0 * pi * sideChain.frequencyHz / sampleRate;
        // A second-order high-pass with a Q of 1 / sqrt(2); the coefficients are divided by 1 +
        // alpha. b0 + b1 + b2 is 0, so a constant input does not reach the detector.
        const double alpha = std::sin (w) / std::sqrt (2.0);
        const double c = std::cos (w);
        Section s;
        s.b0 = s.b2 = (1.0 + c) / 2.0 / (1.0 + alpha);
        s.b1 = -(1.0 + c) / (1.0 + alpha);
        s.a1 = -2.0 * c / (1.0 + alpha);
        s.a2 = (1.0 - alpha) / (1.0 + alpha);
        // Both sections get the same design. With one section in use the second is never run.
        sections.fill (s);
    }

    prepared = core.prepare (sampleRate);
    colour.prepare (sampleRate);
    colourStep = 1.0 / (0.015 * sampleRate);
    reset();
    return prepared;
}

void CompressorChannel::reset() noexcept
{
    core.reset();
    colour.clear();
    // Makes the next tick set the colour crossfade straight to its target instead of gliding
    // there.
    colourReady = false;
    colourActive = false;
    for (auto& s : sections)
        s.s1 = s.s2 = 0.0;
    averageReduction = 0.0;
    // A sample count of 0 puts the channel at the start of the grid, so the next sub-block begins
    // with a tick. That tick then takes threshold and ratio without a glide, because ticked is
    // cleared as well.
    sampleCount = samplesSinceReset = 0;
    makeUpDb = gatedReduction = inputPeak = 0.0;
    seedMakeUp = ran = ticked = tracing = false;
    lastBlockGainDb = 0.0f;
}

bool CompressorChannel::wideLanes() noexcept
{
    return haveWideLanes && wideAllowed.load (std::memory_order_relaxed);
}

void CompressorChannel::allowWideLanes (bool wide) noexcept
{
    wideAllowed.store (wide, std::memory_order_relaxed);
}

void CompressorChannel::update (double mixValue) noexcept
{
    // The mix jumps here, without the 20 ms ramp that a change through the block settings gets.
    mix = mixTarget = std::clamp (mixValue, 0.0, 1.0);
    if (mix > 0.0)
    {
        // Makes the next tick start the make-up from the gated reduction. reset clears this flag
        // and the sample count below, so update has to come after a reset to have an effect.
        seedMakeUp = true;
        // Counted as finished: the fade-in is for a compressor that starts from silence.
        samplesSinceReset = std::numeric_limits<std::int64_t>::max() / 4;
    }
}

double CompressorChannel::attackMsFor (int character, int attackIndex) noexcept
{
    return attackTable[std::clamp (character, 0, 4)][std::clamp (attackIndex, 0, 2)];
}

double CompressorChannel::releaseMsFor (int character, int releaseIndex, double averageReductionDb) noexcept
{
    const auto& pair = releasePairs[std::clamp (character, 0, 4)];
    const int r = std::clamp (releaseIndex, 0, 2);
    // Index 0 is the automatic release: an average reduction of 0 dB gives the short time and 6 dB
    // or more the long one. For character 0 at 3 dB this is 80 + 320 * 0.5 = 240 ms.
    const double b = r == 1 ? 0.0 : r == 2 ? 1.0
                                           : std::clamp (averageReductionDb / 6.0, 0.0, 1.0);
    return pair[0] + (pair[1] - pair[0]) * b;
}

void CompressorChannel::tick (int attackIndex, int releaseIndex, int character) noexcept
{
    const bool first = ! ticked;
    if (first)
    {
        threshold = thresholdTarget;
        ratio = ratioTarget;
    }
    else
    {
        // One step of the glide per tick. With 2.4 dB steps a change from -20 to -30 dB takes five
        // ticks.
        threshold += std::clamp (thresholdTarget - threshold, -thresholdGlide, thresholdGlide);
        ratio += std::clamp (ratioTarget - ratio, -ratioGlide, ratioGlide);
    }
    const double releaseMs = releaseMsFor (character, releaseIndex, averageReduction);
    const double attackMs = attackMsFor (character, attackIndex);

    // Characters 0 and 1 use the core alone; 2 to 4 crossfade to the colour stage.
    colourTarget = character >= 2 ? 1.0 : 0.0;
    if (first || ! colourReady)
    {
        colourMix = colourTarget;
        colourReady = true;
    }
    // On a change to character 0 or 1 the colour stage keeps its last configuration while it fades
    // out.
    if (character >= 2)
        colour.configure (character, attackMs, releaseMs, threshold, std::max (ratio, 1.0));

    // The make-up rises with the attack time and falls with the release time.
    makeUpRise = makeUpRiseShare.of (attackMs, sampleRate);
    makeUpFall = makeUpFallShare.of (releaseMs, sampleRate);
    // The longer the attack, the later the fade-in starts: 15 ms gives 3 * 15 + 30 = 75 ms.
    fadeDelay = (3.0 * attackMs + 30.0) * 0.001 * sampleRate;
    if (seedMakeUp)
    {
        makeUpDb = gatedReduction;
        seedMakeUp = false;
    }

    CoreSettings s;
    // Characters 0 and 2 detect the mean square, the others the peak. endBlock picks the measure
    // of the trace by the same rule.
    s.detectorMode = (character == 0 || character == 2) ? 1 : 0;
    s.rmsWindowMs = 10.0;
    s.curveMode = 0;
    s.thresholdDb = threshold;
    s.ratio = ratio;
    s.kneeDb = 8.0;
    s.rangeDb = 60.0;
    s.attackMs = attackMs;
    s.releaseMs = releaseMs;
    const auto& now = core.settings;
    // Applies the settings just when something has moved. The automatic release drifts all the
    // time, so a change of less than 1 ms is left until it adds up.
    if (first || std::fabs (s.thresholdDb - now.thresholdDb) >= 1e-9 || std::fabs (s.ratio - now.ratio) >= 1e-9
        || std::fabs (s.attackMs - now.attackMs) >= 1e-9 || std::fabs (s.releaseMs - now.releaseMs) >= 1.0
        || s.detectorMode != now.detectorMode)
        core.apply (s);
    ticked = true;
}

template <int sectionCount, bool meanSquare>
void CompressorChannel::sideChainLevels (int start, int n) noexcept
{
    // A non-finite input counts as silence in the side chain, so it cannot poison the filter.
    // The filter and the detector are two recursions side by side in one loop.
    const float* dry = dryBuffer.data() + start;
    float* side = sideBuffer.data() + start;
    const auto& f = sections[0];
    const auto& g = sections[1];
    double s1 = f.s1, s2 = f.s2, t1 = g.s1, t2 = g.s2;
    auto& detector = core.detector;
    const float rise = detector.riseCoefficient, fall = detector.fallCoefficient;
    float state = detector.state;
    for (int j = 0; j < n; ++j)
    {
        const double x = finiteOrZero (dry[j]);
        double y = f.b0 * x + s1;
        s1 = f.b1 * x - f.a1 * y + s2;
        s2 = f.b2 * x - f.a2 * y;
        if constexpr (sectionCount == 2)
        {
            const double z = g.b0 * y + t1;
            t1 = g.b1 * y - g.a1 * z + t2;
            t2 = g.b2 * y - g.a2 * z;
            y = z;
        }
        const float filtered = (float) y;
        // Kept before the clamp and the detector: the colour stage runs its own detector on this
        // filtered signal.
        side[j] = filtered;
        // The limit of 1e6 keeps the square at 1e12, far inside the range of a float. A filter
        // output that has become non-finite counts as silence.
        const float clamped = std::isfinite (filtered) ? std::clamp (filtered, -1e6f, 1e6f) : 0.0f;
        const float v = meanSquare ? clamped * clamped : (clamped < 0.0f ? -clamped : clamped);
        // Here the coefficient is the part of the old distance that is kept, the opposite of the
        // shares used elsewhere: 0 would jump to v and 1 would hold the state.
        state = v + (state - v) * (v > state ? rise : fall);
        // Stored as a linear level from index 0 of the piece, while the other buffers are indexed
        // by the position in the block.
        levels[(size_t) j] = meanSquare ? std::sqrt (state) : state;
    }
    sections[0].s1 = s1, sections[0].s2 = s2;
    if constexpr (sectionCount == 2)
        sections[1].s1 = t1, sections[1].s2 = t2;
    detector.state = state;
}

void CompressorChannel::sideChainLevels (int start, int n) noexcept
{
    const bool meanSquare = core.detector.mode == 1;
    if (sideChain.sections == 2)
        meanSquare ? sideChainLevels<2, true> (start, n) : sideChainLevels<2, false> (start, n);
    else
        meanSquare ? sideChainLevels<1, true> (start, n) : sideChainLevels<1, false> (start, n);
}

template <int sectionCount, bool meanSquare>
void CompressorChannel::sideChainLevels (CompressorChannel& a, CompressorChannel& b, int start, int n) noexcept
{
    // Both channels' filters and detectors in lanes, by the operations of the one-channel loop.
    using namespace lanes;
    const float* dryA = a.dryBuffer.data() + start;
    const float* dryB = b.dryBuffer.data() + start;
    float* sideA = a.sideBuffer.data() + start;
    float* sideB = b.sideBuffer.data() + start;
    const auto coefficients = [&] (int k) {
        const auto &p = a.sections[(size_t) k], &q = b.sections[(size_t) k];
        return std::array<Pair, 5> { pair (p.b0, q.b0), pair (p.b1, q.b1), pair (p.b2, q.b2), pair (p.a1, q.a1), pair (p.a2, q.a2) };
    };
    const auto f = coefficients (0), g = coefficients (1);
    Pair s1 = pair (a.sections[0].s1, b.sections[0].s1), s2 = pair (a.sections[0].s2, b.sections[0].s2);
    Pair t1 = pair (a.sections[1].s1, b.sections[1].s1), t2 = pair (a.sections[1].s2, b.sections[1].s2);
    // The upper two lanes are zero and stay so; the channels use lanes 0 and 1.
    const __m128 rise = _mm_setr_ps (a.core.detector.riseCoefficient, b.core.detector.riseCoefficient, 0.0f, 0.0f);
    const __m128 fall = _mm_setr_ps (a.core.detector.fallCoefficient, b.core.detector.fallCoefficient, 0.0f, 0.0f);
    __m128 state = _mm_setr_ps (a.core.detector.state, b.core.detector.state, 0.0f, 0.0f);
    const __m128 sign = _mm_set1_ps (-0.0f), largest = _mm_set1_ps (std::numeric_limits<float>::max());
    const __m128 low = _mm_set1_ps (-1e6f), high = _mm_set1_ps (1e6f);
    for (int j = 0; j < n; ++j)
    {
        const Pair x = pair (finiteOrZero (dryA[j]), finiteOrZero (dryB[j]));
        Pair y = f[0] * x + s1;
        s1 = f[1] * x - f[3] * y + s2;
        s2 = f[2] * x - f[4] * y;
        if constexpr (sectionCount == 2)
        {
            const Pair z = g[0] * y + t1;
            t1 = g[1] * y - g[3] * z + t2;
            t2 = g[2] * y - g[4] * z;
            y = z;
        }
        const __m128 filtered = _mm_cvtpd_ps (y.v);
        _mm_store_ss (sideA + j, filtered);
        _mm_store_ss (sideB + j, _mm_shuffle_ps (filtered, filtered, 1));
        const __m128 magnitude = _mm_andnot_ps (sign, filtered);
        // The mask sets NaN and infinite lanes to 0, as the finite test of the one-channel loop
        // does.
        const __m128 clamped = _mm_and_ps (_mm_cmple_ps (magnitude, largest), _mm_max_ps (low, _mm_min_ps (high, filtered)));
        const __m128 v = meanSquare ? _mm_mul_ps (clamped, clamped) : _mm_andnot_ps (sign, clamped);
        // The blend takes its second operand where the mask is set, so the rise coefficient
        // applies when the new value is above the state.
        const __m128 c = _mm_blendv_ps (fall, rise, _mm_cmpgt_ps (v, state));
        state = _mm_add_ps (v, _mm_mul_ps (_mm_sub_ps (state, v), c));
        const Pair level { _mm_cvtps_pd (meanSquare ? _mm_sqrt_ps (state) : state) };
        a.levels[(size_t) j] = lane0 (level);
        b.levels[(size_t) j] = lane1 (level);
    }
    a.sections[0].s1 = lane0 (s1), a.sections[0].s2 = lane0 (s2);
    b.sections[0].s1 = lane1 (s1), b.sections[0].s2 = lane1 (s2);
    if constexpr (sectionCount == 2)
    {
        a.sections[1].s1 = lane0 (t1), a.sections[1].s2 = lane0 (t2);
        b.sections[1].s1 = lane1 (t1), b.sections[1].s2 = lane1 (t2);
    }
    a.core.detector.state = _mm_cvtss_f32 (state);
    b.core.detector.state = _mm_cvtss_f32 (_mm_shuffle_ps (state, state, 1));
}

// Replaces the linear levels of the piece by target gains in dB, in place.
void CompressorChannel::curve (int n) noexcept
{
    wideLanes() ? curveWide (core, levels.data(), n) : curveNarrow (core, levels.data(), n);
}

void CompressorChannel::followMakeUp (int k, double gain, double dry) noexcept
{
    const double reduction = std::max (0.0, -gain);
    // The ungated average, with a time of 0.5 s. It feeds the automatic release at the next tick.
    averageReduction += (reduction - averageReduction) * averageCoefficient;
    // A linear step bounded by the target, so the mix lands on it exactly. startBlock relies on
    // this when it compares the mix with 0.
    mix = mix < mixTarget ? std::min (mixTarget, mix + mixStep) : std::max (mixTarget, mix - mixStep);
    mixes[(size_t) k] = mix;
    const double magnitude = std::fabs (dry);
    inputPeak = std::isfinite (magnitude) ? std::max (inputPeak * peakDecay, magnitude) : inputPeak * peakDecay;
    // Below the gate level the average holds its value, so the make-up does not drop during a
    // pause in the playing.
    if (inputPeak > gateLevel)
        gatedReduction += (reduction - gatedReduction) * gatedCoefficient;
    // In dB: after a long steady reduction of 6 dB the make-up settles at 6 dB. writeOutput turns
    // the values into factors later.
    makeUpDb += (gatedReduction - makeUpDb) * (makeUpDb < gatedReduction ? makeUpRise : makeUpFall);
    makeUps[(size_t) k] = makeUpDb;
}

// withMakeUp must be false while the colour stage is active, because mixColour then advances the
// make-up with the blended gain. Doing both would step its state twice per sample.
void CompressorChannel::smooth (int start, int n, bool withMakeUp) noexcept
{
    // The gain smoother, and (without the colour stage) the make-up and mix beside it: the
    // steps that depend on the sample before, in order.
    const double rise = core.smoother.riseCoefficient, fall = core.smoother.fallCoefficient;
    const float* dry = dryBuffer.data() + start;
    float* gains = gainBuffer.data() + start;
    // The smoothed gain is kept as the follower's float state sample by sample, so where a
    // block is cut does not change it.
    float g = core.smoother.state;
    for (int k = 0; k < n; ++k)
    {
        const double target = levels[(size_t) k];
        // Compares distances from 0 dB: a target of -12 against -6 is an attack. With a rise
        // coefficient of 0.9 the gain becomes -12 + 6 * 0.9 = -6.6.
        g = (float) (target + (g - target) * (std::fabs (target) > std::fabs (g) ? rise : fall));
        gains[k] = g;
        if (withMakeUp)
            followMakeUp (k, g, dry[k]);
    }
    core.smoother.state = g;
}

// Loads the make-up state of both channels when built and writes it back when destroyed. In
// between, the fields of the channels are out of date, so nothing else may read or advance them
// while an object lives.
struct CompressorChannel::PairMakeUp
{
    // followMakeUp of two channels in lanes, by its operations, so each lane keeps its bits.
    using Pair = lanes::Pair;
    CompressorChannel &a, &b;
    Pair averageShare, gatedShare, decay, gate, makeUpUp, makeUpDown, mixAim, mixMove;
    Pair average, mixNow, peak, gated, makeUp;

    PairMakeUp (CompressorChannel& first, CompressorChannel& second) noexcept : a (first), b (second)
    {
        const auto both2 = [&] (double CompressorChannel::*member) { return lanes::pair (a.*member, b.*member); };
        averageShare = both2 (&CompressorChannel::averageCoefficient), gatedShare = both2 (&CompressorChannel::gatedCoefficient);
        decay = both2 (&CompressorChannel::peakDecay), gate = both2 (&CompressorChannel::gateLevel);
        makeUpUp = both2 (&CompressorChannel::makeUpRise), makeUpDown = both2 (&CompressorChannel::makeUpFall);
        mixAim = both2 (&CompressorChannel::mixTarget), mixMove = both2 (&CompressorChannel::mixStep);
        average = both2 (&CompressorChannel::averageReduction), mixNow = both2 (&CompressorChannel::mix);
        peak = both2 (&CompressorChannel::inputPeak), gated = both2 (&CompressorChannel::gatedReduction);
        makeUp = both2 (&CompressorChannel::makeUpDb);
    }

    void step (int k, Pair gain, Pair dry) noexcept
    {
        using namespace lanes;
        const Pair reduction = maxOf (both (0.0), Pair { _mm_xor_pd (gain.v, _mm_set1_pd (-0.0)) });
        average = average + (reduction - average) * averageShare;
        mixNow = choose (less (mixNow, mixAim), minOf (mixAim, mixNow + mixMove), maxOf (mixAim, mixNow - mixMove));
        a.mixes[(size_t) k] = lane0 (mixNow);
        b.mixes[(size_t) k] = lane1 (mixNow);
        const Pair magnitude = absOf (dry);
        const Pair decayed = peak * decay;
        // The comparison fails for NaN and infinity, and the peak then just decays, as in
        // followMakeUp.
        peak = choose (_mm_cmple_pd (magnitude.v, both (std::numeric_limits<double>::max()).v), maxOf (decayed, magnitude), decayed);
        gated = choose (_mm_cmpgt_pd (peak.v, gate.v), gated + (reduction - gated) * gatedShare, gated);
        makeUp = makeUp + (gated - makeUp) * choose (less (makeUp, gated), makeUpUp, makeUpDown);
        a.makeUps[(size_t) k] = lane0 (makeUp);
        b.makeUps[(size_t) k] = lane1 (makeUp);
    }

    ~PairMakeUp()
    {
        using namespace lanes;
        a.averageReduction = lane0 (average), b.averageReduction = lane1 (average);
        a.mix = lane0 (mixNow), b.mix = lane1 (mixNow);
        a.inputPeak = lane0 (peak), b.inputPeak = lane1 (peak);
        a.gatedReduction = lane0 (gated), b.gatedReduction = lane1 (gated);
        a.makeUpDb = lane0 (makeUp), b.makeUpDb = lane1 (makeUp);
    }
};

template <bool withMakeUp>
void CompressorChannel::smooth (CompressorChannel& a, CompressorChannel& b, int start, int n) noexcept
{
    // Both channels' smoothers (and make-up and mix when asked) in lanes, by the one-channel
    // operations.
    using namespace lanes;
    const float* dryA = a.dryBuffer.data() + start;
    const float* dryB = b.dryBuffer.data() + start;
    float* gainsA = a.gainBuffer.data() + start;
    float* gainsB = b.gainBuffer.data() + start;
    const Pair rise = pair (a.core.smoother.riseCoefficient, b.core.smoother.riseCoefficient);
    const Pair fall = pair (a.core.smoother.fallCoefficient, b.core.smoother.fallCoefficient);
    Pair g = pair (a.core.smoother.state, b.core.smoother.state);
    // Built even without make-up; with no step taken, the destructor writes back the values it
    // loaded.
    PairMakeUp makeUp (a, b);
    for (int k = 0; k < n; ++k)
    {
        const Pair target = pair (a.levels[(size_t) k], b.levels[(size_t) k]);
        const Pair c = choose (_mm_cmpgt_pd (absOf (target).v, absOf (g).v), rise, fall);
        // The gain is rounded to float at each sample before it is fed back, as in the one-channel
        // loop. Keeping the double would let the two forms drift apart.
        const __m128 rounded = _mm_cvtpd_ps ((target + (g - target) * c).v);
        g = { _mm_cvtps_pd (rounded) };
        _mm_store_ss (gainsA + k, rounded);
        _mm_store_ss (gainsB + k, _mm_shuffle_ps (rounded, rounded, 1));
        if constexpr (withMakeUp)
            makeUp.step (k, g, pair (dryA[k], dryB[k]));
    }
    a.core.smoother.state = (float) lane0 (g), b.core.smoother.state = (float) lane1 (g);
}

void CompressorChannel::mixColours (CompressorChannel& a, CompressorChannel& b, int start, int n) noexcept
{
    // mixColour of both channels in lanes, by its operations.
    using namespace lanes;
    const float* dry[2] = { a.dryBuffer.data() + start, b.dryBuffer.data() + start };
    const float* colourOut[2] = { a.colourBuffer.data() + start, b.colourBuffer.data() + start };
    const float* colourGains[2] = { a.colourGainBuffer.data() + start, b.colourGainBuffer.data() + start };
    float* gains[2] = { a.gainBuffer.data() + start, b.gainBuffer.data() + start };
    const Pair target = pair (a.colourTarget, b.colourTarget), step = pair (a.colourStep, b.colourStep);
    Pair weight = pair (a.colourMix, b.colourMix);
    PairMakeUp makeUp (a, b);
    for (int k = 0; k < n; ++k)
    {
        // Moves by at most colourStep per sample, so a full crossfade takes 15 ms.
        weight = choose (less (weight, target), minOf (target, weight + step), maxOf (target, weight - step));
        const Pair wet = pair (a.levels[(size_t) k], b.levels[(size_t) k]);
        const Pair mixed = wet + (pair (colourOut[0][k], colourOut[1][k]) - wet) * weight;
        a.levels[(size_t) k] = lane0 (mixed);
        b.levels[(size_t) k] = lane1 (mixed);
        const Pair core = pair (gains[0][k], gains[1][k]);
        const Pair gain = core + (pair (colourGains[0][k], colourGains[1][k]) - core) * weight;
        const __m128 rounded = _mm_cvtpd_ps (gain.v);
        _mm_store_ss (gains[0] + k, rounded);
        _mm_store_ss (gains[1] + k, _mm_shuffle_ps (rounded, rounded, 1));
        // Passes on the gain before rounding, as mixColour does, so both forms give the make-up
        // the same value.
        makeUp.step (k, gain, pair (dry[0][k], dry[1][k]));
    }
    a.colourMix = lane0 (weight), b.colourMix = lane1 (weight);
}

void CompressorChannel::coreWet (int start, int n, bool active) noexcept
{
    // The core's gain into the piece's wet samples; the colour stage's input.
    const float* dry = dryBuffer.data() + start;
    // Must come after the smoother: it overwrites levels, which held the target gains until now,
    // with the wet samples.
    wideLanes() ? wetWide (dry, gainBuffer.data() + start, levels.data(), n) : wetNarrow (dry, gainBuffer.data() + start, levels.data(), n);
    // The colour stage works in place, so it gets a copy and the dry samples stay intact for the
    // mix and the trace.
    if (active)
        std::copy_n (dry, n, colourBuffer.data() + start);
}

void CompressorChannel::mixColour (int start, int n) noexcept
{
    // The colour stage crossfaded in, and then the make-up and mix.
    const float* dry = dryBuffer.data() + start;
    const float* colourOut = colourBuffer.data() + start;
    const float* colourGains = colourGainBuffer.data() + start;
    float* gains = gainBuffer.data() + start;
    double* wet = levels.data();
    for (int k = 0; k < n; ++k)
    {
        colourMix = colourMix < colourTarget ? std::min (colourTarget, colourMix + colourStep)
                                             : std::max (colourTarget, colourMix - colourStep);
        wet[k] = wet[k] + (colourOut[k] - wet[k]) * colourMix;
        // The gains of core and colour stage are blended in dB with the same weight as the
        // samples. The result serves the make-up, the trace and the reported gain.
        const double gain = gains[k] + (colourGains[k] - (double) gains[k]) * colourMix;
        gains[k] = (float) gain;
        followMakeUp (k, gain, dry[k]);
    }
}

void CompressorChannel::writeOutput (float* buffer, int start, int n, int subBlockStart, const Ramp& ramp) noexcept
{
    // With the ramp resting at 0 the buffer keeps the samples it came with, while the detectors,
    // smoothers and make-up go on running.
    if (! blockWriting)
        return;
    const bool wide = wideLanes();
    // Turns the make-up gains of the piece from dB into factors in place, after the last step that
    // writes them.
    wide ? gainsWide (makeUps.data(), n) : gainsNarrow (makeUps.data(), n);
    // Past the fade-in (the usual case) its weight is 1 throughout.
    const double since = (double) samplesSinceReset;
    const bool traced = trace != nullptr;
    // samplesSinceReset advances at the end of a sub-block, so the distance from its start is
    // added to find the age of this piece.
    const OutputPiece piece { dryBuffer.data() + start, levels.data(), makeUps.data(), mixes.data(), buffer,
                              traced ? mixedBuffer.data() : nullptr, traced ? wetPlainBuffer.data() : nullptr, start, n,
                              subBlockStart, since + (start - subBlockStart) - fadeDelay >= fadeLength, since, fadeDelay,
                              fadeLength, ramp.start, ramp.end, ramp.slope, ramp.count };
    wide ? outputWide (piece) : outputNarrow (piece);
}

void CompressorChannel::finishPiece (float* buffer, int start, int n, int subBlockStart, bool active, const Ramp& ramp) noexcept
{
    coreWet (start, n, active);
    if (active)
    {
        colour.process (colourBuffer.data() + start, sideBuffer.data() + start, n, colourGainBuffer.data() + start);
        mixColour (start, n);
    }
    writeOutput (buffer, start, n, subBlockStart, ramp);
}

void CompressorChannel::finishPieces (CompressorChannel& a, CompressorChannel& b, float* left, float* right, int start, int n,
                                      int subBlockStart, bool activeA, bool activeB, const Ramp& ramp) noexcept
{
    // A shared run needs both colour stages active and with the same steps. Otherwise each channel
    // is finished on its own, by the same operations.
    if (! activeA || ! activeB || ! Colour::sameSteps (a.colour, b.colour))
    {
        a.finishPiece (left, start, n, subBlockStart, activeA, ramp);
        b.finishPiece (right, start, n, subBlockStart, activeB, ramp);
        return;
    }
    a.coreWet (start, n, true);
    b.coreWet (start, n, true);
    Colour::process (a.colour, b.colour, a.colourBuffer.data() + start, b.colourBuffer.data() + start, a.sideBuffer.data() + start,
                     b.sideBuffer.data() + start, n, a.colourGainBuffer.data() + start, b.colourGainBuffer.data() + start);
    mixColours (a, b, start, n);
    a.writeOutput (left, start, n, subBlockStart, ramp);
    b.writeOutput (right, start, n, subBlockStart, ramp);
}

bool CompressorChannel::startBlock (float* buffer, int n, const CompressorSettings& k) noexcept
{
    // A non-finite mix keeps the last target. For threshold and ratio just NaN is ignored, and an
    // infinity goes to the end of the range: minus infinity becomes -48 dB.
    if (std::isfinite (k.mix))
        mixTarget = std::clamp (k.mix, 0.0, 1.0);
    if (! std::isnan (k.thresholdDb))
        thresholdTarget = std::clamp (k.thresholdDb, -48.0, 0.0);
    if (! std::isnan (k.ratio))
        ratioTarget = std::clamp (k.ratio, 1.5, 10.0);

    // Bypass once the mix has ramped down to 0. The first such block resets the channel, which
    // clears ran, and later ones leave at once with the buffer untouched.
    if (mixTarget == 0.0 && mix == 0.0)
    {
        if (ran)
            reset();
        lastBlockGainDb = 0.0f;
        tracing = false;
        return false;
    }
    if (! prepared || buffer == nullptr || n < 1 || n > maxBlock)
        return false;
    ran = true;
    blockWriting = k.ramp.moving || k.ramp.end > 0.0f;
    blockCharacter = std::clamp (k.character, 0, 4);
    // The output overwrites the buffer piece by piece, so filter, mix and trace read from this
    // copy.
    std::copy (buffer, buffer + n, dryBuffer.begin());
    return true;
}

bool CompressorChannel::startSubBlock (const CompressorSettings& k) noexcept
{
    // A block may begin or end in the middle of a tick, so settings are renewed just at grid
    // points. The timing thus does not depend on the block size.
    if (sampleCount % samplesPerTick == 0)
        tick (k.attack, k.release, blockCharacter);
    // Stays active while the crossfade is still on its way to 0.
    const bool active = colourTarget > 0.0 || colourMix > 0.0;
    if (active && ! colourActive)
    {
        colour.clear();
        // Starts the colour stage at the reduction the core has now, so the gain does not jump
        // back to 0 dB when the stage comes in.
        colour.G = std::max (0.0, -(double) core.smoother.state);
    }
    colourActive = active;
    return active;
}

void CompressorChannel::endSubBlock (int length, bool active) noexcept
{
    // Clears a filter state that has become non-finite, so the side chain recovers within one
    // sub-block.
    for (auto& section : sections)
        if (! std::isfinite (section.s1) || ! std::isfinite (section.s2))
            section.s1 = section.s2 = 0.0;
    core.flush();
    if (active)
        colour.flush();
    sampleCount += length;
    samplesSinceReset += length;
}

CompressorChannel::Ramp CompressorChannel::rampFor (const GainRamp::Span& span, int n) noexcept
{
    // The ramp ends within the block even if the span is longer. A span from 0.5 to 1 over 64
    // samples in a block of 256 rises by 0.0078 per sample and then stays at 1. At least 1, to
    // keep the division defined.
    const int count = std::max (1, std::min (n, span.count));
    return { span.start, span.end, (span.end - span.start) / (float) count, count };
}

void CompressorChannel::runBlock (float* buffer, int n, const CompressorSettings& k) noexcept
{
    const Ramp ramp = rampFor (k.ramp, n);
    for (int offset = 0; offset < n;)
    {
        // Ends each sub-block at the next grid point: with 48 samples per tick, 40 of them already
        // used, and n = 128, the lengths are 8, 48, 48 and 24.
        const int length = std::min (n - offset, samplesPerTick - (int) (sampleCount % samplesPerTick));
        const bool active = startSubBlock (k);
        for (int start = offset; start < offset + length; start += runLength)
        {
            const int m = std::min (runLength, offset + length - start);
            sideChainLevels (start, m);
            curve (m);
            smooth (start, m, ! active);
            finishPiece (buffer, start, m, offset, active, ramp);
        }
        endSubBlock (length, active);
        offset += length;
    }
}

void CompressorChannel::endBlock (int n) noexcept
{
    // Reports the gain of the last sample, or 0 dB when the block wrote no output.
    lastBlockGainDb = blockWriting ? gainBuffer[(size_t) n - 1] : 0.0f;
    if (blockWriting && trace != nullptr)
    {
        if (! tracing)
        {
            // The first entry after a pause in recording does not join the one before it.
            trace->restart();
            trace->nextContinues = false;
        }
        trace->feed (dryBuffer.data(), wetPlainBuffer.data(), mixedBuffer.data(), gainBuffer.data(), n,
                     blockCharacter == 0 || blockCharacter == 2);
        tracing = true;
    }
    else
    {
        tracing = false;
    }
}

void CompressorChannel::process (float* buffer, int n, const CompressorSettings& k) noexcept
{
    if (! startBlock (buffer, n, k))
        return;
    runBlock (buffer, n, k);
    endBlock (n);
}

void CompressorChannel::processPair (CompressorChannel& a, CompressorChannel& b, float* left, float* right, int n,
                                     const CompressorSettings& k) noexcept
{
    // Both calls must run, whatever the first returns: each takes in the settings and may reset
    // its channel.
    const bool runA = a.startBlock (left, n, k);
    const bool runB = b.startBlock (right, n, k);
    // In lanes only where both walk the same grid (the second may have started later).
    const bool together = runA && runB && a.samplesPerTick == b.samplesPerTick
                          && a.sampleCount % a.samplesPerTick == b.sampleCount % b.samplesPerTick
                          && a.sideChain.sections == b.sideChain.sections;
    if (! together)
    {
        if (runA)
            a.runBlock (left, n, k);
        if (runB)
            b.runBlock (right, n, k);
    }
    else
    {
        const Ramp ramp = rampFor (k.ramp, n);
        for (int offset = 0; offset < n;)
        {
            const int length = std::min (n - offset, a.samplesPerTick - (int) (a.sampleCount % a.samplesPerTick));
            const bool activeA = a.startSubBlock (k);
            const bool activeB = b.startSubBlock (k);
            for (int start = offset; start < offset + length; start += runLength)
            {
                const int m = std::min (runLength, offset + length - start);
                const bool meanSquare = a.core.detector.mode == 1;
                // The detector mode is a compile-time choice for both lanes at once, so channels
                // in different modes run one by one.
                if (meanSquare != (b.core.detector.mode == 1))
                {
                    a.sideChainLevels (start, m);
                    b.sideChainLevels (start, m);
                }
                else if (a.sideChain.sections == 2)
                    meanSquare ? sideChainLevels<2, true> (a, b, start, m) : sideChainLevels<2, false> (a, b, start, m);
                else
                    meanSquare ? sideChainLevels<1, true> (a, b, start, m) : sideChainLevels<1, false> (a, b, start, m);
                a.curve (m);
                b.curve (m);
                // One channel needs its make-up from the smoother and the other from the colour
                // mix, which the shared form cannot do for each lane separately.
                if (activeA != activeB)
                {
                    a.smooth (start, m, ! activeA);
                    b.smooth (start, m, ! activeB);
                }
                else
                {
                    activeA ? smooth<false> (a, b, start, m) : smooth<true> (a, b, start, m);
                }
                finishPieces (a, b, left, right, start, m, offset, activeA, activeB, ramp);
            }
            a.endSubBlock (length, activeA);
            b.endSubBlock (length, activeB);
            offset += length;
        }
    }
    if (runA)
        a.endBlock (n);
    if (runB)
        b.endBlock (n);
}

// ---------------------------------------------------------------------------------------------
bool Compressor::prepare (const Spec& spec, SideChain chain)
{
    const int count = std::clamp (spec.numChannels, 1, maxChannels);
    bool ok = true;
    for (int c = 0; c < count; ++c)
        ok = channels[(size_t) c].prepare ({ spec.sampleRateHz, spec.maxBlockSize, 1 }, chain) && ok;
    // Makes the next block with two channels start the second one afresh.
    secondRan = false;
    return ok;
}

void Compressor::reset() noexcept
{
    for (auto& c : channels)
        c.reset();
}

void Compressor::update (double mixValue) noexcept
{
    for (auto& c : channels)
        c.update (mixValue);
}

void Compressor::process (BlockView block) noexcept
{
    const int n = block.numSamples();
    if (block.numChannels() < 1)
        return;
    const bool second = block.numChannels() > 1;
    if (second)
    {
        // During blocks with one channel the second got no audio, so its state is stale. It is
        // reset and then set straight to the mix, which also skips the fade-in; the other way
        // round, the reset would undo the update.
        if (! secondRan)
        {
            channels[1].reset();
            channels[1].update (settings.mix);
        }
        CompressorChannel::processPair (channels[0], channels[1], block.channel (0), block.channel (1), n, settings);
    }
    else
    {
        channels[0].process (block.channel (0), n, settings);
    }
    secondRan = second;
}
} // namespace dsp
