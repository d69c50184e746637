/*
 * Runs the rig player's audio path: each block is cut into chunks that pass through input gain,
 * filters and tone, two capture slots mixed by a blend, an optional dry and aligned clean blend,
 * and the output gain. The control side leaves its wishes in atomics and flags, and each chunk
 * takes them over in a fixed order: reset, failure, swap, then the blend step. When the blend
 * needs another capture, the chunk posts a request for the control side to serve. prepare must
 * succeed before process does any work, and settle makes the same hand-overs without audio.
 */
#include "capture/rigplayer/RigPlayer.h"

#include "capture/namz/ModelTraits.h"
#include "dsp/convolution/FirDesign.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirelka::rigplayer
{
namespace
{
// Limits how far the blend may move in one chunk; settle passes 1.0 instead.
constexpr double stepLimit = 0.25;

// Moves a gain toward its target by exp(-n / 10 ms) per chunk and ramps it linearly across
// the chunk; a gain resting at exactly 1 costs nothing. Returns the new gain in force.
float smoothGain (float now, float target, float* const* channelData, int numChannels, int n, double rate) noexcept
{
    // After 480 samples at 48 kHz the factor is exp(-1), about 0.368, so a gain going from 0 to 1
    // reaches about 0.632.
    const float c = std::exp (-(float) n / (0.01f * (float) rate));
    const float away = (now - target) * c;
    float next = target + away;
    // Snaps to the target once the rest is negligible or float steps make no more progress.
    // Without it the gain might never be exactly 1 and the shortcut below would not apply.
    if (std::fabs (away) < 1e-30f || next == now)
        next = target;
    if (! (now == 1.0f && target == 1.0f))
    {
        // The ramp starts one step in and ends on next at the last sample, so the following chunk
        // continues without repeating a value.
        const float step = (next - now) / (float) n;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* x = channelData[ch];
            for (int i = 0; i < n; ++i)
                x[i] *= now + (float) (i + 1) * step;
        }
    }
    return next;
}

int latencyOfPlaying (const std::atomic<nam::NamStage*>& slot) noexcept
{
    const auto* stage = slot.load (std::memory_order_acquire);
    return stage != nullptr ? namz::latencyOf (*stage) : 0;
}
} // namespace

// Both slots point at a stage from the start, even before a rig is loaded.
RigPlayer::RigPlayer()
{
    grid = dsp::logGrid (20.0, 20000.0, 121);
    for (int k = 0; k < 2; ++k)
    {
        playing[k].store (&stageSlot[k][0]);
        wantedModel[k].store (0);
        slotDelay[k].store (0);
        slotLevel[k].store (1.0f);
        toneFilterOff[k].store (true);
        currentBandSlot[k].store (-1);
    }
}

// Sets up buffers, filters and stages for a sample rate and block size, then brings a loaded rig's
// rate-dependent data up to date. It resets state that process uses, so the two must not overlap.
bool RigPlayer::prepare (const dsp::Spec& spec)
{
    const int numChannels = spec.numChannels, maxBlockSize = spec.maxBlockSize;
    double sampleRateHz = spec.sampleRateHz;
    // Stays false until the end, so process refuses to run after a prepare that failed.
    prepared = false;
    if ((numChannels != 1 && numChannels != 2) || maxBlockSize <= 0)
        return false;
    // The negated comparison also catches NaN; rates that cannot be used become 48 kHz.
    if (! (sampleRateHz > 0.0) || sampleRateHz > 3000000.0)
        sampleRateHz = 48000.0;
    blockSize = maxBlockSize;
    sampleRate = sampleRateHz;
    channels = numChannels;

    for (auto& cascade : stageFilterCascades)
        cascade.clearStates();
    redesignStageFilters = true;
    parkSamples = parkSeconds > 0.0 ? std::llround (parkSeconds * sampleRate) : 0;

    for (auto& stages : stageSlot)
        for (auto& slot : stages)
            slot.prepare (dsp::Spec { sampleRate, blockSize, channels });
    bool filtersReady = true;
    // Calling prepare before testing filtersReady means the remaining filters are still prepared
    // after one fails.
    for (auto& filter : toneFilters)
        filtersReady = filter.prepare ({ sampleRate, blockSize, channels }, 0.1) && filtersReady;
    filtersReady = dryFilter.prepare ({ sampleRate, blockSize, channels }, 0.1) && filtersReady;
    if (! filtersReady)
        return false;
    // The primed filters are what the chunks run until the rebuilds further down deliver new ones.
    primeToneFilters();

    dryDelay.prepare ({ sampleRate, blockSize, channels }, namz::maxConversionLatency (sampleRate) + 1);
    lagFadeSamples = std::max (1, (int) (sampleRate * 0.01));
    ampBlend.prepare ({ sampleRate, blockSize, channels });

    for (auto* set : { &slotBBuffers, &dryBuffers, &silence })
        for (auto& buffer : *set)
            buffer.assign ((size_t) blockSize, 0.0f);
    lagScratch.assign ((size_t) blockSize, 0.0f);

    for (auto& line : lagLines)
        line.clear();
    for (auto& cascade : bandCascades)
        cascade.reset(); // refilled from the blocks the rebuilds below publish
    lastChannels = 0;
    ampBlend.reset();

    // Playback starts at the wanted gains instead of ramping from old ones.
    snapLevels();

    prepared = true;
    if (loaded)
    {
        for (int p = 0; p < 2; ++p)
        {
            rebuildToneCurve (p);
            rebuildBands (p);
        }
        rebuildBlend();
    }
    // Needs the new sampleRate and compares it with the one prepared before. The alignment
    // follows, because its delays and coefficients depend on the rate too.
    rerate();
    if (loaded)
        rebuildAlignment();
    return true;
}

void RigPlayer::snapLevels() noexcept
{
    inputGainNow = inputGain.load (std::memory_order_relaxed);
    outputGainNow = outputGain.load (std::memory_order_relaxed);
    beyondGainNow = beyondGain.load (std::memory_order_relaxed);
    const bool compensate = levelCompensation.load (std::memory_order_acquire);
    // With compensation off, the slots rest at 1, the same target processChunk uses.
    for (int k = 0; k < 2; ++k)
        slotLevelNow[k] = compensate ? slotLevel[k].load (std::memory_order_relaxed) : 1.0f;
    dryGainNow = dryGain.load (std::memory_order_relaxed);
    wetGainNow = wetGain.load (std::memory_order_relaxed);
    ampBlend.snap();
}

// Brings the player to its wanted state without audio. It returns false while a capture is still
// to come, so the caller serves the request and calls again. It changes the audio side's state and
// must not overlap process.
bool RigPlayer::settle() noexcept
{
    if (! prepared)
        return true;
    // The same hand-overs the first chunk would take, in its order.
    if (alignmentReset.exchange (false, std::memory_order_acq_rel))
    {
        if (ampBlend.active)
            ampBlend.reset();
        blend.reset();
        parkedSeen[0] = parkedSeen[1] = false;
    }
    const int failed = failedSlot.exchange (0, std::memory_order_acq_rel);
    if (failed == 1 || failed == 2)
        blend.fail (failed - 1);
    if (swapPending.exchange (false, std::memory_order_acq_rel))
        applySwap();
    for (auto& filter : toneFilters)
        filter.takeWaitingAtOnce();
    dryFilter.takeWaitingAtOnce();

    // Two steps without audio: the first runs the captures' warm-up, the second moves the
    // shares and the fade at once, and either may ask for the next capture.
    const BlendTarget target { wantedModel[0].load (std::memory_order_relaxed), wantedModel[1].load (std::memory_order_relaxed),
                               (double) wantedWeight.load (std::memory_order_relaxed) };
    // At least 1 sample, so the step has a length even without a warm-up, and at most 2^24, which
    // fits an int.
    const auto warm = (int) std::clamp<std::int64_t> (std::max (blend.warmup[0], blend.warmup[1]), 1, 1 << 24);
    for (const int n : { warm, 1 })
    {
        const BlendStep step = blend.step (target, n, 1.0, parkSamples);
        // One request is out at a time; a second slot's wish waits until the first has been
        // answered.
        if (step.load && request.load (std::memory_order_acquire) == 0)
            request.store ((std::uint64_t) (step.loadSlot & 1) + 2 * step.loadModel, std::memory_order_release);
    }
    for (int k = 0; k < 2; ++k)
    {
        const std::uint64_t word = slotDelay[k].load (std::memory_order_relaxed);
        const auto d = (std::int32_t) (std::uint32_t) (word & 0xffffffffu);
        // The delay is taken only if the slot is empty or holds the model it was computed for.
        if (d != appliedDelay[k] && (blend.model[k] == 0 || blend.model[k] == (word >> 32)))
            setSlotDelayAtOnce (k, d);
    }
    snapLevels();

    if (blend.pending[0] || blend.pending[1] || request.load (std::memory_order_acquire) != 0
        || swapPending.load (std::memory_order_acquire))
        return false;
    const std::uint64_t wanted[2] { target.model0, target.model1 };
    // A model the blend has refused counts as settled; otherwise a capture that cannot be loaded
    // would keep this at false.
    for (int k = 0; k < 2; ++k)
        if (wanted[k] != 0 && blend.model[k] != wanted[k] && blend.refused[k] != wanted[k])
            return false;
    return true;
}

// False while a load is out, a request waits or a filter still has something pending for
// commitPending to deal with.
bool RigPlayer::controlSideIdle() const noexcept
{
    if (loadPending || request.load (std::memory_order_acquire) != 0)
        return false;
    for (const auto& filter : toneFilters)
        if (filter.hasPending())
            return false;
    return ! dryFilter.hasPending();
}

bool RigPlayer::process (float* const* channelData, int numChannels, int numSamples) noexcept
{
    // Counted before any early return, so retired alignment tables can be freed even when calls
    // are refused or empty.
    blockCount.fetch_add (1, std::memory_order_acq_rel);
    if (numChannels < 0 || numSamples < 0 || ! prepared || channelData == nullptr || numChannels > channels)
        return false;
    if (numSamples == 0)
        return true;

    bool ok = true;
    // A channel the caller stops passing returns as if it had been silent: what it held is
    // dropped now, since the stage filters and the lag lines only run the channels passed.
    if (numChannels < lastChannels)
        for (int c = numChannels; c < lastChannels && c < 2; ++c)
        {
            lagLines[0].clearChannel (c);
            lagLines[1].clearChannel (c);
            ampBlend.clearChannel (c);
            for (auto& cascade : stageFilterCascades)
                cascade.clearChannel (c);
        }
    lastChannels = numChannels;

    // The buffers hold blockSize samples, so longer calls are split: 1200 samples with a block of
    // 512 run as 512, 512 and 176.
    for (int offset = 0; offset < numSamples; offset += blockSize)
        processChunk (channelData, numChannels, offset, std::min (blockSize, numSamples - offset), ok);
    return ok;
}

void RigPlayer::processChunk (float* const* channelData, int numChannels, int o, int n, bool& ok) noexcept
{
    float* all[2] {};
    for (int c = 0; c < channels; ++c)
    {
        // A missing or null channel works on the silence buffer. It is zeroed for each chunk
        // because the processing below writes into it.
        if (c < numChannels && channelData[c] != nullptr)
            all[c] = channelData[c] + o;
        else
        {
            all[c] = silence[(size_t) c].data();
            std::fill_n (all[c], n, 0.0f);
        }
    }
    float* slotB[2] { slotBBuffers[0].data(), slotBBuffers[1].data() };
    float* dry[2] { dryBuffers[0].data(), dryBuffers[1].data() };

    takeBands (0);
    takeBands (1);
    inputGainNow = smoothGain (inputGainNow, inputGain.load (std::memory_order_relaxed), all, numChannels, n, sampleRate);

    // The cascades are redesigned on the audio side, and only after applyStageFilters has raised
    // the version or prepare has asked for it.
    const int version = stageFiltersVersion.load (std::memory_order_acquire);
    if (version != stageFiltersSeen || redesignStageFilters)
    {
        stageFiltersSeen = version;
        redesignStageFilters = false;
        redesignStageFilterCascades();
    }
    applyStageFilters (1, all, numChannels, n);

    // The dry reference: the input after the pre filters, delayed by the larger stage latency.
    for (int c = 0; c < channels; ++c)
        std::copy_n (all[c], n, dry[c]);
    // The captures delay the wet signal, so the dry copy is held back by the same amount; with
    // latencies of 0 and 30 it waits 30 samples.
    dryDelay.feed (dry, channels, n, std::max (latencyOfPlaying (playing[0]), latencyOfPlaying (playing[1])));
    for (int c = 0; c < channels; ++c)
        std::copy_n (dryDelay.output (c), n, dry[c]);

    const bool reset = alignmentReset.exchange (false, std::memory_order_acq_rel);
    // Reset here, before this chunk's dry signal is written, while the blend itself is reset
    // further down.
    if (reset && ampBlend.active)
        ampBlend.reset();
    if (! ampBlend.active && ampBlend.dryShare.load (std::memory_order_relaxed) > 0.0f)
        ampBlend.engage();
    if (ampBlend.active)
        ampBlend.writeDry (dry, n);

    applyBands (0, all, n);
    if (! toneFilterOff[0].load (std::memory_order_relaxed))
        ok = toneFilters[0].process (all, channels, n) && ok;

    beyondGainNow = smoothGain (beyondGainNow, beyondGain.load (std::memory_order_relaxed), all, numChannels, n, sampleRate);

    // Reset, failure and swap keep this order: a reset after the swap would throw away the capture
    // just installed.
    if (reset)
    {
        blend.reset();
        parkedSeen[0] = parkedSeen[1] = false;
    }
    const int failed = failedSlot.exchange (0, std::memory_order_acq_rel);
    if (failed == 1 || failed == 2)
        blend.fail (failed - 1);
    if (swapPending.exchange (false, std::memory_order_acq_rel))
        applySwap();

    const BlendTarget target { wantedModel[0].load (std::memory_order_relaxed), wantedModel[1].load (std::memory_order_relaxed),
                               (double) wantedWeight.load (std::memory_order_relaxed) };
    BlendStep step = blend.step (target, n, stepLimit, parkSamples);

    for (int k = 0; k < 2; ++k)
    {
        // The lines are cleared once, when the slot becomes parked, so old samples are not heard
        // when it returns.
        if (blend.parked[k] && ! parkedSeen[k])
        {
            lagLines[k].clear();
            if (ampBlend.active)
                ampBlend.clearSlot (k);
        }
        parkedSeen[k] = blend.parked[k];
    }
    for (int k = 0; k < 2; ++k)
        applySlotDelay (k, step);

    step.runA = ! blend.parked[0];
    step.runB = ! blend.parked[1];

    // Slot B needs its own copy before slot A's level and capture overwrite the shared buffer.
    if (step.runB)
        for (int c = 0; c < numChannels; ++c)
            std::copy_n (all[c], n, slotB[c]);
    const bool compensate = levelCompensation.load (std::memory_order_acquire);
    for (int k = 0; k < 2; ++k)
        if (k == 0 ? step.runA : step.runB)
        {
            const float level = compensate ? slotLevel[k].load (std::memory_order_relaxed) : 1.0f;
            slotLevelNow[k] = smoothGain (slotLevelNow[k], level, k == 0 ? all : slotB, numChannels, n, sampleRate);
        }

    auto* stageA = playing[0].load (std::memory_order_acquire);
    auto* stageB = playing[1].load (std::memory_order_acquire);
    // A parked slot's stage is still called, with zero channels, so it is not skipped altogether.
    if (stageA != nullptr)
        ok = stageA->process (all, step.runA ? numChannels : 0, n, true) && ok;
    if (stageB != nullptr)
        ok = stageB->process (slotB, step.runB ? numChannels : 0, n, true) && ok;

    // Posted only when no request is waiting. The word is 2 * model + slot, so model 3 for slot 1
    // is 7.
    if (step.load && request.load (std::memory_order_acquire) == 0)
        request.store ((std::uint64_t) (step.loadSlot & 1) + 2 * step.loadModel, std::memory_order_release);

    for (int c = 0; c < numChannels; ++c)
    {
        if (step.runA)
            lagLines[0].process (c, all[c], n, lagScratch.data());
        if (step.runB)
            lagLines[1].process (c, slotB[c], n, lagScratch.data());
        mixSlots (all[c], slotB[c], n, step);
    }
    // Advanced once per chunk, outside the channel loop, so both channels are processed from the
    // same position.
    lagLines[0].advance (n);
    lagLines[1].advance (n);

    if (ampBlend.active)
    {
        // Loaded afresh for each chunk and not kept, since the control side may replace the table
        // and free the old one once later blocks have begun.
        const auto* table = publishedAlignment.load (std::memory_order_acquire);
        bool invert[2];
        float allpass[2][2];
        for (int k = 0; k < 2; ++k)
            ampBlend.settleSlot (k, blend.model[k], table, step, invert[k], allpass[k]);
        ampBlend.alignDry (numChannels, n, step, invert, allpass);
    }

    applyBands (1, all, n);
    if (! toneFilterOff[1].load (std::memory_order_relaxed))
        ok = toneFilters[1].process (all, channels, n) && ok;

    if (hasBlend.load (std::memory_order_relaxed))
    {
        if (! dryFilterOff.load (std::memory_order_relaxed))
            ok = dryFilter.process (dry, channels, n) && ok;
        // Both gains ramp per sample even when they rest at 1, since the dry one never does.
        const auto next = [this, n] (float now, float aim) {
            const float away = (now - aim) * std::exp (-(float) n / (0.01f * (float) sampleRate));
            const float g = aim + away;
            return std::fabs (away) < 1e-30f || g == now ? aim : g;
        };
        // The new gains are worked out first and stored only after both mixes, so the main and the
        // aligned signal get identical ramps.
        const float d1 = next (dryGainNow, dryGain.load (std::memory_order_relaxed));
        const float w1 = next (wetGainNow, wetGain.load (std::memory_order_relaxed));
        const float dStep = (d1 - dryGainNow) / (float) n, wStep = (w1 - wetGainNow) / (float) n;
        const auto mixDry = [&] (float* const* into) {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float d = dryGainNow + (float) (i + 1) * dStep;
                    const float w = wetGainNow + (float) (i + 1) * wStep;
                    into[c][i] = w * into[c][i] + d * dry[c][i];
                }
        };
        mixDry (all);
        // The aligned clean signal takes the same dry blend, so the low end stays consistent.
        if (ampBlend.active)
        {
            float* aligned[2] { ampBlend.out[0].data(), ampBlend.out[1].data() };
            mixDry (aligned);
        }
        dryGainNow = d1;
        wetGainNow = w1;
    }

    if (ampBlend.active)
        ampBlend.blend (all, n);

    applyStageFilters (2, all, numChannels, n);
    outputGainNow = smoothGain (outputGainNow, outputGain.load (std::memory_order_relaxed), all, numChannels, n, sampleRate);
}

// Takes over what activate published. The line is cleared so the new capture does not start with
// the old one's tail, and slotDelay is rewritten with the new model so that applySlotDelay finds
// nothing left to change.
void RigPlayer::applySwap() noexcept
{
    const int k = swapSlot.load (std::memory_order_relaxed) & 1;
    const int delay = swapDelay.load (std::memory_order_relaxed);
    const int d = std::clamp (delay, 0, LagLine::maxDelay);
    const std::uint64_t model = swapModel.load (std::memory_order_relaxed);
    appliedDelay[k] = delay;
    slotDelay[k].store ((std::uint64_t) (std::uint32_t) d | (model << 32), std::memory_order_relaxed);
    lagLines[k].setDelay (d, 0);
    lagLines[k].clear();
    if (ampBlend.active)
        ampBlend.clearSlot (k);
    ampBlend.lag[k].setDelay (d, 0);
    const int slot = swapSlot.load (std::memory_order_relaxed);
    if (slot == 0 || slot == 1)
        blend.install (slot, model, swapLatency.load (std::memory_order_relaxed));
}

void RigPlayer::applySlotDelay (int k, const BlendStep& step) noexcept
{
    const std::uint64_t word = slotDelay[k].load (std::memory_order_relaxed);
    const auto d = (std::int32_t) (std::uint32_t) (word & 0xffffffffu);
    if (d == appliedDelay[k])
        return;
    // posOld and posNew give slot B's share at the chunk's two ends, and slot A has the rest.
    // Moving from 0 to 0.25, both slots count as heard.
    const bool hasShare = k == 0 ? (1.0 - step.posOld > 0.0 || 1.0 - step.posNew > 0.0) : (step.posOld > 0.0 || step.posNew > 0.0);
    if (hasShare)
    {
        // A slot that is heard changes its delay only for the model the delay was meant for.
        if (blend.model[k] == 0 || blend.model[k] != (word >> 32))
            return;
        // A heard slot fades to its new delay over lagFadeSamples, about 10 ms, because a jump
        // would click.
        appliedDelay[k] = d;
        lagLines[k].setDelay (d, lagFadeSamples);
        ampBlend.lag[k].setDelay (d, lagFadeSamples);
        return;
    }
    setSlotDelayAtOnce (k, d);
}

// For a slot that is not heard: the delay jumps and the old samples are dropped, so no fade is
// needed.
void RigPlayer::setSlotDelayAtOnce (int k, std::int32_t d) noexcept
{
    appliedDelay[k] = d;
    lagLines[k].setDelay (d, 0);
    lagLines[k].clear();
    if (ampBlend.active)
        ampBlend.clearSlot (k);
    ampBlend.lag[k].setDelay (d, 0);
}

void RigPlayer::redesignStageFilterCascades() noexcept
{
    for (int k = 0; k < 2; ++k)
    {
        auto& cascade = stageFilterCascades[k];
        const auto& spec = stageFilters[k];
        // Index 0 is the high pass and 1 the low pass, the order applyStageFilters stores them in.
        cascade.design (k == 0, spec.hz.load (std::memory_order_relaxed), spec.order.load (std::memory_order_relaxed), sampleRate);
        const int placement = cascade.sectionCount() > 0 ? spec.placement.load (std::memory_order_relaxed) : 0;
        // States are cleared only when a filter goes from off to on. A change while it runs keeps
        // them, so the signal is not interrupted.
        if (placement != 0 && stageFilterPlacement[k] == 0)
            cascade.clearStates();
        stageFilterPlacement[k] = placement;
    }
}

// Called with 1 ahead of the captures and 2 after them; a filter that is off has placement 0 and
// matches neither.
void RigPlayer::applyStageFilters (int placement, float* const* channelData, int numChannels, int n) noexcept
{
    for (int k = 0; k < 2; ++k)
        if (stageFilterPlacement[k] == placement)
            for (int c = 0; c < std::min (numChannels, 2); ++c)
                stageFilterCascades[k].process (c, channelData[c], n);
}
} // namespace mirelka::rigplayer
