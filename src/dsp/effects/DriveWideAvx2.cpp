// The drive's wide kernels (compiled with -mavx2 -mfma; chosen at run time).

#include "dsp/effects/DriveWide.h"

#include <immintrin.h>

namespace dsp::drivewide
{
namespace
{
constexpr double diodeIs = 2.52e-9;
constexpr double diodeNvt = 0.0452892;

inline __m256d all (double x) noexcept { return _mm256_set1_pd (x); }
inline __m256d minOf (__m256d a, __m256d b) noexcept { return _mm256_min_pd (b, a); }
inline __m256d maxOf (__m256d a, __m256d b) noexcept { return _mm256_max_pd (b, a); }
inline __m256d clampOf (__m256d x, __m256d lo, __m256d hi) noexcept { return _mm256_max_pd (lo, _mm256_min_pd (hi, x)); }
inline __m256d absOf (__m256d x) noexcept { return _mm256_andnot_pd (all (-0.0), x); }
inline __m256d less (__m256d a, __m256d b) noexcept { return _mm256_cmp_pd (a, b, _CMP_LT_OQ); }

// 2^k for integral k in -1022..1023, held as doubles.
inline __m256d powerOfTwo (__m256d k) noexcept
{
    const __m128i ki = _mm256_cvtpd_epi32 (k);
    return _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_cvtepi32_epi64 (_mm_add_epi32 (ki, _mm_set1_epi32 (1023))), 52));
}

// e^x and e^-x for |x| <= 80: x log2 e = k + f with |f| <= 1/2, 2^f and 2^-f from one
// polynomial's even and odd parts (Taylor through f^10: truncation below 2.3e-13 relative), times
// 2^k and 2^-k. Within 3e-13 relative, far inside what the solve needs (a relative error d in
// the diode current moves the voltage by about nVt d).
inline void exps (__m256d x, __m256d& up, __m256d& down) noexcept
{
    const __m256d t = _mm256_mul_pd (x, all (1.4426950408889634));
    const __m256d k = _mm256_round_pd (t, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d f = _mm256_sub_pd (t, k);
    const __m256d f2 = _mm256_mul_pd (f, f);
    const __m256d f4 = _mm256_mul_pd (f2, f2);
    // (ln 2)^n / n!
    constexpr double c1 = 0.6931471805599453, c2 = 0.2402265069591007, c3 = 0.05550410866482158,
                     c4 = 0.009618129107628477, c5 = 0.0013333558146428443, c6 = 0.00015403530393381606,
                     c7 = 1.525273380405984e-05, c8 = 1.3215486790144307e-06, c9 = 1.0178086009239699e-07,
                     c10 = 7.054911620801123e-09;
    // Even part 1 + c2 f^2 + ... + c10 f^10 and odd part f (c1 + c3 f^2 + ... + c9 f^8), in f^2 and f^4.
    const __m256d e01 = _mm256_fmadd_pd (f2, all (c2), all (1.0));
    const __m256d e23 = _mm256_fmadd_pd (f2, all (c6), all (c4));
    const __m256d e45 = _mm256_fmadd_pd (f2, all (c10), all (c8));
    const __m256d even = _mm256_fmadd_pd (f4, _mm256_fmadd_pd (f4, e45, e23), e01);
    const __m256d o01 = _mm256_fmadd_pd (f2, all (c3), all (c1));
    const __m256d o23 = _mm256_fmadd_pd (f2, all (c7), all (c5));
    const __m256d odd = _mm256_mul_pd (f, _mm256_fmadd_pd (f4, _mm256_fmadd_pd (f4, all (c9), o23), o01));
    up = _mm256_mul_pd (_mm256_add_pd (even, odd), powerOfTwo (k));
    down = _mm256_mul_pd (_mm256_sub_pd (even, odd), powerOfTwo (_mm256_sub_pd (_mm256_setzero_pd(), k)));
}

// ln x for positive normal x: x = m 2^e with m in [sqrt(1/2), sqrt 2), ln m = 2 atanh(u) for
// u = (m - 1) / (m + 1) by its series through u^21 (|u| <= 0.172: truncation below 1e-17),
// summed in powers of u^2 and u^4 so that the terms do not wait on each other.
inline __m256d logOf (__m256d x) noexcept
{
    const __m256i bits = _mm256_castpd_si256 (x);
    const __m256i biased = _mm256_srli_epi64 (bits, 52);
    __m256d m = _mm256_castsi256_pd (_mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi64x (0x000fffffffffffffll)),
                                                      _mm256_set1_epi64x (0x3fe0000000000000ll)));
    // The exponent as a double: the biased exponent below 2^52 placed in a double's mantissa.
    __m256d e = _mm256_sub_pd (_mm256_castsi256_pd (_mm256_or_si256 (biased, _mm256_castpd_si256 (all (4503599627370496.0)))),
                               all (4503599627370496.0 + 1022.0));
    const __m256d small = less (m, all (0.7071067811865476));
    m = _mm256_blendv_pd (m, _mm256_add_pd (m, m), small);
    e = _mm256_sub_pd (e, _mm256_and_pd (small, all (1.0)));
    const __m256d u = _mm256_div_pd (_mm256_sub_pd (m, all (1.0)), _mm256_add_pd (m, all (1.0)));
    const __m256d u2 = _mm256_mul_pd (u, u);
    const __m256d u4 = _mm256_mul_pd (u2, u2);
    const __m256d u8 = _mm256_mul_pd (u4, u4);
    // 1 + u^2 / 3 + u^4 / 5 + ... + u^20 / 21, in pairs.
    auto two = [u2] (double a, double b) noexcept { return _mm256_fmadd_pd (u2, all (b), all (a)); };
    const __m256d p0 = _mm256_fmadd_pd (u4, two (1.0 / 5, 1.0 / 7), two (1.0, 1.0 / 3));
    const __m256d p1 = _mm256_fmadd_pd (u4, two (1.0 / 13, 1.0 / 15), two (1.0 / 9, 1.0 / 11));
    const __m256d p2 = _mm256_fmadd_pd (u4, all (1.0 / 21), two (1.0 / 17, 1.0 / 19));
    const __m256d series = _mm256_fmadd_pd (u8, _mm256_fmadd_pd (u8, p2, p1), p0);
    return _mm256_fmadd_pd (e, all (0.6931471805599453), _mm256_mul_pd (_mm256_add_pd (u, u), series));
}

// The bounds of one group: the solution lies between 0 and R I, and once |R I| passes 0.2 V
// no further than nVt asinh(I / 2 Is) (the diodes alone) on R I's side. There |I| / 2 Is is
// above 100 (R stays below 397 kOhm), where asinh y = ln 2|y| + 1 / 4y^2 within 3 / 32y^4,
// 1e-9: a bound within 5e-11 V of the exact one, and never inside the solution.
inline void bounds (__m256d current, __m256d r, __m256d& lo, __m256d& hi) noexcept
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d e = _mm256_mul_pd (r, current);
    lo = minOf (e, zero);
    hi = maxOf (e, zero);
    const __m256d y = _mm256_mul_pd (current, all (1.0 / (2.0 * diodeIs)));
    const __m256d a = absOf (y);
    const __m256d asinh = _mm256_add_pd (logOf (_mm256_add_pd (a, a)), _mm256_div_pd (all (0.25), _mm256_mul_pd (a, a)));
    const __m256d m = _mm256_mul_pd (all (diodeNvt), _mm256_or_pd (asinh, _mm256_and_pd (y, all (-0.0))));
    const __m256d conducting = _mm256_cmp_pd (absOf (e), all (0.2), _CMP_GT_OQ);
    const __m256d positive = _mm256_cmp_pd (current, zero, _CMP_GT_OQ);
    hi = _mm256_blendv_pd (hi, minOf (m, hi), _mm256_and_pd (conducting, positive));
    lo = _mm256_blendv_pd (lo, maxOf (m, lo), _mm256_andnot_pd (positive, conducting));
}

// One Newton step on V G + 2 Is sinh(V / nVt) = I from s.
inline __m256d newton (__m256d s, __m256d current, __m256d g) noexcept
{
    const __m256d x = clampOf (_mm256_mul_pd (s, all (1.0 / diodeNvt)), all (-80.0), all (80.0));
    __m256d d, inverse;
    exps (x, d, inverse);
    const __m256d diode = _mm256_mul_pd (_mm256_sub_pd (d, inverse), all (diodeIs));
    const __m256d slope = _mm256_fmadd_pd (_mm256_add_pd (d, inverse), all (diodeIs / diodeNvt), g);
    const __m256d residual = _mm256_add_pd (_mm256_fmsub_pd (s, g, current), diode);
    return _mm256_sub_pd (s, _mm256_div_pd (residual, slope));
}
} // namespace

void expBoth (double x, double& up, double& down) noexcept
{
    __m256d u, d;
    exps (all (x), u, d);
    up = _mm256_cvtsd_f64 (u);
    down = _mm256_cvtsd_f64 (d);
}

double asinhOfLarge (double y) noexcept
{
    // The bound's own form, lane 0 of a group.
    __m256d lo, hi;
    bounds (all (y * 2.0 * diodeIs), all (1e9), lo, hi);
    return (y > 0.0 ? _mm256_cvtsd_f64 (hi) : _mm256_cvtsd_f64 (lo)) / diodeNvt;
}

namespace
{
// One group's inputs: the diode current and the feedback resistance of four lanes, four
// neighbours of channel c, or (narrow) two neighbours of each channel.
template <bool narrow>
inline void groupInputs (const SolveJob& job, int c, int j, __m256d& current, __m256d& r) noexcept
{
    if constexpr (narrow)
    {
        const __m128 both = _mm_castpd_ps (_mm_setr_pd (*(const double*) (const void*) (job.gain[0] + 2 * j), 0.0));
        const __m128 g = _mm_movelh_ps (both, _mm_castpd_ps (_mm_load_sd ((const double*) (const void*) (job.gain[1] + 2 * j))));
        current = _mm256_mul_pd (_mm256_cvtps_pd (g), _mm256_setr_pd (job.inverseR1[0], job.inverseR1[0], job.inverseR1[1], job.inverseR1[1]));
        const __m256d step = _mm256_setr_pd (2.0 * j + 1.0, 2.0 * j + 2.0, 2.0 * j + 1.0, 2.0 * j + 2.0);
        r = _mm256_fmadd_pd (step, _mm256_setr_pd (job.resistorRise[0], job.resistorRise[0], job.resistorRise[1], job.resistorRise[1]),
                             _mm256_setr_pd (job.resistorFrom[0], job.resistorFrom[0], job.resistorFrom[1], job.resistorFrom[1]));
    }
    else
    {
        current = _mm256_mul_pd (_mm256_cvtps_pd (_mm_loadu_ps (job.gain[c] + 4 * j)), all (job.inverseR1[c]));
        const __m256d step = _mm256_add_pd (all (4.0 * j), _mm256_setr_pd (1.0, 2.0, 3.0, 4.0));
        r = _mm256_fmadd_pd (step, all (job.resistorRise[c]), all (job.resistorFrom[c]));
    }
}

template <int chains, bool narrow>
void solveChains (SolveJob& job) noexcept
{
    const int groups = narrow ? job.m / 2 : job.m / 4;
    double* const scratch = job.scratch;

    // The currents, bounds and conductances first, off the chain of steps.
    for (int j = 0; j < groups; ++j)
        for (int c = 0; c < chains; ++c)
        {
            __m256d current, r, lo, hi;
            groupInputs<narrow> (job, c, j, current, r);
            bounds (current, r, lo, hi);
            double* at = scratch + 16 * (j * chains + c);
            _mm256_storeu_pd (at, current);
            _mm256_storeu_pd (at + 4, lo);
            _mm256_storeu_pd (at + 8, hi);
            _mm256_storeu_pd (at + 12, _mm256_div_pd (all (1.0), r));
        }

    // Each lane starts where its channel's last three solutions v1, v2, v3 point: the k-th
    // neighbour ahead on the parabola through them, v1 + k d1 + k (k + 1) / 2 d2 with the
    // differences d1 = v1 - v2 and d2 = v1 - 2 v2 + v3.
    const __m256d a = narrow ? _mm256_setr_pd (3.0, 6.0, 3.0, 6.0) : _mm256_setr_pd (3.0, 6.0, 10.0, 15.0);
    const __m256d b = narrow ? _mm256_setr_pd (-3.0, -8.0, -3.0, -8.0) : _mm256_setr_pd (-3.0, -8.0, -15.0, -24.0);
    const __m256d k = narrow ? _mm256_setr_pd (1.0, 3.0, 1.0, 3.0) : _mm256_setr_pd (1.0, 3.0, 6.0, 10.0);
    __m256d last[chains], before[chains], earlier[chains];
    for (int c = 0; c < chains; ++c)
    {
        auto lanes = [c] (const double* v) noexcept {
            return narrow ? _mm256_setr_pd (v[0], v[0], v[1], v[1]) : all (v[c]);
        };
        last[c] = lanes (job.last);
        before[c] = lanes (job.before);
        earlier[c] = lanes (job.earlier);
    }

    for (int j = 0; j < groups; ++j)
    {
        __m256d current[chains], lo[chains], hi[chains], g[chains], v[chains], active[chains];
        for (int c = 0; c < chains; ++c)
        {
            const double* at = scratch + 16 * (j * chains + c);
            current[c] = _mm256_loadu_pd (at);
            lo[c] = _mm256_loadu_pd (at + 4);
            hi[c] = _mm256_loadu_pd (at + 8);
            g[c] = _mm256_loadu_pd (at + 12);
            v[c] = clampOf (_mm256_fmadd_pd (a, last[c], _mm256_fmadd_pd (b, before[c], _mm256_mul_pd (k, earlier[c]))), lo[c], hi[c]);
            active[c] = _mm256_castsi256_pd (_mm256_set1_epi64x (-1));
        }

        // Newton's steps from the start clamped to the bounds (a step that leaves them is
        // taken again from the bound it passed), to a change below 1 mV or four steps; a lane
        // that settled keeps its value while the others finish. Two chains (channels) step
        // together, so that each one's steps fill the other's waits.
        for (int step = 0; step < 4; ++step)
        {
            int running = 0;
            for (int c = 0; c < chains; ++c)
            {
                __m256d next = newton (v[c], current[c], g[c]);
                const __m256d below = less (next, lo[c]);
                const __m256d outside = _mm256_or_pd (below, less (hi[c], next));
                if (_mm256_movemask_pd (outside) != 0)
                    next = _mm256_blendv_pd (next, clampOf (newton (_mm256_blendv_pd (hi[c], lo[c], below), current[c], g[c]), lo[c], hi[c]),
                                             outside);
                const __m256d settled = less (absOf (_mm256_sub_pd (next, v[c])), all (0.001));
                v[c] = _mm256_blendv_pd (v[c], next, active[c]);
                active[c] = _mm256_andnot_pd (settled, active[c]);
                running |= _mm256_movemask_pd (active[c]);
            }
            if (running == 0)
                break;
        }

        for (int c = 0; c < chains; ++c)
        {
            if constexpr (narrow)
            {
                _mm_storeu_pd (job.voltage[0] + 2 * j, _mm256_castpd256_pd128 (v[c]));
                _mm_storeu_pd (job.voltage[1] + 2 * j, _mm256_extractf128_pd (v[c], 1));
                earlier[c] = last[c];
                last[c] = _mm256_permute_pd (v[c], 0xf);
                before[c] = _mm256_permute_pd (v[c], 0x0);
            }
            else
            {
                _mm256_storeu_pd (job.voltage[c] + 4 * j, v[c]);
                last[c] = _mm256_permute4x64_pd (v[c], 0xff);
                before[c] = _mm256_permute4x64_pd (v[c], 0xaa);
                earlier[c] = _mm256_permute4x64_pd (v[c], 0x55);
            }
        }
    }

    // Lanes 0 and 2 of a narrow chain hold the two channels; lane 0 of a wide chain its own.
    for (int c = 0; c < chains; ++c)
    {
        __m256d* const kept[3] = { &last[c], &before[c], &earlier[c] };
        double* const into[3] = { job.last, job.before, job.earlier };
        for (int q = 0; q < 3; ++q)
        {
            alignas (32) double lanes[4];
            _mm256_store_pd (lanes, *kept[q]);
            if (narrow)
            {
                into[q][0] = lanes[0];
                into[q][1] = lanes[2];
            }
            else
                into[q][c] = lanes[0];
        }
    }
}
} // namespace

void solve (SolveJob& job) noexcept
{
    if (job.channels == 1)
        solveChains<1, false> (job);
    else if (job.narrow)
        solveChains<1, true> (job);
    else
        solveChains<2, false> (job);
}

void shape (const ToneBlock& t, double* state, const double* voltage, const float* clean, float* out, int m,
            double fromGain, double toGain) noexcept
{
    constexpr int n = ToneBlock::size;
    __m256d sLow = _mm256_loadu_pd (state);
    __m256d sHigh = _mm256_setr_pd (state[4], 0.0, 0.0, 0.0);
    const double step = (toGain - fromGain) / (double) m;
    const __m256d ramp = _mm256_setr_pd (1.0, 2.0, 3.0, 4.0);
    int i = 0;
    for (; i + n <= m; i += n)
    {
        const __m256d g0 = _mm256_add_pd (_mm256_loadu_pd (voltage + i), _mm256_cvtps_pd (_mm_loadu_ps (clean + i)));
        const __m256d g1 = _mm256_add_pd (_mm256_loadu_pd (voltage + i + 4), _mm256_cvtps_pd (_mm_loadu_ps (clean + i + 4)));
        __m256d in[n];
        in[0] = _mm256_permute4x64_pd (g0, 0x00);
        in[1] = _mm256_permute4x64_pd (g0, 0x55);
        in[2] = _mm256_permute4x64_pd (g0, 0xaa);
        in[3] = _mm256_permute4x64_pd (g0, 0xff);
        in[4] = _mm256_permute4x64_pd (g1, 0x00);
        in[5] = _mm256_permute4x64_pd (g1, 0x55);
        in[6] = _mm256_permute4x64_pd (g1, 0xaa);
        in[7] = _mm256_permute4x64_pd (g1, 0xff);
        const __m256d s[5] = { _mm256_permute4x64_pd (sLow, 0x00), _mm256_permute4x64_pd (sLow, 0x55),
                               _mm256_permute4x64_pd (sLow, 0xaa), _mm256_permute4x64_pd (sLow, 0xff),
                               _mm256_permute4x64_pd (sHigh, 0x00) };

        // The inputs' parts first (off the chain through the state), then the state's.
        __m256d outLow = _mm256_mul_pd (in[0], _mm256_loadu_pd (&t.outFromInput[0][0]));
        __m256d outHigh = _mm256_mul_pd (in[0], _mm256_loadu_pd (&t.outFromInput[0][4]));
        __m256d nextLow = _mm256_mul_pd (in[0], _mm256_loadu_pd (&t.stateFromInput[0][0]));
        __m256d nextHigh = _mm256_mul_pd (in[0], _mm256_loadu_pd (&t.stateFromInput[0][4]));
        for (int j = 1; j < n; ++j)
        {
            if (j < 4)
                outLow = _mm256_fmadd_pd (in[j], _mm256_loadu_pd (&t.outFromInput[j][0]), outLow);
            outHigh = _mm256_fmadd_pd (in[j], _mm256_loadu_pd (&t.outFromInput[j][4]), outHigh);
            nextLow = _mm256_fmadd_pd (in[j], _mm256_loadu_pd (&t.stateFromInput[j][0]), nextLow);
            nextHigh = _mm256_fmadd_pd (in[j], _mm256_loadu_pd (&t.stateFromInput[j][4]), nextHigh);
        }
        for (int k = 0; k < 5; ++k)
        {
            outLow = _mm256_fmadd_pd (s[k], _mm256_loadu_pd (&t.outFromState[k][0]), outLow);
            outHigh = _mm256_fmadd_pd (s[k], _mm256_loadu_pd (&t.outFromState[k][4]), outHigh);
            nextLow = _mm256_fmadd_pd (s[k], _mm256_loadu_pd (&t.stateFromState[k][0]), nextLow);
            nextHigh = _mm256_fmadd_pd (s[k], _mm256_loadu_pd (&t.stateFromState[k][4]), nextHigh);
        }
        sLow = nextLow;
        sHigh = nextHigh;

        // Output gain at sample i + 1 .. i + 8 of m.
        const __m256d base = all ((double) i);
        const __m256d gainLow = _mm256_fmadd_pd (_mm256_add_pd (base, ramp), all (step), all (fromGain));
        const __m256d gainHigh = _mm256_fmadd_pd (_mm256_add_pd (base, _mm256_add_pd (ramp, all (4.0))), all (step), all (fromGain));
        _mm_storeu_ps (out + i, _mm256_cvtpd_ps (_mm256_mul_pd (outLow, gainLow)));
        _mm_storeu_ps (out + i + 4, _mm256_cvtpd_ps (_mm256_mul_pd (outHigh, gainHigh)));
    }

    _mm256_storeu_pd (state, sLow);
    state[4] = _mm256_cvtsd_f64 (sHigh);
    for (; i < m; ++i)
    {
        const double g = voltage[i] + (double) clean[i];
        out[i] = (float) (toneStep (t, state, g) * (fromGain + step * (double) (i + 1)));
    }
}
} // namespace dsp::drivewide
