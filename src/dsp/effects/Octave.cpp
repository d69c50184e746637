/*
 * Adds signals one and two octaves below the input, made from square waves that flip at detected
 * cycles. process mixes the channels to mono and calls step per sample; step decides from gate,
 * peaks and period whether a pitch is locked, then shapes the square waves with the input's
 * loudness and the tone and low-cut filters. housekeep runs on a fixed sample grid and puts the
 * effect to sleep once both levels have faded to zero. prepare must succeed before process does
 * any work. A separate ring collects the dry and the added signal at a limited rate.
 */
#include "dsp/effects/Octave.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double butterworthQ = 0.7071067811865476;

float flushed (float v) noexcept
{
    // Small values become exactly zero, which is what atRest compares against; a non-finite value
    // is cleared too, so a poisoned state recovers at the next housekeeping.
    return std::isfinite (v) && std::fabs (v) >= 1e-15f ? v : 0.0f;
}

bool finite (float v) noexcept { return std::isfinite (v); }
} // namespace

void Octave::Ramp::setTime (double t, double fs) noexcept
{
    length = std::max ((std::int32_t) std::lround (t * fs), (std::int32_t) 1);
    step = 1.0f / (float) length;
}

Octave::Octave() noexcept
{
    for (auto* r : { &level1, &level2, &tone, &lowCut })
        r->setTime (0.02, 48000.0);
    inputGain.setTime (0.01, 48000.0);
    inputGain.to = 1.0f;
    inputGain.finish();
    detectorHighPass.prepare (44100.0, 1);
    detectorLowPass.prepare (44100.0, 1);
    for (auto* section : { &toneE, &lowCutE, &toneF, &lowCutF })
        section->prepare (44100.0, 1);
    follower.sampleRate = 48000.0;
    follower.riseMs = 10.0;
    follower.fallMs = 100.0;
    follower.mode = follower.requestedMode = 1;
    follower.riseCoefficient = follower.coefficientFor (10.0);
    follower.fallCoefficient = follower.coefficientFor (100.0);
    setSettings ({});
}

bool Octave::prepare (const Spec& spec) noexcept
{
    const double fs = spec.sampleRateHz;
    if (! (fs >= 8000.0 && fs <= 768000.0))
    {
        prepared = false;
        return false;
    }
    maxChannels = std::max (spec.numChannels, 1);

    for (auto* section : { &detectorHighPass, &detectorLowPass, &toneE, &lowCutE, &toneF, &lowCutF })
        section->prepare (fs, 1);
    detectorHighPass.design (Svf::Type::Highpass, 20.0, butterworthQ, 0.0);
    detectorLowPass.design (Svf::Type::Lowpass, 400.0, butterworthQ, 0.0);

    follower.sampleRate = fs;
    follower.mode = follower.requestedMode = 0;
    follower.riseMs = 1.0;
    follower.fallMs = 30.0;
    follower.riseCoefficient = follower.coefficientFor (1.0);
    follower.fallCoefficient = follower.coefficientFor (30.0);

    k50 = (float) (1.0 - std::exp (-twoPi * 50.0 / fs));
    d40 = (float) std::exp (-1.0 / (0.04 * fs));
    k10 = (float) (1.0 - std::exp (-1.0 / (0.01 * fs)));
    k5 = (float) (1.0 - std::exp (-1.0 / (0.005 * fs)));
    kDc = (float) (1.0 - std::exp (-twoPi * 5.0 / fs));
    d50 = (float) std::exp (-1.0 / (0.05 * fs));
    // The period range in samples for pitches from 480 down to 22 Hz: 100 to 2182 at 48000 Hz. Two
    // windows of half the longest period (1091) then span one slowest cycle.
    shortestPeriod = std::max ((int) std::floor (fs / 480.0), 1);
    longestPeriod = (int) std::ceil (fs / 22.0);
    windowLength = std::max ((longestPeriod + 1) / 2, 1);
    fadeLength = std::max ((int) std::lround (0.004 * fs), 1);
    fadeReciprocal = 1.0f / (float) fadeLength;
    holdLength = std::max ((int) std::lround (0.05 * fs), 1);

    for (auto* r : { &level1, &level2, &tone, &lowCut })
    {
        r->setTime (0.02, fs);
        r->finish();
    }
    inputGain.setTime (0.01, fs);
    inputGain.finish();

    // Has to follow the period lengths, because reset derives the counter, the timeout and the
    // ceiling from longestPeriod.
    reset();
    started = false;
    position = 0;
    prepared = true;
    return true;
}

void Octave::setSettings (const Settings& settings) noexcept
{
    const auto headIfNew = [] (Ramp& ramp, float target) {
        if (target != ramp.to)
            ramp.head (target);
    };
    if (finite (settings.level1))
        headIfNew (level1, std::clamp (settings.level1, 0.0f, 2.0f));
    if (finite (settings.level2))
        headIfNew (level2, std::clamp (settings.level2, 0.0f, 2.0f));
    if (finite (settings.toneHz))
        headIfNew (tone, std::log2 (std::clamp (settings.toneHz, 30.0f, 2000.0f)));
    if (finite (settings.lowCutHz))
        headIfNew (lowCut, std::log2 (std::clamp (settings.lowCutHz, 10.0f, 80.0f)));
    if (finite (settings.thresholdDb))
    {
        const float db = std::clamp (settings.thresholdDb, -90.0f, -20.0f);
        if (db != thresholdDb || thr == 0.0f)
        {
            thresholdDb = db;
            updateThreshold();
        }
    }
}

void Octave::updateThreshold() noexcept
{
    thr = std::pow (10.0f, thresholdDb / 20.0f);
    thrHalf = thr * 0.5f;
    thrHundredth = thr * 0.01f;
}

void Octave::updateFilters() noexcept
{
    const double toneHz = std::exp2 ((double) tone.value());
    const double lowCutHz = std::exp2 ((double) lowCut.value());
    toneE.design (Svf::Type::Lowpass, toneHz, butterworthQ, 0.0);
    toneF.design (Svf::Type::Lowpass, toneHz, butterworthQ, 0.0);
    lowCutE.design (Svf::Type::Highpass, lowCutHz, butterworthQ, 0.0);
    lowCutF.design (Svf::Type::Highpass, lowCutHz, butterworthQ, 0.0);
}

bool Octave::isLocked() const noexcept
{
    // Locking takes an open gate, a measured period and two accepted falls, and it lapses once the
    // next cycle is overdue by either limit.
    return gateOpen && tracking > 1 && fallCount > 1 && counter <= timeout && counter < periodCeiling;
}

bool Octave::atRest() const noexcept
{
    for (const auto* section : { &detectorHighPass, &detectorLowPass, &toneE, &lowCutE, &toneF, &lowCutF })
        if (! section->isAtRest())
            return false;
    return follower.state == 0.0f && s == 0.0f && previousS == 0.0f && positivePeak == 0.0f
           && negativePeak == 0.0f && cyclePeak == 0.0f && smoothedAmplitude == 0.0f
           && lastCycleAmplitude == 0.0f && dc == 0.0f && inputPeak == 0.0f && windowPeak == 0.0f
           && lastWindowPeak == 0.0f && tracking == 0 && fade == 0 && ! gateOpen;
}

bool Octave::process (const BlockView& block) noexcept
{
    float* const* channels = block.channels();
    const int numChannels = block.numChannels();
    const int numSamples = block.numSamples();
    if (numChannels < 0 || numSamples < 0 || ! prepared || numChannels > maxChannels)
        return false;
    if (numSamples == 0)
        return true;
    if (! channelsPresent (channels, numChannels))
        return false;

    if (! started)
    {
        for (auto* r : { &level1, &level2, &tone, &lowCut })
            r->finish();
        updateFilters();
        started = true;
    }

    const float inverseCount = numChannels > 0 ? 1.0f / (float) numChannels : 0.0f;
    int done = 0;
    while (done < numSamples)
    {
        if (idle)
        {
            // Asleep with both levels at zero, nothing would be added, so the block stays as it
            // is.
            if (level1.to == 0.0f && level2.to == 0.0f && level1.done() && level2.done())
                break;
            tone.finish();
            lowCut.finish();
            idle = false;
            position = 0;
            updateFilters();
            inputGain.from = 0.0f;
            inputGain.to = 1.0f;
            inputGain.count = 0;
        }

        // Pieces stop at housekeeping points, so those fall on the same samples however the host
        // sizes its blocks.
        const int piece = std::min (numSamples - done, housekeepingPeriod - position);
        if (numChannels > 0 || ! atRest())
        {
            for (int i = done; i < done + piece; ++i)
            {
                float sum = 0.0f;
                for (int c = 0; c < numChannels; ++c)
                {
                    const float v = channels[c][i];
                    sum += std::isfinite (v) ? std::clamp (v, -4.0f, 4.0f) : 0.0f;
                }
                const float y = step (sum * inverseCount);
                for (int c = 0; c < numChannels; ++c)
                    channels[c][i] += y;
            }
        }
        else
        {
            const bool rampsDone = level1.done() && level2.done() && inputGain.done() && tone.done() && lowCut.done();
            // With nothing left to move, the grid position is advanced in one go. With both levels
            // at zero the loop goes on instead, because housekeep has to run to put the effect to
            // sleep.
            if (rampsDone && (level1.to > 0.0f || level2.to > 0.0f))
            {
                position = (position + numSamples - done) % housekeepingPeriod;
                break;
            }
            const bool filtersMove = ! tone.done() || ! lowCut.done();
            for (auto* r : { &level1, &level2, &inputGain, &tone, &lowCut })
                r->advance (piece);
            if (filtersMove)
                updateFilters();
        }

        done += piece;
        position += piece;
        if (position >= housekeepingPeriod)
        {
            position = 0;
            housekeep();
        }
    }
    return true;
}

// Drops the measured periods and peaks but leaves the square waves, the gate and the period limits
// as they are. With tracking at 0, a restart needs a loud and freshly risen input again.
void Octave::loseTracking (float magnitude) noexcept
{
    cyclePeak = magnitude;
    tracking = 0;
    positivePeak = negativePeak = 0.0f;
    armed = false;
    p1 = p2 = p3 = 0;
    fallCount = 0;
    fellArmed = false;
    schmitt = 0;
    rose = fell = false;
    inputPeak = 0.0f;
}

float Octave::step (float x) noexcept
{
    // 1. Ramps and input gain.
    if (! tone.done() || ! lowCut.done())
    {
        tone.advance();
        lowCut.advance();
        updateFilters();
    }
    inputGain.advance();
    const float b = inputGain.value() * x;

    // 2. Detector signal.
    const float c = detectorLowPass.processSample (0, detectorHighPass.processSample (0, b));
    const float magnitude = std::fabs (c);

    // 3. Schmitt trigger on the DC-free input.
    dc += (b - dc) * kDc;
    const float d = b - dc;
    // Jumps to a new peak and falls with a 50 ms time constant. A quarter of it sets the trigger
    // level, so the trigger scales with playing strength but does not drop below half the
    // threshold.
    inputPeak = std::fabs (d) > inputPeak ? std::fabs (d) : inputPeak * d50;
    const float h = std::max (inputPeak * 0.25f, thrHalf);
    if (d > h && schmitt <= 0)
    {
        schmitt = 1;
        rose = true;
    }
    else if (d < -h && schmitt >= 0)
    {
        schmitt = -1;
        fell = true;
    }

    // 4. Gate with hold.
    const float env = follower.detect (c);
    if (env >= thr)
    {
        hold = holdLength;
        gateOpen = true;
    }
    else if (gateOpen)
    {
        // Between half the threshold and the threshold an open gate stays open with its hold
        // refilled; below that the 50 ms of hold run out, 2400 samples at 48000 Hz.
        if (env >= thrHalf)
            hold = holdLength;
        else if (--hold <= 0)
        {
            hold = 0;
            gateOpen = false;
        }
    }

    // 5. Smoothed signal and its peaks.
    s += (c - s) * k50;
    positivePeak = s > positivePeak ? s : positivePeak * d40;
    negativePeak = -s > negativePeak ? -s : negativePeak * d40;

    // 6. Loudness over two windows.
    cyclePeak = std::max (cyclePeak, magnitude);
    windowPeak = std::max (windowPeak, magnitude);
    if (windowPeak > 0.0f || lastWindowPeak > 0.0f)
    {
        if (++windowCounter >= windowLength)
        {
            lastWindowPeak = windowPeak;
            windowPeak = 0.0f;
            windowCounter = 0;
        }
    }
    const bool loud = std::max (windowPeak, lastWindowPeak) >= thr;

    // 7. Period counter.
    const int before = counter;
    // The counter stops at longestPeriod + 1. That is past the longest timeout, so a loss is
    // handled once, and short of the default periodCeiling of longestPeriod + 2, which the counter
    // therefore does not reach.
    if (counter <= longestPeriod)
    {
        ++counter;
        if (counter == periodCeiling)
            cyclePeak = magnitude;
    }
    if (before == timeout)
        loseTracking (magnitude);

    // 8. Thresholds.
    const float low = std::max (env * 0.1f, thrHundredth);
    const float negativeThreshold = std::max (low, 0.88f * negativePeak);

    // 9. Cycle detection.
    bool detected = false;
    float fraction = 1.0f;
    if (! armed)
    {
        const float positiveThreshold = std::max (low, 0.88f * positivePeak);
        // While tracking, the crossing suffices; to start, the input must also be loud and its
        // trigger must have risen since the last accepted crossing.
        if (s > positiveThreshold && gateOpen && (tracking == 2 || (loud && rose)))
        {
            armed = true;
            rose = false;
            // A crossing sooner than shortestPeriod arms but does not restart the counter, so the
            // time runs on: at 48000 Hz a crossing after 60 samples is passed over, and the next
            // one at 130 counts as a period of 130.
            if (counter >= shortestPeriod)
            {
                detected = true;
                // The share of the sample interval that lies after the crossing, by linear
                // interpolation: going from 0.1 to 0.5 with a threshold of 0.2 it is 0.75.
                fraction = s > previousS ? std::clamp ((s - positiveThreshold) / (s - previousS), 0.0f, 1.0f) : 1.0f;
            }
        }
    }
    else if (s < -negativeThreshold)
    {
        armed = false;
    }
    if (s < -negativeThreshold && ! fellArmed && gateOpen)
    {
        const bool loudFall = loud && fell;
        // The first two falls need a loud input whose trigger has fallen. fellArmed allows one
        // fall per detected cycle, so the two that locking asks for come from different cycles.
        if (fallCount >= 2 || loudFall)
        {
            if (loudFall && fallCount < 2)
                ++fallCount;
            fell = false;
            fellArmed = true;
        }
    }
    previousS = s;

    // 10. A detected cycle: periods, bounds and the square-wave edges.
    float eSample = e, fSample = f;
    bool late = false;
    if (detected)
    {
        late = counter >= periodCeiling;
        if (tracking == 0)
            tracking = 1;
        else
        {
            p3 = p2;
            p2 = p1;
            p1 = counter;
            tracking = 2;
        }
        const int longest = std::max ({ p1, p2, p3 });
        // Periods that differ by at most a quarter of the longer one tighten the limits: 400 and
        // 440 with no third give a timeout of 880 and a ceiling of 551. Otherwise the widest
        // limits return.
        if (p1 > 0 && p2 > 0 && 4 * std::abs (p1 - p2) <= std::max (p1, p2))
        {
            timeout = std::min (longestPeriod, 2 * longest);
            periodCeiling = (5 * longest) / 4 + 1;
        }
        else
        {
            timeout = longestPeriod;
            periodCeiling = longestPeriod + 2;
        }
        periodEstimate = longest;
        counter = 0;
        fellArmed = false;
        // The sample on an edge gets the average of the old and new value over its interval, which
        // softens aliasing: with a fraction of 0.75 the edge is 0.5, three quarters new minus one
        // quarter old.
        const float edge = 2.0f * fraction - 1.0f;
        e = -e;
        eSample = e * edge;
        // e flips each cycle and so runs at half the pitch; f flips on each rise of e and runs at
        // a quarter. From (-1, -1) the pairs go (1, 1), (-1, 1), (1, -1), (-1, -1).
        if (e > 0.0f)
        {
            f = -f;
            fSample = f * edge;
        }
        lastCycleAmplitude = cyclePeak;
        cyclePeak = 0.0f;
    }

    // 11. Amplitude.
    float amplitude = 0.0f;
    if (tracking == 0)
        lastCycleAmplitude = 0.0f;
    else
    {
        // Within a cycle the amplitude can rise but not drop; a lower one takes over at the next
        // detected edge.
        amplitude = std::max (lastCycleAmplitude, cyclePeak);
        lastCycleAmplitude = amplitude;
    }
    // At fade 0 nothing is audible yet, and a late cycle has no current loudness to glide from, so
    // the value jumps. Otherwise it follows with a time constant of 10 ms while tracking and 5 ms
    // when not.
    if (fade == 0 || late)
        smoothedAmplitude = amplitude;
    else
        smoothedAmplitude += (amplitude - smoothedAmplitude) * (tracking == 2 ? k10 : k5);

    // 12-13. Shaping while locked or fading.
    const bool isLockedNow = isLocked();
    float k = 0.0f, l = 0.0f;
    if (! isLockedNow && fade == 0)
    {
        if (! filtersWereReset)
        {
            for (auto* section : { &toneE, &lowCutE, &toneF, &lowCutF })
                section->reset();
            filtersWereReset = true;
        }
    }
    else
    {
        if (filtersWereReset)
        {
            // Start the sections as if they had settled on the level before the first edge.
            for (auto* section : { &toneE, &lowCutE })
            {
                section->ic1[0] = 0.0f;
                section->ic2[0] = -e * smoothedAmplitude;
            }
            for (auto* section : { &toneF, &lowCutF })
            {
                section->ic1[0] = 0.0f;
                section->ic2[0] = -f * smoothedAmplitude;
            }
            filtersWereReset = false;
        }
        k = lowCutE.processSample (0, toneE.processSample (0, eSample * smoothedAmplitude));
        l = lowCutF.processSample (0, toneF.processSample (0, fSample * smoothedAmplitude));
    }

    // 14. Output fade.
    if (isLockedNow)
        fade = std::min (fade + 1, fadeLength);
    else
        fade = std::max (fade - 1, 0);
    const float n = fade == fadeLength ? 1.0f : (float) fade * fadeReciprocal;

    // 15. Levels.
    level1.advance();
    level2.advance();
    return (level2.value() * l + level1.value() * k) * n;
}

void Octave::housekeep() noexcept
{
    for (auto* section : { &detectorHighPass, &detectorLowPass, &toneE, &lowCutE, &toneF, &lowCutF })
        section->flushTiny();
    follower.flush();
    for (auto* v : { &s, &previousS, &positivePeak, &negativePeak, &cyclePeak, &smoothedAmplitude,
                     &lastCycleAmplitude, &dc, &inputPeak, &windowPeak, &lastWindowPeak })
        *v = flushed (*v);
    // Both levels have finished at zero, so the reset cuts nothing audible; it also sets idle,
    // which lets process skip later blocks.
    if (level1.done() && level2.done() && level1.to == 0.0f && level2.to == 0.0f)
        reset();
}

void Octave::reset() noexcept
{
    for (auto* section : { &detectorHighPass, &detectorLowPass, &toneE, &lowCutE, &toneF, &lowCutF })
        section->reset();
    follower.state = 0.0f;
    s = previousS = positivePeak = negativePeak = cyclePeak = 0.0f;
    smoothedAmplitude = lastCycleAmplitude = 0.0f;
    e = f = -1.0f;
    armed = gateOpen = false;
    schmitt = 0;
    rose = fell = false;
    p1 = p2 = p3 = 0;
    fallCount = 0;
    fellArmed = false;
    counter = longestPeriod + 1;
    timeout = periodEstimate = longestPeriod;
    periodCeiling = longestPeriod + 2;
    tracking = 0;
    fade = 0;
    hold = 0;
    dc = inputPeak = windowPeak = lastWindowPeak = 0.0f;
    windowCounter = 0;
    inputGain.from = 0.0f;
    inputGain.finish();
    filtersWereReset = true;
    idle = true;
}

void OctaveScopeRing::prepare (double sampleRateHz) noexcept
{
    const double rate = sampleRateHz > 0.0 && std::isfinite (sampleRateHz) ? sampleRateHz : 48000.0;
    // The smallest whole divisor that brings the rate to 48000 or below: 44100 gives 1, 88200 and
    // 96000 give 2. The tiny subtraction keeps a ratio rounded just above a whole number from
    // adding one.
    divisor = std::max (1, (int) std::ceil (rate / 48000.0 - 1e-9));
    const double entryRate = rate / (double) divisor;
    rateHz.store ((float) entryRate, std::memory_order_relaxed);
    quietLimit = std::max (1, (int) std::lround (0.25 * entryRate));
    quietEntries = 0;
    gathered = 0;
    drySum = octaveSum = 0.0f;
}

void OctaveScopeRing::feed (const float* input, const float* output, int n) noexcept
{
    if (n <= 0)
        return;
    std::uint32_t count = running.load (std::memory_order_relaxed);
    // The highest count this call can reach, stored ahead of the slot writes; skipped quiet
    // entries may leave the final count lower. With divisor 2, 1 sample gathered and 512 new ones
    // it is count + 256.
    reserve.store (count + (std::uint32_t) ((gathered + n) / divisor), std::memory_order_release);
    const float scale = 1.0f / (float) divisor;
    for (int i = 0; i < n; ++i)
    {
        drySum += input[i];
        // The difference is what the effect added, so input has to be a copy from before
        // processing; the same buffer twice would give zero.
        octaveSum += output[i] - input[i];
        if (++gathered < divisor)
            continue;
        const float d = drySum * scale, o = octaveSum * scale;
        gathered = 0;
        drySum = octaveSum = 0.0f;
        const bool quiet = std::abs (d) < 1e-4f && std::abs (o) < 1e-4f;
        // After a quarter second of quiet entries the ring stands still until a louder one
        // arrives. The cap at quietLimit + 1 keeps the counter from growing without end.
        quietEntries = quiet ? std::min (quietEntries + 1, quietLimit + 1) : 0;
        if (quietEntries > quietLimit)
            continue;
        const auto slot = (size_t) (count % (std::uint32_t) ringSize);
        dry[slot].store (d, std::memory_order_relaxed);
        octave[slot].store (o, std::memory_order_relaxed);
        ++count;
    }
    // Stored with release after the slots, so a reader that acquires this count also sees the
    // entries it covers.
    running.store (count, std::memory_order_release);
}
} // namespace dsp
