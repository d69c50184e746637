/*
 * Adds a delayed, high-passed copy of the input to each channel, its delay swung by a sine for the
 * first channel and a cosine for the second. Settings become targets, and process glides the live
 * values towards them, so prepare has to succeed before audio is accepted. While something glides,
 * samples run one at a time; once all is settled, whole pieces run with both channels in SIMD
 * lanes over the same rings and filter states. A mix of zero ramps out and then stops the work
 * until the mix rises again. Separately, the trace code follows the LFO phase in closed form and
 * publishes it through a ring of atomics.
 */
#include "dsp/effects/Chorus.h"

#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/DspMath.h"
#include "dsp/core/LaneMath.h"
#include "dsp/core/SvfLanes.h"
#include "dsp/effects/BlockSpec.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double sqrt2 = 1.4142135623730951;

// v follows t by one pole; within snap of the target it lands on it.
void follow (double& v, double t, double c, double snap) noexcept
{
    // c is the share of the distance kept per sample: with c = 0.9, v = 0 and t = 1 the next v is
    // 0.1.
    v = t + (v - t) * c;
    // Landing exactly on the target matters: process compares live values with targets by == to
    // choose its faster path, which a purely exponential approach could put off for very long.
    if (std::abs (v - t) < snap)
        v = t;
}

// A NaN or infinite request leaves the field at its last good value; a finite one is clamped, so a
// mix of 1.5 becomes 1.
void take (float& field, float asked, float low, float high) noexcept
{
    if (std::isfinite (asked))
        field = std::clamp (asked, low, high);
}
} // namespace

bool Chorus::prepare (const Spec& spec)
{
    // Cleared first, so a refused set-up leaves process returning false instead of running on the
    // old one.
    prepared = false;
    if (! suitsEffectBlock (spec))
        return false;

    sampleRate = spec.sampleRateHz;
    maxBlock = std::max (0, spec.maxBlockSize);
    channels = spec.numChannels;

    // The length is a power of two so that & mask can wrap indices, negative ones included. At 48
    // kHz about 35 ms plus 8 slots is just under 1700, which gives 2048.
    int length = 64;
    const int needed = (int) std::ceil (0.035 * sampleRate) + 8;
    while (length < needed)
        length *= 2;
    for (int c = 0; c < 2; ++c)
        rings[c].assign (c < channels ? (size_t) length : 0u, 0.0f);
    mask = length - 1;
    maxDelay = length - 4;

    highPass.prepare (sampleRate, 2 * channels);
    // One-pole factors: after the stated time (75 ms here) the remaining distance is 1/e. Depth
    // and base delay pass through two such poles, rate and crossover through one.
    depthGlide = std::exp (-1.0 / (0.075 * sampleRate));
    baseGlide = std::exp (-1.0 / (0.08 * sampleRate));
    rateGlide = std::exp (-1.0 / (0.05 * sampleRate));
    crossoverGlide = std::exp (-1.0 / (0.03 * sampleRate));
    rampLength = std::max (1, (int) std::lround (0.02 * sampleRate));
    msSamples = sampleRate / 1000.0;
    fadeLength = std::max (1, (int) std::lround (0.01 * sampleRate));
    fadeInv = 1.0f / (float) fadeLength;

    // Has to come before reset, which copies these targets into the live values.
    updateTimes();
    clearRings = true;
    reset();
    prepared = true;
    return true;
}

void Chorus::setSettings (const Settings& s) noexcept
{
    take (mix, s.mix, 0.0f, 1.0f);
    take (depthMs, s.depthMs, 0.0f, 10.0f);
    take (rateHz, s.rateHz, 0.05f, 10.0f);
    take (crossoverHz, s.crossoverHz, 100.0f, 1000.0f);
    updateTimes();
}

void Chorus::updateTimes() noexcept
{
    // The ramp restarts only when the mix itself changes, and from the present wet level, so a
    // change in mid-ramp does not jump. From 0.2 to 0.8 over 960 samples the step is 0.000625.
    if ((double) mix != wetTarget)
    {
        wetTarget = mix;
        rampLeft = rampLength;
        wetStep = (wetTarget - wet) / rampLength;
    }
    depthTarget = depthMs * sampleRate / 1000.0;
    baseTarget = baseMs * sampleRate / 1000.0;
    rateTarget = rateHz;
    crossoverTarget = crossoverHz;
}

void Chorus::designHighPass (double frequencyHz) noexcept
{
    // The tangent runs off to infinity at half the sample rate, so the frequency is held to 0.49
    // of the rate.
    const double g = dsp::tan (pi * std::min (std::max (frequencyHz, 1.0), 0.49 * sampleRate) / sampleRate);
    highPass.a1 = 1.0 / ((sqrt2 + g) * g + 1.0);
    highPass.a2 = g * highPass.a1;
    highPass.a3 = g * highPass.a2;
    // SvfLanes::highPass leaves out the products with m0 and m2, so these must stay 1 and -1 or
    // the stereo path would part from the scalar one. m1 = -sqrt2 gives each pass a Butterworth
    // response.
    highPass.m0 = 1.0;
    highPass.m1 = -sqrt2;
    highPass.m2 = -1.0;
}

void Chorus::clearChannel (int c) noexcept
{
    std::fill (rings[c].begin(), rings[c].end(), 0.0f);
    // Each audio channel owns two filter channels, 2c and 2c + 1, one for each pass of the
    // high-pass.
    for (int s = 0; s < 2; ++s)
        highPass.ic1[(size_t) (2 * c + s)] = highPass.ic2[(size_t) (2 * c + s)] = 0.0f;
    fadeCount[c] = 0;
    channelActive[c] = false;
}

void Chorus::reset() noexcept
{
    if (clearRings)
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), 0.0f);
        clearRings = false;
    }
    highPass.reset();
    for (int c = 0; c < 2; ++c)
    {
        channelActive[c] = false;
        fadeCount[c] = 0;
    }
    writeIndex = 0;
    phase = 0.0;
    // Live values jump to their targets and any ramp is dropped, so the next process call has
    // nothing left to glide.
    wet = wetTarget;
    depth[0] = depth[1] = depthTarget;
    base[0] = base[1] = baseTarget;
    rate = rateTarget;
    crossover = crossoverTarget;
    rampLeft = 0;
    designHighPass (crossover);
    stopped = ! (wetTarget > 0.0);
}

bool Chorus::process (const BlockView& block) noexcept
{
    float* const* channelData = block.channels();
    const int numChannels = block.numChannels();
    const int numSamples = block.numSamples();
    if (! prepared || numSamples < 0 || numChannels < 0 || numChannels > channels)
        return false;
    if (! channelsPresent (channelData, numChannels))
        return false;

    if (stopped)
    {
        if (! (wetTarget > 0.0))
        {
            // The sum is widened because counter plus a very large numSamples could overflow an
            // int.
            counter = (int) ((counter + (long long) numSamples) % flushGrid);
            return true;
        }
        reset();
    }

    // A channel absent from this block loses its history, so when it comes back it fades in from
    // silence instead of replaying old audio.
    for (int c = numChannels; c < 2; ++c)
        if (channelActive[c])
            clearChannel (c);
    for (int c = 0; c < numChannels; ++c)
        channelActive[c] = true;

    const double margin = msSamples;
    const double top = (double) std::numeric_limits<float>::max();
    // The input of channel c faded in, as the high-pass hears it.
    const auto faded = [&] (int c, float sample, bool finite) noexcept {
        // The filter hears 0 in place of a NaN or infinity, which would otherwise stay in its
        // states. With a fadeLength of 480 the first sample is scaled by 1/480 and the 480th by 1.
        double x = finite ? (double) sample : 0.0;
        if (fadeCount[c] < fadeLength)
        {
            ++fadeCount[c];
            x *= (double) ((float) fadeCount[c] * fadeInv);
        }
        return (float) x;
    };
    // The high-passed h of channel c into ring slot w, and the wet voice read at the LFO value,
    // swing and base delay added to the sample.
    const auto delayed = [&] (int c, float& sample, bool finite, float h, int w, double lfo, double d, double b) noexcept {
        if (! std::isfinite (h) || std::abs (h) < 1e-15f)
            h = 0.0f;
        std::vector<float>& ring = rings[c];
        ring[(size_t) w] = h;

        // The newest tap lies n - 1 slots back and the oldest n + 2. A delay of at least 2 keeps
        // the first behind the slot just written, and at most length - 4 keeps the last from
        // wrapping round to it.
        const double D = std::clamp (d * lfo + b, 2.0, maxDelay);
        const int n = (int) D;
        const double t = D - n;
        const double p0 = ring[(size_t) ((w - n + 1) & mask)];
        const double p1 = ring[(size_t) ((w - n) & mask)];
        const double p2 = ring[(size_t) ((w - n - 1) & mask)];
        const double p3 = ring[(size_t) ((w - n - 2) & mask)];
        // Cubic through four taps that gives p1 at t = 0 and p2 at t = 1. D = 100.25 reads a
        // quarter of the way from the sample 100 back to the one 101 back.
        double y = p1 + t * ((p2 - p0) / 2.0 + t * (p0 - 2.5 * p1 + 2.0 * p2 - p3 / 2.0 + t * (1.5 * (p1 - p2) + (p3 - p0) / 2.0)));
        // A non-finite input sample is passed through as it came.
        if (finite && wet > 0.0)
        {
            y = std::clamp (y, -top, top);
            sample = (float) ((double) sample + wet * y);
        }
    };
    // One channel's sample i, written at ring slot w.
    const auto voice = [&] (int c, int i, int w, double lfo, double d, double b) noexcept {
        float& sample = channelData[c][i];
        const bool finite = std::isfinite (sample);
        float h = highPass.processSample (2 * c, faded (c, sample, finite));
        h = highPass.processSample (2 * c + 1, h);
        delayed (c, sample, finite, h, w, lfo, d, b);
    };
    // Both channels through a piece side by side, one lane each: the high-passes and the
    // cubic reads.
    const auto stereoPiece = [&] (int start, int n, const double (&lfo)[2][flushGrid + 1], double d, double b) noexcept {
        // Lanes hold the same pass of both channels: filter channels 0 and 2 are the first pass, 1
        // and 3 the second. These are copies, so the states must be stored back after the loop.
        lanes::SvfLanes first (highPass, 0, 2), second (highPass, 1, 3);
        float* const ring0 = rings[0].data();
        float* const ring1 = rings[1].data();
        const lanes::Pair swingOf = lanes::both (d), baseOf = lanes::both (b);
        const lanes::Pair shortest = lanes::both (2.0), longest = lanes::both (maxDelay);
        const lanes::Pair wetOf = lanes::both (wet), lowest = lanes::both (-top), highest = lanes::both (top);
        const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
        using lanes::both;
        for (int k = 0; k < n; ++k)
        {
            float& left = channelData[0][start + k];
            float& right = channelData[1][start + k];
            const bool finiteL = std::isfinite (left), finiteR = std::isfinite (right);
            const float xl = faded (0, left, finiteL), xr = faded (1, right, finiteR);
            const lanes::Pair h = second.highPass (first.highPass (lanes::pair (xl, xr)));
            const int w = (writeIndex + k) & mask;
            // Each lane kept only when finite and at least 1e-15 in magnitude (NaN fails both).
            const __m128 hf = _mm_cvtpd_ps (h.v), size = _mm_andnot_ps (_mm_set1_ps (-0.0f), hf);
            const __m128 kept = _mm_and_ps (hf, _mm_and_ps (_mm_cmpge_ps (size, _mm_set1_ps (1e-15f)), _mm_cmplt_ps (size, infinity)));
            _mm_store_ss (ring0 + w, kept);
            _mm_store_ss (ring1 + w, _mm_shuffle_ps (kept, kept, 1));

            const lanes::Pair D = lanes::clampOf (swingOf * lanes::pair (lfo[0][k], lfo[1][k]) + baseOf, shortest, longest);
            // Truncation equals floor here, since the clamp keeps D at 2 or more.
            const __m128i whole = _mm_cvttpd_epi32 (D.v);
            const lanes::Pair t = D - lanes::Pair { _mm_cvtepi32_pd (whole) };
            const int n0 = w - _mm_cvtsi128_si32 (whole), n1 = w - _mm_extract_epi32 (whole, 1);
            // The four taps of a channel are four neighbouring slots, p3 first, unless they
            // straddle the ring's end.
            const int e0 = (n0 - 2) & mask, e1 = (n1 - 2) & mask;
            lanes::Pair p0, p1, p2, p3;
            // A load takes slots e to e + 3. With a mask of 2047, e = 2044 still fits, while 2045
            // would run past the end and is read tap by tap.
            if (e0 <= mask - 3 && e1 <= mask - 3)
            {
                const __m128 a = _mm_loadu_ps (ring0 + e0), c = _mm_loadu_ps (ring1 + e1);
                // Interleaving turns two runs of four taps into left and right pairs: low holds p3
                // then p2, high holds p1 then p0.
                const __m128 low = _mm_unpacklo_ps (a, c), high = _mm_unpackhi_ps (a, c);
                p3 = { _mm_cvtps_pd (low) };
                p2 = { _mm_cvtps_pd (_mm_movehl_ps (low, low)) };
                p1 = { _mm_cvtps_pd (high) };
                p0 = { _mm_cvtps_pd (_mm_movehl_ps (high, high)) };
            }
            else
            {
                p0 = lanes::pair (ring0[(n0 + 1) & mask], ring1[(n1 + 1) & mask]);
                p1 = lanes::pair (ring0[n0 & mask], ring1[n1 & mask]);
                p2 = lanes::pair (ring0[(n0 - 1) & mask], ring1[(n1 - 1) & mask]);
                p3 = lanes::pair (ring0[e0], ring1[e1]);
            }
            const lanes::Pair y = p1
                                  + t
                                        * ((p2 - p0) / both (2.0)
                                           + t
                                                 * (p0 - both (2.5) * p1 + both (2.0) * p2 - p3 / both (2.0)
                                                    + t * (both (1.5) * (p1 - p2) + (p3 - p0) / both (2.0))));
            if (wet > 0.0)
            {
                const lanes::Pair sum = lanes::pair (left, right) + wetOf * lanes::clampOf (y, lowest, highest);
                const __m128 out = _mm_cvtpd_ps (sum.v);
                if (finiteL)
                    left = _mm_cvtss_f32 (out);
                if (finiteR)
                    right = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
            }
        }
        first.store (highPass);
        second.store (highPass);
    };
    // A smooth minimum keeps the swing inside the base delay less a millisecond.
    const auto swing = [&] (double b) noexcept {
        // e is 0 when depth and limit are a millisecond or more apart, and 1 when they meet. At 48
        // kHz with b = 528 the limit is 480: a depth of 240 stays 240, while 480 gives 468.
        const double e = std::max (0.0, margin - std::abs (depth[1] - (b - margin))) / margin;
        return std::min (b - margin, depth[1]) - e * e * margin / 4.0;
    };

    int i = 0;
    while (i < numSamples)
    {
        // A piece never crosses a multiple of flushGrid, which keeps it within the lfo arrays and
        // lets counter come back to exactly 0.
        const int piece = std::min (numSamples - i, flushGrid - counter);
        const int end = i + piece;
        if (rampLeft == 0 && wetTarget > 0.0 && depth[0] == depthTarget && depth[1] == depthTarget && base[0] == baseTarget
            && base[1] == baseTarget && rate == rateTarget && crossover == crossoverTarget)
        {
            // Nothing glides: the LFO of the whole piece first, so its sines overlap, then the
            // channels through the piece.
            const double b = base[1], d = swing (b);
            // lfo[0] first holds phases, then is overwritten two at a time by their sines, while
            // lfo[1] takes the cosines.
            double lfo[2][flushGrid + 1];
            // The phase stays in [0, 1) and a step is far below a turn, so taking its floor
            // off is taking 1 off past a turn.
            const double step = rate / sampleRate;
            double p = phase;
            for (int k = 0; k < piece; ++k)
            {
                p += step;
                if (p >= 1.0)
                    p -= 1.0;
                lfo[0][k] = p;
            }
            phase = p;
            // With an odd piece the last pair reads one phase too many; this gives that slot a
            // defined value, and its result goes unused.
            lfo[0][piece] = phase;
            for (int k = 0; k < piece; k += 2)
            {
                lanes::Pair sine, cosine;
                lanes::sinCosOfTurns (lanes::pair (lfo[0][k], lfo[0][k + 1]), sine, cosine);
                _mm_storeu_pd (&lfo[0][k], sine.v);
                _mm_storeu_pd (&lfo[1][k], cosine.v);
            }
            if (numChannels == 2)
                stereoPiece (i, piece, lfo, d, b);
            else if (numChannels == 1)
                for (int k = 0; k < piece; ++k)
                    voice (0, i + k, (writeIndex + k) & mask, lfo[0][k], d, b);
            writeIndex = (writeIndex + piece) & mask;
            i = end;
        }
        for (; i < end; ++i)
        {
            if (rampLeft > 0)
            {
                --rampLeft;
                // The last step assigns the target itself, so rounding from the many additions
                // does not remain.
                wet = rampLeft == 0 ? wetTarget : wet + wetStep;
            }
            follow (depth[0], depthTarget, depthGlide, depthSnap);
            // The second pole chases the first, so a change starts and ends gently; the second
            // value is the one the delay uses.
            follow (depth[1], depth[0], depthGlide, depthSnap);
            follow (base[0], baseTarget, baseGlide, baseSnap);
            follow (base[1], base[0], baseGlide, baseSnap);
            follow (rate, rateTarget, rateGlide, rateSnap);
            const double before = crossover;
            follow (crossover, crossoverTarget, crossoverGlide, crossoverSnap);
            // The design needs a tangent, so it is redone only while the crossover moves.
            if (crossover != before)
                designHighPass (crossover);

            phase += rate / sampleRate;
            phase -= std::floor (phase);

            if (rampLeft == 0 && ! (wetTarget > 0.0))
            {
                // Ramped out: the rest of the chunk is left as it is.
                stopped = true;
                // The rings still hold sound from before the stop; the reset that resumes the
                // effect has to empty them.
                clearRings = true;
                counter = (int) ((counter + (long long) (numSamples - i)) % flushGrid);
                return true;
            }

            const double b = base[1];
            const double d = swing (b);
            lanes::Pair sine, cosine;
            lanes::sinCosOfTurns (lanes::both (phase), sine, cosine);
            const double lfo[2] = { lanes::lane0 (sine), lanes::lane0 (cosine) };
            for (int c = 0; c < numChannels; ++c)
                voice (c, i, writeIndex, lfo[c], d, b);
            writeIndex = (writeIndex + 1) & mask;
        }
        counter = (counter + piece) % flushGrid;
        if (counter == 0)
            highPass.flushTiny();
    }
    if (rampLeft == 0 && ! (wetTarget > 0.0))
    {
        stopped = true;
        clearRings = true;
    }
    return true;
}

void ChorusTrace::prepare (double sampleRateHz, const Chorus& chorus) noexcept
{
    sampleRate = sampleRateHz > 0.0 && std::isfinite (sampleRateHz) ? sampleRateHz : 48000.0;
    // Same 50 ms as the audio's rateGlide, so the traced rate glides like the heard one.
    glideBase = std::exp (-1.0 / (0.05 * sampleRate));
    period = std::max (1, (int) std::lround (0.005 * sampleRate));
    samples = 0;
    count.store (0, std::memory_order_release);
    displayRate = chorus.lfoRateTargetHz();
    displayPhase = 0.0;
    continues = false;
}

void advanceModulation (ChorusTrace& t, const Chorus& chorus, bool restart, int n, bool record) noexcept
{
    if (restart)
    {
        // With the mix at zero a restart changes nothing and advances nothing.
        if (! (chorus.mixSetting() > 0.0f))
            return;
        t.displayPhase = 0.0;
        t.continues = false;
        t.displayRate = chorus.lfoRateTargetHz();
    }
    const double b = t.glideBase;
    const double target = chorus.lfoRateTargetHz();
    int left = std::max (0, n);
    while (left > 0)
    {
        // Stops at the next period boundary: with a period of 240, 200 samples counted and 100 to
        // go, k is 40 and then 60.
        const int k = std::min (left, t.period - t.samples);
        // The exact sum of the rate gliding from displayRate to the target over k samples.
        const double h = t.displayRate - target;
        const double o = std::pow (b, (double) k);
        // After j samples the rate is target + h b^j, and this sums the h b^j part for j = 1 to k.
        // With b = 0.5, h = 1 and k = 2 it is 0.5 + 0.25 = 0.75.
        const double sum = b < 1.0 ? b * h * (1.0 - o) / (1.0 - b) : 0.0;
        t.displayPhase += ((double) k * target + sum) / t.sampleRate;
        t.displayPhase -= std::floor (t.displayPhase);
        t.displayRate = target + o * h;
        if (std::abs (t.displayRate - target) < 1e-12)
            t.displayRate = target;
        t.samples += k;
        left -= k;
        if (t.samples >= t.period)
        {
            t.samples = 0;
            if (record)
            {
                const int number = t.count.load (std::memory_order_relaxed);
                auto& e = t.entries[(size_t) (number % ChorusTrace::ringSize)];
                // Zero marks the entry as being rewritten; its own number + 1 goes in after the
                // data, and count last. A reader that finds the same non-zero sequence before and
                // after its reads can thus tell a whole entry from a torn one.
                e.sequence.store (0, std::memory_order_release);
                e.phase.store ((float) t.displayPhase, std::memory_order_release);
                e.continues.store (t.continues ? 1 : 0, std::memory_order_release);
                e.sequence.store (number + 1, std::memory_order_release);
                t.count.store (number + 1, std::memory_order_release);
                t.continues = true;
            }
            else
            {
                // A period that was not recorded is a gap, so the next entry must not be joined to
                // the one before it.
                t.continues = false;
            }
        }
    }
}
} // namespace dsp
