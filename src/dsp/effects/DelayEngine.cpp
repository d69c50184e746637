#include "dsp/effects/DelayEngine.h"

#include "dsp/core/DspMath.h"
#include "dsp/core/LaneMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace dsp
{
namespace
{
constexpr double log2e = 1.4426950408889634;

bool tiny (float x) noexcept
{
    return std::fabs (x) < 1e-15f;
}

// tanh as the loop's saturation computes it, two values at once: a series near 0,
// 1 - 2 / (e^2|v| + 1) through dsp::exp2 up to 20, and +-1 beyond.
lanes::Pair loopTanhPair (lanes::Pair v) noexcept
{
    using lanes::both;
    using lanes::Pair;
    const Pair a = lanes::absOf (v);
    const Pair v2 = v * v;
    const Pair series = v
                        + v * v2
                              * (v2 * (v2 * (v2 * both (0.021869488536155203) - both (0.05396825396825397)) + both (0.13333333333333333))
                                 - both (0.3333333333333333));

    // Held inside the exponential's range where the value is not used (beyond 20, or NaN).
    const Pair exponent { _mm_min_pd ((both (2.0) * a * both (log2e)).v, _mm_set1_pd (64.0)) };
    const Pair t = both (1.0) - both (2.0) / (lanes::exp2Of (exponent) + both (1.0));

    const __m128d negative = lanes::less (v, both (0.0));
    const Pair sign { _mm_and_pd (negative, _mm_set1_pd (-0.0)) };
    const Pair signedT { _mm_xor_pd (t.v, sign.v) };
    const Pair unit { _mm_or_pd (_mm_set1_pd (1.0), sign.v) };
    const __m128d small = lanes::less (a, both (0.0625));
    const __m128d within = _mm_cmple_pd (a.v, _mm_set1_pd (20.0));
    return lanes::choose (small, series, lanes::choose (within, signedT, unit));
}

// Linear interpolation of a ring at a fractional position in [0, length]. A position raised
// from just below 0 can round up to the length itself, which is index 0 again.
float readRing (const std::vector<float>& line, int length, double position) noexcept
{
    int i = (int) position;
    const double f = position - i;
    if (i >= length)
        i -= length;
    const int j = i + 1 >= length ? 0 : i + 1;
    return (float) ((1.0 - f) * line[(size_t) i] + f * line[(size_t) j]);
}
} // namespace

DelayEngine::DelayEngine()
{
    updateTail();
}

bool DelayEngine::prepare (const Spec& spec)
{
    const double sampleRateHz = spec.sampleRateHz;
    const int newBlockSize = spec.maxBlockSize, numChannels = spec.numChannels;
    prepared = false;
    if (! (sampleRateHz >= 1000.0 && sampleRateHz <= 768000.0) || newBlockSize <= 0 || numChannels < 1 || numChannels > 2)
        return false;
    sampleRate = sampleRateHz;
    blockSize = newBlockSize;
    channelCount = numChannels;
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
    offsetInitialised = { 1, 1 };
    glidedOffset = {};
    glidedDelay = (float) (timeMs * 0.001 * sampleRate);
    updateSmoothing();
    updateTail();
    rampLength = std::max (1, (int) (0.005 * sampleRate + 0.5));
    rampStep = 1.0f / (float) rampLength;
    displayedTimeMs = timeMs;
    displayedOffsetMs = offsetMs;
    prepared = true;
    return true;
}

void DelayEngine::clearChannel (int c) noexcept
{
    std::fill (mainLine[(size_t) c].begin(), mainLine[(size_t) c].end(), 0.0f);
    std::fill (spreadLine[(size_t) c].begin(), spreadLine[(size_t) c].end(), 0.0f);
    filterState[(size_t) c] = 0.0f;
    used[(size_t) c] = 0;
}

void DelayEngine::reset() noexcept
{
    displayedTimeMs = timeMs;
    displayedOffsetMs = offsetMs;
    if (cleared)
        return;
    for (int c = 0; c < 2; ++c)
        clearChannel (c);
    mainWrite = spreadWrite = 0;
    initialised = false;
    cleared = true;
}

void DelayEngine::updateSmoothing() noexcept
{
    timeGlide = 1.0 - dsp::exp2 (-1.0 / (0.15 * sampleRate) * log2e);
    offsetGlide = 1.0 - dsp::exp2 (-1.0 / (0.03 * sampleRate) * log2e);
    damping = (float) (1.0 - dsp::exp2 (-2.0 * 3.141592653589793 * dampingHz / sampleRate * log2e));
}

float DelayEngine::updateTail() noexcept
{
    double t = timeMs / 1000.0;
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
    const int index = std::clamp ((int) std::nearbyint (division), 0, divisionCount - 1);
    return divisionBeats[(size_t) index] * 60000.0 / tempoBpm;
}

double DelayEngine::targetDelaySamples() const noexcept
{
    return (float) (timeMs * 0.001 * sampleRate);
}

double DelayEngine::offsetTarget (int channel) const noexcept
{
    if (channel == 0)
        return offsetMs < 0.0f ? -offsetMs * 0.001 * sampleRate : 0.0;
    return offsetMs > 0.0f ? offsetMs * 0.001 * sampleRate : 0.0;
}

bool DelayEngine::process (float* const* channels, int numChannels, int numSamples, bool feed) noexcept
{
    if (! prepared || numChannels < 0 || numSamples < 0 || numChannels > channelCount
        || (numChannels > 0 && channels == nullptr))
        return false;
    if (numSamples == 0)
        return true;

    // A channel fed before and not now starts silent when it comes back.
    for (int c = numChannels; c < 2; ++c)
        if (used[(size_t) c] != 0)
        {
            clearChannel (c);
            offsetInitialised[(size_t) c] = 0;
        }

    const int rampTarget = feed ? rampLength : 0;
    const double target = targetDelaySamples();
    if (! initialised)
    {
        glidedDelay = target;
        glidedOffset = { offsetTarget (0), offsetTarget (1) };
        rampPosition = rampTarget;
        initialised = true;
    }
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
        for (int i = 0; i < numSamples; ++i)
        {
            const double step = (target - glidedDelay) * timeGlide;
            glidedDelay = step == 0.0 ? target : glidedDelay + step;
        }
        rampPosition = rampPosition < rampTarget ? std::min (rampTarget, rampPosition + numSamples)
                                                 : std::max (rampTarget, rampPosition - numSamples);
        mainWrite = (int) ((mainWrite + (long long) numSamples) % mainLength);
        spreadWrite = (int) ((spreadWrite + (long long) numSamples) % spreadLength);
        inputPeak = 0.0f;
    }
    else
    {
        float peak = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            peak = std::max (peak, std::fabs (channels[0][i]));
        inputPeak = peak;

        const double offsetTargets[2] = { offsetTarget (0), offsetTarget (1) };
        const float maxDistance = (float) (mainLength - 4);
        const double maxSpread = spreadLength - 4;
        // In runs, each step over the whole run before the next: the echoes are read before
        // any repeat of the run is written, so a run ends before a sample whose read could
        // reach a slot written earlier in it (a delay shorter than the run).
        constexpr int runLength = 64;
        for (int start = 0; start < numSamples;)
        {
            const int most = std::min (runLength, numSamples - start);
            double readAt[runLength];
            int ramp[runLength];
            int n = 0;
            for (; n < most; ++n)
            {
                const double step = (target - glidedDelay) * timeGlide;
                const double next = step == 0.0 ? target : glidedDelay + step;
                const float distance = std::clamp ((float) next, 1.0f, maxDistance);
                if (n > 0 && ! (distance > (float) (n + 1)))
                    break;
                glidedDelay = next;
                if (rampPosition < rampTarget)
                    ++rampPosition;
                else if (rampPosition > rampTarget)
                    --rampPosition;
                ramp[n] = rampPosition;
                const int write = (int) ((mainWrite + (long long) n) % mainLength);
                readAt[n] = write - (double) distance;
                if (readAt[n] < 0.0)
                    readAt[n] += mainLength;
            }

            for (int c = 0; c < numChannels; ++c)
            {
                auto& line = mainLine[(size_t) c];
                auto& spread = spreadLine[(size_t) c];
                float* const io = channels[c] + start;
                float echo[runLength];
                for (int k = 0; k < n; ++k)
                    echo[k] = readRing (line, mainLength, readAt[k]);

                float& state = filterState[(size_t) c];
                double loop[runLength];
                for (int k = 0; k < n; ++k)
                {
                    const float x = io[k];
                    float fed = ramp[k] == rampLength ? x : ramp[k] == 0 ? 0.0f
                                                                         : x * (float) ramp[k] * rampStep;
                    if (! std::isfinite (x))
                        fed = 0.0f;
                    state += (echo[k] * feedback + fed - state) * damping;
                    if (tiny (state))
                        state = 0.0f;
                    loop[k] = (double) (state * 1.2f);
                }
                lanes::inPairs (loop, loop, n, loopTanhPair);
                for (int j = 0, write = mainWrite; j < n; ++j)
                {
                    line[(size_t) write] = (float) loop[j] * 0.8333333f;
                    if (++write >= mainLength)
                        write = 0;
                }

                double& offset = glidedOffset[(size_t) c];
                for (int k = 0, write = spreadWrite; k < n; ++k)
                {
                    const double offsetStep = (offsetTargets[c] - offset) * offsetGlide;
                    offset = offsetStep == 0.0 ? offsetTargets[c] : offset + offsetStep;
                    if (std::fabs (offset) < 1e-15)
                        offset = 0.0;
                    spread[(size_t) write] = echo[k];
                    double spreadAt = write - std::clamp (offset, 0.0, maxSpread);
                    if (spreadAt < 0.0)
                        spreadAt += spreadLength;
                    io[k] = readRing (spread, spreadLength, spreadAt) * mix + io[k];
                    if (++write >= spreadLength)
                        write = 0;
                }
            }
            mainWrite = (int) ((mainWrite + (long long) n) % mainLength);
            spreadWrite = (int) ((spreadWrite + (long long) n) % spreadLength);
            start += n;
        }
    }

    if (! std::isfinite (filterState[0]) || ! std::isfinite (filterState[1]))
        reset();
    displayedTimeMs = (float) (glidedDelay / sampleRate * 1000.0);
    displayedOffsetMs = (float) ((glidedOffset[1] - glidedOffset[0]) / sampleRate * 1000.0);
    return true;
}
} // namespace dsp
