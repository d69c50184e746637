/*
 * Decides chunk by chunk how much of two model slots is heard, when a slot is loaded or parked,
 * and turns that decision into sound. BlendState::step moves slot 1's share and a common gain
 * toward their goals at a bounded speed and returns both ends of the move, which mixSlots draws as
 * per-sample ramps. A load asked for by step stays pending until install or fail answers it.
 * LagLine works apart from this: process runs for each channel of a chunk, then advance once,
 * because the channels share one crossfade position.
 */
#include "capture/rigplayer/SlotBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirelka::rigplayer
{
namespace
{
double clamp01 (double v) { return std::clamp (v, 0.0, 1.0); }

// A parked slot wakes at any change of the target and warms up again.
void wake (BlendState& s, int k) noexcept
{
    // Filter memory of a slot that was not run is stale, so its run count restarts and it must
    // reach warmup again before taking share.
    s.played[k] = 0;
    s.warmup[k] = std::max<std::int64_t> (s.warmup[k], 0);
    s.pending[k] = s.parked[k] = false;
    s.idle[k] = 0;
    s.requested[k] = 0;
    s.refused[k] = 0;
}
} // namespace

BlendStep BlendState::step (const BlendTarget& target, int n, double stepLimit, std::int64_t parkSamples) noexcept
{
    BlendStep result;
    result.posOld = result.posNew = position;
    result.fadeOld = result.fadeNew = fade;
    if (n <= 0)
        return result;
    const double limit = std::clamp (stepLimit, 1e-9, 1.0);
    const std::uint64_t wanted[2] { target.model0, target.model1 };

    const double p0 = position, f0 = fade;
    bool changed = false;
    if (wanted[0] != targetModel[0] || wanted[1] != targetModel[1] || target.weight != targetWeight)
    {
        for (int k = 0; k < 2; ++k)
            if (parked[k])
                wake (*this, k);
        // A refusal is tied to the wanted model: a changed weight alone keeps it unless the slot
        // was parked, a new model lifts it.
        for (int k = 0; k < 2; ++k)
            if (wanted[k] != targetModel[k])
                refused[k] = 0;
        targetModel[0] = wanted[0];
        targetModel[1] = wanted[1];
        targetWeight = target.weight;
        changed = true;
    }

    // Readiness is read before this chunk is counted. With warmup 100 and chunks of 64, played
    // reads 0, 64, 128, so the third chunk is the first that may carry share.
    bool warmed[2], usable[2];
    for (int k = 0; k < 2; ++k)
        warmed[k] = ! parked[k] && played[k] >= warmup[k];
    for (int k = 0; k < 2; ++k)
        if (model[k] != 0 && ! parked[k] && ! pending[k])
            played[k] += n;
    for (int k = 0; k < 2; ++k)
        usable[k] = model[k] != 0 && ! pending[k] && warmed[k];

    double u;
    if (! usable[1])
        u = usable[0] ? 0.0 : p0;
    else if (! usable[0])
        u = 1.0;
    else
    {
        // If just one slot holds its wanted model it takes the whole share, which frees the other
        // for loading. If neither does, the share runs to the nearer end, so one slot becomes free
        // soonest.
        const bool on0 = model[0] == wanted[0], on1 = model[1] == wanted[1];
        if (on0 && on1)
            u = clamp01 (target.weight);
        else if (on0)
            u = 0.0;
        else if (on1)
            u = 1.0;
        else
            u = p0 <= 0.5 ? 0.0 : 1.0;
    }
    const double p1 = clamp01 (p0 + std::clamp (u - p0, -limit, limit));
    position = p1;

    // Both ends of the move count. If slot 1 is unusable and its share falls from 0.1 to 0, this
    // chunk still fades down; the gain rises again from the next one.
    const bool silence = (! usable[0] && std::max (1.0 - p0, 1.0 - p1) > 0.0) || (! usable[1] && std::max (p0, p1) > 0.0);
    const double fadeTarget = silence ? 0.0 : 1.0;
    const double f1 = clamp01 (f0 + std::clamp (fadeTarget - f0, -limit, limit));
    fade = f1;

    // A slot is loaded once it holds no share, so nothing audible is replaced. An empty slot
    // plays nothing whatever its share: when the other slot's capture failed, the empty one
    // is loaded at once, or the blend would wait on a share that never moves.
    if (! pending[0] && ! pending[1])
        for (const bool emptyOnly : { false, true })
        {
            // After a reset with models wanted in both slots, position 0 gives slot 0 the full
            // share, so slot 1 is asked for first. Slot 0 follows once the share has moved to slot
            // 1.
            for (int k = 0; k < 2 && ! result.load; ++k)
            {
                const double share = k == 0 ? 1.0 - p1 : p1;
                const bool otherFailed = wanted[1 - k] != 0 && wanted[1 - k] == refused[1 - k];
                const bool free = emptyOnly ? model[k] == 0 && otherFailed : share <= 0.0;
                if (model[k] != wanted[k] && free && wanted[k] != 0 && wanted[k] != refused[k])
                {
                    result.load = true;
                    result.loadSlot = k;
                    result.loadModel = wanted[k];
                    pending[k] = true;
                    requested[k] = wanted[k];
                }
            }
            if (result.load)
                break;
        }

    for (int k = 0; k < 2; ++k)
    {
        const double share = k == 0 ? std::max (1.0 - p0, 1.0 - p1) : std::max (p0, p1);
        const bool holdsWanted = model[k] == wanted[k] || wanted[k] == 0 || wanted[k] == refused[k];
        const bool isIdle = ! changed && ! parked[k] && warmed[k] && ! pending[k] && model[k] != 0 && holdsWanted && share <= 0.0;
        if (isIdle)
        {
            // The test precedes the count: with parkSamples 100 and chunks of 64, idle reads 0,
            // 64, 128 and the slot parks in the third idle chunk.
            if (parkSamples > 0 && idle[k] >= parkSamples)
                parked[k] = true;
            idle[k] += n;
        }
        else
            idle[k] = 0;
    }
    if (changed)
        idle[0] = idle[1] = 0;

    result.posOld = p0;
    result.posNew = p1;
    result.fadeOld = f0;
    result.fadeNew = f1;
    return result;
}

void BlendState::install (int slot, std::uint64_t modelNumber, std::int64_t warmupSamples) noexcept
{
    const int k = slot & 1;
    model[k] = modelNumber;
    played[k] = 0;
    warmup[k] = std::max<std::int64_t> (warmupSamples, 0);
    pending[k] = parked[k] = false;
    idle[k] = 0;
    requested[k] = 0;
    refused[k] = 0;
}

void BlendState::fail (int slot) noexcept
{
    const int k = slot & 1;
    // Refuses what was asked for, not what is wanted now: if 5 was requested and the target has
    // since become 7, step can still ask for 7. The installed model stays.
    refused[k] = requested[k];
    requested[k] = 0;
    pending[k] = false;
}

void BlendState::reset() noexcept { *this = BlendState {}; }

void LagLine::clear() noexcept
{
    std::memset (history, 0, sizeof history);
    delayNow = delayBefore = delayWanted;
    fadePos = fadeLength = 0;
}

void LagLine::clearChannel (int channel) noexcept
{
    if (channel == 0 || channel == 1)
        std::memset (history[channel], 0, sizeof history[channel]);
}

void LagLine::setDelay (int delaySamples, int fadeSamples) noexcept
{
    const int d = std::clamp (delaySamples, 0, maxDelay);
    delayWanted = d;
    if (fadeSamples > 0)
    {
        // While a fade runs, just delayWanted changes, and advance starts the next fade from there
        // with the running fade's length, not fadeSamples. Swapping delays mid-fade would jump.
        if (fadePos >= fadeLength && d != delayNow)
        {
            delayBefore = delayNow;
            delayNow = d;
            fadePos = 0;
            fadeLength = fadeSamples;
        }
        return;
    }
    delayNow = delayBefore = d;
    fadePos = fadeLength = 0;
}

void LagLine::process (int channel, float* samples, int n, float* scratch) noexcept
{
    if (n <= 0 || (channel != 0 && channel != 1))
        return;
    float* past = history[channel];
    std::memcpy (scratch, samples, (size_t) n * sizeof (float));
    // Reads the input copy, as samples is overwritten in place. With delay 3, sample 1 comes from
    // past[126], two inputs before the chunk.
    const auto delayed = [&] (int i, int delay) { return i >= delay ? scratch[i - delay] : past[maxDelay + i - delay]; };
    for (int i = 0; i < n; ++i)
    {
        const float a = delayed (i, delayNow);
        if (fadePos + i < fadeLength)
        {
            const float b = delayed (i, delayBefore);
            samples[i] = b + (a - b) * (float) (fadePos + i + 1) / (float) fadeLength;
        }
        else
            samples[i] = a;
    }
    // History stores undelayed input, newest last, even at delay 0, so a later delay finds its
    // past. With n = 48 the newest 80 old values move down and 48 are appended.
    if (n < maxDelay)
    {
        std::memmove (past, past + n, (size_t) (maxDelay - n) * sizeof (float));
        std::memcpy (past + maxDelay - n, scratch, (size_t) n * sizeof (float));
    }
    else
        std::memcpy (past, scratch + n - maxDelay, (size_t) maxDelay * sizeof (float));
}

void LagLine::advance (int n) noexcept
{
    if (n <= 0)
        return;
    fadePos = std::min (fadePos + n, fadeLength);
    if (fadePos >= fadeLength && delayWanted != delayNow && fadeLength > 0)
    {
        delayBefore = delayNow;
        delayNow = delayWanted;
        fadePos = 0;
    }
}

void mixSlots (float* destination, const float* source, int n, const BlendStep& step) noexcept
{
    if (n <= 0)
        return;
    // A slot that did not run has no valid buffer, so the copy never reads destination and the
    // idle case never reads source.
    const bool slot1Idle = ! step.runB && step.posOld <= 0.0 && step.posNew <= 0.0;
    const bool slot1Only = ! step.runA && step.posOld >= 1.0 && step.posNew >= 1.0;
    if (slot1Only)
        std::memcpy (destination, source, (size_t) n * sizeof (float));
    else if (! slot1Idle)
    {
        float s = (float) step.posOld;
        const float inc = (float) ((step.posNew - step.posOld) / n);
        for (int i = 0; i < n; ++i)
        {
            // Stepping before use ends the ramp on posNew: 0.2 to 0.6 over 4 samples gives 0.3,
            // 0.4, 0.5, 0.6, and the next chunk continues without a repeated value.
            s += inc;
            destination[i] = (1.0f - s) * destination[i] + s * source[i];
        }
    }
    if (step.fadeOld < 1.0 || step.fadeNew < 1.0)
    {
        float g = (float) step.fadeOld;
        const float inc = (float) ((step.fadeNew - step.fadeOld) / n);
        for (int i = 0; i < n; ++i)
        {
            g += inc;
            destination[i] *= g;
        }
    }
}
} // namespace mirelka::rigplayer
