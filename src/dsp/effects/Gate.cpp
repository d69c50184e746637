/*
 * Turns the level of a filtered key into one gain per sample and multiplies the audio by it.
 * detect takes a handed-over tuning, high-passes the key, feeds the louder of two channels to step
 * and writes the curve; applyGain multiplies, either at once from process or later when the gain
 * is held back. step holds the open, hold and fade logic for both the audible path and
 * advanceSilently. Another thread may pass in a tuning through atomics guarded by a version count.
 * prepare has to succeed before detect or applyGain do their work.
 */
#include "dsp/effects/Gate.h"

#include <algorithm>
#include <cmath>

namespace dsp
{
namespace
{
// The tuning as the ten floats the hand-over carries, in their declared order.
std::array<float, 10> asArray (const Gate::Tuning& s) noexcept
{
    return { s.hysteresisDb, s.detectAttackMs, s.detectReleaseMs, s.holdMs, s.openMs,
             s.closeMs, s.rangeDb, s.fadeMs, s.keyHighpassHz, s.keyClip };
}

Gate::Tuning fromArray (const std::array<float, 10>& a) noexcept
{
    // Positional: the order must match asArray and the member order of Tuning, or values land in
    // the wrong fields without an error.
    return { a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9] };
}

float cleaned (float x) noexcept
{
    return std::fabs (x) < 1e-15f ? 0.0f : x;
}
} // namespace

Gate::Gate()
{
    const auto values = asArray (tuning);
    for (size_t i = 0; i < values.size(); ++i)
        pending[i].store (values[i], std::memory_order_release);
}

bool Gate::prepare (const Spec& spec)
{
    prepared = false;
    if (spec.numChannels < 1 || spec.numChannels > 16)
        return false;
    sampleRate = spec.sampleRateHz > 1000.0 ? spec.sampleRateHz : 48000.0;
    channelCapacity = spec.numChannels;
    curve.assign ((size_t) std::max (spec.maxBlockSize, 0), 1.0f);
    // Audio is stopped: whatever the message thread handed over last is the gate's own.
    takePending();
    // Runs even when nothing was pending, since the per-sample constants depend on the rate just
    // set. It must precede reset, which starts the gain at floorGain.
    apply (tuning);
    reset();
    prepared = true;
    return true;
}

void Gate::reset() noexcept
{
    fadePosition = 0.0f;
    follower.state = 0.0f;
    std::fill (std::begin (keyInput), std::end (keyInput), 0.0f);
    std::fill (std::begin (keyOutput), std::end (keyOutput), 0.0f);
    activeChannels = 0;
    gateGain = previousGain = floorGain;
    open = false;
    holdCounter = 0;
    validLength = 0;
}

void Gate::startFaded (bool on) noexcept
{
    fadePosition = on ? 1.0f : 0.0f;
    effectiveGain = 1.0f + (previousGain - 1.0f) * fadePosition;
}

void Gate::configure (const Tuning& asked) noexcept
{
    // A sequence word around the fields: odd while writing, so a reader that saw the same
    // even word before and after its reads has one consistent record.
    const auto version = pendingVersion.load (std::memory_order_acquire);
    pendingVersion.store (version + 1, std::memory_order_release);
    const auto values = asArray (asked);
    // The values are released one by one so that a reader who picks up a new one also sees the odd
    // version or a later one, and drops the record.
    for (size_t i = 0; i < values.size(); ++i)
        pending[i].store (values[i], std::memory_order_release);
    pendingVersion.store (version + 2, std::memory_order_release);
}

void Gate::takePending() noexcept
{
    const auto before = pendingVersion.load (std::memory_order_acquire);
    // One configure moves the version from 0 to 1 to 2; the odd 1 means a write is under way, and
    // the tuning in force then stays for this block.
    if (before == appliedVersion || (before & 1u) != 0)
        return;
    std::array<float, settingCount> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = pending[i].load (std::memory_order_acquire);
    if (pendingVersion.load (std::memory_order_acquire) != before)
        return; // written meanwhile: the next block takes it
    appliedVersion = before;
    apply (fromArray (values));
}

void Gate::apply (const Tuning& asked) noexcept
{
    tuning = asked;
    const double fs = sampleRate;
    follower.sampleRate = fs;
    follower.state = 0.0f;
    follower.mode = 0;
    follower.riseMs = tuning.detectAttackMs;
    follower.fallMs = tuning.detectReleaseMs;
    follower.riseCoefficient = follower.coefficientFor (follower.riseMs);
    follower.fallCoefficient = follower.coefficientFor (follower.fallMs);
    holdSamples = (int) std::lround (tuning.holdMs * 0.001 * fs);
    keyPole = (float) std::exp (-std::max (tuning.keyHighpassHz, 0.0f) * 6.283185307179586 / fs);
    floorGain = (float) std::pow (10.0, (double) tuning.rangeDb / 20.0);
    // The lower bound of one sample makes a time of 0 a single-sample move. With the defaults at
    // 48000 Hz the rise is about 0.069 a sample over 14.4 samples, while closing multiplies by
    // about 0.9978 for 4800 samples, an even 0.019 dB each.
    openStep = (float) ((1.0 - floorGain) / std::max (tuning.openMs * 0.001 * fs, 1.0));
    closeFactor = (float) std::pow ((double) floorGain, 1.0 / std::max (tuning.closeMs * 0.001 * fs, 1.0));
    fadeStep = (float) (1.0 / std::max (tuning.fadeMs * 0.001 * fs, 1.0));
}

void Gate::step (float level, float openLevel, float closeLevel, float fadeTarget) noexcept
{
    const float l = follower.detect (level);
    if (! open)
    {
        if (openLevel < l)
        {
            open = true;
            holdCounter = holdSamples;
        }
    }
    else if (l < closeLevel)
    {
        // With holdSamples at 3 the gate closes on the third sample in a row below closeLevel; 0
        // or 1 closes it on the first. A level back at or above closeLevel reloads the full hold,
        // even if it stays under openLevel.
        const int before = holdCounter--;
        if (before <= 1)
            open = false;
    }
    else
    {
        holdCounter = holdSamples;
    }

    const float target = open ? 1.0f : floorGain;
    if (gateGain < target)
        gateGain = std::min (target, gateGain + openStep);
    else if (gateGain > target)
        gateGain = std::max (target, gateGain * closeFactor);

    if (fadePosition < fadeTarget)
        fadePosition = std::min (fadeTarget, fadePosition + fadeStep);
    else if (fadePosition > fadeTarget)
        fadePosition = std::max (fadeTarget, fadePosition - fadeStep);
}

void Gate::advanceSilently (int numSamples, float openLevel, float closeLevel, float fadeTarget) noexcept
{
    // Feeds silence until one step changes nothing. The remaining samples would repeat that state,
    // so a long silent block ends early.
    for (int k = 0; k < numSamples; ++k)
    {
        const float state = follower.state;
        const float gain = gateGain, fade = fadePosition;
        const int hold = holdCounter;
        const bool wasOpen = open;
        step (0.0f, openLevel, closeLevel, fadeTarget);
        const bool stateStill = follower.state == state || (! std::isfinite (state) && ! std::isfinite (follower.state));
        if (stateStill && gateGain == gain && fadePosition == fade && holdCounter == hold && open == wasOpen)
            break;
    }
    follower.flush();
    previousGain = gateGain;
    effectiveGain = 1.0f + (gateGain - 1.0f) * fadePosition;
}

bool Gate::process (const BlockView& block) noexcept
{
    const bool keyed = detect (block);
    if (keyed && ! settings.holdGain)
        applyGain (block);
    return keyed;
}

bool Gate::detect (const BlockView& block) noexcept
{
    float* const* channels = block.channels();
    const int numChannels = block.numChannels();
    const int numSamples = block.numSamples();
    if (! prepared || numChannels < 0 || numSamples < 0 || numChannels > channelCapacity
        || numSamples > (int) curve.size())
        return false;
    takePending();
    if (numSamples == 0)
        return true;

    const float thresholdDb = std::isfinite (settings.thresholdDb) ? settings.thresholdDb : -50.0f;
    // With the threshold at -60 dB and 6 dB of hysteresis the gate opens above 0.001 and starts to
    // use up its hold below about 0.0005.
    const float openLevel = std::pow (10.0f, thresholdDb * 0.05f);
    const float closeLevel = std::pow (10.0f, (thresholdDb - tuning.hysteresisDb) * 0.05f);
    const float fadeTarget = settings.on ? 1.0f : 0.0f;

    activeChannels = std::min (numChannels, 2);
    validLength = 0;
    for (int c = activeChannels; c < 2; ++c)
        keyInput[c] = keyOutput[c] = 0.0f;

    if (activeChannels == 0 || ! channelsPresent (channels, activeChannels))
    {
        activeChannels = 0;
        advanceSilently (numSamples, openLevel, closeLevel, fadeTarget);
        return true;
    }

    const float clip = tuning.keyClip;
    for (int k = 0; k < numSamples; ++k)
    {
        float level = 0.0f;
        for (int c = 0; c < activeChannels; ++c)
        {
            float x = channels[c][k];
            if (! std::isfinite (x))
                x = 0.0f;
            const float clipped = std::clamp (x, -clip, clip);
            // One-pole high-pass: the change of the input plus the decaying last output, so a
            // constant offset in the key dies away instead of holding the gate open.
            float y = clipped - keyInput[c] + keyOutput[c] * keyPole;
            if (! std::isfinite (y))
                y = 0.0f;
            keyInput[c] = cleaned (clipped);
            keyOutput[c] = cleaned (y);
            level = std::max (level, std::fabs (y));
        }
        step (level, openLevel, closeLevel, fadeTarget);
        // The fade blends the gain towards unity: a gate gain of 0.2 gives 0.6 at fade 0.5, and 1
        // at fade 0.
        curve[(size_t) k] = 1.0f + (gateGain - 1.0f) * fadePosition;
    }

    follower.flush();
    previousGain = gateGain;
    effectiveGain = curve[(size_t) numSamples - 1];
    validLength = numSamples;
    return true;
}

bool Gate::applyGain (const BlockView& block) const noexcept
{
    float* const* channels = block.channels();
    const int numChannels = block.numChannels();
    const int numSamples = block.numSamples();
    if (! prepared || numChannels < 0 || numSamples < 0 || numChannels > channelCapacity || numSamples > validLength)
        return false;
    if (numChannels == 0 || numSamples == 0)
        return true;
    if (! channelsPresent (channels, numChannels))
        return false;
    // Each call multiplies again, so a buffer should go through here once per process.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] *= curve[(size_t) i];
    return true;
}
} // namespace dsp
