#include "dsp/effects/Oversampler.h"

#include "dsp/core/DspMath.h"
#include "dsp/convolution/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace dsp
{
namespace
{
constexpr double pi = 3.141592653589793;

int roundUp4 (int n) noexcept { return (n + 3) & ~3; }

// Base samples the way down takes into its ring before it reads their outputs.
constexpr int downGroup = 16;

// Dot products of n (a multiple of 4) terms of `shared` with each of `count` (1..4) others:
// product i into lane i % 4, then (lane 0 + lane 1) + (lane 2 + lane 3). Several at once keep
// the adders busy and load the shared terms once; each sum is formed in the same order as one
// alone, so the results are the same bits whatever the grouping.
template <int count>
inline void dots (const float* shared, const float* const* others, int n, float* out) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    // Named accumulators, so that they stay in registers.
    const float* o0 = others[0];
    const float* o1 = others[count > 1 ? 1 : 0];
    const float* o2 = others[count > 2 ? 2 : 0];
    const float* o3 = others[count > 3 ? 3 : 0];
    __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
    for (int i = 0; i < n; i += 4)
    {
        const __m128 x = _mm_loadu_ps (shared + i);
        s0 = _mm_add_ps (s0, _mm_mul_ps (_mm_loadu_ps (o0 + i), x));
        if constexpr (count > 1)
            s1 = _mm_add_ps (s1, _mm_mul_ps (_mm_loadu_ps (o1 + i), x));
        if constexpr (count > 2)
            s2 = _mm_add_ps (s2, _mm_mul_ps (_mm_loadu_ps (o2 + i), x));
        if constexpr (count > 3)
            s3 = _mm_add_ps (s3, _mm_mul_ps (_mm_loadu_ps (o3 + i), x));
    }
    // Lane sums of all four at once: after the transpose row j holds lane j of each.
    _MM_TRANSPOSE4_PS (s0, s1, s2, s3);
    const __m128 total = _mm_add_ps (_mm_add_ps (s0, s1), _mm_add_ps (s2, s3));
    if constexpr (count == 4)
        _mm_storeu_ps (out, total);
    else
    {
        alignas (16) float lane[4];
        _mm_store_ps (lane, total);
        for (int k = 0; k < count; ++k)
            out[k] = lane[k];
    }
#else
    for (int k = 0; k < count; ++k)
    {
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (int i = 0; i < n; i += 4)
        {
            s0 += others[k][i] * shared[i];
            s1 += others[k][i + 1] * shared[i + 1];
            s2 += others[k][i + 2] * shared[i + 2];
            s3 += others[k][i + 3] * shared[i + 3];
        }
        out[k] = (s0 + s1) + (s2 + s3);
    }
#endif
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QM_OVERSAMPLER_AVX2 1
// The same dot products eight terms at a time with fused multiply-adds, on processors that
// have them (chosen at run time; the product is built for processors without): rounded
// differently from the four-lane form, within float rounding of the exact sums.
template <int count>
__attribute__ ((target ("avx2,fma"))) void dotsAvx2 (const float* shared, const float* const* others, int n, float* out) noexcept
{
    const float* o0 = others[0];
    const float* o1 = others[count > 1 ? 1 : 0];
    const float* o2 = others[count > 2 ? 2 : 0];
    const float* o3 = others[count > 3 ? 3 : 0];
    __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 x = _mm256_loadu_ps (shared + i);
        s0 = _mm256_fmadd_ps (_mm256_loadu_ps (o0 + i), x, s0);
        if constexpr (count > 1)
            s1 = _mm256_fmadd_ps (_mm256_loadu_ps (o1 + i), x, s1);
        if constexpr (count > 2)
            s2 = _mm256_fmadd_ps (_mm256_loadu_ps (o2 + i), x, s2);
        if constexpr (count > 3)
            s3 = _mm256_fmadd_ps (_mm256_loadu_ps (o3 + i), x, s3);
    }
    __m128 t0 = _mm_add_ps (_mm256_castps256_ps128 (s0), _mm256_extractf128_ps (s0, 1));
    __m128 t1 = _mm_add_ps (_mm256_castps256_ps128 (s1), _mm256_extractf128_ps (s1, 1));
    __m128 t2 = _mm_add_ps (_mm256_castps256_ps128 (s2), _mm256_extractf128_ps (s2, 1));
    __m128 t3 = _mm_add_ps (_mm256_castps256_ps128 (s3), _mm256_extractf128_ps (s3, 1));
    if (i < n)
    {
        // n is a multiple of 4: one group of four left.
        const __m128 x = _mm_loadu_ps (shared + i);
        t0 = _mm_fmadd_ps (_mm_loadu_ps (o0 + i), x, t0);
        t1 = _mm_fmadd_ps (_mm_loadu_ps (o1 + i), x, t1);
        t2 = _mm_fmadd_ps (_mm_loadu_ps (o2 + i), x, t2);
        t3 = _mm_fmadd_ps (_mm_loadu_ps (o3 + i), x, t3);
    }
    _MM_TRANSPOSE4_PS (t0, t1, t2, t3);
    const __m128 total = _mm_add_ps (_mm_add_ps (t0, t1), _mm_add_ps (t2, t3));
    alignas (16) float lane[4];
    _mm_store_ps (lane, total);
    for (int k = 0; k < count; ++k)
        out[k] = lane[k];
}

// The way up for factors that are a multiple of 8, on one or two channels at the same ring
// position: each tap's eight phase coefficients times one input sample into running sums,
// four taps at a time, with no sum across lanes; two channels share each load of the
// coefficients.
template <int count>
__attribute__ ((target ("avx2,fma"))) void upEightAvx2 (float* const* histories, int& position, int taps, int factor,
                                                        const float* phaseRows, const float* const* input, float* const* output,
                                                        int n) noexcept
{
    int pos = position;
    for (int k = 0; k < n; ++k)
    {
        pos = pos == 0 ? taps - 1 : pos - 1;
        for (int c = 0; c < count; ++c)
            histories[c][pos] = histories[c][pos + taps] = input[c][k];
        const float* w0 = histories[0] + pos;
        const float* w1 = histories[count - 1] + pos;
        for (int group = 0; group * 8 < factor; ++group)
        {
            const float* rows = phaseRows + (std::size_t) group * (std::size_t) taps * 8;
            __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
            for (int m = 0; m < taps; m += 4)
            {
                const __m256 r0 = _mm256_loadu_ps (rows + 8 * m), r1 = _mm256_loadu_ps (rows + 8 * m + 8);
                const __m256 r2 = _mm256_loadu_ps (rows + 8 * m + 16), r3 = _mm256_loadu_ps (rows + 8 * m + 24);
                a0 = _mm256_fmadd_ps (r0, _mm256_broadcast_ss (w0 + m), a0);
                a1 = _mm256_fmadd_ps (r1, _mm256_broadcast_ss (w0 + m + 1), a1);
                a2 = _mm256_fmadd_ps (r2, _mm256_broadcast_ss (w0 + m + 2), a2);
                a3 = _mm256_fmadd_ps (r3, _mm256_broadcast_ss (w0 + m + 3), a3);
                if constexpr (count > 1)
                {
                    b0 = _mm256_fmadd_ps (r0, _mm256_broadcast_ss (w1 + m), b0);
                    b1 = _mm256_fmadd_ps (r1, _mm256_broadcast_ss (w1 + m + 1), b1);
                    b2 = _mm256_fmadd_ps (r2, _mm256_broadcast_ss (w1 + m + 2), b2);
                    b3 = _mm256_fmadd_ps (r3, _mm256_broadcast_ss (w1 + m + 3), b3);
                }
            }
            _mm256_storeu_ps (output[0] + k * factor + 8 * group, _mm256_add_ps (_mm256_add_ps (a0, a1), _mm256_add_ps (a2, a3)));
            if constexpr (count > 1)
                _mm256_storeu_ps (output[1] + k * factor + 8 * group, _mm256_add_ps (_mm256_add_ps (b0, b1), _mm256_add_ps (b2, b3)));
        }
    }
    position = pos;
}

const bool haveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}();
#endif

// Whether the eight-lane form runs.
inline bool wideDots() noexcept
{
#ifdef QM_OVERSAMPLER_AVX2
    return haveAvx2;
#else
    return false;
#endif
}

// Up to four dot products with one shared operand, by the count.
void dotsUpTo4 (const float* shared, const float* const* others, int count, int n, float* out) noexcept
{
#ifdef QM_OVERSAMPLER_AVX2
    if (haveAvx2)
    {
        switch (count)
        {
            case 1: dotsAvx2<1> (shared, others, n, out); break;
            case 2: dotsAvx2<2> (shared, others, n, out); break;
            case 3: dotsAvx2<3> (shared, others, n, out); break;
            default: dotsAvx2<4> (shared, others, n, out); break;
        }
        return;
    }
#endif
    switch (count)
    {
        case 1: dots<1> (shared, others, n, out); break;
        case 2: dots<2> (shared, others, n, out); break;
        case 3: dots<3> (shared, others, n, out); break;
        default: dots<4> (shared, others, n, out); break;
    }
}
} // namespace

bool Oversampler::plan (Plan& p, double sampleRate, int factor, int channels, int tapsPerPhase) noexcept
{
    if (factor < 2 || factor > 64 || tapsPerPhase < 4 || tapsPerPhase > 1024)
        return false;
    p.factor = factor;
    p.channels = std::clamp (channels, 1, 16);
    p.tapsPerPhase = tapsPerPhase;
    p.totalTaps = factor * tapsPerPhase;
    p.paddedTaps = roundUp4 (tapsPerPhase);
    p.paddedTotal = roundUp4 (p.totalTaps);
    p.upHistorySamples = 2 * (std::size_t) p.paddedTaps;
    p.downHistorySamples = 2 * ((std::size_t) p.paddedTotal + (std::size_t) (downGroup * factor));
    p.oversampledRate = sampleRate * factor;
    return true;
}

bool Oversampler::prepare (const Spec& spec, int factor, int tapsPerPhase)
{
    const int channels = spec.numChannels;
    Plan p;
    if (! plan (p, spec.sampleRateHz, factor, channels, tapsPerPhase))
    {
        prepared = false;
        return false;
    }
    shape = p;

    // Windowed-sinc prototype: cutoff at 0.9 of the base Nyquist, in cycles per oversampled sample.
    const int n = p.totalTaps;
    const double a = 0.9 * 0.5 / factor;
    const double i0Beta = besselI0 (9.0);
    std::vector<double> taps ((std::size_t) n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double b = i - (n - 1) * 0.5;
        const double sinc = std::abs (b) < 1e-9 ? 2.0 * a : dsp::sin (2.0 * pi * a * b) / (pi * b);
        const double x = (2.0 * i - n + 1) / (double) (n - 1);
        const double w = besselI0 (9.0 * std::sqrt (std::max (0.0, 1.0 - x * x))) / i0Beta;
        taps[(std::size_t) i] = sinc * w;
        sum += taps[(std::size_t) i];
    }

    filter.assign ((std::size_t) p.paddedTotal, 0.0f);
    for (int i = 0; i < n; ++i)
        filter[(std::size_t) i] = (float) (taps[(std::size_t) i] / sum);

    bank.assign ((std::size_t) factor * (std::size_t) p.paddedTaps, 0.0f);
    for (int phase = 0; phase < factor; ++phase)
        for (int m = 0; m < p.tapsPerPhase; ++m)
            bank[(std::size_t) phase * (std::size_t) p.paddedTaps + (std::size_t) m] = filter[(std::size_t) (phase + m * factor)];
    // Eight phases to a row for the wide way up, where the factor allows.
    phaseRows8.assign (factor % 8 == 0 ? (std::size_t) factor * (std::size_t) p.paddedTaps : 0, 0.0f);
    for (int phase = 0; phase < factor && ! phaseRows8.empty(); ++phase)
        for (int m = 0; m < p.tapsPerPhase; ++m)
            phaseRows8[((std::size_t) (phase / 8) * (std::size_t) p.paddedTaps + (std::size_t) m) * 8 + (std::size_t) (phase % 8)] =
                (float) factor * filter[(std::size_t) (phase + m * factor)];
    // The same taps four phases to a row, times the factor, for the way up.
    const int groups = (factor + 3) / 4;
    phaseRows.assign ((std::size_t) groups * (std::size_t) p.paddedTaps * 4, 0.0f);
    for (int phase = 0; phase < factor; ++phase)
        for (int m = 0; m < p.tapsPerPhase; ++m)
            phaseRows[((std::size_t) (phase / 4) * (std::size_t) p.paddedTaps + (std::size_t) m) * 4 + (std::size_t) (phase % 4)] =
                (float) factor * filter[(std::size_t) (phase + m * factor)];

    upHistory.assign (p.upHistorySamples * (std::size_t) p.channels, 0.0f);
    downHistory.assign (p.downHistorySamples * (std::size_t) p.channels, 0.0f);
    upPosition.assign ((std::size_t) p.channels, 0);
    downPosition.assign ((std::size_t) p.channels, 0);
    prepared = true;
    return true;
}

void Oversampler::clear() noexcept
{
    std::fill (upHistory.begin(), upHistory.end(), 0.0f);
    std::fill (downHistory.begin(), downHistory.end(), 0.0f);
    std::fill (upPosition.begin(), upPosition.end(), 0);
    std::fill (downPosition.begin(), downPosition.end(), 0);
}

void Oversampler::up (const float* const* input, int numChannels, int n, float* const* output) noexcept
{
    if (! prepared)
        return;
    const int channels = std::min (numChannels, shape.channels);
    const int taps = shape.paddedTaps;
    const int factor = shape.factor;
    const bool longRows = wideDots() && taps >= 32;
#ifdef QM_OVERSAMPLER_AVX2
    if (longRows && ! phaseRows8.empty())
    {
        // Two channels at one ring position go through together.
        for (int c = 0; c < channels;)
        {
            const bool two = c + 1 < channels && upPosition[(std::size_t) c] == upPosition[(std::size_t) c + 1];
            float* histories[] = { upHistory.data() + (std::size_t) c * shape.upHistorySamples,
                                   upHistory.data() + (std::size_t) (two ? c + 1 : c) * shape.upHistorySamples };
            const float* in[] = { input[c], input[two ? c + 1 : c] };
            float* out[] = { output[c], output[two ? c + 1 : c] };
            int& pos = upPosition[(std::size_t) c];
            if (two)
            {
                upEightAvx2<2> (histories, pos, taps, factor, phaseRows8.data(), in, out, n);
                upPosition[(std::size_t) c + 1] = pos;
            }
            else
                upEightAvx2<1> (histories, pos, taps, factor, phaseRows8.data(), in, out, n);
            c += two ? 2 : 1;
        }
        return;
    }
#endif

    for (int c = 0; c < channels; ++c)
    {
        float* history = upHistory.data() + (std::size_t) c * shape.upHistorySamples;
        int pos = upPosition[(std::size_t) c];
        const float* in = input[c];
        float* out = output[c];

        for (int k = 0; k < n; ++k)
        {
            // Newest first: the ring is written twice so every window is contiguous.
            pos = pos == 0 ? taps - 1 : pos - 1;
            history[pos] = history[pos + taps] = in[k];
            const float* window = history + pos;
            if (longRows)
            {
                // Long rows: four phases' dot products at a time, each eight terms wide.
                for (int phase = 0; phase < factor; phase += 4)
                {
                    const int count = std::min (4, factor - phase);
                    const float* rows[4];
                    for (int j = 0; j < count; ++j)
                        rows[j] = bank.data() + (std::size_t) (phase + j) * (std::size_t) taps;
                    float sums[4];
                    dotsUpTo4 (window, rows, count, taps, sums);
                    for (int j = 0; j < count; ++j)
                        out[k * factor + phase + j] = (float) factor * sums[j];
                }
                continue;
            }
            // Short rows: each tap's four phase coefficients times one input sample, in four
            // running sums over the taps, with no sum across lanes.
            for (int group = 0; group * 4 < factor; ++group)
            {
                const float* rows = phaseRows.data() + (std::size_t) group * (std::size_t) taps * 4;
                __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
                for (int m = 0; m < taps; m += 4)
                {
                    s0 = _mm_add_ps (s0, _mm_mul_ps (_mm_loadu_ps (rows + 4 * m), _mm_set1_ps (window[m])));
                    s1 = _mm_add_ps (s1, _mm_mul_ps (_mm_loadu_ps (rows + 4 * m + 4), _mm_set1_ps (window[m + 1])));
                    s2 = _mm_add_ps (s2, _mm_mul_ps (_mm_loadu_ps (rows + 4 * m + 8), _mm_set1_ps (window[m + 2])));
                    s3 = _mm_add_ps (s3, _mm_mul_ps (_mm_loadu_ps (rows + 4 * m + 12), _mm_set1_ps (window[m + 3])));
                }
                const __m128 sums = _mm_add_ps (_mm_add_ps (s0, s1), _mm_add_ps (s2, s3));
                const int count = std::min (4, factor - 4 * group);
                if (count == 4)
                    _mm_storeu_ps (out + k * factor + 4 * group, sums);
                else
                {
                    alignas (16) float lane[4];
                    _mm_store_ps (lane, sums);
                    for (int j = 0; j < count; ++j)
                        out[k * factor + 4 * group + j] = lane[j];
                }
            }
        }
        upPosition[(std::size_t) c] = pos;
    }
}

int Oversampler::down (const float* const* input, int numChannels, int n, float* const* output) noexcept
{
    if (! prepared)
        return 0;
    const int channels = std::min (numChannels, shape.channels);
    const int taps = shape.paddedTotal;
    const int factor = shape.factor;

    for (int c = 0; c < channels; ++c)
    {
        float* history = downHistory.data() + (std::size_t) c * shape.downHistorySamples;
        int pos = downPosition[(std::size_t) c];
        const float* in = input[c];
        float* out = output[c];

        // The ring holds a group's samples beyond the filter's length, so the group enters
        // first and its outputs are then read four at a time, each from its own window.
        const int ring = (int) (shape.downHistorySamples / 2);
        for (int k0 = 0; k0 < n; k0 += downGroup)
        {
            const int group = std::min (downGroup, n - k0);
            int starts[downGroup];
            for (int k = 0; k < group; ++k)
            {
                for (int j = 0; j < factor; ++j)
                {
                    pos = pos == 0 ? ring - 1 : pos - 1;
                    history[pos] = history[pos + ring] = in[(k0 + k) * factor + j];
                }
                starts[k] = pos;
            }
            for (int k = 0; k < group; k += 4)
            {
                const int count = std::min (4, group - k);
                const float* windows[4];
                for (int j = 0; j < count; ++j)
                    windows[j] = history + starts[k + j];
                dotsUpTo4 (filter.data(), windows, count, taps, out + k0 + k);
            }
        }
        downPosition[(std::size_t) c] = pos;
    }
    return std::max (channels, 0);
}
} // namespace dsp
