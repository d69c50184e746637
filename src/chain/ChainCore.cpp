#include "chain/ChainCore.h"
#include "chain/FilterSettings.h"

#include <chrono>
#include <cmath>
#include <limits>

#if defined(_M_X64)
#include <intrin.h>
#elif defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace chain
{
namespace
{
// The gains of the left and right input for an input choice (0 left, 1 right, 2 both).
constexpr float leftInputGain (int choice) noexcept { return choice == 1 ? 0.0f : choice == 2 ? 0.5f
                                                                                              : 1.0f; }
constexpr float rightInputGain (int choice) noexcept { return choice == 1 ? 1.0f : choice == 2 ? 0.5f
                                                                                               : 0.0f; }

// A trim's gain: -100 dB and below is silence.
float trimTarget (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

// Every channel ramps linearly from the previous gain to the target over the chunk.
void rampChannels (float* const* channels, int numChannels, int n, float& previous, float target) noexcept
{
    if (previous == target && target == 1.0f)
        return;
    const float step = n > 0 ? (target - previous) / (float) n : 0.0f;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            channels[c][i] *= previous + step * (float) (i + 1);
    previous = target;
}

// Raises an atomic to at least v.
void raiseTo (std::atomic<float>& a, float v) noexcept
{
    float seen = a.load (std::memory_order_relaxed);
    while (v > seen && ! a.compare_exchange_weak (seen, v, std::memory_order_relaxed))
    {
    }
}

float peakOf (const float* const* channels, int numChannels, int n) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            peak = juce::jmax (peak, std::abs (channels[c][i]));
    return peak;
}

// DELAY and REVERB: each engine fades its own input in and out, so its repeats or tail ring out
// when it is off; one that refused the rate is kept silent.
template <typename Engine>
void runTailEngine (Engine& engine, float* const* channels, int rear, int n) noexcept
{
    if (! engine.isPrepared())
    {
        engine.reset();
        return;
    }
    engine.process ({ channels, juce::jmin (rear, 2), n });
}

// The peak magnitude of the channels in dB, with a floor of -90 dB.
float peakDb (const float* const* channels, int numChannels, int n, float& peak) noexcept
{
    peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            peak = juce::jmax (peak, std::abs (channels[c][i]));
    return peak > 0.0f ? juce::jmax (-90.0f, 20.0f * std::log10 (peak)) : -90.0f;
}
// The lowest open string of the bass the filters are tuned to.
double bassStringHz (const BassControls& b) noexcept
{
    return std::nearbyint (b.hpfStrings) <= 0.0f ? (double) b.hpfHz5 : (double) b.hpfHz4;
}

// At its four input points the high-pass sits a third of the lowest string down, where it
// only takes rumble, and is gentle enough to run four times.
dsp::FilterPair::Settings bassInputSettings (const BassControls& b) noexcept
{
    return { b.hpfOn > 0.5f, bassStringHz (b) / 3.0, false, 4500.0 };
}

// After the cabinet it sits at the string itself, beside the playing style's low-pass.
dsp::FilterPair::Settings bassOutputSettings (const BassControls& b) noexcept
{
    const double lowPassHz = std::nearbyint (b.lpfStyle) < 1.0f ? (double) b.lpfHzFingers : (double) b.lpfHzSlap;
    return { b.hpfOn > 0.5f, bassStringHz (b), b.lpfOn > 0.5f, lowPassHz };
}

// The phaser's record from its parameters: the mix as a share, four or six stages.
dsp::Phaser::Settings phaserSettings (const PhaserControls& p) noexcept
{
    return { (float) (p.mixPercent / 100.0), (float) p.rateHz, (float) p.depth, (float) p.feedback, p.sixStages ? 6 : 4 };
}
} // namespace

bool Layout::offers (int n) const noexcept
{
    if (n < 0 || n >= blocks::count)
        return false;
    if (bass)
        return n != blocks::drive && n != blocks::phaser;
    switch (n)
    {
        case blocks::octave:
        case blocks::envelope:
        case blocks::chorus: return false;
        case blocks::comp: return hasComp;
        case blocks::drive: return hasDrive;
        case blocks::phaser: return hasPhaser;
        default: return true;
    }
}

ChainCore::ChainCore (const Layout& layout) : layout_ (layout)
{
    for (auto& fader : stages_.faders)
        fader = { 1.0f, 1.0f };
}

void ChainCore::prepare (const dsp::Spec& spec, const Controls& controls)
{
    const double fs = spec.sampleRateHz;
    const bool rateGiven = fs > 0.0 && std::isfinite (fs);
    const double fe = fs > 0.0 ? fs : 48000.0;
    const int n = juce::jmax (spec.maxBlockSize, 1);
    const int channels = spec.numChannels;
    const int wideChannels = juce::jmax (channels, 2);
    auto& s = stages_;
    rateHz = fe;
    workChannels = juce::jlimit (1, 2, channels);

    // A later change of the input choice crossfades over 20 ms.
    inputGainStep = (float) (1.0 / juce::jmax (0.02 * fs, 1.0));

    const bool limiterFits = rateGiven && fs <= 3000000.0 && wideChannels <= 16 && std::ceil (0.02 * fs) >= 2.0;
    const bool limiterReady = limiterFits && s.limiter.prepare ({ fs, n, wideChannels });
    limiterLatency_.exchange (limiterReady ? s.limiter.latencySamples() : 0);
    // The limiter's latency stays on the signal whether it runs or not.
    s.limiterDelay.prepare (wideChannels, limiterLatency_.load());

    // The held response is dropped; the owner brings it back.
    s.cabinet.prepare ({ fs, n, juce::jlimit (1, 2, channels) }, layout_.bass);

    s.gate.prepare ({ fs, n, channels });
    s.gate.startFaded (controls.gateSwitch);

    s.hum.configure (s.hum.settings());

    s.delay.prepare ({ fs, n, channels });
    s.reverb.prepare ({ fs, n, channels });

    if (layout_.compParameters)
    {
        s.compressor.prepare ({ fs, n, layout_.bass ? 1 : 2 }, { 30.0, 1 });
        s.compressor.update ((double) controls.compAmount);
        s.compTrace.prepare (fe);
    }

    if (layout_.driveParameters)
    {
        s.drive.prepare ({ fs, dsp::DriveChannel::maxPiece, 2 });
        s.driveDry.reserve (driveDelaySamples);
    }
    s.driveStageCount = 0;
    s.drivePrimed = false;

    if (layout_.phaserParameters)
    {
        s.phaser.prepare ({ fe, n, channels });
        s.phaser.setSettings (phaserSettings (controls.phaser));
        s.phaser.reset();
    }

    if (layout_.bass)
    {
        for (auto& pair : s.bassFilters)
            pair.prepare ({ fe, n, channels });
        s.bassOutput.prepare ({ fe, n, channels });
        s.delayViewTap.prepare ({ fe, n, 1 });
        s.reverbViewTap.prepare ({ fe, n, 1 });
        const double wetHighPassHz = juce::jmin (300.0, 0.45 * fe);
        for (auto& highPass : s.wetHighPass)
        {
            highPass.prepare ({ fe, n, 2 });
            highPass.setSettings ({ true, wetHighPassHz, false, 4500.0 });
        }
        tailDry.setSize (2, n, false, true, false);
        tailDry.clear();
        // These take the rate raw and stay unprepared outside their windows; the runners skip them.
        if (layout_.octaveParameters)
            s.octave.prepare ({ fs, n, 1 });
        if (layout_.filterParameters)
        {
            s.envelope.prepare ({ fs, n, 1 });
            envelopeSide.setSize (1, n, false, true, false);
            envelopeSide.clear();
        }
        if (layout_.chorusParameters)
            s.chorus.prepare ({ fs, n, juce::jlimit (1, 2, channels) });
        // The views' rings keep what they hold; their steps follow the rate.
        s.octaveScope.prepare (fe);
        s.filterTrail.period = juce::jmax (1, (int) std::lround (0.005 * fe));
        s.filterTrail.accumulated = 0;
        s.chorusTrail.prepare (fe, s.chorus);
        filterTrailPhase = 0;
    }
    else
    {
        s.guitarInput.prepare ({ fe, n, channels });
        s.guitarInput.setSettings ({ true, 50.0, false, 4500.0 });
    }
    octaveSent = envelopeSent = chorusSent = false;
    tailRan = {};
    octaveActive = envelopeActive = false;

    s.demo.prepare ({ fs, n, channels });

    s.ampDry.reserve (n);
    fadeBuffer.setSize (wideChannels, n, false, true, false);
    fadeBuffer.clear();
    ampScratch.setSize (2, n, false, true, false);
    if (layout_.cabMixParameter)
    {
        dryMixBuffer.setSize (wideChannels, n, false, true, false);
        dryMixBuffer.clear();
    }
    dryShareStep = (float) (1.0 / (0.02 * juce::jmax (fe, 8000.0)));
    lastLimiterCeilingDb = 1e9f;
    muteGain = 1.0f;
    phaserConfigured = false;

    const float fadeStep = dsp::GainRamp::stepFor (fs);
    for (auto& fader : s.faders)
        fader.step = fadeStep;

    // Up to half a second of latency can be matched by the dry copy.
    const int extra = rateGiven ? (int) std::ceil (juce::jmin (0.5 * fs, 1500000.0)) : 0;
    s.bypassWire.prepare ({ fs, n, 2 }, n + extra);
    s.bypassFader.step = fadeStep;

    // The amp EQ keeps its settings; its state starts clean.
    s.ampEq.prepare ({ fe, n, juce::jlimit (1, 2, channels) });
    s.ampEq.setSettings (controls.ampEq);
    // Scopes that follow the amp and the reverb publish at once after a preparation; the
    // cabinet's keep their counters.
    for (auto* tap : { &s.ampOutputTap, &s.ampEqTap, &s.reverbInputTap, &s.reverbOutputTap })
        tap->rewind();
    minimumNews = (int) std::lround (juce::jmax (fe, 8000.0) / 30.0);
    s.sceneLevels.prepare (fe);
    loadPeak = 0.0f;
    loadSamples = 0;

    boost.length = rateGiven ? (int) std::floor (0.015 * fs) : 0;
    startRampsAt (controls);
}

void ChainCore::startRampsAt (const Controls& controls) noexcept
{
    auto& s = stages_;
    // Trims start where they stand, so the first block does not ramp.
    inGain = trimTarget (controls.inTrimDb);
    outGain = trimTarget (controls.outTrimDb);
    // The input fold starts at its targets.
    inputGains[0] = leftInputGain (controls.inputChoice);
    inputGains[1] = rightInputGain (controls.inputChoice);
    dryShare = juce::jlimit (0.0f, 1.0f, (100.0f - controls.cabMixPercent) / 100.0f);

    for (int i = 0; i < blocks::count; ++i)
        s.faders[(size_t) i].value = controls.runs[(size_t) i] ? 1.0f : 0.0f;
    s.bypassFader.value = controls.bypassed ? 0.0f : 1.0f;
    if (layout_.bass)
    {
        // Delay and reverb keep running while switched off, so only their presence counts.
        for (int b : { (int) blocks::delay, (int) blocks::reverb })
            s.faders[(size_t) b].value = controls.enabled[(size_t) b] ? 1.0f : 0.0f;
    }
    if (layout_.compParameters)
    {
        const bool compRuns = controls.runs[blocks::comp] && controls.compAmount > 0.0f;
        s.faders[blocks::comp].value = compRuns ? 1.0f : 0.0f;
    }

    // The boost starts where it stands, so the first block does not ramp.
    boost.current = boost.target = boostTarget (controls);
    boost.remaining = 0;
}

bool ChainCore::settle (const Controls& controls) noexcept
{
    stages_.cabinet.takeWaitingAtOnce();
    const bool ampSettled = amp == nullptr || amp->settle();
    startRampsAt (controls);
    return ampSettled;
}

void ChainCore::reset() noexcept
{
    auto& s = stages_;
    s.limiter.reset();
    s.drive.reset();
    s.compressor.reset();
    s.delay.reset();
    s.reverb.reset();
}

juce::String ChainCore::growAmpDryPath (int captureSamples)
{
    stages_.ampDry.ensure (juce::jlimit (0, dsp::DryDelay::maxCarried, captureSamples));
    return stages_.ampDry.takeShortfallReport (0, rateHz, captureSamples);
}

// The chain's frame: what every chunk goes through before and after the blocks. The blocks
// themselves join between the input fold and the output copy as their stages arrive.
void ChainCore::process (juce::AudioBuffer<float>& chunk, const Controls& controls) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    // The clock is read at the chunk's ends only; the stages book counter ticks, turned into
    // their shares of the chunk's time at its end.
    const std::int64_t chunkStart = clock_();
    const std::int64_t startTicks = ticks_();
    slotNs.fill (0);
    // Each step books the time since the previous mark to its load-meter slot.
    std::int64_t mark = startTicks;
    const auto book = [this, &mark] (loadslots::Slot slot) noexcept {
        const std::int64_t now = ticks_();
        slotNs[(size_t) slot] += now - mark;
        mark = now;
    };

    const int numChannels = chunk.getNumChannels();
    const int numSamples = chunk.getNumSamples();

    // Outputs that no input feeds start silent.
    for (int c = juce::jmax (controls.inputChannels, 0); c < juce::jmin (controls.outputChannels, numChannels); ++c)
        chunk.clear (c, 0, numSamples);

    foldInput (chunk, controls);
    auto* const* channels = chunk.getArrayOfWritePointers();
    const int n = numSamples;
    const int C = numChannels;
    auto& s = stages_;

    // The demo riff replaces the input while it plays.
    s.demo.render (chunk);

    // The bypass path: the input, delayed by the latency the host is told.
    wireChannels = juce::jlimit (1, 2, juce::jmin (controls.inputChannels, C));
    if (C > 0)
        s.bypassWire.feed (channels, wireChannels, n, controls.latencySamples);

    // IN: every channel ramps to the trim over the chunk.
    rampChannels (channels, C, n, inGain, trimTarget (controls.inTrimDb));

    mark = ticks_();
    if ((controls.runs[blocks::tuner] || controls.hearHum) && C > 0)
        s.tuner.push (channels[0], n);
    book (loadslots::tuner);
    if (amp != nullptr)
        amp->player().setLevelCompensation (controls.levelCompensation);

    // Mono carries one channel through the whole chain, "Stereo Space" one through the
    // front and both from the chorus on; bass amps always carry one in front.
    const int mode = layout_.bass ? 0 : juce::jlimit (0, 2, (int) std::nearbyint (controls.stereoMode));
    const int front = mode == 1 ? C : juce::jmin (C, 1);
    const int rear = layout_.bass ? juce::jmin (workChannels, 2, C) : mode == 0 ? front
                                                                                : C;

    mark = ticks_();
    float inputPeak = 0.0f;
    meters_.inputLevelDb.exchange (peakDb (channels, front, n, inputPeak));
    if (controls.viewLitByGuitar)
    {
        if (C > 0)
            s.sceneLevels.process (channels[0], n);
        const auto reading = s.sceneLevels.take();
        raiseTo (meters_.scenePeak, inputPeak);
        raiseTo (meters_.sceneRatio, reading.ratio);
    }
    if (inputPeak > 1.0f)
        meters_.inputClip.exchange (true);

    runBassFilter (0, channels, juce::jmin (front, 1), n, controls);

    // Guitar products cut below 50 Hz at the input: nothing a guitar plays lives there.
    if (! layout_.bass && front > 0)
        s.guitarInput.process ({ channels, front, n });

    // GATE: the gain comes from the input; it applies here, or after the amp.
    s.gate.setSettings ({ controls.runs[blocks::gate], controls.gateThresholdDb, controls.gateAfterAmp });
    const bool gated = front > 0 && s.gate.process ({ channels, front, n });
    if (gated)
    {
        const float gain = s.gate.lastGain();
        const float level = s.gate.detectorLevel();
        meters_.gateLevelDb.exchange (level > 0.0f ? juce::jmax (-90.0f, 20.0f * std::log10 (level)) : -90.0f);
        meters_.gateGainDb.exchange (gain > 0.0f ? juce::jmax (-90.0f, 20.0f * std::log10 (gain)) : -90.0f);
        if (gain < 0.9f && meters_.inputLevelDb.load (std::memory_order_relaxed) > controls.gateThresholdDb)
            meters_.gateHint.exchange (true);
    }
    book (loadslots::gate);

    // The envelope filter follows the gated input, wherever the gate applies.
    const bool sideReady = layout_.filterParameters && front > 0 && n <= envelopeSide.getNumSamples();
    if (sideReady)
    {
        envelopeSide.copyFrom (0, 0, channels[0], n);
        if (gated && controls.gateAfterAmp)
            s.gate.applyGain ({ envelopeSide.getWritePointer (0), n });
    }

    if (layout_.compParameters && front > 0)
    {
        runCompressors (channels, front, n, controls);
        runBassFilter (1, channels, front, n, controls);
    }
    book (loadslots::comp);

    if (layout_.driveParameters && front > 0)
        runDrive (channels, front, n, controls);
    book (loadslots::drive);

    if (layout_.octaveParameters && front > 0)
    {
        runOctave (channels, front, n, controls);
        runBassFilter (2, channels, front, n, controls);
    }
    book (loadslots::octave);
    if (layout_.filterParameters && front > 0)
        runEnvelope (channels, front, n, sideReady, controls);
    book (loadslots::envelope);

    if (front > 0)
    {
        runAmp (channels, front, n, controls);
        runBassFilter (3, channels, front, n, controls);
    }
    mark = ticks_();

    if (gated && controls.gateAfterAmp)
        s.gate.applyGain ({ channels, front, n });

    // Widening: a one-channel front feeds every rear channel.
    for (int c = front; c < rear; ++c)
        juce::FloatVectorOperations::copy (channels[c], channels[0], n);

    mark = ticks_();
    if (layout_.chorusParameters && rear > 0)
        runChorus (channels, rear, n, controls);
    book (loadslots::chorus);

    const bool phaserStage = layout_.phaserParameters && rear > 0;
    pullDelaySettings (controls);
    pullReverbSettings (controls);
    mark = ticks_();
    for (bool afterCabinet : { false, true })
    {
        if (afterCabinet)
        {
            if (rear > 0)
                runCabinet (channels, rear, n, controls);
            runBassFilter (4, channels, rear, n, controls);
            book (loadslots::cabinet);
        }
        if (phaserStage && controls.phaserAfterCabinet == afterCabinet)
            runPhaser (channels, rear, n, controls);
        book (loadslots::phaser);
        // A bass delay or reverb books its time only once it has run.
        if (controls.delay.afterCabinet == afterCabinet)
            runDelay (channels, rear, n, controls);
        if (layout_.bass && ! tailRan[0])
            mark = ticks_();
        book (loadslots::delay);
        if (controls.reverb.afterCabinet == afterCabinet)
            runReverb (channels, rear, n, controls);
        if (layout_.bass && ! tailRan[1])
            mark = ticks_();
        book (loadslots::reverb);
    }

    // OUT boost and trim, then the limiter on the rear channels.
    applyBoost (channels, C, n, controls);
    const std::int64_t outStart = ticks_();
    rampChannels (channels, C, n, outGain, trimTarget (controls.outTrimDb));
    mark = ticks_();
    runLimiter (channels, rear, n, controls);
    book (loadslots::limiter);

    // The rear channels' sound goes to every further output.
    for (int c = juce::jmax (rear, 1); c < C; ++c)
        juce::FloatVectorOperations::copy (channels[c], channels[0], n);

    crossfadeToBypass (channels, juce::jmin (C, 8), n, controls.bypassed);

    // The tuner mute silences the output while tuning.
    rampChannels (channels, C, n, muteGain, controls.tunerSwitch && controls.tunerMute ? 0.0f : 1.0f);

    // The host never receives a sample that is not finite.
    for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (channels[c][i]))
                channels[c][i] = 0.0f;

    if (meters_.limiterReductionDb.load (std::memory_order_relaxed) < -0.01f)
        meters_.limiterActed.exchange (true);
    float outputPeak = 0.0f;
    meters_.outputLevelDb.exchange (peakDb (channels, C, n, outputPeak));
    if (outputPeak > 1.0f)
        meters_.outputClip.exchange (true);

    const std::int64_t endTicks = ticks_();
    const std::int64_t end = clock_();
    slotNs[loadslots::out] = juce::jmax<std::int64_t> (0, endTicks - outStart - slotNs[loadslots::limiter]);
    const double nsPerTick = endTicks > startTicks ? (double) (end - chunkStart) / (double) (endTicks - startTicks) : 0.0;
    for (auto& slot : slotNs)
        slot = (std::int64_t) std::llround ((double) slot * nsPerTick);
    slotNs[loadslots::total] = end - chunkStart;
    bookLoads (n, chunkStart);
}

// The load of each slot against the chunk's time budget, the overrun count, the history
// and the smoothed DSP load.
void ChainCore::bookLoads (int n, std::int64_t) noexcept
{
    if (! (rateHz > 0.0) || n <= 0)
        return;
    const double budgetNs = (double) n / rateHz * 1e9;
    for (size_t k = 0; k < loadslots::count; ++k)
    {
        const float load = (float) ((double) slotNs[k] / budgetNs * 100.0);
        const float smoothed = loads_.smoothed[k].load (std::memory_order_relaxed);
        loads_.smoothed[k].store (smoothed + (load - smoothed) * 0.08f, std::memory_order_relaxed);
        raiseTo (loads_.worst[k], load);
    }
    if ((double) slotNs[loadslots::total] > budgetNs)
        loads_.overruns.fetch_add (1, std::memory_order_relaxed);
    const float total = (float) ((double) slotNs[loadslots::total] / budgetNs * 100.0);
    loadPeak = juce::jmax (loadPeak, total);
    loadSamples += n;
    if (loadSamples >= (int) std::lround (rateHz / 30.0))
    {
        const int index = (loads_.historyIndex.load (std::memory_order_relaxed) + 1) % LoadMeters::historyLength;
        loads_.history[(size_t) index].store (loadPeak, std::memory_order_relaxed);
        loads_.historyIndex.store (index, std::memory_order_relaxed);
        loadPeak = 0.0f;
        loadSamples = 0;
    }
    const float previous = loads_.dspLoad.load (std::memory_order_relaxed);
    loads_.dspLoad.exchange (0.1f * total + 0.9f * previous);
}

std::int64_t ChainCore::steadyNanoseconds() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::int64_t ChainCore::cycleTicks() noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    return (std::int64_t) __rdtsc();
#else
    return steadyNanoseconds();
#endif
}

SampleTap& ChainCore::tap (Tap which) noexcept
{
    auto& s = stages_;
    switch (which)
    {
        case Tap::ampOutput: return s.ampOutputTap;
        case Tap::ampEq: return s.ampEqTap;
        case Tap::cabinetInput: return s.cabinetInputTap;
        case Tap::cabinetOutput: return s.cabinetOutputTap;
        case Tap::reverbInput: return s.reverbInputTap;
        case Tap::reverbOutput: break;
    }
    return s.reverbOutputTap;
}

// A block without channels: the tails of the delay and the reverb advance through silence.
void ChainCore::processWithoutAudio (int numSamples, const Controls& controls) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    pullDelaySettings (controls);
    pullReverbSettings (controls);
    const int piece = juce::jmax (1, fadeBuffer.getNumSamples());
    const int channels = juce::jlimit (1, juce::jmax (1, fadeBuffer.getNumChannels()), juce::jmin (workChannels, 2));
    for (int done = 0; done < numSamples; done += piece)
    {
        const int n = juce::jmin (piece, numSamples - done);
        for (int c = 0; c < channels; ++c)
            fadeBuffer.clear (c, 0, n);
        auto* const* silence = fadeBuffer.getArrayOfWritePointers();
        // The bass filters glide and fade on through the silence, as they would playing.
        if (layout_.bassFilterParameters)
        {
            for (int point = 0; point < 4; ++point)
                runBassFilter (point, silence, 1, n, controls);
            if (n <= envelopeSide.getNumSamples())
                envelopeSide.copyFrom (0, 0, silence[0], n);
            for (int c = 0; c < channels; ++c)
                fadeBuffer.clear (c, 0, n);
            runBassFilter (4, silence, channels, n, controls);
            for (int c = 0; c < channels; ++c)
                fadeBuffer.clear (c, 0, n);
        }
        // The bass blocks wind their states down through the silence.
        if (octaveActive)
            stages_.octave.process ({ nullptr, 0, n });
        if (envelopeActive)
            stages_.envelope.process ({ nullptr, 0, n }, { silence, 1, n });
        if (layout_.chorusParameters)
            runChorus (nullptr, 0, n, controls);
        runDelay (silence, channels, n, controls);
        runReverb (silence, channels, n, controls);
    }
}

// COMP: the compressor applies the fader's ramp itself, and runs whether on or not so that
// it winds down and clears itself once its mix has glided to nothing.
void ChainCore::runCompressors (float* const* channels, int front, int n, const Controls& controls) noexcept
{
    auto& s = stages_;
    const double amount = controls.compAmount;
    const auto span = s.faders[blocks::comp].setTarget (n, controls.runs[blocks::comp] && amount > 0.0);
    const auto& p = controls.comp;
    const auto index = [] (float v, int top) { return std::isfinite (v) ? juce::jlimit (0, top, (int) std::nearbyint (v)) : 0; };
    const int attack = index (p.attack, 2);
    const int release = index (p.release, 2);
    const int character = index (p.character, 4);

    s.compressor.setTrace (compGraphRequest.load (std::memory_order_relaxed) ? &s.compTrace : nullptr);
    s.compressor.setSettings ({ amount, span, attack, release, character, p.thresholdDb, p.ratio });
    // The second channel only for a stereo guitar product.
    s.compressor.process (dsp::BlockView (channels, front > 1 && ! layout_.bass ? 2 : 1, n));
    meters_.compReductionDb.store (s.compressor.lastGainDb(), std::memory_order_relaxed);
}


// DRIVE: its oversampler delays the sound by 63 samples, and a drive in the chain keeps that
// delay whether on or off, so switching it never moves the signal in time.
void ChainCore::runDrive (float* const* channels, int front, int n, const Controls& controls) noexcept
{
    auto& s = stages_;
    if (layout_.bass || ! layout_.hasDrive || ! controls.enabled[blocks::drive])
    {
        s.driveStageCount = 0;
        s.drivePrimed = false;
        s.faders[blocks::drive].value = 0.0f;
        return;
    }
    const int k = juce::jmin (front, 2);
    if (! s.drivePrimed)
    {
        s.drive.reset();
        // A null input is silence: the dry path's history starts empty.
        s.driveDry.push (nullptr, 2, driveDelaySamples);
        s.drivePrimed = true;
    }
    if (n > fadeBuffer.getNumSamples() || k > fadeBuffer.getNumChannels())
        return;
    raiseTo (meters_.driveInputPeak, peakOf (channels, k, n));

    auto* const* dry = fadeBuffer.getArrayOfWritePointers();
    s.driveDry.process (channels, dry, k, n, driveDelaySamples);

    const bool runs = controls.runs[blocks::drive];
    const auto span = s.faders[blocks::drive].setTarget (n, runs);
    if (! runs && ! span.moving)
    {
        s.driveStageCount = 0;
        for (int c = 0; c < k; ++c)
            juce::FloatVectorOperations::copy (channels[c], dry[c], n);
        raiseTo (meters_.driveOutputPeak, peakOf (channels, k, n));
        return;
    }
    if (s.driveStageCount == 0)
    {
        s.drive.reset();
        s.driveStageCount = 2;
    }
    if (! s.drive.isReady())
        for (int c = 0; c < k; ++c)
            juce::FloatVectorOperations::copy (channels[c], dry[c], n);
    s.drive.setSettings ({ 0.0f, controls.drive.gain, controls.drive.tone, 5.0f, 5.0f, 5.0f, controls.drive.volumeDb, 0 });
    // Two channels run side by side.
    s.drive.process (dsp::BlockView (channels, k, n));
    if (span.moving)
        dsp::GainRamp::apply (channels, dry, k, n, span);
    raiseTo (meters_.driveOutputPeak, peakOf (channels, k, n));
}

// CAB IR: the convolver zeroes what is not finite, holds silence after a non-finite output
// and, while off, is fed silence until its tail is gone, so it always restarts clean.
void ChainCore::runCabinet (float* const* channels, int rear, int n, const Controls& controls) noexcept
{
    auto& s = stages_;
    const bool runs = controls.runs[blocks::cabinet];
    const auto span = s.faders[blocks::cabinet].setTarget (n, runs);
    float peak = 0.0f;
    // Until a response is loaded there is no cabinet to hear: the signal passes as it is.
    if (s.cabinet.irSeconds() <= 0.0f)
    {
        meters_.cabinetOutputLevelDb.exchange (peakDb (channels, 1, n, peak));
        return;
    }
    const bool processing = runs || span.moving;
    const bool crossfade = span.moving && n <= fadeBuffer.getNumSamples() && rear <= fadeBuffer.getNumChannels();
    auto* const* dry = fadeBuffer.getArrayOfWritePointers();
    if (crossfade)
        for (int c = 0; c < rear; ++c)
            juce::FloatVectorOperations::copy (dry[c], channels[c], n);

    // The uncabineted share, where the product offers it, glides over 20 ms.
    bool mixDry = false;
    float shareTarget = 0.0f;
    if (layout_.cabMixParameter)
    {
        const float m = std::isfinite (controls.cabMixPercent) ? controls.cabMixPercent : 100.0f;
        shareTarget = juce::jlimit (0.0f, 1.0f, (100.0f - m) / 100.0f);
        mixDry = processing && n <= dryMixBuffer.getNumSamples() && rear <= dryMixBuffer.getNumChannels()
                 && (shareTarget > 0.0f || dryShare > 0.0f);
        if (mixDry)
            for (int c = 0; c < rear; ++c)
                juce::FloatVectorOperations::copy (dryMixBuffer.getWritePointer (c), channels[c], n);
        if (! processing)
            dryShare = shareTarget;
    }

    if (processing)
    {
        s.cabinetInputTap.push (channels[0], n);
        s.cabinetInputTap.publish (11, minimumNews);
    }
    s.cabinet.process (channels, rear, n, processing);
    if (! processing)
    {
        meters_.cabinetOutputLevelDb.exchange (peakDb (channels, 1, n, peak));
        return;
    }
    if (crossfade)
        dsp::GainRamp::apply (channels, dry, rear, n, span);

    if (mixDry)
    {
        const float start = dryShare;
        for (int c = 0; c < rear; ++c)
        {
            float share = start;
            const float* d = dryMixBuffer.getReadPointer (c);
            float* w = channels[c];
            for (int i = 0; i < n; ++i)
            {
                if (share != shareTarget)
                    share = share < shareTarget ? juce::jmin (share + dryShareStep, shareTarget)
                                                : juce::jmax (share - dryShareStep, shareTarget);
                w[i] = share >= 1.0f ? d[i] : (1.0f - share) * w[i] + share * d[i];
            }
            dryShare = share;
        }
    }
    s.cabinetOutputTap.push (channels[0], n);
    s.cabinetOutputTap.publish (11, minimumNews);
    meters_.cabinetOutputLevelDb.exchange (peakDb (channels, 1, n, peak));
}

// OUT boost: the amp's boost raises the output by out_boost while the amp runs.
float ChainCore::boostTarget (const Controls& controls) const noexcept
{
    if (layout_.bass || ! controls.runs[blocks::amp] || ! controls.boostEngaged)
        return 1.0f;
    return trimTarget (controls.outBoostDb);
}

void ChainCore::applyBoost (float* const* channels, int numChannels, int n, const Controls& controls) noexcept
{
    const float target = boostTarget (controls);
    if (target != boost.target)
    {
        boost.target = target;
        boost.remaining = boost.length;
        boost.step = boost.length > 0 ? (target - boost.current) / (float) boost.length : 0.0f;
        if (boost.length <= 0)
            boost.current = target;
    }
    if (boost.remaining > 0)
    {
        const float from = boost.current;
        const int steps = juce::jmin (boost.remaining, n);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                channels[c][i] *= i < steps ? from + boost.step * (float) (i + 1) : boost.target;
        boost.remaining -= steps;
        boost.current = boost.remaining > 0 ? from + boost.step * (float) steps : boost.target;
        return;
    }
    if (boost.current != 1.0f)
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (channels[c], boost.current, n);
}

// PHASER: configured (its state cleared) at each start after it was fully off, and
// crossfaded with a dry copy while its fader moves.
void ChainCore::runPhaser (float* const* channels, int rear, int n, const Controls& controls) noexcept
{
    auto& s = stages_;
    const bool runs = ! layout_.bass && layout_.hasPhaser && controls.runs[blocks::phaser];
    const auto span = s.faders[blocks::phaser].setTarget (n, runs);
    if (! runs && ! span.moving)
    {
        phaserConfigured = false;
        return;
    }
    s.phaser.setSettings (phaserSettings (controls.phaser));
    if (! phaserConfigured)
    {
        s.phaser.reset();
        phaserConfigured = true;
    }
    const bool fits = n <= fadeBuffer.getNumSamples() && rear <= fadeBuffer.getNumChannels();
    if (span.moving && fits)
    {
        auto* const* dry = fadeBuffer.getArrayOfWritePointers();
        for (int c = 0; c < rear; ++c)
            juce::FloatVectorOperations::copy (dry[c], channels[c], n);
        s.phaser.process ({ channels, rear, n });
        dsp::GainRamp::apply (channels, dry, rear, n, span);
        return;
    }
    s.phaser.process ({ channels, rear, n });
}

// The delay time follows the host's tempo or delay_bpm when synced, else delay_time_ms; the
// engine clamps it to 1..6100 ms and takes only values that changed.
void ChainCore::pullDelaySettings (const Controls& controls) noexcept
{
    const auto& d = controls.delay;
    // A synced delay without a tempo keeps the time it has (a time that is not finite).
    double timeMs = d.timeMs;
    if (d.sync)
    {
        const double tempo = controls.hostTempoBpm > 0.0 && d.followHost ? controls.hostTempoBpm : d.bpm;
        timeMs = tempo > 0.0 ? dsp::DelayEngine::syncedTimeMs (tempo, d.division) : std::numeric_limits<double>::quiet_NaN();
    }
    stages_.delay.setSettings ({ timeMs, d.repeatsPercent, d.dark, d.offsetMs, d.mixPercent, controls.runs[blocks::delay] });
}


void ChainCore::runDelay (float* const* channels, int rear, int n, const Controls& controls) noexcept
{
    if (layout_.bass)
        runBassTail (false, channels, rear, n, controls);
    else
        runTailEngine (stages_.delay, channels, rear, n);
    // The delay panel draws from these while the engine goes on changing its own.
    const auto& delay = stages_.delay;
    meters_.delayTimeMs.store (delay.glidedTimeMs(), std::memory_order_relaxed);
    meters_.delayOffsetMs.store (delay.glidedOffsetMs(), std::memory_order_relaxed);
    meters_.delayInputPeak.store (delay.lastInputPeak(), std::memory_order_relaxed);
}

// A reverb_type past the list leaves the type as it is (a type that is not finite).
void ChainCore::pullReverbSettings (const Controls& controls) noexcept
{
    const auto& r = controls.reverb;
    const bool listed = std::isfinite (r.type) && std::nearbyint (r.type) <= (float) (dsp::ReverbEngine::typeCount - 1);
    const float type = listed ? r.type : std::numeric_limits<float>::quiet_NaN();
    stages_.reverb.setSettings ({ type, r.mixPercent, r.decay, r.preDelayMs, r.highpassHz, controls.runs[blocks::reverb] });
}

void ChainCore::runReverb (float* const* channels, int rear, int n, const Controls& controls) noexcept
{
    if (layout_.bass)
    {
        runBassTail (true, channels, rear, n, controls);
        return;
    }
    auto& s = stages_;
    const bool runs = controls.runs[blocks::reverb];
    if (s.reverb.isPrepared() && rear > 0)
    {
        if (runs)
            s.reverbInputTap.push (channels[0], n);
        else
            for (int i = 0; i < n; ++i)
                s.reverbInputTap.push (0.0f);
        s.reverbInputTap.publish (11, minimumNews);
    }
    runTailEngine (s.reverb, channels, rear, n);
    if (s.reverb.isPrepared() && rear > 0)
    {
        const auto wet = s.reverb.lastWet (0);
        s.reverbOutputTap.push (wet.data(), (int) wet.size());
        s.reverbOutputTap.publish (11, minimumNews);
    }
}

// Bass DELAY and REVERB: the engine runs while its block is in the chain (switched off, its
// repeats or room ring out); its wet part (output minus input) is high-passed, so it never
// muddies the low notes, and faded by the block's fader as the block enters or leaves the
// chain. The view tap follows the peak of the wet part as it is heard.
void ChainCore::runBassTail (bool reverb, float* const* channels, int rear, int n, const Controls& controls) noexcept
{
    auto& s = stages_;
    const int block = reverb ? blocks::reverb : blocks::delay;
    const bool inChain = controls.enabled[(size_t) block];
    const auto span = s.faders[(size_t) block].setTarget (n, inChain);
    const bool prepared = reverb ? s.reverb.isPrepared() : s.delay.isPrepared();
    const int k = juce::jmin (rear, 2);
    if (! prepared || (! inChain && ! span.moving) || k <= 0 || n <= 0)
        return;
    // A chunk never exceeds the prepared block size the dry copy holds.
    if (n > tailDry.getNumSamples())
        return;
    auto* const* dry = tailDry.getArrayOfWritePointers();
    for (int c = 0; c < k; ++c)
        juce::FloatVectorOperations::copy (dry[c], channels[c], n);
    if (reverb)
        s.reverb.process ({ channels, k, n });
    else
        s.delay.process ({ channels, k, n });
    auto& highPass = s.wetHighPass[reverb ? 1 : 0];
    for (int c = 0; c < k; ++c)
        juce::FloatVectorOperations::subtract (channels[c], dry[c], n);
    highPass.process ({ channels, k, n });
    for (int c = 0; c < k; ++c)
        juce::FloatVectorOperations::add (channels[c], dry[c], n);
    if (span.moving)
        dsp::GainRamp::apply (channels, dry, k, n, span);
    auto& view = reverb ? s.reverbViewTap : s.delayViewTap;
    for (int i = 0; i < n; ++i)
    {
        float wet = 0.0f;
        for (int c = 0; c < k; ++c)
            wet = juce::jmax (wet, std::abs (channels[c][i] - dry[c][i]));
        view.feed (&wet, 1);
    }
    tailRan[reverb ? 1 : 0] = true;
}

// AMP: the captures on the front channels, their dry path kept aligned with their latency
// whether the amp runs or not, then the amp EQ.
void ChainCore::runAmp (float* const* channels, int front, int n, const Controls& controls) noexcept
{
    auto& s = stages_;
    std::int64_t mark = ticks_();
    const bool runs = controls.runs[blocks::amp];
    const auto span = s.faders[blocks::amp].setTarget (n, runs);
    const bool processing = runs || span.moving;
    const bool crossfade = span.moving && n <= fadeBuffer.getNumSamples() && front <= fadeBuffer.getNumChannels();
    const int latency = amp != nullptr ? amp->latencySamples() : 0;
    auto* const* dry = fadeBuffer.getArrayOfWritePointers();
    if (crossfade)
    {
        if (latency > 0)
            s.ampDry.process (channels, dry, front, n, latency);
        else
        {
            for (int c = 0; c < front; ++c)
                juce::FloatVectorOperations::copy (dry[c], channels[c], n);
            s.ampDry.process (channels, nullptr, front, n, 0);
        }
    }
    else if (processing)
        s.ampDry.process (channels, nullptr, front, n, 0);
    else if (latency > 0)
        s.ampDry.process (channels, channels, front, n, latency);
    else
        s.ampDry.push (channels, front, n);

    // Until a capture is loaded there is no amp to hear: the signal passes as it is.
    bool capturePlays = false;
    if (amp != nullptr)
        for (int slot = 0; slot < 2; ++slot)
            if (const auto* stage = amp->player().playingStage (slot))
                capturePlays = capturePlays || stage->state().live.load (std::memory_order_acquire) != nullptr;
    if (processing && capturePlays)
        amp->process (channels, front, n);
    else if (processing && amp != nullptr && n <= ampScratch.getNumSamples() && front <= ampScratch.getNumChannels())
    {
        // The player still hears the signal, on a copy, so that it asks for its first load.
        for (int c = 0; c < front; ++c)
            ampScratch.copyFrom (c, 0, channels[c], n);
        amp->process (ampScratch.getArrayOfWritePointers(), front, n);
    }
    std::int64_t now = ticks_();
    slotNs[loadslots::amp] += now - mark;
    mark = now;

    if (processing)
    {
        s.ampOutputTap.push (channels[0], n);
        s.ampOutputTap.publish (controls.ampScopeOrder, minimumNews);
        s.ampEq.setSettings (controls.ampEq);
        s.ampEq.process ({ channels, front, n });
        now = ticks_();
        slotNs[loadslots::ampEq] += now - mark;
    }
    if (crossfade)
        dsp::GainRamp::apply (channels, dry, front, n, span);
    float peak = 0.0f;
    meters_.ampOutputLevelDb.exchange (processing ? peakDb (channels, 1, n, peak) : -90.0f);
    if (processing)
    {
        s.ampEqTap.push (channels[0], n);
        s.ampEqTap.publish (controls.ampScopeOrder, minimumNews);
    }
}

void ChainCore::runLimiter (float* const* channels, int numChannels, int n, const Controls& controls) noexcept
{
    auto& s = stages_;
    if (! s.limiter.isPrepared() || numChannels <= 0)
    {
        meters_.limiterReductionDb.exchange (0.0f);
        return;
    }
    const bool runs = controls.runs[blocks::limiter];
    const auto span = s.faders[blocks::limiter].setTarget (n, runs);

    if (controls.limiterCeilingDb != lastLimiterCeilingDb)
    {
        const double ceiling = controls.limiterCeilingDb;
        dsp::Dynamics::Settings settings;
        settings.thresholdDb = juce::jlimit (-200.0, 60.0, std::isfinite (ceiling) ? ceiling - 1.0 : -1.0);
        settings.releaseMs = 60.0;
        settings.holdReleaseMs = 200.0;
        settings.clipOffsetDb = 1.0;
        settings.clipSoftness = 0.0;
        s.limiter.setSettings (settings);
        lastLimiterCeilingDb = controls.limiterCeilingDb;
    }

    const bool fits = n <= fadeBuffer.getNumSamples() && numChannels <= fadeBuffer.getNumChannels();
    auto* const* dry = fadeBuffer.getArrayOfWritePointers();
    if (span.moving && fits)
    {
        // The dry copy carries the limiter's latency, so the crossfade joins aligned signals.
        s.limiterDelay.process (channels, dry, numChannels, n);
        s.limiter.process ({ channels, numChannels, n });
        dsp::GainRamp::apply (channels, dry, numChannels, n, span);
    }
    else if (runs || span.moving)
    {
        s.limiterDelay.process (channels, nullptr, numChannels, n);
        s.limiter.process ({ channels, numChannels, n });
    }
    else
    {
        // Off: the detector keeps listening to a copy, and the latency stays on the path.
        if (fits)
        {
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::copy (dry[c], channels[c], n);
            s.limiter.process ({ dry, numChannels, n });
        }
        s.limiterDelay.process (channels, channels, numChannels, n);
    }
    meters_.limiterReductionDb.exchange (runs ? s.limiter.gainReductionDb() : 0.0f);
}

void ChainCore::crossfadeToBypass (float* const* channels, int numChannels, int n, bool bypassed) noexcept
{
    auto& s = stages_;
    const auto span = s.bypassFader.setTarget (n, ! bypassed);
    if (! span.moving && ! bypassed)
        return;
    const float* dry[8] {};
    for (int c = 0; c < numChannels; ++c)
        dry[c] = s.bypassWire.output (juce::jmin (c, wireChannels - 1));
    if (span.moving)
    {
        dsp::GainRamp::apply (channels, dry, numChannels, n, span);
        return;
    }
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::copy (channels[c], dry[c], n);
}

void ChainCore::foldInput (juce::AudioBuffer<float>& chunk, const Controls& controls) noexcept
{
    const float target0 = leftInputGain (controls.inputChoice);
    const float target1 = rightInputGain (controls.inputChoice);

    if (chunk.getNumChannels() < 2 || ! controls.stereoInput)
    {
        inputGains[0] = target0;
        inputGains[1] = target1;
        return;
    }
    if (inputGains[0] == 1.0f && inputGains[1] == 0.0f && target0 == 1.0f && target1 == 0.0f)
        return;

    auto* left = chunk.getWritePointer (0);
    const auto* right = chunk.getReadPointer (1);
    const auto towards = [step = inputGainStep] (float current, float target) {
        return current < target ? juce::jmin (current + step, target) : juce::jmax (current - step, target);
    };
    for (int i = 0; i < chunk.getNumSamples(); ++i)
    {
        inputGains[0] = towards (inputGains[0], target0);
        inputGains[1] = towards (inputGains[1], target1);
        left[i] = inputGains[0] * left[i] + inputGains[1] * right[i];
    }
}
// The bass filters, where the layout declares them: points 0 to 3 the input filter at its
// places in the chain, 4 the output filter after the cabinet.
void ChainCore::runBassFilter (int point, float* const* channels, int numChannels, int n, const Controls& controls) noexcept
{
    if (! layout_.bassFilterParameters || numChannels <= 0)
        return;
    auto& s = stages_;
    if (point < 4)
    {
        s.bassFilters[(size_t) point].setSettings (bassInputSettings (controls.bass));
        s.bassFilters[(size_t) point].process ({ channels, numChannels, n });
    }
    else
    {
        s.bassOutput.setSettings (bassOutputSettings (controls.bass));
        s.bassOutput.process ({ channels, numChannels, n });
    }
}

// OCTAVE on the one front channel: the amount sets the octave's level along a soft curve,
// the gate's threshold (while the gate runs) its playing threshold.
void ChainCore::runOctave (float* const* channels, int front, int n, const Controls& controls) noexcept
{
    auto& octave = stages_.octave;
    if (! octave.isPrepared())
        return;
    const float a = controls.runs[blocks::octave] ? controls.bass.octave : 0.0f;
    octaveActive = a > 0.0f;
    if (std::isfinite (a))
    {
        auto next = octaveApplied;
        const float g = juce::jlimit (0.0f, 1.0f, a);
        const float c = next.baseLevel;
        next.level1 = std::isfinite (c) && c >= 0.0f ? (g * g + g) * 0.5f * juce::jmin (c, 2.0f) : 0.0f;
        next.level2 = 0.0f;
        next.toneHz = controls.bass.octaveToneHz;
        next.lowCutHz = 10.0f;
        next.thresholdDb = controls.runs[blocks::gate] ? juce::jlimit (-90.0f, -20.0f, controls.gateThresholdDb) : -50.0f;
        const auto& o = octaveApplied;
        const bool changed = next.level1 != o.level1 || next.level2 != o.level2 || next.toneHz != o.toneHz
                             || next.lowCutHz != o.lowCutHz || next.thresholdDb != o.thresholdDb;
        if (changed || ! octaveSent)
        {
            octave.setSettings (next);
            octaveApplied = next;
            octaveSent = true;
        }
    }
    meters_.octaveRunning.store (octaveActive, std::memory_order_relaxed);
    if (! octaveActive || ! octaveScopeWanted.load (std::memory_order_relaxed))
    {
        octave.process ({ channels, juce::jmin (front, 1), n });
        meters_.octaveTracking.store (octave.isLocked(), std::memory_order_relaxed);
        return;
    }
    // The scope sees each piece's input beside what the octave made of it.
    constexpr int piece = 256;
    float input[piece];
    for (int done = 0; done < n; done += piece)
    {
        const int m = juce::jmin (piece, n - done);
        float* part = channels[0] + done;
        std::copy_n (part, m, input);
        octave.process ({ part, m });
        stages_.octaveScope.feed (input, part, m);
    }
    meters_.octaveTracking.store (octave.isLocked(), std::memory_order_relaxed);
}

// ENVELOPE on the front channels, following the gated input copied before the compressor;
// without that copy it follows the channels themselves.
void ChainCore::runEnvelope (float* const* channels, int front, int n, bool followSide, const Controls& controls) noexcept
{
    auto& filter = stages_.envelope;
    if (! filter.isPrepared())
        return;
    // The same mapping the filter's curve reads, so the curve draws what plays.
    const auto& o = envelopeApplied;
    FilterSettings held;
    held.sensitivityDb = o.sensitivityDb;
    held.wet = o.amount;
    const auto s = envelopeSettings (controls.bass, controls.runs[blocks::envelope], held);
    auto next = envelopeApplied;
    next.attackMs = s.attackMs;
    next.releaseMs = s.releaseMs;
    next.lowHz = s.lowHz;
    next.highHz = s.highHz;
    next.direction = s.down != 0 ? 1.0 : 0.0;
    next.lowPass = s.bandPass == 0;
    next.q = s.resonance;
    next.keepLows = s.keepLows;
    next.keepHz = s.keepHz;
    next.sensitivityDb = s.sensitivityDb;
    next.amount = s.wet;
    envelopeActive = next.amount > 0.0;
    const bool changed = next.amount != o.amount || next.sensitivityDb != o.sensitivityDb || next.attackMs != o.attackMs
                         || next.releaseMs != o.releaseMs || next.lowHz != o.lowHz || next.highHz != o.highHz
                         || next.direction != o.direction || next.lowPass != o.lowPass || next.q != o.q
                         || next.keepLows != o.keepLows || next.keepHz != o.keepHz;
    if (changed || ! envelopeSent)
    {
        filter.setSettings (next);
        envelopeApplied = next;
        envelopeSent = true;
    }
    const int count = juce::jmin (front, filter.channelCount());
    // While the filter curve is shown the filter runs in pieces that end on the trail's
    // steps, so each entry is the frequency at its step.
    auto& trail = stages_.filterTrail;
    const bool record = envelopeActive && filterTrailWanted.load (std::memory_order_relaxed);
    const dsp::BlockView block { channels, count, n };
    for (int done = 0; done < n;)
    {
        const int m = record ? juce::jmin (n - done, trail.period - filterTrailPhase) : n;
        if (followSide)
            filter.process (block.range (done, m), { envelopeSide.getWritePointer (0) + done, m });
        else
            filter.process (block.range (done, m));
        if (record)
        {
            filterTrailPhase = (filterTrailPhase + m) % trail.period;
            trail.push (filter.sweptFrequencyHz(), m);
        }
        done += m;
    }
    meters_.filterHz.store (filter.sweptFrequencyHz(), std::memory_order_relaxed);
}

// CHORUS on the rear channels: the amount sets both its depth and its share of the highs.
void ChainCore::runChorus (float* const* channels, int rear, int n, const Controls& controls) noexcept
{
    auto& chorus = stages_.chorus;
    if (! chorus.isPrepared())
        return;
    const auto& b = controls.bass;
    const float a = controls.runs[blocks::chorus] ? b.chorus : 0.0f;
    const float g = std::isfinite (a) ? juce::jlimit (0.0f, 1.0f, a) : 0.0f;
    dsp::Chorus::Settings next;
    next.mix = g;
    next.depthMs = juce::jlimit (0.0f, 10.0f, 3.0f * g);
    next.rateHz = std::isfinite (b.chorusRateHz) ? juce::jlimit (0.05f, 10.0f, b.chorusRateHz) : chorusApplied.rateHz;
    next.crossoverHz = std::isfinite (b.chorusCrossoverHz) ? juce::jlimit (100.0f, 1000.0f, b.chorusCrossoverHz)
                                                           : chorusApplied.crossoverHz;
    const auto& o = chorusApplied;
    if (! chorusSent || next.mix != o.mix || next.depthMs != o.depthMs || next.rateHz != o.rateHz
        || next.crossoverHz != o.crossoverHz)
    {
        chorus.setSettings (next);
        chorusApplied = next;
        chorusSent = true;
    }
    const bool wasStopped = chorus.isStopped();
    chorus.process ({ channels, juce::jmin (rear, chorus.channelCount()), n });
    // The picture's LFO follows the chorus's, restarting with it; entries only while shown.
    const bool record = g > 0.0f && chorusTrailWanted.load (std::memory_order_relaxed);
    dsp::advanceModulation (stages_.chorusTrail, chorus, wasStopped && ! chorus.isStopped(), n, record);
}
} // namespace chain
