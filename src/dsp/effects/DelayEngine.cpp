/*
 * Runs a feedback delay over one or two channels in place and adds the echoes to the dry signal.
 * The setters only clamp and store targets; process glides or ramps toward the delay time, the
 * side lag and the input feed, and takes the remaining settings as they stand. Echoes are read
 * from a main ring, mixed with the input, low-passed, saturated and written back to that ring. The
 * same echoes also pass through a short second ring that can lag one side against the other.
 * prepare must have succeeded before process does anything, and both rings' write positions are
 * shared by the two channels.
 */
#include "dsp/effects/DelayEngine.h"

#include "dsp/core/BlockPrimitives.h"
#include "dsp/core/DspMath.h"
#include "dsp/core/LanePair.h"
#include "dsp/core/TanhLanes.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp
{
namespace
{
// 1 / ln 2, so that exp (x) can be worked out as exp2 (x * log2e).
constexpr double log2e = 1.4426950408889634;

// The two slots either side of a fractional position in [0, length] of a ring, and the share
// of the second. A position raised from just below 0 can round up to the length itself,
// which is index 0 again.
void ringTaps (double position, int length, int& i, int& j, double& f) noexcept
{
    // Truncation equals floor here because the position is never negative. In a ring of 8,
    // position 7.5 gives slots 7 and 0 with a share of 0.5.
    i = (int) position;
    f = position - i;
    if (i >= length)
        i -= length;
    j = i + 1 >= length ? 0 : i + 1;
}

// (1 - f) a + f b in double for both lanes, rounded to float (in the low two floats).
__m128 interpolate (lanes::Pair a, lanes::Pair b, lanes::Pair f) noexcept
{
    return _mm_cvtpd_ps (((lanes::both (1.0) - f) * a + f * b).v);
}

__m128 interpolate (lanes::Pair a, lanes::Pair b, double f) noexcept
{
    return interpolate (a, b, lanes::both (f));
}

// All ones where a lane is finite.
__m128 finiteMask (__m128 x) noexcept
{
    // Clears the sign bit and compares with infinity; a NaN fails the ordered compare, so it
    // counts as not finite.
    return _mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), x), _mm_set1_ps (std::numeric_limits<float>::infinity()));
}

// All ones where a lane is below 1e-15 in magnitude (where the loop filter rests at 0).
__m128 tinyMask (__m128 x) noexcept
{
    // A NaN compares false and is left in the state, where the check at the end of process finds
    // it.
    return _mm_cmplt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), x), _mm_set1_ps (1e-15f));
}

// n reads of a ring from slot `first` on, one slot further each, all at the same fraction f:
// (1 - f) line[i] + f line[i + 1] in double, rounded to float, two at a time.
void readStretch (const float* line, int length, int first, double f, float* out, int n) noexcept
{
    const lanes::Pair keep = lanes::both (1.0 - f), share = lanes::both (f);
    const auto two = [] (const float* at) {
        return lanes::Pair { _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (at)))) };
    };
    // With length 10, first 7 and n 5, the first stretch reads pairs 7/8 and 8/9, the wrap step
    // reads 9/0, and the second stretch reads 0/1 and 1/2.
    for (int k = 0, i = first; k < n;)
    {
        // Up to the slot whose neighbour is the ring's first slot.
        const int stretch = std::min (n - k, length - 1 - i);
        int m = 0;
        // The second load ends at slot i + stretch at the latest, which is at most the ring's last
        // slot, so the vector reads stay inside the line.
        for (; m + 1 < stretch; m += 2)
        {
            const __m128 y = _mm_cvtpd_ps ((keep * two (line + i + m) + share * two (line + i + m + 1)).v);
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + k + m), _mm_castps_si128 (y));
        }
        for (; m < stretch; ++m)
            out[k + m] = (float) ((1.0 - f) * line[i + m] + f * line[i + m + 1]);
        k += stretch;
        i += stretch;
        if (k < n)
        {
            out[k++] = (float) ((1.0 - f) * line[i] + f * line[0]);
            i = 0;
        }
    }
}

// The loop's saturation of n values, scaled back by 1 / 1.2 into the line from slot `write` on.
void writeRepeats (const float* v, int n, float* line, int length, int write) noexcept
{
    // Sized for process's runs, so n must not exceed 64.
    float y[64];
    int k = 0;
    for (; k + 1 < n; k += 2)
    {
        const __m128d x = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (v + k))));
        // The loop filter's output arrives multiplied by 1.2. Scaling by 1 / 1.2 after the tanh
        // lets quiet repeats through at about unit gain and holds what is written to about 0.833
        // in magnitude, even with full feedback.
        const __m128 t = _mm_mul_ps (_mm_cvtpd_ps (lanes::tanhOf ({ x }).v), _mm_set1_ps (0.8333333f));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (y + k), _mm_castps_si128 (t));
    }
    if (k < n)
        y[k] = (float) lanes::lane0 (lanes::tanhOf (lanes::both (v[k]))) * 0.8333333f;
    // The run may cross the ring's end once; what does not fit before it continues at slot 0.
    const int first = std::min (n, length - write);
    std::copy (y, y + first, line + write);
    std::copy (y + first, y + n, line);
}

// One step of a side lag's glide toward its target (the target once the step vanishes),
// resting at 0 once below 1e-15.
lanes::Pair glideOffset (lanes::Pair offset, lanes::Pair step, lanes::Pair target) noexcept
{
    const lanes::Pair next = lanes::choose (_mm_cmpeq_pd (step.v, _mm_setzero_pd()), target, offset + step);
    return { _mm_andnot_pd (lanes::less (lanes::absOf (next), lanes::both (1e-15)), next.v) };
}
} // namespace

DelayEngine::DelayEngine()
{
    // Makes the reported tail agree with the default settings before the first prepare.
    updateTail();
}

bool DelayEngine::prepare (const Spec& spec)
{
    const double sampleRateHz = spec.sampleRateHz;
    const int newBlockSize = spec.maxBlockSize, numChannels = spec.numChannels;
    // Cleared first, so after a refused spec process returns false until a later prepare succeeds.
    prepared = false;
    // The rate test is written as a negated range so that a NaN rate is refused too.
    if (! (sampleRateHz >= 1000.0 && sampleRateHz <= 768000.0) || newBlockSize <= 0 || numChannels < 1 || numChannels > 2)
        return false;
    sampleRate = sampleRateHz;
    blockSize = newBlockSize;
    channelCount = numChannels;
    // Room for the longest settable delay, 6100 ms, and for the 31 ms side lag below. The extra 8
    // slots keep process's limit of length - 4 above both, so a full-range setting is not cut
    // short.
    mainLength = (int) std::ceil (6.1 * sampleRate) + 8;
    spreadLength = (int) std::ceil (0.031 * sampleRate) + 8;
    for (int c = 0; c < 2; ++c)
    {
        if (c < numChannels)
        {
            mainLine[(size_t) c].assign ((size_t) mainLength, 0.0f);
            spreadLine[(size_t) c].assign ((size_t) spreadLength, 0.0f);
        }
        else
        {
            mainLine[(size_t) c] = {};
            spreadLine[(size_t) c] = {};
        }
    }
    filterState = {};
    used = {};
    mainWrite = spreadWrite = 0;
    initialised = false;
    cleared = true;
    // The first block sets both lags through initialised; these flags matter for a channel that
    // drops out and comes back later.
    offsetInitialised = { 1, 1 };
    glidedOffset = {};
    glidedDelay = (float) (timeMs * 0.001 * sampleRate);
    updateSmoothing();
    updateTail();
    // The input feed opens or closes over 5 ms, counted in whole samples: 240 at 48 kHz. At least
    // 1, so the step below stays finite.
    rampLength = std::max (1, (int) (0.005 * sampleRate + 0.5));
    rampStep = 1.0f / (float) rampLength;
    displayedTimeMs = timeMs;
    displayedOffsetMs = offsetMs;
    prepared = true;
    return true;
}

void DelayEngine::clearChannel (int c) noexcept
{
    // Only what belongs to this channel is cleared; the write positions and the delay glide are
    // shared and must carry on for the other one.
    std::fill (mainLine[(size_t) c].begin(), mainLine[(size_t) c].end(), 0.0f);
    std::fill (spreadLine[(size_t) c].begin(), spreadLine[(size_t) c].end(), 0.0f);
    filterState[(size_t) c] = 0.0f;
    used[(size_t) c] = 0;
}

void DelayEngine::reset() noexcept
{
    displayedTimeMs = timeMs;
    displayedOffsetMs = offsetMs;
    // Nothing has run since the last clear, so the long fills are skipped; the displayed values
    // above are still brought up to date.
    if (cleared)
        return;
    for (int c = 0; c < 2; ++c)
        clearChannel (c);
    mainWrite = spreadWrite = 0;
    // Makes the next block start at its targets instead of gliding from old values.
    initialised = false;
    cleared = true;
}

void DelayEngine::updateSmoothing() noexcept
{
    // One-pole shares, 1 - exp (-1 / (seconds * rate)): 150 ms for the delay time and 30 ms for
    // the side lag. At 48 kHz the first covers about 1/7200 of the remaining distance per sample.
    // They depend on the rate, so prepare calls this after storing it.
    timeGlide = 1.0 - dsp::exp2 (-1.0 / (0.15 * sampleRate) * log2e);
    offsetGlide = 1.0 - dsp::exp2 (-1.0 / (0.03 * sampleRate) * log2e);
    // The loop low-pass coefficient for the corner frequency; 16000 Hz at 48 kHz gives about
    // 0.877.
    damping = (float) (1.0 - dsp::exp2 (-2.0 * 3.141592653589793 * dampingHz / sampleRate * log2e));
}

float DelayEngine::updateTail() noexcept
{
    double t = timeMs / 1000.0;
    // Counts the repeats until the level falls to 0.001 (-60 dB). With 500 ms and feedback 0.5
    // that is 9.97 + 1 repeats, about 5.5 s. Full feedback does not decay and its logarithm would
    // be a zero divisor, so it gets a fixed huge value; without feedback the single echo's time
    // stands.
    if (feedback > 0.0f)
        t = feedback >= 1.0f ? 1000000.0 : t * (dsp::log2 (0.001) / dsp::log2 (feedback) + 1.0);
    tailSeconds = (float) (t + std::fabs (offsetMs) / 1000.0);
    return tailSeconds;
}

// Non-finite control values are ignored; a change is judged as the framework's float compare does.
void DelayEngine::setTimeMs (double ms) noexcept
{
    if (! std::isfinite (ms))
        return;
    // The upper limit must stay in step with the main line's 6.1 s in prepare.
    const auto t = (float) std::clamp (ms, 1.0, 6100.0);
    if (juce::approximatelyEqual (t, timeMs))
        return;
    timeMs = t;
    updateTail();
}

void DelayEngine::setRepeats (float percent) noexcept
{
    if (! std::isfinite (percent))
        return;
    const float f = std::clamp (percent * 0.01f, 0.0f, 1.0f);
    if (juce::approximatelyEqual (f, feedback))
        return;
    feedback = f;
    updateTail();
}

void DelayEngine::setDark (float dark) noexcept
{
    if (! std::isfinite (dark))
        return;
    // Falls exponentially from 16000 Hz at dark 0 through about 3578 Hz at 50 to 800 Hz at 100.
    const auto hz = (float) std::clamp (16000.0 * std::pow (0.05000000074505806, dark / 100.0), 1.0, 100000.0);
    if (juce::approximatelyEqual (hz, dampingHz))
        return;
    dampingHz = hz;
    updateSmoothing();
}

void DelayEngine::setOffsetMs (float ms) noexcept
{
    if (! std::isfinite (ms))
        return;
    const float o = std::clamp (ms, -31.0f, 31.0f);
    displayedOffsetMs = o;
    if (juce::approximatelyEqual (o, offsetMs))
        return;
    offsetMs = o;
    updateTail();
}

void DelayEngine::setMixPercent (float percent) noexcept
{
    if (std::isfinite (percent))
        mix = std::clamp (percent * 0.01f, 0.0f, 1.0f);
}

double DelayEngine::syncedTimeMs (double tempoBpm, float division) noexcept
{
    // The choice arrives as a float, so it is rounded and clamped to a table index. A beat lasts
    // 60000 / tempo ms: at 120 BPM an entry of half a beat gives 250 ms. The tempo must be
    // positive.
    const int index = std::clamp ((int) std::nearbyint (division), 0, divisionCount - 1);
    return divisionBeats[(size_t) index] * 60000.0 / tempoBpm;
}

double DelayEngine::targetDelaySamples() const noexcept
{
    // Rounded to float exactly as prepare does for its starting value.
    return (float) (timeMs * 0.001 * sampleRate);
}

double DelayEngine::offsetTarget (int channel) const noexcept
{
    // Only one side lags at a time: a negative offset delays channel 0, a positive one channel 1.
    // At 48 kHz, -10 ms gives 480 samples for channel 0 and 0 for channel 1.
    if (channel == 0)
        return offsetMs < 0.0f ? -offsetMs * 0.001 * sampleRate : 0.0;
    return offsetMs > 0.0f ? offsetMs * 0.001 * sampleRate : 0.0;
}

void DelayEngine::setSettings (const Settings& s) noexcept
{
    setTimeMs (s.timeMs);
    setRepeats (s.repeatsPercent);
    setDark (s.dark);
    setOffsetMs (s.offsetMs);
    setMixPercent (s.mixPercent);
    // Closing the feed only fades the input out of the loop; repeats already in the line go on.
    feed = s.feed;
}

bool DelayEngine::process (const BlockView& block) noexcept
{
    float* const* channels = block.channels();
    const int numChannels = block.numChannels();
    const int numSamples = block.numSamples();
    if (! prepared || numChannels < 0 || numSamples < 0 || numChannels > channelCount
        || ! channelsPresent (channels, numChannels))
        return false;
    if (numSamples == 0)
        return true;

    // A channel fed before and not now starts silent when it comes back.
    for (int c = numChannels; c < 2; ++c)
        if (used[(size_t) c] != 0)
        {
            clearChannel (c);
            // The returning channel then takes its side lag at once instead of gliding from a
            // stale one.
            offsetInitialised[(size_t) c] = 0;
        }

    // The ramp position counts samples from 0 (closed) to rampLength (open), so a change of feed
    // halfway turns round from where it stands.
    const int rampTarget = feed ? rampLength : 0;
    const double target = targetDelaySamples();
    if (! initialised)
    {
        glidedDelay = target;
        glidedOffset = { offsetTarget (0), offsetTarget (1) };
        rampPosition = rampTarget;
        initialised = true;
    }
    // Tells the next reset that there is something to clear.
    cleared = false;
    for (int c = 0; c < numChannels; ++c)
    {
        if (offsetInitialised[(size_t) c] == 0)
        {
            glidedOffset[(size_t) c] = offsetTarget (c);
            offsetInitialised[(size_t) c] = 1;
        }
        used[(size_t) c] = 1;
    }

    if (numChannels == 0)
    {
        // With no channels the glide, ramp and write positions still advance as if audio had
        // passed, using the same step as the audio path.
        for (int i = 0; i < numSamples; ++i)
        {
            const double step = (target - glidedDelay) * timeGlide;
            glidedDelay = step == 0.0 ? target : glidedDelay + step;
        }
        rampPosition = rampPosition < rampTarget ? std::min (rampTarget, rampPosition + numSamples)
                                                 : std::max (rampTarget, rampPosition - numSamples);
        // Widened before adding so that a large block cannot overflow the int.
        mainWrite = (int) ((mainWrite + (long long) numSamples) % mainLength);
        spreadWrite = (int) ((spreadWrite + (long long) numSamples) % spreadLength);
        inputPeak = 0.0f;
    }
    else
    {
        float peak = 0.0f;
        // Measured before the block is overwritten. A NaN sample loses the comparison inside
        // std::max and is skipped.
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::fabs (channels[0][i]));
        inputPeak = peak;

        // Both channels run side by side, one lane each. A single channel runs in both lanes,
        // reading and writing its own lines, and keeps only the first lane's states.
        const bool stereo = numChannels == 2;
        const int second = stereo ? 1 : 0;
        float* const io[2] = { channels[0], channels[second] };
        float* const line[2] = { mainLine[0].data(), mainLine[(size_t) second].data() };
        float* const spread[2] = { spreadLine[0].data(), spreadLine[(size_t) second].data() };
        const lanes::Pair offsetTargets = lanes::pair (offsetTarget (0), offsetTarget (second));
        lanes::Pair offset = lanes::pair (glidedOffset[0], glidedOffset[(size_t) second]);
        __m128 state = _mm_setr_ps (filterState[0], filterState[(size_t) second], 0.0f, 0.0f);
        const float maxDistance = (float) (mainLength - 4);
        const lanes::Pair maxSpread = lanes::both (spreadLength - 4);
        // In runs, each step over the whole run before the next: the echoes are read before
        // any repeat of the run is written, so a run ends before a sample whose read could
        // reach a slot written earlier in it (a delay shorter than the run).
        constexpr int runLength = 64;
        for (int start = 0; start < numSamples;)
        {
            const int most = std::min (runLength, numSamples - start);
            int ramp[runLength], from[runLength], to[runLength];
            double share[runLength];
            int n = 0;
            // Once the glide stands still it stays, and every sample of the run reads as far
            // back: write - distance is exact in double, so its fraction is the same for all.
            const double firstStep = (target - glidedDelay) * timeGlide;
            const bool still = (firstStep == 0.0 ? target : glidedDelay + firstStep) == glidedDelay;
            for (int write = mainWrite; n < most; ++n)
            {
                double next = glidedDelay;
                if (! still)
                {
                    const double step = (target - glidedDelay) * timeGlide;
                    next = step == 0.0 ? target : glidedDelay + step;
                }
                const float distance = std::clamp ((float) next, 1.0f, maxDistance);
                // Sample n may read only slots before mainWrite, since this run's repeats are not
                // written yet. With a distance of 10, sample 8 reads the two slots just before
                // mainWrite and sample 9 ends the run. The first sample is always taken, so a
                // distance of 1 still moves on by one sample per run.
                if (n > 0 && ! (distance > (float) (n + 1)))
                    break;
                // Stored only after the test above: the sample that ends a run is worked out again
                // as the first of the next, and its glide and ramp must not step twice.
                glidedDelay = next;
                if (rampPosition < rampTarget)
                    ++rampPosition;
                else if (rampPosition > rampTarget)
                    --rampPosition;
                ramp[n] = rampPosition;
                if (! still || n == 0)
                {
                    // In a ring of 100, write 2 and distance 5.5 give -3.5, raised to 96.5: slots
                    // 96 and 97, half each.
                    double at = write - (double) distance;
                    if (at < 0.0)
                        at += mainLength;
                    ringTaps (at, mainLength, from[n], to[n], share[n]);
                }
                if (++write >= mainLength)
                    write = 0;
            }

            float echo[2][runLength], loop[2][runLength];
            if (still)
                for (int c = 0; c < numChannels; ++c)
                    readStretch (line[c], mainLength, from[0], share[0], echo[c], n);
            else
                for (int k = 0; k < n; ++k)
                {
                    const int i = from[k], j = to[k];
                    const __m128 e = interpolate (lanes::pair (line[0][i], line[1][i]),
                                                  lanes::pair (line[0][j], line[1][j]), share[k]);
                    echo[0][k] = _mm_cvtss_f32 (e);
                    echo[1][k] = _mm_cvtss_f32 (_mm_shuffle_ps (e, e, 1));
                }
            if (! stereo)
                std::copy (echo[0], echo[0] + n, echo[1]);

            // The loop filter, both channels at once.
            const __m128 gain = _mm_set1_ps (feedback), damp = _mm_set1_ps (damping);
            for (int k = 0; k < n; ++k)
            {
                const __m128 e = _mm_setr_ps (echo[0][k], echo[1][k], 0.0f, 0.0f);
                const __m128 x = _mm_setr_ps (io[0][start + k], io[1][start + k], 0.0f, 0.0f);
                __m128 fed = x;
                if (ramp[k] == 0)
                    fed = _mm_setzero_ps();
                else if (ramp[k] != rampLength)
                    fed = _mm_mul_ps (_mm_mul_ps (x, _mm_set1_ps ((float) ramp[k])), _mm_set1_ps (rampStep));
                // Tested on the raw input, so a non-finite sample enters the loop as 0 instead of
                // circulating in the ring.
                fed = _mm_and_ps (fed, finiteMask (x));
                // One-pole low-pass over the fed-back echo plus the input. It sits inside the
                // loop, so each repeat is darker than the one before.
                state = _mm_add_ps (state, _mm_mul_ps (_mm_sub_ps (_mm_add_ps (_mm_mul_ps (e, gain), fed), state), damp));
                state = _mm_andnot_ps (tinyMask (state), state);
                const __m128 v = _mm_mul_ps (state, _mm_set1_ps (1.2f));
                loop[0][k] = _mm_cvtss_f32 (v);
                loop[1][k] = _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1));
            }
            for (int c = 0; c < numChannels; ++c)
                writeRepeats (loop[c], n, line[c], mainLength, mainWrite);

            // The side lag, both channels at once; a lag that stands still stays.
            const lanes::Pair firstOffsetStep = (offsetTargets - offset) * lanes::both (offsetGlide);
            const lanes::Pair firstOffset = glideOffset (offset, firstOffsetStep, offsetTargets);
            // Both lanes must stand still, hence mask 3; otherwise the lag is stepped per sample
            // below.
            const bool offsetStill = _mm_movemask_pd (_mm_cmpeq_pd (firstOffset.v, offset.v)) == 3;
            for (int k = 0, write = spreadWrite; k < n; ++k)
            {
                if (! offsetStill)
                    offset = glideOffset (offset, (offsetTargets - offset) * lanes::both (offsetGlide), offsetTargets);
                // Written before the read, so that a lag of 0 returns this very sample's echo.
                spread[1][write] = echo[1][k];
                spread[0][write] = echo[0][k];
                lanes::Pair at = lanes::both (write) - lanes::clampOf (offset, lanes::both (0.0), maxSpread);
                at = lanes::choose (lanes::less (at, lanes::both (0.0)), at + lanes::both (spreadLength), at);
                // The taps of both lanes: truncated positions, wrapped as ringTaps wraps them.
                const __m128i whole = _mm_cvttpd_epi32 (at.v);
                const lanes::Pair f = at - lanes::Pair { _mm_cvtepi32_pd (whole) };
                const __m128i length = _mm_set1_epi32 (spreadLength);
                // Subtracts the length only where the truncated position has reached it; the line
                // after next likewise zeroes a second tap that falls on the length.
                __m128i i = _mm_sub_epi32 (whole, _mm_andnot_si128 (_mm_cmplt_epi32 (whole, length), length));
                __m128i j = _mm_add_epi32 (i, _mm_set1_epi32 (1));
                j = _mm_and_si128 (_mm_cmplt_epi32 (j, length), j);
                const int i0 = _mm_cvtsi128_si32 (i), i1 = _mm_extract_epi32 (i, 1);
                const int j0 = _mm_cvtsi128_si32 (j), j1 = _mm_extract_epi32 (j, 1);
                const __m128 wet = interpolate (lanes::pair (spread[0][i0], spread[1][i1]),
                                                lanes::pair (spread[0][j0], spread[1][j1]), f);
                const __m128 dry = _mm_setr_ps (io[0][start + k], io[1][start + k], 0.0f, 0.0f);
                // The dry signal keeps full level and mix only scales the echo added to it.
                const __m128 out = _mm_add_ps (_mm_mul_ps (wet, _mm_set1_ps (mix)), dry);
                io[1][start + k] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
                io[0][start + k] = _mm_cvtss_f32 (out);
                if (++write >= spreadLength)
                    write = 0;
            }
            mainWrite = (int) ((mainWrite + (long long) n) % mainLength);
            spreadWrite = (int) ((spreadWrite + (long long) n) % spreadLength);
            start += n;
        }
        // The second lane is stored only in stereo; in mono it merely repeats the first channel.
        filterState[0] = _mm_cvtss_f32 (state);
        glidedOffset[0] = lanes::lane0 (offset);
        if (stereo)
        {
            filterState[1] = _mm_cvtss_f32 (_mm_shuffle_ps (state, state, 1));
            glidedOffset[1] = lanes::lane1 (offset);
        }
    }

    // The filter feeds on its own state, so a non-finite value would never leave it. cleared is
    // false by now, so reset does its full clear.
    if (! std::isfinite (filterState[0]) || ! std::isfinite (filterState[1]))
        reset();
    // Shows the glided values, so a display follows the audible change rather than the setting.
    displayedTimeMs = (float) (glidedDelay / sampleRate * 1000.0);
    displayedOffsetMs = (float) ((glidedOffset[1] - glidedOffset[0]) / sampleRate * 1000.0);
    return true;
}
} // namespace dsp
