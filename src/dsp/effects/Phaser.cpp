#include "dsp/effects/Phaser.h"

#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/LanePair.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;

double finiteClamp (float v, double low, double high, double otherwise) noexcept
{
    return std::isfinite (v) ? std::clamp ((double) v, low, high) : otherwise;
}

void glide (double& v, double target, double coefficient) noexcept
{
    v = target + coefficient * (v - target);
    if (std::abs (v - target) < 1e-9)
        v = target;
}

using namespace dsp::lanes;

// sin r and cos r for |r| <= pi/4, by their Taylor series through r^11 and r^12
// (truncation below 7e-12 and 5e-13).
inline void sinCosQuarter (double r, double& s, double& c) noexcept
{
    const double r2 = r * r;
    s = r * (1.0 + r2 * (-1.0 / 6.0 + r2 * (1.0 / 120.0 + r2 * (-1.0 / 5040.0 + r2 * (1.0 / 362880.0 + r2 * (-1.0 / 39916800.0))))));
    c = 1.0 + r2 * (-0.5 + r2 * (1.0 / 24.0 + r2 * (-1.0 / 720.0 + r2 * (1.0 / 40320.0 + r2 * (-1.0 / 3628800.0 + r2 * (1.0 / 479001600.0))))));
}

// The two channels' LFO values at phase p in [0, 1): sin (2 pi p) on the left and, a quarter
// period ahead, sin (2 pi p + pi/2) = cos (2 pi p) on the right, from one reduction.
inline Pair lfoPair (double p) noexcept
{
    const double u = 4.0 * p;
    const double k = std::nearbyint (u);
    double s, c;
    sinCosQuarter ((u - k) * (pi / 2.0), s, c);
    switch ((int) k & 3)
    {
        case 0: return pair (s, c);
        case 1: return pair (c, -s);
        case 2: return pair (-s, -c);
        default: return pair (-c, s);
    }
}

// 2^x for |x| <= 2: 2^k e^f with k = round (x) and f = (x - k) ln 2 (|f| <= 0.347), e^f by
// its Taylor series through f^9 (truncation below 6e-12 relative).
inline Pair exp2Small (Pair x) noexcept
{
    const __m128d k = _mm_round_pd (x.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const Pair f = Pair { _mm_sub_pd (x.v, k) } * both (0.6931471805599453);
    Pair p = both (1.0 / 362880.0);
    for (const double a : { 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0 })
        p = both (a) + f * p;
    // 2^k from k's bits: k + 1.5 2^52 holds k in its low mantissa bits.
    const __m128d magic = _mm_set1_pd (6755399441055744.0);
    const __m128i ki = _mm_sub_epi64 (_mm_castpd_si128 (_mm_add_pd (k, magic)), _mm_castpd_si128 (magic));
    const __m128d scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (ki, _mm_set1_epi64x (1023)), 52));
    return { _mm_mul_pd (p.v, scale) };
}

// The all-pass coefficient V = T / (1 + T) for T = tan a, 0 <= a <= 0.45 pi, as
// sin a / (sin a + cos a), both by their Taylor series through a^13 and a^14 (truncation
// below 3e-10 of V at the top of the range, reached only at low rates; below 1e-20 where
// a 48 kHz sweep lives, a <= 0.17).
inline Pair allPassCoefficient (Pair a) noexcept
{
    const Pair a2 = a * a;
    Pair s = both (1.0 / 6227020800.0);
    for (const double k : { -1.0 / 39916800.0, 1.0 / 362880.0, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0, 1.0 })
        s = both (k) + a2 * s;
    Pair c = both (-1.0 / 87178291200.0);
    for (const double k : { 1.0 / 479001600.0, -1.0 / 3628800.0, 1.0 / 40320.0, -1.0 / 720.0, 1.0 / 24.0, -0.5, 1.0 })
        c = both (k) + a2 * c;
    s = s * a;
    return s / (s + c);
}
} // namespace

Phaser::Derived Phaser::derive (const Settings& s) noexcept
{
    Derived d;
    d.mix = finiteClamp (s.mix, 0.0, 1.0, 0.0);
    d.depth = finiteClamp (s.depth, 0.0, 1.0, 0.0);
    d.feedback = finiteClamp (s.feedback, 0.0, 0.5, 0.0);
    d.stageBlend = s.stages == 6 ? 1.0 : 0.0;
    d.rateHz = finiteClamp (s.rateHz, 0.0, 8.0, 0.05);
    return d;
}

void Phaser::prepare (const Spec& spec) noexcept
{
    const double sampleRateHz = spec.sampleRateHz;
    sampleRate = sampleRateHz > 0.0 && std::isfinite (sampleRateHz) ? sampleRateHz : 48000.0;
    smooth = std::exp (-1.0 / (0.02 * sampleRate));
    rateSmooth = std::exp (-1.0 / (0.05 * sampleRate));
    knotGroup = 0;
}

void Phaser::reset() noexcept
{
    for (auto& channel : states)
        for (auto& s : channel)
            s = 0.0;
    channels = 0;
    phase = 0.0;
    knotGroup = 0;
    const Derived d = derive (target);
    mix = d.mix;
    depth = d.depth;
    feedback = d.feedback;
    stageBlend = d.stageBlend;
    rateHz = d.rateHz;
}

void Phaser::process (const BlockView& block) noexcept
{
    float* const* channelData = block.channels();
    const int numChannels = block.numChannels();
    const int numSamples = block.numSamples();
    if (channelData == nullptr || numChannels <= 0 || numSamples < 1)
        return;
    const int count = std::min (numChannels, 2);
    if (! channelsPresent (channelData, count))
        return;

    // A channel that joins starts from silence.
    for (int c = channels; c < count; ++c)
        for (auto& s : states[c])
            s = 0.0;
    channels = count;

    const Derived t = derive (target);
    const double octaves = std::log2 (12.5) / 2.0; // 200 .. 2500 Hz around the centre at full depth
    const Pair top = both (0.45 * sampleRate);
    const double perSample = 1.0 / sampleRate;
    const Pair angle = both (pi / sampleRate);
    const Pair one = both (1.0), two = both (2.0);

    // Both channels run in the two lanes; a mono block leaves the right lane's states as they were.
    Pair st[stageCount];
    for (int k = 0; k < stageCount; ++k)
        st[k] = pair (states[0][k], states[1][k]);
    float* const left = channelData[0];
    float* const right = count == 2 ? channelData[1] : nullptr;

    // In runs of up to 32 samples: first the glides and each sample's coefficients, which no
    // sample's audio feeds, so they overlap freely; then the ladder, which waits on itself.
    // The sweep's coefficient V is computed exactly at every fourth sample since the last
    // reset and on a straight line between those points. Where a run ends between two points,
    // the next point is computed ahead from the glides and the LFO as they go on, the same
    // arithmetic that meets it later, so the sound does not depend on how the host cuts its
    // blocks while the settings hold. At the fastest, deepest sweep (8 Hz, full depth and
    // feedback) the output stays within -106 dB of the ladder's with V exact at every sample,
    // at 0.5 Hz within -130 dB.
    constexpr int run = 32, knotEvery = 4;
    struct Coefficients
    {
        Pair V2, X, Y, X2, X3, X4, X5, X6, inverse, G, B, notB, wet, mix;
    };
    Coefficients cs[run];
    const auto exactV = [&] (double atPhase, double atDepth) {
        const Pair lfo = clampOf (lfoPair (atPhase), both (-1.0), one);
        const Pair f = both (centreHz) * exp2Small (both (std::clamp (atDepth, 0.0, 1.0) * octaves) * lfo);
        return allPassCoefficient (minOf (f, top) * angle);
    };
    const auto fill = [&] (Coefficients& e, Pair V) {
        e.V2 = two * V;
        e.X = e.V2 - one;
        e.Y = two * (one - V);
        e.X2 = e.X * e.X;
        e.X3 = e.X2 * e.X;
        e.X4 = e.X2 * e.X2;
        e.X5 = e.X4 * e.X;
        e.X6 = e.X4 * e.X2;
        e.inverse = one / (one - e.G * (e.notB * e.X4 + e.B * e.X6));
    };
    // The samples after the last point, at positions 1.. within its group of four.
    const auto between = [&] (int firstIndex, int firstPosition, int samples, Pair from, Pair to) {
        const Pair step = to - from;
        for (int m = 0; m < samples; ++m)
            fill (cs[firstIndex + m], from + step * both (0.25 * (firstPosition + m)));
    };
    Pair knot = pair (knotV[0], knotV[1]);
    for (int start = 0; start < numSamples; start += run)
    {
        const int n = std::min (run, numSamples - start);
        int pendingFrom = 0; // first sample of this run after the last point
        const int pendingPosition = knotGroup == 0 ? 1 : knotGroup;
        for (int j = 0; j < n; ++j)
        {
            glide (mix, t.mix, smooth);
            glide (depth, t.depth, smooth);
            glide (feedback, t.feedback, smooth);
            glide (stageBlend, t.stageBlend, smooth);
            glide (rateHz, t.rateHz, rateSmooth);
            const double g = mix > 0.5 ? std::min (feedback, 1.0 / (2.0 * mix + 1.0)) : feedback;
            auto& c = cs[j];
            c.G = both (g);
            c.B = both (stageBlend);
            c.notB = both (1.0 - stageBlend);
            c.wet = both (1.0 + g);
            c.mix = both (mix);
            if (knotGroup == 0)
            {
                const Pair next = exactV (phase, depth);
                if (j > pendingFrom)
                    between (pendingFrom, pendingFrom == 0 ? pendingPosition : 1, j - pendingFrom, knot, next);
                fill (c, next);
                knot = next;
                pendingFrom = j + 1;
            }
            knotGroup = (knotGroup + 1) % knotEvery;
            phase += rateHz * perSample;
            phase -= std::floor (phase);
        }
        if (pendingFrom < n)
        {
            // The next point ahead: the same glides and phase steps, on copies.
            double d = depth, rate = rateHz, p = phase;
            for (int ahead = knotGroup; ahead != 0; ahead = (ahead + 1) % knotEvery)
            {
                glide (d, t.depth, smooth);
                glide (rate, t.rateHz, rateSmooth);
                p += rate * perSample;
                p -= std::floor (p);
            }
            glide (d, t.depth, smooth);
            between (pendingFrom, pendingFrom == 0 ? pendingPosition : 1, n - pendingFrom, knot, exactV (p, d));
        }
        for (int j = 0; j < n; ++j)
        {
            const int i = start + j;
            const auto& c = cs[j];
            const float l = left[i], r = right != nullptr ? right[i] : 0.0f;
            const bool finiteL = std::isfinite (l), finiteR = std::isfinite (r);
            const Pair x = pair (finiteL ? (double) l : 0.0, finiteR ? (double) r : 0.0);

            const Pair e1 = c.Y * st[0];
            const Pair e2 = c.Y * st[1] + c.X * e1;
            const Pair e3 = c.Y * st[2] + c.X * e2;
            const Pair e4 = c.Y * st[3] + c.X * e3;
            const Pair e5 = c.Y * st[4] + c.X * e4;
            const Pair e6 = c.Y * st[5] + c.X * e5;
            const Pair u = (x + c.G * (c.notB * e4 + c.B * e6)) * c.inverse;
            const Pair in[stageCount] = { u, c.X * u + e1, c.X2 * u + e2, c.X3 * u + e3, c.X4 * u + e4, c.X5 * u + e5 };
            for (int k = 0; k < stageCount; ++k)
                st[k] = st[k] + c.V2 * (in[k] - st[k]);
            const Pair y = c.notB * (c.X4 * u + e4) + c.B * (c.X6 * u + e6);
            const Pair out = x + (c.wet * y - x) * c.mix;
            if (finiteL)
                left[i] = (float) lane0 (out);
            if (right != nullptr && finiteR)
                right[i] = (float) lane1 (out);
        }
    }
    knotV[0] = lane0 (knot);
    knotV[1] = lane1 (knot);
    for (int k = 0; k < stageCount; ++k)
    {
        states[0][k] = lane0 (st[k]);
        if (count == 2)
            states[1][k] = lane1 (st[k]);
    }

    for (auto& channel : states)
        for (auto& s : channel)
            if (! std::isfinite (s) || std::abs (s) < 1e-15)
                s = 0.0;
}
} // namespace dsp
