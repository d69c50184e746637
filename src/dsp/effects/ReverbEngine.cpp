/*
 * Adds a reverb to the caller's block in place, leaving the dry signal at full level. ReverbEngine
 * turns its settings into targets for CombReverb, high-pass coefficients and a tail estimate. Its
 * process cuts a block into sub-blocks, and each one passes a fading input gate, the combs and
 * all-passes, an optional chorus, the pre-delay and the high-pass before the wet sum. Gate
 * position, write positions, chorus phase and flush counter are shared by both channels, so they
 * move once per sample, not once per channel. Until prepare has succeeded, process refuses the
 * block, since the delay lines get their lengths there.
 */
#include "dsp/effects/ReverbEngine.h"

#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/DspMath.h"
#include "dsp/core/LaneMath.h"
#include "dsp/core/SvfLanes.h"

#include <juce_core/juce_core.h>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp
{
namespace
{
struct TypeVoicing
{
    // These are not final gains. CombReverb::setParameters scales damping and width, and
    // roomSize() first shifts the size by the decay and clamps it.
    float roomSize, damping, width;
};

// "Ambience", "Room", "Hall", "Plate", "Spring", "Modulated", then the fallback.
constexpr TypeVoicing voicings[] = {
    { 0.15f, 0.85f, 0.9f },
    { 0.35f, 0.5f, 0.8f },
    { 0.85f, 0.3f, 1.0f },
    { 0.6f, 0.15f, 1.0f },
    { 0.25f, 0.7f, 0.45f },
    { 0.7f, 0.25f, 1.0f },
    { 0.35f, 0.5f, 1.0f },
};

// An index outside 0 .. typeCount - 1 gets the entry at typeCount, so the table needs one entry
// more than there are types, with the fallback last.
const TypeVoicing& voicingOf (int type) noexcept
{
    return voicings[type >= 0 && type < ReverbEngine::typeCount ? type : ReverbEngine::typeCount];
}

// Loop lengths at 44.1 kHz.
constexpr int combTuning[CombReverb::combCount] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr int allpassTuning[CombReverb::allpassCount] = { 556, 441, 341, 225 };
// Added to every loop of the second channel, so that the two channels, fed the same input, ring
// differently: the first comb is 1116 samples on the left and 1139 on the right at 44.1 kHz.
constexpr int stereoSpread = 23;

// Cuts a dying feedback value to an exact zero, so the loops fall silent instead of running on
// through denormal numbers. A NaN fails the comparison and is passed on unchanged.
float cleaned (float x) noexcept
{
    return std::fabs (x) < 1e-15f ? 0.0f : x;
}

// finiteOrZero in each of four lanes.
__m128 finiteLanes (__m128 x) noexcept
{
    // Clearing the sign bit leaves the magnitude. Neither infinity nor NaN compares as less than
    // infinity, so the mask turns both into zero.
    return _mm_and_ps (x, _mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), x), _mm_set1_ps (std::numeric_limits<float>::infinity())));
}

// cleaned in each of four lanes.
__m128 cleanedLanes (__m128 x) noexcept
{
    return _mm_andnot_ps (_mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), x), _mm_set1_ps (1e-15f)), x);
}

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

// ---------------------------------------------------------------------------------------------
void LinearSmoother::setTarget (float newTarget) noexcept
{
    // Repeating the same target must not restart the countdown: a caller that sets its parameters
    // for every block would otherwise keep stretching the ramp.
    if (juce::approximatelyEqual (newTarget, target))
        return;
    target = newTarget;
    if (steps > 0)
    {
        countdown = steps;
        // The ramp starts from the current value, so a new target in mid-ramp bends the line
        // without a jump and takes the full number of steps again.
        step = (target - current) / (float) steps;
    }
    else
    {
        current = target;
    }
}

void LinearSmoother::level() noexcept
{
    current = target;
    countdown = 0;
}

// Adds one step per call, except that the last call assigns the target, so rounding from the
// additions does not remain. From 0 to 1 in 4 steps it returns 0.25, 0.5, 0.75 and then exactly 1.
float LinearSmoother::next() noexcept
{
    if (countdown <= 0)
        return target;
    if (--countdown == 0)
        current = target;
    else
        current += step;
    return current;
}

// Moves as far as n calls of next would, apart from rounding: with 441 steps left, skipping 100
// leaves 341, and skipping 441 or more lands on the target.
void LinearSmoother::skip (int n) noexcept
{
    if (n >= countdown)
    {
        if (countdown > 0)
            current = target;
        countdown = 0;
        return;
    }
    countdown -= n;
    current += step * (float) n;
}

// ---------------------------------------------------------------------------------------------
bool CombReverb::setSampleRate (double sampleRateHz)
{
    prepared = false;
    // The range test is negated so that a NaN rate is refused too. A refusal returns before any
    // loop is resized.
    if (! (sampleRateHz >= 1000.0 && sampleRateHz <= 768000.0))
        return false;
    sampleRate = sampleRateHz;
    const long long f = (long long) sampleRateHz;
    for (int c = 0; c < 2; ++c)
    {
        const int spread = c == 0 ? 0 : stereoSpread;
        for (int i = 0; i < combCount; ++i)
        {
            auto& comb = combs[(size_t) c][(size_t) i];
            // Lengths scale from 44.1 kHz and round down: 1116 becomes 1214 at 48 kHz. At 1000 Hz
            // the shortest all-pass has only 5 slots, which then bounds the runs in process. The
            // assignment may allocate, so this belongs to preparation, not to audio processing.
            comb.buffer.assign ((size_t) std::max (1LL, (combTuning[i] + spread) * f / 44100), 0.0f);
            comb.position = 0;
            comb.store = 0.0f;
        }
        for (int j = 0; j < allpassCount; ++j)
        {
            auto& allpass = allpasses[(size_t) c][(size_t) j];
            allpass.buffer.assign ((size_t) std::max (1LL, (allpassTuning[j] + spread) * f / 44100), 0.0f);
            allpass.position = 0;
        }
    }
    levelSmoothers();
    prepared = true;
    return true;
}

// Sets ramps of 10 ms, 480 steps at 48 kHz, and jumps each value to its target. Parameters set
// before this call therefore apply at once, while those set after it glide.
void CombReverb::levelSmoothers() noexcept
{
    const int steps = (int) std::floor (0.01 * sampleRate);
    for (auto* s : { &damping, &feedback, &wet1, &wet2 })
    {
        s->steps = steps;
        s->level();
    }
}

// The two wet gains sum to 1: a width of 0.8 gives 0.9 of a channel's own side and 0.1 of the
// other, and a width of 1 gives no crossing. Feedback is 0.7 plus 0.28 of the size, so 0.35 gives
// 0.798; a size below 1 keeps it under 0.98 and the loops decay.
void CombReverb::setParameters (float roomSize, float dampingAmount, float width) noexcept
{
    wet1.setTarget ((width + 1.0f) * 0.5f);
    wet2.setTarget ((1.0f - width) * 0.5f);
    damping.setTarget (dampingAmount * 0.4f);
    feedback.setTarget (roomSize * 0.28f + 0.7f);
}

// Empties one channel's loops and filter memories and leaves the smoothers alone, because both
// channels share them.
void CombReverb::clearChannel (int channel) noexcept
{
    if (channel < 0 || channel > 1)
        return;
    for (auto& comb : combs[(size_t) channel])
    {
        std::fill (comb.buffer.begin(), comb.buffer.end(), 0.0f);
        comb.position = 0;
        comb.store = 0.0f;
    }
    for (auto& allpass : allpasses[(size_t) channel])
    {
        std::fill (allpass.buffer.begin(), allpass.buffer.end(), 0.0f);
        allpass.position = 0;
    }
}

namespace
{
// Four combs of a channel over a run no longer than any loop (each slot is read, then written,
// once), interleaved so that their feedback chains overlap; their outputs are added to sum
// in comb order.
void runFourCombs (CombReverb::Comb* combs, const float* input, const float* damp, const float* feedback, float* sum,
                   int n) noexcept
{
    float* line[4];
    int left[4];
    float store[4];
    for (int j = 0; j < 4; ++j)
    {
        line[j] = combs[j].buffer.data() + combs[j].position;
        left[j] = (int) combs[j].buffer.size() - combs[j].position;
        store[j] = combs[j].store;
    }
    for (int k = 0; k < n;)
    {
        // Up to the nearest end of a loop, then that loop starts over.
        const int end = k + std::min ({ n - k, left[0], left[1], left[2], left[3] });
        float *l0 = line[0], *l1 = line[1], *l2 = line[2], *l3 = line[3];
        // The four combs in the four lanes of one vector: each lane the operations of its comb.
        __m128 s = _mm_loadu_ps (store);
        for (int i = k; i < end; ++i)
        {
            // The four old outputs are taken before the writes below replace them in the same
            // slots.
            const float o0 = *l0, o1 = *l1, o2 = *l2, o3 = *l3;
            const __m128 o = _mm_setr_ps (o0, o1, o2, o3);
            // A one-pole low-pass inside the loop: damp is the share of the previous filter value
            // that is kept. Higher damping therefore makes the high frequencies die away faster on
            // each pass.
            s = cleanedLanes (_mm_add_ps (_mm_mul_ps (o, _mm_set1_ps (1.0f - damp[i])), _mm_mul_ps (s, _mm_set1_ps (damp[i]))));
            const __m128 w = cleanedLanes (_mm_add_ps (_mm_set1_ps (input[i]), _mm_mul_ps (s, _mm_set1_ps (feedback[i]))));
            *l0++ = _mm_cvtss_f32 (w);
            *l1++ = _mm_cvtss_f32 (_mm_shuffle_ps (w, w, 1));
            *l2++ = _mm_cvtss_f32 (_mm_shuffle_ps (w, w, 2));
            *l3++ = _mm_cvtss_f32 (_mm_shuffle_ps (w, w, 3));
            // Added one after another, not as a separate sum of four: float rounding depends on
            // the order, and the eight-lane path adds in this order too. The second group of four
            // continues from the first group's sum.
            sum[i] = sum[i] + o0 + o1 + o2 + o3;
        }
        _mm_storeu_ps (store, s);
        line[0] = l0, line[1] = l1, line[2] = l2, line[3] = l3;
        for (int j = 0; j < 4; ++j)
        {
            left[j] -= end - k;
            if (left[j] == 0)
            {
                line[j] = combs[j].buffer.data();
                left[j] = (int) combs[j].buffer.size();
            }
        }
        k = end;
    }
    for (int j = 0; j < 4; ++j)
    {
        combs[j].position = (int) combs[j].buffer.size() - left[j];
        if (combs[j].position == (int) combs[j].buffer.size())
            combs[j].position = 0;
        combs[j].store = store[j];
    }
}

// A channel's eight combs over a run, summed in comb order from zero.
void runCombs (std::array<CombReverb::Comb, CombReverb::combCount>& combs, const float* input, const float* damp,
               const float* feedback, float* sum, int n) noexcept
{
    // The two calls below cover combs 0..3 and 4..7, so another comb count would need a different
    // split.
    static_assert (CombReverb::combCount == 8);
    std::fill (sum, sum + n, 0.0f);
    runFourCombs (combs.data(), input, damp, feedback, sum, n);
    runFourCombs (combs.data() + 4, input, damp, feedback, sum, n);
}

// An all-pass over a run no longer than its loop: each slot is read, then written, once, so
// a stretch up to the loop's end goes several samples at a time. `front` runs the start of a
// stretch (the loop's slots, the samples, the stretch's length) and says how many it did.
template <typename Front>
void runAllpass (CombReverb::Allpass& allpass, float* x, int n, Front front) noexcept
{
    float* const buffer = allpass.buffer.data();
    const int size = (int) allpass.buffer.size();
    int position = allpass.position;
    for (int k = 0; k < n;)
    {
        const int stretch = std::min (n - k, size - position);
        // The vector part does whole groups and this loop finishes the stretch: for 10 samples
        // FourAtATime returns 8 and two are left here.
        for (int m = front (buffer + position, x + k, stretch); m < stretch; ++m)
        {
            const float out = buffer[position + m];
            // The slot must be written before the sample is overwritten, because both results need
            // the input. With 0.4 in the slot and an input of 1.0, the slot becomes 1.2 and the
            // output is -0.6.
            buffer[position + m] = cleaned (x[k + m] + out * 0.5f);
            x[k + m] = out - x[k + m];
        }
        k += stretch;
        position += stretch;
        if (position >= size)
            position = 0;
    }
    allpass.position = position;
}

// The all-pass's steps four samples at a time.
struct FourAtATime
{
    int operator() (float* buffer, float* x, int stretch) const noexcept
    {
        int m = 0;
        for (; m + 3 < stretch; m += 4)
        {
            // Both vectors are loaded before either store, so the four samples see the old slots
            // and the old input, as in the one-sample loop.
            const __m128 out = _mm_loadu_ps (buffer + m), in = _mm_loadu_ps (x + m);
            _mm_storeu_ps (buffer + m, cleanedLanes (_mm_add_ps (in, _mm_mul_ps (out, _mm_set1_ps (0.5f)))));
            _mm_storeu_ps (x + m, _mm_sub_ps (out, in));
        }
        return m;
    }
};

// cleaned in each of eight lanes.
__attribute__ ((target ("avx2"))) inline __m256 cleanedWide (__m256 x) noexcept
{
    // The ordered comparison is false for NaN, so a NaN stays a NaN here as it does in cleaned.
    return _mm256_andnot_ps (_mm256_cmp_ps (_mm256_andnot_ps (_mm256_set1_ps (-0.0f), x), _mm256_set1_ps (1e-15f), _CMP_LT_OQ), x);
}

// One sample of eight combs, one per lane: the loop outputs read from, and the new inputs
// written to, slot o of each line; the filter stores s come back.
__attribute__ ((target ("avx2"), always_inline)) inline __m256 combStep (float* const* l, int o, __m256 s, __m256 keep,
                                                                         __m256 pass, __m256 in, __m256 gain) noexcept
{
    // The caller must have summed these outputs already, since the stores below replace them. The
    // eight slots lie in eight separate buffers, hence the gathering and storing lane by lane.
    const __m256 out = _mm256_setr_ps (l[0][o], l[1][o], l[2][o], l[3][o], l[4][o], l[5][o], l[6][o], l[7][o]);
    s = cleanedWide (_mm256_add_ps (_mm256_mul_ps (out, pass), _mm256_mul_ps (s, keep)));
    const __m256 w = cleanedWide (_mm256_add_ps (in, _mm256_mul_ps (s, gain)));
    const __m128 low = _mm256_castps256_ps128 (w), high = _mm256_extractf128_ps (w, 1);
    _mm_store_ss (l[0] + o, low);
    _mm_store_ss (l[1] + o, _mm_shuffle_ps (low, low, 1));
    _mm_store_ss (l[2] + o, _mm_shuffle_ps (low, low, 2));
    _mm_store_ss (l[3] + o, _mm_shuffle_ps (low, low, 3));
    _mm_store_ss (l[4] + o, high);
    _mm_store_ss (l[5] + o, _mm_shuffle_ps (high, high, 1));
    _mm_store_ss (l[6] + o, _mm_shuffle_ps (high, high, 2));
    _mm_store_ss (l[7] + o, _mm_shuffle_ps (high, high, 3));
    return s;
}

// Rows of eight become columns: lane j of r[t] afterwards is lane t of r[j] before.
__attribute__ ((target ("avx2"), always_inline)) inline void transpose (__m256 (&r)[8]) noexcept
{
    // Works in three stages: neighbouring rows are interleaved, then pairs of values joined, then
    // 128-bit halves exchanged. A transpose undoes itself, so combEight calls the same function to
    // turn the rows back.
    __m256 t[8], u[8];
    for (int i = 0; i < 8; i += 2)
    {
        t[i] = _mm256_unpacklo_ps (r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_ps (r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4)
    {
        u[i] = _mm256_shuffle_ps (t[i], t[i + 2], 0x44);
        u[i + 1] = _mm256_shuffle_ps (t[i], t[i + 2], 0xee);
        u[i + 2] = _mm256_shuffle_ps (t[i + 1], t[i + 3], 0x44);
        u[i + 3] = _mm256_shuffle_ps (t[i + 1], t[i + 3], 0xee);
    }
    for (int i = 0; i < 4; ++i)
    {
        r[i] = _mm256_permute2f128_ps (u[i], u[i + 4], 0x20);
        r[i + 4] = _mm256_permute2f128_ps (u[i], u[i + 4], 0x31);
    }
}

// Eight samples of eight combs from slot o on: the rows of the lines are read and summed in
// comb order, turned so that each vector holds one sample of every comb, run through the
// recursions, turned back and written.
__attribute__ ((target ("avx2"), always_inline)) inline __m256 combEight (float* const* l, int o, __m256 s, const float* damp,
                                                                          const float* input, const float* feedback,
                                                                          float* sum) noexcept
{
    __m256 r[8];
    for (int j = 0; j < 8; ++j)
        r[j] = _mm256_loadu_ps (l[j] + o);
    // Starts from zero like the one-sample loop in runCombsWide, so a first output of -0 gives the
    // same sum there and here. The sum is taken before the recursion replaces the rows.
    __m256 a = _mm256_add_ps (_mm256_setzero_ps(), r[0]);
    for (int j = 1; j < 8; ++j)
        a = _mm256_add_ps (a, r[j]);
    _mm256_storeu_ps (sum, a);
    transpose (r);
    // Each step needs the filter values of the step before, so time cannot be spread over lanes.
    // The lanes hold the eight combs instead, and the eight samples follow in order.
    for (int t = 0; t < 8; ++t)
    {
        s = cleanedWide (_mm256_add_ps (_mm256_mul_ps (r[t], _mm256_set1_ps (1.0f - damp[t])), _mm256_mul_ps (s, _mm256_set1_ps (damp[t]))));
        r[t] = cleanedWide (_mm256_add_ps (_mm256_set1_ps (input[t]), _mm256_mul_ps (s, _mm256_set1_ps (feedback[t]))));
    }
    transpose (r);
    for (int j = 0; j < 8; ++j)
        _mm256_storeu_ps (l[j] + o, r[j]);
    return s;
}

// The eight combs of each channel in the eight lanes of one vector, both channels' recursions
// side by side, over a run no longer than any loop; each lane does its comb's float steps. The
// sums read a stretch before it is written, eight samples at a time, adding in comb order.
template <int channels>
__attribute__ ((target ("avx2"))) void runCombsWide (std::array<std::array<CombReverb::Comb, CombReverb::combCount>, 2>& combs,
                                                     const float* input, const float* damp, const float* feedback,
                                                     float* const* sums, int n) noexcept
{
    static_assert (CombReverb::combCount == 8);
    float* line[channels][8];
    int left[channels][8];
    __m256 store[channels];
    for (int c = 0; c < channels; ++c)
    {
        alignas (32) float s[8];
        for (int j = 0; j < 8; ++j)
        {
            auto& comb = combs[(size_t) c][(size_t) j];
            line[c][j] = comb.buffer.data() + comb.position;
            left[c][j] = (int) comb.buffer.size() - comb.position;
            s[j] = comb.store;
        }
        store[c] = _mm256_load_ps (s);
    }
    for (int k = 0; k < n;)
    {
        // Up to the nearest end of a loop, then that loop starts over.
        int stretch = n - k;
        // The stretch is set by the comb closest to its end in either channel. If one comb is 20
        // slots from its end, a run of 64 splits into 20 and 44: two groups of eight and four
        // single samples, then five groups and four.
        for (int c = 0; c < channels; ++c)
            for (int j = 0; j < 8; ++j)
                stretch = std::min (stretch, left[c][j]);
        const int end = k + stretch;
        // With one channel the second value is only a copy of the first, which keeps the index in
        // range; the branches for two channels are compiled out.
        __m256 s0 = store[0], s1 = store[channels - 1];
        int i = k;
        for (; i + 8 <= end; i += 8)
        {
            // The line pointers stay at the start of the stretch, so they take the offset i - k,
            // while the input, smoother values and sums are indexed from the start of the run.
            s0 = combEight (line[0], i - k, s0, damp + i, input + i, feedback + i, sums[0] + i);
            if constexpr (channels == 2)
                s1 = combEight (line[1], i - k, s1, damp + i, input + i, feedback + i, sums[1] + i);
        }
        for (; i < end; ++i)
        {
            const int o = i - k;
            for (int c = 0; c < channels; ++c)
            {
                // The sum has to come before combStep, which writes the new inputs into the very
                // slots read here.
                float a = 0.0f;
                for (int j = 0; j < 8; ++j)
                    a = a + line[c][j][o];
                sums[c][i] = a;
            }
            const __m256 keep = _mm256_set1_ps (damp[i]), pass = _mm256_set1_ps (1.0f - damp[i]);
            const __m256 in = _mm256_set1_ps (input[i]), gain = _mm256_set1_ps (feedback[i]);
            s0 = combStep (line[0], o, s0, keep, pass, in, gain);
            if constexpr (channels == 2)
                s1 = combStep (line[channels - 1], o, s1, keep, pass, in, gain);
        }
        store[0] = s0;
        if constexpr (channels == 2)
            store[1] = s1;
        for (int c = 0; c < channels; ++c)
            for (int j = 0; j < 8; ++j)
            {
                line[c][j] += stretch;
                left[c][j] -= stretch;
                if (left[c][j] == 0)
                {
                    auto& comb = combs[(size_t) c][(size_t) j];
                    line[c][j] = comb.buffer.data();
                    left[c][j] = (int) comb.buffer.size();
                }
            }
        k = end;
    }
    for (int c = 0; c < channels; ++c)
    {
        alignas (32) float s[8];
        _mm256_store_ps (s, store[c]);
        for (int j = 0; j < 8; ++j)
        {
            auto& comb = combs[(size_t) c][(size_t) j];
            // A comb that reached its end had its remaining count refilled above, so the count is
            // at least 1 and the position stays within 0 .. size - 1.
            comb.position = (int) comb.buffer.size() - left[c][j];
            comb.store = s[j];
        }
    }
}

// The all-pass's steps eight samples at a time.
struct EightAtATime
{
    __attribute__ ((target ("avx2"))) int operator() (float* buffer, float* x, int stretch) const noexcept
    {
        int m = 0;
        for (; m + 7 < stretch; m += 8)
        {
            const __m256 out = _mm256_loadu_ps (buffer + m), in = _mm256_loadu_ps (x + m);
            _mm256_storeu_ps (buffer + m, cleanedWide (_mm256_add_ps (in, _mm256_mul_ps (out, _mm256_set1_ps (0.5f)))));
            _mm256_storeu_ps (x + m, _mm256_sub_ps (out, in));
        }
        return m;
    }
};

// Asked once while the program's static objects are set up; process then just reads the flag. Only
// the functions marked with the avx2 target use those instructions, so they must be reached solely
// through this test.
const bool haveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();

// The smoother's next n values; a settled one gives its target throughout.
void nextValues (LinearSmoother& s, float* out, int n) noexcept
{
    if (s.countdown <= 0)
        std::fill (out, out + n, s.target);
    else
        for (int k = 0; k < n; ++k)
            out[k] = s.next();
}
} // namespace

void CombReverb::process (float* left, float* right, int numSamples) noexcept
{
    // Comb by comb over runs, each shorter than every loop, so no sample of a run hears
    // another's write: the same sums as sample by sample.
    constexpr int runLength = 64;
    // The run length is the shortest loop of either channel, at most 64 because the local arrays
    // hold that many. At 48 kHz the shortest loop has 244 slots and runs are 64 long; at 1000 Hz
    // they are 5 long.
    int shortest = runLength;
    for (int c = 0; c < 2; ++c)
    {
        for (const auto& comb : combs[(size_t) c])
            shortest = std::min (shortest, (int) comb.buffer.size());
        for (const auto& allpass : allpasses[(size_t) c])
            shortest = std::min (shortest, (int) allpass.buffer.size());
    }
    // Loops that have not been given a length yet are empty. Going on would never advance the run,
    // so the audio is left as it is.
    if (shortest <= 0)
        return;
    for (int start = 0; start < numSamples; start += shortest)
    {
        const int n = std::min (shortest, numSamples - start);
        float* const l = left + start;
        float* const r = right != nullptr ? right + start : nullptr;
        float damp[runLength], fb[runLength], input[runLength], outL[runLength], outR[runLength];
        nextValues (damping, damp, n);
        nextValues (feedback, fb, n);
        // Both channels' combs hear the same single input, the sum of left and right. The stereo
        // picture comes from the different loop lengths and the crossing gains at the end.
        if (r == nullptr)
            for (int k = 0; k < n; ++k)
                input[k] = l[k] * inputGain;
        else
            for (int k = 0; k < n; ++k)
                input[k] = (l[k] + r[k]) * inputGain;
        float* const sums[] = { outL, outR };
        const int channels = r == nullptr ? 1 : 2;
        if (haveAvx2)
        {
            if (channels == 1)
                runCombsWide<1> (combs, input, damp, fb, sums, n);
            else
                runCombsWide<2> (combs, input, damp, fb, sums, n);
            // The combs ran in parallel on the input, while the all-passes run in series, each
            // working in place on the result of the one before.
            for (int c = 0; c < channels; ++c)
                for (auto& allpass : allpasses[(size_t) c])
                    runAllpass (allpass, sums[c], n, EightAtATime {});
        }
        else
        {
            for (int c = 0; c < channels; ++c)
            {
                runCombs (combs[(size_t) c], input, damp, fb, sums[c], n);
                for (auto& allpass : allpasses[(size_t) c])
                    runAllpass (allpass, sums[c], n, FourAtATime {});
            }
        }
        float w1[runLength], w2[runLength];
        nextValues (wet1, w1, n);
        // One channel has no other side to mix in, so only wet1 is applied and the wet2 smoother
        // stays where it is.
        if (r == nullptr)
        {
            for (int k = 0; k < n; ++k)
                l[k] = outL[k] * w1[k];
            continue;
        }
        nextValues (wet2, w2, n);
        for (int k = 0; k < n; ++k)
        {
            l[k] = w2[k] * outR[k] + w1[k] * outL[k];
            r[k] = w1[k] * outR[k] + w2[k] * outL[k];
        }
    }
}

// ---------------------------------------------------------------------------------------------
ReverbEngine::ReverbEngine()
{
    // The tail length is ready from the default settings even before prepare.
    updateTail();
}

bool ReverbEngine::prepare (const Spec& spec)
{
    const double sampleRateHz = spec.sampleRateHz;
    const int blockSize = spec.maxBlockSize, numChannels = spec.numChannels;
    // Cleared before the checks, so a refused spec leaves the engine refusing to process, even if
    // an earlier prepare had succeeded.
    prepared = false;
    if (! (sampleRateHz >= 1000.0 && sampleRateHz <= 768000.0) || blockSize <= 0 || numChannels < 1 || numChannels > 2)
        return false;
    sampleRate = sampleRateHz;
    channelCount = numChannels;
    // Work and wet buffers get this length, and process cuts longer blocks into pieces of it.
    limit = std::min (blockSize, maxBlock);
    highpass.prepare (sampleRate, 2);
    highpass.reset();
    updateFilter();
    // This must come before the core's setSampleRate, which levels the smoothers: the type's
    // values then hold from the first sample instead of gliding in over 10 ms.
    applyType();
    core.setSampleRate (sampleRate);
    core.clearChannel (0);
    core.clearChannel (1);
    for (int c = 0; c < 2; ++c)
    {
        work[(size_t) c].assign ((size_t) limit, 0.0f);
        wet[(size_t) c].assign ((size_t) limit, 0.0f);
        // Room for the longest pre-delay of 100 ms with slots to spare: 4808 at 48 kHz for a delay
        // of at most 4800. The chorus line's 20 ms likewise exceed its furthest read, 15 ms back.
        preDelayLines[(size_t) c].assign ((size_t) std::ceil (0.1 * sampleRate) + 8, 0.0f);
        modulationLines[(size_t) c].assign ((size_t) std::ceil (0.02 * sampleRate) + 8, 0.0f);
    }
    used = {};
    preDelayWrite = modulationWrite = 0;
    phase = 0.0f;
    flushCounter = 0;
    lastLength = 0;
    started = false;
    cleared = true;
    // The gate fades over 5 ms, 240 samples at 48 kHz. At least one sample is needed for the
    // division below.
    rampLength = std::max (1, (int) (0.005 * sampleRate + 0.5));
    rampStep = 1.0f / (float) rampLength;
    prepared = true;
    return true;
}

// Empties one channel while the other may still be playing, so the shared write positions and the
// chorus phase are not touched. The used mark is dropped so that process does not clear the same
// channel again for every block.
void ReverbEngine::clearChannel (int c) noexcept
{
    core.clearChannel (c);
    highpass.ic1[(size_t) c] = highpass.ic2[(size_t) c] = 0.0f;
    std::fill (preDelayLines[(size_t) c].begin(), preDelayLines[(size_t) c].end(), 0.0f);
    std::fill (modulationLines[(size_t) c].begin(), modulationLines[(size_t) c].end(), 0.0f);
    used[(size_t) c] = 0;
}

void ReverbEngine::reset() noexcept
{
    // Done even when the buffers are already clear, because setters may have moved the targets
    // since. Clearing started lets the next sub-block take the gate's position without a fade.
    core.levelSmoothers();
    started = false;
    if (cleared)
        return;
    cleared = true;
    core.clearChannel (0);
    core.clearChannel (1);
    highpass.reset();
    flushCounter = 0;
    for (int c = 0; c < 2; ++c)
    {
        std::fill (preDelayLines[(size_t) c].begin(), preDelayLines[(size_t) c].end(), 0.0f);
        std::fill (modulationLines[(size_t) c].begin(), modulationLines[(size_t) c].end(), 0.0f);
    }
    preDelayWrite = modulationWrite = 0;
    phase = 0.0f;
}

void ReverbEngine::setType (float value) noexcept
{
    if (! std::isfinite (value))
        return;
    // Clamped as a float before the conversion, since a huge value would not fit an int. A value
    // of 2.6 selects type 3.
    const int index = (int) std::clamp (std::nearbyint (value), 0.0f, (float) (typeCount - 1));
    if (index == type)
        return;
    type = index;
    applyType();
}

void ReverbEngine::setMixPercent (float percent) noexcept
{
    if (std::isfinite (percent))
        wetLevel = std::clamp (percent * 0.01f, 0.0f, 1.0f);
}

void ReverbEngine::setDecay (float value) noexcept
{
    if (! std::isfinite (value))
        return;
    value = std::clamp (value, 0.5f, 2.0f);
    if (juce::approximatelyEqual (value, decay))
        return;
    decay = value;
    applyType();
}

void ReverbEngine::setPreDelayMs (float ms) noexcept
{
    if (! std::isfinite (ms))
        return;
    ms = std::clamp (ms, 0.0f, 100.0f);
    if (juce::approximatelyEqual (ms, preDelayMs))
        return;
    preDelayMs = ms;
    updateTail();
}

void ReverbEngine::setHighpassHz (float hz) noexcept
{
    if (! std::isfinite (hz) || juce::approximatelyEqual (hz, highpassHz))
        return;
    // Stored as asked; updateFilter limits it against the sample rate, so the request still counts
    // after a prepare at another rate.
    highpassHz = hz;
    updateFilter();
}

// The core keeps its ringing loops and glides to the new values, so a tail in progress continues
// under the new type.
void ReverbEngine::applyType() noexcept
{
    updateTail();
    const auto& v = voicingOf (type);
    core.setParameters (roomSize(), v.damping, v.width);
}

// Doubling the decay adds 0.25 and halving it takes 0.25 away: a size of 0.35 becomes 0.6 or 0.1.
// The clamp matters at the ends, as 0.85 at decay 2 would be 1.1 and is held at 0.98, which keeps
// the loop gain below 1.
float ReverbEngine::roomSize() const noexcept
{
    return std::clamp ((float) (voicingOf (type).roomSize + 0.25 * dsp::log2 (decay)), 0.05f, 0.98f);
}

// Counts the passes until the loop gain has fallen to 0.001, or -60 dB, adds one, and multiplies
// by the longest comb loop, (1617 + 23) / 44100 s. A size of 0.35 gives a gain of 0.798, about
// 30.6 passes and 1.18 s, plus the pre-delay. A gain of 1 would divide by zero.
void ReverbEngine::updateTail() noexcept
{
    const double loopGain = roomSize() * 0.28 + 0.7;
    tailSeconds = (float) ((dsp::log2 (0.001) / dsp::log2 (loopGain) + 1.0) * 0.037188208616780044 + preDelayMs * 0.001);
}

// A view into the engine's buffer, not a copy, so the next process call overwrites it. It covers
// the last sub-block only, and is empty after a block without channels.
std::span<const float> ReverbEngine::lastWet (int channel) const noexcept
{
    if (channel < 0 || channel > 1)
        return {};
    const auto& w = wet[(size_t) channel];
    return { w.data(), (size_t) std::clamp (lastLength, 0, (int) w.size()) };
}

void ReverbEngine::updateFilter() noexcept
{
    // The corner stays below half the sample rate, where the tangent grows without bound.
    const double f = std::min (0.49 * sampleRate, std::max (1.0, (double) highpassHz));
    const double g = dsp::tan (3.141592653589793 * f / sampleRate);
    const double k = 1.4142271248762552;
    highpass.a1 = 1.0 / ((k + g) * g + 1.0);
    highpass.a2 = highpass.a1 * g;
    highpass.a3 = highpass.a2 * g;
    // The output is the input minus the scaled band-pass and the low-pass parts, which leaves the
    // high-pass. The filter's states are not touched, so a moved corner carries on from them.
    highpass.m0 = 1.0;
    highpass.m1 = -k;
    highpass.m2 = -1.0;
}

// The costlier setters return early on an unchanged value, so calling this for every block is
// cheap. A non-finite number leaves the earlier value in force.
void ReverbEngine::setSettings (const Settings& s) noexcept
{
    setType (s.type);
    setMixPercent (s.mixPercent);
    setDecay (s.decay);
    setPreDelayMs (s.preDelayMs);
    setHighpassHz (s.highpassHz);
    feed = s.feed;
}

bool ReverbEngine::process (const BlockView& block) noexcept
{
    float* const* channels = block.channels();
    const int numChannels = block.numChannels();
    const int numSamples = block.numSamples();
    // A refused block returns false with its samples untouched.
    if (! prepared || numChannels < 0 || numSamples < 0 || numChannels > channelCount
        || ! channelsPresent (channels, numChannels))
        return false;
    if (numSamples == 0)
        return true;

    if (numChannels == 0)
    {
        // Keeps time without sound, so a tail resumes where it would have been.
        cleared = false;
        lastLength = 0;
        for (auto* s : { &core.damping, &core.feedback, &core.wet1, &core.wet2 })
            s->skip (numSamples);
        if (type == 5)
        {
            // One addition per sample, as in swingsOf, so the phase passes through the same
            // rounded values as it would with sound.
            const float increment = (float) (0.45 / sampleRate);
            for (int i = 0; i < numSamples; ++i)
                if ((phase += increment) >= 1.0f)
                    phase -= 1.0f;
        }
        // The sum is formed in 64 bits so that a long block cannot overflow it. With 4808 slots,
        // position 100 moved by 5000 samples becomes 292.
        modulationWrite = (int) ((modulationWrite + (long long) numSamples) % (long long) modulationLines[0].size());
        preDelayWrite = (int) ((preDelayWrite + (long long) numSamples) % (long long) preDelayLines[0].size());
        flushCounter = (flushCounter + numSamples) % 64;
        return true;
    }

    // A channel that played earlier but is absent now is emptied once, so that its old tail does
    // not sound when it comes back.
    for (int c = numChannels; c < 2; ++c)
        if (used[(size_t) c] != 0)
            clearChannel (c);

    for (int offset = 0; offset < numSamples; offset += limit)
        runSubBlock (channels, numChannels, offset, std::min (limit, numSamples - offset), feed);
    return true;
}

void ReverbEngine::runSubBlock (float* const* channels, int numChannels, int offset, int m, bool fed) noexcept
{
    cleared = false;
    lastLength = m;
    for (int c = 0; c < numChannels; ++c)
        used[(size_t) c] = 1;

    // Input ramp: every channel starts from the same position.
    const int target = fed ? rampLength : 0;
    // The first sub-block after prepare or reset adopts the gate's end position: the loops are
    // empty, so there is nothing to fade from.
    if (! started)
    {
        rampPosition = target;
        started = true;
    }
    for (int c = 0; c < numChannels; ++c)
    {
        const float* in = channels[c] + offset;
        float* w = work[(size_t) c].data();
        if (rampPosition == target)
        {
            int i = 0;
            if (fed)
                for (; i + 3 < m; i += 4)
                    _mm_storeu_ps (w + i, finiteLanes (_mm_loadu_ps (in + i)));
            for (; i < m; ++i)
                w[i] = fed ? finiteOrZero (in[i]) : 0.0f;
            continue;
        }
        // Each channel walks its own copy of the position, and the shared one moves only after the
        // loop. Otherwise the second channel would start where the first one ended.
        int p = rampPosition;
        for (int i = 0; i < m; ++i)
        {
            if (p < target)
                ++p;
            else if (p > target)
                --p;
            const float x = finiteOrZero (in[i]);
            // The two ends are exact: full gain returns the sample itself without rounding from
            // the multiplication. At 240 steps, position 120 gives half.
            w[i] = p == 0 ? 0.0f : p == rampLength ? x
                                                   : x * (float) p * rampStep;
        }
    }
    // Carries an unfinished fade into the next sub-block: with 240 steps and sub-blocks of 100 the
    // position goes to 100, 200 and 240.
    const int distance = std::abs (target - rampPosition);
    rampPosition += (target > rampPosition ? 1 : -1) * std::min (distance, m);

    core.process (work[0].data(), numChannels == 2 ? work[1].data() : nullptr, m);

    // The chorus of the "Modulated" type: both channels side by side, one lane each; one
    // channel runs in both lanes.
    const bool modulated = type == 5;
    // With one channel both lanes point at the same line and buffer. They also get the same swing,
    // so the doubled writes store equal values.
    const int second = numChannels == 2 ? 1 : 0;
    float* const line[2] = { modulationLines[0].data(), modulationLines[(size_t) second].data() };
    float* const io[2] = { work[0].data(), work[(size_t) second].data() };
    const int lineLength = (int) modulationLines[0].size();
    const float increment = (float) (0.45 / sampleRate);
    // The read lies 12 ms back and swings by 3 ms either way, which at 48 kHz is 432 to 720
    // samples behind the write.
    const lanes::Pair centre = lanes::both (0.012 * sampleRate), swingDepth = lanes::both (0.003 * sampleRate);
    // The swing of a run of n first, two samples at a time: the left channel's sine and the
    // right's, a quarter turn on, which is the cosine.
    constexpr int run = 64;
    const auto swingsOf = [&] (int n, lanes::Pair* swing) noexcept {
        float phases[run + 1];
        for (int k = 0; k < n; ++k)
        {
            if ((phase += increment) >= 1.0f)
                phase -= 1.0f;
            phases[k] = phase;
        }
        // An odd n leaves its last sample without a partner, so the pair loop reads this copy.
        // With n at 64 it lands in the extra slot of the array.
        phases[n] = phase;
        for (int k = 0; k < n; k += 2)
        {
            lanes::Pair sine, cosine;
            lanes::sinCosOfTurns (lanes::pair (phases[k], phases[k + 1]), sine, cosine);
            const lanes::Pair right = second == 1 ? cosine : sine;
            // The sine and cosine vectors hold two moments of one channel each; unpacking regroups
            // them so that each swing holds both channels at one moment.
            swing[k] = { _mm_unpacklo_pd (sine.v, right.v) };
            swing[k + 1] = { _mm_unpackhi_pd (sine.v, right.v) };
        }
    };
    // Sample i into the lines and back from where the swing puts the read.
    const auto modulate = [&] (int i, lanes::Pair swing) noexcept {
        line[1][modulationWrite] = io[1][i];
        line[0][modulationWrite] = io[0][i];
        // The read lies less than a line behind the write: one wrap at most.
        lanes::Pair w = lanes::both (modulationWrite) - (centre + swingDepth * swing);
        w = lanes::choose (lanes::less (w, lanes::both (0.0)), w + lanes::both (lineLength), w);
        const __m128i whole = _mm_cvttpd_epi32 (w.v);
        // The position is not negative after the wrap, so truncation rounds down and f is the
        // fraction. A read at 10.25 takes 0.75 of slot 10 and 0.25 of slot 11.
        const lanes::Pair f = w - lanes::Pair { _mm_cvtepi32_pd (whole) };
        int j0 = _mm_cvtsi128_si32 (whole), j1 = _mm_extract_epi32 (whole, 1);
        if (j0 >= lineLength)
            j0 -= lineLength; // raised from just below 0, rounded up to the length
        if (j1 >= lineLength)
            j1 -= lineLength;
        const int n0 = j0 + 1 >= lineLength ? 0 : j0 + 1, n1 = j1 + 1 >= lineLength ? 0 : j1 + 1;
        const lanes::Pair y = (lanes::both (1.0) - f) * lanes::pair (line[0][j0], line[1][j1]) + f * lanes::pair (line[0][n0], line[1][n1]);
        const __m128 out = _mm_cvtpd_ps (y.v);
        io[1][i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
        io[0][i] = _mm_cvtss_f32 (out);
        if (++modulationWrite >= lineLength)
            modulationWrite = 0;
    };

    const int length = (int) preDelayLines[0].size();
    // Whole samples, rounded down: 10 ms is 480 at 48 kHz. A new pre-delay moves the read position
    // at the next sub-block.
    const int d = (int) (preDelayMs * 0.001 * sampleRate);
    if (numChannels == 2)
    {
        // Chorus, pre-delay and both channels' high-passes (side by side, flushed on the same
        // 64-sample grid) sample by sample in one loop, so the filters' recursion overlaps
        // the chorus's reads.
        float* const delay0 = preDelayLines[0].data();
        float* const delay1 = preDelayLines[1].data();
        float* const wet0 = wet[0].data();
        float* const wet1 = wet[1].data();
        const __m128 level = _mm_set1_ps (wetLevel);
        lanes::SvfLanes lanesOf (highpass, 0, 1);
        // Adding the length keeps the remainder from going negative when the write position is
        // smaller than the delay.
        int readAt = (preDelayWrite - d + length) % length;
        for (int start = 0; start < m; start += run)
        {
            const int n = std::min (run, m - start);
            lanes::Pair swing[run + 1];
            if (modulated)
                swingsOf (n, swing);
            for (int k = 0; k < n; ++k)
            {
                const int i = start + k;
                if (modulated)
                    modulate (i, swing[k]);
                // Written before the read, so a pre-delay of 0 returns the sample just stored and
                // not one from a full turn of the line ago.
                delay0[preDelayWrite] = io[0][i];
                delay1[preDelayWrite] = io[1][i];
                const auto wetPair = lanesOf.highPass (lanes::pair (delay0[readAt], delay1[readAt]));
                const __m128 out = _mm_mul_ps (_mm_cvtpd_ps (wetPair.v), level);
                _mm_store_ss (wet0 + i, out);
                _mm_store_ss (wet1 + i, _mm_shuffle_ps (out, out, 1));
                if (++preDelayWrite >= length)
                    preDelayWrite = 0;
                if (++readAt >= length)
                    readAt = 0;
                if (++flushCounter > 63)
                {
                    flushCounter = 0;
                    // The running states live in the lanes during this loop, so they are stored
                    // before the flush and loaded again after it. Without the reload the next
                    // sample would carry on from the unflushed states.
                    lanesOf.store (highpass);
                    highpass.flushTiny();
                    lanesOf = lanes::SvfLanes (highpass, 0, 1);
                }
            }
        }
        lanesOf.store (highpass);
    }
    else
    {
        // The chorus can run through the whole sub-block first: it reads only its own lines, so
        // the pre-delay afterwards sees the same samples as in a joint loop.
        if (modulated)
            for (int start = 0; start < m; start += run)
            {
                const int n = std::min (run, m - start);
                lanes::Pair swing[run + 1];
                swingsOf (n, swing);
                for (int k = 0; k < n; ++k)
                    modulate (start + k, swing[k]);
            }
        for (int i = 0, readAt = (preDelayWrite - d + length) % length; i < m; ++i)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto& delayLine = preDelayLines[(size_t) c];
                delayLine[(size_t) preDelayWrite] = work[(size_t) c][(size_t) i];
                wet[(size_t) c][(size_t) i] = highpass.processSample (c, delayLine[(size_t) readAt]) * wetLevel;
            }
            if (++preDelayWrite >= length)
                preDelayWrite = 0;
            if (++readAt >= length)
                readAt = 0;
            if (++flushCounter > 63)
            {
                flushCounter = 0;
                highpass.flushTiny();
            }
        }
    }
    highpass.flushNonFinite();

    // x - x is 0 for every finite x and NaN otherwise: one sum tells whether all are finite.
    __m128 probe = _mm_setzero_ps();
    float rest = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* v = wet[(size_t) c].data();
        int i = 0;
        for (; i + 3 < m; i += 4)
        {
            const __m128 x = _mm_loadu_ps (v + i);
            probe = _mm_add_ps (probe, _mm_sub_ps (x, x));
        }
        for (; i < m; ++i)
            rest += v[i] - v[i];
    }
    // A NaN survives further additions, so one test at the end covers every sample. It differs
    // from itself in the vector lanes and fails the comparison with 0 in the rest.
    const bool finite = _mm_movemask_ps (_mm_cmpunord_ps (probe, probe)) == 0 && rest == 0.0f;
    if (! finite)
    {
        // Nothing has been added to the caller's channels yet, so this sub-block stays dry. The
        // reset empties the loops, which would otherwise feed the bad value back into later
        // blocks.
        reset();
        for (auto& w : wet)
            std::fill (w.begin(), w.end(), 0.0f);
        return;
    }
    // The wet level is already in these samples, so the dry signal needs no scaling.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < m; ++i)
            channels[c][offset + i] += wet[(size_t) c][(size_t) i];
}
} // namespace dsp
