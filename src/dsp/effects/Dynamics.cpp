/*
 * Limits audio peaks with a gain worked out from oversampled levels and applied to delayed
 * samples, and offers a plain delay besides. prepare asks plan for the sizes, allocates, applies
 * the stored settings and resets; until it succeeds, process refuses to run. process cuts a block
 * into pieces, which limitPiece upsamples, measures through the sliding maximum, turns into a gain
 * in dB, multiplies onto the delayed signal and downsamples into the same buffers. Gain,
 * threshold, delay lines and sliding maximum carry over between pieces, so blocks must arrive in
 * order. LookaheadDelay keeps its own state, apart from the limiter's.
 */
#include "dsp/effects/Dynamics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <smmintrin.h>

namespace dsp
{
// Rounds before multiplying, so the result is a whole number of base samples: 2 ms at 44100 Hz is
// 88.2, rounds to 88 and gives 352 at a factor of 4, where rounding last would give 353.
int samplesForMs (double ms, double sampleRate, int factor) noexcept
{
    return factor * std::max (1, (int) std::lround (ms / 1000.0 * sampleRate));
}

//==============================================================================
void Ring::resize (int n)
{
    capacity = window = std::max (n, 1);
    block.assign ((std::size_t) capacity + 1, 0.0f);
    // One entry more than block, because at the full window the last position of a block reads
    // suffix[capacity + 1].
    suffix.assign ((std::size_t) capacity + 2, 0.0f);
    clear();
}

// The window sets the block length, so maxima formed under the old length would no longer line up;
// hence the clear. The storage keeps its size, so nothing is allocated.
void Ring::setWindow (int n) noexcept
{
    window = std::clamp (n, 1, capacity);
    clear();
}

// The values in block may stay: the backward pass reads them only once a block is full, when each
// has been overwritten.
void Ring::clear() noexcept
{
    // Before the first block there is nothing: its maxima are below every value.
    std::fill (suffix.begin(), suffix.end(), -std::numeric_limits<float>::infinity());
    position = 0;
    running = -std::numeric_limits<float>::infinity();
}

// With a window of 2 a block has three values. After 5, 1, 2 the suffix maxima are 5, 2, 2 and
// minus infinity. Pushing 0 then takes the larger of suffix[1] = 2 and running = 0 and returns 2,
// the maximum of 1, 2, 0; the 5 has dropped out.
float Ring::push (float value) noexcept
{
    const int span = window + 1;
    block[(std::size_t) position] = value;
    running = std::max (running, value);
    // Of the block before, positions position + 1 onwards are still in the window.
    const float loudest = std::max (suffix[(std::size_t) position + 1], running);
    if (++position == span)
    {
        float m = -std::numeric_limits<float>::infinity();
        for (int k = span - 1; k >= 0; --k)
            suffix[(std::size_t) k] = m = std::max (block[(std::size_t) k], m);
        // At the last position of a block the window lies wholly inside that block, so the entry
        // read there must lose to every value.
        suffix[(std::size_t) span] = -std::numeric_limits<float>::infinity();
        position = 0;
        running = -std::numeric_limits<float>::infinity();
    }
    return loudest;
}

// Cuts the input at block ends, so the inner loop needs no test for a full block. It leaves the
// same state as n calls of push, so the two can be mixed.
void Ring::pushAll (float* values, int n) noexcept
{
    const int span = window + 1;
    float* const current = block.data();
    const float* const before = suffix.data();
    for (int i = 0; i < n;)
    {
        // Up to the end of the current block.
        const int stretch = std::min (n - i, span - position);
        float r = running;
        for (int k = 0; k < stretch; ++k)
        {
            const float value = values[i + k];
            current[position + k] = value;
            r = std::max (r, value);
            values[i + k] = std::max (before[position + k + 1], r);
        }
        running = r;
        position += stretch;
        i += stretch;
        if (position == span)
        {
            float m = -std::numeric_limits<float>::infinity();
            for (int k = span - 1; k >= 0; --k)
                suffix[(std::size_t) k] = m = std::max (block[(std::size_t) k], m);
            suffix[(std::size_t) span] = -std::numeric_limits<float>::infinity();
            position = 0;
            running = -std::numeric_limits<float>::infinity();
        }
    }
}

//==============================================================================
bool Dynamics::plan (LimiterSettings& s, double rate, int channels, int maxBlockSize) noexcept
{
    if (! std::isfinite (rate) || rate <= 0.0 || rate > 3000000.0 || channels < 1 || channels > 16)
        return false;
    // Filled in a local copy, so a refusal leaves the caller's sizes untouched.
    LimiterSettings p;
    if (! Oversampler::plan (p.oversampler, rate, factor, channels, tapsPerPhase))
        return false;
    // Capacity is 20 ms, of which 1 ms is used. At 48 kHz b is 960, the delay capacity 3840, the
    // look-ahead 48 and the latency 15 + 48 = 63 base samples. Rates of 50 Hz and below give b = 1
    // and are refused.
    const int b = (int) std::ceil (0.02 * rate);
    if (b <= 1)
        return false;

    p.channels = channels;
    p.maxBlock = std::clamp (maxBlockSize, 1, maxBlockLimit);
    p.wideLength = p.maxBlock * factor;
    p.delayCapacity = factor * b;
    p.windowCapacity = factor * b + 1;
    p.lookahead = std::min (samplesForMs (1.0, rate, 1), b);
    p.latency = (tapsPerPhase - 1) + p.lookahead;
    s = p;
    return true;
}

bool Dynamics::prepare (const Spec& spec)
{
    const double rate = spec.sampleRateHz;
    const int channels = spec.numChannels;
    const int maxBlockSize = spec.maxBlockSize;
    // Withdrawn before anything can fail; the new latency is published only at the end, when all
    // else is in place.
    prepared = false;
    latency.store (0, std::memory_order_release);
    LimiterSettings p;
    if (! plan (p, rate, channels, maxBlockSize) || ! oversampler.prepare ({ rate, maxBlockSize, channels }, factor, tapsPerPhase))
        return false;

    layout = p;
    sampleRate = rate;
    maxChannels = channels;
    maxBlock = p.maxBlock;
    wide.assign ((std::size_t) channels, std::vector<float> ((std::size_t) p.wideLength, 0.0f));
    widePointers.resize ((std::size_t) channels);
    // These pointers hold until the next prepare, as nothing else resizes the inner vectors.
    for (int c = 0; c < channels; ++c)
        widePointers[(std::size_t) c] = wide[(std::size_t) c].data();
    delays.assign ((std::size_t) channels, DelayLine (p.delayCapacity));
    peakWindow.resize (p.windowCapacity);

    lookahead = p.lookahead;
    delaySamples = std::min (p.delayCapacity, factor * lookahead);
    // At 48 kHz the delay is 192 samples and the window 193, so a peak counts in the maximum from
    // its arrival until just after it leaves the delay line. With a window shorter than the delay,
    // the gain would begin to recover before the peak is multiplied by it.
    peakWindow.setWindow (std::min (p.windowCapacity, factor * lookahead + 1));

    thresholdGlide = std::exp (-1.0 / (factor * (0.002 * sampleRate)));
    prepared = true;
    // first makes setSettings take the threshold at once instead of gliding from an earlier
    // preparation's value. The call must follow the new sampleRate, from which it computes the
    // coefficients.
    first = true;
    setSettings (stored);
    reset();
    latency.store (p.latency, std::memory_order_release);
    return true;
}

// 100 ms at 48 kHz is 19200 oversampled samples, giving exp(-1/19200), about 0.999948. Times under
// 32 oversampled samples, negative ones included, are raised to 32.
void Dynamics::timeCoefficient (double ms, float& coefficient, double& realMs) const noexcept
{
    const double s = ms * 0.001 * sampleRate * factor;
    float c = (float) std::exp (-1.0 / std::max (8.0 * factor, s));
    // Very long times round to 1.0f, with which the reduction would never release. The next float
    // below is used instead, and realMs, worked back from it, reports the shorter time.
    if (! (c < 1.0f))
        c = std::nextafter (1.0f, 0.0f);
    coefficient = c;
    realMs = c > 0.0f ? (-1.0 / std::log ((double) c)) / (factor * sampleRate * 0.001) : 0.0;
}

void Dynamics::setSettings (const Settings& settings) noexcept
{
    // Threshold and times are stored as given and checked again on each call, so prepare can pass
    // stored back in and get coefficients for its new rate.
    stored = settings;
    stored.clipOffsetDb = std::isfinite (settings.clipOffsetDb) ? std::clamp (settings.clipOffsetDb, 0.0, 12.0) : 1.0;
    stored.clipSoftness = std::isfinite (settings.clipSoftness) ? std::clamp (settings.clipSoftness, 0.0, 1.0) : 0.0;

    const double t = std::clamp (std::isfinite (settings.thresholdDb) ? settings.thresholdDb : -1.0, -200.0, 60.0);
    thresholdTarget = t;
    // prepare and reset set first, so the next threshold lands without a glide even if it is
    // lower. Otherwise a lower value moves only the target, and process brings threshold down.
    if (first || t >= threshold)
        threshold = t;
    first = false;

    timeCoefficient (std::isfinite (settings.releaseMs) ? settings.releaseMs : 100.0, releaseCoefficient, releaseTimeMs);
    timeCoefficient (std::isfinite (settings.holdReleaseMs) ? settings.holdReleaseMs : 200.0, holdCoefficient, holdTimeMs);
}

void Dynamics::reset() noexcept
{
    oversampler.clear();
    for (auto& w : wide)
        std::fill (w.begin(), w.end(), 0.0f);
    for (auto& d : delays)
    {
        std::fill (d.buffer.begin(), d.buffer.end(), 0.0f);
        d.writePosition = d.readPosition = 0;
    }
    peakWindow.clear();
    gainDb = holdGainDb = 0.0f;
    channelsSeen = 0;
    if (thresholdTarget != threshold)
        threshold = thresholdTarget;
    first = true;
}

bool Dynamics::process (const BlockView& block) noexcept
{
    float* const* channels = block.channels();
    const int numChannels = block.numChannels();
    const int numSamples = block.numSamples();
    if (numChannels < 0 || numSamples < 0 || ! prepared || numChannels > maxChannels)
        return false;
    if (numSamples == 0)
        return true;

    // A count of 0 means no channels since the last reset, so the first block with audio does not
    // reset again.
    if (numChannels != channelsSeen && channelsSeen != 0)
        reset();
    channelsSeen = numChannels;

    if (numChannels == 0)
    {
        // Nothing to limit, but the threshold keeps gliding in time.
        for (long i = 0, steps = (long) factor * numSamples; i < steps && thresholdTarget < threshold; ++i)
        {
            // At 48 kHz each step keeps exp(-1/384) of the distance: of a 6 dB drop, about 2.2 dB
            // remain after 384 steps, or 2 ms. The last 1e-9 dB are skipped so that the glide ends
            // exactly on the target.
            const double d = (threshold - thresholdTarget) * thresholdGlide;
            threshold = d < 1e-9 ? thresholdTarget : thresholdTarget + d;
        }
        return true;
    }

    for (int done = 0; done < numSamples; done += maxBlock)
    {
        const int n = std::min (maxBlock, numSamples - done);
        // Sixteen pointers are enough: plan refuses more channels, and process refuses more than
        // were prepared. The piece length keeps within what wide can hold.
        float* piece[16];
        for (int c = 0; c < numChannels; ++c)
            piece[c] = channels[c] + done;
        limitPiece (piece, numChannels, n);
    }

    // The release only multiplies, so it would shrink towards ever tinier values without reaching
    // 0; a remainder this small no longer changes the gain.
    if (! std::isfinite (gainDb) || std::abs (gainDb) < 1e-15f)
        gainDb = 0.0f;
    return true;
}

namespace
{
// 20 log10 x of four positive normal floats: x = m 2^e with m in [sqrt(1/2), sqrt 2),
// ln m = 2 atanh(t) for t = (m - 1) / (m + 1) through t^9 (|t| <= 0.172, truncation below
// 2e-9 relative); within 1e-5 dB of the C library's log10f.
inline __m128 decibels (__m128 x) noexcept
{
    // For x = 2 the exponent field gives e = 2 and m = 0.5; m is below sqrt(1/2), so it doubles to
    // 1 and e drops to 1. Then t = 0 and the result is 6.02 dB. A set sign bit would end up in the
    // exponent, so x must be positive.
    const __m128i bits = _mm_castps_si128 (x);
    __m128 e = _mm_cvtepi32_ps (_mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (126)));
    __m128 m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f000000)));
    const __m128 small = _mm_cmplt_ps (m, _mm_set1_ps (0.70710678f));
    m = _mm_blendv_ps (m, _mm_add_ps (m, m), small);
    e = _mm_sub_ps (e, _mm_and_ps (small, _mm_set1_ps (1.0f)));
    const __m128 t = _mm_div_ps (_mm_sub_ps (m, _mm_set1_ps (1.0f)), _mm_add_ps (m, _mm_set1_ps (1.0f)));
    const __m128 t2 = _mm_mul_ps (t, t);
    __m128 p = _mm_set1_ps (1.0f / 9.0f);
    p = _mm_add_ps (_mm_set1_ps (1.0f / 7.0f), _mm_mul_ps (t2, p));
    p = _mm_add_ps (_mm_set1_ps (1.0f / 5.0f), _mm_mul_ps (t2, p));
    p = _mm_add_ps (_mm_set1_ps (1.0f / 3.0f), _mm_mul_ps (t2, p));
    p = _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (t2, p));
    const __m128 lnM = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (2.0f), t), p);
    // 20 / ln 10 and 20 log10 2.
    return _mm_add_ps (_mm_mul_ps (lnM, _mm_set1_ps (8.685889638065037f)), _mm_mul_ps (e, _mm_set1_ps (6.020599913279624f)));
}

// e^y of four floats in [-87, 0]: y = k ln 2 + r with |r| <= ln 2 / 2 (ln 2 in two parts),
// e^r by its Taylor series through r^7 (truncation below 6e-9), times 2^k; within three units
// in the last place.
inline __m128 exponential (__m128 y) noexcept
{
    // At -87, k is -126 and the exponent field below becomes 1, the lowest of a normal float;
    // smaller inputs would take it to 0 or under.
    y = _mm_max_ps (y, _mm_set1_ps (-87.0f));
    const __m128 k = _mm_round_ps (_mm_mul_ps (y, _mm_set1_ps (1.44269504f)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // The first part of ln 2 has so few significant bits that its product with k is exact; the
    // second part adds the rest. For y = -0.6908 (-6 dB), k = -1 and r is about 0.0024, giving
    // 1.0024 / 2 = 0.501.
    __m128 r = _mm_sub_ps (y, _mm_mul_ps (k, _mm_set1_ps (0.693145751953125f)));
    r = _mm_sub_ps (r, _mm_mul_ps (k, _mm_set1_ps (1.428606765330187e-06f)));
    __m128 p = _mm_set1_ps (1.0f / 5040.0f);
    for (float c : { 1.0f / 720.0f, 1.0f / 120.0f, 1.0f / 24.0f, 1.0f / 6.0f, 0.5f, 1.0f, 1.0f })
        p = _mm_add_ps (_mm_set1_ps (c), _mm_mul_ps (r, p));
    const __m128i scale = _mm_slli_epi32 (_mm_add_epi32 (_mm_cvtps_epi32 (k), _mm_set1_epi32 (127)), 23);
    return _mm_mul_ps (p, _mm_castsi128_ps (scale));
}
} // namespace

void Dynamics::limitPiece (float* const* channels, int numChannels, int n) noexcept
{
    // A NaN or infinity let through here would enter the oversampler, the delay lines and the
    // gain, and last beyond this block.
    for (int c = 0; c < numChannels; ++c)
        for (int j = 0; j < n; ++j)
        {
            const float x = channels[c][j];
            channels[c][j] = std::isfinite (x) ? std::clamp (x, -1e6f, 1e6f) : 0.0f;
        }

    oversampler.up (channels, numChannels, n, widePointers.data());

    const int m = n * factor;
    const int ringLength = delays.empty() ? 1 : (int) delays[0].buffer.size();
    constexpr float ln10Over20 = 0.11512925464970229f;

    // In runs of at most `run` oversampled samples: the steps that follow one sample from the
    // next (the sliding maximum, the glide, the attack and release) apart from the
    // logarithms and exponentials, which go four at a time.
    constexpr int run = 256;
    alignas (16) float level[run], ceiling[run], gains[run];
    for (int start = 0; start < m; start += run)
    {
        const int count = std::min (run, m - start);
        // Rounds up to a multiple of four, 5 to 8 for example. With factor 4 both m and run are
        // such multiples, so padded equals count and the loads from wide stay inside the piece.
        const int padded = (count + 3) & ~3;

        // The loudest magnitude over the channels, four at a time.
        const __m128 sign = _mm_set1_ps (-0.0f);
        for (int i = 0; i < padded; i += 4)
        {
            __m128 peak = _mm_setzero_ps();
            for (int c = 0; c < numChannels; ++c)
                peak = _mm_max_ps (peak, _mm_andnot_ps (sign, _mm_loadu_ps (wide[(std::size_t) c].data() + start + i)));
            _mm_store_ps (level + i, peak);
        }
        // The loudest of the window ending at each sample, and the threshold in use there.
        peakWindow.pushAll (level, count);
        // decibels needs positive normal input. The floor is -240 dB, under the lowest threshold
        // of -200 dB, so silence asks for no reduction.
        for (int i = 0; i < count; ++i)
            level[i] = std::max (level[i], 1e-12f);
        if (thresholdTarget < threshold)
            for (int i = 0; i < count; ++i)
            {
                const double d = (threshold - thresholdTarget) * thresholdGlide;
                threshold = d < 1e-9 ? thresholdTarget : thresholdTarget + d;
                ceiling[i] = (float) threshold;
            }
        else
            std::fill (ceiling, ceiling + count, (float) threshold);
        // Filler of 0 dB against a 0 dB ceiling, which comes out as no reduction.
        for (int i = count; i < padded; ++i)
            level[i] = 1.0f, ceiling[i] = 0.0f;

        // The reduction each needs: min(0, threshold - 20 log10 B).
        for (int i = 0; i < padded; i += 4)
        {
            const __m128 need = _mm_sub_ps (_mm_load_ps (ceiling + i), decibels (_mm_load_ps (level + i)));
            _mm_store_ps (gains + i, _mm_min_ps (need, _mm_setzero_ps()));
        }
        // Instant attack, exponential release towards 0 dB.
        for (int i = 0; i < count; ++i)
        {
            // With a threshold of -1 dB, a level of 2.0 (6.02 dB) needs -7.02 dB and gainDb drops
            // there at once. When the peak has left the window, a 100 ms release brings it to
            // about -2.6 dB after 100 ms.
            gainDb = std::min (gainDb * releaseCoefficient, gains[i]);
            gains[i] = gainDb * ln10Over20;
        }
        for (int i = 0; i < padded; i += 4)
            _mm_store_ps (gains + i, exponential (_mm_load_ps (gains + i)));

        // Each channel through its look-ahead line, times the gain.
        for (int c = 0; c < numChannels; ++c)
        {
            auto& line = delays[(std::size_t) c];
            float* w = wide[(std::size_t) c].data() + start;
            float* buffer = line.buffer.data();
            int write = line.writePosition;
            // Derived from the write position each time, so every channel gets the same delay.
            int read = write - delaySamples;
            if (read < 0)
                read += ringLength;
            // In stretches that reach neither end of the ring.
            for (int i = 0; i < count;)
            {
                const int stretch = std::min ({ count - i, ringLength - write, ringLength - read });
                // The order matters: the input is saved before the output replaces it, and a
                // stretch can be longer than the delay (256 against 192 at 48 kHz), so later turns
                // read what earlier ones wrote.
                for (int k = 0; k < stretch; ++k)
                {
                    buffer[write + k] = w[i + k];
                    w[i + k] = buffer[read + k] * gains[i + k];
                }
                i += stretch;
                write = write + stretch == ringLength ? 0 : write + stretch;
                read = read + stretch == ringLength ? 0 : read + stretch;
            }
            line.writePosition = write;
            // Stored as the position last read, one behind the next.
            line.readPosition = read == 0 ? ringLength - 1 : read - 1;
        }
    }

    oversampler.down (widePointers.data(), numChannels, n, channels);
}

//==============================================================================
void LookaheadDelay::prepare (int numChannels, int latencySamples)
{
    length = std::max (0, latencySamples);
    rings.assign ((std::size_t) std::max (numChannels, 0), std::vector<std::uint32_t> ((std::size_t) std::max (1, latencySamples), 0u));
    position = 0;
}

// All channels start from the same position, which moves on once after the loop. Each input is
// read before its output is written, so working in place is possible.
void LookaheadDelay::process (const float* const* input, float* const* output, int numChannels, int n) noexcept
{
    if (n <= 0)
        return;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* in = input[c];
        float* out = output != nullptr ? output[c] : nullptr;
        if (c >= (int) rings.size() || length <= 0)
        {
            // memcpy must not be given overlapping buffers, so in-place channels are left as they
            // are.
            if (out != nullptr && out != in)
                std::memcpy (out, in, sizeof (float) * (std::size_t) n);
            continue;
        }
        std::uint32_t* ring = rings[(std::size_t) c].data();
        int p = position;
        for (int j = 0; j < n; ++j)
        {
            const std::uint32_t bits = std::bit_cast<std::uint32_t> (in[j]);
            if (out != nullptr)
                out[j] = std::bit_cast<float> (ring[p]);
            ring[p] = bits;
            if (++p == length)
                p = 0;
        }
    }
    // With length 63, position 60 and n = 10 the next position is 70 % 63 = 7. The sum is formed
    // in long long so that a large n cannot overflow.
    if (length > 0)
        position = (int) (((long long) position + n) % length);
}
} // namespace dsp
